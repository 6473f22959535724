// Dialogs driven as a user drives them: each step acts on the dialog in
// front (types into a field, clicks an item, queues a pop-up's answer) when
// that dialog waits for input; the test then reads what the code got.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/dialogs.h"
#include "kit/dialog.h"
#include "kit/testdriver.h"
#include "kit/window.h"

namespace dsptest {

inline std::vector<std::function<void(DialogPtr)>> &dialogSteps() {
    static std::vector<std::function<void(DialogPtr)>> steps;
    return steps;
}
inline size_t &dialogStep() {
    static size_t step;
    return step;
}
inline void dialogStepHook(const char *kind) {
    auto &steps = dialogSteps();
    if (dialogStep() >= steps.size() || std::strcmp(kind, "dialog") != 0) return;
    WindowPtr f = FrontWindow();
    if (!f || !kitIsDialog(f)) return;
    steps[dialogStep()++](f);
}
inline void dialogStepFailed(const char *message) { ADD_FAILURE() << message; }
inline void startDialogSteps() {
    dialogSteps().clear();
    dialogStep() = 0;
    TDSetModalHook(dialogStepHook);
    TDSetIdleLimit(400);
    TDSetFailProc(dialogStepFailed);
}
inline void step(std::function<void(DialogPtr)> f) { dialogSteps().push_back(std::move(f)); }
inline bool stepsDone() { return dialogStep() == dialogSteps().size(); }

inline void click(DialogPtr d, int16_t item) {
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &t, &h, &r);
    TDClickInWindow(d, int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2), 0);
}
inline void type(DialogPtr d, int16_t item, const char *s) {
    Str255 p;
    p[0] = (unsigned char)std::strlen(s);
    std::memcpy(p + 1, s, p[0]);
    dlgSetText(d, item, p);
}
// Clicking a field first tells the dialog it is being edited, as typing does.
inline void edit(DialogPtr d, int16_t item, const char *s) {
    click(d, item);
    type(d, item, s);
}
inline std::string itemText(DialogPtr d, int16_t item) {
    char t[300] = "";
    TDDialogItemText(d, item, t, sizeof t);
    return t;
}
inline bool hidden(DialogPtr d, int16_t item) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    return r.left >= 8192;
}
inline int16_t focus(DialogPtr d) { return int16_t(((DialogPeek)d)->editField + 1); }
inline std::string lastModal() {
    char name[400] = "";
    int16_t hit = 0;
    TDLastModal(name, sizeof name, &hit);
    return name;
}

}  // namespace dsptest

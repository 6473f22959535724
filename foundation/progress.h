// The progress window of long computations. A record costs nothing for
// short tasks: dialog 700 opens only when the task is still running half a
// second (30 ticks) after it started, and is refreshed at most twice a
// second. Before the window exists Escape cancels; afterwards its Cancel
// button does.
#pragma once
#include <cstdint>

#include "kit/types.h"

enum : int16_t {
    progressDialogId = 700,
    progressCancelItem = 1,
    progressBarItem = 2,
    progressTitleItem = 3,
    progressMessageItem = 4
};
enum : uint32_t { progressInterval = 30 };

struct ProgressRec {
    uint32_t nextRefresh;  // ticks; also when the window may first open
    int32_t total;
    int32_t count;
    Str255 title;
    Str255 message;
    void *dialog;  // null until shown; the kit holds its record
};

void progressOpen(ProgressRec **var, ConstStr255Param title, int32_t total);
void progressSetTitle(ProgressRec *p, ConstStr255Param title, int32_t total);
// count -1 means one more; non-zero when the user asked to stop.
int16_t progressUpdate(ProgressRec *p, int32_t count, ConstStr255Param message);
// Closes the window and frees the record through the caller's variable,
// which becomes null, so no caller keeps a freed record.
void progressClose(ProgressRec **var);
void progressShow(ProgressRec *p);
void progressInvalItem(void *dialog, int16_t item);
void progressBarProc(void *dialog, int16_t item);
// The bar's done part in pixels: count x width / total, within 0..width.
int32_t progressDoneWidth(int32_t count, int32_t width, int32_t total);

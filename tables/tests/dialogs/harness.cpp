#include "tables/tests/dialogs/harness.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <cstring>

#include "host/headless/headless.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "table/smdcell.h"
#include "table/svdview.h"

std::vector<std::function<void(DialogPtr)>> gSteps;
size_t gStep;

namespace {
// A pop-up menu takes the answer its step queued, not the next step.
void stepHook(const char *kind) {
    if (gStep >= gSteps.size() || std::strcmp(kind, "popup") == 0) return;
    WindowPtr f = FrontWindow();
    if (!f || !kitIsDialog(f)) return;
    gSteps[gStep++](f);
}

void failed(const char *message) { ADD_FAILURE() << message; }

// Closing what a test left: an alert on the way (an empty table's) takes its
// first button.
void answerFirst(const char *kind) { TDAnswer(kind, 1); }

struct Program : ::testing::Environment {
    void SetUp() override {
        TDInstall();
        std::error_code ec;
        std::filesystem::path p = std::filesystem::temp_directory_path(ec) /
                                  ("qob-tables-" + std::to_string((unsigned long)std::time(nullptr)) + "-" +
                                   std::to_string((unsigned long)std::clock()));
        std::filesystem::create_directories(p, ec);
        ASSERT_FALSE(ec) << p.string();
        std::string dir = p.string();
        headlessSetIniPath((dir + "/QOB.INI").c_str());
        headlessIniWrite("Preferences", "PrefDir", dir.c_str());
        InitResources();
        ASSERT_TRUE(appStartUp());
    }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new Program);

Str255 &pstr(const char *s, Str255 &out) {
    out[0] = (unsigned char)std::strlen(s);
    std::memcpy(out + 1, s, out[0]);
    return out;
}
}  // namespace

void TablesDialogs::SetUp() {
    TDReset();
    gSteps.clear();
    gStep = 0;
    TDSetModalHook(stepHook);
    TDSetIdleLimit(400);
    TDSetFailProc(failed);
}

void TablesDialogs::TearDown() {
    EXPECT_EQ(gStep, gSteps.size()) << "steps left over";
    TDSetModalHook(answerFirst);
    // Every window the test left goes, unsaved: a table of the same name in
    // the next test would otherwise be numbered as a second one.
    for (int i = 0; i < 1000; i++) {
        WinObject *o = appWindowList();
        if (!o || !o->cls || !o->cls->winCloseProc) break;
        o->cls->winCloseProc(o, winCloseDiscard);
        if (appWindowList() == o) break;
    }
    TDSetModalHook(nullptr);
}

SmdTable *TablesDialogs::front() { return appCurrentTable(); }

void clickItem(DialogPtr d, int16_t item, uint16_t mods) {
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &t, &h, &r);
    TDClickInWindow(d, (int16_t)((r.left + r.right) / 2), (int16_t)((r.top + r.bottom) / 2), mods);
}

void clickListRow(DialogPtr d, ListHandle l, int16_t row, bool dbl, uint16_t mods) {
    Rect r;
    LRect(&r, Cell{row, 0}, l);
    int16_t h = (int16_t)((r.left + r.right) / 2), v = (int16_t)((r.top + r.bottom) / 2);
    if (dbl) TDDoubleClickInWindow(d, h, v);
    else TDClickInWindow(d, h, v, mods);
}

ListHandle groupList(DialogPtr d, int32_t k) { return ((DlgState *)GetWRefCon(d))->listGroup->lists[k].list; }

void clickRow(DialogPtr d, int32_t list, int16_t row, bool dbl, uint16_t mods) {
    clickListRow(d, groupList(d, list), row, dbl, mods);
}

std::string listText(ListHandle l, int16_t row) {
    char buf[300];
    int16_t len = sizeof buf;
    LGetCell(buf, &len, Cell{row, 0}, l);
    return std::string(buf, (size_t)len);
}

std::string itemText(DialogPtr d, int16_t item) {
    char text[300] = "";
    TDDialogItemText(d, item, text, sizeof text);
    return text;
}

void typeInto(DialogPtr d, int16_t item, const char *s) {
    Str255 p;
    dlgSetText(d, item, pstr(s, p));
}

SmdTable *newTable(const char *name, int32_t rows) {
    Str255 p;
    SmdTable *t = smdNew(0, rows);
    smdSetName(t, pstr(name, p));
    smdSetRowCount(t, rows);
    return t;
}

SmdVar *addNumeric(SmdTable *t, const char *name, const std::vector<double> &values) {
    Str255 p;
    SmdVar *v = smdVarNew(t, pstr(name, p), 0, smdNumeric, -1, 0);
    smdAddVar(t, v, -1);
    for (size_t i = 0; i < values.size(); i++) smdVarSetValue(t, v, (int32_t)i, &values[i]);
    return v;
}

SmdVar *addText(SmdTable *t, const char *name, int32_t width, const std::vector<const char *> &values) {
    Str255 p;
    SmdVar *v = smdVarNew(t, pstr(name, p), width, smdCharacter, -1, 0);
    smdAddVar(t, v, -1);
    for (size_t i = 0; i < values.size(); i++) smdVarSetValue(t, v, (int32_t)i, pstr(values[i], p));
    return v;
}

SmdTable *showTable(SmdTable *t) {
    smdSetModified(t, 0);
    EXPECT_TRUE(svdShowTable(t));
    appSetCurrentTable(t);
    return t;
}

double miss() { return numMissingValue(); }

double num(SmdTable *t, int32_t col, int32_t row) {
    uint8_t buf[300];
    smdVarValue(t, smdGetVar(t, col), row, buf);
    double d;
    std::memcpy(&d, buf, 8);
    return d;
}

std::string text(SmdTable *t, int32_t col, int32_t row) {
    uint8_t buf[300];
    smdVarValue(t, smdGetVar(t, col), row, buf);
    return std::string((const char *)buf + 1, buf[0]);
}

std::string colName(SmdTable *t, int32_t col) {
    const unsigned char *n = smdVarName(smdGetVar(t, col));
    return std::string((const char *)n + 1, n[0]);
}

void expectNumbers(SmdTable *t, int32_t col, const std::vector<double> &want, double tol) {
    ASSERT_EQ(smdGetRowCount(t), (int32_t)want.size()) << "column " << col;
    for (size_t i = 0; i < want.size(); i++) {
        double got = num(t, col, (int32_t)i);
        if (numIsMissing(want[i])) EXPECT_TRUE(numIsMissing(got)) << "column " << col << " row " << i;
        else EXPECT_NEAR(got, want[i], tol) << "column " << col << " row " << i;
    }
}

void expectTexts(SmdTable *t, int32_t col, const std::vector<std::string> &want) {
    ASSERT_EQ(smdGetRowCount(t), (int32_t)want.size()) << "column " << col;
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(text(t, col, (int32_t)i), want[i]) << "column " << col << " row " << i;
}

void expectCornerPopupWhole(SvdView *v, const char *when) {
    SCOPED_TRACE(when);
    ASSERT_NE(v, nullptr);
    MenuHandle m = GetMenuHandle((int16_t)v->derivedMenu);
    ASSERT_NE(m, nullptr);
    WindowPtr w = v->object->window;
    SetPort(w);
    const Rect b = v->cornerPopup;
    EXPECT_GE(b.left, 0);
    EXPECT_LE(b.right, v->rowHeaderWidth);
    if (v->lastShown >= 0) EXPECT_GE(svdColLeftX(v, 0), b.right);
    int16_t font = w->txFont, size = w->txSize;
    svdUseSmallFont();
    for (int16_t i = 1; i <= CountMItems(m); ++i) {
        Str255 s;
        GetMenuItemText(m, i, s);
        int16_t start = int16_t((b.left + b.right - StringWidth(s)) / 2);
        EXPECT_GE(start, b.left + 2) << "item " << i;
        EXPECT_LE(start + StringWidth(s), b.right - 2) << "item " << i;
    }
    TextFont(font);
    TextSize(size);
    InvalRect(&w->portRect);
    winUpdateObject(v->object);
    SetPort(w);
    auto ink = [&](int16_t h, int16_t top, int16_t bottom) {
        int dark = 0;
        for (int16_t y = top; y < bottom; ++y) {
            RGBColor c;
            GetCPixel(h, y, &c);
            if ((c.red >> 8) + (c.green >> 8) + (c.blue >> 8) < 3 * 128) dark++;
        }
        return dark;
    };
    int16_t top = int16_t(b.top + 2), bottom = int16_t(b.bottom - 2);
    EXPECT_EQ(ink(int16_t(b.left + 1), top, bottom), bottom - top) << "the frame's left side";
    EXPECT_EQ(ink(int16_t(b.left + 2), top, bottom), 0) << "paper before the label";
    int label = 0;
    for (int16_t h = int16_t(b.left + 3); h < b.right - 3; ++h) label += ink(h, top, bottom);
    EXPECT_GT(label, 20) << "the label's ink";
}

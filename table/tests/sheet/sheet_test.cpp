// The spreadsheet window on the headless kit: opening and the stored view,
// typing into cells with the column's rules, scrolling units, the save
// question on closing, and pasting text into a region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/color.h"
#include "foundation/alerts.h"
#include "foundation/expopts.h"
#include "foundation/filesel.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/safesave.h"
#include "host/headless/headless.h"
#include "host/services.h"
#include "shell/tests/doubles/doubles.h"
#include "kit/file.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/testdriver.h"
#include "kit/text.h"
#include "kit/textedit.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "display/dspnode.h"
#include "kit/qdbuffer.h"
#include "shell/docs.h"
#include "shell/tests/doubles/doubles.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdfile.h"
#include "table/svdview.h"
#include "table/tests/support/wintest.h"
#include "formula/services.h"

namespace {

struct SheetTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = wtTempDir("qob-sheet-test");
        ASSERT_NO_FATAL_FAILURE(wtStartSession(dir));
        ASSERT_TRUE(svdModuleInit());
        fileSafeSaveSetChooser(fileSelectSave);
    }
    void TearDown() override { wtEndSession(); }
    // numeric "x", character "name", numeric "n"; rows as given.
    SmdTable *table(int32_t rows) {
        SmdTable *t =
            wtTable("people", rows, {{"x", 8, smdNumeric}, {"name", 9, smdCharacter, 2}, {"n", 8, smdNumeric}});
        SmdVar *x = smdGetVar(t, 0), *c = smdGetVar(t, 1);
        for (int32_t r = 0; r < rows; ++r) {
            double d = r + 1.5;
            smdVarSetValue(t, x, r, &d);
            Str255 s = "\x03"
                       "abc";
            s[3] = uint8_t('a' + r % 26);
            smdVarSetCellFromText(t, c, s, r);
        }
        smdSetModified(t, 0);
        return t;
    }
    WinObject *front() { return appWindowList(); }
    SvdView *view() { return svdViewOf(front()); }
    std::string cell(SmdTable *t, int32_t col, int32_t row) {
        Str255 s;
        smdCellText(t, smdGetVar(t, col), row, s, 1);
        return S(s);
    }
    // Clicks a cell of the front window at its middle.
    void clickCell(int32_t row, int32_t col) {
        SvdView *v = view();
        Rect r;
        svdCellRect(&r, v, svdColumnAt(v, col), row);
        TDClickInWindow(front()->window, int16_t((r.left + r.right) / 2), int16_t((r.top + r.bottom) / 2), 0);
        TDIdle(4);
        turns();
    }
    void turns(int n = 40) {
        for (int i = 0; i < n; ++i) appEventLoopTurn();
    }
    void type(const char *text) {
        TDType(text);
        turns();
    }
    void key(unsigned char ch, uint8_t code, uint16_t mods = 0) {
        TDSpecialKey(code, ch, mods);
        turns();
    }
    SmdTable *reopen(const std::string &path) {
        FSSpec spec;
        EXPECT_EQ(ASI_PathToFSSpec(path.c_str(), &spec), noErr);
        int16_t wd = 0;
        OpenWD(spec.vRefNum, spec.parID, 0, &wd);
        FileSpecRec rec = {};
        rec.kind = 1;
        rec.vRefNum = wd;
        std::memcpy(rec.fileName, spec.name, size_t(spec.name[0]) + 1);
        int32_t *cols = nullptr;
        int16_t ref = fileSelectOpen(&rec, &cols, 0);
        EXPECT_GT(ref, 0);
        SmdTable *t = svdOpenDocument(&rec, ref, 1, cols);
        FSClose(ref);
        MEMFree(&cols);
        return t;
    }
};

TEST_F(SheetTest, ShortTableOpensJustTallEnoughAndLaysOutItsColumns) {
    SmdTable *t = table(3);
    ASSERT_EQ(svdShowTable(t), 1);
    SvdView *v = view();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->lastShown, 2);
    EXPECT_EQ(v->table, t);
    // Header and 5 rows: the table's 3 rows and two more.
    Rect pr = front()->window->portRect;
    EXPECT_EQ(pr.bottom - pr.top, v->rowHeight * 5 + v->headerHeight);
    EXPECT_GE(v->rowHeight, 16);
    // Edges follow one another from 0, each column at least 38 pixels.
    EXPECT_EQ(v->shown[0]->left, 0);
    for (int32_t i = 0; i <= v->lastShown; ++i) {
        EXPECT_GE(v->shown[i]->width, 38);
        if (i) {
            EXPECT_EQ(v->shown[i]->left, v->shown[i - 1]->right);
        }
    }
    EXPECT_EQ(v->shown[0]->just, -1);
    EXPECT_EQ(v->shown[1]->just, 0);
}

TEST_F(SheetTest, NewEmptyTableMarksItsOnlyColumnNew) {
    FileSpecRec rec = {};
    SmdTable *t = svdOpenDocument(&rec, 0, 1, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->lastShown, 0);
    EXPECT_EQ(view()->shown[0]->isNew, -1);
}

TEST_F(SheetTest, TypedTextIsStoredOrRefusedByTheColumnsRules) {
    SmdTable *t = table(3);
    svdShowTable(t);
    clickCell(1, 0);
    EXPECT_EQ(view()->curRow, 1);
    EXPECT_EQ(view()->editState, 1);
    // Not a number: refused with the list's message, the cell keeps its value.
    TDAnswer("alert", 1);
    type("abc");
    key(13, 0x24);
    EXPECT_EQ(S(alertLast()->text[0]), "That is not a number.");
    EXPECT_EQ(cell(t, 0, 1), "2.5");
    // Corrected: Return stores it and moves down.
    TDType("\b\b\b");
    type("42");
    key(13, 0x24);
    EXPECT_EQ(cell(t, 0, 1), "42");
    EXPECT_EQ(view()->curRow, 2);
    EXPECT_TRUE(smdIsModified(t));
    // A character cell takes the text as it is; Tab moves right.
    clickCell(0, 1);
    type("zed");
    key(9, 0x30);
    EXPECT_EQ(cell(t, 1, 0), "zed");
    EXPECT_EQ(view()->curCol, 2);
}

// The current cell reached by a key shows its text as a clicked one does,
// light on the black of its selection, and the window comes to rest: the
// field placed again by an update no longer asks for another update.
TEST_F(SheetTest, TheCurrentCellReachedByAKeyIsReadable) {
    SmdTable *t = table(6);
    ASSERT_EQ(svdShowTable(t), 1);
    WindowPtr w = front()->window;
    // The brightest pixel among the black ones of the cell's text: a glyph
    // drawn black again over its white on black stays dark grey.
    auto shown = [&](const char *what) {
        SvdView *v = view();
        Rect r;
        svdCellRect(&r, v, svdColumnAt(v, v->curCol), v->curRow);
        QDBuffer b;
        ASSERT_TRUE(QDGetPortBuffer(w, &b));
        int black = 0, brightest = 0;
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x = r.left + 1; x < r.right - 1; ++x) {
                uint32_t p = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(b.pixels) +
                                                                size_t(y - b.bounds.top) * b.rowBytes)[x - b.bounds.left];
                int g = int(p & 0xFF);
                black += g == 0;
                if (black && g > brightest && g < 0xFF) brightest = g;
            }
        EXPECT_GT(black, 20) << what << ": the selection is drawn";
        EXPECT_GT(brightest, 0xC0) << what << ": the text is light on the selection";
        EXPECT_TRUE(EmptyRgn(((WindowPeek)w)->updateRgn)) << what << ": the window is at rest";
    };
    clickCell(0, 0);
    shown("clicked");
    const struct {
        const char *what;
        unsigned char ch;
        uint8_t code;
        int32_t row, col;
    } moves[] = {
        {"Down", 31, 0x7D, 1, 0}, {"Tab", 9, 0x30, 1, 1}, {"Return", 13, 0x24, 2, 1},
        {"Enter", 3, 0x4C, 3, 0}, {"End", 4, 0x77, -1, -1},
    };
    for (const auto &m : moves) {
        key(m.ch, m.code);
        if (m.row >= 0) {
            EXPECT_EQ(view()->curRow, m.row) << m.what;
            EXPECT_EQ(view()->curCol, m.col) << m.what;
        }
        shown(m.what);
    }
}

// A table saved while its window is maximised keeps the window's restored
// size in its file, not the document area's, which would open it past the
// frame's edges.
TEST_F(SheetTest, AMaximisedWindowStoresItsRestoredSize) {
    SmdTable *t = table(3);
    ASSERT_EQ(svdShowTable(t), 1);
    Rect port = front()->window->portRect;
    auto stored = [&]() {
        SmdFileProp rec = {};
        EXPECT_EQ(svdStoreViewState(front(), view(), &rec), 1);
        const uint8_t *b = (const uint8_t *)rec.payload;
        Rect r{int16_t((b[6] << 8) | b[7]), int16_t((b[8] << 8) | b[9]), int16_t((b[10] << 8) | b[11]),
               int16_t((b[12] << 8) | b[13])};
        MEMFree(&rec.payload);
        return r;
    };
    Rect plain = stored();
    EXPECT_TRUE(EqualRect(&plain, &port));
    standinControls()->mdiMaximized = 1;
    standinControls()->restoredWidth = 300;
    standinControls()->restoredHeight = 200;
    Rect maximised = stored();
    standinResetControls();
    EXPECT_EQ(maximised.right - maximised.left, 300);
    EXPECT_EQ(maximised.bottom - maximised.top, 200);
}

TEST_F(SheetTest, UndoAfterTypingRestoresTheTextAndASecondUndoRedoes) {
    SmdTable *t = table(2);
    svdShowTable(t);
    clickCell(0, 1);
    type("new");
    SvdView *v = view();
    EXPECT_EQ(v->undoCode, 113);
    EXPECT_EQ(svdEditMenu(front(), 1), 1);
    Handle h = TEGetText(v->edit);
    EXPECT_EQ(std::string(*h, size_t((*v->edit)->teLength)), "aba");
    EXPECT_EQ(v->undoCode, -113);
    svdEditMenu(front(), 1);
    h = TEGetText(v->edit);
    EXPECT_EQ(std::string(*h, size_t((*v->edit)->teLength)), "new");
}

TEST_F(SheetTest, ManyRowsScrollByPagesOfRowsOverUnitsOfSeveral) {
    SmdTable *t = smdNew(0, 100000);
    SmdVar *x = smdVarNew(t, PSTR("x"), 8, smdNumeric, 0, 0);
    smdAddVar(t, x, -1);
    smdAppendRows(t, 100000);
    svdShowTable(t);
    SvdView *v = view();
    // (100000 + 32766) / 32767 = 4 rows per unit, 25000 units.
    EXPECT_EQ(v->rowsPerUnit, 4);
    // The bar's last value shows the last page: the top row that leaves the
    // last row and the empty one for a new row in view, in whole units up.
    ControlHandle bar = winVScrollBar(front());
    int32_t lastTop = 100000 + 1 - v->visibleRows;
    EXPECT_LT(GetCtlMax(bar), 32767);
    EXPECT_EQ(GetCtlMax(bar), (lastTop + 3) / 4);
    // Page Down moves a page of rows, the bar to the unit that holds it.
    svdScrollKey(front(), v, 0, 12);
    EXPECT_EQ(v->topRow, v->visibleRows);
    EXPECT_EQ(GetCtlValue(bar), v->visibleRows / 4);
    svdScrollKey(front(), v, 0, 4);
    EXPECT_EQ(v->topRow, lastTop);
    EXPECT_EQ(GetCtlValue(bar), GetCtlMax(bar));
}

// Ctrl+End shows the last row and the last column at once, Ctrl+Home the
// first of each; End alone moves only down, as before.
TEST_F(SheetTest, CtrlEndAndCtrlHomeReachBothCorners) {
    SmdTable *t = smdNew(0, 500);
    for (int c = 0; c < 40; ++c) {
        Str255 name;
        smdVarDefaultName(t, name);
        smdAddVar(t, smdVarNew(t, name, 8, smdNumeric, 0, 0), -1);
    }
    smdAppendRows(t, 500);
    svdShowTable(t);
    SvdView *v = view();
    ControlHandle h = winHScrollBar(front()), bar = winVScrollBar(front());
    ASSERT_GT(GetCtlMax(h), 0);
    key(4, 0x77);
    EXPECT_EQ(GetCtlValue(bar), GetCtlMax(bar));
    EXPECT_EQ(GetCtlValue(h), 0);
    key(1, 0x73);
    key(4, 0x77, cmdKey);
    EXPECT_EQ(GetCtlValue(bar), GetCtlMax(bar));
    EXPECT_EQ(GetCtlValue(h), GetCtlMax(h));
    EXPECT_GT(v->leftPixel, 0);
    key(1, 0x73, cmdKey);
    EXPECT_EQ(v->topRow, 0);
    EXPECT_EQ(GetCtlValue(h), 0);
}

// With a current cell, Home and End move it to the first or last row (Ctrl:
// and to the first or last column), scrolled into view; while typing they
// move the caret to the text's start or end, and shift selects up to it.
TEST_F(SheetTest, HomeAndEndMoveTheCurrentCellOrTheCaret) {
    SmdTable *t = table(40);
    ASSERT_EQ(svdShowTable(t), 1);
    SvdView *v = view();
    clickCell(2, 1);
    const struct {
        const char *what;
        unsigned char ch;
        uint8_t code;
        uint16_t mods;
        int32_t row, col;
    } moves[] = {
        {"End", 4, 0x77, 0, 39, 1},
        {"Home", 1, 0x73, 0, 0, 1},
        {"Ctrl+End", 4, 0x77, cmdKey, 39, 2},
        {"Ctrl+Home", 1, 0x73, cmdKey, 0, 0},
    };
    for (const auto &m : moves) {
        key(m.ch, m.code, m.mods);
        EXPECT_EQ(v->curRow, m.row) << m.what;
        EXPECT_EQ(v->curCol, m.col) << m.what;
        EXPECT_EQ(svdEditState(v), 1) << m.what;
        EXPECT_TRUE(m.row >= v->firstRow && m.row <= v->lastRow) << m.what << ": scrolled into view";
    }
    // Typing into row 0 of x (1.5): the typed text replaces it, then the keys move the caret.
    type("12");
    key(1, 0x73);
    type("9");
    key(4, 0x77);
    type("5");
    auto field = [&]() {
        TEPtr te = *v->edit;
        return std::string(*te->hText, size_t(te->teLength));
    };
    EXPECT_EQ(field(), "9125");
    key(1, 0x73, shiftKey);  // the caret at the end: Shift+Home selects it all
    type("7");
    EXPECT_EQ(field(), "7");
    key(4, 0x77);
    key(1, 0x73, shiftKey);
    key(4, 0x77, shiftKey);  // and Shift+End from the start selects it all again
    type("8");
    key(13, 0x24);
    EXPECT_EQ(cell(t, 0, 0), "8");
}

// The corner shows its counts whole ("100000 Rows", not "100000 R…"): the
// row-header column takes the width they need in the small font and their
// inset of 4 and 1 either side, opened so and when rows are added later; a
// short table keeps the narrow column its row numbers need.
TEST_F(SheetTest, CornerCountsFitTheRowHeaderColumn) {
    auto smallWidth = [](const char *text) {
        Str255 s;
        s[0] = (unsigned char)strlen(text);
        memcpy(s + 1, text, s[0]);
        svdUseSmallFont();
        return StringWidth(s);
    };
    SmdTable *few = table(4);
    ASSERT_EQ(svdShowTable(few), 1);
    SetPort(front()->window);
    int16_t narrow = view()->rowHeaderWidth;
    EXPECT_LE(smallWidth("4 Rows") + 9, narrow);
    struct Case {
        int32_t opened, added;
        const char *rows;
    } cases[] = {{100000, 0, "100000 Rows"}, {4, 123456, "123460 Rows"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        SmdTable *t = table(c.opened);
        ASSERT_EQ(svdShowTable(t), 1);
        SvdView *v = view();
        ASSERT_EQ(v->table, t);
        if (c.added) smdAppendRows(t, c.added);
        SetPort(front()->window);
        EXPECT_GE(v->rowHeaderWidth - 9, smallWidth(c.rows));
        EXPECT_GE(v->rowHeaderWidth - 9, smallWidth("3 Cols"));
        EXPECT_GT(v->rowHeaderWidth, narrow);
        EXPECT_EQ(v->visibleWidth, winContentRect(front())->right - v->rowHeaderWidth);
    }
}

TEST_F(SheetTest, ClosingAModifiedTableAsksAndCancelKeepsTheWindow) {
    struct Case {
        bool lock;
        int16_t answer;
        bool closed;
    } cases[] = {{false, 3, false}, {false, 2, true}, {true, 3, false}};
    for (const Case &c : cases) {
        SmdTable *t = table(2);
        svdShowTable(t);
        smdSetModified(t, 1);
        if (c.lock) smdChangeLock(t, 1);
        int32_t shown = TDBeepCount();
        (void)shown;
        TDAnswer("alert", c.answer);
        WinObject *o = front();
        appCloseWindow(o->window, o);
        char name[64] = "";
        int16_t item = 0;
        ASSERT_TRUE(TDLastModal(name, sizeof name, &item)) << c.lock;
        EXPECT_EQ(item, c.answer);
        EXPECT_EQ(appWindowList() == nullptr, c.closed) << c.lock << c.answer;
        while (WinObject *w = appWindowList()) svdDisposeWindow(w, svdViewOf(w));
    }
}

TEST_F(SheetTest, TwoWindowsCloseOneWithoutAQuestion) {
    SmdTable *t = table(2);
    svdShowTable(t);
    svdShowTable(t);
    smdSetModified(t, 1);
    WinObject *o = front();
    int32_t before = alertLast()->count;
    appCloseWindow(o->window, o);
    EXPECT_EQ(alertLast()->count, before);
    ASSERT_NE(appWindowList(), nullptr);
    EXPECT_EQ(svdViewOf(appWindowList())->table, t);
}

// A table saved with notes, roles and a row state holds more property
// records than its window's: opened again, the stored window is found and
// the search stops with the list, so the table comes back in one window
// with its row states and no alert.
TEST_F(SheetTest, TableSavedWithRowStatesOpensAgainInItsWindow) {
    SmdTable *t = table(6);
    smdSetNotes(t, (const unsigned char *)"\x0b" "table notes");
    smdVarSetRole(t, smdGetVar(t, 0), smdRoleWeight);
    smdVarSetRole(t, smdGetVar(t, 2), smdRoleFreq);
    smdVarSetRole(t, smdGetVar(t, 1), smdRoleLabel);
    svdShowTable(t);
    for (uint16_t word : {uint16_t(rsSelected), uint16_t(0)}) {
        SCOPED_TRACE(word ? "a row selected" : "no row state");
        rowStateClearAll(t);
        if (word) rowStateSetOne(t, 1, word);
        std::string path = dir + (word ? "/states.QOB" : "/plain.QOB");
        std::remove(path.c_str());
        TDAnswerFile(path.c_str());
        ASSERT_EQ(svdSaveTable(t, 2), 1);
        int32_t before = alertLast()->count, windows = 0;
        SmdTable *u = reopen(path);
        EXPECT_EQ(alertLast()->count, before) << S(alertLast()->text[0]);
        ASSERT_NE(u, nullptr);
        ASSERT_EQ(smdGetRowCount(u), 6);
        for (int32_t r = 0; r < 6; ++r) EXPECT_EQ(smdGetRowStates(u)[r], smdGetRowStates(t)[r]) << r;
        for (WinObject *o = appWindowList(); o; o = o->next) windows += svdViewOf(o) && svdViewOf(o)->table == u;
        EXPECT_EQ(windows, 1);
        EXPECT_EQ(smdIsModified(u), 0);
    }
    while (WinObject *o = appWindowList()) svdDisposeWindow(o, svdViewOf(o));
}

// With the shipped export and import preferences and a fresh preferences
// file, a table saved as text (the save dialog's Text choice) starts with
// a line of names, and opened again it has those names, its numbers in a
// continuous column and the same cells.
TEST_F(SheetTest, TableSavedAsTextReadsBackWithItsNames) {
    appEnvironment()->programResFile = CurResFile();  // the shipped preferences' fallback
    SmdTable *t = table(3);
    svdShowTable(t);
    std::string path = dir + "/saved.txt";
    std::remove(path.c_str());
    TDAnswerFile(path.c_str());
    fileExportOptionsApply();
    ASSERT_EQ(svdSaveTable(t, 2), 1);
    std::FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(line, "x\tname\tn\r\n");
    TDAnswer("alert", 1);  // not a native table: Import
    SmdTable *u = reopen(path);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(smdGetColCount(u), 3);
    ASSERT_EQ(smdGetRowCount(u), 3);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(S(smdGetVar(u, c)->name), S(smdGetVar(t, c)->name));
    EXPECT_EQ(smdVarModelType(smdGetVar(u, 0)), 0);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(cell(u, c, r), cell(t, c, r)) << r << c;
    while (WinObject *o = appWindowList()) svdDisposeWindow(o, svdViewOf(o));
}

TEST_F(SheetTest, SavedViewReopensWithItsWidthsAndRectangle) {
    SmdTable *t = table(4);
    svdShowTable(t);
    SvdView *v = view();
    int16_t widths[3];
    for (int i = 0; i < 3; ++i) widths[i] = v->shown[i]->width;
    Rect pr = front()->window->portRect;
    std::string path = dir + "/saved.QOB";
    std::remove(path.c_str());
    TDAnswerFile(path.c_str());
    fileSetSelectKind(1);  // the dialog's format: the native table
    ASSERT_EQ(svdSaveTable(t, 2), 1);
    EXPECT_FALSE(smdIsModified(t));
    while (WinObject *w = appWindowList()) svdDisposeWindow(w, svdViewOf(w));
    // Twice round: widths must not grow by the padding each time.
    for (int round = 0; round < 2; ++round) {
        SmdTable *u = reopen(path);
        ASSERT_NE(u, nullptr);
        SvdView *w = view();
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(w->shown[i]->width, widths[i]) << round << i;
        Rect r = front()->window->portRect;
        EXPECT_EQ(r.bottom - r.top, pr.bottom - pr.top);
        EXPECT_EQ(r.right - r.left, pr.right - pr.left);
        EXPECT_EQ(cell(u, 1, 2), "abc");
        smdSetModified(u, 1);
        ASSERT_EQ(svdSaveTable(u, 1), 1);
        while (WinObject *o = appWindowList()) svdDisposeWindow(o, svdViewOf(o));
    }
}

void putClipboard(const char *text) {
    ZeroScrap();
    PutScrap(int32_t(std::strlen(text)), kitFourCC("TEXT"), text);
}

TEST_F(SheetTest, PastedTextRepeatsDownTheSelectedRowsAndUndoes) {
    SmdTable *t = table(6);
    svdShowTable(t);
    SvdView *v = view();
    svdColumnClick(front(), 2, 0, nullptr);
    EXPECT_EQ(v->markedCount, 1);
    putClipboard("7\r\n8\n");
    svdEditMenu(front(), 6);
    const char *want[] = {"7", "8", "7", "8", "7", "8"};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(cell(t, 2, r), want[r]) << r;
    EXPECT_EQ(v->undoCode, 11);
    svdEditMenu(front(), 1);
    EXPECT_EQ(cell(t, 2, 0), "\xA5");
    EXPECT_EQ(v->undoCode, -11);
    svdEditMenu(front(), 1);
    EXPECT_EQ(cell(t, 2, 5), "8");
}

// Lines pasted at a clicked cell fill the block from that cell down, rows
// appended where the lines run past the end; Undo puts the cells back. One
// field still goes into the cell's text.
TEST_F(SheetTest, LinesPastedAtAClickedCellFillFromThatCellDown) {
    SmdTable *t = table(4);
    svdShowTable(t);
    SvdView *v = view();
    clickCell(2, 0);
    ASSERT_NE(v->editState, 0);
    putClipboard("11\tp\r\n12\tq\r\n13\tr\r\n");
    int32_t alerts = alertLast() ? alertLast()->count : 0;
    svdEditMenu(front(), 6);
    if (alertLast() && alertLast()->count != alerts) ADD_FAILURE() << alertLast()->alertId << S(alertLast()->text[0]);
    ASSERT_EQ(smdGetRowCount(t), 5);
    const char *x[] = {"1.5", "2.5", "11", "12", "13"}, *name[] = {"aba", "abb", "p", "q", "r"};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(cell(t, 0, r), x[r]) << r;
        EXPECT_EQ(cell(t, 1, r), name[r]) << r;
    }
    EXPECT_EQ(cell(t, 2, 2), "\xA5");
    svdEditMenu(front(), 1);
    EXPECT_EQ(cell(t, 0, 2), "3.5");
    EXPECT_EQ(cell(t, 1, 3), "abd");
    EXPECT_EQ(cell(t, 0, 4), "\xA5");

    clickCell(0, 2);
    putClipboard("42");
    svdEditMenu(front(), 6);
    EXPECT_EQ(smdGetRowCount(t), 5);
    EXPECT_EQ(std::string(*(*v->edit)->hText, size_t((*v->edit)->teLength)), "42");
}

TEST_F(SheetTest, PasteOfTextIntoANumericColumnWithValuesStops) {
    SmdTable *t = table(2);
    svdShowTable(t);
    svdColumnClick(front(), 0, 0, nullptr);
    putClipboard("abc\r\n");
    TDAnswer("alert", 1);
    svdEditMenu(front(), 6);
    EXPECT_EQ(S(alertLast()->text[0]),
              "A field of clipboard column 1 is not a number, and column 1 cannot change its type while the table has "
              "rows.");
    EXPECT_EQ(cell(t, 0, 0), "1.5");
    EXPECT_EQ(smdVarType(smdGetVar(t, 0)), smdNumeric);
}

TEST_F(SheetTest, PasteAppendAddsTheRowsAndColumnsTheTextNeeds) {
    SmdTable *t = table(1);
    svdShowTable(t);
    // Nothing selected: new rows below, in the columns from the first.
    putClipboard("1\t2\r\n3\t4\r\n");
    svdEditMenu(front(), 7);
    ASSERT_EQ(smdGetColCount(t), 3);
    ASSERT_EQ(smdGetRowCount(t), 3);
    EXPECT_EQ(cell(t, 0, 2), "3");
    EXPECT_EQ(cell(t, 1, 1), "2");
    // Rows selected: new columns after the last, for those rows.
    rowStateSetRange(t, rsSelected, 0, 1);
    putClipboard("5\tx\r\n6\ty\r\n");
    svdEditMenu(front(), 7);
    ASSERT_EQ(smdGetColCount(t), 5);
    EXPECT_EQ(cell(t, 3, 1), "6");
    EXPECT_EQ(cell(t, 4, 0), "x");
    EXPECT_EQ(smdVarType(smdGetVar(t, 4)), smdCharacter);
    EXPECT_EQ(view()->lastShown, 4);
}

// Edit > Copy in a report puts its picture on the clipboard and, beside
// it, its text as Copy as Text makes it.
TEST_F(SheetTest, ReportCopyPutsTextBesideThePicture) {
    ASSERT_TRUE(dspInitClasses());
    SmdTable *t = table(4);
    smdVarSetRole(t, smdGetVar(t, 0), smdRoleY);
    svdShowTable(t);
    appMenuCommand(0, 11601, 1);  // Analyze > Distribution of Y
    WinObject *report = front();
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(svdViewOf(report), nullptr);  // the report, not the table
    docCopyText(report, 't');
    Handle want = NewHandle(0), text = NewHandle(0), pict = NewHandle(0);
    int32_t off = 0, n = GetScrap(want, kitFourCC("TEXT"), &off);
    ASSERT_GT(n, 0);
    ZeroScrap();
    report->cls->winEditProc(report, 4);
    ASSERT_GT(GetScrap(pict, kitFourCC("PICT"), &off), 0);
    ASSERT_EQ(GetScrap(text, kitFourCC("TEXT"), &off), n);
    EXPECT_EQ(std::string(*text, size_t(n)), std::string(*want, size_t(n)));
    DisposeHandle(want);
    DisposeHandle(text);
    DisposeHandle(pict);
}

TEST_F(SheetTest, CopyPutsTheSelectionOnTheClipboardAsTabbedText) {
    SmdTable *t = table(3);
    svdShowTable(t);
    rowStateSetRange(t, rsSelected, 1, 2);
    ZeroScrap();
    svdEditMenu(front(), 4);
    Handle h = NewHandle(0);
    int32_t off = 0;
    // The cells reach the clipboard at once, for other programs to paste,
    // without another window coming to the front first.
    int32_t n = GetScrap(h, kitFourCC("TEXT"), &off);
    ASSERT_GT(n, 0);
    // A missing value goes out as the export text of missing values (".",
    // which a paste and the text import read as missing).
    EXPECT_EQ(std::string(*h, size_t(n)), "2.5\tabb\t.\r\n3.5\tabc\t.\r\n");
    // Another window in front exports nothing again: the text stays.
    ASSERT_EQ(svdShowTable(table(1)), 1);
    turns();
    n = GetScrap(h, kitFourCC("TEXT"), &off);
    EXPECT_EQ(std::string(*h, size_t(n > 0 ? n : 0)), "2.5\tabb\t.\r\n3.5\tabc\t.\r\n");
    DisposeHandle(h);
}

// Copied cells keep every digit through the private scrap, undo puts back the
// exact values a paste replaced, and once another program has put something
// on the clipboard a paste takes that instead.
TEST_F(SheetTest, PrivateScrapKeepsEveryDigitAndUndoRestoresExactValues) {
    SmdTable *t = table(3);
    svdShowTable(t);
    SvdView *v = view();
    WinObject *o1 = front();
    SmdVar *x = smdGetVar(t, 0), *n = smdGetVar(t, 2);
    double third = 1.0 / 3, twoThirds = 2.0 / 3;
    smdVarSetValue(t, x, 0, &third);
    smdVarSetValue(t, x, 1, &twoThirds);
    auto select = [&](int32_t col, int32_t row) {
        svdClearColumnMarks(v, 0);
        svdToggleColumnMark(v, col);
        svdCountMarkedColumns(v);
        rowStateDeselectAll(t, rsSelected);
        rowStateSetRange(t, rsSelected, row, row);
    };
    auto value = [&](SmdVar *c, int32_t row) {
        double d;
        smdVarValue(t, c, row, &d);
        return d;
    };
    select(0, 0);
    svdEditMenu(o1, 4);
    select(2, 2);
    svdEditMenu(o1, 6);
    EXPECT_EQ(value(n, 2), third);
    // Paste over 2/3, then undo: 2/3 to the last bit, and again after redo and undo.
    select(0, 1);
    svdEditMenu(o1, 6);
    EXPECT_EQ(value(x, 1), third);
    svdEditMenu(o1, 1);
    EXPECT_EQ(value(x, 1), twoThirds);
    svdEditMenu(o1, 1);
    EXPECT_EQ(value(x, 1), third);
    svdEditMenu(o1, 1);
    EXPECT_EQ(value(x, 1), twoThirds);
    // Exported, then replaced by another program's text: the text is pasted.
    ASSERT_EQ(svdShowTable(table(1)), 1);
    turns();
    ZeroScrap();
    PutScrap(1, kitFourCC("TEXT"), "7");
    SelectWindow(o1->window);
    turns();
    select(2, 0);
    svdEditMenu(o1, 6);
    EXPECT_EQ(value(n, 0), 7.0);
}

// Printing ends by saying how many pages went out, the whole message.
TEST_F(SheetTest, PrintingSaysHowManyPagesWentOut) {
    svdShowTable(table(3));
    WinObject *o = front();
    Rect page = {0, 0, 720, 540};
    SetPort(o->window);
    svdPrint(o, nullptr, &page);
    EXPECT_STREQ(headlessStatusText(), "1 pages printed");
}

}  // namespace

// A selected row's dark mark must leave white paper and black ink behind it:
// the next row header, the selection count and the cells' text are drawn
// after it.
TEST_F(SheetTest, SelectingAnotherRowLeavesTheFirstHeaderWhiteAndTextBlack) {
    SmdTable *t = table(5);
    ASSERT_EQ(svdShowTable(t), 1);
    SvdView *v = view();
    WindowPtr w = front()->window;
    auto clickHeader = [&](int32_t row) {
        Rect r;
        svdCellRect(&r, v, nullptr, row);
        TDClickInWindow(w, int16_t(r.right - 4), int16_t((r.top + r.bottom) / 2), 0);
        TDIdle(4);
        turns();
    };
    auto grey = [&](int16_t h, int16_t vv) {
        SetPort(w);
        RGBColor c;
        GetCPixel(h, vv, &c);
        return (c.red >> 8) + (c.green >> 8) + (c.blue >> 8);
    };
    clickHeader(0);
    clickHeader(2);
    ASSERT_EQ(smdGetSelCount(t), 1);
    Rect r0, r2;
    svdCellRect(&r0, v, nullptr, 0);
    svdCellRect(&r2, v, nullptr, 2);
    int16_t midV0 = int16_t((r0.top + r0.bottom) / 2), midV2 = int16_t((r2.top + r2.bottom) / 2);
    // Left of the row number, right of the mark: paper in both rows.
    int16_t paperH = int16_t(r0.left + (r0.bottom - r0.top) + 2);
    EXPECT_EQ(grey(paperH, midV0), 3 * 255);
    EXPECT_EQ(grey(paperH, midV2), 3 * 255);
    // The selected row's mark is dark, the unselected row has none.
    EXPECT_LT(grey(int16_t(r2.left + 5), midV2), 3 * 64);
    EXPECT_EQ(grey(int16_t(r0.left + 5), midV0), 3 * 255);
    // The selection count strip is on white paper.
    Rect *c = winContentRect(front());
    EXPECT_EQ(grey(int16_t(v->rowHeaderWidth - 3), int16_t(c->bottom + 3)), 3 * 255);
    // A cell's text reaches black: the row's number "1" in the first cell of x is "1.5".
    Rect cell;
    svdCellRect(&cell, v, svdColumnAt(v, 0), 0);
    int darkest = 3 * 255;
    for (int16_t y = cell.top; y < cell.bottom; ++y)
        for (int16_t x = cell.left; x < cell.right; ++x) darkest = std::min(darkest, grey(x, y));
    EXPECT_LT(darkest, 3 * 64);
}

// Rows selected from elsewhere (a report's lasso) repaint in the table's
// window, and whoever selected them keeps drawing in its own port.
TEST_F(SheetTest, ChangesFromAnotherWindowLeaveTheCallersPort) {
    SmdTable *t = table(5);
    ASSERT_EQ(svdShowTable(t), 1);
    Rect bounds = {40, 40, 200, 300};
    WindowPtr other = NewCWindow(nullptr, &bounds, (ConstStr255Param) "\x05other", true, 0, (WindowPtr)-1, false, 0);
    ASSERT_NE(other, nullptr);
    SetPort(other);
    SetOrigin(46, 0);
    RowStateCollect *c = rowStateCollectNew(t, 8);
    ASSERT_NE(c, nullptr);
    for (int32_t r : {1, 3}) rowStateCollectAdd(c, r, uint16_t(smdGetRowStates(t)[r] | rsSelected));
    rowStateCollectEnd(c);  // flushes and frees
    GrafPtr now;
    GetPort(&now);
    EXPECT_EQ(now, (GrafPtr)other);
    EXPECT_EQ(smdGetSelCount(t), 2);
    EXPECT_EQ(front()->window->portRect.left, 0);  // the table's origin untouched
    // A column added from the other window (a report saving its results)
    // leaves its port alone too.
    SmdVar *x = smdVarNew(t, PSTR("saved"), 8, smdNumeric, 0, 0);
    ASSERT_NE(x, nullptr);
    smdAddVar(t, x, -1);
    GetPort(&now);
    EXPECT_EQ(now, (GrafPtr)other);
    EXPECT_EQ(front()->window->portRect.left, 0);
    DisposeWindow(other);
}

// The header boxes pop up their menus: the chosen item sets the modeling
// type or the role; the checked item and refused items change nothing.
TEST_F(SheetTest, HeaderBoxesSetTheModelingTypeAndTheRole) {
    SmdTable *t = table(3);
    ASSERT_EQ(svdShowTable(t), 1);
    SvdView *v = view();
    struct Case {
        int32_t col, box;
        int16_t item;
        int32_t model, role;  // expected afterwards for that column
    } cases[] = {
        {0, 0, 2, 1, 0},  // x: ordinal
        {0, 1, 2, 1, 1},  // x: role X
        {0, 1, 2, 1, 1},  // the checked item again: nothing
        {1, 0, 1, 2, 0},  // name is character: continuous is refused
        {1, 1, 4, 2, 0},  // name: weight is refused
        {2, 1, 3, 0, 2},  // n: role Y
    };
    for (const Case &k : cases) {
        Rect b;
        svdPopupRect(&b, v, k.col, k.box);
        TDAnswer("popup", k.item);
        TDClickInWindow(front()->window, int16_t((b.left + b.right) / 2), int16_t((b.top + b.bottom) / 2), 0);
        TDIdle(4);
        turns();
        SmdVar *c = smdGetVar(t, k.col);
        EXPECT_EQ(smdVarModelType(c), k.model) << k.col << "/" << k.box << "/" << k.item;
        EXPECT_EQ(smdVarRole(c), k.role) << k.col << "/" << k.box << "/" << k.item;
    }
}

// Dragging a column's right edge widens it, moves the columns after it and
// marks the table modified; dragging the row-header edge widens the headers.
TEST_F(SheetTest, DraggingAnEdgeWidensTheColumnAndMovesTheRest) {
    SmdTable *t = table(3);
    ASSERT_EQ(svdShowTable(t), 1);
    SvdView *v = view();
    WindowPtr w = front()->window;
    int16_t width0 = v->shown[0]->width, left1 = int16_t(v->shown[1]->left), right2 = int16_t(v->shown[2]->right);
    int16_t edge = int16_t(svdColLeftX(v, 0) + width0), y = int16_t(v->headerHeight + v->rowHeight / 2);
    TDDragInWindow(w, Point{y, edge}, Point{y, int16_t(edge + 30)}, 6, 0);
    TDIdle(4);
    turns();
    EXPECT_EQ(v->shown[0]->width, width0 + 30);
    EXPECT_EQ(v->shown[1]->left, left1 + 30);
    EXPECT_EQ(v->shown[2]->right, right2 + 30);
    EXPECT_TRUE(smdIsModified(t));
    // Narrower than the least width stops at the least.
    edge = int16_t(svdColLeftX(v, 1) + v->shown[1]->width);
    TDDragInWindow(w, Point{y, edge}, Point{y, int16_t(edge - 200)}, 6, 0);
    TDIdle(4);
    turns();
    EXPECT_EQ(v->shown[1]->width, 38);
    int16_t header = v->rowHeaderWidth;
    TDDragInWindow(w, Point{y, header}, Point{y, int16_t(header + 20)}, 6, 0);
    TDIdle(4);
    turns();
    EXPECT_EQ(v->rowHeaderWidth, header + 20);
    EXPECT_EQ(svdColLeftX(v, 0), header + 20);
}

// A drag over cells selects the block's rows and marks its columns; a
// plain click afterwards selects just its cell again.
TEST_F(SheetTest, DraggingOverCellsSelectsTheirRowsAndColumns) {
    SmdTable *t = table(5);
    ASSERT_EQ(svdShowTable(t), 1);
    SvdView *v = view();
    WindowPtr w = front()->window;
    Rect a, b;
    svdCellRect(&a, v, svdColumnAt(v, 0), 1);
    svdCellRect(&b, v, svdColumnAt(v, 1), 3);
    Point from = {int16_t((a.top + a.bottom) / 2), int16_t((a.left + a.right) / 2)};
    Point to = {int16_t((b.top + b.bottom) / 2), int16_t((b.left + b.right) / 2)};
    TDDragInWindow(w, from, to, 8, 0);
    TDIdle(4);
    turns();
    uint16_t *rs = smdGetRowStates(t);
    for (int32_t r = 0; r < 5; ++r) EXPECT_EQ((rs[r] & rsSelected) != 0, r >= 1 && r <= 3) << r;
    EXPECT_EQ(v->markedCount, 2);
    EXPECT_TRUE(v->shown[0]->marked && v->shown[1]->marked && !v->shown[2]->marked);
    clickCell(4, 2);
    EXPECT_EQ(smdGetSelCount(t), 0);
    EXPECT_EQ(v->markedCount, 0);
}

// A drag over row headers selects every row passed over, and one over column
// headers marks every column passed over; a shift-drag back shrinks the range, and
// a command-drag from a selected row deselects the rows it passes.
TEST_F(SheetTest, DraggingOverHeadersSelectsEveryRowOrColumnPassed) {
    SmdTable *t = table(8);
    ASSERT_EQ(svdShowTable(t), 1);
    SvdView *v = view();
    WindowPtr w = front()->window;
    // The clicks' modifiers are read from the loop's event, as the program sets it up.
    EventRecord *saved = appState()->event;
    appSetEventRecord(appCurrentEvent());
    auto rowY = [&](int32_t row) {
        Rect r;
        svdCellRect(&r, v, svdColumnAt(v, 0), row);
        return int16_t((r.top + r.bottom) / 2);
    };
    int16_t hx = int16_t(v->rowHeaderWidth / 2);
    auto selected = [&]() {
        std::string s;
        uint16_t *rs = smdGetRowStates(t);
        for (int32_t r = 0; r < 8; ++r) s += (rs[r] & rsSelected) ? '1' : '0';
        return s;
    };
    struct Case {
        int32_t from, to;
        uint16_t mods;
        const char *want;
    } rows[] = {
        {2, 6, 0, "00111110"},        // downwards
        {5, 1, 0, "01111100"},        // upwards, replacing the last selection
        {3, 4, cmdKey, "01100100"},   // command-drag from a selected row clears
        {6, 7, cmdKey, "01100111"},   // and from an unselected one adds
        {3, 2, shiftKey, "01100000"}, // shift: rows 1-3, then back to 2 shrinks it
    };
    for (const Case &k : rows) {
        TDDragInWindow(w, Point{rowY(k.from), hx}, Point{rowY(k.to), hx}, 8, k.mods);
        TDIdle(4);
        turns();
        EXPECT_EQ(selected(), k.want) << k.from << "->" << k.to;
    }
    EXPECT_EQ(smdGetSelCount(t), 2);

    // The name row of a column header, below its pop-up boxes.
    int16_t hy = int16_t((24 + v->headerHeight) / 2);
    auto colX = [&](int32_t i) { return int16_t(svdColLeftX(v, i) + v->shown[i]->width / 2); };
    TDDragInWindow(w, Point{hy, colX(1)}, Point{hy, colX(0)}, 8, 0);
    TDIdle(4);
    turns();
    EXPECT_EQ(v->markedCount, 2);
    EXPECT_TRUE(v->shown[0]->marked && v->shown[1]->marked && !v->shown[2]->marked);
    TDDragInWindow(w, Point{hy, colX(2)}, Point{hy, colX(0)}, 8, 0);
    TDIdle(4);
    turns();
    EXPECT_EQ(v->markedCount, 3);
    appSetEventRecord(saved);
}

// The Text style made 12 point with a table open: every column widens with
// it, so no number or name it showed whole at 9 point is cut ("0.0…").
TEST_F(SheetTest, ColumnsWidenWithTheTextSize) {
    SmdTable *t = wtTable("wide", 4, {{"values", 8, smdNumeric}, {"label", 12, smdCharacter, 2}, {"n", 8, smdNumeric}});
    const char *labels[] = {"Treatment A", "Placebo", "Control arm", "B"};
    for (int32_t r = 0; r < 4; ++r) {
        double d = 1234.5678 * (r + 1), n = r;
        smdVarSetValue(t, smdGetVar(t, 0), r, &d);
        smdVarSetValue(t, smdGetVar(t, 2), r, &n);
        Str255 s;
        s[0] = uint8_t(std::strlen(labels[r]));
        std::memcpy(s + 1, labels[r], s[0]);
        smdVarSetCellFromText(t, smdGetVar(t, 1), s, r);
    }
    ASSERT_EQ(svdShowTable(t), 1);
    SvdView *v = view();
    auto cutCells = [&]() {
        int32_t cut = 0;
        SetPort(front()->window);
        for (int32_t c = 0; c <= v->lastShown; ++c)
            for (int32_t r = -1; r < 4; ++r) {
                Rect rc;
                svdCellRect(&rc, v, v->shown[c], r);
                svdCellTextRect(v, &rc, r < 0);
                Str255 s;
                if (r < 0) {
                    prefUseHeadingFont();
                    pstrCopy(smdVarName(v->shown[c]->column), s);
                } else {
                    prefUseTextFont();
                    smdCellText(t, v->shown[c]->column, r, s, 1);
                }
                if (StringWidth(s) > rc.right - rc.left - 1) ++cut;
            }
        return cut;
    };
    PrefTextStyle text;
    prefGetTextStyle(0, &text);
    ASSERT_LT(text.size, 12);
    EXPECT_EQ(cutCells(), 0);
    int16_t w0 = v->shown[0]->width, size0 = text.size;
    // As the Preferences dialog's OK tells the listeners of a new Text size.
    auto setTextSize = [&](int16_t size) {
        standinSetFontSize(0, size);
        prefLoadTextStyles();
        PrefStyleChange change = {};
        change.styles[0].size = int16_t(size ^ text.size);
        prefNotifyStyles(&change);
        prefGetTextStyle(0, &text);
    };
    setTextSize(12);
    ASSERT_EQ(text.size, 12);
    EXPECT_EQ(cutCells(), 0);
    EXPECT_GT(v->shown[0]->width, w0);
    EXPECT_EQ(v->shown[1]->left, v->shown[0]->right);
    // Back to the old size, the widths come back near where they were.
    setTextSize(size0);
    standinSetFontSize(0, 0);
    EXPECT_EQ(cutCells(), 0);
    EXPECT_NEAR(v->shown[0]->width, w0, 3);
}

// Text that is not a number typed into a column just made by a double click
// right of the columns asks whether to make it a character column.
TEST_F(SheetTest, TextInANewColumnAsksToMakeItCharacterOrDiscard) {
    struct Case {
        int16_t answer;
        int32_t type;
        const char *text;
    } cases[] = {{3, smdCharacter, "abc"}, {2, smdNumeric, ""}};
    for (const Case &k : cases) {
        SmdTable *t = table(3);
        ASSERT_EQ(svdShowTable(t), 1);
        SvdView *v = view();
        int16_t x = int16_t(svdColLeftX(v, v->lastShown) + v->shown[v->lastShown]->width + 20);
        TDDoubleClickInWindow(front()->window, x, int16_t(v->headerHeight + v->rowHeight / 2));
        TDIdle(4);
        turns();
        ASSERT_EQ(smdGetColCount(t), 4);
        EXPECT_NE(v->shown[3]->isNew, 0);
        clickCell(0, 3);
        TDAnswer("alert", k.answer);
        type("abc");
        key(13, 0x24);
        char name[64] = "";
        int16_t hit = 0;
        ASSERT_TRUE(TDLastModal(name, sizeof name, &hit));
        EXPECT_EQ(std::string(name).rfind("alert 213", 0), 0u) << name;
        EXPECT_EQ(hit, k.answer);
        EXPECT_EQ(smdVarType(smdGetVar(t, 3)), k.type);
        if (k.type == smdCharacter) EXPECT_EQ(cell(t, 3, 0), k.text);
        else EXPECT_TRUE(smdIsMissing(t, smdGetVar(t, 3), 0));
        while (WinObject *o = appWindowList())
            if (o->cls->winCloseProc(o, winCloseDiscard) <= 0 && appWindowList() == o) winDispose(o);
    }
}

// A recent file picked from the File menu is handed to the host, which the
// next Open asks instead of its dialog; the file opens in its grid.
TEST_F(SheetTest, ARecentFileItemOpensThroughTheHostsPendingChoice) {
    SmdTable *t = table(2);
    svdShowTable(t);
    std::string path = dir + "/recent.QOB";
    std::remove(path.c_str());
    TDAnswerFile(path.c_str());
    fileSetSelectKind(1);
    ASSERT_EQ(svdSaveTable(t, 2), 1);
    while (WinObject *w = appWindowList()) svdDisposeWindow(w, svdViewOf(w));
    standinTraceClear();
    TDAnswerFile(path.c_str());  // what the host's pending choice names
    int16_t item = int16_t(hostFileMenuFixedItems() + 1);
    svdFileMenu(nullptr, item);
    std::vector<std::string> &trace = standinTrace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "hostSetRecentFileToOpen " + std::to_string(item)), trace.end());
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(cell(view()->table, 1, 1), "abb");
}

// Cols > Column roles runs the role dialog on the current table; OK stores
// what its lists hold (here nothing changed), Cancel changes nothing.
TEST_F(SheetTest, ColsRolesItemRunsTheRoleDialog) {
    SmdTable *t = table(2);
    svdShowTable(t);
    for (int16_t answer : {2, 1}) {
        TDAnswer("dialog", answer);
        svdColsMenu(front(), 1);
        char name[64] = "";
        int16_t hit = 0;
        ASSERT_TRUE(TDLastModal(name, sizeof name, &hit));
        EXPECT_EQ(std::string(name).rfind("dialog 294", 0), 0u) << name;
        EXPECT_EQ(hit, answer);
    }
}

// A formula set on a column of an open window locks its cells at once, as
// reading it from a file does: typing, Paste and Clear are refused and the
// computed values stay (x * 2: 3, 5, 7). A table unlocked again takes typing.
TEST_F(SheetTest, AFormulaLocksItsCellsFromTheMomentItIsSet) {
    SmdTable *t = table(3);
    svdShowTable(t);
    SmdVar *x = smdGetVar(t, 0), *n = smdGetVar(t, 2);
    ExprRecord *rec = exprNew(t, n);
    ASSERT_NE(rec, nullptr);
    exprAttach(rec, exprMakeMul(exprMakeColumnRef(x), exprMakeNumber(2)), 0);
    exprEvalNow(rec);
    ASSERT_EQ(cell(t, 2, 1), "5");
    clickCell(1, 2);
    type("100");
    key(13, 0x24);
    EXPECT_EQ(cell(t, 2, 1), "5");
    svdEndEdit(view());
    for (int16_t item : {6, 8}) {
        SCOPED_TRACE(item);
        svdColumnClick(front(), 2, 0, nullptr);
        putClipboard("7\r\n");
        TDAnswer("alert", 1);
        svdEditMenu(front(), item);
        EXPECT_EQ(S(alertLast()->text[0]), "The column is locked.");
        EXPECT_EQ(cell(t, 2, 0), "3");
        EXPECT_EQ(cell(t, 2, 2), "7");
        svdClearColumnMarks(view(), 0);
    }
    smdChangeLock(t, 1);
    smdChangeLock(t, 0);
    clickCell(0, 0);
    type("9");
    key(13, 0x24);
    EXPECT_EQ(cell(t, 0, 0), "9");
    EXPECT_EQ(cell(t, 2, 1), "5");
}

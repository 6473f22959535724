// The shell's main road, headless: the start-up order, Quit with its one
// question, untitled numbering, scrolling-window geometry, menuAdjust with
// no table, the menu-key table, the application state and the platform
// preference records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "host/headless/headless.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/smdedit.h"

#include "shell/tests/shellfixture.h"

namespace {
using namespace shelltest;

struct Shell : ShellBase {};

TEST_F(Shell, StartUpRunsInOrder) {
    EXPECT_TRUE(
        inOrder(standinTrace(), {"hostInstallStatusBarHandler", "svdRegisterClass", "dspInitClasses",
                                 "hostInstallToolBarHandler", "svdModuleInit", "hostPostPendingFileList",
                                 "hostSetSplashHold 1", "svdOpenDocument", "hostSetSplashHold 0", "commResetQueues"}));
    EXPECT_NE(winClassOfKind(winKindReport), nullptr);
    // The palette menus draw and choose with the palettes' own procedures.
    EXPECT_EQ(kitMenuDefProc(menuHandleAt(menuMarkers)), &palMdefPattern);
    EXPECT_EQ(kitMenuDefProc(menuHandleAt(menuColors)), &palMdefColor);
    EXPECT_EQ(kitMenuDefProc(menuHandleAt(menuTools)), &palMdefIcon);
    EXPECT_EQ(kitMenuDefProc(menuHandleAt(menuPattern)), &palMdefLine);
    EXPECT_EQ(prefOpenRef(), -1);  // no preferences file yet: nothing is created at start-up
    EXPECT_STREQ(headlessStatusText(), "Initialized");
    // Kinds 2, 4, 6, 9 and 1 are registered, 3 waits for its first dialog.
    for (int k : {1, 2, 4, 6, 9}) EXPECT_NE(winClassOfKind(k), nullptr) << k;
    EXPECT_EQ(winClassOfKind(3), nullptr);
}

TEST_F(Shell, NoUntitledTableWhenFilesArePendingOrTheFrameIsMinimised) {
    for (int c = 0; c < 2; c++) {
        standinResetControls();
        if (c == 0) standinControls()->pendingFiles = 1;
        else standinControls()->mainIconic = 1;
        standinTraceClear();
        ASSERT_TRUE(appStartUp());
        for (const std::string &s : standinTrace()) EXPECT_NE(s, "svdOpenDocument") << c;
    }
}

TEST_F(Shell, FailedModuleSkipsTheLoopAndTerminates) {
    TearDown();
    standinControls()->failSpreadsheet = 1;
    standinTraceClear();
    InitResources();
    appMain();
    const auto &t = standinTrace();
    for (int16_t i = 0; i < 3; i++) EXPECT_EQ(palLayerWindow(i), nullptr) << i;
    EXPECT_TRUE(inOrder(t, {"svdModuleInit", "hostRemoveMemoryTask", "svdFreeScrap", "txtPrefsSave",
                            "svdFreeDeletedColumns", "jrnClose"}));
}

TEST_F(Shell, MainLoopQuitsThroughFileExit) {
    TearDown();
    standinTraceClear();
    InitResources();
    TDMenuPick("File", "Exit");
    appMain();
    EXPECT_TRUE(appQuitRequested());
    EXPECT_TRUE(inOrder(standinTrace(), {"clrInitPalette", "iniLoadRecentFilesMenu", "clrFreePalette",
                                         "hostRemoveMemoryTask", "jrnClose"}));
    // The palettes were made for the loop and disposed at the quit.
    EXPECT_TRUE(palTestFlag(palDisposed));
    for (int16_t i = 0; i < 3; i++) EXPECT_EQ(palLayerWindow(i), nullptr) << i;
    palClearFlag(0xFFFF);
    appSetLoopOption(0, 0);
}

TEST_F(Shell, QuitAsksOnceForTwoModifiedTables) {
    SmdTable *a = smdNew(1, 4), *b = smdNew(1, 4);
    smdSetModified(a, 1);
    smdSetModified(b, 1);
    ASSERT_EQ(appModifiedTableCount(), 2);
    ASSERT_NE(standinOpenTableWindow(a, PSTR("A")), nullptr);
    ASSERT_NE(standinOpenTableWindow(b, PSTR("B")), nullptr);
    int32_t before = alertLast()->count;
    standinTraceClear();
    TDAnswer("alert", 4);  // save all
    EXPECT_EQ(appQuit(), 1);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(alertLast()->count, before + 1);
    EXPECT_EQ(alertLast()->alertId, 259);
    EXPECT_EQ(alertLast()->form, 1);
    char name[128];
    int16_t hit = 0;
    ASSERT_TRUE(TDLastModal(name, sizeof name, &hit));
    EXPECT_EQ(std::string(name).rfind("alert 259", 0), 0u) << name;
    EXPECT_EQ(hit, 4);
    std::vector<std::string> closes;
    for (const std::string &s : standinTrace())
        if (s.rfind("svdClose", 0) == 0) closes.push_back(s);
    EXPECT_EQ(closes, (std::vector<std::string>{"svdClose 2", "svdClose 2"}));
    EXPECT_EQ(appWindowList(), nullptr);
    appSetLoopOption(0, 0);
}

TEST_F(Shell, QuitCancelAndSingleModifiedTable) {
    SmdTable *a = smdNew(1, 4), *b = smdNew(1, 4);
    smdSetModified(a, 1);
    smdSetModified(b, 1);
    standinOpenTableWindow(a, PSTR("A"));
    standinOpenTableWindow(b, PSTR("B"));
    TDAnswer("alert", 2);  // cancel: every window stays
    EXPECT_EQ(appQuit(), 0);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(winCountObjects(), 2);
    EXPECT_FALSE(appQuitRequested());
    EXPECT_FALSE(palTestFlag(0x1000));

    smdSetModified(b, 0);
    int32_t before = alertLast()->count;
    standinTraceClear();
    EXPECT_EQ(appQuit(), 1);
    EXPECT_EQ(alertLast()->count, before);  // one modified table: no question
    EXPECT_EQ(standinControls()->lastCloseMode, 3);
    appSetLoopOption(0, 0);
}

// A quit flag set without the Quit command (here by an idle handler) still
// asks each window through Quit; a window that stays keeps the program
// running until the next request.
int32_t gQuitRequests;
int32_t requestQuit(intptr_t, intptr_t) {
    if (appQuitRequested()) return 0;
    if (++gQuitRequests == 1) {
        SmdTable *t = smdNew(1, 4);
        smdSetModified(t, 1);
        standinOpenTableWindow(t, PSTR("A"));
        standinControls()->tableCloseAnswer = 0;  // the user cancels
    } else {
        standinControls()->tableCloseAnswer = 1;
    }
    appSetLoopOption(0, 1);
    return 1;
}

void installRequester(void) { appAddIdleHandler(0, 0, requestQuit); }

TEST_F(Shell, QuitFlagFromElsewhereStillAsksAndCancelKeepsRunning) {
    TearDown();
    InitResources();
    gQuitRequests = 0;
    standinControls()->onModuleInit = installRequester;  // after start-up clears the idle list
    appMain();
    standinControls()->onModuleInit = nullptr;
    EXPECT_EQ(gQuitRequests, 2);
    EXPECT_EQ(standinControls()->lastCloseMode, winCloseQuit);
    EXPECT_EQ(appWindowList(), nullptr);
    EXPECT_TRUE(appQuitRequested());
    palClearFlag(0xFFFF);
    appSetLoopOption(0, 0);
}

TEST_F(Shell, QuitStopsWhenAWindowStays) {
    SmdTable *a = smdNew(1, 4);
    standinOpenTableWindow(a, PSTR("A"));
    standinControls()->tableCloseAnswer = 0;
    EXPECT_EQ(appQuit(), 0);
    EXPECT_EQ(winCountObjects(), 1);
    standinControls()->tableCloseAnswer = 1;
}

// A quit given up, at a window that stays or at the question for several
// tables, leaves maximised documents maximised, as they were.
TEST_F(Shell, AQuitGivenUpLeavesTheDocumentsMaximised) {
    SmdTable *a = smdNew(1, 4), *b = smdNew(1, 4);
    standinOpenTableWindow(a, PSTR("A"));
    standinControls()->mdiMaximized = 1;
    standinControls()->tableCloseAnswer = 0;
    EXPECT_EQ(appQuit(), 0);
    EXPECT_TRUE(hostIsMdiMaximized());
    standinControls()->tableCloseAnswer = 1;
    smdSetModified(a, 1);
    smdSetModified(b, 1);
    standinOpenTableWindow(b, PSTR("B"));
    TDAnswer("alert", 2);
    EXPECT_EQ(appQuit(), 0);
    EXPECT_TRUE(hostIsMdiMaximized());
    EXPECT_EQ(winCountObjects(), 2);
    // Not maximised before, not maximised after.
    standinControls()->mdiMaximized = 0;
    TDAnswer("alert", 2);
    EXPECT_EQ(appQuit(), 0);
    EXPECT_FALSE(hostIsMdiMaximized());
    standinControls()->mdiMaximized = 0;
}

TEST_F(Shell, UntitledWindowsAreNumbered) {
    WinClass *cls = winClassOfKind(winKindReport);
    Scwind *w1 = winNewScrolling(nullptr, cls, PSTR(""), 0, 0, nullptr);
    Scwind *w2 = winNewScrolling(nullptr, cls, PSTR(""), 0, 0, nullptr);
    Scwind *w3 = winNewScrolling(nullptr, cls, nullptr, 0, 0, nullptr);
    ASSERT_TRUE(w1 && w2 && w3);
    EXPECT_EQ(title(&w1->header), "Untitled 1");
    EXPECT_EQ(title(&w2->header), "Untitled 2");
    EXPECT_EQ(title(&w3->header), "Untitled 3");
    winDispose(&w3->header);  // the last untitled title is given back
    Scwind *w4 = winNewScrolling(nullptr, cls, PSTR(""), 0, 0, nullptr);
    EXPECT_EQ(title(&w4->header), "Untitled 3");
    winDispose(&w2->header);  // an earlier one is not
    Scwind *w5 = winNewScrolling(nullptr, cls, PSTR(""), 0, 0, nullptr);
    EXPECT_EQ(title(&w5->header), "Untitled 4");
    // A named window strips a known extension and leaves the counter.
    Scwind *w6 = winNewScrolling(nullptr, cls, PSTR("Data.qob"), 0, 0, nullptr);
    EXPECT_EQ(title(&w6->header), "Data");
    EXPECT_EQ(winUntitledCounter(), 5);
}

TEST_F(Shell, WindowMenuEntriesFollowTheList) {
    WinClass *cls = winClassOfKind(winKindReport);
    int32_t fixed = menuWindowItemCount();
    Scwind *a = winNewScrolling(nullptr, cls, PSTR("Alpha"), 0, 0, nullptr);
    Scwind *b = winNewScrolling(nullptr, cls, PSTR("A very long window title of forty chars"), 0, 0, nullptr);
    EXPECT_EQ(menuWindowItemCount(), fixed + 2);
    EXPECT_EQ(winMenuIndexOf(&a->header), 1);
    EXPECT_EQ(winMenuIndexOf(&b->header), 2);
    EXPECT_EQ(itemText(menuWindow, (int16_t)(winMenuFixed + 1)), "Alpha");
    EXPECT_EQ(itemText(menuWindow, (int16_t)(winMenuFixed + 2)), "A very long window title of for...");
    EXPECT_EQ(winNthObject(1), &a->header);
    winDispose(&a->header);
    EXPECT_EQ(menuWindowItemCount(), fixed + 1);
    EXPECT_EQ(winMenuIndexOf(&b->header), 1);
    EXPECT_EQ(appTargetObject(), &b->header);
}

TEST_F(Shell, CloseKindAsksOnceAndStopsOnCancel) {
    SmdTable *a = smdNew(1, 4), *b = smdNew(1, 4);
    smdSetModified(a, 1);
    smdSetModified(b, 1);
    standinOpenTableWindow(a, PSTR("A"));
    standinOpenTableWindow(b, PSTR("B"));
    int32_t before = alertLast()->count;
    TDAnswer("alert", 2);  // cancel: both stay
    winCloseKind(winKindTable, 0);
    EXPECT_EQ(alertLast()->count, before + 1);
    EXPECT_EQ(winCountObjects(), 2);
    EXPECT_FALSE(palTestFlag(0x1000));
    TDAnswer("alert", 3);  // close all without saving
    winCloseKind(winKindTable, 0);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(alertLast()->count, before + 2);
    EXPECT_EQ(winCountObjects(), 0);
    EXPECT_EQ(standinControls()->lastCloseMode, 1);
    EXPECT_FALSE(palTestFlag(0x1000));
}

TEST_F(Shell, GrowSnapAndBarPlacement) {
    Rect r = {0, 0, 200, 300};
    EXPECT_EQ(winSnapBottom(&r, 20, 18), 198);  // 36 + 9 * 18
    EXPECT_EQ(winSnapBottom(&r, 20, 1), 200);
    EXPECT_EQ(winSnapBottom(&r, 20, 0), 200);

    Scwind *s = winNewScrolling(nullptr, winClassOfKind(winKindReport), PSTR("G"), 0, 0, nullptr);
    ASSERT_NE(s, nullptr);
    Rect p = s->header.window->portRect;
    EXPECT_EQ(s->content.right, p.right - 16);
    EXPECT_EQ(s->content.bottom, p.bottom - 16);
    winResize(&s->header, nullptr);
    Rect v = (*s->vBar)->contrlRect, h = (*s->hBar)->contrlRect;
    EXPECT_EQ(v.left, p.right - 16);
    EXPECT_EQ(v.top, p.top - 1);
    EXPECT_EQ(v.right - v.left, 17);
    EXPECT_EQ(v.bottom - v.top, p.bottom - p.top + 2 - 16);
    EXPECT_EQ(h.left, p.left - 1);
    EXPECT_EQ(h.top, p.bottom - 16);
    EXPECT_EQ(h.right - h.left, p.right - p.left + 2 - 16);

    // Box buttons: 16 pixels each from the left end of the bar strip, which
    // starts at the horizontal bar's top.
    winSetBoxButtons(&s->header, PSTR("\x01\x02"));
    EXPECT_EQ(s->boxWidth, 32);
    Point at = {(int16_t)(p.bottom - 16), p.left};
    EXPECT_EQ(winBoxButtonAt(&s->header, at), 0);
    at.h = (int16_t)(p.left + 16);
    EXPECT_EQ(winBoxButtonAt(&s->header, at), 1);
    at.h = (int16_t)(p.left + 32);
    EXPECT_EQ(winBoxButtonAt(&s->header, at), -1);
    at.h = p.left;
    at.v = (int16_t)(p.bottom - 17);  // one pixel above the strip
    EXPECT_EQ(winBoxButtonAt(&s->header, at), -1);
}

TEST_F(Shell, ZoomFitsTheScreen) {
    Rect screen = {20, 14, 766, 1010};
    // Smaller than the screen: centred across, a third of the way down.
    Rect r = {-50, 900, 0, 0};
    Point wanted = {400, 600};  // v height, h width
    winZoomFit(&r, &screen, 19, wanted);
    EXPECT_EQ(r.left, 14 + (996 - 600) / 2);
    EXPECT_EQ(r.right - r.left, 600);
    EXPECT_EQ(r.top, 20 + (746 - 419) / 3);
    // Wider and taller than the screen: the screen's edges.
    Rect big = {100, 100, 0, 0};
    Point huge = {2000, 3000};
    winZoomFit(&big, &screen, 19, huge);
    EXPECT_EQ(big.left, 14);
    EXPECT_EQ(big.right, 1010);
    EXPECT_EQ(big.top, 20);
    EXPECT_EQ(big.bottom, 766);
    // Inside the screen: left where it is.
    Rect in = {100, 100, 0, 0};
    Point small = {100, 100};
    winZoomFit(&in, &screen, 19, small);
    EXPECT_EQ(in.left, 100);
    EXPECT_EQ(in.top, 100);
}

TEST_F(Shell, CascadeRestartsPastTheClient) {
    standinControls()->clientWidth = 500;
    standinControls()->clientHeight = 420;
    WinClass *cls = winClassOfKind(winKindReport);
    Point first, p;
    std::vector<int16_t> lefts;
    for (int i = 0; i < 6; i++) {
        Scwind *s = winNewScrolling(nullptr, cls, PSTR("C"), 0, 0, nullptr);
        ASSERT_NE(s, nullptr);
        Point tl = {0, 0};
        SetPort(s->header.window);
        LocalToGlobal(&tl);
        lefts.push_back(tl.h);
        if (i == 0) winCascadeGetPos(&first);
    }
    // Each window moves on by frame plus caption button (4 + 18) until the
    // fifth would pass the client; that one starts again at the first place.
    EXPECT_EQ(lefts[0], 4);
    EXPECT_EQ(lefts[1], 26);
    EXPECT_EQ(lefts[3], 70);
    EXPECT_EQ(lefts[4], 4);
    winCascadeGetPos(&p);
    EXPECT_EQ(p.h, 4 + 2 * 22);
}

TEST_F(Shell, MenuBarAndAdjustWithNoTable) {
    EXPECT_EQ(itemText(menuFile, 16), "Exit");
    EXPECT_EQ(itemText(menuRows, 1), "Exclude/Include");
    EXPECT_EQ(itemText(menuRows, 3), "Label/Unlabel");
    int16_t mark = 0;
    GetItemMark(menuHandleAt(menuTools), 1, &mark);
    EXPECT_EQ(mark, checkMark);
    menuAdjust();
    for (int32_t e : {menuRows, menuCols, menuAnalyze, menuGraph, menuTools})
        for (int16_t i = 1; i <= CountMItems(menuHandleAt(e)); i++) EXPECT_FALSE(enabled(e, i)) << e << " " << i;
    for (int16_t i = 1; i <= 14; i++) EXPECT_FALSE(enabled(menuTables, i)) << i;
    EXPECT_TRUE(enabled(menuTables, 15));
    for (int16_t i : {5, 6, 7, 8, 12}) EXPECT_FALSE(enabled(menuFile, i)) << i;
    for (int16_t i : {1, 2, 10, 16}) EXPECT_TRUE(enabled(menuFile, i)) << i;
    for (int16_t i : {1, 2, 3}) EXPECT_TRUE(enabled(menuWindow, i)) << i;  // no window: palettes can show
    for (int16_t i : {5, 6, 7, 9, 10, 11, 12, 13, 14}) EXPECT_FALSE(enabled(menuWindow, i)) << i;
    EXPECT_EQ(itemText(menuWindow, 14), "Close");
    EXPECT_TRUE(enabled(menuEdit2, 12));
    EXPECT_FALSE(enabled(menuEdit, 1));
    EXPECT_EQ(menuTableState(), 1);
}

TEST_F(Shell, AdjustWithAnEmptyTableOfThreeColumns) {
    SmdTable *t = smdNew(3, 0);
    for (const char *n : {"a", "b", "c"}) {
        Str255 name;
        pstrCopy(PSTR(""), name);
        name[0] = 1;
        name[1] = (unsigned char)n[0];
        smdAddVar(t, smdVarNew(t, name, 8, smdNumeric, -1, 0), -1);
    }
    ASSERT_EQ(smdGetColCount(t), 3);
    menuAdjust();
    for (int16_t i = 1; i <= 7; i++) EXPECT_FALSE(enabled(menuAnalyze, i)) << i;
    for (int16_t i = 1; i <= 7; i++) EXPECT_EQ(enabled(menuGraph, i), i == 6) << i;
    EXPECT_TRUE(enabled(menuCols, 1));
    EXPECT_TRUE(enabled(menuRows, 9));
    EXPECT_EQ(menuTableState(), 16 + 8);  // adding columns marked it modified
    smdSetModified(t, 0);
    EXPECT_EQ(menuTableState(), 8);
}

TEST_F(Shell, MenuKeysAndCommandDispatch) {
    struct {
        unsigned char ch;
        int32_t index;
    } keys[] = {{'=', 0}, {'+', 1}, {'-', 2}, {'?', 3}, {'<', 4}, {'>', 5}, {'a', -1}};
    for (auto &k : keys) {
        EventRecord e = {};
        e.what = keyDown;
        e.message = k.ch;
        e.modifiers = cmdKey;
        EXPECT_EQ(appMenuKeyIndex(&e), k.index) << k.ch;
    }
    standinTraceClear();
    EXPECT_EQ(appMenuCommand(0, -1, -1), 0);
    EXPECT_EQ(appMenuCommand((32710 << 16) | 7, -1, -1), 1);
    EXPECT_EQ(appMenuCommand(0, 11601, 1), 1);
    appMenuCommand((int16_t)16173, (int16_t)1, (int16_t)-1, (int16_t)-1);  // the host's form
    // Analyze with no table open launches nothing.
    EXPECT_EQ(standinTrace(), (std::vector<std::string>{"svdColsMenu", "svdFileMenu"}));
}

TEST_F(Shell, ModifiersAndIdleHandlers) {
    EventRecord *e = appCurrentEvent();
    e->what = keyDown;
    e->modifiers = 0;
    appSetEventModifier(1);
    appSetEventModifier(3);
    EXPECT_EQ(appModifierCode(), 5);
    appSetEventModifier(0);
    appSetEventModifier(2);
    EXPECT_EQ(appModifierCode(), 2);
    e->what = nullEvent;
    EXPECT_EQ(appEventModifiers(), 0);

    static int calls;
    calls = 0;
    HandlerRec *h = appAddIdleHandler(0, 0, [](intptr_t, intptr_t) -> int32_t { return ++calls, 1; });
    standinTraceClear();
    appEventLoopTurn();  // the handler answers non-zero: no event is fetched
    EXPECT_EQ(calls, 1);
    appRemoveIdleHandler(h);
}

// The cursor belongs to the palettes wherever one of them lies under the
// mouse, the second palette as much as the first; elsewhere the front
// document's idle slot decides.
TEST_F(Shell, CursorOverAnyVisiblePalette) {
    static int idles;
    idles = 0;
    WinSlots slots = {};
    slots.idle = [](WinObject *, Point *) { idles++; };
    WinClass *cls = winNewClass(10, &slots);  // outside the class table
    ASSERT_NE(cls, nullptr);
    Rect b1 = {300, 20, 340, 80}, b2 = {300, 120, 340, 180}, bd = {60, 20, 200, 300};
    WindowPtr p2 = NewWindow(nullptr, &b2, PSTR("p2"), true, plainDBox, (WindowPtr)-1, false, 0);
    WindowPtr p1 = NewWindow(nullptr, &b1, PSTR("p1"), true, plainDBox, (WindowPtr)-1, false, 0);
    WindowPtr doc = NewWindow(nullptr, &bd, PSTR("doc"), true, documentProc, (WindowPtr)-1, false, 0);
    WinObject o = {};
    winLinkObject(&o, doc, cls, nullptr);
    palSetLayerWindow(30, p1);
    palSetLayerWindow(40, p2);
    struct {
        Point mouse;
        int idles;
    } cases[] = {
        {{310, 30}, 0},   // inside the first palette
        {{310, 130}, 0},  // inside the second
        {{290, 130}, 0},  // the second's title strip, 13 pixels above its port
        {{100, 100}, 1},  // over the document
        {{250, 400}, 1},  // over nothing
    };
    for (const auto &c : cases) {
        idles = 0;
        kitSetMouseState(c.mouse, false);
        appAdjustCursor();
        EXPECT_EQ(idles, c.idles) << c.mouse.v << "," << c.mouse.h;
    }
    // In the background nothing runs until a resume clears that state.
    appEnvironment()->inForeground = 0;
    idles = 0;
    kitSetMouseState(Point{100, 100}, false);
    appAdjustCursor();
    EXPECT_EQ(idles, 0);
    utilClearEnvByte();
    appAdjustCursor();
    EXPECT_EQ(idles, 1);
    palSetLayerWindow(30, nullptr);
    palSetLayerWindow(40, nullptr);
    winUnlinkObject(&o);
    DisposeWindow(doc);
    DisposeWindow(p1);
    DisposeWindow(p2);
    MEMFree(&cls);
}

TEST_F(Shell, OpenTableQueries) {
    SmdTable *a = smdNew(1, 4), *b = smdNew(1, 4);
    EXPECT_EQ(appCurrentTable(), b);
    EXPECT_EQ(appTableCount(), 2);
    EXPECT_EQ(appNthTable(0), b);
    EXPECT_EQ(appNthTable(1), a);
    EXPECT_EQ(appNthTable(2), nullptr);
    smdSetRowCount(a, 3);
    EXPECT_EQ(appOtherTableWithRows(a), 0);
    EXPECT_NE(appOtherTableWithRows(b), 0);
    appTableListUpdate(a, 2);  // not the current table: it stays current
    EXPECT_EQ(appCurrentTable(), b);
    appTableListUpdate(a, 1);
    EXPECT_EQ(appVersMinor(1), 3);
}

TEST_F(Shell, HelpToolResults) {
    standinTraceClear();
    EXPECT_EQ(helpToolClick(0), 1);
    EXPECT_EQ(helpToolClick(5), 2);
    EXPECT_EQ(helpToolClickOffset(10000, 3), 2);
    EXPECT_EQ(helpToolClickOffset(10200, 3), 2);
    EXPECT_EQ(standinTrace(),
              (std::vector<std::string>{"hostShowHelpTopic 5", "hostShowHelpTopic 10000", "hostShowHelpTopic 203"}));
}

// A platform record stored, reloaded after the file was closed, and removed
// when equal to the defaults so that a load gives the defaults again.
TEST_F(Shell, PlatformPreferenceRecord) {
    const uint8_t defaults[5] = {0, 1, 0, 0, 2};
    uint8_t rec[5];
    prefLoadPlatform(rec, defaults, 5, 205);
    EXPECT_EQ(0, std::memcmp(rec, defaults, 5));

    Handle h = NewHandle(5);
    const uint8_t mine[5] = {0, 0, 1, 1, 7};
    std::memcpy(*h, mine, 5);
    prefPutResource(kitFourCC("QOBA"), 205, h, PSTR("Fit Model Nominal"));
    ASSERT_NE(prefOpenRef(), -1);
    prefCloseFile();
    prefOpenFile();
    ASSERT_NE(prefOpenRef(), -1);
    prefLoadPlatform(rec, defaults, 5, 205);
    EXPECT_EQ(0, std::memcmp(rec, mine, 5));

    std::memcpy(rec, defaults, 5);
    if (std::memcmp(rec, defaults, 5) == 0) prefPutResource(kitFourCC("QOBA"), 205, nullptr, nullptr);
    prefCloseFile();
    prefOpenFile();
    std::memset(rec, 0xEE, 5);
    prefLoadPlatform(rec, defaults, 5, 205);
    EXPECT_EQ(0, std::memcmp(rec, defaults, 5));

    // A marker in byte 0 of the defaults leaves the record as it is.
    const uint8_t marked[5] = {1, 1, 1, 1, 1};
    std::memset(rec, 9, 5);
    prefLoadPlatform(rec, marked, 5, 205);
    EXPECT_EQ(rec[4], 9);
}

TEST_F(Shell, StoredRecordOfAnotherSizeLoadsItsPrefixWithTheNote) {
    Handle h = NewHandle(3);
    std::memcpy(*h, "\0\x05\x06", 3);
    prefPutResource(kitFourCC("QOBA"), 209, h, PSTR("Survival"));
    const uint8_t defaults[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t rec[9];
    int32_t before = alertLast()->count;
    TDAnswer("alert", 1);
    prefLoadPlatform(rec, defaults, 9, 209);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(alertLast()->count, before + 1);
    EXPECT_EQ(S(alertLast()->text[1]), "[3:9]");
    EXPECT_EQ(rec[1], 5);
    EXPECT_EQ(rec[2], 6);
    EXPECT_EQ(rec[3], 3);
}

// The preferences file is never searched for the program's resources, and
// only the record types stored there are read from it.
TEST_F(Shell, PreferencesFileCannotReplaceProgramResources) {
    ASSERT_NE(prefFileRef(), -1);
    int16_t saved = CurResFile();
    UseResFile(prefOpenRef());
    Handle fake = NewHandle(2 + 6);
    std::memcpy(*fake,
                "\0\x01\x05"
                "EVIL!",
                8);
    AddResource(fake, kitFourCC("STR#"), 128, PSTR("fake"));
    UseResFile(saved);
    Str255 s;
    GetIndString(s, 128, 1);
    EXPECT_EQ(S(s), "QOBHELP.RSR");
    EXPECT_EQ(prefGetResource(kitFourCC("STR#"), 128), nullptr);
    Handle menu = GetResource(kitFourCC("MENU"), 16173);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(HomeResFile(menu), appEnvironment()->programResFile);
}

}  // namespace

// Menus, pop-ups, the About box, modeless dialogs and window pictures,
// headless: the menu bar holds every menu of the table, pop-ups open where
// the user pressed and run what was chosen, a modeless dialog is a listed
// window of kind 3, and a window copied as a picture keeps its pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "host/headless/headless.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/memory.h"
#include "kit/os.h"
#include "kit/print.h"
#include "kit/quickdraw.h"
#include "kit/scrap.h"
#include "kit/testdriver.h"
#include "shell/tests/shellfixture.h"

namespace {
using namespace shelltest;

struct ShellMenus : ShellBase {
    // A window to pop menus up from, its port current.
    Scwind *win = nullptr;
    void openWindow() {
        win = winNewScrolling(nullptr, winClassOfKind(winKindReport), PSTR("Pops"), 0, 0, nullptr);
        ASSERT_NE(win, nullptr);
        ShowWindo(win->header.window);
        SetPort(win->header.window);
    }
    static Point global(Point local) {
        LocalToGlobal(&local);
        return local;
    }
    static bool traced(const std::string &name) {
        for (const std::string &s : standinTrace())
            if (s == name) return true;
        return false;
    }
};

bool inBar(int16_t id) {
    for (int16_t i = 0; i < kitMenuBarCount(); i++)
        if ((*kitMenuBarMenu(i))->menuID == id) return true;
    return false;
}

// Every entry of the menu table is loaded: 0 to 9 in the bar in table
// order, 11 to 22 as hierarchical menus (known by ID, not in the bar).
TEST_F(ShellMenus, TheBarHoldsEveryMenuOfTheTable) {
    struct {
        int32_t entry;
        int16_t id;
        bool bar;
    } table[] = {
        {0, 128, true},   {1, 16173, true}, {2, 1634, true},  {3, 1111, true},  {4, 22724, true}, {5, 32710, true},
        {6, 11601, true}, {7, 201, true},   {8, 13, true},    {9, 10055, true}, {11, 49, false},  {12, 50, false},
        {13, 55, false},  {14, 57, false},  {15, 56, false},  {16, 58, false},  {17, 59, false},  {19, 48, false},
        {20, 253, false}, {21, 60, false},  {22, 251, false},
    };
    std::vector<int16_t> barIds;
    for (auto &t : table) {
        MenuHandle m = menuHandleAt(t.entry);
        ASSERT_NE(m, nullptr) << "entry " << t.entry;
        EXPECT_EQ((*m)->menuID, t.id) << "entry " << t.entry;
        EXPECT_EQ(GetMHandle(t.id), m) << t.id;
        if (t.bar) {
            barIds.push_back(t.id);
        } else {
            EXPECT_FALSE(inBar(t.id)) << t.id;
        }
    }
    // The bar, left to right, is entries 0 to 9; no debug menu at start-up.
    std::vector<int16_t> got;
    for (int16_t i = 0; i < kitMenuBarCount(); i++) got.push_back((*kitMenuBarMenu(i))->menuID);
    EXPECT_EQ(got, barIds);
    EXPECT_EQ(menuHandleAt(menuDebug), nullptr);
    EXPECT_EQ(menuHandleAt(18), nullptr);
    EXPECT_EQ(CountMItems(menuHandleAt(menuColors)), 65);
    EXPECT_EQ(CountMItems(menuHandleAt(menuMarkers)), 8);
    EXPECT_EQ(CountMItems(menuHandleAt(menuPattern)), 15);
    // The other resources the menu dispatch and the debug commands need.
    for (int16_t id : {26777, 54}) EXPECT_NE(GetResource(kitFourCC("MENU"), id), nullptr) << id;
    MenuHandle debug = GetMen(26777);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(CountMItems(debug), 17);
    DisposeMenu(debug);
}

TEST_F(ShellMenus, RecentFilesFollowTheFixedItemsAtMostFour) {
    MenuHandle file = menuHandleAt(menuFile);
    const int16_t fixed = hostFileMenuFixedItems();
    ASSERT_EQ(CountMItems(file), fixed);
    for (ConstStr255Param name : {PSTR("a.QOB"), PSTR("b.QOB"), PSTR("c.QOB"), PSTR("d.QOB"), PSTR("e.QOB")})
        menuAddRecentFile(name);
    // A separator, then the first four; the fifth is not added.
    EXPECT_EQ(CountMItems(file), fixed + 5);
    EXPECT_EQ(itemText(menuFile, (int16_t)(fixed + 1)), "-");
    EXPECT_EQ(itemText(menuFile, (int16_t)(fixed + 2)), "a.QOB");
    EXPECT_EQ(itemText(menuFile, (int16_t)(fixed + 5)), "d.QOB");
    // A refresh clears them and adds them again under the same separator.
    menuClearRecentFiles();
    EXPECT_EQ(CountMItems(file), fixed + 1);
    menuAddRecentFile(PSTR("e.QOB"));
    EXPECT_EQ(CountMItems(file), fixed + 2);
    EXPECT_EQ(itemText(menuFile, (int16_t)(fixed + 2)), "e.QOB");
}

TEST_F(ShellMenus, SetItemsTakesCountsAndSignedItems) {
    MenuHandle m = menuHandleAt(menuCols);
    menuSetItems(m, -1, nullptr);
    EXPECT_EQ((*m)->enableFlags, 1);
    const int32_t list[2] = {3, -5};
    menuSetItems(m, 0, nullptr);
    menuSetItems(m, 2, list);
    EXPECT_TRUE(enabled(menuCols, 3));
    EXPECT_FALSE(enabled(menuCols, 5));
    EXPECT_TRUE(enabled(menuCols, 4));
    menuSetItems(m, -1, nullptr);
    menuSetItems(m, 2, list);
    EXPECT_TRUE(enabled(menuCols, 3));
    EXPECT_FALSE(enabled(menuCols, 4));
}

// The press point lands on the menu's last item: holding the button still
// there chooses it.
TEST_F(ShellMenus, PopUpOpensWithItsLastItemUnderThePoint) {
    openWindow();
    Point local = {40, 60};
    TDHold(global(local), 6, 0);
    int16_t chosenMenu = -1;
    EXPECT_EQ(menuPopUp(nullptr, 56, nullptr, local, &chosenMenu), 5);
    EXPECT_EQ(chosenMenu, 56);
    EXPECT_EQ(GetMHandle(56), nullptr);  // loaded for the pop-up, gone after it
    // Given the menu itself, with item states that disable item 2.
    MenuHandle m = GetMen(26777);
    ASSERT_NE(m, nullptr);
    InsertMen(m, -1);
    TDAnswer("popup", 2);
    EXPECT_EQ(menuPopUp(m, 0, PSTR("\x01\x04"), local, &chosenMenu), 0);
    int16_t mark = 0;
    GetItemMark(m, 1, &mark);
    EXPECT_EQ(mark, checkMark);
    TDAnswer("popup", 4);
    EXPECT_EQ(menuPopUp(m, 0, nullptr, local, &chosenMenu), 4);
    EXPECT_EQ(chosenMenu, 26777);
    DeleteMen(26777);
    DisposeMenu(m);
    // No menu: nothing is chosen.
    EXPECT_EQ(menuPopUp(nullptr, 31999, nullptr, local, &chosenMenu), 0);
    EXPECT_EQ(chosenMenu, 0);
    TDReset();
}

// A pop-up from the toolbar runs the command chosen, by table entry or by
// menu ID (a menu loaded only for it is removed again).
TEST_F(ShellMenus, PopUpAtRunsTheChoice) {
    openWindow();
    standinTraceClear();
    TDAnswerText("popup", "Move to Last");
    EXPECT_EQ(menuPopUpAt(menuCols, 10, 10), 1);
    EXPECT_TRUE(traced("svdColsMenu"));
    EXPECT_EQ(menuPopUpAt(menuCols, 10, 10), -1);  // nothing chosen
    TDAnswerText("popup", "Trace Rows");
    ASSERT_FALSE(appTraceRowsOn());
    EXPECT_EQ(menuPopUpAt(26777, 10, 10), 1);
    EXPECT_TRUE(appTraceRowsOn());
    appDebugReset();
    EXPECT_EQ(GetMHandle(26777), nullptr);
    EXPECT_EQ(menuPopUpAt(31999, 10, 10), -1);  // no such menu
    EXPECT_EQ(TDPendingAnswers(), 0);
}

TEST_F(ShellMenus, PopUpValuesShowsNumbersOrFixedWidthTexts) {
    openWindow();
    Point at = {20, 20};
    const double values[3] = {1.5, 2.25, 10};
    TDAnswerText("popup", "2.25");
    EXPECT_EQ(menuPopUpValues(PSTR("Values"), values, 3, 0, 2, 1, at), 2);
    TDAnswerText("popup", "10.00");
    EXPECT_EQ(menuPopUpValues(PSTR("Values"), values, 3, 0, 2, 1, at), 3);
    const char texts[] = "ab  cd  e   ";
    TDAnswerText("popup", "e");
    EXPECT_EQ(menuPopUpValues(PSTR("Texts"), texts, 3, 4, -1, 1, at), 3);
    EXPECT_EQ(menuPopUpValues(PSTR("Texts"), texts, 3, 4, -1, 1, at), 0);
    EXPECT_EQ(GetMHandle(32767), nullptr);
    EXPECT_EQ(TDPendingAnswers(), 0);
}

// Each item reaches the debug handler: the memory report lands in the
// console, the switches of items 4 and 8 turn on, item 17 sets the low
// number of the option byte.
TEST_F(ShellMenus, DebugMenuCommandsReachTheDebugHandler) {
    appDebugReset();
    for (int16_t item : {1, 2, 4, 8, 17}) EXPECT_EQ(appMenuCommand((26777 << 16) | item, -1, -1), 1);
    EXPECT_TRUE(appTraceOn());
    EXPECT_TRUE(appShredFreedOn());
    EXPECT_FALSE(appTraceRowsOn());
    EXPECT_EQ(appDebugOptions(), 0x13);
    Handle console = appDebugConsoleRecord();
    ASSERT_NE(console, nullptr);
    TEHandle te = (*(TextWinHandle)console)->text;
    std::string text(*(*te)->hText, (size_t)(*te)->teLength);
    EXPECT_NE(text.find("end of report"), std::string::npos);
    appDebugReset();
    textWinClose(textWindowObject(console), winCloseDiscard);
    EXPECT_EQ(appDebugConsoleRecord(), nullptr);
}

// File Print names the job after the front window.
TEST_F(ShellMenus, PrintNamesTheJobAfterTheWindow) {
    openWindow();
    TDAnswer("printjob", 1);
    appFileCommand(12, win->header.window, &win->header);
    char job[64];
    TDPrintJobName(job, sizeof job);
    EXPECT_STREQ(job, "Pops");
    EXPECT_EQ(TDPendingAnswers(), 0);
    appFileCommand(12, nullptr, nullptr);  // no front object: no dialog
}

// ---- the About box ---------------------------------------------------------------

int gAboutIdleCalls;
int32_t aboutIdle(intptr_t, intptr_t) { return ++gAboutIdleCalls, 0; }

bool windowExists(WindowPtr w) {
    for (WindowPtr p = kitWindowList(); p; p = (WindowPtr)((WindowPeek)p)->nextWindow)
        if (p == w) return true;
    return false;
}

// A timed About box: its reference value is its idle handler, which the
// close removes with the dialog; a box without one is left alone.
TEST_F(ShellMenus, AboutBoxClosesByClickDeadlineOrCloseCommand) {
    appAboutBox();
    EXPECT_EQ(winGetBehindWindow(), (WindowPtr)-1);
    enum { byIdle, byClick, byClose };
    for (int how : {byIdle, byClick, byClose}) {
        DialogPtr d = GetNewDialog(700, nullptr, (WindowPtr)-1);
        ASSERT_NE(d, nullptr);
        HandlerRec *idle = appAddIdleHandler(0, 0, aboutIdle);
        SetWRefCon(d, (intptr_t)idle);
        winSetBehindWindow(d);
        palSetLayerWindow(20, d);
        EventRecord e = {};
        if (how == byIdle) {
            EXPECT_EQ(appAboutBoxIdle(d, TickCount() + 600), 0);
            EXPECT_TRUE(windowExists(d));
            EXPECT_EQ(appAboutBoxIdle(d, TickCount()), 0);
        } else if (how == byClick) {
            e.what = keyDown;
            appAboutBoxEvent(&e, d);
            EXPECT_TRUE(windowExists(d));
            e.what = mouseDown;
            appAboutBoxEvent(&e, d);
        } else {
            appCloseWindow(d, nullptr);
        }
        EXPECT_FALSE(windowExists(d)) << how;
        EXPECT_EQ(winGetBehindWindow(), (WindowPtr)-1) << how;
        EXPECT_EQ(palLayerWindow(20), nullptr) << how;
        gAboutIdleCalls = 0;
        appEventLoopTurn();
        EXPECT_EQ(gAboutIdleCalls, 0) << how;  // its idle handler is gone
    }
    DialogPtr plain = GetNewDialog(700, nullptr, (WindowPtr)-1);
    appAboutBoxClose(plain);
    EXPECT_TRUE(windowExists(plain));
    DisposeDialog(plain);
}

// ---- modeless dialogs ---------------------------------------------------------------

struct DlgProbe {
    int activations = 0, events = 0, closes = 0;
    int16_t lastChar = 0, lastMode = -1;
    int32_t closeAnswer = 1, lastItem = -1;
} gProbe;

struct ProbeRecord {
    WinDlgRecord head;
    int32_t own[4];
};

void probeActivate(WinObject *, EventRecord *) { gProbe.activations++; }
void probeEvent(WinObject *o, EventRecord *, int16_t ch) {
    gProbe.events++;
    gProbe.lastChar = ch;
    gProbe.lastItem = ((WinDlgObject *)o)->itemHit;
}
int32_t probeClose(WindowPtr, int16_t mode) {
    gProbe.closes++;
    gProbe.lastMode = mode;
    return gProbe.closeAnswer;
}

std::string wtitle(WindowPtr w) {
    Str255 t;
    GetWTitle(w, t);
    return S(t);
}

TEST_F(ShellMenus, ModelessDialogTitlesFollowThePrefixRule) {
    struct {
        const unsigned char *prefix, *title;
        const char *want;
    } cases[] = {
        {PSTR("0123456789012345678901234567890123456789"), PSTR("Data"), "0123456789012345678901234567890...: Data"},
        {PSTR("Search"), nullptr, "Search: QOB Progress"},
        {nullptr, PSTR("ignored"), "QOB Progress"},
    };
    for (auto &c : cases) {
        WinDlgRecord *r =
            winDlgNew(700, 0, sizeof(ProbeRecord), probeEvent, probeActivate, probeClose, c.prefix, c.title);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(wtitle(r->object->window), c.want);
        EXPECT_EQ(winDlgClose(r->object, winCloseUser), 1);
    }
}

// Three reports of one title are told apart in the Window menu; a title of
// its own keeps its text, and a retitled entry is numbered as well.
TEST_F(ShellMenus, WindowEntriesOfOneTitleAreNumbered) {
    int32_t entries = menuWindowItemCount();
    auto P = [](const char *t) {
        static Str255 p;
        p[0] = uint8_t(std::strlen(t));
        std::memcpy(p + 1, t, p[0]);
        return p;
    };
    for (const char *t : {"stackloss: Fit Model", "stackloss: Fit Model", "stackloss", "stackloss: Fit Model"})
        menuAppendWindowItem(P(t));
    MenuHandle m = menuHandleAt(menuWindow);
    auto item = [&](int32_t entry) {
        Str255 s;
        GetItem(m, int16_t(entries + entry + 15), s);
        return S(s);
    };
    EXPECT_EQ(item(1), "stackloss: Fit Model");
    EXPECT_EQ(item(2), "stackloss: Fit Model 2");
    EXPECT_EQ(item(3), "stackloss");
    EXPECT_EQ(item(4), "stackloss: Fit Model 3");
    menuSetWindowItemText(entries + 3, P("stackloss: Fit Model"));
    EXPECT_EQ(item(3), "stackloss: Fit Model 4");
    for (int k = 4; k >= 1; --k) menuDeleteWindowItem(entries + k);
    EXPECT_EQ(menuWindowItemCount(), entries);
}

TEST_F(ShellMenus, ModelessDialogIsAListedWindowOfKindThree) {
    gProbe = DlgProbe();
    EXPECT_EQ(winClassOfKind(winKindDialog), nullptr);
    int32_t entries = menuWindowItemCount();
    ProbeRecord *r =
        (ProbeRecord *)winDlgNew(700, 0, sizeof(ProbeRecord), probeEvent, probeActivate, probeClose, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    WinClass *c = winClassOfKind(winKindDialog);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->winUpdateProc && c->winGrowProc && c->winZoomProc && c->winClickProc && c->winEditProc);
    EXPECT_FALSE(c->winPrintProc || c->winMenusProc || c->winSaveProc);
    WinObject *o = r->head.object;
    WindowPtr d = o->window;
    EXPECT_EQ(winObjectOf(d), o);
    EXPECT_EQ(winKindOf(o), winKindDialog);
    EXPECT_EQ((ProbeRecord *)GetWRefCon(d), r);
    EXPECT_EQ(r->own[3], 0);  // the caller's fields start cleared
    EXPECT_EQ(menuWindowItemCount(), entries + 1);
    EXPECT_EQ(appTargetObject(), o);

    EventRecord e = {};
    e.what = keyDown;
    e.message = 0x1234;  // the character is the message's low byte
    c->winKeyProc(o, &e, 0);
    EXPECT_EQ(gProbe.events, 1);
    EXPECT_EQ(gProbe.lastChar, 0x34);
    appActivateWindow(d, 1);
    EXPECT_EQ(gProbe.activations, 1);

    // Closing through the close slot: the record's procedure decides, the
    // window, its entry and its object go.
    gProbe.closeAnswer = 7;
    EXPECT_EQ(c->winCloseProc(o, winCloseQuit), 7);
    EXPECT_EQ(gProbe.lastMode, winCloseQuit);
    EXPECT_FALSE(windowExists(d));
    EXPECT_EQ(menuWindowItemCount(), entries);
    EXPECT_EQ(appWindowList(), nullptr);
    EXPECT_EQ(appTargetObject(), nullptr);
}

TEST_F(ShellMenus, ModelessDialogWithoutItsResourceLeavesNothing) {
    int32_t count = winCountObjects(), entries = menuWindowItemCount();
    TDAnswer("alert", 1);  // "Cannot get dialog resource"
    EXPECT_EQ(winDlgNew(31999, 0, sizeof(ProbeRecord), probeEvent, nullptr, nullptr, PSTR("X"), nullptr), nullptr);
    EXPECT_EQ(winCountObjects(), count);
    EXPECT_EQ(menuWindowItemCount(), entries);
    char name[128];
    int16_t hit = 0;
    ASSERT_TRUE(TDLastModal(name, sizeof name, &hit));
    EXPECT_NE(std::string(name).find("Cannot get dialog resource"), std::string::npos);
}

// A click on a modeless dialog that stands behind a document (the document
// in front elsewhere on the screen) is the dialog's item hit, not an event
// for the front window's object; keys still go to the front window.
void runInput(void) {
    for (int i = 0; i < 200 && TDPendingInput() > 0; i++) appEventLoopTurn();
    for (int i = 0; i < 3; i++) appEventLoopTurn();
}

TEST_F(ShellMenus, AClickOnAModelessDialogBehindADocumentHitsTheDialogsItem) {
    gProbe = DlgProbe();
    WinDlgRecord *r = winDlgNew(700, 0, sizeof(ProbeRecord), probeEvent, nullptr, probeClose, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    WindowPtr d = r->object->window;
    ShowWindo(d);
    openWindow();
    WindowPtr doc = win->header.window;
    SizeWindow(doc, 200, 120, true);
    MoveWindo(doc, 20, 60, false);
    SelectWindow(doc);
    runInput();
    ASSERT_EQ(FrontWindow(), doc);
    // Item 1 (Cancel) of the dialog, clear of the document.
    Rect box;
    dlgGetItemRect(d, 1, &box);
    SetPort(d);
    Point at = global(Point{(int16_t)((box.top + box.bottom) / 2), (int16_t)((box.left + box.right) / 2)});
    WindowPtr under = nullptr;
    FindWindo(at, &under);
    ASSERT_EQ(under, d);
    gProbe.events = 0;
    TDClick(at, 0);
    runInput();
    EXPECT_EQ(gProbe.events, 1);
    EXPECT_EQ(gProbe.lastItem, 1);
    EXPECT_EQ(((WinDlgObject *)r->object)->itemHit, 0);  // cleared again after the call
    gProbe.events = 0;
    TDKey('a', 0);
    runInput();
    EXPECT_EQ(gProbe.events, 0);
    EXPECT_EQ(winDlgClose(r->object, winCloseUser), 1);
}

// Close-all of reports takes the modeless dialogs with them.
TEST_F(ShellMenus, CloseAllReportsAlsoClosesModelessDialogs) {
    gProbe = DlgProbe();
    openWindow();
    WinDlgRecord *r = winDlgNew(700, 0, sizeof(ProbeRecord), probeEvent, nullptr, probeClose, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    winCloseKind(winKindReport, 0);
    EXPECT_EQ(gProbe.closes, 1);
    EXPECT_EQ(winCountObjects(), 0);
}

// ---- a window as a picture ---------------------------------------------------------------

int gUpdates;
void paintUpdate(WinObject *o) {
    gUpdates++;
    Rect r = {10, 10, 30, 50};
    RGBColor red = {0xFFFF, 0, 0};
    RGBForeColor(&red);
    PaintRect(&r);
    ForeColor(blackColor);
    (void)o;
}

PicHandle scrapPicture() {
    Handle h = NewHandle(0);
    int32_t offset = 0;
    int32_t n = GetScrap(h, kitFourCC("PICT"), &offset);
    if (n <= 0) {
        DisposeHandle(h);
        return nullptr;
    }
    return (PicHandle)h;
}

RGBColor pixelIn(WindowPtr w, int16_t h, int16_t v) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    RGBColor c;
    GetCPixel(h, v, &c);
    SetPort(saved);
    return c;
}

// Mode 1 takes the window's pixels, mode 2 has the window draw itself;
// either way the frame is one pixel larger than the port on every side.
TEST_F(ShellMenus, CopyAsPictureKeepsTheWindowsPixels) {
    WinSlots slots = {};
    slots.update = paintUpdate;
    WinClass *cls = winNewClass(0, &slots);
    ASSERT_NE(cls, nullptr);
    Scwind *s = winNewScrolling(nullptr, cls, PSTR("Pic"), 0, 0, nullptr);
    ASSERT_NE(s, nullptr);
    WindowPtr w = s->header.window;
    ShowWindo(w);
    Scwind *blank = winNewScrolling(nullptr, cls, PSTR("Blank"), 0, 0, nullptr);
    ASSERT_NE(blank, nullptr);
    ShowWindo(blank->header.window);

    for (int16_t mode : {1, 2}) {
        gUpdates = 0;
        SetPort(w);
        EraseRect(&w->portRect);
        if (mode == 1) paintUpdate(&s->header);
        int before = gUpdates;
        winCopyAsPicture(&s->header, mode);
        EXPECT_EQ(gUpdates - before, mode == 2 ? 1 : 0) << mode;
        EXPECT_STREQ(headlessStatusText(), "Copy Window");
        PicHandle pic = scrapPicture();
        ASSERT_NE(pic, nullptr) << mode;
        Rect want = w->portRect;
        InsetRec(&want, -1, -1);
        Rect got = (*pic)->picFrame;
        EXPECT_TRUE(EqualRect(&got, &want)) << mode;
        // Drawn back elsewhere: red where the window was painted, white beside it.
        SetPort(blank->header.window);
        EraseRect(&blank->header.window->portRect);
        DrawPicture(pic, &got);
        RGBColor in = pixelIn(blank->header.window, 20, 20), out = pixelIn(blank->header.window, 80, 80);
        EXPECT_EQ(in.red >> 8, 0xFF) << mode;
        EXPECT_EQ(in.green >> 8, 0) << mode;
        EXPECT_EQ(out.green >> 8, 0xFF) << mode;
        KillPicture(pic);
    }
    // Without an object the current port is copied and never redrawn.
    SetPort(w);
    gUpdates = 0;
    winCopyAsPicture(nullptr, 2);
    EXPECT_EQ(gUpdates, 0);
    PicHandle pic = scrapPicture();
    EXPECT_NE(pic, nullptr);
    if (pic) KillPicture(pic);
    winDispose(&s->header);
    winDispose(&blank->header);
    MEMFree(&cls);
}

}  // namespace

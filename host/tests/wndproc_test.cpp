// The frame and child window procedures message by message: each message
// of their tables reaches the kit entry point it names, and the procedure
// answers Windows what the table says. The kit's entry points are replaced
// here by recorders (this object comes first in the link, so its
// definitions win); the rest of the kit and the host are the real ones.
//
// Real windows need a display: without one (plain ctest under Wine) the
// tests skip; the end-to-end run gives them Xvfb.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/hostglobals.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/services.h"
#include "foundation/tbutil.h"
#include "io/services.h"
#include "kit/asi_win.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdata.h"
#include "kit/backend/backend.h"
#include "kit/event.h"
#include "host/tests/doubles/recorder.h"

#include "kit/backend/win32/session.h"

namespace {
// The recorded calls in the order they were made, shared by every recorder below and, through
// hostTestCalls, by other test files.
std::vector<std::string> gCalls;
// While false, the recorders add nothing to the list and most of them give a neutral or default
// answer, so windows can be created and destroyed normally.
bool gRecording;
// An arbitrary value the tables look for: getting it back shows that the window procedure passed
// on the entry point's own answer.
const LRESULT kKit = 0x5A5A;  // what a recorded entry point answers
const LRESULT kAny = -7777;   // the default processing's answer: not checked

// Formats one call into a line of the list. Text beyond 95 characters is cut, and outside a
// recording the call leaves no trace.
void record(const char *format, ...) {
    if (!gRecording) return;
    char buf[96];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    gCalls.push_back(buf);
}

// Until the test records, the windows get the kit's real default answers
// so that they stay well-formed.
LRESULT answer(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return gRecording ? kKit : win32DefProc(w, msg, wp, lp); }
}  // namespace

// Other test files record through the same list.
std::vector<std::string> &hostTestCalls(bool recording) {
    gRecording = recording;
    // The list is cleared only when a recording starts, so a caller can stop recording and still
    // read what was gathered.
    if (recording) gCalls.clear();
    return gCalls;
}
// The text goes through "%s", so a percent sign in it is not taken as a format.
void hostTestRecord(const char *text) { record("%s", text); }

// The pattern for most message recorders: note the name, then answer kKit while recording and the
// real default processing otherwise.
LRESULT ASI_EventMouse(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    record("EventMouse");
    return answer(w, msg, wp, lp);
}
LRESULT ASI_EventKey(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    record("EventKey");
    return answer(w, msg, wp, lp);
}
LRESULT ASI_EventActivate(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    record("EventActivate");
    return answer(w, msg, wp, lp);
}
// Answers 1 where the WM_PAINT rows expect 0, so those rows show that the procedure gives an
// answer of its own.
LRESULT ASI_EventUpdate(HWND) {
    record("EventUpdate");
    return 1;
}
LRESULT ASI_EventCommand(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    record("EventCommand");
    return answer(w, msg, wp, lp);
}
LRESULT ASI_WindChange(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    record("WindChange");
    return answer(w, msg, wp, lp);
}
LRESULT ASI_NCMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    record("NCMessage");
    return answer(w, msg, wp, lp);
}
LRESULT ASI_UserItem(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    record("UserItem");
    return answer(w, msg, wp, lp);
}
LRESULT ASI_MenuUserItem(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    record("MenuUserItem");
    return answer(w, msg, wp, lp);
}
LRESULT ASI_MenuSelect(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    record("MenuSelect");
    return answer(w, msg, wp, lp);
}
void ASI_EnterIdle(HWND, UINT, WPARAM, LPARAM) { record("EnterIdle"); }
// The command is written as four hex digits: menu command 300 reads "012C", and closing the frame
// reads "FFFF".
void ASI_EventMenuSel(uint16_t command) { record("EventMenuSel %04X", command); }
void ASI_InitMenuMsg(WPARAM) { record("InitMenuMsg"); }
// The command is written as received. The frame row sends SC_MOVE | 2, which is F012, and expects
// F010, so the procedure must clear the low four bits before it calls here.
int32_t ASI_SysCommand(int16_t isFrame, HWND, WPARAM command) {
    record("SysCommand %d %04X", isFrame, unsigned(command));
    return gRecording ? 1 : 0;
}
// Answers 1 while recording, yet the WM_GETMINMAXINFO row expects 0 from the procedure: this
// answer is not simply handed on to Windows.
int32_t ASI_GetMinMaxInfo(HWND, LPARAM) {
    record("GetMinMaxInfo");
    return gRecording ? 1 : 0;
}
void ASI_FixupSystemMenu(HWND, WPARAM) { record("FixupSystemMenu"); }
void ASI_MDIDefaultState(int16_t a, int32_t b) { record("MDIDefaultState %d %d", a, int(b)); }
void ASI_ForceDeactActPair(WindowPtr, WindowPtr) { record("ForceDeactActPair"); }
void ASI_ActivateApp(int16_t active) { record("ActivateApp %d", active); }
void ASI_WinIniChange(LPARAM) { record("WinIniChange"); }
void ASI_EndSession(int16_t ending) { record("EndSession %d", ending); }
void ASI_DrawClipboard(void) { record("DrawClipboard"); }
LRESULT ASI_QueryNewPalette(HWND) {
    record("QueryNewPalette");
    return gRecording ? kKit : 0;
}
void ASI_PaletteChanged(HWND, WPARAM) { record("PaletteChanged"); }
void ASI_InitColors(void) { record("InitColors"); }

// The shell's side of the commands the frame runs itself.
void menuAdjust(void) { record("menuAdjust"); }
// Only the menu and the item are written down; the last two arguments are dropped, so no test here
// can tell what they were.
void appMenuCommand(int16_t menu, int16_t item, int16_t, int16_t) { record("appMenuCommand %d %d", menu, item); }
void appPostKey(int16_t key) { record("appPostKey %d", key); }
void appSetEventModifier(int16_t m) { record("appSetEventModifier %d", m); }
// The block is neither read nor freed. The WM_USER + 50 row expects this recorder not to be
// reached with a handle the host does not know.
void commQueuePush(int16_t port, HGLOBAL) { record("commQueuePush %d", port); }

namespace {
// The window a row's message is sent to: the MDI frame, a child inside its client area, or a
// window of the other child class.
enum Target { frame, mdiChild, plainChild };

// One message to send and what must come of it. A new message in a procedure's table needs just a
// new row, as check() does the rest.
struct Row {
    Target target;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    const char *call;  // the first call recorded, "" for none, null: not checked
    // What SendMessage must return, or kAny where the answer is left to the default processing and
    // is not compared.
    LRESULT result;
};

// The frame's table.
const Row frameRows[] = {
    {frame, WM_ACTIVATE, WA_INACTIVE, 0, "EventActivate", kKit},
    {frame, WM_MOUSEACTIVATE, 0, HTCLIENT, "EventActivate", kKit},
    {frame, WM_CLOSE, 0, 0, "EventMenuSel FFFF", 0},
    {frame, WM_SYSCOLORCHANGE, 0, 0, "InitColors", 0},
    {frame, WM_WININICHANGE, 0, 0, "WinIniChange", 0},
    {frame, WM_ACTIVATEAPP, 1, 0, "ActivateApp 1", 0},
    {frame, WM_ACTIVATEAPP, 0, 0, "ActivateApp 0", 0},
    {frame, WM_SETCURSOR, 0, HTCLIENT, "EventMouse", kKit},
    {frame, WM_NCHITTEST, 0, 0, "EventMouse", kKit},
    {frame, WM_NCLBUTTONDOWN, HTCAPTION, 0, "EventMouse", kKit},
    {frame, WM_NCLBUTTONUP, HTCAPTION, 0, "EventMouse", kKit},
    {frame, WM_MOUSEMOVE, 0, 0, "EventMouse", kKit},
    {frame, WM_LBUTTONDOWN, 0, 0, "EventMouse", kKit},
    {frame, WM_LBUTTONUP, 0, 0, "EventMouse", kKit},
    {frame, WM_RBUTTONDOWN, 0, 0, "EventMouse", kKit},
    {frame, WM_RBUTTONUP, 0, 0, "EventMouse", kKit},
    {frame, WM_DRAWITEM, 0, 0, "MenuUserItem", kKit},
    {frame, WM_MEASUREITEM, 0, 0, "MenuUserItem", kKit},
    {frame, WM_NCCALCSIZE, 0, 0, "NCMessage", kKit},
    {frame, WM_NCPAINT, 1, 0, "NCMessage", kKit},
    {frame, WM_NCACTIVATE, 1, 0, "NCMessage", kKit},
    {frame, WM_KEYDOWN, 'A', 0, "EventKey", 0},
    {frame, WM_KEYUP, 'A', 0, "EventKey", 0},
    {frame, WM_CHAR, 'a', 0, "EventKey", 0},
    {frame, WM_DEADCHAR, '^', 0, "EventKey", 0},
    {frame, WM_INITDIALOG, 0, 0, "", 0},
    {frame, WM_COMMAND, 300, 0, "EventMenuSel 012C", 0},
    {frame, WM_COMMAND, 122, 0, "appSetEventModifier 2", 0},
    {frame, WM_COMMAND, 105, 0, "appSetEventModifier 3", 0},
    {frame, WM_SYSCOMMAND, SC_MOVE | 2, 0, "SysCommand 1 F010", 0},
    {frame, WM_INITMENU, 0, 0, "menuAdjust", 1},
    {frame, WM_INITMENUPOPUP, 0, 0, "InitMenuMsg", 1},
    {frame, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0, "MenuSelect", kKit},
    {frame, WM_ENTERIDLE, 0, 0, "EnterIdle", 0},
    {frame, WM_DRAWCLIPBOARD, 0, 0, "DrawClipboard", 0},
    {frame, WM_QUERYNEWPALETTE, 0, 0, "QueryNewPalette", kKit},
    {frame, WM_PALETTECHANGED, 0, 0, "PaletteChanged", 0},
    {frame, WM_USER + 1, 0, 0, "", 0},
    {frame, WM_USER + 2, 0, 0, "", 0},
    {frame, WM_USER + 10, 0, 0, nullptr, 0},  // only brings the frame forward
    {frame, WM_USER + 50, 1, 0x1234, "", 0},  // not a block of the capture thread: ignored
};

// The child procedure's table, for both classes.
const Row childRows[] = {
    {mdiChild, WM_MOVE, 0, 0, "WindChange", kKit},
    {mdiChild, WM_ERASEBKGND, 0, 0, "WindChange", kKit},
    {mdiChild, WM_HSCROLL, 0, 0, "WindChange", kKit},
    {mdiChild, WM_VSCROLL, 0, 0, "WindChange", kKit},
    {mdiChild, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 100), "WindChange", kKit},
    {mdiChild, WM_ACTIVATE, WA_ACTIVE, 0, "EventActivate", kAny},
    {mdiChild, WM_CHILDACTIVATE, 0, 0, "EventActivate", kAny},
    {mdiChild, WM_MDIACTIVATE, 0, 0, "EventActivate", kAny},
    {mdiChild, WM_PAINT, 0, 0, "EventUpdate", 0},
    {mdiChild, WM_CLOSE, 0, 0, "", 0},
    {mdiChild, WM_QUERYENDSESSION, 0, 0, "", 1},
    {mdiChild, WM_SETCURSOR, 0, HTCLIENT, "EventMouse", kKit},
    {mdiChild, WM_NCHITTEST, 0, 0, "EventMouse", kKit},
    {mdiChild, WM_NCLBUTTONDOWN, HTCAPTION, 0, "EventMouse", kKit},
    {mdiChild, WM_NCLBUTTONUP, HTCAPTION, 0, "EventMouse", kKit},
    {mdiChild, WM_MOUSEMOVE, 0, 0, "EventMouse", kKit},
    {mdiChild, WM_LBUTTONDOWN, 0, 0, "EventMouse", kKit},
    {mdiChild, WM_LBUTTONUP, 0, 0, "EventMouse", kKit},
    {mdiChild, WM_RBUTTONUP, 0, 0, "EventMouse", kKit},
    {mdiChild, WM_RBUTTONDOWN, 0, 0, "EventMouse", kKit},
    {mdiChild, WM_MOUSEACTIVATE, 0, HTCLIENT, "EventActivate", kKit},
    {mdiChild, WM_GETMINMAXINFO, 0, 0, "GetMinMaxInfo", 0},
    {mdiChild, WM_DRAWITEM, 0, 0, "UserItem", kKit},
    {mdiChild, WM_MEASUREITEM, 0, 0, "UserItem", kKit},
    {mdiChild, WM_NCCALCSIZE, 0, 0, "NCMessage", kKit},
    {mdiChild, WM_NCPAINT, 1, 0, "NCMessage", kKit},
    {mdiChild, WM_NCACTIVATE, 1, 0, "NCMessage", kKit},
    {mdiChild, WM_KEYDOWN, 'A', 0, "EventKey", 0},
    {mdiChild, WM_KEYUP, 'A', 0, "EventKey", 0},
    {mdiChild, WM_CHAR, 'a', 0, "EventKey", 0},
    {mdiChild, WM_DEADCHAR, '^', 0, "EventKey", 0},
    {mdiChild, WM_COMMAND, 1, 0, "EventCommand", kAny},
    {mdiChild, WM_SYSCOMMAND, SC_CLOSE, 0, "SysCommand 0 F060", 0},
    {mdiChild, WM_SYSCOMMAND, SC_MINIMIZE, 0, "SysCommand 0 F020", 0},
    {mdiChild, WM_INITMENUPOPUP, 0, 0, "FixupSystemMenu", kAny},
    {mdiChild, WM_PARENTNOTIFY, WM_CREATE, 0, "", 0},
    {plainChild, WM_MOVE, 0, 0, "WindChange", kKit},
    {plainChild, WM_PAINT, 0, 0, "EventUpdate", 0},
    {plainChild, WM_LBUTTONDOWN, 0, 0, "EventMouse", kKit},
    {plainChild, WM_KEYDOWN, VK_LEFT, 0, "EventKey", 0},
    {plainChild, WM_SYSCOMMAND, SC_RESTORE, 0, "SysCommand 0 F120", 0},
    {plainChild, WM_MOUSEACTIVATE, 0, HTCLIENT, "EventActivate", kKit},
};

// Shares one frame and two child windows among all the tests of the suite, since the host is set
// up once per process here. Tests therefore have to undo whatever state they leave in the host or
// the windows.
class WindowProcedures : public ::testing::Test {
  protected:
    static HWND mdi, plain;
    static bool ready;

    // Brings up the real host on the Win32 backend. Each early return leaves ready false, so the
    // tests skip instead of failing where no window can be made.
    static void SetUpTestSuite() {
        HINSTANCE inst = GetModuleHandleA(nullptr);
        KitSetBackend(KitWin32Backend());
        if (!hostRegisterClasses(inst, 0x1000)) return;
        ASI_Set_MacWin(nullptr, nullptr);
        hostInitInstance(inst, SW_SHOWNOACTIVATE);
        if (!hostFrameWnd || !hostMdiClient) return;
        mdi = CreateMDIWindowA("QOBSubMDIWndClass", "child", 0, 10, 10, 200, 100, hostMdiClient, inst, 0);
        // With WS_POPUP the frame is this window's owner, not its parent, so it lies outside the
        // MDI client and gets none of its handling.
        plain = CreateWindowExA(0, "QOBSubWndClass", "plain", WS_POPUP, 10, 10, 100, 60, hostFrameWnd, nullptr, inst,
                                nullptr);
        ready = mdi && plain;
    }

    // Recording goes off first, so the messages sent during destruction get ordinary answers. The
    // MDI child goes down with the frame, and the classes come last because Windows does not
    // unregister a class that still has windows.
    static void TearDownTestSuite() {
        gRecording = false;
        if (plain) DestroyWindow(plain);
        if (hostFrameWnd) DestroyWindow(hostFrameWnd);
        hostUnregisterClasses(GetModuleHandleA(nullptr));
    }

    // A skip in SetUp keeps the test body from running, so the bodies can use the windows without
    // checking them.
    void SetUp() override {
        if (!ready) GTEST_SKIP() << "no display: the window tests run in the end-to-end checks";
    }

    static HWND windowOf(Target t) { return t == frame ? hostFrameWnd : t == mdiChild ? mdi : plain; }

    // Sends one row's message and compares the first recorded call and the answer. Later calls are
    // not looked at: command 122 also runs a menu command, which has its own test below.
    static void check(const Row &r) {
        gCalls.clear();
        gRecording = true;
        // SendMessage returns only after the procedure has finished, so everything it called
        // directly is in the list by the next line.
        LRESULT got = SendMessageA(windowOf(r.target), r.msg, r.wp, r.lp);
        gRecording = false;
        // No call at all reads as "", so a row with an empty text fails as soon as any recorder is
        // reached.
        std::string first = gCalls.empty() ? "" : gCalls.front();
        if (r.call) {
            EXPECT_EQ(first, r.call) << "message 0x" << std::hex << r.msg << " wParam 0x" << r.wp;
        }
        if (r.result != kAny) {
            EXPECT_EQ(got, r.result) << "message 0x" << std::hex << r.msg;
        }
    }
};
// Statics start as null and false, which is what TearDownTestSuite and SetUp rely on when the
// setup stops early.
HWND WindowProcedures::mdi, WindowProcedures::plain;
bool WindowProcedures::ready;

TEST_F(WindowProcedures, FrameMessagesReachTheirKitEntryPoints) {
    // The rows run in order on the same window, and a failed row does not stop the ones after it.
    for (const Row &r : frameRows) check(r);
}

TEST_F(WindowProcedures, ChildMessagesReachTheirKitEntryPoints) {
    for (const Row &r : childRows) check(r);
}

TEST_F(WindowProcedures, EditAcceleratorRunsTheRecordedMenuCommand) {
    gCalls.clear();
    gRecording = true;
    SendMessageA(hostFrameWnd, WM_COMMAND, 122, 0);
    gRecording = false;
    // The whole list is compared: the modifier has to be set before the menu command runs, and
    // nothing else may be called.
    std::vector<std::string> want = {"appSetEventModifier 2", "appMenuCommand 1634 4"};
    EXPECT_EQ(gCalls, want);
    int16_t menu = 0, item = 0;
    ASSERT_TRUE(hostGetLastMenuCommand(&menu, &item));
    EXPECT_EQ(menu, 1634);
    EXPECT_EQ(item, 4);
    // Forgets the remembered command, so that it does not carry over into the next test.
    hostSetLastMenuCommand(0, 0, 0);
}

// The Help menu's debug commands run the debug menu's items 1, 2 and 4 to
// 8, with no modifier and nothing recorded for the key echo.
TEST_F(WindowProcedures, DebugCommandsRunTheDebugMenu) {
    // The numbering skips item 3: 160 and 161 are the item plus 159, and from 162 on it is the
    // item plus 158, so 162 runs item 4 and 166 item 8.
    const struct {
        WPARAM command;
        const char *call;
    } rows[] = {
        {160, "appMenuCommand 26777 1"}, {161, "appMenuCommand 26777 2"}, {162, "appMenuCommand 26777 4"},
        {163, "appMenuCommand 26777 5"}, {164, "appMenuCommand 26777 6"}, {165, "appMenuCommand 26777 7"},
        {166, "appMenuCommand 26777 8"},
    };
    // Starts with no remembered command, or the EXPECT_FALSE below could fail over one left from
    // earlier.
    hostSetLastMenuCommand(0, 0, 0);
    for (const auto &r : rows) {
        gCalls.clear();
        gRecording = true;
        LRESULT got = SendMessageA(hostFrameWnd, WM_COMMAND, r.command, 0);
        gRecording = false;
        // Exactly one call is allowed, so an appSetEventModifier before it would fail the row.
        EXPECT_EQ(gCalls, std::vector<std::string>{r.call}) << r.command;
        EXPECT_EQ(got, 0) << r.command;
        int16_t menu = 0, item = 0;
        EXPECT_FALSE(hostGetLastMenuCommand(&menu, &item)) << r.command;
    }
}

TEST_F(WindowProcedures, MinimisingAChildTellsTheKitTheMdiDefaultState) {
    gCalls.clear();
    gRecording = true;
    SendMessageA(mdi, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    gRecording = false;
    // The kit hears of the system command first and of the new MDI state after it; the order is
    // part of the check.
    std::vector<std::string> want = {"SysCommand 0 F020", "MDIDefaultState 1 0"};
    EXPECT_EQ(gCalls, want);
    EXPECT_EQ(hostFindMinimized(mdi), 0);
    // Takes out the entry just found at 0, so the host does not go on listing the child as
    // minimised.
    hostRemoveMinimized(0);
}

// Maximised or restored, every kind of window follows the size Windows
// gives it (a journal or text window too, not only tables and reports);
// a minimised one keeps its size.
TEST_F(WindowProcedures, SizingAChildGrowsItsWindowWhateverItsKind) {
    // The port lives on the stack, so the mapping made here has to be undone before the test
    // returns.
    GrafPort port{};
    win32MapWindow(mdi, &port);
    // A window kind, the size type sent with WM_SIZE, and whether the window should grow to the
    // new size.
    struct Case {
        int16_t kind;
        WPARAM type;
        bool grows;
    } cases[] = {{1, SIZE_MAXIMIZED, true}, {2, SIZE_RESTORED, true}, {6, SIZE_MAXIMIZED, true},
                 {9, SIZE_RESTORED, true},  {6, SIZE_MINIMIZED, false}};
    for (const Case &c : cases) {
        hostTestWindowKind = c.kind;
        gCalls.clear();
        gRecording = true;
        SendMessageA(mdi, WM_SIZE, c.type, MAKELPARAM(300, 200));
        gRecording = false;
        std::vector<std::string> want = {"WindChange"};
        // Growing has to come before WindChange. MAKELPARAM(300, 200) carries the width low and
        // the height high, hence "winGrowTo 300 200"; the minimised case sends the same size and
        // must not grow.
        if (c.grows) want.insert(want.begin(), "winGrowTo 300 200");
        EXPECT_EQ(gCalls, want) << "kind " << c.kind << " size type " << c.type;
    }
    // The kind is a global, so it is put back for the tests that follow.
    hostTestWindowKind = 0;
    win32UnmapWindow(mdi);
}

// Ctrl+C through the kit's message pump: the accelerator runs Edit's Copy
// once (recorded, so that the shell drops its echo), and the kit reports
// the keystroke as exactly one command-key event.
TEST_F(WindowProcedures, CtrlCReachesTheProgramOnceAsEditCopy) {
    EventRecord e;
    // Empties the queue first, so that events left from creating the windows are not counted
    // below.
    while (WaitNextEvent(everyEvent, &e, 0, nullptr) && e.what != nullEvent) {}
    BYTE keys[256];
    GetKeyboardState(keys);
    // A posted key message does not change the thread's key state, and accelerators look there for
    // Ctrl. The high bit, 0x80, marks the key as down.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    gCalls.clear();
    gRecording = true;
    // The lParam holds what a real keystroke would: repeat count 1 in the low word and scan code
    // 0x2E above it.
    PostMessageA(hostFrameWnd, WM_KEYDOWN, 'C', 0x002E0001);
    int commandKeys = 0, otherKeys = 0;
    // The loop runs all 20 turns even after the event is found, so a second copy of the keystroke
    // would be counted too.
    for (int turn = 0; turn < 20; turn++) {
        if (!WaitNextEvent(everyEvent, &e, 0, nullptr)) continue;
        // The kit should report Ctrl as the command key, with the character in lower case; any
        // other key event counts against the test.
        if (e.what == keyDown && (e.modifiers & cmdKey) && (e.message & charCodeMask) == 'c') commandKeys++;
        else if (e.what == keyDown || e.what == autoKey) otherKeys++;
    }
    gRecording = false;
    // Lets go of Ctrl again, since the key state belongs to the thread and would reach later
    // tests.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    int copies = 0;
    // Only the Copy command is counted, so other calls made while the pump runs do not matter.
    for (const std::string &c : gCalls) copies += c == "appMenuCommand 1634 4";
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(commandKeys, 1);
    EXPECT_EQ(otherKeys, 0);
    int16_t menu = 0, item = 0;
    ASSERT_TRUE(hostGetLastMenuCommand(&menu, &item));
    EXPECT_EQ(item, 4);
    hostSetLastMenuCommand(0, 0, 0);
}
}  // namespace

// The backend's turn and what it shares with the window-message entry
// points (entries.cpp): the default window procedure, the modifiers, the
// event queue, the keys and the menu choices as Toolbox events.
#include "session.h"

#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/qdbuffer.h"
#include "kit/window.h"

#include "../backend.h"

bool win32IsMdiChild(HWND w) {
    const HostKitSession &s = win32Session.rec;
    return win32Session.open && s.mdiClient && w != s.mdiClient && GetParent(w) == s.mdiClient;
}

LRESULT win32DefProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    const HostKitSession &s = win32Session.rec;
    if (win32Session.open && w == s.frame && (s.options & kitOptionMdiFrame))
        return DefFrameProcA(w, s.mdiClient, msg, wp, lp);
    if (win32IsMdiChild(w)) return DefMDIChildProcA(w, msg, wp, lp);
    return DefWindowProcA(w, msg, wp, lp);
}

bool win32IsFrame(HWND w) { return win32Session.open && w == win32Session.rec.frame; }

uint16_t win32Modifiers(void) {
    uint16_t m = 0;
    if (GetKeyState(VK_SHIFT) < 0) m |= shiftKey;
    if (GetKeyState(VK_CONTROL) < 0) m |= cmdKey;
    if (GetKeyState(VK_MENU) < 0) m |= optionKey;
    if (GetKeyState(VK_CAPITAL) & 1) m |= alphaLock;
    return m;
}

// Events queued so far, to tell a message that gave the program an event.
static uint32_t gQueued;

void win32Queue(uint16_t what, uintptr_t message, Point where, uint16_t modifiers) {
    win32NoteActivity();
    gQueued++;
    EventRecord e = {};
    e.what = what;
    e.message = message;
    e.where = where;
    e.when = kitTicks();
    e.modifiers = modifiers;
    kitQueueEvent(&e);
}

// ---- keys ----------------------------------------------------------------

// Characters of the keys that give none through WM_CHAR.
unsigned char win32SpecialChar(WPARAM vk) {
    switch (vk) {
        case VK_LEFT: return kLeftArrowChar;
        case VK_RIGHT: return kRightArrowChar;
        case VK_UP: return kUpArrowChar;
        case VK_DOWN: return kDownArrowChar;
        case VK_HOME: return kHomeChar;
        case VK_END: return kEndChar;
        case VK_PRIOR: return kPageUpChar;
        case VK_NEXT: return kPageDownChar;
        case VK_DELETE: return kDeleteChar;
        default: return 0;
    }
}

static void win32QueueKey(unsigned char macChar, LPARAM lp, uint16_t mods) {
    Boolean shift;
    uint32_t message = kitKeyMessage(macChar, &shift);
    Point where;
    kitGetMouseGlobal(&where);
    bool repeat = (lp & 0x40000000) != 0;
    win32Queue(repeat ? autoKey : keyDown, message, where, mods);
    kitSetKeyDown(uint8_t(message >> 8), true);
}

// A Ctrl+key (without Alt) is a command key: its character is that of the
// key without Ctrl, in lower case as the Toolbox gives it.
bool win32CommandChar(WPARAM vk, unsigned char *out) {
    UINT c = MapVirtualKeyA(UINT(vk), MAPVK_VK_TO_CHAR) & 0x7FFF;
    if (c < 0x20 || c > 0x7E) return false;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    *out = (unsigned char)c;
    return true;
}

void win32KeyDown(WPARAM vk, LPARAM lp) {
    uint16_t mods = win32Modifiers();
    kitSetModifiers(mods);
    if (unsigned char sc = win32SpecialChar(vk)) {
        win32QueueKey(sc, lp, mods);
        return;
    }
    unsigned char c;
    if ((mods & cmdKey) && !(mods & optionKey) && win32CommandChar(vk, &c)) win32QueueKey(c, lp, mods);
}

void win32Char(WPARAM ch, LPARAM lp) {
    uint16_t mods = win32Modifiers();
    // Ctrl+keys came as command keys with their key-down.
    if ((mods & cmdKey) && !(mods & optionKey)) return;
    char ansi = char(ch), mac;
    ASI_AnsiToMacBuf(&ansi, &mac, 1);
    unsigned char c = (unsigned char)mac;
    if (c == kReturnChar && (lp & 0x01000000)) c = kEnterChar;  // the keypad's Enter
    win32QueueKey(c, lp, mods);
}

// ---- menus and commands --------------------------------------------------

// A Windows menu choice is delivered as the Toolbox delivers one: a
// mouse-down in the menu bar, whose MenuSelect returns the choice.
void win32QueueMenuChoice(int32_t choice) {
    if (!choice) return;
    // An item with a command key goes as that key, which MenuKey maps back
    // to the same item.
    MenuHandle m = GetMHandle(int16_t(choice >> 16));
    int16_t key = 0;
    if (m) GetItemCmd(m, int16_t(choice & 0xFFFF), &key);
    if (key > 0x20 && key < 0x7F && key != hMenuCmd) {
        Boolean shift;
        unsigned char c = (unsigned char)(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
        Point where;
        kitGetMouseGlobal(&where);
        win32Queue(keyDown, kitKeyMessage(c, &shift), where, cmdKey);
        return;
    }
    win32SetMenuChoice(choice);
    Point bar = {qd.screenBits.bounds.top, int16_t(qd.screenBits.bounds.left + 1)};
    win32Queue(mouseDown, 0, bar, win32Modifiers());
}

void ASI_TopMainWnd(void) {
    if (!win32Session.open || !win32Session.rec.frame) return;
    HWND f = win32Session.rec.frame;
    if (IsIconic(f)) ShowWindow(f, SW_RESTORE);
    SetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---- the backend's turn --------------------------------------------------

// A Ctrl+key accelerator is also the command key it was typed as, so that
// the program sees every command key (it drops those whose command the
// host ran itself). The kit's own Exit shortcut is the quit selection only.
static void win32AcceleratorKey(const MSG &m) {
    if (m.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return;
    unsigned char c;
    if (!win32CommandChar(m.wParam, &c)) return;
    char exitKey = win32KitItemShortcut();
    if (exitKey && (c == exitKey || c == exitKey - 'A' + 'a')) return;
    win32KeyDown(m.wParam, m.lParam);
}

// Shift with an arrow is the table's accelerator, which hands the key to
// the window behind a dialog: in front of a dialog it stays a key, which
// extends the selection of its list or edit field.
static bool win32DialogArrow(const MSG &m) {
    if (m.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
    if (m.wParam != VK_UP && m.wParam != VK_DOWN && m.wParam != VK_LEFT && m.wParam != VK_RIGHT) return false;
    return kitIsDialog(FrontWindow());
}

// Windows' WM_QUIT (the host's Exit command) is the quit selection; the
// program decides, and may refuse.
static bool win32Dispatch(MSG &m) {
    if (m.message == WM_QUIT) {
        int32_t quit = win32QuitChoice();
        if (quit) {
            win32QueueMenuChoice(quit);
            return false;
        }
        PostQuitMessage(int(m.wParam));
        return true;
    }
    const HostKitSession &s = win32Session.rec;
    // Once the last document closes, Windows leaves the focus on the MDI
    // client, whose own procedure drops keys: they are the frame's keys.
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST && win32Session.open && s.mdiClient &&
        m.hwnd == s.mdiClient && s.frame)
        m.hwnd = s.frame;
    if (win32Session.open && s.mdiClient && TranslateMDISysAccel(s.mdiClient, &m)) return false;
    if (win32Session.open && s.accelerators && s.frame && !win32DialogArrow(m) &&
        TranslateAcceleratorA(s.frame, s.accelerators, &m)) {
        win32AcceleratorKey(m);
        return false;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
    return false;
}

// What the program did that shows it is at work: drawing, windows and the
// menu bar changed, input queued.
static uint32_t gActivity;
void win32NoteActivity(void) { gActivity++; }

// Input waits in Windows' queue while the program has an event to take,
// and after a message gave it one: a click on the menu bar or a caption
// runs Windows' own loop inside its dispatch, where the program neither
// draws a window it has just made nor acts on a key typed before it.
static const UINT kNoInput = PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE;
enum Win32Input { win32AllInput, win32InputTillEvent, win32NoInput };

static void win32TurnWith(uint32_t sleep, Win32Input take) {
    win32SyncMenuBar();
    win32ShowChanges();
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && sleep > 0)
        MsgWaitForMultipleObjects(0, nullptr, FALSE, sleep > 600 ? 10000 : sleep * 1000 / 60, QS_ALLINPUT);
    // A bounded number of messages a turn, so that a flood of paints or
    // timer ticks never starves the program's own loop.
    int taken = 0;
    uint32_t queued = gQueued;
    for (; taken < 64; taken++) {
        bool input = take == win32AllInput || (take == win32InputTillEvent && queued == gQueued);
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE | (input ? 0 : kNoInput))) break;
        if (win32Dispatch(m)) return;
    }
    // The stacking only changes with a message or with the program's own
    // window changes; an idle turn asks Windows nothing about it.
    static uint32_t stackedAt = ~0u;
    if (taken || stackedAt != gActivity) {
        stackedAt = gActivity;
        win32KeepOwnedAbove();
    }
    // A button released outside every window of the program (capture lost).
    Point where;
    kitGetMouseGlobal(&where);
    if (!(kitCurrentModifiers() & btnState) && !GetCapture() && GetAsyncKeyState(VK_LBUTTON) >= 0)
        kitSetMouseState(where, false);
}

// The managers' own loops (tracking, StillDown) take every message.
static void win32Turn(uint32_t sleep) { win32TurnWith(sleep, win32AllInput); }

// The main loop and the modal loops ask with a sleep of 0 and run their
// idle tasks between the null events they get. While they run, or while
// the program draws, nothing waits; once a null turn has passed with no
// drawing, no window change, no input and hardly any time spent, the
// program has nothing to do until a message (input, a paint, a timer such
// as the status bar's clock) arrives, and the turn waits for one. The
// wait stays bounded, so that an idle task that works without drawing
// still goes on.
static const DWORD kIdleWaitMs = 500;
static const double kBusyTurnMs = 2.0;
static const int kHeldTurns = 16;

static double win32NowMs(void) {
    static LARGE_INTEGER freq;
    if (!freq.QuadPart) QueryPerformanceFrequency(&freq);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * 1000.0 / double(freq.QuadPart ? freq.QuadPart : 1);
}

static void win32WaitTurn(uint32_t sleep, Boolean eventReady) {
    static uint32_t seenActivity;
    static int quietTurns;
    static double returnedAt;
    double now = win32NowMs();
    bool quiet = !eventReady && seenActivity == gActivity && now - returnedAt < kBusyTurnMs;
    quietTurns = quiet ? quietTurns + 1 : 0;
    // A program that takes events without ever clearing them (an update
    // it never draws) gets its input after a few turns all the same.
    static int heldTurns;
    heldTurns = eventReady ? heldTurns + 1 : 0;
    if (eventReady) sleep = 0;
    else if (sleep == 0 && quietTurns >= 2) sleep = kIdleWaitMs * 60 / 1000;
    win32TurnWith(sleep, eventReady && heldTurns <= kHeldTurns ? win32NoInput : win32InputTillEvent);
    seenActivity = gActivity;
    returnedAt = win32NowMs();
}

static uint32_t win32Ticks(void) { return uint32_t(uint64_t(GetTickCount()) * 60 / 1000); }
static void win32Beep(int16_t) { MessageBeep(0xFFFFFFFF); }
static bool win32ModalIdle(const char *) { return false; }

// Pop-up menus are Windows pop-up menus; the dialogs and alerts answer
// through the events of their own loops.
static int16_t win32ModalAnswer(const char *kind, int16_t count, const unsigned char *(*itemText)(void *, int16_t),
                                void *ctx) {
    if (kind && itemText && lstrcmpA(kind, "popup") == 0) {
        // Windows' menu loop waits for the user.
        ASI_UserWait(true);
        int16_t item = win32PopUpMenu(count, itemText, ctx);
        ASI_UserWait(false);
        return item;
    }
    return 0;
}

static const KitBackend win32Backend = {
    "win32",   win32Turn,      win32Ticks,      win32WindowChanged, win32MenuBarChanged,
    win32Beep, win32ModalIdle, win32ModalAnswer, win32WaitTurn, true};

const KitBackend *KitWin32Backend(void) { return &win32Backend; }

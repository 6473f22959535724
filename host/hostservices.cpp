// Small services every subsystem calls: the system and shell flag words,
// status texts, the Escape poll, the free-memory gauge and message boxes.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/hostglobals.h"
#include "kit/asi.h"
#include "kit/dialog.h"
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
#include "kit/memory.h"

// Two flag words, HostSysFlags and HostShellFlags, hold most of the state here, and small
// functions set and test their bits. The status calls fill sbStatusText, and the memory gauge
// sbMemoryText, before sbRefresh is called. The gauge remembers its last level and kilobyte
// figure, so its alert and its text follow changes, not every call. The Escape poll takes key
// messages straight from the frame window's queue.
uint32_t HostSysFlags;
uint16_t HostShellFlags;
static int16_t hostLastMenu, hostLastItem;
int16_t hostScrollBarWidth = 16;
HBRUSH hostFaceBrush;
char sbStatusText[100];
char sbMemoryText[32];
int16_t hostMemoryLevel;
static int32_t hostShownKilobytes;

enum : uint16_t {
    shellMetricsChanged = 0x1,
    shellMenuCommand = 0x2,
    shellSystemDialog = 0x4,
    shellJustSized = 0x8,
    shellMdiMaximized = 0x10,
    shellCreating = 0x20,
};

void hostSetSysFlags(uint32_t bits) { HostSysFlags |= bits; }
void hostClearSysFlags(uint32_t bits) { HostSysFlags &= ~bits; }
// The comparison matters: a high bit such as 0x20000 would be lost if the masked word were
// narrowed to int16_t.
int16_t hostTestSysFlags(uint32_t bits) { return (HostSysFlags & bits) != 0; }
Boolean hostIsWin32s(void) { return hostTestSysFlags(hostFlagWin32s); }
Boolean hostOnWin32s(void) { return hostTestSysFlags(hostFlagWin32s); }
Boolean hostHasFullWin32(void) { return hostTestSysFlags(hostFlagFullWin32); }
Boolean hostIsJapaneseLocale(void) { return hostTestSysFlags(hostFlagJapanese); }
Boolean hostRotatedTextAllowed(void) { return hostTestSysFlags(hostFlagRotatedText); }
Boolean hostUseMacButtonOrder(void) { return hostTestSysFlags(hostFlagMacButtonOrder); }

static void hostShellSet(uint16_t bit, bool on) {
    if (on) HostShellFlags |= bit;
    else HostShellFlags &= uint16_t(~bit);
}

// A system dialog runs its own loop, which waits for the user: the clock's
// timer in it must not take the program for busy.
void hostSetSystemDialogUp(int16_t on) {
    // ASI_UserWait is told only of a change, so a repeated on or off is not reported twice. The
    // test must come before the bit is stored. Only the value 1 counts as on.
    if ((on == 1) != hostIsSystemDialogUp()) ASI_UserWait(on == 1);
    hostShellSet(shellSystemDialog, on == 1);
}
Boolean hostIsSystemDialogUp(void) { return (HostShellFlags & shellSystemDialog) != 0; }
Boolean hostIsMdiMaximized(void) { return (HostShellFlags & shellMdiMaximized) != 0; }
void hostSetMdiMaximized(int16_t on) { hostShellSet(shellMdiMaximized, on == 1); }
void hostSetCreatingWindow(int16_t on) { hostShellSet(shellCreating, on == 1); }
Boolean hostIsCreatingWindow(void) { return (HostShellFlags & shellCreating) != 0; }
void hostSetJustSized(bool on) { hostShellSet(shellJustSized, on); }
bool hostIsJustSized(void) { return (HostShellFlags & shellJustSized) != 0; }
void hostSetMetricsChanged(void) { hostShellSet(shellMetricsChanged, true); }

// Turning the record off also zeroes the menu and item, whatever the caller passes.
void hostSetLastMenuCommand(int16_t on, int16_t menu, int16_t item) {
    hostShellSet(shellMenuCommand, on != 0);
    hostLastMenu = on ? menu : 0;
    hostLastItem = on ? item : 0;
}

// When no command is recorded the outputs are left as they were. Reading does not clear the
// record.
int16_t hostGetLastMenuCommand(int16_t *menu, int16_t *item) {
    if (!(HostShellFlags & shellMenuCommand)) return 0;
    *menu = hostLastMenu;
    *item = hostLastItem;
    return 1;
}

// An update waiting in the kit's queue keeps the flag up.
Boolean hostKitUpdatePending(void);

// The call that lowers the flag still answers 1; the next one answers 0 unless the flag was raised
// again.
int16_t hostCheckPendingUpdate(void) {
    if (!(HostShellFlags & shellMetricsChanged)) return 0;
    if (!hostKitUpdatePending()) hostShellSet(shellMetricsChanged, false);
    return 1;
}

void sbSetText(ConstStr255Param text) {
    // The first byte is the length, so the characters start at text + 1.
    int n = text[0] > 79 ? 79 : text[0];
    std::memcpy(sbStatusText, text + 1, size_t(n));
    sbStatusText[n] = 0;
    sbRefresh();
}

// The bound here is the buffer, 99 characters and the zero, not the 79 of the other two setters.
void sbPrintf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(sbStatusText, sizeof sbStatusText, format, ap);
    va_end(ap);
    sbRefresh();
}

// n counts half seconds: 3 holds the caller for about 1500 ms, and no messages are dispatched
// meanwhile. With n zero or negative it returns at once.
void sbSetCTextWait(const char *text, int16_t n) {
    size_t len = std::strlen(text);
    if (len > 79) len = 79;
    std::memcpy(sbStatusText, text, len);
    sbStatusText[len] = 0;
    sbRefresh();
    if (n <= 0) return;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < DWORD(n) * 500) Sleep(10);
}

int16_t sbCheckFreeMemory(void) {
    // In the background on Win32s the gauge is not read, and the level, text and flag stay as they
    // were.
    if (hostIsWin32s() && hostTestSysFlags(hostFlagBackground)) return 0;
    int32_t amount = FreeMem();
    int16_t level = amount > 131072 ? 0 : amount > 32768 ? 1 : 2;
    // hostMemoryLevel still holds the previous level here, so the alert comes on entering level 2
    // and not again until the level has left it.
    if (level == 2 && hostMemoryLevel != 2) alertShow(3, 607, nullptr);
    hostMemoryLevel = level;
    // Whole kilobytes, rounded down: 100000 bytes free shows as 97K.
    int32_t kb = amount >> 10;
    if (kb != hostShownKilobytes) {
        hostShownKilobytes = kb;
        std::snprintf(sbMemoryText, sizeof sbMemoryText, "%dK", int(kb));
        if (level) hostSetSysFlags(hostFlagLowMemory);
        else hostClearSysFlags(hostFlagLowMemory);
        sbRefresh();
    }
    return level == 2;
}

int16_t sbRefreshMemoryIndicator(void *) {
    sbRefresh();
    sbCheckFreeMemory();
    return 1;
}

// Long loops ask once a row; under Wine every look at the queue is a
// request to its server. The queue is looked at most every escLookGap ms:
// a key pressed meanwhile stays queued until the next look.
enum : DWORD { escLookGap = 20 };

int16_t hostEscPressed(void) {
    ASI_BusyPoll();
    static DWORD lastLook;
    DWORD now = GetTickCount();
    // Unsigned subtraction keeps the gap right when the tick count wraps. A 0 here means only that
    // the queue was not looked at.
    if (now - lastLook < escLookGap) return 0;
    lastLook = now;
    MSG m;
    // PM_REMOVE takes the first waiting key press whatever it is, so a key other than Escape is
    // lost to the program.
    if (!PeekMessageA(&m, hostFrameWnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) return 0;
    if (m.wParam != VK_ESCAPE) return 0;
    MessageBeep(0xFFFFFFFF);
    return 1;
}

void hostSetDialogItemText(Handle item, ConstStr255Param text) {
    ASI_SetFlags(2, 2, 0, 0);
    SetDialogItemText(item, text);
    ASI_SetFlags(2, 0, 0, 0);
}

int16_t hostScreenDepth(void) { return int16_t(GetDeviceCaps(ASI_SwaphDC(nullptr, 0), BITSPIXEL)); }

int32_t hostErrorBox(const char *text) {
    return MessageBoxA(hostFrameWnd ? hostFrameWnd : GetDesktopWindow(), text, "QOB ERROR", MB_ICONHAND | MB_OK);
}

int32_t hostInfoBox(const char *text) {
    return MessageBoxA(hostFrameWnd ? hostFrameWnd : GetDesktopWindow(), text, "QOB: For Your Information",
                       MB_ICONINFORMATION | MB_OK);
}

// The high bit says the button is down now; the low bit must be masked off, as it tells of earlier
// presses.
Boolean hostIsMouseDown(void) { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }
int16_t hostOwnsWindowClose(void) { return 1; }

// Start-up and shut-down of the Windows program: a single instance, the
// window classes, the MDI frame with toolbar, status bar and MDI client, the
// kit session, then the Macintosh-side main program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/hostglobals.h"
#include "host/logic/resswap.h"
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
#include "kit/list.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "resources/win/resource_ids.h"

// Everything starts in wWinMain, which either hands its arguments to a copy already running and
// leaves, or sets up process-wide state, registers the window classes and lets hostInitInstance
// build the windows. hostCreateFrame makes the frame first, because the child windows, the kit
// session and InitApplication use hostFrameWnd. File arguments travel over the clipboard:
// PutFileListOnClipboard stores the text, and hostMsgFileList is posted to the frame that should
// take it. The handles and paths are shared globals filled along this route, so the order of the
// steps matters. After appMain returns, wWinMain takes the set-up down again.
HINSTANCE hostInstance;
HWND hostFrameWnd, hostMdiClient, hostToolBarWnd, hostStatusBarWnd;
HACCEL hostAccelerators;
const char hostIniPath[] = "QOB.INI";
char hostHelpPath[MAX_PATH];
HWND hostNextViewer;
RgnHandle hostGrayRgn;
int16_t hostWinMajor, hostWinMinor;

static const char hostMainClass[] = "QOBMainWndClass";
static const char hostSubClass[] = "QOBSubWndClass";
static const char hostSubMdiClass[] = "QOBSubMDIWndClass";
static const char hostStatusClass[] = "QOBstatusBarClass";
static const char hostToolClass[] = "QOBtoolBarClass";
static const char hostSplashClass[] = "QOBsplashClass";
static const uint32_t hostKitOptions = 0x00021529;

static char hostKitCommandLine[1] = "";
// Filled once in wWinMain, before the kit session opens. Static storage keeps the pointer given to
// the session valid after hostOpenKitSession returns.
static char hostStartDirectory[256];
// True once this copy's own arguments are on the clipboard. It suppresses the splash window and
// lets hostPostPendingFileList post its message.
static bool hostPendingFileList;
static HostKitMenuItem hostKitMenuItems[2];
static HostKitFileType hostKitFileTypes[2];
// One slot of storage for each kit global. InitApplication points the kit at these slots, except
// for the gray region, which lives in hostGrayRgn.
static void *hostToolboxVars[kitGlobalCount];
static HostToolboxGlobals hostGlobals;
HostToolboxGlobals *hostKitGlobals(void) { return &hostGlobals; }

// Win32 needs no per-instance thunk, so a procedure serves as its own instance and freeing it has
// nothing to undo.
static ProcPtr hostMakeProcInstance(ProcPtr proc, HINSTANCE) { return proc; }
static void hostFreeProcInstance(ProcPtr, HINSTANCE) {}
static KitMakeProcInstanceProc hostProcHookMake;
static KitFreeProcInstanceProc hostProcHookFree;

// Must run before the session record is filled, since hostOpenKitSession copies both hooks into
// it. hostEndSession clears them only after ASI_ExitSession.
void hostSetProcHooks(void) {
    hostProcHookMake = hostMakeProcInstance;
    hostProcHookFree = hostFreeProcInstance;
}

void hostClearProcHooks(void) {
    hostProcHookMake = nullptr;
    hostProcHookFree = nullptr;
}

// Returns 1 only when the clipboard has taken the text. Null or empty text gives 0 without a
// message, which is how a start without arguments passes through.
int32_t PutFileListOnClipboard(const char *text) {
    if (!text || !*text) return 0;
    size_t len = std::strlen(text);
    // SetClipboardData requires a movable block. The extra byte holds the terminator, which the
    // copy below includes.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, len + 1);
    if (!block) return 0;
    char *p = static_cast<char *>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return 0;
    }
    std::memcpy(p, text, len + 1);
    GlobalUnlock(block);
    // Windows gives the same number to the same format name in every process, so two copies of the
    // program agree on the format without sharing anything else.
    UINT format = RegisterClipboardFormatA("QOBFileList");
    if (!format) {
        GlobalFree(block);
        hostErrorBox("PutFileListOnClipboard: RegisterClipboardFormat Failed");
        return 0;
    }
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        hostErrorBox("PutFileListOnClipboard: SetClipboardData Failed");
        return 0;
    }
    // Once this succeeds the system owns the block and it must not be freed here. On failure it is
    // still ours, hence the GlobalFree in this branch.
    if (!SetClipboardData(format, block)) {
        CloseClipboard();
        GlobalFree(block);
        hostErrorBox("PutFileListOnClipboard: SetClipboardData Failed");
        return 0;
    }
    CloseClipboard();
    return 1;
}

// Posts to our own frame the message that a second copy would send, with 1 for "the list is on the
// clipboard". It returns 0 when there is no list, and the frame must exist by then.
int16_t hostPostPendingFileList(void) {
    if (!hostPendingFileList) return 0;
    PostMessageA(hostFrameWnd, hostMsgFileList, 1, 0);
    return 1;
}

// Reads hostInstance for the class and its icon, so that must be set first. The result is 0 when
// Windows refuses the class.
static ATOM hostRegisterOne(const char *name, WNDPROC proc, UINT style, int extra, const char *icon, HBRUSH background,
                            const char *menu) {
    WNDCLASSA wc = {};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = extra;
    wc.hInstance = hostInstance;
    wc.hIcon = LoadIconA(hostInstance, icon);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszMenuName = menu;
    wc.lpszClassName = name;
    return RegisterClassA(&wc);
}

Boolean hostRegisterClasses(HINSTANCE instance, UINT extraStyle) {
    // Win32 sizes message queues itself; the request of a queue size is gone.
    hostInstance = instance;
    // A class background may be a system colour index plus one instead of a real brush. Neither
    // that form nor a stock brush has to be deleted.
    bool win32s = hostIsWin32s();
    HBRUSH face = reinterpret_cast<HBRUSH>(win32s ? COLOR_WINDOW + 1 : COLOR_BTNFACE + 1);
    HBRUSH barBrush = win32s ? static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)) : face;
    const char *menu = MAKEINTRESOURCEA(iniReadDebugMenu() ? hostMenuHelpDebug : hostMenuHelp);
    // CS_OWNDC gives each window of the two child classes a device context of its own, whose
    // settings last between uses.
    UINT childStyle = extraStyle | CS_SAVEBITS | CS_OWNDC;
    // The chain stops at the first class that fails, so the result is true only if all six are
    // registered. The splash class has no background brush, which leaves its whole surface to
    // hostSplashWndProc.
    return hostRegisterOne(hostMainClass, ASIWPROC, 0, 0, "AppIcon", face, menu) &&
           hostRegisterOne(hostSubClass, hostSubWndProc, childStyle, 32, "AppIcon", face, nullptr) &&
           hostRegisterOne(hostSubMdiClass, hostSubMdiWndProc, childStyle, 32, "MDIIcon",
                           reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), nullptr) &&
           hostRegisterOne(hostStatusClass, sbWndProc, 0, 0, "AppIcon", barBrush, nullptr) &&
           hostRegisterOne(hostToolClass, tbWndProc, 0, 0, "AppIcon", barBrush, nullptr) &&
           hostRegisterOne(hostSplashClass, hostSplashWndProc, 0, 0, "AppIcon", nullptr, nullptr);
}

void hostUnregisterClasses(HINSTANCE instance) {
    const char *names[] = {hostMainClass,   hostSubClass,  hostSubMdiClass,
                           hostStatusClass, hostToolClass, hostSplashClass};
    for (const char *n : names) UnregisterClassA(n, instance);
}

// Code resources: the program's menu and list definition procedures, with
// the Toolbox conventions of MDEF and LDEF.
template <typename F>
static ProcPtr hostProc(F *f) {
    // Menu and list procedures have different signatures; the cast lets them share one table.
    // Whoever calls such a pointer must use the convention that belongs to its resource type.
    return reinterpret_cast<ProcPtr>(f);
}

struct HostCodeResource {
    const char *type;
    int16_t id;
    ProcPtr proc;
};
// Registering and unregistering both walk this table, so an entry added here is covered by both.
// The declared size has to grow with it.
static const HostCodeResource hostCodeResources[7] = {
    {"MDEF", 50, hostProc(palMdefPattern)},     {"MDEF", 49, hostProc(palMdefColor)},
    {"MDEF", 13987, hostProc(palMdefIcon)},     {"MDEF", 140, hostProc(palMdefLine)},
    {"LDEF", 128, hostProc(svdColumnListLDEF)}, {"LDEF", 129, hostProc(svListLDEF)},
    {"LDEF", 130, hostProc(svListColorLDEF)},
};

// Packs four characters into a number, first character highest: "MDEF" becomes 0x4D444546. The
// casts to uint8_t keep characters above 127 from spreading their sign over the other bytes. The
// string must have at least four characters.
static ResType hostTypeOf(const char *t) {
    return ResType(uint8_t(t[0])) << 24 | ResType(uint8_t(t[1])) << 16 | ResType(uint8_t(t[2])) << 8 |
           ResType(uint8_t(t[3]));
}

void hostRegisterCodeResources(void) {
    for (const HostCodeResource &c : hostCodeResources) ASI_CodeResource(1, hostTypeOf(c.type), c.id, c.proc);
}

// The first argument is 0 here and 1 when registering; type and id name the entry, so no procedure
// is needed.
void hostUnregisterCodeResources(void) {
    for (const HostCodeResource &c : hostCodeResources) ASI_CodeResource(0, hostTypeOf(c.type), c.id, nullptr);
}

// Gives the kit the addresses of its globals and then opens the resources. It returns 1 on
// success. A kit failure is reported in a message box before the 0, while a negative result from
// InitResources gives 0 without one.
int16_t InitApplication(void) {
    std::memset(&hostGlobals, 0, sizeof hostGlobals);
    hostGlobals.size = sizeof hostGlobals;
    hostGlobals.version = kitGlobalsVersion;
    for (int i = 0; i < kitGlobalCount; i++) hostGlobals.address[i] = &hostToolboxVars[i];
    // Must follow the loop, which would otherwise overwrite it with the plain slot.
    hostGlobals.address[kitGlobalGrayRgn] = &hostGrayRgn;
    int16_t r = ASI_InitGlobals(&hostGlobals);
    if (r == 0) return InitResources() >= 0 ? 1 : 0;
    int id;
    // Turns the kit's error into the number of a message string: 2 gives 2050 and 101 gives 2053,
    // while an unlisted code such as 7 gives the general 2056.
    switch (r) {
        case 1: id = 2049; break;
        case 2: id = 2050; break;
        case 3: id = 2051; break;
        case 100: id = 2052; break;
        case 101: id = 2053; break;
        case 102: id = 2054; break;
        default: id = 2056; break;
    }
    char title[82], text[256];
    if (!LoadStringA(hostInstance, 2048, title, sizeof title)) std::strcpy(title, "Initialization Error");
    if (!LoadStringA(hostInstance, UINT(id), text, sizeof text)) LoadStringA(hostInstance, 2056, text, sizeof text);
    MessageBoxA(hostFrameWnd, text, title, MB_ICONHAND | MB_OK);
    return 0;
}

// Only fills sbStatusText; the text appears with the status bar's next paint. The system flags and
// version numbers from hostReadSystem must be set already.
static void hostStartupMessage(void) {
    if (hostTestSysFlags(hostFlagWin95))
        std::snprintf(sbStatusText, sizeof sbStatusText, "Initializing: Running under Win95 (or higher) v%d.%d",
                      hostWinMajor, hostWinMinor);
    else if (hostTestSysFlags(hostFlagWinNT))
        std::snprintf(sbStatusText, sizeof sbStatusText, "Initializing: Running under WinNT v%d.%d", hostWinMajor,
                      hostWinMinor);
    else std::snprintf(sbStatusText, sizeof sbStatusText, "Initializing: Running under Win32s v?");
}

// Needs the frame, the MDI client and the accelerators, which it copies into the record. Clearing
// the record first leaves every field not assigned here at zero.
static void hostOpenKitSession(void) {
    hostSetProcHooks();
    HostKitSession s;
    std::memset(&s, 0, sizeof s);
    s.size = sizeof s;
    s.version = kitSessionVersion;
    s.instance = hostInstance;
    s.frame = hostFrameWnd;
    s.mdiClient = hostMdiClient;
    s.options = hostKitOptions;
    s.accelerators = hostAccelerators;
    s.makeProcInstance = hostProcHookMake;
    s.freeProcInstance = hostProcHookFree;
    s.scrapCallback = clipScrapCallback;
    s.swapResource = hostSwapResource;
    s.resourceTypes = hostResourceTypeList;
    s.commandLine = hostKitCommandLine;
    s.currentDirectory = hostStartDirectory;
    s.mainClass = hostMainClass;
    s.subClass = hostSubClass;
    s.subMdiClass = hostSubMdiClass;
    s.kitResourceFile = "ASIPORT.RSR";
    ASI_InitSession(&s);
    // Room for 13 characters and the terminator; LoadStringA cuts a longer name to fit.
    char name[14];
    if (!LoadStringA(hostInstance, 2177, name, sizeof name)) std::strcpy(name, "QOB.HLP");
    ASI_MakeAppPathName(name, hostHelpPath, sizeof hostHelpPath);
}

// Children take hostFrameWnd as parent, so this works only after the frame has been created.
static HWND hostCreateChild(const char *cls, DWORD style, int x, int y, int w, int h) {
    return CreateWindowExA(0, cls, nullptr, style, x, y, w, h, hostFrameWnd, nullptr, hostInstance, nullptr);
}

// Returns 0 when the frame or the MDI client cannot be made, otherwise the result of
// InitApplication. A missing toolbar or status bar is tolerated: each is checked before it is
// shown.
int16_t hostCreateFrame(const char *title, int show) {
    bool toolBar = iniReadShowToolBar();
    bool statusBar = iniReadShowStatusBar();
    int32_t r[4];
    bool zoomed = iniReadMainWindow(r);
    hostFrameWnd = CreateWindowExA(0, hostMainClass, title, 0x06CF0000, r[0], r[1], r[2], r[3], nullptr, nullptr,
                                   hostInstance, nullptr);
    if (!hostFrameWnd) return 0;
    // The splash is left out when files are waiting to be opened. This is why wWinMain sets
    // hostPendingFileList before it creates any window.
    if (iniReadShowSplash() == 1 && !hostPendingFileList) hostShowAboutWindow(1);
    // While the splash is up, the bars and the MDI client are shown without being activated.
    int showCmd = hostSplashShowing() ? SW_SHOWNOACTIVATE : SW_SHOW;
    RECT cr;
    GetClientRect(hostFrameWnd, &cr);
    hostToolBarWnd = hostCreateChild(hostToolClass, 0x46000000, 0, 0, cr.right - cr.left, hostToolBarHeight);
    if (hostToolBarWnd) tbCreateTooltips(hostToolBarWnd);
    int16_t mx, my, mw, mh;
    hostMdiClientRect(&mx, &my, &mw, &mh);
    // The status bar begins where the MDI client ends: with my 30 and mh 400 its top is at 430.
    hostStatusBarWnd = hostCreateChild(hostStatusClass, 0x46000000, 0, my + mh, cr.right - cr.left, sbBarHeight);
    // With a null menu handle, Windows adds no list of document windows to a menu.
    CLIENTCREATESTRUCT ccs = {nullptr, 0};
    hostMdiClient =
        CreateWindowExA(0, "mdiclient", nullptr, 0x46300000, mx, my, mw, mh, hostFrameWnd, nullptr, hostInstance, &ccs);
    if (iniReadUseMacButtonOrder()) hostSetSysFlags(hostFlagMacButtonOrder);
    int16_t show1, secs, twelve;
    iniReadClockPrefs(&show1, &secs, &twelve);
    // The clock flags must be set before the status bar is first painted below. wWinMain also
    // reads hostFlagClock later to decide whether to start the timer.
    if (show1) hostSetSysFlags(hostFlagClock);
    if (secs) hostSetSysFlags(hostFlagClockSeconds);
    if (twelve) hostSetSysFlags(hostFlagClock12);
    if (toolBar && hostToolBarWnd) {
        ShowWindow(hostToolBarWnd, showCmd);
        UpdateWindow(hostToolBarWnd);
    }
    if (statusBar && hostStatusBarWnd) {
        // Set before the bar is shown, so that its first paint already carries the text.
        hostStartupMessage();
        ShowWindow(hostStatusBarWnd, showCmd);
        UpdateWindow(hostStatusBarWnd);
    }
    if (!hostMdiClient) return 0;
    ShowWindow(hostMdiClient, showCmd);
    hostOpenKitSession();
    // The result is kept until the end, so the frame is shown even if this fails; wWinMain then
    // skips appMain and goes on to the clean-up.
    int16_t result = InitApplication();
    if (zoomed) {
        hostSetSplashHold(1);
        ShowWindow(hostFrameWnd, SW_SHOWMAXIMIZED);
    } else {
        ShowWindow(hostFrameWnd, show);
    }
    UpdateWindow(hostFrameWnd);
    // Windows returns the next viewer in the chain. It must be remembered, because leaving the
    // chain in hostEndSession needs it.
    hostNextViewer = SetClipboardViewer(hostFrameWnd);
    return result;
}

// Prepares what the kit is told about menus and file types, then creates the windows. The
// accelerators are loaded first because the session record takes them. Each string has a built-in
// text for a missing resource.
int16_t hostInitInstance(HINSTANCE instance, int show) {
    hostInstance = instance;
    hostAccelerators = LoadAcceleratorsA(instance, "ASIAcc");
    HostKitMenuItem &exit = hostKitMenuItems[0];
    std::memset(hostKitMenuItems, 0, sizeof hostKitMenuItems);
    exit.flags = 0x0100;
    exit.menu = 1;
    exit.position = hostIsWin32s() ? 14 : 16;
    // Room for a short string, of which only the first character becomes the key.
    char key[4] = "X";
    LoadStringA(instance, 1282, key, sizeof key);
    exit.key = key[0];
    if (!LoadStringA(instance, 1283, exit.text, sizeof exit.text)) std::strcpy(exit.text, "E&xit\tCtrl+Q");
    hostKitMenuItems[1].flags = 0x8000;
    std::memset(hostKitFileTypes, 0, sizeof hostKitFileTypes);
    // Type and extension are copied without a terminator: four and three characters into an array
    // that was just cleared.
    std::memcpy(hostKitFileTypes[0].type, "DKXV", 4);
    std::memcpy(hostKitFileTypes[0].extension, "QOB", 3);
    if (!LoadStringA(instance, 4096, hostKitFileTypes[0].description, 33))
        std::strcpy(hostKitFileTypes[0].description, "QOB Files (*.QOB)");
    std::memcpy(hostKitFileTypes[1].extension, "???", 3);
    ASI_Set_MacWin(hostKitFileTypes, hostKitMenuItems);
    char title[82];
    if (!LoadStringA(instance, 2176, title, sizeof title)) std::strcpy(title, "QOB");
    return hostCreateFrame(title, show);
}

// Leaves the clipboard viewer chain while the frame handle is still at hand. Clearing
// hostNextViewer keeps a second call from leaving the chain twice.
void hostEndSession(void) {
    if (hostNextViewer) {
        ChangeClipboardChain(hostFrameWnd, hostNextViewer);
        hostNextViewer = nullptr;
    }
    ASI_ExitSession();
    hostClearProcHooks();
}

// Optional libraries come only from the system folder or the program's own
// folder, never from the current directory, which the file dialogs move.
static void hostRestrictLibraryPaths(void) {
    SetDllDirectoryA("");
    HMODULE k32 = GetModuleHandleA("kernel32.dll");
    typedef BOOL(WINAPI * SetDefaultDirs)(DWORD);
    // Looked up at run time because older Windows versions lack the function, and a direct import
    // would keep the program from starting there. Without it, only the call above applies.
    SetDefaultDirs set = k32 ? reinterpret_cast<SetDefaultDirs>(
                                   reinterpret_cast<void *>(GetProcAddress(k32, "SetDefaultDllDirectories")))
                             : nullptr;
    if (set) set(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Sizes the bar by the system font before any window exists, using the desktop's device context.
// If none is to be had, 23 and 100 stand.
static void hostMeasureStatusBar(void) {
    sbBarHeight = 23;
    sbPaneWidth = 100;
    HWND desk = GetDesktopWindow();
    HDC dc = GetDC(desk);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    int16_t w, h;
    hostTextExtent(dc, "Ready", 5, &w, &h);
    // Adds 8 and rounds up to an even number: a text height of 15 gives 23 and then 24, a height
    // of 16 gives 24 unchanged.
    sbBarHeight = int16_t(h + 8 + ((h + 8) & 1));
    hostTextExtent(dc, "10:00:00 AM", 11, &w, &h);
    // Rounded up to even as well, and used only above 100: a width of 85 gives 106, while 77 gives
    // 98 and the pane stays at 100.
    int16_t pane = int16_t(w + 20 + ((w + 20) & 1));
    if (pane > 100) sbPaneWidth = pane;
    SelectObject(dc, old);
    ReleaseDC(desk, dc);
}

// GetVersion holds the major version in the lowest byte and the minor in the next: 0x0A04 is 4.10.
// The top bit is clear on the NT line; where it is set, the major version separates Win32s from
// Windows 95. HostSysFlags must have been cleared before.
static void hostReadSystem(void) {
    DWORD v = GetVersion();
    hostWinMajor = int16_t(LOBYTE(LOWORD(v)));
    hostWinMinor = int16_t(HIBYTE(LOWORD(v)));
    if (v & 0x80000000u) hostSetSysFlags(hostWinMajor <= 3 ? hostFlagWin32s : hostFlagWin95);
    else hostSetSysFlags(hostFlagWinNT);
    char lang[256] = "";
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, lang, 255) && std::strcmp(lang, "Japanese") == 0)
        hostSetSysFlags(hostFlagJapanese);
}

// The command line without the program's own name, in UTF-8 as the
// program keeps paths (the hand-off list to a running copy too).
static const char *hostArguments(void) {
    // Static, so that the returned pointer into the string stays valid after the return.
    static std::string args = ASI_Utf8FromWide(GetCommandLineW());
    const char *c = args.c_str();
    // A quoted program name may contain spaces and ends at its closing quote: from "C:\My
    // App\qob.exe" a.qob the result is a.qob. An unquoted name ends at the first blank or tab.
    if (*c == '"') {
        c++;
        while (*c && *c != '"') c++;
        // Steps over the closing quote, but not past the end of the string when that quote is
        // missing.
        if (*c) c++;
    } else {
        while (*c && *c != ' ' && *c != '\t') c++;
    }
    while (*c == ' ' || *c == '\t') c++;
    return c;
}

// Returns 0 on every path. The check for a running copy comes before all set-up, so leaving there
// has nothing to undo.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const char *args = hostArguments();
    HWND running = FindWindowA(hostMainClass, nullptr);
    if (running) {
        // The text goes on the clipboard before the message is posted, so it is there when the
        // other copy reads the message. The parameter is 0 when there was no text or the clipboard
        // failed.
        WPARAM put = PutFileListOnClipboard(args) ? 1 : 0;
        PostMessageA(running, hostMsgFileList, put, 0);
        return 0;
    }
    hostRestrictLibraryPaths();
    hostIniMakeUnicode();
    std::srand(unsigned(std::time(nullptr)));
    hostInstance = instance;
    hostFrameWnd = nullptr;
    GetCurrentDirectoryA(sizeof hostStartDirectory, hostStartDirectory);
    // Must come before hostReadSystem and hostCreateFrame, which add their flags to this word.
    HostSysFlags = 0;
    sbMemoryText[0] = 0;
    sbStatusText[0] = 0;
    // hostCreateFrame uses the measured height when it creates the status bar.
    hostMeasureStatusBar();
    hostReadSystem();
    KitSetBackend(KitWin32Backend());
    if (!hostRegisterClasses(instance, 0x1000)) return 0;
    ASI_SetFlags(0, 0, 0x100, 0x100);
    ASI_SetFlags(0, 0, 0x80, 0);
    ASI_SystemValue(1, 46, 1);
    ASI_SystemValue(1, 20, 1);
    ASI_AllowPictStatePush(1);
    // The mode applies to the whole process, so it is changed only around the load and then put
    // back.
    UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    tbLoadCommonControls();
    SetErrorMode(oldMode);
    // Done only after the search for a running copy, and before hostInitInstance, which decides on
    // the splash by this flag.
    hostPendingFileList = PutFileListOnClipboard(args) != 0;
    // What is set up in this block is also released in it. The clean-up after the block runs for a
    // failed start too, where the frame may not exist.
    if (hostInitInstance(instance, show)) {
        hostRegisterCodeResources();
        if (hostTestSysFlags(hostFlagClock)) SetTimer(hostFrameWnd, hostClockTimer, 1000, nullptr);
        RegisterClipboardFormatA("Mac-Expr");
        RegisterClipboardFormatA("Mac-PICT");
        // WinG and the thunk library exist only under Win32s, which never
        // runs a 64-bit program.
        hostSetSysFlags(hostFlagFullWin32);
        oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
        hostClaLoadLibs();
        SetErrorMode(oldMode);
        if (!iniReadNoRotatedText()) hostSetSysFlags(hostFlagRotatedText);
        if (iniUseWin95Dialogs()) hostUpdateScrollBarWidth();
        if (iniReadShowHelpIds()) hostSetSysFlags(hostFlagShowHelpIds);
        appMain();
        hostClaUnloadLibs();
        hostUnregisterCodeResources();
    }
    tbFreeCommonControls();
    if (hostFrameWnd) {
        // sbPaint creates this brush when first needed and keeps it for later paints, so it is
        // released here at the end.
        if (hostFaceBrush) {
            DeleteObject(hostFaceBrush);
            hostFaceBrush = nullptr;
        }
        if (hostTestSysFlags(hostFlagClock)) KillTimer(hostFrameWnd, hostClockTimer);
        // Saved while the frame still exists, since the window is dropped in the next step.
        iniWriteMainWindow();
        KitWin32DropWindow(hostFrameWnd);
    }
    hostUnregisterClasses(instance);
    return 0;
}

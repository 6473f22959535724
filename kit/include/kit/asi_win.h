// The kit's Windows side as the host layer sees it: the session record, the
// Toolbox globals record, the tables handed over at start-up, the event
// entry points that the host's window procedures call, and the ASI_ helpers.
// This header is the one definition of those records' layout and order.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <string>

#include "kit/asi.h"
#include "kit/file.h"  // SFReply
#include "kit/quickdraw.h"
#include "kit/types.h"

#include "kit/window.h"


// Callbacks the program hands to the kit.
typedef ProcPtr (*KitMakeProcInstanceProc)(ProcPtr proc, HINSTANCE instance);
typedef void (*KitFreeProcInstanceProc)(ProcPtr proc, HINSTANCE instance);
typedef int32_t (*KitScrapProc)(int16_t message, intptr_t a, intptr_t b, intptr_t c, OSType type, intptr_t d,
                                intptr_t e);
// Called for each loaded resource of a listed type; size is the resource's
// length in bytes, position its type's index in the list.
typedef int32_t (*KitSwapResourceProc)(int32_t size, int16_t position, int16_t id, char *data);

enum : uint32_t { kitOptionMdiFrame = 0x1 };
enum : uint16_t { kitSessionVersion = 0x0102, kitGlobalsVersion = 0x0100 };

// The session record; pointer and handle fields are pointer-sized.
struct HostKitSession {
    uint16_t size;  // sizeof(HostKitSession)
    uint16_t version;
    uint32_t reserved0;
    HINSTANCE instance;
    HWND frame;
    HWND mdiClient;
    uint32_t options;
    HACCEL accelerators;
    KitMakeProcInstanceProc makeProcInstance;
    KitFreeProcInstanceProc freeProcInstance;
    KitScrapProc scrapCallback;
    KitSwapResourceProc swapResource;
    const char *resourceTypes;  // NUL-ended run of byte-reversed type codes
    const char *commandLine;
    void *printDialogHook;
    char *currentDirectory;  // 256 bytes
    const char *mainClass;
    const char *subClass;
    const char *subMdiClass;
    const char *kitResourceFile;
    void *displayDevice;
    void *printSetupHook;
};

// The program's variables that stand for the Toolbox low-memory globals, in
// the kit's order. Each address names a pointer-sized variable of the
// program; the kit fills those it keeps and keeps them current: GrayRgn
// (a RgnHandle), the background sleep (int32_t ticks), and the scrap's size
// (int32_t), handle (Handle), count and state (int16_t each).
enum KitGlobalSlot {
    kitGlobalThePort,
    kitGlobalScreenBits,
    kitGlobalArrow,
    kitGlobalDkGray,
    kitGlobalLtGray,
    kitGlobalGray,
    kitGlobalBlack,
    kitGlobalWhite,
    kitGlobalRandSeed,
    kitGlobalGrayRgn,  // the tenth: the desktop region, resized by the frame
    kitGlobalWindowList,
    kitGlobalBackgroundSleep,
    kitGlobalScrapSize,
    kitGlobalScrapHandle,
    kitGlobalScrapCount,
    kitGlobalScrapState,
    kitGlobalScrapName,
    kitGlobalTheMenu,
    kitGlobalMBarHeight,
    kitGlobalMenuList,
    kitGlobalTheGDevice,
    kitGlobalMainDevice,
    kitGlobalDeviceList,
    kitGlobalTicks,
    kitGlobalTime,
    kitGlobalKeyThresh,
    kitGlobalKeyRepThresh,
    kitGlobalDoubleTime,
    kitGlobalCaretTime,
    kitGlobalSysFontFam,
    kitGlobalSysFontSize,
    kitGlobalApFontID,
    kitGlobalCurResFile,
    kitGlobalTopMapHndl,
    kitGlobalSysMap,
    kitGlobalResLoad,
    kitGlobalResErr,
    kitGlobalMemErr,
    kitGlobalApplZone,
    kitGlobalSysZone,
    kitGlobalCurApName,
    kitGlobalCurApRefNum,
    kitGlobalSFSaveDisk,
    kitGlobalCurDirStore,
    kitGlobalTheZone,
    kitGlobalDragHook,
    kitGlobalDeskHook,
    kitGlobalGhostWindow,
    kitGlobalCurActivate,
    kitGlobalCurDeactive,
    kitGlobalROM85,
    kitGlobalSysEvtMask,
    kitGlobalWidthTabHandle,
    kitGlobalLastSPExtra,
    kitGlobalHiliteMode,
    kitGlobalCount  // 55
};

struct HostToolboxGlobals {
    uint16_t size;  // sizeof(HostToolboxGlobals)
    uint16_t version;
    void *address[kitGlobalCount];
};

// Result codes of ASI_InitGlobals.
enum : int16_t { kitGlobalsOk = 0, kitGlobalsBadRecord = 102 };

// An item the kit adds to the Windows form of a menu; flags 0x8000 ends the table.
struct HostKitMenuItem {
    uint16_t flags;
    uint16_t menu;      // kit numbering: 1 is File
    uint16_t position;  // item position in that menu
    char key;
    char pad;
    char text[64];
};

// A file type the kit derives from an extension; type 0 ends the table.
struct HostKitFileType {
    char type[4];  // the four-character code in memory byte order
    char extension[3];
    char description[33];
};

// Session.
uint16_t ASI_GetFlags(int16_t word);
void ASI_AllowPictStatePush(int16_t on);
void ASI_Set_MacWin(const HostKitFileType *types, const HostKitMenuItem *items);
int16_t ASI_InitSession(const HostKitSession *session);
void ASI_ExitSession(void);
int16_t ASI_InitGlobals(HostToolboxGlobals *globals);
// Full path of a file beside the program.
void ASI_MakeAppPathName(const char *name, char *out, int32_t outSize);
void ASI_CodeResource(int16_t on, ResType type, int16_t id, ProcPtr proc);
ProcPtr ASI_FindCodeResource(ResType type, int16_t id);
const HostKitSession *ASI_Session(void);
HWND ASI_MdiClient(void);

// Event entry points: each returns what goes back to Windows.
LRESULT ASI_EventMouse(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ASI_EventKey(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ASI_EventActivate(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ASI_EventUpdate(HWND w);
LRESULT ASI_EventCommand(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ASI_WindChange(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ASI_NCMessage(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ASI_UserItem(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ASI_MenuUserItem(HWND w, UINT msg, WPARAM wp, LPARAM lp);
LRESULT ASI_MenuSelect(HWND w, UINT msg, WPARAM wp, LPARAM lp);
void ASI_EnterIdle(HWND w, UINT msg, WPARAM wp, LPARAM lp);
void ASI_EventMenuSel(uint16_t command);  // 0xFFFF: quit
void ASI_InitMenuMsg(WPARAM menu);
// Nonzero when the kit handled the system command itself.
int32_t ASI_SysCommand(int16_t isFrame, HWND w, WPARAM command);
int32_t ASI_GetMinMaxInfo(HWND w, LPARAM info);
void ASI_FixupSystemMenu(HWND w, WPARAM menu);
void ASI_ForceDeactActPair(WindowPtr deactivate, WindowPtr activate);
void ASI_ActivateApp(int16_t active);
void ASI_WinIniChange(LPARAM section);
void ASI_EndSession(int16_t ending);
void ASI_DrawClipboard(void);
LRESULT ASI_QueryNewPalette(HWND w);
void ASI_PaletteChanged(HWND w, WPARAM changer);
void ASI_InitColors(void);
void ASI_TopMainWnd(void);

// Windows and Toolbox windows.
WindowPtr ASI_GetwPtr(HWND w);
HDC ASI_SwaphDC(HDC dc, int16_t mode);
// A memory device context over the part r (local coordinates) of a port's
// 32-bit buffer, so that code drawing with GDI draws into what the window
// shows: the context's coordinates are the port's local ones and r is cut
// to the buffer, the clip and the visible region. ASI_ReleasePortDC copies
// the pixels back into the buffer, shows them and deletes the context.
// Null when the port has no 32-bit buffer or nothing of r is left.
HDC ASI_GetPortDC(GrafPtr port, const Rect *r);
void ASI_ReleasePortDC(GrafPtr port, HDC dc);
void ASI_SetScrollBarWH(int16_t width);

// Files: a Windows path, in UTF-8 as the File Manager keeps paths, into a
// Standard File reply; save is 1 for a save dialog (the file need not
// exist), filterIndex counts from 0. A file whose name holds characters
// the program lacks is named by a stand-in with '?' in their place, which
// the File Manager maps back to the file.
int16_t ASI_DosFSpec2MacSFReply(int16_t save, int16_t b, int16_t filterIndex, int16_t d, int16_t e, const char *path,
                                SFReply *reply);
// Full Windows path (UTF-8) of a file of a working directory; false when unknown.
Boolean ASI_HFSpec(int16_t vRefNum, ConstStr255Param name, char *out, int32_t outSize);

// Mac Roman and the ANSI code page, one byte for one; a character the other
// side lacks becomes '?'. Return the count written.
int32_t ASI_MacToAnsiBuf(const char *in, char *out, int32_t count);
int32_t ASI_AnsiToMacBuf(const char *in, char *out, int32_t count);

// The program's texts (Mac Roman) and Windows' UTF-16, for the W calls.
// Every Mac Roman character has its UTF-16 form; a character Mac Roman
// lacks becomes '?' and is added once to *missing (when given).
std::wstring ASI_MacToWide(const char *mac, int32_t count);
std::wstring ASI_PStrToWide(ConstStr255Param p);
std::string ASI_WideToMac(const wchar_t *wide, std::wstring *missing);
// UTF-8 (the File Manager's paths) and UTF-16.
std::wstring ASI_Utf8ToWide(const char *utf8);
std::string ASI_Utf8FromWide(const wchar_t *wide);

// Destroys a shown pop-up without hiding it first: Wine, managing a window
// it activated, holds a hide for two seconds where no window manager
// answers. The activation goes on as a hide gives it, and the windows
// beneath draw where it stood.
void KitWin32DropWindow(HWND w);

struct KitBackend;
// The Windows backend of the managers; the host installs it at start-up.
const KitBackend *KitWin32Backend(void);
#endif

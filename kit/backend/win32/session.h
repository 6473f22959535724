// State of the Windows backend shared by its modules: the session record
// the host opened, the kit's flag words, the window map and the helpers the
// modules call one another through.
#pragma once
#include "kit/asi_win.h"

// Flag 1 of the first flag word: a dialog made while it is set is modal and
// keeps the frame from input while it shows. It is set unless the program
// clears it around making a modeless dialog.
enum { win32FlagModalDialogs = 1 };

struct Win32Session {
    HostKitSession rec;
    bool open;
    uint16_t flags[2] = {win32FlagModalDialogs, 0};
    HostToolboxGlobals *globals;
    const HostKitFileType *fileTypes;
    const HostKitMenuItem *menuItems;
    int16_t scrollBarWidth;
    // Nonzero while the backend itself moves, sizes, orders or activates
    // windows, so that the Windows messages this causes are not fed back.
    int syncing;
    // The window the backend places from its Toolbox window: its own moves
    // and sizes are not fed back. Other windows that Windows moves meanwhile
    // (the maximised child it restores when a child is made, activated or
    // destroyed) are followed, or their Toolbox windows keep the old place.
    HWND placing;
};
extern Win32Session win32Session;

struct Win32Sync {
    Win32Sync() { win32Session.syncing++; }
    ~Win32Sync() { win32Session.syncing--; }
};

struct Win32Placing {
    Win32Sync sync;
    HWND before;
    explicit Win32Placing(HWND h) : before(win32Session.placing) { win32Session.placing = h; }
    ~Win32Placing() { win32Session.placing = before; }
};

// The default processing of a window of the session: DefFrameProc for the
// frame, DefMDIChildProc for MDI children, DefWindowProc for the rest.
LRESULT win32DefProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
bool win32IsMdiChild(HWND w);

// Window map kept by the backend as it creates the program's windows.
void win32MapWindow(HWND w, WindowPtr window);
void win32UnmapWindow(HWND w);

// windows.cpp: Windows windows for the Toolbox windows.
void win32WindowChanged(struct GrafPort *port, int16_t what);
void win32BufferChanged(GrafPtr port, const Rect *bufferRect);
// Invalidates what was drawn since the last call, a rectangle a window;
// each turn of the loop calls it, and whatever waits in a Windows loop.
void win32ShowChanges(void);
// Paints what was drawn into a port's buffer (null: every port's) at once.
void win32FlushChanges(GrafPtr port);
void win32CursorChanged(void);
// The cursor of the program's choice for a client area; true when set.
bool win32SetClientCursor(void);
// The screen position of a window's content (its client area).
Point win32ClientOrigin(HWND w);
// The style bits (WS_MAXIMIZE) the next MDI child is made with, taken by
// that child.
void win32SetMdiNewStyle(uint32_t style);

// menus.cpp: the menu bar as the frame's Windows menu.
void win32MenuBarChanged(void);
void win32SyncMenuBar(void);
void win32FillMenuPopup(HMENU popup);
// The Toolbox choice (menu id << 16 | item) of a Windows command; 0 for none.
int32_t win32MenuChoiceOf(uint16_t command);
// The choice the quit selection stands for; 0 without a File menu.
int32_t win32QuitChoice(void);
// The Ctrl+key shortcut of the kit's own added items (Exit), 0 for none.
char win32KitItemShortcut(void);
// A pop-up menu of the given texts at the mouse, its items' submenus open
// from them; the item or 0 (an item of a submenu is given to the kit as that
// submenu's).
int16_t win32PopUpMenu(int16_t count, const unsigned char *(*itemText)(void *ctx, int16_t item), void *ctx);
// A pending menu choice for the next MenuSelect (see the README).
void win32SetMenuChoice(int32_t choice);
int32_t win32TakeMenuChoice(void);

// events.cpp: shared with the entry points of entries.cpp.
// The program drew, changed a window or the menu bar, or got input: the
// next turns do not wait.
void win32NoteActivity(void);
void win32QueueMenuChoice(int32_t choice);
uint16_t win32Modifiers(void);
bool win32IsFrame(HWND w);
void win32Queue(uint16_t what, uintptr_t message, Point where, uint16_t modifiers);
unsigned char win32SpecialChar(WPARAM vk);
// A Ctrl+key (without Alt) as the command key's character.
bool win32CommandChar(WPARAM vk, unsigned char *out);
void win32KeyDown(WPARAM vk, LPARAM lp);
void win32Char(WPARAM ch, LPARAM lp);
// windows.cpp: a move or size made by Windows becomes the Toolbox window's.
void win32PlaceFromWindows(HWND h, GrafPtr port, bool size = true);
// The whole window to be drawn again by the program.
void win32RedrawWhole(GrafPtr port);
// The frame's own visible pop-ups (dialogs, palettes) put back above it,
// in their order, where the system lifted it over them; each turn.
void win32KeepOwnedAbove(void);

// scrap.cpp: the desk scrap mirrored on the Windows clipboard.
void win32ScrapChanged(void);
// The system's printer dialogs behind the Printing Manager (print.cpp).
void win32InstallPrintDialogs(bool on);
void win32ScrapRefresh(void);
void win32ScrapNotify(int16_t message);
// Copies the scrap record into the scrap fields of the globals record.
void win32PublishScrap(void);

// State of the Windows backend shared by its modules: the session record
// the host opened, the kit's flag words and the window map.
#pragma once
#include "kit/asi_win.h"

struct Win32Session {
    HostKitSession rec;
    bool open;
    uint16_t flags[2];
    HostToolboxGlobals *globals;
    const HostKitFileType *fileTypes;
    const HostKitMenuItem *menuItems;
    int16_t scrollBarWidth;
};
extern Win32Session win32Session;

// The default processing of a window of the session: DefFrameProc for the
// frame, DefMDIChildProc for MDI children, DefWindowProc for the rest.
LRESULT win32DefProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
// Window map kept by the backend as it creates the program's windows.
void win32MapWindow(HWND w, WindowPtr window);
void win32UnmapWindow(HWND w);

// Stand-in for the shell's modules not built yet: the floating palettes
// and report documents' drag rectangle. Commands say they are not available.
#include "foundation/alerts.h"
#include "shell/services.h"
#include "shell/winobj.h"

// No palettes exist: nothing to create, scan, draw or show.
Boolean palCreate(void) { return 1; }
void palScanLayers(void) {}
// Selects the window plainly (no palettes to keep in front).
void palSelectWindow(WindowPtr w) {
    if (w) SelectWindow(w);
}
void palRefreshEnabled(void) {}
Boolean palIsPalette(WindowPtr) { return 0; }
void palClearOtherHighlights(WindowPtr) {}
void palAfterDrag(EventRecord *, WindowPtr) {}
// Hides the window plainly.
void palHide(WindowPtr w) {
    if (w) HideWindow(w);
}
void palDrawContents(WindowPtr) {}
void palTrackClick(WindowPtr, Point) {}
void palHiliteLayers(Boolean) {}
void palHideAll(void) {}
void palShowAll(void) {}
void palResizeColors(void) {}
void palDisposeAll(void) {}
Boolean palShownFlag(void) { return 0; }
Boolean palAnyShowing(void) { return 0; }
// Showing a palette is a command: not available.
void palToggle(int16_t) { alertNotImplemented(); }
void palShow(int16_t) { alertNotImplemented(); }
void palSelectAfterClose(WindowPtr) {}
// Keeps the tool number only.
static int16_t gTool = 1;
void palSelectTool(int16_t tool) { gTool = tool; }
int16_t palCurrentTool(void) { return gTool; }
Boolean palIsVisible(int16_t) { return 0; }
void palInstallMenuProc(MenuHandle, int16_t) {}
WindowPtr palFirstPalette(void) { return nullptr; }
WindowPtr palLastPalette(void) { return nullptr; }
void palResetMenuHelpItem(void) {}
// The palettes' menu and list definitions draw nothing.
void palMdefPattern(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void palMdefColor(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void palMdefIcon(int16_t, MenuHandle, Rect *, Point, int16_t *) {}
void palMdefLine(int16_t, MenuHandle, Rect *, Point, int16_t *) {}

// Report documents: the drag makes no selection rectangle beyond its start.
Rect docDragRect(DocRecord *, Point start) { return Rect{start.v, start.h, start.v, start.h}; }

// The application shell's services whose modules are not built yet: the
// floating palettes beyond their layer state (shell/layers.h), report
// documents, text and Log windows, the debug console and switches,
// printing, the preferences dialog and the platform launcher. Until each
// module lands, standin/shell.cpp answers for it.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/list.h"
#include "kit/menu.h"
#include "kit/window.h"
#include "shell/docs.h"
#include "shell/launch.h"
#include "shell/layers.h"
#include "shell/debug.h"
#include "shell/prefdlg.h"
#include "shell/print.h"
#include "shell/textwin.h"

struct WinObject;

// Floating palettes.
Boolean palCreate(void);
void palScanLayers(void);
void palSelectWindow(WindowPtr w);
void palRefreshEnabled(void);
Boolean palIsPalette(WindowPtr w);
void palClearOtherHighlights(WindowPtr w);
void palAfterDrag(EventRecord *e, WindowPtr w);
void palHide(WindowPtr w);
void palDrawContents(WindowPtr w);
void palTrackClick(WindowPtr w, Point pt);
void palHiliteLayers(Boolean active);
void palHideAll(void);
void palShowAll(void);
void palResizeColors(void);
void palDisposeAll(void);
Boolean palShownFlag(void);
Boolean palAnyShowing(void);
void palToggle(int16_t palette);
void palShow(int16_t palette);
void palSelectAfterClose(WindowPtr closed);
void palSelectTool(int16_t tool);
int16_t palCurrentTool(void);
Boolean palIsVisible(int16_t palette);
void palInstallMenuProc(MenuHandle m, int16_t proc);
WindowPtr palFirstPalette(void);
WindowPtr palLastPalette(void);
void palResetMenuHelpItem(void);
void palMdefPattern(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void palMdefColor(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void palMdefIcon(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void palMdefLine(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);


// Report documents: what the display tree asks of them.
// (the rest are in shell/docs.h)
Rect docDragRect(DocRecord *report, Point start);


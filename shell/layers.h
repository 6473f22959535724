// Floating palettes and window layering: the Markers, Colors and Tools
// palettes float above the document windows (data tables, reports and
// kind 7), hide while a dialog or another window is in front or the program
// is in the background, and apply their choices to the current table or
// the report tool. Each palette shows a menu of the bar, drawn and
// hit-tested by that menu's own definition procedure (the palette menus
// below), so a palette and its pulled-down menu behave alike.
#pragma once
#include <cstdint>

#include "kit/event.h"
#include "kit/menu.h"
#include "kit/window.h"

// Layer flags.
enum : uint16_t {
    palStartupPending = 0x0001,
    palDeferredSelect = 0x0002,
    palDisposed = 0x0004,
    palMenuBarClick = 0x0008,
    palMarkersOff = 0x0010,
    palColorsOff = 0x0020,
    palToolsOff = 0x0040,
    palTracking = 0x0080,
    palMarkersForced = 0x0100,
    palColorsForced = 0x0200,
    palColorMode = 0x0800,
    palQuitting = 0x1000,
};
enum : intptr_t { palRefCon = 128 };
enum : int16_t { palWdefId = 128, palProcID = 2048 };

struct PalEntry {
    WindowPtr window;
    int32_t item;
    Point position;  // top-left corner of the content, global
    uint8_t tornOff;
    uint8_t visible;
    uint8_t enabled;
};

struct PalLayerState {
    PalEntry palettes[3];  // 0 Markers, 1 Colors, 2 Tools
    Handle menuProcs[4];
    MenuHandle menus[4];  // Markers 50, Colors 49 or 54, Tools 13, pattern 48
    WindowPtr firstVisible;
    WindowPtr slots[4];  // 10, 20, 30, 40
    uint16_t flags;
    int16_t palettesShown;
};
PalLayerState *palState(void);

// State access.
Boolean palTestFlag(uint16_t mask);
void palSetFlag(uint16_t mask);
void palClearFlag(uint16_t mask);
// n 0, 1, 2 the palette windows; 10, 20, 30, 40 the slots; else null.
WindowPtr palLayerWindow(int16_t n);
void palSetLayerWindow(int16_t n, WindowPtr w);
int16_t palCount(void);
Boolean palIsVisible(int16_t i);
void palSetVisible(int16_t i, uint8_t visible);
void palSetPosition(int16_t i, Point p);
Point palGetPosition(int16_t i);
Boolean palIsTornOff(int16_t i);
void palSetTornOff(int16_t i, uint8_t tornOff);
void palSetItem(int16_t i, int32_t item);
int16_t palShownFlag(void);
int16_t palToolCellSize(void);

// Creation and disposal.
Boolean palCreate(void);
void palDisposeAll(void);

// Classification and selection.
int16_t palIndexOf(WindowPtr w);
void palScanLayers(void);
WindowPtr winFrontDocument(void);
Boolean palIsFrontDocument(WindowPtr w);
WindowPtr winNextVisible(WindowPtr w);
void palSelectWindow(WindowPtr w);
WindowPtr palRestack(void);
void palHiliteLayers(Boolean active);
void palSelectAfterClose(WindowPtr closed);
void palForgetPending(WindowPtr w);

// Showing and hiding.
void palHideAll(void);
void palShowAll(void);
void palShow(int16_t i);
void palHide(int16_t i);
void palToggle(int16_t i);
void palSetMenuText(int16_t i, Boolean showText);

// Contents.
void palRefreshEnabled(void);
void palDrawContents(int16_t i);
void palEnableContents(int16_t i);
void palDisableContents(int16_t i);
void palClearHighlight(int16_t i);
void palClearOtherHighlights(int16_t i);
void palTrackClick(int16_t i, Point globalPt);
void palAfterDrag(EventRecord *e, WindowPtr w);
void palSetEnabled(int16_t i, Boolean on);
void palSelectTool(int16_t n);
int16_t palCurrentTool(void);
void palCheckDepth(void);
void palResizeColors(void);

// Palette menus: the definition procedures of the Markers (MDEF 50),
// Colors (49), icon (13987, the Tools) and pattern (140) menus.
void palInstallMenuProc(int16_t i, MenuHandle menu);
void palMdefPattern(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void palMdefColor(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void palMdefIcon(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
void palMdefLine(int16_t message, MenuHandle menu, Rect *menuRect, Point hitPt, int16_t *whichItem);
int16_t palColorForDepth(int16_t index);
void palColorCell(PaletteHandle colours, int16_t index, Rect rect, Boolean selected);
void palSetEntryColor(PaletteHandle colours, int16_t entry);
void palMarkerItemPoint(const Rect *rect, int16_t n, Point *p);
void palColorItemPoint(const Rect *rect, int16_t n, Point *p);
void palToolFrame(const Rect *rect, int16_t n, Boolean on);
void palTearOff(int16_t i, const Rect *menuRect, Point hitPt, int16_t *item);
void palResetMenuHelpItem(void);
int32_t palWdef(int16_t variation, WindowPtr w, int16_t message, intptr_t param);

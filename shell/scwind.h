// Scrolling windows: the window object of every document window with two
// scroll bars, a grow box and an optional strip of pop-up box buttons at
// the left end of the horizontal bar. Creation places the window in the
// MDI client area; resizing snaps the height to a row step; zooming fits
// the window to the screen that shows most of it.
#pragma once
#include "kit/control.h"
#include "shell/winobj.h"

typedef void (*WinBoxDrawProc)(WindowPtr w, intptr_t ref);

struct Scwind {
    WinObject header;
    CWindowRecord windowStorage;
    Scwind *self;
    ControlHandle vBar;
    ControlHandle hBar;
    Rect content;
    uint8_t boxCount;
    uint8_t boxKinds[3];
    int32_t boxWidth;
    int32_t growStep;
    int32_t growBase;
    WinBoxDrawProc boxProc;
    intptr_t boxRef;
};

Scwind *winNewScrolling(void *kindData, WinClass *cls, ConstStr255Param title, int32_t growBase, int32_t growStep,
                        ConstStr255Param boxKinds);
void winResize(WinObject *o, const Rect *r);
void winScrollBarPlace(WinObject *o, const Rect *port, Boolean vertical);
void winScrollActivate(WinObject *o, Boolean active);
void winUpdate(WindowPtr w, WinObject *o);
void winUpdateObject(WinObject *o);
int32_t winZoom(WinObject *o, Boolean standard, Point wanted);
Rect *winContentRect(WinObject *o);
ControlHandle winHScrollBar(WinObject *o);
ControlHandle winVScrollBar(WinObject *o);
int32_t winBoxButtonCount(WinObject *o);
void winSetGrowBase(WinObject *o, int32_t base);
void winSetGrowStep(WinObject *o, int32_t step);
void winSetHBarBox(WinObject *o, WinBoxDrawProc proc, intptr_t ref, int32_t width);
void winSetBoxButtons(WinObject *o, ConstStr255Param kinds);
int32_t winBoxButtonAt(WinObject *o, Point pt);
int16_t winBoxButtonPopUp(WinObject *o, MenuHandle menu, int32_t index, int16_t menuId, ConstStr255Param itemStates,
                          int16_t *chosenMenu);
void winSetBehindWindow(WindowPtr w);
WindowPtr winGetBehindWindow(void);
Boolean winIsBehindWindow(WindowPtr w);
void winCascadeSetPos(Point p);
void winCascadeGetPos(Point *p);
void winCascadeReset(void);
// The bottom edge of r snapped to the grow step above top + bar + base.
int16_t winSnapBottom(const Rect *r, int32_t base, int32_t step);
// The zoomed rectangle (global) for a port rectangle on a screen; exposed
// so that the placement rule can be checked apart from the devices.
void winZoomFit(Rect *r, const Rect *screen, int16_t titleBar, Point wanted);

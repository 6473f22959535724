// Control Manager: buttons, check boxes, radio buttons, scroll bars with
// live tracking and action procedures, and pop-up menu controls.
//
// A pop-up control (procID popupMenuProc + variation) takes the menu ID in
// `min` and the width of its title in `max` when it is made, as in the
// Toolbox; it then holds min 1, max the item count and value the chosen
// item. Clicking it runs PopUpMenuSelect over its box.
#pragma once
#include "kit/menu.h"
#include "kit/window.h"

typedef void (*ControlActionProcPtr)(ControlHandle theControl, int16_t partCode);

struct ControlRecord {
    ControlHandle nextControl;
    WindowPtr contrlOwner;
    Rect contrlRect;
    uint8_t contrlVis;
    uint8_t contrlHilite;  // 0 active, 1-253 a part hilited, 255 inactive
    int16_t contrlValue;
    int16_t contrlMin;
    int16_t contrlMax;
    Handle contrlDefProc;  // holds the 16-bit procID
    Handle contrlData;
    ControlActionProcPtr contrlAction;
    intptr_t contrlRfCon;
    Str255 contrlTitle;
};
typedef ControlRecord *ControlPtr;

enum { pushButProc = 0, checkBoxProc = 1, radioButProc = 2, scrollBarProc = 16, popupMenuProc = 1008 };
enum {
    inButton = 10,
    inCheckBox = 11,
    inUpButton = 20,
    inDownButton = 21,
    inPageUp = 22,
    inPageDown = 23,
    inThumb = 129,
};
// Pass as the action to use the control's own (SetCtlAction).
#define kitUseControlAction ((ControlActionProcPtr)(intptr_t)-1)

ControlHandle NewControl(WindowPtr owner, const Rect *boundsRect, ConstStr255Param title, Boolean visible,
                         int16_t value, int16_t min, int16_t max, int16_t procID, intptr_t refCon);
void DisposeControl(ControlHandle c);
void KillControls(WindowPtr w);
void ShowControl(ControlHandle c);
void HideControl(ControlHandle c);
void DrawControls(WindowPtr w);
void Draw1Control(ControlHandle c);
void HiliteControl(ControlHandle c, int16_t hiliteState);
void MoveControl(ControlHandle c, int16_t h, int16_t v);
void SizeControl(ControlHandle c, int16_t w, int16_t h);
void SetCtlValue(ControlHandle c, int16_t v);
int16_t GetCtlValue(ControlHandle c);
void SetCtlMin(ControlHandle c, int16_t v);
int16_t GetCtlMin(ControlHandle c);
void SetCtlMax(ControlHandle c, int16_t v);
int16_t GetCtlMax(ControlHandle c);
void SetCTitle(ControlHandle c, ConstStr255Param title);
void GetCTitle(ControlHandle c, Str255 title);
void SetCRefCon(ControlHandle c, intptr_t data);
intptr_t GetCRefCon(ControlHandle c);
void SetCtlAction(ControlHandle c, ControlActionProcPtr action);
ControlActionProcPtr GetCtlAction(ControlHandle c);
int16_t kitControlProcID(ControlHandle c);
// Point in the window's local coordinates.
int16_t FindControl(Point thePoint, WindowPtr w, ControlHandle *which);
int16_t TestControl(ControlHandle c, Point thePt);
// Follows the mouse while the button is down; scroll bar arrows and page
// parts call the action procedure on every turn. Returns the part when the
// button comes up inside it (the thumb sets the value by where it ends).
int16_t TrackControl(ControlHandle c, Point startPt, ControlActionProcPtr action);

// Custom control definitions: the procedure of CDEF `id` (procID / 16),
// called with the variation, the control, the message and its parameter
// (for a hit test the point as v << 16 | h); nil withdraws it.
enum { drawCntl = 0, testCntl = 1, calcCRgns = 2 };
typedef int32_t (*ControlDefProcPtr)(int16_t varCode, ControlHandle theControl, int16_t message, intptr_t param);
void kitRegisterCDEF(int16_t id, ControlDefProcPtr proc);

// From a CNTL resource (rect, value, visible, max, min, procID, refCon,
// title); nil when it is missing or its title runs past it.
ControlHandle GetNewControl(int16_t controlID, WindowPtr owner);

enum { inMenu = 1 };  // the part of a pop-up control
// The menu of a pop-up control; nil for other controls.
MenuHandle kitPopupMenu(ControlHandle c);
// Makes a pop-up control show `menu` (kept by the caller); with anyItem
// every item can be chosen, whatever its enabled state.
void kitSetPopupMenu(ControlHandle c, MenuHandle menu, Boolean anyItem);

inline int16_t GetControlValue(ControlHandle c) { return GetCtlValue(c); }
inline void SetControlValue(ControlHandle c, int16_t v) { SetCtlValue(c, v); }
inline int16_t GetControlMinimum(ControlHandle c) { return GetCtlMin(c); }
inline void SetControlMinimum(ControlHandle c, int16_t v) { SetCtlMin(c, v); }
inline int16_t GetControlMaximum(ControlHandle c) { return GetCtlMax(c); }
inline void SetControlMaximum(ControlHandle c, int16_t v) { SetCtlMax(c, v); }
inline void SetControlTitle(ControlHandle c, ConstStr255Param t) { SetCTitle(c, t); }
inline void GetControlTitle(ControlHandle c, Str255 t) { GetCTitle(c, t); }
inline void SetControlReference(ControlHandle c, intptr_t d) { SetCRefCon(c, d); }
inline intptr_t GetControlReference(ControlHandle c) { return GetCRefCon(c); }
inline void SetControlAction(ControlHandle c, ControlActionProcPtr a) { SetCtlAction(c, a); }
inline ControlActionProcPtr GetControlAction(ControlHandle c) { return GetCtlAction(c); }

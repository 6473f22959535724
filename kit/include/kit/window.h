// Window Manager: the window list with its layers, window parts, dragging
// and growing, titles, and update regions.
//
// Every window is a colour port with its own pixel buffer (its content);
// the frame and title bar are the kit's to draw when the screen is shown.
// The list runs front to back: floating windows (palettes) always lie above
// document windows, and selecting a document never lifts it over them.
// Window definitions are procedures the program registers for a WDEF id
// (kitRegisterWDEF), never code read from resources.
#pragma once
#include "kit/quickdraw.h"

struct ControlRecord;
typedef ControlRecord **ControlHandle;

struct WindowRecord {
    CGrafPort port;
    int16_t windowKind;
    Boolean visible;
    Boolean hilited;
    Boolean goAwayFlag;
    Boolean spareFlag;    // has a zoom box
    RgnHandle strucRgn;   // global
    RgnHandle contRgn;    // global
    RgnHandle updateRgn;  // global
    Handle windowDefProc;
    Handle dataHandle;  // WStateData for zoomable windows
    StringHandle titleHandle;
    int16_t titleWidth;
    ControlHandle controlList;
    WindowRecord *nextWindow;
    PicHandle windowPic;
    intptr_t refCon;
    // the kit's own
    int16_t kitProcID;
    Boolean kitFloating;
    Boolean kitOwnsStorage;
};
typedef WindowRecord CWindowRecord;
typedef WindowRecord *WindowPeek;
typedef WindowRecord *CWindowPeek;
typedef GrafPtr WindowPtr;
typedef CGrafPtr CWindowPtr;
typedef WindowPtr WindowRef;

struct WStateData {
    Rect userState;
    Rect stdState;
};

enum {
    documentProc = 0,
    dBoxProc = 1,
    plainDBox = 2,
    altDBoxProc = 3,
    noGrowDocProc = 4,
    movableDBoxProc = 5,
    zoomDocProc = 8,
    zoomNoGrow = 12,
    rDocProc = 16,
};
enum { dialogKind = 2, userKind = 8 };
enum {
    inDesk = 0,
    inMenuBar = 1,
    inSysWindow = 2,
    inContent = 3,
    inDrag = 4,
    inGrow = 5,
    inGoAway = 6,
    inZoomIn = 7,
    inZoomOut = 8,
};
// WDEF messages and hit results.
enum { wDraw = 0, wHit = 1, wCalcRgns = 2, wNew = 3, wDispose = 4, wGrow = 5, wDrawGIcon = 6 };
enum { wNoHit = 0, wInContent = 1, wInDrag = 2, wInGrow = 3, wInGoAway = 4, wInZoomIn = 5, wInZoomOut = 6 };
enum { kitTitleBarHeight = 19, kitMenuBarHeight = 20 };

typedef int32_t (*WindowDefProcPtr)(int16_t varCode, WindowPtr theWindow, int16_t message, intptr_t param);
// Registers the definition procedure of WDEF `id` (procID / 16); nil withdraws.
void kitRegisterWDEF(int16_t id, WindowDefProcPtr proc);
// A definition procedure of any kind, as the host registers code resources
// (ASI_CodeResource): 'WDEF', 'MDEF', 'LDEF' or 'CDEF' and its id; off
// withdraws it. Other types are ignored.
void kitRegisterCodeResource(int16_t on, ResType type, int16_t id, ProcPtr proc);

// Makes a window float above the documents (palettes) or not.
void kitSetWindowFloating(WindowPtr w, Boolean floating);

void InitWindows(void);
WindowPtr NewWindow(void *wStorage, const Rect *boundsRect, ConstStr255Param title, Boolean visible, int16_t procID,
                    WindowPtr behind, Boolean goAwayFlag, intptr_t refCon);
WindowPtr NewCWindow(void *wStorage, const Rect *boundsRect, ConstStr255Param title, Boolean visible, int16_t procID,
                     WindowPtr behind, Boolean goAwayFlag, intptr_t refCon);
// From a WIND resource: bounds, procID, visible, goAway, refCon, title.
WindowPtr GetNewWindow(int16_t windowID, void *wStorage, WindowPtr behind);
WindowPtr GetNewCWindow(int16_t windowID, void *wStorage, WindowPtr behind);
void CloseWindo(WindowPtr w);
void DisposeWindow(WindowPtr w);
inline void CloseWindow(WindowPtr w) { CloseWindo(w); }

void ShowWindo(WindowPtr w);
inline void ShowWindow(WindowPtr w) { ShowWindo(w); }
void HideWindow(WindowPtr w);
void ShowHide(WindowPtr w, Boolean showFlag);
void SelectWindow(WindowPtr w);
void BringToFront(WindowPtr w);
void SendBehind(WindowPtr w, WindowPtr behindWindow);
void HiliteWindow(WindowPtr w, Boolean fHilite);
WindowPtr FrontWindow(void);
WindowPtr kitWindowList(void);  // head of the list, front first

void MoveWindo(WindowPtr w, int16_t hGlobal, int16_t vGlobal, Boolean front);
inline void MoveWindow(WindowPtr w, int16_t h, int16_t v, Boolean front) { MoveWindo(w, h, v, front); }
void SizeWindow(WindowPtr w, int16_t width, int16_t height, Boolean fUpdate);
void ZoomWindow(WindowPtr w, int16_t partCode, Boolean front);
int16_t FindWindo(Point thePoint, WindowPtr *whichWindow);
inline int16_t FindWindow(Point p, WindowPtr *w) { return FindWindo(p, w); }
void DragWindow(WindowPtr w, Point startPt, const Rect *boundsRect);
int32_t GrowWindow(WindowPtr w, Point startPt, const Rect *sizeRect);
Boolean TrackGoAway(WindowPtr w, Point thePt);
Boolean TrackBox(WindowPtr w, Point thePt, int16_t partCode);
void DrawGrowIcon(WindowPtr w);

void SetWTitle(WindowPtr w, ConstStr255Param title);
void GetWTitle(WindowPtr w, Str255 title);
void SetWRefCon(WindowPtr w, intptr_t data);
intptr_t GetWRefCon(WindowPtr w);
void SetWindowKind(WindowPtr w, int16_t kind);
int16_t GetWindowKind(WindowPtr w);

void InvalRect(const Rect *badRect);
void InvalRgn(RgnHandle badRgn);
void ValidRect(const Rect *goodRect);
void ValidRgn(RgnHandle goodRgn);
void BeginUpdate(WindowPtr w);
void EndUpdate(WindowPtr w);
void CalcVisBehind(WindowPtr startWindow, RgnHandle clobberedRgn);
void PaintOne(WindowPtr w, RgnHandle clobberedRgn);
RgnHandle GetGrayRgn(void);
int16_t GetMBarHeight(void);

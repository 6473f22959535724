// Direct window drawing. See windraw.h. The clip saved and restored is the
// window's own: the content clip must not outlive the drawing, and the
// previous port's clip is never touched.
#include "display/windraw.h"

#include "display/color.h"
#include "display/draw.h"
#include "display/dspnode.h"
#include "shell/scwind.h"
#include "shell/winobj.h"

Boolean dspBeginWindowDraw(WinObject *o, WindowPtr *window, GrafPtr *previous, RgnHandle *savedClip) {
    *savedClip = nullptr;
    GetPort(previous);
    if (!o || !o->window) return 0;
    WindowPtr w = o->window;
    *previous = drawSetPort(w);
    if (window) *window = w;
    RgnHandle clip = NewRgn();
    if (clip) GetClip(clip);
    *savedClip = clip;
    Boolean black = dspBlackBack != 0;
    if (black) clrSetBlackBack();
    ClipRect(winContentRect(o));
    return black;
}

void dspEndWindowDraw(Boolean black, GrafPtr previous, RgnHandle savedClip) {
    clrSetForeDefault();
    if (black) {
        clrSetWhiteBack();
        clrRestoreBack();
    }
    if (savedClip) {
        SetClip(savedClip);
        DisposeRgn(savedClip);
    }
    if (previous) SetPort(previous);
}

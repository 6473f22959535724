// Drawing into a report window outside its update: a row-state listener or
// a platform's live redraw makes the window current, clipped to its content
// and in the report's background, then puts everything back.
#pragma once
#include "kit/quickdraw.h"
#include "kit/window.h"

struct WinObject;

// The black flag: whether the window draws white on black. window (when
// not null) receives the window.
Boolean dspBeginWindowDraw(WinObject *o, WindowPtr *window, GrafPtr *previous, RgnHandle *savedClip);
void dspEndWindowDraw(Boolean black, GrafPtr previous, RgnHandle savedClip);

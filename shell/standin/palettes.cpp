// Stand-in for the floating palettes and window layering: there are no
// palettes yet, so layering reduces to the kit's window order; the layer
// flags and slots are kept so that the loop's protocol runs.
#include "kit/window.h"
#include "shell/standin/standin.h"

// Keeps layer flags, window slots, a hide depth and the current tool in memory while no palette is
// ever shown. Setters and getters share this state, so what the shell stores it reads back, and
// selecting, hiding and finding the front window go straight to the kit. Some calls are added to
// the trace.
static uint16_t gFlags;
static WindowPtr gSlots[32];
static int32_t gHideDepth;
static int16_t gTool = 1;

Boolean palCreate(void) {
    standinTraceAdd("palCreate");
    // The controls can make this fail, which lets a caller's failure path be run.
    return !standinControls()->failPalettes;
}
void palScanLayers(void) { standinTraceAdd("palScanLayers"); }
void palSelectWindow(WindowPtr w) {
    if (w) SelectWindow(w);
}
void palRefreshEnabled(void) {}
Boolean palTestFlag(uint16_t flag) { return (gFlags & flag) != 0; }
void palSetFlag(uint16_t flag) { gFlags |= flag; }
// The complement is computed as an int, so it is cast back to 16 bits before the mask.
void palClearFlag(uint16_t flag) { gFlags &= (uint16_t)~flag; }
// Slots outside 0 to 31 read as null. winNewScrolling asks for slot 40, so here it gets no layer
// window and puts the new window in front.
WindowPtr palLayerWindow(int16_t slot) { return slot >= 0 && slot < 32 ? gSlots[slot] : nullptr; }
void palSetLayerWindow(int16_t slot, WindowPtr w) {
    if (slot >= 0 && slot < 32) gSlots[slot] = w;
}
Boolean palIsFrontDocument(WindowPtr w) { return w && w == FrontWindow(); }
Boolean palIsPalette(WindowPtr) { return 0; }
void palClearOtherHighlights(WindowPtr) {}
void palAfterDrag(EventRecord *, WindowPtr) {}
void palHide(WindowPtr w) {
    if (w) HideWindow(w);
}
void palDrawContents(WindowPtr) {}
void palTrackClick(WindowPtr, Point) {}
void palHiliteLayers(Boolean) {}
// Counts nested hides; palShowAll takes one off again.
void palHideAll(void) { gHideDepth++; }
void palShowAll(void) { gHideDepth--; }
void palResizeColors(void) {}
void palDisposeAll(void) { standinTraceAdd("palDisposeAll"); }
Boolean palShownFlag(void) { return 0; }
Boolean palAnyShowing(void) { return 0; }
void palToggle(int16_t) {}
void palShow(int16_t) {}
void palSelectAfterClose(WindowPtr) {}
void palSelectTool(int16_t tool) { gTool = tool; }
int16_t palCurrentTool(void) { return gTool; }
Boolean palIsVisible(int16_t) { return 0; }
void palInstallMenuProc(MenuHandle, int16_t proc) {
    static const char *names[4] = {"palInstallMenuProc 0", "palInstallMenuProc 1", "palInstallMenuProc 2",
                                   "palInstallMenuProc 3"};
    if (proc >= 0 && proc < 4) standinTraceAdd(names[proc]);
}
WindowPtr palFirstPalette(void) { return nullptr; }
WindowPtr palLastPalette(void) { return nullptr; }

// The front document window: the frontmost visible window (no palettes).
WindowPtr winFrontDocument(void) {
    // The window list runs from front to back, so the first visible entry is the answer; null
    // means none is visible.
    for (WindowPtr w = kitWindowList(); w; w = (WindowPtr)((WindowPeek)w)->nextWindow)
        if (((WindowPeek)w)->visible) return w;
    return nullptr;
}

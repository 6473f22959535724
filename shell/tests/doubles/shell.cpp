// Test double for the shell's modules not built yet (palettes, report
// documents, text windows, the debug console, printing, preferences dialog,
// launcher): the least behaviour each call needs, with the calls recorded.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "kit/window.h"
#include "shell/services.h"
#include "shell/tests/doubles/doubles.h"
#include "shell/winobj.h"

// Answers the palette calls without any palette window: lookups return null, state queries say no,
// and many of the other calls do nothing. Some calls leave their name in the shared trace, and
// palCreate takes its answer from the shared controls. The two statics are not touched by
// standinResetControls, so a tool picked in one test is still the current one in the next.
static int32_t gHideDepth;
static int16_t gTool = 1;

Boolean palCreate(void) {
    standinTraceAdd("palCreate");
    // The call is traced even when a test has set failPalettes to make it fail.
    return !standinControls()->failPalettes;
}
void palScanLayers(void) { standinTraceAdd("palScanLayers"); }
void palSelectWindow(WindowPtr w) {
    if (w) SelectWindow(w);
}
void palRefreshEnabled(void) {}
Boolean palIsPalette(WindowPtr) { return 0; }
void palClearOtherHighlights(WindowPtr) {}
void palAfterDrag(EventRecord *, WindowPtr) {}
void palHide(WindowPtr w) {
    if (w) HideWindow(w);
}
void palDrawContents(WindowPtr) {}
void palTrackClick(WindowPtr, Point) {}
void palHiliteLayers(Boolean) {}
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
    // The range check guards the array index: 3 is traced by name, while 4 or -1 leaves no entry.
    if (proc >= 0 && proc < 4) standinTraceAdd(names[proc]);
}
WindowPtr palFirstPalette(void) { return nullptr; }
WindowPtr palLastPalette(void) { return nullptr; }

void palResetMenuHelpItem(void) {}

// The design window's services that the engine and the generators call:
// the clock for the search's time limit and the design text windows.
#include "doe/search.h"
#include "doe/window.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/os.h"
#include "shell/services.h"

UInt32 doeTickCount(void) { return TickCount(); }

Handle doeTextWindowOpen(ConstStr255Param title) { return logOpenTextWindow(title); }

void doeTextWindowLine(Handle window, ConstStr255Param line) {
    if (!window) return;
    logAppendPString(window, line);
    logAppendChar(window, 13);
}

void doeTextWindowDone(void) {}

// The design preferences: three flags, stored as 'DOEP' 1.
static uint8_t doePrefFlags[3] = {0, 0, 0};

int32_t doePrefs(int32_t code) {
    if (code == -1) {
        Handle h = GetResource(kitFourCC("DOEP"), 1);
        if (h && GetHandleSize(h) >= 3)
            for (int32_t i = 0; i < 3; i++) doePrefFlags[i] = (uint8_t)((*h)[i] != 0);
        if (h) ReleaseResource(h);
        return 0;
    }
    if (code >= 1 && code <= 3) return doePrefFlags[code - 1];
    return 0;
}

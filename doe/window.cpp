// The design window's services that the engine and the generators call:
// the clock for the search's time limit and the design text windows.
#include "doe/search.h"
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

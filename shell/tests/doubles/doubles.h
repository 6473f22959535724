// The shell tests' doubles of the modules the shell calls that are not
// built yet: their record of calls, the answers the tests set, and a data
// table window to open. The declarations come from the owners' headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/services.h"
#include "formula/services.h"
#include "foundation/services.h"
#include "host/services.h"
#include "io/services.h"
#include "kit/system.h"
#include "shell/services.h"
#include "table/services.h"
#include "tables/services.h"

struct WinObject;
struct SmdTable;

std::vector<std::string> &standinTrace(void);
void standinTraceClear(void);
void standinTraceAdd(const char *name);
// What the doubles answer.
struct StandinControls {
    Boolean failSpreadsheet;
    Boolean mdiMaximized;
    Boolean mainIconic;
    Boolean pendingFiles;
    int16_t screenDepth;
    int16_t clientWidth, clientHeight;  // the MDI client area
    int16_t clientH, clientV;           // its origin on the screen
    int16_t restoredWidth, restoredHeight;  // a maximised window's content when restored
    int16_t frameWidth, frameHeight, captionHeight, captionButtonWidth;
    int32_t lastCloseMode;       // the mode the last data table close slot got
    int32_t tableCloseAnswer;    // what that slot answers (1 closes)
    void (*onModuleInit)(void);  // run by the spreadsheet module's start-up
};
StandinControls *standinControls(void);
// Whether the last clock keys written started the status-bar clock.
int16_t standinClockRunning(void);
// The last text style written to the settings, and how many were.
struct StandinFontPref {
    int16_t kind, font, size, face;
    int32_t calls;
};
const StandinFontPref *standinLastFontPref(void);
// The size iniReadFontPref gives a style from now on (0: its usual size).
void standinSetFontSize(int16_t style, int16_t size);
void standinResetControls(void);

// A data table window for the tests: a scrolling window of kind 1 on t.
WinObject *standinOpenTableWindow(SmdTable *t, ConstStr255Param title);

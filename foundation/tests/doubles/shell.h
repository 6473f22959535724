// Test controls of the shell double: the debug switches, the preference
// bits and the text written to the debugging console.
#pragma once
#include <string>

#include "kit/types.h"

void standinSetShred(Boolean on);
void standinSetTrace(Boolean on);
void standinSetPrefBits(uint16_t bits);
// Everything appDebugPrintf wrote since the last clear.
const std::string &standinConsoleText(void);
void standinClearConsole(void);
int32_t standinPaletteHideDepth(void);
// Update events handed to document windows.
int32_t standinWindowUpdates(void);
// Text windows: the text appended so far, windows made, refusing to make
// them, and closing the current one (its owner procedure runs).
const std::string &standinTextWindowText(void);
int32_t standinTextWindowCount(void);
void standinRefuseTextWindows(Boolean on);
void standinCloseTextWindow(void);

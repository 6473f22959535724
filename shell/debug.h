// The debug console and switches: a text window collecting trace output,
// five switches that other code tests before tracing or shredding freed
// memory, the display option byte, and the debug menu's commands.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct WinObject;

enum { debugMenuId = 26777 };

void appDebugCommand(int16_t item, WinObject *o);
void appDebugPrintf(const char *format, ...);
void appDebugConsole(void);
// The console's text window record (null while closed).
Handle appDebugConsoleRecord(void);
Boolean appTraceOn(void);
Boolean appTraceRowsOn(void);
Boolean appTraceEventsOn(void);
Boolean appTraceMemoryOn(void);
Boolean appShredFreedOn(void);
uint8_t appDebugOptions(void);
void menuToggleDebug(void);
void menuCheckItemAt(int16_t item, Boolean on);
// Puts the switches and the option byte back to their start-up values.
void appDebugReset(void);

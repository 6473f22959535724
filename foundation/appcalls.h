// Calls the foundation makes into the application shell (debug console and
// switches, general preference bits, floating palettes, text windows) and
// into the data table (column names). The program's final link takes them
// from shell/ and table/; tests below the shell link foundation/standin for
// the shell's part (a test that writes column names supplies smdVarName).
#pragma once
#include <cstdint>

#include "kit/types.h"

void appDebugPrintf(const char *format, ...);
Boolean appTraceOn(void);
Boolean appShredFreedOn(void);
int16_t prefFlagBit1(void);
void palHideAll(void);
void palShowAll(void);
void winRefreshFront(void);

// Text windows of the shell: a new window (owner procedure and variable,
// ask-to-save and read-only flags) and appending a Pascal string to it.
typedef void *(*LogOwnerProc)(void *ownerVariable);
Handle logNewTextWindow(ConstStr255Param title, LogOwnerProc owner, void *ownerVariable, Boolean askToSave,
                        Boolean readOnly);
void logAppendPString(Handle record, ConstStr255Param s);
// Clears the pointer variable at the address; returns the address.
void *appClearWord(void *address);

// The data table's column name (a Pascal string).
struct SmdVar;
unsigned char *smdVarName(SmdVar *v);

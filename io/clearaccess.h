// The link to the outside query tool: run a saved query script through the
// tool's link library and import its result, a TAB-delimited text file the
// tool writes into the temporary folder, as a new data table; or open the
// tool's editor, or the tool itself.
#pragma once
#include <cstdint>

#include "kit/file.h"

enum : int16_t { claRunQuery = 1, claOpenEditor = 2, claLaunchTool = 3 };

// The File menu's entry; path is the query script or null (asked for).
void clearAccessImport(int16_t command, const char *path);
void clearAccessCommand(int16_t command, const char *path);
// Creates the next free "CLEARn.IMP" in the temporary folder; 0 or the
// creation error.
OSErr clearAccessMakeTempFile(FSSpec *spec);
void clearAccessOpenResult(const FSSpec *spec);
void clearAccessAlert(const char *first, const char *second);
// Starts the result file names at CLEAR1.IMP again (for tests).
void clearAccessResetCounter(void);

// The data table's open routine the result goes to, installed at start-up
// (the spreadsheet windows are above this subsystem).
struct FileSpecRec;
struct SmdTable;
typedef SmdTable *(*ClearAccessOpenProc)(FileSpecRec *rec, int16_t refNum, int32_t showDefault, const int32_t *subset);
void clearAccessSetOpener(ClearAccessOpenProc open);

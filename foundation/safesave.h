// Safe save: the user's file is only ever replaced by a complete new one.
//
// The new contents go into a temporary file created exclusively in the
// target's own folder (never a shared one, so no one can plant a file for
// us to write or exchange); it is written in full and flushed, then swapped
// in one step for the old file, or renamed into place when there was none.
// Any failure on the way (disk full, a write or flush error, a cancel)
// deletes the temporary file and leaves the old one byte for byte.
//
// Every writer that replaces a user's file goes this way:
//     int16_t ref = fileSafeSaveBegin(table);
//     if (ref) ok = fileSafeSaveEnd(table, ref, writeEverything(ref) == 0);
// Write from the start of the reference (with the in-place bit 0x0080 it
// holds a copy of the old file to update). Nothing counts as saved (the
// modified mark stays) until fileSafeSaveEnd answers true.
#pragma once
#include "kit/types.h"

struct FileSpecRec;
struct SmdTable;

// The open temporary file for the table's file (asking for a file first
// when the table has none), or 0 after the file-error alert.
int16_t fileSafeSaveBegin(SmdTable *table);
// What asks for a file when a table has none (the Save dialog of the file
// selection, installed at start-up); none installed: no file, no save.
typedef Boolean (*FileSaveChooser)(SmdTable *table);
void fileSafeSaveSetChooser(FileSaveChooser choose);
// Closes the temporary file and, when success is true, puts it in the old
// file's place. True only when the new file is in place; every failure
// but the writer's own has shown the file-error alert.
Boolean fileSafeSaveEnd(SmdTable *table, int16_t refNum, Boolean success);
// The same for any file the caller names (its folder, leaf and in-place
// bit), created with the given codes: what saves documents other than
// tables (the journal) goes this way.
int16_t fileSafeSaveBeginSpec(FileSpecRec *spec, OSType creator, OSType type);
Boolean fileSafeSaveEndSpec(FileSpecRec *spec, int16_t refNum, Boolean success);
// Creates a temporary file named from the template (string list 128, item
// 4, "^I" a number) in the folder of *volumeInOut (a volume or working
// directory); its name in nameOut. The last Create's answer.
OSErr fileCreateTemp(StringPtr nameOut, int16_t *volumeInOut, OSType creator, OSType type);

// What the design families' modeless dialogs share: reading counts, the
// tabbed list of catalogue entries, trimming a typed Return, the record
// behind a window.
#pragma once
#include <cstdint>

#include "kit/dialog.h"
#include "kit/list.h"

struct WinObject;

// An integer field; the value given for text that is not an integer.
int32_t doeReadInteger(DialogPtr d, int16_t item, int32_t bad);
// Removes a trailing carriage return, line feed or Enter and selects the text.
void doeTrimReturn(DialogPtr d, int16_t item);
ListHandle doeListNew(DialogPtr d, int16_t item, const int16_t *tabStops);
void doeListAdd(ListHandle l, ConstStr255Param line);
int32_t doeListSelected(ListHandle l);
void doeListClear(ListHandle l);
void doeListDraw(DialogPtr d, int16_t item, ListHandle l);
// The dialog's record (its refCon), null when none.
void *doeDialogRecord(WindowPtr d);

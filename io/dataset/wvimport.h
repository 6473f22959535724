// The data-set import glue: one data set open at a time for the data
// table's import, the reader's password dialog and its error box. The
// open, description, row and close calls are declared in io/services.h.
#pragma once
#include "io/dataset/wvreader.h"
#include "kit/types.h"

// The stop alert with the reader's message and the failed call's name.
int16_t wvErrorBox(const char *message, ConstStr255Param who);
// The password callback: 0, 10128 cancelled, 10192 no dialog.
int32_t wvPasswordDialog(WvPasswordRequest *request);

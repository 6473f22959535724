// Text export options: how fields and lines end and how column labels are
// written when a table is saved as text. Kept in memory for the text writer
// and in the export preferences record; dialog 4002 edits them.
#pragma once
#include <cstdint>

#include "kit/types.h"

int16_t fileExportOptionsDialog(void);
void fileExportOptionsApply(void);
void fileExportOptionsGet(unsigned char *field, unsigned char *line, int16_t *label);
void fileExportOptionsSet(ConstStr255Param field, ConstStr255Param line, int16_t label);

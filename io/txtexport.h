// The table writer for foreign formats: delimited text (plain, with a
// line of column names, or with the description header), an HTML table,
// or a transport file.
#pragma once
#include "table/smdata.h"

// 0, or the file-system error of a failed write; with the transport bit
// the transport exporter's result.
int32_t txtExpWriteTable(SmdTable *t, ConstStr255Param name, uint16_t kind, int16_t refNum);
// The column names joined by the field delimiter, then the line end.
int32_t txtExpWriteHeadings(SmdTable *t, int16_t refNum, unsigned char *buffer);

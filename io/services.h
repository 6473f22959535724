// Services of the import and export subsystem: the row writer the
// importers fill tables with, delimited text in and out with its
// preferences and description header, transport files and FCS files. The
// data table's open dispatch and Save As, the shell's quit and the host's
// dialogs call in through this header.
#pragma once
#include "io/clearaccess.h"
#include "io/dataset/wvimport.h"
#include "io/fcs.h"
#include "io/obsio.h"
#include "io/rtf.h"
#include "io/textprefs.h"
#include "io/txtdesc.h"
#include "io/txtexport.h"
#include "io/txtimport.h"
#include "io/xptexport.h"
#include "io/xptformat.h"
#include "io/xptimport.h"
#include "io/xtnd.h"

// The data-set import: open (0, -128 password refused, -50 any other
// failure, reported unless quiet and the file is no data set), then the
// set's and each column's description and the rows, then close.
int16_t wvImpOpen(FileSpecRec *rec, int16_t quiet);
int16_t wvImpClose(void);
void wvReadDataSetInfo(unsigned char *name, unsigned char *label, int32_t *obsCount, int16_t *varCount);
// A 40-byte column header laid out like the native file's (big-endian) and
// the variable's label; 0, or -50 for an index outside the variables.
int32_t wvReadColumnInfo(int32_t index, uint8_t *header, unsigned char *label);
// The next observation: each value stored at its variable's pointer, which
// then moves on by one cell. 0, or -50.
int32_t wvReadRow(uint8_t **cells);


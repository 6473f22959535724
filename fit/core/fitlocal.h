// What the model fitting core's modules share among themselves.
#pragma once
#include "fit/core/services.h"

// The fit's own message list; its items keep the numbers of the shared
// messages they stand for.
enum : int16_t { fitMsgList = 24041, fitLabelList = 24003 };
enum : int16_t {
    fitMsgNoMemory = 1,
    fitMsgFailed = 7,
    fitMsgNoWeight = 16,
    fitMsgTooLarge = 17,
    fitMsgTooSmall = 18,
    fitMsgNoTable = 22,
    fitMsgYInEffect = 23,
    fitMsgContinuousNesting = 25,
    fitMsgDuplicate = 26,
    fitMsgHierarchy = 27
};

double fitCellValue(StatVar *v, int32_t row);
unsigned char *fitNamesAdd(FitModelInfo *model, const unsigned char *text);
// Codes an effect's parameter block from its columns' levels and the product of
// its continuous values; -1 when a level is absent from its nesting cell.
int32_t fitCodeBlock(const MdlEffect *e, const int16_t *levels, double product, double *x);
// Codes a design vector from a table row (row >= 0) or from settings.
int32_t fitCodeDesign(FitModelInfo *model, double *x, int32_t row, const double *values, const int16_t *levels);
// A pass over the table's rows coding the model's n design values each, as
// svFitLoad does, but reading the columns a block of rows at a time where
// the model allows. Rows go in increasing order; Load gives 1 for a usable
// row, else 0. New gives null when memory is short.
struct FitRowReader;
FitRowReader *fitRowReaderNew(FitModelInfo *model, int32_t n, int32_t nRows);
int32_t fitRowReaderLoad(FitRowReader *p, int32_t row, double *x);
void fitRowReaderFree(FitRowReader **p);

// Table leaves: TableLEAF, a cross table whose cells hold one line per
// shown statistic with margins and totals, and MtxLEAF, a matrix in one of
// four storage layouts whose title works as a button that hides it. Both
// write themselves as tab-separated lines.
#pragma once
#include "display/dspnode.h"

struct DspTableLeaf {
    DspNode hdr;
    int32_t rows, columns, stats;
    int32_t shown, withColMargins, withRowMargins;
    const unsigned char *rowTitle;
    const unsigned char *colTitle;
    const unsigned char *const *rowLabels;
    const char *const *colLabels;  // zero-terminated
    const unsigned char *const *statNames;
    const int32_t *decimals;
    const double *const *cells;
    const double *const *rowMargins;
    const double *const *colMargins;
    const double *const *totals;
    const uint8_t *shownFlags;
    int32_t labelWidth, cellWidth;
};

struct DspMtxLeaf {
    DspNode hdr;
    int32_t rows, columns;
    int32_t storage;  // 's', 'r', 'c' or 'u'
    const double *values;
    int16_t width, decimals;
    const unsigned char *title;
    const unsigned char *const *rowLabels;
    const unsigned char *const *colLabels;
    uint8_t autoDecimals;
    int32_t labelWidth, titleWidth;
    int32_t *colWidth;
    int32_t open;
};

DspNode *dspNewTableLeaf(int32_t R, int32_t C, int32_t S, const unsigned char *const *rowLabels,
                         const char *const *colLabels, const unsigned char *const *statNames, const int32_t *decimals,
                         const double *const *cells, const double *const *rowMargins, const double *const *colMargins,
                         const double *const *totals, const unsigned char *rowTitle, const unsigned char *colTitle,
                         const uint8_t *shownFlags, uint16_t helpId);
DspNode *dspNewMtxLeaf(int32_t n, int32_t m, int32_t code, const double *values, int16_t width, int16_t decimals,
                       const unsigned char *title, const unsigned char *const *rowLabels,
                       const unsigned char *const *colLabels, uint16_t helpId);
int32_t dspMtxSetOpen(DspNode *leaf, int32_t v);
double dspMtxElement(const double *values, int32_t i, int32_t j, int32_t n, int32_t m, int32_t code);
void dspTablePutNumber(double value, int32_t decimals);
Boolean dspIsMtxLeaf(const DspNode *node);
Boolean dspIsTableLeaf(const DspNode *node);

// The factor list all design generators share: names, kinds and the values
// that the coded levels -1 and +1 stand for; columns and cells written from
// coded levels.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct SmdTable;
struct SmdVar;

enum : int32_t { doeMaxFactors = 31, doeContinuous = 1, doeCategorical = 2, doeNominalFlag = 0x1000 };

struct DoeFactorFields {
    unsigned char names[doeMaxFactors][32];
    int32_t kinds[doeMaxFactors];
    double lows[doeMaxFactors];
    double highs[doeMaxFactors];
    unsigned char lowLabels[doeMaxFactors][16];
    unsigned char highLabels[doeMaxFactors][16];
    int32_t categoricalIndex[doeMaxFactors];
    uint8_t alternate;
};

struct DoeFactorList {
    DoeFactorFields f;
    DoeFactorFields backup;
};

int32_t doeFactorsInit(void);
void doeFactorsDefaultNames(Boolean letters);
void doeFactorsDefaultRanges(Boolean kinds);
void doeFactorsSetAlternate(int32_t on);
const unsigned char *doeFactorName(int32_t i);
int32_t doeFactorKind(int32_t i);
DoeFactorList *doeFactorList(void);
void doeFactorRange(int32_t i, double *low, double *high);
SmdVar *doeFactorColumn(SmdTable *t, int32_t i);
void doeFactorSetLevel(SmdTable *t, SmdVar *v, int32_t i, int32_t row, int32_t level);
void doeFactorSetValue(SmdTable *t, SmdVar *v, int32_t i, int32_t row, double x, Boolean scale);
void doeFactorSetKind(int32_t i, int32_t kind, Boolean dialog);
void doeFactorsMakeContinuous(int32_t n);
// All continuous; a missing or reversed range becomes -1 .. +1.
void doeFactorsCheckRanges(int32_t n);
void doeFactorBounds(double **lows, double **highs);
// The modal factor dialog for the first n factors: 0 or 1 (the check box,
// in mixture mode the choice of linear constraints), -1 for Cancel.
int32_t doeFactorDialog(int32_t n, Boolean mixture);
// While the factor dialog is up and factor i is in its rows: the rows read
// back (before) or shown again (after a kind changes).
void doeFactorDialogSync(int32_t i, Boolean before);

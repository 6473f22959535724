// The factor list: one record for the program, made on first use.
#include "doe/factors.h"

#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Keeps the list of up to 31 factors and turns coded design levels into table columns and cells.
// It all rests on the record behind doeFactors, so doeFactorsInit must have returned 0 first;
// without it the routines that change the list do nothing, and lookups give an empty name or kind
// 0. A factor is continuous, with a numeric range, or categorical, with two labels, and
// doeFactorSetKind carries the values across when that changes. A column comes from
// doeFactorColumn and is then filled through doeFactorSetLevel or doeFactorSetValue.
static DoeFactorList *doeFactors = nullptr;
static const unsigned char doeEmpty[1] = {0};

int32_t doeFactorsInit(void) {
    if (doeFactors) return 0;
    doeFactors = (DoeFactorList *)MEMNewClear((int32_t)sizeof(DoeFactorList), PSTR("doeFactors"));
    if (!doeFactors) return 1;
    doeFactorsDefaultNames(0);
    doeFactorsDefaultRanges(1);
    return 0;
}

void doeFactorsDefaultNames(Boolean letters) {
    if (!doeFactors) return;
    for (int32_t i = 0; i < doeMaxFactors; i++) {
        unsigned char *n = doeFactors->f.names[i];
        if (letters) {
            // Factors 0 to 25 get A to Z, and 26 to 30 go on with a to e.
            n[0] = 1, n[1] = (unsigned char)(i < 26 ? 'A' + i : 'a' + i - 26);
        } else {
            n[0] = 1, n[1] = 'X';
            pstrAppendLong(n, i + 1);
        }
    }
}

void doeFactorsDefaultRanges(Boolean kinds) {
    if (!doeFactors) return;
    for (int32_t i = 0; i < doeMaxFactors; i++) {
        doeFactors->f.lows[i] = -1.0, doeFactors->f.highs[i] = 1.0;
        if (kinds) doeFactors->f.kinds[i] = doeContinuous;
    }
}

void doeFactorsSetAlternate(int32_t on) {
    if (doeFactors) doeFactors->f.alternate = (uint8_t)(on != 0);
}

const unsigned char *doeFactorName(int32_t i) {
    return doeFactors && i >= 0 && i < doeMaxFactors ? doeFactors->f.names[i] : doeEmpty;
}

int32_t doeFactorKind(int32_t i) { return doeFactors && i >= 0 && i < doeMaxFactors ? doeFactors->f.kinds[i] : 0; }

DoeFactorList *doeFactorList(void) { return doeFactors; }

void doeFactorRange(int32_t i, double *low, double *high) {
    if (doeFactorKind(i) == doeContinuous) {
        *low = doeFactors->f.lows[i], *high = doeFactors->f.highs[i];
    } else {
        *low = *high = numMissingValue();
    }
}

SmdVar *doeFactorColumn(SmdTable *t, int32_t i) {
    int32_t nominal = i & doeNominalFlag;
    // The flag travels in the index and must be cleared first, or the lookups would find it out of
    // range and give kind 0 and an empty name.
    i &= ~doeNominalFlag;
    bool categorical = doeFactorKind(i) == doeCategorical;
    SmdVar *v = smdVarNew(t, doeFactorName(i), 8, categorical ? smdCharacter : smdNumeric,
                          categorical || nominal ? 2 : 0, 0);
    if (v) smdAddVar(t, v, -1);
    return v;
}

void doeFactorSetLevel(SmdTable *t, SmdVar *v, int32_t i, int32_t row, int32_t level) {
    if (doeFactorKind(i) != doeCategorical) {
        double low = doeFactors ? doeFactors->f.lows[i] : -1, high = doeFactors ? doeFactors->f.highs[i] : 1;
        // A straight line through low at -1 and high at +1: with 10 and 20, level 0 gives (1 * 20
        // + 1 * 10) / 2 = 15.
        double x = ((level + 1) * high - (level - 1) * low) / 2;
        smdVarSetValue(t, v, row, &x);
        return;
    }
    // A categorical factor has no midpoint, so one bit of the row number picks a label for level
    // 0: with categoricalIndex 1, rows 0 and 1 get the low label, rows 2 and 3 the high one. With
    // alternate off the cell gets the text 0.
    if (level == 0 && doeFactors->f.alternate) level = (row >> doeFactors->f.categoricalIndex[i]) & 1 ? 1 : -1;
    Str255 text;
    if (level == -1)
        pstrCopy(doeFactors->f.lowLabels[i], text);
    else if (level == 1)
        pstrCopy(doeFactors->f.highLabels[i], text);
    else
        text[0] = 0, pstrAppendLong(text, level);
    smdVarSetCellFromText(t, v, text, row);
}

void doeFactorSetValue(SmdTable *t, SmdVar *v, int32_t i, int32_t row, double x, Boolean scale) {
    if (doeFactorKind(i) == doeCategorical) {
        Str255 text;
        // The exact comparison gives labels only to the coded ends; other values are written as
        // numbers.
        if (x == -1.0)
            pstrCopy(doeFactors->f.lowLabels[i], text);
        else if (x == 1.0)
            pstrCopy(doeFactors->f.highLabels[i], text);
        else
            numFormatDouble(text, x, 9, 99);
        smdVarSetCellFromText(t, v, text, row);
        return;
    }
    if (scale && doeFactors) x = ((x + 1) * doeFactors->f.highs[i] - (x - 1) * doeFactors->f.lows[i]) / 2;
    smdVarSetValue(t, v, row, &x);
}


static void doeLabelFrom(unsigned char *label, double x) {
    Str255 t;
    numFormatDouble(t, x, 7, 99);
    int32_t a = 1, b = t[0];
    while (a <= b && t[a] == ' ') a++;
    while (b >= a && t[b] == ' ') b--;
    // A label has 16 bytes, the first being its length, so at most 15 characters are kept.
    int32_t n = b - a + 1 > 15 ? 15 : b - a + 1;
    label[0] = (unsigned char)(n > 0 ? n : 0);
    for (int32_t j = 0; j < n; j++) label[j + 1] = t[a + j];
}

void doeFactorSetKind(int32_t i, int32_t kind, Boolean dialog) {
    if (!doeFactors || i < 0 || i >= doeMaxFactors || doeFactors->f.kinds[i] == kind) return;
    DoeFactorFields &f = doeFactors->f;
    if (dialog) doeFactorDialogSync(i, 1);
    if (kind == doeCategorical) {
        // The rows read back first, the labels are the numbers as shown.
        doeLabelFrom(f.lowLabels[i], f.lows[i]);
        doeLabelFrom(f.highLabels[i], f.highs[i]);
        f.kinds[i] = doeCategorical;
    } else {
        // A label that is not a number leaves this end missing, which doeFactorsCheckRanges can
        // repair.
        f.highs[i] = numFromText(f.highLabels[i] + 1, f.highLabels[i][0]);
        f.lows[i] = numFromText(f.lowLabels[i] + 1, f.lowLabels[i][0]);
        f.kinds[i] = doeContinuous;
    }
    if (dialog) doeFactorDialogSync(i, 0);
}

void doeFactorsMakeContinuous(int32_t n) {
    for (int32_t i = 0; i < n && i < doeMaxFactors; i++) doeFactorSetKind(i, doeContinuous, 0);
}

void doeFactorsCheckRanges(int32_t n) {
    if (!doeFactors) return;
    doeFactorsMakeContinuous(n);
    DoeFactorFields &f = doeFactors->f;
    for (int32_t i = 0; i < n && i < doeMaxFactors; i++) {
        if (numIsMissing(f.lows[i])) f.lows[i] = -1;
        if (numIsMissing(f.highs[i])) f.highs[i] = 1;
        // The negated test resets equal ends as well as reversed ones. A missing low with a high
        // of 5 gives -1 to 5, but with a high of -3 both ends go back to -1 and 1.
        if (!(f.highs[i] > f.lows[i])) f.lows[i] = -1, f.highs[i] = 1;
    }
}

// Hands out pointers into the list itself, so what a caller writes there changes the factors.
void doeFactorBounds(double **lows, double **highs) {
    *lows = doeFactors ? doeFactors->f.lows : nullptr;
    *highs = doeFactors ? doeFactors->f.highs : nullptr;
}

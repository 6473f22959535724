// Stored control limits: an ordinary table whose label column holds
// keywords and whose other columns are named like the process columns.
// Families write their limits into a new one and read them back at a later
// launch; every value read is checked by the family before it is used.
#include <cmath>
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include "numeric/ccconst.h"
#include "numeric/distcentral.h"
#include "numeric/normal.h"
#include "numeric/range.h"
#include "quality/control/shw.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Maps keywords to rows of a limits table in both directions, and works back from limits to alpha
// or K. A slot of -1 asks for a keyword and -2 leaves it out; saving numbers the -1 slots from 0
// and writes the keywords there, while reading fills -1 entries with the rows whose labels match.
// Both take the texts from one string list and replace the process columns by the limits table's
// columns, so values are then addressed by column and row. In the parameter array sigma is at 0,
// chart 1 starts at 4 and chart 2 at 7.
void shwKeywordSlots(int32_t *slots, int32_t *items, int32_t scalarCount, int32_t itemCount, const uint8_t *chartFlags) {
    int32_t k = 0;
    for (; k < scalarCount; k++) slots[k] = -1;
    for (int32_t i = 0; i < itemCount; i++) items[i] = 2 + i;
    if (!chartFlags) return;
    // chartFlags[0] is the number of charts and one flag byte follows for each. With scalarCount 4
    // and flags 1, 0 the slots 4 to 6 become -1 and 7 to 9 become -2, so the caller's array needs
    // scalarCount plus three entries a chart.
    for (int32_t c = 0; c < chartFlags[0]; c++)
        for (int32_t j = 0; j < 3; j++) slots[k++] = chartFlags[1 + c] ? -1 : -2;
}

void shwLoadKeywords(unsigned char (*slots)[32], const int32_t *items, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        Str255 s;
        GetIndString(s, 4009, int16_t(items[i]));
        // A slot holds 32 bytes, the length byte included, so longer texts are cut to 31
        // characters.
        if (s[0] > 31) s[0] = 31;
        memcpy(slots[i], s, size_t(s[0]) + 1);
    }
}

// Trailing blanks do not count, so a label padded with them still matches; a string of blanks has
// length 0.
static int32_t trimmedLength(const unsigned char *s) {
    int32_t n = s[0];
    while (n > 0 && s[n] == ' ') n--;
    return n;
}

static bool sameKeyword(const unsigned char *label, const unsigned char *key) {
    int32_t a = trimmedLength(label), b = trimmedLength(key);
    return a == b && memcmp(label + 1, key + 1, size_t(a)) == 0;
}

int32_t shwFindKeywordRows(SmdTable *limits, ShwRecord *r, SmdVar **columns, int32_t *rows, const int32_t *items,
                           int32_t count) {
    auto *keys = static_cast<unsigned char(*)[32]>(MEMNewAlert(count * 32, PSTR("shwUParmsLocKeywords")));
    if (!keys) return -1;
    int32_t code = 0;
    SmdVar *label = smdGetLabelVar(limits);
    if (!label) code = 1;
    if (!code) {
        int32_t found = 0;
        for (int32_t i = 0; i < r->processCount; i++) {
            SmdVar *v = columns[i] ? smdFindVarPadded(limits, smdVarName(columns[i])) : nullptr;
            if (v && smdVarType(v) != smdNumeric) v = nullptr;
            // A process column without a numeric namesake becomes null, which shwLimitsValue later
            // answers with a missing value; one match is enough to go on.
            columns[i] = v;
            found += v != nullptr;
        }
        if (!found) code = 2;
    }
    if (!code) {
        shwLoadKeywords(keys, items, count);
        const uint16_t *rs = smdGetRowStates(limits);
        int32_t placed = 0, n = smdGetRowCount(limits);
        for (int32_t row = 0; row < n && placed < count; row++) {
            // An excluded row is passed over, so a later row with the same keyword can take its
            // place.
            if (rs && (rs[row] & rsExcluded)) continue;
            Str255 text;
            smdCellText(limits, label, row, text, 0);
            for (int32_t k = 0; k < count; k++)
                if (rows[k] == -1 && sameKeyword(text, keys[k])) {
                    // The entry is no longer -1 after this, so the first row with a keyword wins
                    // and duplicates below it are ignored.
                    rows[k] = row;
                    placed++;
                    break;
                }
        }
        if (!placed) code = 6;
    }
    MEMFree(&keys);
    return code;
}

double shwLimitsValue(SmdTable *limits, SmdVar *column, int32_t row) {
    double v = numMissingValue();
    if (!limits || !column || row < 0 || row >= smdGetRowCount(limits)) return v;
    smdVarValue(limits, column, row, &v);
    return std::isfinite(v) ? v : numMissingValue();
}

static SmdVar *newColumn(SmdTable *t, ConstStr255Param name, int32_t width, int32_t type, int32_t model) {
    SmdVar *v = smdVarNew(t, name, width, type, model, 0);
    if (!v) return nullptr;
    if (smdAddVar(t, v, -1) < 0) {
        // Until smdAddVar accepts it the column has no table to dispose it, so it is freed here.
        smdVarDispose(v);
        return nullptr;
    }
    return v;
}

SmdTable *shwSaveLimits(ShwRecord *r, SmdVar **columns, int32_t *slots, const int32_t *items, int32_t count,
                        int32_t nameItem) {
    int32_t k = 0;
    for (int32_t i = 0; i < count; i++)
        if (slots[i] == -1) slots[i] = k++;
    SmdTable *t = smdNew(r->processCount + 1, k > 0 ? k : 1);
    auto *keys = t ? static_cast<unsigned char(*)[32]>(MEMNewAlert(count * 32, PSTR("shwUSaveAllocKeywords"))) : nullptr;
    if (!keys) {
        if (t) smdDispose(t);
        return nullptr;
    }
    shwLoadKeywords(keys, items, count);
    Str255 name, labelName;
    if (nameItem > 0) {
        GetIndString(labelName, 4009, int16_t(nameItem));
    } else {
        GetIndString(name, 4009, 35);
        pstrReplaceParam(name, PSTR("%"), smdGetNameC(r->table));
        smdRename(t, name);
        GetIndString(labelName, 4009, 34);
    }
    if (labelName[0] > 31) labelName[0] = 31;
    int32_t widest = 1;
    for (int32_t i = 0; i < count; i++)
        if (slots[i] >= 0 && keys[i][0] > widest) widest = keys[i][0];
    bool ok = true;
    SmdVar *label = newColumn(t, labelName, widest + 1, smdCharacter, 2);
    if (!label) ok = false;
    if (ok) smdSetLabelVar(t, label);
    ok = ok && smdAppendRows(t, k);
    for (int32_t i = 0; ok && i < r->processCount; i++) {
        SmdVar *v = newColumn(t, smdVarName(columns[i]), 8, smdNumeric, 0);
        if (!v) {
            ok = false;
            break;
        }
        unsigned char *notes = smdVarGetNotes(columns[i]);
        if (notes && notes[0]) smdVarSetNotes(t, v, notes);
        // From here the caller's entry names the new column, so limits can be written straight
        // into the saved table.
        columns[i] = v;
    }
    for (int32_t i = 0; ok && i < count; i++)
        if (slots[i] >= 0) smdVarSetCellText(t, label, slots[i], keys[i]);
    MEMFree(&keys);
    if (!ok) {
        smdDispose(t);
        return nullptr;
    }
    return t;
}

double shwLimitsAlpha(ShwRecord *r, const double *parms, int32_t n, int32_t chart) {
    double sigma = parms[0];
    if (chart == 1) {
        const double *p = parms + 4;
        // The negated test also turns away a NaN sigma, and a range needs at least two values.
        if (numIsMissing(p[0]) || !(sigma > 0) || n < 2) return numMissingValue();
        double one = 1, count = n, work[2];
        double w1 = p[1] / sigma, w2 = p[2] / sigma;
        double up = probNormalRange(1, w2, &one, &count, work);
        // A range is never negative, so a lower limit of zero or less adds no probability.
        double lo = w1 > 0 ? probNormalRange(1, w1, &one, &count, work) : 0;
        if (numIsMissing(up) || numIsMissing(lo)) return numMissingValue();
        return 1 - up + lo;
    }
    if (chart == 2) {
        const double *p = parms + 7;
        if (!(sigma > 0) || n < 2 || numIsMissing(p[1]) || numIsMissing(p[2])) return numMissingValue();
        double df = n - 1, w1 = p[1] / sigma, w2 = p[2] / sigma;
        return (1 - probChiSquare(df * w1 * w1, int32_t(df))) + probChiSquare(df * w2 * w2, int32_t(df));
    }
    // Both normal tails beyond K: kSigma 3 gives 2 * (1 - 0.99865) = 0.0027.
    return 2 * (1 - probNormal(r->kSigma));
}

double shwLimitsK(ShwRecord *r, const double *parms, int32_t n, int32_t chart) {
    double sigma = parms[0];
    if (chart == 1) {
        const double *p = parms + 4;
        double d3;
        if (probChartD3(n, &d3) != 0 || !(sigma > 0) || numIsMissing(p[0]) || numIsMissing(p[2])) return numMissingValue();
        // With n 5, d3 is about 0.864, so sigma 1, centre 2.326 and upper limit 4.918 give 2.592 /
        // 0.864 = 3.
        return (p[2] - p[0]) / (sigma * d3);
    }
    if (chart == 2) {
        const double *p = parms + 7;
        double c4;
        if (probChartC4(n, &c4) != 0 || !(sigma > 0) || numIsMissing(p[0]) || numIsMissing(p[2])) return numMissingValue();
        return (p[2] - p[0]) / (sigma * sqrt(1 - c4 * c4));
    }
    return quantileNormal(1 - r->alpha / 2);
}

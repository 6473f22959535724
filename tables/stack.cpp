// Tables > Stack: chosen columns collapsed into one data column with an ID
// column naming where each value came from; the other columns repeat.
#include <cstring>

#include "tables/services.h"
#include "formula/record.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"

// Builds a table with n rows for each source row: source row k fills rows k * n to k * n + n - 1,
// so with n = 3 row 1 becomes rows 3 to 5. Columns that are not stacked are duplicated first with
// repeated values, then the data and ID columns are added if they were given names. isStacked
// tells the two kinds apart, by column position when there are flags and by searching cols
// otherwise. One ok flag runs through the stages, and once it is false the partial table is
// disposed of.
static bool isStacked(SmdTable *t, SmdVar *v, SmdVar **cols, const int16_t *flags, int32_t n) {
    if (flags) return flags[smdVarIndex(t, v)] != 0;
    return smdPtrListHas(n, (void *const *)cols, v);
}

static SmdVar *appendNew(SmdTable *t, ConstStr255Param name, int32_t width, int32_t type, int32_t model,
                         int32_t format) {
    SmdVar *v = smdVarNew(t, name, width, type, model, format);
    if (v && smdAddVar(t, v, -1) < 0) {
        smdVarDispose(v);
        return nullptr;
    }
    return v;
}

SmdTable *smdStack(SmdTable *t, SmdVar **cols, const int16_t *flags, int32_t n, ConstStr255Param dataName,
                   ConstStr255Param idName, ConstStr255Param title) {
    if (!t || !cols || n <= 0) return nullptr;
    int32_t R = smdGetRowCount(t), C = smdGetColCount(t);
    int64_t total = (int64_t)R * n;
    // Bounds the row count so that a column of 8-byte cells has a byte size that fits in 32 bits.
    if (total > INT32_MAX / 8) {
        alertNoMemory();
        return nullptr;
    }
    SmdVar *first = cols[0];
    int32_t T = smdVarType(first), width = T == smdNumeric     ? 8
                                           : T == smdCharacter ? first->fieldWidth + 1
                                                               : first->cellWidth;
    int32_t L = 0;
    for (int32_t j = 0; j < n; j++) {
        // One data column holds one type, so a mixed choice is refused before anything is
        // allocated.
        if (smdVarType(cols[j]) != T) {
            alertIndString(15837, 9);
            return nullptr;
        }
        // The widest column decides: field widths 10 and 20 give 21, with one byte for the length.
        if (T == smdCharacter && cols[j]->fieldWidth + 1 > width) width = cols[j]->fieldWidth + 1;
        if (smdVarName(cols[j])[0] > L) L = smdVarName(cols[j])[0];
    }
    bool wantData = dataName && dataName[0], wantId = idName && idName[0];
    // With C = 5, n = 3 and both names given this is 5 - 3 + 1 + 1 = 4.
    int32_t colCount = C - n + wantData + wantId;
    SmdTable *r = smdNew(colCount > 0 ? colCount : 1, (int32_t)total);
    SmdVar **formulas = (SmdVar **)MEMNewClearAlert((C > 0 ? C : 1) * (int32_t)sizeof(SmdVar *), TAG("tempFlagsStack"));
    bool ok = r && formulas && smdAppendRows(r, (int32_t)total);
    uint8_t buf[256];
    for (int32_t c = 0; ok && c < C; c++) {
        SmdVar *v = smdGetVar(t, c);
        if (isStacked(t, v, cols, flags, n)) continue;
        SmdVar *d = smdVarDuplicate(t, v, r, false, false);
        if (!d) {
            ok = false;
            break;
        }
        if (exprRecordKind(smdVarFormula(v)) == exprKindExpr) formulas[c] = d;
        for (int32_t k = 0; k < R; k++) {
            smdVarDValue(t, v, k, buf);
            for (int32_t j = 0; j < n; j++) {
                uint8_t cell[256];
                // Each put gets its own copy, so buf stays as it was read for all n rows.
                memcpy(cell, buf, sizeof cell);
                smdVarPutRaw(r, d, k * n + j, cell);
            }
        }
    }
    if (ok && wantData) {
        int32_t format = T == smdCharacter ? 0 : smdVarFormat(first);
        Str31 name;
        pstrCopyMax(dataName, name, 31);
        SmdVar *d = appendNew(r, name, width, T, smdVarModelType(first), format);
        ok = d != nullptr;
        for (int32_t k = 0; ok && k < R; k++)
            for (int32_t j = 0; j < n; j++) {
                smdVarValue(t, cols[j], k, buf);
                smdVarSetValue(r, d, k * n + j, buf);
            }
    }
    if (ok && wantId) {
        Str31 name;
        pstrCopyMax(idName, name, 31);
        SmdVar *d = appendNew(r, name, L + 1, smdCharacter, 2, 0);
        ok = d != nullptr;
        for (int32_t k = 0; ok && k < R; k++)
            for (int32_t j = 0; j < n; j++) {
                Str255 s;
                pstrCopy(smdVarName(cols[j]), s);
                smdVarPutRaw(r, d, k * n + j, s);
            }
    }
    if (ok) {
        // Formulas come last, when the columns they may use exist in r. One that refers to a
        // stacked column is not copied, and its column keeps the plain values.
        for (int32_t c = 0; c < C; c++)
            if (formulas[c] && smdVarFormulaRefersTo(smdGetVar(t, c), cols, n) == -1)
                smdVarCopyFormula(t, smdGetVar(t, c), r, formulas[c]);
        smdSetModified(r, 1);
        if (title) smdSetName(r, title);
    } else if (r) {
        smdDispose(r);
        r = nullptr;
    }
    MEMFree(&formulas);
    return r;
}

// Tables > Concatenate: whole tables end to end, columns matched by name,
// cells converted where the tables disagree on a column's type, and the
// value lists of coded columns united.
#include <cstring>

#include "tables/services.h"
#include "formula/queue.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"

// Joins several tables into a new one, row after row, pairing columns by name. A first pass makes
// the result's columns and widens them where needed; then all rows are appended at once and each
// cell is decoded, converted to the result column's type and stored. Roles, optional formulas and
// united value lists follow, since they work on finished columns. The first table to hold a name
// settles that column's type, and a later clash of types only raises an alert at the end.
static int32_t intWidth(SmdVar *v) { return v->dataType == smdInteger ? v->cellWidth : 0; }

// Columns pass: 1 done, 0 failed; *conflict when data types disagree.
static int32_t concatColumns(SmdTable *r, SmdTable **tables, int32_t count, bool *conflict) {
    // Tables are taken in order, so the result has the first table's columns followed by names
    // that appear later: A, B with B, C gives A, B, C.
    for (int32_t i = 0; i < count; i++)
        for (int32_t c = 0; c < smdGetColCount(tables[i]); c++) {
            SmdVar *v = smdGetVar(tables[i], c), *d = smdFindVar(r, smdVarName(v));
            if (!d) {
                if (!smdVarCloneInto(tables[i], v, r)) return 0;
                continue;
            }
            // The type already in the result stays; the later table's cells are converted when the
            // values are copied.
            if (smdVarType(d) != smdVarType(v)) *conflict = true;
            else if (smdVarType(d) == smdNumeric && intWidth(d) && intWidth(d) != intWidth(v)) {
                // Only an integer result column gets here. Widths 1 and 2 give target -2, a
                // two-byte integer; meeting a plain double gives target 1, with the decimals of
                // that source column.
                int32_t wr = intWidth(d), wc = intWidth(v);
                int32_t fw = d->fieldWidth > v->fieldWidth ? d->fieldWidth : v->fieldWidth;
                int32_t target = wc == 0 ? 1 : -(wr > wc ? wr : wc);
                int32_t dec = wc == 0 ? v->decimals : 0;
                if (!smdVarRetype(r, d, (fw << 8) | dec, target)) return 0;
                continue;
            }
            // Formats only grow, so a narrower later column changes nothing. The width sits above
            // the low byte: 12 for a text column gives 12 * 256 = 3072.
            if (d->fieldWidth < v->fieldWidth) {
                int32_t format = (v->fieldWidth << 8) | (smdVarType(d) == smdNumeric ? 99 : 0);
                if (!smdVarChangeFormat(r, d, format)) return 0;
            }
        }
    return 1;
}

// Converts a decoded source value into the result column's type; false
// when there is nothing to store (the cell stays missing).
static bool convertValue(SmdVar *from, SmdVar *to, const uint8_t *in, uint8_t *out) {
    // out is meaningful only when true is returned. Both buffers must be 256 bytes long, since
    // equal types copy the whole block.
    int32_t a = smdVarType(from), b = smdVarType(to);
    if (a == b) {
        memcpy(out, in, 256);
        return true;
    }
    if (a == smdNumeric) {
        double d;
        memcpy(&d, in, 8);
        if (numIsMissing(d)) return false;
        if (b == smdCharacter) {
            uint32_t h[2];
            memcpy(h, &d, 8);
            Str255 s;
            int32_t lead = numFormatDoubleHalves(s, h[0], h[1], from->fieldWidth, from->decimals);
            if (lead <= 0) return false;
            pstrTrim(s);
            // Text longer than the result's field is cut, not refused: 12345 in a field of 3
            // becomes 123.
            if (s[0] > to->fieldWidth) s[0] = to->fieldWidth;
            memcpy(out, s, (size_t)s[0] + 1);
            return true;
        }
        // A row state keeps the low 12 bits of the whole part, so 4097 becomes 1.
        int16_t w = (int16_t)((int32_t)d & 0x0FFF);
        memcpy(out, &w, 2);
        return true;
    }
    if (a == smdCharacter) {
        if (b == smdNumeric) {
            // The result is stored whatever the text holds, whereas the row state case below
            // stores nothing unless the text parses.
            double d = numFromText(in + 1, in[0]);
            memcpy(out, &d, 8);
            return true;
        }
        double d;
        if (numParseText(in + 1, in[0], &d) != 1) return false;
        int16_t w = (int16_t)((int32_t)d & 0x0FFF);
        memcpy(out, &w, 2);
        return true;
    }
    int16_t w;
    memcpy(&w, in, 2);
    if (b == smdNumeric) {
        double d = w;
        memcpy(out, &d, 8);
        return true;
    }
    // State 0 leaves a text cell missing, though a numeric column above receives a real 0.
    if (w == 0) return false;
    Str255 s;
    numFormatLongTrim(s, w, to->fieldWidth);
    if (s[0] > to->fieldWidth) s[0] = to->fieldWidth;
    memcpy(out, s, (size_t)s[0] + 1);
    return true;
}

// For each role the first table that has such a column decides, and later tables are not asked.
// The previous holder's role byte is cleared first, so two columns never carry the same role from
// here.
static void concatRoles(SmdTable *r, SmdTable **tables, int32_t count) {
    SmdVar *(*get[3])(SmdTable *) = {smdGetLabelVar, smdGetFreqVar, smdGetWeightVar};
    void (*set[3])(SmdTable *, SmdVar *) = {smdSetLabelVar, smdSetFreqVar, smdSetWeightVar};
    const int32_t roles[3] = {smdRoleLabel, smdRoleFreq, smdRoleWeight};
    for (int32_t k = 0; k < 3; k++)
        for (int32_t i = 0; i < count; i++) {
            SmdVar *v = get[k](tables[i]);
            if (!v) continue;
            SmdVar *d = smdFindVar(r, smdVarName(v));
            if (d) {
                if (SmdVar *old = get[k](r)) smdVarSetRoleByte(old, 0);
                set[k](r, d);
                smdVarSetRoleByte(d, roles[k]);
            }
            break;
        }
}

SmdTable *smdConcat(SmdTable **tables, int32_t count, int32_t keepFormulas) {
    if (!tables || count <= 0) return nullptr;
    SmdTable *r = smdNew(smdGetColCount(tables[0]), 0);
    if (!r) return nullptr;
    bool conflict = false;
    int64_t total = 0;
    // The sum is 64 bits wide so that it cannot wrap before the limit of INT32_MAX / 8 rows is
    // tested below.
    for (int32_t i = 0; i < count; i++) total += smdGetRowCount(tables[i]);
    if (!concatColumns(r, tables, count, &conflict) || total > INT32_MAX / 8 || !smdAppendRows(r, (int32_t)total)) {
        smdDispose(r);
        return nullptr;
    }
    int32_t base = 0;
    uint8_t in[256], out[256];
    for (int32_t i = 0; i < count; i++) {
        SmdTable *t = tables[i];
        for (int32_t c = 0; c < smdGetColCount(t); c++) {
            SmdVar *v = smdGetVar(t, c), *d = smdFindVar(r, smdVarName(v));
            if (!d) {
                alertBug(TAG("Internal error in smdConcat"));
                smdDispose(r);
                return nullptr;
            }
            for (int32_t k = 0; k < smdGetRowCount(t); k++) {
                // Cleared for each cell, because an equal-type copy takes all 256 bytes and would
                // carry over what an earlier cell left behind.
                memset(in, 0, sizeof in);
                smdVarValue(t, v, k, in);
                // On false the cell is not written and stays as the appended row made it.
                if (convertValue(v, d, in, out)) smdVarSetValue(r, d, base + k, out);
            }
        }
        // Row k of the next table lands at base + k: after tables of 3 and 4 rows the third begins
        // at row 7.
        base += smdGetRowCount(t);
    }
    concatRoles(r, tables, count);
    if (keepFormulas) smdConcatFormulas(r, tables, count);
    smdConcatValueTables(r, tables, count);
    if (conflict) alertShow(1, 4707, nullptr);
    return r;
}

// The first table whose column has a formula supplies it, even if an earlier table holds the same
// column without one. A copy that fails does not send the search on to the next table.
void smdConcatFormulas(SmdTable *r, SmdTable **tables, int32_t count) {
    for (int32_t c = 0; c < smdGetColCount(r); c++) {
        SmdVar *d = smdGetVar(r, c);
        for (int32_t i = 0; i < count; i++) {
            SmdVar *v = smdFindVar(tables[i], smdVarName(d));
            if (!v || !smdVarHasFormula(v)) continue;
            if (smdVarCopyFormula(tables[i], v, r, d) && smdVarFormula(d)) exprQueueAll(smdVarFormula(d));
            break;
        }
    }
}

// Entry j of a coded column's value table converted into the result's type.
static void gatherCode(SmdVar *v, SmdVar *d, int32_t j, int32_t W, uint8_t *slot) {
    // The value table is one flat block, so entry j begins at j times the code width.
    const uint8_t *e = (const uint8_t *)*smdVarValueTable(v) + (size_t)j * smdVarCodeWidth(v);
    bool fromNum = smdVarType(v) == smdNumeric, toNum = smdVarType(d) == smdNumeric;
    if (fromNum && toNum) memcpy(slot, e, 8);
    else if (toNum) {
        double x = numFromText(e + 1, e[0]);
        memcpy(slot, &x, 8);
    } else if (!fromNum) memcpy(slot, e, (size_t)(e[0] < W ? e[0] + 1 : W));
    else {
        double x;
        memcpy(&x, e, 8);
        Str255 s;
        numFormatDouble(s, x, v->fieldWidth, v->decimals);
        pstrTrim(s);
        // A slot of W bytes has room for W - 1 characters after the length byte.
        if (s[0] > W - 1) s[0] = (uint8_t)(W - 1);
        memcpy(slot, s, (size_t)s[0] + 1);
    }
    if (!toNum && slot[0] > W - 1) slot[0] = (uint8_t)(W - 1);
}

static bool emptyValue(bool numeric, const void *p) {
    if (!numeric) return ((const uint8_t *)p)[0] == 0;
    double x;
    memcpy(&x, p, 8);
    return numIsMissing(x);
}

// Gathers the entries of all source lists, sorts them, drops empties and repeats, and recodes the
// column with the result. Lists b, a and c, b end as a, b, c. When memory runs out the column is
// left as it was.
static void concatUnite(SmdTable *r, SmdVar *d, SmdVar **found, int32_t count) {
    bool toNum = smdVarType(d) == smdNumeric;
    int32_t E = 0, W = 0;
    for (int32_t i = 0; i < count; i++) {
        if (!found[i]) continue;
        E += smdVarCodeCount(found[i]);
        // A numeric list bound for a text column needs its printed width plus a length byte, not
        // its 8-byte entry size.
        int32_t w = smdVarType(found[i]) == smdNumeric && !toNum ? found[i]->fieldWidth + 1 : smdVarCodeWidth(found[i]);
        if (w > W) W = w;
    }
    if (toNum && W < 8) W = 8;
    if (E * W == 0) return;
    uint8_t *tab = (uint8_t *)MEMNewClearAlert(E * W, TAG("doEnumTab"));
    SmdSortEntry *e = tab ? scdatNewSortList(E) : nullptr;
    if (!e) {
        MEMFree(&tab);
        return;
    }
    int32_t k = 0;
    for (int32_t i = 0; i < count; i++)
        for (int32_t j = 0; found[i] && j < smdVarCodeCount(found[i]); j++, k++) {
            gatherCode(found[i], d, j, W, tab + (size_t)k * W);
            // The keys point into tab, so tab must live until the sorted list has been read.
            e[k].key = tab + (size_t)k * W;
            e[k].row = k;
        }
    scdatShellSort(e, E, toNum ? summCompareDoubles : summComparePstr);
    int32_t K = 0, first = 0;
    while (first < E && emptyValue(toNum, e[first].key)) first++;
    uint8_t *kept = first < E ? (uint8_t *)MEMNewClearAlert((E - first) * W, TAG("smdConcatRebuildETabPtab")) : nullptr;
    for (int32_t i = first; kept && i < E; i++) {
        const void *p = e[i].key;
        // The loop above skips only leading empties; this catches those that sort elsewhere.
        if (emptyValue(toNum, p)) continue;
        if (K > 0) {
            const uint8_t *last = kept + (size_t)(K - 1) * W;
            // Comparing with the last kept entry is enough, since sorting has put equal values
            // side by side.
            bool same = toNum ? summCompareDoubles(last, p) == 0 : pstrCompare(last, (const unsigned char *)p) == 0;
            if (same) continue;
        }
        memcpy(kept + (size_t)K * W, p, (size_t)W);
        K++;
    }
    // An empty list, or one of 255 or more values, leaves the column uncoded.
    if (kept && K > 0 && K < 255) smdVarRecode(r, d, kept, K, W, nullptr);
    MEMFree(&kept);
    MEMFree(&e);
    MEMFree(&tab);
}

void smdConcatValueTables(SmdTable *r, SmdTable **tables, int32_t count) {
    SmdVar **found = (SmdVar **)MEMNewClearAlert(count * (int32_t)sizeof(SmdVar *), TAG("doEnumTempSrclist"));
    if (!found) return;
    for (int32_t c = 0; c < smdGetColCount(r); c++) {
        SmdVar *d = smdGetVar(r, c);
        bool allCoded = true, any = false;
        for (int32_t i = 0; i < count; i++) {
            found[i] = smdFindVar(tables[i], smdVarName(d));
            // A table that lacks the column does not count against it, but one uncoded source
            // column keeps the result uncoded.
            if (found[i] && !smdVarIsCoded(found[i])) allCoded = false;
            any = any || found[i];
        }
        if (any && allCoded) concatUnite(r, d, found, count);
    }
    MEMFree(&found);
}

// Full factorial designs: every combination of up to ten factors of up to
// ten levels, written as the levels typed, randomised factor by factor.
#include <cstring>

#include "doe/designs.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "doe/runs.h"
#include "fit/core/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// A level text with blanks trimmed and every carriage return removed.
static void doeFullLevelText(const unsigned char *in, unsigned char *out) {
    // n counts the characters kept, so out never needs more bytes than in. A text of only blanks
    // and returns ends with length 0.
    int32_t n = 0;
    for (int32_t i = 1; i <= in[0]; i++)
        if (in[i] != 13) out[++n] = in[i];
    int32_t a = 1;
    while (a <= n && (out[a] == ' ' || out[a] == '\t')) a++;
    while (n >= a && (out[n] == ' ' || out[n] == '\t')) n--;
    int32_t len = n - a + 1;
    if (len < 0) len = 0;
    memmove(out + 1, out + a, (size_t)len);
    out[0] = (unsigned char)len;
}

// Levels of each page until the first page without one; false when a
// numeric level was not a number.
static bool doeFullCollect(DoeFullRecord *r, int32_t *counts, int32_t *factors) {
    bool good = true;
    *factors = 0;
    for (int32_t i = 0; i < doeFullPages; i++) {
        DoeFullFactor *p = &r->pages[i];
        int32_t n = 0;
        p->longest = 0;
        for (int32_t j = 0; j < doeFullLevels; j++) {
            unsigned char t[33];
            doeFullLevelText(p->levels[j], t);
            // The first empty level ends the page, so levels typed after a gap are not used.
            if (!t[0]) break;
            if (p->kind != doeCategorical) {
                double x = numFromText(t + 1, t[0]);
                if (numIsMissing(x)) {
                    // The page keeps the levels before the bad one: 1, 2, x, 4 gives two levels
                    // and a false result. If the first level is bad the page has none, and it and
                    // the later pages drop out.
                    good = false;
                    break;
                }
                p->values[j] = x;
            } else if (t[0] > p->longest) {
                p->longest = t[0];
            }
            // The cleaned text goes back into the page because the cells are later written from
            // there.
            pstrCopy(t, p->levels[j]);
            n++;
        }
        if (!n) break;
        counts[i] = n;
        (*factors)++;
    }
    return good;
}

// Randomisation works block by block: each factor splits the current blocks
// into its levels, shuffled as wholes (2) or entry by entry (3).
static void doeFullOrder(DoeFullRecord *r, const int32_t *counts, int32_t f, int32_t runs, int32_t *order) {
    for (int32_t k = 0; k < runs; k++) order[k] = k;
    // size is the length of a current block, the product of the level counts not yet split off.
    // With counts 2 and 3 the first factor sees one block of 6, cut into 2 parts of 3, and the
    // second sees two blocks of 3.
    int32_t size = runs;
    for (int32_t i = 0; i < f; i++) {
        int32_t kind = r->pages[i].randomisation;
        for (int32_t b = 0; b < runs / size; b++) {
            if (kind == 2) doeShuffleBlocks(order + b * size, counts[i], size / counts[i]);
            if (kind == 3) doeRandomOrder(order + b * size, size);
        }
        size /= counts[i];
    }
}

// Returns 0 when the table was made, 2 when there is no factor, and 3 when the user declined to go
// on, the design is too large or the table could not be made.
int32_t doeFullFactorial(DoeFullRecord *r) {
    // A record without a window is used as it stands.
    if (r->base.object) doeFullStore(r);
    int32_t counts[doeFullPages], f = 0;
    bool good = doeFullCollect(r, counts, &f);
    if (!good && !alertGoAhead(doeString(29), PSTR(""))) return 3;
    if (!f) return 2;
    // Sixty-four bits hold the largest product, ten to the tenth, which the check below then
    // refuses.
    int64_t big = 1;
    for (int32_t i = 0; i < f; i++) big *= counts[i];
    if (big > 0x7FFFFFFF) {
        // Ten factors of ten levels do not fit a table.
        Str255 n;
        n[0] = 0;
        pstrAppendLong(n, (int32_t)(big / 1000000));
        alertMessage2(doeString(69), n);
        return 3;
    }
    int32_t runs = (int32_t)big;
    utilWatchCursor();
    sbSetText(PSTR("Output Full Factorial"));
    MEMCheckAll();
    // The byte count must fit 32 bits: 0x1FFFFFFF * 4 = 0x7FFFFFFC. Above that, or when memory
    // runs out, rows stays null and the runs are written unshuffled.
    int32_t *order = runs <= 0x1FFFFFFF ? (int32_t *)MEMNew(runs * 4, PSTR("permute")) : nullptr;
    int32_t *rows = order ? (int32_t *)MEMNew(runs * 4, PSTR("permute")) : nullptr;
    if (order && rows) {
        doeFullOrder(r, counts, f, runs, order);
        // Inverts the order, so that rows tells where combination k goes: order 2, 0, 1 gives rows
        // 1, 2, 0.
        for (int32_t p = 0; p < runs; p++) rows[order[p]] = p;
    }
    if (order) MEMFreePtr(order);
    SmdTable *t = doeNewTable(30, f + 2, runs);
    doeRaiseCounter();
    if (!t) {
        if (rows) MEMFreePtr(rows);
        doeFinish();
        return 3;
    }
    SmdVar *pat = doeColumn(t, doeString(22), smdCharacter, 2, f + 1);
    SmdVar *cols[doeFullPages];
    for (int32_t i = 0; i < f; i++) {
        DoeFullFactor *p = &r->pages[i];
        cols[i] = p->kind == doeCategorical ? doeColumn(t, p->name, smdCharacter, 2, p->longest + 1)
                                            : doeColumn(t, p->name, smdNumeric, 0, 8);
    }
    doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    smdAppendRows(t, runs);
    // digits holds the current level index of each factor, all starting at 0, and limits holds the
    // level counts that bound them.
    int16_t digits[doeFullPages] = {0}, limits[doeFullPages];
    for (int32_t i = 0; i < f; i++) limits[i] = (int16_t)counts[i];
    unsigned char pattern[doeFullPages + 1];
    pattern[0] = (unsigned char)f;
    for (int32_t k = 0; k < runs; k++) {
        int32_t row = rows ? rows[k] : k;
        for (int32_t i = 0; i < f; i++) {
            DoeFullFactor *p = &r->pages[i];
            if (p->kind == doeCategorical)
                smdVarSetCellFromText(t, cols[i], p->levels[digits[i]], row);
            else
                smdVarSetValue(t, cols[i], row, &p->values[digits[i]]);
            // Indexes count from 0 but the pattern from 1, so the second level shows as 2.
            pattern[i + 1] = (unsigned char)('1' + digits[i]);
        }
        smdVarSetCellFromText(t, pat, pattern, row);
        mdlOdometerNext(f, digits, limits);
    }
    doeShow(t);
    if (rows) MEMFreePtr(rows);
    doeFinish();
    return 0;
}

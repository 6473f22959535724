// Mixed two- and three-level designs: the full combination, the 18-run
// arrays, the 36-run array and three-level fractions from the search
// engine, written with the first columns of each kind that were asked for.
#include <cstring>

#include "doe/designs.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "doe/search.h"
#include "doe/window.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "shell/textwin.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Makes a table of two- and three-level factors from a named array. doeMixedLevel checks the name
// and the counts, has doeMixedArray choose a builder, and writes the result through the factor
// list. A builder returns rows of levels counted from 0, two-level columns first, allocated in the
// caller's pool, or null when it fails. An array may have more columns than were asked for, so
// rows are stepped by its own column counts and not by a + b. The pool must live until the cells
// are written.
static const int8_t doeL36Table[12][12] = {
    {0, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 0}, {0, 0, 0, 0, 2, 0, 2, 0, 2, 0, 0, 1}, {0, 0, 1, 0, 0, 2, 1, 2, 0, 0, 1, 0},
    {0, 0, 2, 2, 0, 1, 0, 0, 1, 1, 0, 0}, {0, 1, 2, 2, 0, 0, 1, 1, 2, 0, 2, 2}, {0, 1, 2, 1, 2, 1, 2, 2, 2, 2, 1, 0},
    {0, 1, 0, 0, 2, 2, 0, 2, 1, 1, 2, 2}, {0, 1, 1, 2, 1, 2, 2, 0, 0, 2, 0, 2}, {0, 2, 1, 2, 1, 0, 0, 2, 2, 1, 1, 1},
    {0, 2, 1, 0, 0, 1, 2, 1, 1, 2, 2, 1}, {0, 2, 2, 1, 2, 2, 1, 1, 0, 1, 0, 1}, {0, 2, 0, 1, 1, 1, 1, 0, 1, 0, 1, 2},
};

// Sets up a search for q to the power k runs: 3, 4, 2, 0 asks for 9 runs of four three-level
// factors. Each start is paired with a doeFreeSearch after the runs are read, also when the search
// fails.
static void doeMixedSearchStart(DoeSearch *rec, int32_t q, int32_t f, int32_t k, int32_t b, int32_t R) {
    doeInitSearch(rec, nullptr, nullptr);
    rec->levels = q, rec->factors = f, rec->runExponent = k, rec->blockExponent = b, rec->resolution = R;
    rec->longestWord = 0;
    zgfinit(q, &rec->field);
}

static int32_t *doeArrayFull(ZPool *pool, int32_t a, int32_t b, int32_t *runs) {
    int32_t n = 1;
    for (int32_t i = 0; i < a; i++) n *= 2;
    for (int32_t i = 0; i < b; i++) n *= 3;
    int32_t c = a + b, *x = (int32_t *)zpoolalloc(pool, n * c * 4);
    if (!x) return nullptr;
    for (int32_t r = 0; r < n; r++) {
        int32_t v = r;
        // The run number is split into digits from the right, so the last column changes fastest.
        // With a = b = 1, run 4 gives 4 % 3 = 1 and then 1 % 2 = 1.
        for (int32_t j = c - 1; j >= 0; j--) {
            int32_t radix = j < a ? 2 : 3;
            x[r * c + j] = v % radix;
            v /= radix;
        }
    }
    *runs = n;
    return x;
}

// The nine runs of the three-level fraction of four factors.
static bool doeNineRuns(int32_t (*e)[4]) {
    DoeSearch rec;
    doeMixedSearchStart(&rec, 3, 4, 2, 0, 3);
    bool ok = doeBuildDesign(&rec) == 0;
    for (int32_t r = 0; ok && r < 9; r++) {
        int32_t lv[16], blk;
        doeDesignRun(&rec, r, lv, &blk);
        for (int32_t j = 0; j < 4; j++) e[r][j] = lv[j];
    }
    doeFreeSearch(&rec);
    return ok;
}

static int32_t *doeArrayL18j(ZPool *pool) {
    int32_t e[9][4];
    int32_t *x = doeNineRuns(e) ? (int32_t *)zpoolalloc(pool, 18 * 8 * 4) : nullptr;
    if (!x) return nullptr;
    for (int32_t r = 0; r < 9; r++) {
        // Sums are taken modulo 3, so the square s adds 0 for level 0 and 1 for levels 1 and 2, as
        // 4 % 3 = 1. Doubling modulo 3 swaps levels 1 and 2.
        int32_t *o = x + r * 8, s = e[r][0] * e[r][0], e2 = 2 * e[r][2] % 3;
        int32_t v[8] = {0, e[r][0], e[r][1], e2, e[r][3], (e[r][1] + s) % 3, (e2 + s) % 3, (2 * e[r][3] + s) % 3};
        memcpy(o, v, sizeof v);
    }
    // The second nine runs are derived from the finished first nine by shifts modulo 3, with the
    // last two columns trading places. A row 0 2 1 0 2 2 1 2 has s = 4 and gives 1 2 1 2 0 0 1 0.
    for (int32_t r = 9; r < 18; r++) {
        const int32_t *u = x + (r - 9) * 8;
        int32_t s = u[1] * u[1];
        int32_t v[8] = {1, u[1], u[2], (u[3] + 2) % 3, (u[4] + 1) % 3, (u[5] + s) % 3, (u[7] + s + 1) % 3,
                        (u[6] + s + 1) % 3};
        memcpy(x + r * 8, v, sizeof v);
    }
    return x;
}

static int32_t *doeArrayL18c(ZPool *pool) {
    int32_t *j = doeArrayL18j(pool), *x = j ? (int32_t *)zpoolalloc(pool, 18 * 9 * 4) : nullptr;
    if (!x) return nullptr;
    for (int32_t r = 0; r < 18; r++) {
        const int32_t *u = j + r * 8;
        // One three-level column is given up for two two-level ones: levels 1 and 2 merge into 1,
        // and the third column is the sum of the first two modulo 2.
        int32_t two = u[1] == 2 ? 1 : u[1];
        int32_t v[9] = {u[0], two, (two + u[0]) % 2, u[2], u[3], u[4], u[5], u[6], u[7]};
        memcpy(x + r * 9, v, sizeof v);
    }
    return x;
}

static int32_t *doeArrayL18h(ZPool *pool) {
    DoeSearch rec;
    doeMixedSearchStart(&rec, 2, 8, 4, 3, 4);
    int32_t list[18][8], filled[8] = {0};
    bool ok = doeBuildDesign(&rec) == 0;
    for (int32_t r = 0; ok && r < 16; r++) {
        int32_t lv[32], blk = 0;
        doeDesignRun(&rec, r, lv, &blk);
        // There are 16 runs and eight blocks of at most two, so when all runs pass this check each
        // block has exactly two.
        if (blk < 0 || blk > 7 || filled[blk] > 1) {
            ok = false;
            break;
        }
        memcpy(list[2 * blk + filled[blk]++], lv, sizeof list[0]);
    }
    doeFreeSearch(&rec);
    if (!ok) return nullptr;
    // Repeating the last pair makes 18 rows, so that each of the nine three-level runs can be
    // joined to two of them.
    memcpy(list[16], list[14], sizeof list[0]);
    memcpy(list[17], list[15], sizeof list[0]);
    int32_t e[9][4];
    int32_t *x = doeNineRuns(e) ? (int32_t *)zpoolalloc(pool, 18 * 12 * 4) : nullptr;
    if (!x) return nullptr;
    for (int32_t i = 0; i < 18; i++) {
        memcpy(x + i * 12, list[i], 8 * 4);
        memcpy(x + i * 12 + 8, e[i / 2], 4 * 4);
    }
    return x;
}

static int32_t *doeArrayL36(ZPool *pool) {
    int32_t *H = zhadamard(pool, 12), *x = H ? (int32_t *)zpoolalloc(pool, 36 * 23 * 4) : nullptr;
    if (!x) return nullptr;
    for (int32_t r = 0; r < 36; r++) {
        int32_t g = r / 3, *o = x + r * 23;
        // Column 0 of the matrix is skipped; in the others -1 becomes level 0 and 1 stays 1. Each
        // matrix row serves three runs.
        for (int32_t j = 0; j < 11; j++) o[j] = (H[g * 12 + j + 1] + 1) / 2;
        // The three runs of a group add 0, 1 and 2 to the same table row: run 7 uses row 2 with
        // shift 1, so an entry of 2 becomes 0.
        for (int32_t t = 0; t < 12; t++) o[11 + t] = (doeL36Table[g][t] + r % 3) % 3;
    }
    return x;
}

// A three-level fraction from the search, with its description window.
static int32_t *doeArrayFF3(ZPool *pool, int32_t b, int32_t runs, int32_t R) {
    int32_t k = zilog(runs, 3);
    // k is the exponent of 3 in the run count and may not exceed b, since b factors have only 3 to
    // the power b combinations.
    if (b < 1 || b > doeMaxFactors || k < 1 || k > b) {
        alertMessage(doeString(17));
        return nullptr;
    }
    DoeSearch rec;
    doeMixedSearchStart(&rec, 3, b, k, 0, R);
    int32_t found = doeBuildDesign(&rec);
    if (found) {
        if (found == 2) alertMessage(doeString(17));
        doeFreeSearch(&rec);
        return nullptr;
    }
    sbSetText(PSTR("Examine"));
    Str255 title;
    pstrCopy(doeString(18), title);
    pstrAppendLong(title, doeRaiseCounter());
    Handle w = doeTextWindowOpen(title);
    // Without its window the design is not made: the number is given back and x stays null.
    if (!w) doeLowerCounter();
    int32_t *x = w ? (int32_t *)zpoolalloc(pool, runs * b * 4) : nullptr;
    if (x) {
        doeFactorsInit();
        DoeFactorList *list = doeFactorList();
        DoeNames names = {nullptr, list ? &list->f.names[0][0] : nullptr};
        doeTextWindowLine(w, doeString(19));
        doeLogGenerators(&rec, &names, w);
        if (b < 33) doeLogAliases(&rec, &names, 2, w, nullptr, nullptr, nullptr);
        doeTextWindowDone();
        for (int32_t r = 0; r < runs; r++) {
            int32_t lv[64], blk;
            doeDesignRun(&rec, r, lv, &blk);
            memcpy(x + r * b, lv, b * 4);
        }
    }
    doeFreeSearch(&rec);
    return x;
}

int32_t *doeMixedArray(ConstStr255Param name, int32_t a, int32_t b, int32_t runs, int32_t R, void **pool,
                       int32_t *twoCols, int32_t *threeCols) {
    ZPool *p = (ZPool *)pool;
    int32_t got = 0, *x = nullptr;
    if (!pstrCompare(name, PSTR("Full"))) {
        x = doeArrayFull(p, a, b, &got);
        *twoCols = a, *threeCols = b;
        // The caller's run count must agree with the array: a = 1 and b = 2 make 2 * 9 = 18 runs.
        if (x && got != runs) x = nullptr;
    } else if (!pstrCompare(name, PSTR("L18j"))) {
        x = doeArrayL18j(p), *twoCols = 1, *threeCols = 7;
    } else if (!pstrCompare(name, PSTR("L18c"))) {
        x = doeArrayL18c(p), *twoCols = 3, *threeCols = 6;
    } else if (!pstrCompare(name, PSTR("L18h"))) {
        x = doeArrayL18h(p), *twoCols = 8, *threeCols = 4;
    } else if (!pstrCompare(name, PSTR("L36"))) {
        x = doeArrayL36(p), *twoCols = 11, *threeCols = 12;
    } else if (!pstrCompare(name, PSTR("FF3")) || !pstrCompare(name, PSTR("Rep."))) {
        // Its rows hold only three-level columns: two-level factors cannot be had.
        if (a > 0) {
            alertMessage(doeString(17));
            return nullptr;
        }
        x = doeArrayFF3(p, b, runs, R), *twoCols = 0, *threeCols = b;
    }
    // Spare columns are accepted, missing ones are not: L18j has seven three-level columns, so b =
    // 8 gives null.
    if (x && (a > *twoCols || b > *threeCols)) x = nullptr;
    return x;
}

static bool doeMixedKnown(ConstStr255Param name) {
    static const char *names[] = {"Full", "L18j", "L18c", "L18h", "L36", "FF3", "Rep."};
    for (const char *n : names) {
        Str255 t;
        t[0] = (unsigned char)strlen(n);
        memcpy(t + 1, n, t[0]);
        if (!pstrCompare(name, t)) return true;
    }
    return false;
}

int32_t doeMixedLevel(int32_t a, int32_t b, int32_t runs, int32_t R, ConstStr255Param name, Boolean randomise,
                      Boolean model) {
    utilWatchCursor();
    sbSetText(PSTR("Mixed Level"));
    MEMCheckAll();
    if (!doeMixedKnown(name)) {
        alertMessage2(doeString(49), name);
        doeFinish();
        return 2;
    }
    ZPool pool = nullptr;
    int32_t two = 0, three = 0;
    // The upper limit matches the size of f below and of the factor list.
    bool sane = a >= 0 && b >= 0 && a + b >= 1 && a + b <= doeMaxFactors && runs > 0;
    int32_t *x = sane ? doeMixedArray(name, a, b, runs, R, &pool, &two, &three) : nullptr;
    if (!x) {
        zpoolfreeall(&pool);
        doeFinish();
        return 2;
    }
    int32_t cols = two + three;
    doeFactorsInit();
    // With alternation off, the middle level of a categorical factor is written as the text 0
    // instead of one of its two labels.
    doeFactorsSetAlternate(0);
    Str255 tname;
    pstrCopy(name, tname);
    pstrAppend(tname, doeString(50));
    pstrAppendLong(tname, doeRaiseCounter());
    SmdTable *t = smdNew(a + b + 1, runs);
    if (!t) {
        doeLowerCounter();
        zpoolfreeall(&pool);
        doeFinish();
        return 3;
    }
    smdSetName(t, tname);
    int32_t *perm = randomise ? doePermutation(runs) : nullptr;
    SmdVar *f[doeMaxFactors];
    for (int32_t i = 0; i < a + b; i++) {
        f[i] = doeFactorColumn(t, i | doeNominalFlag);
        if (f[i]) smdVarSetName(t, f[i], doeFactorName(i));
    }
    SmdVar *y = doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    smdAppendRows(t, runs);
    for (int32_t r = 0; r < runs; r++) {
        sbPrintf("Mixed Level Run %d", r + 1);
        // Without a permutation the rows keep the array's order. fi runs on through both loops, so
        // the three-level columns take the factors that follow the first a.
        int32_t row = perm ? perm[r] : r, fi = 0;
        const int32_t *u = x + r * cols;
        for (int32_t c = 0; c < a; c++, fi++) doeFactorSetLevel(t, f[fi], fi, row, u[c] ? 1 : -1);
        // Three-level columns start at two, not at a: L18c with a = 1 still reads from u[3].
        // Levels 0, 1, 2 become -1, 0, 1.
        for (int32_t c = 0; c < b; c++, fi++) doeFactorSetLevel(t, f[fi], fi, row, u[two + c] - 1);
    }
    doeShow(t);
    if (perm) MEMFreePtr(perm);
    if (model) doeAttachModel(t, a + b, f, y, 0, 0, 0);
    zpoolfreeall(&pool);
    doeFinish();
    return 0;
}

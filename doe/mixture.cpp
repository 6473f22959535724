// Simplex centroid and simplex lattice designs: proportions of n components
// that add up to 1, with the mixture model (no intercept, all crosses).
#include "doe/designs.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "doe/zarith.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Generates blends whose proportions sum to 1 and writes them as rows of a new table with n
// component columns and a Y column. The centroid generator knows its number of runs beforehand and
// writes straight into the table, while the lattice generator collects its points in memory and
// adds the rows once they are counted. Both get their table here, where the counter is raised
// before the table is made and lowered again on failure. A caller that later discards the table
// must lower the counter itself.
static SmdTable *doeMixtureTable(int32_t nameString, int32_t n, int32_t rows, SmdVar **f, SmdVar **y) {
    doeFactorsInit();
    doeRaiseCounter();
    SmdTable *t = doeNewTable(nameString, n + 1, rows);
    if (!t) {
        doeLowerCounter();
        return nullptr;
    }
    doeFactorsMakeContinuous(n);
    for (int32_t i = 0; i < n; i++) f[i] = doeFactorColumn(t, i);
    *y = doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    return t;
}

int32_t doeSimplexCentroid(int32_t n, int32_t m, Boolean randomise, Boolean model) {
    utilWatchCursor();
    sbSetText(PSTR("Output SC"));
    MEMCheckAll();
    if (n > 8 || n < 1) {
        doeFinish();
        return 3;
    }
    if (m < 1) m = 1;
    // The order is held to 1..n, so subsets never have more components than exist.
    if (m > n) m = n;
    int32_t runs = 1;
    // The starting 1 is the centroid, and each k adds its subsets. For n = 3 and m = 2 that is 1 +
    // 3 + 3 = 7 runs.
    for (int32_t k = 1; k <= m; k++) runs += zbinom(n, k);
    // Every component blended is the overall centroid, already added last.
    if (m == n) runs--;
    int32_t *perm = randomise ? doePermutation(runs) : nullptr;
    SmdVar *f[8], *y;
    SmdTable *t = doeMixtureTable(63, n, runs, f, &y);
    int32_t *sub = t ? (int32_t *)MEMNew(n * 4, PSTR("SCc")) : nullptr;
    double *x = sub ? (double *)MEMNew(n * 8, PSTR("SCt")) : nullptr;
    // Each allocation depends on the one before it, so a null x covers a failure at any step, and
    // the cleanup frees whatever was obtained.
    if (!x) {
        if (sub) MEMFreePtr(sub);
        if (perm) MEMFreePtr(perm);
        // A table made but not shown would be unreachable.
        if (t) smdDispose(t), doeLowerCounter();
        doeFinish();
        return t ? 1 : 3;
    }
    smdAppendRows(t, runs);
    int32_t r = 0;
    auto write = [&]() {
        // A permutation changes the row a run lands in, not the order of generation; without one,
        // run r goes to row r.
        int32_t row = perm ? perm[r] : r;
        for (int32_t i = 0; i < n; i++) doeFactorSetValue(t, f[i], i, row, x[i], 0);
        r++;
        sbPrintf("Outputing Run %d", r);
    };
    // Stopping below n leaves the full blend to the final write, in step with the run count. For n
    // = 1 the loop is skipped and the single run is x = 1.
    for (int32_t k = 1; k <= m && k < n; k++) {
        for (int32_t i = 0; i < k; i++) sub[i] = i + 1;
        for (;;) {
            for (int32_t i = 0; i < n; i++) x[i] = 0;
            for (int32_t i = 0; i < k; i++) x[sub[i] - 1] = 1.0 / k;
            write();
            // Finds the rightmost member that can still grow, raises it and restarts those after
            // it. With n = 4 and k = 2, {1,4} has its last member at the limit, so the first
            // becomes 2 and the next subset is {2,3}.
            int32_t p = k - 1;
            while (p >= 0 && sub[p] == n - k + p + 1) p--;
            if (p < 0) break;
            sub[p]++;
            for (int32_t i = p + 1; i < k; i++) sub[i] = sub[i - 1] + 1;
        }
    }
    for (int32_t i = 0; i < n; i++) x[i] = 1.0 / n;
    write();
    if (perm) MEMFreePtr(perm);
    if (model) doeAttachModel(t, n, f, y, 1, 0, 1);
    doeShow(t);
    MEMFreePtr(sub);
    MEMFreePtr(x);
    doeFinish();
    return 0;
}

int32_t doeSimplexLattice(int32_t n, int32_t d, Boolean randomise, Boolean model) {
    utilWatchCursor();
    sbSetText(PSTR("Output SL"));
    MEMCheckAll();
    if (n < 1 || n > 8) {
        doeFinish();
        return 3;
    }
    if (d == -1) d = 2;
    if (d < 1) d = 1;
    int32_t *a = (int32_t *)MEMNew(2 * n * 4, PSTR("SLt"));
    if (!a) {
        doeFinish();
        return 1;
    }
    int32_t *limit = a + n;
    SmdVar *f[8], *y;
    SmdTable *t = doeMixtureTable(64, n, 0, f, &y);
    if (!t) {
        MEMFreePtr(a);
        doeFinish();
        return 3;
    }
    int32_t room = 32, runs = 0;
    // The number of points is not computed ahead, so they are held here until the loop ends.
    // Stopping early then leaves no rows to undo.
    double *store = (double *)MEMNew(room * n * 8, PSTR("SLkSt"));
    bool stopped = !store;
    // Nested loops as an odometer: a_0 slowest, a_{n-1} the remainder.
    for (int32_t i = 0; i < n; i++) a[i] = 0, limit[i] = d;
    while (!stopped) {
        int32_t sum = 0;
        for (int32_t i = 0; i < n - 1; i++) sum += a[i];
        // The last component takes what the others leave, so the parts sum to d. With n = 3 and d
        // = 2 the order is 002, 011, 020, 101, 110, 200.
        a[n - 1] = d - sum;
        sbPrintf("Outputing Run %d", runs + 1);
        if (runs == room) {
            // The bound is tested before doubling so that the byte count, 16 * room * n, stays
            // within 32 bits.
            double *bigger = room < 0x3FFFFFF / n ? (double *)MEMNew(2 * room * n * 8, PSTR("SLkstr")) : nullptr;
            if (!bigger) {
                stopped = true;
                break;
            }
            for (int32_t j = 0; j < room * n; j++) bigger[j] = store[j];
            MEMFreePtr(store);
            store = bigger, room *= 2;
        }
        // Asks for leave to continue when 999, 1999 and so on runs are stored; a refusal takes the
        // same exit as a lack of memory and returns 1.
        if (runs % 1000 == 999) {
            Str255 num;
            numFormatDouble(num, runs, 12, 0);
            if (!alertGoAhead(doeString(68), num)) {
                stopped = true;
                break;
            }
        }
        for (int32_t i = 0; i < n; i++) store[runs * n + i] = (double)a[i] / d;
        runs++;
        int32_t p = n - 2;
        while (p >= 0) {
            // Component p may grow only while the components before it leave something over;
            // otherwise it returns to 0 and the one to its left is tried. With n = 1 there is
            // nothing to step, so one run is made.
            int32_t left = d;
            for (int32_t i = 0; i < p; i++) left -= a[i];
            if (a[p] < left) break;
            a[p] = 0;
            p--;
        }
        if (p < 0) break;
        a[p]++;
    }
    // The table has not been shown yet, so it is disposed of and the counter lowered.
    if (stopped) {
        if (store) MEMFreePtr(store);
        MEMFreePtr(a);
        smdDispose(t);
        doeLowerCounter();
        doeFinish();
        return 1;
    }
    int32_t *perm = randomise ? doePermutation(runs) : nullptr;
    smdAppendRows(t, runs);
    for (int32_t r = 0; r < runs; r++)
        for (int32_t i = 0; i < n; i++) doeFactorSetValue(t, f[i], i, perm ? perm[r] : r, store[r * n + i], 0);
    if (perm) MEMFreePtr(perm);
    MEMFreePtr(store);
    if (model) doeAttachModel(t, n, f, y, 1, 0, 1);
    doeShow(t);
    MEMFreePtr(a);
    doeFinish();
    return 0;
}

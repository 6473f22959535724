// Response surface designs: Box-Behnken designs from a balanced incomplete
// block design, central composite designs from a two-level fraction of
// resolution 5 with axial and centre points, in blocks.
#include <cmath>

#include "doe/designs.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "doe/runs.h"
#include "doe/search.h"
#include "doe/window.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Turns a design's numbers into a table of runs. Both generators follow one path: refuse numbers
// that do not add up, build the block design or the fraction, create the table and its columns,
// then walk the runs r in a fixed order while a helper works out block, levels and pattern from r.
// A permutation changes only the row a run is written to. They return 0 once the table is made and
// another number when it is refused or memory runs out, after releasing what they hold.
// doeAxialValue gives the distance a caller can pass back in as alpha.
double doeAxialValue(int32_t choice, int32_t k, int32_t F, int32_t nf, int32_t B, int32_t na, int32_t, int32_t N) {
    switch (choice) {
        case 1: return sqrt(sqrt((double)F));
        case 2:
            // Blocked: k = 4, F = 16, B = 3, nf = 2, na = 2 gives sqrt(5 / 1.25) = 2. Here nf
            // counts the centre points of one factorial block, hence the factor B - 1.
            if (B > 1) return sqrt(k * (1 + na / (2.0 * k)) / (1 + (double)((B - 1) * nf) / F));
            // Unblocked: F = 4 and N = 9 give sqrt((6 - 4) / 2) = 1. With N below F the root would
            // be of a negative number, so callers must be ready for NaN.
            return sqrt((sqrt((double)N * F) - F) / 2);
        case 3: return 1;
        default: return 0;
    }
}

// The catalogue's numbers must add up; a failed check is shown as an
// internal error and the design is refused, since writing from numbers
// that do not add up runs past the table's rows or the block design.
static bool doeCheck(bool ok, const char *what) {
    if (ok) return true;
    Str255 t;
    // t[0] is both the Pascal length and the write position, so the copy has to stop at 255, the
    // most a length byte can hold.
    t[0] = 0;
    while (what[t[0]] && t[0] < 255) t[t[0] + 1] = (unsigned char)what[t[0]], t[0]++;
    alertReportBug(PSTR("Assertion:"), t);
    return false;
}

// Each block holds its edge runs first and then its c centre runs. Taking c runs off for every
// earlier block numbers the edge runs without gaps; the low s bits of that number pick the corner
// and the rest picks the row of bibd. With perBlock 9, c 1 and s 2, run 11 is in block 1, q = 10,
// ib = 2 and corner = 2, so the first factor of that row is high and the second low.
static void doeBoxBehnkenRun(int32_t k, int32_t perBlock, int32_t c, int32_t edges, int32_t s, const int32_t *bibd,
                             int32_t r, int32_t *block, double *x, char *pattern) {
    *block = r / perBlock;
    for (int32_t i = 0; i < k; i++) x[i] = 0, pattern[i] = '0';
    pattern[k] = 0;
    // Centre runs keep the zeros set above. They must leave here, since their q would point at a
    // corner belonging to another run.
    if (r % perBlock >= edges) return;
    int32_t q = r - c * *block, ib = q >> s, corner = q & ((1 << s) - 1);
    for (int32_t j = 0; j < s; j++) {
        int32_t f = bibd[ib * s + j], bit = corner >> (s - 1 - j) & 1;
        x[f] = bit ? 1.0 : -1.0;
        pattern[f] = bit ? '+' : '-';
    }
}

int32_t doeBoxBehnken(int32_t k, int32_t B, int32_t N, int32_t c, int32_t s, int32_t b, Boolean randomise,
                      Boolean model) {
    utilWatchCursor();
    sbSetText(PSTR("Output BB"));
    MEMCheckAll();
    // Tested before anything is divided or shifted: B = 0 would break the division below, and s is
    // the shift that counts corners.
    bool sane = k >= 3 && k <= 7 && B >= 1 && N >= B && c >= 0 && s >= 2 && s <= 3 && b >= 1;
    int32_t perBlock = sane ? N / B : 1, edges = perBlock - c;
    if (!sane) alertMessage(doeString(17));
    // Each of the b bibd rows yields 2^s corners, and together they must fill the edge runs of all
    // blocks: for 15 runs in one block with 3 centres, 12 * 1 == 3 << 2. The last test refuses an
    // N that B does not divide.
    if (!sane || !doeCheck(edges >= 0 && edges * B == b << s && perBlock * B == N, "b==bibdb")) {
        doeFinish();
        return 2;
    }
    ZPool pool = nullptr;
    int32_t *bibd = (int32_t *)zpoolalloc(&pool, b * s * 4);
    // Filling with -1 lets the check below notice entries that zbibd left unset, which would
    // otherwise be used as indexes into x and pattern.
    if (bibd)
        for (int32_t i = 0; i < b * s; i++) bibd[i] = -1;
    if (bibd) zbibd(b, s, k, bibd);
    bool filled = bibd != nullptr;
    for (int32_t i = 0; filled && i < b * s; i++) filled = bibd[i] >= 0 && bibd[i] < k;
    if (!filled) {
        zpoolfreeall(&pool);
        alertMessage(doeString(17));
        doeFinish();
        return 2;
    }
    doeFactorsInit();
    doeRaiseCounter();
    SmdTable *t = doeNewTable(31, k + 3, N);
    if (!t) {
        doeLowerCounter();
        zpoolfreeall(&pool);
        doeFinish();
        return 3;
    }
    // Without a permutation each run goes to the row of its own number.
    int32_t *perm = randomise ? doePermutation(N) : nullptr;
    // Width k + 1 leaves room for the zero that ends the pattern.
    SmdVar *pat = doeColumn(t, doeString(22), smdCharacter, 2, k + 1);
    SmdVar *blk = doeColumn(t, doeString(21), smdNumeric, 2, 8);
    SmdVar *f[doeMaxFactors];
    for (int32_t i = 0; i < k; i++) f[i] = doeFactorColumn(t, i);
    SmdVar *y = doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    smdAppendRows(t, N);
    double x[doeMaxFactors];
    char pattern[doeMaxFactors + 1];
    for (int32_t r = 0; r < N; r++) {
        sbPrintf("Outputing Run %d", r + 1);
        int32_t block, row = perm ? perm[r] : r;
        doeBoxBehnkenRun(k, perBlock, c, edges, s, bibd, r, &block, x, pattern);
        doeSetNumber(t, blk, row, block + 1);
        for (int32_t i = 0; i < k; i++) doeFactorSetValue(t, f[i], i, row, x[i], 1);
        doeSetText(t, pat, row, pattern);
    }
    doeShow(t);
    if (perm) MEMFreePtr(perm);
    if (model) doeAttachModel(t, k, f, y, 0, 1, 1);
    zpoolfreeall(&pool);
    doeFinish();
    return 0;
}

// P is the number of runs before the axial part: the factorial runs and their centre points. The
// two doubles are the sizes of the factorial and axial levels.
struct DoeCCState {
    DoeSearch *rec;
    int32_t k, F, nf, B, P;
    double factorial, axial;
};

// Runs come in four stretches: factorial, factorial centres, axial, axial centres. With k = 2, F =
// 4, nf = 3, na = 2 and one block they are runs 0-3, 4-6, 7-10 and 11-12.
static void doeCentralCompositeRun(DoeCCState *st, int32_t r, int32_t *levels, int32_t *block, double *x,
                                   const char **type, char *pattern) {
    int32_t k = st->k;
    pattern[k] = 0;
    if (r < st->F) {
        doeDesignRun(st->rec, r, levels, block);
        for (int32_t i = 0; i < k; i++) {
            x[i] = levels[i] ? st->factorial : -st->factorial;
            pattern[i] = levels[i] ? '+' : '-';
        }
        *type = "FF";
        return;
    }
    for (int32_t i = 0; i < k; i++) x[i] = 0, pattern[i] = '0';
    if (r < st->P) {
        *block = st->nf > 0 ? (r - st->F) / st->nf : 0;
        *type = "Center-FF";
        return;
    }
    int32_t v = r - st->P;
    *block = st->B - 1;
    *type = "Center-Ax";
    if (v < 2 * k) {
        *type = "Axial";
        // Axial runs come in pairs, low then high, one pair a factor: v = 5 sets factor 2 to
        // +axial.
        x[v / 2] = v % 2 ? st->axial : -st->axial;
        pattern[v / 2] = v % 2 ? '+' : '-';
    }
}

int32_t doeCentralComposite(int32_t k, int32_t F, int32_t nf, int32_t B, int32_t na, int32_t nc, int32_t N,
                            Boolean inscribed, double alpha, Boolean randomise, Boolean model) {
    utilWatchCursor();
    sbSetText(PSTR("Output CC"));
    MEMCheckAll();
    DoeSearch rec;
    doeInitSearch(&rec, nullptr, nullptr);
    // The last block is kept for the axial runs, so the fraction is split over B - 1 blocks. zilog
    // gives -1 for a number that is not an exact power, which is how such an F or B - 1 gets
    // refused below.
    int32_t Bf = B > 1 ? B - 1 : 1, p = zilog(F, 2), bf = zilog(Bf, 2);
    bool sane = k >= 1 && k < doeMaxFactors && p >= 1 && p <= 16 && B >= 1 && bf >= 0 && Bf <= F &&
                nf >= 0 && na >= 0 && nc >= 0 && N > 0 && std::isfinite(alpha) && (!inscribed || alpha != 0);
    if (!sane) alertMessage(doeString(17));
    bool ok = sane && doeCheck(N - F - 2 * k == nc, "nc==nruns-nf-nax") &&
              (B == 1 || doeCheck(Bf * nf + na == nc, "nc==ncff*nbff+ncax")) &&
              doeCheck(F + 2 * k + nc == N, "nruns==nff+nax+nc");
    // Unblocked designs keep their factorial and axial centre points apart.
    if (ok && B == 1 && nf + na != nc) nf = nc - nc / 2, na = nc / 2;
    if (ok) {
        rec.levels = 2, rec.factors = k, rec.runExponent = p, rec.blockExponent = bf, rec.resolution = 5;
        rec.longestWord = 0;
        zgfinit(2, &rec.field);
        ok = doeBuildDesign(&rec) == 0;
        if (!ok) alertMessage(doeString(17));
    }
    if (!ok) {
        doeFreeSearch(&rec);
        doeFinish();
        return 2;
    }
    doeFactorsInit();
    Boolean standard = doePrefs(3) != 0;
    doeRaiseCounter();
    SmdTable *t = doeNewTable(32, k + 4, N);
    if (!t) {
        doeLowerCounter();
        doeFreeSearch(&rec);
        doeFinish();
        return 3;
    }
    Str255 note;
    doeDescribeDesign(&rec, note);
    smdSetNotes(t, note);
    int32_t *perm = nullptr;
    // Randomising takes precedence over the standard order preference. With neither, perm stays
    // null and rows follow r.
    if (randomise || standard) {
        perm = (int32_t *)MEMNew(N * 4, PSTR("permute"));
        if (!perm) {
            smdDispose(t);
            doeLowerCounter();
            doeFreeSearch(&rec);
            doeFinish();
            return 1;
        }
        if (randomise) {
            doeRandomOrder(perm, -N);
        } else {
            for (int32_t i = 0; i < N; i++) perm[i] = i;
            doeStandardOrder(perm, p);
        }
    }
    doeFactorsMakeContinuous(k);
    SmdVar *pat = doeColumn(t, doeString(22), smdCharacter, 2, k + 1);
    SmdVar *blk = doeColumn(t, doeString(21), smdNumeric, 2, 8);
    SmdVar *f[doeMaxFactors];
    for (int32_t i = 0; i < k; i++) f[i] = doeFactorColumn(t, i);
    SmdVar *type = doeColumn(t, doeString(33), smdCharacter, 2, 16);
    SmdVar *y = doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    smdAppendRows(t, N);
    // Inscribed designs shrink the factorial part so that the axial points lie at 1: alpha = 2
    // gives 0.5 and 1, otherwise 1 and 2. F / Bf is exact because both are powers of two and Bf <=
    // F; F = 16, Bf = 2, nf = 2 gives P = 20.
    DoeCCState st = {&rec, k, F, nf, B, Bf * (F / Bf + nf), inscribed ? 1 / alpha : 1.0, inscribed ? 1.0 : alpha};
    int32_t levels[64];
    double x[doeMaxFactors];
    char pattern[doeMaxFactors + 1];
    for (int32_t r = 0; r < N; r++) {
        sbPrintf("Outputing Run %d", r + 1);
        int32_t block = 0, row = perm ? perm[r] : r;
        const char *kind = "";
        doeCentralCompositeRun(&st, r, levels, &block, x, &kind, pattern);
        doeSetNumber(t, blk, row, block + 1);
        for (int32_t i = 0; i < k; i++) doeFactorSetValue(t, f[i], i, row, x[i], 1);
        doeSetText(t, type, row, kind);
        doeSetText(t, pat, row, pattern);
    }
    doeShow(t);
    if (perm) MEMFreePtr(perm);
    doeFreeSearch(&rec);
    if (model) doeAttachModel(t, k, f, y, 0, 1, 1);
    doeFinish();
    return 0;
}

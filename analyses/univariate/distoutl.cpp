// The outlines the column options add to a continuous column's report (test
// of the mean, capability, normality) and the saved columns of the Save
// submenu.
#include <cmath>
#include <initializer_list>
#include <cstring>

#include "analyses/univariate/dist.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/normal.h"
#include "table/smdcell.h"
#include "table/smdedit.h"


// The test and capability outlines work alike: the figures go into storage that outlives the call,
// either a block on the column's cleanup list or fields of the column record, and display leaves
// are built over that storage, wrapped in a reveal node and appended to the column's text list
// before a new layout is asked for. Saving takes another path: a new variable joins the data
// table, an array with one slot per row starts out all missing, and only the rows the column used
// are filled before the cells are written. A row left out of the analysis therefore stays missing
// in the saved column.
static DspNode *labelColumn(const unsigned char **slots, int32_t first, int32_t n, const unsigned char *heading) {
    for (int32_t k = 0; k < n; k++) slots[k] = dspStrListItem(2, first + k);
    return dspNewStvLeaf(n, slots, heading, 0);
}

static DspNode *newOutline(uint16_t helpId, int32_t titleItem, DspNode *content) {
    return dspNewReveal(1, helpId, dspNewStrLeaf(dspStrListItem(2, titleItem)), content);
}

// Takes values as mean, sigma and a flag for the extra statistic S. Returns 2 without values or
// for a column that is not continuous, 1 when memory fails and 0 when done. Each call adds a block
// and an outline of its own, so several tests can stand side by side.
int32_t distTestMean(DistDoc *doc, DistColumn *c, const double *values) {
    if (!values || c->sv.modelType != 0) return 2;
    DistMeanBlock *b = (DistMeanBlock *)utilCleanupAdd(sizeof(DistMeanBlock), kitFourCC("vxmt"), &c->blocks, nullptr);
    if (!b) return 1;
    bool sigma = !numIsMissing(values[1]);
    distTestMeanCompute(c, values[0], values[1], values[2] != 0, &b->test);
    DistMeanTest &t = b->test;
    // The number leaf reads two or three doubles on from mu0, so the order of the fields in
    // DistMeanTest must match the order of the label items.
    DspNode *first = dspNewHTab(labelColumn(b->labels, 70, sigma ? 3 : 2, nullptr),
                                dspNewNumvLeaf(sigma ? 3 : 2, &t.mu0, 7, 99, nullptr, 0));
    // Slots 3 to 6 hold these labels, clear of the three that the first table can use.
    DspNode *second = dspNewHTab(labelColumn(b->labels + 3, sigma ? 111 : 64, 4, PSTR(" ")),
                                 dspNewNumvLeaf(4, &t.t, 7, 97, dspStrListItem(2, sigma ? 110 : 123), 0));
    if (values[2] != 0) dspAppendChild(second, dspNewNumvLeaf(4, &t.S, 7, 3, dspStrListItem(2, 124), 0));
    dspAppendChild(c->textList, newOutline(1134, 122, dspNewVList(first, second)));
    docRelayout(&doc->doc, nullptr);
    return 0;
}

// Lines straight across both histogram frames at the limits; a limit given
// again moves its lines.
static void addLimitLines(DistColumn *c) {
    // One 0-to-1 axis serves all columns and is set up on first use, which the zero width detects.
    // Paired with capY, 0 and 1, it makes a line run the whole depth of the frame.
    static AxisRecord across;
    if (across.width == 0) {
        axisInit(&across);
        across.orig = 0, across.width = 1, across.nbin = 1, across.tick = 1, across.major = 1;
    }
    c->capY[0] = 0, c->capY[1] = 1;
    double limits[2] = {c->cap[0], c->cap[1]};
    double *positions[2] = {c->capLo, c->capHi};
    for (int32_t k = 0; k < 2; k++) {
        if (numIsMissing(limits[k])) continue;
        // Written before the test for existing lines: those lines were built on these same arrays,
        // so changing the two numbers is what moves them.
        positions[k][0] = positions[k][1] = limits[k];
        if (c->capLines[2 * k]) continue;
        // Slots 0 and 1 belong to the lower limit, 2 and 3 to the upper. The even one is for the
        // vertical frame, the odd one for the horizontal frame with its coordinates and axes
        // swapped.
        c->capLines[2 * k] = dspNewLineLeaf(2, c->capY, positions[k], &across, &c->sv.axis, 517);
        c->capLines[2 * k + 1] = dspNewLineLeaf(2, positions[k], c->capY, &c->sv.axis, &across, 517);
        if (c->frameV) dspAppendChild(c->frameV, c->capLines[2 * k]);
        if (c->frameH) dspAppendChild(c->frameH, c->capLines[2 * k + 1]);
    }
}

int32_t distCapability(DistDoc *doc, DistColumn *c, const double *values) {
    double miss = numMissingValue();
    double lsl = values ? values[0] : miss, usl = values ? values[1] : miss, target = values ? values[2] : miss;
    // A given sigma that is not above zero gives way to the column's own standard deviation.
    double sigma = values && values[3] > 0 ? values[3] : c->moments.stdDev;
    if (numIsMissing(sigma) || (numIsMissing(lsl) && numIsMissing(usl) && numIsMissing(target))) return 0;
    distCapabilityCompute(c, lsl, usl, target, sigma);
    // The outline is built once. Its leaves read c->cap, so a later call with other limits only
    // has to compute again and redraw. The label array is static to outlive the call, and each
    // column fills its 4 + 2 + 5 = 11 slots with the same items.
    if (!c->capBuilt) {
        static const unsigned char *lab[11];
        DspNode *limits = dspNewHTab(labelColumn(lab, 82, 4, dspStrListItem(2, 75)),
                                     dspNewNumvLeaf(4, &c->cap[0], 8, 99, dspStrListItem(2, 76), 0));
        dspAppendChild(limits, dspNewStrLeaf(PSTR("  ")));
        dspAppendChild(limits, labelColumn(lab + 4, 91, 2, dspStrListItem(2, 77)));
        dspAppendChild(limits, dspNewNumvLeaf(2, &c->cap[9], 7, 3, dspStrListItem(2, 78), 0));
        dspAppendChild(limits, dspNewNumvLeaf(2, &c->cap[11], 7, 3, dspStrListItem(2, 79), 0));
        DspNode *indices = dspNewHTab(labelColumn(lab + 6, 86, 5, dspStrListItem(2, 80)),
                                      dspNewNumvLeaf(5, &c->cap[4], 6, 3, dspStrListItem(2, 81), 0));
        dspAppendChild(c->textList, newOutline(1140, 115, dspNewVList(limits, indices)));
    }
    addLimitLines(c);
    c->capBuilt = 1;
    docInval(&doc->doc);
    docRelayout(&doc->doc, nullptr);
    return 0;
}

int32_t distTestNormality(DistDoc *doc, DistColumn *c) {
    if (c->sv.modelType != 0 || c->normDone) return 0;
    sbSetText(PSTR("Test Normality"));
    int32_t n = int32_t(c->moments.count);
    // Only the W test needs the normal scores; above 2000 a large frequency
    // would ask for memory the Lilliefors test never uses.
    double *a = n <= 2000 ? MEMNewDoubles((n + 1) / 2 + 1, PSTR("nscore")) : nullptr;
    if (!a && n <= 2000) {
        alertNoMemory();
        return 1;
    }
    // Set only after the allocation has succeeded, so a run that failed for memory can be tried
    // again.
    c->normDone = 1;
    // The test pulls the sorted groups one at a time through this iterator, starting from position
    // 0.
    DistGroupIter it{doc, c, 0};
    distNormalityTest(n, c->moments.mean, c->moments.stdDev, a, &it, distSortedGroupNext, &c->normStat, &c->normProb);
    bool sw = n <= 2000;
    DspNode *tab = dspNewHTab(dspNewNumvLeaf(1, &c->normStat, 10, 6, dspStrListItem(2, sw ? 60 : 61), 0),
                              dspNewNumvLeaf(1, &c->normProb, 6, 97, dspStrListItem(2, sw ? 62 : 63), 0));
    dspAppendChild(c->textList, newOutline(1135, 57, dspNewVList(dspNewStrLeaf(dspStrListItem(2, sw ? 58 : 59)), tab)));
    docRelayout(&doc->doc, nullptr);
    MEMFree(&a);
    return 0;
}

// ---- saved columns ------------------------------------------------------------------------

// Mid-ranks over the sorted index: grouped by ties, or each entry its own.
static void midRanks(DistColumn *c, const int32_t *freq, bool grouped, double *out) {
    double before = 0;
    int32_t i = 0;
    // A negative entry ~row says that the next entry has the same value, so a group ends at its
    // first non-negative entry, and the last entry must be one. For index {4, ~2, 7} without
    // frequencies, row 4 gets rank 1; rows 2 and 7 have w = 2 and both get 1 + 3/2 = 2.5.
    while (i < c->nEntries) {
        int32_t j = i;
        double w = 0;
        for (;;) {
            int32_t e = c->index[j], row = e < 0 ? ~e : e;
            w += freq ? freq[row] : 1;
            if (!grouped || e >= 0) break;
            j++;
        }
        double rank = before + (w + 1) / 2;
        for (int32_t k = i; k <= j; k++) out[distSortedRow(c, k)] = rank;
        before += w, i = j + 1;
    }
}

static void fillColumn(DistDoc *doc, DistColumn *c, int32_t item, double *v, int32_t n) {
    double miss = numMissingValue();
    const HistRecord &h = c->hist;
    const int32_t *bins = c->sv.rowLevel;
    if (item == 1 || item == 2) {
        for (int32_t r = 0; r < n; r++) {
            if (!bins || bins[r] < 0) continue;
            // rowLevel holds fine bins, several to a drawn bar. With binOffset 2 and binsPerBar 5,
            // fine bin 9 falls in bar (2 + 9) / 5 = 2 and is saved as 3.
            int32_t bin = (h.binOffset + bins[r]) / h.binsPerBar;
            if (item == 1) v[r] = bin + 1;
            else {
                double w = c->sv.axis.width / h.nFine, bar = h.binsPerBar * w;
                // The bar's midpoint. With the same numbers, an axis from 0 of width 100 and 50
                // fine bins, w is 2 and a bar is 10 wide: 0 - 4 + 2.5 * 10 = 21.
                v[r] = c->sv.axis.orig - h.binOffset * w + (bin + 0.5) * bar;
            }
        }
        return;
    }
    if (item >= 3 && item <= 6) {
        midRanks(c, doc->freq, item != 3, v);
        for (int32_t r = 0; r < n; r++) {
            if (numIsMissing(v[r])) continue;
            // Dividing by N + 1 keeps the score below 1: for N = 9 the top rank gives 0.9, where
            // the normal quantile is still finite.
            if (item >= 5) v[r] /= (c->N + 1.0);
            if (item == 6) v[r] = quantileNormal(v[r]);
        }
        return;
    }
    if (item == 7 && c->moments.stdDev > 0) {
        for (int32_t r = 0; r < n; r++) {
            double x;
            smdVarValue(c->sv.table, c->sv.column, r, &x);
            v[r] = numIsMissing(x) ? miss : (x - c->moments.mean) / c->moments.stdDev;
        }
    }
}

int32_t distSaveColumn(DistDoc *doc, DistColumn *c, int32_t item) {
    if (item < 1 || item > 7) return 0;
    // Continuous columns need their sorted index and level columns their probabilities. Without
    // them nothing is saved, and the result is 0 all the same.
    if (c->sv.modelType == 0 ? !c->index : !c->prob) return 0;
    if (c->sv.modelType != 0 && item != 1) return 0;
    Str255 name;
    pstrCopy(dspStrListItem(24002, item + 49), name);
    pstrAppend(name, c->sv.name);
    // Byte 0 of a Pascal string is its length, so lowering it cuts the name to 31 characters.
    if (name[0] > 31) name[0] = 31;
    SmdTable *t = c->sv.table;
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, item == 1 ? 2 : 0, 0);
    if (!v) return 1;
    // Until the table accepts the variable it must be disposed of here.
    if (smdAddVar(t, v, -1) < 0) {
        smdVarDispose(v);
        return 1;
    }
    int32_t n = smdGetRowCount(t);
    double *values = MEMNewDoublesMissing(n > 0 ? n : 1, PSTR("saved"));
    if (!values) return 1;
    if (c->sv.modelType == 0) fillColumn(doc, c, item, values, n);
    else
        for (int32_t r = 0; r < n; r++)
            if (c->sv.rowLevel[r] >= 0) values[r] = c->sv.rowLevel[r] + 1;
    for (int32_t r = 0; r < n; r++) smdVarSetValue(t, v, r, &values[r]);
    MEMFree(&values);
    smdVarChanged(t, v, 0, n);
    return 0;
}

// The chart families: subgrouped mean, range and standard deviation charts;
// individual measurement and moving range charts; moving average and EWMA
// charts; p, np, c and u charts. Each family reads its given and stored
// limits, summarises the data, estimates sigma once at the build and
// computes its centre lines and limits; later data changes refresh the
// points and the per-subgroup limits, while sigma and constant limits stay.
// The CUSUM family lives apart and is reached by its chart type.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "numeric/ccconst.h"
#include "numeric/distcentral.h"
#include "quality/control/shw.h"
#include "quality/control/shwcalc.h"
#include "quality/control/shwperio.h"
#include "quality/services.h"
#include "shell/docs.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

// Builds, refreshes and saves the charts of one ShwRecord, with one ShwBlock for each process
// column. shwFamBuild settles the limits, groups the rows into cells, loads each block's
// statistics, estimates sigma or the rate, and only then makes the frames. A block's pendingMask
// steers the work: bit 3*c+i is set at load when value i (centre, lower, upper) of chart c is
// missing. Table changes enter through shwFamDataChanged, which recomputes statistics and pending
// limits but estimates nothing again. Saving walks the same keyword plan as reading, so the two
// stay in step.
static double missing() { return numMissingValue(); }
static bool isMissing(double v) { return numIsMissing(v); }

static bool isSub(const ShwRecord *r) { return r->chartType == shwTypeSub; }
static bool isInd(const ShwRecord *r) { return r->chartType == shwTypeInd; }
static bool isMa(const ShwRecord *r) { return r->chartType == shwTypeMa; }
static bool isAttr(const ShwRecord *r) { return r->chartType == shwTypeAttr; }
// For these families one cell is one table row, so cell and row indexes are interchangeable. The
// other families must translate through the subgroup starts.
static bool perRow(const ShwRecord *r) { return isInd(r) || isAttr(r); }

// An upper bound on the chart slots in use; for the subgrouped and individual families r->options
// decides which of them are built.
static int32_t chartsOf(const ShwRecord *r) { return isSub(r) ? 3 : isInd(r) ? 2 : 1; }

// Codes of zero or below show nothing, so callers can pass on a helper's code without testing its
// sign.
static void message(int32_t n) {
    if (n > 0) alertIndString(129, int16_t(n));
}

int32_t shwFamSize(uint32_t type, int32_t p) {
    if (p < 1) return 0;
    // Summed in 64 bits so that a large p cannot wrap before the test against INT32_MAX. A size
    // that does not fit comes back as a negative code that depends on the family.
    int64_t size = int64_t(sizeof(ShwRecord)) + int64_t(p) * int64_t(sizeof(ShwBlock));
    switch (type) {
        case shwTypeSub: return size > 0 && size < INT32_MAX ? int32_t(size) : -19;
        case shwTypeInd: return size > 0 && size < INT32_MAX ? int32_t(size) : -29;
        case shwTypeMa:
        case shwTypeAttr: return size > 0 && size < INT32_MAX ? int32_t(size) : -58;
        case shwTypeCusum: return cusumSize(p) > 0 ? cusumSize(p) : int32_t(size);
        default: SysBeep(10); return 0;
    }
}

// ---- storage -----------------------------------------------------------------------------

static int32_t reserve(ShwRecord *r, ShwBlock *b, int32_t cells) {
    // Capacity only grows. The old arrays stay in place until both new ones exist, so a failed
    // allocation returns 0 and leaves the block as it was.
    if (cells <= b->capacity) return 1;
    // The 32 spare cells let a table grow a little without a new allocation: a request for 100
    // cells gives room for 132.
    int32_t cap = cells + 32;
    int32_t stride = int32_t(r->cellStride);
    double *s = MEMNewDoubleArray(cap * stride, PSTR("shwStats"));
    // n stays null when s could not be made, so the single test below covers both allocations.
    int32_t *n = s ? static_cast<int32_t *>(MEMNewArrayAlert(cap, 4, PSTR("shwCounts"))) : nullptr;
    if (!n) {
        MEMFree(&s);
        return 0;
    }
    // All new cells start as missing with a count of 0; the old contents are then copied over the
    // front, leaving only the added cells blank.
    for (int32_t i = 0; i < cap * stride; i++) s[i] = missing();
    memset(n, 0, size_t(cap) * 4);
    // b->capacity still holds the old size here and sets the length of the copy, so it must not be
    // updated before both copies are done. The copy also relies on cellStride being unchanged
    // since the old array was made.
    if (b->stats) memcpy(s, b->stats, size_t(b->capacity) * size_t(stride) * sizeof(double));
    if (b->counts) memcpy(n, b->counts, size_t(b->capacity) * 4);
    MEMFree(&b->stats);
    MEMFree(&b->counts);
    b->stats = s;
    b->counts = n;
    b->capacity = cap;
    return 1;
}

static double value(ShwRecord *r, SmdVar *v, int32_t row) {
    // Preset to missing, so x has a defined value even if the read stores nothing. Infinities and
    // NaN are folded into missing as well, which leaves callers a single test.
    double x = missing();
    smdVarValue(r->table, v, row, &x);
    return std::isfinite(x) ? x : missing();
}

static const uint16_t *states(ShwRecord *r) { return smdGetRowStates(r->table); }

// A cell drops out of the estimates only when all its rows are excluded. A partly excluded
// subgroup still counts with all its values, because summarize reads the column without looking at
// row states.
static bool usableCell(ShwRecord *r, int32_t cell) {
    const uint16_t *rs = states(r);
    if (!rs) return true;
    return !shwRowsAllExcluded(rs, shwCellFirstRow(r, cell), shwCellEndRow(r, cell));
}

// ---- per subgroup statistics -------------------------------------------------------------------

// The work buffer grows to the subgroup it holds, whatever maxSubgroup says.
struct Work {
    // The function that declares a Work owns v and must free it on every way out. room counts
    // doubles, not bytes.
    double *v;
    int32_t room;
};

// The old contents are dropped, not copied, since each subgroup refills the buffer. Asking for 20
// values gives room for 36, so slightly larger subgroups later need no new allocation. After a
// failure room is 0, which matches the null buffer.
static bool workFor(Work *w, int32_t n) {
    if (n <= w->room) return true;
    MEMFree(&w->v);
    w->v = MEMNewDoubleArray(n + 16, PSTR("sample"));
    w->room = w->v ? n + 16 : 0;
    return w->v != nullptr;
}

// Subgroup statistics of cells [from, to): 8 a cell for the subgrouped
// family, (mean, standard deviation) for the moving-average family. The
// quartiles and median need a sort of every subgroup and only box plots
// show them, so they are filled once a chart asks for them.
static int32_t summarize(ShwRecord *r, ShwBlock *b, int32_t from, int32_t to, double *sds) {
    Work w = {nullptr, 0}, sorted = {nullptr, 0};
    bool quartiles = isSub(r) && b->quartiles;
    for (int32_t j = from; j < to; j++) {
        int32_t first = shwCellFirstRow(r, j), end = shwCellEndRow(r, j), n = end - first;
        if (n < 0 || !workFor(&w, n) || (quartiles && !workFor(&sorted, n))) {
            MEMFree(&w.v);
            MEMFree(&sorted.v);
            return 0;
        }
        // A non-finite value counts as missing in the statistics.
        smdVarValues(r->table, b->column, first, n, w.v);
        double entry[shwStatStride];
        int32_t m = shwSubgroupSpreadOf(w.v, n, entry);
        if (quartiles) shwSubgroupQuartilesOf(w.v, n, entry, sorted.v);
        b->counts[j] = m;
        if (isSub(r)) {
            memcpy(b->stats + size_t(j) * shwStatStride, entry, sizeof entry);
        } else {
            // Only the mean is stored here. Slot 1 of the pair belongs to the moving value, which
            // maCompute writes later; the standard deviation goes to the caller's sds because only
            // the estimate needs it.
            b->stats[size_t(j) * 2] = entry[shwStatMean];
            if (sds) sds[j] = entry[shwStatStd];
        }
    }
    MEMFree(&w.v);
    MEMFree(&sorted.v);
    // The extremes are taken over all cells, not just [from, to), because a change may have
    // removed the old extreme. Empty cells do not lower the minimum: counts 5, 0, 4 give 4 and 5.
    // With no data at all the pair stays 32767 and 0, which can never look like a common size.
    b->minCount = 32767;
    b->maxCount = 0;
    for (int32_t j = 0; j < r->cellCount; j++) {
        int32_t m = b->counts[j];
        if (m > 0 && m < b->minCount) b->minCount = m;
        if (m > b->maxCount) b->maxCount = m;
    }
    return 1;
}

int32_t shwFamWantQuartiles(ShwRecord *r, ShwChart *c) {
    if (!isSub(r) || !r->blocks) return 1;
    for (int32_t i = 0; i < r->processCount; i++) {
        ShwBlock *b = &r->blocks[i];
        // The chart is matched to its block by address: it belongs to the block whose array of
        // three charts contains it. A block that already has quartiles needs no work.
        if (c < b->charts || c >= b->charts + 3 || b->quartiles) continue;
        // The flag stays set, so later calls of summarize for this block keep the quartiles up to
        // date. It must be set before the call below, which reads it.
        b->quartiles = 1;
        return summarize(r, b, 0, r->cellCount, nullptr);
    }
    return 1;
}

// Returns the one size shared by the subgroups, or 0 when sizes differ. Empty subgroups are
// ignored: counts 5, 5, 0 give 5, while 5, 4 give 0. Callers must test for 0 before dividing by it
// or looking up a chart constant.
static int32_t nominalSize(ShwRecord *r, ShwBlock *b) {
    if (!r->sampleCol) return r->subgroupSize;
    return b->minCount == b->maxCount ? b->minCount : 0;
}

// ---- the subgrouped family ---------------------------------------------------------------------

// K for the dispersion charts: K sigma, or the negated alpha for
// probability limits.
static double subK(ShwRecord *r) { return (r->flags & shwKFromAlpha) ? -r->alpha : r->kSigma; }

static int32_t subCellLimits(ShwRecord *r, ShwBlock *b, int32_t c, int32_t from, int32_t to) {
    ShwChart *ch = &b->charts[c];
    // Picks out the three bits of chart c. With pendingMask 0x30 and c = 1 the shift leaves 6, so
    // the centre is constant while the lower and upper limits vary by subgroup. No bits means
    // there is nothing to store per cell.
    uint32_t bits = (b->pendingMask >> (3 * c)) & 7;
    if (!bits) return 1;
    // A series counts the subgroups there are now: after rows went, a
    // longer one would keep the limits of subgroups that are gone.
    for (int32_t i = 0; i < 3; i++)
        if (((bits >> i) & 1) && (!ch->series[i] || ch->series[i][0] != r->cellCount))
            if (!shwSeriesSet(&ch->series[i], r->cellCount)) return 0;
    for (int32_t j = from; j < to; j++) {
        // The constant values go in as the starting triple, so the helper sees the given limits
        // beside the ones it has to find. Pending entries are cleared first, and a subgroup
        // without values therefore gets missing limits.
        double t[3] = {b->limits[c][0], b->limits[c][1], b->limits[c][2]};
        int32_t m = b->counts[j];
        for (int32_t i = 0; i < 3; i++)
            if ((bits >> i) & 1) t[i] = missing();
        if (m >= 1) shwSubLimits(c + 1, t, subK(r), r->kSigma, b->sigma, m, b->pendingMask);
        // Element 0 of a series holds its length, so cell j is stored at j + 1.
        for (int32_t i = 0; i < 3; i++)
            if ((bits >> i) & 1) ch->series[i][j + 1] = t[i];
    }
    return 1;
}

static int32_t subEstimate(ShwRecord *r, ShwBlock *b) {
    // The order matters: sigma comes first, then the grand mean, and the limits last, since they
    // are computed from both. A known sigma or centre is kept and only the missing ones are
    // estimated.
    int32_t n = nominalSize(r, b), cells = r->cellCount;
    // No value at all is no subgroup of one value: nothing to estimate from.
    if (n != 1 && b->maxCount == 0) return message(12), 0;
    // Subgroups of one value have no spread within them, so sigma cannot be found this way.
    if (n == 1 || b->maxCount <= 1) return message(43), 0;
    uint8_t *usable = static_cast<uint8_t *>(MEMNewAlert(cells > 0 ? cells : 1, PSTR("shwUsable")));
    if (!usable) return 0;
    for (int32_t j = 0; j < cells; j++) usable[j] = usableCell(r, j);
    int32_t ok = 1;
    if (isMissing(b->sigma)) {
        // The dispersion chart that supplies sigma: chart 2 (standard deviation, constant c4) if
        // it was requested, otherwise chart 1 (range, constant d2).
        int32_t disp = (r->options & 4) ? 2 : 1;
        double centre = b->limits[disp][0];
        // A given dispersion centre fixes sigma without looking at the data: a mean range of 11.63
        // with n = 5 and d2 = 2.326 gives sigma 5. The constant depends on n, so varying sizes (n
        // == 0) end in message 29.
        if (!isMissing(centre) && !((b->pendingMask >> (3 * disp)) & 1)) {
            double k;
            if (n == 0) message(29), ok = 0;
            else if ((disp == 2 ? probChartC4(n, &k) : probChartD2(n, &k)) != 0 || !(k > 0)) ok = 0;
            else b->sigma = centre / k;
        } else {
            int32_t code = shwSubPooledSigma(b->stats, b->counts, usable, cells, disp == 2, &b->sigma);
            if (code) message(code), ok = 0;
        }
    }
    // Equal values give a spread of exactly 0; a fixed floor would zero the
    // spread of data measured in small units too.
    if (ok && b->sigma < 0) b->sigma = 0;
    // The grand mean is needed only when the mean chart is requested and no centre was given.
    // Clearing bit 0 makes the centre constant from here on, while givenMask keeps its bit so that
    // nameIndexOf can still tell an estimated centre from a given one.
    if (ok && (r->options & 1) && (b->pendingMask & 1)) {
        double mean;
        int32_t code = shwSubGrandMean(b->stats, b->counts, usable, cells, &mean);
        if (code) message(code), ok = 0;
        else b->limits[0][0] = mean, b->pendingMask &= ~1u;
    }
    MEMFree(&usable);
    if (!ok) return 0;
    // The mean chart works with the standard error of a subgroup mean: sigma 6 with n = 9 gives 2.
    // With varying sizes there is no single value, and 0 is stored.
    b->charts[0].sigma = n > 0 ? b->sigma / sqrt(double(n)) : 0;
    for (int32_t c = 0; c < 3; c++) {
        if (!(r->options & (1u << c))) continue;
        // Without a sample column one set of limits serves all subgroups, so it is computed once
        // into the block.
        if (!r->sampleCol) shwSubLimits(c + 1, b->limits[c], subK(r), r->kSigma, b->sigma, n, b->pendingMask);
        double given[3];
        for (int32_t i = 0; i < 3; i++) {
            bool pending = (b->pendingMask >> (3 * c + i)) & 1;
            // With a sample column a pending value is passed on as missing and left to
            // subCellLimits, which works it out from each subgroup's own count.
            given[i] = (!r->sampleCol || !pending) ? b->limits[c][i] : missing();
        }
        shwChartSetConstLimits(&b->charts[c], given, &b->pendingMask, 3 * c);
    }
    return 1;
}

// ---- the individual family -------------------------------------------------------------------

static void indMovingRanges(ShwRecord *r, ShwBlock *b) {
    int32_t rows = r->cellCount, w = r->subgroupSize;
    double *x = MEMNewDoubleArray(rows > 0 ? rows : 1, PSTR("shwIndValues"));
    if (!x) return;
    // Individual statistics are pairs: the value in slot 0, its moving range in slot 1.
    for (int32_t i = 0; i < rows; i++) x[i] = b->stats[size_t(i) * 2];
    for (int32_t i = 0; i < rows; i++) {
        double mr;
        // No exclusion array is passed, so the plotted ranges include excluded rows. indLimits
        // computes its own ranges with the exclusions applied.
        shwMovingRange(x, nullptr, w, i, &mr);
        b->stats[size_t(i) * 2 + 1] = mr;
    }
    MEMFree(&x);
}

static void indLoad(ShwRecord *r, ShwBlock *b, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; i++) b->stats[size_t(i) * 2] = value(r, b->column, i);
    if (to > b->rowsSeen) b->rowsSeen = to;
    // All ranges are redone, not just those of [from, to), because a changed value also enters the
    // ranges of neighbouring rows whose span reaches it.
    indMovingRanges(r, b);
}

static int32_t indLimits(ShwRecord *r, ShwBlock *b) {
    int32_t rows = r->cellCount, w = r->subgroupSize;
    // One allocation holds two arrays, the values in the first half and the moving ranges in the
    // second. mr points into x and must not be freed by itself.
    double *x = MEMNewDoubleArray(2 * (rows > 0 ? rows : 1), PSTR("shwIndWork"));
    uint8_t *ex = x ? static_cast<uint8_t *>(MEMNewAlert(rows > 0 ? rows : 1, PSTR("shwIndExcluded"))) : nullptr;
    if (!ex) {
        MEMFree(&x);
        return 0;
    }
    double *mr = x + rows;
    const uint16_t *rs = states(r);
    for (int32_t i = 0; i < rows; i++) {
        x[i] = b->stats[size_t(i) * 2];
        ex[i] = rs && (rs[i] & rsExcluded);
    }
    // These ranges leave out excluded rows and feed only the limits; the plotted ones in b->stats
    // are not touched.
    for (int32_t i = 0; i < rows; i++) shwMovingRange(x, ex, w, i, &mr[i]);
    // The mean range is shared by both passes of the loop. It starts as the given centre of the
    // range chart, if there is one, and a value found for the first chart carries over to the
    // second.
    double rBar = b->limits[1][0];
    for (int32_t c = 0; c < 2; c++) {
        if (!(r->options & (1u << c))) continue;
        double t[3] = {b->limits[c][0], b->limits[c][1], b->limits[c][2]};
        double sigma = b->sigma;
        // The helper works on copies, so the block keeps its earlier limits and sigma when no
        // limits can be computed.
        if (shwIndLimitsOf(c, x, ex, mr, rows, w, r->kSigma, &sigma, &rBar, t)) {
            for (int32_t i = 0; i < 3; i++) b->limits[c][i] = t[i];
            b->sigma = sigma;
            // A mean range found while doing chart 0 becomes the centre of the range chart,
            // provided that chart was requested and has no centre yet.
            if (isMissing(b->limits[1][0]) && !isMissing(rBar) && c == 0 && (r->options & 2)) b->limits[1][0] = rBar;
        }
        shwChartSetConstLimits(&b->charts[c], b->limits[c], nullptr, 0);
    }
    b->charts[0].sigma = isMissing(b->sigma) ? 0 : b->sigma;
    MEMFree(&x);
    MEMFree(&ex);
    return 1;
}

// ---- the moving-average family --------------------------------------------------------------

static int32_t maKind(const ShwRecord *r) { return (r->options & 1) ? shwKindEwma : shwKindMovingAverage; }

// Redoes the whole family for one block. estimate is true only at the build; a refresh passes
// false, so the rate and sigma found then keep serving while the points and limits follow the
// data.
static int32_t maCompute(ShwRecord *r, ShwBlock *b, bool estimate) {
    int32_t cells = r->cellCount, room = cells > 0 ? cells : 1;
    // One allocation is cut into four arrays of room doubles: means, standard deviations, lower
    // limits and upper limits. Freeing m releases them all.
    double *m = MEMNewDoubleArray(4 * room, PSTR("workArea"));
    uint8_t *usable = m ? static_cast<uint8_t *>(MEMNewAlert(room, PSTR("shwUsable"))) : nullptr;
    if (!usable) {
        MEMFree(&m);
        return 0;
    }
    double *sds = m + room, *lo = sds + room, *hi = lo + room;
    if (!summarize(r, b, 0, cells, sds)) {
        MEMFree(&m);
        MEMFree(&usable);
        return 0;
    }
    for (int32_t j = 0; j < cells; j++) m[j] = b->stats[size_t(j) * 2], usable[j] = usableCell(r, j);
    int32_t ok = 1;
    if (estimate && (isMissing(b->rate) || isMissing(b->sigma))) {
        // The flag handed to the estimate is 1 when subgroups hold a single row. Such subgroups
        // have no spread of their own for sigma to come from.
        int32_t method = r->sampleCol ? (r->maxSubgroup == 1 ? 1 : 0) : r->subgroupSize;
        int32_t code = shwMaEstimateOf(m, sds, b->counts, usable, cells, method == 1 ? 1 : 0, &b->rate, &b->sigma);
        if (code) message(code), ok = 0;
    }
    if (ok) {
        // The standard deviations are finished with once the estimate is made, so their part of
        // the work area is reused for the moving values.
        double *moving = sds;
        shwMaMovingOf(maKind(r), m, b->counts, cells, r->weight, b->rate, moving);
        for (int32_t j = 0; j < cells; j++) b->stats[size_t(j) * 2 + 1] = moving[j];
        shwMaLimitsOf(maKind(r), b->counts, cells, r->weight, r->kSigma, b->rate, b->sigma, lo, hi);
        ShwChart *c = &b->charts[0];
        // Only the centre is constant in this family. The limits depend on the cell, so they are
        // passed as missing here and stored in series 1 and 2 below.
        double centre[3] = {b->rate, missing(), missing()};
        shwChartSetConstLimits(c, centre, nullptr, 0);
        if (shwSeriesSet(&c->series[1], cells) && shwSeriesSet(&c->series[2], cells)) {
            for (int32_t j = 0; j < cells; j++) c->series[1][j + 1] = lo[j], c->series[2][j + 1] = hi[j];
        } else ok = 0;
        b->limits[0][0] = b->rate;
    }
    MEMFree(&m);
    MEMFree(&usable);
    return ok;
}

// ---- the attribute family ------------------------------------------------------------------

static int32_t attrKind(const ShwRecord *r) {
    // The lowest set bit among the first four options wins, and no bit at all means a p chart.
    // This relies on the kinds p, np, c, u being numbered consecutively; the title and name
    // lookups below rely on it too.
    for (int32_t b = 0; b < 4; b++)
        if (r->options & (1u << b)) return shwKindP + b;
    return shwKindP;
}

static double attrSize(ShwRecord *r, int32_t row) {
    // A missing sample size becomes 0, which callers test for and treat as a row without a sample.
    if (!r->sampleCol) return r->subgroupSize;
    double n = value(r, r->sampleCol, row);
    return isMissing(n) ? 0 : n;
}

// Plotted values of rows [from, to); 0 after message 12 (counts and
// proportions mixed).
static int32_t attrLoad(ShwRecord *r, ShwBlock *b, int32_t from, int32_t to) {
    // Two passes are needed. The first settles whether the column holds counts or proportions, the
    // second converts the values, and no value can be converted before the whole range has been
    // looked at.
    int32_t kind = attrKind(r);
    bool binomial = kind == shwKindP || kind == shwKindNp;
    if (!binomial) r->attrFlags |= 0x0100;
    for (int32_t i = from; i < to; i++) {
        double v = value(r, b->column, i);
        // 0 and 1 can be either a count or a proportion, so they decide nothing.
        if (isMissing(v) || !binomial || v == 0 || v == 1) continue;
        // A value of 0.2 marks the data as proportions and 3 marks them as counts; meeting both
        // ends in message 12. The mark lives in the record, so all process columns and later data
        // changes have to agree with it.
        uint32_t kindNow = fabs(v) < 1 ? 0x0200u : 0x0100u;
        if ((r->attrFlags & 0x0300) && !(r->attrFlags & kindNow)) return message(12), 0;
        r->attrFlags |= kindNow;
    }
    // When nothing but 0, 1 and missing values was found, the data are taken as counts.
    if (!(r->attrFlags & 0x0300)) r->attrFlags |= 0x0100;
    bool counts = r->attrFlags & 0x0100;
    for (int32_t i = from; i < to; i++) {
        double v = value(r, b->column, i), n = attrSize(r, i), out = missing();
        // A negative count, or one above its sample size, is no observation.
        if (!isMissing(v) && n > 0 && v >= 0 && (!binomial || v <= n)) {
            // Proportions are turned into counts first so that one switch serves both forms: 0.05
            // with n = 40 becomes 2, which an np chart plots as 2 and a p chart as 2 / 40 = 0.05.
            double count = counts ? v : v * n;
            switch (kind) {
                case shwKindP: out = count / n; break;
                case shwKindNp:
                case shwKindC: out = count; break;
                default: out = count / n; break;
            }
        }
        b->stats[i] = out;
        b->counts[i] = n > 0 ? 1 : 0;
    }
    return 1;
}

static int32_t attrPoint(ShwRecord *r, ShwBlock *b, double n, double *triple, uint32_t mask) {
    int32_t kind = attrKind(r);
    // Binomial variance for p and np, Poisson variance for c and u. Dividing by n gives the spread
    // of a rate, multiplying by n that of a count: rate 0.1 with n = 100 gives 0.03 for p and 3
    // for np.
    double v = (kind == shwKindP || kind == shwKindNp) ? b->rate * (1 - b->rate) : b->rate;
    if (v < 0) v = 0;
    double sd = (kind == shwKindP || kind == shwKindU) ? sqrt(v / n) : sqrt(v * n);
    // The sign tells the helper which limits are wanted: a positive K for sigma limits, a negated
    // alpha for probability limits.
    double k = isMissing(r->kSigma) ? -r->alpha : r->kSigma;
    triple[0] = b->rate;
    uint32_t notes = 0;
    int32_t code = shwAttrLimitsOf(triple, mask, kind, k, sd, n, &notes);
    // Each note once per computation, not once a row.
    if ((notes & 1) && !(r->notes & 1)) alertNoteIndString(129, 21);
    if ((notes & 2) && !(r->notes & 2)) alertNoteIndString(129, 22);
    r->notes |= notes;
    if (code) return message(code), 0;
    return 1;
}

static int32_t attrEstimate(ShwRecord *r, ShwBlock *b) {
    int32_t kind = attrKind(r), rows = r->cellCount;
    // lo starts at the largest double so that the first positive size replaces it. Sizes of 0 are
    // ignored for the minimum.
    double lo = 1.7976931348623155e308, hi = 0;
    for (int32_t i = 0; i < rows; i++) {
        double n = attrSize(r, i);
        if (n > 0 && n < lo) lo = n;
        if (n > hi) hi = n;
    }
    // Sizes in any unit: they vary when they differ beyond rounding of their own size.
    bool varying = r->sampleCol && hi - lo > shwTiny * hi;
    // 0 stands for sizes that vary; the code below then leaves the limits to attrRowLimits.
    double n = varying ? 0 : (r->sampleCol ? lo : r->subgroupSize);
    r->attrMinSize = lo, r->attrMaxSize = hi;
    if (!varying && !(n > 0)) return message(11), 0;
    if (isMissing(b->rate)) {
        double N = 0, X = 0;
        const uint16_t *rs = states(r);
        for (int32_t i = 0; i < rows; i++) {
            double p = b->stats[i], ni = attrSize(r, i);
            if (isMissing(p) || (rs && (rs[i] & rsExcluded)) || !(ni > 0)) continue;
            N += ni;
            // p and u statistics are rates, so they are multiplied back into counts; np and c
            // statistics are counts already. The rate is thus weighted by size: 2 of 50 and 6 of
            // 150 give 8 / 200 = 0.04.
            X += (kind == shwKindP || kind == shwKindU) ? p * ni : p;
        }
        // The smallest normal double is the floor, so a total of 0, as when all rows are excluded,
        // never reaches the division.
        if (N < 2.225073858507202e-308) return message(11), 0;
        b->rate = X / N;
    }
    // No defects (or all) give a variance of exactly 0: no floor, so that a
    // rate per large unit keeps its spread.
    double v = (kind == shwKindP || kind == shwKindNp) ? b->rate * (1 - b->rate) : b->rate;
    if (v < 0) v = 0;
    ShwChart *c = &b->charts[0];
    // Varying sizes have no single spread. p and u then get infinity, np and c get 0, and both
    // fail the next test, which switches the chart's tests off.
    c->sigma = (kind == shwKindP || kind == shwKindU) ? (n > 0 ? sqrt(v / n) : HUGE_VAL) : sqrt(v * n);
    if (!(c->sigma > 0) || !std::isfinite(c->sigma)) c->testsAvail = 0;
    r->notes = 0;
    if (!varying) {
        double t[3] = {b->rate, b->limits[0][1], b->limits[0][2]};
        // Only the limits that were not given are computed: bit 1 asks for the lower one, bit 2
        // for the upper.
        uint32_t mask = (isMissing(t[1]) ? 2u : 0) | (isMissing(t[2]) ? 4u : 0);
        if (!attrPoint(r, b, n, t, mask)) return 0;
        for (int32_t i = 0; i < 3; i++) b->limits[0][i] = t[i];
        shwChartSetConstLimits(c, t, &b->pendingMask, 0);
        // With a mask of 0, attrRowLimits returns at once and the chart stays on its constant
        // limits.
        b->pendingMask = 0;
        return 1;
    }
    // The centre of an np or c chart is a count and follows the sample size; that of a p or u
    // chart is the rate itself and stays constant.
    bool centreVaries = kind == shwKindNp || kind == shwKindC;
    if (!centreVaries) b->limits[0][0] = b->rate;
    double given[3] = {centreVaries ? b->limits[0][0] : b->rate, b->limits[0][1], b->limits[0][2]};
    shwChartSetConstLimits(c, given, &b->pendingMask, 0);
    b->pendingMask = (isMissing(given[0]) ? 1u : 0) | (isMissing(given[1]) ? 2u : 0) | (isMissing(given[2]) ? 4u : 0);
    return 1;
}

static int32_t attrRowLimits(ShwRecord *r, ShwBlock *b, int32_t from, int32_t to) {
    if (!b->pendingMask) return 1;
    ShwChart *c = &b->charts[0];
    for (int32_t i = 0; i < 3; i++)
        if ((b->pendingMask >> i) & 1)
            if (!shwSeriesSet(&c->series[i], r->cellCount)) return 0;
    // Cleared for each computation, because attrPoint shows a note only while its bit is still
    // unset.
    r->notes = 0;
    for (int32_t row = from; row < to; row++) {
        double n = attrSize(r, row), t[3] = {b->rate, b->limits[0][1], b->limits[0][2]};
        if (n > 0) {
            // A row without a sample size has nothing to base limits on and gets missing ones, so
            // attrPoint is never asked to divide by 0.
            if (!attrPoint(r, b, n, t, b->pendingMask & 6)) return 0;
        } else t[0] = t[1] = t[2] = missing();
        for (int32_t i = 0; i < 3; i++)
            if ((b->pendingMask >> i) & 1) c->series[i][row + 1] = t[i];
    }
    return 1;
}

// ---- given and stored limits ---------------------------------------------------------------------

struct KeyPlan {
    int32_t items[16];
    int32_t count;
    int32_t scalars;  // size or span, K, alpha
};

// The keyword items of the family in slot order, and where each goes.
static void keyPlan(ShwRecord *r, KeyPlan *k) {
    // The order of items fixes the slot numbers that slotWanted, slotTarget, readStored and
    // savedValue use: 0 is the size or span, 1 is K, 2 is alpha, 3 is sigma or the rate, and the
    // later slots are mostly limits. An item inserted in the middle shifts all of these.
    k->count = 0;
    if (isSub(r)) {
        for (int32_t i = 2; i <= 14; i++) k->items[k->count++] = i;
    } else if (isInd(r)) {
        k->items[k->count++] = 15;
        for (int32_t i = 3; i <= 11; i++) k->items[k->count++] = i;
    } else if (isMa(r)) {
        for (int32_t i = 2; i <= 6; i++) k->items[k->count++] = i;
        k->items[k->count++] = maKind(r) == shwKindEwma ? 46 : 45;
    } else {
        int32_t kind = attrKind(r);
        bool binomial = kind == shwKindP || kind == shwKindNp;
        for (int32_t i = 2; i <= 4; i++) k->items[k->count++] = i;
        k->items[k->count++] = binomial ? 41 : 42;
        k->items[k->count++] = kind == shwKindNp ? 43 : 44;
        k->items[k->count++] = 7;
        k->items[k->count++] = 8;
    }
    k->scalars = 3;
}

// Whether slot s of the plan is looked up / written.
static bool slotWanted(ShwRecord *r, int32_t s) {
    // Limit slots come in threes per chart. Slot 9 gives (9 - 4) / 3 = 1, so it is wanted only if
    // chart 1 was requested.
    if (isSub(r) && s >= 4) return (r->options >> ((s - 4) / 3)) & 1;
    if (isInd(r) && s >= 4) return (r->options >> ((s - 4) / 3)) & 1;
    if (isAttr(r) && s == 4) return attrKind(r) == shwKindNp || attrKind(r) == shwKindC;
    return true;
}

// Where the value of slot s (after the three scalars) lives in a block.
static double *slotTarget(ShwRecord *r, ShwBlock *b, int32_t s) {
    if (s == 3) return isAttr(r) ? &b->rate : &b->sigma;
    // The same arithmetic finds the value inside the chart: slot 9 is limits[1][2], the upper
    // limit of chart 1.
    if (isSub(r) || isInd(r)) return &b->limits[(s - 4) / 3][(s - 4) % 3];
    // Slot 5 is the weight, which belongs to the record and not to a block. The null result means
    // a stored weight is not read back.
    if (isMa(r)) return s == 4 ? &b->rate : nullptr;
    if (s == 4) return &b->limits[0][0];
    return &b->limits[0][s - 4];
}

// Used for values that belong to the whole record: the first process with a value in this row
// supplies it for all.
static int32_t firstValue(SmdTable *limits, SmdVar **cols, int32_t n, int32_t row, double *out) {
    for (int32_t i = 0; i < n; i++) {
        double v = shwLimitsValue(limits, cols[i], row);
        if (!isMissing(v)) return *out = v, 1;
    }
    return 0;
}

static int32_t readStored(ShwRecord *r, SmdTable *limits) {
    KeyPlan k;
    keyPlan(r, &k);
    int32_t rows[16];
    // -1 marks a slot to look up, -2 one to leave alone. Slots still negative after the search are
    // skipped below.
    for (int32_t s = 0; s < k.count; s++) rows[s] = slotWanted(r, s) ? -1 : -2;
    SmdVar **cols = static_cast<SmdVar **>(MEMNewArrayAlert(r->processCount, int32_t(sizeof(SmdVar *)), PSTR("tempCols")));
    if (!cols) return 0;
    for (int32_t i = 0; i < r->processCount; i++) cols[i] = r->blocks[i].column;
    int32_t code = shwFindKeywordRows(limits, r, cols, rows, k.items, k.count);
    if (code) {
        message(code);
        MEMFree(&cols);
        return 0;
    }
    double v;
    bool bad = false;
    // A stored size is used only when the caller gave neither a size nor a sample column.
    if (!perRow(r) && !isMa(r) && rows[0] >= 0 && r->subgroupSize == 0 && !r->sampleCol &&
        firstValue(limits, cols, r->processCount, rows[0], &v)) {
        if (v < 0) message(3), bad = true;
        // A size must fit the record's 16-bit field.
        else if (!(v >= 1 && v <= 32767)) message(45), bad = true;
        else r->subgroupSize = int16_t(v);
    }
    // A K given by the caller beats the stored one. For attribute charts a given alpha also keeps
    // the stored K out, since the two are alternatives.
    if (!bad && rows[1] >= 0 && isMissing(r->kSigma) && (!isAttr(r) || isMissing(r->alpha)) &&
        firstValue(limits, cols, r->processCount, rows[1], &v))
        r->kSigma = v;
    // Alpha is tried after K and only while K is still missing, so a table that holds both
    // supplies K.
    if (!bad && rows[2] >= 0 && isMissing(r->alpha) && isMissing(r->kSigma) &&
        firstValue(limits, cols, r->processCount, rows[2], &v)) {
        if (!(v > -1 && v < 1)) message(4), bad = true;
        else r->alpha = v;
    }
    for (int32_t s = 3; !bad && s < k.count; s++) {
        if (rows[s] < 0) continue;
        for (int32_t i = 0; i < r->processCount; i++) {
            double *t = slotTarget(r, &r->blocks[i], s);
            double x = shwLimitsValue(limits, cols[i], rows[s]);
            // The individual and moving-average charts keep a known value.
            bool keep = (isInd(r) || isMa(r)) && t && !isMissing(*t);
            // For subgrouped and attribute charts a stored value replaces a known one that
            // takeKnown put there earlier.
            if (t && !isMissing(x) && !keep) *t = x;
        }
    }
    MEMFree(&cols);
    return bad ? 0 : 1;
}

// Known values per process: sigma and the centres of the requested charts
// (subgrouped 4, individual 3), sigma and mu (moving average), the rate
// (attribute).
static void takeKnown(ShwRecord *r, ShwBlock *b, const double *k) {
    if (isSub(r) || isInd(r)) {
        b->sigma = k[0];
        for (int32_t c = 0; c < (isSub(r) ? 3 : 2); c++)
            if (r->options & (1u << c)) b->limits[c][0] = k[c + 1];
    } else if (isMa(r)) {
        b->sigma = k[0];
        b->rate = k[1];
    } else if (isAttr(r))
        b->rate = k[0];
}

// The number of known values per process. loadLimits uses it as the stride through the known
// array, so it has to match the layout takeKnown reads.
int32_t shwKnownCount(uint32_t type) {
    switch (type) {
        case shwTypeSub: return 4;
        case shwTypeInd: return 3;
        case shwTypeAttr: return 1;
        case shwTypeMa: return 2;
        case shwTypeCusum: return 5;
        default: return 0;
    }
}

static int32_t loadLimits(ShwRecord *r, SmdTable *limits, const double *known) {
    int32_t per = shwKnownCount(r->chartType);
    for (int32_t i = 0; i < r->processCount; i++) {
        ShwBlock *b = &r->blocks[i];
        // All values must be missing before anything is loaded: the zeros of a freshly cleared
        // block would otherwise pass for given limits.
        b->sigma = b->rate = missing();
        for (auto &row : b->limits)
            for (double &x : row) x = missing();
        if (known) takeKnown(r, b, known + per * i);
    }
    // The span can be checked before the stored limits are read, because readStored never sets it
    // for this family.
    if (isInd(r) && (r->subgroupSize < 2 || r->subgroupSize > 25)) return message(27), 0;
    if (isMa(r)) {
        // The negated comparison also turns away a NaN weight, which would slip past a plain
        // less-than test.
        if (maKind(r) == shwKindMovingAverage && !(r->weight >= 1)) return message(33), 0;
        if (maKind(r) == shwKindEwma && !(r->weight > 0 && r->weight < 1)) return message(34), 0;
    }
    if (limits && !readStored(r, limits)) return 0;
    // The size checks come after readStored because the limits table may be what supplies the
    // size.
    if (isSub(r) && !r->sampleCol && r->subgroupSize < 2) return message(7), 0;
    if ((isMa(r) || isAttr(r)) && !r->sampleCol && r->subgroupSize < 1) return message(isAttr(r) ? 11 : 7), 0;
    if (isAttr(r) ? !shwCheckAlpha(r) : !shwResolveKAlpha(r)) return message(4), 0;
    for (int32_t i = 0; i < r->processCount; i++) {
        ShwBlock *b = &r->blocks[i];
        if (!isAttr(r) && !isMissing(b->sigma) && b->sigma < 0) return message(10), 0;
        b->pendingMask = 0;
        for (int32_t c = 0; c < 3; c++) {
            for (int32_t j = 0; j < 3; j++)
                if (isMissing(b->limits[c][j])) b->pendingMask |= 1u << (3 * c + j);
            // Equal limits are accepted; only an upper limit below the lower one is an error.
            if (!isMissing(b->limits[c][1]) && !isMissing(b->limits[c][2]) && b->limits[c][2] < b->limits[c][1])
                return message(5), 0;
        }
        // A snapshot taken before any estimating. A set bit means the value was not given, the
        // reverse of what the name suggests.
        b->givenMask = b->pendingMask;
    }
    return 1;
}

// ---- cells and frames ------------------------------------------------------------------------------

// `coming` rows are told before the table counts them (insertions). Only
// the launch says why it cannot group the rows: a regrouping a table change
// asks for runs inside the table's listener, and the chart then keeps what
// it shows.
static int32_t regroup(ShwRecord *r, int32_t coming = 0, bool quiet = false) {
    int32_t rows = smdGetRowCount(r->table) + coming;
    if (perRow(r)) {
        if (!shwSetRowCells(r, rows)) return quiet ? 0 : (message(38), 0);
        if (!shwCellsReserve(r, rows > 0 ? rows : 1)) return 0;
    } else {
        // The cell count and the first subgroup start are reset first, so an empty table ends with
        // no cells instead of the previous grouping.
        r->cellCount = 0;
        r->rowsUsed = 0;
        if (r->subgroupStarts && *r->subgroupStarts) reinterpret_cast<int32_t *>(*r->subgroupStarts)[0] = 0;
        if (rows > 0 && !shwSplitSubgroups(r, 0, rows)) return 0;
        if (r->sampleCol && r->cellCount > 32767) return quiet ? 0 : (message(38), 0);
    }
    // Each block gets room for at least one cell, so its arrays exist even when the table is
    // empty.
    for (int32_t i = 0; i < r->processCount; i++)
        if (!reserve(r, &r->blocks[i], r->cellCount > 0 ? r->cellCount : 1)) return 0;
    return 1;
}

static int32_t titleOf(ShwRecord *r, int32_t c) {
    if (isSub(r)) return 26 + c;
    if (isInd(r)) return c == 0 ? 0 : 33;
    if (isMa(r)) return maKind(r) == shwKindEwma ? 48 : 47;
    return 29 + (attrKind(r) - shwKindP);
}

static int16_t helpOf(ShwRecord *r) {
    if (isSub(r)) return 6420;
    if (isInd(r)) return 6421;
    if (isMa(r)) return maKind(r) == shwKindEwma ? 6424 : 6425;
    return 6431;
}

static int32_t nameIndexOf(ShwRecord *r, ShwBlock *b, int32_t c) {
    bool given = !((b->givenMask >> (3 * c)) & 1);
    // A centre that had to be estimated gets name 18; a given one gets a name that depends on the
    // family and the chart.
    if (!given) return 18;
    if (isSub(r)) return 19 + c;
    if (isInd(r)) return 19 + c;
    if (isMa(r)) return 19;
    return 22 + (attrKind(r) - shwKindP);
}

static void fillChart(ShwRecord *r, ShwBlock *b, int32_t c, int32_t kind) {
    ShwChart *ch = &b->charts[c];
    ch->kind = kind;
    ch->column = b->column;
    // The address of the block's pointer is kept, not the array itself, because reserve replaces
    // the array when the cells outgrow it.
    ch->stats = &b->stats;
    ch->limits = nullptr;
    // Colour 2 is the background here: the limits take red (3), the centre
    // green (4), the connecting line the default ink.
    ch->colours[0] = 0, ch->colours[1] = 4, ch->colours[2] = 3;
    ch->showLegend = 1;
    ch->flags |= shwLimitLines;
    int32_t d = smdVarDecimals(b->column);
    // One decimal more than the column shows: 2 becomes 3. Attribute columns often hold whole
    // counts, so 0 becomes 3 to leave room for a rate. A code of 99 or a negative one gives 0.
    ch->decimals = d == 99 || d < 0 ? 0 : (isAttr(r) && d == 0 ? 3 : d + 1);
    if (isSub(r)) ch->index = 5 + c, ch->testsAvail = c == 0 ? 0xFF : 0;
    else if (isInd(r)) ch->index = c, ch->testsAvail = c == 0 ? 0xFF : 0;
    else if (isMa(r)) ch->index = 1, ch->testsAvail = 0;
    else ch->index = 0, ch->testsAvail = ch->testsAvail ? 0x0F : 0;
    ch->nameIndex = nameIndexOf(r, b, c);
}

static int32_t chartFrame(ShwRecord *r, ShwBlock *b, int32_t c, DspNode **firstFrame) {
    ShwChart *ch = &b->charts[c];
    // The block's triple holds the constant values; a varying one reads
    // as missing there.
    ch->limits = b->limits[c];
    shwChartCheckLimits(ch);
    DspNode *tree = shwChartFrame(r, ch, titleOf(r, c), 69, helpOf(r), Point{198, 198});
    if (!tree) return 0;
    // Later frames are linked to the very first one. firstFrame is shared by all blocks, so the
    // charts of different processes keep the same width and height too.
    if (*firstFrame) dspFrameLinkWidth(*firstFrame, ch->frame), dspFrameLinkHeight(*firstFrame, ch->frame);
    else *firstFrame = ch->frame;
    DspNode *set = dspNewPicSet(tree);
    if (!set) return 0;
    // The node gets the address of the shown flag, the same flag that shwFamMenuItem toggles.
    dspAppendChild(b->processList, isInd(r) || isSub(r) ? dspNewIfNode(&r->chartShown[c], set) : set);
    return 1;
}

static int32_t buildBlock(ShwRecord *r, ShwBlock *b, DspNode **firstFrame) {
    // The listener must come off again before the block goes; shwFamClose does that and tests
    // columnListener to see whether one was added.
    b->columnListener = smdVarAddListener(b->column, intptr_t(b->column), smdVarInUseListener);
    if (!b->columnListener) return 0;
    b->rowsSeen = smdGetRowCount(r->table);
    int32_t n = chartsOf(r);
    for (int32_t c = 0; c < n; c++)
        if ((isAttr(r) || isMa(r)) ? c == 0 : (r->options >> c) & 1) {
            fillChart(r, b, c, isSub(r) ? c + 1 : isInd(r) ? shwKindInd + c : isMa(r) ? maKind(r) : attrKind(r));
            // The block starts cleared and fillChart leaves a zero testsAvail at zero, so the
            // tests are switched on here. This has to happen before attrEstimate, which may switch
            // them off again.
            if (isAttr(r)) b->charts[c].testsAvail = 0x0F;
        }
    bool made = true;
    if (isSub(r)) {
        if (!summarize(r, b, 0, r->cellCount, nullptr)) return 0;
        // A failed estimate in this family does not stop the build: the block gets an empty list
        // and the other processes still get their charts. An attribute failure ends the whole
        // build instead.
        made = subEstimate(r, b);
        for (int32_t c = 0; made && c < 3; c++)
            if (r->options & (1u << c)) subCellLimits(r, b, c, 0, r->cellCount);
    } else if (isInd(r)) {
        indLoad(r, b, 0, r->cellCount);
        made = indLimits(r, b);
    } else if (isMa(r)) {
        made = maCompute(r, b, true);
    } else {
        if (!attrLoad(r, b, 0, r->cellCount)) return 0;
        if (!attrEstimate(r, b)) return 0;
        if (!attrRowLimits(r, b, 0, r->cellCount)) return 0;
    }
    b->processList = dspNewVList(nullptr, nullptr);
    if (!b->processList) return 0;
    b->made = made;
    for (int32_t c = 0; made && c < n; c++)
        if (b->charts[c].kind) {
            b->charts[c].nameIndex = nameIndexOf(r, b, c);
            if (!chartFrame(r, b, c, firstFrame)) return 0;
        }
    dspAppendChild(r->chartsList, b->processList);
    return 1;
}

int32_t shwFamBuild(SmdTable *t, ShwRecord *r, SmdVar **columns, SmdTable *limits, const double *known,
                    int32_t options) {
    if (r->chartType == shwTypeCusum) return cusumBuild(t, r, columns, limits, known, options);
    if (!isSub(r) && !isInd(r) && !isMa(r) && !isAttr(r)) return SysBeep(10), 0;
    r->options = uint32_t(options);
    // If none of the family's chart bits is set, the first chart is built.
    if (isSub(r) && !(r->options & 7)) r->options = 1;
    if (isInd(r) && !(r->options & 3)) r->options = 1;
    r->chartCount = uint8_t(chartsOf(r));
    for (int32_t c = 0; c < 3; c++) r->chartShown[c] = uint8_t((r->options >> c) & 1);
    // The number of doubles per cell in b->stats. It must be set before regroup, since reserve
    // sizes the arrays by it.
    r->cellStride = isSub(r) ? 8 : isAttr(r) ? 1 : 2;
    r->maxSubgroup = r->subgroupSize;
    if (r->labelCol && !perRow(r)) r->cellAxis.nomRecFlags = nomRecRowsHandle;
    // Clearing matters: a chart kind of 0 marks a slot as not built, and null arrays with capacity
    // 0 tell reserve that there is nothing to copy.
    r->blocks = static_cast<ShwBlock *>(MEMNewClearAlert(r->processCount * int32_t(sizeof(ShwBlock)), PSTR("shwBlocks")));
    if (!r->blocks) return 0;
    for (int32_t i = 0; i < r->processCount; i++) {
        r->blocks[i].column = columns[i];
        for (ShwChart &c : r->blocks[i].charts) axisInit(&c.valueAxis);
    }
    if (isAttr(r) && r->sampleCol && smdVarType(r->sampleCol) != smdNumeric) return message(32), 0;
    // Limits come before the grouping because the subgroup size may be read from the limits table.
    if (!loadLimits(r, limits, known)) return 0;
    if (!regroup(r)) return 0;
    r->chartsList = dspNewVList(nullptr, nullptr);
    if (!r->chartsList) return 0;
    DspNode *first = nullptr;
    for (int32_t i = 0; i < r->processCount; i++)
        if (!buildBlock(r, &r->blocks[i], &first)) return 0;
    return 1;
}

void shwFamClose(ShwRecord *r) {
    if (r->chartType == shwTypeCusum) {
        cusumClose(r);
        return;
    }
    // Also works for a record whose build stopped early: a null blocks array ends the loop at
    // once, and blocks that were never reached have no listener to remove.
    for (int32_t i = 0; r->blocks && i < r->processCount; i++) {
        ShwBlock *b = &r->blocks[i];
        if (b->columnListener) smdVarRemoveListener(b->column, b->columnListener);
        shwChartsFree(b->charts, 3);
        MEMFree(&b->stats);
        MEMFree(&b->counts);
    }
}

// ---- row states and data changes -------------------------------------------------------------

int32_t shwFamRowStates(ShwRecord *r, const int32_t *rows, const uint16_t *words, int32_t count) {
    if (r->chartType == shwTypeCusum) return cusumRowStates(r, rows, words, count);
    for (int32_t i = 0; r->blocks && i < r->processCount; i++)
        for (int32_t c = 0; c < 3; c++)
            if (r->blocks[i].charts[c].kind && (isSub(r) || isInd(r) ? r->chartShown[c] != 0 : true))
                shwChartRowStates(r, &r->blocks[i].charts[c], rows, words, count);
    return 1;
}

static ShwBlock *blockOf(ShwRecord *r, SmdVar *v) {
    for (int32_t i = 0; i < r->processCount; i++)
        if (r->blocks[i].column == v) return &r->blocks[i];
    return nullptr;
}

static void recheckAll(ShwRecord *r, ShwBlock *b, int32_t from, int32_t to) {
    for (int32_t c = 0; c < 3; c++) {
        ShwChart *ch = &b->charts[c];
        if (!ch->kind || !ch->frame) continue;
        shwChartCheckLimits(ch);
        shwChartRecheck(r, ch, from, to);
    }
}

// One block's statistics and per-subgroup limits over cells [from, to).
static void refreshBlock(ShwRecord *r, ShwBlock *b, int32_t from, int32_t to) {
    // A block whose estimate failed has no frames and no usable sigma, so there is nothing to
    // refresh.
    if (!b->made) return;
    if (isSub(r)) {
        summarize(r, b, from, to, nullptr);
        for (int32_t c = 0; c < 3; c++)
            if (b->charts[c].kind) subCellLimits(r, b, c, from, to);
    } else if (isInd(r)) {
        indLoad(r, b, from, to);
        // A changed value also moves later points, through the moving ranges here and the moving
        // averages below, so the recheck runs to the last cell.
        to = r->cellCount;
    } else if (isMa(r)) {
        maCompute(r, b, false);
        to = r->cellCount;
    } else {
        attrLoad(r, b, from, to);
        attrRowLimits(r, b, from, to);
    }
    recheckAll(r, b, from, to);
}

static void refreshAll(ShwRecord *r, int32_t coming = 0) {
    int32_t oldCap = r->cellAxis.cellCount;
    // Grouping comes first because the blocks size their arrays and series by the new cell count.
    if (!regroup(r, coming, true)) return;
    int32_t range[2] = {0, r->cellAxis.cellCount};
    // The axis is told with code 3 if the number of its cells changed, otherwise with code 2.
    nomAxisNotify(&r->cellAxis, r->cellAxis.cellCount != oldCap ? 3 : 2, range);
    for (int32_t i = 0; i < r->processCount; i++) refreshBlock(r, &r->blocks[i], 0, r->cellCount);
    r->flags |= shwRefreshAll;
    docInval(r->report);
}

int32_t shwFamDataChanged(SmdTable *t, ShwRecord *r, int32_t code, void *data) {
    if (r->chartType == shwTypeCusum) return cusumDataChanged(t, r, code, data);
    // data points to a pointer to the message, and that inner pointer can be null, hence the tests
    // before each use.
    void *rec = *static_cast<void **>(data);
    switch (code) {
        case 2: {
            SmdVar *v = rec ? static_cast<SmdMsgVarValue *>(rec)->var : nullptr;
            ShwBlock *b = v ? blockOf(r, v) : nullptr;
            // Only the titles change here; no statistics are recomputed.
            if (b)
                for (int32_t c = 0; c < 3; c++)
                    if (b->charts[c].kind) shwChartRetitle(&b->charts[c], titleOf(r, c));
            r->flags |= shwRefreshAll;
            docInval(r->report);
            return 1;
        }
        case 4:
        case 10: {
            SmdVar *v = nullptr;
            int32_t first = 0, end = 0;
            if (!rec) return 1;
            if (code == 4) {
                auto *m = static_cast<SmdMsgVarRows *>(rec);
                v = m->var, first = m->first, end = m->end;
            } else {
                auto *m = static_cast<SmdMsgVarValue *>(rec);
                // A single changed value is treated as a range of one row, so both messages share
                // the code below.
                v = m->var, first = m->value, end = m->value + 1;
            }
            // A sample column may label its subgroups too: then it regroups.
            if (v == r->labelCol && v != r->sampleCol) {
                docInval(r->report);
                return 1;
            }
            ShwBlock *b = blockOf(r, v);
            // Rows beyond the present grouping cannot be mapped to a cell; they go to refreshAll,
            // which groups again.
            bool inside = end <= (perRow(r) ? r->cellCount : r->rowsUsed);
            if (b && v != r->sampleCol && inside && !isMissing(first)) {
                // Only the subgroups that hold the changed rows.
                int32_t from = first, to = end - 1;
                // The subgroups of the first and last changed row bound the refresh. With
                // subgroups of 5, changed rows 7 to 12 fall in subgroups 1 and 2, so cells [1, 3)
                // are redone.
                int32_t s = perRow(r) ? first : shwSubgroupOfRow(r, &from);
                int32_t e = perRow(r) ? end : shwSubgroupOfRow(r, &to) + 1;
                if (e > r->cellCount) e = r->cellCount;
                refreshBlock(r, b, s, e);
                return 1;
            }
            // A change in a column that is neither a process nor the sample column does not affect
            // the charts.
            if (b || v == r->sampleCol) refreshAll(r);
            return 1;
        }
        case 7:
            refreshAll(r, rec ? static_cast<SmdMsgRows *>(rec)->count : 0);
            return 1;
        case 12:
            refreshAll(r, rec ? static_cast<SmdPutRowRequest *>(rec)->n : 0);
            return 1;
        default: refreshAll(r); return 1;
    }
}

// ---- menus -------------------------------------------------------------------------------

int16_t shwFamMenuId(ShwRecord *r) { return isSub(r) ? 134 : isInd(r) ? 133 : 136; }

void shwFamMenuStates(ShwRecord *r, uint8_t *st) {
    int32_t n = isSub(r) ? 3 : isInd(r) ? 2 : 0;
    // Entry 0 holds the number of items and the items follow from 1. For the chart items, 4 marks
    // a chart that was not built, 1 a shown one and 0 a hidden one.
    st[0] = uint8_t(n + 3);
    for (int32_t c = 0; c < n; c++) st[1 + c] = uint8_t(!((r->options >> c) & 1) ? 4 : r->chartShown[c] ? 1 : 0);
    st[n + 1] = 10;
    st[n + 2] = r->showFlags[1] ? 0 : 1;
    st[n + 3] = r->showFlags[2] ? 1 : 0;
}

int32_t shwFamMenuItem(ShwRecord *r, int32_t item) {
    int32_t n = isSub(r) ? 3 : isInd(r) ? 2 : 0;
    if (item >= 1 && item <= n) {
        if (!((r->options >> (item - 1)) & 1)) return 0;
        r->chartShown[item - 1] = uint8_t(!r->chartShown[item - 1]);
        return 1;
    }
    // Items after the chart toggles come back negated and counted from 1, whatever the family:
    // with three toggles item 5 gives -2, and with none item 2 gives -2.
    return -(item - n);
}

static double commonSize(ShwRecord *r, ShwBlock *b) {
    // The tolerance is relative to the largest size, as in attrEstimate, so the two agree on
    // whether sizes vary. Varying sizes give missing here, where nominalSize gives 0.
    if (isAttr(r)) return r->sampleCol ? (r->attrMaxSize - r->attrMinSize <= shwTiny * r->attrMaxSize ? r->attrMinSize : missing()) : r->subgroupSize;
    if (!r->sampleCol) return r->subgroupSize;
    return b->minCount == b->maxCount ? b->minCount : missing();
}

static double attrEquivK(ShwRecord *r, ShwBlock *b) {
    // Works K back from the upper limit alone, as its distance from the centre in standard
    // deviations: rate 0.1, n = 100 and an upper limit of 0.19 give 0.09 / 0.03 = 3.
    double n = commonSize(r, b), u = b->limits[0][2], rate = b->rate;
    if (isMissing(n) || isMissing(u) || !(n > 0)) return missing();
    switch (attrKind(r)) {
        case shwKindP: return (u - rate) / sqrt(rate * (1 - rate) / n);
        case shwKindNp: return (u / n - rate) / sqrt(rate * (1 - rate) / n);
        case shwKindC: return (u - rate * n) / sqrt(rate * n);
        default: return (u - rate) / sqrt(rate / n);
    }
}

// The false-alarm probability of given attribute limits, on the continuous
// binomial or Poisson tails the probability limits are found on.
static double attrEquivAlpha(ShwRecord *r, ShwBlock *b) {
    double n = commonSize(r, b), lo = b->limits[0][1], up = b->limits[0][2], rate = b->rate;
    if (isMissing(n) || isMissing(lo) || isMissing(up) || !(n > 0)) return missing();
    int32_t kind = attrKind(r);
    // p and u limits are rates; multiplying by n puts them on the count scale that the tail
    // functions below work on.
    if (kind == shwKindP || kind == shwKindU) lo *= n, up *= n;
    double a = 0, d, I;
    if (kind == shwKindP || kind == shwKindNp) {
        // No count lies below 0 or above n, so a limit at or beyond that end adds nothing to the
        // probability.
        if (lo > 0) {
            // The incomplete beta with these arguments is the chance of lo or more, so its
            // complement is the part below the lower limit. For the upper limit the value itself
            // is the wanted tail.
            if (probIncompleteBeta(rate, lo, n + 1 - lo, &I, &d) != 0) return message(20), missing();
            a += 1 - I;
        }
        if (up < n) {
            if (probIncompleteBeta(rate, up, n + 1 - up, &I, &d) != 0) return message(20), missing();
            a += I;
        }
        return a;
    }
    double mu = rate * n, P, Q;
    // For a Poisson mean mu, Q at lo + 1 is the chance of lo or fewer and P at up + 1 the chance
    // of more than up. Their sum is the false-alarm probability.
    if (probIncompleteGamma(mu, lo + 1, &P, &Q, &d) != 0) return message(20), missing();
    a += Q;
    if (probIncompleteGamma(mu, up + 1, &P, &Q, &d) != 0) return message(20), missing();
    return a + P;
}

static double savedValue(ShwRecord *r, ShwBlock *b, int32_t s) {
    if (s == 0) return isInd(r) ? r->subgroupSize : commonSize(r, b);
    if (s == 1) {
        if (isAttr(r) && isMissing(r->kSigma)) return attrEquivK(r, b);
        // Without a mean chart, probability limits have no single K of their own, so an equivalent
        // one is derived from the dispersion chart's limits. This needs one common size; otherwise
        // missing is saved.
        if (isSub(r) && !(r->options & 1) && (r->flags & shwKFromAlpha)) {
            double n = commonSize(r, b), parms[10] = {b->sigma};
            for (int32_t i = 0; i < 9; i++) parms[1 + i] = b->limits[i / 3][i % 3];
            return isMissing(n) ? missing() : shwLimitsK(r, parms, int32_t(n), (r->options & 2) ? 1 : 2);
        }
        return r->kSigma;
    }
    if (s == 2) {
        // The mirror case: limits set by K get an equivalent alpha. parms holds sigma first, then
        // the three values of each chart in turn.
        if (isSub(r) && !(r->options & 1) && !(r->flags & shwKFromAlpha)) {
            double n = commonSize(r, b), parms[10] = {b->sigma};
            for (int32_t i = 0; i < 9; i++) parms[1 + i] = b->limits[i / 3][i % 3];
            return isMissing(n) ? missing() : shwLimitsAlpha(r, parms, int32_t(n), (r->options & 2) ? 1 : 2);
        }
        if (isAttr(r) && isMissing(r->alpha)) return attrEquivAlpha(r, b);
        return r->alpha;
    }
    // The weight has no place in a block, so it is answered before slotTarget, which returns null
    // for this slot.
    if (isMa(r) && s == 5) return r->weight;
    double *t = slotTarget(r, b, s);
    if (!t) return missing();
    return *t;
}

int32_t shwFamSaveLimits(ShwRecord *r) {
    KeyPlan k;
    keyPlan(r, &k);
    int32_t slots[16];
    for (int32_t s = 0; s < k.count; s++) slots[s] = slotWanted(r, s) ? -1 : -2;
    SmdVar **cols = static_cast<SmdVar **>(MEMNewArrayAlert(r->processCount, int32_t(sizeof(SmdVar *)), PSTR("tempCols")));
    if (!cols) return 0;
    for (int32_t i = 0; i < r->processCount; i++) cols[i] = r->blocks[i].column;
    SmdTable *t = shwSaveLimits(r, cols, slots, k.items, k.count, 0);
    if (!t) {
        MEMFree(&cols);
        return 0;
    }
    for (int32_t i = 0; i < r->processCount; i++) {
        ShwBlock *b = &r->blocks[i];
        for (int32_t s = 0; s < k.count; s++) {
            if (slots[s] < 0) continue;
            // A block whose estimate failed saves missing values instead of half-computed ones.
            double v = b->made ? savedValue(r, b, s) : missing();
            smdVarSetValue(t, cols[i], slots[s], &v);
        }
    }
    MEMFree(&cols);
    // The previous table is disposed of only once the new one is complete, so a failed save keeps
    // the old one.
    if (r->tableToShow) smdDispose(r->tableToShow);
    r->tableToShow = t;
    return 3;
}

int32_t shwFamPopupItem(ShwRecord *r, int32_t item) {
    // A result of 3 goes with a table waiting in r->tableToShow, as shwFamSaveLimits leaves it; 0
    // asks for nothing more.
    if (r->chartType == shwTypeCusum) return cusumPopup(r->table, r, item) ? 3 : 0;
    if (item == 1) return shwFamSaveLimits(r);
    if (item == 2) {
        for (int32_t i = 0; i < r->processCount; i++) {
            int32_t rc = shwPeriodogram(r->table, r->blocks[i].column);
            if (rc == 2) alertNoteText(PSTR("The periodogram needs four values in a row."), nullptr, nullptr, nullptr);
            // Any nonzero code ends the loop, so the remaining processes get no periodogram after
            // the first failure. Only code 2 is explained here.
            if (rc) return 0;
        }
        return 0;
    }
    return 0;
}

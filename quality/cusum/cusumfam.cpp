// The CUSUM family of the control chart report: the launch's design numbers
// and stored limits taken in and checked, sigma estimated once, the
// per-subgroup statistics and cumulative sums kept up to date as the table
// changes, the saved limits table, and the family's close.
//
// A change to one subgroup moves every later cumulative sum, so a
// recomputation carries the sums on to the last subgroup, not only over
// the rows that changed.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include "quality/control/shw.h"
#include "quality/control/shwcalc.h"
#include "quality/control/shwperio.h"
#include "quality/cusum/cusum.h"
#include "quality/services.h"
#include "shell/docs.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

// The family's own messages, by the codes the setup returns.
constexpr int16_t kCusumMessages = 24102;

static double missing() { return numMissingValue(); }
static bool isMissing(double x) { return numIsMissing(x); }

// Gives null for a null record and for one whose family cusumClose has released.
CusumFamily *cusumOf(ShwRecord *r) { return r ? r->cusum : nullptr; }

// Finds the process by its chart's address. Null comes back for a chart of another family or a
// record without one, and the drawing code then draws nothing.
CusumProcess *cusumProcessOfChart(ShwRecord *r, const ShwChart *c) {
    CusumFamily *f = cusumOf(r);
    for (int32_t i = 0; f && i < f->processCount; i++)
        if (f->procs[i].chart == c) return &f->procs[i];
    return nullptr;
}

static CusumProcess *processOfColumn(CusumFamily *f, SmdVar *v) {
    for (int32_t i = 0; v && i < f->processCount; i++)
        if (f->procs[i].column == v) return &f->procs[i];
    return nullptr;
}

// The bytes needed for the record, the family and n processes with their charts; the statistics
// arrays are not counted. The sum is made in 64 bits, and a total that does not fit in 32 gives 0,
// as does n below 1.
int32_t cusumSize(int32_t n) {
    if (n < 1) return 0;
    int64_t size = int64_t(sizeof(ShwRecord)) + int64_t(sizeof(CusumFamily)) +
                   int64_t(n) * int64_t(sizeof(CusumProcess) + sizeof(ShwChart));
    return size < INT32_MAX ? int32_t(size) : 0;
}

// A message about one process, its name in place of "%".
static void processMessage(CusumProcess *p, int32_t code) {
    Str255 text;
    GetIndString(text, kCusumMessages, int16_t(code));
    pstrReplaceParam(text, PSTR("%"), smdVarName(p->column));
    alertStopText(text, nullptr, nullptr, nullptr);
}

// The value starts out as missing, and an infinity or a NaN is turned into missing too, so the
// sums meet only finite numbers or the missing value.
static double cellValue(ShwRecord *r, SmdVar *v, int32_t row) {
    double x = missing();
    smdVarValue(r->table, v, row, &x);
    return std::isfinite(x) ? x : missing();
}

// ---- setup -----------------------------------------------------------------------------

enum { slotSize, slotKSigma, slotAlpha, slotBeta, slotH, slotK, slotTarget, slotSigma, slotShift, slotShiftData,
       slotHeadStart, slotTwoSided, slotDataUnits, slotHData, slotKData };
static const int32_t kItems[15] = {2, 3, 4, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};

// For the design values shared by all processes: the first column holding a value decides for the
// family. A negative row means the keyword was not found or not wanted, and gives missing.
static double firstValue(SmdTable *limits, SmdVar **cols, int32_t n, int32_t row) {
    for (int32_t i = 0; row >= 0 && i < n; i++) {
        double v = shwLimitsValue(limits, cols[i], row);
        if (!isMissing(v)) return v;
    }
    return missing();
}

// What is already set wins, so values from the launch take precedence over those in the limits
// table.
static void fillMissing(double *field, double v) {
    if (isMissing(*field)) *field = v;
}

// Fills the gaps the launch left in the design and the processes from a saved limits table. Rows
// start at -1 for a keyword to look up, and at -2 for one this design has no use for. Returns
// false after a failed lookup, a bad subgroup size or a failed allocation.
static int32_t readLimits(SmdTable *limits, ShwRecord *r, CusumFamily *f) {
    CusumDesign *d = &f->design;
    bool twoSided = (d->options & cusumTwoSided) != 0;
    int32_t rows[11];
    for (int32_t &s : rows) s = -1;
    if (!twoSided) rows[slotBeta] = rows[slotAlpha] = rows[slotKSigma] = -2;
    else rows[slotHeadStart] = -2;
    // A launch that names h, alpha or the sigma multiple has settled how the mask is designed, so
    // the table must not add a rival. With alpha = 0.05 from a two-sided launch, h, k, alpha and
    // the multiple are passed over, while beta may still be read.
    if (d->hGiven || !isMissing(d->alpha) || !isMissing(d->kSigma)) {
        rows[slotH] = rows[slotAlpha] = rows[slotKSigma] = -2;
        if (d->hGiven) rows[slotBeta] = -2;
        else rows[slotK] = -2;
    }
    // Up to nine columns fit in the local array; from ten on it is allocated, and freed at the end
    // only if it is not the local one.
    SmdVar *local[9], **cols = local;
    int32_t n = f->processCount;
    if (n >= 10) {
        cols = static_cast<SmdVar **>(MEMNewArrayAlert(n, int32_t(sizeof(SmdVar *)), PSTR("tempCols")));
        if (!cols) return 0;
    }
    for (int32_t i = 0; i < n; i++) cols[i] = f->procs[i].column;
    int32_t code = shwFindKeywordRows(limits, r, cols, rows, kItems, 11);
    bool ok = code == 0;
    if (code > 0) alertIndString(129, int16_t(code));
    if (ok && r->subgroupSize == 0) {
        double v = firstValue(limits, cols, n, rows[slotSize]);
        if (!isMissing(v)) {
            // The record keeps the size in 16 bits, hence the upper bound. The test is written so
            // that a NaN fails as well, and a fraction is cut off: 4.7 gives 4.
            if (!(v >= 1 && v < 32768)) ok = false, alertIndString(129, 46);
            else r->subgroupSize = int16_t(v), d->subgroupSize = int32_t(v);
        }
    }
    if (ok) {
        fillMissing(&d->kSigma, firstValue(limits, cols, n, rows[slotKSigma]));
        fillMissing(&d->alpha, firstValue(limits, cols, n, rows[slotAlpha]));
        double h = firstValue(limits, cols, n, rows[slotH]);
        if (!d->hGiven && !isMissing(h)) d->hGiven = true, d->hIn = h;
        fillMissing(&d->kIn, firstValue(limits, cols, n, rows[slotK]));
        fillMissing(&d->beta, firstValue(limits, cols, n, rows[slotBeta]));
        // Unlike the design values above, these belong to one process each and are read from its
        // own column.
        for (int32_t i = 0; i < n; i++) {
            CusumProcess *p = &f->procs[i];
            fillMissing(&p->target, shwLimitsValue(limits, cols[i], rows[slotTarget]));
            fillMissing(&p->sigma, shwLimitsValue(limits, cols[i], rows[slotSigma]));
            fillMissing(&p->shift, shwLimitsValue(limits, cols[i], rows[slotShift]));
            fillMissing(&p->shiftData, shwLimitsValue(limits, cols[i], rows[slotShiftData]));
            fillMissing(&p->headStart, shwLimitsValue(limits, cols[i], rows[slotHeadStart]));
        }
    }
    if (cols != local) MEMFree(&cols);
    return ok;
}

// Gathers the design in order of precedence: the launch's values first, then the limits table for
// what is still missing, then the checks. The known array, if given, holds five numbers per
// process: target, sigma, shift, shift in data units, head start. Returns 0 after a failure, 1
// when each process has passed.
int32_t cusumSetup(SmdTable *limits, ShwRecord *r, CusumFamily *f, const double *known, uint32_t options) {
    f->cusumOptions = options;
    CusumDesign *d = &f->design;
    *d = CusumDesign{};
    d->options = options;
    d->alpha = r->alpha, d->beta = r->beta, d->kSigma = r->kSigma;
    d->subgroupSize = r->subgroupSize;
    d->sampleColumn = r->sampleCol != nullptr;
    d->hIn = d->kIn = missing();
    for (int32_t i = 0; i < f->processCount; i++) {
        CusumProcess *p = &f->procs[i];
        cusumClearProcess(p);
        if (!known) continue;
        const double *k = known + 5 * i;
        p->target = k[0], p->sigma = k[1], p->shift = k[2], p->shiftData = k[3], p->headStart = k[4];
    }
    // A negative alpha is how the launch passes h itself, with k as minus beta: alpha = -5 and
    // beta = -0.5 mean h = 5 and k = 0.5. They are unpacked here so that readLimits can tell a
    // given h from a probability.
    if (!isMissing(d->alpha) && d->alpha < 0) {
        d->hGiven = true;
        d->hIn = -d->alpha;
        d->kIn = isMissing(d->beta) ? missing() : -d->beta;
        d->alpha = d->beta = missing();
    }
    if (limits && !readLimits(limits, r, f)) return 0;
    // The checks hold the launch's h and k as minus alpha and minus beta.
    if (d->hGiven) {
        // Packs h and k back under the minus sign, including an h that came from the limits table.
        // From here on the sign of alpha is the only trace that h was given, and cusumSaveLimits
        // relies on it.
        d->alpha = -d->hIn;
        d->beta = isMissing(d->kIn) ? missing() : -d->kIn;
        d->hGiven = false;
    }
    for (int32_t i = 0; i < f->processCount; i++) {
        int32_t code = cusumCheckDesign(d, &f->procs[i]);
        if (code) return processMessage(&f->procs[i], code), 0;
    }
    return 1;
}

// ---- statistics -------------------------------------------------------------------------

struct Buffer {
    // One work array reused from subgroup to subgroup; room is its length in values.
    double *v;
    int32_t room;
};

// Makes room for n values, dropping the old contents. Sixteen spare places save allocations when
// sizes vary a little: after a request for 5 the room is 21, so 20 still fits. A failure leaves
// room at 0, so a later call tries again.
static bool bufferFor(Buffer *b, int32_t n) {
    if (n <= b->room) return true;
    MEMFree(&b->v);
    b->v = MEMNewDoubleArray(n + 16, PSTR("sample"));
    b->room = b->v ? n + 16 : 0;
    return b->v != nullptr;
}

// One subgroup's count, mean and deviation into the block.
static bool subgroupStats(ShwRecord *r, CusumProcess *p, int32_t j, Buffer *buf) {
    int32_t first = shwCellFirstRow(r, j), end = shwCellEndRow(r, j), n = end - first;
    double *s = p->stats + size_t(j) * 3;
    // All three are cleared first, so an empty subgroup ends as missing with a count of 0. That
    // wipes the cumulative sum as well, which the caller has to compute again.
    s[0] = s[1] = s[2] = missing();
    p->counts[j] = 0;
    if (first < 0 || n <= 0) return true;
    if (!bufferFor(buf, n)) return false;
    for (int32_t k = 0; k < n; k++) buf->v[k] = cellValue(r, p->column, first + k);
    int32_t count = cusumSubgroupStats(buf->v, n, &s[0], &s[1]);
    // Counts are stored in 16 bits, so a subgroup of 70000 values is recorded as 65535 and does
    // not wrap round.
    p->counts[j] = uint16_t(count > 65535 ? 65535 : count);
    return true;
}

// Empty subgroups are passed over: counts of 5, 0 and 3 give 3 and 5. Both results are 0 if no
// subgroup holds a value, which cusumEstimateSigma takes as not yet counted.
static void sizeRange(ShwRecord *r, CusumProcess *p) {
    int32_t lo = 0, hi = 0;
    for (int32_t j = 0; j < r->cellCount; j++) {
        int32_t c = p->counts[j];
        if (c <= 0) continue;
        if (lo == 0 || c < lo) lo = c;
        if (c > hi) hi = c;
    }
    p->minSize = lo, p->maxSize = hi;
}

void cusumSubgroupSizes(ShwRecord *r, CusumProcess *p) {
    Buffer buf = {nullptr, 0};
    for (int32_t j = 0; j < r->cellCount; j++)
        if (!subgroupStats(r, p, j, &buf)) break;
    MEMFree(&buf.v);
    sizeRange(r, p);
}

// Settles sigma, then the rest of the parameters, for one process. The subgroups must be split and
// the arrays in place before the call. Returns 0 on failure, with a message except when memory ran
// out.
int32_t cusumEstimateSigma(ShwRecord *r, CusumProcess *p) {
    CusumFamily *f = cusumOf(r);
    if (isMissing(p->sigma)) {
        int32_t cells = r->cellCount;
        const uint16_t *rs = smdGetRowStates(r->table);
        // One block for two arrays: the means fill the first half and the deviations the second.
        // An empty chart still asks for room for one.
        double *work = MEMNewDoubleArray(2 * (cells > 0 ? cells : 1), PSTR("cusumSigma"));
        if (!work) return 0;
        Buffer buf = {nullptr, 0};
        bool ok = true;
        for (int32_t j = 0; ok && j < cells; j++) {
            int32_t first = shwCellFirstRow(r, j), end = shwCellEndRow(r, j);
            // A subgroup is left out of the estimate only if its rows are all excluded. This
            // affects sigma alone: cusumComputeRows reads the subgroup again later, without
            // looking at row states.
            if (rs && shwRowsAllExcluded(rs, first, end)) {
                double *s = p->stats + size_t(j) * 3;
                s[0] = s[1] = s[2] = missing();
                p->counts[j] = 0;
            } else ok = subgroupStats(r, p, j, &buf);
            work[j] = p->stats[size_t(j) * 3];
            work[cells + j] = p->stats[size_t(j) * 3 + 1];
        }
        MEMFree(&buf.v);
        int32_t code = ok ? cusumSigmaFrom(work, work + cells, p->counts, nullptr, cells, &p->sigma) : -1;
        MEMFree(&work);
        if (code < 0) return 0;
        if (r->sampleCol) sizeRange(r, p);
        if (code) return processMessage(p, code), 0;
    }
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(p->sigma >= cusumTiny)) return processMessage(p, 37), 0;
    // These two cases depend on a single subgroup size, so varying sizes, such as 3 to 5, end in a
    // message. In the other cases the largest size is passed on.
    bool needsSize = isMissing(p->shift) || (f->cusumOptions & cusumDataUnits);
    int32_t n = r->subgroupSize;
    if (n <= 0) {
        // With sigma known, the loop above did not run and the sizes may not be counted yet.
        if (p->maxSize == 0) cusumSubgroupSizes(r, p);
        n = p->maxSize;
        if (needsSize && p->minSize != p->maxSize) return processMessage(p, 48), 0;
    }
    int32_t code = cusumResolveParams(&f->design, p, n);
    if (code) return processMessage(p, code), 0;
    return 1;
}

int32_t cusumComputeRows(ShwRecord *r, CusumProcess *p, int32_t first, int32_t end) {
    // Brings the statistics up to date for rows first up to, but not including, end, and the sums
    // from there to the last subgroup. Returns 1 when done, 0 if there was nothing to do or memory
    // ran out, and -1 if the row belongs to no subgroup.
    CusumFamily *f = cusumOf(r);
    if (first > p->rowLimit) return 0;
    if (end > r->rowsUsed) end = r->rowsUsed;
    if (end > p->rowLimit) end = p->rowLimit;
    // With a fixed size only whole subgroups count: an end of 23 with subgroups of 5 becomes 20,
    // and the last three rows wait until their subgroup is full.
    if (r->subgroupSize > 0) end = (end / r->subgroupSize) * r->subgroupSize;
    if (first < 0) first = 0;
    if (first >= end || r->cellCount <= 0) return 0;
    int32_t row = first;
    int32_t s = shwSubgroupOfRow(r, &row);
    if (s < 0 || s >= r->cellCount) return -1;
    double S = p->headStart;
    // The sum goes on from the nearest earlier subgroup that has one, stepping over empty ones. If
    // there is none, the chart starts at the head start.
    for (int32_t j = s - 1; j >= 0; j--)
        if (!isMissing(p->stats[size_t(j) * 3 + 2])) {
            S = p->stats[size_t(j) * 3 + 2];
            break;
        }
    Buffer buf = {nullptr, 0};
    bool dataUnits = (f->cusumOptions & cusumDataUnits) != 0;
    for (int32_t j = s; j < r->cellCount; j++) {
        double *st = p->stats + size_t(j) * 3;
        // Cells are read again only for subgroups that start before end. Later ones keep their
        // mean and count, and just their sums are redone.
        if (shwCellFirstRow(r, j) < end && !subgroupStats(r, p, j, &buf)) {
            MEMFree(&buf.v);
            return 0;
        }
        // Called for one subgroup at a time, with the sum so far handed in and taken back as the
        // start for the next.
        S = cusumSums(p->kind, dataUnits, &st[0], &p->counts[j], 1, p->target, p->sigma, p->kUsed, S, &st[2]);
    }
    MEMFree(&buf.v);
    sizeRange(r, p);
    return 1;
}

// ---- storage and regrouping -----------------------------------------------------------

int32_t cusumGrowStats(ShwRecord *r, int32_t from, int32_t to) {
    // Moves each process's arrays from room for from subgroups to room for to. Both new arrays
    // exist before the old ones are freed, so a process whose allocation fails still has its old
    // data.
    CusumFamily *f = cusumOf(r);
    if (to <= from) return 1;
    for (int32_t i = 0; i < f->processCount; i++) {
        CusumProcess *p = &f->procs[i];
        uint16_t *counts = static_cast<uint16_t *>(MEMNewClearAlert(to * 2, PSTR("cusumCounts")));
        double *stats = counts ? MEMNewDoubleArray(to * 3, PSTR("cusumStats")) : nullptr;
        if (!stats) {
            MEMFree(&counts);
            return 0;  // earlier blocks keep their larger room, filled with missing
        }
        // The added subgroups read as empty until computed: missing here, and zero in the counts,
        // which come cleared.
        for (int32_t k = 0; k < to * 3; k++) stats[k] = missing();
        if (p->stats && from > 0) memcpy(stats, p->stats, size_t(from) * 3 * sizeof(double));
        if (p->counts && from > 0) memcpy(counts, p->counts, size_t(from) * 2);
        MEMFree(&p->stats);
        MEMFree(&p->counts);
        p->stats = stats;
        p->counts = counts;
    }
    return 1;
}

static int32_t capacityOf(CusumFamily *f) { return f->processCount > 0 ? f->capacity : 0; }

// Cuts the chart back to the subgroup holding the given row and returns its index, or -1 if
// nothing could be cut. With subgroups of 5, row 12 lies in subgroup 2: subgroups 0 and 1 stay,
// cellCount becomes 2 and rowsUsed 10, the first row to be split again.
int32_t cusumTruncate(ShwRecord *r, int32_t row) {
    CusumFamily *f = cusumOf(r);
    if (r->cellCount <= 0 || row < 0) return -1;
    int32_t at = row;
    int32_t s = shwSubgroupOfRow(r, &at);
    if (s < 0 || s >= r->cellCount) return -1;
    if (r->sampleCol && r->subgroupStarts && *r->subgroupStarts)
        reinterpret_cast<int32_t *>(*r->subgroupStarts)[0] = s;
    for (int32_t i = 0; i < f->processCount; i++) {
        CusumProcess *p = &f->procs[i];
        // Clears to the end of the capacity, not just to the old cellCount, so no stale sum can
        // turn up when the chart grows again.
        for (int32_t k = s * 3; k < f->capacity * 3; k++) p->stats[k] = missing();
        if (f->capacity > s) memset(p->counts + s, 0, size_t(f->capacity - s) * 2);
    }
    r->cellCount = s;
    // Rows from the cut on are split again; deleted rows must not count.
    r->rowsUsed = at;
    return s;
}

// Splits the rows into subgroups again from first on, enlarges the arrays if needed and tells the
// axis. Pass truncate when rows already split have changed, and leave it off when rows are only
// added at the end. It computes no statistics; callers follow it with recomputeAll where values
// are involved.
int32_t cusumResplit(ShwRecord *r, int32_t first, int32_t rows, bool truncate) {
    CusumFamily *f = cusumOf(r);
    int32_t oldCap = capacityOf(f);
    if (first < 0) first = 0;
    int32_t from = -1;
    if (truncate) from = cusumTruncate(r, first);
    // Reached without truncation, or when there was nothing to cut.
    if (from < 0) {
        int32_t at = first;
        from = r->cellCount > 0 ? shwSubgroupOfRow(r, &at) : 0;
    }
    // An empty table still gets room for one cell, so the arrays exist, but its cellCount is set
    // to 0 below.
    int32_t cap = rows > 0 ? shwSplitSubgroups(r, first, rows) : shwCellsReserve(r, 1);
    if (!cap) return 0;
    if (rows <= 0) r->cellCount = 0;
    int32_t change = 2;
    if (cap > oldCap) {
        if (!cusumGrowStats(r, oldCap, cap)) return 0;
        // Recorded only after all processes have grown. If one fails, the next try starts from the
        // old capacity again.
        f->capacity = cap;
        change = 3, from = 0;
    } else if (r->labelCol) change++;
    // The new split may have fewer subgroups than the old, so the start of the reported range is
    // held to the count.
    if (from > r->cellCount) from = r->cellCount;
    int32_t range[2] = {from, cap};
    nomAxisNotify(&r->cellAxis, change, range);
    return 1;
}

// Recomputes one process and then refreshes its chart, if it has a frame yet. A result of 0 or
// less is passed on with the chart untouched.
int32_t cusumRecompute(ShwRecord *r, CusumProcess *p, int32_t first, int32_t end) {
    int32_t rc = cusumComputeRows(r, p, first, end);
    if (rc <= 0) return rc;
    ShwChart *c = p->chart;
    if (c && c->frame) {
        int32_t row = first < 0 ? 0 : first;
        int32_t s = shwSubgroupOfRow(r, &row);
        if (s < 0) s = 0;
        shwChartRecheck(r, c, s, r->cellCount);
        // The mask hangs from the anchor's sum and reaches back from it.
        int32_t cells = r->cellCount, anchor = c->selLine < 0 || c->selLine >= cells ? cells - 1 : c->selLine;
        // Subgroups before s keep their sums, so a mask anchored there stays as it is: with the
        // anchor at 8 and a change from 12 on, no redraw is asked for here.
        if (p->kind == cusumKindTwoSided && anchor >= s) {
            shwInvalNode(c->frame, 0);
            r->frameRedraws++;
        }
    }
    return 1;
}

// rowLimit is raised or lowered to the new row count first, because cusumComputeRows does no work
// past it.
static void recomputeAll(ShwRecord *r, int32_t first, int32_t rows) {
    CusumFamily *f = cusumOf(r);
    for (int32_t i = 0; i < f->processCount; i++) {
        f->procs[i].rowLimit = rows;
        if (cusumRecompute(r, &f->procs[i], first, rows) < 0) break;
    }
}

// The first row a deletion or a restore names.
static int32_t firstOfRanges(const SmdRowRanges *g) {
    // Ranges are stored in pairs with the first row leading. No ranges at all gives 0, so the
    // whole table is then done again.
    int32_t first = -1;
    for (int32_t i = 0; g && i < g->count; i++)
        if (first < 0 || g->ranges[2 * i] < first) first = g->ranges[2 * i];
    return first < 0 ? 0 : first;
}

// Answers the table's messages by their code: what is redone depends on whether names, values, the
// grouping or the rows themselves changed. Data points to a pointer to the message record, which
// may be null. The result is 1 in each case, even if a recomputation failed.
int32_t cusumDataChanged(SmdTable *t, ShwRecord *r, int32_t code, void *data) {
    CusumFamily *f = cusumOf(r);
    if (!f || !data) return 1;
    void *rec = *static_cast<void **>(data);
    int32_t rows = smdGetRowCount(t);
    switch (code) {
        case 2: {
            SmdVar *v = rec ? static_cast<SmdMsgVarValue *>(rec)->var : nullptr;
            CusumProcess *p = processOfColumn(f, v);
            if (p && p->chart) shwChartRetitle(p->chart, 52);
            r->flags |= shwRefreshAll;
            docInval(r->report);
            return 1;
        }
        case 4:
        case 10: {
            if (!rec) return 1;
            SmdVar *v;
            int32_t first, end;
            if (code == 4) {
                auto *m = static_cast<SmdMsgVarRows *>(rec);
                v = m->var, first = m->first, end = m->end;
            } else {
                auto *m = static_cast<SmdMsgVarValue *>(rec);
                // This message names a single row, so it becomes a range of one: row 7 gives 7 to
                // 8.
                v = m->var, first = m->value, end = m->value + 1;
            }
            // A sample column may label its subgroups too: then it splits them anew.
            if (v && v == r->labelCol && v != r->sampleCol) {
                int32_t range[2] = {0, r->cellCount};
                nomAxisNotify(&r->cellAxis, 1, range);
                docInval(r->report);
                return 1;
            }
            if (v && v == r->sampleCol) {
                // A changed sample column moves the subgroup borders for all processes, so each is
                // recomputed, not just one column.
                if (cusumResplit(r, first, rows, true)) recomputeAll(r, first, rows);
                return 1;
            }
            CusumProcess *p = processOfColumn(f, v);
            if (!p) return 1;
            // The limit is only raised here, so a value put in a row past it is not cut off by
            // cusumComputeRows.
            if (p->rowLimit < end) p->rowLimit = end;
            cusumRecompute(r, p, first, r->rowsUsed);
            return 1;
        }
        case 7: {
            // Insertions are told before the table counts them.
            auto *m = static_cast<SmdMsgRows *>(rec);
            if (!m) return 1;
            rows += m->count;
            // An insertion among the rows in use shifts the later ones into other subgroups, so
            // all from there on is cut and redone. Rows added at the end are only split, and only
            // with a fixed size; their statistics are computed when a message about values
            // arrives.
            if (m->first < r->rowsUsed) {
                if (cusumResplit(r, m->first, rows, true)) recomputeAll(r, m->first, rows);
            } else if (!r->sampleCol) {
                cusumResplit(r, m->first, rows, false);
            }
            return 1;
        }
        case 8:
        case 9:
        case 13: {
            auto *g = static_cast<SmdRowRanges *>(rec);
            int32_t first = firstOfRanges(g);
            // A move changes the rows from the first one it took or put.
            if (code == 13 && g && g->target >= 0 && g->target < first) first = g->target;
            // For codes 8 and 13 the work starts one row earlier, so the subgroup of the row
            // before the change is split again too. With subgroups of 5, a first row of 10 becomes
            // 9, and the cut falls at row 5.
            if (code != 9 && first > 0) first--;
            if (cusumResplit(r, first, rows, true)) recomputeAll(r, first, rows);
            return 1;
        }
        case 12: {
            // Captured rows, told before the table counts them.
            int32_t from = r->rowsUsed;
            if (rec) rows += static_cast<SmdPutRowRequest *>(rec)->n;
            // Rows added at the end leave the earlier subgroups as they are, so nothing is cut
            // back.
            if (cusumResplit(r, from, rows, false)) recomputeAll(r, from, rows);
            return 1;
        }
        default: return 1;
    }
}

// Passes new row states on to the charts only; neither sigma nor the sums are computed again.
int32_t cusumRowStates(ShwRecord *r, const int32_t *rows, const uint16_t *words, int32_t count) {
    CusumFamily *f = cusumOf(r);
    for (int32_t i = 0; f && i < f->processCount; i++)
        if (f->procs[i].chart) shwChartRowStates(r, f->procs[i].chart, rows, words, count);
    return 1;
}

// ---- build and close ----------------------------------------------------------------------

static int32_t allocate(ShwRecord *r, SmdVar **columns) {
    CusumFamily *f = static_cast<CusumFamily *>(MEMNewClearAlert(int32_t(sizeof(CusumFamily)), PSTR("cusumFamily")));
    if (!f) return 0;
    // Attached to the record at once, so cusumClose can release a family that was only partly
    // allocated. The cleared memory leaves null in each pointer not yet filled.
    r->cusum = f;
    f->processCount = r->processCount;
    f->procs = static_cast<CusumProcess *>(
        MEMNewClearAlert(f->processCount * int32_t(sizeof(CusumProcess)), PSTR("cusumBlocks")));
    if (!f->procs) return 0;
    for (int32_t i = 0; i < f->processCount; i++) {
        CusumProcess *p = &f->procs[i];
        p->column = columns[i];
        p->chart = static_cast<ShwChart *>(MEMNewClearAlert(int32_t(sizeof(ShwChart)), PSTR("cusumChart")));
        if (!p->chart) return 0;
        axisInit(&p->chart->valueAxis);
    }
    for (int16_t k = 1; k <= 23; k++) {
        Str255 s;
        GetIndString(s, 24021, k);
        // Each text has room for 63 characters after its length byte, so longer strings are cut.
        if (s[0] > 63) s[0] = 63;
        memcpy(f->texts[k - 1], s, size_t(s[0]) + 1);
    }
    return 1;
}

// Builds the family in a fixed order. The setup comes before the split because the limits table
// may supply the subgroup size, and the split before the process loop because it allocates the
// statistics arrays. Returns 0 at the first failure and leaves the family on the record for
// cusumClose.
int32_t cusumBuild(SmdTable *t, ShwRecord *r, SmdVar **columns, SmdTable *limits, const double *known,
                   int32_t options) {
    if (r->labelCol) r->cellAxis.nomRecFlags = nomRecRowsHandle;
    r->cellStride = 3;
    r->maxSubgroup = r->subgroupSize;
    if (!allocate(r, columns)) return 0;
    CusumFamily *f = r->cusum;
    if (!cusumSetup(limits, r, f, known, uint32_t(options))) return 0;
    f->cusumShownSize = r->subgroupSize > 0 ? r->subgroupSize : missing();
    int32_t rows = smdGetRowCount(t);
    if (!cusumResplit(r, 0, rows, false)) return 0;
    r->chartsList = dspNewVList(nullptr, nullptr);
    if (!r->chartsList) return 0;
    DspNode *first = nullptr;
    for (int32_t i = 0; i < f->processCount; i++) {
        CusumProcess *p = &f->procs[i];
        p->columnListener = smdVarAddListener(p->column, intptr_t(p->column), smdVarInUseListener);
        bool ok = p->columnListener != nullptr;
        // Must be set before the sums: cusumComputeRows stops at this limit and would find nothing
        // to do at 0.
        p->rowLimit = rows;
        // Sigma comes first, since the sums are computed from it. Each step runs only if the one
        // before succeeded.
        ok = ok && cusumEstimateSigma(r, p) && cusumComputeRows(r, p, 0, rows) >= 1;
        ok = ok && cusumBuildChart(r, p, 198, 198);
        if (!ok) {
            // The report never holds the list of a failed build.
            dspDispose(r->chartsList);
            r->chartsList = nullptr;
            return 0;
        }
        if (first) {
            // Each later frame is linked to the first, which ties their widths and heights
            // together.
            dspFrameLinkWidth(first, p->chart->frame);
            dspFrameLinkHeight(first, p->chart->frame);
        } else first = p->chart->frame;
    }
    r->chartType = shwTypeCusum;
    return 1;
}

// Copes with a family at any stage of building, hence the tests for null. Calling it twice does no
// harm, as the second call finds no family.
void cusumClose(ShwRecord *r) {
    CusumFamily *f = cusumOf(r);
    if (!f) return;
    for (int32_t i = 0; f->procs && i < f->processCount; i++) {
        CusumProcess *p = &f->procs[i];
        // Taken off while the block still holds the column and the listener.
        if (p->columnListener) smdVarRemoveListener(p->column, p->columnListener);
        MEMFree(&p->counts);
        MEMFree(&p->stats);
        if (p->chart) {
            shwChartsFree(p->chart, 1);
            MEMFree(&p->chart);
        }
    }
    MEMFree(&f->procs);
    MEMFree(&f);
    // MEMFree got the address of the local pointer, so the record's own copy has to be cleared by
    // hand.
    r->cusum = nullptr;
}

// ---- saved limits and the chart menu ------------------------------------------------------

int32_t cusumSaveLimits(SmdTable *, ShwRecord *r) {
    // Writes the parameters as a limits table that readLimits can take in again. Slots set to -2
    // are left out, and the others have a row number of 0 or more once shwSaveLimits has made the
    // table. Returns 1 if a table was made.
    CusumFamily *f = cusumOf(r);
    if (!f) return 0;
    int32_t slots[15], items[15];
    for (int32_t s = 0; s < 15; s++) slots[s] = -1, items[s] = kItems[s];
    const CusumDesign *d = &f->design;
    bool twoSided = (f->cusumOptions & cusumTwoSided) != 0, dataUnits = (f->cusumOptions & cusumDataUnits) != 0;
    // The setup left h as minus alpha, so the sign tells the two designs apart. With h given, or
    // on a one-sided chart, alpha, beta and the sigma multiple are not saved.
    bool hGiven = !isMissing(d->alpha) && d->alpha < 0;
    if (isMissing(d->beta) || d->beta < 0) slots[slotBeta] = -2;
    if (hGiven || !twoSided) slots[slotBeta] = slots[slotKSigma] = slots[slotAlpha] = -2;
    if (!dataUnits) slots[slotHData] = slots[slotKData] = -2;
    bool anyShiftData = false;
    // One process with a shift in data units is enough to keep the row; the others then write
    // missing into it.
    for (int32_t i = 0; i < f->processCount; i++) anyShiftData |= !isMissing(f->procs[i].shiftData);
    if (!anyShiftData) slots[slotShiftData] = -2;
    SmdVar *local[9], **cols = local;
    if (f->processCount >= 10) {
        cols = static_cast<SmdVar **>(MEMNewArrayAlert(f->processCount, int32_t(sizeof(SmdVar *)), PSTR("tempCols")));
        if (!cols) return 0;
    }
    for (int32_t i = 0; i < f->processCount; i++) cols[i] = f->procs[i].column;
    SmdTable *t = shwSaveLimits(r, cols, slots, items, 15, 0);
    if (t) {
        for (int32_t i = 0; i < f->processCount; i++) {
            CusumProcess *p = &f->procs[i];
            double v[15];
            // Without a fixed size, the observed one is saved if all filled subgroups share it: a
            // range of 4 to 4 gives 4, and 3 to 5 gives missing.
            v[slotSize] = r->subgroupSize > 0                                ? double(r->subgroupSize)
                          : p->minSize == p->maxSize && p->minSize > 0 ? double(p->minSize)
                                                                         : missing();
            v[slotKSigma] = p->kSigmaShown, v[slotAlpha] = p->alphaShown, v[slotBeta] = p->betaShown;
            v[slotH] = p->h, v[slotK] = p->k, v[slotTarget] = p->target, v[slotSigma] = p->sigma;
            v[slotShift] = p->shift, v[slotShiftData] = p->shiftData, v[slotHeadStart] = p->headStart;
            v[slotTwoSided] = twoSided ? 1 : 0, v[slotDataUnits] = dataUnits ? 1 : 0;
            v[slotHData] = p->hData, v[slotKData] = p->kData;
            for (int32_t s = 0; s < 15; s++)
                if (slots[s] >= 0) smdVarSetValue(t, cols[i], slots[s], &v[s]);
        }
        // The record holds one table waiting to be shown, so an earlier one is disposed of before
        // the new one takes its place.
        if (r->tableToShow) smdDispose(r->tableToShow);
        r->tableToShow = t;
    }
    if (cols != local) MEMFree(&cols);
    return t != nullptr;
}

// Item 1 saves the limits and returns 3, item 2 makes a periodogram for each process and returns
// 2. Failures and unknown items return 0.
int32_t cusumPopup(SmdTable *t, ShwRecord *r, int32_t item) {
    CusumFamily *f = cusumOf(r);
    if (!f) return 0;
    if (item == 1) return cusumSaveLimits(t, r) ? 3 : 0;
    if (item == 2) {
        for (int32_t i = 0; i < f->processCount; i++) {
            int32_t rc = shwPeriodogram(t, f->procs[i].column);
            if (rc == 2) alertNoteText(PSTR("The periodogram needs four values in a row."), nullptr, nullptr, nullptr);
            // The first column that fails ends the run, so the later ones get no periodogram. Only
            // code 2 is explained to the user here.
            if (rc) return 0;
        }
        return 2;
    }
    return 0;
}

// Values of the column statistics (Mean, Std Dev, N, Quantile) over a
// column or over an explicit list, the indexed sum and product, the count
// of values and the sequence generator. A column-wise statistic evaluates
// its argument at every row, puts the current row back and stays constant
// for the rest of the pass.
#include "formula/eval.h"
#include "formula/services.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include <cmath>
#include <cstring>

// Supplies the handlers that reduce many values to one, and those that give them an index, a row
// count or a generated value. The statistics and the quantile go through scan, which prepares the
// argument, evaluates it once per value and passes each result to a small accumulator. State that
// must outlast one call, such as a list's cursor, the sorted values or a generated sequence, lives
// in the node's payload, and the finish handlers release the handles kept there. The indexed sum
// and product run their own loop and publish the running index in their payload, where evalIndex
// reads it.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
static constexpr uint32_t kCodeList = C("of  ");

// Fields are copied with memcpy because the payload is packed without alignment: a sum's index
// sits at byte 1, the sorted handle at byte 4. A node without a payload reads as zero or null.
template <typename T>
static T loadPayload(ExprNode *node, int32_t offset = 0) {
    T v = {};
    if (uint8_t *p = exprNodePayload(node)) memcpy(&v, p + offset, sizeof v);
    return v;
}
template <typename T>
static void storePayload(ExprNode *node, const T &v, int32_t offset = 0) {
    if (uint8_t *p = exprNodePayload(node)) memcpy(p + offset, &v, sizeof v);
}

static int32_t rowCount(ExprRecord *rec) { return rec && rec->table ? smdGetRowCount(rec->table) : 0; }

// List-wise when the argument is a list; the number of values either way.
int32_t exprAggregateCount(ExprNode *arg, Boolean *listWise) {
    bool list = arg && arg->descriptor->code == kCodeList;
    if (listWise) *listWise = list;
    return list ? exprNodeChildCount(arg) : rowCount(exprEvalFormula(arg));
}

typedef void (*ExprScanProc)(ExprNode *value, void *acc);

// Stops at the first error. listWise must not be null, as the loop reads it. The callback returns
// no status, so an accumulator that can fail has to record that itself, as addValue does.
static int32_t scan(ExprNode *node, ExprNode *arg, ExprScanProc each, void *acc, Boolean *listWise) {
    ExprRecord *rec = exprEvalFormula(node);
    if (!rec || !arg) return paramErr;
    if (int32_t e = exprPrepareAll(arg)) return e;
    int32_t row = rec->currentRow;
    int32_t n = exprAggregateCount(arg, listWise);
    int32_t status = 0;
    for (int32_t k = 0; k < n && !status; k++) {
        // A list is evaluated again at the same row, its cursor moving to the next item each time;
        // a column is evaluated at rows 0 to n - 1.
        status = exprEvalAtRow(arg, *listWise ? row : k);
        if (!status) each(arg, acc);
    }
    // The current row belongs to the whole record, so it is put back after a failed evaluation
    // too. The argument is finished either way, and an evaluation error outranks a finish error.
    rec->currentRow = row;
    int32_t fin = exprFinishAll(arg);
    return status ? status : fin;
}

// ---- lists

static int32_t prepareList(ExprNode *node) {
    // The payload holds the array index of the item to hand out next (16 bits at 0) and the item
    // count (16 bits at 2). Resetting the index here makes a new scan start at the first item.
    int32_t index = -1;
    exprNodeArrayOf(exprEvalFirstChild(node), &index);
    storePayload<int16_t>(node, (int16_t)index, 0);
    storePayload<int16_t>(node, (int16_t)exprNodeChildCount(node), 2);
    return 0;
}

// Each call yields one item and moves the cursor on: a list of three gives items 1, 2, 3 and then
// 1 again, so n evaluations after a prepare visit each item once.
static int32_t evalList(ExprNode *node) {
    int32_t at = loadPayload<int16_t>(node, 0);
    ExprNodesHeader *h = exprNodeHeader(node, nullptr);
    ExprNode *item = at >= 0 && at < h->h.count ? exprNodeAtPtr(h, at) : nullptr;
    // An index can lie inside the array and still name a node of another parent; in that case the
    // list starts over at its first item.
    if (!item || exprNodeParent(item) != node) item = exprEvalFirstChild(node);
    if (!item) return paramErr;
    if (int32_t e = exprEvalNode(item)) return e;
    if (int32_t e = exprNodeTakeNode(node, item)) return e;
    ExprNode *next = exprEvalNextSibling(item);
    if (!next) next = exprEvalFirstChild(node);
    int32_t index = -1;
    exprNodeArrayOf(next, &index);
    storePayload<int16_t>(node, (int16_t)index, 0);
    return 0;
}

// ---- statistics

struct Moments {
    // ss sums squared distances from the first value instead of the mean, so a single pass is
    // enough; evalStatistic shifts it to the mean afterwards.
    double sum, ss, first;
    int32_t count;
};

static void addMoment(ExprNode *v, void *acc) {
    Moments *m = (Moments *)acc;
    double x = v->value.d;
    if (v->resultType != exprTypeNumeric || numIsMissing(x)) return;
    if (m->count == 0) m->first = x;
    else m->ss += (x - m->first) * (x - m->first);
    m->sum += x;
    m->count++;
}

// A number counts unless missing, a text unless empty, a row state unless bit 0x0002 is set.
static void addCount(ExprNode *v, void *acc) {
    int32_t *n = (int32_t *)acc;
    switch (v->resultType) {
        case exprTypeNumeric: *n += !numIsMissing(v->value.d); break;
        case exprTypeCharacter: *n += v->value.text && GetHandleSize(v->value.text) > 0; break;
        case exprTypeRowState: *n += !(v->value.state & 0x0002); break;
        default: break;
    }
}

static int32_t evalStatistic(ExprNode *node) {
    node->value.d = numMissingValue();
    ExprNode *arg = exprEvalFirstChild(node);
    Boolean listWise = 0;
    Moments m = {};
    int32_t count = 0;
    uint32_t code = node->descriptor->code;
    int32_t e =
        code == C("N   ") ? scan(node, arg, addCount, &count, &listWise) : scan(node, arg, addMoment, &m, &listWise);
    if (e) return e;
    double v = numMissingValue();
    if (code == C("N   ")) v = count;
    else if (code == C("mean")) v = m.count ? m.sum / m.count : numMissingValue();
    else if (m.count >= 2) {
        // Moves the sum of squares from the first value to the mean. For 4, 6, 8: ss = 4 + 16 =
        // 20, mean 6, d = -2, var = 20 - 3 * 4 = 8, and the result is sqrt(8 / 2) = 2. Rounding
        // can push var just below zero, which gives 0 and not a NaN. With fewer than two values
        // the result stays missing.
        double d = m.first - m.sum / m.count, var = m.ss - m.count * d * d;
        v = var >= 0 ? sqrt(var / (m.count - 1)) : 0;
    }
    exprNodeSetNumber(node, v);
    // List items may depend on the row, so only a column-wise result can be kept for the other
    // rows.
    if (!listWise) node->flags |= exprNodeConstant;
    return 0;
}

// ---- quantile: the sorted values kept in the payload (count, handle)

struct Sorted {
    Handle values;
    int32_t count;
};

static void addValue(ExprNode *v, void *acc) {
    Sorted *s = (Sorted *)acc;
    double x = v->value.d;
    if (v->resultType != exprTypeNumeric || numIsMissing(x) || !s->values) return;
    // Grows to twice the needed size, so that long columns resize rarely: the ninth value needs 72
    // bytes, more than the initial 64, and the handle becomes 144 bytes, room for 18. If growing
    // fails, the null handle makes later calls return at once and tells exprCollectSorted about
    // the failure.
    if ((Size)(s->count + 1) * 8 > GetHandleSize(s->values)) {
        SetHandleSize(s->values, (Size)(s->count + 1) * 16);
        if (MemError()) {
            DisposeHandle(s->values);
            s->values = nullptr;
            return;
        }
    }
    ((double *)*s->values)[s->count++] = x;
}

// Restores the max-heap below i within the first n elements, the children of i being 2i + 1 and 2i
// + 2; the larger child moves up until the parent is no smaller.
static void siftDown(double *a, int32_t i, int32_t n) {
    for (int32_t c; (c = 2 * i + 1) < n; i = c) {
        if (c + 1 < n && a[c + 1] > a[c]) c++;
        if (a[i] >= a[c]) return;
        double t = a[i];
        a[i] = a[c];
        a[c] = t;
    }
}

static void heapSort(double *a, int32_t n) {
    for (int32_t i = n / 2 - 1; i >= 0; i--) siftDown(a, i, n);
    // The largest remaining value goes to the end and the heap shrinks by one, which leaves the
    // array ascending, in place and without further memory.
    for (int32_t end = n - 1; end > 0; end--) {
        double t = a[0];
        a[0] = a[end];
        a[end] = t;
        siftDown(a, 0, end);
    }
}

static Sorted loadSorted(ExprNode *node) {
    Sorted s = {};
    s.count = loadPayload<int32_t>(node, 0);
    s.values = loadPayload<Handle>(node, 4);
    return s;
}
static void storeSorted(ExprNode *node, const Sorted &s) {
    storePayload<int32_t>(node, s.count, 0);
    storePayload<Handle>(node, s.values, 4);
}

// Storing the empty state after disposal keeps a second call from releasing the same handle twice.
static void disposeSorted(ExprNode *node) {
    Sorted s = loadSorted(node);
    if (s.values) DisposeHandle(s.values);
    storeSorted(node, Sorted{});
}

// Replaces the values held in the node's payload; the new handle belongs to the node only after
// storeSorted, so the error path disposes it here.
int32_t exprCollectSorted(ExprNode *node, ExprNode *arg) {
    disposeSorted(node);
    Sorted s = {NewHandle(64), 0};
    if (!s.values) return memFullErr;
    Boolean listWise;
    int32_t e = scan(node, arg, addValue, &s, &listWise);
    if (!e && !s.values) e = memFullErr;
    if (e) {
        if (s.values) DisposeHandle(s.values);
        return e;
    }
    // Trims the spare room first, since resizing may move the block; the pointer for the sort is
    // taken afterwards.
    SetHandleSize(s.values, (Size)s.count * 8);
    heapSort((double *)*s.values, s.count);
    storeSorted(node, s);
    return 0;
}

// A column is collected and sorted once per pass; a list waits for evalQuantile, which sorts it
// again at each evaluation.
static int32_t prepareQuantile(ExprNode *node) {
    if (!exprEvalFormula(node)) return paramErr;
    ExprNode *arg = exprEvalFirstChild(node);
    Boolean listWise;
    exprAggregateCount(arg, &listWise);
    return listWise ? 0 : exprCollectSorted(node, arg);
}

static int32_t evalQuantile(ExprNode *node) {
    node->value.d = numMissingValue();
    ExprNode *arg = exprEvalFirstChild(node), *pn = exprNodeArg(node, 1);
    if (!arg || !pn) return paramErr;
    Boolean listWise;
    exprAggregateCount(arg, &listWise);
    if (listWise)
        if (int32_t e = exprCollectSorted(node, arg)) return e;
    if (int32_t e = exprEvalNode(pn)) return e;
    if (!listWise && (pn->flags & exprNodeConstant)) node->flags |= exprNodeConstant;
    double p = pn->value.d;
    Sorted s = loadSorted(node);
    // These cases return success and leave the missing value set at the top.
    if (numIsMissing(p) || p < 0 || p > 1 || !s.values || s.count == 0) return 0;
    const double *x = (const double *)*s.values;
    // Interpolates between neighbours. For 1, 2, 4, 10 and p = 0.5, pos = 1.5, so the result is
    // halfway between x[1] and x[2], which is 3. At p = 1 the fraction is 0 and x[3] is taken
    // alone.
    double pos = (s.count - 1) * p;
    int32_t i = (int32_t)pos;
    double f = pos - i, v = x[i];
    if (f != 0 && i + 1 < s.count) v = (1 - f) * x[i] + f * x[i + 1];
    node->value.d = v;
    return 0;
}

static int32_t finishQuantile(ExprNode *node) {
    disposeSorted(node);
    return 0;
}

// ---- sum and product over an index

static int32_t evalBigOperator(ExprNode *node) {
    bool product = node->descriptor->code == kCodeProduct;
    node->value.d = numMissingValue();
    node->flags &= ~exprNodeConstant;
    ExprRecord *rec = exprEvalFormula(node);
    ExprNode *body = exprNodeArg(node, 0), *from = exprNodeArg(node, 1), *to = exprNodeArg(node, 2);
    if (!rec || !body || !from || !to) return paramErr;
    if (int32_t e = exprEvalNode(from)) return e;
    if (numIsMissing(from->value.d)) return 0;
    // Bounds are cut toward zero: 1.9 to 3.2 runs over 1, 2, 3.
    double first = trunc(from->value.d);
    if (int32_t e = exprEvalNode(to)) return e;
    if (numIsMissing(to->value.d)) return 0;
    double last = trunc(to->value.d);
    if (first < -2e9 || last > 2e9) return 0;
    int32_t row = rec->currentRow;
    if (int32_t e = exprPrepareAll(body)) return e;
    double acc = product ? 1 : 0;
    bool any = false;
    for (int32_t index = (int32_t)first; index <= (int32_t)last; index++) {
        // The index must be stored before the body is evaluated, because evalIndex reads it from
        // byte 1; byte 0 is left alone.
        storePayload<int32_t>(node, index, 1);
        int32_t e = exprEvalAtRow(body, row);
        if (e) {
            rec->currentRow = row;
            return e;
        }
        double x = body->value.d;
        if (!numIsMissing(x)) {
            acc = product ? acc * x : acc + x;
            any = true;
        }
        if (index == INT32_MAX) break;
    }
    rec->currentRow = row;
    if (int32_t e = exprFinishAll(body)) return e;
    // Missing terms are skipped. If no term had a value, or the range was empty, the result stays
    // missing, not 0 or 1.
    if (any) exprNodeSetNumber(node, acc);
    return 0;
}

static int32_t evalIndex(ExprNode *node) {
    uint8_t letter = exprNodePayload(node)[0];
    // The search may change the letter, so it is written back to the node.
    ExprNode *owner = exprFindIndexOwner(node, &letter);
    if (!owner) {
        node->value.d = numMissingValue();
        return paramErr;
    }
    exprNodePayload(node)[0] = letter;
    node->value.d = loadPayload<int32_t>(owner, 1);
    return 0;
}

static int32_t prepareRowCount(ExprNode *node) {
    ExprRecord *rec = exprEvalFormula(node);
    ExprNode *sum = exprEnclosingSum(node, nullptr);
    // Inside a sum this is the number of values in the sum's first argument, so a list gives its
    // item count instead of the table's rows.
    if (sum) node->value.d = exprAggregateCount(exprEvalFirstChild(sum), nullptr);
    else node->value.d = rec && rec->table ? smdGetRowCount(rec->table) : numMissingValue();
    return 0;
}

static int32_t evalRowCount(ExprNode *node) {
    node->flags |= exprNodeConstant;
    return 0;
}

// ---- sequences: one value per row, computed in prepare

static void disposeCountList(ExprNode *node) {
    Handle h = loadPayload<Handle>(node);
    if (h) DisposeHandle(h);
    storePayload<Handle>(node, nullptr);
}

// Evaluates a sequence argument at the first row only, whatever the current row is, then restores
// that row.
static int32_t argAtRow0(ExprNode *arg, double *out) {
    ExprRecord *rec = exprEvalFormula(arg);
    int32_t row = rec->currentRow;
    int32_t e = exprPrepareAll(arg);
    if (!e) e = exprEvalAtRow(arg, 0);
    *out = arg->value.d;
    rec->currentRow = row;
    int32_t fin = exprFinishAll(arg);
    return e ? e : fin;
}

static int32_t prepareSequence(ExprNode *node) {
    disposeCountList(node);
    ExprRecord *rec = exprEvalFormula(node);
    if (!rec || !rec->table) return paramErr;
    int32_t n = smdGetRowCount(rec->table);
    if (n <= 0) return 0;
    double a[4];
    for (int32_t k = 0; k < 4; k++) {
        ExprNode *arg = exprNodeArg(node, k);
        if (!arg) return paramErr;
        if (int32_t e = argAtRow0(arg, &a[k])) return e;
    }
    Handle h = NewHandle((Size)n * 8);  // the "count list"
    if (!h) return memFullErr;
    double *x = (double *)*h, from = a[0], to = a[1], L = a[2], R = a[3], M = 0;
    for (int32_t i = 0; i < n; i++) {
        // Each step number repeats for R rows and wraps after L steps. With from 10, to 30, L = 3,
        // R = 2 and six rows, the steps are 0 0 1 1 2 2, M is 2, and the values become 10 10 20 20
        // 30 30.
        x[i] = fmod(floor(i / R), L);
        if (x[i] > M) M = x[i];
    }
    double step = (to - from) / M;
    for (int32_t i = 0; i < n; i++) x[i] = from + x[i] * step;
    storePayload<Handle>(node, h);
    return 0;
}

static int32_t evalSequence(ExprNode *node) {
    Handle h = loadPayload<Handle>(node);
    ExprRecord *rec = exprEvalFormula(node);
    int32_t row = rec ? rec->currentRow : -1;
    double v = numMissingValue();
    // The handle's size sets the limit, so a row beyond those present at prepare time gives the
    // missing value.
    if (h && row >= 0 && row < (int32_t)(GetHandleSize(h) / 8)) v = ((double *)*h)[row];
    exprNodeSetNumber(node, v);
    return 0;
}

static int32_t finishSequence(ExprNode *node) {
    disposeCountList(node);
    return 0;
}

Boolean exprAggregateHandlers(uint32_t code, FrmHandlers *h) {
    switch (code) {
        case kCodeList:
            h->frmPrepare = prepareList;
            h->frmEvaluate = evalList;
            return 1;
        case C("mean"):
        case C("std "):
        case C("N   "): h->frmEvaluate = evalStatistic; return 1;
        case C("%   "):
            h->frmPrepare = prepareQuantile;
            h->frmEvaluate = evalQuantile;
            h->frmFinish = finishQuantile;
            return 1;
        case kCodeSum:
        case kCodeProduct: h->frmEvaluate = evalBigOperator; return 1;
        case kCodeIndex: h->frmEvaluate = evalIndex; return 1;
        case C("n   "):
            h->frmPrepare = prepareRowCount;
            h->frmEvaluate = evalRowCount;
            return 1;
        case C("coun"):
            h->frmPrepare = prepareSequence;
            h->frmEvaluate = evalSequence;
            h->frmFinish = finishSequence;
            return 1;
        default: return 0;
    }
}

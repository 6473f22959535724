// The nonlinear fit's engine: the model formula (and an optional loss
// formula) differentiated once, then a state machine of one pass per call:
// the objective over the rows, the crossproducts of the derivatives, a
// step by sweeping, halving of steps that do not improve, and the tests
// that end the fit. The window's idle job and buttons drive it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fit/personalities/nonlinear/nlin.h"
#include "display/dsptext.h"
#include "formula/eval.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "shell/textwin.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"

// Fits parameters by repeated linearised least squares, or with full second derivatives while that
// box is checked. nlinBuildDerivatives comes first because it sets p, which sizes the arrays of
// nlinAllocWork; nlinReset then puts the machine at its first state, and nlinStep does the work. A
// normal round is SSE, Cross, Step and SSE again, with shortened steps looping on SSE alone. The
// passes share beta, step, g and the packed matrix cross, so their order matters. Formulas read
// their own stored parameters, not beta, and each pass over the rows lies between nlinPrepareAll
// and nlinFinishAll.
const unsigned char *nlinText(int16_t k) { return dspStrListItem(nlinStrList, k); }

// The matrix is symmetric and stored once, as a packed triangle. Rows 0 to p - 1 belong to the
// parameters and row p to the residual, so with p = 2 there are 6 entries and the last row holds
// the right-hand side.
static inline double &M(NlinReport *r, int32_t i, int32_t j) { return r->cross[symIndex(i, j)]; }

static double cellValue(SmdTable *t, SmdVar *v, int32_t row) {
    // Starting from missing makes an absent column read as missing; callers that want another
    // default test the column first.
    double x = numMissingValue();
    if (v) smdVarValue(t, v, row, &x);
    return x;
}

static double nodeValue(ExprNode *root, int32_t row) {
    // A null root, an evaluation error and an infinite or NaN result all become missing, so the
    // passes have one condition to test.
    if (!root || exprEvalAtRow(root, row)) return numMissingValue();
    double x = root->value.d;
    return std::isfinite(x) ? x : numMissingValue();
}

static ExprRecord *slotRecord(NlinReport *r, int32_t slot);
static int32_t slotLossD2p(NlinReport *r, int32_t e);

// A root's value at a row. The first row of a pass runs the tree, which
// reads the parameters into constant leaves; the root is then flattened
// into a program that the later rows run without walking the tree.
static double slotValue(NlinReport *r, int32_t slot, int32_t row) {
    ExprNode *root = r->roots[slot];
    if (!root) return numMissingValue();
    uint8_t &state = r->programState[slot];
    if (state == 1) {
        double x;
        // A nonzero return means the program could not do this row, and the tree evaluates it
        // instead; the program stays in use for the rows after it.
        if (exprProgramRow(r->programs[slot], slotRecord(r, slot), row, &x) == 0)
            return std::isfinite(x) && !numIsMissing(x) ? x : numMissingValue();
        return nodeValue(root, row);
    }
    double x = nodeValue(root, row);
    // The build must follow the tree's evaluation, because only then do the leaves hold this
    // pass's parameters. A failed build sets state 2, so it is not tried again until the next
    // pass.
    if (state == 0) {
        r->programs[slot] = exprProgramBuild(slotRecord(r, slot), root);
        state = r->programs[slot] ? 1 : 2;
    }
    return x;
}

// ---- forming the derivatives ------------------------------------------------------

static ExprNodes bound(ExprNodes d, ExprRecord *rec) {
    // A derivative is a node list of its own; the owner ties it to the formula whose parameters
    // nlinSetParameters writes.
    if (d) exprHeaderOf(d)->h.owner = rec;
    return d;
}

// The variable is a parameter number cast to a pointer for kCodeParm, but the column itself for
// kCodeColumn. Null nodes give null, so a chain of derivations can be checked at its end.
static ExprNodes derive(ExprNodes nodes, ExprRecord *rec, void *variable, uint32_t kind) {
    return nodes ? bound(exprDerivative(nodes, variable, kind), rec) : nullptr;
}

// Takes the starting value from the formula into beta. A value that is not an 8-byte finite number
// starts at 0, and names are cut to 63 characters to fit their 80-byte slots.
static void parmInfo(NlinReport *r, ExprRecord *rec, int32_t k, int32_t slot) {
    double v = 0;
    int32_t size = 0;
    exprParmGetValue(rec, kCodeParm, k, &v, 8, &size);
    r->beta[slot] = size == 8 && std::isfinite(v) ? v : 0.0;
    Str255 name;
    name[0] = 0;
    exprParmName(rec, kCodeParm, k, name);
    if (name[0] > 63) name[0] = 63;
    pstrCopy(name, r->names[slot]);
}

// Entries may be null, so an array whose filling stopped halfway can be released too. The count
// must be the one it was allocated with.
static void disposeArray(ExprNodes **a, int32_t n) {
    if (!*a) return;
    for (int32_t i = 0; i < n; i++)
        if ((*a)[i]) exprNodesDispose((*a)[i]);
    MEMFree(a);
}

static ExprNodes *newArray(int32_t n, const unsigned char *tag) {
    // An empty array still gets one slot, so a null result means that memory ran out and not that
    // there was nothing to store.
    return (ExprNodes *)MEMNewZero((n > 0 ? n : 1) * (int32_t)sizeof(ExprNodes), tag);
}

// A formula that cannot be differentiated (an assignment the rules do
// not cover) stops the launch as a missing formula does.
static int32_t notDerivable(void) {
    alertMessage(PSTR("The formula cannot be differentiated with respect to its parameters."));
    return 2;
}

// Returns 0 when ready, 1 when an allocation failed, 2 for a formula that is absent or not
// derivable, and 100 when there are no parameters. What was built before a failure stays on the
// record for nlinDisposeDerivatives.
int32_t nlinBuildDerivatives(NlinReport *r) {
    r->pm = r->pl = 0;
    if (r->model) {
        r->modelRec = smdVarFormula(r->model);
        if (!r->modelRec || !r->modelRec->nodes) {
            alertMessage(nlinText(167));
            return 2;
        }
        r->pm = exprParmCount(r->modelRec, kCodeParm);
    }
    if (r->loss) {
        r->lossRec = smdVarFormula(r->loss);
        if (!r->lossRec || !r->lossRec->nodes) {
            alertMessage(nlinText(156));
            return 2;
        }
        // A loss that never refers to the model column cannot steer the model's parameters. It is
        // dropped after the alert, and the launch goes on as plain least squares with pl still 0.
        if (r->model && exprColumnRefCount(r->lossRec, r->model) <= 0) {
            alertMessage(nlinText(155));
            r->loss = nullptr;
            r->lossRec = nullptr;
        } else {
            r->pl = exprParmCount(r->lossRec, kCodeParm);
        }
    }
    // Model parameters take slots 0 to pm - 1 and loss parameters pm to p - 1. With pm = 3 and pl
    // = 1, p is 4, the loss parameter sits at 3 and slot 4 is left for the residual.
    r->p = r->pm + r->pl;
    if (r->p <= 0) {
        alertMessage(PSTR("No parameters in formula."));
        return 100;
    }
    int32_t p = r->p;
    r->beta = MEMNewDoublesZero(p + 1, PSTR("beta"));
    r->names = (NlinName *)MEMNewZero((p + 1) * (int32_t)sizeof(NlinName), PSTR("pnames"));
    r->namePtr = (const unsigned char **)MEMNewZero((p + 1) * (int32_t)sizeof(unsigned char *), PSTR("pnames"));
    r->d1 = newArray(r->pm, PSTR("nlD1"));
    if (!r->beta || !r->names || !r->namePtr || !r->d1) return 1;
    for (int32_t k = 0; k < r->pm; k++) {
        parmInfo(r, r->modelRec, k, k);
        r->d1[k] = derive(r->modelRec->nodes, r->modelRec, (void *)(intptr_t)k, kCodeParm);
        if (!r->d1[k]) return notDerivable();
    }
    // Slot p stands for the residual in the missing-value index, so the no-data alert names the
    // model when no single derivative is to blame.
    pstrCopy(PSTR("Model"), r->names[p]);
    for (int32_t k = 0; k <= p; k++) r->namePtr[k] = r->names[k];
    if (r->lossRec) {
        r->useLoss = 1;
        // The loss reads the model through its column, so that column has to be evaluated again
        // with the new parameters before each pass.
        r->reeval = 1;
        ExprNodes lossNodes = r->lossRec->nodes;
        if (r->model) {
            r->lossD1 = derive(lossNodes, r->lossRec, r->model, kCodeColumn);
            r->lossD2 = derive(r->lossD1, r->lossRec, r->model, kCodeColumn);
        } else {
            // Without a model column the loss does not vary with a prediction, so L' and L'' are
            // constant zeros and the loss parameters get their terms from addRowTerms alone.
            r->lossD1 = bound(exprMakeNumber(0), r->lossRec);
            r->lossD2 = bound(exprMakeNumber(0), r->lossRec);
        }
        if (!r->lossD1 || !r->lossD2) return notDerivable();
        int32_t pl = r->pl;
        r->lossDp = newArray(pl, PSTR("nlLossD"));
        r->lossDmp = newArray(pl, PSTR("nlLossDm"));
        r->lossD2p = newArray(pl * (pl + 1) / 2, PSTR("nlLossD2"));
        if (!r->lossDp || !r->lossDmp || !r->lossD2p) return 1;
        for (int32_t j = 0; j < pl; j++) {
            parmInfo(r, r->lossRec, j, r->pm + j);
            r->lossDp[j] = derive(lossNodes, r->lossRec, (void *)(intptr_t)j, kCodeParm);
            r->lossDmp[j] = derive(r->lossD1, r->lossRec, (void *)(intptr_t)j, kCodeParm);
            if (!r->lossDp[j] || !r->lossDmp[j]) return notDerivable();
            // Only k up to j is derived, since the order of differentiation does not matter; the
            // packed index matches the layout of cross.
            for (int32_t k = 0; k <= j; k++) {
                ExprNodes d = derive(r->lossDp[j], r->lossRec, (void *)(intptr_t)k, kCodeParm);
                if (!d) return notDerivable();
                r->lossD2p[symIndex(j, k)] = d;
            }
        }
    }
    // This must equal the end of the slot layout, slotLossD2p at pl(pl + 1)/2. With pm = 2 and pl
    // = 1 it is 1 + 2 + 3 + 3 + 2 + 1 = 12. Room for the model's second derivatives is always
    // counted, because they can be built later without a new allocation here.
    int32_t roots = 1 + r->pm + r->pm * (r->pm + 1) / 2 + 3 + 2 * r->pl + r->pl * (r->pl + 1) / 2;
    r->roots = (ExprNode **)MEMNewZero(roots * (int32_t)sizeof(ExprNode *), PSTR("nlRoots"));
    r->programs = (ExprProgram **)MEMNewZero(roots * (int32_t)sizeof(ExprProgram *), PSTR("nlPrograms"));
    r->programState = (uint8_t *)MEMNewZero(roots, PSTR("nlProgramState"));
    return r->roots && r->programs && r->programState ? 0 : 1;
}

int32_t nlinBuildSecondDerivs(NlinReport *r) {
    // Trees already built, or a model without parameters, count as success, so repeated calls are
    // harmless.
    if (r->d2 || r->pm < 1) return 0;
    int32_t n = r->pm * (r->pm + 1) / 2;
    r->d2 = newArray(n, PSTR("nlD2"));
    if (!r->d2) return 1;
    for (int32_t i = 0; i < r->pm; i++)
        for (int32_t j = 0; j <= i; j++) {
            ExprNodes d = derive(r->d1[i], r->modelRec, (void *)(intptr_t)j, kCodeParm);
            if (!d) {
                // One failure discards the whole set, because a pass takes a non-null d2 to mean
                // that every entry is there.
                nlinDropSecondDerivs(r);
                return notDerivable();
            }
            r->d2[symIndex(i, j)] = d;
        }
    return 0;
}

void nlinDropSecondDerivs(NlinReport *r) {
    disposeArray(&r->d2, r->pm * (r->pm + 1) / 2);
    // The box is cleared along with the trees, so the setting cannot claim second derivatives that
    // do not exist.
    r->boxes[nlinBoxSecond] = 0;
}

// The loops take their lengths from pm and pl, so both must still hold the values the arrays were
// built with. It also copes with a build that stopped partway.
void nlinDisposeDerivatives(NlinReport *r) {
    disposeArray(&r->d1, r->pm);
    nlinDropSecondDerivs(r);
    if (r->lossD1) exprNodesDispose(r->lossD1);
    if (r->lossD2) exprNodesDispose(r->lossD2);
    r->lossD1 = r->lossD2 = nullptr;
    disposeArray(&r->lossDp, r->pl);
    disposeArray(&r->lossDmp, r->pl);
    disposeArray(&r->lossD2p, r->pl * (r->pl + 1) / 2);
    if (r->programs)
        for (int32_t i = 0, n = slotLossD2p(r, r->pl * (r->pl + 1) / 2); i < n; i++)
            if (r->programs[i]) exprProgramDispose(r->programs[i]);
    MEMFree(&r->roots);
    MEMFree(&r->programs);
    MEMFree(&r->programState);
}

// ---- passes over the rows ---------------------------------------------------------------

// Root slots: model, first derivatives, second derivatives, loss, L', L'',
// then the loss-parameter derivatives, the mixed ones and the second ones.
enum : int32_t { slotModel = 0 };
static int32_t slotD1(NlinReport *, int32_t k) { return 1 + k; }
static int32_t slotD2(NlinReport *r, int32_t e) { return 1 + r->pm + e; }
// The three loss slots are L, L' and L''. With pm = 2 and pl = 1 the model is 0, its first
// derivatives 1 and 2, its second ones 3 to 5, the loss 6 to 8, and the loss-parameter slots are
// 9, 10 and 11.
static int32_t slotLoss(NlinReport *r) { return 1 + r->pm + r->pm * (r->pm + 1) / 2; }
static int32_t slotLossDp(NlinReport *r, int32_t j) { return slotLoss(r) + 3 + j; }
static int32_t slotLossDmp(NlinReport *r, int32_t j) { return slotLoss(r) + 3 + r->pl + j; }
static int32_t slotLossD2p(NlinReport *r, int32_t e) { return slotLoss(r) + 3 + 2 * r->pl + e; }

static ExprRecord *slotRecord(NlinReport *r, int32_t slot) {
    // The slot number alone tells which formula a tree belongs to: everything from the loss slot
    // on is the loss's, the rest the model's.
    return r->useLoss && slot >= slotLoss(r) ? r->lossRec : r->modelRec;
}

static void prepareOne(NlinReport *r, int32_t slot, ExprNodes nodes) {
    ExprNode *root = nodes ? exprNodeAt(nodes, 0) : nullptr;
    // A tree that cannot be prepared becomes a null root. The pass still runs, and slotValue
    // reports that slot as missing in every row.
    if (root && exprPrepareAll(root) != 0) root = nullptr;
    r->roots[slot] = root;
}

int32_t nlinPrepareAll(NlinReport *r) {
    if (!r->roots || !r->programs || !r->programState) return 1;
    // The order matters: the model column is refreshed first, then a weight that depends on it,
    // and only then are the trees readied that may read either column.
    if (r->reeval && r->modelRec) exprEvalNow(r->modelRec);
    if (r->weightDependsModel && r->weight)
        if (ExprRecord *w = smdVarFormula(r->weight)) exprEvalNow(w);
    int32_t count = slotLossD2p(r, r->pl * (r->pl + 1) / 2);
    for (int32_t i = 0; i < count; i++) {
        // Programs carry the parameters of the pass that built them as constants, so none may
        // survive into a pass with new values.
        if (r->programs[i]) exprProgramDispose(r->programs[i]);
        r->programs[i] = nullptr;
        r->programState[i] = 0;
    }
    std::memset(r->roots, 0, sizeof(ExprNode *) * (size_t)count);
    if (r->modelRec) prepareOne(r, slotModel, r->modelRec->nodes);
    for (int32_t k = 0; k < r->pm; k++) prepareOne(r, slotD1(r, k), r->d1[k]);
    // While there are no second derivatives their slots stay null from the clearing above, but
    // they keep their place so the loss slots do not shift.
    if (r->d2)
        for (int32_t e = 0; e < r->pm * (r->pm + 1) / 2; e++) prepareOne(r, slotD2(r, e), r->d2[e]);
    if (r->useLoss) {
        prepareOne(r, slotLoss(r), r->lossRec->nodes);
        prepareOne(r, slotLoss(r) + 1, r->lossD1);
        prepareOne(r, slotLoss(r) + 2, r->lossD2);
        for (int32_t j = 0; j < r->pl; j++) {
            prepareOne(r, slotLossDp(r, j), r->lossDp[j]);
            prepareOne(r, slotLossDmp(r, j), r->lossDmp[j]);
        }
        for (int32_t e = 0; e < r->pl * (r->pl + 1) / 2; e++) prepareOne(r, slotLossD2p(r, e), r->lossD2p[e]);
    }
    return 0;
}

// Ends what nlinPrepareAll began and has to run on the Esc exits as well. The root pointers
// themselves are left in place until the next prepare clears them.
void nlinFinishAll(NlinReport *r) {
    if (!r->roots) return;
    int32_t n = slotLossD2p(r, r->pl * (r->pl + 1) / 2);
    for (int32_t i = 0; i < n; i++) {
        if (r->roots[i]) exprFinishAll(r->roots[i]);
        if (r->programs && r->programs[i]) exprProgramDispose(r->programs[i]);
        if (r->programs) r->programs[i] = nullptr;
        if (r->programState) r->programState[i] = 0;
    }
}

// Evaluation reads the formulas' stored values, so a change to beta has no effect on the next pass
// until this has been called.
void nlinSetParameters(NlinReport *r) {
    for (int32_t k = 0; k < r->pm; k++) exprParmSetValue(r->modelRec, kCodeParm, k, 1, &r->beta[k], 8);
    for (int32_t j = 0; j < r->pl; j++) exprParmSetValue(r->lossRec, kCodeParm, j, 1, &r->beta[r->pm + j], 8);
}

// Weight times the integer frequency of a row; false when either is missing.
static bool rowWeight(NlinReport *r, int32_t row, double *w, int32_t *freq) {
    *w = 1.0;
    *freq = 1;
    if (r->weight) {
        *w = cellValue(r->table, r->weight, row);
        if (numIsMissing(*w)) return false;
    }
    // The frequency is cut to a whole number toward zero: weight 0.5 with frequency 3.9 gives freq
    // 3 and w 1.5. The range test is written as a negation so that NaN fails it too, and it comes
    // before the cast, which is undefined outside the integer range.
    if (r->freq) {
        double f = cellValue(r->table, r->freq, row);
        if (numIsMissing(f)) return false;
        // Beyond the 32-bit range a count means nothing; such a row is left out.
        if (!(std::fabs(f) < 2147483647.0)) return false;
        *freq = (int32_t)f;
        *w *= *freq;
    }
    return true;
}

// Zero counts add nothing, so the warning lists only the causes that occurred. The length goes in
// one byte, which limits the text to 255 characters.
static void appendCount(Str255 s, int32_t n, const char *what) {
    if (n == 0) return;
    pstrAppendLong(s, n);
    Str255 w;
    w[0] = (uint8_t)std::strlen(what);
    std::memcpy(w + 1, what, w[0]);
    pstrAppend(s, w);
}

int32_t nlinComputeSSE(NlinReport *r) {
    SmdTable *t = r->table;
    int32_t n = smdGetRowCount(t);
    // A failed prepare or an Esc returns 1 before anything is stored, so the sums and counts on
    // the record remain those of the last complete pass.
    if (nlinPrepareAll(r)) return 1;
    const uint16_t *states = smdGetRowStates(t);
    double sse = 0, sumW = 0;
    int32_t used = 0, missY = 0, missModel = 0, missLoss = 0, missW = 0;
    for (int32_t row = 0; row < n; row++) {
        if (row % 20 == 0 && hostEscPressed()) {
            nlinFinishAll(r);
            return 1;
        }
        if (states && (states[row] & rsExcluded)) continue;
        double model = r->modelRec ? slotValue(r, slotModel, row) : 0.0;
        double loss = r->useLoss ? slotValue(r, slotLoss(r), row) : 0.0;
        // Without a response y is 0, so with no loss formula the objective becomes the weighted
        // sum of the squared model values.
        double y = r->response ? cellValue(t, r->response, row) : 0.0;
        double w;
        int32_t f;
        // The tests run in a fixed order and each ends the row, so a row with several missing
        // values is counted once, under the first cause found: weight, Y, model, loss.
        if (!rowWeight(r, row, &w, &f)) {
            missW++;
            continue;
        }
        if (numIsMissing(y)) {
            missY++;
            continue;
        }
        if (numIsMissing(model)) {
            missModel++;
            continue;
        }
        if (numIsMissing(loss)) {
            missLoss++;
            continue;
        }
        if (w != 0) used += f;  // a zero weight adds nothing to the error df
        sumW += w;
        // With weight 2, y = 5 and model 4.5 the row adds 2 * 0.25 = 0.5. A loss formula replaces
        // the squared residual altogether.
        sse += r->useLoss ? w * loss : w * (y - model) * (y - model);
    }
    nlinFinishAll(r);
    unsigned char *line = r->status[3];
    line[0] = 0;
    if (missY || missModel || missLoss || missW) {
        Str255 s;
        pstrCopy(PSTR("Warning: "), s);
        appendCount(s, missY, " missing Y's, ");
        appendCount(s, missModel, " missing Models, ");
        appendCount(s, missLoss, " missing Loss, ");
        appendCount(s, missW, " missing Weights, ");
        pstrCopyMax(s, line, 79);
    }
    r->sse = std::isfinite(sse) ? sse : nlinMissingSSE;
    r->sumWgt = sumW;
    r->rowsUsed = used;
    r->missY = missY;
    r->missModel = missModel;
    r->missLoss = missLoss;
    r->missWeight = missW;
    r->sseShow[0] = r->sse;
    return 0;
}

// ---- the step test ----------------------------------------------------------------------------

int32_t nlinTestStep(NlinReport *r) {
    // The first pass after a reset, marked by -1, sets how many missing rows are normal for this
    // data. Later steps are judged against those counts.
    if (r->baseModel < 0) r->baseModel = r->missModel;
    if (r->baseLoss < 0) r->baseLoss = r->missLoss;
    // Parameters that are locked or could not be swept count as unsolved; when that is all of them
    // there is no direction left to move in.
    if (r->p <= r->unsolved) return -3;
    // The change is relative to the SSE, with the divisor held between 0.0001 and 100000. A change
    // of 0.001 at SSE 50 gives 0.00002; at SSE 1000000 a change of 1 gives 0.00001.
    double scale = std::fmin(100000.0, std::fmax(r->sse, 0.0001));
    r->current[nlinGradient] = r->lastGrad;
    if (r->prevSSE != nlinUnset) r->current[nlinObjective] = std::fabs(r->sse - r->prevSSE) / scale;
    // More missing rows can make the sum smaller without a better fit, so such a step may neither
    // converge nor be accepted.
    bool noNew = r->missModel <= r->baseModel && r->missLoss <= r->baseLoss;
    if (noNew) {
        // A loss can properly be zero or negative, so this end is only for squared error.
        if (r->sse <= nlinTiny && !r->useLoss) return 5;
        if (r->current[nlinGradient] < r->limits[nlinGradient]) return 4;
        if (r->current[nlinParameter] < r->limits[nlinParameter]) return 2;
    }
    if (r->sse > r->prevSSE || !noNew) {
        if (r->current[nlinShorten] >= r->limits[nlinShorten]) return -1;
        r->current[nlinShorten] += 1;
        // Halves the step and takes that half back from beta. From 10 with a step of 4, beta
        // stands at 14; the first halving gives step 2 and beta 12, the second step 1 and beta 11,
        // closing in on the last accepted point.
        for (int32_t k = 0; k < r->p; k++) {
            r->step[k] /= 2;
            r->beta[k] -= r->step[k];
        }
        nlinSetParameters(r);
        return 0;
    }
    // A small change counts as convergence only for a full step, since a shortened one changes the
    // objective little merely because it is short.
    if (r->current[nlinShorten] == 0 && r->prevSSE != nlinUnset &&
        r->current[nlinObjective] < r->limits[nlinObjective])
        return 3;
    // From here the step is accepted: its missing counts and its SSE become the standard for the
    // next one. The iteration limit is tested before the counter moves, so a fit stopped by it
    // keeps the accepted parameters.
    r->baseModel = r->missModel;
    r->baseLoss = r->missLoss;
    if (r->current[nlinIter] >= r->limits[nlinIter]) return -2;
    r->current[nlinShorten] = 0;
    r->current[nlinIter] += 1;
    r->prevSSE = r->sse;
    return 1;
}

// The sign and size matter to nlinStep: 0 and 1 continue, 2 and above are convergence, and
// negative codes are failures.
const unsigned char *nlinOutcomeText(int32_t code) {
    switch (code) {
        case -3: return PSTR("Failed to Solve for a Step");
        case -2: return PSTR("Failed to converge after Maximum iterations");
        case -1: return PSTR("Failed to Improve after many Step-Halvings");
        case 0: return PSTR("Halving Steps");
        case 1: return PSTR("Taking Steps");
        case 2: return PSTR("Converged in the Parameters");
        case 3: return PSTR("Converged in Objective Function");
        case 4: return PSTR("Converged in the Gradient");
        case 5: return PSTR("Converged because SSE was zero");
        default: return PSTR("");
    }
}

const unsigned char *nlinStateName(int32_t state) {
    switch (state) {
        case nlinStateSSE: return PSTR("SSE");
        case nlinCross: return PSTR("Cross");
        case nlinStateStep: return PSTR("Step");
        case nlinStateReport: return PSTR("Report");
        default: return PSTR("Quit");
    }
}

// ---- accumulation ------------------------------------------------------------------------------

int32_t nlinEvalRowDerivs(NlinReport *r, int32_t row, double *weight) {
    // Returns -1 when the row is complete, otherwise the slot of the last missing item: a
    // parameter number, or p for the residual. The caller's weight may be changed on the way.
    int32_t p = r->p, missing = -1;
    double *g = r->g;
    double model = r->modelRec ? slotValue(r, slotModel, row) : 0.0;
    for (int32_t k = 0; k < r->pm; k++) {
        g[k] = slotValue(r, slotD1(r, k), row);
        if (numIsMissing(g[k])) missing = k;
    }
    double y = r->response ? cellValue(r->table, r->response, row) : 0.0;
    double res = numIsMissing(y) || numIsMissing(model) ? numMissingValue() : y - model;
    if (r->useLoss) {
        // A loss is recast as least squares with residual -L'/L'' and weight w L''. Their product
        // is -w L', the downhill direction. For L = (y - model)² with y = 5 and model 3, L' is -4
        // and L'' is 2, giving the ordinary residual 2 at twice the weight.
        double l1 = slotValue(r, slotLoss(r) + 1, row), l2 = slotValue(r, slotLoss(r) + 2, row);
        if (numIsMissing(l1) || numIsMissing(l2)) res = numMissingValue();
        else {
            *weight *= l2;
            // This overrides y - model, so for a loss fit only missing derivatives of the loss
            // make the residual missing.
            res = numSafeDivide(-l1, l2);
        }
    }
    g[p] = res;
    if (numIsMissing(res)) missing = p;
    return missing;
}

// Loss-parameter terms and second-derivative terms of one row.
static void addRowTerms(NlinReport *r, int32_t row, double w) {
    // The weight expected here is the row's own, without the L'' factor that nlinEvalRowDerivs
    // multiplies in, because these terms bring their own derivatives.
    int32_t p = r->p, pm = r->pm;
    double l1 = 0;
    if (r->useLoss) l1 = slotValue(r, slotLoss(r) + 1, row);
    if (r->d2) {
        // The Hessian of the squared error carries -residual times f''; a
        // loss's carries +L' f'' (L' being -2 residual for squared error).
        double factor = r->useLoss ? w * l1 : -w * r->g[p];
        // Model parameters come first in cross, so its leading entries follow the same packed
        // order as d2 and one index serves both. A missing second derivative adds nothing, and the
        // row still counts.
        for (int32_t e = 0; e < pm * (pm + 1) / 2; e++) {
            double d = slotValue(r, slotD2(r, e), row);
            if (!numIsMissing(d) && !numIsMissing(factor)) r->cross[e] += factor * d;
        }
    }
    if (!r->useLoss) return;
    for (int32_t j = 0; j < r->pl; j++) {
        int32_t q = pm + j;
        double dj = slotValue(r, slotLossDp(r, j), row);
        // The last row holds minus the gradient, hence the subtraction; it matches the -w L' times
        // derivative that the rank-one update puts there for model parameters.
        if (!numIsMissing(dj)) M(r, q, p) -= w * dj;
        for (int32_t k = 0; k <= j; k++) {
            double d = slotValue(r, slotLossD2p(r, symIndex(j, k)), row);
            if (!numIsMissing(d)) M(r, q, pm + k) += w * d;
        }
        // The mixed term follows from the chain rule: the derivative of L' by the loss parameter
        // times the model's derivative by its own parameter.
        double h = slotValue(r, slotLossDmp(r, j), row);
        if (!numIsMissing(h))
            for (int32_t i = 0; i < pm; i++) M(r, i, q) += r->g[i] * w * h;
    }
}

void nlinNoDataAlert(NlinReport *r, int32_t missingIndex) {
    if (r->ciSearching) {
        r->ciNoData = 1;
        return;
    }
    Str255 s;
    pstrCopy(PSTR("Data absent or expression missing with "), s);
    pstrAppend(s, r->names[missingIndex]);
    alertMessage(s);
}

int32_t nlinAccumulate(NlinReport *r) {
    SmdTable *t = r->table;
    int32_t p = r->p, n1 = p + 1, rows = smdGetRowCount(t);
    std::memset(r->cross, 0, sizeof(double) * (size_t)(n1 * (n1 + 1) / 2));
    std::memset(r->csum, 0, sizeof(double) * (size_t)n1);
    // Rows fill only the model slots and slot p of g. The loss-parameter slots must stay 0 so that
    // the rank-one update leaves their entries to addRowTerms, and nlinSolveStep hands g to the
    // sweep, so it is cleared for each pass.
    std::memset(r->g, 0, sizeof(double) * (size_t)n1);
    r->sumWgt = 0;
    r->rowsUsed = 0;
    if (nlinPrepareAll(r)) return 1;
    const uint16_t *states = smdGetRowStates(t);
    int32_t missingIndex = p, usedRows = 0;
    for (int32_t row = 0; row < rows; row++) {
        if (row % 10 == 0) {
            Str255 s;
            pstrCopy(PSTR("Nlin Iter="), s);
            pstrAppendLong(s, (int32_t)r->current[nlinIter]);
            pstrAppend(s, PSTR(" Accum i="));
            pstrAppendLong(s, row);
            sbSetText(s);
            if (hostEscPressed()) {
                nlinFinishAll(r);
                return 1;
            }
        }
        if (states && (states[row] & rsExcluded)) continue;
        double w;
        int32_t f;
        if (!rowWeight(r, row, &w, &f)) continue;
        // The plain weight is kept because the next call may scale w by L''; the weight total, the
        // row count and addRowTerms need the unscaled one.
        double w0 = w;
        int32_t miss = nlinEvalRowDerivs(r, row, &w);
        if (miss >= 0) {
            missingIndex = miss;
            continue;
        }
        // The loss value itself is not used here, but nlinComputeSSE leaves out rows where it is
        // missing, and both passes should rest on the same rows.
        if (r->useLoss && numIsMissing(slotValue(r, slotLoss(r), row))) continue;
        if (numIsMissing(w)) continue;
        // A row the update refuses is skipped before it reaches any total, so the counts describe
        // only what entered the matrix.
        if (w != 0 && !symRank1Update(r->g, n1, w, r->cross)) continue;
        r->sumWgt += w0;
        // A row of weight 0 carries no information: it neither enters the
        // crossproducts nor counts among the rows behind the error df.
        if (w0 != 0) r->rowsUsed += f;
        usedRows++;
        for (int32_t k = 0; k < n1; k++) r->csum[k] += r->g[k];
        addRowTerms(r, row, w0);
    }
    nlinFinishAll(r);
    // The negated test also catches a NaN total. The alert names the last missing item seen, or
    // the model if none was.
    if (!(r->sumWgt > 0) || usedRows == 0) {
        nlinNoDataAlert(r, missingIndex);
        return 1;
    }
    r->unsolved = 0;
    for (int32_t j = 0; j < n1; j++) {
        if (M(r, j, j) == 0) r->unsolved++;
        // The column sums turn into sums of squares about the mean, which set the scale for the
        // sweep's tolerance. Derivatives 1, 2, 3 at weight 1 give 14 - 36/3 = 2.
        r->csum[j] = M(r, j, j) - r->csum[j] * r->csum[j] / r->sumWgt;
    }
    return 0;
}

// ---- the step ----------------------------------------------------------------------------------

int32_t nlinSolveStep(NlinReport *r) {
    int32_t p = r->p, n1 = p + 1;
    // The right-hand side is saved before sweeping because the sweeps overwrite that row with the
    // solution; step serves as its temporary home.
    for (int32_t j = 0; j < p; j++) r->step[j] = M(r, p, j);
    std::memset(r->flags, '0', (size_t)n1);
    r->unsolved = 0;
    for (int32_t j = 0; j < p; j++) {
        // A locked parameter keeps flag '0', so below it gets a zero step and is counted among the
        // unsolved.
        if (r->lockFlags[j]) continue;
        double &d = M(r, j, j);
        // Second-derivative terms, or earlier sweeps, can make a pivot negative. Its sign is
        // turned so that the sweep can still use it, and the status bar tells of it.
        if (!(d >= 0)) {
            char text[64];
            snprintf(text, sizeof text, "Neg Hessian prm%d diag=%g", (int)(j + 1), d);
            Str255 s;
            s[0] = (uint8_t)std::strlen(text);
            std::memcpy(s + 1, text, s[0]);
            sbSetText(s);
            d = -d;
        }
        // The tolerance is relative to the column's own spread: with a corrected sum of 2 it is
        // 2e-12, whatever units the parameter has.
        double tol = std::fabs(r->csum[j]) * 1e-12;
        symSweep(r->cross, j, n1, r->flags, r->g, tol);
    }
    for (int32_t j = 0; j < p; j++) {
        if (r->flags[j] == '1') continue;
        r->unsolved++;
        // Clearing the row and column of an unswept parameter also clears its entry in the last
        // row, so it adds nothing to the gradient measure.
        for (int32_t k = 0; k < n1; k++) M(r, j, k) = 0;
    }
    double *rowp = r->cross + symIndex(p, 0);
    // This must come before step is overwritten: it multiplies the saved right-hand side by the
    // solution. With one parameter, crossproduct 4 and right-hand side 2, the step is 0.5 and the
    // measure 1.
    r->lastGrad = std::fabs(vecDot(r->step, rowp, p));
    for (int32_t j = 0; j < p; j++) r->step[j] = r->flags[j] == '1' ? rowp[j] : 0.0;
    for (int32_t j = 0; j < p; j++) r->beta[j] += r->step[j];
    nlinSetParameters(r);
    // The relative change is taken against the parameters after the step, so beta has to be
    // updated first.
    r->current[nlinParameter] = vecMaxRelChange(p, r->step, r->beta);
    return r->unsolved;
}

// Restarts from whatever beta holds now. The unset marks are far above ordinary limits, so no
// convergence test can pass before its value is computed, and the first finite SSE is accepted as
// an improvement.
void nlinReset(NlinReport *r) {
    nlinSetParameters(r);
    r->current[nlinIter] = 0;
    r->current[nlinShorten] = 0;
    r->current[nlinObjective] = r->current[nlinParameter] = r->current[nlinGradient] = nlinUnset;
    r->prevSSE = nlinUnset;
    r->lastGrad = nlinUnset;
    r->sse = numMissingValue();
    r->sseShow[0] = r->sse;
    r->state = nlinStateSSE;
    r->unsolved = 0;
    r->baseModel = r->baseLoss = -1;
}

// Needs p from nlinBuildDerivatives. With p = 3 it reserves 10 matrix entries, 28 doubles for the
// seven vectors and 8 flag bytes.
int32_t nlinAllocWork(NlinReport *r) {
    int32_t n1 = r->p + 1;
    r->cross = MEMNewDoublesZero(n1 * (n1 + 1) / 2, PSTR("nlCross"));
    r->nlx = MEMNewDoublesZero(7 * n1, PSTR("nlx"));
    r->flags = (char *)MEMNewZero(2 * n1, PSTR("df"));
    if (!r->cross || !r->nlx || !r->flags) return 1;
    // These pointers all lie inside the one nlx block, so only nlx can be freed. The lock flags
    // likewise begin p + 1 bytes into flags.
    r->g = r->nlx;
    r->csum = r->nlx + n1;
    r->est = r->nlx + 2 * n1;
    r->se = r->nlx + 3 * n1;
    r->upper = r->nlx + 4 * n1;
    r->lower = r->nlx + 5 * n1;
    r->step = r->nlx + 6 * n1;
    r->lockFlags = (uint8_t *)r->flags + n1;
    // Zero would look like a real standard error or limit, so these start as missing.
    for (int32_t k = 0; k < n1; k++) r->se[k] = r->upper[k] = r->lower[k] = numMissingValue();
    return 0;
}

// ---- the state machine ------------------------------------------------------------------------------

static void setLine(unsigned char *line, ConstStr255Param text) { pstrCopyMax(text, line, 79); }

// Does one state's work per call and returns the next state; 0 means the fit has ended.
int32_t nlinStep(NlinReport *r) {
    sbSetText(nlinStateName(r->state));
    setLine(r->status[0], nlinStateName(r->state));
    int32_t next = 0;
    switch (r->state) {
        case nlinStateSSE:
            // An interrupted or failed pass stops the idle job but keeps the state, so a later
            // start repeats the same pass.
            if (nlinComputeSSE(r)) {
                nlinStopIdle(r);
                next = nlinStateSSE;
                break;
            }
            // No row took part: an SSE of 0 is no fit. (Models or losses that
            // a step made missing are the step test's: it shortens the step.)
            if ((r->rowsUsed == 0 || !(r->sumWgt > 0)) &&
                (r->baseModel < 0 || r->missModel + r->missLoss <= r->baseModel + r->baseLoss)) {
                nlinNoDataAlert(r, r->p);
                nlinStopIdle(r);
                next = nlinStateSSE;
                break;
            }
            r->outcome = nlinTestStep(r);
            setLine(r->status[1], nlinOutcomeText(r->outcome));
            switch (r->outcome) {
                case 0: next = nlinStateSSE; break;
                case 1: next = nlinCross; break;
                case 2:
                case 3:
                case 4:
                case 5: next = nlinStateReport; break;
                // Failures after a report go through the report state, which then does nothing but
                // end the fit; without one the machine quits at once.
                default: next = r->reportMade ? nlinStateReport : nlinQuit; break;
            }
            if (r->boxes[nlinBoxLog]) nlinLogLine(r, nlinOutcomeText(r->outcome));
            break;
        case nlinCross:
            if (nlinAccumulate(r)) {
                nlinStopIdle(r);
                next = nlinCross;
                break;
            }
            next = nlinStateStep;
            break;
        case nlinStateStep:
            // The returned count can be ignored, as nlinTestStep reads the same number from the
            // record after the next SSE pass.
            nlinSolveStep(r);
            next = nlinStateSSE;
            break;
        case nlinStateReport:
            // Failures reach here only once a report exists; they refresh nothing.
            if (!r->reportMade && r->outcome >= 2) {
                nlinReport(r);
                // Evaluated after the report, so the model column reflects the parameters as the
                // report leaves them.
                if (r->modelRec) exprEvalNow(r->modelRec);
            }
            next = nlinQuit;
            break;
        default: next = nlinQuit; break;
    }
    // The local value is stored last and replaces any state that a routine called above may have
    // set.
    r->state = next;
    nlinRedrawPanel(r);
    return next;
}

// ---- the iteration log -----------------------------------------------------------------------------

void nlinLogLine(NlinReport *r, ConstStr255Param text) {
    // The window and its heading are made with the first line. If it cannot be opened the line is
    // dropped and the fit goes on; the next line tries again.
    if (!r->logWindow) {
        r->logWindow = logNewTextWindow(nlinText(154), appClearWord, &r->logWindow, 0, 0);
        if (!r->logWindow) return;
        logAppendText(r->logWindow, "Status\tIter\tObjective", 21);
        for (int32_t k = 0; k < r->p; k++) {
            logAppendChar(r->logWindow, ' ');
            logAppendPString(r->logWindow, r->names[k]);
        }
        logAppendChar(r->logWindow, 13);
    }
    Str255 s;
    pstrCopy(text, s);
    pstrAppend(s, PSTR(" "));
    pstrAppendLong(s, (int32_t)r->current[nlinIter]);
    pstrAppend(s, PSTR(" "));
    pstrAppendDouble(s, r->sse);
    logAppendPString(r->logWindow, s);
    for (int32_t k = 0; k < r->p; k++) {
        Str255 v;
        dspNumFormatItem(v, r->beta, k, 8, 99, 1);
        pstrTrim(v);
        logAppendChar(r->logWindow, ' ');
        logAppendPString(r->logWindow, v);
    }
    logAppendChar(r->logWindow, 13);
}

// ---- the model at an overridden X --------------------------------------------------------------------

// The curve evaluates a copy of the model in which the X column's plain
// references are numbers set for each point, so the table is never written.
double nlinModelAt(NlinReport *r, double x) {
    if (!r->modelRec || !r->modelRec->nodes || !r->xColumn) return numMissingValue();
    ExprNodes copy = exprNodesCopyAll(r->modelRec->nodes);
    if (!copy) return numMissingValue();
    // The copy needs the model's record as owner so that its parameters are the fitted ones.
    exprHeaderOf(copy)->h.owner = r->modelRec;
    int32_t n = exprNodesCount(copy);
    for (int32_t i = 0; i < n; i++) {
        ExprNode *node = exprNodeAt(copy, i);
        if (exprNodeCode(node) != kCodeColumn || exprColumnOfNode(node) != r->xColumn) continue;
        if (i + 1 < n && exprNodeAt(copy, i + 1)->depth > node->depth) continue;  // a subscripted reference
        ExprNodes num = exprMakeNumber(x);
        if (!num || exprNodesReplaceAt(&copy, i, num) != noErr) {
            exprNodesDispose(copy);
            return numMissingValue();
        }
        // A replacement can change the length of the list and passes copy by address, so the count
        // is read afresh and the root is fetched only after the loop.
        n = exprNodesCount(copy);
    }
    ExprNode *root = exprNodeAt(copy, 0);
    double y = numMissingValue();
    if (root && exprPrepareAll(root) == 0) {
        // Row 0 is used for every x, so any other column in the model contributes its value from
        // the first row.
        y = nodeValue(root, 0);
        exprFinishAll(exprNodeAt(copy, 0));
    }
    exprNodesDispose(copy);
    return y;
}

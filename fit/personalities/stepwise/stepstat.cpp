// The Stepwise report's statistics and steps: the test of every parameter
// against the current model (entered ones as the drop of their sum of
// squares, the others as what they would add), the summary of the current
// model, a step with its history row, Enter All and Remove All, automatic
// stepping in idle turns, the panel's buttons and boxes, and Make Model.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fit/personalities/services.h"
#include "fit/personalities/stepwise/step.h"
#include "fit/personalities/logistic/logistic.h"
#include "formula/builders.h"
#include "formula/record.h"
#include "table/smdata.h"
#include "table/smdedit.h"
#include "display/dspnode.h"
#include "display/dsptext.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/quickdraw.h"
#include "kit/sound.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/textwin.h"

// The cross-product matrix is kept as one packed triangle, and callers pass the two indices in
// either order. Row n is the response: E(n, n) is the current error sum of squares and E(n, j) the
// coefficient of an entered parameter j.
static inline double &E(FitStep *s, int32_t i, int32_t j) { return s->cross[symIndex(i, j)]; }

void fitStepInval(FitStep *s) { docInval(&s->report->doc); }

// ---- statistics ----------------------------------------------------------------------

int32_t fitStepTests(FitStep *s) {
    // Reads sse, mse and dfe, so fitStepSummary must have run since the last sweep.
    int32_t n = s->n;
    // A negative candidate means there is nothing to step; fitStepOnce checks for it and
    // fitStepToggle refuses it.
    s->removeCand = s->enterCand = -1;
    for (int32_t i = 0; i < n; i++) s->F[i] = 0;
    for (int32_t i = 0; i < n; i++) {
        bool in = s->entered[i] & 1;
        if (i == 0) {
            // F is 0 here, not missing, so only its lock keeps the intercept out of the candidate
            // search below.
            s->F[0] = 0;
            s->nDF[0] = s->noInt ? 0 : 1;
            s->ss[0] = 0;
            s->prob[0] = numMissingValue();
            continue;
        }
        const StepSource *src = &s->sources[i];
        // An entered parameter is tested with those that depend on it (back), one outside with
        // those it depends on (fore). Index 0 is the intercept, so an entry below 1 ends either
        // list.
        if (s->rules != 2 && ((in && src->back[0] >= 1) || (!in && src->fore[0] >= 1))) {
            fitStepGroupTest(s, i);
        } else {
            double d = E(s, i, i);
            // Outside the model, d is what the current model leaves unexplained of the parameter.
            // At 1e-11 of its original size or less it counts as a combination of entered
            // parameters and gets no test. Entering it must also leave at least one error degree
            // of freedom.
            if (in || (d > s->d0[i] * 1e-11 && s->dfe > 1)) {
                double b = E(s, i, n);
                // With b = 6 and d = 4 the sum of squares is 36 / 4 = 9.
                s->ss[i] = d != 0 ? b * b / d : 0.0;
                s->nDF[i] = d != 0 ? 1 : 0;
            } else {
                s->ss[i] = 0;
                s->nDF[i] = 0;
            }
        }
        int32_t df = s->nDF[i];
        s->F[i] = s->prob[i] = numMissingValue();
        if (df <= 0) continue;
        double ms = std::fabs(s->ss[i]) / df;
        int32_t den = 0;
        if (in) {
            den = s->dfe;
            if (!numIsMissing(s->mse) && s->mse > 0) s->F[i] = ms / s->mse;
        } else {
            // A parameter outside is judged against the error that would remain once it is in.
            // With sse 100, dfe 20 and a one-df ss of 24, den is 19, mse is 76 / 19 = 4 and F is
            // 6.
            den = s->dfe - df;
            if (den > 0) {
                double mse = (s->sse - s->ss[i]) / den;
                // A rounding leftover below 0 is no mean square either.
                if (mse > 0) s->F[i] = ms / mse;
            }
        }
        if (!numIsMissing(s->F[i]) && den > 0) {
            double p = df == 1 ? probTTwoSided(s->F[i], den) : probF(s->F[i], df, den);
            s->prob[i] = p >= 0 && p <= 1 ? p : numMissingValue();
        }
    }
    // Among unlocked parameters with an F, the weakest entered one may leave and the strongest
    // outside one may enter. The comparisons are strict, so a tie keeps the lower index.
    double lowIn = 0, highOut = 0;
    for (int32_t i = 0; i < n; i++) {
        if (s->lock[i] != 0 || numIsMissing(s->F[i])) continue;
        if (s->entered[i] & 1) {
            if (s->removeCand < 0 || s->F[i] < lowIn) s->removeCand = i, lowIn = s->F[i];
        } else if (s->enterCand < 0 || s->F[i] > highOut) {
            s->enterCand = i, highOut = s->F[i];
        }
    }
    return 0;
}

void fitStepSummary(FitStep *s) {
    // p counts every swept parameter, the intercept included.
    int32_t n = s->n, p = 0;
    for (int32_t i = 0; i < n; i++) p += s->df[i] == '1';
    // A response fitted exactly can sweep to an SSE a rounding below 0.
    s->sse = std::max(E(s, n, n), 0.0);
    s->dfe = s->N - p;
    s->mse = s->dfe != 0 ? s->sse / s->dfe : 0.0;
    s->ssModel = s->sst - s->sse;
    // Nothing to explain in a constant response: no RSquare, not 1.
    s->rsquare = s->sst > 0 ? 1 - s->sse / s->sst : numMissingValue();
    s->dfTotal = s->df[0] != '0' ? s->N - 1 : s->N;
    // With sst 200, sse 80, dfTotal 20 and dfe 16, mse is 5 and the adjusted value is 1 - 100 /
    // 200 = 0.5, against an RSquare of 0.6.
    s->rsquareAdj = s->sst > 0 ? 1 - s->dfTotal * s->mse / s->sst : numMissingValue();
    // The intercept-only model's SSE is SST up to rounding: no "-0".
    if (!numIsMissing(s->rsquare) && std::fabs(s->rsquare) < 1e-12) s->rsquare = 0;
    if (!numIsMissing(s->rsquareAdj) && std::fabs(s->rsquareAdj) < 1e-12) s->rsquareAdj = 0;
    if (s->noInt) s->rsquare = s->rsquareAdj = numMissingValue();
    // For the full model sse / fullMSE is N - p, so Cp comes out as p: with N 54 and p 6, 48 - 42
    // = 6.
    s->cp = !numIsMissing(s->fullMSE) && s->fullMSE > 0 ? s->sse / s->fullMSE - (s->N - 2 * p) : numMissingValue();
    s->p = p;
    s->aic = s->sse > 0 && s->N > 0 ? s->N * std::log(s->sse / s->N) + 2 * p : numMissingValue();
    for (int32_t j = 0; j < n; j++) s->est[j] = s->df[j] == '1' ? E(s, n, j) : numMissingValue();
}

// ---- steps --------------------------------------------------------------------------------

static void historyRow(FitStep *s, int32_t i, double seq) {
    // Once the columns are full the oldest row is shifted out and the new one goes last, while the
    // step number keeps counting. With capacity 100 and 100 steps done, row is 99 and hStep gets
    // 101.
    int32_t row = s->steps;
    if (s->steps >= s->capacity) {
        int32_t c = s->capacity;
        std::memmove(s->hStep, s->hStep + 1, sizeof(int32_t) * (size_t)(c - 1));
        std::memmove(s->hParm, s->hParm + 1, sizeof(void *) * (size_t)(c - 1));
        std::memmove(s->hAct, s->hAct + 1, sizeof(void *) * (size_t)(c - 1));
        double *cols[5] = {s->hProb, s->hSeq, s->hRsq, s->hCp, s->hP};
        for (double *v : cols) std::memmove(v, v + 1, sizeof(double) * (size_t)(c - 1));
        row = c - 1;
    } else {
        for (int k = 0; k < 9; k++) {
            if (!s->hLeaves[k]) continue;
            if (k >= 1 && k <= 3) dspStvSetCount(s->hLeaves[k], s->steps + 1);
            else dspNumvSetCount(s->hLeaves[k], s->steps + 1);
        }
    }
    s->hStep[row] = s->steps + 1;
    // Only the pointer is stored, so the names must live as long as the history.
    s->hParm[row] = s->names[i];
    // df has already been swept here, so '1' means the step entered the parameter.
    s->hAct[row] = stepText(s->df[i] == '1' ? 26 : 27);
    // prob still holds the test made before the step, because callers run fitStepTests only after
    // fitStepToggle.
    s->hProb[row] = s->prob[i];
    s->hSeq[row] = seq;
    s->hRsq[row] = s->rsquare;
    s->hCp[row] = s->cp;
    s->hP[row] = s->p;
}

// Builds the set that moves together: i first, then the listed dependencies in the same state as
// i, and the response last. With six parameters and only the intercept in, parameter 5 with fore
// {3, 2, 1} gives {5, 3, 2, 1, 6}. groupCount includes the response, so loops over members stop
// one short of it.
void fitStepGroup(FitStep *s, int32_t i) {
    int32_t n = s->n, k = 0;
    s->group[k++] = i;
    if (i >= 0 && i < n && s->rules != 2) {
        bool in = s->entered[i] & 1;
        const int32_t *deps = in ? s->sources[i].back : s->sources[i].fore;
        for (int32_t j = 0; j < n && deps[j] >= 1; j++)
            if (((s->entered[deps[j]] & 1) != 0) == in) s->group[k++] = deps[j];
    }
    s->group[k++] = n;
    s->groupCount = k;
}

// Sweeps a copy of the group's rows, so the real matrix and df stay untouched. Returns 1, with no
// degrees of freedom, when the group can't be tested.
int32_t fitStepGroupTest(FitStep *s, int32_t i) {
    fitStepGroup(s, i);
    int32_t g = s->groupCount - 1, n = s->n;
    // Under Restrict a parameter that would drag others along gets no test, which also keeps it
    // from being a candidate.
    if (s->rules == 1 && g > 1) {
        s->ss[i] = 0, s->nDF[i] = 0;
        return 1;
    }
    // The members and the response, in group order, into the scratch matrix.
    for (int32_t a = 0; a <= g; a++) {
        for (int32_t b = 0; b <= a; b++) s->cross2[symIndex(a, b)] = E(s, s->group[a], s->group[b]);
        s->df2[a] = s->df[s->group[a]];
    }
    // Starting the response corner at 0 makes it hold only the change in the error sum of squares
    // after the sweeps.
    s->cross2[symIndex(g, g)] = 0;
    char target = (s->entered[i] & 1) ? '0' : '1';
    // Entering needs a pivot above a tiny share of the member's original diagonal; removing sets
    // no such limit.
    double factor = s->df[i] == '0' ? 1e-12 : 0.0;
    int32_t reached = 0;
    for (int32_t k = 0; k < g; k++) {
        int32_t member = s->group[k];
        // fitStepGroup chose the members by entered, while this looks at df, so the two must agree
        // for every parameter.
        if (s->df2[k] == target) {
            alertBug(PSTR("State is wrong"));
            break;
        }
        symSweep(s->cross2, k, g + 1, s->df2, s->x, s->d0[member] * factor);
        if (s->df2[k] == target) reached++;
        else if (member != i)
            logPrintf("Couldn't include parameter %.*s with parameter %.*s", (int)s->names[member][0],
                      (const char *)s->names[member] + 1, (int)s->names[i][0], (const char *)s->names[i] + 1);
    }
    // A partial group would give a sum of squares for some other set of parameters, so every
    // member has to move.
    if (reached == g) {
        s->ss[i] = std::fabs(s->cross2[symIndex(g, g)]);
        s->nDF[i] = g;
        return 0;
    }
    s->ss[i] = 0, s->nDF[i] = 0;
    (void)n;
    return 1;
}

// Moves i and its group in the real matrix, then updates the summary and history. The tests are
// left stale: the caller must run fitStepTests before it reads a candidate or F.
int32_t fitStepToggle(FitStep *s, int32_t i) {
    if (i < 0) return 2;
    int32_t n = s->n;
    fitStepGroup(s, i);
    double before = E(s, n, n);
    double factor = s->df[i] == '0' ? 1e-12 : 0.0;
    for (int32_t k = 0; k < s->groupCount - 1; k++) {
        int32_t member = s->group[k];
        symSweep(s->cross, member, n + 1, s->df, s->x, s->d0[member] * factor);
        // The flag follows df, so a member whose pivot was refused remains out.
        s->entered[member] = s->df[member] == '1' ? 1 : 0;
    }
    // The history row reads the new RSquare, Cp and p, so the summary comes first; steps goes up
    // last because historyRow uses it as the row number.
    fitStepSummary(s);
    historyRow(s, i, std::fabs(before - E(s, n, n)));
    s->steps++;
    std::memcpy(s->prevGroup, s->group, sizeof(int32_t) * (size_t)s->groupCount);
    s->prevCount = s->groupCount;
    return 0;
}

// Whether the group just built holds the members of the previous one, in
// any order; the previous group is then put in this one's order.
static bool sameAsPrevious(FitStep *s) {
    // Groups are compared, not parameters, because one set can be reached from different starts.
    // Removing 1 with its dependent 5 gives {1, 5}; entering 5 again with its prerequisite 1 gives
    // {5, 1}. Members are distinct, so equal counts and a one-way search are enough.
    if (s->groupCount != s->prevCount) return false;
    for (int32_t a = 0; a < s->groupCount; a++) {
        bool found = false;
        for (int32_t b = 0; b < s->prevCount && !found; b++) found = s->prevGroup[b] == s->group[a];
        if (!found) return false;
    }
    std::memcpy(s->prevGroup, s->group, sizeof(int32_t) * (size_t)s->groupCount);
    return true;
}

// Sweeps in index order without regard to the rules and writes no history. Singular parameters
// stay out and are not counted. The caller must refresh the summary and tests.
int32_t fitStepEnterAll(FitStep *s) {
    int32_t count = 0;
    for (int32_t i = 0; i < s->n; i++) {
        if ((s->entered[i] & 1) || (s->lock[i] & 1)) continue;
        symSweep(s->cross, i, s->n + 1, s->df, s->x, s->d0[i] * 1e-12);
        if (s->df[i] == '1') {
            s->entered[i] |= 1;
            count++;
        }
    }
    return count;
}

void fitStepRemoveAll(FitStep *s) {
    int32_t n = s->n, n1 = n + 1;
    // The intercept keeps its state, and clearing only bit 0 keeps the lock mark in bit 1.
    for (int32_t i = 1; i < n; i++) {
        s->df[i] = '0';
        s->entered[i] &= (uint8_t)~1;
    }
    // Copying back the saved matrix, rather than sweeping each parameter out, leaves no rounding
    // from earlier steps. The packed triangle for n = 6 has 7 * 8 / 2 = 28 entries.
    std::memcpy(s->cross, s->cross1, sizeof(double) * (size_t)(n1 * (n1 + 1) / 2));
}

// ---- automatic stepping ---------------------------------------------------------------------

int32_t fitStepOnce(FitStep *s) {
    if (hostEscPressed()) {
        fitStepStop(s);
        return 0;
    }
    utilWatchCursor();
    // Counted as fruitless in advance; a completed step sets it back to 0.
    s->fruitless++;
    // Direction 0 only enters, 1 only removes, and 2 alternates by phase, which flips on every
    // turn whether or not a step was made.
    if (s->direction == 0 || (s->direction == 2 && s->phase == 0)) {
        s->phase = 1;
        int32_t c = s->enterCand;
        // A mixed run does not bring back at once the group it has just removed.
        bool same = false;
        if (c >= 0 && s->lastRemoved > 0) {
            fitStepGroup(s, c);
            same = sameAsPrevious(s);
        }
        if (c >= 0 && !same && s->prob[c] < s->probEnter) {
            if (fitStepToggle(s, c) == 0) {
                s->fruitless = 0;
                fitStepTests(s);
                fitStepInval(s);
            }
            s->lastRemoved = -1;
        }
    } else if (s->direction == 1 || (s->direction == 2 && s->phase == 1)) {
        s->phase = 0;
        int32_t c = s->removeCand;
        if (c >= 0 && s->prob[c] > s->probLeave) {
            int32_t rc = fitStepToggle(s, c);
            s->lastRemoved = s->direction == 2 ? c : -1;
            if (rc == 0) {
                s->fruitless = 0;
                fitStepTests(s);
                fitStepInval(s);
            }
        }
    }
    docAdjustCursor();
    // A mixed run ends only after both an entry and a removal have failed in a row; a one-way run
    // ends at the first failure. The result 1 tells the Step button to beep.
    if (s->fruitless > 1 || (s->fruitless > 0 && s->direction != 2)) {
        fitStepStop(s);
        return 1;
    }
    return 0;
}

static int32_t idleGlue(intptr_t, intptr_t step) {
    fitStepOnce(reinterpret_cast<FitStep *>(step));
    return 0;
}

// Pressing Go during a run keeps the one idle handler and only restarts the counters.
void fitStepGo(FitStep *s) {
    if (!s->idle) s->idle = appAddIdleHandler((intptr_t)s->report->doc.window, (intptr_t)s, idleGlue);
    s->lastRemoved = -1;
    s->fruitless = 0;
}

void fitStepStop(FitStep *s) {
    if (s->idle) {
        HandlerRec *h = s->idle;
        // Cleared before the removal call, so a nested stop finds no handler to remove twice.
        s->idle = nullptr;
        appRemoveIdleHandler(h);
    }
    // Leaves the count past the limit, so whoever steps next must reset it first, as Go and the
    // Step button do.
    s->fruitless = 2;
}

// ---- panel ---------------------------------------------------------------------------------

static FitStep *stepOfSerial(uint32_t serial) {
    // Buttons carry a serial number rather than a pointer, so one that outlives its report finds
    // nothing. The closeProc test has to come before the cast, since it shows that the document is
    // a fit report.
    DocRecord *d = nullptr;
    if (docFindSerial(serial, kitFourCC("vxft"), nullptr, &d) != 0 || !d || d->closeProc != fitClose) return nullptr;
    FitReport *r = (FitReport *)d;
    return (r->run.model.flags >> 4) == fitPersStepwise ? (FitStep *)r->personality : nullptr;
}

int32_t fitStepButton(uintptr_t serial, int32_t code) {
    FitStep *s = stepOfSerial(serial);
    if (!s) return 0;
    switch (code) {
        case 1: fitStepGo(s); break;
        case 2: fitStepStop(s); break;
        case 3:
            fitStepStop(s);
            s->fruitless = 0;
            if (fitStepOnce(s) == 1) SysBeep(1);
            break;
        case 4: fitStepMakeModel(s); break;
        case 5:
        case 6:
            // Neither call refreshes the summary or tests or adds a history row, hence the calls
            // below.
            if (code == 5) fitStepEnterAll(s);
            else fitStepRemoveAll(s);
            fitStepSummary(s);
            fitStepTests(s);
            fitStepInval(s);
            break;
        default: break;
    }
    return 0;
}

int32_t fitStepEnteredClick(intptr_t step, int32_t i, uint8_t) {
    FitStep *s = reinterpret_cast<FitStep *>(step);
    if (i < 0 || i >= s->n || (s->lock[i] & 1)) return 0;
    fitStepToggle(s, i);
    fitStepTests(s);
    fitStepInval(s);
    // The box shows whether the sweep took place: a singular pivot stays out.
    s->entered[i] ^= 1;  // the leaf toggles it back after this
    return 1;
}

int32_t fitStepLockClick(intptr_t step, int32_t i, uint8_t value) {
    FitStep *s = reinterpret_cast<FitStep *>(step);
    if (i <= 0 || i >= s->n) return 0;
    // The lock is mirrored in bit 1 of entered, beside the in-model flag in bit 0.
    if (value & 1) s->entered[i] |= 2;
    else s->entered[i] &= (uint8_t)~2;
    // The candidates read the new lock; the leaf toggles the box after this.
    s->lock[i] = value;
    fitStepTests(s);
    s->lock[i] ^= 1;
    fitStepInval(s);
    return 2;
}

// Changes which tests are made and how later steps group; the current model stays as it is.
void fitStepRulesChanged(FitStep *s, int32_t rules) {
    if (rules < 0 || rules > 2) return;
    s->rules = rules;
    fitStepTests(s);
    fitStepInval(s);
}

void fitStepDirectionChanged(FitStep *s, int32_t direction) {
    if (direction < 0 || direction > 2) return;
    s->direction = direction;
    s->phase = 0;
    // With entry at 0.25 and leaving at 0.10, a parameter with p = 0.2 would enter and at once
    // qualify to leave. Raising the leave limit to 0.25 prevents that.
    if (direction == 2 && s->probLeave < s->probEnter) {
        s->probLeave = s->probEnter;
        docInvalFront();
    }
}

// ---- Make Model -------------------------------------------------------------------------------

int32_t fitStepSaveCutFormula(FitStep *s, int32_t parm, SmdVar **out) {
    *out = nullptr;
    sbSetText(PSTR("SaveFormula"));
    if (parm < 1 || parm >= s->n) return 2;
    StepSource *src = &s->sources[parm];
    // Only a cut of a single categorical column can become a formula column; anything else returns
    // 2.
    if (!src->effect || src->effect->kind != 1 || !src->lev || src->cut < 0) return 2;
    Str255 name;
    pstrCopyMax(src->name, name, 39);
    // A column that already has the cut's name is reused, so a second Make Model adds none.
    if (SmdVar *v = smdFindVar(s->table, name)) {
        *out = src->saved = v;
        return 0;
    }
    StatVar *col = src->effect->columns[0];
    const TermLev *t = src->lev;
    int32_t k = src->cut;
    ExprNodes pairs = nullptr;
    // Levels before the split point code 1 and the rest of the cut's group -1. For tension{H&M-L},
    // in the order H, M, L with point 2, H and M get 1 and L gets -1.
    for (int32_t r = t->start[k]; r < t->start[k] + t->size[k]; r++) {
        ExprNodes pair = exprNodesJoin(logLevelLiteral(col, t->order[r]), exprMakeNumber(r < t->point[k] ? 1.0 : -1.0));
        pairs = pairs ? exprNodesJoin(pairs, pair) : pair;
    }
    // A level outside the cut's group codes 0, as in the fit.
    ExprNodes f = exprMakeMatch(exprMakeColumnRef(col->column), exprNodesJoin(pairs, exprMakeNumber(0)));
    if (!f) return -1;
    SmdVar *v = smdVarNew(s->table, name, 8, smdNumeric, 0, 0);
    if (!v || smdAddVar(s->table, v, -1) < 0) {
        exprNodesDispose(f);
        return -1;
    }
    smdVarChanged(s->table, v, 0, smdGetRowCount(s->table));
    ExprRecord *rec = exprNew(s->table, v);
    if (!rec) {
        exprNodesDispose(f);
        return -1;
    }
    exprSetColumnFormula(rec, f);
    *out = src->saved = v;
    return 0;
}

// The column a term of the made model takes for column q of parameter p's
// effect: the cut's formula column for a categorical column of three or
// more levels, else the table's column.
static SmdVar *termColumn(FitStep *s, int32_t p, int32_t q) {
    const MdlEffect *e = s->sources[p].effect;
    StatVar *v = e->columns[q];
    if (v->modelType == 0 || v->levelCount < 3) return v->column;
    // A crossed effect numbers its parameters with the last column's cuts varying fastest.
    // Dividing by the cut counts of later columns and taking the remainder gives this column's
    // cut. For wool*tension from parameter 4, p = 5 gives d = 1, which is tension's second cut.
    int32_t d = p - e->firstParm;
    for (int32_t j = q + 1; j < e->columnCount; j++)
        if (e->columns[j]->modelType != 0) d /= e->columns[j]->levelCount - 1;
    d %= v->levelCount - 1;
    // levs runs parallel to the model's columns, so v must point into that array.
    const TermLev *t = &s->levs[v - s->model->columns];
    int32_t cut = t->firstParm + d;
    if (!s->sources[cut].saved) {
        // A crossed cut entered without its own cut (No Rules) still needs its column.
        SmdVar *made = nullptr;
        fitStepSaveCutFormula(s, cut, &made);
    }
    return s->sources[cut].saved;
}

int32_t fitStepMakeModel(FitStep *s) {
    int32_t n = s->n, count = 0;
    // Each entered parameter gives at most one term, so n slots are enough.
    MdlTerm *terms = (MdlTerm *)MEMNewZero(n * (int32_t)sizeof(MdlTerm), PSTR("efcts"));
    if (!terms) return 1;
    for (int32_t p = 1; p < n; p++) {
        if (!(s->entered[p] & 1) || !s->sources[p].effect) continue;
        const MdlEffect *e = s->sources[p].effect;
        MdlTerm *t = &terms[count];
        if (e->kind == 1 && e->columns[0]->levelCount >= 3) {
            SmdVar *v = nullptr;
            if (fitStepSaveCutFormula(s, p, &v) != 0 || !v) continue;
            t->columns[0] = v;
            t->columnCount = t->crossCount = 1;
        } else {
            t->columnCount = e->columnCount;
            t->crossCount = e->crossCount;
            bool whole = true;
            for (int32_t q = 0; q < e->columnCount && q < mdlMaxColumns; q++) {
                t->columns[q] = termColumn(s, p, q);
                whole &= t->columns[q] != nullptr;
            }
            // count has not moved yet, so the next parameter reuses the slot of a term that lacks
            // a column.
            if (!whole) continue;
        }
        count++;
    }
    MdlDialog *dlg = nullptr;
    GrafPtr saved;
    // The drawing port is saved and put back around opening and filling the dialog.
    GetPort(&saved);
    mdlDialogOpen(s->table, nullptr, &dlg, 0);
    if (dlg) {
        for (int32_t k = 0; k < count; k++) mdlDialogAddEffect(dlg, nullptr, &terms[k], 0);
        mdlDialogAddY(dlg, s->response, 0);
    }
    SetPort(saved);
    MEMFree(&terms);
    return dlg ? 0 : 1;
}

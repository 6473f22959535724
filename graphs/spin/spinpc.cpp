// Principal components and rotated factors in the spinning plot: each
// becomes a further variable, biplot rays show the other space's
// directions, and saved columns carry their formulas.
#include <cmath>
#include <cstring>

#include "analyses/univariate/services.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "formula/eval.h"
#include "formula/lincomb.h"
#include "graphs/spin/spinplat.h"
#include "host/services.h"
#include "kit/resource.h"
#include "numeric/colvec.h"
#include "numeric/matrix.h"
#include "shell/docs.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Fits principal components to the plot's 'v' variables, adds their scores to the plot as 'p'
// variables and rotated factors as 'r' variables, works out biplot rays and saves scores as table
// columns. The results live in the plot record: spinPrinComp fills pc and the arrays beside it,
// and the other steps read them. spinRotateFactors runs spinPrinComp itself when pc is null, while
// the ray and save routines just return. Factors depend on the components, so freeing the
// components frees the factors first.
static void badNumber(void) {
    Str255 s;
    GetIndString(s, 24004, 16);
    alertMessage(s);
}

// Scores of the largest magnitude scale as if it were 3.
static double scoreScale(double **scores, int32_t n, int32_t rows) {
    double m = 0;
    for (int32_t i = 0; i < n; i++)
        if (scores[i]) m = fmax(m, vecMaxAbsNonMissing(scores[i], rows));
    // The result is at least 3, so callers can divide by it: a largest score of 2.1 gives 3, one
    // of 4.5 gives 4.5, and an infinite one falls back to 3.
    return m < 3 || !std::isfinite(m) ? 3 : m;
}

// Frequencies of the plot's rows; a row gone counts none.
static int32_t *rowFreq(SpinPlot *p, SmdVar *column) {
    int32_t *now = nullptr;
    vecFreqFromColumn(p->table, column, &now);
    if (!now) return nullptr;
    int32_t *f = (int32_t *)MEMNewZero((p->rowCount > 0 ? p->rowCount : 1) * (int32_t)sizeof(int32_t), PSTR("freq"));
    for (int32_t i = 0; f && i < p->rowCount; i++) {
        // The counts come by table row, but the analysis wants them by plot row, hence the lookup.
        // The caller owns the returned block.
        int32_t r = spinTableRow(p, i);
        if (r >= 0) f[i] = now[r];
    }
    MEMFree(&now);
    return f;
}

// The parameter is a copy of the caller's pointer, so the caller's own still holds the old address
// and must not be used afterwards.
static void freeColumns(double **data, int32_t k) {
    for (int32_t j = 0; data && j < k; j++) MEMFree(&data[j]);
    MEMFree(&data);
}

// Returns 0 when done, 1 when memory or a column fails, 2 without variables, 3 when the user
// declines, or else the code from prinCompNew. After a failure, partly filled arrays can remain in
// the record; spinRotateFactors clears them with spinPrinCompFree.
int32_t spinPrinComp(SpinPlot *p, int32_t standardised, int32_t basis) {
    p->standardised = uint32_t(standardised);
    p->basis = uint32_t(basis);
    int32_t k = 0;
    for (SpinVar *v = p->vars; v; v = v->next) k += v->kind == 'v';
    if (k == 0) return 2;
    if (k > 20 && !alertGoAhead(PSTR("Principal components of more than 20 columns may take a long time."),
                                PSTR("")))
        return 3;
    sbSetText(PSTR("Prin Components"));
    // The old analysis must go before compCount changes, because spinPrinCompFree walks the old
    // prinComp list by that count. The new count k stands, since it took in only 'v' variables.
    if (p->pc) spinPrinCompFree(p);
    p->compCount = k;
    int32_t bytes = k * (int32_t)sizeof(void *);
    p->prinVar = (SpinVar **)MEMNewClear(bytes, PSTR("prinVar"));
    p->prinComp = (SpinVar **)MEMNewClear(bytes, PSTR("prinComp"));
    // Twice the length of the others: the first k names label the component or variable rays, the
    // rest the factor rays. There are at most k factors, as spinRotateFactors refuses more.
    p->prinName = (unsigned char **)MEMNewClear(2 * bytes, PSTR("prinName"));
    p->varName = (unsigned char **)MEMNewClear(bytes, PSTR("varName"));
    double **data = (double **)MEMNewClear(bytes, PSTR("prinData"));
    if (!p->prinVar || !p->prinComp || !p->prinName || !p->varName || !data) {
        MEMFree(&data);
        return 1;
    }
    int32_t j = 0, rc = 0;
    for (SpinVar *v = p->vars; v; v = v->next) {
        if (v->kind != 'v') continue;
        if (!(data[j] = spinRowValues(p, v->column))) rc = 1;
        p->prinVar[j] = v;
        // The name is borrowed from the variable, so only the array is ever freed here. One j
        // indexes data, prinVar and varName alike, and the ray and formula code relies on that
        // order to match matrix entries to variables.
        p->varName[j] = v->name;
        j++;
    }
    double *weights = nullptr;
    int32_t *freq = nullptr;
    if (rc == 0 && smdGetWeightVar(p->table) && !(weights = spinRowValues(p, smdGetWeightVar(p->table)))) rc = 1;
    if (rc == 0 && smdGetFreqVar(p->table)) freq = rowFreq(p, smdGetFreqVar(p->table));
    const uint16_t *states = rc == 0 ? spinRowStates(p) : nullptr;
    if (rc == 0 && !states) rc = 1;
    if (rc == 0) rc = prinCompNew(data, k, weights, freq, states, p->rowCount, standardised, basis, &p->pc);
    MEMFree(&weights);
    MEMFree(&freq);
    freeColumns(data, k);
    if (rc != 0) return rc;
    double m = scoreScale(p->pc->scores, k, p->rowCount);
    for (int32_t i = 0; i < k; i++) {
        SpinVar *v = spinNewVar(p, nullptr, i, 'p');
        if (!v) return 1;
        p->prinComp[i] = v;
        p->prinName[i] = v->shortName;
        v->mean = 0, v->sd = 1;
        spinVarSetScale(p, v, 0, 1 / m);
    }
    spinAutoAssignAxes(p, 0);
    spinRebind(p);
    prinCompReport(p->pc, p->varName, &p->compReport);
    if (p->compReport) dspRevealSetOpenAll(p->compReport, 1);
    if (p->compReport && p->reportPage) dspAppendChild(p->reportPage, p->compReport);
    if (p->report) docRelayout(p->report, nullptr);
    return 0;
}

static bool askNumber(ConstStr255Param prompt, double *out) {
    Str255 s;
    if (!dlgAskText(0, prompt, PSTR(""), PSTR(""), PSTR(""), s)) return false;
    *out = numFromText(s + 1, s[0]);
    return true;
}

int32_t spinRotateFactors(SpinPlot *p, double n) {
    if (n < 0 && !askNumber(PSTR("Specify number of factors to rotate:"), &n)) return 0;
    // Written as !(n > 1) so that a NaN, which fails every comparison, is refused too.
    if (numIsMissing(n) || !(n > 1)) {
        badNumber();
        return 2;
    }
    // Capping before the cast keeps a huge number from overflowing the integer; the capped count
    // then meets the check against compCount.
    int32_t count = n > 1e6 ? 1000000 : int32_t(n);
    spinRotFactorsFree(p);
    if (!p->pc && spinPrinComp(p, 0, 0) != 0) {
        spinPrinCompFree(p);
        return 1;
    }
    if (count > p->compCount) {
        alertMessage(PSTR("Cannot rotate that many components"));
        return 2;
    }
    int32_t rc = prinCompRotate(p->pc, count);
    if (rc > 0) return rc;
    p->factorCount = count;
    p->rComp = (SpinVar **)MEMNewClear(count * (int32_t)sizeof(void *), PSTR("rComp"));
    if (!p->rComp) {
        spinPrinCompFree(p);
        return 1;
    }
    double m = scoreScale(p->pc->rScore, count, p->rowCount);
    for (int32_t i = 0; i < count; i++) {
        SpinVar *v = spinNewVar(p, nullptr, i, 'r');
        // The factors made so far are kept. The remaining rComp entries stay null, which is why
        // the code that reads the list tests each one.
        if (!v) break;
        p->rComp[i] = v;
        v->mean = 0, v->sd = 1;
        spinVarSetScale(p, v, 0, 1 / m);
    }
    spinAutoAssignAxes(p, 0);
    spinRebind(p);
    prinCompRotReport(p->pc, p->varName, &p->factorReport);
    if (p->factorReport) dspRevealSetOpenAll(p->factorReport, 1);
    if (p->factorReport && p->reportPage) dspAppendChild(p->reportPage, p->factorReport);
    if (p->report) docRelayout(p->report, nullptr);
    return 0;
}

void spinRotFactorsFree(SpinPlot *p) {
    if (!p->factorCount && !p->rComp) return;
    // The factors go from the record first, so that the recomputations
    // their removal sets off never see a half-freed list.
    int32_t n = p->factorCount;
    SpinVar **vars = p->rComp;
    p->factorCount = 0;
    p->rComp = nullptr;
    prinCompRotFree(p->pc);
    if (p->factorReport && p->reportPage) {
        dspUnlinkChild(p->reportPage, p->factorReport);
        dspDispose(p->factorReport);
    }
    p->factorReport = nullptr;
    for (int32_t i = 0; vars && i < n; i++)
        if (vars[i]) spinRemoveVar(p, vars[i]);
    MEMFree(&vars);
    spinRebind(p);
}

void spinPrinCompFree(SpinPlot *p) {
    sbSetText(PSTR("Free PrinComp"));
    // Factors go first because prinCompRotFree works on pc, which the next line frees.
    spinRotFactorsFree(p);
    prinCompFree(&p->pc);
    for (int32_t i = 0; p->prinComp && i < p->compCount; i++)
        if (p->prinComp[i]) spinRemoveVar(p, p->prinComp[i]);
    p->compCount = 0;
    MEMFree(&p->prinVar);
    MEMFree(&p->prinComp);
    MEMFree(&p->prinName);
    MEMFree(&p->varName);
    if (p->raysNode) {
        spinFrameRemoveRays(p->frame, p->raysNode, &p->rays);
        dspDispose(p->raysNode);
        p->raysNode = nullptr;
    }
    MEMFree(&p->prinRayF);
    // The cur and home pointers in rays lead into the block just freed, so they are cleared along
    // with it.
    memset(&p->rays, 0, sizeof p->rays);
    if (p->compReport && p->reportPage) {
        dspUnlinkChild(p->reportPage, p->compReport);
        dspDispose(p->compReport);
    }
    p->compReport = nullptr;
    p->menuStates[6] = 4;
    spinRebind(p);
    if (p->report) docRelayout(p->report, nullptr);
}

static int16_t rayCoord(double x) {
    // Drops the fraction and clamps, so a large coordinate cannot wrap to the other side: 40000.7
    // becomes 32766 and -12.9 becomes -12.
    double t = std::trunc(x);
    return int16_t(t < -32766 ? -32766 : t > 32766 ? 32766 : t);
}

// The rays of the space the axes show. Each recomputation shows them
// again when a case applies.
void spinBiplotRays(SpinPlot *p) {
    PrinComp *pc = p->pc;
    if (!pc) return;
    int32_t k = p->compCount, f = p->factorCount;
    p->menuStates[6] = 0;
    if (!p->prinRayF) {
        // Six runs, current and home for each of three axes, of 2 * k two-byte values: 96 bytes
        // for k = 4. There home[1] starts at value (3 + 1) * 8 = 32.
        p->prinRayF = (int16_t *)MEMNewClear(6 * 2 * k * 2, PSTR("prinRayF"));
        if (!p->prinRayF) return;
        for (int a = 0; a < 3; a++) {
            p->rays.cur[a] = p->prinRayF + a * 2 * k;
            p->rays.home[a] = p->prinRayF + (3 + a) * 2 * k;
        }
    }
    // Whatever the cases below skip must read as zero, not as a ray left from the previous axes.
    memset(p->prinRayF, 0, size_t(6 * 2 * k) * 2);
    p->rays.count = k;
    if (!p->raysNode && p->frame) {
        p->raysNode = dspNewMark3D(p, &p->rays, &p->menuStates[6], 0, 16);
        if (p->raysNode) spinFrameAddRays(p->frame, p->raysNode, &p->rays);
    }
    spinMark3DSetLabels(p->raysNode, p->prinName);
    int32_t np = 0, nv = 0, nr = 0;
    for (int a = 0; a < 3 && p->axis[a]; a++) {
        int32_t kind = p->axis[a]->kind;
        np += kind == 'p', nv += kind == 'v', nr += kind == 'r';
    }
    // Of three axes at most one kind can hold two or more, so the cases below exclude each other,
    // and an axis of another kind keeps zero coordinates. Factor rays follow the k others: with k
    // = 4 and f = 2 they are entries 4 and 5.
    if (f > 0) p->rays.count = (np < 2 && nv < 2 && nr < 2) ? 0 : k + f;
    double *E = pc->eigvec, *lambda = pc->eigval, *L = pc->rfact, *Q = pc->rScoreC, *R = pc->rot;
    bool std = p->standardised;
    auto sq = [&](int32_t c) { return numSafeSqrt(lambda[c]); };
    for (int a = 0; a < 3; a++) {
        SpinVar *v = p->axis[a];
        if (!v) break;
        double s = v->rayScale * spinUnit;
        int16_t *out = p->rays.cur[a];
        if (np >= 2 && v->kind == 'p') {
            int32_t c = v->index;
            // Component c's eigenvector is the run of k values starting at c * k, so c = 1, k = 3
            // and j = 2 read E[5]. Standardised scores stretch it by the square root of the
            // eigenvalue.
            for (int32_t j = 0; j < k; j++) out[j] = rayCoord(E[c * k + j] * (std ? sq(c) : 1) * s);
            for (int32_t t = 0; t < f && c < f; t++) out[k + t] = rayCoord(R[t * f + c] * (std ? 1 : sq(c)) * s);
        } else if (np < 2 && nv >= 2 && v->kind == 'v') {
            int32_t i = -1;
            for (int32_t j = 0; j < k; j++)
                if (p->prinVar[j] == v) i = j;
            // A variable that was not in the analysis has no loadings, so its axis stays at zero.
            if (i < 0) continue;
            // The indices swap roles here: the axis fixes variable i, and each ray j is a
            // component.
            for (int32_t j = 0; j < k; j++) out[j] = rayCoord(E[j * k + i] * s * sq(j));
            for (int32_t t = 0; t < f; t++) out[k + t] = rayCoord(L[t * k + i] * s);
        } else if (np < 2 && nv < 2 && nr >= 2 && v->kind == 'r') {
            int32_t c = v->index;
            for (int32_t j = 0; j < k; j++) out[j] = rayCoord(Q[c * k + j] * s);
            for (int32_t t = 0; t < f; t++) out[k + t] = rayCoord(R[c * f + t] * s);
        }
    }
    if (np >= 2 || nv >= 2 || nr >= 2) p->menuStates[6] = 1;
    for (int32_t j = 0; j < k; j++) {
        // The rays show the space that is not on the axes: variables when components or factors
        // are plotted, components when variables are.
        SpinVar *label = np >= 2 || nr >= 2 ? p->prinVar[j] : p->prinComp[j];
        p->prinName[j] = label ? label->shortName : nullptr;
    }
    for (int32_t t = 0; t < f; t++) {
        SpinVar *label = nr >= 2 ? p->prinComp[t] : (p->rComp ? p->rComp[t] : nullptr);
        p->prinName[k + t] = label ? label->shortName : nullptr;
    }
    for (int a = 0; a < 3; a++) memcpy(p->rays.home[a], p->rays.cur[a], size_t(2 * k) * 2);
}

void spinSaveComponents(SpinPlot *p, double n) {
    if (!p->pc) return;
    if (n < 0 && !askNumber(PSTR("Specify number of components to save:"), &n)) return;
    if (numIsMissing(n) || n > p->compCount) {
        badNumber();
        return;
    }
    // A fraction is dropped, so 2.7 saves two columns. Zero, or a negative number typed at the
    // prompt, saves none because the loop does not run.
    int32_t count = int32_t(n);
    for (int32_t i = 0; i < count; i++) spinSaveComponentColumn(p, i, 'p');
}

void spinSaveComponentColumn(SpinPlot *p, int32_t i, int32_t kind) {
    PrinComp *pc = p->pc;
    if (!pc || i < 0 || i >= (kind == 'p' ? p->compCount : p->factorCount)) return;
    SpinVar *var = kind == 'p' ? p->prinComp[i] : p->rComp[i];
    if (!var) return;
    SmdTable *t = p->table;
    SmdVar *col = smdVarNew(t, var->name, 8, smdNumeric, 0, 0);
    if (!col) return;
    // Until the table accepts the column it still belongs to this routine, so a refusal must
    // dispose of it.
    if (smdAddVar(t, col, -1) < 0) {
        smdVarDispose(col);
        return;
    }
    double *scores = nullptr;
    if (kind == 'p') prinCompScoreCol(pc, i, &scores);
    else prinCompRotScoreCol(pc, i, &scores);
    for (int32_t r = 0, n = smdGetRowCount(t); r < n; r++) {
        // This i is the plot's point for table row r and hides the component index outside the
        // loop. Rows without a point are given 0.
        int32_t i = spinPointOfRow(p, r);
        double x = i >= 0 && scores ? scores[i] : 0;
        smdVarSetValue(t, col, r, &x);
    }
    smdVarChanged(t, col, 0, smdGetRowCount(t));
    int32_t k = p->compCount;
    double *coef = MEMNewDoubles(k + 1, PSTR("coef"));
    SmdVar **tlist = (SmdVar **)MEMNewClear((k + 1) * (int32_t)sizeof(SmdVar *), PSTR("tlist"));
    double *C = nullptr, *mean = nullptr, *sd = nullptr;
    if (kind == 'p') prinCompEigenArrays(pc, nullptr, nullptr, &C);
    else prinCompRotArrays(pc, nullptr, &C, nullptr);
    prinCompMeanStd(pc, &mean, &sd);
    if (coef && tlist && C && mean && sd) {
        double constant = 0;
        for (int32_t j = 0; j < k; j++) {
            tlist[j] = p->prinVar[j]->column;
            // A score sums C * (x - mean) / sd, rewritten here as coef * x plus one constant. With
            // C = 0.5, sd = 2 and mean = 10, coef is 0.25 and the constant takes -2.5, so x = 14
            // adds 1. A variable without spread gets 0, which avoids dividing by zero.
            coef[j] = sd[j] > 0 ? C[i * k + j] / sd[j] : 0;
            constant -= mean[j] * coef[j];
        }
        // The null entry pairs with the constant in coef[k], which is why both arrays have k + 1
        // places.
        tlist[k] = nullptr;
        coef[k] = constant;
        if (smeLinSetFormula(t, col, k + 1, tlist, coef) == 0) exprEvalNow(smdVarFormula(col));
    }
    MEMFree(&coef);
    MEMFree(&tlist);
    // Announced last, once the values and any formula are in place.
    smdAnnounceVar(t, col);
}

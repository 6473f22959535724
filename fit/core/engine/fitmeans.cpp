// Cell means from the unswept crossproducts, least-squares means with
// their standard errors and estimability, and the per-row predicted
// values, residuals, leverages and PRESS.
#include <cmath>
#include <cstring>

#include "fit/core/fitlocal.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "numeric/matrix.h"

// Turns a fit's packed crossproducts into group means and row diagnostics. Raw cell means are
// decoded from the unswept weight and response sums, so they have to be taken before the solve;
// least-squares means and leverages read the same storage afterwards, as the swept inverse. An
// adjusted mean is a coded regressor row built in fit->x, checked against the aliasing relations
// and multiplied by the estimates. The row diagnostics load data rows into that same buffer,
// overwriting whatever it held.
static inline double el(const FitRecord *f, int32_t i, int32_t j) { return f->cross[symIndex(i, j)]; }

// The last level is coded -1 in every column, so a column holds its own level's sum minus the last
// level's. Taking all columns from the total leaves L times the last sum. Weights 2, 3 and 5 give
// total 10 and columns -3 and -2: 10 + 3 + 2 = 15, 15 / 3 = 5, then -3 + 5 = 2 and -2 + 5 = 3.
static void nominalMeans(FitRecord *fit, const MdlEffect *e, int32_t y, double shift, double *out) {
    int32_t L = e->cellCount, p0 = e->firstParm;
    double wSum = el(fit, 0, 0), sSum = el(fit, y, 0);
    for (int32_t p = 0; p < e->parmCount; p++) wSum -= el(fit, p0 + p, 0), sSum -= el(fit, y, p0 + p);
    double wLast = wSum / L, sLast = sSum / L, miss = numMissingValue();
    for (int32_t j = 0; j < L - 1; j++) {
        double w = el(fit, p0 + j, 0) + wLast;
        out[j] = w > 0 ? (el(fit, y, p0 + j) + sLast) / w + shift : miss;
    }
    out[L - 1] = wLast > 0 ? sLast / wLast + shift : miss;
}

static void ordinalMeans(FitRecord *fit, const MdlEffect *e, int32_t y, double shift, double *out) {
    int32_t L = e->cellCount, p0 = e->firstParm;
    // Columns are cumulative: column j - 1 sums the rows at level j or above, so neighbouring
    // differences isolate one level. Weights 2, 3 and 5 are stored as 10, 8 and 5, and 10 - 8, 8 -
    // 5 and 5 - 0 recover them.
    auto A = [&](int32_t j) { return j >= L ? 0.0 : j == 0 ? el(fit, 0, 0) : el(fit, p0 + j - 1, 0); };
    auto B = [&](int32_t j) { return j >= L ? 0.0 : j == 0 ? el(fit, y, 0) : el(fit, y, p0 + j - 1); };
    for (int32_t j = 0; j < L; j++) {
        double d = A(j) - A(j + 1);
        out[j] = d > 0 ? (B(j) - B(j + 1)) / d + shift : numMissingValue();
    }
}

int32_t fitCalcMeans(FitModelInfo *model, FitRecord *fit) {
    sbSetText(PSTR("Calc MEANS"));
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        MdlEffect *f = &model->effects[e];
        if (f->columnCount != 1 || f->cellCount <= 1 || f->kind != 1) continue;
        if (f->parmCount != f->cellCount - 1) continue;
        if (!f->cellMeans) f->cellMeans = MEMNewDoublesMissing(f->cellCount * fit->ny, PSTR("means"));
        if (!f->cellMeans) return 1;
        for (int32_t r = 0; r < fit->ny; r++) {
            int32_t y = model->xParmCount + r;
            double shift = fit->center ? fit->center[y] : 0;
            double *out = f->cellMeans + f->cellCount * r;
            if (f->columns[0]->modelType == 1) ordinalMeans(fit, f, y, shift, out);
            else nominalMeans(fit, f, y, shift, out);
        }
    }
    return 0;
}

static bool inEffect(const MdlEffect *e, const StatVar *v, int32_t *at) {
    for (int32_t j = 0; j < e->columnCount; j++)
        if (e->columns[j] == v) return *at = j, true;
    return false;
}

static double columnMean(FitModelInfo *model, const StatVar *v) {
    return model->columnMeans && model->columns ? model->columnMeans[v - model->columns] : 0;
}

// Leaves the row in fit->x. Continuous columns stand at their mean, columns of the tested effect
// take their level from given, and ordinal columns outside it take level 0.
void fitLsMeanRow(FitModelInfo *model, FitRecord *fit, const MdlEffect *tested, const int16_t *given) {
    double *x = fit->x;
    for (int32_t i = 0; i < fit->nx; i++) x[i] = 0;
    for (int32_t e = 0; e < model->xEffectCount; e++) {
        const MdlEffect *f = &model->effects[e];
        if (f->parmCount < 1) continue;
        if (f->kind == 0) {
            x[f->firstParm] = 1;
            continue;
        }
        double factor = 1;
        int16_t levels[mdlMaxColumns] = {};
        bool unset[mdlMaxColumns] = {}, anyUnset = false, zero = false, continuous = false;
        for (int32_t j = 0; j < f->columnCount; j++) {
            const StatVar *v = f->columns[j];
            int32_t at;
            if (v->modelType == 0) factor *= columnMean(model, v), continuous = true;
            else if (inEffect(tested, v, &at)) levels[j] = given[at];
            else if (v->modelType == 1) levels[j] = 0;
            else if (j >= f->nestCount) zero = true;
            else unset[j] = anyUnset = true;
        }
        // A crossed nominal column outside the tested effect averages to zero over its levels,
        // because its codes sum to zero, so the block stays zero.
        if (zero) continue;
        if (!anyUnset) {
            fitCodeBlock(f, levels, factor, x);
            continue;
        }
        if (!continuous) continue;
        // Averaged over the nesting cells that agree with the known levels.
        int16_t limits[mdlMaxColumns], digits[mdlMaxColumns] = {};
        // A known level gets a limit of 1, which holds its digit at 0, so only the unset columns
        // turn. digits is not reset between the two loops: the second relies on the odometer being
        // back at its start.
        for (int32_t j = 0; j < f->nestCount; j++) limits[j] = unset[j] ? f->levelCounts[j] : 1;
        int32_t count = 0;
        do count++;
        while (mdlOdometerNext(f->nestCount, digits, limits) >= 0);
        do {
            for (int32_t j = 0; j < f->nestCount; j++)
                if (unset[j]) levels[j] = digits[j];
            double keep[64];
            int32_t np = f->parmCount < 64 ? f->parmCount : 64;
            // Saving, clearing and adding back makes the saved entries running sums over the
            // cells. Each cell carries factor / count, so one of 6 cells weighs a sixth.
            memcpy(keep, x + f->firstParm, sizeof(double) * (size_t)np);
            for (int32_t p = 0; p < np; p++) x[f->firstParm + p] = 0;
            fitCodeBlock(f, levels, factor / count, x);
            for (int32_t p = 0; p < np; p++) x[f->firstParm + p] += keep[p];
        } while (mdlOdometerNext(f->nestCount, digits, limits) >= 0);
    }
}

// Estimable when no relation among the parameters is violated by the row:
// each relation's sum over the row is negligible against the sum of the
// sizes of its terms, a test that does not depend on the response's scale.
int32_t fitEstimabilityCheck(FitRecord *fit, const double *row) {
    if (fit->nSing == 0) return 1;
    for (int32_t i = 0; i < fit->nx; i++) {
        const double *v = fit->singLin[i];
        if (!v || (i == 0 && fit->noInt)) continue;
        double sum = 0, size = 0;
        // The relation of parameter i has -1 at i and is read only up to there. With 1, 1, -1 the
        // row 1, 0, 1 sums to 0 and passes, while 1, 0, 0 sums to 1 against a size of 1 and fails.
        for (int32_t j = 0; j <= i; j++) sum += v[j] * row[j], size += fabs(v[j] * row[j]);
        if (fabs(sum) > 1e-6 * size) return 0;
    }
    return 1;
}

// Needs the swept matrix, its kept relations and est with nx values per response. Returns 1 when
// memory runs out and 2 on cancel, which leaves the later cells missing. An effect with a
// continuous column keeps its old results.
int32_t fitLsMeans(FitModelInfo *model, FitRecord *fit, MdlEffect *e, const double *est, double sigma) {
    sbSetText(PSTR("LS MEANS"));
    if (e->cellCount < 1) return 0;
    for (int32_t j = 0; j < e->columnCount; j++)
        if (e->columns[j]->modelType == 0) return 0;
    int32_t nx = fit->nx;
    MEMFree(&e->lsMeans), MEMFree(&e->lsMeanErrors), MEMFree(&e->lsMeanMarks);
    e->lsMeans = MEMNewDoublesMissing(e->cellCount * fit->ny, PSTR("lsmeans"));
    e->lsMeanErrors = MEMNewDoublesMissing(e->cellCount, PSTR("lsmstd"));
    e->lsMeanMarks = (unsigned char **)MEMNewClear(e->cellCount * (int32_t)sizeof(void *), PSTR("lsmest"));
    if (!e->lsMeans || !e->lsMeanErrors || !e->lsMeanMarks) return 1;
    int16_t levels[mdlMaxColumns] = {-1};
    for (int32_t c = 0; c < e->cellCount && mdlNextCell(e, levels, 0) >= 0; c++) {
        if (hostEscPressed()) return 2;
        fitLsMeanRow(model, fit, e, levels);
        bool estimable = fitEstimabilityCheck(fit, fit->x);
        e->lsMeanMarks[c] = (unsigned char *)(estimable ? PSTR("") : PSTR(" NonEstimable"));
        if (!estimable) continue;
        for (int32_t r = 0; r < fit->ny; r++) e->lsMeans[e->cellCount * r + c] = vecDot(fit->x, est + nx * r, nx);
        if (!numIsMissing(sigma)) {
            // The error is sigma times the root of x'Cx, C being the swept inverse; rounding can
            // push the form below zero, hence the floor.
            double q = symQuadForm(fit->x, fit->cross, nx);
            e->lsMeanErrors[c] = sqrt(q > 0 ? q : 0) * sigma;
        }
    }
    return 0;
}

int32_t fitLeverages(FitRecord *fit, FitModelInfo *model, const double *weights, const int32_t *freqs, const double *y) {
    return fitLeveragesVisit(fit, model, weights, freqs, y, nullptr, nullptr);
}

int32_t fitLeveragesVisit(FitRecord *fit, FitModelInfo *model, const double *weights, const int32_t *freqs,
                          const double *y, FitLeverageRowProc visit, void *context) {
    int32_t R = model->rowCount, nx = fit->nx;
    FitLeverage *l = &fit->leverage;
    MEMFree(&l->pred), MEMFree(&l->resid), MEMFree(&l->h);
    l->pred = MEMNewDoublesMissing(R > 0 ? R : 1, PSTR("pred"));
    l->resid = MEMNewDoublesMissing(R > 0 ? R : 1, PSTR("resid"));
    l->h = MEMNewDoublesMissing(R > 0 ? R : 1, PSTR("h"));
    double *D = MEMNewDoubles(nx * nx, PSTR("lev D")), *z = MEMNewDoubles(nx, PSTR("lev z"));
    if (!l->pred || !l->resid || !l->h || !D || !z) {
        MEMFree(&D), MEMFree(&z);
        return 1;
    }
    for (int32_t i = 0; i < nx; i++)
        for (int32_t j = 0; j < nx; j++) D[i * nx + j] = el(fit, i, j);
    l->press = 0;
    const double *est = fit->summary.est;
    int32_t status = 0;
    for (int32_t r = 0; r < R; r++) {
        if (r % 10 == 0 && hostEscPressed()) {
            status = 2;
            break;
        }
        int32_t loaded = svFitLoad(model, fit->x, r);
        // A negative result leaves the row's values missing; zero still gives a prediction and a
        // leverage, but no residual and no PRESS share.
        if (loaded < 0) continue;
        double w = weights ? weights[r] : 1;
        if (numIsMissing(w)) w = 0;
        double f = freqs ? freqs[r] : 1;
        l->pred[r] = vecDot(fit->x, est, nx);
        if (loaded > 0) l->resid[r] = fit->summary.ssError > 0 ? y[r] - l->pred[r] : 0;
        for (int32_t i = 0; i < nx; i++) z[i] = 0;
        for (int32_t k = 0; k < nx; k++)
            if (fit->x[k] != 0)
                for (int32_t i = 0; i < nx; i++) z[i] += D[k * nx + i] * fit->x[k];
        // A Freq counts replicated rows: each replicate has the leverage of
        // one row of its weight, and each adds its own share of PRESS.
        l->h[r] = vecDot(z, fit->x, nx) * w;
        if (loaded > 0 && w > 0 && f > 0 && l->h[r] < 1) {
            // The residual the row would have if left out of the fit: 2 at leverage 0.5 becomes 4
            // and adds 16 per replicate. Leverage 1 would divide by zero, so such a row adds
            // nothing.
            double e = l->resid[r] / (1 - l->h[r]);
            l->press += f * e * e;
        }
        // Both vectors are overwritten by the next row and z is freed at the end, so a visitor has
        // to copy what it keeps.
        if (visit) visit(context, r, loaded, fit->x, z);
    }
    MEMFree(&D), MEMFree(&z);
    return status;
}

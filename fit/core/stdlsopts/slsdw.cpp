// The Durbin-Watson table of a Standard Least Squares report: the
// statistic, the residuals used and their lag-1 autocorrelation, and from
// its pop-up the exact probability of a statistic that small (Imhof).
#include <cmath>

#include "display/services.h"
#include "foundation/alerts.h"
#include "fit/core/fitlocal.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/types.h"
#include "numeric/factor.h"
#include "numeric/quadrature.h"
#include "numeric/svd.h"
#include "shell/docs.h"

enum : int16_t { slsLabels = 24048, slsDwMenu = 21051, slsDwAskRows = 100 };

struct SlsDurbinWatson {
    UtilCleanup link;
    double dw, count, autocorrelation, prob;
    FitReport *report;
};

namespace {
struct DwIntegrand {
    NrQuadRecord quad;  // first: the integrand gets this record
    const double *lambda;
    int32_t count;
    double d;
};
}  // namespace

static void dwIntegrand(int32_t, double x, double *out, NrQuadRecord *record) {
    const DwIntegrand *c = (const DwIntegrand *)record;
    if (x < 1.491668147e-154) x = 1.491668147e-154;
    double re = 1, im = 0;
    for (int32_t i = 0; i < c->count; i++) {
        double a = 2 * x * (c->lambda[i] - c->d), th = atan(a) / 2, r = pow(1 + a * a, 0.25);
        double cr = cos(th) / r, ci = sin(th) / r, t = re * cr - im * ci;
        im = re * ci + im * cr, re = t;
        if (fabs(im) < x * 1.110223024625157e-15) break;
    }
    out[0] = -im / x;
}

int32_t fitDurbinWatsonProb(double dw, const double *X, int32_t m, int32_t p, double *prob, double *work) {
    *prob = numMissingValue();
    if (p < 1 || m <= p + 1) return 1;
    if (numIsMissing(dw)) return 0;
    if (dw < 1.1368683772161608e-13) return *prob = 0, 0;
    int32_t q = m - p;
    double *A = work, *Q = A + (size_t)m * p, *beta = Q + (size_t)m * m, *rdiag = beta + p;
    double *D = rdiag + p, *w = D + (size_t)(m - 1) * q, *rv1 = w + q;
    for (int32_t i = 0; i < m * p; i++) A[i] = X[i];
    sbSetText(PSTR("Durbin-Watson QR"));
    int32_t rc = matQrHouseholder(A, Q, beta, rdiag, nullptr, m, p);
    if (rc) return rc;
    // The differences of the residual space's basis: their squared singular
    // values are the statistic's eigenvalues.
    for (int32_t i = 0; i + 1 < m; i++)
        for (int32_t j = 0; j < q; j++) D[i * q + j] = Q[(i + 1) * m + p + j] - Q[i * m + p + j];
    sbSetText(PSTR("Durbin-Watson SVD"));
    rc = matSvd(m - 1, q, D, D, w, rv1);
    if (rc) return rc;
    int32_t big = 0;
    double spread = 0;
    for (int32_t i = 0; i < q; i++) w[i] *= w[i], big += w[i] > 1e-12, spread += fabs(w[i] - dw);
    if (big < (m - 1 < q ? m - 1 : q) || spread < 1e-8) return 999;
    sbSetText(PSTR("Durbin-Watson integration"));
    DwIntegrand c{};
    c.lambda = w, c.count = q, c.d = dw;
    double *quadWork = rv1 + q;
    rc = nrQuadAdaptive(1, dwIntegrand, 1, &c.quad, 0.0001, quadWork, 30, 1, 1);
    if (rc) return rc;
    double P = 0.5 + quadWork[0] / 3.14159265358979323846;
    *prob = P < 0 ? 0 : P > 1 ? 1 : P;
    return 0;
}

int32_t fitDurbinWatsonWorkSize(int32_t m, int32_t p) {
    int32_t q = m - p;
    return m * p + m * m + 2 * p + (m - 1) * q + 2 * q + 6;
}

// Item 1 of the table's pop-up: the exact probability over the fit's
// design rows, its regressors the estimable ones.
int32_t fitDurbinWatsonMenu(FitReport *r, int16_t item) {
    FitRecord *fit = (FitRecord *)r->personality;
    if (item != 1 || !fit || !fit->leverage.resid) return 2;
    SlsDurbinWatson *d = (SlsDurbinWatson *)utilCleanupFind(fit->cleanup, (int32_t)kitFourCC("vxdw"));
    if (!d) return 2;
    // The fit's rows, as it was made, deleted ones too: the statistic is theirs.
    int32_t n = r->run.rowCount, p = 0;
    if (n > slsDwAskRows && !alertGoAhead(dspStrListItem(slsLabels, 78), nullptr)) return 3;
    for (int32_t j = 0; j < fit->nx; j++) p += fit->df && fit->df[j] == '1';
    int32_t m = (int32_t)d->count;
    double *X = MEMNewDoublesZero((int32_t)((size_t)m * (p ? p : 1)), PSTR("xData"));
    double *work = X ? MEMNewDoublesZero(fitDurbinWatsonWorkSize(m, p), PSTR("workd")) : nullptr;
    if (!work) {
        MEMFree(&X);
        alertNoMemory();
        return 1;
    }
    int32_t used = 0;
    for (int32_t row = 0; row < n && used < m; row++) {
        if (numIsMissing(fit->leverage.resid[row]) || svFitLoad(&r->run.model, fit->x, row) < 0) continue;
        for (int32_t j = 0, c = 0; j < fit->nx; j++)
            if (fit->df[j] == '1') X[used * p + c++] = fit->x[j];
        used++;
    }
    int32_t rc = used == m ? fitDurbinWatsonProb(d->dw, X, m, p, &d->prob, work) : 1;
    MEMFree(&work);
    MEMFree(&X);
    if (rc == 1) alertNoteIndString(slsLabels, 77);
    docInval(&r->doc);
    return rc;
}

static int32_t dwMenu(uintptr_t ref, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    fitDurbinWatsonMenu(((SlsDurbinWatson *)ref)->report, item);
    return 1;
}

static void dwFree(UtilCleanup *rec) { MEMFreePtr(rec); }

int32_t fitStdLsDurbinWatson(FitReport *r) {
    FitRecord *fit = (FitRecord *)r->personality;
    if (!fit) return 2;
    int32_t key = (int32_t)kitFourCC("vxdw");
    if (utilCleanupFind(fit->cleanup, key)) return 0;
    int32_t result = fitSlsEnsureLeverages(&r->run, fit);
    if (result) return result;
    int32_t n = r->run.rowCount, used = 0;
    const double *e = fit->leverage.resid;
    for (int32_t i = 0; i < n; i++) used += !numIsMissing(e[i]);
    if (used == 0) return 2;
    SlsDurbinWatson *d = (SlsDurbinWatson *)utilCleanupAdd((int32_t)sizeof(SlsDurbinWatson), key, &fit->cleanup, dwFree);
    if (!d) return 1;
    fitDurbinWatsonStats(e, n, &d->dw, &d->autocorrelation);
    d->count = used;
    d->report = r;
    d->prob = numMissingValue();  // until asked for from the pop-up
    DspNode *tab = dspNewHTab(dspNewNumvLeaf(1, &d->dw, 9, 99, dspStrListItem(slsLabels, 16), 0), nullptr);
    dspAppendChild(tab, dspNewNumvLeaf(1, &d->count, 7, 0, dspStrListItem(slsLabels, 17), 0));
    dspAppendChild(tab, dspNewNumvLeaf(1, &d->autocorrelation, 8, 4, dspStrListItem(slsLabels, 18), 0));
    dspAppendChild(tab, dspNewNumvLeaf(1, &d->prob, 8, 97, dspStrListItem(slsLabels, 19), 0));
    DspNode *body = dspNewVList(tab, dspNewPopupLeafStd(slsDwMenu, nullptr, (uintptr_t)d, 0, dwMenu));
    DspNode *o = dspNewReveal(1, 3460, dspNewStrLeaf(dspStrListItem(slsLabels, 16)), body);
    dspAppendChild(r->leftColumn, dspNewIfNode(&r->optionStates[1 + 14], o));
    docRelayout(&r->doc, r->root);
    return 0;
}

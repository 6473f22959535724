// Newton-Raphson with step halving and ridging. All state lives in the
// call, so the objective may run another maximisation inside itself.
#include "numeric/newton.h"

#include <cmath>

#include "foundation/blockops.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/matrix.h"
#include "foundation/alerts.h"
#include "host/services.h"
#include "shell/services.h"
#include "numeric/sweep.h"

// Minimises an objective by Newton steps and reports the outcome as a code: negative for failure,
// 0 for a cancel, positive for convergence. The callbacks receive the caller's context and not the
// parameters, so they must reach params and M through it. A normal round evaluates the objective,
// has the derivatives procedure refill M, sweeps M in place and subtracts the resulting step. A
// rejected point first shortens the step, then returns to the last accepted point with a heavier
// diagonal. NrState carries the matrix, its saved copy and the ridge level into the sweep.
ConstStr255Param nrStatusText(int32_t code) {
    switch (code) {
        case -4: return PSTR("Hessian not positive definite");
        case -3: return PSTR("Cannot allocate memory");
        case -2: return PSTR("Step-halved to the limit");
        case -1: return PSTR("Exceeded iteration limit");
        case 0: return PSTR("Iterations Canceled by User");
        case 1: return PSTR("Converged in Objective");
        case 2: return PSTR("Converged in Parameters");
        case 3: return PSTR("Converged in Gradient");
        default: return PSTR("?");
    }
}

int16_t nrStatusAlert(int32_t code, ConstStr255Param text) { return alertMessage2(nrStatusText(code), text); }

// Filled by position in nrMaximize, so the field order matters. q counts the free parameters and
// is also the index of the gradient row once the fixed block is dropped; r is the ridge level.
struct NrState {
    int32_t p, q, first, count, r;
    double *M, *saved, *sweepWork;
    char *flags;
    void *context;
    NrTraceProc trace;
};

static void nrPrepareDiagonal(NrState &s) {
    // The factor is 1.0625 at level 1 and 33 at level 10.
    double factor = s.r > 0 ? 1.0 + ldexp(1.0, s.r - 5) : 1.0;
    for (int32_t i = 0; i < s.p; i++) {
        double &d = s.M[symIndex(i, i)];
        // A diagonal of -2 becomes 2.0001, so the pivot starts out positive.
        if (d <= 0.0) {
            logPrintf("Curvature note: param=%d, diag=%g", (int)(i + 1), d);
            d = 0.0001 - d;
        }
        if (s.r > 0) d *= factor;
    }
}

// Sweeps the free Hessian pivots, ridging one level more whenever a pivot
// is too small; false (Hessian not positive definite) after ten levels.
static bool nrSweepHessian(NrState &s) {
    int32_t n = s.p + 1;
    for (;;) {
        nrPrepareDiagonal(s);
        if (s.count > 0) symDropBlock(s.M, s.M, n, s.first, s.count);
        for (int32_t i = 0; i < n; i++) s.flags[i] = '0';
        // From a corner of 0, the sweeps leave minus the gradient times the inverse Hessian times
        // the gradient, which nrMaximize reads as the decrement.
        s.M[symIndex(s.q, s.q)] = 0.0;
        bool restart = false;
        for (int32_t i = 0; i < s.q && !restart; i++) {
            // Each sweep changes the later diagonals, so a pivot can be tested only when its turn
            // comes. M is half swept by then and must be reloaded before the next level.
            if (s.M[symIndex(i, i)] < 1e-16) {
                if (++s.r > 10) return false;
                blkCopyDoubleArray(s.saved, s.M, n * (n + 1) / 2);
                if (s.trace) s.trace(nullptr, PSTR("Ridging"));
                restart = true;
                break;
            }
            symSweep(s.M, i, s.q + 1, s.flags, s.sweepWork, 1e-16);
            if (s.flags[i] != '1') alertBug(PSTR("znr dfs"));
        }
        if (!restart) return true;
    }
}

int32_t nrMaximize(void *context, NrObjectiveProc objective, NrDerivativesProc derivatives, NrTraceProc trace,
                   int32_t p, int32_t *iterations, double *params, double *M, int32_t firstFixed, int32_t fixedCount,
                   int32_t maxIterations) {
    // A negative p asks for logging; its magnitude is the number of parameters.
    bool tracing = p < 0;
    if (tracing) p = -p;
    *iterations = 0;
    int32_t n = p + 1, tri = n * (n + 1) / 2;
    if (fixedCount < 0 || firstFixed < 0 || firstFixed + fixedCount > p) fixedCount = 0;
    char *flags = (char *)MEMNew(n, PSTR("h"));
    double *work = MEMNewDoublesZero(3 * n + tri, PSTR("work"));
    if (!flags || !work) {
        MEMFree(&flags);
        MEMFree(&work);
        return nrNoMemory;
    }
    // work is split into sweep scratch, prev and step, n doubles apiece, followed by the saved
    // copy of M.
    NrState s = {p, p - fixedCount, firstFixed, fixedCount, 0, M, work + 3 * n, work, flags, context, trace};
    double *prev = work + n, *step = work + 2 * n;
    blkCopyDoubleArray(params, prev, p);
    // The huge starting value lets the first usable objective pass as an improvement without
    // looking converged.
    double prevObj = 1.340780793e154, lambda = 1.0;
    int32_t h = 0, status = nrCanceled, derivFailures = 0;
    bool pending = false, halvedOut = false;
    ConstStr255Param label = PSTR("Init");
    for (;;) {
        if (*iterations > maxIterations) break;
        if (h > 14) {
            halvedOut = true;
            break;
        }
        if (hostEscPressed()) {
            status = nrCanceled;
            goto done;
        }
        bool ridgeRetry = false;
        if (pending) {
            pending = false;
            h++;
            // Rejections 1 to 7 cut the step from 1/2 to 1/128 of its length; the eighth goes back
            // to prev and ridges instead.
            if (h < 8) {
                lambda /= 2.0;
                for (int32_t i = 0; i < p; i++) params[i] = prev[i] - lambda * step[i];
            } else {
                blkCopyDoubleArray(prev, params, p);
                s.r++;
                // The derivatives procedure now runs at prev without a fresh objective call, so it
                // must not rely on values the objective left behind.
                ridgeRetry = true;
            }
        }
        if (!ridgeRetry) {
            int32_t failed = 0;
            double f = objective(context, &failed);
            if (tracing) logPrintf("Iter=%d LogLikelihood=%g ", (int)*iterations, f);
            if (trace) trace(context, label);
            if (numIsMissing(f) || f == VEC_BIG || failed > 0) {
                pending = true;
                label = PSTR("Half-c");
                continue;
            }
            if (f > prevObj) {
                pending = true;
                label = PSTR("Half-i");
                continue;
            }
            // A small change after a shortened step says little about convergence, so only full
            // steps are tested.
            if (h == 0) {
                double scale = fmin(fmax(fabs(f), 1e-6), 1e10);
                if (fabs(prevObj - f) / scale < 1e-10) {
                    status = nrConvergedObjective;
                    break;
                }
            }
            prevObj = f;
            h = 0;
            s.r = 0;
        }
        // An accepted point resets h, so a derivatives procedure that keeps
        // failing would loop for ever: its failures are counted apart.
        if (derivatives(context) != 0) {
            if (++derivFailures > 14) {
                halvedOut = true;
                break;
            }
            pending = true;
            label = PSTR("Half-g");
            continue;
        }
        derivFailures = 0;
        blkCopyDoubleArray(M, s.saved, tri);
        if (!nrSweepHessian(s)) {
            status = nrNotPositiveDefinite;
            goto done;
        }
        double decrement = -M[symIndex(s.q, s.q)];
        if (fixedCount > 0) symRestoreBlock(M, M, n, firstFixed, fixedCount);
        h = 0;
        lambda = 1.0;
        // The swept gradient row is the Newton step. When a test below ends the search, this last
        // step is not applied.
        for (int32_t i = 0; i < p; i++) step[i] = M[symIndex(p, i)];
        if (vecMaxRelChange(p, step, params) < 1e-8) {
            status = nrConvergedParameters;
            break;
        }
        if (decrement < 1e-8) {
            status = nrConvergedGradient;
            break;
        }
        blkCopyDoubleArray(params, prev, p);
        for (int32_t i = 0; i < p; i++) params[i] -= step[i];
        label = PSTR("Step");
        (*iterations)++;
    }
    // More than 14 halvings in a row is a failure, not the user's cancel.
    if (halvedOut) status = nrHalvedToLimit;
    if (*iterations >= maxIterations) status = nrIterationLimit;
done:
    MEMFree(&flags);
    MEMFree(&work);
    return status;
}

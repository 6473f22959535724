// Profile-likelihood limits by Lagrange-Newton steps with halving back
// along the last full step. All state lives in the call.
#include "numeric/profile.h"

#include <cmath>

#include "foundation/blockops.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/ldlt.h"
#include "numeric/matrix.h"
#include "foundation/alerts.h"
#include "host/services.h"
#include "shell/services.h"

// Moves params from the starting estimate to a point where the objective equals the goal and
// c'params is extreme. Each pass of ZPRCI evaluates the objective, accepts or halves the last
// step, then gets a gradient and Hessian, factors the Hessian and solves for the next full step.
// The callbacks receive just the context, so they must reach the same params, g and H arrays that
// the caller passes in. PrState points at the caller's params and at three slices of one work
// block: the scratch solution v, the step s and the base point saved.
struct PrState {
    int32_t p;
    double *params, *saved, *s, *v;
    double lambda;
};

// Recomputes params from the saved base instead of from the current point, so repeated calls give
// 1/2, 1/4, 1/8 of the same step. Before the first full step s is all zero and saved equals the
// start, so params do not move.
static void prHalve(PrState &st) {
    st.lambda /= 2.0;
    for (int32_t i = 0; i < st.p; i++) st.params[i] = st.saved[i] - st.lambda * st.s[i];
}

static void prSetText(Str255 text, ConstStr255Param what, double value, bool withValue) {
    pstrCopy(what, text);
    if (withValue) pstrAppendDouble7(text, value);
}

static void prAppendState(Str255 text, double lam, double gnorm, double gldif) {
    if (lam != 0.0) {
        pstrAppend(text, PSTR(" Lam="));
        pstrAppendDouble7(text, lam);
    }
    if (gnorm != 0.0) {
        pstrAppend(text, PSTR(" g="));
        pstrAppendDouble7(text, gnorm);
    }
    pstrAppend(text, PSTR(" GLDif="));
    pstrAppendDouble7(text, gldif);
}

// H^-1 rhs into v (the factored Hessian is in H).
static void prSolve(const PrState &st, const double *H, const int32_t *piv, const double *rhs) {
    // The solve overwrites its right-hand side, so it works on a copy; each call replaces the
    // previous solution in v.
    blkCopyDoubleArray(rhs, st.v, st.p);
    symUduSolve(st.p, 1, 1, H, st.v, piv);
}

// A negative p means tracing with -p parameters, and a maxIterations of zero or less means 20. The
// limit is left in params, and H is scaled and factored in place, so gradHess has to fill it
// afresh on each call. If memory runs out, iterations is not written.
int32_t ZPRCI(void *context, PrObjectiveProc objective, PrGradHessProc gradHess, PrStatusProc status, int32_t p,
              int32_t *iterations, double *params, double *g, double *H, const double *c, double goal,
              double likelihood, double tol, int32_t maxIterations, int32_t direction) {
    bool tracing = p < 0;
    if (tracing) p = -p;
    if (maxIterations <= 0) maxIterations = 20;
    int32_t *piv = (int32_t *)MEMNew(p * (int32_t)sizeof(int32_t) + 4, PSTR("h"));
    double *work = MEMNewDoublesZero(3 * p + 1, PSTR("work"));
    if (!piv || !work) {
        MEMFree(&piv);
        MEMFree(&work);
        return prNoMemory;
    }
    PrState st = {p, params, work + 2 * p, work + p, work, 1.0};
    blkCopyDoubleArray(params, st.saved, p);
    if (tracing) {
        logVector("Restrict", c, p);
        logVector("Initial Parm", params, p);
        logPrintf("Like=%g Goal=%g ", likelihood, goal);
    }
    double gldif = goal - likelihood, best = fabs(gldif), lam = 0.0, gnorm = 0.0;
    // A point is taken when it misses the goal by no more than the point the
    // last full step left, or by a tenth of the way from the maximum to the
    // goal. Against the least miss of any point seen, a step along the
    // contour, or back from one the Hessian refused, could never be taken,
    // and the search stalled where a finite limit exists.
    double nearGoal = 0.1 * fabs(gldif);
    int32_t halvings = 0, ridge = 0, rc = prConverged, k = 0;
    Str255 text;
    prSetText(text, PSTR("CI Init Goal="), goal, true);
    double *rhs = (double *)MEMNewDoubles(p + 1, PSTR("work"));
    if (!rhs) {
        MEMFree(&piv);
        MEMFree(&work);
        return prNoMemory;
    }
    for (k = 0; k < maxIterations;) {
        if (hostEscPressed()) {
            rc = prCanceled;
            goto done;
        }
        int32_t code = 0;
        double f = objective(context, &code);
        gldif = goal - f;
        prAppendState(text, lam, gnorm, gldif);
        // Zero tells prAppendState to leave these figures out, so a pass that follows a halving
        // does not show those of an older step.
        lam = gnorm = 0.0;
        if (tracing) logPrintf("Iter=%d LogLikelihood=%g ", (int)k, f);
        if (status) status(context, text);
        if (code > 0 || numIsMissing(f) || f == VEC_BIG) {
            // Nothing to start from: not a limit, whatever the loop says.
            if (k == 0) {
                rc = prNoStart;
                goto done;
            }
            if (tracing) logPrintf("StepHalving l=MACBIG or code>0 like=%g code=%d", f, (int)code);
            prHalve(st);
            prSetText(text, PSTR("Half,no like"), 0, false);
            k++;
            continue;
        }
        // A miss below 0.1 percent of the goal is accepted without comparison, about 0.2 for a
        // goal of 200; the small constant keeps the ratio defined for a goal of 0.
        if (!(fabs(gldif) / (fabs(goal) + 1e-5) < 0.001)) {
            if (fabs(gldif) <= best || fabs(gldif) <= nearGoal) {
                ridge = 0;
            } else if (halvings < 8) {
                if (tracing) logPrintf("StepHalving no improvement lvalOld=%g lval=%g", best, gldif);
                prHalve(st);
                prSetText(text, PSTR("Half,no-improve"), 0, false);
                // These halvings do not advance k, so up to eight in a row use no iteration. After
                // that the point is accepted anyway and ridge grows, which stiffens the Hessian
                // for the next step.
                halvings++;
                continue;
            } else {
                ridge++;
            }
        }
        {
            int32_t grc = gradHess(context);
            if (grc != 0) {
                if (tracing) logPrintf("StepHalving due to rc0 from ghentry = %d", (int)grc);
                prHalve(st);
                prSetText(text, PSTR("Half,no grad/hess"), 0, false);
                k++;
                continue;
            }
        }
        if (ridge != 0) {
            if (ridge > 5) ridge = 5;
            // The diagonal grows by the factor 1.0625 at ridge 1, doubling the excess each time up
            // to a factor of 2 at ridge 5.
            double factor = 1.0 + ldexp(1.0, ridge - 5);
            for (int32_t i = 0; i < p; i++) H[symIndex(i, i)] *= factor;
            if (tracing) logPrintf("iRidge=%d Ridge=%g ", (int)ridge, factor);
        }
        {
            int32_t nullity = zududec(p, 1e-15, nullptr, H, piv);
            if (nullity != 0) {
                if (tracing) {
                    logPrintf("StepHalving due to nullity from zududec = %d", (int)nullity);
                    logSymMatrix("NULLITY Hessian", H, p);
                }
                prHalve(st);
                if (tracing) logVector("Halved", params, p);
                prSetText(text, PSTR("Half,singular Hessian"), 0, false);
                k++;
                continue;
            }
        }
        halvings = 0;
        prSolve(st, H, piv, g);
        // a must be taken before the next prSolve, which reuses v.
        double a = vecDot(g, st.v, p);
        prSolve(st, H, piv, c);
        double b = vecDot(c, st.v, p);
        if (fabs(b) <= 1.491668147e-154) {
            if (tracing) logPrintf("StepHalving due to t = %g", b);
            prHalve(st);
            prSetText(text, PSTR("Half,t"), 0, false);
            k++;
            continue;
        }
        // In the quadratic model the step H^-1(g + lam c) changes the objective by (lam^2 b - a) /
        // 2; setting that equal to gldif gives lam^2. With g = 0, gldif = 2 and b = 0.25, lam^2 is
        // 16. A negative value means that the model does not reach the goal.
        double lam2 = (a / 2.0 + gldif) * 2.0 / b;
        if (lam2 < 0.0) {
            if (tracing) logPrintf("StepHalving due to lam <0 lam=%g", lam2);
            prHalve(st);
            prSetText(text, PSTR("Half,lam<0"), 0, false);
            k++;
            continue;
        }
        // The step is subtracted later, so the sign is reversed here: with g = 0, lam = -4 and b =
        // 0.25, c'params rises by 1 for direction 1.
        lam = sqrt(lam2) * -(double)direction;
        st.lambda = 1.0;
        for (int32_t i = 0; i < p; i++) rhs[i] = g[i] + lam * c[i];
        prSolve(st, H, piv, rhs);
        blkCopyDoubleArray(st.v, st.s, p);
        gnorm = vecDot(rhs, st.s, p);
        {
            // A likelihood of 0 (a perfect fit) would make the test 0/0.
            double scale = fabs(likelihood) > 0.0 ? fabs(likelihood) : 1.0;
            double test1 = fmax(fabs(gldif), fabs(gnorm)) / scale;
            if (tracing) logPrintf("Test1 = %g", test1);
            // Leaving before the update keeps params at the point just tested, and k below
            // maxIterations, which is how the code after the loop recognizes convergence.
            if (test1 <= tol) break;
        }
        blkCopyDoubleArray(params, st.saved, p);
        // The miss at the new base becomes the standard for judging the step about to be taken.
        best = fabs(gldif);
        for (int32_t i = 0; i < p; i++) params[i] -= st.s[i];
        if (tracing) logVector("Updated", params, p);
        prSetText(text, PSTR("Full Step "), 0, false);
        k++;
    }
    if (k >= maxIterations) {
        rc = prIterationLimit;
    } else {
        rc = prConverged;
        if (status) {
            prSetText(text, PSTR("Converged g="), gnorm, true);
            status(context, text);
        }
    }
done:
    *iterations = k;
    MEMFree(&piv);
    MEMFree(&work);
    MEMFree(&rhs);
    if (tracing) logPrintf("ZPRCI Returning rc=%d", (int)rc);
    return rc;
}

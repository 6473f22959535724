// TEMPORARY stand-in for the curve module's trapezoidal integrator on an
// infinite range, until that module provides it.
#include <math.h>

#include "numeric/probcommon.h"

// Integrates f by the trapezoidal rule, over the whole line around x0 or, with logarithmic set,
// over (0, inf) through x = x0 e^t. probIntegrateTmp first calls integrateSum once to each side
// with check set, which finds how many points matter, then halves the step and adds the midpoints
// until two estimates agree. The counts passed by pointer hold one less than the number of points
// to take, and only the checked passes change them.
static double integrateSum(int check, int32_t *count, double termTol, double x0, double step,
    double first, double sum, NrIntegrand f, void *context, int logarithmic)
{
    double last[3] = {1.340780793e154, 1.340780793e154, 1.340780793e154};
    double x = logarithmic ? x0 * first : x0 + first;
    int32_t n = *count + 1;
    for (int32_t i = 0; i < n; i++) {
        double term = f(x, context);
        if (logarithmic) {
            // The factor x is dx/dt of the substitution, so it must be applied before x moves on.
            term = term * x;
            x = x * step;
        } else {
            x = x + step;
        }
        sum = sum + term;
        if (check) {
            last[i % 3] = fabs(term);
            if (last[0] + last[1] + last[2] <= fabs(sum * termTol)) {
                *count = i;
                return sum;
            }
        }
    }
    return sum;
}

int32_t probIntegrateTmp(NrIntegrand f, double x0, void *context, double eps, double *result,
    int32_t maxLevels, int32_t relative, int32_t logarithmic)
{
    if (!(eps >= 1.1102230246251565e-16))
        eps = 1.1102230246251565e-16;
    double termTol = 0.333 * eps, conv = sqrt(eps);
    double F0 = f(x0, context) * (logarithmic ? x0 : 1.0);
    // Written as a negated test so that a NaN at x0 also ends here, with a zero result and code 1.
    if (!(fabs(F0) >= (1 / eps) / 1.7976931348623155e308)) {
        *result = 0;
        return 1;
    }
    int32_t right = 32767, left = 32767;
    double T = integrateSum(1, &right, termTol, x0, logarithmic ? exp(1.0) : 1.0,
        logarithmic ? exp(1.0) : 1.0, F0, f, context, logarithmic);
    T = integrateSum(1, &left, termTol, x0, logarithmic ? exp(-1.0) : -1.0,
        logarithmic ? exp(-1.0) : -1.0, T, f, context, logarithmic);
    double prev = 1.7976931348623155e304, h = 0.5;
    for (int32_t level = 0;; level++) {
        double tol = relative ? fabs(T * conv) : fabs(fmax(T * conv, eps));
        if (fabs(prev - T) < tol) {
            *result = T;
            return 0;
        }
        if (level + 1 > maxLevels) {
            *result = T;
            return 1;
        }
        double M = integrateSum(0, &right, 0, x0, logarithmic ? exp(2 * h) : 2 * h,
            logarithmic ? exp(h) : h, 0, f, context, logarithmic);
        M = integrateSum(0, &left, 0, x0, logarithmic ? exp(-2 * h) : -2 * h,
            logarithmic ? exp(-h) : -h, M, f, context, logarithmic);
        prev = T;
        // M times the old step 2h is the midpoint rule; its mean with T is the trapezoidal value
        // for step h.
        T = (T + 2 * h * M) / 2;
        right = 2 * right + 1;
        left = 2 * left + 1;
        h = h / 2;
    }
}

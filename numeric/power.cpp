// Secant search on G(x) = P(F(d, x) <= (c + x) a/b), in logarithms below
// the median and in the log of the upper tail above it.
#include "numeric/power.h"

#include <math.h>

#include "numeric/distnoncentral.h"
#include "numeric/normal.h"

static bool powerG(double x, double a, double b, double c, double d, double *G) {
    return probFNc((c + x) * a / b, d, x, 0, G) == 0;
}

int32_t probPowerSolve(double p, double a, double b, double c, double d, double *result) {
    *result = 0;
    if (!(p > 0) || !(p < 1) || !(a > 0) || !(b > 0) || !(c > 0) || !(d > 0)) return 1;
    double x0 = (quantileNormal(p) + 1) * b / a;
    if (x0 < 0) x0 = 1.053671212772351e-08;
    double x1 = 1.01 * x0, G0, G1;
    if (!powerG(x0, a, b, c, d, &G0) || !powerG(x1, a, b, c, d, &G1)) return 1;
    double tol = p * 1e-5;
    for (int step = 0; step < 30 && fabs(G1 - p) >= tol; step++) {
        double x = p <= 0.5 ? x1 * pow(p / G1, log(x0 / x1) / log(G0 / G1))
                            : x1 + (x0 - x1) * log((1 - p) / (1 - G1)) / log((1 - G0) / (1 - G1));
        x0 = x1;
        G0 = G1;
        x1 = x;
        if (!powerG(x1, a, b, c, d, &G1)) return 1;
    }
    if (!(fabs(G1 - p) < tol)) return 1;
    *result = c + x1;
    return 0;
}

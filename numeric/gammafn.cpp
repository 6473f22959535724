// ln Gamma by reduction to [1, 2] and rational fits of ln Gamma(1 + t) and
// ln Gamma(2 + t), Stirling's series from 15 up; Gamma itself by rational
// fits on [1, 2] with the reflection formula below 0.5. Sentinels: -99 from
// ln Gamma and +99 from ln B for arguments that are not positive.
#include "numeric/gammafn.h"

#include <math.h>

#include "numeric/probcommon.h"

// Evaluates the gamma family without shared state, so calls may come in any order. The logarithm
// of the beta function rests on ln Gamma, and for a large argument on the bare Stirling
// correction, so that big terms cancel on paper instead of in rounding. Gamma does not go through
// ln Gamma: it has its own fits and reports failure by status rather than by sentinel.
#define HALF_LN_2PI 0.9189385332046728

// Horner's scheme over degree + 1 coefficients: {2, 3, 4} at x = 10 runs 2, 23, 234.
static double poly(const double *c, int degree, double x) {
    double v = c[0];
    for (int i = 1; i <= degree; i++) v = v * x + c[i];
    return v;
}

// Highest power first.
static const double lgN1[7] = {0.002126546376940967, 0.05692342633165193, 0.36252537533106266, 0.7494577256954738,
                               0.2079812846119617,   -0.8017986934675778, -0.5772156649015329};
static const double lgD1[7] = {0.0005124543681927987,
                               0.026724016735058816,
                               0.31469269123782706,
                               1.4276752135116328,
                               2.9550965510668346,
                               2.8139668163177345,
                               1.0};
static const double lgN2[7] = {9.627912858833401e-5, 0.004410493669232917, 0.05678875296955259, 0.3098673634213962,
                               0.8058203645027399,   0.9712118746069075,   0.42278433509846713};
static const double lgD2[7] = {2.1326962979603636e-5,
                               0.0016767266689027731,
                               0.03194668377437606,
                               0.24611091348667924,
                               0.8949255863507323,
                               1.5344580849517535,
                               1.0};

// Returns only the correction to Stirling's formula, roughly 1/(12x); the caller adds the leading
// terms.
double probLogGammaStirling(double x) {
    double z = 1.0 / (x * x);
    return (((((-0.0019175269175269176 * z + 0.0008417508417508417) * z - 0.0005952380952380953) * z +
              0.0007936507936507937) *
                 z -
             0.002777777777777778) *
                z +
            0.08333333333333333) /
           x;
}

double probLogGamma(double x) {
    // The negated test sends NaN to the sentinel as well.
    if (!(x > 0)) return -99.0;
    if (fabs(x - 1.0) < PROB_EPS || fabs(x - 2.0) < PROB_EPS) return 0.0;
    if (x >= 15) return (x - 0.5) * log(x) - x + probLogGammaStirling(x) + HALF_LN_2PI;
    double f = 1.0, y = x;
    // At most one of the two loops runs, moving y into [1, 2] while f collects the factors, so
    // that Gamma(x) = f * Gamma(y). For x = 4.5, f goes 3.5, 8.75, 13.125 and y ends at 1.5.
    while (y < 1) {
        f = f / y;
        y = y + 1;
    }
    while (y > 2) {
        y = y - 1;
        f = f * y;
    }
    // Half-integers all reduce to y = 1.5, and the constant is ln Gamma(1.5). For x = 4.5 this
    // gives ln 13.125 - 0.1208 = 2.4537.
    if (fabs(x - trunc(x) - 0.5) < PROB_EPS) return log(f) - 0.12078223763524522;
    double r;
    // Choosing the nearer of 1 and 2 keeps t within half a unit; the factor t makes the result
    // vanish at both points.
    if (y < 1.5) {
        double t = y - 1;
        r = t * poly(lgN1, 6, t) / poly(lgD1, 6, t);
    } else {
        double t = y - 2;
        r = t * poly(lgN2, 6, t) / poly(lgD2, 6, t);
    }
    return log(f) + r;
}

static const double gN3[6] = {0.002625070040437531, -0.007510271533842285, 0.017528892500123194,
                              0.3098460568601646,   0.25472591714733017,   -0.5772156649015329};
static const double gD3[8] = {6.856025300447944e-5, -0.0019925700585908582, 0.012161691626495507, 0.007359937308245615,
                              -0.20811952170101305, 0.07093636364673782,    1.2721936060171066,   1.0};
static const double gN4[6] = {0.0021469534024007183, 0.004928316425130836, 0.019387015799639237,
                              0.24766843010599837,   0.6538471125765124,   0.42278433509846713};
static const double gD4[8] = {8.768061728710059e-5, -0.001184778421571799, 0.002705006167117301, 0.021218073289239688,
                              -0.0797327318216399,  -0.16474307835695642,  0.5724118943378274,   1.0};

// Gamma(y) for y >= 0.5 (y not missing); status 1 on overflow.
static int32_t gammaPositive(double y, double *g) {
    if (y >= 20) {
        double z = 1.0 / (y * y);
        double s = (((-0.0005952380952380953 * z + 0.0007936507936507937) * z - 0.002777777777777778) * z +
                    0.08333333333333333) /
                   y;
        double lnG = (y - 0.5) * log(y) - y + s + HALF_LN_2PI;
        // Overflow is judged on the logarithm before exp is called, and g is then left unwritten.
        if (lnG >= PROB_LOG_HUGE) return 1;
        *g = exp(lnG);
        return 0;
    }
    double v = 1.0;
    while (y < 1) {
        v = v / y;
        y = y + 1;
    }
    // For y = 5, v goes 4, 12, 24 and y stops at 2, where the fit gives exactly 1, so the result
    // is exactly 24.
    while (y > 2) {
        y = y - 1;
        v = v * y;
    }
    double t, G;
    if (y < 1.5) {
        t = y - 1;
        G = 1 + t * poly(gN3, 5, t) / poly(gD3, 7, t);
    } else {
        t = y - 2;
        G = 1 + t * poly(gN4, 5, t) / poly(gD4, 7, t);
    }
    *g = v * G;
    return 0;
}

// Stores the missing value first, so every failure return leaves it in g.
int32_t probGamma(double x, double *g) {
    *g = numMissingValue();
    if (numIsMissing(x)) return 1;
    double v;
    if (gammaPositive(x < 0.5 ? 1.0 - x : x, &v)) return 1;
    // Reflection: Gamma(x) = pi / (Gamma(1 - x) sin(pi x)). For x = -0.5, v is Gamma(1.5) = 0.8862
    // and s is -1, giving -3.5449. A sine near zero means x is at or next to a pole, hence status
    // 1.
    if (x < 0.5) {
        double s = sin(3.141592653589793 * x);
        if (fabs(s) <= 1e-12) return 1;
        v = 3.141592653589793 / (v * s);
    }
    *g = v;
    return 0;
}

double probLog1p(double x) {
    // Near zero, 1 + x would round away digits of x. Within 1/32 the first omitted term, x^9/9, is
    // only about 1e-13 of x.
    if (fabs(x) <= 0.03125)
        return x * (1 - x * (1.0 / 2 -
                             x * (1.0 / 3 - x * (1.0 / 4 - x * (1.0 / 5 - x * (1.0 / 6 - x * (1.0 / 7 - x / 8)))))));
    return log(1 + x);
}

double probLogBeta(double a, double b) {
    if (!(a > 0) || !(b > 0)) return 99.0;
    // The function is symmetric, so the larger argument can go into a and one test decides whether
    // Stirling applies.
    if (b > a) {
        double t = a;
        a = b;
        b = t;
    }
    // Here ln Gamma(a) - ln Gamma(a + b) is expanded by Stirling with the leading terms merged,
    // since subtracting two large, nearly equal logarithms would lose digits.
    if (a >= 15)
        return probLog1p(-b / (a + b)) * (a + b - 0.5) - b * log(a) + probLogGamma(b) + probLogGammaStirling(a) + b -
               probLogGammaStirling(a + b);
    // With a = 3 and b = 2 this is 0.6931 + 0 - 3.1781 = -2.4849, the logarithm of 1/12.
    return probLogGamma(a) + probLogGamma(b) - probLogGamma(a + b);
}

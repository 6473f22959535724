// Incomplete gamma by its series (lower tail) or Legendre's continued
// fraction (upper tail), with Wilson-Hilferty for large shapes near the
// mode; incomplete beta by the continued fraction 26.5.9 of Abramowitz and
// Stegun with Paulson's approximation for very large parameters. Quantiles
// by Newton's method from Wilson-Hilferty and Carter start values.
#include "numeric/distcentral.h"

#include <math.h>

#include "numeric/gammafn.h"
#include "numeric/normal.h"
#include "numeric/probcommon.h"

#define HALF_LN_2PI 0.9189385332046728

static int32_t gammaFail(double *P, double *Q, double *density) {
    *P = *Q = -2.0;
    *density = 0.0;
    return 1;
}

static double gammaLogDensity(double x, double a) {
    if (a < 10 || fabs(x / a - 1) > 0.3) return (a - 1) * log(x) - x - probLogGamma(a);
    return (a - x) + ((a - 1) * log(x / a) - 0.5 * log(a)) - probLogGammaStirling(a) - HALF_LN_2PI;
}

// Lower tail by the series; 1 when 320 terms do not converge.
static int32_t gammaSeries(double x, double a, double ld, double *lower) {
    double term = 1.0 / a, sum = term;
    int n = 0;
    while (term / sum > PROB_EPS && n < 321) {
        n++;
        term = term * x / (n + a);
        sum = sum + term;
    }
    if (n >= 321) return 1;
    *lower = exp(log(sum) + ld) * x;
    return 0;
}

// Upper tail by the continued fraction; 1 when 181 steps do not converge.
static int32_t gammaFraction(double x, double a, double ld, double *upper) {
    double c = 0, t = a / x, A1 = 0, A = 1, B1 = 1, B = 1, f = 1;
    for (int n = 0; n <= 180; n++) {
        double d;
        if ((n & 1) == 0) {
            c = c + 1.0 / x;
            d = c - t;
        } else {
            d = c;
        }
        double A2 = d * A1 + A, B2 = d * B1 + B, f2 = A2 / B2;
        bool done = fabs(f2 - f) < f2 * PROB_EPS;
        f = f2;
        if (done) {
            *upper = exp(log(f) + ld);
            return 0;
        }
        A1 = A;
        B1 = B;
        A = A2;
        B = B2;
        if (A1 > 1.340780793e154) {
            int e;
            frexp(A1, &e);
            A1 = ldexp(A1, -2 * e);
            B1 = ldexp(B1, -2 * e);
            A = ldexp(A, -2 * e);
            B = ldexp(B, -2 * e);
        }
    }
    return 1;
}

static double clamp01(double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); }

int32_t probIncompleteGamma(double x, double a, double *P, double *Q, double *density) {
    if (!(a >= 0) || !(x >= 0)) return gammaFail(P, Q, density);
    if (a == 0) {
        *P = 1;
        *Q = 0;
        *density = 0;
        return 0;
    }
    if (x == 0) {
        *P = 0;
        *Q = 1;
        *density = a == 1 ? 1.0 : 0.0;
        return 0;
    }
    bool small = a < 1;
    if (small) a = a + 1;
    double ld = gammaLogDensity(x, a);
    double tail, dens;
    bool lowerTail;
    if (a >= 1000 && fabs(x - a) <= 0.7 * sqrt(a) + 0.02 * a) {
        dens = exp(ld);
        double U, L = probGammaNormalApprox(a, x, &U);
        lowerTail = L < U;
        tail = lowerTail ? L : U;
    } else {
        lowerTail = x <= a || x <= 1;
        int32_t st = lowerTail ? gammaSeries(x, a, ld, &tail) : gammaFraction(x, a, ld, &tail);
        if (st && !lowerTail) {
            // The fraction converges slowly for x just above 1; the series
            // still converges there.
            lowerTail = true;
            st = gammaSeries(x, a, ld, &tail);
        }
        if (st) return gammaFail(P, Q, density);
        dens = ld > PROB_LOG_HUGE ? PROB_BIG : (ld < -PROB_LOG_HUGE ? 0.0 : exp(ld));
        if (small) {
            tail = lowerTail ? tail + dens : tail - dens;
            dens = dens * (a - 1) / x;
        }
    }
    tail = clamp01(tail);
    *P = lowerTail ? tail : 1 - tail;
    *Q = lowerTail ? 1 - tail : tail;
    *density = dens;
    return 0;
}

double probGammaNormalApprox(double a, double x, double *upper) {
    double r = x / a;
    if (r > 1000) {
        *upper = 0;
        return 1;
    }
    if (r < 0.001) {
        *upper = 1;
        return 0;
    }
    double w = 9 * a, sw = sqrt(w);
    double z = (cbrt(r) - (1 - 1 / w)) * sw, z2 = z * z;
    double c = exp(-z2 / 2) * ((z2 / 3 - 1) * z * 0.25 - (7 - (z2 + 4) * z2) / (sw * 15)) * 0.3989422804014327 / w;
    double N = probNormal(-fabs(z)), lower;
    if (z <= 0) {
        lower = N + c;
        *upper = 1 - lower;
    } else {
        *upper = N - c;
        lower = 1 - *upper;
    }
    return lower;
}

double probChiSquare(double x, int32_t df) {
    double P, Q, d;
    // No degrees of freedom: nothing was tested, and a tail of 0 would read
    // as a highly significant result.
    if (df < 1) return numMissingValue();
    if (probIncompleteGamma(x / 2, df / 2.0, &P, &Q, &d)) return numMissingValue();
    return Q;
}

int32_t probPoisson(double x, double mean, double *result) {
    *result = numMissingValue();
    if (!(mean > 0)) return 2;
    if (x < 0) {
        *result = 0;
        return 0;
    }
    if (x == 0) {
        *result = exp(-mean);
        return 0;
    }
    double P, Q, d;
    if (probIncompleteGamma(mean, x + 1, &P, &Q, &d)) return 1;
    *result = Q;
    return 0;
}

double probNormalUpperApprox(double q) {
    double t = sqrt(-log(q * q));
    return t - (2.30753 + 0.27061 * t) / (1 + 0.99229 * t + 0.04481 * t * t);
}

static double gammaStart(double p, double q, double a) {
    double z = probNormalUpperApprox(q);
    if (p < 0.5) z = -z;
    double v = (1 - 1 / (9 * a)) + z / sqrt(9 * a);
    double x = v > 0 ? a * v * v * v : 0;
    if (x <= 0) x = exp((log(a * p) + probLogGamma(a)) / a);
    if (!(x > 0)) x = a;
    return x;
}

// Restarts with x halved are bounded: from the largest double down to the
// smallest takes fewer than 2100 of them.
#define GAMMA_MAX_RESTARTS 2100

int32_t quantileGamma(double p, double df, double *result) {
    if (!(p >= 0) || p >= 1 || !(df > 0)) return 1;
    if (p == 0) {
        *result = 0;
        return 0;
    }
    double a = df / 2, q = p <= 0.5 ? p : 1 - p, tol = q * 1e-7;
    double x = gammaStart(p, q, a);
    for (int restart = 0; restart <= GAMMA_MAX_RESTARTS; restart++) {
        double P = 2;
        for (int counter = 0;; counter++) {
            if (fabs(p - P) <= tol) {
                *result = 2 * x;
                return 0;
            }
            if (counter > 30) return 1;
            double Q, dens;
            if (probIncompleteGamma(x, a, &P, &Q, &dens)) return 1;
            if (Q == 0 || dens == 0) {
                x = x / 2;  // start afresh from half the point
                break;
            }
            double step = (p - P) / dens;
            if (counter == 0) {
                if (a > 1 && p < 0.001 && x + step > a - 1) {
                    x = x * pow(p / P, 1 / a);
                    step = 0;
                } else if (p > 0.999 && x + step < a - 1) {
                    x = x - (1 - P) * probLog1p((P - p) / (1 - P)) / dens;
                    step = 0;
                }
            }
            x = x + step;
        }
    }
    return 1;
}

static int32_t betaFail(double *I, double *density) {
    *I = -1;
    *density = 0;
    return -1;
}

// Odd and even partial numerators of 26.5.9 with r = x/(1 - x).
static double betaOddTerm(double a, double b, int m, double r) {
    return -(a + m - 1) * (b - m) / ((a + 2 * m - 2) * (a + 2 * m - 1)) * r;
}

static double betaEvenTerm(double a, double b, int m, double r) {
    return m * (a + b + m - 1) / ((a + 2 * m - 1) * (a + 2 * m)) * r;
}

// The continued fraction 1/(1 + d1/(1 + d2/(1 + ...))), at most 69 double
// steps; the value reached is used when the test is not met.
static double betaFraction(double x, double a, double b) {
    double r = x / (1 - x);
    double A1 = 1, A0 = 1, B0 = 0, B1 = 1, f = 1, fPrev = 0;
    for (int m = 1; m <= 69; m++) {
        if (m > 1 && fabs(f - fPrev) < f * PROB_EPS) break;
        double dOdd = betaOddTerm(a, b, m, r), dEven = betaEvenTerm(a, b, m, r);
        double v = A1 * dOdd + A0, u = B0 * dOdd + B1;
        double A1n = A0 * dEven + v, B0n = B1 * dEven + u;
        fPrev = f;
        f = A1n == 0 ? PROB_BIG : B0n / A1n;
        if (A1n != 0) {
            int e;
            double mant = frexp(A1n, &e);
            if (e > 354 || e < -354) {
                A1n = mant;
                B0n = ldexp(B0n, -e);
                v = ldexp(v, -e);
                u = ldexp(u, -e);
            }
        }
        A0 = A1n;
        A1 = v;
        B1 = B0n;
        B0 = u;
    }
    return f;
}

static double betaPaulson(double x, double a, double b) {
    double w = b * x / ((1 - x) * a);
    double c1 = 0.1111111111111111 / a, c2 = 0.1111111111111111 / b, w3 = cbrt(w);
    double z = ((1 - c2) * w3 - (1 - c1)) / sqrt(c2 * w3 * w3 + c1);
    return probErf(z * 0.7071067811865476) * 0.5 + 0.5;
}

int32_t probIncompleteBeta(double x, double a, double b, double *I, double *density) {
    if (!(x >= 0) || !(x <= 1) || !(a > 0) || !(b > 0)) return betaFail(I, density);
    *density = 0;
    if (x == 0 || x == 1) {
        *I = x;
        return 0;
    }
    double ld = (a - 1) * log(x) + (b - 1) * probLog1p(-x) - probLogBeta(a, b);
    double v;
    if (ld < PROB_LOG_TINY) {
        v = x <= a / (a + b) ? 0.0 : 1.0;
    } else {
        *density = ld > PROB_LOG_HUGE ? PROB_BIG : exp(ld);
        if ((a > 5000 && b > 100) || (b > 5000 && a > 100)) {
            v = betaPaulson(x, a, b);
        } else {
            double s = a + b;
            bool swapped = a + 2 * sqrt(a * b / (s + 1)) < s * x || a + 3 < 6 * x + s * x;
            if (swapped) {
                double t = a;
                a = b;
                b = t;
                x = 1 - x;
            }
            bool small = a < 1;
            if (small) a = a + 1;
            // density times x, formed in logarithms when the density overflows
            double dx = ld > PROB_LOG_HUGE ? exp(ld + log(x)) : *density * x;
            double f = betaFraction(x, a, b);
            v = small ? ((1 - x) + x * (a + b - 1) * f / a) / (a - 1) * dx : f / a * dx;
            if (swapped) v = 1 - v;
        }
    }
    *I = clamp01(v);
    return 0;
}

static double betaStart(double p, double a, double b) {
    double y = probNormalUpperApprox(p);
    if (a <= 1 || b <= 1) {
        double x0 = a / (a + b) - y * sqrt(a * b / ((a + b) * (a + b + 1)));
        if (x0 < 1e-9) x0 = exp(log(p) / a);
        return x0;
    }
    double r = 1 / (2 * a - 1), s = 1 / (2 * b - 1), h = 2 / (r + s), w = s - r;
    double lambda = (y * y - 3) / 6;
    double W = y * sqrt(h + lambda) / h - (lambda + 0.8333 - 0.6666 / h) * w;
    return a / (a + b * exp(2 * W));
}

// Newton steps on I from x0 (a and b already exchanged for an upper p);
// the result is written for the caller's orientation.
static int32_t betaNewton(double p, double a, double b, bool lower, double x0, double *result) {
    *result = -1;
    // Newton steps on I; in a steep tail they move by about one unit of
    // ln I a pass, so passes beyond the thirtieth step on ln I instead.
    for (int n = 1; n <= 90; n++) {
        double I, dens;
        if (probIncompleteBeta(x0, a, b, &I, &dens)) return 1;
        double cand =
            dens == 0 ? (I <= p ? 1.0 : 0.0) : (n > 30 && I > 0 ? x0 - log(I / p) * I / dens : x0 - (I - p) / dens);
        if (cand >= 1) x0 = (x0 + 1) / 2;
        else if (cand <= 0) x0 = x0 / 2;
        else x0 = cand;
        if (fabs(p - I) < p * 1e-7) {
            *result = lower ? x0 : 1 - x0;
            return 0;
        }
    }
    return 1;
}

int32_t quantileBeta(double p, double a, double b, double *result) {
    if (p == 0 || p == 1) {
        *result = p;
        return 0;
    }
    bool lower = p <= 0.5;
    if (!lower) {
        double t = a;
        a = b;
        b = t;
        p = 1 - p;
    }
    return betaNewton(p, a, b, lower, betaStart(p, a, b), result);
}

double probTTwoSided(double t2, int32_t df) {
    double I, d;
    if (probIncompleteBeta(df / (df + t2), df / 2.0, 0.5, &I, &d)) return -2;
    return I;
}

double probF(double f, double df1, double df2) {
    if (!(f >= 0) || !(df2 > 0) || !(df1 > 0)) return -1;
    if (f == 0) return 1;
    double x = df2 / (df1 * f + df2);
    if (x == 0) return 0;
    double I, d;
    if (probIncompleteBeta(x, df2 / 2, df1 / 2, &I, &d)) return -2;
    return I;
}

// Newton's method on the series t - c3 t^3/6 - c5 t^5/40 = t1 near the
// median; the step limit is ours (the series converges in a few steps).
static int32_t tNearMedian(double p, double df, double *result) {
    double t1 = exp(probLogBeta(0.5, df / 2) + 0.5 * log(df)) * (p - 0.5);
    if (fabs(t1) < 1.053671212772351e-08) {
        *result = t1;
        return 0;
    }
    double r = 1 / df, c3 = 1 + r, c5 = (1 - r) * (1 + r), t = t1;
    for (int i = 0; i < 100; i++) {
        double t2 = t * t;
        double tn = t - ((1 - (c3 / 6 + t2 * c5 / 40) * t2) * t - t1) / (1 - (c3 / 2 + t2 * c5 / 8) * t2);
        bool done = !(fabs(t - tn) > fabs(tn * 1e-7));
        t = tn;
        if (done) {
            *result = t;
            return 0;
        }
    }
    return 1;
}

// Hill's approximation to the t quantile of two-sided probability P
// (Comm. ACM 13, 1970, algorithm 396) for df >= 1: a start for the Newton
// steps on the incomplete beta that is good to about six digits, where
// the beta quantile's own start needs several steps more.
static double tStartHill(double P, double n) {
    if (n == 1) return cos(P * 1.5707963267948966) / sin(P * 1.5707963267948966);
    if (n == 2) return sqrt(2 / (P * (2 - P)) - 2);
    double a = 1 / (n - 0.5), b = 48 / (a * a);
    double c = ((20700 * a / b - 98) * a - 16) * a + 96.36;
    double d = ((94.5 / (b + c) - 3) / b + 1) * sqrt(a * 1.5707963267948966) * n;
    double y = pow(d * P, 2 / n);
    if (y > 0.05 + a) {
        double x = quantileNormal(0.5 * P);
        y = x * x;
        if (n < 5) c += 0.3 * (n - 4.5) * (x + 0.6);
        c = (((0.05 * d * x - 5) * x - 7) * x - 2) * x + b + c;
        y = (((((0.4 * y + 6.3) * y + 36) * y + 94.5) / c - y - 3) / b + 1) * x;
        y = expm1(a * y * y);
    } else {
        y = ((1 / (((n + 6) / (n * y) - 0.089 * d - 0.822) * (n + 2) * 3) + 0.5 / (n + 4)) * y - 1) * (n + 1) /
                (n + 2) +
            1 / y;
    }
    return sqrt(n * y);
}

// The beta quantile of 2q for df/2 and 1/2, started from Hill's t: the
// same Newton steps and the same test as quantileBeta, fewer of them.
static int32_t tBetaQuantile(double q, double df, double *xb) {
    double P = 2 * q, a = df / 2, b = 0.5;
    bool lower = P <= 0.5;
    double t = df >= 1 ? tStartHill(P, df) : -1;
    double t2 = t * t, x0;
    if (lower) {
        x0 = df / (df + t2);
    } else {
        x0 = t2 / (df + t2);
        a = 0.5;
        b = df / 2;
        P = 1 - P;
    }
    if (!(t >= 0) || !(x0 > 0 && x0 < 1)) x0 = betaStart(P, a, b);
    return betaNewton(P, a, b, lower, x0, xb);
}

int32_t quantileT(double p, double df, double *result) {
    if (!(p > 0) || !(p < 1) || !(df > 0)) return 1;
    *result = 0;
    if (fabs(p - 0.5) >= 0.001 || df < 1) {
        double q = p <= 0.5 ? p : 1 - p, xb;
        if (tBetaQuantile(q, df, &xb)) return 1;
        double t = sqrt((1 - xb) * df / xb);
        *result = p <= 0.5 ? -t : t;
        return 0;
    }
    return tNearMedian(p, df, result);
}

double quantileFUpper(double p, double df1, double df2) {
    if (!(df2 > 0) || !(df1 > 0) || !(p > 0) || !(p <= 1)) return -1;
    double xb;
    if (quantileBeta(p, df2 / 2, df1 / 2, &xb)) return -1;
    if (xb == 0) return PROB_BIG;
    return (1 - xb) * df2 / (df1 * xb);
}

int32_t quantileF(double p, double df1, double df2, double *result) {
    *result = quantileFUpper(1 - p, df1, df2);
    return *result < 0 ? 1 : 0;
}

static const double tCritTable[3][8] = {
    {6.3138, 2.92, 2.3534, 1.6449, 3.5283, 0.85602, 1.2209, -1.5162},
    {12.706, 4.3027, 3.1825, 1.96, 0.60033, 0.9591, -0.90259, 0.11588},
    {63.657, 9.9248, 5.8409, 2.5758, -0.82847, 1.8745, -2.2311, 1.5631},
};

double quantileTCritical(int32_t kind, int32_t df) {
    if (df < 1 || kind < 1 || kind > 3) return 0;
    const double *c = tCritTable[kind - 1];
    if (df <= 3) return c[df - 1];
    double n = df;
    return (c[3] * n + c[4] + c[5] / n) / (n + c[6] + c[7] / n);
}

// Normal, t and F probabilities and quantiles: time a call, with the ratio
// to R's standalone math library measured in the same run on the same
// arguments.
#include <math.h>
#include <stdio.h>
#include <time.h>

#define MATHLIB_STANDALONE
#include <Rmath.h>

#include "numeric/distcentral.h"
#include "numeric/normal.h"

static const int N = 10000000;
static volatile double sink;

static double seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

typedef double (*Fn)(int i);

static double timeIt(Fn f, int n) {
    double s = 0, t0 = seconds();
    for (int i = 0; i < n; i++) s += f(i);
    sink = s;
    return (seconds() - t0) / n * 1e9;
}

// Arguments cycle through a spread of values without calling rand().
static double arg(int i, double lo, double hi) { return lo + (hi - lo) * ((i * 2654435761u) % 1000003u) / 1000003.0; }
static double prob(int i) { return arg(i, 1e-6, 1 - 1e-6); }

static double ourNormal(int i) { return probNormal(arg(i, -8, 8)); }
static double rNormal(int i) { return pnorm(arg(i, -8, 8), 0, 1, 1, 0); }
static double ourNormalQ(int i) { return quantileNormal(prob(i)); }
static double rNormalQ(int i) { return qnorm(prob(i), 0, 1, 1, 0); }
static double ourT(int i) {
    double t = arg(i, -6, 6);
    return probTTwoSided(t * t, 1 + i % 40);
}
static double rT(int i) {
    double t = arg(i, -6, 6);
    return 2 * pt(-fabs(t), 1 + i % 40, 1, 0);
}
static double ourTQ(int i) {
    double t;
    quantileT(prob(i), 1 + i % 40, &t);
    return t;
}
static double rTQ(int i) { return qt(prob(i), 1 + i % 40, 1, 0); }
static double ourF(int i) { return probF(arg(i, 0, 8), 1 + i % 7, 2 + i % 50); }
static double rF(int i) { return pf(arg(i, 0, 8), 1 + i % 7, 2 + i % 50, 0, 0); }
static double ourFQ(int i) {
    double f;
    quantileF(prob(i), 1 + i % 7, 2 + i % 50, &f);
    return f;
}
static double rFQ(int i) { return qf(prob(i), 1 + i % 7, 2 + i % 50, 1, 0); }

int main(void) {
    struct {
        const char *name;
        Fn ours, theirs;
        int n;
    } jobs[] = {
        {"normal probability", ourNormal, rNormal, N},
        {"normal quantile", ourNormalQ, rNormalQ, N},
        {"t probability", ourT, rT, N},
        {"t quantile", ourTQ, rTQ, N},
        {"F probability", ourF, rF, N},
        {"F quantile", ourFQ, rFQ, N},
    };
    printf("%-20s %12s %12s %8s\n", "function", "ns/call", "Rmath ns", "ratio");
    // Rounds of each in turn, the best round of each kept: on a shared
    // machine a slow moment then falls on both alike or on neither.
    for (auto &j : jobs) {
        double a = 1e30, b = 1e30;
        for (int r = 0; r < 10; r++) {
            a = fmin(a, timeIt(j.ours, j.n / 10));
            b = fmin(b, timeIt(j.theirs, j.n / 10));
        }
        printf("%-20s %12.1f %12.1f %8.2f\n", j.name, a, b, a / b);
    }
    return 0;
}

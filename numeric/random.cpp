// Uniforms from x' = 397204094 x mod (2^31 - 1), the product formed exactly
// from 16-bit halves; the other distributions by inversion, Box-Muller,
// rejection (Cheng's GB for gamma shapes above 1, a break-point mixture
// below) and searches from the mode, with per-parameter set-up cached.
#include "numeric/random.h"

#include <math.h>

#include "numeric/probcommon.h"

// Draws random numbers from several distributions, all built on probRandUniform, which advances
// the caller's seed. The sequence therefore depends on the order and number of draws, and
// rejection loops use a varying number of them. The binomial, gamma and Poisson generators keep
// their set-up in a caller's cache and rebuild it when a parameter changes, so valid must be zero
// before a cache is first used.
#define RAND_MODULUS 0x7FFFFFFFu
#define TWO_PI 6.283185307179586

// A seed from 1 to 2^31 - 2 stays in that range, so the result lies strictly between 0 and 1 and
// its logarithm is finite. A seed of 0 would stay 0. Seed 1 becomes 397204094 and gives about
// 0.18496.
double probRandUniform(int32_t *seed) {
    uint32_t x = (uint32_t)*seed, hi = x >> 16, lo = x & 0xFFFFu;
    const uint32_t ah = 6060, al = 55934;  // 397204094 = 6060 * 65536 + 55934
    // With hi below 32768, mid is at most 2229931478 and cannot overflow 32 bits.
    uint32_t ll = lo * al, mid = hi * al + lo * ah, hh = hi * ah;
    uint32_t L = ll + (mid << 16);
    // L < ll detects the carry out of the low word.
    uint32_t H = hh + (mid >> 16) + (L < ll ? 1u : 0u);
    // Since 2^31 leaves remainder 1, the bits above the low 31 are simply added to them; the sum
    // needs at most one subtraction of the modulus.
    uint32_t s = (L & 0x7FFFFFFFu) + 2 * H + (L >> 31);
    if (s & 0x80000000u) s -= RAND_MODULUS;
    *seed = (int32_t)s;
    return s / 2147483647.0;
}

double probRandExponential(int32_t *seed) { return -log(probRandUniform(seed)); }

double probRandNormal(int32_t *seed) {
    double u1 = probRandUniform(seed), u2 = probRandUniform(seed);
    return sqrt(-2 * log(u1)) * cos(TWO_PI * u2);
}

// A uniform is never exactly 0.5 (the modulus is odd), so b is never 0.
double probRandCauchy(int32_t *seed) {
    double a, b;
    // Redrawing points outside the circle of radius 0.5 makes the angle uniform, and the ratio of
    // the coordinates is then Cauchy.
    do {
        a = probRandUniform(seed) - 0.5;
        b = probRandUniform(seed) - 0.5;
    } while (a * a + b * b > 0.25);
    return a / b;
}

static void binomialSetUp(int32_t n, double p, ProbBinomialCache *c) {
    c->valid = 1;
    c->p = p;
    c->n = n;
    c->mean = n * p;
    c->sd = sqrt((1 - p) * n * p);
    // Inversion works with the smaller of p and 1 - p, and the draw is turned back to n - x at the
    // end.
    double pp = p < 1 - p ? p : 1 - p, q = 1 - pp, p0 = 1;
    for (int32_t i = 0; i < n; i++) p0 *= q;
    c->p0 = p0;
    c->ratio = pp / q;
    c->t = (n + 1) * c->ratio;
}

double probRandBinomial(int32_t *seed, int32_t n, double p, ProbBinomialCache *cache) {
    if (!cache->valid || cache->p != p || cache->n != n) binomialSetUp(n, p, cache);
    // Below 51 trials the starting probability is at least 2^-50, still above PROB_EPS, so the
    // search loop is not cut off at its first test.
    if (n < 51 || n * p <= 5) {
        double x = 0, F = cache->p0, f = cache->p0, u = probRandUniform(seed);
        while (F < u && F <= 0.9999999999999999 && f >= PROB_EPS) {
            x = x + 1;
            // For n = 4 and p = 0.5, t is 5 and ratio is 1, so f goes from 0.0625 to 0.25 at x =
            // 1.
            f = (cache->t / x - cache->ratio) * f;
            F = F + f;
        }
        return p > 0.5 ? n - x : x;
    }
    double x;
    do {
        x = floor(probRandNormal(seed) * cache->sd + cache->mean + 0.5);
    } while (x < 0 || x > n);
    return x;
}

// p = 0 never succeeds: the missing value instead of a division by ln 1.
double probRandGeometric(int32_t *seed, double p) {
    if (!(p > 0)) return numMissingValue();
    if (3 * p >= 1) {
        for (int i = 1; i <= 299; i++)
            if (probRandUniform(seed) <= p) return i;
    }
    // For p = 0.1 and a uniform of 0.5 the quotient is about 6.58, giving 7 trials.
    return ceil(log(probRandUniform(seed)) / log(1 - p));
}

// Counts all trials up to the r-th success, successes included.
double probRandNegBinomial(int32_t *seed, double p, int32_t r) {
    double s = 0;
    for (int32_t i = 0; i < r; i++) s += probRandGeometric(seed, p);
    return s;
}

// Fills one of two groups of constants, for shapes up to 1 or above, matching the branch
// probRandGamma takes.
static void gammaSetUp(double a, ProbGammaCache *c) {
    c->valid = 1;
    c->a = a;
    c->whole = (int32_t)floor(a);
    c->f = a - c->whole;
    if (a <= 1) {
        c->fInverse = c->f != 0 ? 1 / c->f : 0;
        c->fLess1 = c->f - 1;
        c->threshold = 0.5 / (c->f * 0.606530659712633 + 0.5);
    } else {
        c->A = 1 / sqrt(2 * a - 1);
        c->B = a - log(4.0);
        c->C = 1 / c->A + a;
    }
}

static double gammaCheng(int32_t *seed, const ProbGammaCache *c) {
    for (;;) {
        double u1 = probRandUniform(seed), u2 = probRandUniform(seed);
        double v = c->A * log(u1 / (1 - u1)), x = c->a * exp(v);
        if (c->B + c->C * v - x >= log(u1 * u1 * u2)) return x;
    }
}

static double gammaFraction(int32_t *seed, const ProbGammaCache *c) {
    if (c->f == 0) return 0;
    for (;;) {
        double u1 = probRandUniform(seed), u2 = probRandUniform(seed), g, bound;
        // The pieces meet at 0.5, a power law below and an exponential tail above; threshold is
        // the share of the lower one, about 0.62 for f = 0.5.
        if (u1 <= c->threshold) {
            g = 0.5 * pow(u2, c->fInverse);
            bound = exp(-g);
        } else {
            g = 0.5 - log(u2);
            bound = pow(g / 0.5, c->fLess1);
        }
        if (probRandUniform(seed) <= bound) return g;
    }
}

double probRandGamma(int32_t *seed, double a, ProbGammaCache *cache) {
    if (!cache->valid || cache->a != a) gammaSetUp(a, cache);
    if (a > 1) return gammaCheng(seed, cache);
    double g = gammaFraction(seed, cache), prod = 1;
    for (int32_t i = 0; i < cache->whole; i++) prod *= probRandUniform(seed);
    // At shape 1 the fraction is 0 and the single uniform yields an exponential draw.
    return g - log(prod);
}

static void poissonSetUp(double mu, ProbPoissonCache *c) {
    c->valid = 1;
    c->mu = mu;
    c->cap = 0.9999999999999999;
    if (mu >= 85) {
        c->method = 2;
        return;
    }
    double m = floor(mu), eM = exp(-m);
    c->m = m;
    c->expMMinusMu = exp(m - mu);
    c->expMinusMu = c->expMMinusMu * eM;
    // Method 1 splits the mean into independent Poisson parts: 7.3 becomes a draw of mean 7 from
    // its mode plus one of mean 0.3. Method 0 inverts from zero directly.
    c->method = (mu <= m || mu >= 7) ? 1 : 0;
    double pm = eM, Fm = eM;
    for (int32_t i = 1; i <= (int32_t)m; i++) {
        pm = pm * m / i;
        Fm = Fm + pm;
    }
    c->pm = pm;
    c->Fm = Fm;
}

// Inversion from 0 with start probability f0 and mean lambda.
static double poissonInvert(int32_t *seed, double f0, double lambda, double cap) {
    double x = 0, F = f0, f = f0, u = probRandUniform(seed);
    // The last two conditions end the search when rounding keeps F from reaching u.
    while (F < u && F <= cap && f >= PROB_EPS) {
        x = x + 1;
        f = f * lambda / x;
        F = F + f;
    }
    return x;
}

static double poissonFromMode(int32_t *seed, const ProbPoissonCache *c) {
    double m = c->m, x = m, f = c->pm, F = c->Fm, u = probRandUniform(seed);
    if (u > F) {
        do {
            x = x + 1;
            f = f * m / x;
            F = F + f;
        } while (!(u <= F || F >= c->cap || f <= PROB_EPS));
        return x;
    }
    for (;;) {
        // Removing f leaves the probability of values below x; once that is less than u, x is the
        // answer.
        F = F - f;
        if (F < u || x == 0) return x;
        f = f * x / m;
        x = x - 1;
        if (x == 0) return x;
    }
}

double probRandPoisson(int32_t *seed, double mu, ProbPoissonCache *cache) {
    if (!cache->valid || cache->mu != mu) poissonSetUp(mu, cache);
    if (cache->method == 2) {
        double u1 = probRandUniform(seed), u2 = probRandUniform(seed);
        double x = floor(sqrt(-2 * log(u1) * mu) * cos(TWO_PI * u2) + mu + 0.5);
        return x < 0 ? 0 : x;
    }
    if (cache->method == 0) return poissonInvert(seed, cache->expMinusMu, mu, cache->cap);
    double x = poissonFromMode(seed, cache);
    if (mu > cache->m) x += poissonInvert(seed, cache->expMMinusMu, mu - cache->m, cache->cap);
    return x;
}

double probRandTriangular(int32_t *seed, double c) {
    double u = probRandUniform(seed);
    // c is the mode on [0, 1]: with c = 0.25, u = 0.16 gives 0.2.
    return u <= c ? sqrt(u * c) : 1 - sqrt((1 - u) * (1 - c));
}

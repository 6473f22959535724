// In-place mixed-radix complex Fourier transform along one dimension of a
// multidimensional array, for lengths whose prime factors are at most 23.
// The factors are taken as square factors, mirrored around the square-free
// ones, so the digit reversal that ends the transform is mostly swaps.
#include <cmath>

#include "analyses/bivariate/ybx/ybx.h"

// Transforms each line of one dimension in place, one stage per factor, and then puts the results
// in natural order. fftMixedRadix checks the arguments, gets the factors from fftFactorize and
// calls oneTransform for each line; denFft2 and denFft2Inverse run it over both dimensions of a
// grid. No step divides by the length, so a forward and an inverse pass together return the input
// times m1 * m2.
enum : int32_t { fftMaxFactor = 23, fftMaxSquareFree = 209, fftMaxFactors = 32 };

// The factor list of n; its length, or 0 when n cannot be done within the limits.
int32_t fftFactorize(int32_t n, int32_t *nfac) {
    // For 360 the squares give 3 and 2 and leave 10, which gives 2 and 5; mirroring the squares
    // makes 3, 2, 2, 5, 2, 3.
    if (n < 2) return 0;
    int32_t m = 0, k = n;
    while (k % 16 == 0) nfac[m++] = 4, k /= 16;
    for (int32_t j = 3; j * j <= k; j += 2)
        while (k % (j * j) == 0) nfac[m++] = j, k /= j * j;
    if (k >= 4 && k % 4 == 0) nfac[m++] = 2, k /= 4;
    int32_t squares = m, product = k;
    if (k > 1) {
        if (k % 2 == 0) nfac[m++] = 2, k /= 2;
        for (int32_t j = 3; j * j <= k; j += 2)
            if (k % j == 0) nfac[m++] = j, k /= j;
        if (k > 1) nfac[m++] = k;
    }
    for (int32_t i = 0; i < m; i++)
        if (nfac[i] > fftMaxFactor) return 0;
    // The square-free part is limited as a whole: 210 = 2 * 3 * 5 * 7 is refused although each
    // prime is small.
    if (product > fftMaxSquareFree || m + squares > fftMaxFactors) return 0;
    for (int32_t i = squares - 1; i >= 0; i--) nfac[m++] = nfac[i];
    return m;
}

// Where the value at position pos belongs once every stage has run.
static int32_t digitTarget(int32_t pos, const int32_t *nfac, int32_t nf, int32_t n) {
    // Reads the digits of pos from the most significant down and writes them from the least
    // significant up. With factors 2, 3 and n 6, position 4 has digits 1, 1 and goes to 1 + 1 * 2
    // = 3.
    int32_t k = 0, place = 1, rest = n;
    for (int32_t i = 0; i < nf; i++) {
        rest /= nfac[i];
        k += (pos / rest) % nfac[i] * place;
        place *= nfac[i];
    }
    return k;
}

static void oneTransform(double *re, double *im, int32_t base, int32_t step, int32_t n, const int32_t *nfac,
                         int32_t nf, double sign) {
    const double twoPi = 6.283185307179586;
    double zr[fftMaxFactor], zi[fftMaxFactor], cr[fftMaxFactor], ci[fftMaxFactor];
    int32_t span = n;
    for (int32_t s = 0; s < nf; s++) {
        int32_t f = nfac[s], m = span / f;
        for (int32_t r = 0; r < f; r++) cr[r] = std::cos(twoPi * r / f), ci[r] = sign * std::sin(twoPi * r / f);
        for (int32_t b0 = 0; b0 < n; b0 += span)
            for (int32_t j = 0; j < m; j++) {
                // The f inputs are copied out first because the outputs overwrite the same places.
                for (int32_t q = 0; q < f; q++) {
                    int32_t at = base + (b0 + j + q * m) * step;
                    zr[q] = re[at], zi[q] = im[at];
                }
                for (int32_t p = 0; p < f; p++) {
                    double yr = 0, yi = 0;
                    // e follows p * q modulo f, so the cosine table needs only f entries.
                    for (int32_t q = 0, e = 0; q < f; q++, e = (e + p) % f) {
                        yr += zr[q] * cr[e] - zi[q] * ci[e];
                        yi += zr[q] * ci[e] + zi[q] * cr[e];
                    }
                    int32_t pj = int32_t(int64_t(p) * j % span);
                    // A zero angle means multiplying by 1, so the turn is skipped.
                    if (pj) {
                        double a = twoPi * pj / span, wr = std::cos(a), wi = sign * std::sin(a);
                        double t = yr * wr - yi * wi;
                        yi = yr * wi + yi * wr, yr = t;
                    }
                    int32_t at = base + (b0 + j + p * m) * step;
                    re[at] = yr, im[at] = yi;
                }
            }
        span = m;
    }
    // Digit reversal by cycles; a cycle is moved from its smallest position.
    for (int32_t i = 0; i < n; i++) {
        int32_t j = digitTarget(i, nfac, nf, n);
        if (j == i) continue;
        bool leader = true;
        // Meeting a position below i means this cycle was already moved from there; moving it
        // again would scramble it.
        for (; j != i; j = digitTarget(j, nfac, nf, n))
            if (j < i) {
                leader = false;
                break;
            }
        if (!leader) continue;
        double vr = re[base + i * step], vi = im[base + i * step];
        int32_t cur = i;
        do {
            cur = digitTarget(cur, nfac, nf, n);
            int32_t at = base + cur * step;
            double tr = re[at], ti = im[at];
            re[at] = vr, im[at] = vi, vr = tr, vi = ti;
        } while (cur != i);
    }
}

// The sign of isn gives the direction of the exponent and its size the stride between values.
// Returns 1 before touching the arrays if the arguments do not divide evenly or n cannot be
// factored.
int32_t fftMixedRadix(double *re, double *im, int32_t ntot, int32_t n, int32_t nspan, int32_t isn) {
    int32_t nfac[fftMaxFactors];
    if (!re || !im || isn == 0 || n < 2 || nspan < n || nspan % n || ntot < nspan || ntot % nspan) return 1;
    int32_t nf = fftFactorize(n, nfac);
    if (!nf) return 1;
    int32_t inc = isn < 0 ? -isn : isn, step = nspan / n * inc;
    double sign = isn < 0 ? -1 : 1;
    for (int32_t block = 0; block < ntot; block += nspan)
        for (int32_t o = 0; o < nspan / n; o++) oneTransform(re, im, (block + o) * inc, step, n, nfac, nf, sign);
    return 0;
}

// For a 4 by 6 grid the first pass does six adjacent runs of 4, the second four runs of 6 with
// stride 4. If m2 is refused, the first pass has already changed the arrays.
int32_t denFft2(int32_t m1, int32_t m2, double *re, double *im) {
    int32_t r = fftMixedRadix(re, im, m1 * m2, m1, m1, 1);
    return r ? r : fftMixedRadix(re, im, m1 * m2, m2, m1 * m2, 1);
}

int32_t denFft2Inverse(int32_t m1, int32_t m2, double *re, double *im) {
    int32_t r = fftMixedRadix(re, im, m1 * m2, m1, m1, -1);
    return r ? r : fftMixedRadix(re, im, m1 * m2, m2, m1 * m2, -1);
}

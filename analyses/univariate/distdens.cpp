// The kernel density curve over a continuous column's histogram: the data
// are binned linearly onto a grid of 64 points and transformed once by a
// real FFT; each bandwidth the slider asks for costs one multiplication by
// the Gaussian kernel's transform and one inverse FFT of 64 points.
//
// The real FFT packs the spectrum of M real samples into M doubles (mean
// term, real parts of frequencies 1 to M/2, imaginary parts of 1 to
// M/2 - 1). It runs a complex FFT of M/2 points over the even samples as
// real parts and the odd ones as imaginary parts, and splits the result.
// Twiddle factors come from a rotation recurrence, renormalised at every
// step, so no butterfly calls sine or cosine.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "analyses/univariate/dist.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/colvec.h"
#include "table/smdata.h"

static const double kPi = 3.14159265358979323846;

static bool powerOfTwo(int32_t M) { return M > 0 && (M & (M - 1)) == 0; }

static int32_t log2Of(int32_t M) {
    int32_t m = 0;
    while ((1 << m) < M) m++;
    return m;
}

// w <- w e^(i theta), with sin(theta) and -2 sin^2(theta/2) given.
static void rotate(double *wr, double *wi, double s, double c1) {
    double r = *wr + *wr * c1 - *wi * s, i = *wi + *wi * c1 + *wr * s;
    double g = 1.5 - (r * r + i * i) / 2;
    *wr = r * g, *wi = i * g;
}

void rfftBitReverse(double *a, int32_t n, int32_t bits) {
    if (bits < 1) return;
    int32_t pow2[31];
    for (int32_t b = 0; b < bits; b++) pow2[b] = 1 << b;
    // j runs through the bit-reversed counterparts of i: adding 1 to i
    // carries from the top bit of j downwards.
    int32_t j = 0;
    for (int32_t i = 0; i < n; i++) {
        if (i < j) {
            double t = a[i];
            a[i] = a[j], a[j] = t;
        }
        int32_t b = bits - 1;
        while (b >= 0 && (j & pow2[b])) j -= pow2[b], b--;
        if (b >= 0) j += pow2[b];
    }
}

// Radix-4 decimation in frequency; the middle two outputs of each butterfly
// change places so that the whole output comes out bit-reversed, as a
// final radix-2 pass leaves it when log2 n is odd.
void cfftRadix4(double *re, double *im, int32_t n, int32_t direction) {
    if (n < 2) return;
    if (direction < 0)
        for (int32_t k = 0; k < n; k++) im[k] = -im[k];
    int32_t L = n;
    for (; L >= 4; L /= 4) {
        int32_t q = L / 4;
        double theta = -2 * kPi / L, s = std::sin(theta), h = std::sin(theta / 2), c1 = -2 * h * h;
        double wr = 1, wi = 0;
        for (int32_t j = 0; j < q; j++) {
            double w1r = wr, w1i = wi;
            double w2r = w1r * w1r - w1i * w1i, w2i = 2 * w1r * w1i;
            double w3r = w2r * w1r - w2i * w1i, w3i = w2r * w1i + w2i * w1r;
            for (int32_t b = j; b < n; b += L) {
                int32_t i1 = b + q, i2 = b + 2 * q, i3 = b + 3 * q;
                double b0r = re[b] + re[i2], b0i = im[b] + im[i2];
                double b1r = re[b] - re[i2], b1i = im[b] - im[i2];
                double b2r = re[i1] + re[i3], b2i = im[i1] + im[i3];
                double b3r = im[i1] - im[i3], b3i = re[i3] - re[i1];  // -i (a1 - a3)
                double y0r = b0r + b2r, y0i = b0i + b2i;
                double y2r = b0r - b2r, y2i = b0i - b2i;
                double y1r = b1r + b3r, y1i = b1i + b3i;
                double y3r = b1r - b3r, y3i = b1i - b3i;
                re[b] = y0r, im[b] = y0i;
                re[i1] = y2r * w2r - y2i * w2i, im[i1] = y2r * w2i + y2i * w2r;
                re[i2] = y1r * w1r - y1i * w1i, im[i2] = y1r * w1i + y1i * w1r;
                re[i3] = y3r * w3r - y3i * w3i, im[i3] = y3r * w3i + y3i * w3r;
            }
            rotate(&wr, &wi, s, c1);
        }
    }
    if (L == 2)
        for (int32_t b = 0; b < n; b += 2) {
            double r = re[b + 1], i = im[b + 1];
            re[b + 1] = re[b] - r, im[b + 1] = im[b] - i;
            re[b] += r, im[b] += i;
        }
    if (direction < 0) {
        for (int32_t k = 0; k < n; k++) im[k] = -im[k];
    } else {
        double f = 1.0 / n;
        for (int32_t k = 0; k < n; k++) re[k] *= f, im[k] *= f;
    }
}

void rfftForward(double *a, int32_t M, int32_t m) {
    if (M < 4) return;
    int32_t n = M / 2;
    double *re = a, *im = a + n;
    rfftBitReverse(a, M, m);
    rfftBitReverse(re, n, m - 1);
    rfftBitReverse(im, n, m - 1);
    cfftRadix4(re, im, n, 1);
    rfftBitReverse(re, n, m - 1);
    rfftBitReverse(im, n, m - 1);
    double z0r = re[0], z0i = im[0];
    a[0] = (z0r + z0i) / 2;
    a[n] = (z0r - z0i) / 2;
    a[n / 2] *= 0.5;
    a[n + n / 2] *= -0.5;
    // X[k] = (Z[k] + conj Z[n-k])/4 - i w (Z[k] - conj Z[n-k])/4, w = e^(-i pi k/n);
    // X[n-k] the same with the roles exchanged and -conj w.
    double theta = -kPi / n, s = std::sin(theta), h = std::sin(theta / 2), c1 = -2 * h * h;
    double wr = 1, wi = 0;
    for (int32_t k = 1; k < n / 2; k++) {
        rotate(&wr, &wi, s, c1);
        double ar = re[k], ai = im[k], br = re[n - k], bi = im[n - k];
        double er = ar + br, ei = ai - bi;  // Z[k] + conj Z[n-k]
        double dr = ar - br, di = ai + bi;  // Z[k] - conj Z[n-k]
        // -i w d
        double tr = wr * di + wi * dr, ti = -(wr * dr - wi * di);
        double xkr = (er + tr) / 4, xki = (ei + ti) / 4;
        // For n-k: e' = conj(e), d' = -conj(d), w' = -conj(w).
        double vr = -wr, vi = wi;
        double d2r = -dr, d2i = di;
        double t2r = vr * d2i + vi * d2r, t2i = -(vr * d2r - vi * d2i);
        double xmr = (er + t2r) / 4, xmi = (-ei + t2i) / 4;
        re[k] = xkr, im[k] = xki;
        re[n - k] = xmr, im[n - k] = xmi;
    }
}

void rfftInverse(double *a, int32_t M, int32_t m) {
    if (M < 4) return;
    int32_t n = M / 2;
    double *re = a, *im = a + n;
    double y0 = a[0], yn = a[n];
    re[0] = y0 + yn, im[0] = y0 - yn;
    re[n / 2] *= 2;
    im[n / 2] *= -2;
    // Z[k] = (Y[k] + conj Y[n-k]) + i conj(w) (Y[k] - conj Y[n-k]).
    double theta = -kPi / n, s = std::sin(theta), h = std::sin(theta / 2), c1 = -2 * h * h;
    double wr = 1, wi = 0;
    for (int32_t k = 1; k < n / 2; k++) {
        rotate(&wr, &wi, s, c1);
        double ar = re[k], ai = im[k], br = re[n - k], bi = im[n - k];
        double er = ar + br, ei = ai - bi, dr = ar - br, di = ai + bi;
        // i conj(w) d
        double pr = wr * dr + wi * di, pi = wr * di - wi * dr;
        double zkr = er - pi, zki = ei + pr;
        // For n-k: e' = conj(e), d' = -conj(d), w' = -conj(w) so i conj(w') d' = i (-w)(-conj d) = i w conj(d).
        double qr = wr * dr + wi * di, qi = wi * dr - wr * di;  // w conj(d)
        double zmr = er - qi, zmi = -ei + qr;
        re[k] = zkr, im[k] = zki;
        re[n - k] = zmr, im[n - k] = zmi;
    }
    cfftRadix4(re, im, n, -1);
    rfftBitReverse(a, M, m);
}

int32_t kdeBinFft(const double *x, const double *multipliers, const double *freqs, int32_t n, double lo, double hi,
                  double *grid, double *bins, int32_t M) {
    if (!powerOfTwo(M)) return 1;
    double delta = (hi - lo) / M;
    if (grid) {
        double g = lo;
        for (int32_t k = 0; k < M; k++, g += delta) grid[k] = g;
    }
    std::memset(bins, 0, sizeof(double) * size_t(M));
    double W = n;
    if (freqs) {
        W = 0;
        for (int32_t i = 0; i < n; i++) W += freqs[i];
    }
    if (!(delta > 0) || !(W > 0)) return 0;
    for (int32_t i = 0; i < n; i++) {
        double t = (x[i] - lo) / delta;
        if (!(t >= 0) || t >= M - 1) continue;  // below the grid, beyond its last cell, or not a number
        int32_t j = int32_t(t);
        double f = t - std::floor(t), w = (freqs ? freqs[i] : 1) * (multipliers ? multipliers[i] : 1);
        bins[j] += w * (1 - f);
        bins[j + 1] += w * f;
    }
    double scale = 1 / (delta * W);
    for (int32_t k = 0; k < M; k++) bins[k] *= scale;
    rfftForward(bins, M, log2Of(M));
    return 0;
}

static int32_t signOf(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Ripples of the inverse transform around zero are set to 0, keeping each
// run of one sign whole.
static void cleanDensity(double *y, int32_t M) {
    int32_t run = 0;
    for (int32_t i = 0; i < M; i++) {
        int32_t s = signOf(y[i]);
        if (run != 0) {
            if (s == 0) run = 0;
            else if (i + 1 < M && s == -signOf(y[i + 1]) && s == -run) y[i] = 0, run = 0;
            continue;
        }
        if (i == M - 1) {
            y[i] = 0;
            continue;
        }
        bool keep = s == signOf(y[i + 1]) && (i == M - 2 || s == signOf(y[i + 2]));
        if (keep) run = s;
        else y[i] = 0;
    }
}

int32_t kdeSmooth(double h, double lo, double hi, const double *transform, double *out, int32_t M) {
    if (!powerOfTwo(M) || M < 4) return 1;
    std::memset(out, 0, sizeof(double) * size_t(M));
    out[0] = transform[0];
    double R = hi - lo, c = h * kPi / R;
    int32_t L = M / 2 - 1;
    if (c > 0) {
        double cut = std::floor(std::sqrt(709.7827129 / (2 * c * c)));
        if (cut < L) L = int32_t(cut);
    }
    for (int32_t k = 1; k <= L; k++) {
        double f = std::exp(-2 * c * c * double(k) * k);
        out[k] = transform[k] * f;
        out[M / 2 + k] = transform[M / 2 + k] * f;
    }
    double half = M / 2;
    out[M / 2] = transform[M / 2] * std::exp(-2 * c * c * half * half);
    rfftInverse(out, M, log2Of(M));
    cleanDensity(out, M);
    return 0;
}

// ---- the curve in the report ------------------------------------------------------

static double densityWidth(DistColumn *c) {
    const HistRecord &h = c->hist;
    double M = c->sv.axis.nbin, tick = c->sv.axis.tick;
    double H = c->N > 0 && M > 0 ? double(h.nFine) * h.maxFine / double(c->N) / M : 0;
    return tick > 0 && H > 0 ? H / tick : 1;
}

static void setScale(DistDensity *b) {
    axisInit(&b->scale);
    double w = densityWidth(b->column);
    b->scale.orig = 0, b->scale.width = w, b->scale.nbin = 1, b->scale.tick = w, b->scale.major = w;
}

static void densityInvalProc(intptr_t block, int32_t) { distDensityInval(reinterpret_cast<DistDensity *>(block)); }
static void densitySliderProc(intptr_t block, int32_t) { distDensitySlider(reinterpret_cast<DistDensity *>(block)); }

// The values the estimate uses: present values with a positive frequency,
// packed to the front of the column's own copy. Row states do not enter.
static int32_t keptValues(DistColumn *c, double **x, double **f) {
    *x = nullptr, *f = nullptr;
    vecFromColumn(c->sv.table, c->sv.column, x);
    if (!*x) return -1;
    int32_t rows = smdGetRowCount(c->sv.table);
    const int32_t *freq = c->doc ? c->doc->freq : nullptr;
    if (freq) {
        *f = MEMNewDoubles(rows > 0 ? rows : 1, PSTR("freqVec"));
        if (!*f) {
            MEMFree(x);
            return -1;
        }
    }
    double *values = *x;
    int32_t n = 0;
    for (int32_t i = 0; i < rows; i++) {
        if (numIsMissing(values[i]) || (freq && freq[i] <= 0)) continue;
        values[n] = values[i];
        if (freq) (*f)[n] = freq[i];
        n++;
    }
    return n;
}

static void addNodes(DistDoc *doc, DistColumn *c, DistDensity *b) {
    uint8_t *on = &doc->prefs[distByteDensity];
    if (c->frameV)
        dspAppendChild(c->frameV,
                       dspNewIfNode(on, dspNewLineLeaf(64, b->density, b->grid, &b->scale, &c->sv.axis, 517)));
    if (c->frameH)
        dspAppendChild(c->frameH,
                       dspNewIfNode(on, dspNewLineLeaf(64, b->grid, b->density, &c->sv.axis, &b->scale, 517)));
    b->bandLeaf = dspNewNumvLeaf(1, &b->h, 8, 99, dspStrListItem(2, 95), 0);
    DspNode *slider = dspNewSliderLeaf(1, &b->s, &b->sMin, &b->sMax, (intptr_t)b, densitySliderProc, densityInvalProc);
    DspNode *part = dspNewIfNode(on, dspNewBorderRect(4, 2, 2, 2, 0, dspNewHTab(b->bandLeaf, slider)));
    if (c->textList) dspPrependChild(c->textList, part);
}

int32_t distDensityColumn(DistDoc *doc, DistColumn *c) {
    if (utilCleanupFind(c->blocks, kitFourCC("vxnd"))) return 0;
    DistDensity *b =
        (DistDensity *)utilCleanupAdd((int32_t)sizeof(DistDensity), kitFourCC("vxnd"), &c->blocks, nullptr);
    if (!b) return 1;
    b->column = c;
    setScale(b);
    double *x = nullptr, *f = nullptr;
    int32_t n = keptValues(c, &x, &f);
    if (n < 0) return 1;
    const AxisRecord &ax = c->sv.axis;
    double sd = c->moments.stdDev;
    b->floor = ax.width / 1000, b->span = ax.width / 4;
    b->h = !numIsMissing(sd) && n > 0 ? 0.9 * sd * std::pow(double(n), -0.2) : 0;
    // No spread: the narrowest bandwidth the slider offers.
    if (!(b->h > b->floor)) b->h = b->floor;
    b->lo = ax.orig - 3 * b->h;
    b->hi = ax.orig + ax.width * 64 / 63 + 3 * b->h;
    b->s = b->span > 0 ? std::sqrt((b->h - b->floor) / b->span) : 0;
    if (!(b->s >= 0)) b->s = 0;
    if (b->s > 1) b->s = 1;
    b->sMin = 0, b->sMax = 1;
    int32_t rc = kdeBinFft(x, nullptr, f, n, b->lo, b->hi, b->grid, b->transform, 64);
    MEMFree(&x);
    MEMFree(&f);
    if (rc == 0) {
        kdeSmooth(b->h, b->lo, b->hi, b->transform, b->density, 64);
        addNodes(doc, c, b);
    }
    docInval(&doc->doc);
    return rc;
}

void distDensityAll(DistDoc *doc) {
    for (int32_t i = 0; i < doc->nColumns; i++) {
        DistColumn *c = &doc->columns[i];
        if (c->sv.modelType == 0 && c->index) distDensityColumn(doc, c);
    }
    docRelayout(&doc->doc, nullptr);
}

void distDensitySlider(DistDensity *b) {
    b->moved = 1;
    b->h = b->s * b->s * b->span + b->floor;
    kdeSmooth(b->h, b->lo, b->hi, b->transform, b->density, 64);
    distDensityInval(b);
    if (b->bandLeaf) dspInvalNode(b->bandLeaf);
}

// A bandwidth chosen before a rebuild, on the slider's range for the new data.
void distDensitySetBandwidth(DistDensity *b, double h) {
    double s = b->span > 0 && h > b->floor ? std::sqrt((h - b->floor) / b->span) : 0;
    b->s = s > 1 ? 1 : s;
    b->h = b->s < 1 && h > b->floor ? h : b->s * b->s * b->span + b->floor;
    b->moved = 1;
    kdeSmooth(b->h, b->lo, b->hi, b->transform, b->density, 64);
    distDensityInval(b);
}

void distDensityInval(DistDensity *b) {
    DistColumn *c = b->column;
    DspNode *frame = (c->doc && (c->doc->prefs[distByteHorizontal] & 1)) ? c->frameH : c->frameV;
    if (!frame) return;
    Rect r = dspNodeRect(frame);
    InsetRect(&r, -2, -2);
    InvalRect(&r);
}

void distDensityRescale(DistColumn *c) {
    DistDensity *b = (DistDensity *)utilCleanupFind(c->blocks, kitFourCC("vxnd"));
    if (b) setScale(b);
}

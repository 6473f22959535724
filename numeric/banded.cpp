// Bordered banded LDL' factorisation and substitutions.
#include "numeric/banded.h"

#include <cmath>

#include "numeric/matrix.h"

#define BAND_ZERO 1e-12

static inline int32_t imax(int32_t a, int32_t b) { return a > b ? a : b; }
static inline int32_t imin(int32_t a, int32_t b) { return a < b ? a : b; }

void zrbchol(double **bands, int32_t n, int32_t bw, double tol) {
    for (int32_t i = 0; i < n; i++) {
        int32_t lo = imax(0, i - bw);
        for (int32_t j = lo; j < i; j++) {
            double w = bands[i - j][j];
            for (int32_t k = lo; k < j; k++) w -= bands[i - k][k] * bands[j - k][k];
            bands[i - j][j] = w;
        }
        double d = bands[0][i];
        for (int32_t j = lo; j < i; j++) {
            double w = bands[i - j][j];
            double l = bands[0][j] >= tol ? w / bands[0][j] : 0.0;
            d -= w * l;
            bands[i - j][j] = l;
        }
        bands[0][i] = d < tol ? 0.0 : d;
    }
}

void zoffbnd(int32_t N, int32_t nbord, int32_t bw, double **border, double **bands) {
    int32_t nb = N - nbord;
    for (int32_t R = nb; R < N; R++) {
        double *row = border[R - nb];
        double tolR = BAND_ZERO * vecMaxAbsNonMissing(row, R + 1);
        if (!(tolR >= BAND_ZERO)) tolR = BAND_ZERO;
        for (int32_t c = 1; c < nb; c++)
            for (int32_t d = 1; d <= imin(c, bw); d++) row[c] -= bands[d][c - d] * row[c - d];
        for (int32_t c = nb; c < R; c++) row[c] -= vecDot(row, border[c - nb], c);
        double d = row[R];
        for (int32_t c = 0; c < R; c++) {
            double dc = c < nb ? bands[0][c] : border[c - nb][c];
            double l = dc >= tolR ? row[c] / dc : 0.0;
            d -= row[c] * l;
            row[c] = l;
        }
        row[R] = d < tolR ? 0.0 : d;
    }
}

void zrbchl2(double **bands, double *y, int32_t nb, int32_t bw) {
    for (int32_t i = 0; i < nb; i++)
        for (int32_t j = imax(0, i - bw); j < i; j++) y[i] -= bands[i - j][j] * y[j];
}

void zbakp2(int32_t N, int32_t nbord, double *y, double **border) {
    int32_t nb = N - nbord;
    for (int32_t R = nb; R < N; R++) y[R] -= vecDot(border[R - nb], y, R);
}

void zpbksub(double **bands, double **border, int32_t nbord, double *y, int32_t N, int32_t bw) {
    int32_t nb = N - nbord;
    for (int32_t i = 0; i < N; i++) {
        double d = i < nb ? bands[0][i] : border[i - nb][i];
        y[i] = fabs(d) >= BAND_ZERO ? y[i] / d : 0.0;
    }
    for (int32_t i = N - 2; i >= 0; i--) {
        for (int32_t j = i + 1; j <= imin(nb - 1, i + bw); j++) y[i] -= bands[j - i][i] * y[j];
        for (int32_t j = N - 1; j > imax(nb - 1, i); j--) y[i] -= border[j - nb][i] * y[j];
    }
}

// A pivot that the factorisation set to zero gives a zero component, as
// in the bordered solve, instead of an infinite one.
void matBandBackSolve(double **bands, double *y, int32_t n, int32_t bw) {
    for (int32_t i = 0; i < n; i++) y[i] = bands[0][i] == 0.0 ? 0.0 : y[i] / bands[0][i];
    for (int32_t i = n - 1; i >= 0; i--)
        for (int32_t j = i + 1; j <= imin(i + bw, n - 1); j++) y[i] -= bands[j - i][i] * y[j];
}

void vecSplineSecondDiffs(double *out, int32_t n, const double *y, const double *x, double lambda) {
    for (int32_t i = 1; i < n; i++)
        out[i] = lambda * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]));
}

void vecSplineBand(int32_t n, double **bands, const double *x, int32_t flag) {
    const double third = 0.3333333333333333, twoThirds = third * 2.0;
    int32_t m = n - 1, off = flag != 0 ? 1 : 0;
    if (m > 0) {
        vecAxpyOrCopy(bands[0] + off, x + 2, x, m, -1.0);
        vecScaleTo(bands[0] + off, bands[0] + off, m, twoThirds);
        vecAxpyOrCopy(bands[1] + off, x + 2, x + 1, m, -1.0);
        vecScaleTo(bands[1] + off, bands[1] + off, m, third);
    }
    if (flag == 1) {
        bands[0][0] = ((x[n + 1] - x[n]) + (x[1] - x[0])) * twoThirds;
        bands[0][n] = (x[n + 1] - x[n - 1]) * twoThirds;
        bands[1][0] = (x[1] - x[0]) * third;
    } else if (flag == -1) {
        bands[1][0] = (x[1] - x[0]) * third;
        bands[0][0] = bands[1][0] * 2.0;
        bands[0][n] = (x[n] - x[n - 1]) * twoThirds;
    }
}

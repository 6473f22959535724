// Bordered banded symmetric solver: an LDL' factorisation that touches only
// the band (bandwidth bw) and a few dense border rows at the end. Pivots
// below the tolerance become zero, so a singular system gives a solution
// whose dependent components are zero. Used by the ordinal logistic fit
// (bandwidth 1 with a border) and the smoothing spline (bandwidth 2).
//
// bands[d][j] is element (j+d, j); border[r] is row nb+r of the N x N
// matrix (N = nb + nbord), of which elements 0..nb+r are used.
#pragma once
#include <cstdint>

void zrbchol(double **bands, int32_t nb, int32_t bw, double tol);
void zoffbnd(int32_t N, int32_t nbord, int32_t bw, double **border, double **bands);
void zrbchl2(double **bands, double *y, int32_t nb, int32_t bw);
void zbakp2(int32_t N, int32_t nbord, double *y, double **border);
void zpbksub(double **bands, double **border, int32_t nbord, double *y, int32_t N, int32_t bw);
void matBandBackSolve(double **bands, double *y, int32_t n, int32_t bw);
void vecSplineSecondDiffs(double *out, int32_t n, const double *y, const double *x, double lambda);
void vecSplineBand(int32_t n, double **bands, const double *x, int32_t flag);

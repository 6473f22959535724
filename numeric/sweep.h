// The sweep operator and its companions on packed symmetric matrices: the
// linear algebra of regression, stepwise entry and removal, Newton steps,
// rank-one updates of an inverse, and the packed Cholesky family.
//
// Sweeping pivot k of a crossproduct matrix moves it into (or, swept again,
// out of) the model in place. The caller's flag string holds '1' for every
// swept pivot; it is how callers learn whether a sweep was carried out.
#pragma once
#include <cstdint>

void symSweep(double *A, int32_t k, int32_t n, char *flags, double *work, double tol);
int32_t symShermanMorrison(double *S, const double *x, double w, int32_t n, double *y);
double symCholeskyRow(int32_t k, double *A, double tol);
int32_t symInvertInPlace(double *L, int32_t n, double *work);
void symBackSolve(int32_t n, const double *L, double *b);

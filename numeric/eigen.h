// Eigenvalues and eigenvectors of a packed symmetric matrix: Householder
// reduction to tridiagonal form, implicit QL for the values (bisection on
// Sturm sequences when QL fails), inverse iteration for the vectors and
// back transformation. Values come out in descending order; vector r
// belongs to value r, has unit length and a non-negative element sum.
//
// Work area: 8n doubles (d, e, e2, then scratch that also keeps a copy of
// d, e, e2 for the fallback) followed by n i16 block tags.
#pragma once
#include <cstdint>

int32_t symEigen(int32_t n, double *S, double *values, int32_t m, double *vectors, void *work);
void symTridiagonalize(int32_t n, double *S, double *work);
int32_t symEigenTridiagQl(int32_t n, double *work, double *values, int16_t *tags, double *scratch);
int32_t symEigenBisect(int32_t n, int32_t count, int32_t first, double *work, double *values, int16_t *tags,
                       double *scratch);
int32_t symEigenInverseIteration(int32_t n, int32_t m, const double *work, const double *values, const int16_t *tags,
                                 double *vectors, double *scratch);
void symEigenBackTransform(int32_t n, int32_t m, const double *S, double *vectors);
void symEigenSignFix(int32_t n, int32_t m, double *vectors);

// Dense factorisations: LU with scaled partial pivoting, modified
// Gram-Schmidt on rows, Householder QR (with the full orthogonal factor and
// a least-squares solve), and the pivoted Householder QR with a rank
// tolerance that the singular value driver uses for tall matrices.
//
// Matrices are row-major; nothing here allocates. The LU parity is module
// state left by the latest factorisation for the determinant mode.
#pragma once
#include <cstdint>

int32_t matLuSolve(double *A, double *B, int32_t n, int32_t m, void *work, int32_t mode);
int32_t matLuDecompose(double *A, int16_t *pivots, double *scales, int32_t n);
void matLuBackSolve(int32_t n, const double *A, const double *rhs, double *x, const int16_t *pivots);
int32_t matGramSchmidt(double *A, int32_t m, int32_t n);
int32_t matQrHouseholder(double *A, double *Q, double *beta, double *rdiag, double *b, int32_t m, int32_t n);
int32_t matHouseholderVector(double *x, double *beta, double *rdiag, int32_t k, int32_t stride, int32_t m);
int32_t matHouseholderApply(double *y, const double *v, int32_t k, double beta, int32_t yStride, int32_t vStride,
                            int32_t m);
int32_t matQrPivoted(int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, int32_t *order, double tol, double *A,
                     double *B, double *rdiag, double *work);
int32_t matQrApply(int32_t mode, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, double *A, double *B,
                   double *work);

// Singular value decomposition by the Golub-Reinsch method: Householder
// bidiagonalisation, then implicit-shift QR on the bidiagonal form, with
// optional right-hand sides carried along (multiplied by U'). The driver
// reduces a tall matrix by QR first. Everything runs in caller arrays; the
// iteration polls Escape and returns 3 when the user cancels.
//
// Row-major storage: A is m x n (leading dimension lda) and receives U when
// it is wanted; V is n x n; when V is A itself no U is formed and V is
// written over A.
#pragma once
#include <cstdint>

int32_t matSvd(int32_t m, int32_t n, double *A, double *V, double *w, double *rv1);
int32_t matDwDecompose(int32_t wantU, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, int32_t ldv,
                       double tol, double *A, double *B, double *V, double *w, double *rv1, double *R);
double matSvdBidiagonalize(int32_t wantU, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, int32_t ldv,
                           double *A, double *B, double *V, double *w, double *rv1);
int32_t matSvdQrIterate(int32_t wantU, int32_t m, int32_t n, int32_t p, int32_t lda, int32_t ldb, int32_t ldv,
                        double *A, double *B, double *V, double *w, double *rv1, double anorm);
void matSvdOrder(int32_t wantU, int32_t m, int32_t n, int32_t lda, int32_t ldv, double *A, double *V, double *w);

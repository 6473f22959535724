// Symmetric indefinite factorisation A = U D U' with Bunch-Kaufman diagonal
// pivoting (1 x 1 and 2 x 2 blocks), counting the null pivots, and the
// solve for several right-hand sides. The profile-likelihood limits take
// their Newton steps through it, on Hessians that need not be definite.
//
// A is packed (element (i, j), i <= j, of the upper triangle at
// symIndex(i, j)) and is overwritten by the factors. Pivot entries are
// 0-based: k or the interchanged row for a 1 x 1 block, -(r+1) in both
// entries of a 2 x 2 block.
#pragma once
#include <cstdint>

int32_t zududec(int32_t n, double tol, double *detInert, double *A, int32_t *pivots);
void symUduSolve(int32_t n, int32_t nrhs, int32_t ldb, const double *A, double *B, const int32_t *pivots);

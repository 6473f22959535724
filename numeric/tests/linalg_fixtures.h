// Shared fixtures of the linear-algebra tests: packed matrices, random
// symmetric positive definite matrices, and the LAPACK prototypes used as
// oracles in the native build.
#pragma once
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numeric/matrix.h"

// Packed lower triangle by rows of a dense symmetric n x n matrix.
inline std::vector<double> packSym(const std::vector<double> &dense, int32_t n) {
    std::vector<double> p;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j <= i; j++) p.push_back(dense[i * n + j]);
    return p;
}

inline std::vector<double> unpackSym(const std::vector<double> &p, int32_t n) {
    std::vector<double> d(n * n);
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) d[i * n + j] = p[symIndex(i, j)];
    return d;
}

// B'B + n I for a random B: well conditioned, positive definite.
inline std::vector<double> randomSpd(int32_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> b(n * n), a(n * n, 0.0);
    for (double &x : b) x = u(gen);
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) {
            for (int32_t k = 0; k < n; k++) a[i * n + j] += b[k * n + i] * b[k * n + j];
            if (i == j) a[i * n + j] += n;
        }
    return a;
}

inline std::vector<double> randomMatrix(int32_t m, int32_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(m * n);
    for (double &x : a) x = u(gen);
    return a;
}

inline std::vector<double> hilbert(int32_t n) {
    std::vector<double> h(n * n);
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) h[i * n + j] = 1.0 / (i + j + 1);
    return h;
}

#ifdef QOB_ORACLE
extern "C" {
void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda, double *w, double *work,
            const int *lwork, int *info);
void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a, const int *lda, double *s,
             double *u, const int *ldu, double *vt, const int *ldvt, double *work, const int *lwork, int *info);
}

// Eigenvalues, ascending, of a dense symmetric matrix.
inline std::vector<double> lapackEigenvalues(std::vector<double> a, int n) {
    std::vector<double> w(n), work(64 * n + 64);
    int lwork = (int)work.size(), info = 0;
    dsyev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info);
    return w;
}

// Singular values, descending, of a row-major m x n matrix.
inline std::vector<double> lapackSingularValues(const std::vector<double> &a, int m, int n) {
    std::vector<double> col(m * n), s(n < m ? n : m), work(10 * (m + n) + 64);
    for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++) col[j * m + i] = a[i * n + j];
    int lwork = (int)work.size(), info = 0, one = 1;
    double dummy = 0;
    dgesvd_("N", "N", &m, &n, col.data(), &m, s.data(), &dummy, &one, &dummy, &one, work.data(), &lwork, &info);
    return s;
}
#endif

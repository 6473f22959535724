// Linear algebra of the numeric library against Debian's reference LAPACK
// (or a plain loop) on the same data in the same run: the eigen
// decomposition of a 500 x 500 symmetric matrix, the SVD of 2000 x 50,
// a full sweep of a 400 x 400 crossproduct, and the crossproduct
// accumulation of 1,000,000 rows of 20.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "numeric/eigen.h"
#include "numeric/matrix.h"
#include "numeric/svd.h"
#include "numeric/sweep.h"

extern "C" {
// Fortran entry points are called by hand here: names end in an underscore, every argument goes by
// pointer, and matrices are column-major with a leading dimension.
void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda, double *w, double *work,
            const int *lwork, int *info);
void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a, const int *lda, double *s,
             double *u, const int *ldu, double *vt, const int *ldvt, double *work, const int *lwork, int *info);
void dpotrf_(const char *uplo, const int *n, double *a, const int *lda, int *info);
void dpotri_(const char *uplo, const int *n, double *a, const int *lda, int *info);
}

// The minimum over the repetitions is kept, so a slow moment on the machine counts only if it hits
// them all. f runs again unchanged each time, so it must restore whatever input its routine
// overwrites.
template <class F>
static double bestSeconds(int reps, F f) {
    double best = 1e300;
    for (int r = 0; r < reps; r++) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

// The ratio is ours over the reference, so 0.50 means half the reference's time and anything above
// 1 means slower.
static void report(const char *job, double ours, const char *refName, double ref) {
    printf("%-36s %9.4f s   %-16s %9.4f s   ratio %5.2f\n", job, ours, refName, ref, ours / ref);
}

// A fixed seed gives the same matrix on every run.
static std::vector<double> randomMatrix(int m, int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> a((size_t)m * n);
    for (double &x : a) x = u(gen);
    return a;
}

static void benchEigen() {
    const int n = 500;
    // Adding R to its transpose makes D symmetric, so it reads the same by rows or by columns and
    // dsyev needs no transposed copy.
    std::vector<double> R = randomMatrix(n, n, 1), D((size_t)n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) D[(size_t)i * n + j] = R[(size_t)i * n + j] + R[(size_t)j * n + i];
    // The lower triangle goes in row by row, putting (i, j) at i(i+1)/2 + j: (2, 1) lands at 4,
    // and n = 500 gives 125,250 entries.
    std::vector<double> packed;
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) packed.push_back(D[(size_t)i * n + j]);
    std::vector<double> values(n), vectors((size_t)n * n), S;
    std::vector<char> work(66 * n + 16);
    double ours = bestSeconds(3, [&] {
        // The solver works in place, so each repetition starts from a fresh copy; the copy is
        // timed, as it is for dsyev below.
        S = packed;
        symEigen(n, S.data(), values.data(), n, vectors.data(), work.data());
    });
    // dsyev needs at least 3n - 1 = 1,499 doubles of workspace; 64n = 32,000 leaves room for its
    // blocked code.
    std::vector<double> A, w(n), lw(64 * n);
    int lwork = (int)lw.size(), info;
    double ref = bestSeconds(3, [&] {
        A = D;
        dsyev_("V", "U", &n, A.data(), &n, w.data(), lw.data(), &lwork, &info);
    });
    report("eigen 500 x 500, all vectors", ours, "dsyev", ref);
}

static void benchSvd() {
    const int m = 2000, n = 50;
    std::vector<double> A0 = randomMatrix(m, n, 2), A, V(n * n), w(n), rv1(n), R(n * n);
    double ours = bestSeconds(5, [&] {
        A = A0;
        matDwDecompose(1, m, n, 0, n, 0, n, 0.0, A.data(), nullptr, V.data(), w.data(), rv1.data(), R.data());
    });
    // LAPACK wants columns contiguous, so A0 is transposed outside the timing: element (1, 2)
    // moves from 52 to 4,001.
    std::vector<double> col((size_t)m * n), C, s(n), U((size_t)m * n), VT(n * n), lw(10 * (m + n) + 64 * n);
    for (int i = 0; i < m; i++)
        for (int j = 0; j < n; j++) col[(size_t)j * m + i] = A0[(size_t)i * n + j];
    int lwork = (int)lw.size(), info;
    double ref = bestSeconds(5, [&] {
        C = col;
        dgesvd_("S", "S", &m, &n, C.data(), &m, s.data(), U.data(), &m, VT.data(), &n, lw.data(), &lwork, &info);
    });
    report("SVD 2000 x 50 with U and V", ours, "dgesvd S,S", ref);
}

static void benchSweep() {
    const int n = 400, rows = 1200;
    // With 1,200 random rows for 400 columns the crossproduct is positive definite, which dpotrf
    // requires.
    std::vector<double> X = randomMatrix(rows, n, 3), packed((size_t)n * (n + 1) / 2, 0.0);
    for (int r = 0; r < rows; r++) symRank1Update(&X[(size_t)r * n], n, 1.0, packed.data());
    std::vector<double> D((size_t)n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) D[(size_t)i * n + j] = packed[symIndex(i, j)];
    std::vector<double> A, work(n);
    std::vector<char> flags(n);
    double ours = bestSeconds(3, [&] {
        A = packed;
        // The flags go back to '0' along with the fresh matrix, so no repetition inherits the
        // previous one's pivot state.
        for (int k = 0; k < n; k++) flags[k] = '0';
        for (int k = 0; k < n; k++) symSweep(A.data(), k, n, flags.data(), work.data(), 1e-12);
    });
    std::vector<double> B;
    int info;
    // Factoring and then inverting from the factor is the counterpart of sweeping every pivot,
    // which also ends in the inverse, up to sign convention.
    double ref = bestSeconds(3, [&] {
        B = D;
        dpotrf_("L", &n, B.data(), &n, &info);
        dpotri_("L", &n, B.data(), &n, &info);
    });
    report("full sweep of 400 x 400 crossproduct", ours, "dpotrf+dpotri", ref);
}

static void benchCrossproduct() {
    // The order comes in at run time, as it does for the library.
    static volatile int order = 20;
    const int rows = 1000000, p = order;
    std::vector<double> X = randomMatrix(rows, p, 4), A(p * (p + 1) / 2), B(p * (p + 1) / 2);
    double ours = bestSeconds(3, [&] {
        // Both sides accumulate with +=, so the 210 packed sums must be cleared or a repetition
        // would add to the last one's totals.
        for (double &a : A) a = 0;
        for (int r = 0; r < rows; r++) symRank1Update(&X[(size_t)r * p], p, 1.0, A.data());
    });
    double ref = bestSeconds(3, [&] {
        for (double &b : B) b = 0;
        for (int r = 0; r < rows; r++) {
            const double *x = &X[(size_t)r * p];
            // o walks the packed lower triangle in step with i and j, so no index is computed.
            double *o = B.data();
            for (int i = 0; i < p; i++)
                for (int j = 0; j <= i; j++) *o++ += x[i] * x[j];
        }
    });
    report("crossproduct 1,000,000 x 20", ours, "plain loop", ref);
}

// Each benchmark builds its own data from its own seed, 1 to 4, so they can be reordered or run
// singly.
int main() {
    benchEigen();
    benchSvd();
    benchSweep();
    benchCrossproduct();
    return 0;
}

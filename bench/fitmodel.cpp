// Fit Model, Standard Least Squares without plots: 1,000,000 rows, ten
// continuous regressors and a 5-level nominal effect crossed with one of
// them, beside R's lm.fit on the same design matrix, timed in the same run,
// alternating (medians of the rounds), and beside LAPACK's blocked
// Householder QR (dgels) of that matrix. Goal: at or faster than lm.fit.
// Timed on our side: the run from the table's columns (coding, levels, the
// crossproducts) through the tables' numbers; on R's: lm.fit on the design
// matrix already built, cold and warm in each round (rbench.h), the goal
// against warm.
#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "display/services.h"
#include "fit/core/services.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/prefs.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// One set of generated data is held twice, as table columns for the fitting engine and as a coded
// matrix for the two reference solvers. Each round prepares and solves the fit from the table,
// then starts R on the matrix written to a temporary file. The first round also solves the matrix
// with dgels and compares every estimate. That comparison goes by position, so the model terms and
// the matrix columns must stay in the same order.
extern "C" void dgels_(const char *trans, const int *m, const int *n, const int *nrhs, double *a, const int *lda,
                       double *b, const int *ldb, double *work, const int *lwork, int *info);

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// R's warm lm.fit time on the matrix in the file (p columns, then y), or
// -1; the cold time in *cold, its second coefficient in coef.
static double rTime(const std::string &file, int32_t rows, int p, double *coef, double *cold) {
    // The whole R program sits in single quotes for the shell, so its own strings, including the
    // file path, use double quotes. A single quote inside it would end the argument early.
    std::string cmd = benchRscript() + " -e '" + benchRTimer() + "n <- " + std::to_string(rows) + "; p <- " + std::to_string(p) +
                      "; con <- file(\"" + file +
                      "\", \"rb\"); X <- matrix(readBin(con, \"double\", n * p), ncol = p); "
                      "y <- readBin(con, \"double\", n); close(con); "
                      "tm <- qobTime(f <- lm.fit(X, y)); cat(tm, format(f$coefficients[[2]], digits = 15), "
                      "\"\\n\")' 2>/dev/null";
    FILE *f = popen(cmd.c_str(), "r");
    if (!f) return -1;
    double s = -1;
    // The output is read as cold time, warm time, then coefficient. Fewer than three numbers, as
    // when R stops with an error, count as no result.
    if (std::fscanf(f, "%lf %lf %lf", cold, &s, coef) != 3) s = -1;
    pclose(f);
    return s;
}

// Takes its own copy, so sorting leaves the caller's rounds in order. The list must not be empty;
// for an even count this is the upper of the two middle values.
static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main() {
    const int32_t rows = 1000000, k = 10, L = 5;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    dspInitClasses();
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    std::vector<SmdVar *> xs;
    std::vector<std::vector<double>> x(k, std::vector<double>(rows));
    std::vector<int> g(rows);
    std::vector<double> y(rows);
    unsigned s = 12345;
    // Steps the generator in unsigned arithmetic, which wraps at 2^32, and keeps the upper 24
    // bits, because the low bits of such a generator repeat after short cycles. The result is at
    // least 0 and below 1.
    auto uni = [&s] { return ((s = s * 1103515245u + 12345u) >> 8) / double(1 << 24); };
    for (int32_t r = 0; r < rows; r++) {
        g[r] = r % L;
        y[r] = 3 + g[r];
        // Regressor j lies from j up to j + 10 and has true slope j + 1, so the known coefficients
        // differ from column to column.
        for (int j = 0; j < k; j++) x[j][r] = 10 * uni() + j, y[r] += (j + 1) * x[j][r];
        // The slope of the first regressor grows by 0.5 per group step, which gives the crossed
        // term a real effect to estimate. The last draw is noise.
        y[r] += x[0][r] * g[r] * 0.5 + uni();
    }
    for (int j = 0; j < k; j++) {
        std::string name = "x" + std::to_string(j + 1);
        unsigned char p[32];
        // The name is a length byte followed by its characters; the longest, x10, takes four bytes
        // of the buffer.
        p[0] = (unsigned char)name.size();
        std::copy(name.begin(), name.end(), p + 1);
        SmdVar *v = smdVarNew(t, p, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (int32_t r = 0; r < rows; r++) smdVarSetValue(t, v, r, &x[j][r]);
        xs.push_back(v);
    }
    SmdVar *gv = smdVarNew(t, (const unsigned char *)"\x01g", 16, smdCharacter, 2, 0);
    smdAddVar(t, gv, -1);
    for (int32_t r = 0; r < rows; r++) {
        unsigned char c[2] = {1, (unsigned char)('a' + g[r])};
        smdVarSetCellFromText(t, gv, c, r);
    }
    SmdVar *yv = smdVarNew(t, (const unsigned char *)"\x01y", 8, smdNumeric, 0, 0);
    smdAddVar(t, yv, -1);
    for (int32_t r = 0; r < rows; r++) smdVarSetValue(t, yv, r, &y[r]);

    std::vector<MdlTerm> terms;
    for (SmdVar *v : xs) terms.push_back(MdlTerm{0, 0, 1, 1, {v}, nullptr});
    terms.push_back(MdlTerm{0, 0, 1, 1, {gv}, nullptr});
    // The crossed term comes last, matching the final L - 1 columns of the matrix below.
    terms.push_back(MdlTerm{0, 0, 2, 2, {gv, xs[0]}, nullptr});
    MdlModel m{};
    m.table = t, m.options = mdlOptNoPlots, m.personality = fitPersStdLs;
    m.yCount = 1, m.ys = &yv, m.termCount = int32_t(terms.size()), m.terms = terms.data();

    // The same design matrix, column-major, as R's model matrix with sum-to-zero coding.
    const int p = 1 + k + (L - 1) + (L - 1);
    std::vector<double> A((size_t)rows * p), b(y);
    for (int32_t r = 0; r < rows; r++) {
        A[r] = 1;
        for (int j = 0; j < k; j++) A[(size_t)(1 + j) * rows + r] = x[j][r];
        for (int l = 0; l < L - 1; l++) {
            // The last level is coded -1 in every group column. With five levels, group 2 gives 0,
            // 0, 1, 0 and group 4 gives -1, -1, -1, -1; the crossed columns are these times the
            // first regressor.
            double c = g[r] == l ? 1 : g[r] == L - 1 ? -1 : 0;
            A[(size_t)(1 + k + l) * rows + r] = c;
            A[(size_t)(1 + k + L - 1 + l) * rows + r] = c * x[0][r];
        }
    }
    bool haveR = benchHaveR();
    std::string file = benchTempPath("qob-bench-fitmodel.bin");
    if (haveR) {
        FILE *f = std::fopen(file.c_str(), "wb");
        // The matrix goes first and the response after it, the order in which R reads them. A
        // failed open or a short write turns the R comparison off, rather than timing it on
        // incomplete data.
        haveR = f && std::fwrite(A.data(), 8, A.size(), f) == A.size() && std::fwrite(y.data(), 8, y.size(), f) == y.size();
        if (f) std::fclose(f);
    }

    std::vector<double> prep, solve, whole, theirs, theirsCold;
    double rCoef = 0, ourCoef = 0, worst = 0;
    int32_t r2 = 0;
    const int rounds = 5;
    for (int round = 0; round < rounds; round++) {
        double t0 = now();
        FitRun run;
        FitRecord fit{};
        int32_t r1 = fitPrepare(&m, t, &run);
        double t1 = now();
        // A failed preparation skips the solve and passes its code on, so r2 holds the first
        // failure of the round.
        r2 = r1 ? r1 : fitStdLsCompute(&run, &fit);
        double t2 = now();
        prep.push_back(t1 - t0), solve.push_back(t2 - t1), whole.push_back(t2 - t0);
        if (r2 == 0) {
            // Index 0 is the intercept, so this is the estimate for x1, the same one R returns as
            // its second coefficient, counting from 1.
            ourCoef = fit.summary.est[1];
            if (round == 0) b = y;
        }
        if (round == 0 && r2 == 0) {
            std::vector<double> est(fit.summary.est, fit.summary.est + p);
            // dgels overwrites its matrix: a copy.
            std::vector<double> Q(A);
            // A work length of -1 makes dgels only report its best workspace size in q. Asking
            // first keeps that query and the allocation out of the timed call.
            int n = rows, one = 1, info = 0, lwork = -1;
            double q;
            dgels_("N", &n, &p, &one, Q.data(), &n, b.data(), &n, &q, &lwork, &info);
            lwork = int(q);
            std::vector<double> work((size_t)lwork);
            double t3 = now();
            dgels_("N", &n, &p, &one, Q.data(), &n, b.data(), &n, work.data(), &lwork, &info);
            double t4 = now();
            std::printf("  QR solve of the same matrix (dgels)   %8.3f s\n", t4 - t3);
            // Adding 1 to the denominator makes this a relative difference for large coefficients
            // and nearly an absolute one near zero, where plain division would blow up. dgels
            // leaves the solution in the first p entries of b.
            for (int i = 0; i < p; i++) worst = std::fmax(worst, std::fabs(est[i] - b[i]) / (1 + std::fabs(b[i])));
        }
        fitFree(&fit);
        fitRunFree(&run);
        double cold = 0;
        // The comma operator finishes the R call before cold is stored. A failed call adds -1, so
        // with five rounds the median is positive only if at least three calls gave a time.
        if (haveR) theirs.push_back(rTime(file, rows, p, &rCoef, &cold)), theirsCold.push_back(cold);
    }
    std::remove(file.c_str());
    std::printf("fit model: %d rows, %d parameters (result %d), medians of %d rounds\n", rows, p, r2, rounds);
    std::printf("  prepare (coding, levels, row groups)  %8.3f s\n", median(prep));
    std::printf("  least squares and tables' numbers     %8.3f s\n", median(solve));
    std::printf("  whole run                             %8.3f s\n", median(whole));
    if (haveR && median(theirs) > 0) {
        std::printf("  R lm.fit on the same matrix           %8.3f s warm (%.3f s cold)\n", median(theirs),
                    median(theirsCold));
        std::printf("  ratio run / lm.fit warm               %8.2f (goal: at most 1)\n", median(whole) / median(theirs));
        std::printf("  x1's estimate %.12g, lm.fit's %.12g\n", ourCoef, rCoef);
    } else {
        std::printf("  (no Rscript: lm.fit's time not taken)\n");
    }
    std::printf("  largest relative difference of the estimates from dgels %.2e\n", worst);
    return 0;
}

// The logistic engines on 1,000,000 rows and five continuous regressors:
// a two-level and a three-level nominal fit and a three-level ordinal fit,
// beside R's glm.fit on the two-level data in the same run when Rscript is
// present (goal: the two-level fit at or under glm.fit, the others within
// three times it). Timed on our side: each fit from its set-up, the rows
// loaded through the callback from an array in memory, to convergence; on R's: glm.fit on the design
// matrix already built, cold and warm (rbench.h), the ratios against warm.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "display/services.h"
#include "fit/personalities/logistic/logistic.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/prefs.h"
#include "shell/winobj.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

enum { kRows = 1000000, kX = 5 };
static std::vector<double> gX;  // row-major, kX per row

static int32_t loadNominal(void *, double *x, int32_t row) {
    x[0] = 1;
    for (int c = 0; c < kX; c++) x[1 + c] = gX[size_t(row) * kX + c];
    return 1;
}
static int32_t loadOrdinal(void *, double *x, int32_t row) {
    for (int c = 0; c < kX; c++) x[c] = gX[size_t(row) * kX + c];
    return 1;
}

static double fitTime(int32_t k, int32_t ordinal, const std::vector<int32_t> &levels, const std::vector<int32_t> &list,
                      double *negLogLik) {
    double t0 = now();
    int32_t rc;
    if (ordinal) {
        FITO o{};
        o.n.xCount = kX, o.n.levelCount = k;
        rc = ordFitSetup(&o, nullptr, nullptr, nullptr, nullptr, levels.data(), loadOrdinal, list.data(), kRows);
        if (!rc) rc = ordFitCompute(&o, kRows);
        *negLogLik = o.n.fit.summary.ssError;
        ordFitFree(&o);
    } else {
        FITN f{};
        f.xCount = kX + 1, f.levelCount = k;
        rc = nomFitSetup(&f, nullptr, nullptr, nullptr, nullptr, levels.data(), loadNominal, list.data(), kRows);
        if (!rc) rc = nomFitCompute(&f, kRows);
        *negLogLik = f.fit.summary.ssError;
        nomFitFree(&f);
    }
    if (rc) std::printf("  (the fit returned %d)\n", (int)rc);
    return now() - t0;
}

// glm.fit's warm time, the cold one in *cold.
static double rGlmTime(const std::vector<int32_t> &y, double *cold) {
    if (!benchHaveR()) return -1;
    std::string data = benchTempPath("qob-bench-logistic.bin");
    FILE *f = std::fopen(data.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(gX.data(), 8, gX.size(), f);
    std::vector<double> yy(y.begin(), y.end());
    std::fwrite(yy.data(), 8, yy.size(), f);
    std::fclose(f);
    std::string cmd = benchRscript() + " -e '" + benchRTimer() + "n <- " + std::to_string(kRows) + "; con <- file(\"" + data +
                      "\", \"rb\"); X <- matrix(readBin(con, \"double\", n * 5), ncol = 5, byrow = TRUE); "
                      "y <- readBin(con, \"double\", n); close(con); X <- cbind(1, X); "
                      "cat(qobTime(glm.fit(X, 1 - y, family = binomial())))'";
    FILE *p = popen(cmd.c_str(), "r");
    double s = -1;
    if (p) {
        if (std::fscanf(p, "%lf %lf", cold, &s) != 2) s = -1;
        pclose(p);
    }
    std::remove(data.c_str());
    return s;
}

int main() {
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    dspInitClasses();
    gX.resize(size_t(kRows) * kX);
    std::vector<int32_t> two(kRows), three(kRows), list(kRows);
    uint32_t s = 2463534242u;
    auto uniform = [&] {
        s ^= s << 13, s ^= s >> 17, s ^= s << 5;
        return (s + 0.5) / 4294967296.0;
    };
    for (int32_t r = 0; r < kRows; r++) {
        double eta = 0;
        for (int c = 0; c < kX; c++) {
            double v = uniform() * 2 - 1;
            gX[size_t(r) * kX + c] = v;
            eta += (c + 1) * 0.3 * v;
        }
        double u = uniform(), z = std::log(u / (1 - u)) + eta;  // a logistic latent variable
        two[r] = z > 0 ? 1 : 0;
        three[r] = z < -0.7 ? 0 : z < 0.7 ? 1 : 2;
        list[r] = r + 1;  // every row its own group: continuous regressors
    }
    double ll;
    double t2 = fitTime(2, 0, two, list, &ll);
    std::printf("two-level nominal   %8.3f s  -LogLikelihood %.6f\n", t2, ll);
    double t3 = fitTime(3, 0, three, list, &ll);
    std::printf("three-level nominal %8.3f s  -LogLikelihood %.6f\n", t3, ll);
    double to = fitTime(3, 1, three, list, &ll);
    std::printf("three-level ordinal %8.3f s  -LogLikelihood %.6f\n", to, ll);
    double cold = 0, r = rGlmTime(two, &cold);
    if (r > 0)
        std::printf("R glm.fit two-level %8.3f s warm (%.3f s cold)  ratios to warm: two %.2f, three %.2f, ordinal %.2f\n",
                    r, cold, t2 / r, t3 / r, to / r);
    else
        std::printf("R glm.fit: Rscript not found\n");
    return 0;
}

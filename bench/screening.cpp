// Box-Cox of a Screening fit: 1,000,000 rows, five continuous regressors, a
// positive response; the one pass over the rows that accumulates all 21
// powers, beside the least-squares solve R's lm.fit does on the same design
// matrix (a Householder QR, here LAPACK's dgels) once, and 21 times as
// MASS::boxcox refits the model for each power, in the same run; and, when
// Rscript is present, R's own lm.fit and MASS::boxcox over the 21 powers
// -2 to 2 by 0.2 on the same data.
// Goal: the Box-Cox pass at or under one solve. Timed on our side: the
// Box-Cox command on the fitted report (the rows read from the table,
// every power's sums, the error sums of squares, the outline); dgels alone
// on the matrix already built and touched; R's calls on the matrix already
// read, cold and warm (rbench.h).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "display/services.h"
#include "fit/core/screening/screen.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

extern "C" void dgels_(const char *trans, const int *m, const int *n, const int *nrhs, double *a, const int *lda,
                       double *b, const int *ldb, double *work, const int *lwork, int *info);

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// R's times for one lm.fit of the model and MASS::boxcox's 21 refits, each
// cold and warm, and its best power; false without Rscript.
static bool rTimes(const std::vector<std::vector<double>> &x, const std::vector<double> &y, double out[5]) {
    if (!benchHaveR()) return false;
    std::string data = benchTempPath("qob-bench-boxcox.bin");
    FILE *f = std::fopen(data.c_str(), "wb");
    if (!f) return false;
    for (auto &c : x) std::fwrite(c.data(), 8, c.size(), f);
    std::fwrite(y.data(), 8, y.size(), f);
    std::fclose(f);
    std::string cmd = benchRscript() + " -e '" + benchRTimer() + "suppressMessages(library(MASS)); n <- " + std::to_string(y.size()) +
                      "; con <- file(\"" + data + "\", \"rb\"); X <- matrix(readBin(con, \"double\", n * " +
                      std::to_string(x.size()) +
                      "), ncol = " + std::to_string(x.size()) +
                      "); y <- readBin(con, \"double\", n); close(con); X1 <- cbind(1, X); "
                      "a <- qobTime(lm.fit(X1, y)); "
                      "b <- qobTime(bc <- boxcox(y ~ X, lambda = seq(-2, 2, 0.2), plotit = FALSE)); "
                      "cat(a, b, bc$x[which.max(bc$y)])'";
    FILE *p = popen(cmd.c_str(), "r");
    bool ok = p && std::fscanf(p, "%lf %lf %lf %lf %lf", &out[0], &out[1], &out[2], &out[3], &out[4]) == 5;
    if (p) pclose(p);
    std::remove(data.c_str());
    return ok;
}

int main() {
    const int32_t rows = 1000000, k = 5;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    dspInitClasses();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    std::vector<SmdVar *> xs;
    std::vector<std::vector<double>> x(k, std::vector<double>(rows));
    std::vector<double> y(rows);
    unsigned s = 12345;
    auto uni = [&s] { return ((s = s * 1103515245u + 12345u) >> 8) / double(1 << 24); };
    for (int32_t r = 0; r < rows; r++) {
        double lin = 1;
        for (int j = 0; j < k; j++) x[j][r] = uni() + j, lin += 0.2 * (j + 1) * x[j][r];
        y[r] = std::pow(lin + 0.3 * uni(), 2.0);
    }
    for (int j = 0; j < k; j++) {
        std::string name = "x" + std::to_string(j + 1);
        unsigned char p[32];
        p[0] = (unsigned char)name.size();
        std::copy(name.begin(), name.end(), p + 1);
        SmdVar *v = smdVarNew(t, p, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (int32_t r = 0; r < rows; r++) smdVarSetValue(t, v, r, &x[j][r]);
        xs.push_back(v);
    }
    SmdVar *yv = smdVarNew(t, (const unsigned char *)"\x01y", 8, smdNumeric, 0, 0);
    smdAddVar(t, yv, -1);
    for (int32_t r = 0; r < rows; r++) smdVarSetValue(t, yv, r, &y[r]);
    std::vector<MdlTerm> terms;
    for (SmdVar *v : xs) terms.push_back(MdlTerm{0, 0, 1, 1, {v}, nullptr});
    MdlModel m{};
    m.table = t, m.personality = fitPersScreening;
    m.yCount = 1, m.ys = &yv, m.termCount = int32_t(terms.size()), m.terms = terms.data();

    double t0 = now();
    FitReport *report = nullptr;
    int32_t r1 = fitInitialize(&m, t, nullptr, &report);
    double t1 = now();
    int32_t r2 = r1 ? r1 : fitBoxCox(report);
    double t2 = now();

    const int p = 1 + k;
    std::vector<double> A((size_t)rows * p), b(y);
    auto fill = [&] {
        for (int32_t r = 0; r < rows; r++) {
            A[r] = 1;
            for (int j = 0; j < k; j++) A[(size_t)(1 + j) * rows + r] = x[j][r];
        }
    };
    fill();
    int n = rows, one = 1, info = 0, lwork = -1;
    double q;
    dgels_("N", &n, &p, &one, A.data(), &n, b.data(), &n, &q, &lwork, &info);
    lwork = int(q);
    std::vector<double> work((size_t)lwork);
    double t3 = now();
    dgels_("N", &n, &p, &one, A.data(), &n, b.data(), &n, work.data(), &lwork, &info);
    double t4 = now();
    double refits = 0;
    for (int i = 0; i < 21; i++) {
        fill();
        b = y;
        double a = now();
        dgels_("N", &n, &p, &one, A.data(), &n, b.data(), &n, work.data(), &lwork, &info);
        refits += now() - a;
    }
    FitBoxCox *bc = report ? screenOf(report)->boxCox : nullptr;
    std::printf("box-cox: %d rows, %d parameters (fit %d, box-cox %d)\n", rows, p, r1, r2);
    std::printf("  Screening fit                          %8.3f s\n", t1 - t0);
    std::printf("  Box-Cox, 21 powers in one pass         %8.3f s\n", t2 - t1);
    std::printf("  one QR solve of the model (dgels)      %8.3f s\n", t4 - t3);
    std::printf("  21 QR refits, as one per power         %8.3f s\n", refits);
    std::printf("  ratio Box-Cox / one solve              %8.2f (goal: at most 1)\n", (t2 - t1) / (t4 - t3));
    if (bc) std::printf("  best power %.1f\n", bc->best[0]);
    double rt[5];
    if (rTimes(x, y, rt)) {
        benchPrintR("R lm.fit of the model", rt[0], rt[1]);
        benchPrintR("R MASS::boxcox, 21 powers", rt[2], rt[3]);
        std::printf("  ratio Box-Cox / R lm.fit warm          %8.2f\n", (t2 - t1) / rt[1]);
        std::printf("  R's best power %.1f\n", rt[4]);
    } else {
        std::printf("  (no Rscript: R's times not taken)\n");
    }
    if (report) docClose(&report->doc.window->header, 0);
    return 0;
}

// Fit Model, Standard Least Squares without plots: 1,000,000 rows, ten
// continuous regressors and a 5-level nominal effect crossed with one of
// them, beside the least-squares solve that R's lm.fit does on the same
// design matrix (a Householder QR, here LAPACK's dgels) in the same run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "display/services.h"
#include "fit/core/services.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/prefs.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

extern "C" void dgels_(const char *trans, const int *m, const int *n, const int *nrhs, double *a, const int *lda,
                       double *b, const int *ldb, double *work, const int *lwork, int *info);

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
    auto uni = [&s] { return ((s = s * 1103515245u + 12345u) >> 8) / double(1 << 24); };
    for (int32_t r = 0; r < rows; r++) {
        g[r] = r % L;
        y[r] = 3 + g[r];
        for (int j = 0; j < k; j++) x[j][r] = 10 * uni() + j, y[r] += (j + 1) * x[j][r];
        y[r] += x[0][r] * g[r] * 0.5 + uni();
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
    terms.push_back(MdlTerm{0, 0, 2, 2, {gv, xs[0]}, nullptr});
    MdlModel m{};
    m.table = t, m.options = mdlOptNoPlots, m.personality = fitPersStdLs;
    m.yCount = 1, m.ys = &yv, m.termCount = int32_t(terms.size()), m.terms = terms.data();

    double t0 = now();
    FitRun run;
    FitRecord fit{};
    int32_t r1 = fitPrepare(&m, t, &run);
    double t1 = now();
    int32_t r2 = r1 ? r1 : fitStdLsCompute(&run, &fit);
    double t2 = now();

    // The same design matrix, column-major, solved by Householder QR.
    const int p = 1 + k + (L - 1) + (L - 1);
    std::vector<double> A((size_t)rows * p), b(y);
    for (int32_t r = 0; r < rows; r++) {
        A[r] = 1;
        for (int j = 0; j < k; j++) A[(size_t)(1 + j) * rows + r] = x[j][r];
        for (int l = 0; l < L - 1; l++) {
            double c = g[r] == l ? 1 : g[r] == L - 1 ? -1 : 0;
            A[(size_t)(1 + k + l) * rows + r] = c;
            A[(size_t)(1 + k + L - 1 + l) * rows + r] = c * x[0][r];
        }
    }
    int n = rows, one = 1, info = 0, lwork = -1;
    double q;
    dgels_("N", &n, &p, &one, A.data(), &n, b.data(), &n, &q, &lwork, &info);
    lwork = int(q);
    std::vector<double> work((size_t)lwork);
    double t3 = now();
    dgels_("N", &n, &p, &one, A.data(), &n, b.data(), &n, work.data(), &lwork, &info);
    double t4 = now();

    double worst = 0;
    for (int i = 0; i < p && r2 == 0; i++) worst = std::fmax(worst, std::fabs(fit.summary.est[i] - b[i]) / (1 + std::fabs(b[i])));
    std::printf("fit model: %d rows, %d parameters (result %d)\n", rows, p, r2);
    std::printf("  prepare (coding, levels, row groups)  %8.3f s\n", t1 - t0);
    std::printf("  least squares and tables' numbers     %8.3f s\n", t2 - t1);
    std::printf("  whole run                             %8.3f s\n", t2 - t0);
    std::printf("  QR solve of the same matrix (dgels)   %8.3f s\n", t4 - t3);
    std::printf("  ratio run / QR solve                  %8.2f\n", (t2 - t0) / (t4 - t3));
    std::printf("  largest relative difference of the estimates %.2e\n", worst);
    fitFree(&fit);
    fitRunFree(&run);
    return 0;
}

// Correlation of Y's on 10 columns of 1,000,000 rows: the report's
// correlations with their inverse, principal components, Mahalanobis and
// jackknife distances; and the rank measures of 3 columns. Beside them, in
// the same run, R's cor, mahalanobis, prcomp and cor(method = "spearman")
// on the same numbers (written to a temporary file), when Rscript is found.
// Each R figure is the call's second run on the same data (warm), its first
// (cold) printed beside (rbench.h). Principal components are ours from the
// report (a pass for the correlations, then the 10 x 10 eigen problem),
// against R's eigen(cor(X)), the same work; prcomp (an n x 10 SVD and the
// scores, which ours makes only when they are saved) is shown apart.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/univariate/multivariate/multivar.h"
#include "bench/rbench.h"
#include "display/services.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static int32_t keep(intptr_t, intptr_t, int32_t, void *) { return 1; }

static CorrDoc *report(SmdTable *t, std::vector<SmdVar *> &ys) {
    SmdRoles roles{};
    roles.yCount = int32_t(ys.size());
    roles.yList = ys.data();
    int32_t out = 0;
    corrStart(t, &roles, &out);
    return out ? reinterpret_cast<CorrDoc *>(docLast()) : nullptr;
}

// R's times for the same jobs, read from its output, cold and warm in
// turn: cor, mahalanobis, eigen(cor), prcomp, spearman; empty without R.
static std::vector<double> timesInR(const std::string &data, int32_t rows, int32_t cols) {
    std::string script = data + ".R", out = data + ".out";
    FILE *f = std::fopen(script.c_str(), "w");
    if (!f) return {};
    std::fputs(benchRTimer(), f);
    std::fprintf(f,
                 "X <- matrix(readBin('%s', 'double', %d * %d), ncol = %d)\n"
                 "a <- qobTime(C <- cor(X))\n"
                 "b <- qobTime(m <- mahalanobis(X, colMeans(X), cov(X)))\n"
                 "e <- qobTime(v <- eigen(cor(X), symmetric = TRUE))\n"
                 "c <- qobTime(p <- prcomp(X, scale. = TRUE))\n"
                 "d <- qobTime(s <- cor(X[, 1:3], method = 'spearman'))\n"
                 "cat(a, b, e, c, d, '\\n')\n",
                 data.c_str(), rows, cols, cols);
    std::fclose(f);
    std::string cmd = benchRscript() + " --vanilla '" + script + "' > '" + out + "' 2>/dev/null";
    std::vector<double> t(10, NAN);
    FILE *g = std::system(cmd.c_str()) == 0 ? std::fopen(out.c_str(), "r") : nullptr;
    for (size_t i = 0; g && i < t.size(); i++)
        if (std::fscanf(g, "%lf", &t[i]) != 1) t.clear();
    if (g) std::fclose(g);
    else t.clear();
    std::remove(script.c_str());
    std::remove(out.c_str());
    return t;
}

int main() {
    const int32_t rows = 1000000, cols = 10;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    dspInitClasses();
    clrInitPalette();
    dspRefreshTextMetrics();
    std::memcpy(corrPrefsWorking, corrPrefsDefault, corrPrefsSize);

    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    std::vector<SmdVar *> ys;
    std::vector<double> all(size_t(rows) * cols);
    uint32_t s = 12345;
    for (int32_t j = 0; j < cols; j++) {
        unsigned char name[8] = {2, 'y', (unsigned char)('0' + j)};
        SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        ys.push_back(v);
        for (int32_t r = 0; r < rows; r++) {
            s = s * 1103515245u + 12345u;
            double x = ((s >> 8) % 100000) / 1000.0 + (j > 0 ? 0.3 * all[size_t(j - 1) * rows + r] : 0);
            all[size_t(j) * rows + r] = x;
            smdVarSetValue(t, v, r, &x);
        }
    }
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    SmdListenerBundle *own = smdAddListeners(t, &spec, 1);

    double t0 = now();
    CorrDoc *d = report(t, ys);
    double made = now() - t0;
    if (!d) {
        std::printf("no report\n");
        return 1;
    }
    t0 = now();
    corrPrinComp(d, 0);
    double pcs = now() - t0;
    t0 = now();
    corrMenuItem(d, corrMenuId, 7, 5);
    double mahal = now() - t0;
    t0 = now();
    corrJackknife(d);
    double jack = now() - t0;
    docClose(&d->doc.window->header, 0);

    std::vector<SmdVar *> three(ys.begin(), ys.begin() + 3);
    CorrDoc *d3 = report(t, three);
    t0 = now();
    if (d3) corrNonpar(d3);
    double ranks = now() - t0;
    if (d3) docClose(&d3->doc.window->header, 0);

    std::string data = benchTempPath("qob_bench_mv.bin");
    FILE *f = std::fopen(data.c_str(), "wb");
    if (f) {
        std::fwrite(all.data(), sizeof(double), all.size(), f);
        std::fclose(f);
    }
    std::vector<double> r = f ? timesInR(data, rows, cols) : std::vector<double>();
    std::remove(data.c_str());
    auto ratio = [](double a, double b) { return std::isnan(b) || b <= 0 ? NAN : a / b; };
    auto warm = [&r](int i) { return r.empty() ? NAN : r[2 * i + 1]; };
    auto cold = [&r](int i) { return r.empty() ? NAN : r[2 * i]; };
    double rc = warm(0), rm = warm(1), re = warm(2), rp = warm(3), rs = warm(4);
    std::printf("rows %d, columns %d; R's times warm (cold)\n", rows, cols);
    std::printf("report (correlations, inverse)  %8.3f s   R cor            %8.3f s (%.3f)   ratio %.2f\n", made, rc,
                cold(0), ratio(made, rc));
    std::printf("principal components            %8.3f s   R eigen(cor(X))  %8.3f s (%.3f)   ratio %.2f\n", pcs, re,
                cold(2), ratio(made + pcs, re));
    std::printf("  (report and components %.3f s; R prcomp, SVD and scores, %.3f s (%.3f), ratio %.2f)\n",
                made + pcs, rp, cold(3), ratio(made + pcs, rp));
    std::printf("Mahalanobis distances           %8.3f s   R mahalanobis    %8.3f s (%.3f)   ratio %.2f\n", mahal, rm,
                cold(1), ratio(mahal, rm));
    std::printf("jackknife distances             %8.3f s\n", jack);
    std::printf("rank measures of 3 columns      %8.3f s   R spearman       %8.3f s (%.3f)   ratio %.2f (goal 3)\n",
                ranks, rs, cold(4), ratio(ranks, rs));
    smdRemoveListeners(t, own);
    return 0;
}

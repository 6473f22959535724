// The one-way pair of Fit Y by X on 1,000,000 rows in 20 levels: the report
// with its analysis of variance, means and quantiles, then every analysis
// item (the four comparisons, the three rank tests, the unequal-variance
// tests, the normal quantile panel), beside R's kruskal.test, oneway.test
// and bartlett.test on the same data in the same run (when Rscript is
// installed; its data go to a temporary file). R's three tests are timed
// from the data frame already read, cold and warm (rbench.h); the ratios
// are against warm.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/bivariate/oneway/oneway.h"
#include "analyses/bivariate/services.h"
#include "bench/rbench.h"
#include "display/services.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static int32_t keep(intptr_t, intptr_t, int32_t, void *) { return 1; }

static SmdVar *column(SmdTable *t, const char *name, const std::vector<double> &x) {
    unsigned char s[64];
    s[0] = (unsigned char)std::strlen(name);
    std::memcpy(s + 1, name, s[0]);
    SmdVar *v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
    smdAddVar(t, v, -1);
    for (size_t r = 0; r < x.size(); r++) smdVarSetValue(t, v, (int32_t)r, &x[r]);
    return v;
}

// R's warm time for the same tests, the cold one in *cold, or a negative
// number when it cannot be run.
static double timeR(const std::vector<double> &y, const std::vector<double> &g, double *cold) {
    if (!benchHaveR()) return -1;
    std::string data = benchTempPath("qob_bench_oneway.txt");
    FILE *f = std::fopen(data.c_str(), "w");
    if (!f) return -1;
    for (size_t r = 0; r < y.size(); r++) std::fprintf(f, "%.17g\t%g\n", y[r], g[r]);
    std::fclose(f);
    std::string script = "d <- read.table('" + data + "', sep = '\\t'); d$V2 <- factor(d$V2)\n"
                         "e <- qobTime({k <- kruskal.test(V1 ~ V2, data = d); "
                         "w <- oneway.test(V1 ~ V2, data = d); b <- bartlett.test(V1 ~ V2, data = d)})\n"
                         "cat(e, k$statistic, w$statistic, b$statistic, '\\n')\n";
    double v[5];
    bool ok = benchRunScript(script, "qob_bench_oneway", 5, v);
    std::remove(data.c_str());
    if (!ok) return -1;
    std::printf("R: Kruskal-Wallis %.6g, Welch F %.6g, Bartlett %.6g\n", v[2], v[3], v[4]);
    *cold = v[0];
    return v[1];
}

int main() {
    const int32_t rows = 1000000, levels = 20;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    dspInitClasses();
    clrInitPalette();
    dspRefreshTextMetrics();
    std::memcpy(onewayPrefsWorking, onewayPrefsDefault, onewayPrefsSize);
    TDSetModalHook([](const char *kind) {
        if (std::strcmp(kind, "alert") == 0) TDAnswer("alert", 1);
    });

    std::vector<double> y((size_t)rows), g((size_t)rows);
    uint32_t s = 12345;
    for (int32_t r = 0; r < rows; r++) {
        s = s * 1103515245u + 12345u;
        double u = ((s >> 8) + 0.5) / 16777216.0;
        g[r] = r % levels;
        // Spreads that grow with the level, rounded to 0.01: ties.
        y[r] = std::round((50 + g[r] + (1 + 0.05 * g[r]) * 10 * (u - 0.5)) * 100) / 100;
    }
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    SmdVar *yv = column(t, "y", y), *gv = column(t, "g", g);
    smdVarSetModelType(t, gv, 2);
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    SmdListenerBundle *own = smdAddListeners(t, &spec, 1);
    smdGetRowStates(t)[0] |= rsSelected;  // Dunnett's control group

    SmdRoles roles{};
    roles.yCount = 1, roles.yList = &yv;
    roles.xCount = 1, roles.xList = &gv;
    int32_t out = 0;
    double t0 = now();
    ybxStart(t, &roles, &out);
    double made = now() - t0;
    YbyXReport *rep = out ? reinterpret_cast<YbyXReport *>(docLast()) : nullptr;
    if (!rep) {
        std::printf("no report\n");
        return 1;
    }
    PairIN *p = static_cast<PairIN *>(rep->pairs[0]);
    double items[14] = {0};
    t0 = now();
    for (int16_t item : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}) {
        double a = now();
        onewayAnalysisPopup(rep, p, item, onewayAnalysisMenuId, 1, nullptr);
        items[item] = now() - a;
    }
    double all = now() - t0;
    std::printf("one-way report, %d rows, %d levels: %.3f s (F %.6g)\n", rows, levels, made, p->fRatio);
    std::printf("every analysis item: %.3f s (comparisons %.3f, rank tests %.3f, variances %.3f, normal quantiles %.3f)\n",
                all, items[4] + items[5] + items[6] + items[7], items[8] + items[9] + items[10], items[11], items[13]);
    std::printf("  Wilcoxon %.3f, median %.3f, van der Waerden %.3f\n", items[8], items[9], items[10]);
    std::printf("ours: Kruskal-Wallis %.6g, Welch F %.6g, Bartlett %.6g\n", p->rank[0] ? p->rank[0]->rankChiSquare : -1,
                p->varTest ? p->varTest->welchF : -1, p->varTest ? p->varTest->bartlettChiSquare : -1);
    double rank = items[8], vars = items[11];
    double cold = 0, r = timeR(y, g, &cold);
    if (r >= 0) {
        std::printf("R kruskal.test + oneway.test + bartlett.test: %.3f s warm (%.3f s cold); ours for the same (Wilcoxon + variances) "
                    "%.3f s, ratio %.2f\n",
                    r, cold, rank + vars, (rank + vars) / r);
        std::printf("ours, the report and every item: %.3f s, ratio to R's three tests %.2f (goal: at most 1)\n",
                    made + all, (made + all) / r);
    } else {
        std::printf("R not run\n");
    }
    docClose(&rep->doc.window->header, 0);
    smdRemoveListeners(t, own);
    return 0;
}

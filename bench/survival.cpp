// The Survival platform on 1,000,000 rows in 10 groups (times with ties,
// a fifth censored): the report with its product-limit estimates, restricted
// means, log-rank and Wilcoxon tests, then a Weibull fit of every group,
// beside R's survfit plus survdiff on the same data in the same run (when
// Rscript is installed; its data go to a temporary file). Then proportional
// hazards of 100,000 rows on 5 covariates (Breslow ties) beside R's coxph
// with ties = "breslow" on the same rows. Goals: both at or below R's time.
// R's calls are timed from the data frame already read, cold and warm
// (rbench.h); the goals are read against warm.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "analyses/univariate/services.h"
#include "analyses/univariate/survival/surv.h"
#include "analyses/univariate/survival/survreg.h"
#include "display/services.h"
#include "foundation/memblock.h"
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

static SmdVar *column(SmdTable *t, const char *name, const std::vector<double> &x) {
    unsigned char s[64];
    s[0] = (unsigned char)std::strlen(name);
    std::memcpy(s + 1, name, s[0]);
    SmdVar *v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
    smdAddVar(t, v, -1);
    for (size_t r = 0; r < x.size(); r++) smdVarSetValue(t, v, (int32_t)r, &x[r]);
    return v;
}

// R's warm elapsed time for `expr` (the cold one in *cold) on the rows
// `write` puts in a temporary file (columns V1, V2, ...), or a negative
// number when R cannot be run.
template <class Write>
static double timeR(const char *expr, double *cold, Write write) {
    if (!benchHaveR()) return -1;
    std::string data = benchTempPath("qob_bench_survival.txt");
    FILE *f = std::fopen(data.c_str(), "w");
    if (!f) return -1;
    write(f);
    std::fclose(f);
    std::string script = "suppressMessages(library(survival))\nd <- read.table('" + data +
                         "', sep = '\\t')\ne <- qobTime({" + expr + "})\ncat(e, '\\n')\n";
    double t[2];
    bool ok = benchRunScript(script, "qob_bench_survival", 2, t);
    std::remove(data.c_str());
    if (!ok) return -1;
    *cold = t[0];
    return t[1];
}

// 100,000 rows, 5 covariates (two of them 0/1), times with ties, a quarter
// censored: the fit alone, then with its profile limits, beside coxph.
static void proportionalHazards() {
    const int32_t n = 100000, p = 5;
    std::vector<double> x((size_t)n * p), tm((size_t)n);
    std::vector<int32_t> ev((size_t)n);
    uint32_t s = 777;
    auto unif = [&s] {
        s = s * 1103515245u + 12345u;
        return ((s >> 8) + 0.5) / 16777216.0;
    };
    const double b[p] = {0.5, -0.3, 0.2, 0.8, -0.6};
    for (int32_t i = 0; i < n; i++) {
        double eta = 0;
        for (int32_t j = 0; j < p; j++) {
            double v = j < 3 ? 50 + 10 * (unif() + unif() + unif() - 1.5) : (unif() < 0.4 ? 1 : 0);
            x[(size_t)i * p + j] = v;
            eta += b[j] * (j < 3 ? (v - 50) / 10 : v);
        }
        tm[(size_t)i] = std::ceil(-std::log(unif()) * 200 * std::exp(-eta));
        ev[(size_t)i] = unif() < 0.25 ? 0 : 1;
    }
    // Rows sorted by time, descending, as the personality hands them over.
    std::vector<int32_t> order((size_t)n);
    for (int32_t i = 0; i < n; i++) order[(size_t)i] = i;
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t c) { return tm[(size_t)a] > tm[(size_t)c]; });
    FitPH f{};
    if (phAlloc(&f, p, n)) {
        std::printf("proportional hazards: out of memory\n");
        return;
    }
    double t0 = now();
    for (int32_t i = 0; i < n; i++) {
        int32_t r = order[(size_t)i];
        f.rowTime[i] = tm[(size_t)r], f.event[i] = ev[(size_t)r];
        for (int32_t j = 0; j < p; j++) f.design[(size_t)i * p + j] = x[(size_t)r * p + j];
    }
    phPrepare(&f);
    int32_t rc = phNewton(&f, 0, 0);
    double fitted = now() - t0;
    std::printf("proportional hazards, %d rows x %d: fit %.3f s (status %d, %d iterations), beta", n, p, fitted,
                (int)rc, (int)f.iter);
    for (int32_t j = 0; j < p; j++) std::printf(" %.6g", f.beta[j]);
    std::printf("\n");
    f.llFull = f.objective;
    t0 = now();
    phConfidenceLimits(&f, 0.05);
    std::printf("  its profile limits: %.3f s\n", now() - t0);
    phFree(&f);
    double cold = 0, r = timeR("m <- coxph(Surv(V1, V6) ~ V2 + V3 + V4 + V5 + V7, data = d, ties = 'breslow')", &cold,
                     [&](FILE *out) {
                         for (int32_t i = 0; i < n; i++) {
                             std::fprintf(out, "%g", tm[(size_t)i]);
                             for (int32_t j = 0; j < 4; j++) std::fprintf(out, "\t%.17g", x[(size_t)i * p + j]);
                             std::fprintf(out, "\t%d\t%.17g\n", ev[(size_t)i], x[(size_t)i * p + 4]);
                         }
                     });
    if (r >= 0)
        std::printf("R coxph (breslow), same rows: %.3f s warm (%.3f s cold); fit ratio to warm %.2f\n", r, cold,
                    fitted / r);
    else std::printf("R not run\n");
}

int main() {
    const int32_t rows = 1000000, groups = 10;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    dspInitClasses();
    clrInitPalette();
    dspRefreshTextMetrics();
    std::memcpy(survPrefsWorking, survPrefsDefault, survPrefsSize);

    std::vector<double> tm((size_t)rows), cs((size_t)rows), g((size_t)rows);
    uint32_t s = 12345;
    for (int32_t r = 0; r < rows; r++) {
        s = s * 1103515245u + 12345u;
        double u = ((s >> 8) + 0.5) / 16777216.0;
        g[r] = r % groups;
        tm[r] = std::floor(-std::log(u) * (100 + 10 * g[r]));  // whole days: ties
        s = s * 1103515245u + 12345u;
        cs[r] = ((s >> 8) % 5) == 0 ? 1 : 0;
    }
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    SmdVar *time = column(t, "time", tm), *censor = column(t, "censor", cs), *group = column(t, "group", g);
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    SmdListenerBundle *own = smdAddListeners(t, &spec, 1);

    SmdRoles roles{};
    roles.xCount = 1;
    roles.xList = &time;
    roles.weight = censor;
    roles.label = group;
    int32_t out = 0;
    double t0 = now();
    survStart(t, &roles, &out);
    double made = now() - t0;
    SurvRecord *d = out ? reinterpret_cast<SurvRecord *>(docLast()) : nullptr;
    if (!d) {
        std::printf("no report\n");
        return 1;
    }
    t0 = now();
    survFitDistribution(d, survKindWeibull);
    double fitted = now() - t0;
    std::printf("survival report, %d rows, %d groups: %.3f s (log-rank %.4g, Wilcoxon %.4g)\n", rows, groups, made,
                d->chiSq[0], d->chiSq[1]);
    std::printf("Weibull fits with profile limits: %.3f s\n", fitted);
    double cold = 0,
           r = timeR("f <- survfit(Surv(V1, 1 - V2) ~ V3, data = d); x <- survdiff(Surv(V1, 1 - V2) ~ V3, data = d)",
                     &cold,
                     [&](FILE *out) {
                         for (size_t i = 0; i < tm.size(); i++) std::fprintf(out, "%g\t%g\t%g\n", tm[i], cs[i], g[i]);
                     });
    if (r >= 0)
        std::printf("R survfit + survdiff, same data: %.3f s warm (%.3f s cold); ratio to warm %.2f\n", r, cold,
                    made / r);
    else std::printf("R not run\n");
    docClose(&d->doc.window->header, 0);
    smdRemoveListeners(t, own);
    proportionalHazards();
    return 0;
}

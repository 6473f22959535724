// The Survival platform on 1,000,000 rows in 10 groups (times with ties,
// a fifth censored): the report with its product-limit estimates, restricted
// means, log-rank and Wilcoxon tests, then a Weibull fit of every group,
// beside R's survfit plus survdiff on the same data in the same run (when
// Rscript is installed; its data go to a temporary file).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/univariate/services.h"
#include "analyses/univariate/survival/surv.h"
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

// R's time for the same job, or a negative number when it cannot be run.
static double timeR(const std::vector<double> &tm, const std::vector<double> &cs, const std::vector<double> &g) {
    if (std::system("Rscript --version >/dev/null 2>&1") != 0) return -1;
    const char *dir = std::getenv("TMPDIR");
    std::string base = std::string(dir ? dir : "/tmp") + "/qob_bench_survival";
    FILE *f = std::fopen((base + ".txt").c_str(), "w");
    if (!f) return -1;
    for (size_t r = 0; r < tm.size(); r++) std::fprintf(f, "%g\t%g\t%g\n", tm[r], cs[r], g[r]);
    std::fclose(f);
    FILE *s = std::fopen((base + ".R").c_str(), "w");
    if (!s) return -1;
    std::fprintf(s,
                 "suppressMessages(library(survival))\n"
                 "d <- read.table('%s.txt', sep = '\\t')\n"
                 "e <- system.time({f <- survfit(Surv(V1, 1 - V2) ~ V3, data = d); "
                 "x <- survdiff(Surv(V1, 1 - V2) ~ V3, data = d)})[['elapsed']]\n"
                 "cat(e, '\\n', file = '%s.out')\n",
                 base.c_str(), base.c_str());
    std::fclose(s);
    if (std::system(("Rscript '" + base + ".R' >/dev/null 2>&1").c_str()) != 0) return -1;
    FILE *o = std::fopen((base + ".out").c_str(), "r");
    double e = -1;
    if (o) {
        if (std::fscanf(o, "%lf", &e) != 1) e = -1;
        std::fclose(o);
    }
    return e;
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
    double r = timeR(tm, cs, g);
    if (r >= 0) std::printf("R survfit + survdiff, same data: %.3f s; ratio %.2f\n", r, made / r);
    else std::printf("R not run\n");
    docClose(&d->doc.window->header, 0);
    smdRemoveListeners(t, own);
    return 0;
}

// Contingency of two nominal columns (10 and 8 levels) over 1,000,000 rows
// with a 5-level stratum: the whole Fit Y by X report (levels, crosstab,
// tests) and the stratified tests. Beside them, in the same run, R's
// table(), chisq.test and mantelhaen.test on the same numeric codes
// (written to a temporary file), when Rscript is found; like ours, R's
// times include finding the levels (table() and mantelhaen.test() make
// the factors). R's figures are each call's second run on the same data
// (warm), its first (cold) printed beside (rbench.h).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/bivariate/contin/contin.h"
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
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static int32_t keep(intptr_t, intptr_t, int32_t, void *) { return 1; }

// R's times, cold and warm in turn: table(), chisq.test, mantelhaen.test;
// empty without R.
static std::vector<double> timesInR(const std::string &data, int32_t rows) {
    std::string script = data + ".R", out = data + ".out";
    FILE *f = std::fopen(script.c_str(), "w");
    if (!f) return {};
    std::fputs(benchRTimer(), f);
    std::fprintf(f,
                 "X <- matrix(readBin('%s', 'double', %d * 3), ncol = 3)\n"
                 "x <- X[, 1]; y <- X[, 2]; z <- X[, 3]\n"
                 "a <- qobTime(tb <- table(x, y))\n"
                 "b <- qobTime(ct <- chisq.test(tb))\n"
                 "c <- qobTime(mh <- mantelhaen.test(x, y, z))\n"
                 "cat(a, b, c, '\\n')\n",
                 data.c_str(), rows);
    std::fclose(f);
    std::string cmd = benchRscript() + " --vanilla '" + script + "' > '" + out + "' 2>/dev/null";
    std::vector<double> t(6, NAN);
    FILE *g = std::system(cmd.c_str()) == 0 ? std::fopen(out.c_str(), "r") : nullptr;
    if (g) {
        if (std::fscanf(g, "%lf %lf %lf %lf %lf %lf", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]) != 6) t.clear();
        std::fclose(g);
    } else {
        t.clear();
    }
    std::remove(script.c_str());
    std::remove(out.c_str());
    return t;
}

int main() {
    const int32_t rows = 1000000, levels[3] = {10, 8, 5};
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    dspInitClasses();
    clrInitPalette();
    dspRefreshTextMetrics();
    std::memcpy(continPrefsWorking, continPrefsDefault, continPrefsSize);

    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    SmdVar *vars[3];
    std::vector<double> all(size_t(rows) * 3);
    uint32_t s = 12345;
    for (int32_t j = 0; j < 3; j++) {
        unsigned char name[8] = {1, (unsigned char)("xyz"[j])};
        vars[j] = smdVarNew(t, name, 8, smdNumeric, 0, 0);
        smdAddVar(t, vars[j], -1);
        smdVarSetModelType(t, vars[j], 2);
        for (int32_t r = 0; r < rows; r++) {
            s = s * 1103515245u + 12345u;
            // y leans on x so the tests have something to find
            double v = double((s >> 8) % uint32_t(levels[j]));
            if (j == 1 && (s >> 4) % 4 == 0) v = double(int32_t(all[size_t(r)]) % levels[1]);
            all[size_t(j) * rows + r] = v;
            smdVarSetValue(t, vars[j], r, &v);
        }
    }
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    SmdListenerBundle *own = smdAddListeners(t, &spec, 1);

    // The level finding of the two role columns alone, the platform's first step.
    double t0 = now();
    for (int32_t j = 0; j < 2; j++) {
        StatVar sv{};
        sv.table = t, sv.column = vars[j], sv.modelType = 2;
        statVarLevels(t, &sv, nullptr);
        statVarFree(&sv);
    }
    double levelsOnly = now() - t0;
    std::vector<SmdVar *> ys{vars[1]}, xs{vars[0]};
    SmdRoles roles{};
    roles.yCount = 1, roles.yList = ys.data(), roles.xCount = 1, roles.xList = xs.data();
    int32_t out = 0;
    t0 = now();
    ybxStart(t, &roles, &out);
    double made = now() - t0;
    YbyXReport *rep = out ? reinterpret_cast<YbyXReport *>(docLast()) : nullptr;
    if (!rep) {
        std::printf("no report\n");
        return 1;
    }
    ContinPair *p = static_cast<ContinPair *>(rep->pairs[0]);
    t0 = now();
    cmhTestsBy(rep, p, vars[2]);
    double cmh = now() - t0;
    std::printf("Pearson %.4f  G2 %.4f  general association %.4f\n", p->chi[1], p->chi[0],
                p->cmh ? p->cmh->chi[3] : NAN);
    docClose(&rep->doc.window->header, 0);

    std::string data = benchTempPath("qob_bench_contin.bin");
    FILE *f = std::fopen(data.c_str(), "wb");
    if (f) {
        std::fwrite(all.data(), sizeof(double), all.size(), f);
        std::fclose(f);
    }
    std::vector<double> r = f ? timesInR(data, rows) : std::vector<double>();
    std::remove(data.c_str());
    auto ratio = [](double a, double b) { return std::isnan(b) || b <= 0 ? NAN : a / b; };
    double rt = r.empty() ? NAN : r[1], rc = r.empty() ? NAN : r[3], rm = r.empty() ? NAN : r[5];
    std::printf("rows %d, X 10 levels, Y 8 levels, strata 5\n", rows);
    std::printf("whole report (levels, crosstab, tests) %8.3f s   R table + chisq.test %8.3f s warm, ratio %.2f (goal 1)\n",
                made, rt + rc, ratio(made, rt + rc));
    std::printf("  of which the levels of X and Y   %8.3f s\n", levelsOnly);
    if (!r.empty()) std::printf("  R cold: table + chisq.test %.3f s, mantelhaen.test %.3f s\n", r[0] + r[2], r[4]);
    std::printf("stratified tests                       %8.3f s   R mantelhaen.test    %8.3f s warm, ratio %.2f (goal 1)\n",
                cmh, rm, ratio(cmh, rm));
    smdRemoveListeners(t, own);
    return 0;
}

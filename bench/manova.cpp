// MANOVA of 1,000,000 rows: four responses on a five-level factor, run as
// Fit Model's MANOVA personality runs it (fit, E and H, the Identity
// design's four tests with its canonical analysis), beside R's manova and
// summary of the four tests on the same data in the same run when Rscript
// is present. Goal: at or faster than R. Timed on our side: the fit from
// the table's columns through the four tests; on R's: manova from the
// matrix and factor already read, and the four summaries, cold and warm
// (rbench.h), the goal against warm.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "display/services.h"
#include "fit/personalities/manova/manova.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static const int32_t kRows = 1000000, kY = 4, kLevels = 5;

// R's time for manova and the four summaries, and its Wilks' lambda.
// Warm, the cold time in *cold (rbench.h).
static double rTime(const std::vector<std::vector<double>> &y, const std::vector<int> &g, double *wilks,
                    double *cold) {
    if (!benchHaveR()) return -1;
    std::string data = benchTempPath("qob-bench-manova.bin");
    FILE *f = std::fopen(data.c_str(), "wb");
    if (!f) return -1;
    for (auto &c : y) std::fwrite(c.data(), 8, c.size(), f);
    std::vector<double> gg(g.begin(), g.end());
    std::fwrite(gg.data(), 8, gg.size(), f);
    std::fclose(f);
    std::string cmd = benchRscript() + " -e '" + benchRTimer() + "n <- " + std::to_string(kRows) + "; con <- file(\"" + data +
                      "\", \"rb\"); Y <- matrix(readBin(con, \"double\", n * 4), ncol = 4); "
                      "g <- factor(readBin(con, \"double\", n)); close(con); "
                      "tm <- qobTime({m <- manova(Y ~ g); "
                      "s <- lapply(c(\"Wilks\", \"Pillai\", \"Hotelling-Lawley\", \"Roy\"), "
                      "function(t) summary(m, test = t))}); "
                      "cat(tm, s[[1]]$stats[1, 2])'";
    FILE *p = popen(cmd.c_str(), "r");
    double s = -1;
    if (p) {
        if (std::fscanf(p, "%lf %lf %lf", cold, &s, wilks) != 3) s = -1;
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
    dspInitClasses();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    SmdTable *t = smdNew(0, kRows);
    smdSetRowCount(t, kRows);
    std::vector<std::vector<double>> y(kY, std::vector<double>(kRows));
    std::vector<int> g(kRows);
    unsigned s = 12345;
    auto uni = [&s] { return ((s = s * 1103515245u + 12345u) >> 8) / double(1 << 24); };
    for (int32_t r = 0; r < kRows; r++) {
        g[r] = int(uni() * kLevels) % kLevels;
        double common = uni();
        for (int j = 0; j < kY; j++) y[j][r] = 0.1 * (j + 1) * g[r] + common + uni();
    }
    std::vector<SmdVar *> ys;
    for (int j = 0; j < kY; j++) {
        unsigned char p[4] = {2, 'y', (unsigned char)('1' + j), 0};
        SmdVar *v = smdVarNew(t, p, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (int32_t r = 0; r < kRows; r++) smdVarSetValue(t, v, r, &y[j][r]);
        ys.push_back(v);
    }
    SmdVar *gv = smdVarNew(t, (const unsigned char *)"\x01g", 16, smdCharacter, 2, 0);
    smdAddVar(t, gv, -1);
    for (int32_t r = 0; r < kRows; r++) {
        unsigned char c[2] = {1, (unsigned char)('a' + g[r])};
        smdVarSetCellFromText(t, gv, c, r);
    }
    std::vector<MdlTerm> terms{MdlTerm{0, 0, 1, 1, {gv}, nullptr}};
    MdlModel m{};
    m.table = t, m.personality = fitPersManova;
    m.yCount = kY, m.ys = ys.data(), m.termCount = 1, m.terms = terms.data();

    double t0 = now();
    FitReport *report = nullptr;
    int32_t r1 = fitInitialize(&m, t, nullptr, &report);
    double t1 = now();
    Fitman *fm = r1 ? nullptr : manovaOf(report);
    MMatrix *d = nullptr;
    int32_t r2 = fm ? manovaDesignNew(fm->fit.ny, fm->model->xEffectCount, mvDesignIdentity, 0, &d) : 1;
    if (r2 == 0) r2 = manovaRunDesign(fm, d);
    double t2 = now();

    double wilks = 0, cold = 0;
    double rt = rTime(y, g, &wilks, &cold);
    std::printf("manova: %d rows, %d responses, a %d-level factor (fit %d, design %d)\n", kRows, kY, kLevels, r1,
                r2);
    std::printf("  fit, E and H (the report opens)        %8.3f s\n", t1 - t0);
    std::printf("  Identity design: four tests            %8.3f s\n", t2 - t1);
    std::printf("  whole run                              %8.3f s\n", t2 - t0);
    if (rt >= 0) {
        std::printf("  R manova + four summaries              %8.3f s warm (%.3f s cold)\n", rt, cold);
        std::printf("  ratio run / R warm                     %8.2f (goal: at most 1)\n", (t2 - t0) / rt);
        if (r2 == 0)
            std::printf("  Wilks' lambda %.10g, R's %.10g\n", d->tests[1].value[0], wilks);
    } else {
        std::printf("  (no Rscript: R's time not taken)\n");
    }
    if (report) docClose(&report->doc.window->header, 0);
    return 0;
}

// Graph > Charts and Graph > Overlay Plots on 1,000,000 rows: a chart of a
// column over a category of 1,000 levels that repeat, through the summary
// path (the summary table of the means, then its chart), beside R's
// tapply(y, g, mean) on the same data when Rscript is present; and an
// overlay plot of two Ys in X order beside a plain sort of X.
// Timed on our side: the levels' check, the summary table of the means and
// the chart drawn once; on R's: tapply alone, cold and warm (rbench.h).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "display/services.h"
#include "foundation/memblock.h"
#include "graphs/chart/chart.h"
#include "graphs/services.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "tables/services.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static int32_t keep(intptr_t, intptr_t, int32_t, void *) { return 1; }

static SmdVar *column(SmdTable *t, const char *name, const std::vector<double> &x) {
    unsigned char n[32];
    n[0] = (unsigned char)std::snprintf((char *)n + 1, 30, "%s", name);
    SmdVar *v = smdVarNew(t, n, 8, smdNumeric, 0, 0);
    smdAddVar(t, v, -1);
    for (size_t r = 0; r < x.size(); r++) smdVarSetValue(t, v, int32_t(r), &x[r]);
    return v;
}

// R's time for the same means, read from the data the bench wrote: the
// warm time, the cold one in *cold.
static double rTime(const std::vector<double> &g, const std::vector<double> &y, double *cold) {
    if (!benchHaveR()) return -1;
    std::string data = benchTempPath("qob-bench-charts.bin");
    FILE *f = std::fopen(data.c_str(), "wb");
    if (!f) return -1;
    std::fwrite(g.data(), 8, g.size(), f);
    std::fwrite(y.data(), 8, y.size(), f);
    std::fclose(f);
    std::string cmd = benchRscript() + " -e '" + benchRTimer() + "n <- " + std::to_string(g.size()) + "; con <- file(\"" + data +
                      "\", \"rb\"); g <- readBin(con, \"double\", n); y <- readBin(con, \"double\", n); close(con); "
                      "cat(qobTime(tapply(y, g, mean)))'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double s = -1;
    if (std::fscanf(p, "%lf %lf", cold, &s) != 2) s = -1;
    pclose(p);
    std::remove(data.c_str());
    return s;
}

int main() {
    const int32_t rows = 1000000;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    dspInitClasses();
    clrInitPalette();
    dspRefreshTextMetrics();

    std::vector<double> g(rows), y(rows), x(rows), y2(rows);
    uint32_t s = 12345;
    for (int32_t r = 0; r < rows; r++) {
        s = s * 1103515245u + 12345u;
        g[r] = double((s >> 8) % 1000);
        y[r] = double((s >> 4) % 10007) / 7.0;
        x[r] = double((s >> 12) % 100000) / 100.0;
        y2[r] = y[r] * 0.5 + x[r];
    }
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    SmdVar *gv = column(t, "g", g), *yv = column(t, "y", y), *xv = column(t, "x", x), *y2v = column(t, "y2", y2);
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    SmdListenerBundle *own = smdAddListeners(t, &spec, 1);

    // The summary path as the chart takes it: the first build of the levels
    // finds g repeating (its note answered), then the means by g and their
    // chart. The Summary dialog itself is the user's time, not timed.
    double t0 = now();
    {
        Chart probe;
        SmdRoles lr = {};
        lr.xCount = 1, lr.xList = &gv, lr.yCount = 1, lr.yList = &yv;
        TDAnswer("alert", 1);
        if (!chartInitRecord(&probe, t, &lr) || chartUpdateLevels(&probe) != -1) {
            std::printf("the repeated categories were not found\n");
            return 1;
        }
        TDReset();
        chartFreeRecord(&probe);
    }
    SmdVar *groups[1] = {gv};
    SmdTable *summary = summNewTable(t, groups, nullptr, 1);
    SummSpec ss = {};
    ss.source = t;
    ss.summary = summary;
    ss.groupCount = 1;
    ss.groupCols = groups;
    SmdVar *stats[1] = {yv};
    int16_t codes[1] = {7};  // the mean
    ss.statCount = 1;
    ss.statCols = stats;
    ss.statCodes = codes;
    if (!summary || !summBuild(&ss)) {
        std::printf("no summary\n");
        return 1;
    }
    SmdRoles roles = {};
    smdGetRoles(summary, &roles);
    SmdVar *cat = smdGetVar(summary, 0), *mean = smdGetVar(summary, smdGetColCount(summary) - 1);
    SmdRoles cr = {};
    cr.xCount = 1, cr.xList = &cat, cr.yCount = 1, cr.yList = &mean;
    int32_t out = 0;
    chartStart(summary, &cr, nullptr, &out);
    DocRecord *chart = docLast();
    if (chart) docDraw(chart, &chart->window->header);
    double charted = now() - t0;
    double rCold = 0, r = rTime(g, y, &rCold);

    t0 = now();
    SmdRoles pr = {};
    SmdVar *ys[2] = {yv, y2v};
    pr.xCount = 1, pr.xList = &xv, pr.yCount = 2, pr.yList = ys;
    uint8_t options[8] = {1};
    plotStart(t, &pr, options, &out);
    DocRecord *plot = docLast();
    if (plot) docDraw(plot, &plot->window->header);
    double plotted = now() - t0;
    std::vector<double> copy = x;
    t0 = now();
    std::sort(copy.begin(), copy.end());
    double sorted = now() - t0;

    while (docCount() > 0) docClose(&docLast()->window->header, 0);
    smdRemoveListeners(t, own);
    std::printf("chart of %d rows through the summary of 1000 levels: %.3f s\n", rows, charted);
    if (r > 0)
        std::printf("R tapply(y, g, mean): %.3f s warm (%.3f s cold); ratio to warm %.2f (goal 2)\n", r, rCold,
                    charted / r);
    else std::printf("R not found: no baseline\n");
    std::printf("overlay plot of two Ys over %d rows in X order: %.3f s\n", rows, plotted);
    std::printf("std::sort of X: %.3f s; ratio %.2f (goal 4)\n", sorted, plotted / sorted);
    return 0;
}

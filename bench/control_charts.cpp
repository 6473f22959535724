// Graph > Control Charts on 800,000 rows: the XBar, R and S charts of
// 32,000 subgroups of 25 with all eight tests, beside a plain loop of the
// subgroup means, ranges and standard deviations in the same run (goal:
// within 4 times); then one changed cell, which must cost under 1 % of the
// build.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/services.h"
#include "foundation/memblock.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "quality/control/shw.h"
#include "quality/services.h"
#include "shell/docs.h"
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

// The plain way: one pass a subgroup for the mean and range, one for the
// deviations.
static double plainLoop(const std::vector<double> &x, int32_t n, std::vector<double> &out) {
    double t0 = now();
    size_t cells = x.size() / size_t(n);
    for (size_t j = 0; j < cells; j++) {
        const double *v = &x[j * size_t(n)];
        double sum = 0, lo = v[0], hi = v[0];
        for (int32_t i = 0; i < n; i++) {
            sum += v[i];
            if (v[i] < lo) lo = v[i];
            if (v[i] > hi) hi = v[i];
        }
        double mean = sum / n, ss = 0;
        for (int32_t i = 0; i < n; i++) ss += (v[i] - mean) * (v[i] - mean);
        out[3 * j] = mean, out[3 * j + 1] = hi - lo, out[3 * j + 2] = std::sqrt(ss / (n - 1));
    }
    return now() - t0;
}

int main() {
    const int32_t n = 25, cells = 32000, rows = n * cells;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    dspInitClasses();
    clrInitPalette();
    dspRefreshTextMetrics();
    // An alarm blinks its point for 48 ticks by the clock; that wait is not work.
    LMSetMenuFlash(0);

    std::vector<double> x(rows), plain(3 * size_t(cells));
    uint32_t s = 12345;
    for (int32_t r = 0; r < rows; r++) {
        double u = 0;
        for (int k = 0; k < 4; k++) {
            s = s * 1103515245u + 12345u;
            u += double((s >> 8) & 0xFFFF) / 65536.0;
        }
        x[r] = 10 + 2 * (u - 2);
    }
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    SmdVar *v = smdVarNew(t, reinterpret_cast<const unsigned char *>("\001x"), 8, smdNumeric, 0, 0);
    smdAddVar(t, v, -1);
    for (int32_t r = 0; r < rows; r++) smdVarSetValue(t, v, r, &x[r]);
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    SmdListenerBundle *own = smdAddListeners(t, &spec, 1);

    ShwPref p;
    shwPrefDefaults(&p);
    p.flags = 0x0002;
    p.sizes[0] = n;
    p.options[0] = 1 | 4;  // the S chart allows subgroups above 25; R follows below
    p.testsChosen[0] = 0xFF;
    double built = 0;
    for (int32_t opts : {5, 3}) {
        if (opts == 3) p.sizes[0] = n, p.options[0] = 3;
        ShwDlg *d = nullptr;
        if (shwDlgFromPref(&p, nullptr, nullptr, nullptr, &d) != 0) return std::printf("refused\n"), 1;
        SmdRoles roles = {};
        roles.yCount = 1, roles.yList = &v;
        int32_t out = 0;
        double t0 = now();
        shwStart(t, &roles, d, &out);
        double t1 = now();
        DocRecord *doc = docLast();
        if (doc) docDraw(doc, &doc->window->header);
        if (std::getenv("QOB_BENCH_SPLIT")) std::printf("  start %.4f s, draw %.4f s\n", t1 - t0, now() - t1);
        built += now() - t0;
        MEMFree(&d);
    }
    // The machine is shared: the best of five runs of the loop and of a
    // changed cell of the last report.
    double loop = 1e9, update = 1e9;
    for (int32_t k = 0; k < 5; k++) {
        double l = plainLoop(x, n, plain);
        if (l < loop) loop = l;
        unsigned char text[] = "\00230";
        double t0 = now();
        smdVarSetCellText(t, v, rows / 2 + 997 * k, text);
        double u = now() - t0;
        if (u < update) update = u;
    }

    while (docCount() > 0) docClose(&docLast()->window->header, 0);
    smdRemoveListeners(t, own);
    std::printf("XBar, S, then XBar, R charts of %d subgroups of %d with all tests: %.3f s\n", cells, n, built);
    std::printf("plain loop of means, ranges and deviations (best of 5): %.4f s; ratio %.2f (goal 4)\n", loop,
                loop > 0 ? built / (2 * loop) : 0.0);
    std::printf("one changed cell (best of 5): %.5f s; %.3f %% of a report's build (goal under 1 %%)\n", update,
                built > 0 ? 100 * update / (built / 2) : 0.0);
    return 0;
}

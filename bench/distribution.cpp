// Distribution of one continuous column of 1,000,000 rows: the report
// (sorted index, quantiles, moments, histogram, boxes), then every option:
// the normal quantile plot, the kernel density curve, all moments, the test
// of the mean with the signed-rank test, capability, the normality test and
// the stem-and-leaf plot, beside a plain sort of the same column in the same
// run; and the report made again in its window after one cell changes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analyses/univariate/dist.h"
#include "analyses/univariate/diststem.h"
#include "analyses/univariate/services.h"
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

static DistDoc *report(SmdTable *t, SmdVar *y) {
    SmdRoles roles{};
    roles.yCount = 1;
    roles.yList = &y;
    int32_t out = 0;
    distStart(t, &roles, &out);
    return out ? reinterpret_cast<DistDoc *>(docFront() ? docFront() : docLast()) : nullptr;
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
    std::memcpy(distPrefsWorking, distPrefsDefault, distPrefsSize);

    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    SmdVar *y = smdVarNew(t, (const unsigned char *)"\x01y", 8, smdNumeric, 0, 0);
    smdAddVar(t, y, -1);
    std::vector<double> x((size_t)rows);
    uint32_t s = 12345;
    for (int32_t r = 0; r < rows; r++) {
        s = s * 1103515245u + 12345u;
        x[r] = std::round(((s >> 8) % 100000) / 10.0) / 10.0;  // ties, as measured data have
        smdVarSetValue(t, y, r, &x[r]);
    }
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    SmdListenerBundle *own = smdAddListeners(t, &spec, 1);

    double t0 = now();
    DistDoc *d = report(t, y);
    double made = now() - t0;
    if (!d) {
        std::printf("no report\n");
        return 1;
    }
    DistColumn *c = &d->columns[0];
    t0 = now();
    double values[3] = {500, numMissingValue(), 1};
    distTestMean(d, c, values);
    double cap[4] = {100, 900, 500, 0};
    distCapability(d, c, cap);
    distTestNormality(d, c);
    distMenuItem(d, distMenuId, 6, 1);
    distMenuItem(d, distMenuId, 10, 1);
    distMomentsPopup(d, c, 1);
    // A million values are more than a stem-and-leaf line can draw: its alert is answered.
    TDAnswer("alert", 1);
    stemLeafStart(d, c);
    double options = now() - t0;

    std::vector<double> copy = x;
    t0 = now();
    std::sort(copy.begin(), copy.end());
    double sorted = now() - t0;

    double one = 4242.5;
    smdVarSetValue(t, y, 17, &one);
    t0 = now();
    smdVarChanged(t, y, 17, 18);
    appRunIdleHandlers();
    double again = now() - t0;
    docClose(&d->doc.window->header, 0);
    smdRemoveListeners(t, own);

    std::printf("distribution of %d rows: report %.3f s, options %.3f s, total %.3f s\n", rows, made, options,
                made + options);
    std::printf("std::sort of the column: %.3f s; ratio %.2f\n", sorted, (made + options) / sorted);
    std::printf("after one cell changed: the report made again with its options %.3f s\n", again);
    return 0;
}

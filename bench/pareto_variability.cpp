// Graph > Pareto Plot of 100 causes by two classifications, and the
// three-factor crossed variability chart, each on 1,000,000 rows, beside a
// plain sort of one of their columns in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/services.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "quality/pareto/pareto.h"
#include "quality/variability/vari.h"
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

static SmdVar *column(SmdTable *t, const char *name) {
    unsigned char s[32];
    s[0] = uint8_t(std::strlen(name));
    std::memcpy(s + 1, name, s[0]);
    SmdVar *v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
    smdAddVar(t, v, -1);
    return v;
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
    for (int i = 0; i < 8; i++) TDAnswer("alert", 1);

    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    SmdVar *cause = column(t, "cause"), *g1 = column(t, "g1"), *g2 = column(t, "g2");
    SmdVar *o = column(t, "O"), *p = column(t, "P"), *in = column(t, "I"), *y = column(t, "y");
    std::vector<double> key((size_t)rows);
    uint32_t s = 12345;
    for (int32_t r = 0; r < rows; r++) {
        s = s * 1103515245u + 12345u;
        double c = double((s >> 8) % 100), a = double((s >> 3) % 5), b = double((s >> 13) % 4);
        smdVarSetValue(t, cause, r, &c);
        smdVarSetValue(t, g1, r, &a);
        smdVarSetValue(t, g2, r, &b);
        key[r] = c;
        // A balanced three-factor layout: 5 operators, 10 parts, 4 instruments.
        double ov = double(r % 5), pv = double((r / 5) % 10), iv = double((r / 50) % 4);
        double yv = 100 + ov + 2 * pv + 0.5 * iv + double((s >> 16) % 1000) / 1000.0;
        smdVarSetValue(t, o, r, &ov);
        smdVarSetValue(t, p, r, &pv);
        smdVarSetValue(t, in, r, &iv);
        smdVarSetValue(t, y, r, &yv);
    }
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    SmdListenerBundle *own = smdAddListeners(t, &spec, 1);

    SmdVar *classes[2] = {g1, g2};
    SmdRoles roles{};
    roles.yCount = 1;
    roles.yList = &cause;
    roles.xCount = 2;
    roles.xList = classes;
    int32_t out = 0;
    double t0 = now();
    paretoStart(t, &roles, &out);
    double pareto = now() - t0;

    SmdRoles vr{};
    vr.yCount = 1;
    vr.yList = &y;
    vr.label = o, vr.freq = p, vr.weight = in;
    void *doc = nullptr;
    t0 = now();
    int32_t before = docCount();
    int32_t rc = variStart(t, &vr, 4, 5.15, 0.4, &doc);
    double vari = now() - t0;
    bool made = docCount() > before;

    t0 = now();
    std::sort(key.begin(), key.end());
    double sorted = now() - t0;

    while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
    smdRemoveListeners(t, own);
    std::printf("Pareto of %d rows, 100 causes by 5 x 4 cells: %.3f s (report %s)\n", rows, pareto, out ? "made" : "failed");
    std::printf("variability, three factors crossed, %d rows: %.3f s (result %d, report %s)\n", rows, vari, rc,
                made ? "made" : "failed");
    std::printf("std::sort of the cause column: %.3f s; ratios %.2f and %.2f (goals 2 and 4)\n", sorted,
                pareto / sorted, vari / sorted);
    return 0;
}

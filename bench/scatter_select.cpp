// A 1,000,000-point scatter in a graph frame: select 1 % of its rows and
// let the marker leaf's row-state listener redraw the rows that changed,
// beside a full redraw of the same frame in the same run.
#include <chrono>
#include <cstdio>
#include <vector>

#include "display/services.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/prefs.h"
#include "table/rowstate.h"
#include "table/smdata.h"

static double ms(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int main() {
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    if (!dspInitClasses()) return 1;
    GWorldPtr gw = nullptr;
    Rect bounds{0, 0, 700, 900};
    if (NewGWorld(&gw, 32, &bounds, nullptr, nullptr, 0) != noErr) return 1;
    SetGWorld(gw, nullptr);
    clrInitPalette();
    dspRefreshTextMetrics();
    dspSetDrawMode(dspModeScreen);

    const int32_t n = 1000000;
    SmdTable *t = smdNew(0, n);
    smdSetRowCount(t, n);
    std::vector<double> x(n), y(n);
    uint32_t s = 12345;
    auto u = [&s]() {
        s = s * 1103515245u + 12345u;
        return double((s >> 8) & 0xFFFF) / 65536.0;
    };
    for (int32_t i = 0; i < n; i++) x[i] = u() * 10, y[i] = x[i] * x[i] + 20 * (u() - 0.5);
    AxisRecord xa, ya;
    axisInit(&xa), axisInit(&ya);
    axisNiceScale(0, 0, 10, &xa);
    axisNiceScale(0, -10, 110, &ya);
    XyFract *fx = xyFractNew(x.data(), n, 0, xa.orig, xa.width);
    XyFract *fy = xyFractNew(y.data(), n, 0, ya.orig, ya.width);
    if (!fx || !fy) return 1;
    DocRecord doc{};
    doc.table = t;
    DspNode *mark = dspNewMarkFLeaf(n, fx, fy);
    dspMarkFAttachTable(mark, &doc);
    DspNode *frame = dspNewGFrame(Point{600, 800}, 0, mark, nullptr);
    dspLayout(frame, Point{20, 20}, 0);

    auto t0 = std::chrono::steady_clock::now();
    dspDraw(frame, nullptr, 0);
    double full = ms(t0);

    // Every 100th row selected in one collector: one broadcast, and the
    // listener redraws just those rows.
    t0 = std::chrono::steady_clock::now();
    RowStateCollect *c = rowStateCollectNew(t, n / 100);
    for (int32_t i = 0; i < n; i += 100) rowStateCollectAdd(c, i, uint16_t(smdGetRowStates(t)[i] | rsSelected));
    rowStateCollectEnd(c);
    double changed = ms(t0);

    std::printf("scatter of %d points, 800 x 600 frame\n", n);
    std::printf("full redraw             %8.1f ms\n", full);
    std::printf("select 1%% and redraw    %8.1f ms  (%.3f of the full redraw)\n", changed, changed / full);

    dspDispose(frame);
    xyFractFree(&fx);
    xyFractFree(&fy);
    smdDispose(t);
    DisposeGWorld(gw);
    return 0;
}

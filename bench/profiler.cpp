// The contour profiler's slider step on a 40 x 40 grid: a Screening fit of
// two responses on three factors and a crossing, its contour profiler at
// "40 x 40", and a move of the third (non-axis) factor, which recomputes
// all 41 x 41 predictions of both responses; beside a plain loop that codes
// the same 1681 design rows and takes the same dot products, same run.
// Goal: the step within 2x of the plain loop.
#include <chrono>
#include <cstdio>
#include <vector>

#include "display/services.h"
#include "fit/personalities/profiler/profiler.h"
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

static SmdVar *column(SmdTable *t, const char *name, const std::vector<double> &v) {
    unsigned char p[32];
    p[0] = (unsigned char)snprintf((char *)p + 1, sizeof p - 1, "%s", name);
    SmdVar *c = smdVarNew(t, p, 8, smdNumeric, 0, 0);
    smdAddVar(t, c, -1);
    for (int32_t r = 0; r < (int32_t)v.size(); r++) smdVarSetValue(t, c, r, &v[r]);
    return c;
}

int main() {
    const int32_t rows = 200, repeats = 200;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    dspInitClasses();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    std::vector<double> a(rows), b(rows), c(rows), y1(rows), y2(rows);
    unsigned s = 4321;
    auto uni = [&s] { return ((s = s * 1103515245u + 12345u) >> 8) / double(1 << 24); };
    for (int32_t r = 0; r < rows; r++) {
        a[r] = uni() * 4, b[r] = uni() * 10, c[r] = uni();
        y1[r] = 3 + a[r] - 0.5 * b[r] + 2 * c[r] + 0.1 * a[r] * b[r] + uni();
        y2[r] = 1 - a[r] + 0.2 * b[r] + c[r] + uni();
    }
    SmdVar *va = column(t, "a", a), *vb = column(t, "b", b), *vc = column(t, "c", c);
    SmdVar *ys[2] = {column(t, "y1", y1), column(t, "y2", y2)};
    std::vector<MdlTerm> terms = {MdlTerm{0, 0, 1, 1, {va}, nullptr}, MdlTerm{0, 0, 1, 1, {vb}, nullptr},
                                  MdlTerm{0, 0, 1, 1, {vc}, nullptr}, MdlTerm{0, 0, 2, 2, {va, vb}, nullptr}};
    MdlModel m{};
    m.table = t, m.personality = fitPersScreening;
    m.yCount = 2, m.ys = ys, m.termCount = int32_t(terms.size()), m.terms = terms.data();
    FitReport *report = nullptr;
    if (fitInitialize(&m, t, nullptr, &report) || fitProfilingMenu(report, 21055, 6, 1)) {
        fprintf(stderr, "the fit or the contour profiler failed\n");
        return 1;
    }
    FitScreen *sc = screenOf(report);
    ProfContour *pc = (ProfContour *)sc->contour;
    profContourGridPopover((uintptr_t)pc, 0, 4);

    double t0 = now();
    for (int32_t k = 0; k < repeats; k++) {
        pc->factorValue[2] = (k % 10) / 10.0;
        profContourFactorChanged(pc, 2);
    }
    double t1 = now();
    // The plain loop: the same design rows and dot products.
    FitRecord *fit = &sc->fit;
    int32_t nx = fit->nx, n = report->run.columnCount, P = 41;
    std::vector<double> values(n, 0), out(2 * P * P);
    std::vector<int16_t> levels(n, 0);
    double sink = 0;
    for (int32_t k = 0; k < repeats; k++) {
        values[2] = (k % 10) / 10.0;
        for (int32_t i = 0; i < P; i++)
            for (int32_t q = 0; q < P; q++) {
                values[0] = pc->factorMin[0] + (pc->factorMax[0] - pc->factorMin[0]) * i / 40;
                values[1] = pc->factorMin[1] + (pc->factorMax[1] - pc->factorMin[1]) * q / 40;
                mdlDesignAtSettings(sc->model, fit->x, values.data(), levels.data());
                for (int32_t j = 0; j < 2; j++) {
                    double v = 0;
                    for (int32_t e = 0; e < nx; e++) v += fit->x[e] * sc->beta[j * nx + e];
                    out[j * P * P + i * P + q] = v;
                }
            }
        sink += out[k % (2 * P * P)];
    }
    double t2 = now();
    double step = (t1 - t0) / repeats, plain = (t2 - t1) / repeats;
    printf("contour slider step, 40 x 40, 2 responses: %.3f ms\n", step * 1e3);
    printf("plain loop of the same predictions:       %.3f ms\n", plain * 1e3);
    printf("ratio (goal <= 2): %.2f   (check %.3g)\n", step / plain, sink);
    docClose(&report->doc.window->header, 0);
    return 0;
}

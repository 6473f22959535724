// Fit Y by X on 1,000,000 rows: a line and a cubic beside R's lm.fit on the
// same data, the nonparametric density beside KernSmooth's bkde2D on a
// 51 x 51 grid, both timed by Rscript in the same run when it is present;
// and a smoothing spline over 100,000 distinct X beside a plain sort of X.
// Timed on our side: each fit with its two columns read from the table
// into fresh arrays, as the report loads them (R's call builds its design
// matrix); the density from the loaded columns; the spline from its
// launch's columns. On R's side each call cold and warm (rbench.h), the
// goals against warm.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analyses/bivariate/services.h"
#include "analyses/bivariate/ybx/ybx.h"
#include "bench/rbench.h"
#include "display/services.h"
#include "numeric/colvec.h"
#include "numeric/statvar.h"
#include "foundation/memblock.h"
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

// R's times for the line, the cubic and the density, read from the data the
// bench wrote, each cold and warm in turn.
static bool rTimes(const std::vector<double> &x, const std::vector<double> &y, double hx, double hy, double out[6]) {
    if (!benchHaveR()) return false;
    std::string data = benchTempPath("qob-bench-ybx.bin");
    FILE *f = std::fopen(data.c_str(), "wb");
    if (!f) return false;
    std::fwrite(x.data(), 8, x.size(), f);
    std::fwrite(y.data(), 8, y.size(), f);
    std::fclose(f);
    char bw[80];
    std::snprintf(bw, sizeof bw, "c(%.17g, %.17g)", hx, hy);
    // Without KernSmooth the density's time is NA and the lines are still timed.
    std::string cmd = benchRscript() + " -e '" + benchRTimer() + "k <- suppressMessages(requireNamespace(\"KernSmooth\", quietly = TRUE)); n <- " +
                      std::to_string(x.size()) +
                      "; con <- file(\"" + data +
                      "\", \"rb\"); x <- readBin(con, \"double\", n); y <- readBin(con, \"double\", n); close(con); "
                      "a <- qobTime(lm.fit(cbind(1, x), y)); "
                      "b <- qobTime(lm.fit(cbind(1, x, x^2, x^3), y)); "
                      "d <- if (k) qobTime(KernSmooth::bkde2D(cbind(x, y), " + std::string(bw) +
                      ", gridsize = c(51, 51))) else c(-1, -1); cat(a, b, d)'";
    FILE *p = popen(cmd.c_str(), "r");
    bool ok = p && std::fscanf(p, "%lf %lf %lf %lf %lf %lf", &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]) == 6;
    if (p) pclose(p);
    std::remove(data.c_str());
    return ok;
}

static YbyXReport *launch(SmdTable *t, SmdVar *y, SmdVar *x) {
    SmdRoles roles = {};
    roles.yCount = 1, roles.yList = &y, roles.xCount = 1, roles.xList = &x;
    int32_t out = 0, before = docCount();
    if (ybxStart(t, &roles, &out) || docCount() == before) return nullptr;
    return reinterpret_cast<YbyXReport *>(docLast());
}

int main() {
    const int32_t rows = 1000000, knots = 100000;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    dspInitClasses();
    clrInitPalette();
    dspRefreshTextMetrics();

    std::vector<double> x(rows), y(rows);
    uint32_t s = 12345;
    for (int32_t r = 0; r < rows; r++) {
        s = s * 1103515245u + 12345u;
        x[r] = double((s >> 8) % 100000) / 1000.0;
        s = s * 1103515245u + 12345u;
        y[r] = 3 + 0.5 * x[r] - 0.01 * x[r] * x[r] + double((s >> 8) % 10000) / 1000.0;
    }
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    SmdVar *xv = column(t, "x", x), *yv = column(t, "y", y);
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    SmdListenerBundle *own = smdAddListeners(t, &spec, 1);
    YbyXReport *rep = launch(t, yv, xv);
    if (!rep) {
        std::printf("no report\n");
        return 1;
    }
    PairII *p = static_cast<PairII *>(rep->pairs[0]);
    // The pair's two columns read again into fresh arrays, as the launch does.
    auto reload = [&] {
        for (StatVar *v : {p->head.x, p->head.y}) {
            double **values = &rep->values[v - rep->columns];
            MEMFree(values);
            vecFromColumn(t, v->column, values);
        }
    };
    double t0 = now();
    reload();
    fitCurvePoly(rep, p, 1, reinterpret_cast<const unsigned char *>(""));
    double line = now() - t0;
    t0 = now();
    reload();
    fitCurvePoly(rep, p, 3, reinterpret_cast<const unsigned char *>(""));
    double cubic = now() - t0;
    t0 = now();
    int32_t rc = fitCurveDen(rep, p, reinterpret_cast<const unsigned char *>(""));
    double dens = now() - t0;
    double hx = 0, hy = 0;
    if (rc == 0) {
        FitCurveDen *d = reinterpret_cast<FitCurveDen *>(p->fits);
        hx = d->bandwidth[0], hy = d->bandwidth[1];
    }
    docClose(&rep->doc.window->header, 0);
    double r[6] = {-1, -1, -1, -1, -1, -1};
    bool haveR = rTimes(x, y, hx, hy, r);

    // The spline: 100,000 distinct X, one row each.
    std::vector<double> kx(knots), ky(knots);
    for (int32_t k = 0; k < knots; k++) {
        kx[k] = double(k) / 100.0;
        ky[k] = std::sin(kx[k] / 50.0) + double((k * 7919) % 1000) / 1000.0;
    }
    std::vector<double> shuffled = kx;
    for (int32_t k = knots - 1; k > 0; k--) std::swap(shuffled[k], shuffled[size_t(int64_t(k) * 48271 % (k + 1))]);
    SmdTable *st = smdNew(0, knots);
    smdSetRowCount(st, knots);
    SmdVar *sx = column(st, "x", shuffled), *sy = column(st, "y", ky);
    SmdListenerBundle *own2 = smdAddListeners(st, &spec, 1);
    YbyXReport *srep = launch(st, sy, sx);
    double spline = -1;
    if (srep) {
        t0 = now();
        fitCurveSpline(srep, static_cast<PairII *>(srep->pairs[0]), 1000, reinterpret_cast<const unsigned char *>(""));
        spline = now() - t0;
        docClose(&srep->doc.window->header, 0);
    }
    std::vector<double> copy = shuffled;
    t0 = now();
    std::sort(copy.begin(), copy.end());
    double sorted = now() - t0;

    smdRemoveListeners(t, own);
    smdRemoveListeners(st, own2);
    std::printf("line fit of %d rows, its columns read: %.3f s\n", rows, line);
    std::printf("cubic fit of %d rows, its columns read: %.3f s\n", rows, cubic);
    std::printf("nonparametric density of %d rows (51 x 51): %.3f s (result %d)\n", rows, dens, int(rc));
    if (haveR) {
        std::printf("R lm.fit line: %.3f s warm (%.3f s cold); ratio to warm %.2f (goal 1)\n", r[1], r[0],
                    line / r[1]);
        std::printf("R lm.fit cubic: %.3f s warm (%.3f s cold); ratio to warm %.2f (goal 1)\n", r[3], r[2],
                    cubic / r[3]);
        if (r[5] >= 0)
            std::printf("R bkde2D 51 x 51: %.3f s warm (%.3f s cold); ratio to warm %.2f (goal 1)\n", r[5], r[4],
                        dens / r[5]);
        else std::printf("R's KernSmooth (Debian r-cran-kernsmooth) not installed: no density baseline\n");
    } else {
        std::printf("R not found: no baseline\n");
    }
    std::printf("spline over %d distinct X: %.3f s\n", knots, spline);
    std::printf("std::sort of X: %.4f s; ratio %.2f (goal 3)\n", sorted, spline / sorted);
    return 0;
}

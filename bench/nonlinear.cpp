// Nonlinear Fit: the three-parameter curve b1 exp(-b2 x) + b3 on 1,000,000
// rows, from the same start to convergence through the engine's states
// (SSE, Cross, Step), beside R's nls on the same data in the same run.
// R's time comes from Rscript on a file this program writes; without
// Rscript the program's figure stands alone. Size: bench_nonlinear [rows].
// Timed on our side: the launch (the columns read) and every state to
// convergence; on R's: nls on the data frame already read, cold and warm
// (rbench.h), the ratio against warm.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "display/services.h"
#include "fit/personalities/nonlinear/nlin.h"
#include "fit/personalities/services.h"
#include "formula/services.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static double gauss(uint64_t *s) {
    auto u = [s] {
        *s = *s * 6364136223846793005ull + 1442695040888963407ull;
        return ((*s >> 11) + 0.5) / 9007199254740992.0;
    };
    double a = u(), b = u();
    return std::sqrt(-2 * std::log(a)) * std::cos(6.283185307179586 * b);
}

// Fixed R text; only our own temporary paths go in. Warm seconds, the
// cold ones in *cold; negative without R.
static double rSeconds(const std::string &data, double *cold) {
    double t[2];
    std::string script = "d <- read.table('" + data + "', col.names = c('x', 'y'))\n"
                         "t <- qobTime(nls(y ~ b1 * exp(-b2 * x) + b3, data = d,"
                         " start = list(b1 = 2, b2 = 0.5, b3 = 0)))\n"
                         "cat(t, '\\n')\n";
    if (!benchRunScript(script, "qob_bench_nonlinear", 2, t)) return -1;
    *cold = t[0];
    return t[1];
}

static SmdVar *column(SmdTable *t, const char *name, const std::vector<double> &v) {
    Str255 s;
    s[0] = (unsigned char)std::strlen(name);
    std::memcpy(s + 1, name, s[0]);
    SmdVar *c = smdVarNew(t, s, 8, smdNumeric, 0, 0);
    smdAddVar(t, c, -1);
    for (size_t i = 0; i < v.size(); i++) smdVarSetValue(t, c, (int32_t)i, &v[i]);
    return c;
}

int main(int argc, char **argv) {
    int32_t n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    dspInitClasses();
    frmRegisterAll();
    winRegisterReport();
    uint64_t seed = 20261216;
    std::vector<double> x((size_t)n), y((size_t)n);
    for (int32_t i = 0; i < n; i++) {
        x[i] = 10.0 * i / n;
        y[i] = 3 * std::exp(-0.7 * x[i]) + 0.5 + 0.05 * gauss(&seed);
    }
    SmdTable *t = smdNew(0, n);
    smdSetRowCount(t, n);
    SmdVar *xc = column(t, "x", x), *yc = column(t, "y", y);
    SmdVar *mc = column(t, "model", {});
    ExprRecord *rec = exprNew(t, mc);
    const char *names[3] = {"b1", "b2", "b3"};
    const double start[3] = {2, 0.5, 0};
    for (int k = 0; k < 3; k++) {
        Str255 s;
        s[0] = 2, s[1] = (unsigned char)names[k][0], s[2] = (unsigned char)names[k][1];
        int32_t i = exprParmAdd(rec, kCodeParm, s);
        exprParmSetValue(rec, kCodeParm, i, 1, &start[k], 8);
    }
    ExprNodes f = exprMakeAdd(
        exprMakeMul(exprMakeParm(0), exprMakePow(exprMakeE(), exprMakeNeg(exprMakeMul(exprMakeParm(1),
                                                                                      exprMakeColumnRef(xc))))),
        exprMakeParm(2));
    exprSetColumnFormula(rec, f);
    while (exprQueueHead()) exprEvalQueued(0, 0);
    SmdRoles roles{};
    roles.xCount = 1, roles.xList = &mc, roles.yCount = 1, roles.yList = &yc;
    uint8_t options[8] = {};
    int32_t out = 0;
    double t0 = now();
    if (nlinLaunch(t, &roles, &out, options) != 0) return 1;
    NlinReport *r = reinterpret_cast<NlinReport *>(docLast());
    int32_t states = 0;
    while (nlinStep(r) != 0) states++;
    double ours = now() - t0;
    std::printf("nonlinear fit %d rows: %.3f s, %d states, outcome %d, b = %.6g %.6g %.6g\n", n, ours, states,
                r->outcome, r->est[0], r->est[1], r->est[2]);
    std::string data = benchTempPath("qob_bench_nonlinear.txt");
    if (FILE *d = std::fopen(data.c_str(), "w")) {
        for (int32_t i = 0; i < n; i++) std::fprintf(d, "%.17g\t%.17g\n", x[i], y[i]);
        std::fclose(d);
        double cold = 0, rs = rSeconds(data, &cold);
        std::remove(data.c_str());
        if (rs > 0) std::printf("R nls: %.3f s warm (%.3f s cold), ratio ours/R warm %.2f\n", rs, cold, ours / rs);
        else std::printf("R nls: not run (no Rscript)\n");
    }
    return 0;
}

// Stepwise: a continuous response on 40 continuous regressors over 10,000
// rows, from the empty model forward until every regressor has entered
// (Prob to Enter 1, one Step a regressor, each step's F tests of all the
// rest), beside the same forward path in R as a loop of add1 and update,
// in the same run when Rscript is present (goal: at or faster than R).
// The time includes the run (crossproducts and the first fits).
// Size: bench_stepwise [rows [regressors]]. R's loop is timed from the data
// frame already read, cold and warm (rbench.h); the ratio is against warm.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "display/services.h"
#include "fit/personalities/stepwise/step.h"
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

// Fixed R text; only our own temporary paths and the sizes go in. Warm
// seconds, the cold ones in *cold.
static double rSeconds(const std::string &data, int32_t k, std::string *path, double *cold) {
    std::string file = benchTempPath("qob_bench_stepwise.R"), out = benchTempPath("qob_bench_stepwise.out");
    FILE *f = std::fopen(file.c_str(), "w");
    if (!f) return -1;
    std::fputs(benchRTimer(), f);
    std::fprintf(f,
                 "d <- read.table('%s', col.names = c('y', paste0('x', 1:%d)))\n"
                 "t <- qobTime({\n"
                 "  fit <- lm(y ~ 1, d); left <- paste0('x', 1:%d); path <- character(0)\n"
                 "  while (length(left)) {\n"
                 "    a <- add1(fit, as.formula(paste('~ . +', paste(left, collapse = '+'))), test = 'F')\n"
                 "    p <- a[['Pr(>F)']][-1]; best <- left[which.min(p)]\n"
                 "    fit <- update(fit, as.formula(paste('. ~ . +', best)))\n"
                 "    path <- c(path, best); left <- setdiff(left, best)\n"
                 "  }\n"
                 "})\n"
                 "cat(t, paste(path, collapse = ' '), '\\n')\n",
                 data.c_str(), (int)k, (int)k);
    std::fclose(f);
    std::string cmd = benchRscript() + " '" + file + "' > '" + out + "' 2>/dev/null";
    FILE *r = std::system(cmd.c_str()) == 0 ? std::fopen(out.c_str(), "r") : nullptr;
    double s = -1;
    if (r) {
        if (std::fscanf(r, "%lf %lf", cold, &s) != 2) s = -1;
        char word[64];
        while (std::fscanf(r, "%63s", word) == 1) *path += std::string(word) + " ";
        std::fclose(r);
    }
    std::remove(file.c_str());
    std::remove(out.c_str());
    return s;
}

static SmdVar *column(SmdTable *t, const std::string &name, const std::vector<double> &v) {
    Str255 s;
    s[0] = (unsigned char)name.size();
    std::memcpy(s + 1, name.data(), s[0]);
    SmdVar *c = smdVarNew(t, s, 8, smdNumeric, 0, 0);
    smdAddVar(t, c, -1);
    for (size_t i = 0; i < v.size(); i++) smdVarSetValue(t, c, (int32_t)i, &v[i]);
    return c;
}

int main(int argc, char **argv) {
    int32_t n = argc > 1 ? std::atoi(argv[1]) : 10000, k = argc > 2 ? std::atoi(argv[2]) : 40;
    if (n < 2 || k < 1 || k > 200) return 2;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    dspInitClasses();
    winRegisterReport();
    uint64_t seed = 20261216;
    std::vector<std::vector<double>> x((size_t)k, std::vector<double>((size_t)n));
    std::vector<double> y((size_t)n);
    for (int32_t i = 0; i < n; i++) {
        double s = 0;
        for (int32_t j = 0; j < k; j++) {
            x[j][i] = gauss(&seed);
            s += x[j][i] * (j + 1) / k;  // every regressor matters, each more than the last
        }
        y[i] = s + 2 * gauss(&seed);
    }
    SmdTable *t = smdNew(0, n);
    smdSetRowCount(t, n);
    SmdVar *yc = column(t, "y", y);
    std::vector<MdlTerm> terms((size_t)k);
    for (int32_t j = 0; j < k; j++) {
        terms[j] = MdlTerm{};
        terms[j].columns[0] = column(t, "x" + std::to_string(j + 1), x[j]);
        terms[j].columnCount = terms[j].crossCount = 1;
    }
    MdlModel m{};
    m.table = t;
    m.personality = fitPersStepwise;
    m.terms = terms.data();
    m.termCount = m.termCapacity = k;
    m.ys = &yc;
    m.yCount = m.yCapacity = 1;
    FitReport *report = nullptr;
    double t0 = now();
    if (fitInitialize(&m, t, nullptr, &report) != 0 || !report) return 1;
    FitStep *s = (FitStep *)report->personality;
    s->probEnter = 1;
    double t1 = now();
    std::string path;
    for (int32_t step = 0; step < k; step++) {
        int32_t next = s->enterCand;
        fitStepButton(report->doc.serial, 3);
        if (next > 0 && next < s->n) path += std::string((const char *)s->names[next] + 1, s->names[next][0]) + " ";
    }
    double ours = now() - t0;
    std::printf("stepwise %d rows x %d regressors: %.3f s (run %.3f s, %d steps %.3f s), RSquare %.6f\n", n, k, ours,
                t1 - t0, s->steps, ours - (t1 - t0), s->rsquare);
    std::string data = benchTempPath("qob_bench_stepwise.txt");
    if (FILE *d = std::fopen(data.c_str(), "w")) {
        for (int32_t i = 0; i < n; i++) {
            std::fprintf(d, "%.17g", y[i]);
            for (int32_t j = 0; j < k; j++) std::fprintf(d, "\t%.17g", x[j][i]);
            std::fprintf(d, "\n");
        }
        std::fclose(d);
        std::string rPath;
        double cold = 0, rs = rSeconds(data, k, &rPath, &cold);
        std::remove(data.c_str());
        if (rs > 0) {
            std::printf("R add1 loop: %.3f s warm (%.3f s cold), ratio ours/R warm %.3f\n", rs, cold, ours / rs);
            std::printf("same path as R: %s\n", rPath == path ? "yes" : "no");
        } else {
            std::printf("R add1 loop: not run (no Rscript)\n");
        }
    }
    return 0;
}

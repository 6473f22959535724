// Standard Least Squares saves on 1,000,000 rows (y on two regressors and a
// 5-level nominal effect, fitted once): every computed column of the Save
// menu and the prediction formula, evaluated over the table, beside R's
// predict (both intervals and se.fit), hatvalues, rstandard and
// cooks.distance on the same lm fit, timed in the same run, alternating.
// Goal: at or faster than R. Prints the median of the rounds. Timed on our
// side: the saves and the formula's evaluation after the fit; on R's: the
// same calls after lm, cold and warm in each round (rbench.h), the goal
// against warm.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "display/services.h"
#include "fit/core/services.h"
#include "formula/eval.h"
#include "formula/services.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

static const int32_t kRows = 1000000, kLevels = 5, kRounds = 3;

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static std::string gData;

// R's warm time for the saves on its own fit of the same data (the cold
// one in *cold), or -1 without R.
static double rTime(double *hat0, double *cold) {
    std::string cmd = benchRscript() + " -e '" + benchRTimer() + "n <- " + std::to_string(kRows) + "; con <- file(\"" + gData +
                      "\", \"rb\"); d <- matrix(readBin(con, \"double\", n * 4), ncol = 4); close(con); "
                      "y <- d[, 1]; x1 <- d[, 2]; x2 <- d[, 3]; g <- factor(d[, 4]); "
                      "options(contrasts = c(\"contr.sum\", \"contr.poly\")); fit <- lm(y ~ x1 + x2 + g); "
                      "tm <- qobTime({a <- predict(fit, interval = \"confidence\"); "
                      "b <- predict(fit, interval = \"prediction\"); s <- predict(fit, se.fit = TRUE); "
                      "h <- hatvalues(fit); r <- rstandard(fit); k <- cooks.distance(fit)}); "
                      "cat(tm, format(h[[1]], digits = 15), \"\\n\")' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double s = -1;
    if (std::fscanf(p, "%lf %lf %lf", cold, &s, hat0) != 3) s = -1;
    pclose(p);
    return s;
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main() {
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    dspInitClasses();
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    exprInit();
    if (std::system("Rscript --version > /dev/null 2>&1") != 0) {
        std::printf("(no Rscript: R's time not taken)\n");
        return 0;
    }
    SmdTable *t = smdNew(0, kRows);
    smdSetRowCount(t, kRows);
    std::vector<double> y(kRows), x1(kRows), x2(kRows), gd(kRows);
    unsigned s = 12345;
    auto uni = [&s] { return ((s = s * 1103515245u + 12345u) >> 8) / double(1 << 24); };
    for (int32_t r = 0; r < kRows; r++) {
        int g = int(uni() * kLevels) % kLevels;
        gd[r] = g + 1;
        x1[r] = 10 * uni(), x2[r] = 5 * uni() - 2;
        y[r] = 3 + 2 * x1[r] - x2[r] + 0.4 * g + uni();
    }
    gData = benchTempPath("qob-bench-slsoptions.bin");
    FILE *f = std::fopen(gData.c_str(), "wb");
    if (!f) return 1;
    for (auto *c : {&y, &x1, &x2, &gd}) std::fwrite(c->data(), 8, c->size(), f);
    std::fclose(f);

    auto numeric = [&](const char *name, const std::vector<double> &v, int32_t modelType) {
        Str255 p;
        p[0] = (unsigned char)std::strlen(name);
        std::copy(name, name + p[0], p + 1);
        SmdVar *c = smdVarNew(t, p, 8, smdNumeric, modelType, 0);
        smdAddVar(t, c, -1);
        for (int32_t r = 0; r < kRows; r++) smdVarSetValue(t, c, r, &v[r]);
        return c;
    };
    SmdVar *yv = numeric("y", y, 0), *a = numeric("x1", x1, 0), *b = numeric("x2", x2, 0), *gv = numeric("g", gd, 2);
    std::vector<MdlTerm> terms{MdlTerm{0, 0, 1, 1, {a}, nullptr}, MdlTerm{0, 0, 1, 1, {b}, nullptr},
                               MdlTerm{0, 0, 1, 1, {gv}, nullptr}};
    MdlModel m{};
    m.table = t, m.options = mdlOptNoPlots, m.personality = fitPersStdLs;
    m.yCount = 1, m.ys = &yv, m.termCount = int32_t(terms.size()), m.terms = terms.data();
    FitReport *report = nullptr;
    if (fitInitialize(&m, t, nullptr, &report) || !report) {
        std::printf("the fit failed\n");
        return 1;
    }
    FitRecord *fit = (FitRecord *)report->personality;
    const int32_t base = smdGetColCount(t);
    // Every computed item of the Save menu, then the prediction formula.
    static const int16_t items[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
    std::vector<double> ours, theirs, theirsCold;
    double rHat = 0, hat = 0, formulaValue = 0;
    int32_t bad = 0;
    for (int round = 0; round < kRounds; round++) {
        // Each round starts from the fit alone: no leverages, no saved columns.
        while (smdGetColCount(t) > base) smdDeleteVar(t, smdGetVar(t, smdGetColCount(t) - 1));
        MEMFree(&fit->leverage.h);
        MEMFree(&fit->leverage.pred);
        MEMFree(&fit->leverage.resid);
        double t0 = now();
        for (int16_t item : items) bad += fitStdLsSaveItem(report, item) != 0;
        SmdVar *formula = smdGetVar(t, smdGetColCount(t) - 1);
        if (formula->sourceKind == 1 && formula->src.formula.record) exprEvalNow(formula->src.formula.record);
        double t1 = now();
        ours.push_back(t1 - t0);
        smdVarValue(t, smdGetVar(t, base + 7), 0, &hat);  // the hats, after both limits' pairs and Studentized
        smdVarValue(t, formula, 0, &formulaValue);
        double cold = 0;
        theirs.push_back(rTime(&rHat, &cold));
        theirsCold.push_back(cold);
    }
    double mine = median(ours), r = median(theirs);
    std::printf("sls saves: %d rows, 12 computed columns and the prediction formula (%d refused)\n", kRows, bad);
    std::printf("  ours, median of %d rounds                %8.3f s\n", kRounds, mine);
    std::printf("  R predict x3, hatvalues, rstandard, cooks %8.3f s warm (%.3f s cold)\n", r, median(theirsCold));
    std::printf("  ratio ours / R warm                        %8.2f (goal: at most 1)\n", mine / r);
    std::printf("  first row: h %.12g (R %.12g), formula %.12g, predicted %.12g\n", hat, rHat, formulaValue,
                fit->leverage.pred ? fit->leverage.pred[0] : 0.0);
    docClose(&report->doc.window->header, 0);
    std::remove(gData.c_str());
    return 0;
}

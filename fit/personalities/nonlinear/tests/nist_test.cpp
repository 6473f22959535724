// The engine against NIST StRD's certified nonlinear regressions, from both
// published starts: the outcome, and the digits the SSE, the estimates and
// their standard errors share with the certified values. The O and D
// criteria are 1e-12, and so is the gradient criterion: it is an absolute
// decrease of the SSE, which at its default stops small-SSE problems early.
// A start from which this Gauss-Newton iteration with step halving does not
// reach the certified solution is listed with the outcome it reaches.
#include "fit/personalities/nonlinear/tests/nlinfixture.h"

using namespace nlintest;

namespace {

struct Model {
    const char *file;
    const char *formula;
};

const Model kModels[] = {
    {"Misra1a.dat", "b1*(1-exp[-b2*x])"},
    {"Chwirut2.dat", "exp(-b1*x)/(b2+b3*x)"},
    {"Lanczos3.dat", "b1*exp(-b2*x) + b3*exp(-b4*x) + b5*exp(-b6*x)"},
    {"Hahn1.dat", "(b1+b2*x+b3*x**2+b4*x**3) / (1+b5*x+b6*x**2+b7*x**3)"},
    {"MGH17.dat", "b1 + b2*exp[-x*b4] + b3*exp[-x*b5]"},
    {"MGH09.dat", "b1*(x**2+x*b2) / (x**2+x*b3+b4)"},
    {"Thurber.dat", "(b1 + b2*x + b3*x**2 + b4*x**3) / (1 + b5*x + b6*x**2 + b7*x**3)"},
    {"BoxBOD.dat", "b1*(1-exp[-b2*x])"},
    {"Eckerle4.dat", "(b1/b2) * exp[-0.5*((x-b3)/b2)**2]"},
    {"Rat43.dat", "b1 / ((1+exp[b2-b3*x])**(1/b4))"},
};

// Starts this iteration does not bring to the certified solution within the
// default 60 iterations and 15 halvings: the outcome it ends with, and the
// digits of the estimates it does reach (0 when it fails).
struct Miss {
    const char *file;
    int start;
    int outcome;
    double lreEst;
};
const Miss kMisses[] = {
    {"MGH17.dat", 1, -1, 0},
    {"MGH09.dat", 1, -1, 0},
    {"BoxBOD.dat", 1, -1, 0},
    {"Eckerle4.dat", 1, -1, 0},
    {"Rat43.dat", 1, -1, 0},
    // The gradient test stops MGH09 where the flat valley of b2..b4 still
    // leaves the fourth digit of the estimates open.
    {"MGH09.dat", 2, 4, 4},
};

struct Result {
    int32_t outcome = 99;
    double sse = 0, lreSSE = 0, lreEst = 15, lreSE = 15;
};

struct Nist : Nlin {
    Result fit(const Model &m, int start) {
        NistFile f(m.file);
        t = nullptr;
        SmdVar *x = numbers("x", f.x);
        SmdVar *y = numbers("y", f.y);
        std::vector<std::pair<std::string, double>> parms;
        const std::vector<double> &s = start == 1 ? f.start1 : f.start2;
        for (size_t k = 0; k < s.size(); k++) parms.push_back({"b" + std::to_string(k + 1), s[k]});
        SmdVar *model = formula("model", m.formula, parms);
        (void)x;
        Result res;
        if (launch(model, y) != 0 || !r) return res;
        r->limits[nlinObjective] = 1e-12;
        r->limits[nlinParameter] = 1e-12;
        r->limits[nlinGradient] = 1e-12;
        run();
        res.outcome = r->outcome;
        res.sse = r->sse;
        res.lreSSE = lre(r->sse, f.rss);
        for (size_t k = 0; k < f.cert.size(); k++) {
            res.lreEst = std::fmin(res.lreEst, lre(r->reportMade ? r->est[k] : r->beta[k], f.cert[k]));
            res.lreSE = std::fmin(res.lreSE, r->reportMade ? lre(r->se[k], f.certSd[k]) : 0.0);
        }
        closeReport();
        return res;
    }
};

const Miss *missOf(const char *file, int start) {
    for (const Miss &m : kMisses)
        if (std::strcmp(m.file, file) == 0 && m.start == start) return &m;
    return nullptr;
}

TEST_F(Nist, CertifiedValuesFromBothStarts) {
    for (const Model &m : kModels)
        for (int start = 1; start <= 2; start++) {
            Result res = fit(m, start);
            std::string where = std::string(m.file) + " start " + std::to_string(start);
            if (const Miss *miss = missOf(m.file, start)) {
                EXPECT_EQ(res.outcome, miss->outcome) << where;
                EXPECT_GE(res.lreEst, miss->lreEst) << where;
                continue;
            }
            EXPECT_GE(res.outcome, 2) << where;
            EXPECT_GE(res.lreSSE, 6) << where << " SSE " << res.sse;
            EXPECT_GE(res.lreEst, 6) << where;
            EXPECT_GE(res.lreSE, 4) << where;
        }
}

}  // namespace

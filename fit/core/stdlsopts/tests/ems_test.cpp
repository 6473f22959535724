// Expected mean squares of all-random balanced designs against R: the
// components and tests from aov's mean squares (A's three-factor
// denominator MS_AB + MS_AC - MS_ABC with Satterthwaite's df), the
// two-factor components also nlme's REML (references and script in data/).
#include <gtest/gtest.h>

#include "fit/core/engine/tests/fitfixture.h"
#include "fit/core/stdlsopts/slsopts.h"
#include "shell/docs.h"
#include "shell/winobj.h"

using namespace fittest;

namespace {

struct Ems : Fit {
    std::map<std::string, std::vector<double>> ref;
    FitEms *ems = nullptr;
    void SetUp() override {
        Fit::SetUp();
        ref = Tsv("ems_refs.tsv").refs();
    }
    double r(const std::string &k) { return ref.at(k)[0]; }
    // Reads y and the factors, adds every random term and fits.
    void fitAll(const std::string &file, const std::vector<std::string> &factors,
                const std::vector<std::vector<int>> &termsOf, size_t fixedTerms = 0) {
        Tsv d(file);
        SmdVar *y = numbers("y", d.num("y"));
        std::vector<SmdVar *> f;
        for (auto &name : factors) {
            std::vector<std::string> v;
            for (auto &row : d.rows) v.push_back(row[d.col(name)]);
            f.push_back(levels(name, v));
        }
        for (auto &tt : termsOf) {
            std::vector<SmdVar *> c;
            for (int i : tt) c.push_back(f[i]);
            term(c);
            if (terms.size() > fixedTerms) terms.back().attributes = mdlAttrRandom;
        }
        ASSERT_EQ(compute(y), 0);
        ASSERT_EQ(fitEmsCompute(&run, &fit, &ems), 0);
        ASSERT_NE(ems, nullptr);
    }
    double component(int32_t effect) {
        const double *varComp = ems->emsInv + ems->nComp * ems->nComp + ems->nComp;
        int32_t i = effect < 0 ? ems->nComp - 1 : ems->rIndex[effect];
        return varComp[i];
    }
};

TEST_F(Ems, TwoFactorRandomMatchesAovAndReml) {
    fitAll("ems2.tsv", {"A", "B"}, {{0}, {1}, {0, 1}});
    int32_t n = ems->nEff;
    ASSERT_EQ(n, 4);
    EXPECT_EQ(ems->nComp, 4);
    struct {
        int e, j;
        const char *key;
    } coef[] = {{1, 1, "two.ems.A.A"}, {1, 3, "two.ems.A.AB"}, {2, 2, "two.ems.B.B"}, {2, 3, "two.ems.AB.AB"},
                {3, 3, "two.ems.AB.AB"}};
    for (auto &c : coef) EXPECT_NEAR(ems->ems[c.e * n + c.j], r(c.key), 1e-9) << c.key;
    EXPECT_NEAR(ems->ems[1 * n + 2], 0, 1e-9);
    struct {
        int e;
        const char *var, *lme, *F, *P;
    } rows[] = {{1, "two.var.A", "two.lme.A", "two.F.A", "two.P.A"},
                {2, "two.var.B", "two.lme.B", "two.F.B", "two.P.B"},
                {3, "two.var.AB", "two.lme.AB", "two.F.AB", "two.P.AB"}};
    for (auto &w : rows) {
        EXPECT_NEAR(component(w.e), r(w.var), 1e-9 * r(w.var)) << w.var;
        EXPECT_NEAR(component(w.e), r(w.lme), 1e-6 * r(w.lme)) << w.lme;
        EXPECT_NEAR(ems->emsF[w.e], r(w.F), 1e-9 * r(w.F)) << w.F;
        EXPECT_NEAR(ems->emsProb[w.e], r(w.P), 1e-7) << w.P;
    }
    EXPECT_NEAR(component(-1), r("two.var.Residual"), 1e-9);
    std::string den((const char *)ems->combName[1] + 1, ems->combName[1][0]);
    EXPECT_EQ(den, " A*B") << den;
}

// A fixed, B and A*B random: the EMS table's A row carries A's own
// coefficient (4 n = 8, the rows at each level of A) as the all-random
// design's does, and A*B's 2; A's test is the same F against A*B.
TEST_F(Ems, FixedEffectKeepsItsOwnCoefficient) {
    fitAll("ems2.tsv", {"A", "B"}, {{0}, {1}, {0, 1}}, 1);
    int32_t n = ems->nEff;
    ASSERT_EQ(n, 4);
    EXPECT_NEAR(ems->ems[1 * n + 1], r("two.ems.A.A"), 1e-9);
    EXPECT_NEAR(ems->ems[1 * n + 2], 0, 1e-9);
    EXPECT_NEAR(ems->ems[1 * n + 3], r("two.ems.A.AB"), 1e-9);
    EXPECT_NEAR(ems->ems[2 * n + 2], r("two.ems.B.B"), 1e-9);
    EXPECT_NEAR(ems->emsF[1], r("two.F.A"), 1e-9 * r("two.F.A"));
    EXPECT_NEAR(component(2), r("two.var.B"), 1e-9 * r("two.var.B"));
}

// Three factors: A has no exact test; its denominator is synthesised from
// three mean squares with fractional degrees of freedom.
TEST_F(Ems, ThreeFactorSynthesisedDenominator) {
    fitAll("ems3.tsv", {"A", "B", "C"}, {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}});
    EXPECT_NEAR(ems->msDen[1], r("three.den.A"), 1e-9 * r("three.den.A"));
    EXPECT_NEAR(ems->dfDen[1], r("three.df.A"), 1e-9 * r("three.df.A"));
    EXPECT_NEAR(ems->emsF[1], r("three.F.A"), 1e-9);
    EXPECT_NEAR(ems->emsProb[1], r("three.P.A"), 1e-7);
    EXPECT_NEAR(component(1), r("three.var.A"), 1e-9);
    EXPECT_NEAR(component(4), r("three.var.AB"), 1e-9);
    EXPECT_NEAR(component(7), r("three.var.ABC"), 1e-9);
    EXPECT_NEAR(ems->emsF[7], r("three.F.ABC"), 1e-9);
    std::string den((const char *)ems->combName[1] + 1, ems->combName[1][0]);
    EXPECT_EQ(den, " A*B+A*C-1*A*B*C") << den;  // only +1 goes without its number
}

// Denominator texts: a coefficient within 1e-6 of 1 is the name alone,
// one below 1e-5 is left out, others are written before a star.
TEST(EmsText, Terms) {
    unsigned char t[100] = {1, ' '};
    fitEmsAppendTerm(t, 1 + 5e-7, PSTR("A"));
    fitEmsAppendTerm(t, 5e-6, PSTR("B"));
    fitEmsAppendTerm(t, -0.5, PSTR("A*B"));
    fitEmsAppendTerm(t, 2, PSTR("Residual"));
    EXPECT_EQ(std::string((const char *)t + 1, t[0]), " A-0.5*A*B+2*Residual");
}

// The report of a random-effects model shows the random-effects tables in
// place of the effect tests, and the least-squares means of A on A's
// denominator, MS(A*B), over its 8 rows a level.
TEST_F(Ems, ReportShowsTheTablesAndScalesTheMeans) {
    if (!winClassOfKind(winKindReport)) winRegisterReport();
    Tsv d("ems2.tsv");
    SmdVar *y = numbers("y", d.num("y"));
    std::vector<SmdVar *> f;
    for (const char *name : {"A", "B"}) {
        std::vector<std::string> v;
        for (auto &row : d.rows) v.push_back(row[d.col(name)]);
        f.push_back(levels(name, v));
    }
    term({f[0]}), term({f[1]}), term({f[0], f[1]});
    for (auto &tm : terms) tm.attributes = mdlAttrRandom;
    ys = {y};
    model.table = t, model.personality = fitPersStdLs, model.yCount = 1, model.ys = ys.data();
    model.termCount = int32_t(terms.size()), model.terms = terms.data();
    FitReport *report = nullptr;
    ASSERT_EQ(fitInitialize(&model, t, nullptr, &report), 0);
    std::string s = copyText(report->doc.root);
    EXPECT_NE(s.find("Tests wrt Random Effects"), std::string::npos) << s;
    EXPECT_EQ(s.find("Source\tNparm"), std::string::npos) << s;  // no fixed-effect tests table
    EXPECT_NE(s.find("A\t229.406\t114.703\t2\t17.0279\t0.0034"), std::string::npos) << s;
    FitRecord *fit = (FitRecord *)report->personality;
    FitEms *m = fitEmsFind(fit);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->emsF[1], r("two.F.A"), 1e-9 * r("two.F.A"));
    MdlEffect &a = report->run.model.effects[1];
    double msAB = r("two.var.AB") * 2 + r("two.var.Residual");
    ASSERT_NE(a.lsMeanErrors, nullptr);
    EXPECT_NEAR(a.lsMeanErrors[0], std::sqrt(msAB / 8), 1e-9);
    // A's power details start from A's denominator, MS(A*B) on 6 df.
    double ms, df;
    ASSERT_EQ(fitEmsDenominator(fit, 1, &ms, &df), 0);
    EXPECT_NEAR(ms, msAB, 1e-9);
    EXPECT_EQ(df, 6);
    // A contrast of A's levels is tested against A's denominator too.
    ASSERT_EQ(fitContrast(report, &a, nullptr, a.detailNode), 0);
    FitContrast *c = fitContrastFindLast(a.cleanup);
    fitContrastClickRow(c, 0, 1);
    fitContrastClickRow(c, 1, -1);
    ASSERT_EQ(fitContrastButton(c, 2), 0);
    const double *res = fitContrastResults(c, 0);
    const char *keys[] = {"two.contrast.est", "two.contrast.se", "two.contrast.t", "two.contrast.p"};
    for (int k = 0; k < 4; k++) EXPECT_NEAR(res[k], r(keys[k]), 1e-9 * (1 + std::fabs(r(keys[k])))) << keys[k];
    docClose(&report->doc.window->header, 0);
}

}  // namespace

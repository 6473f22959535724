// The MANOVA personality against R (data/make_refs.R): iris's four
// measurements on Species; E and H, the four multivariate tests under the
// Identity, Contrast and Sum designs, the canonical roots, the univariate
// tests with their epsilons, Mauchly's test, the saved residuals,
// predictions, canonical scores and discriminant columns; the design rows
// of every kind, the compound designs and the refusals.
#include <gtest/gtest.h>

#include "fit/core/engine/tests/fitfixture.h"
#include "fit/core/stdlsopts/slsopts.h"
#include "fit/personalities/services.h"
#include "fit/personalities/manova/manova.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "numeric/matrix.h"
#include "table/smdcell.h"
#include <algorithm>
#include "shell/docs.h"
#include "shell/winobj.h"

using namespace fittest;

namespace {

std::string lastAlert() {
    const auto *a = alertLast();
    std::string s;
    for (int i = 0; a && a->count && i < 4; i++) s += std::string((const char *)a->text[i] + 1, a->text[i][0]);
    return s;
}

struct Manova : Fit {
    FitReport *report = nullptr;
    std::map<std::string, std::vector<double>> ref;
    std::vector<SmdVar *> y;
    SmdVar *species = nullptr;
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        ref = Tsv("iris_refs.tsv").refs();
    }
    void TearDown() override {
        if (report) docClose(&report->doc.window->header, 0);
        report = nullptr;
        Fit::TearDown();
    }
    // iris, with extra responses made of the measurements when asked.
    void iris(const std::vector<std::vector<double>> &extra = {}) {
        Tsv d("iris.tsv");
        for (const char *n : {"SL", "SW", "PL", "PW"}) y.push_back(numbers(n, d.num(n)));
        for (size_t i = 0; i < extra.size(); i++) y.push_back(numbers("X" + std::to_string(i), extra[i]));
        std::vector<std::string> s;
        for (auto &r : d.rows) s.push_back(r[d.col("Species")]);
        species = levels("Species", s);
        term({species});
    }
    int32_t run() {
        ys = y;
        model.table = t;
        model.personality = fitPersManova;
        model.yCount = int32_t(ys.size());
        model.ys = ys.data();
        model.termCount = int32_t(terms.size());
        model.terms = terms.data();
        return fitInitialize(&model, t, nullptr, &report);
    }
    Fitman *fm() { return manovaOf(report); }
    MMatrix *design(int32_t code, int32_t k = 0) {
        MMatrix *d = nullptr;
        EXPECT_EQ(manovaDesignNew(fm()->fit.ny, fm()->model->xEffectCount, code, k, &d), 0);
        return d;
    }
    // Runs a design; the report keeps it on its list.
    MMatrix *runDesign(int32_t code, uint8_t univariate = 0) {
        MMatrix *d = design(code);
        fm()->univariateAlso = univariate;
        EXPECT_EQ(manovaRunDesign(fm(), d), 0);
        return d;
    }
    void expectTest(const ManovaTest &t, int row, const std::string &key) {
        auto &r = ref.at(key);
        SCOPED_TRACE(key);
        EXPECT_NEAR(t.value[row], r[0], 1e-10 * (1 + std::fabs(r[0])));
        EXPECT_NEAR(t.F[row], r[1], 1e-9 * r[1]);
        EXPECT_EQ(t.numDf[row], r[2]);
        EXPECT_EQ(t.denDf[row], r[3]);
        EXPECT_NEAR(std::log(t.prob[row]), std::log(r[4]), 1e-6 * std::fabs(std::log(r[4])));
    }
};

TEST_F(Manova, ErrorAndHypothesisMatricesMatchR) {
    iris();
    ASSERT_EQ(run(), 0);
    Fitman *f = fm();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dfE, 147);
    for (int i = 0; i < 10; i++) {
        EXPECT_NEAR(f->E[i], ref["E"][i], 1e-11 * std::fabs(ref["E"][0])) << i;
        EXPECT_NEAR(f->H[10 + i], ref["H"][i], 1e-11 * std::fabs(ref["H"][5])) << i;
        // One effect: the whole model's H is the effect's.
        EXPECT_NEAR(f->wholeH[i], ref["H"][i], 1e-11 * std::fabs(ref["H"][5])) << i;
    }
    EXPECT_EQ(f->testndf[1], 2);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(f->pcorr[symIndex(i, i)], 1.0, 0);
}

TEST_F(Manova, FourTestsUnderIdentityAndContrastMatchR) {
    iris();
    ASSERT_EQ(run(), 0);
    const struct {
        int32_t code;
        const char *tag;
    } designs[] = {{mvDesignIdentity, "identity"}, {mvDesignContrast, "contrast"}};
    const char *names[4] = {"Wilks", "Pillai", "Hotelling-Lawley", "Roy"};
    for (auto &c : designs) {
        MMatrix *d = runDesign(c.code);
        ASSERT_EQ(d->testRows, 4);
        const ManovaTest &sp = d->tests[1];
        EXPECT_EQ(sp.exact, 0);
        for (int i = 0; i < 4; i++) expectTest(sp, i, std::string(c.tag) + "." + names[i]);
        // The whole model is Species alone here.
        for (int i = 0; i < 4; i++) EXPECT_NEAR(d->tests[2].value[i], sp.value[i], 1e-12 * (1 + sp.value[i]));
        auto &ev = ref[std::string(c.tag) + ".eigen"];
        auto &cc = ref[std::string(c.tag) + ".canCorr"];
        ASSERT_NE(sp.values, nullptr);
        for (int i = 0; i < 2; i++) {
            EXPECT_NEAR(sp.values[i], ev[i], 1e-10 * ev[0]) << c.tag << i;
            EXPECT_NEAR(sp.values[d->k + i], cc[i], 1e-10) << c.tag << i;
        }
        // Roots below the tolerance count as zero.
        for (int i = 2; i < d->k; i++) EXPECT_EQ(sp.values[i], 0.0) << c.tag << i;
    }
    // The intercept under the contrast design is the test of flat profiles.
    expectTest(fm()->designs->tests[0], 0, "contrast.intercept.Wilks");
}

TEST_F(Manova, OneRowDesignGivesOneExactF) {
    iris();
    ASSERT_EQ(run(), 0);
    MMatrix *d = runDesign(mvDesignSum, 1);  // the univariate request drops silently
    EXPECT_EQ(d->testRows, 4);
    EXPECT_EQ(d->univariate, 0);
    EXPECT_EQ(alertLast()->count, 0) << lastAlert();
    const ManovaTest &sp = d->tests[1];
    EXPECT_EQ(sp.exact, 1);
    auto &r = ref["sum.F"];
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(sp.F[i], r[0], 1e-9 * r[0]) << i;
        EXPECT_EQ(sp.numDf[i], r[1]) << i;
        EXPECT_EQ(sp.denDf[i], r[2]) << i;
        EXPECT_NEAR(std::log(sp.prob[i]), std::log(r[3]), 1e-6 * std::fabs(std::log(r[3]))) << i;
    }
}

TEST_F(Manova, UnivariateTestsAndSphericityMatchR) {
    iris();
    ASSERT_EQ(run(), 0);
    MMatrix *d = runDesign(mvDesignContrast, 1);
    ASSERT_EQ(d->testRows, 7);
    auto &eps = ref["eps"];
    const struct {
        int test;
        const char *key;
    } rows[] = {{0, "spherical.intercept"}, {1, "spherical.species"}};
    for (auto &c : rows) {
        const ManovaTest &t = d->tests[c.test];
        auto &r = ref[c.key];
        EXPECT_NEAR(t.F[4], r[0], 1e-9 * r[0]) << c.key;
        EXPECT_EQ(t.numDf[4], r[1]) << c.key;
        EXPECT_EQ(t.denDf[4], r[2]) << c.key;
        EXPECT_NEAR(t.value[5], eps[0], 1e-10) << c.key;
        EXPECT_NEAR(t.value[6], eps[1], 1e-10) << c.key;
        EXPECT_NEAR(t.numDf[5], eps[0] * r[1], 1e-9) << c.key;
        EXPECT_NEAR(t.denDf[6], eps[1] * r[2], 1e-8) << c.key;
        for (int i = 4; i < 7; i++) EXPECT_LE(t.value[i], 1.0);
        if (r[4] > 1e-250) {
            EXPECT_NEAR(std::log(t.prob[5]), std::log(r[4]), 1e-5 * std::fabs(std::log(r[4])));
        }
    }
    auto &m = ref["mauchlyHand"];
    EXPECT_NEAR(d->mauchly, m[0], 1e-11);
    EXPECT_NEAR(d->chiSquare, m[1], 1e-9 * m[1]);
    EXPECT_EQ(d->sphericityDf, m[2]);
    EXPECT_NEAR(d->sphericityProb, m[3], 1e-6 * m[3]);
    // R's p-value adds a second-order term: close, not equal.
    EXPECT_NEAR(d->mauchly, ref["mauchly"][0], 1e-11);
    EXPECT_NEAR(d->sphericityProb, ref["mauchly"][1], 0.01 * ref["mauchly"][1]);
}

TEST_F(Manova, IdentityWithUnivariateRequestSaysSoAndTestsFourRows) {
    iris();
    ASSERT_EQ(run(), 0);
    TDAnswer("alert", 1);
    MMatrix *d = runDesign(mvDesignIdentity, 1);
    EXPECT_EQ(d->testRows, 4);
    EXPECT_NE(lastAlert().find("Univariate request ignored."), std::string::npos) << lastAlert();
}

TEST_F(Manova, DesignRowsOfEveryKind) {
    iris();
    ASSERT_EQ(run(), 0);
    const double t3 = 1.0 / 3;
    const struct {
        int32_t code, k;
        std::vector<double> M;
    } cases[] = {
        {mvDesignSum, 1, {1, 1, 1, 1}},
        {mvDesignIdentity, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {mvDesignContrast, 3, {-1, 1, 0, 0, -1, 0, 1, 0, -1, 0, 0, 1}},
        {mvDesignHelmert, 3, {1, -t3, -t3, -t3, 0, 1, -0.5, -0.5, 0, 0, 1, -1}},
        {mvDesignProfile, 3, {1, -1, 0, 0, 0, 1, -1, 0, 0, 0, 1, -1}},
        {mvDesignMean, 3, {1, -t3, -t3, -t3, -t3, 1, -t3, -t3, -t3, -t3, 1, -t3}},
        {mvDesignCustom, 4, std::vector<double>(16, 0.0)},
    };
    for (auto &c : cases) {
        MMatrix *d = design(c.code);
        ASSERT_EQ(d->k, c.k) << c.code;
        for (int i = 0; i < c.k * 4; i++) EXPECT_NEAR(d->M[i], c.M[i], 1e-15) << c.code << " " << i;
        manovaDesignFree(d);
    }
    // Orthonormal polynomials over 0..3, each row up to its sign.
    MMatrix *p = design(mvDesignPoly);
    auto &poly = ref["poly"];
    for (int i = 0; i < 3; i++) {
        double sign = p->M[i * 4] * poly[i * 4] < 0 ? -1 : 1;
        for (int j = 0; j < 4; j++) EXPECT_NEAR(p->M[i * 4 + j], sign * poly[i * 4 + j], 1e-12) << i << j;
    }
    manovaDesignFree(p);
}

TEST_F(Manova, CompoundDesignsAndTheirRefusal) {
    std::vector<std::vector<double>> extra(2);
    Tsv d("iris.tsv");
    auto sl = d.num("SL"), pw = d.num("PW");
    for (size_t i = 0; i < sl.size(); i++) extra[0].push_back(sl[i] * pw[i]), extra[1].push_back(sl[i] - pw[i] * pw[i]);
    iris(extra);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(manovaCompound(fm(), PSTR("A"), PSTR("B"), 4, 2, 1, 0), 2);
    EXPECT_EQ(fm()->designs, nullptr);
    ASSERT_EQ(manovaCompound(fm(), PSTR("A"), PSTR("B"), 2, 3, 1, 0), 0);
    // Run A, B, AB: the list holds them newest first.
    MMatrix *ab = fm()->designs, *b = ab->next, *a = b->next;
    EXPECT_EQ(a->k, 1);
    EXPECT_EQ(b->k, 2);
    EXPECT_EQ(ab->k, 2);
    EXPECT_EQ(std::string((const char *)ab->label + 1, ab->label[0]), "A*B");
    // Response j a + l: A contrasts l, B contrasts j, AB their products.
    const double A[6] = {1, -1, 1, -1, 1, -1};
    const double B[12] = {1, 1, 0, 0, -1, -1, 0, 0, 1, 1, -1, -1};
    const double AB[12] = {1, -1, 0, 0, -1, 1, 0, 0, 1, -1, -1, 1};
    for (int i = 0; i < 6; i++) EXPECT_EQ(a->M[i], A[i]) << i;
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(b->M[i], B[i]) << i;
        EXPECT_EQ(ab->M[i], AB[i]) << i;
    }
}

TEST_F(Manova, SingularErrorMatrixKeepsTheOtherRoots) {
    Tsv d("iris.tsv");
    auto sl = d.num("SL"), sw = d.num("SW");
    std::vector<double> sum;
    for (size_t i = 0; i < sl.size(); i++) sum.push_back(sl[i] + sw[i]);
    iris({sum});
    ASSERT_EQ(run(), 0);
    MMatrix *m = runDesign(mvDesignIdentity);
    auto &ev = ref["identity.eigen"];
    EXPECT_NEAR(m->tests[1].values[0], ev[0], 1e-7 * ev[0]);
    EXPECT_NEAR(m->tests[1].values[1], ev[1], 1e-7);
    EXPECT_NEAR(m->tests[1].value[0], ref["identity.Wilks"][0], 1e-9);
}

TEST_F(Manova, DependentRowsAreRefused) {
    iris();
    ASSERT_EQ(run(), 0);
    MMatrix *d = design(mvDesignCustom, 2);
    for (int j = 0; j < 4; j++) d->M[j] = 1, d->M[4 + j] = 2;
    TDAnswer("alert", 1);
    EXPECT_EQ(manovaRunDesign(fm(), d), 2);
    EXPECT_EQ(lastAlert(), "M-Matrix is not full-rank");
    EXPECT_EQ(fm()->designs, nullptr);
    manovaDesignFree(d);
}

TEST_F(Manova, EachColumnSeparatelyAddsOneDesignPerRow) {
    iris();
    ASSERT_EQ(run(), 0);
    fm()->eachColumnAlso = 1;
    runDesign(mvDesignProfile);
    int n = 0;
    std::vector<std::string> labels;
    for (MMatrix *d = fm()->designs; d; d = d->next, n++) labels.push_back(std::string((const char *)d->label + 1, d->label[0]));
    EXPECT_EQ(n, 4);
    EXPECT_EQ(labels[0], "Column3");
    EXPECT_EQ(labels[2], "Column1");
    // One row of a profile design is a one-DF contrast of two responses: exact.
    EXPECT_EQ(fm()->designs->tests[1].exact, 1);
}

TEST_F(Manova, SecondCategoricalResponseIsRefused) {
    iris();
    std::vector<std::string> g;
    for (int i = 0; i < 150; i++) g.push_back(i % 2 ? "a" : "b");
    y.push_back(levels("G", g));
    TDAnswer("alert", 1);
    // The launch's own check refuses it before the personality runs.
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(report, nullptr);
    EXPECT_NE(lastAlert().find("continuous"), std::string::npos) << lastAlert();
}

TEST_F(Manova, SavedColumnsMatchR) {
    iris();
    ASSERT_EQ(run(), 0);
    // An excluded row gets no residual.
    Fitman *f = fm();
    ASSERT_EQ(manovaSaveResidPred(report, 1, f->responseNames, f->beta), 0);
    ASSERT_EQ(manovaSaveResidPred(report, 2, f->responseNames, f->beta), 0);
    MMatrix *d = runDesign(mvDesignIdentity);
    ASSERT_EQ(manovaSaveCanon(report, &d->tests[1]), 0);
    ASSERT_EQ(manovaSaveDiscrim(f->model, f), 0);
    while (exprQueueHead()) exprEvalQueued(0, 0);
    auto value = [&](const char *name, int row) {
        Str255 n;
        pcopy(name, n);
        SmdVar *v = smdFindVar(t, n);
        EXPECT_NE(v, nullptr) << name;
        double z = NAN;
        if (v) smdVarValue(t, v, row, &z);
        return z;
    };
    const char *ynames[4] = {"SL", "SW", "PL", "PW"};
    const char *levelsOf[3] = {"setosa", "versicolor", "virginica"};
    const int rows[] = {1, 51, 71, 101, 134};
    for (int r : rows) {
        std::string k = std::to_string(r);
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(value(("Resid " + std::string(ynames[j])).c_str(), r - 1), ref["resid" + k][j], 1e-12) << r;
            EXPECT_NEAR(value(("Pred " + std::string(ynames[j])).c_str(), r - 1), ref["pred" + k][j], 1e-12) << r;
        }
        EXPECT_NEAR(value("Dist[0]", r - 1), ref["dist" + k][0], 1e-9 * ref["dist" + k][0]) << r;
        for (int l = 0; l < 3; l++) {
            std::string dn = std::string("Dist[") + levelsOf[l] + "]", pn = std::string("Prob[") + levelsOf[l] + "]";
            EXPECT_NEAR(value(dn.c_str(), r - 1), ref["dist" + k][l + 1], 1e-9 * (1 + ref["dist" + k][l + 1])) << r;
            EXPECT_NEAR(value(pn.c_str(), r - 1), ref["prob" + k][l], 1e-9) << r;
        }
        // The predicted group is the species of the largest posterior.
        auto &p = ref["prob" + k];
        int best = int(std::max_element(p.begin(), p.end()) - p.begin());
        SmdVar *pred = smdFindVar(t, PSTR("Pred Species"));
        ASSERT_NE(pred, nullptr);
        Str255 cell;
        smdCellDisplayText(nullptr, r - 1, t, pred, cell);
        EXPECT_EQ(std::string((const char *)cell + 1, cell[0]), levelsOf[best]) << r;
    }
    // A row far from every mean still gets probabilities that sum to 1.
    double far = 1000;
    smdVarSetValue(t, y[0], 0, &far);
    smdVarChanged(t, y[0], 0, 1);
    while (exprQueueHead()) exprEvalQueued(0, 0);
    double total = 0;
    for (int l = 0; l < 3; l++) {
        double p = value((std::string("Prob[") + levelsOf[l] + "]").c_str(), 0);
        EXPECT_FALSE(std::isnan(p)) << l;
        total += p;
    }
    EXPECT_NEAR(total, 1.0, 1e-12);
    far = 5.1;
    smdVarSetValue(t, y[0], 0, &far);
    smdVarChanged(t, y[0], 0, 1);
    while (exprQueueHead()) exprEvalQueued(0, 0);
    // Canonical scores: differences between rows agree with lda's over the
    // root of the error DF, up to each dimension's sign.
    for (int j = 0; j < 2; j++) {
        std::string name = "Canon[" + std::to_string(j + 1) + "]";
        double ours = value(name.c_str(), 50) - value(name.c_str(), 0);
        double theirs = ref["canon51"][j] - ref["canon1"][j];
        double sign = ours * theirs < 0 ? -1 : 1;
        for (int r : rows) {
            double o = value(name.c_str(), r - 1) - value(name.c_str(), 0);
            double e = ref["canon" + std::to_string(r)][j] - ref["canon1"][j];
            EXPECT_NEAR(o, sign * e, 1e-9) << name << " " << r;
        }
    }
}

TEST_F(Manova, ExcludedRowGetsNoResidual) {
    iris();
    smdGetRowStates(t)[3] |= 0x0002;  // excluded
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(fm()->dfE, 146);
    ASSERT_EQ(manovaSaveResidPred(report, 1, fm()->responseNames, fm()->beta), 0);
    SmdVar *v = smdFindVar(t, PSTR("Resid SL"));
    ASSERT_NE(v, nullptr);
    double z;
    smdVarValue(t, v, 3, &z);
    EXPECT_TRUE(numIsMissing(z));
    smdVarValue(t, v, 2, &z);
    EXPECT_FALSE(numIsMissing(z));
}

TEST_F(Manova, ApproxFEdgeCases) {
    double F, a, b;
    // s = 0: nothing to approximate.
    EXPECT_TRUE(numIsMissing(manovaApproxF('W', 0.5, 10, 0, 3, &F, &a, &b)));
    EXPECT_TRUE(numIsMissing(F));
    // A negative statistic is not approximated; lower case works as upper.
    EXPECT_TRUE(numIsMissing(manovaApproxF('p', -0.1, 10, 2, 3, &F, &a, &b)));
    // q = 1: Wilks' t is 1 and its F equals Hotelling-Lawley's.
    double lambda = 0.8, Fw, Fh;
    manovaApproxF('W', 1 / (1 + lambda), 30, 1, 3, &Fw, &a, &b);
    manovaApproxF('H', lambda, 30, 1, 3, &Fh, &a, &b);
    EXPECT_NEAR(Fw, Fh, 1e-12);
    // A denominator DF at or below 0 leaves F missing but gives the DFs.
    manovaApproxF('R', 1.0, 4, 2, 3, &F, &a, &b);
    EXPECT_TRUE(numIsMissing(F));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 0);
}

}  // namespace

namespace {

TEST_F(Manova, CentroidPointsOnceAndOnOneAxisForOneRow) {
    iris();
    ASSERT_EQ(run(), 0);
    MMatrix *d = runDesign(mvDesignIdentity);
    ManovaTest *t = &d->tests[1];
    ASSERT_EQ(manovaCanonDetails(fm(), t), 0);
    ASSERT_EQ(manovaCentroidPlot(fm(), t), 0);
    EXPECT_EQ(manovaCentroidPlot(fm(), t), 2);  // made once
    ASSERT_EQ(t->cenCount, 1 + 4 + 3);
    EXPECT_EQ(std::string((const char *)t->cenName[0] + 1, t->cenName[0][0]), "Grand");
    for (int i = 0; i < 5; i++) EXPECT_EQ(t->cenRad[i], 0.0) << i;
    // The tested effect's circles are marked by a negative radius: the
    // 95% chi-square radius with two roots, sqrt(5.991...) times the mean's error factor.
    for (int i = 5; i < 8; i++) {
        EXPECT_LT(t->cenRad[i], 0.0) << i;
        EXPECT_NEAR(-t->cenRad[i], std::sqrt(5.9914645471079817) * std::sqrt(1.0 / 50), 1e-9) << i;
    }
    // Scores of unit error variance: the species' centroids lie far apart on
    // the first dimension (its root is 32.19), close on the second.
    double spread1 = std::fabs(t->cenVal[5] - t->cenVal[7]), spread2 = std::fabs(t->cenVal[8 + 5] - t->cenVal[8 + 7]);
    EXPECT_GT(spread1, 10 * spread2);
    MMatrix *s = runDesign(mvDesignSum);
    ManovaTest *u = &s->tests[1];
    ASSERT_EQ(manovaCentroidPlot(fm(), u), 0);
    // One row: every point on the vertical axis, the horizontal axis centred on 0.
    EXPECT_NEAR(u->axes[0].orig + u->axes[0].width / 2, 0.0, 1e-9 * u->axes[0].width);
}

}  // namespace

namespace {

std::string str(const unsigned char *p) { return p ? std::string((const char *)p + 1, p[0]) : std::string(); }

TEST_F(Manova, RepeatedMeasuresRunsSumThenContrastWithTheirTitles) {
    iris();
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(manovaRepeatedMeasures(fm(), PSTR("Time"), 1), 0);
    MMatrix *con = fm()->designs, *sum = con->next;
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(str(sum->name), "Between Subjects");
    EXPECT_EQ(str(con->name), "Within Subjects");
    EXPECT_EQ(str(sum->tests[2].name), "All Between");
    EXPECT_EQ(str(con->tests[2].name), "All Within Interactions");
    EXPECT_EQ(str(con->tests[0].name), "Time");
    EXPECT_EQ(str(con->tests[1].name), "Time*Species");
    // The univariate request holds for the contrasts and drops for the sum.
    EXPECT_EQ(sum->testRows, 4);
    EXPECT_EQ(con->testRows, 7);
    EXPECT_NEAR(con->tests[1].F[4], ref["spherical.species"][0], 1e-9 * ref["spherical.species"][0]);
}

TEST_F(Manova, PanelMakesEditsAndRunsADesign) {
    iris();
    ASSERT_EQ(run(), 0);
    Fitman *f = fm();
    uint32_t serial = report->doc.serial;
    EXPECT_EQ(manovaChooseDesign(f, 1), 0);  // "Click Here" does nothing
    EXPECT_EQ(f->design, nullptr);
    ASSERT_EQ(manovaChooseDesign(f, 2 + mvDesignProfile), 0);
    ASSERT_NE(f->design, nullptr);
    EXPECT_EQ(f->design->k, 3);
    EXPECT_NE(f->editor, nullptr);
    TDReset();
    EXPECT_EQ(manovaEditorButton(serial, 4), 1);  // drop a row
    EXPECT_EQ(f->design->k, 2);
    EXPECT_EQ(manovaEditorButton(serial, 4), 1);
    EXPECT_EQ(manovaEditorButton(serial, 4), 0);  // below one row: a beep
    EXPECT_EQ(f->design->k, 1);
    EXPECT_EQ(TDBeepCount(), 1);
    EXPECT_EQ(manovaEditorButton(serial, 1), 1);  // run
    EXPECT_EQ(f->design, nullptr);
    EXPECT_EQ(f->editor, nullptr);
    ASSERT_NE(f->designs, nullptr);
    EXPECT_EQ(f->designs->k, 1);
    EXPECT_EQ(f->designs->tests[1].exact, 1);
    EXPECT_EQ(f->popupChoice, 0);
    // Without a design, Run only beeps.
    EXPECT_EQ(manovaEditorButton(serial, 1), 0);
    EXPECT_EQ(TDBeepCount(), 2);
}


// ---- Contrasts and custom tests under a design (data/make_linear_refs.R) ----

struct Linear : Manova {
    std::map<std::string, std::vector<double>> lin;
    void SetUp() override {
        Manova::SetUp();
        lin = Tsv("linear_refs.tsv").refs();
    }
    // The four statistics of a record against R's value, F, DFs and p.
    void expectFour(const ManovaTest *t, const std::string &tag) {
        ASSERT_NE(t, nullptr) << tag;
        const char *names[4] = {"Wilks", "Pillai", "HL", "Roy"};
        for (int i = 0; i < 4; i++) {
            auto &r = lin.at(tag + "." + names[i]);
            SCOPED_TRACE(tag + "." + names[i]);
            EXPECT_NEAR(t->value[i], r[0], 1e-9 * (1 + std::fabs(r[0])));
            EXPECT_NEAR(t->F[i], r[1], 1e-8 * r[1]);
            EXPECT_EQ(t->numDf[i], r[2]);
            EXPECT_EQ(t->denDf[i], r[3]);
            EXPECT_NEAR(std::log(t->prob[i]), std::log(r[4]), 1e-6 * std::fabs(std::log(r[4])));
        }
    }
    int32_t cell(MdlEffect *e, const std::string &want) {
        for (int32_t i = 0; i < e->cellCount; i++)
            if (str(e->levelNames[i]) == want) return i;
        ADD_FAILURE() << want;
        return 0;
    }
    // Opens a contrast of Species from the test of design d and marks its
    // first column; more columns follow as pairs of cell lists.
    FitContrast *contrast(MMatrix *d, const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> &cols) {
        MdlEffect *sp = &fm()->model->effects[1];
        EXPECT_EQ(fitContrast(report, sp, d, d->tests[1].outline), 0);
        FitContrast *c = fitContrastFindLast(sp->cleanup);
        EXPECT_NE(c, nullptr);
        for (size_t j = 0; c && j < cols.size(); j++) {
            if (j) {
                EXPECT_EQ(fitContrastButton(c, 1), 0);
            }
            for (auto &n : cols[j].first) fitContrastClickRow(c, cell(sp, n), 1);
            for (auto &n : cols[j].second) fitContrastClickRow(c, cell(sp, n), -1);
        }
        return c;
    }
};

TEST_F(Linear, ContrastsOfSpeciesMatchRUnderEachDesign) {
    iris();
    ASSERT_EQ(run(), 0);
    const struct {
        int32_t code;
        const char *tag;
    } one[] = {{mvDesignIdentity, "con1.identity"}, {mvDesignContrast, "con1.contrast"}};
    for (auto &o : one) {
        MMatrix *d = runDesign(o.code);
        FitContrast *c = contrast(d, {{{"setosa"}, {"versicolor"}}});
        ASSERT_EQ(fitContrastButton(c, 2), 0);
        const ManovaTest *t = fitContrastMultivariate(c);
        expectFour(t, o.tag);
        // One contrast: one DF, so every F is exact.
        EXPECT_EQ(t->exact, 1);
    }
    // Two contrasts spanning Species test Species itself.
    MMatrix *d = runDesign(mvDesignIdentity);
    FitContrast *c = contrast(d, {{{"setosa"}, {"versicolor"}}, {{"setosa", "versicolor"}, {"virginica"}}});
    ASSERT_EQ(fitContrastButton(c, 2), 0);
    expectFour(fitContrastMultivariate(c), "con12.identity");
    for (int i = 0; i < 4; i++) EXPECT_NEAR(fitContrastMultivariate(c)->value[i], d->tests[1].value[i], 1e-10 * (1 + d->tests[1].value[i]));
    std::string s = copyText(report->doc.root);
    EXPECT_EQ(s.find("Contrast Specification"), std::string::npos) << s;
    EXPECT_NE(s.find("setosa\t1\t0.5\r\nversicolor\t-1\t0.5\r\nvirginica\t0\t-1"), std::string::npos) << s;
    EXPECT_NE(s.find(str(manovaText(17))), std::string::npos);
}

// A third column repeating the first: it does not sweep, the df stays 1
// and the note says so; the test is the first contrast's.
TEST_F(Linear, RepeatedContrastLowersTheDf) {
    iris();
    ASSERT_EQ(run(), 0);
    MMatrix *d = runDesign(mvDesignIdentity);
    FitContrast *c = contrast(d, {{{"setosa"}, {"versicolor"}}, {{"setosa"}, {"versicolor"}}});
    ASSERT_EQ(fitContrastButton(c, 2), 0);
    expectFour(fitContrastMultivariate(c), "con1.identity");
    EXPECT_NE(copyText(report->doc.root).find(str(dspStrListItem(slsLabels, slsTxtContrastNote))), std::string::npos);
}

TEST_F(Linear, CustomTestsMatchRUnderEachDesign) {
    iris();
    ASSERT_EQ(run(), 0);
    UtilCleanup **list = manovaCleanupList(report);
    ASSERT_NE(list, nullptr);
    const struct {
        int32_t code;
        std::vector<std::vector<double>> cols;
        const char *tag;
    } cases[] = {
        {mvDesignIdentity, {{0, 1, 0}}, "cust.setosa.identity"},
        {mvDesignContrast, {{0, 1, 0}, {0, 0, 1}}, "cust.both.contrast"},
        {mvDesignSum, {{0, 1, 0}}, "cust.sum"},
        // A trailing zero column is dropped; a repeated one does not sweep.
        {mvDesignIdentity, {{0, 1, 0}, {0, 0, 0}}, "cust.setosa.identity"},
        {mvDesignIdentity, {{0, 1, 0}, {0, 2, 0}}, "cust.setosa.identity"},
    };
    for (auto &k : cases) {
        SCOPED_TRACE(k.tag);
        MMatrix *d = runDesign(k.code);
        ASSERT_EQ(fitCustomTest(report, d, d->content), 0);
        FitCustomTest *c = fitCustomTestFindLast(*list);
        ASSERT_NE(c, nullptr);
        for (size_t j = 0; j < k.cols.size(); j++) {
            if (j) {
                ASSERT_EQ(fitCustomTestButton(c, 2), 0);
            }
            for (int p = 0; p < 3; p++) fitCustomTestColumn(c, int32_t(j))[p] = k.cols[j][p];
        }
        ASSERT_EQ(fitCustomTestButton(c, 1), 0);
        expectFour(fitCustomTestMultivariate(c), k.tag);
        EXPECT_EQ(fitCustomTestButton(c, 1), 2);  // tested: the buttons are gone
    }
    EXPECT_NE(copyText(report->doc.root).find(str(dspStrListItem(slsLabels, slsTxtCustomNote))), std::string::npos);
    // Nothing but zeros: a beep and no test.
    MMatrix *d = runDesign(mvDesignIdentity);
    ASSERT_EQ(fitCustomTest(report, d, d->content), 0);
    int32_t beeps = TDBeepCount();
    EXPECT_EQ(fitCustomTestButton(fitCustomTestFindLast(*list), 1), 2);
    EXPECT_EQ(TDBeepCount(), beeps + 1);
    EXPECT_EQ(fitCustomTestMultivariate(fitCustomTestFindLast(*list)), nullptr);
}

// An effect's contrast needs least-squares means: the intercept has none.
TEST_F(Linear, ContrastOfTheInterceptIsRefused) {
    iris();
    ASSERT_EQ(run(), 0);
    MMatrix *d = runDesign(mvDesignIdentity);
    MdlEffect *icpt = &fm()->model->effects[0];
    EXPECT_EQ(fitContrast(report, icpt, d, d->tests[0].outline), 2);
    EXPECT_EQ(manovaCleanupList(nullptr), nullptr);
}

// Profile plots: the intercept's line of response means and Species' one
// line per level share one axis, scaled once over the responses' range
// (iris: 0.1 to 7.9, R's range(iris[1:4])).
TEST_F(Manova, ProfilePlotsShareOneAxisOverTheResponses) {
    iris();
    ASSERT_EQ(run(), 0);
    Fitman *f = fm();
    const AxisRecord &a = f->profileAxis;
    EXPECT_LE(a.orig, 0.1);
    EXPECT_GE(a.orig + a.width, 7.9);
    EXPECT_LT(a.width, 2 * 7.8);
    EXPECT_TRUE(a.dlgFlags & 2);
    auto plots = [](UtilCleanup *u) {
        int n = 0;
        for (; u; u = u->next) n += u->key == (int32_t)kitFourCC("VXPP");
        return n;
    };
    EXPECT_EQ(plots(f->cleanup), 1);
    EXPECT_EQ(plots(f->model->effects[1].cleanup), 1);
    EXPECT_EQ(f->profileSource.src.procs->count(&f->profileSource.src), 4);
    Str255 name;
    pstrSrcItem(&f->profileSource.src, 3, name);
    EXPECT_EQ(str(name), "PW");
    EXPECT_EQ(str(pstrSrcName(&f->profileSource.src)), "Y Responses");
}

}  // namespace

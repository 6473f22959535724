// The one-way pair's figures where Y sits far from zero: Y shifted by 1e6
// or 1e8 or scaled by 1e-8 or 1e8 keeps every figure that should not
// change to at least 7 significant digits at 1e6 and under scaling, 6 at
// 1e8 (means and the intercept move as the shift says): the analysis of
// variance, means and deviations, the unequal-variance tests and Welch's,
// the all-pairs comparison, the rank test and the matching-column fit.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/oneway/oneway.h"
#include "analyses/bivariate/services.h"
#include "analyses/univariate/multivariate/tests/mvfixture.h"
#include "foundation/numtext.h"

using namespace mvtest;

namespace {

std::vector<std::string> gCentreAlerts;

struct OnewayCentre : Mv {
    YbyXReport *rep = nullptr;
    void SetUp() override {
        Mv::SetUp();
        std::memcpy(onewayPrefsWorking, onewayPrefsDefault, onewayPrefsSize);
        // Every alert is acknowledged and its text kept: none is expected.
        gCentreAlerts.clear();
        TDSetModalHook([](const char *kind) {
            if (std::strcmp(kind, "alert") != 0) return;
            gCentreAlerts.push_back(std::string((const char *)alertLast()->text[0] + 1, alertLast()->text[0][0]));
            TDAnswer("alert", 1);
        });
    }
    void TearDown() override {
        close();
        TDSetModalHook(nullptr);
        EXPECT_TRUE(gCentreAlerts.empty()) << gCentreAlerts.front();
        Mv::TearDown();
    }
    void close() {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        drop();
    }
};

struct ShiftFigure {
    std::string name;
    double value;
    int32_t power;    // the figure times k^power
    double location;  // plus a times this
};

struct ShiftMove {
    double a, k, digits;
};

void addFigures(std::vector<ShiftFigure> &out, const char *name, const double *v, int32_t n, int32_t power, double location) {
    for (int32_t i = 0; i < n; i++) out.push_back({std::string(name) + " " + std::to_string(i), v[i], power, location});
}

// Four levels of eight subjects, each subject once in every level.
std::vector<ShiftFigure> onewayFigures(OnewayCentre &t, const ShiftMove &m) {
    std::vector<double> y, level, subject;
    for (int32_t g = 0; g < 4; g++)
        for (int32_t s = 0; s < 8; s++) {
            double v = 10 + 0.7 * g + 0.3 * s + 0.4 * std::sin(1.0 + 5 * g + 3 * s) * (1 + 0.5 * g);
            y.push_back(v * m.k + m.a), level.push_back(g + 1), subject.push_back(s + 1);
        }
    t.close();
    t.table(TabData{{"y", "level", "subject"}, {y, level, subject}});
    smdVarSetModelType(t.t, t.vars[1], 2);
    smdVarSetModelType(t.t, t.vars[2], 2);
    SmdRoles roles{};
    roles.yCount = 1, roles.yList = &t.vars[0];
    roles.xCount = 1, roles.xList = &t.vars[1];
    int32_t before = docCount(), out = 0;
    EXPECT_EQ(ybxStart(t.t, &roles, &out), 0);
    std::vector<ShiftFigure> f;
    if (docCount() == before) return f;
    t.rep = reinterpret_cast<YbyXReport *>(docLast());
    PairIN *p = static_cast<PairIN *>(t.rep->pairs[0]);
    auto check = [&](int16_t item) { onewayAnalysisPopup(t.rep, p, item, onewayAnalysisMenuId, 1, nullptr); };
    check(5);   // all pairs
    check(8);   // the first rank test
    check(11);  // unequal variances
    EXPECT_EQ(onewayAnalysisPopup(t.rep, p, 14, onewayAnalysisMenuId, 1, t.vars[2]), 0);
    if (!p->compare[1].result || !p->rank[0] || !p->varTest || !p->matchReportNode) {
        ADD_FAILURE() << "an analysis item was not made";
        return f;
    }
    addFigures(f, "sum of squares", p->ss, 3, 2, 0);
    addFigures(f, "mean square", p->ms, 3, 2, 0);
    addFigures(f, "F ratio", &p->fRatio, 1, 0, 0);
    addFigures(f, "R square", &p->fit[0], 2, 0, 0);
    addFigures(f, "root mean square error", &p->fit[2], 1, 1, 0);
    addFigures(f, "mean of response", &p->fit[3], 1, 1, 1);
    addFigures(f, "level mean", p->mean, 4, 1, 1);
    addFigures(f, "level std dev", p->stdDev, 4, 1, 0);
    addFigures(f, "pooled std error", p->stdErrPooled, 4, 1, 0);
    addFigures(f, "all pairs difference less LSD", p->compare[1].result, 16, 1, 0);
    addFigures(f, "rank chi square", &p->rank[0]->rankChiSquare, 1, 0, 0);
    OnewayVarTest *v = p->varTest;
    addFigures(f, "variance test F", v->varF, 4, 0, 0);
    addFigures(f, "abs deviation from mean", v->varAbsDevMean, 4, 1, 0);
    addFigures(f, "abs deviation from median", v->varAbsDevMedian, 4, 1, 0);
    addFigures(f, "Welch F", &v->welchF, 1, 0, 0);
    addFigures(f, "Welch DF", &v->welchDfDen, 1, 0, 0);
    addFigures(f, "matching sum of squares", p->matchSS, 6, 2, 0);
    addFigures(f, "matching F", p->matchF, 3, 0, 0);
    addFigures(f, "matching intercept", p->matchEffects, 1, 1, 1);
    addFigures(f, "matching effects", p->matchEffects + 1, 4 + 8, 1, 0);
    return f;
}

TEST_F(OnewayCentre, FiguresKeepTheirDigitsShiftedAndScaled) {
    std::vector<ShiftFigure> base = onewayFigures(*this, ShiftMove{0, 1, 0});
    ASSERT_FALSE(base.empty());
    double spread = 0;  // the root mean square error
    for (const ShiftFigure &b : base)
        if (b.name == "root mean square error 0") spread = b.value;
    ASSERT_GT(spread, 0);
    for (const ShiftMove &m : {ShiftMove{1e6, 1, 7}, ShiftMove{1e8, 1, 6}, ShiftMove{0, 1e-8, 7}, ShiftMove{0, 1e8, 7}}) {
        SCOPED_TRACE(testing::Message() << "shift " << m.a << " scale " << m.k);
        std::vector<ShiftFigure> moved = onewayFigures(*this, m);
        ASSERT_EQ(moved.size(), base.size());
        for (size_t i = 0; i < base.size(); i++) {
            const ShiftFigure &b = base[i], &g = moved[i];
            double want = b.value * std::pow(m.k, b.power) + m.a * b.location;
            // A figure near zero (an effect, a difference less its LSD) is judged against the spread it comes from.
            double scale = std::fmax(std::fabs(want), std::fabs(m.a * b.location));
            if (b.power == 1 && b.location == 0) scale = std::fmax(scale, spread * m.k);
            double err = std::fabs(g.value - want) / (scale > 0 ? scale : 1);
            EXPECT_GE(err > 0 ? -std::log10(err) : 15, m.digits) << b.name << ": " << g.value << " for " << want;
        }
    }
}

}  // namespace

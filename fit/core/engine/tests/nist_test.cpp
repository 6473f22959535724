// The least-squares engine against the NIST StRD linear regression sets
// (certified values to 15 digits, in the data files' headers). The engine
// solves the normal equations, which square the condition number, so the
// digits held are fewer on the harder sets: Norris 10, Pontius 8, Longley 9
// (centred on the means), Wampler 6.
#include "fit/core/engine/tests/fitfixture.h"
#include "fit/core/engine/tests/nistreg.h"

using namespace fittest;
using namespace nisttest;

namespace {

std::string powerName(int j) {
    char name[8];
    std::snprintf(name, sizeof name, "x%d", j);
    return name;
}

struct Case {
    const char *file;
    int power;        // > 0: the predictor's powers 1..power; 0: the file's columns
    bool noIntercept;
    double estDigits, sdDigits;
};

class NistFit : public Fit, public ::testing::WithParamInterface<Case> {};

TEST_P(NistFit, HoldsTheCertifiedValues) {
    const Case &c = GetParam();
    Nist n = readNist(c.file);
    ASSERT_FALSE(n.data.empty());
    table(int32_t(n.data.size()));
    std::vector<double> y;
    for (auto &r : n.data) y.push_back(r[0]);
    SmdVar *yv = numbers("y", y);
    int k = c.power > 0 ? c.power : int(n.data[0].size()) - 1;
    for (int j = 1; j <= k; j++) {
        std::vector<double> x;
        for (auto &r : n.data) x.push_back(c.power > 0 ? std::pow(r[1], j) : r[j]);
        term({numbers(powerName(j), x)});
    }
    ASSERT_EQ(compute(yv, c.noIntercept ? mdlOptNoIntercept : 0), 0);
    int first = c.noIntercept ? 1 : 0;
    ASSERT_EQ(size_t(fit.nx - first), n.est.size());
    for (size_t i = 0; i < n.est.size(); i++) {
        SCOPED_TRACE(testing::Message() << c.file << " B" << i);
        EXPECT_GE(digits(sum().est[i + first], n.est[i]), c.estDigits) << sum().est[i + first];
        EXPECT_GE(digits(sum().se[i + first], n.sd[i]), c.sdDigits) << sum().se[i + first];
    }
    if (n.rsd == 0) EXPECT_LT(sum().rmse, 1e-6 * std::fabs(sum().yMean));
    else EXPECT_GE(digits(sum().rmse, n.rsd), c.sdDigits);
    EXPECT_GE(digits(sum().rsquare, n.rsq), c.sdDigits) << sum().rsquare;
    EXPECT_EQ(sum().dfError, int32_t(n.data.size()) - int32_t(n.est.size()));
}

INSTANTIATE_TEST_SUITE_P(Certified, NistFit,
                         ::testing::Values(Case{"Norris.dat", 0, false, 10, 10}, Case{"Pontius.dat", 2, false, 8, 8},
                                           Case{"NoInt1.dat", 0, true, 10, 10}, Case{"NoInt2.dat", 0, true, 10, 10},
                                           Case{"Longley.dat", 0, false, 9, 9}, Case{"Wampler1.dat", 5, false, 6, 0},
                                           Case{"Wampler2.dat", 5, false, 6, 0}, Case{"Wampler3.dat", 5, false, 6, 6},
                                           Case{"Wampler4.dat", 5, false, 6, 6}, Case{"Wampler5.dat", 5, false, 6, 6}),
                         [](const auto &info) {
                             const char *f = info.param.file;
                             return std::string(f, std::strchr(f, '.') - f);
                         });

// Filip's ten powers are beyond what the normal equations can separate:
// the top powers come out aliased (as R's lm drops x^10), never as wrong
// estimates with small standard errors.
TEST_F(Fit, FilipTopPowersComeOutAliased) {
    Nist n = readNist("Filip.dat");
    table(int32_t(n.data.size()));
    std::vector<double> y;
    for (auto &r : n.data) y.push_back(r[0]);
    SmdVar *yv = numbers("y", y);
    for (int j = 1; j <= 10; j++) {
        std::vector<double> x;
        for (auto &r : n.data) x.push_back(std::pow(r[1], j));
        term({numbers(powerName(j), x)});
    }
    TDAnswer("alert", 1);  // the warning that the problem is ill-conditioned, as it is
    ASSERT_EQ(compute(yv), 0);
    EXPECT_GT(fit.nSing, 0);
    for (int i = 0; i < fit.nx; i++) {
        if (fit.df[i] == '1') continue;
        EXPECT_EQ(sum().est[i], 0) << i;
        EXPECT_TRUE(numIsMissing(sum().se[i])) << i;
        EXPECT_TRUE(numIsMissing(sum().lower95[i]) && numIsMissing(sum().vif[i]) && numIsMissing(sum().stdBeta[i]));
    }
    EXPECT_TRUE(fit.df[9] == '0' || fit.df[10] == '0');
    for (int i = 1; i <= 8; i++) EXPECT_EQ(fit.df[i], '1') << i;
    EXPECT_GT(sum().rsquare, 0.99);
}

}  // namespace

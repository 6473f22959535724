// The least-squares engine against R 4.2's lm on small data sets: the
// two-way warpbreaks layout (estimates, limits, tests, sequential sums of
// squares, least-squares means), the same with an empty cell, cars (lack of
// fit, PRESS, leverages; weights; frequencies as replicated rows) and
// stackloss (variance inflation, standardized estimates). The references
// and the script that made them are in data/ (make_refs.R).
#include "fit/core/engine/tests/fitfixture.h"

using namespace fittest;

namespace {

void near(double got, double want, double rel, const std::string &what) {
    SCOPED_TRACE(what);
    if (std::isnan(want)) EXPECT_TRUE(numIsMissing(got)) << got;
    else EXPECT_NEAR(got, want, rel * (1 + std::fabs(want)));
}
void nearAll(const double *got, const std::vector<double> &want, double rel, const std::string &what) {
    for (size_t i = 0; i < want.size(); i++) near(got[i], want[i], rel, what + " " + std::to_string(i));
}

struct Warp : Fit {
    SmdVar *breaks = nullptr, *wool = nullptr, *tension = nullptr;
    std::map<std::string, std::vector<double>> ref;
    void load(const char *data, const char *refs) {
        Tsv d(data);
        std::vector<std::string> w, tn;
        for (auto &r : d.rows) w.push_back(r[d.col("wool")]), tn.push_back(r[d.col("tension")]);
        breaks = numbers("breaks", d.num("breaks"));
        wool = levels("wool", w);
        tension = levels("tension", tn);
        term({wool});
        term({tension});
        term({wool, tension});
        ref = Tsv(refs).refs();
    }
    // The least-squares mean of a cell of effect e by its level name.
    void expectLsMean(int32_t e, const std::string &cell, const std::vector<double> &want) {
        MdlEffect &f = effect(e);
        for (int32_t c = 0; c < f.cellCount; c++) {
            std::string name((const char *)f.levelNames[c] + 1, f.levelNames[c][0]);
            if (name != cell) continue;
            near(f.lsMeans[c], want[0], 1e-10, "LS mean " + cell);
            near(f.lsMeanErrors[c], want[1], 1e-10, "LS mean SE " + cell);
            std::string mark((const char *)f.lsMeanMarks[c] + 1, f.lsMeanMarks[c][0]);
            EXPECT_EQ(mark, std::isnan(want[0]) ? " NonEstimable" : "") << cell;
            return;
        }
        ADD_FAILURE() << "no cell " << cell;
    }
};

TEST_F(Warp, TwoWayLayoutAgreesWithR) {
    load("warpbreaks.tsv", "warpbreaks_refs.tsv");
    ASSERT_EQ(compute(breaks), 0);
    ASSERT_EQ(fit.nx, 6);
    EXPECT_EQ(parmName(1), "wool[A-B]");
    EXPECT_EQ(parmName(2), "tension[H-M]");
    EXPECT_EQ(parmName(4), "wool[A-B]*tension[H-M]");
    nearAll(sum().est, ref["coef"], 1e-12, "estimate");
    nearAll(sum().se, ref["se"], 1e-12, "std error");
    nearAll(sum().lower95, ref["lower"], 1e-10, "lower 95%");
    nearAll(sum().upper95, ref["upper"], 1e-10, "upper 95%");
    near(sum().rmse, ref["sigma"][0], 1e-12, "rmse");
    near(sum().rsquare, ref["rsq"][0], 1e-12, "rsquare");
    near(sum().rsquareAdj, ref["adjrsq"][0], 1e-12, "rsquare adj");
    near(sum().fRatio, ref["fstat"][0], 1e-10, "F");
    EXPECT_EQ(sum().dfModel, 5);
    EXPECT_EQ(sum().dfError, 43);
    for (int e = 1; e <= 3; e++) {
        near(fit.tests.partSS[e], ref["testSS"][e - 1], 1e-10, "effect SS");
        near(fit.tests.partTest[e], ref["testF"][e - 1], 1e-10, "effect F");
        near(fit.tests.partProb[e], ref["testP"][e - 1], 1e-8, "effect p");
        EXPECT_EQ(fit.tests.partDF[e], int32_t(ref["seqDF"][e - 1]));
    }
    // Sequential sums of squares: the drops of the residual sum of squares.
    double before = fit.seqSSE[0];
    for (int e = 1; e <= 3; e++) {
        int last = effect(e).firstParm + effect(e).parmCount - 1;
        near(before - fit.seqSSE[last], ref["seqSS"][e - 1], 1e-10, "sequential SS");
        before = fit.seqSSE[last];
    }
    expectLsMean(1, "A", ref["lsm.wool.A"]);
    expectLsMean(1, "B", ref["lsm.wool.B"]);
    for (const char *t : {"H", "L", "M"}) expectLsMean(2, t, ref[std::string("lsm.tension.") + t]);
    for (const char *c : {"A,H", "B,H", "A,L", "B,L", "A,M", "B,M"})
        expectLsMean(3, c, ref[std::string("lsm.wool:tension.") + c]);
    // Raw cell means of the main effects.
    EXPECT_FALSE(numIsMissing(effect(1).cellMeans[0]));
}

// The cell wool B, tension H has no rows: one interaction parameter is
// aliased, the interaction test loses a degree of freedom, and that cell's
// least-squares mean cannot be estimated.
TEST_F(Warp, EmptyCellIsAliasedAndNonEstimable) {
    load("warpbreaks_empty.tsv", "warpbreaks_empty_refs.tsv");
    ASSERT_EQ(compute(breaks), 0);
    EXPECT_EQ(fit.nSing, 1);
    EXPECT_EQ(fit.df[5], '0');
    EXPECT_EQ(fit.bias[5], fitLabelAliased);
    nearAll(sum().est, {ref["coef"][0], ref["coef"][1], ref["coef"][2], ref["coef"][3], ref["coef"][4], 0}, 1e-10,
            "estimate");
    nearAll(sum().se, ref["se"], 1e-10, "std error");
    nearAll(sum().lower95, ref["lower"], 1e-10, "lower 95%");
    near(sum().rmse, ref["sigma"][0], 1e-12, "rmse");
    EXPECT_EQ(sum().dfError, int32_t(ref["dfres"][0]));
    const std::vector<double> &inter = ref["interaction"];
    EXPECT_EQ(fit.tests.partDF[3], int32_t(inter[0]));
    EXPECT_EQ(fit.tests.partNp[3], 2);
    EXPECT_EQ(fit.tests.notes[3], fitLabelLostDf);
    near(fit.tests.partSS[3], inter[1], 1e-9, "interaction SS");
    near(fit.tests.partTest[3], inter[2], 1e-9, "interaction F");
    near(fit.tests.partProb[3], inter[3], 1e-8, "interaction p");
    for (const char *c : {"A,H", "B,H", "A,L", "B,L", "A,M", "B,M"})
        expectLsMean(3, c, ref[std::string("lsm.wool:tension.") + c]);
}

struct Cars : Fit {
    SmdVar *speed = nullptr, *dist = nullptr;
    std::map<std::string, std::vector<double>> ref;
    void load() {
        Tsv d("cars.tsv");
        speed = numbers("speed", d.num("speed"));
        dist = numbers("dist", d.num("dist"));
        term({speed});
        ref = Tsv("cars_refs.tsv").refs();
    }
    void leverages() {
        std::vector<double> y = Tsv("cars.tsv").num("dist");
        ASSERT_EQ(fitLeverages(&fit, &run.model, run.weights, run.freqs, y.data()), 0);
    }
};

TEST_F(Cars, LackOfFitPressAndLeveragesAgreeWithR) {
    load();
    ASSERT_EQ(compute(dist), 0);
    nearAll(sum().est, ref["coef"], 1e-12, "estimate");
    nearAll(sum().se, ref["se"], 1e-12, "std error");
    EXPECT_EQ(sum().dfLof, int32_t(ref["lackOfFit"][0]));
    near(sum().ssLof, ref["lackOfFit"][1], 1e-10, "lack of fit SS");
    near(sum().fLof, ref["lackOfFit"][2], 1e-10, "lack of fit F");
    near(sum().probLof, ref["lackOfFit"][3], 1e-8, "lack of fit p");
    EXPECT_EQ(sum().dfPure, int32_t(ref["pureError"][0]));
    near(sum().ssPure, ref["pureError"][1], 1e-10, "pure error SS");
    near(sum().maxRsq, 1 - ref["pureError"][1] / sum().ssTotal, 1e-12, "max RSq");
    leverages();
    nearAll(fit.leverage.h, ref["hat"], 1e-12, "leverage");
    near(fit.leverage.press, ref["press"][0], 1e-10, "PRESS");
}

TEST_F(Cars, WeightsAgreeWithR) {
    load();
    std::vector<double> w;
    Tsv d("cars.tsv");
    for (double s : d.num("speed")) w.push_back(s / 10);
    model.weight = numbers("w", w);
    ASSERT_EQ(compute(dist), 0);
    nearAll(sum().est, ref["w.coef"], 1e-12, "estimate");
    nearAll(sum().se, ref["w.se"], 1e-12, "std error");
    near(sum().rmse, ref["w.sigma"][0], 1e-12, "rmse");
    near(sum().rsquare, ref["w.rsq"][0], 1e-12, "rsquare");
    near(sum().stdBeta[1], ref["w.stdbeta"][0], 1e-12, "std beta");
}

// A Freq column counts each row as that many replicated rows: estimates,
// errors, leverages and PRESS are those of the replicated data.
TEST_F(Cars, FrequenciesAreReplicatedRows) {
    load();
    std::vector<double> f;
    for (int r = 1; r <= 50; r++) f.push_back(1 + r % 3);
    model.freq = numbers("f", f);
    ASSERT_EQ(compute(dist), 0);
    EXPECT_EQ(fit.nRows, 101);
    nearAll(sum().est, ref["f.coef"], 1e-12, "estimate");
    nearAll(sum().se, ref["f.se"], 1e-12, "std error");
    near(sum().rmse, ref["f.sigma"][0], 1e-12, "rmse");
    EXPECT_EQ(sum().dfError, int32_t(ref["f.dfres"][0]));
    leverages();
    nearAll(fit.leverage.h, ref["f.hat"], 1e-12, "leverage");
    near(fit.leverage.press, ref["f.press"][0], 1e-10, "PRESS");
}

TEST_F(Fit, StacklossVifAndStdBetaAgreeWithR) {
    Tsv d("stackloss.tsv");
    SmdVar *y = numbers("stack.loss", d.num("stack.loss"));
    for (const char *x : {"Air.Flow", "Water.Temp", "Acid.Conc."}) term({numbers(x, d.num(x))});
    ASSERT_EQ(compute(y), 0);
    auto ref = Tsv("stackloss_refs.tsv").refs();
    nearAll(sum().est, ref["coef"], 1e-12, "estimate");
    nearAll(sum().vif, ref["vif"], 1e-12, "VIF");
    nearAll(sum().stdBeta, ref["stdbeta"], 1e-12, "std beta");
}

}  // namespace

// cabbages (MASS) without one Cult by Date cell, VitC on HeadWt and the
// full factorial of Cult and Date: Cult's contained test has no degrees of
// freedom left, so its sum of squares is 0 (never a rounding leftover that
// may be negative) and it has no F or p. The rest against R 4.2, cell c52 d21:
//   s <- subset(MASS::cabbages, !(Cult == "c52" & Date == "d21"))
//   f <- lm(VitC ~ HeadWt + Cult * Date, s)
//   drop1(f, ~HeadWt)  # HeadWt 1 521.017941963038
//   anova(f)           # Cult:Date 1 18.383394837558, Residuals 44
TEST_F(Fit, EffectWithoutDegreesOfFreedomHasNoSumOfSquares) {
    Tsv d("cabbages.tsv");
    for (const char *cult : {"c39", "c52"})
        for (const char *date : {"d16", "d20", "d21"}) {
            SCOPED_TRACE(std::string(cult) + " " + date);
            reset();
            std::vector<std::string> c, dt;
            std::vector<double> hw, vc;
            for (auto &r : d.rows) {
                if (r[d.col("Cult")] == cult && r[d.col("Date")] == date) continue;
                c.push_back(r[d.col("Cult")]), dt.push_back(r[d.col("Date")]);
                hw.push_back(std::stod(r[d.col("HeadWt")])), vc.push_back(std::stod(r[d.col("VitC")]));
            }
            SmdVar *y = numbers("VitC", vc), *h = numbers("HeadWt", hw);
            SmdVar *cu = levels("Cult", c), *da = levels("Date", dt);
            term({h}), term({cu}), term({da}), term({cu, da});
            ASSERT_EQ(compute(y), 0);
            EXPECT_EQ(fit.tests.partDF[2], 0);
            EXPECT_EQ(fit.tests.notes[2], fitLabelLostDf);
            EXPECT_EQ(fit.tests.partSS[2], 0);
            EXPECT_TRUE(numIsMissing(fit.tests.partTest[2]));
            EXPECT_TRUE(numIsMissing(fit.tests.partProb[2]));
            if (std::string(cult) == "c52" && std::string(date) == "d21") {
                EXPECT_EQ(sum().dfError, 44);
                near(fit.tests.partSS[1], 521.017941963038, 1e-12, "HeadWt SS");
                near(fit.tests.partSS[4], 18.383394837558, 1e-11, "Cult*Date SS");
                EXPECT_EQ(fit.tests.partDF[4], 1);
            }
        }
}

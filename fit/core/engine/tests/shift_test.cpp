// Figures that do not depend on where the data sit: cars (R's lm, the
// references of data/cars_refs.tsv) with its response and regressor moved
// by 1e6 and 1e8 and scaled by 1e-8 and 1e8 keeps its fit statistics, lack
// of fit and pure error; the slope and intercept move as the change says.
#include "fit/core/engine/tests/fitfixture.h"

using namespace fittest;

namespace {

struct ShiftMove {
    const char *name;
    double yShift, yScale, xShift, xScale, want;  // want: significant digits kept
};

const ShiftMove kShiftMoves[] = {
    {"shift 1e6", 1e6, 1, 1e6, 1, 7},   {"shift 1e8", 1e8, 1, 1e8, 1, 6},
    {"scale 1e-8", 0, 1e-8, 0, 1e-8, 7}, {"scale 1e8", 0, 1e8, 0, 1e8, 7},
    {"y shift 1e8, x scale 1e-8", 1e8, 1, 0, 1e-8, 6},
};

struct WhereDataSit : Fit {};

TEST_F(WhereDataSit, FitStatisticsKeepTheirDigitsWhereverTheDataSit) {
    Tsv d("cars.tsv");
    auto ref = Tsv("cars_refs.tsv").refs();
    double b0 = ref["coef"][0], b1 = ref["coef"][1];
    for (const ShiftMove &m : kShiftMoves) {
        SCOPED_TRACE(m.name);
        reset();
        std::vector<double> y = d.num("dist"), x = d.num("speed");
        for (double &v : y) v = m.yShift + m.yScale * v;
        for (double &v : x) v = m.xShift + m.xScale * v;
        SmdVar *dist = numbers("dist", y), *speed = numbers("speed", x);
        term({speed});
        ASSERT_EQ(compute(dist), 0);
        double slope = b1 * m.yScale / m.xScale;
        double intercept = m.yShift + m.yScale * b0 - slope * m.xShift;
        struct {
            const char *what;
            double got, want;
        } figures[] = {
            {"slope", sum().est[1], slope},
            {"rsquare", sum().rsquare, ref["rsq"][0]},
            {"F", sum().fRatio, ref["fstat"][0]},
            {"rmse", sum().rmse, m.yScale * ref["sigma"][0]},
            {"pure error SS", sum().ssPure, m.yScale * m.yScale * ref["pureError"][1]},
            {"lack of fit SS", sum().ssLof, m.yScale * m.yScale * ref["lackOfFit"][1]},
            {"lack of fit F", sum().fLof, ref["lackOfFit"][2]},
        };
        for (auto &f : figures) EXPECT_GE(digits(f.got, f.want), m.want) << f.what << " " << f.got << " " << f.want;
        // The intercept is where the line meets x = 0: good to the digits
        // of the response's own size.
        EXPECT_NEAR(sum().est[0], intercept, 1e-7 * (std::fabs(m.yShift) + m.yScale * 100 + std::fabs(slope * m.xShift)));
        EXPECT_EQ(sum().dfPure, 31);
    }
}

// Groups far apart with a small spread inside each: the sum of squares of
// a group about its own mean keeps what a raw sum less its correction
// loses to the groups' common leading digits. (The error SS of the sweep
// is good only to rounding of the total SS here, about 1e18.) y = 1e8 x^2 + e, e dyadic so
// that the table holds it exactly; the pure error SS by Python's fractions:
//   g = [[.25,.5,1],[0,.5,.5],[.125,.25,0],[1,0,.5]]
//   sum(sum((F(e)-sum(map(F,k))/3)**2 for e in k) for k in g) == 95/96
TEST_F(WhereDataSit, PureErrorOfGroupsFarApartKeepsItsDigits) {
    const double e[4][3] = {{0.25, 0.5, 1}, {0, 0.5, 0.5}, {0.125, 0.25, 0}, {1, 0, 0.5}};
    std::vector<double> y;
    std::vector<std::string> x;
    for (int g = 0; g < 4; g++)
        for (int r = 0; r < 3; r++) y.push_back(1e8 * (g + 1) * (g + 1) + e[g][r]), x.push_back(std::to_string(g + 1));
    SmdVar *yv = numbers("y", y), *xv = levels("x", x);
    term({xv});
    ASSERT_EQ(compute(yv), 0);
    EXPECT_EQ(sum().dfPure, 8);
    EXPECT_GE(digits(sum().ssPure, 95.0 / 96), 12) << sum().ssPure;
}

// A mixture through the origin: its components span the constant, so the
// fit is tested about the mean, and moving the response moves only the
// estimates. R:
//   x1=c(1,0,0,.5,.5,0,.25,.5,.25,1); x2=c(0,1,0,.5,0,.5,.25,.25,.5,0); x3=1-x1-x2
//   y=c(11.2,9.8,7.1,12.4,9.9,8.3,9.6,11.7,10.5,10.8); f=lm(y~0+x1+x2+x3)
//   coef(f); sse=sum(resid(f)^2); sst=sum((y-mean(y))^2); 1-sse/sst; ((sst-sse)/2)/(sse/7)
TEST_F(WhereDataSit, MixtureWithoutInterceptKeepsItsDigits) {
    const std::vector<double> x1 = {1, 0, 0, .5, .5, 0, .25, .5, .25, 1}, x2 = {0, 1, 0, .5, 0, .5, .25, .25, .5, 0};
    const std::vector<double> y0 = {11.2, 9.8, 7.1, 12.4, 9.9, 8.3, 9.6, 11.7, 10.5, 10.8};
    const double b[3] = {11.7794117647058858, 10.6208683473389307, 7.4399159663865548};
    const double sse = 6.0454481792717125, sst = 22.3209999999999980, rsq = 0.7291587214160784,
                 f = 9.4226978188094286;
    for (const ShiftMove &m : kShiftMoves) {
        if (m.xScale != 1) continue;  // the components sum to 1
        SCOPED_TRACE(m.name);
        reset();
        std::vector<double> x3(10), y(10);
        for (int i = 0; i < 10; i++) x3[i] = 1 - x1[i] - x2[i], y[i] = m.yShift + m.yScale * y0[i];
        SmdVar *yv = numbers("y", y);
        term({numbers("x1", x1)});
        term({numbers("x2", x2)});
        term({numbers("x3", x3)});
        ASSERT_EQ(compute(yv, mdlOptNoIntercept), 0);
        ASSERT_EQ(fit.noIntEffective, 0);
        EXPECT_EQ(sum().dfModel, 2);
        EXPECT_EQ(sum().dfTotal, 9);
        double s2 = m.yScale * m.yScale;
        struct {
            const char *what;
            double got, want;
        } figures[] = {
            {"error SS", sum().ssError, s2 * sse}, {"total SS", sum().ssTotal, s2 * sst},
            {"rsquare", sum().rsquare, rsq},      {"F", sum().fRatio, f},
            {"seq SS x1 + x2 + x3", fit.seqSSE[3], s2 * sse},
        };
        for (auto &g : figures) EXPECT_GE(digits(g.got, g.want), m.want) << g.what << " " << g.got << " " << g.want;
        // Each estimate is a component's pure blend: it moves with the response.
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(sum().est[k + 1], m.yShift + m.yScale * b[k], 1e-8 * (std::fabs(m.yShift) + m.yScale * 12));
    }
}

}  // namespace

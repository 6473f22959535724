// The DOptimal search on coded candidate grids against R 4.2
// (data/make_refs.R, which scores every possible 9-run design of the 3x3
// quadratic): the best design's counts and its D, A and G efficiency;
// the clamps of K and the runs, the singular design, include and limit
// counts, and draws that reach rows above 32767.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/tests/dspfixture.h"
#include "fit/personalities/doptimal/dopt.h"
#include "kit/testdriver.h"

namespace {

std::string dataPath(const std::string &f) { return std::string(QOB_TEST_DATA) + "/" + f; }

struct Ref {
    double D, A, G;
    std::vector<int32_t> counts;
};

Ref readRef(const std::string &key) {
    std::ifstream f(dataPath("dopt.ref"));
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string k;
        s >> k;
        if (k != key) continue;
        Ref r{};
        s >> r.D >> r.A >> r.G;
        int32_t c;
        while (s >> c) r.counts.push_back(c);
        return r;
    }
    ADD_FAILURE() << "no reference " << key;
    return {};
}

struct Search : dsptest::DspTest {
    FitOpt o{};
    void TearDown() override {
        optFree(&o);
        DspTest::TearDown();
    }
    // Candidates of a grid in -1, 0, 1 (levels 3) or -1, 1 (levels 2).
    void grid(int32_t levels, bool quadratic) {
        int32_t nx = quadratic ? 6 : 4, rows = levels * levels;
        ASSERT_EQ(optAlloc(&o, rows, nx, 0), 0);
        int32_t r = 0;
        for (int32_t j = 0; j < levels; j++)
            for (int32_t i = 0; i < levels; i++, r++) {
                double a = levels == 2 ? 2 * i - 1 : i - 1, b = levels == 2 ? 2 * j - 1 : j - 1;
                double x[6] = {1, a, b, a * b, a * a, b * b};
                for (int32_t k = 0; k < nx; k++) o.cand[r * nx + k] = x[k];
            }
    }
};

TEST_F(Search, BestDesignsAgainstR) {
    struct Case {
        const char *ref;
        int32_t levels;
        bool quadratic;
        double runs, random, K, starts;
        int32_t seed;
    } cases[] = {
        {"square2", 2, false, 4, 3, 3, 1, 1},
        {"quad3", 3, true, 9, 4, 3, 1, 12345},
        {"quad3", 3, true, 9, 4, 2, 4, 777},
        {"quad3", 3, true, 9, 9, 1, 3, 2026},
    };
    for (auto &c : cases) {
        optFree(&o);
        o = FitOpt{};
        o.seed = c.seed;
        grid(c.levels, c.quadratic);
        o.settings[0] = c.runs, o.settings[1] = c.random, o.settings[2] = c.K, o.settings[3] = c.starts;
        EXPECT_EQ(optRunAll(&o), 0) << c.ref;
        Ref ref = readRef(c.ref);
        std::vector<int32_t> got(o.bestCount, o.bestCount + o.rows);
        EXPECT_EQ(got, ref.counts) << c.ref << " seed " << c.seed;
        EXPECT_NEAR(o.results[0], ref.D, 1e-8) << c.ref;
        EXPECT_NEAR(o.results[1], ref.A, 1e-8) << c.ref;
        EXPECT_NEAR(o.results[2], ref.G, 1e-8) << c.ref;
        EXPECT_EQ(o.results[4], c.runs);
        EXPECT_EQ(o.starts, (int32_t)c.starts);
        EXPECT_EQ(o.state, optReady);
        EXPECT_EQ(o.lastMessage, 0);
    }
}

// K outside 1..10 and runs below the parameter count are clamped with
// their messages before the search goes on.
TEST_F(Search, ClampsShowTheirMessages) {
    struct Case {
        double K, runs;
        int32_t message;
        double K2, runs2;
    } cases[] = {{0, 9, 10, 1, 9}, {12, 9, 10, 10, 9}, {2.7, 9, 10, 2, 9}, {3, 4, 11, 3, 6}};
    for (auto &c : cases) {
        optFree(&o);
        o = FitOpt{};
        grid(3, true);
        o.settings[0] = c.runs, o.settings[2] = c.K;
        TDAnswer("alert", 1);
        EXPECT_EQ(optRunAll(&o), 0);
        EXPECT_EQ(TDPendingAnswers(), 0);
        EXPECT_EQ(o.lastMessage, c.message);
        EXPECT_EQ(o.settings[2], c.K2);
        EXPECT_EQ(o.settings[0], c.runs2);
        EXPECT_EQ(o.points, (int32_t)c.runs2);
    }
}

// Candidates on one line cannot estimate a quadratic surface: the start
// ends with the singular-design message and the search stops.
TEST_F(Search, SingularDesignStops) {
    ASSERT_EQ(optAlloc(&o, 3, 3, 0), 0);
    for (int32_t r = 0; r < 3; r++) {
        double a = r - 1;
        double x[3] = {1, a, a};  // two identical columns
        for (int32_t k = 0; k < 3; k++) o.cand[r * 3 + k] = x[k];
    }
    TDAnswer("alert", 1);
    EXPECT_EQ(optRunAll(&o), 2);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(o.lastMessage, 31);
    EXPECT_EQ(o.state, optReady);
    EXPECT_EQ(o.results[0], 0);
}

// Include counts above the runs, and limit counts below them, are refused;
// accepted ones hold every start's design.
TEST_F(Search, IncludeAndLimitCounts) {
    grid(3, true);
    o.settings[0] = 9;
    std::vector<double> many(9, 2), limit1(9, 1), some(9, 0), missing(9, NAN);
    TDAnswer("alert", 1);
    EXPECT_EQ(optSetCounts(&o, 0, many.data()), 2);
    EXPECT_EQ(o.lastMessage, 19);
    EXPECT_EQ(o.include, nullptr);
    std::vector<double> few(9, 0);
    few[0] = 1;
    TDAnswer("alert", 1);
    EXPECT_EQ(optSetCounts(&o, 1, few.data()), 2);
    EXPECT_EQ(o.lastMessage, 18);
    EXPECT_EQ(o.limit, nullptr);
    EXPECT_EQ(TDPendingAnswers(), 0);
    // The centre run forced three times; no row more than three times.
    some[4] = 3;
    EXPECT_EQ(optSetCounts(&o, 0, some.data()), 0);
    std::vector<double> three(9, 3);
    three[2] = missing[2];
    EXPECT_EQ(optSetCounts(&o, 1, three.data()), 0);
    EXPECT_EQ(o.limitTotal, 24);
    EXPECT_EQ(optRunAll(&o), 0);
    EXPECT_GE(o.bestCount[4], 3);
    EXPECT_EQ(o.bestCount[2], 0);
    for (int32_t r = 0; r < 9; r++) EXPECT_LE(o.bestCount[r], 3);
    int32_t total = 0;
    for (int32_t r = 0; r < 9; r++) total += o.bestCount[r];
    EXPECT_EQ(total, 9);
}

// The generator's low 16 bits would never reach a row above 32767.
TEST_F(Search, DrawsReachEveryRow) {
    o.rows = 100000;
    o.seed = 1;
    int32_t high = 0;
    for (int32_t i = 0; i < 2000; i++) high += optDraw(&o) > 32767;
    EXPECT_GT(high, 1000);
}

}  // namespace

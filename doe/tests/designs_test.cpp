// Design tables from the screening generators: names from the design
// counter, columns in order, runs and blocks, centre runs, randomised
// tables holding the same runs in the same blocks, and the model handed on.
#include <algorithm>
#include <map>

#include "doe/designs.h"
#include "doe/factors.h"
#include "doe/tests/doefixture.h"
#include "table/smdata.h"
#include "table/smdcell.h"

namespace {
using namespace doetest;

std::string cell(SmdTable *t, int32_t col, int32_t row) {
    SmdVar *v = smdGetVar(t, col);
    uint8_t buf[256] = {};
    smdVarValue(t, v, row, buf);
    if (v->dataType == smdCharacter) return std::string((const char *)buf + 1, buf[0]);
    double x;
    memcpy(&x, buf, sizeof x);
    char s[40];
    snprintf(s, sizeof s, "%g", x);
    return s;
}

std::vector<std::string> columnNames(SmdTable *t) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < smdGetColCount(t); i++) out.push_back(dsptest::S(smdVarName(smdGetVar(t, i))));
    return out;
}

// Rows as text: every column but the response, joined by spaces.
std::vector<std::string> rows(SmdTable *t, int32_t skip = -1) {
    std::vector<std::string> out;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        std::string s;
        for (int32_t c = 0; c < smdGetColCount(t); c++)
            if (c != skip) s += cell(t, c, r) + " ";
        out.push_back(s);
    }
    return out;
}

struct Designs : Doe {
    // The generators end by opening the Fit Model dialog when asked to.
    int32_t make(const std::function<int32_t()> &f) {
        int32_t r = 0;
        alertOf([&] { r = f(); });
        return r;
    }
};

TEST_F(Designs, FractionWithItsTextsAndRows) {
    int32_t before = doeDesignCounter();
    ASSERT_EQ(doeFractionalFactorial(5, 3, 0, 3, 0, 0, 0, 0, 0, 2), 0);
    SmdTable *t = doeLastTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(doeDesignCounter(), before + 1);
    EXPECT_EQ(dsptest::S(smdGetNameC(t)), "Fractional Factorial " + std::to_string(before + 1));
    EXPECT_EQ(columnNames(t), (std::vector<std::string>{"Pattern", "X1", "X2", "X3", "X4", "X5", "Y"}));
    EXPECT_EQ(dsptest::S(smdGetNotes(t)), " has 8 factorial runs resolution=3.");
    auto rs = rows(t, 6);
    ASSERT_EQ(rs.size(), 8u);
    EXPECT_EQ(rs[0], "----+ -1 -1 -1 -1 1 ");
    EXPECT_EQ(rs[1], "--++- -1 -1 1 1 -1 ");
    auto lines = windowLines(doeLastTextWindow());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Fractional Factorial ");
    EXPECT_EQ(lines[2], "X4 = X1*X2*X3");
    EXPECT_EQ(lines[3], "X5 = X2*X3");
    EXPECT_EQ(lines.back(), " X1*X3  = X2*X4");
}

TEST_F(Designs, BlocksAndCentreRuns) {
    ASSERT_EQ(doeFractionalFactorial(5, 4, 1, 4, 0, 3, 0, 0, 0, 0), 0);
    SmdTable *t = doeLastTable();
    EXPECT_EQ(columnNames(t), (std::vector<std::string>{"Block", "Pattern", "X1", "X2", "X3", "X4", "X5", "Center", "Y"}));
    ASSERT_EQ(smdGetRowCount(t), 16 + 6);
    std::map<std::string, int32_t> perBlock;
    for (int32_t r = 0; r < 16; r++) perBlock[cell(t, 0, r)]++;
    EXPECT_EQ(perBlock, (std::map<std::string, int32_t>{{"1", 8}, {"2", 8}}));
    for (int32_t r = 16; r < 22; r++) {
        EXPECT_EQ(cell(t, 0, r), r < 19 ? "1" : "2");
        EXPECT_EQ(cell(t, 1, r), "00000");
        EXPECT_EQ(cell(t, 2, r), "0");
        EXPECT_EQ(cell(t, 7, r), "1");
    }
}

TEST_F(Designs, RandomisedTablesKeepRunsAndBlocks) {
    ASSERT_EQ(doeFractionalFactorial(6, 4, 2, 4, 0, 2, 0, 0, 0, 0), 0);
    auto plain = rows(doeLastTable());
    ASSERT_EQ(doeFractionalFactorial(6, 4, 2, 4, 0, 2, 1, 0, 0, 0), 0);
    auto mixed = rows(doeLastTable());
    EXPECT_NE(plain, mixed);
    // Blocks may be renumbered as a whole: compare each block's runs.
    auto byBlock = [](const std::vector<std::string> &rs) {
        std::map<std::string, std::vector<std::string>> m;
        for (auto &r : rs) m[r.substr(0, r.find(' '))].push_back(r.substr(r.find(' ') + 1));
        std::vector<std::vector<std::string>> out;
        for (auto &e : m) std::sort(e.second.begin(), e.second.end()), out.push_back(e.second);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(byBlock(plain), byBlock(mixed));
}

TEST_F(Designs, PlackettBurmanAndOneAtATime) {
    ASSERT_EQ(doePlackettBurman(11, 12, 3, 1, 0, 0), 0);
    SmdTable *t = doeLastTable();
    ASSERT_EQ(smdGetRowCount(t), 13);
    EXPECT_EQ(cell(t, 0, 12), "00000000000");
    EXPECT_EQ(cell(t, 0, 0), "+++++++++++");  // the matrix's first row, all -1, with its sign changed
    ASSERT_EQ(doeOneAtATime(3, 3, 0, 0), 0);
    t = doeLastTable();
    EXPECT_EQ(columnNames(t), (std::vector<std::string>{"Pattern", "X1", "X2", "X3", "Y", "X1 Contrast 1",
                                                        "X1 Contrast 2", "X2 Contrast 1", "X2 Contrast 2",
                                                        "X3 Contrast 1", "X3 Contrast 2", "Block"}));
    ASSERT_EQ(smdGetRowCount(t), 11);
    EXPECT_EQ(cell(t, 0, 1), "+--");
    EXPECT_EQ(cell(t, 5, 1), "0.375");
    EXPECT_EQ(cell(t, 6, 1), "-0.375");
    EXPECT_EQ(cell(t, 7, 1), "-0.125");
    EXPECT_EQ(cell(t, 8, 1), "0.125");
    EXPECT_EQ(cell(t, 11, 8), "-1");
    EXPECT_EQ(cell(t, 11, 9), "1");
    EXPECT_EQ(cell(t, 11, 10), "-1");
}

TEST_F(Designs, ModelsHandedOn) {
    // Resolution 3: main effects only, in the Fit Model dialog with Y and Screening.
    ASSERT_EQ(make([] { return doeFractionalFactorial(5, 3, 0, 3, 0, 0, 0, 1, 0, 2); }), 0);
    EXPECT_EQ(frontModel(), "Y: Y; X1, X2, X3, X4, X5; personality 2");
    ASSERT_NE(frontModelRecord(), nullptr);
    EXPECT_EQ(frontModelRecord()->table, doeLastTable());
    // 2^(6-2) of resolution 4: six main effects, then the seven alias sets of
    // two-factor interactions, each its first pair with the others as its comment.
    ASSERT_EQ(make([] { return doeFractionalFactorial(6, 4, 0, 4, 0, 0, 0, 1, 0, 2); }), 0);
    // Its defining relation I = X1X2X5X6 = X1X3X4X6 = X2X3X4X5 puts the
    // fifteen pairs into these seven sets.
    EXPECT_EQ(frontModel(), "Y: Y; X1, X2, X3, X4, X5, X6, X1*X2 [=X5*X6], X1*X3 [=X4*X6], X1*X4 [=X3*X6], "
                            "X1*X5 [=X2*X6], X1*X6 [=X2*X5=X3*X4], X2*X3 [=X4*X5], X2*X4 [=X3*X5]; personality 2");
    // One factor at a time: each factor's first contrast column, then its second.
    ASSERT_EQ(make([] { return doeOneAtATime(2, 0, 0, 1); }), 0);
    EXPECT_EQ(frontModel(), "Y: Y; X1 Contrast 1, X1 Contrast 2, X2 Contrast 1, X2 Contrast 2; personality 2");
}

TEST_F(Designs, NoDesignFound) {
    // Five factors in eight runs cannot have resolution 4.
    EXPECT_EQ(alertOf([] { EXPECT_EQ(doeFractionalFactorial(5, 3, 0, 4, 0, 0, 0, 0, 0, 2), 2); }),
              "No design was found that meets the requirements.");
}

TEST_F(Designs, SaturatedDesignWithAnyAliasOrder) {
    // 31 factors in 32 runs with the alias order left at 31: the listing is
    // cut to what exists and can be held, never a short table of terms.
    ASSERT_EQ(doeFractionalFactorial(31, 5, 0, 3, 0, 0, 0, 0, 0, 31), 0);
    SmdTable *t = doeLastTable();
    EXPECT_EQ(smdGetRowCount(t), 32);
    EXPECT_EQ(dsptest::S(smdGetNotes(t)), " has 32 factorial runs resolution=3.");
    auto lines = windowLines(doeLastTextWindow());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Aliases of effects:")), 1);
    // Every non-zero column value is one alias set: 31 lines.
    EXPECT_EQ((int32_t)lines.size() - (int32_t)(std::find(lines.begin(), lines.end(), "Aliases of effects:") - lines.begin()) - 1, 31);
}

}  // namespace

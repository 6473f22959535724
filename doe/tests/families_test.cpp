// The design families beyond screening, against references made outside
// the code: R's expand.grid, exact enumerations in fractions
// (data/mixture_refs.py), the textbook axial distances
// (data/surface_refs.py), and properties of the published designs:
// rotatability, orthogonal blocking, the Box-Behnken edge runs, balanced
// column pairs of the orthogonal arrays.
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "doe/designs.h"
#include "doe/factors.h"
#include "doe/families.h"
#include "doe/tests/doefixture.h"
#include "host/headless/headless.h"
#include "kit/qdbuffer.h"
#include "foundation/dialogs.h"
#include "kit/list.h"
#include "shell/appmain.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "table/smdcell.h"

namespace {
using namespace doetest;

// Gives a cell as text so that tests can compare labels and numbers alike. A character value comes
// back as a Pascal string, its length in the first byte; a numeric one is copied out of the byte
// buffer with memcpy and printed with %g, so -1 reads "-1" and 0.5 reads "0.5".
std::string text(SmdTable *t, SmdVar *v, int32_t row) {
    uint8_t buf[256] = {};
    smdVarValue(t, v, row, buf);
    if (v->dataType == smdCharacter) return std::string((const char *)buf + 1, buf[0]);
    double x;
    memcpy(&x, buf, sizeof x);
    char s[40];
    snprintf(s, sizeof s, "%g", x);
    return s;
}

// For numeric columns: the value is written straight into a double. A character column would
// deliver a length byte and its text instead, as text() shows, so use text() for those. v must not
// be null.
double num(SmdTable *t, SmdVar *v, int32_t row) {
    double x;
    smdVarValue(t, v, row, &x);
    return x;
}

// Finds a column by its exact name; the first match wins. It returns null when there is none,
// which surface() uses to tell whether a table has a "Point Type" column. Other callers pass the
// result straight on, so there the column must exist.
SmdVar *col(SmdTable *t, const std::string &name) {
    for (int32_t i = 0; i < smdGetColCount(t); i++)
        if (dsptest::S(smdVarName(smdGetVar(t, i))) == name) return smdGetVar(t, i);
    return nullptr;
}

std::vector<std::string> names(SmdTable *t) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < smdGetColCount(t); i++) out.push_back(dsptest::S(smdVarName(smdGetVar(t, i))));
    return out;
}

// Blocks of a reference file: a name and a count, then the lines.
std::map<std::string, std::vector<std::vector<double>>> refs(const char *file) {
    // A file that cannot be opened gives an empty map rather than an error. A test then finds an
    // empty list under the name it looks up, so comparing sizes before points is what catches it.
    std::ifstream in(std::string(QOB_TEST_DATA) + "/" + file);
    std::map<std::string, std::vector<std::vector<double>>> out;
    std::string name;
    int n;
    while (in >> name >> n) {
        std::string line;
        // The extraction of the count stops before the line's end, so the rest of that line has to
        // be dropped or the first point would be read as empty.
        std::getline(in, line);
        for (int i = 0; i < n; i++) {
            std::getline(in, line);
            std::istringstream ls(line);
            std::vector<double> p;
            std::string w;
            while (ls >> w) {
                // References may be written as exact fractions: "1/3" is split at the slash and
                // divided in double precision, while "0.5" has no slash and is converted as it
                // stands.
                size_t slash = w.find('/');
                p.push_back(slash == std::string::npos ? std::stod(w)
                                                       : std::stod(w.substr(0, slash)) / std::stod(w.substr(slash + 1)));
            }
            out[name].push_back(p);
        }
    }
    return out;
}

// Tests write into the factor list that doeFactorList() hands out, and it outlives a test. SetUp
// therefore puts back the default names and ranges before each one; points() and surface() look
// columns up as X1, X2 and so on, and most expected values assume ranges of -1 to 1.
struct Families : Doe {
    void SetUp() override {
        Doe::SetUp();
        doeFactorsInit();
        doeFactorsDefaultNames(0);
        doeFactorsDefaultRanges(1);
    }
    // Alerts shown while f runs, each answered with its first item.
    std::vector<std::string> alerts;
    // Runs f once through alertOf(), which queues answer 1 for an alert, and returns f's own
    // result. A non-empty alert text is appended to `alerts`, which grows until a test clears it.
    // Tests that must answer an alert with another item call the generator directly after their
    // own TDAnswer.
    int32_t make(const std::function<int32_t()> &f) {
        int32_t r = 0;
        std::string a = alertOf([&] { r = f(); });
        if (!a.empty()) alerts.push_back(a);
        return r;
    }
    // Rows of the factor columns (the first n after `first`), as numbers.
    std::vector<std::vector<double>> points(SmdTable *t, int32_t n) {
        // Columns are found by name, not position, so Pattern, Block or Dimension columns may
        // stand anywhere. With n = 3 each row becomes {X1, X2, X3}; the factors must still have
        // their default names.
        std::vector<std::vector<double>> out;
        for (int32_t r = 0; r < smdGetRowCount(t); r++) {
            std::vector<double> p;
            for (int32_t i = 0; i < n; i++) p.push_back(num(t, col(t, "X" + std::to_string(i + 1)), r));
            out.push_back(p);
        }
        return out;
    }
};

// Compares coordinate by coordinate with an absolute tolerance; points of different lengths are
// never near.
bool near(const std::vector<double> &a, const std::vector<double> &b, double tol = 1e-9) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (fabs(a[i] - b[i]) > tol) return false;
    return true;
}

// --- full factorial ---

DoeFullRecord fullRecord(std::vector<std::vector<std::string>> levels, std::vector<int32_t> kinds,
                         std::vector<int32_t> random = {}) {
    // The record starts zeroed, so pages past the given levels stay empty. Factors are named A, B,
    // C by page, and each level is stored as a Pascal string, length byte first. A factor without
    // an entry in `random` gets 1, which leaves its levels in order.
    DoeFullRecord r{};
    for (size_t i = 0; i < levels.size(); i++) {
        DoeFullFactor &p = r.pages[i];
        std::string nm = std::string(1, (char)('A' + i));
        p.name[0] = 1, p.name[1] = (unsigned char)nm[0];
        p.kind = kinds[i];
        p.randomisation = i < random.size() ? random[i] : 1;
        for (size_t j = 0; j < levels[i].size(); j++) {
            p.levels[j][0] = (unsigned char)levels[i][j].size();
            memcpy(p.levels[j] + 1, levels[i][j].data(), levels[i][j].size());
        }
    }
    return r;
}

TEST_F(Families, FullFactorialIsExpandGridWithTheFirstFactorSlowest) {
    std::ifstream in(std::string(QOB_TEST_DATA) + "/fullfact.txt");
    std::vector<std::string> want;
    for (std::string a, b, c; in >> a >> b >> c;) want.push_back(a + " " + b + " " + c);
    ASSERT_EQ(want.size(), 12u);
    // Kind 1 makes a numeric column and kind 2 a character one, as the type checks at the end
    // show. The third factor's " 10" and "20\r" must be read as numbers in spite of the space and
    // the return, since the reference words hold no white space.
    DoeFullRecord r = fullRecord({{"1", "2", "3"}, {"a", "b"}, {" 10", "20\r"}}, {1, 2, 1});
    // This generator names the table with the counter's value before it moves on: at 4 the table
    // is "Full Factorial 4" and the counter becomes 5. The fractional factorial and the simplex
    // lattice use the value after the step.
    int32_t counter = doeDesignCounter();
    ASSERT_EQ(make([&] { return doeFullFactorial(&r); }), 0);
    SmdTable *t = doeLastTable();
    EXPECT_EQ(dsptest::S(smdGetNameC(t)), "Full Factorial " + std::to_string(counter));
    EXPECT_EQ(doeDesignCounter(), counter + 1);
    EXPECT_EQ(names(t), (std::vector<std::string>{"Pattern", "A", "B", "C", "Y"}));
    ASSERT_EQ(smdGetRowCount(t), 12);
    for (int32_t k = 0; k < 12; k++) {
        EXPECT_EQ(text(t, col(t, "A"), k) + " " + text(t, col(t, "B"), k) + " " + text(t, col(t, "C"), k), want[k]);
        // Recomputes the level numbers from the row, the last factor changing fastest. Row 5 gives
        // a = 5/4 = 1, b = 5/2 % 2 = 0 and c = 5 % 2 = 1, so its pattern is "212".
        int32_t a = k / 4, b = k / 2 % 2, c = k % 2;
        std::string want3 = {char('1' + a), char('1' + b), char('1' + c)};
        EXPECT_EQ(text(t, col(t, "Pattern"), k), want3);
    }
    EXPECT_EQ(smdGetVar(t, 2)->dataType, smdCharacter);
    EXPECT_EQ(smdGetVar(t, 1)->dataType, smdNumeric);
}

TEST_F(Families, FullFactorialRandomisation) {
    // 2 on the first factor: its levels' runs stay together, in order within.
    DoeFullRecord r = fullRecord({{"1", "2", "3"}, {"a", "b", "c", "d"}}, {1, 2}, {2, 1});
    ASSERT_EQ(make([&] { return doeFullFactorial(&r); }), 0);
    SmdTable *t = doeLastTable();
    // The order of the three groups is random, so it is not compared. What must hold is that each
    // four-row stretch has a single level of A with B running a to d, and that the three stretches
    // have three different levels.
    std::set<std::string> groups;
    for (int32_t g = 0; g < 3; g++) {
        std::string a = text(t, col(t, "A"), 4 * g);
        groups.insert(a);
        for (int32_t j = 0; j < 4; j++) {
            EXPECT_EQ(text(t, col(t, "A"), 4 * g + j), a);
            EXPECT_EQ(text(t, col(t, "B"), 4 * g + j), std::string(1, char('a' + j)));
        }
    }
    EXPECT_EQ(groups.size(), 3u);
    // 3 on both: the same twelve runs in some order.
    r = fullRecord({{"1", "2", "3"}, {"a", "b", "c", "d"}}, {1, 2}, {3, 3});
    ASSERT_EQ(make([&] { return doeFullFactorial(&r); }), 0);
    t = doeLastTable();
    // Three by four levels allow twelve different patterns, so twelve distinct ones in twelve rows
    // mean that no run was lost or repeated by the shuffle.
    std::set<std::string> runs;
    for (int32_t k = 0; k < 12; k++) runs.insert(text(t, col(t, "Pattern"), k));
    EXPECT_EQ(runs.size(), 12u);
}

TEST_F(Families, FullFactorialLevelsThatAreNotUsed) {
    // `rows` is the expected table length, and 0 stands for no new table. `asks` tells whether an
    // alert is expected. A level that is not a number raises a question, while an empty page
    // quietly ends the list of factors: {1, 2}, then nothing, then {a, b} gives two runs, not
    // four.
    struct Case {
        std::vector<std::vector<std::string>> levels;
        std::vector<int32_t> kinds;
        int32_t result, rows;
        bool asks;
    } cases[] = {
        {{{"1", "x", "3"}}, {1}, 0, 1, true},         // only the level before the bad one
        {{{"1", "2"}, {}, {"a", "b"}}, {1, 2, 2}, 0, 2, false},  // pages after an empty one
        {{{}}, {1}, 2, 0, false},                     // nothing at all
    };
    for (const Case &c : cases) {
        DoeFullRecord r = fullRecord(c.levels, c.kinds);
        alerts.clear();
        // The last table's pointer serves as the marker: if it is unchanged after the call, the
        // generator made no table.
        SmdTable *before = doeLastTable();
        EXPECT_EQ(make([&] { return doeFullFactorial(&r); }), c.result);
        EXPECT_EQ(alerts.size(), c.asks ? 1u : 0u);
        if (c.rows) {
            EXPECT_EQ(smdGetRowCount(doeLastTable()), c.rows);
        }
        if (!c.rows) {
            EXPECT_EQ(doeLastTable(), before);
        }
    }
    // Cancel at the question makes nothing.
    DoeFullRecord r = fullRecord({{"1", "x"}}, {1});
    // Called without make(), because make() would queue answer 1 and go on with the design. Answer
    // 2 cancels, which this generator reports as 3, whereas having no levels at all is reported as
    // 2.
    SmdTable *before = doeLastTable();
    TDAnswer("alert", 2);
    EXPECT_EQ(doeFullFactorial(&r), 3);
    EXPECT_EQ(doeLastTable(), before);
}

TEST_F(Families, FullFactorialTooLargeIsRefused) {
    // Ten factors of ten levels ask for 10^10 runs, more than a 32-bit row count can hold, so the
    // request has to be refused before a table is made.
    std::vector<std::vector<std::string>> ten(10, std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7",
                                                                           "8", "9"});
    DoeFullRecord r = fullRecord(ten, std::vector<int32_t>(10, 1));
    SmdTable *before = doeLastTable();
    EXPECT_EQ(make([&] { return doeFullFactorial(&r); }), 3);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("too many runs"), std::string::npos);
    EXPECT_EQ(doeLastTable(), before);
}

// --- response surface ---

TEST_F(Families, AxialDistancesByTheTextbookFormulas) {
    std::ifstream in(std::string(QOB_TEST_DATA) + "/surface_refs.txt");
    int n = 0;
    // A line holds the seven inputs and then the expected distance, read inside the loop. The
    // centre count is passed as 0, so the reference cases do not depend on it.
    for (int c, k, F, nf, B, na, N; in >> c >> k >> F >> nf >> B >> na >> N;) {
        double want;
        in >> want;
        EXPECT_NEAR(doeAxialValue(c, k, F, nf, B, na, 0, N), want, 1e-12) << c << " " << k << " " << F;
        n++;
    }
    // Without this count a missing or shortened reference file would pass, as the loop above would
    // run fewer times or not at all.
    EXPECT_EQ(n, 6);
    EXPECT_EQ(doeAxialValue(4, 2, 4, 0, 1, 0, 0, 13), 0);
}

// Coded columns of a response surface table (ranges -1 .. 1).
struct Surface {
    // The vectors run in parallel: index r is table row r in all of them. `type` stays empty when
    // the table has no "Point Type" column, as with Box-Behnken designs.
    std::vector<std::vector<double>> x;
    std::vector<int32_t> block;
    std::vector<std::string> pattern, type;
};

// Copies the table's values without rescaling them, so x is in coded units just while the factor
// ranges are -1 to 1. With a range of 10 to 20 the same function returns values in those units.
// Factors must carry their default names.
Surface surface(SmdTable *t, int32_t k) {
    Surface s;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) {
        std::vector<double> p;
        for (int32_t i = 0; i < k; i++) p.push_back(num(t, col(t, "X" + std::to_string(i + 1)), r));
        s.x.push_back(p);
        s.block.push_back((int32_t)num(t, col(t, "Block"), r));
        s.pattern.push_back(text(t, col(t, "Pattern"), r));
        if (col(t, "Point Type")) s.type.push_back(text(t, col(t, "Point Type"), r));
    }
    return s;
}

// Rank of the full quadratic model's matrix: 1, x_i, x_i x_j (j < i), x_i^2.
int32_t quadraticRank(const std::vector<std::vector<double>> &x, int32_t k) {
    // Builds one row of model terms per run and counts pivots by elimination. The terms number 1 +
    // k + k(k+1)/2, which is 10 for k = 3; a design can fit the whole quadratic model if the rank
    // reaches that number. x must have at least one run.
    std::vector<std::vector<double>> m;
    for (const auto &p : x) {
        std::vector<double> row{1};
        for (int32_t i = 0; i < k; i++) row.push_back(p[i]);
        for (int32_t i = 0; i < k; i++)
            for (int32_t j = 0; j <= i; j++) row.push_back(p[i] * p[j]);
        m.push_back(row);
    }
    int32_t rank = 0, cols = (int32_t)m[0].size();
    for (int32_t c = 0; c < cols && rank < (int32_t)m.size(); c++) {
        // The largest remaining entry is taken as pivot to limit rounding. If nothing in the
        // column exceeds 1e-9, the term depends on earlier ones: the column is passed over and the
        // rank stays as it is.
        int32_t piv = -1;
        for (int32_t r = rank; r < (int32_t)m.size(); r++)
            if (fabs(m[r][c]) > 1e-9 && (piv < 0 || fabs(m[r][c]) > fabs(m[piv][c]))) piv = r;
        if (piv < 0) continue;
        std::swap(m[piv], m[rank]);
        // Clears the column in the rows above the pivot as well as below it. The row order no
        // longer matters by now, as the number of pivots is the sole result.
        for (int32_t r = 0; r < (int32_t)m.size(); r++)
            if (r != rank) {
                double f = m[r][c] / m[rank][c];
                for (int32_t j = c; j < cols; j++) m[r][j] -= f * m[rank][j];
            }
        rank++;
    }
    return rank;
}

// Rotatable: sum x_i^4 = 3 sum x_i^2 x_j^2 and the odd moments vanish.
bool rotatable(const std::vector<std::vector<double>> &x, int32_t k) {
    // Compares the fourth moment of the first factor with the mixed moment of the first two, which
    // stand for the rest. For k = 2 with four corners and axial points at the square root of 2, s4
    // = 4 + 2*4 = 12 and s22 = 4, so 12 = 3*4 holds. A single factor passes without a check.
    double s4 = 0, s22 = 0;
    for (const auto &p : x) s4 += pow(p[0], 4), s22 += k > 1 ? p[0] * p[0] * p[1] * p[1] : 0;
    return k < 2 || fabs(s4 - 3 * s22) < 1e-6 * s4;
}

// Orthogonal blocks: sum x_i x_j = 0 and sum x_i = 0 in every block, and
// sum x_i^2 / n the same in every block.
bool blocksOrthogonal(const Surface &s, int32_t k) {
    // Runs are grouped by block number first, so the blocks need not be contiguous in the table.
    // Centre runs add nothing to the sums but do count in the block's size, and so affect the mean
    // square.
    std::map<int32_t, std::vector<std::vector<double>>> by;
    for (size_t r = 0; r < s.x.size(); r++) by[s.block[r]].push_back(s.x[r]);
    // A mean square cannot be negative, so -1 marks that none has been seen. The first factor of
    // the first block sets the value, and all later factors and blocks must match it within 1e-9.
    double share = -1;
    for (auto &[b, pts] : by)
        for (int32_t i = 0; i < k; i++) {
            double sq = 0, lin = 0;
            for (const auto &p : pts) sq += p[i] * p[i], lin += p[i];
            if (fabs(lin) > 1e-9) return false;
            double m = sq / pts.size();
            if (share < 0) share = m;
            if (fabs(m - share) > 1e-9) return false;
            for (int32_t j = 0; j < i; j++) {
                double c = 0;
                for (const auto &p : pts) c += p[i] * p[j];
                if (fabs(c) > 1e-9) return false;
            }
        }
    return true;
}

TEST_F(Families, EveryResponseSurfaceEntry) {
    int32_t count = 0;
    DoeSurfaceEntry *cat = doeSurfaceCatalogue(&count);
    ASSERT_NE(cat, nullptr);
    // Keeps the loop below from passing on an empty or badly cut catalogue.
    ASSERT_GT(count, 20);
    std::map<int32_t, int32_t> bbdEdges;
    for (int32_t i = 0; i < count; i++) {
        const DoeSurfaceEntry e = cat[i];
        std::string name((const char *)e.name + 1, e.name[0]);
        SCOPED_TRACE(std::to_string(e.k) + " " + name + " " + std::to_string(e.N));
        bool bbd = name == "BBD";
        // Selects the rule for the axial distance: 2 for "CCD-B", 1 for the other central
        // composites. Choice 1 is the one whose designs must turn out rotatable further down.
        // Box-Behnken designs have no axial points, so their alpha is not used.
        int32_t choice = name == "CCD-B" ? 2 : 1;
        double alpha = bbd ? 0 : doeAxialValue(choice, e.k, e.F, e.factorialCentres, e.blocks, e.axialCentres,
                                               e.centres, e.N);
        alerts.clear();
        // Both generators get the entry's numbers unchanged, so this also checks that each
        // catalogue line agrees with the sums the generators verify. A line that does not add up
        // would give result 2 and an alert.
        int32_t r = bbd ? make([&] {
            return doeBoxBehnken(e.k, e.blocks, e.N, e.centres, e.bibdSize, e.bibdBlocks, 0, 0);
        })
                        : make([&] {
                              return doeCentralComposite(e.k, e.F, e.factorialCentres, e.blocks, e.axialCentres,
                                                         e.centres, e.N, 0, alpha, 0, 0);
                          });
        ASSERT_EQ(r, 0);
        EXPECT_TRUE(alerts.empty());
        SmdTable *t = doeLastTable();
        ASSERT_EQ(smdGetRowCount(t), e.N);
        Surface s = surface(t, e.k);
        std::set<int32_t> blocks(s.block.begin(), s.block.end());
        EXPECT_EQ((int32_t)blocks.size(), e.blocks);
        // A run with all factors at exactly 0 is a centre run and any other run is an edge. The
        // exact comparison relies on the default ranges, whose middle is 0.
        int32_t centres = 0, edges = 0;
        for (const auto &p : s.x) {
            int32_t nz = 0;
            for (double v : p) nz += v != 0;
            centres += nz == 0;
            edges += nz > 0;
        }
        // The catalogue counts centres per block for Box-Behnken designs but in total for central
        // composites, hence the multiplication in one case.
        EXPECT_EQ(centres, bbd ? e.centres * e.blocks : e.centres);
        // The full quadratic model has a constant, k linear and k square terms and k(k-1)/2
        // crosses: for k = 3 that is 1 + 6 + 3 = 10.
        EXPECT_EQ(quadraticRank(s.x, e.k), 1 + 2 * e.k + e.k * (e.k - 1) / 2);
        if (bbd) {
            // Entries with the same k overwrite each other, so the final map holds the edge count
            // of the last one. For three factors it is 12: three pairs with four corners each.
            bbdEdges[e.k] = edges;
            if (e.k == 4 || e.k == 7) {
                EXPECT_TRUE(rotatable(s.x, e.k));
            }
            if (e.blocks > 1) {
                EXPECT_TRUE(blocksOrthogonal(s, e.k));
            }
        } else {
            // The runs that are not centres are the F factorial corners plus two axial points for
            // each factor.
            EXPECT_EQ(edges, e.F + 2 * e.k);
            if (choice == 1) {
                EXPECT_TRUE(rotatable(s.x, e.k));
            }
            if (e.blocks > 1) {
                EXPECT_TRUE(blocksOrthogonal(s, e.k));
            }
        }
    }
    EXPECT_EQ(bbdEdges, (std::map<int32_t, int32_t>{{3, 12}, {4, 24}, {5, 40}, {6, 48}, {7, 56}}));
}

TEST_F(Families, BoxBehnkenOfThreeInTheOrderOfItsPairs) {
    ASSERT_EQ(make([] { return doeBoxBehnken(3, 1, 15, 3, 2, 3, 0, 1); }), 0);
    SmdTable *t = doeLastTable();
    EXPECT_EQ(names(t), (std::vector<std::string>{"Pattern", "Block", "X1", "X2", "X3", "Y"}));
    Surface s = surface(t, 3);
    // The pairs of the block design in turn, each factor pair's corners
    // counted with the first stored factor as the high bit.
    int32_t pairs[6];
    // Fetches the same block design the generator is expected to follow: three blocks of two
    // factor indexes, stored one after another. The expected patterns thus come from its order and
    // not from a list written here.
    zbibd(3, 2, 3, pairs);
    for (int32_t q = 0; q < 3; q++)
        for (int32_t c = 0; c < 4; c++) {
            std::string want = "000";
            // Bit 2 of c sets the first factor of the pair and bit 1 the second, the third staying
            // '0'. For a pair (0, 1), c = 1 gives "-+0" and c = 2 gives "+-0".
            want[pairs[2 * q]] = c & 2 ? '+' : '-';
            want[pairs[2 * q + 1]] = c & 1 ? '+' : '-';
            EXPECT_EQ(s.pattern[4 * q + c], want) << q << " " << c;
        }
    for (int32_t r = 12; r < 15; r++) EXPECT_EQ(s.pattern[r], "000");
    for (int32_t b : s.block) EXPECT_EQ(b, 1);
    // The full quadratic model went to Fit Model.
    ASSERT_NE(frontModelRecord(), nullptr);
    EXPECT_EQ(frontModelRecord()->table, t);
    // Main effects carry the response-surface bit. The second-order terms follow with the later
    // factor written first, each square closing its factor's group.
    EXPECT_EQ(frontModel(), "Y: Y; X1 RS, X2 RS, X3 RS, X1*X1, X2*X1, X2*X2, X3*X1, X3*X2, X3*X3; personality 2");
}

TEST_F(Families, CentralCompositeOrderScalingAndInscribed) {
    DoeFactorList *l = doeFactorList();
    // Two different ranges in one design show that scaling is done per factor: the first has
    // centre 15 and half-width 5, the second keeps centre 0 and half-width 1.
    l->f.lows[0] = 10, l->f.highs[0] = 20;
    const double a = 1.414;
    // The numbers must agree with each other: 5 centres are 3 in the factorial part plus 2 in the
    // axial part, and 4 corners + 4 axial points + 5 centres make 13 runs.
    ASSERT_EQ(make([&] { return doeCentralComposite(2, 4, 3, 1, 2, 5, 13, 0, a, 0, 0); }), 0);
    SmdTable *t = doeLastTable();
    EXPECT_EQ(names(t), (std::vector<std::string>{"Pattern", "Block", "X1", "X2", "Point Type", "Y"}));
    Surface s = surface(t, 2);
    std::vector<std::string> types = {"FF", "FF", "FF", "FF", "Center-FF", "Center-FF", "Center-FF",
                                      "Axial", "Axial", "Axial", "Axial", "Center-Ax", "Center-Ax"};
    EXPECT_EQ(s.type, types);
    // When not inscribed, the axial points lie outside the range: 15 - 5*1.414 = 7.93 and 15 +
    // 5*1.414 = 22.07 for the first factor. Rows 7 to 10 hold them, low before high, factor by
    // factor.
    std::vector<std::vector<double>> axial = {{15 - 5 * a, 0}, {15 + 5 * a, 0}, {15, -a}, {15, a}};
    for (int32_t v = 0; v < 4; v++) EXPECT_TRUE(near(s.x[7 + v], axial[v])) << v;
    // The order of the corners is left open here; each coordinate just has to be one end of its
    // factor's range.
    for (int32_t r = 0; r < 4; r++) {
        EXPECT_TRUE(s.x[r][0] == 10 || s.x[r][0] == 20);
        EXPECT_EQ(fabs(s.x[r][1]), 1);
    }
    // The same design inscribed: the axial points now sit on the range ends and the corners shrink
    // by 1/a, about 0.707, so that no run leaves the ranges.
    ASSERT_EQ(make([&] { return doeCentralComposite(2, 4, 3, 1, 2, 5, 13, 1, a, 0, 0); }), 0);
    s = surface(doeLastTable(), 2);
    for (int32_t r = 0; r < 4; r++) EXPECT_NEAR(fabs(s.x[r][1]), 1 / a, 1e-12);
    EXPECT_TRUE(near(s.x[7], {10, 0}));
    EXPECT_TRUE(near(s.x[10], {15, 1}));
}

TEST_F(Families, SurfaceNumbersThatDoNotAddUpAreRefused) {
    SmdTable *before = doeLastTable();
    // Each case breaks one condition and expects text from the alert that names it. In the first,
    // 40 - 4 - 4 leaves 32 centres, not 5. In the second, 21 - 8 - 6 = 7 fits, but two centres per
    // factorial block plus two axial ones cannot add up to an odd 7. In the third, 16 - 3 = 13
    // runs do not fill three blocks of four corners. The last would divide by an axial distance of
    // 0.
    struct Case {
        std::function<int32_t()> f;
        const char *shown;
    } cases[] = {
        {[] { return doeCentralComposite(2, 4, 3, 1, 2, 5, 40, 0, 1.4, 0, 0); }, "nc==nruns-nf-nax"},
        {[] { return doeCentralComposite(3, 8, 2, 3, 2, 7, 21, 0, 1.6, 0, 0); }, "nc==ncff*nbff+ncax"},
        {[] { return doeBoxBehnken(3, 1, 16, 3, 2, 3, 0, 0); }, "b==bibdb"},
        {[] { return doeCentralComposite(2, 4, 3, 1, 2, 5, 13, 1, 0, 0, 0); }, "No design"},
    };
    for (const Case &c : cases) {
        alerts.clear();
        EXPECT_EQ(make(c.f), 2);
        if (*c.shown) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0].find(c.shown), std::string::npos) << alerts[0];
        }
    }
    EXPECT_EQ(doeLastTable(), before);
}

// --- mixed level ---

// Every pair of the used columns shows each pair of levels equally often.
bool strength(const std::vector<std::vector<int32_t>> &x, int32_t t) {
    // Tries each choice of t columns and counts the level combinations in it. The width is taken
    // from the first row, so x must not be empty and its rows must be equally long.
    int32_t c = (int32_t)x[0].size();
    std::vector<int32_t> idx(t);
    std::function<bool(int32_t, int32_t)> walk = [&](int32_t at, int32_t from) -> bool {
        // With t columns chosen, the combinations seen are counted against the product of the
        // levels seen in each column. A two-level and a three-level column over 18 rows give 6
        // cells, so each must occur 3 times.
        if (at == t) {
            std::map<std::vector<int32_t>, int32_t> seen;
            std::vector<std::set<int32_t>> lv(t);
            for (const auto &row : x) {
                std::vector<int32_t> key;
                for (int32_t j = 0; j < t; j++) key.push_back(row[idx[j]]), lv[j].insert(row[idx[j]]);
                seen[key]++;
            }
            size_t cells = 1;
            for (auto &s : lv) cells *= s.size();
            if (seen.size() != cells) return false;
            for (auto &[k, n] : seen)
                if (n != (int32_t)x.size() / (int32_t)cells) return false;
            return true;
        }
        // Starting after the last chosen column visits each set of columns once. If t exceeds the
        // number of columns, no choice is ever completed and the result is true, so a caller has
        // to check t beforehand.
        for (int32_t j = from; j < c; j++) {
            idx[at] = j;
            if (!walk(at + 1, j + 1)) return false;
        }
        return true;
    };
    return walk(0, 0);
}

TEST_F(Families, EveryMixedLevelEntry) {
    int32_t count = 0;
    DoeMixedEntry *cat = doeMixedCatalogue(&count);
    ASSERT_NE(cat, nullptr);
    std::map<std::string, int32_t> made;
    for (int32_t i = 0; i < count; i++) {
        const DoeMixedEntry e = cat[i];
        std::string name((const char *)e.name + 1, e.name[0]);
        SCOPED_TRACE(name + " " + std::to_string(e.two) + "+" + std::to_string(e.three));
        alerts.clear();
        ASSERT_EQ(make([&] { return doeMixedLevel(e.two, e.three, e.runs, e.resolution, e.name, 0, 0); }), 0);
        SmdTable *t = doeLastTable();
        ASSERT_EQ(smdGetRowCount(t), e.runs);
        // These tables have no Pattern or Block column: the factors come first, two-level before
        // three-level, and the response is last. That is why the columns are read by index below.
        ASSERT_EQ(smdGetColCount(t), e.two + e.three + 1);
        std::vector<std::vector<int32_t>> x;
        for (int32_t r = 0; r < e.runs; r++) {
            std::vector<int32_t> row;
            for (int32_t c = 0; c < e.two + e.three; c++) row.push_back((int32_t)num(t, smdGetVar(t, c), r));
            x.push_back(row);
        }
        for (int32_t c = 0; c < e.two + e.three; c++) {
            std::set<int32_t> lv;
            for (auto &row : x) lv.insert(row[c]);
            // Two-level factors use -1 and 1, three-level ones add 0. Comparing sets also catches
            // a column in which one of its levels never appears.
            std::set<int32_t> want = c < e.two ? std::set<int32_t>{-1, 1} : std::set<int32_t>{-1, 0, 1};
            EXPECT_EQ(lv, want) << c;
        }
        // Resolution R: strength R - 1; the full design has every combination.
        int32_t t2 = name == "Full" ? e.two + e.three : name == "FF3" ? e.resolution - 1 : 2;
        // The 18-run arrays' extra two-level columns are built from others:
        // there the first two-level column and the three-level ones.
        if (name == "L18c" || name == "L18h") {
            // Drops the two-level columns after the first, leaving that one and the three-level
            // columns. With a single two-level column the erased range is empty and the row stays
            // whole.
            for (auto &row : x) row.erase(row.begin() + 1, row.begin() + e.two);
            EXPECT_TRUE(strength(x, x[0].size() > 1 ? 2 : 1));
        } else if (t2 <= e.two + e.three) {
            EXPECT_TRUE(strength(x, t2));
        }
        made[name]++;
    }
    // Each construction must have been met at least once. A name absent from the catalogue reads
    // as 0 in the map and fails here, where the loop above could not notice it.
    for (const char *n : {"Full", "L18j", "L18c", "L18h", "L36", "FF3"}) EXPECT_GT(made[n], 0) << n;
}

TEST_F(Families, MixedLevelTablesAndRefusals) {
    // One two-level and two three-level factors give 2*3*3 = 18 runs, the last factor changing
    // fastest. Rows 0, 1 and 2 therefore step X3 through -1, 0 and 1, and row 17 has all factors
    // high.
    ASSERT_EQ(make([] { return doeMixedLevel(1, 2, 18, 0, PSTR("Full"), 0, 1); }), 0);
    SmdTable *t = doeLastTable();
    EXPECT_EQ(names(t), (std::vector<std::string>{"X1", "X2", "X3", "Y"}));
    EXPECT_EQ(text(t, smdGetVar(t, 0), 0) + text(t, smdGetVar(t, 1), 0) + text(t, smdGetVar(t, 2), 0), "-1-1-1");
    EXPECT_EQ(text(t, smdGetVar(t, 2), 1), "0");
    EXPECT_EQ(text(t, smdGetVar(t, 2), 2), "1");
    EXPECT_EQ(text(t, smdGetVar(t, 0), 17) + text(t, smdGetVar(t, 1), 17) + text(t, smdGetVar(t, 2), 17), "111");
    EXPECT_EQ(smdGetVar(t, 0)->modelType, 2);
    EXPECT_EQ(frontModel(), "Y: Y; X1, X2, X3; personality 2");
    // A categorical three-level factor: its low label, 0 and its high label.
    doeFactorSetKind(1, doeCategorical, 0);
    DoeFactorList *l = doeFactorList();
    // Labels are Pascal strings, so the copied sizes include the length byte: 4 for "low" and 5
    // for "high".
    memcpy(l->f.lowLabels[1], "\x03low", 4), memcpy(l->f.highLabels[1], "\x04high", 5);
    ASSERT_EQ(make([] { return doeMixedLevel(0, 2, 9, 0, PSTR("Full"), 0, 0); }), 0);
    t = doeLastTable();
    EXPECT_EQ(text(t, smdGetVar(t, 1), 0) + "," + text(t, smdGetVar(t, 1), 1) + "," + text(t, smdGetVar(t, 1), 2),
              "low,0,high");
    SmdTable *before = doeLastTable();
    alerts.clear();
    // Both requests are refused with 2 and one alert each: the first is a known construction that
    // does not offer these factors, the second a name that does not exist, which its message must
    // quote.
    EXPECT_EQ(make([] { return doeMixedLevel(1, 3, 27, 3, PSTR("FF3"), 0, 0); }), 2);
    EXPECT_EQ(make([] { return doeMixedLevel(1, 3, 27, 3, PSTR("Q99"), 0, 0); }), 2);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[1].find("Q99"), std::string::npos);
    EXPECT_EQ(doeLastTable(), before);
}

// --- mixtures ---

TEST_F(Families, SimplexLatticeAndCentroidAsScheffe) {
    auto ref = refs("mixture_refs.txt");
    // Three components in steps of one half give six points: three pure components and three
    // half-and-half blends. The points are compared in order, so the sequence of the lattice is
    // checked too.
    ASSERT_EQ(make([] { return doeSimplexLattice(3, 2, 0, 1); }), 0);
    auto got = points(doeLastTable(), 3);
    ASSERT_EQ(got.size(), ref["lattice32"].size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_TRUE(near(got[i], ref["lattice32"][i])) << i;
    // The mixture model: main effects carrying the response-surface bit and the crosses.
    EXPECT_EQ(frontModel(), "Y: Y; X1 RS, X2 RS, X3 RS, X2*X1, X3*X1, X3*X2; personality 2; no intercept");
    ASSERT_EQ(make([] { return doeSimplexCentroid(3, 2, 0, 0); }), 0);
    got = points(doeLastTable(), 3);
    ASSERT_EQ(got.size(), ref["centroid3"].size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_TRUE(near(got[i], ref["centroid3"][i])) << i;
    // The full centroid design has one point for each non-empty subset of the components: 2^4 - 1
    // = 15.
    ASSERT_EQ(make([] { return doeSimplexCentroid(4, 4, 0, 0); }), 0);
    EXPECT_EQ(smdGetRowCount(doeLastTable()), 15);
    // With one component the whole mixture is that component, so the lattice shrinks to the single
    // point 1 whatever the number of steps.
    ASSERT_EQ(make([] { return doeSimplexLattice(1, 3, 0, 0); }), 0);
    EXPECT_EQ(points(doeLastTable(), 1), (std::vector<std::vector<double>>{{1}}));
}

TEST_F(Families, LongLatticeAsksToGoOn) {
    SmdTable *before = doeLastTable();
    int32_t counter = doeDesignCounter();
    // Steps of 1/60 on three components would give 62*61/2 = 1891 points, enough for the generator
    // to ask first. Answer 2 declines; the call then returns 1, with neither a new table nor a
    // used-up design number.
    TDAnswer("alert", 2);
    EXPECT_EQ(doeSimplexLattice(3, 60, 0, 0), 1);
    EXPECT_EQ(doeLastTable(), before);
    // The cancelled design leaves its number to the next one.
    EXPECT_EQ(doeDesignCounter(), counter);
    ASSERT_EQ(make([] { return doeSimplexLattice(3, 2, 0, 0); }), 0);
    EXPECT_EQ(dsptest::S(smdGetNameC(doeLastTable())), "Simplex Lattice " + std::to_string(counter + 1));
}

// Takes its argument by value, so the caller's list keeps its order. It is meant for comparing
// sets of points whose order is not part of the expectation.
std::vector<std::vector<double>> sorted(std::vector<std::vector<double>> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(Families, ExtremeVerticesFromBounds) {
    const double lo0[3] = {0, 0, 0}, hi0[3] = {1, 1, 1};
    ASSERT_EQ(make([&] { return doeExtremeVertices(3, 1, lo0, hi0, 0, 0); }), 0);
    SmdTable *t = doeLastTable();
    EXPECT_EQ(names(t), (std::vector<std::string>{"X1", "X2", "X3", "Dimension", "Pattern", "Y"}));
    EXPECT_EQ(points(t, 3), (std::vector<std::vector<double>>{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}));
    std::vector<std::string> pats;
    for (int32_t r = 0; r < 3; r++) pats.push_back(text(t, col(t, "Pattern"), r));
    EXPECT_EQ(pats, (std::vector<std::string>{"SD+", "S+D", "S--"}));

    auto ref = refs("mixture_refs.txt");
    const double lo[3] = {0.1, 0.1, 0.2}, hi[3] = {0.6, 0.6, 0.5};
    ASSERT_EQ(make([&] { return doeExtremeVertices(3, 2, lo, hi, 0, 0); }), 0);
    t = doeLastTable();
    auto got = points(t, 3);
    ASSERT_EQ(got.size(), 12u);
    // Vertices come before edge centres. These bounds cut the triangle to a hexagon, so there are
    // six of each; the halves are sorted separately, so a vertex listed among the edges would
    // still fail.
    std::vector<std::vector<double>> v(got.begin(), got.begin() + 6), e(got.begin() + 6, got.end());
    auto rv = sorted(ref["bounds_vertices"]), re = sorted(ref["bounds_edges"]);
    v = sorted(v), e = sorted(e);
    for (size_t i = 0; i < 6; i++) EXPECT_TRUE(near(v[i], rv[i])) << i;
    for (size_t i = 0; i < 6; i++) EXPECT_TRUE(near(e[i], re[i])) << i;
    for (int32_t r = 0; r < 12; r++) EXPECT_EQ(num(t, col(t, "Dimension"), r), r < 6 ? 0 : 1);

    // d = n adds the overall centroid last; a fixed component is '-' everywhere.
    ASSERT_EQ(make([&] { return doeExtremeVertices(3, 3, lo0, hi0, 0, 0); }), 0);
    t = doeLastTable();
    ASSERT_EQ(smdGetRowCount(t), 7);
    EXPECT_EQ(text(t, col(t, "Pattern"), 6), "***");
    EXPECT_EQ(num(t, col(t, "Dimension"), 6), 2);
    EXPECT_TRUE(near(points(t, 3)[6], {1 / 3.0, 1 / 3.0, 1 / 3.0}));
    // Equal low and high fix the first component at 0.2. The other two share the remaining 0.8,
    // which leaves a line with two ends and so two vertices.
    const double lo3[3] = {0.2, 0, 0}, hi3[3] = {0.2, 1, 1};
    ASSERT_EQ(make([&] { return doeExtremeVertices(3, 1, lo3, hi3, 0, 0); }), 0);
    t = doeLastTable();
    ASSERT_EQ(smdGetRowCount(t), 2);
    for (int32_t r = 0; r < 2; r++) EXPECT_EQ(text(t, col(t, "Pattern"), r)[0], '-') << r;

    // Fifteen components are refused with result 2 and a single alert, although the bounds
    // themselves are valid.
    const double lo15[15] = {0}, hi15[15] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    alerts.clear();
    EXPECT_EQ(make([&] { return doeExtremeVertices(15, 1, lo15, hi15, 0, 0); }), 2);
    EXPECT_EQ(alerts.size(), 1u);
}

// Bounds that hold no mixture (the lows add up past 1, or the highs fall
// short of it) say so and make no table.
TEST_F(Families, BoundsWithNoMixtureInsideAreRefused) {
    // The first lows add up to 1.2, so any mixture would exceed the whole; the second highs add up
    // to 0.9, so none can reach it. Both have lows below highs for every component, so a check of
    // single components would let them through.
    const double lo[3] = {0.5, 0.4, 0.3}, hi[3] = {1, 1, 1}, lo0[3] = {0, 0, 0}, hi2[3] = {0.3, 0.3, 0.3};
    struct {
        const double *lo, *hi;
    } cases[] = {{lo, hi}, {lo0, hi2}};
    Str255 want;
    // The expected text is read from the string resource, so the test follows a change of wording.
    GetIndString(want, 24007, 70);
    for (auto &c : cases) {
        SmdTable *before = doeLastTable();
        alerts.clear();
        EXPECT_EQ(make([&] { return doeExtremeVertices(3, 1, c.lo, c.hi, 0, 0); }), 2);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], std::string((const char *)want + 1, want[0]));
        EXPECT_EQ(doeLastTable(), before);
    }
}

TEST_F(Families, EscapeStopsTheVertexWalkKeepingItsPoints) {
    const double lo[4] = {0, 0, 0, 0}, hi[4] = {1, 1, 1, 1};
    // Run undisturbed first, so that the four vertices are known to be there before the
    // interrupted run is judged.
    ASSERT_EQ(make([&] { return doeExtremeVertices(4, 1, lo, hi, 0, 0); }), 0);
    ASSERT_EQ(smdGetRowCount(doeLastTable()), 4);
    // Corners 0 and 1 are walked; Escape is seen before corner 2.
    headlessClearKeys();
    // Key 27 is Escape. The two ordinary keys ahead of it are used up while the first corners are
    // walked, which delays the stop until two points exist. The call still returns 0 and makes a
    // table of them.
    headlessQueueKey(65), headlessQueueKey(66), headlessQueueKey(27);
    ASSERT_EQ(make([&] { return doeExtremeVertices(4, 1, lo, hi, 0, 0); }), 0);
    // Keys left in the queue would be seen by whatever polls the keyboard next, so it is emptied
    // again.
    headlessClearKeys();
    SmdTable *t = doeLastTable();
    EXPECT_EQ(points(t, 4), (std::vector<std::vector<double>>{{0, 0, 1, 0}, {0, 1, 0, 0}}));
}

// Gives an empty list when no log window exists, so callers can search the result without a check
// of their own.
std::vector<std::string> logLines() {
    std::vector<std::string> out;
    if (doeXVertLog())
        for (auto &s : windowLines(doeXVertLog())) out.push_back(s);
    return out;
}

TEST_F(Families, ExtremeVerticesWithALinearConstraint) {
    auto ref = refs("mixture_refs.txt");
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // A row holds the coefficients and then a constant, and stands for their sum being 0 or more:
    // -x1 - x2 + 0.8 >= 0.
    const double row[4] = {-1, -1, 0, 0.8};  // x1 + x2 <= 0.8
    ASSERT_EQ(make([&] { return doeXVertLinearRun(3, 2, lo, hi, 1, row, 0, 1); }), 0);
    SmdTable *t = doeLastTable();
    EXPECT_EQ(names(t), (std::vector<std::string>{"X1", "X2", "X3", "Dimension", "Point Type", "Y"}));
    auto got = points(t, 3);
    // The expected order is vertices, overall centre, then edge midpoints. The midpoint of (0, 0,
    // 1) and (0, 0.8, 0.2), for example, is (0, 0.4, 0.6).
    std::vector<std::vector<double>> want = {{0, 0, 1}, {0.8, 0, 0.2}, {0, 0.8, 0.2}};
    want.push_back(ref["linear_center"][0]);
    for (auto &p : std::vector<std::vector<double>>{{0, 0.4, 0.6}, {0.4, 0, 0.6}, {0.4, 0.4, 0.2}}) want.push_back(p);
    EXPECT_EQ(sorted(std::vector<std::vector<double>>(want.begin() + 4, want.end())).size(),
              ref["linear_edges"].size());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_TRUE(near(got[i], want[i], 1e-12)) << i;
    std::vector<double> codes;
    std::vector<std::string> comments;
    for (int32_t r = 0; r < 7; r++) {
        codes.push_back(num(t, col(t, "Dimension"), r));
        comments.push_back(text(t, col(t, "Point Type"), r));
    }
    // In this run Dimension is -1 for a vertex, 0 for the centre and 1 for an edge midpoint,
    // unlike doeExtremeVertices, where vertices have 0.
    EXPECT_EQ(codes, (std::vector<double>{-1, -1, -1, 0, 1, 1, 1}));
    EXPECT_EQ(comments[3], "Center");
    EXPECT_EQ(comments[4], "2(1)");
    auto lines = logLines();
    std::vector<std::string> head = {"",
                                     "Extreme Vertices Processing Log",
                                     "",
                                     "Specified Constraints",
                                     "Constraint1: X1+X2<0.8",
                                     ""};
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), head);
    auto has = [&](const std::string &s) { return std::find(lines.begin(), lines.end(), s) != lines.end(); };
    // With x1 + x2 at most 0.8, x3 is at least 0.2, so its lower bound of 0 can never matter and
    // is reported as dropped. The remaining constraints are numbered afresh, which turns the
    // user's first one into Constraint3.
    EXPECT_TRUE(has("Unnecessary Constraint: X3>0"));
    EXPECT_TRUE(has("Resolved Constraints"));
    EXPECT_TRUE(has("Constraint3: X1+X2<0.8"));
    EXPECT_NE(frontModel().find("; no intercept"), std::string::npos) << frontModel();
}

TEST_F(Families, LinearConstraintsThatCutNothingOrEverything) {
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // Read as sum plus constant >= 0, `loose` says x1 <= 2 and cuts nothing, while `tight` says x1
    // >= 2 and leaves no mixture. A coefficient that is not a number must be refused like the
    // latter.
    const double loose[4] = {-1, 0, 0, 2}, tight[4] = {1, 0, 0, -2}, nan[4] = {NAN, 1, 0, 0};
    ASSERT_EQ(make([&] { return doeXVertLinearRun(3, 0, lo, hi, 1, loose, 0, 0); }), 0);
    auto lines = logLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[M] Unnecessary Constraint: X1<2"), lines.end());
    // A depth of 0 still gives the three vertices and the overall centre.
    EXPECT_EQ(smdGetRowCount(doeLastTable()), 4);
    SmdTable *before = doeLastTable();
    for (const double *row : {tight, nan}) {
        EXPECT_EQ(make([&] { return doeXVertLinearRun(3, 1, lo, hi, 1, row, 0, 0); }), 2);
        EXPECT_EQ(doeLastTable(), before);
    }
    lines = logLines();
    EXPECT_EQ(lines.back().rfind("[M] Inconsistent Constraint", 0), 0u) << lines.back();
}

TEST(DoeConstraintText, ReadsAsTheUserWrote) {
    unsigned char names[3 * 32] = {};
    // The names lie in slots of 32 bytes, each a Pascal string: length 2, then 'X' and the digit.
    for (int i = 0; i < 3; i++) names[32 * i] = 2, names[32 * i + 1] = 'X', names[32 * i + 2] = (unsigned char)('1' + i);
    // The constant moves to the right with its sign changed, so {1, 2, 0, -3} reads "X1+2*X2>3".
    // If the first coefficient is negative, the signs and the direction are turned round: {-1, 1,
    // 0, 0} becomes "X1-X2<0". Zero terms and factors of 1 are not written.
    struct Case {
        double row[4];
        const char *want;
    } cases[] = {
        {{1, 2, 0, -3}, "X1+2*X2>3"},
        {{-1, 0, 0, 0.5}, "X1<0.5"},
        {{0, 0, 1, 0}, "X3>0"},
        {{-1, 1, 0, 0}, "X1-X2<0"},
    };
    for (const Case &c : cases) {
        Str255 t;
        doeConstraintText(c.row, 3, names, 3, t);
        EXPECT_EQ(std::string((const char *)t + 1, t[0]), c.want);
    }
}

// --- the factor dialog ---

TEST_F(Families, FactorDialogInMixtureModeAndCancel) {
    DoeFactorList *l = doeFactorList();
    // Mixture proportions lie between 0 and 1, so -0.5 and 2 must be moved to 0 and 1, while the
    // second factor's 0.1 is already inside and has to survive.
    l->f.lows[0] = -0.5, l->f.highs[0] = 2;
    l->f.lows[1] = 0.1, l->f.highs[1] = 0.6;
    // The two answers are used in turn by one dialog. Leaving with item 1 after item 58 returns 1;
    // item 1 without it returns 0, and item 63 cancels with -1.
    TDAnswer("dialog", 58);
    TDAnswer("dialog", 1);
    EXPECT_EQ(doeFactorDialog(3, 1), 1);
    EXPECT_EQ(l->f.lows[0], 0);
    EXPECT_EQ(l->f.highs[0], 1);
    EXPECT_EQ(l->f.lows[1], 0.1);
    // Item 61 changes the factor names while the dialog is open. Comparing the whole structure
    // shows that cancelling brings all fields back; the second round leaves with item 1 and keeps
    // the names, so the first factor is then "A".
    DoeFactorFields before = l->f;
    TDAnswer("dialog", 61);
    TDAnswer("dialog", 63);
    EXPECT_EQ(doeFactorDialog(12, 0), -1);
    EXPECT_EQ(memcmp(&before, &l->f, sizeof before), 0);
    TDAnswer("dialog", 61);
    TDAnswer("dialog", 1);
    EXPECT_EQ(doeFactorDialog(12, 0), 0);
    EXPECT_EQ(dsptest::S(doeFactorName(0)), "A");
}

// OK checks each factor's bounds: a low above its high, and in mixture
// mode a low below 0 or a high above 1, each with the message that says
// which (in mixture mode typed into the first low, which the dialog
// selects; the dialog itself moves stored bounds inside 0..1).
TEST_F(Families, FactorDialogNamesTheBoundThatIsWrong) {
    struct {
        double low, high;
        const char *typed;
        Boolean mixture;
        int16_t string;
    } cases[] = {{3, 1, "", 0, 2}, {0, 0.5, "0.9", 1, 2}, {0, 0.5, "-0.2", 1, 3}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.string);
        doeFactorsDefaultRanges(1);
        doeFactorList()->f.lows[0] = c.low, doeFactorList()->f.highs[0] = c.high;
        if (*c.typed) TDType(c.typed);
        // OK is queued before alertOf() adds the alert's answer, and the cancel is queued inside
        // it, so the answers stand in the order of use. OK is refused with the message, the dialog
        // stays open, and item 63 then closes it with -1.
        TDAnswer("dialog", 1);
        std::string shown = alertOf([&] {
            TDAnswer("dialog", 63);
            EXPECT_EQ(doeFactorDialog(3, c.mixture), -1);
        });
        Str255 want;
        GetIndString(want, 24007, c.string);
        EXPECT_EQ(shown, std::string((const char *)want + 1, want[0]));
        EXPECT_NE(shown.find(c.string == 2 ? "above its high" : "0 or more"), std::string::npos) << shown;
    }
    doeFactorsDefaultRanges(1);
}

// The modal dialog in front, drawn and saved, compared with the picture a
// person looked at (data/NAME); then answered with item 1.
std::string gPicture;
// Result of the last comparison made by the hook, which has no other way to report to the test.
bool gPictureSame = false;
// Modal hook: it acts when a dialog comes up while a picture name is set, and returns at once
// otherwise. The name is cleared after use, so one dialog is captured once even if the hook is
// called again before it closes.
void savePictureThenOK(const char *kind) {
    if (std::string(kind) != "dialog" || gPicture.empty()) return;
    WindowPtr d = FrontWindow();
    // Pending drawing must be carried out before saving, or the picture could lack items not yet
    // painted.
    winUpdateNow(d);
    std::string got = dsptest::tempDir("qob-doe-test") + "/" + gPicture + ".got.png";
    QDSavePNG(d, got.c_str());
    std::ifstream a(got, std::ios::binary), b(std::string(QOB_TEST_DATA) + "/" + gPicture, std::ios::binary);
    std::string x((std::istreambuf_iterator<char>(a)), {}), y((std::istreambuf_iterator<char>(b)), {});
    // The files are compared byte for byte. The check for an empty result keeps two unreadable
    // files from counting as equal.
    gPictureSame = !x.empty() && x == y;
    if (!gPictureSame) printf("%s differs: see %s\n", gPicture.c_str(), got.c_str());
    gPicture.clear();
    TDAnswer("dialog", 1);
}

TEST_F(Families, FactorAndConstraintDialogsLookAsReviewed) {
    TDSetModalHook(savePictureThenOK);
    // As the design window's Factors button opens it: names and ranges.
    gPicture = "factor_plain.png";
    EXPECT_EQ(doeFactorDialog(31, 0), 0);
    EXPECT_TRUE(gPictureSame);
    DoeFactorList *l = doeFactorList();
    l->f.lows[1] = 0.1, l->f.highs[1] = 0.6;
    gPicture = "factor_mixture.png";
    EXPECT_EQ(doeFactorDialog(3, 1), 0);
    EXPECT_TRUE(gPictureSame);
    // Room for 64 constraints of three coefficients and a constant each, matching the counts
    // passed to the dialog.
    double rows[64 * 4];
    gPicture = "constraint.png";
    EXPECT_EQ(doeConstraintDialog(3, 64, rows), 0);
    EXPECT_TRUE(gPictureSame);
    // The hook is global to the test driver and must be removed, or dialogs in later tests would
    // run through it.
    TDSetModalHook(nullptr);
}

// A hit on an item of a modeless design dialog, as its window sends it.
void hit(DialogPtr d, WinDlgEventProc proc, int16_t item) {
    // The handler learns the item from the window object's itemHit field, not from the event, so
    // the field is set first. The event merely says that the mouse went down.
    WinObject *o = winObjectOf(d);
    ((WinDlgObject *)o)->itemHit = item;
    EventRecord e = {};
    e.what = mouseDown;
    proc(o, &e, 0);
}

std::string itemText(DialogPtr d, int16_t item) {
    Str255 t;
    dlgGetText(d, item, t);
    return dsptest::S(t);
}

TEST_F(Families, MixtureOrderFieldsFollowTheCount) {
    ASSERT_EQ(doeMixtureOpen(), 0);
    DialogPtr d = doeMixtureDialog();
    struct Case {
        const char *typed;
        const char *count, *centroid, *lattice, *vertices;
        bool alert;
    } cases[] = {{"4", "4", "3", "4", "3", false}, {"6", "6", "5", "3", "3", false}, {"9", "8", "7", "3", "5", true}};
    // The count's own field is checked too: 9 is cut back to 8 with an alert, and the order fields
    // then follow 8, not 9. The centroid order is one less than the count: 3, 5 and 7.
    for (const Case &c : cases) {
        Str255 t = {(unsigned char)strlen(c.typed)};
        memcpy(t + 1, c.typed, t[0]);
        // Setting the text alone does not update the other fields; the hit on the same item that
        // follows is what makes the dialog read it.
        dlgSetText(d, 2, t);
        alerts.clear();
        make([&] {
            hit(d, doeMixtureItem, 2);
            return 0;
        });
        EXPECT_EQ(alerts.size(), c.alert ? 1u : 0u) << c.typed;
        EXPECT_EQ(itemText(d, 2), c.count);
        // The three order fields are joined before comparing: a count of 4 expects "343".
        EXPECT_EQ(itemText(d, 6) + itemText(d, 7) + itemText(d, 8), std::string(c.centroid) + c.lattice + c.vertices);
    }
    // The dialog is modeless and stays open until closed, so it must not be left in front for
    // later tests.
    appCloseWindow(d, winObjectOf(d));
}

TEST_F(Families, TypedAxialZeroWhenInscribedKeepsTheValueBefore) {
    ASSERT_EQ(doeSurfaceOpen(), 0);
    DialogPtr d = doeSurfaceDialog();
    // The order of these steps matters: the factor count is confirmed with item 1 before a design
    // is chosen in the list, and the axial settings follow the choice.
    dlgSetText(d, 2, PSTR("2"));
    hit(d, doeSurfaceItem, 1);
    ListHandle lists[4];
    ASSERT_GE(kitListsOfPort(d, lists, 4), 1);
    LSetSelect(1, Cell{0, 0}, lists[0]);
    hit(d, doeSurfaceItem, 6);  // rotatable: 4^(1/4)
    hit(d, doeSurfaceItem, 9);
    hit(d, doeSurfaceItem, 10);
    dlgSetText(d, 11, PSTR("0"));
    ASSERT_EQ(make([&] {
                  hit(d, doeSurfaceItem, 4);
                  return 0;
              }),
              0);
    EXPECT_TRUE(alerts.empty());
    SmdTable *t = doeLastTable();
    ASSERT_EQ(smdGetRowCount(t), 13);
    Surface s = surface(t, 2);
    // The corners at 1/sqrt(2) show that the rotatable distance of 1.414 was kept: the typed 0
    // would have left nothing to divide by. The axial points lie on the range ends, as in any
    // inscribed design.
    EXPECT_NEAR(fabs(s.x[0][0]), 1 / sqrt(2.0), 1e-12);
    EXPECT_TRUE(near(s.x[7], {-1, 0}));
    appCloseWindow(d, winObjectOf(d));
}

TEST_F(Families, FactorKindsConvertTheirValues) {
    // Turning a factor categorical writes its numeric bounds as labels, and turning it back reads
    // the labels as numbers, so -1 and 1 survive the round trip.
    doeFactorSetKind(0, doeCategorical, 0);
    DoeFactorList *l = doeFactorList();
    EXPECT_EQ(dsptest::S(l->f.lowLabels[0]), "-1");
    EXPECT_EQ(dsptest::S(l->f.highLabels[0]), "1");
    doeFactorSetKind(0, doeContinuous, 0);
    EXPECT_EQ(l->f.lows[0], -1);
    EXPECT_EQ(l->f.highs[0], 1);
    // Equal bounds leave no range to vary over; doeFactorsCheckRanges puts the low back to -1.
    l->f.lows[2] = 5, l->f.highs[2] = 5;
    doeFactorsCheckRanges(3);
    EXPECT_EQ(l->f.lows[2], -1);
}

}  // namespace

// The contour engine against NumPy and SciPy references (data/make_refs.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "display/tests/dspfixture.h"
#include "foundation/numtext.h"
#include "graphs/contour/conteng.h"
#include "kit/testdriver.h"

namespace {
std::vector<std::vector<double>> readRows(const char *file) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::vector<double> r;
        std::string w;
        while (s >> w) r.push_back(w == "nan" ? NAN : std::stod(w));
        rows.push_back(r);
    }
    return rows;
}

// A data record over given points, as the ternary plot fills one.
struct Data {
    ContDataStr d{};
    std::vector<int32_t> rows;
    Data(const std::vector<std::array<double, 3>> &xyz, uint32_t seed = 7) {
        int32_t n = (int32_t)xyz.size();
        d.tolerance = 1e-10;
        d.flags = contFlagDataChanged;
        d.zLow = numMissingValue();
        d.jitterSeed = seed;
        d.rowCount = n;
        d.points = (ContPoint *)calloc(n, sizeof(ContPoint));
        d.rowMap = (int32_t *)calloc(n, sizeof(int32_t));
        for (int32_t i = 0; i < n; i++) d.points[i] = ContPoint{xyz[i][0], xyz[i][2], xyz[i][1]};
    }
    ~Data() { contDataFree(&d); }
    bool prepare() {
        if (contCollectData(&d) < 3) return false;
        if (!contCheckData(&d) || !contTriangulate(&d)) return false;
        contRestoreScale(&d);
        d.flags &= ~(uint32_t)contFlagDataChanged;
        return true;
    }
    std::set<std::array<int32_t, 3>> triangles() const {
        std::set<std::array<int32_t, 3>> s;
        for (int32_t t = 0; t < d.triCount; t++) {
            std::array<int32_t, 3> r{d.vertRow[d.tris[3 * t]], d.vertRow[d.tris[3 * t + 1]], d.vertRow[d.tris[3 * t + 2]]};
            std::sort(r.begin(), r.end());
            s.insert(r);
        }
        return s;
    }
    std::vector<int32_t> hull() const {
        std::vector<int32_t> h;
        for (int32_t k = 0; k < d.hullLength; k++) h.push_back(d.vertRow[d.hull[k]]);
        return h;
    }
};

std::vector<std::array<double, 3>> refPoints() {
    std::vector<std::array<double, 3>> p;
    for (auto &r : readRows("points.txt")) p.push_back({r[0], r[1], r[2]});
    return p;
}

std::string lastAlert() {
    char name[512] = "";
    int16_t item = 0;
    TDLastModal(name, sizeof name, &item);
    return name;
}

struct Engine : dsptest::DspTest {};
}  // namespace

TEST_F(Engine, TrianglesAndHullMatchScipy) {
    Data a(refPoints());
    ASSERT_TRUE(a.prepare());
    std::set<std::array<int32_t, 3>> ref;
    for (auto &r : readRows("triangles.txt")) ref.insert({(int32_t)r[0], (int32_t)r[1], (int32_t)r[2]});
    EXPECT_EQ(a.triangles(), ref);
    std::vector<int32_t> hull;
    auto hullRows = readRows("hull.txt");
    for (double v : hullRows[0]) hull.push_back((int32_t)v);
    hull.push_back(hull[0]);
    EXPECT_EQ(a.hull(), hull);
    // Every hull vertex's ring starts with the next hull vertex and ends with the previous.
    for (int32_t k = 0; k + 1 < a.d.hullLength; k++) {
        int32_t v = a.d.hull[k];
        EXPECT_EQ(a.d.ring[a.d.ringStart[v]], a.d.hull[k + 1]);
        int32_t prev = a.d.hull[k == 0 ? a.d.hullLength - 2 : k - 1];
        EXPECT_EQ(a.d.ring[a.d.ringStart[v + 1] - 1], prev);
    }
}

// Thousands of points of the 1e-5 lattice, with its collinear runs and
// common circles: every point is a vertex and the triangles tile the hull
// (2n − h − 2 of them), each counter-clockwise.
TEST_F(Engine, LargeLatticeSetsTriangulateWhole) {
    std::mt19937_64 rng(5);
    std::uniform_int_distribution<int32_t> cell(0, 99999);
    std::set<std::pair<int32_t, int32_t>> seen{{0, 0}, {99999, 99999}};
    while (seen.size() < 6000) seen.insert({cell(rng), cell(rng)});
    std::vector<std::array<double, 3>> pts;
    for (auto &c : seen) pts.push_back({c.first * 1e-5, c.second * 1e-5, 0.0 + c.first % 7});
    Data a(pts);
    ASSERT_TRUE(a.prepare());
    int32_t n = a.d.pointCount, h = a.d.hullLength - 1;
    EXPECT_EQ(n, 6000);
    EXPECT_EQ(a.d.triCount, 2 * n - h - 2);
    for (int32_t t = 0; t < a.d.triCount; t++) {
        const ContPoint *p[3];
        for (int k = 0; k < 3; k++) p[k] = &a.d.points[a.d.vertRow[a.d.tris[3 * t + k]]];
        ASSERT_EQ(triOrient(p[0], p[1], p[2]), 1) << t;
    }
}

TEST_F(Engine, GridMatchesLinearInterpolationInsideTheHull) {
    Data a(refPoints());
    ASSERT_TRUE(a.prepare());
    ContGridSpec g{};
    g.nx = g.ny = 20;
    ASSERT_EQ(contInterpolateGrid(&a.d, &g), 400);
    int inside = 0;
    for (auto &r : readRows("grid.txt")) {
        double z = g.zs[(int)r[1] * 20 + (int)r[0]];
        EXPECT_FALSE(numIsMissing(z));  // outside the hull too, every point has a value
        if (std::isnan(r[2])) continue;
        inside++;
        EXPECT_NEAR(z, r[2], 1e-9) << r[0] << " " << r[1];
    }
    EXPECT_GT(inside, 300);
    contGridFree(&g);
}

TEST_F(Engine, ContourPointsMatchTheEdgePass) {
    Data a(refPoints());
    ASSERT_TRUE(a.prepare());
    GContStr e{};
    e.data = &a.d;
    e.levelCount = 2;
    e.levels = (double *)calloc(3, sizeof(double));
    e.levels[0] = 0.5, e.levels[1] = e.levels[2] = 1.0;
    ASSERT_EQ(contEngine(&e), 1);
    ASSERT_EQ(e.curves[0].levelIndex, -1);
    std::vector<std::array<double, 3>> got, ref;
    for (int32_t c = 1; c < e.curveCount; c++) {
        const ContCurveRec &r = e.curves[c];
        // The traced points are the last segCount before the closing copy.
        for (int32_t k = r.pointCount - 1 - r.segCount; k < r.pointCount - 1; k++)
            got.push_back({r.level, r.points[2 * k], r.points[2 * k + 1]});
        EXPECT_DOUBLE_EQ(r.points[0], r.points[2 * (r.pointCount - 1)]);
    }
    for (auto &r : readRows("contour.txt")) ref.push_back({r[0], r[1], r[2]});
    std::sort(got.begin(), got.end());
    std::sort(ref.begin(), ref.end());
    ASSERT_EQ(got.size(), ref.size());
    for (size_t i = 0; i < ref.size(); i++) {
        EXPECT_EQ(got[i][0], ref[i][0]);
        EXPECT_NEAR(got[i][1], ref[i][1], 1e-7);
        EXPECT_NEAR(got[i][2], ref[i][2], 1e-7);
    }
    contEngineFree(&e);
    contEngineFree(&e);  // twice frees nothing more
}

TEST_F(Engine, SmallSetsAndTheirAlerts) {
    {  // the unit square: the shared edge joins rows 1 and 2; hull 0, 2, 3, 1, 0
        Data a({{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}});
        ASSERT_TRUE(a.prepare());
        EXPECT_EQ(a.hull(), (std::vector<int32_t>{0, 2, 3, 1, 0}));
        std::set<std::array<int32_t, 3>> want{{0, 1, 2}, {1, 2, 3}};
        EXPECT_EQ(a.triangles(), want);
    }
    {  // three points: one triangle, hull of four entries
        Data a({{0, 0, 1}, {2, 1, 2}, {1, 3, 3}});
        ASSERT_TRUE(a.prepare());
        EXPECT_EQ(a.d.triCount, 1);
        EXPECT_EQ(a.hull(), (std::vector<int32_t>{0, 1, 2, 0}));
    }
    {  // three points on one line: no triangle, and the user is told
        Data a({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
        GContStr e{};
        e.data = &a.d;
        ASSERT_EQ(contCollectData(&a.d), 3);
        TDAnswer("alert", 1);
        EXPECT_EQ(contEngine(&e), 0);
        EXPECT_NE(lastAlert().find("one line"), std::string::npos) << lastAlert();
    }
    {  // constant Z
        Data a({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
        TDAnswer("alert", 1);
        EXPECT_EQ(contCollectData(&a.d), 0);
        EXPECT_NE(lastAlert().find("same value"), std::string::npos) << lastAlert();
    }
    {  // missing values leave too few points; the row map keeps them at the back
        double m = numMissingValue();
        Data a({{0, 0, 1}, {1, m, 2}, {0, 1, 3}, {1, 1, m}});
        TDAnswer("alert", 1);
        EXPECT_EQ(contCollectData(&a.d), 0);
        EXPECT_NE(lastAlert().find("at least three"), std::string::npos) << lastAlert();
    }
    {  // a duplicate after truncation: the later row goes, the counts are reported
        Data a({{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 4}, {0.5, 0.5, 5}, {0.500001, 0.5, 6}});
        TDAnswer("alert", 1);
        ASSERT_TRUE(a.prepare());
        EXPECT_EQ(a.d.pointCount, 5);
        EXPECT_EQ(a.d.rowMap[5], ~5);
        EXPECT_NE(lastAlert().find("5 distinct points of 6"), std::string::npos) << lastAlert();
    }
}

TEST_F(Engine, JitterRepeatsWithItsSeedAndSurvivesLargeZ) {
    std::vector<std::array<double, 3>> p{{0, 0, 2e7}, {1, 0, 1e7}, {0, 1, 3e7}, {1, 1, 1e7}};
    Data a(p, 11), b(p, 11);
    ASSERT_EQ(contCollectData(&a.d), 4);
    ASSERT_EQ(contCollectData(&b.d), 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(a.d.points[i].z, b.d.points[i].z);
    // Two equal z above 1e6 still differ after the jitter, so no edge is flat.
    EXPECT_NE(a.d.points[1].z, a.d.points[3].z);
    // The reference value itself moves down, others up.
    EXPECT_LE(a.d.points[1].z, 1e7);
    EXPECT_GT(a.d.points[0].z, 2e7);
}

TEST(EngineGrid, AxisRules) {
    double v[3];
    contGridAxis(1, 3, 3, v);
    EXPECT_DOUBLE_EQ(v[0], 1);
    EXPECT_DOUBLE_EQ(v[1], 2);
    EXPECT_DOUBLE_EQ(v[2], 3);
    contGridAxis(2, 4, 1, v);  // one position: minimum - 0.05 × maximum
    EXPECT_DOUBLE_EQ(v[0], 2 - 0.2);
    contGridAxis(-1, 0, 1, v);
    EXPECT_DOUBLE_EQ(v[0], -1.05);
}

// The CUSUM family's numbers: the design checks and h and k, the sigma
// estimate, the three kinds of sums against R, and the average run lengths
// against the integral equation solved in R on 96 nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "quality/cusum/cusum.h"

namespace {

// Reads refs.txt afresh on each call and returns the numbers that follow the first word equal to
// key. The first matching line wins. A key that is not there records a failure but does not stop
// the test.
std::vector<double> refs(const std::string &key) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/refs.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string k;
        s >> k;
        if (k != key) continue;
        std::vector<double> v;
        double x;
        while (s >> x) v.push_back(x);
        return v;
    }
    ADD_FAILURE() << "no reference " << key;
    return {};
}

// In a design this means "not given", which is different from 0. In the means it marks a subgroup
// without a value.
const double M = numMissingValue();

// Holds one design and one process. Tests with several cases call SetUp again between them, so
// that nothing resolved for one case reaches the next.
struct Cusum : ::testing::Test {
    CusumProcess p{};
    CusumDesign d{};
    void SetUp() override {
        MEMInit();
        cusumClearProcess(&p);
        d = CusumDesign{};
        d.alpha = d.beta = d.kSigma = M;
        d.subgroupSize = 5;
        d.hIn = d.kIn = M;
    }
    // Parameters are resolved only from a design that passed the check. The result is the first
    // message number met, or 0 when both steps succeed.
    int32_t design(uint32_t options, double target, double shift) {
        d.options = options;
        p.target = target;
        p.shift = shift;
        int32_t rc = cusumCheckDesign(&d, &p);
        return rc ? rc : cusumResolveParams(&d, &p, d.subgroupSize);
    }
};

TEST_F(Cusum, DesignFromAlphaOrAlphaAndBeta) {
    d.alpha = 0.0027;
    ASSERT_EQ(design(cusumTwoSided, 10, 1), 0);
    std::vector<double> want = refs("design.alpha");
    EXPECT_NEAR(p.h, want[0], 1e-13);
    EXPECT_DOUBLE_EQ(p.k, want[1]);
    EXPECT_EQ(p.kind, cusumKindTwoSided);
    // The normal tails beyond 3 sigma hold 0.0026998 in all, not exactly 0.0027, hence the wide
    // tolerance.
    EXPECT_NEAR(p.kSigmaShown, 3.0, 1e-3);  // K from alpha
    SetUp();
    d.alpha = 0.05, d.beta = 0.1;
    ASSERT_EQ(design(cusumTwoSided, 10, -1), 0);
    EXPECT_NEAR(p.h, refs("design.beta")[0], 1e-13);
    EXPECT_EQ(p.shift, 1);  // kept positive
}

TEST_F(Cusum, KindsAndGivenHAndK) {
    // Without the two-sided option the sign of the shift picks the side. With it the sign has no
    // effect on the kind.
    struct {
        uint32_t options;
        double shift;
        int32_t kind;
    } cases[] = {{0, -1.5, cusumKindLower}, {0, 1.5, cusumKindUpper}, {cusumTwoSided, -1.5, cusumKindTwoSided}};
    for (auto &c : cases) {
        SetUp();
        // A negative alpha is taken as h with its sign turned, and beta then as k with its sign
        // turned.
        d.alpha = -5, d.beta = -0.25;  // h 5 and k 0.25 given
        ASSERT_EQ(design(c.options, 0, c.shift), 0);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.shift, 1.5);
        EXPECT_EQ(p.hUsed, 5);
        EXPECT_EQ(p.kUsed, 0.25);
    }
    // Data units with sigma 2 and n 4: the standard error is 1.
    SetUp();
    // 2 / sqrt(4) = 1, so h, k and the shift have the same numbers in data units as in sigma
    // units.
    d.alpha = -5, d.beta = -0.25, d.subgroupSize = 4;
    p.sigma = 2;
    ASSERT_EQ(design(cusumDataUnits, 0, 1), 0);
    EXPECT_EQ(p.hUsed, 5);
    EXPECT_EQ(p.kUsed, 0.25);
    EXPECT_EQ(p.shiftData, 1);
}

TEST_F(Cusum, BadDesignNumbersGiveTheirMessages) {
    // With no alpha at all the message depends on the kind: 35 two-sided, 36 one-sided. A shift of
    // 1e-17 is refused like a missing one. An alpha of minus zero gets the message of an alpha of
    // 1.5, so its sign does not make it a given h.
    struct {
        uint32_t options;
        double alpha, beta, kSigma, target, shift;
        int32_t size;
        int32_t message;
    } cases[] = {
        {cusumTwoSided, 0.05, M, M, 0, 1, 0, 7},
        {cusumDataUnits | cusumTwoSided, 0.05, M, M, 0, 1, -1, 39},  // -1: sizes from a sample column
        {cusumTwoSided, 0.05, M, M, M, 1, 5, 42},
        {cusumTwoSided, 0.05, M, M, 0, M, 5, 38},
        {cusumTwoSided, 0.05, M, M, 0, 1e-17, 5, 38},
        {0, M, M, M, 0, 1, 5, 36},
        {cusumTwoSided, 1.5, M, M, 0, 1, 5, 4},
        {cusumTwoSided, M, M, M, 0, 1, 5, 35},
        {cusumTwoSided, 0.05, 1.5, M, 0, 1, 5, 41},
        {cusumTwoSided, -0.0, 0, M, 0, 1, 5, 4},
    };
    for (auto &c : cases) {
        SetUp();
        // The size -1 exists only in this table. It becomes a subgroup size of 0 with the sample
        // column flag set, which tells it from the plain size 0 of the first case.
        d.alpha = c.alpha, d.beta = c.beta, d.kSigma = c.kSigma, d.subgroupSize = c.size < 0 ? 0 : c.size;
        d.sampleColumn = c.size < 0;
        EXPECT_EQ(design(c.options, c.target, c.shift), c.message) << c.message;
    }
    // h not above 0, or a negative k, given directly.
    SetUp();
    // This way of giving h does not go through the sign of alpha, and it must meet the same rule
    // that h is above 0.
    d.hGiven = true, d.hIn = 0;
    EXPECT_EQ(design(0, 0, 1), 40);
    SetUp();
    d.alpha = -4, d.beta = 0.5;  // k = -0.5
    EXPECT_EQ(design(0, 0, 1), 40);
}

TEST_F(Cusum, SumsOfTheThreeKindsMatchR) {
    std::vector<double> x = refs("data"), means(20), sds(20);
    std::vector<uint16_t> counts(20);
    // The return value is the number of values used, which the later calls need beside each mean.
    // Subgroup 3, for example, takes x[15] to x[19].
    for (int i = 0; i < 20; i++) counts[i] = uint16_t(cusumSubgroupStats(&x[5 * i], 5, &means[i], &sds[i]));
    std::vector<double> m = refs("means");
    for (int i = 0; i < 20; i++) EXPECT_NEAR(means[i], m[i], 1e-13) << i;
    struct {
        int32_t kind;
        bool data;
        const char *key;
    } cases[] = {{cusumKindUpper, false, "sums.upper"},
                 {cusumKindLower, false, "sums.lower"},
                 {cusumKindTwoSided, false, "sums.two"},
                 {cusumKindTwoSided, true, "sums.twodata"}};
    for (auto &c : cases) {
        std::vector<double> out(20), want = refs(c.key);
        // Target 10, sigma 2 and no head start. A two-sided sum takes k as 0, because there k
        // belongs to the slope of the V-mask's arms and not to the sums.
        cusumSums(c.kind, c.data, means.data(), counts.data(), 20, 10, 2, c.kind == cusumKindTwoSided ? 0 : 0.5, 0,
                  out.data());
        for (int i = 0; i < 20; i++) EXPECT_NEAR(out[i], want[i], 1e-12) << c.key << i;
    }
    double sigma;
    EXPECT_EQ(cusumSigmaFrom(means.data(), sds.data(), counts.data(), nullptr, 20, &sigma), 0);
    EXPECT_NEAR(sigma, refs("sigma.sd")[0], 1e-7);  // c4 from the library's table of constants
    // One value a subgroup: successive differences.
    std::vector<double> none(100, M);
    std::vector<uint16_t> ones(100, 1);
    EXPECT_EQ(cusumSigmaFrom(x.data(), none.data(), ones.data(), nullptr, 100, &sigma), 0);
    EXPECT_NEAR(sigma, refs("sigma.mr")[0], 1e-13);
}

TEST_F(Cusum, AnEmptySubgroupCarriesTheSumOn) {
    double means[4] = {12, M, 9, 14}, out[4];
    uint16_t counts[4] = {1, 0, 1, 1};
    // With target 10, sigma 1 and head start 0.5 the sums run 0.5 + 2 = 2.5, then missing, then
    // 2.5 - 1 = 1.5, then 1.5 + 4 = 5.5. The last sum is also the return value.
    double s = cusumSums(cusumKindTwoSided, true, means, counts, 4, 10, 1, 0, 0.5, out);
    EXPECT_EQ(out[0], 2.5);
    EXPECT_TRUE(numIsMissing(out[1]));
    EXPECT_EQ(out[2], 1.5);
    EXPECT_EQ(s, 5.5);
    std::vector<double> all(3, M);
    uint16_t zero[3] = {0, 0, 0};
    double sigma;
    // With no values in any subgroup there is nothing to estimate from, so a message comes back
    // instead of 0.
    EXPECT_EQ(cusumSigmaFrom(all.data(), all.data(), zero, nullptr, 3, &sigma), 37);
}

TEST_F(Cusum, RunLengthsMatchTheEquationOnNinetySixNodes) {
    for (int two = 0; two < 2; two++)
        for (double h : {4.0, 5.0})
            for (double s : {0.0, 2.0}) {
                p = CusumProcess{};
                cusumClearProcess(&p);
                p.kind = two ? cusumKindTwoSided : cusumKindUpper;
                p.h = h, p.k = 0.5, p.shift = 1;
                std::ostringstream key;
                // The stream writes 4.0 as "4", so the keys read like arl.two.4.2, and those in
                // refs.txt must be written the same way.
                key << "arl." << (two ? "two" : "one") << "." << h << "." << s;
                ASSERT_EQ(cusumArlCompute(&p, s), 0) << key.str();
                std::vector<double> want = refs(key.str());
                // The tolerance is relative, since run lengths differ by orders of magnitude
                // between the cases.
                EXPECT_NEAR(p.arlShift, want[0], 1e-5 * want[0]) << key.str();
                EXPECT_NEAR(p.arlInControl, want[1], 1e-5 * want[1]) << key.str();
            }
}

TEST_F(Cusum, RunLengthIdentities) {
    double up[2], two[2], low[2];
    for (int32_t kind : {cusumKindUpper, cusumKindLower, cusumKindTwoSided}) {
        p = CusumProcess{};
        cusumClearProcess(&p);
        p.kind = kind, p.h = 4, p.k = 0.5, p.shift = 1;
        ASSERT_EQ(cusumArlCompute(&p, 0), 0);
        double *r = kind == cusumKindUpper ? up : kind == cusumKindLower ? low : two;
        r[0] = p.arlShift, r[1] = p.arlInControl;
    }
    EXPECT_EQ(up[0], low[0]);
    EXPECT_EQ(up[1], low[1]);
    // Signal rates add: 1/two = 1/up + 1/low, and without a shift both sides are equal. With a
    // shift they differ, so two[0] has no such check.
    EXPECT_EQ(two[1], up[1] / 2);  // exactly half the one-sided
}

TEST_F(Cusum, RunLengthLimitsAndTheFarTail) {
    // The limits themselves are allowed: h 10 with k 2 passes. An h or k beyond its limit leaves
    // earlier results alone, while messages 8 and 9 clear them. The cleared column is read only
    // for cases with a message.
    struct {
        double h, k, shift, s;
        int32_t message;
        bool cleared;
    } cases[] = {{10.000001, 0.5, 1, 0, 10, false}, {4, 2.000001, 1, 0, 11, false}, {4, 0.5, 1, 2.6, 8, true},
                 {4, 0.5, 5.5, 0, 9, true},         {10, 2, 1, 0, 0, true},          {4, 0.5, 1, 2.5, 0, true}};
    for (auto &c : cases) {
        p = CusumProcess{};
        cusumClearProcess(&p);
        p.kind = cusumKindUpper, p.h = c.h, p.k = c.k, p.shift = c.shift;
        // Any number that is not missing would do. It shows whether a refused call kept or wiped
        // the old results.
        p.arlShift = p.arlInControl = 7;  // earlier values
        EXPECT_EQ(cusumArlCompute(&p, c.s), c.message) << c.h << " " << c.k;
        if (c.message) {
            EXPECT_EQ(numIsMissing(p.arlInControl), c.cleared) << c.message;
        }
    }
    // h 10 and k 2: the in-control run length is near 2.07e18 (not the 9.2e15
    // that 1 - P(0) as a difference gives), never negative.
    p = CusumProcess{};
    cusumClearProcess(&p);
    p.kind = cusumKindUpper, p.h = 10, p.k = 2, p.shift = 1;
    ASSERT_EQ(cusumArlCompute(&p, 0), 0);
    std::vector<double> want = refs("arl.one.10.0.k2");
    EXPECT_NEAR(p.arlShift, want[0], 1e-6 * want[0]);
    // Doubles just below 1 are about 1.1e-16 apart, but 1 / 2.07e18 is about 4.8e-19, so a
    // difference from 1 cannot hold this value.
    EXPECT_NEAR(p.arlInControl, want[1], 1e-6 * want[1]);
}

TEST_F(Cusum, NormalDistributionFunction) {
    struct {
        double x, p;
    } cases[] = {{0, 0.5}, {1.96, 0.975002104851780}, {-3, 0.00134989803163009}, {-8, 6.22096057427178e-16}, {-37, 5.72557122252458e-300}};  // R pnorm
    // Relative again: with an absolute 1e-12 a result of 0 would pass for -8 and -37.
    for (auto &c : cases) EXPECT_NEAR(cusumNormalCdf(c.x), c.p, 1e-12 * c.p) << c.x;
}

}  // namespace

namespace {

TEST_F(Cusum, VMaskArmsAndAnchor) {
    double sums[6] = {0.5, 1.0, M, 2.5, 2.0, 3.0};
    CusumVMask m{};
    // An anchor of -1 stands for the last subgroup. The arms run from 3 - 6.5 = -3.5 and 3 + 6.5 =
    // 9.5 at cell 0 to -1 and 7 at the anchor.
    ASSERT_TRUE(cusumVMask(sums, 6, -1, 4, 0.5, &m));
    EXPECT_EQ(m.anchor, 5);  // the last subgroup
    EXPECT_EQ(m.level, 3.0);
    EXPECT_EQ(m.lowerStart, 3.0 - (5 * 0.5 + 4));  // at cell 0: S - (a k + h)
    EXPECT_EQ(m.upperStart, 3.0 + 5 * 0.5 + 4);
    EXPECT_EQ(m.upperEnd - m.lowerEnd, 8.0);  // open 2h at the anchor
    // -1 means that no sum lies outside the arms. The missing sum in cell 2 does not count as a
    // signal.
    EXPECT_EQ(cusumVMaskSignal(sums, &m, 0.5), -1);
    // An anchor past the last cell falls back to the last subgroup.
    ASSERT_TRUE(cusumVMask(sums, 6, 9, 4, 0.5, &m));
    EXPECT_EQ(m.anchor, 5);
    // A sum that falls below the lower arm signals.
    double jump[4] = {9, 0, 0, 0};
    ASSERT_TRUE(cusumVMask(jump, 4, 3, 2, 0.5, &m));
    // Seen from level 0 at cell 3, the upper arm stands at 3 * 0.5 + 2 = 3.5 over cell 0. The 9
    // there is above it, so cell 0 is returned.
    EXPECT_EQ(cusumVMaskSignal(jump, &m, 0.5), 0);
    EXPECT_FALSE(cusumVMask(jump, 0, -1, 2, 0.5, &m));
    // Clicks on the first two subgroups leave the anchor.
    struct {
        int32_t hit, anchor, now;
    } clicks[] = {{0, 5, 5}, {1, 5, 5}, {-1, 5, 5}, {2, 5, 2}, {4, -1, 4}};
    // A hit of -1 keeps the anchor too. From cell 2 on the hit replaces it, even when the anchor
    // was -1.
    for (auto &c : clicks) EXPECT_EQ(cusumVMaskAnchor(c.hit, c.anchor), c.now) << c.hit;
}

// A subgroup's mean and standard deviation and the pooled sigma of data
// moved far from 0 or scaled: R's sd(c(4.1, 5.3, 2.2, 7.9, 6.4)) and
// sd(c(1.5, 2.25, 1.75, 3.0)), and c4(5) = 0.9399856029866253, c4(4) =
// 0.9213177319235613 (R: sqrt(2/(n-1)) * gamma(n/2) / gamma((n-1)/2)).
TEST(CusumCalc, SpreadsKeepTheirDigitsWhereverTheDataSit) {
    const double a[] = {4.1, 5.3, 2.2, 7.9, 6.4}, b[] = {1.5, 2.25, 1.75, 3.0};
    const double sdA = 2.1764650238402639, sdB = 0.66143782776614768;
    // Each deviation is divided by the c4 of its own size, and the two are averaged with equal
    // weight: about (2.315 + 0.718) / 2 = 1.517.
    const double sigma = (sdA / 0.9399856029866253 + sdB / 0.9213177319235613) / 2;
    struct {
        const char *name;
        double shift, scale, digits;
    } moves[] = {{"shift 1e6", 1e6, 1, 7}, {"shift 1e8", 1e8, 1, 6}, {"scale 1e-8", 0, 1e-8, 7},
                 {"scale 1e-9", 0, 1e-9, 7}, {"scale 1e8", 0, 1e8, 7}};
    for (auto &mv : moves) {
        SCOPED_TRACE(mv.name);
        // Digits become a tolerance relative to the spread. The shift of 1e8 is allowed one digit
        // fewer because doubles there are about 1.5e-8 apart, so the data are already rounded when
        // stored.
        double tol = std::pow(10.0, -mv.digits), x[5], y[4], means[2], sds[2];
        for (int i = 0; i < 5; i++) x[i] = mv.shift + mv.scale * a[i];
        for (int i = 0; i < 4; i++) y[i] = mv.shift + mv.scale * b[i];
        ASSERT_EQ(cusumSubgroupStats(x, 5, &means[0], &sds[0]), 5);
        ASSERT_EQ(cusumSubgroupStats(y, 4, &means[1], &sds[1]), 4);
        EXPECT_NEAR(sds[0], mv.scale * sdA, tol * mv.scale * sdA);
        EXPECT_NEAR(sds[1], mv.scale * sdB, tol * mv.scale * sdB);
        // 2.125 is the mean of b. The tolerance follows that scaled mean and not the shift, so at
        // 1e8 the mean must still be right to about 2e-6.
        EXPECT_NEAR(means[1], mv.shift + mv.scale * 2.125, tol * mv.scale * 2.125);
        const uint16_t counts[] = {5, 4};
        double s = 0;
        ASSERT_EQ(cusumSigmaFrom(means, sds, counts, nullptr, 2, &s), 0);
        EXPECT_NEAR(s, mv.scale * sigma, tol * mv.scale * sigma);
    }
    // Equal values have no spread at all.
    double flat[] = {0.1, 0.1, 0.1}, m, d;
    cusumSubgroupStats(flat, 3, &m, &d);
    EXPECT_EQ(d, 0);
}

}  // namespace

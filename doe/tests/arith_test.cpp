// Integer helpers, digit vectors and pools by hand; the finite fields
// against SymPy (data/gf_tables.py wrote data/gf_tables.txt): every stored
// polynomial primitive, the powers of x and, for small fields, every product.
#include <fstream>
#include <map>
#include <sstream>

#include "doe/tests/doefixture.h"

namespace {
using namespace doetest;

// Pins down the arithmetic under the design generators with fixed values. The field tests rely on
// tables stored as flat rows, the entry for a and b being at a * q + b, and on zgfinit filling a
// field whose memory is returned through its pool before the next one is built. Where an error is
// expected, the inner check looks at the value returned and the outer one at the alert's text. The
// last test reads its expected values from a data file, one field or table a line.
TEST_F(Doe, IntegerHelpers) {
    // 2^31 is accepted although it wraps to INT32_MIN, and a negative exponent gives 0.
    struct { int32_t a, b, want; } pow[] = {{2, 31, INT32_MIN}, {7, 0, 1}, {1, 40, 1}, {3, -1, 0}, {3, 9, 19683}, {2, 0, 1}};
    for (auto &c : pow) EXPECT_EQ(zipow(c.a, c.b), c.want) << c.a << "^" << c.b;
    // 40 choose 20 is about 1.4e11, too large for 32 bits, and gives 0 just as k outside 0 to n
    // does.
    struct { int32_t n, k, want; } binom[] = {{5, 2, 10}, {5, 6, 0}, {5, -1, 0}, {40, 20, 0}, {16, 8, 12870}, {7, 0, 1}, {7, 1, 7}};
    for (auto &c : binom) EXPECT_EQ(zbinom(c.n, c.k), c.want) << c.n << " choose " << c.k;
    // Only exact powers have a logarithm: 12 is no power of 2, so the answer is -1 and not 3.
    // doeCentralComposite uses this to refuse run counts.
    struct { int32_t n, b, want; } lg[] = {{81, 3, 4}, {12, 2, -1}, {0, 2, -1}, {1, 5, 0}};
    for (auto &c : lg) EXPECT_EQ(zilog(c.n, c.b), c.want);
    // The result is never negative here, unlike C++'s %, where -1 % 3 is -1.
    struct { int32_t x, m, want; } md[] = {{-1, 3, 2}, {-6, 3, 0}, {-3, 2, 1}, {7, 5, 2}};
    for (auto &c : md) EXPECT_EQ(zmod(c.x, c.m), c.want);
    // 49 = 7 * 7 and 91 = 7 * 13 are the composites that a test by 2, 3 and 5 alone would let
    // through.
    for (int32_t n : {2, 3, 5, 47, 49, 91, 97}) EXPECT_EQ(zisprime(n), n != 49 && n != 91) << n;
}

TEST_F(Doe, OverflowIsRefusedNotFatal) {
    // Ending the program would lose every open table; the power gives 0.
    int32_t before = zoverflowCount();
    EXPECT_EQ(alertOf([] { EXPECT_EQ(zipow(2, 32), 0); }), "integer overflow");
    // 3^10 = 59049 would fit in an int32_t and is refused all the same, so the limit is tighter
    // than the type.
    EXPECT_EQ(alertOf([] { EXPECT_EQ(zipow(3, 10), 0); }), "integer overflow");
    EXPECT_EQ(zoverflowCount(), before + 2);
}

TEST_F(Doe, DigitVectors) {
    int32_t d[3];
    // 5 is 101 in base 2 and reads the same both ways; the 6s below show the order. A length of 3
    // puts the lowest digit first, -3 the highest.
    ztodigits(5, d, 3, 2);
    EXPECT_EQ(std::vector<int32_t>(d, d + 3), (std::vector<int32_t>{1, 0, 1}));
    ztodigits(6, d, -3, 2);
    EXPECT_EQ(std::vector<int32_t>(d, d + 3), (std::vector<int32_t>{1, 1, 0}));
    ztodigits(6, d, 3, 2);
    EXPECT_EQ(std::vector<int32_t>(d, d + 3), (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(zfromdigits(d, 3, 2), 6);
    int32_t t[] = {2, 0, 1};
    // Lowest digit first: 2 + 0 * 3 + 1 * 9 = 11.
    EXPECT_EQ(zfromdigits(t, 3, 3), 11);
}

TEST_F(Doe, PoolFreesTheMiddleBlock) {
    ZPool pool = nullptr;
    char *a = (char *)zpoolalloc(&pool, 10), *b = (char *)zpoolcalloc(&pool, 20), *c = (char *)zpoolalloc(&pool, 30);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b[19], 0);
    // Taking out the middle block tests the relinking of its neighbours; freeing null must change
    // nothing.
    zpoolfree(&pool, b);
    zpoolfree(&pool, nullptr);
    a[9] = c[29] = 1;  // the other two stay allocated and linked
    EXPECT_NE(pool, nullptr);
    zpoolfreeall(&pool);
    EXPECT_EQ(pool, nullptr);
}

TEST_F(Doe, FieldSplitting) {
    // A q that is refused leaves p and m at 0. 53 is prime and 2809 is its square, yet both are
    // refused, while 47 is accepted.
    struct { int32_t q, p, m; } cases[] = {{4, 2, 2}, {9, 3, 2}, {2, 2, 1}, {47, 47, 1}, {6, 0, 0}, {10, 0, 0},
                                         {2809, 0, 0}, {53, 0, 0}, {1, 0, 0}, {0, 0, 0}, {128, 2, 7}};
    for (auto &c : cases) {
        ZgfField f{};
        EXPECT_EQ(zgfsplit(c.q, &f), c.p ? 1 : 0) << c.q;
        EXPECT_EQ(f.p, c.p) << c.q;
        EXPECT_EQ(f.m, c.m) << c.q;
    }
    for (int32_t q : {6, 10, 1}) {
        ZgfField f{};
        EXPECT_EQ(zgfinit(q, &f), 0);
        EXPECT_EQ(f.p + f.m + f.q, 0);
        EXPECT_EQ(f.pool, nullptr);
    }
}

TEST_F(Doe, SmallFieldsByHand) {
    ZgfField f{};
    ASSERT_EQ(zgfinit(3, &f), 1);
    // Modulo 3, 2 + 2 and 2 * 2 are both 1, so 2 is its own inverse and 1 / 2 is 2.
    EXPECT_EQ(f.add[2 * 3 + 2], 1);
    EXPECT_EQ(f.mul[2 * 3 + 2], 1);
    EXPECT_EQ(f.neg[1], 2);
    EXPECT_EQ(f.inv[2], 2);
    EXPECT_EQ(f.div[1 * 3 + 2], 2);
    // Zero is no power of the generator, so its logarithm is -1.
    EXPECT_EQ(std::vector<int16_t>(f.log, f.log + 3), (std::vector<int16_t>{-1, 0, 1}));
    EXPECT_EQ(std::vector<int16_t>(f.antilog, f.antilog + 2), (std::vector<int16_t>{1, 2}));
    // 0 / 0 gives 0, unlike 1 / 0 below, which gives -1 and an alert.
    EXPECT_EQ(zgfdiv(0, 0, &f), 0);
    // Division by zero is an internal error: reported, never the program's end.
    EXPECT_EQ(alertOf([&] { EXPECT_EQ(zgfdiv(1, 0, &f), -1); }), "Error in zgfdiv: attempted divide by zero.");
    EXPECT_EQ(alertOf([&] { EXPECT_EQ(zgfinv(0, &f), -1); }), "Error in zgfinv: attempted divide by zero.");
    zpoolfreeall(&f.pool);
    ASSERT_EQ(zgfinit(4, &f), 1);
    // In GF(4), 2 stands for x and 3 for x + 1, with x * x = x + 1. So 2 * 3 = x * x + x = 1 and 3
    // * 3 = x * x + 1 = x, which is 2.
    EXPECT_EQ(std::vector<int16_t>(f.antilog, f.antilog + 3), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(f.mul[2 * 4 + 2], 3);
    EXPECT_EQ(f.mul[2 * 4 + 3], 1);
    EXPECT_EQ(f.mul[3 * 4 + 3], 2);
    EXPECT_EQ(f.add[2 * 4 + 3], 1);
    zpoolfreeall(&f.pool);
}

TEST_F(Doe, FieldsMatchSympy) {
    std::ifstream in(std::string(QOB_TEST_DATA) + "/gf_tables.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int32_t fields = 0, checked = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "field") {
            int32_t p, m, v, primitive;
            s >> p >> m >> v >> primitive;
            EXPECT_EQ(zgfpolynomial(p, m), v) << p << "^" << m;
            EXPECT_EQ(primitive, 1) << "stored polynomial for " << p << "^" << m;
            fields++;
            continue;
        }
        int32_t q;
        s >> q;
        std::vector<int32_t> want;
        // Reads numbers until the line runs out; the sizes depend on q.
        for (int32_t x; s >> x;) want.push_back(x);
        ZgfField f{};
        ASSERT_EQ(zgfinit(q, &f), 1) << q;
        if (kind == "antilog") {
            // Only the q - 1 nonzero elements are powers of x.
            ASSERT_EQ((int32_t)want.size(), q - 1);
            for (int32_t i = 0; i < q - 1; i++) ASSERT_EQ(f.antilog[i], want[i]) << "GF(" << q << ") power " << i;
            for (int32_t i = 0; i < q - 1; i++) ASSERT_EQ(f.log[want[i]], i);
        } else {
            for (int32_t a = 0; a < q; a++)
                for (int32_t b = 0; b < q; b++) {
                    ASSERT_EQ(f.mul[a * q + b], want[a * q + b]) << "GF(" << q << ") " << a << "*" << b;
                    if (b) {
                        // Quotients and differences are not in the file; they are checked by
                        // undoing them with the product and sum tables.
                        ASSERT_EQ(f.mul[f.div[a * q + b] * q + b], a);
                    }
                    ASSERT_EQ(f.add[f.sub[a * q + b] * q + b], a);
                    ASSERT_EQ(f.add[a * q + f.neg[a]], 0);
                }
        }
        checked++;
        zpoolfreeall(&f.pool);
    }
    // An exact count makes a shortened data file fail instead of passing with fewer checks.
    EXPECT_EQ(fields, 65);
    EXPECT_GT(checked, 0);
}

}  // namespace

/*
 * Checks an adaptive quadrature routine against integrals with known closed forms, over the whole
 * line and the half line. An integrand fills v with one value per component, so one run can yield
 * several integrals. Each run starts from a fresh record, because a run leaves its final exponent
 * there.
 */
#include <gtest/gtest.h>
#include <math.h>

#include "numeric/quadrature.h"

static void gaussPair(int32_t n, double x, double *v, NrQuadRecord *) {
    v[0] = exp(-x * x);
    v[1] = x * x * exp(-x * x);
}

static void expDecay(int32_t n, double x, double *v, NrQuadRecord *) { v[0] = exp(-x); }

static NrQuadRecord freshRecord(void) {
    NrQuadRecord r = {};
    r.lastExponent = r.exponent = -32767;
    return r;
}

TEST(Quadrature, LineAndHalfLine) {
    double work[12];
    NrQuadRecord r = freshRecord();
    EXPECT_EQ(nrQuadAdaptive(2, gaussPair, 0, &r, 1e-10, work, 10, 0, 0), 0);
    EXPECT_NEAR(work[0], sqrt(3.141592653589793), 1e-10);
    EXPECT_NEAR(work[1], sqrt(3.141592653589793) / 2, 1e-10);
    r = freshRecord();
    EXPECT_EQ(nrQuadAdaptive(1, expDecay, 1, &r, 1e-10, work, 30, 1, 1), 0);
    EXPECT_NEAR(work[0], 1, 1e-9);
}

TEST(Quadrature, NoHalvingsAndTinyTolerance) {
    double work[12];
    NrQuadRecord r = freshRecord();
    EXPECT_EQ(nrQuadAdaptive(2, gaussPair, 0, &r, 1e-10, work, 0, 0, 0), 1);
    // The tolerance is raised to 1.1e-16: the rule still settles.
    r = freshRecord();
    EXPECT_EQ(nrQuadAdaptive(2, gaussPair, 0, &r, 1e-30, work, 12, 0, 0), 0);
    EXPECT_NEAR(work[0], sqrt(3.141592653589793), 1e-13);
}

// Values kept as mantissas of base 2 with an exponent that changes along
// the range: the accumulated sums must follow.
static void scaledGauss(int32_t n, double x, double *v, NrQuadRecord *r) {
    r->exponent = x < 0 ? -10 : 20;
    // The stored value times 2^exponent is exp(-x * x) on both sides of zero: the mantissa is 1024
    // times that below zero and 2^-20 of it from zero up.
    v[0] = ldexp(exp(-x * x), -r->exponent);
}

TEST(Quadrature, RescaledIntegrand) {
    double work[6];
    NrQuadRecord r = freshRecord();
    r.scaled = 1;
    r.base = 2;
    EXPECT_EQ(nrQuadAdaptive(1, scaledGauss, 0.3, &r, 1e-10, work, 10, 1, 0), 0);
    EXPECT_NEAR(ldexp(work[0], r.lastExponent), sqrt(3.141592653589793), 1e-9);
}

TEST(Quadrature, Helpers) {
    double a[2] = {1, -2}, b[2] = {-3, 0.5}, c[2] = {-0.25, 4};
    // The larger sum of absolute values: |-2| + |0.5| + |4| = 6.5 against 4.25. The call leaves
    // absolute values in c.
    EXPECT_EQ(nrQuadTailMax(2, a, b, c), 6.5);
    EXPECT_EQ(c[0], 0.25);
    double d[6] = {0};
    // Stride 3 puts a[1] into d[3].
    nrQuadCopy(d, 3, a, 2);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[3], -2);
}

// Newton-Raphson minimiser and profile-likelihood limits on objectives
// with known minima and limits.
#include "numeric/newton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/numtext.h"
#include "numeric/matrix.h"
#include "numeric/profile.h"

// f = 10 + 1/2 (t - m)' H (t - m), H = [[4, 1], [1, 3]], with an optional
// third parameter that enters as (t3 - 5)^2.
struct Quad {
    std::vector<double> t;
    double *M;
    int p;
    int evals = 0, failFrom = 1 << 30, derivFails = 0;
    std::vector<std::string> labels;
};

static const double H2[3] = {4, 1, 3}, mu[3] = {1, -2, 5};

static std::string pstr(ConstStr255Param s) { return std::string((const char *)s + 1, s[0]); }

static double quadValue(const Quad &q) {
    double d0 = q.t[0] - mu[0], d1 = q.t[1] - mu[1];
    double f = 10 + 0.5 * (H2[0] * d0 * d0 + 2 * H2[1] * d0 * d1 + H2[2] * d1 * d1);
    if (q.p == 3) f += (q.t[2] - mu[2]) * (q.t[2] - mu[2]);
    return f;
}

static double quadObjective(void *ctx, int32_t *failed) {
    Quad *q = (Quad *)ctx;
    if (++q->evals >= q->failFrom) return numMissingValue();
    return quadValue(*q);
}

static int32_t quadDerivatives(void *ctx) {
    Quad *q = (Quad *)ctx;
    if (q->derivFails > 0) {
        q->derivFails--;
        return 1;
    }
    int p = q->p;
    for (int i = 0; i < (p + 1) * (p + 2) / 2; i++) q->M[i] = 0;
    double d0 = q->t[0] - mu[0], d1 = q->t[1] - mu[1];
    q->M[symIndex(0, 0)] = H2[0];
    q->M[symIndex(1, 0)] = H2[1];
    q->M[symIndex(1, 1)] = H2[2];
    q->M[symIndex(p, 0)] = H2[0] * d0 + H2[1] * d1;
    q->M[symIndex(p, 1)] = H2[1] * d0 + H2[2] * d1;
    if (p == 3) {
        q->M[symIndex(2, 2)] = 2;
        q->M[symIndex(3, 2)] = 2 * (q->t[2] - mu[2]);
    }
    return 0;
}

static void quadTrace(void *ctx, ConstStr255Param label) {
    if (ctx) ((Quad *)ctx)->labels.push_back(std::string((const char *)label + 1, label[0]));
}

static int32_t runNewton(Quad &q, int32_t maxIter, int32_t first = 0, int32_t count = 0, int32_t *iters = nullptr) {
    std::vector<double> M((q.p + 1) * (q.p + 2) / 2);
    q.M = M.data();
    int32_t it = 0;
    int32_t rc = nrMaximize(&q, quadObjective, quadDerivatives, quadTrace, q.p, &it, q.t.data(), M.data(), first, count,
                            maxIter);
    if (iters) *iters = it;
    return rc;
}

TEST(Newton, QuadraticConvergesInOneStep) {
    Quad q;
    q.p = 2;
    q.t = {0, 0};
    int32_t it;
    int32_t rc = runNewton(q, 20, 0, 0, &it);
    EXPECT_TRUE(rc == nrConvergedParameters || rc == nrConvergedGradient) << rc;
    EXPECT_EQ(it, 1);
    EXPECT_NEAR(q.t[0], mu[0], 1e-12);
    EXPECT_NEAR(q.t[1], mu[1], 1e-12);
    EXPECT_EQ(q.labels[0], "Init");
    EXPECT_EQ(q.labels[1], "Step");
    EXPECT_EQ(pstr(nrStatusText(rc)), rc == 2 ? "Converged in Parameters" : "Converged in Gradient");
}

TEST(Newton, IterationLimitWins) {
    Quad q;
    q.p = 2;
    q.t = {0, 0};
    EXPECT_EQ(runNewton(q, 1), nrIterationLimit);
}

TEST(Newton, FixedParameterKeepsItsValue) {
    Quad q;
    q.p = 3;
    q.t = {0, 0, 7};
    EXPECT_GT(runNewton(q, 20, 2, 1), 0);
    EXPECT_EQ(q.t[2], 7.0);
    EXPECT_NEAR(q.t[0], mu[0], 1e-10);
}

// An objective missing after the first point: halvings, then ridged
// retries; the loop ends as a failure, never as "Canceled by User".
TEST(Newton, UnevaluableObjectiveIsAFailure) {
    Quad q;
    q.p = 2;
    q.t = {0, 0};
    q.failFrom = 2;
    int32_t rc = runNewton(q, 20);
    EXPECT_NE(rc, nrCanceled);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(q.labels[1], "Step");
    EXPECT_EQ(q.labels[2], "Half-c");
}

TEST(Newton, DerivativesFailingToTheHalvingLimit) {
    Quad q;
    q.p = 2;
    q.t = {0, 0};
    q.derivFails = 1000;
    EXPECT_EQ(runNewton(q, 20), nrHalvedToLimit);
    EXPECT_EQ(pstr(nrStatusText(-2)), "Step-halved to the limit");
    EXPECT_EQ(pstr(nrStatusText(0)), "Iterations Canceled by User");
    EXPECT_EQ(pstr(nrStatusText(7)), "?");
}

// ---- profile-likelihood limits -------------------------------------------

struct Prof {
    std::vector<double> t, g, H;
    bool failStart = false;
    std::vector<std::string> texts;
};

static double profObjective(void *ctx, int32_t *code) {
    Prof *p = (Prof *)ctx;
    if (p->failStart) {
        *code = 1;
        return 0;
    }
    double a = p->t[0], b = p->t[1];
    return 10 + 0.5 * (H2[0] * a * a + 2 * H2[1] * a * b + H2[2] * b * b);
}

static int32_t profGradHess(void *ctx) {
    Prof *p = (Prof *)ctx;
    double a = p->t[0], b = p->t[1];
    p->g = {H2[0] * a + H2[1] * b, H2[1] * a + H2[2] * b};
    p->H = {H2[0], H2[1], H2[2]};
    return 0;
}

static void profStatus(void *ctx, ConstStr255Param text) {
    ((Prof *)ctx)->texts.push_back(std::string((const char *)text + 1, text[0]));
}

static int32_t runProfile(Prof &p, int32_t direction, int32_t maxIter = 40) {
    p.g.assign(2, 0);
    p.H.assign(3, 0);
    double c[2] = {1, 0};
    int32_t it;
    return ZPRCI(&p, profObjective, profGradHess, profStatus, 2, &it, p.t.data(), p.g.data(), p.H.data(), c, 11.92,
                 10.0, 1e-5, maxIter, direction);
}

// Limits of t1 where f = 10 + 1.92: +-sqrt(3.84 (H^-1)_11), (H^-1)_11 = 3/11.
TEST(Profile, QuadraticLimits) {
    double want = std::sqrt(3.84 * 3.0 / 11.0);
    for (int dir : {1, -1}) {
        Prof p;
        p.t = {0, 0};
        ASSERT_EQ(runProfile(p, dir), prConverged);
        EXPECT_NEAR(p.t[0], dir * want, 1e-9);
        EXPECT_EQ(p.texts.front().rfind("CI Init Goal=", 0), 0u);
        EXPECT_EQ(p.texts.back().rfind("Converged g=", 0), 0u);
    }
}

TEST(Profile, UnevaluableStartIsNotALimit) {
    Prof p;
    p.t = {0.5, 0};
    p.failStart = true;
    EXPECT_EQ(runProfile(p, 1), prNoStart);
    EXPECT_EQ(p.t[0], 0.5);
}

TEST(Profile, ZeroMaximumMeansTwenty) {
    Prof p;
    p.t = {0, 0};
    EXPECT_EQ(runProfile(p, 1, 0), prConverged);
}

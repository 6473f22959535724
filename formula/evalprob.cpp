// Values of the distribution functions, the gamma function and its
// logarithm, and the random-number functions with their shared seed. The
// numeric library computes; these handlers test the domains first, so a bad
// argument gives the missing value before any call.
#include "formula/eval.h"
#include "formula/services.h"
#include "foundation/numtext.h"
#include "numeric/distcentral.h"
#include "numeric/distnoncentral.h"
#include "numeric/gammafn.h"
#include "numeric/normal.h"
#include "numeric/random.h"
#include <cmath>
#include <cstring>

// Maps function codes to evaluation handlers and does the work behind them. exprProbHandlers
// installs the handlers on a descriptor. Distribution codes reach distValueOf either through
// evalDistribution, which reads a node's arguments, or through distValue, which exprProbValueProc
// hands to callers holding plain numbers, so both routes compute alike. Random codes go through
// evalRandom, and the shuffle has its own prepare, evaluate and finish steps that must run in that
// order. The draws all take the address of gSeed, so the order in which random nodes are evaluated
// affects the values they get.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }

static int32_t gSeed = 1;
int32_t *exprSeedAddr(void) { return &gSeed; }

// Reads the value the argument already holds and evaluates nothing, so the argument must have been
// computed first. An absent argument reads as missing. Compare evalOwnArg, which evaluates on
// demand.
static double num(ExprNode *node, int32_t k) {
    ExprNode *a = exprNodeArg(node, k);
    return a ? a->value.d : numMissingValue();
}
static bool ok(double x) { return !numIsMissing(x); }
static int32_t put(ExprNode *node, double x) {
    exprNodeSetNumber(node, x);
    return 0;
}
static double M(void) { return numMissingValue(); }

// The F functions' degrees of freedom: df1 / df2 written as a division, or df1 alone.
static void fDegrees(ExprNode *node, double *df1, double *df2) {
    ExprNode *a = exprNodeArg(node, 1);
    // The operands are read, not the quotient: 3/10 must give df1 = 3 and df2 = 10, which the
    // single value 0.3 could not supply.
    if (a && a->descriptor->code == kCodeDiv) {
        *df1 = num(a, 0);
        *df2 = num(a, 1);
        return;
    }
    *df1 = a ? a->value.d : M();
    *df2 = 1;
}

// The F functions take their degrees of freedom in df (df1, df2).
static double distValueOf(uint32_t code, double x, double a, double b, const double *df) {
    double r = 0, s = 0;
    switch (code) {
        case C("nrmd"): return ok(x) ? probNormal(x) : M();
        case C("nrdn"): return exp(-pow(x, 2) / 2) * 0.3989422804014327;
        // The ends allowed differ by function. The normal and t quantiles run to infinity at both
        // 0 and 1, so both are refused; chi-square, F and gamma start at 0 and refuse only 1; beta
        // is bounded and accepts both.
        case C("nrmq"): return x > 0 && x < 1 ? quantileNormal(x) : M();
        case C("chsd"):
            // The tests are written as !(x >= 0) and not x < 0 because comparisons with a NaN are
            // false, so the negated form sends a NaN to the missing value too.
            if (!(x >= 0) || !(a > 0) || !(b >= 0)) return M();
            {
                int32_t st = probChiSquareNc(x, a, b, &r, &s);
                return st ? M() : r;
            }
        case C("chsq"):
            if (!(x >= 0 && x < 1) || !(a > 0) || !(b >= 0)) return M();
            {
                int32_t st = quantileChiSquareNc(x, a, b, &r);
                return st ? M() : r;
            }
        case C("stTd"):
            if (!ok(x) || !(a > 0) || !ok(b)) return M();
            {
                int32_t st = probTNc(x, a, b, &r);
                return st ? M() : r;
            }
        case C("stTq"):
            if (!(x > 0 && x < 1) || !(a > 0) || !ok(b)) return M();
            {
                int32_t st = quantileTNc(x, a, b, &r);
                return st ? M() : r;
            }
        case C("Fdst"):
        case C("Fqua"): {
            double df1 = df[0], df2 = df[1];
            bool quantile = code == C("Fqua");
            if (quantile ? !(x >= 0 && x < 1) : !(x >= 0)) return M();
            if (!(df1 > 0) || !(df2 > 0) || !(b >= 0)) return M();
            int32_t st = quantile ? quantileFNc(x, df1, df2, b, &r) : probFNc(x, df1, df2, b, &r);
            return st ? M() : r;
        }
        case C("igam"):
        case C("gmdn"): {
            if (!(x >= 0) || !(a > 0)) return M();
            double P, Q, d;
            // One call yields both the integral and the density, and the code picks which is
            // returned. P and d are read only when the status is zero.
            int32_t st = probIncompleteGamma(x, a, &P, &Q, &d);
            return st ? M() : code == C("igam") ? P : d;
        }
        case C("gamq"):
            if (!(x >= 0 && x < 1) || !(a > 0)) return M();
            {
                // Twice a gamma variable of shape a is chi-square with 2a degrees of freedom,
                // hence the doubled parameter and the halved result: a = 3 passes 6, and a
                // returned 5 becomes 2.5.
                int32_t st = quantileGamma(x, 2 * a, &r);
                return st ? M() : r / 2;
            }
        case C("betd"):
        case C("btdn"): {
            if (!(x >= 0 && x <= 1) || !(a > 0) || !(b > 0)) return M();
            double I, d;
            int32_t st = probIncompleteBeta(x, a, b, &I, &d);
            return st ? M() : code == C("betd") ? I : d;
        }
        case C("betq"):
            if (!(x >= 0 && x <= 1) || !(a > 0) || !(b > 0)) return M();
            {
                int32_t st = quantileBeta(x, a, b, &r);
                return st ? M() : r;
            }
        case C("gam "):
            if (!ok(x)) return M();
            {
                int32_t st = probGamma(x, &r);
                return st ? M() : r;
            }
        case C("lgam"): {
            if (!ok(x)) return M();
            double g = probLogGamma(x);
            // This call returns no status; a result of -99 is taken as its failure mark and turned
            // into missing.
            return g == -99 ? M() : g;
        }
        default: return M();
    }
}

// Reads x[0] to x[2] whatever the code, so the caller must supply three values and fill unused
// ones with missing. The second degrees of freedom is fixed at 1, as fDegrees gives for an
// undivided argument.
static double distValue(uint32_t code, const double *x) {
    double df[2] = {x[1], 1};
    return distValueOf(code, x[0], x[1], x[2], df);
}

static int32_t evalDistribution(ExprNode *node) {
    uint32_t code = node->descriptor->code;
    double x = num(node, 0), a = num(node, 1), b = num(node, 2), df[2] = {a, 1};
    if (code == C("Fdst") || code == C("Fqua")) fDegrees(node, &df[0], &df[1]);
    return put(node, distValueOf(code, x, a, b, df));
}

// The F functions with their degrees written as a division read the
// division's own arguments: the tree evaluates those.
ExprValueProc exprProbValueProc(ExprNode *node) {
    FrmStepProc eval = node->descriptor->h.frmEvaluate;
    // Comparing the handler limits this to codes distValueOf knows. Random and seed nodes get
    // null, which leaves them to be evaluated through their nodes.
    if (eval != evalDistribution) return nullptr;
    uint32_t code = node->descriptor->code;
    if (code == C("Fdst") || code == C("Fqua")) {
        ExprNode *a = exprNodeArg(node, 1);
        // A caller passing plain numbers would supply only the quotient: 3/10 would arrive as df1
        // = 0.3 with df2 = 1.
        if (a && a->descriptor->code == kCodeDiv) return nullptr;
    }
    return distValue;
}

// ---- random numbers

static int32_t evalSeed(ExprNode *node) { return put(node, gSeed); }

static int32_t assignSeed(ExprNode *node, void *typed) {
    const ExprValue *v = (const ExprValue *)typed;
    double d = v->type == exprTypeNumeric ? v->value.d : M();
    node->value.d = d;
    // Clamping comes before the cast because converting an out-of-range double to int32_t is
    // undefined. 3e9 stores 2147483647 and 2.9 stores 2. A missing value leaves the seed as it
    // was, though the node itself shows missing.
    if (ok(d)) gSeed = d > 2147483647.0 ? 2147483647 : d < -2147483647.0 ? -2147483647 : (int32_t)d;
    return 0;
}

// Generator constants live in the node's payload (copied out and back: the
// payload is not aligned); prepare invalidates them.
template <typename T, typename F>
static double withCache(ExprNode *node, F draw) {
    T cache = {};
    uint8_t *p = exprNodePayload(node);
    if (p) memcpy(&cache, p, sizeof cache);
    double r = draw(&cache);
    // The payload address is fetched again so the write does not rely on a pointer taken before
    // the draw. Without a payload, the draw starts from a zeroed cache that is then dropped.
    if ((p = exprNodePayload(node)) != nullptr) memcpy(p, &cache, sizeof cache);
    return r;
}

static int32_t prepareCache(ExprNode *node) {
    if (uint8_t *p = exprNodePayload(node)) memset(p, 0, node->descriptor->payloadSize);
    return 0;
}

static int32_t evalOwnArg(ExprNode *node, int32_t k, double *out) {
    ExprNode *a = exprNodeArg(node, k);
    if (!a) return paramErr;
    if (int32_t e = exprEvalNode(a)) return e;
    *out = a->value.d;
    return 0;
}

static int32_t evalRandom(ExprNode *node) {
    double a = 0, b = 0;
    uint32_t code = node->descriptor->code;
    switch (code) {
        case C("?uni"): return put(node, probRandUniform(&gSeed));
        case C("?exp"): return put(node, probRandExponential(&gSeed));
        case C("?nor"): return put(node, probRandNormal(&gSeed));
        case C("?cau"): return put(node, probRandCauchy(&gSeed));
        case C("?bin"):
        case 0x3FD0626E: {
            if (int32_t e = evalOwnArg(node, 0, &a)) return e;
            // A count that truncates below 1 gives missing before the probability is evaluated at
            // all. Otherwise 3.9 becomes 3, and the cap at 2000000000 keeps the cast within
            // int32_t.
            if (!ok(a) || trunc(a) < 1) return put(node, M());
            if (int32_t e = evalOwnArg(node, 1, &b)) return e;
            if (!(b >= 0 && b <= 1)) return put(node, M());
            int32_t n = a > 2e9 ? 2000000000 : (int32_t)a;
            if (code == 0x3FD0626E) return put(node, probRandNegBinomial(&gSeed, b, n));
            return put(node, withCache<ProbBinomialCache>(
                                 node, [&](ProbBinomialCache *c) { return probRandBinomial(&gSeed, n, b, c); }));
        }
        case C("?gam"):
            if (int32_t e = evalOwnArg(node, 0, &a)) return e;
            return put(node, ok(a) ? withCache<ProbGammaCache>(
                                         node, [&](ProbGammaCache *c) { return probRandGamma(&gSeed, a, c); })
                                   : M());
        case C("?poi"):
            if (int32_t e = evalOwnArg(node, 0, &a)) return e;
            return put(node, ok(a) ? withCache<ProbPoissonCache>(
                                         node, [&](ProbPoissonCache *c) { return probRandPoisson(&gSeed, a, c); })
                                   : M());
        case C("?tri"):
            if (int32_t e = evalOwnArg(node, 0, &a)) return e;
            return put(node, a >= 0 && a <= 1 ? probRandTriangular(&gSeed, a) : M());
        case C("?geo"):
            if (int32_t e = evalOwnArg(node, 0, &a)) return e;
            return put(node, a >= 0 && a <= 1 ? probRandGeometric(&gSeed, a) : M());
        default: return paramErr;
    }
}

// Lives in the node's payload, which owns the order handle. Handlers work on a local copy, so each
// change must be written back with shuffleStore. The handle holds count row numbers starting at 1,
// and next indexes the one to give out.
struct ExprShuffle {
    int32_t next, count;
    Handle order;
};

static bool shuffleOf(ExprNode *node, ExprShuffle *s) {
    uint8_t *p = exprNodePayload(node);
    if (p) memcpy(s, p, sizeof *s);
    return p != nullptr;
}
static void shuffleStore(ExprNode *node, const ExprShuffle *s) {
    if (uint8_t *p = exprNodePayload(node)) memcpy(p, s, sizeof *s);
}

static int32_t prepareShuffle(ExprNode *node) {
    node->value.d = M();
    ExprRecord *rec = exprEvalFormula(node);
    ExprShuffle s;
    if (!rec || !shuffleOf(node, &s)) return paramErr;
    // An order left from an earlier prepare is released here, so the payload must hold either null
    // or a live handle on entry.
    if (s.order) DisposeHandle(s.order);
    s = {};
    int32_t n = rec->table ? smdGetRowCount(rec->table) : 0;
    Handle h = NewHandle((Size)sizeof(int32_t) * (n > 0 ? n : 0));
    // The emptied state is stored before the allocation is checked, so a failure does not leave
    // the disposed handle in the payload.
    shuffleStore(node, &s);
    if (!h) return memFullErr;
    s.count = n;
    s.order = h;
    shuffleStore(node, &s);
    int32_t *x = (int32_t *)*h;
    for (int32_t i = 0; i < n; i++) x[i] = i + 1;
    // Fisher-Yates shuffle from the top down: slot k - 1 is swapped with a random slot at or below
    // it. With n = 3, a draw of 0.4 at k = 3 gives j = 1 and turns 1, 2, 3 into 1, 3, 2; a draw of
    // 0.9 at k = 2 gives j = 1, its own slot, so nothing moves.
    for (int32_t k = n; k >= 2; k--) {
        int32_t j = (int32_t)(probRandUniform(&gSeed) * k), k1 = k - 1;
        if (j != k1 && j >= 0 && j < n) {
            int32_t t = x[j];
            x[j] = x[k1];
            x[k1] = t;
        }
    }
    return 0;
}

static int32_t evalShuffle(ExprNode *node) {
    ExprShuffle s;
    // Values are handed out by call and not by row: each evaluation uses up one entry, and once
    // count have been taken the result is missing until the next prepare.
    if (!shuffleOf(node, &s) || !s.order || s.next >= s.count) return put(node, M());
    double v = ((int32_t *)*s.order)[s.next++];
    shuffleStore(node, &s);
    return put(node, v);
}

static int32_t finishShuffle(ExprNode *node) {
    ExprShuffle s;
    if (shuffleOf(node, &s) && s.order) {
        DisposeHandle(s.order);
        // Clearing the stored handle keeps a later prepare from disposing it twice and makes a
        // later evaluation return missing.
        s.order = nullptr;
        shuffleStore(node, &s);
    }
    return 0;
}

// These sizes must match the types withCache and shuffleOf copy, since they copy sizeof the type
// without checking the payload's length.
uint16_t exprRandomPayloadSize(uint32_t code) {
    switch (code) {
        case C("?bin"): return (uint16_t)sizeof(ProbBinomialCache);
        case C("?gam"): return (uint16_t)sizeof(ProbGammaCache);
        case C("?poi"): return (uint16_t)sizeof(ProbPoissonCache);
        case C("?shf"): return (uint16_t)sizeof(ExprShuffle);
        default: return 0;
    }
}

Boolean exprProbHandlers(uint32_t code, FrmHandlers *h) {
    switch (code) {
        case C("nrmd"):
        case C("nrdn"):
        case C("nrmq"):
        case C("chsd"):
        case C("chsq"):
        case C("stTd"):
        case C("stTq"):
        case C("Fdst"):
        case C("Fqua"):
        case C("igam"):
        case C("gmdn"):
        case C("gamq"):
        case C("betd"):
        case C("btdn"):
        case C("betq"):
        case C("gam "):
        case C("lgam"): h->frmEvaluate = evalDistribution; return 1;
        case C("seed"):
            h->frmEvaluate = evalSeed;
            h->frmAssign = assignSeed;
            return 1;
        case C("?bin"):
        case C("?gam"):
        // Only the generators with a cache need the prepare step; they then fall through to share
        // evalRandom with the rest.
        case C("?poi"): h->frmPrepare = prepareCache; [[fallthrough]];
        case C("?uni"):
        case C("?exp"):
        case C("?nor"):
        case C("?cau"):
        case 0x3FD0626E:
        case C("?tri"):
        case C("?geo"): h->frmEvaluate = evalRandom; return 1;
        case C("?shf"):
            h->frmPrepare = prepareShuffle;
            h->frmEvaluate = evalShuffle;
            h->frmFinish = finishShuffle;
            return 1;
        default: return 0;
    }
}

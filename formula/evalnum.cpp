// Values of the numeric functions: literals and constants, arithmetic,
// power and root, rounding, logarithms, the trigonometric and hyperbolic
// functions and their inverses, the squash function and the step value.
#include "formula/eval.h"
#include "formula/registry.h"
#include "foundation/numtext.h"
#include "numeric/gammafn.h"
#include <cerrno>
#include <cmath>
#include <cstring>

static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }
static constexpr uint32_t kCodeAbs = 0x7C78207C /* |x| */, kCodeRoot = 0xC3202020 /* √ */;

static double arg(ExprNode *node, int32_t k) {
    ExprNode *a = exprNodeArg(node, k);
    return a ? a->value.d : numMissingValue();
}

static int32_t put(ExprNode *node, double x) {
    exprNodeSetNumber(node, x);
    return 0;
}

static bool missing(double x) { return numIsMissing(x); }

static int32_t evalLiteral(ExprNode *node) {
    node->flags |= exprNodeConstant;
    return 0;
}

static int32_t evalMissing(ExprNode *node) {
    exprNodeSetMissing(node);
    return 0;
}

static int32_t evalDelta(ExprNode *node) { return put(node, *exprDeltaStepAddr()); }

static int32_t evalParens(ExprNode *node) { return exprNodeTakeNode(node, exprNodeArg(node, 0)); }

static double arithValue(uint32_t code, const double *x) {
    switch (code) {
        case C("+   "): return x[0] + x[1];
        case C("-   "): return x[0] - x[1];
        case C("*   "): return x[0] * x[1];
        case C("/   "): return x[0] / x[1];
        default: return fmod(x[0], x[1]);
    }
}

static double negateValue(uint32_t, const double *x) { return -x[0]; }

static double expOfExponent(uint32_t, const double *x) { return exp(x[1]); }

static double powerValue(uint32_t, const double *x) {
    double a = x[0], b = x[1];
    if (missing(a) || missing(b)) return numMissingValue();
    if (b == 0) return 1;
    if (a == 0) return 0;
    return pow(a, b);
}

static bool isE(ExprNode *node) { return node && node->descriptor->code == kCodeE; }

static double rootOf(const double *x, bool radicandE) {
    double a = x[0], b = x[1];
    if (missing(a) || missing(b)) return numMissingValue();
    if (b == 2) return sqrt(a);
    double c = 1 / b;
    if (radicandE) return exp(c);
    return pow(a, c);
}
static double rootValue(uint32_t, const double *x) { return rootOf(x, false); }
static double rootOfE(uint32_t, const double *x) { return rootOf(x, true); }

// Halves round up: the constant is 0.5 plus four units in the last place.
static double roundValue(uint32_t, const double *x) {
    double a = x[0], b = x[1];
    if (missing(a) || missing(b)) return numMissingValue();
    double n = trunc(b);
    uint64_t bits = 0x3FE0000000000004ull;
    double half;
    memcpy(&half, &bits, 8);
    // Negative places scale by a whole power of ten: 10^-n is not exact.
    if (n < 0) {
        double q = pow(10, -n);
        return floor(a / q + half) * q;
    }
    double p = pow(10, n);
    return floor(a * p + half) / p;
}

// ln0 of 0 is the most negative double; made canonical it stays itself.
static double ln0Value(uint32_t, const double *x) {
    if (x[0] == 0) {
        uint64_t bits = 0xFFEFFFFFFFFFFFFEull;
        double v;
        memcpy(&v, &bits, 8);
        return v;
    }
    return log(x[0]);
}

// The C library reports a domain or range error through errno.
static double checked(double (*f)(double), double a) {
    errno = 0;
    double r = f(a);
    return errno == EDOM || errno == ERANGE ? numMissingValue() : r;
}

static int32_t evalAtan(ExprNode *node) {
    ExprNode *a = exprNodeArg(node, 0);
    if (!a) return paramErr;
    ExprNode *q = exprEvalFirstChild(a);
    if (a->descriptor->code == kCodeParens && q && q->descriptor->code == kCodeDiv) {
        ExprNode *y = exprNodeArg(q, 0), *x = exprNodeArg(q, 1);
        if (int32_t e = exprEvalNode(y)) return e;
        if (int32_t e = exprEvalNode(x)) return e;
        errno = 0;
        double r = atan2(y->value.d, x->value.d);
        if (missing(y->value.d) || missing(x->value.d) || (y->value.d == 0 && x->value.d == 0) || errno == EDOM)
            r = numMissingValue();
        if ((y->flags & x->flags) & exprNodeConstant) node->flags |= exprNodeConstant;
        return put(node, r);
    }
    if (int32_t e = exprEvalNode(a)) return e;
    return put(node, atan(a->value.d));
}

static double atanValue(uint32_t, const double *x) { return atan(x[0]); }

// atan((y / x)) takes the two-argument form.
static bool atanOfRatio(ExprNode *node) {
    ExprNode *a = exprNodeArg(node, 0);
    ExprNode *q = a ? exprEvalFirstChild(a) : nullptr;
    return a && a->descriptor->code == kCodeParens && q && q->descriptor->code == kCodeDiv;
}

static double asnh(double a) {
    double t = fabs(a);
    if (t == 0 || missing(a)) return missing(a) ? numMissingValue() : 0.0;
    double r = probLog1p(t + t / (sqrt(1 + 1 / (t * t)) + 1 / t));
    return a < 0 ? -r : r;
}

static double acsh(double a) {
    double t = fabs(a);
    if (!(t >= 1)) return numMissingValue();
    double s = sqrt(t - 1);
    return probLog1p(s * (sqrt(t + 1) + s));
}

static double atnh(double a) {
    double t = fabs(a);
    if (!(t < 1)) return numMissingValue();
    double r = 0.5 * probLog1p(2 * t / (1 - t));
    return a < 0 ? -r : r;
}

static double unaryValue(uint32_t code, const double *x) {
    double a = x[0];
    switch (code) {
        case C("flor"): return floor(a);
        case C("ceil"): return ceil(a);
        case kCodeAbs: return fabs(a);
        case C("ln  "): return log(a);
        case C("sin "): return sin(a);
        case C("cos "): return cos(a);
        case C("tan "): return tan(a);
        case C("tanh"): return tanh(a);
        case C("asin"): return checked(asin, a);
        case C("acos"): return checked(acos, a);
        case C("sinh"): return checked(sinh, a);
        case C("cosh"): return checked(cosh, a);
        case C("asnh"): return asnh(a);
        case C("acsh"): return acsh(a);
        case C("atnh"): return atnh(a);
        default: return 1 / (1 + exp(a));  // squa
    }
}

static double logValue(uint32_t, const double *x) { return log2(x[0]) / log2(x[1]); }

// ---- one table for both evaluators: the tree's handlers and the compiled
// program's value procedures come from the same row, so neither can cover
// a function the other misses or computes it another way.

// The tree's evaluator for a function the compiled program also covers:
// the same value procedure over the node's evaluated arguments.
template <ExprValueProc F, int N>
static int32_t evalByValue(ExprNode *node) {
    double x[2] = {arg(node, 0), N > 1 ? arg(node, 1) : numMissingValue()};
    return put(node, F(node->descriptor->code, x));
}

static bool firstArgIsE(ExprNode *node) { return isE(exprNodeArg(node, 0)); }

// e as the base (power) or radicand (root) takes its own procedure.
template <ExprValueProc F, ExprValueProc FE>
static int32_t evalByValueOrE(ExprNode *node) {
    double x[2] = {arg(node, 0), arg(node, 1)};
    return put(node, (firstArgIsE(node) ? FE : F)(node->descriptor->code, x));
}

struct NumFunction {
    uint32_t code;
    FrmStepProc evaluate;
    ExprValueProc value;  // none: only the tree evaluates it
    // Where the node's shape asks for it, `other` in place of `value`.
    bool (*when)(ExprNode *node);
    ExprValueProc other;
    // Another family fills further slots of the code.
    bool shared;
};

template <ExprValueProc F, int N>
static constexpr NumFunction byValue(uint32_t code) {
    return {code, evalByValue<F, N>, F, nullptr, nullptr, false};
}

template <ExprValueProc F, ExprValueProc FE>
static constexpr NumFunction byValueOrE(uint32_t code) {
    return {code, evalByValueOrE<F, FE>, F, firstArgIsE, FE, false};
}

static constexpr NumFunction treeOnly(uint32_t code, FrmStepProc evaluate, bool shared = false) {
    return {code, evaluate, nullptr, nullptr, nullptr, shared};
}

static const NumFunction kNumFunctions[] = {
    treeOnly(kCodeNumber, evalLiteral),
    treeOnly(kCodePi, evalLiteral),
    treeOnly(kCodeE, evalLiteral),
    treeOnly(kCodeMissing, evalMissing, true),  // its assign slot is the references'
    treeOnly(kCodeDelta, evalDelta),
    treeOnly(kCodeParens, evalParens),
    byValue<arithValue, 2>(C("+   ")),
    byValue<arithValue, 2>(C("-   ")),
    byValue<arithValue, 2>(C("*   ")),
    byValue<arithValue, 2>(C("/   ")),
    byValue<arithValue, 2>(C("mod ")),
    byValue<negateValue, 1>(kCodeNegate),
    byValueOrE<powerValue, expOfExponent>(C("^   ")),
    byValueOrE<rootValue, rootOfE>(kCodeRoot),
    byValue<roundValue, 2>(C("rnd ")),
    byValue<ln0Value, 1>(C("ln0 ")),
    byValue<logValue, 2>(C("log ")),
    // atan((y / x)) takes the two-argument form, which only the tree evaluates.
    {C("atan"), evalAtan, atanValue, atanOfRatio, nullptr, false},
    byValue<unaryValue, 1>(C("flor")),
    byValue<unaryValue, 1>(C("ceil")),
    byValue<unaryValue, 1>(kCodeAbs),
    byValue<unaryValue, 1>(C("ln  ")),
    byValue<unaryValue, 1>(C("sin ")),
    byValue<unaryValue, 1>(C("cos ")),
    byValue<unaryValue, 1>(C("tan ")),
    byValue<unaryValue, 1>(C("tanh")),
    byValue<unaryValue, 1>(C("asin")),
    byValue<unaryValue, 1>(C("acos")),
    byValue<unaryValue, 1>(C("sinh")),
    byValue<unaryValue, 1>(C("cosh")),
    byValue<unaryValue, 1>(C("asnh")),
    byValue<unaryValue, 1>(C("acsh")),
    byValue<unaryValue, 1>(C("atnh")),
    byValue<unaryValue, 1>(C("squa")),
};

static const NumFunction *numFunction(uint32_t code) {
    for (const NumFunction &f : kNumFunctions)
        if (f.code == code) return &f;
    return nullptr;
}

ExprValueProc exprNumericValueProc(ExprNode *node) {
    const NumFunction *f = numFunction(node->descriptor->code);
    if (!f) return nullptr;
    return f->when && f->when(node) ? f->other : f->value;
}

Boolean exprNumericHandlers(uint32_t code, FrmHandlers *h) {
    const NumFunction *f = numFunction(code);
    if (!f) return 0;
    h->frmEvaluate = f->evaluate;
    return !f->shared;
}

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

static int32_t evalArith(ExprNode *node) {
    double a = arg(node, 0), b = arg(node, 1);
    switch (node->descriptor->code) {
        case C("+   "): return put(node, a + b);
        case C("-   "): return put(node, a - b);
        case C("*   "): return put(node, a * b);
        case C("/   "): return put(node, a / b);
        case C("mod "): return put(node, fmod(a, b));
        default: return paramErr;
    }
}

static int32_t evalNegate(ExprNode *node) { return put(node, -arg(node, 0)); }

static int32_t evalPower(ExprNode *node) {
    ExprNode *base = exprNodeArg(node, 0);
    double a = arg(node, 0), b = arg(node, 1);
    if (base && base->descriptor->code == kCodeE) return put(node, exp(b));
    if (missing(a) || missing(b)) return put(node, numMissingValue());
    if (b == 0) return put(node, 1);
    if (a == 0) return put(node, 0);
    return put(node, pow(a, b));
}

static int32_t evalRoot(ExprNode *node) {
    ExprNode *radicand = exprNodeArg(node, 0);
    double a = arg(node, 0), b = arg(node, 1);
    if (missing(a) || missing(b)) return put(node, numMissingValue());
    if (b == 2) return put(node, sqrt(a));
    double c = 1 / b;
    if (radicand && radicand->descriptor->code == kCodeE) return put(node, exp(c));
    return put(node, pow(a, c));
}

// Halves round up: the constant is 0.5 plus four units in the last place.
static int32_t evalRound(ExprNode *node) {
    double a = arg(node, 0), b = arg(node, 1);
    if (missing(a) || missing(b)) return put(node, numMissingValue());
    double n = trunc(b);
    uint64_t bits = 0x3FE0000000000004ull;
    double half;
    memcpy(&half, &bits, 8);
    // Negative places scale by a whole power of ten: 10^-n is not exact.
    if (n < 0) {
        double q = pow(10, -n);
        return put(node, floor(a / q + half) * q);
    }
    double p = pow(10, n);
    return put(node, floor(a * p + half) / p);
}

static int32_t evalLn0(ExprNode *node) {
    double a = arg(node, 0);
    if (a == 0) {
        uint64_t bits = 0xFFEFFFFFFFFFFFFEull;
        double v;
        memcpy(&v, &bits, 8);
        node->value.d = v;
        return 0;
    }
    return put(node, log(a));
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

static int32_t evalUnary(ExprNode *node) {
    double a = arg(node, 0);
    switch (node->descriptor->code) {
        case C("flor"): return put(node, floor(a));
        case C("ceil"): return put(node, ceil(a));
        case 0x7C78207C: return put(node, fabs(a));
        case C("ln  "): return put(node, log(a));
        case C("sin "): return put(node, sin(a));
        case C("cos "): return put(node, cos(a));
        case C("tan "): return put(node, tan(a));
        case C("tanh"): return put(node, tanh(a));
        case C("asin"): return put(node, checked(asin, a));
        case C("acos"): return put(node, checked(acos, a));
        case C("sinh"): return put(node, checked(sinh, a));
        case C("cosh"): return put(node, checked(cosh, a));
        case C("asnh"): return put(node, asnh(a));
        case C("acsh"): return put(node, acsh(a));
        case C("atnh"): return put(node, atnh(a));
        case C("squa"): return put(node, 1 / (1 + exp(a)));
        default: return paramErr;
    }
}

static int32_t evalLog(ExprNode *node) { return put(node, log2(arg(node, 0)) / log2(arg(node, 1))); }

Boolean exprNumericHandlers(uint32_t code, FrmHandlers *h) {
    switch (code) {
        case kCodeNumber:
        case kCodePi:
        case kCodeE: h->frmEvaluate = evalLiteral; return 1;
        case kCodeMissing: h->frmEvaluate = evalMissing; return 0;  // its assign slot is the references'
        case kCodeDelta: h->frmEvaluate = evalDelta; return 1;
        case kCodeParens: h->frmEvaluate = evalParens; return 1;
        case C("+   "):
        case C("-   "):
        case C("*   "):
        case C("/   "):
        case C("mod "): h->frmEvaluate = evalArith; return 1;
        case kCodeNegate: h->frmEvaluate = evalNegate; return 1;
        case C("^   "): h->frmEvaluate = evalPower; return 1;
        case 0xC3202020: h->frmEvaluate = evalRoot; return 1;
        case C("rnd "): h->frmEvaluate = evalRound; return 1;
        case C("ln0 "): h->frmEvaluate = evalLn0; return 1;
        case C("log "): h->frmEvaluate = evalLog; return 1;
        case C("atan"): h->frmEvaluate = evalAtan; return 1;
        case C("flor"):
        case C("ceil"):
        case 0x7C78207C:
        case C("ln  "):
        case C("sin "):
        case C("cos "):
        case C("tan "):
        case C("tanh"):
        case C("asin"):
        case C("acos"):
        case C("sinh"):
        case C("cosh"):
        case C("asnh"):
        case C("acsh"):
        case C("atnh"):
        case C("squa"): h->frmEvaluate = evalUnary; return 1;
        default: return 0;
    }
}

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

static double arithValue(uint32_t code, const double *x) {
    switch (code) {
        case C("+   "): return x[0] + x[1];
        case C("-   "): return x[0] - x[1];
        case C("*   "): return x[0] * x[1];
        case C("/   "): return x[0] / x[1];
        default: return fmod(x[0], x[1]);
    }
}

static int32_t evalArith(ExprNode *node) {
    double x[2] = {arg(node, 0), arg(node, 1)};
    return put(node, arithValue(node->descriptor->code, x));
}

static double negateValue(uint32_t, const double *x) { return -x[0]; }

static int32_t evalNegate(ExprNode *node) { return put(node, -arg(node, 0)); }

static double expOfExponent(uint32_t, const double *x) { return exp(x[1]); }

static double powerValue(uint32_t, const double *x) {
    double a = x[0], b = x[1];
    if (missing(a) || missing(b)) return numMissingValue();
    if (b == 0) return 1;
    if (a == 0) return 0;
    return pow(a, b);
}

static bool isE(ExprNode *node) { return node && node->descriptor->code == kCodeE; }

static int32_t evalPower(ExprNode *node) {
    double x[2] = {arg(node, 0), arg(node, 1)};
    return put(node, isE(exprNodeArg(node, 0)) ? expOfExponent(0, x) : powerValue(0, x));
}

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

static int32_t evalRoot(ExprNode *node) {
    double x[2] = {arg(node, 0), arg(node, 1)};
    return put(node, rootOf(x, isE(exprNodeArg(node, 0))));
}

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

static int32_t evalRound(ExprNode *node) {
    double x[2] = {arg(node, 0), arg(node, 1)};
    return put(node, roundValue(0, x));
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

static int32_t evalLn0(ExprNode *node) {
    double x[1] = {arg(node, 0)};
    return put(node, ln0Value(0, x));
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
        case 0x7C78207C: return fabs(a);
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

static int32_t evalUnary(ExprNode *node) {
    double x[1] = {arg(node, 0)};
    return put(node, unaryValue(node->descriptor->code, x));
}

static double logValue(uint32_t, const double *x) { return log2(x[0]) / log2(x[1]); }

static int32_t evalLog(ExprNode *node) {
    double x[2] = {arg(node, 0), arg(node, 1)};
    return put(node, logValue(0, x));
}

ExprValueProc exprNumericValueProc(ExprNode *node) {
    switch (node->descriptor->code) {
        case C("+   "):
        case C("-   "):
        case C("*   "):
        case C("/   "):
        case C("mod "): return arithValue;
        case kCodeNegate: return negateValue;
        case C("^   "): return isE(exprNodeArg(node, 0)) ? expOfExponent : powerValue;
        case 0xC3202020: return isE(exprNodeArg(node, 0)) ? rootOfE : rootValue;
        case C("rnd "): return roundValue;
        case C("ln0 "): return ln0Value;
        case C("log "): return logValue;
        case C("atan"): return atanOfRatio(node) ? nullptr : atanValue;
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
        case C("squa"): return unaryValue;
        default: return nullptr;
    }
}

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

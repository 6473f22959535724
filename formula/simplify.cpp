// Simplifying builders and the helpers of differentiation over node arrays.
#include "formula/simplify.h"
#include "formula/services.h"
#include "foundation/numtext.h"
#include <cmath>
#include <cstring>

static ExprNode *root(ExprNodes a) { return exprNodeAt(a, 0); }

static bool literal(ExprNodes a, double *v) {
    ExprNode *r = root(a);
    if (!r || r->descriptor->code != kCodeNumber || exprNodesCount(a) != 1) return false;
    *v = r->value.d;
    return true;
}
static bool isLit(ExprNodes a, double want) {
    double v;
    return literal(a, &v) && v == want;
}
static ExprNodes lit(double v) { return exprMakeNumber(v); }
static ExprNodes both(ExprNodes a, ExprNodes b, double v) {
    exprNodesDispose(a);
    exprNodesDispose(b);
    return lit(v);
}
static ExprNodes none(ExprNodes a, ExprNodes b) {
    exprNodesDispose(a);
    exprNodesDispose(b);
    return nullptr;
}
static ExprNodes keep(ExprNodes kept, ExprNodes dropped) {
    exprNodesDispose(dropped);
    return kept;
}

ExprNodes exprAddSimplified(ExprNodes a, ExprNodes b) {
    double x, y;
    if (!a) return b;
    if (!b) return a;
    if (isLit(a, 0)) return keep(b, a);
    if (literal(a, &x) && literal(b, &y)) return both(a, b, x + y);
    if (isLit(b, 0)) return keep(a, b);
    return exprMakeAdd(a, b);
}

ExprNodes exprSubSimplified(ExprNodes a, ExprNodes b) {
    double x, y;
    if (!a) return exprNegateSimplified(b);
    if (!b) return a;
    if (isLit(a, 0)) return exprNegateSimplified(keep(b, a));
    if (literal(a, &x) && literal(b, &y)) return both(a, b, x - y);
    if (isLit(b, 0)) return keep(a, b);
    return exprMakeSub(a, b);
}

ExprNodes exprMulSimplified(ExprNodes a, ExprNodes b) {
    double x, y;
    if (!a || !b) return none(a, b);
    if (literal(a, &x)) {
        if (x == 0) return none(a, b);
        if (x == 1) return keep(b, a);
        if (x == -1) return exprNegateSimplified(keep(b, a));
        if (literal(b, &y)) return both(a, b, x * y);
    }
    if (literal(b, &y)) {
        if (y == 0) return none(a, b);
        if (y == 1) return keep(a, b);
        if (y == -1) return exprNegateSimplified(keep(a, b));
    }
    return exprMakeMul(a, b);
}

ExprNodes exprDivSimplified(ExprNodes a, ExprNodes b) {
    double x, y;
    if (!a) {
        exprNodesDispose(b);
        return nullptr;
    }
    if (!b) return keep(lit(numMissingValue()), a);
    if (literal(a, &x)) {
        if (x == 0) return none(a, b);
        if (literal(b, &y)) return both(a, b, y == 0 ? numMissingValue() : x / y);
    }
    if (literal(b, &y)) {
        if (y == 0) return both(a, b, numMissingValue());
        if (y == 1) return keep(a, b);
        if (y == -1) return exprNegateSimplified(keep(a, b));
    }
    return exprMakeDiv(a, b);
}

// A copy of the k-th argument subtree of the root.
static ExprNodes argCopy(ExprNodes a, int32_t k) {
    ExprNode *c = exprNodeArg(root(a), k);
    if (!c) return nullptr;
    int32_t i = -1;
    exprNodeArrayOf(c, &i);
    return exprNodesCopy(a, i, exprNodeSubtreeSize(c));
}

ExprNodes exprNegateSimplified(ExprNodes a) {
    if (!a) return nullptr;
    double v;
    if (literal(a, &v)) {
        root(a)->value.d = -v;
        return a;
    }
    uint32_t code = root(a)->descriptor->code;
    if (code == kCodeSub) {
        ExprNodes l = argCopy(a, 0), r = argCopy(a, 1);
        exprNodesDispose(a);
        return exprMakeSub(r, l);
    }
    if (code == kCodeNegate) {
        ExprNodes inner = argCopy(a, 0);
        exprNodesDispose(a);
        return inner;
    }
    return exprMakeNeg(a);
}

ExprNodes exprPowSimplified(ExprNodes base, ExprNodes exponent) {
    double b, e;
    if (!exponent) return keep(lit(1), base);
    if (!base) return none(base, exponent);
    if (literal(exponent, &e)) {
        if (e == 0) return both(base, exponent, 1);
        if (e == 1) return keep(base, exponent);
    }
    if (literal(base, &b)) {
        if (b == 0) return none(base, exponent);
        if (b == 1) return both(base, exponent, 1);
        if (literal(exponent, &e)) return both(base, exponent, e == trunc(e) ? pow(b, (double)(int64_t)e) : pow(b, e));
    }
    if (literal(exponent, &e)) {
        if (e == 2) {
            exprNodesDispose(exponent);
            ExprNodes copy = exprNodesCopyAll(base);
            return exprMakeMul(base, copy);
        }
        if (e == -1) return exprMakeDiv(lit(1), keep(base, exponent));
    }
    if (root(base)->descriptor->code == frmCode("^   ")) {
        ExprNodes a = argCopy(base, 0), p = argCopy(base, 1);
        exprNodesDispose(base);
        return exprMakePow(a, exprMulSimplified(p, exponent));
    }
    return exprMakePow(base, exponent);
}

ExprNodes exprLnSimplified(ExprNodes a) {
    double v;
    if (!a) return lit(numMissingValue());
    if (root(a)->descriptor->code == kCodeE && exprNodesCount(a) == 1) return keep(lit(1), a);
    if (literal(a, &v)) {
        exprNodesDispose(a);
        if (v == 1) return nullptr;
        return lit(v > 0 ? log(v) : numMissingValue());
    }
    return exprMakeLn0(a);
}

// ---- structure

Boolean exprNodesEqual(ExprNode *a, ExprNode *b) {
    if (!a || !b) return a == b;
    uint32_t code = a->descriptor->code;
    if (code != b->descriptor->code) return 0;
    switch (code) {
        case kCodeParm:
        case kCodeVar:
            if (exprListIndexOfNode(a) != exprListIndexOfNode(b)) return 0;
            break;
        case kCodeColumn:
            if (exprColumnOfNode(a) != exprColumnOfNode(b)) return 0;
            break;
        case kCodeNumber:
            if (numIsMissing(a->value.d) || a->value.d != b->value.d) return 0;
            break;
        case kCodeText: {
            Handle x = a->value.text, y = b->value.text;
            int32_t lx = x ? (int32_t)GetHandleSize(x) : 0, ly = y ? (int32_t)GetHandleSize(y) : 0;
            if (lx != ly || (lx && memcmp(*x, *y, (size_t)lx))) return 0;
            break;
        }
        case kCodeRowState:
            if (a->value.state != b->value.state) return 0;
            break;
        case kCodeIndex:
        case kCodeSum:
        case kCodeProduct:
            if (exprNodePayload(a)[0] != exprNodePayload(b)[0]) return 0;
            break;
        default: break;
    }
    ExprNode *x = exprNodeFirstChild(a), *y = exprNodeFirstChild(b);
    for (; x && y; x = exprNodeNextSibling(x), y = exprNodeNextSibling(y))
        if (!exprNodesEqual(x, y)) return 0;
    return !x && !y;
}

Boolean exprArraysEqualOrZero(ExprNodes a, ExprNodes b) {
    if (!a && !b) return 1;
    if (!a) return isLit(b, 0);
    if (!b) return isLit(a, 0);
    return exprNodesEqual(root(a), root(b));
}
Boolean exprNodesEqualOrZero(ExprNodes a, ExprNodes b) { return exprArraysEqualOrZero(a, b); }

ExprNodes exprNodesCopyAll(ExprNodes nodes) { return nodes ? exprNodesCopy(nodes, 0, exprNodesCount(nodes)) : nullptr; }
Boolean exprIsSingleNode(ExprNodes nodes) { return !nodes || exprNodesCount(nodes) == 1; }

OSErr exprStripParens(ExprNodes nodes) {
    for (int32_t i = exprNodesCount(nodes) - 1; i >= 0; i--) {
        ExprNode *n = exprNodeAt(nodes, i);
        if (n->descriptor->code != kCodeParens) continue;
        int32_t size = exprNodeSubtreeSize(n);
        exprNodesShiftDepth(nodes, i + 1, size - 1, -1);
        if (OSErr e = exprNodesReplace(nodes, i, 1, nullptr, 0)) return e;
    }
    return noErr;
}

Boolean exprHasDelta(ExprNodes nodes) {
    for (int32_t i = 0; i < exprNodesCount(nodes); i++)
        if (exprNodeAt(nodes, i)->descriptor->code == kCodeDelta) return 1;
    return 0;
}

Boolean exprSplitBinary(ExprNodes nodes, ExprNodes *left, ExprNodes *right) {
    *left = argCopy(nodes, 0);
    *right = argCopy(nodes, 1);
    if (*left && *right) return 1;
    exprNodesDispose(*left);
    exprNodesDispose(*right);
    *left = *right = nullptr;
    return 0;
}

OSErr exprNodesReplaceAt(ExprNodes *nodes, int32_t i, ExprNodes replacement) {
    ExprNode *n = exprNodeAt(*nodes, i);
    if (!n) {
        exprNodesDispose(replacement);
        return paramErr;
    }
    return exprNodesSplice(nodes, i, exprNodeSubtreeSize(n), replacement, n->depth);
}

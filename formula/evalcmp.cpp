// Values of the comparisons, Not, And, Or, the conditionals If, Match and
// Choose, and Maximum and Minimum. One three-way comparison serves them all;
// the missing value sorts below every number and equals itself.
#include "formula/eval.h"
#include "formula/registry.h"
#include "foundation/numtext.h"
#include "kit/script.h"
#include <cmath>

// Decides which values win or are chosen, with the three-way result of threeWay tested against a
// bit mask throughout. Comparisons, Not, Maximum and Minimum read arguments that already hold
// their values, while ranges, And, Or and the conditionals evaluate theirs on demand and stop once
// the answer is known. The conditionals end in take, which evaluates the chosen branch alone and
// copies its value into the node.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }

// A null handle and an empty text are equal and sort before other texts. Lengths are capped at
// 32767 to fit the 16-bit parameters, so texts that differ only beyond that point compare as
// equal.
static int32_t textCompare(Handle a, Handle b) {
    int32_t la = a ? (int32_t)GetHandleSize(a) : 0, lb = b ? (int32_t)GetHandleSize(b) : 0;
    if (la == 0) return lb == 0 ? 0 : -1;
    if (lb == 0) return 1;
    return IUMagString(*a, *b, (int16_t)(la > 32767 ? 32767 : la), (int16_t)(lb > 32767 ? 32767 : lb));
}

static int32_t threeWay(ExprNode *a, ExprNode *b) {
    // The left node's type decides how both values are read, so the two nodes must have the same
    // result type. Types not listed compare as equal.
    switch (a->resultType) {
        case exprTypeNumeric: {
            double x = a->value.d, y = b->value.d;
            bool mx = numIsMissing(x), my = numIsMissing(y);
            if (mx) return my ? 0 : -1;
            if (my) return 1;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case exprTypeCharacter: return textCompare(a->value.text, b->value.text);
        case exprTypeRowState: {
            // Row states are ordered as signed 16-bit numbers, so one with the top bit set sorts
            // below 0.
            int16_t x = (int16_t)a->value.state, y = (int16_t)b->value.state;
            return x < y ? -1 : x > y ? 1 : 0;
        }
        default: return 0;
    }
}

Boolean exprCompareNodes(ExprNode *left, int32_t mask, ExprNode *right, double *out) {
    // If either node is absent the answer is false under any mask, including one for "not equal".
    Boolean r = 0;
    if (left && right) {
        int32_t c = threeWay(left, right);
        r = (c < 0 && (mask & 1)) || (c == 0 && (mask & 2)) || (c > 0 && (mask & 4));
    }
    if (out) *out = r ? 1.0 : 0.0;
    return r;
}

Boolean exprCompareWithNext(ExprNode *node, int32_t mask, double *out) {
    return exprCompareNodes(node, mask, exprEvalNextSibling(node), out);
}

Boolean exprCompareArgs(ExprNode *node, int32_t mask) {
    double v;
    Boolean r = exprCompareWithNext(exprEvalFirstChild(node), mask, &v);
    node->value.d = v;
    return r;
}

static int32_t maskOf(uint32_t code) {
    switch (code) {
        case 0xB2202020: return 3;
        // Masks add up: 3 is less or equal, 5 is less or greater (not equal), 6 is greater or
        // equal. Zero is reserved for codes that are no comparison, which exprCompareHandlers
        // relies on.
        case C("<   "): return 1;
        case C("=   "): return 2;
        case 0xAD202020: return 5;
        case C(">   "): return 4;
        case 0xB3202020: return 6;
        default: return 0;
    }
}

static int32_t evalCompare(ExprNode *node) {
    exprCompareArgs(node, maskOf(node->descriptor->code));
    return 0;
}

int32_t exprCompareMask(uint32_t code) { return maskOf(code); }

Boolean exprRangeMasks(uint32_t code, int32_t *m1, int32_t *m2) {
    switch (code) {
        case 0xB278B220: *m1 = 3, *m2 = 3; return 1;
        case 0xB2783C20: *m1 = 3, *m2 = 1; return 1;
        case 0x3C78B220: *m1 = 1, *m2 = 3; return 1;
        case C("<x< "): *m1 = 1, *m2 = 1; return 1;
        default: return 0;
    }
}

static int32_t evalRange(ExprNode *node) {
    int32_t m1, m2;
    // The masks are set only for the four range codes, so this handler must be installed for no
    // others.
    exprRangeMasks(node->descriptor->code, &m1, &m2);
    ExprNode *a = exprNodeArg(node, 0), *x = exprNodeArg(node, 1), *b = exprNodeArg(node, 2);
    if (!a || !x || !b) return paramErr;
    if (int32_t e = exprEvalNode(a)) return e;
    if (int32_t e = exprEvalNode(x)) return e;
    node->value.d = 0;
    // With masks 3 and 1 the test is a <= x < b: for 2, 2, 2 the first half holds, the second
    // fails and the result is 0. When the first half fails, b is not evaluated.
    if (!exprCompareNodes(a, m1, x, nullptr)) return 0;
    if (int32_t e = exprEvalNode(b)) return e;
    exprCompareNodes(x, m2, b, &node->value.d);
    return 0;
}

static int32_t evalNot(ExprNode *node) {
    node->value.d = exprNodeIsTrue(exprNodeArg(node, 0)) ? 0.0 : 1.0;
    return 0;
}

static int32_t evalAndOr(ExprNode *node) {
    bool isAnd = node->descriptor->code == C("and ");
    ExprNode *a = exprNodeArg(node, 0), *b = exprNodeArg(node, 1);
    if (!a || !b) return paramErr;
    if (int32_t e = exprEvalNode(a)) return e;
    bool first = exprNodeIsTrue(a);
    // A false first operand settles And, a true one settles Or; otherwise the second operand alone
    // decides.
    if (isAnd ? !first : first) {
        node->value.d = first ? 1.0 : 0.0;
        return 0;
    }
    if (int32_t e = exprEvalNode(b)) return e;
    node->value.d = exprNodeIsTrue(b) ? 1.0 : 0.0;
    return 0;
}

static int32_t take(ExprNode *node, ExprNode *chosen) {
    if (!chosen) return paramErr;
    if (int32_t e = exprEvalNode(chosen)) return e;
    return exprNodeTakeNode(node, chosen);
}

static int32_t evalIf(ExprNode *node) {
    ExprNode *c = exprEvalFirstChild(node);
    // Children come as condition and value pairs, and a last child without a partner is the else
    // value. If no condition holds and there is no such child, the loop ends in paramErr.
    while (c) {
        ExprNode *v = exprEvalNextSibling(c);
        if (!v) return take(node, c);
        if (int32_t e = exprEvalNode(c)) return e;
        if (exprNodeIsTrue(c)) return take(node, v);
        c = exprEvalNextSibling(v);
    }
    return paramErr;
}

static int32_t evalMatch(ExprNode *node) {
    ExprNode *s = exprEvalFirstChild(node);
    if (!s) return paramErr;
    if (int32_t e = exprEvalNode(s)) return e;
    ExprNode *k = exprEvalNextSibling(s);
    while (k) {
        ExprNode *v = exprEvalNextSibling(k);
        if (!v) return take(node, k);
        if (int32_t e = exprEvalNode(k)) return e;
        // Mask 2 accepts equality only; a missing subject therefore matches a missing key.
        if (exprCompareNodes(s, 2, k, nullptr)) return take(node, v);
        k = exprEvalNextSibling(v);
    }
    return paramErr;
}

static int32_t evalChoose(ExprNode *node) {
    ExprNode *i = exprEvalFirstChild(node);
    if (!i) return paramErr;
    if (int32_t e = exprEvalNode(i)) return e;
    double d = i->value.d;
    // The range is checked before the cast, since converting a double that does not fit an int32_t
    // is undefined.
    int32_t k = numIsMissing(d) || d < -2e9 || d > 2e9 ? -1 : (int32_t)d;
    int32_t n = exprNodeChildCount(node) - 1;
    if (n < 1) return paramErr;
    // The last choice also serves as the default. With three choices, index 2.9 is cut to 2, while
    // 0, 7 or a missing index takes the third.
    if (k < 1 || k > n) k = n;
    return take(node, exprNodeArg(node, k));
}

static int32_t evalMaxMin(ExprNode *node) {
    bool isMax = node->descriptor->code == C("max ");
    ExprNode *best = nullptr;
    for (ExprNode *c = exprEvalFirstChild(node); c; c = exprEvalNextSibling(c)) {
        // Missing numbers must be skipped, or they would win every Minimum by sorting below all
        // numbers.
        if (node->resultType == exprTypeNumeric && numIsMissing(c->value.d)) continue;
        // The comparison is strict, so the first of several equal arguments is kept.
        if (!best || exprCompareNodes(c, isMax ? 4 : 1, best, nullptr)) best = c;
    }
    if (!best) {
        exprNodeClearValue(node);
        node->flags &= ~exprNodeConstant;
        return 0;
    }
    return exprNodeTakeNode(node, best);
}

Boolean exprCompareHandlers(uint32_t code, FrmHandlers *h) {
    if (maskOf(code)) {
        h->frmEvaluate = evalCompare;
        return 1;
    }
    switch (code) {
        case 0xB278B220:
        case 0xB2783C20:
        case 0x3C78B220:
        case C("<x< "): h->frmEvaluate = evalRange; return 1;
        case C("not "): h->frmEvaluate = evalNot; return 1;
        case C("and "):
        case C("or  "): h->frmEvaluate = evalAndOr; return 1;
        case kCodeIf: h->frmEvaluate = evalIf; return 1;
        case kCodeMatch: h->frmEvaluate = evalMatch; return 1;
        case kCodeChoose: h->frmEvaluate = evalChoose; return 1;
        case C("max "):
        case C("min "): h->frmEvaluate = evalMaxMin; return 1;
        default: return 0;
    }
}

// Node builders and constructors.
#include "formula/builders.h"
#include "formula/registry.h"
#include <cstring>

// Builds formula trees bottom up: each builder takes finished argument arrays, joins them in
// argument order and puts a root for a four-character function code on top. Nearly everything
// funnels through exprMakeOver, by way of the unary, binary and ternary helpers, which also settle
// ownership when something fails. Literals and references start as bare nodes and then have their
// value or payload bytes filled in. The remaining builders only choose a code. Codes shorter than
// four characters are padded with spaces, since the array parameter here accepts exactly four
// characters and the terminator.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }

// Passes a null args straight on, so a leaf is made by calling this directly. The lookup result is
// not tested here; an unregistered code is left to exprNewRoot, which then has to consume args.
ExprNodes exprMakeOver(uint32_t code, ExprNodes args) { return exprNewRoot(frmLookup(code), args); }

// Null means that building the argument failed, so it gives null instead of a function node with
// no children. The argument may be a forest of several roots, which is how functions with a
// variable number of arguments come through here.
ExprNodes exprMakeUnary(uint32_t code, ExprNodes a) { return a ? exprMakeOver(code, a) : nullptr; }

// Whichever argument did get built is disposed when the other is null. That lets a nested call
// such as exprMakeAdd(exprMakeNumber(1), exprMakeMul(a, b)) fail inside without leaking the 1.
ExprNodes exprMakeBinary(uint32_t code, ExprNodes a, ExprNodes b) {
    if (!a || !b) {
        exprNodesDispose(a);
        exprNodesDispose(b);
        return nullptr;
    }
    ExprNodes j = exprNodesJoin(a, b);
    // Nothing is disposed when the join fails, because exprNodesJoin consumes both of its inputs
    // either way.
    return j ? exprMakeOver(code, j) : nullptr;
}

// The last two are joined first, then the first in front.
ExprNodes exprMakeTernary(uint32_t code, ExprNodes a, ExprNodes b, ExprNodes c) {
    if (!a || !b || !c) {
        exprNodesDispose(a);
        exprNodesDispose(b);
        exprNodesDispose(c);
        return nullptr;
    }
    ExprNodes bc = exprNodesJoin(b, c);
    // A failed join has already consumed b and c, so only a is still owned here.
    if (!bc) {
        exprNodesDispose(a);
        return nullptr;
    }
    // Putting a in front of the joined pair gives the children in the order a, b, c.
    ExprNodes abc = exprNodesJoin(a, bc);
    return abc ? exprMakeOver(code, abc) : nullptr;
}

// Copies size bytes to the start of the node's value, so size must not exceed the room in
// value.raw. The callers pass a double, a Handle or a 16-bit row state. The constant flag set here
// is what the column, index and named-leaf builders do not set themselves.
static ExprNodes literal(uint32_t code, const void *value, size_t size) {
    ExprNodes n = exprMakeOver(code, nullptr);
    if (!n) return nullptr;
    ExprNode *x = exprNodeAt(n, 0);
    memcpy(x->value.raw, value, size);
    x->flags |= exprNodeConstant;
    return n;
}

ExprNodes exprMakeNumber(double x) { return literal(kCodeNumber, &x, sizeof x); }

// The node holds a Handle to a copy of the text, not the characters themselves, so the caller's
// buffer can be reused at once. A length of 0 gives an empty string literal.
ExprNodes exprMakeStringBytes(const void *text, int32_t length) {
    Handle h = nullptr;
    if (PtrToHand(text, &h, length) != noErr || !h) return nullptr;
    ExprNodes n = literal(kCodeText, &h, sizeof h);
    // literal fails only before it has stored the handle, so the handle still belongs to this
    // function and is released exactly once. After success it belongs to the node.
    if (!n) DisposeHandle(h);
    return n;
}

// A Pascal string keeps its length in byte 0: for 3, 'a', 'b', 'c' this passes the address of 'a'
// and length 3. s must not be null.
ExprNodes exprMakeString(ConstStr255Param s) { return exprMakeStringBytes(s + 1, s[0]); }
ExprNodes exprMakeRowStateLiteral(uint16_t state) { return literal(kCodeRowState, &state, sizeof state); }
ExprNodes exprMakeRowState(uint16_t state) { return exprMakeRowStateLiteral(state); }

// What is copied into the payload is the pointer, not the column. Children may be null, and if the
// node cannot be made they are already consumed.
ExprNodes exprMakeColumnRefOver(SmdVar *column, ExprNodes children) {
    ExprNodes n = exprMakeOver(kCodeColumn, children);
    if (n) memcpy(exprNodePayload(exprNodeAt(n, 0)), &column, sizeof column);
    return n;
}

ExprNodes exprMakeColumnRef(SmdVar *column) { return exprMakeColumnRefOver(column, nullptr); }
// Unlike the operators, a null subscript is accepted here and gives the same node as
// exprMakeColumnRef.
ExprNodes exprMakeColumnRefWith(SmdVar *column, ExprNodes subscript) {
    return exprMakeColumnRefOver(column, subscript);
}

// Stores the 16-bit index as given, without checking it against any table. Parameter and variable
// references share this layout and differ only in their code.
ExprNodes exprMakeIndexed(uint32_t code, int16_t index) {
    ExprNodes n = exprMakeOver(code, nullptr);
    if (n) memcpy(exprNodePayload(exprNodeAt(n, 0)), &index, sizeof index);
    return n;
}

ExprNodes exprMakeParmRef(int16_t index) { return exprMakeIndexed(kCodeParm, index); }
ExprNodes exprMakeVarRef(int16_t index) { return exprMakeIndexed(kCodeVar, index); }
ExprNodes exprMakeParm(int16_t index) { return exprMakeParmRef(index); }
ExprNodes exprMakeVar(int16_t index) { return exprMakeVarRef(index); }

// The letter takes a single payload byte, where parameter and variable references store a 16-bit
// index.
ExprNodes exprMakeIndexLetter(uint8_t letter) {
    ExprNodes n = exprMakeOver(kCodeIndex, nullptr);
    if (n) *exprNodePayload(exprNodeAt(n, 0)) = letter;
    return n;
}

ExprNodes exprMakeIndex(uint8_t letter) { return exprMakeIndexLetter(letter); }
// Goes through exprMakeOver and not exprMakeUnary, so that null can mean no subscript. A caller
// that builds a subscript should therefore test it first, since a failed one would look like an
// omitted one.
ExprNodes exprMakeRowStateRef(ExprNodes subscript) { return exprMakeOver(kCodeRow, subscript); }

// Placeholder and missing value are the same node, so a finished tree cannot tell which builder
// made it.
ExprNodes exprNewPlaceholder(void) { return exprMakeOver(kCodeMissing, nullptr); }
ExprNodes exprMakeMissing(void) { return exprNewPlaceholder(); }
ExprNodes exprMakeRowNumber(void) { return exprMakeOver(C("i   "), nullptr); }
ExprNodes exprMakeRowCount(void) { return exprMakeOver(C("n   "), nullptr); }
ExprNodes exprMakePi(void) { return exprMakeOver(kCodePi, nullptr); }
ExprNodes exprMakeE(void) { return exprMakeOver(kCodeE, nullptr); }
ExprNodes exprMakeDeltaStep(void) { return exprMakeOver(kCodeDelta, nullptr); }
ExprNodes exprMakeDelta(void) { return exprMakeDeltaStep(); }
ExprNodes exprMakeSeed(void) { return exprMakeOver(C("seed"), nullptr); }
ExprNodes exprMakeToday(void) { return exprMakeOver(C("tday"), nullptr); }
ExprNodes exprMakeRandomUniform(void) { return exprMakeOver(C("?uni"), nullptr); }
ExprNodes exprMakeRandomExponential(void) { return exprMakeOver(C("?exp"), nullptr); }
ExprNodes exprMakeRandomNormal(void) { return exprMakeOver(C("?nor"), nullptr); }
ExprNodes exprMakeRandomCauchy(void) { return exprMakeOver(C("?cau"), nullptr); }
ExprNodes exprMakeRandomShuffle(void) { return exprMakeOver(C("?shf"), nullptr); }

ExprNodes exprMakeAdd(ExprNodes a, ExprNodes b) { return exprMakeBinary(kCodeAdd, a, b); }
ExprNodes exprMakeSub(ExprNodes a, ExprNodes b) { return exprMakeBinary(kCodeSub, a, b); }
ExprNodes exprMakeMul(ExprNodes a, ExprNodes b) { return exprMakeBinary(kCodeMul, a, b); }
ExprNodes exprMakeMod(ExprNodes a, ExprNodes b) { return exprMakeBinary(C("mod "), a, b); }
ExprNodes exprMakeLog(ExprNodes value, ExprNodes base) { return exprMakeBinary(C("log "), value, base); }
ExprNodes exprMakeDiv(ExprNodes a, ExprNodes b) { return exprMakeBinary(kCodeDiv, a, b); }
ExprNodes exprMakeConcat(ExprNodes a, ExprNodes b) { return exprMakeBinary(C("||  "), a, b); }

// There is no four-argument helper, so find and replacement are joined into one forest and passed
// as the third argument. The root still gets four children: text, start, find, replacement.
ExprNodes exprMakeMung(ExprNodes text, ExprNodes start, ExprNodes find, ExprNodes replacement) {
    if (!text || !start || !find || !replacement) {
        exprNodesDispose(text);
        exprNodesDispose(start);
        exprNodesDispose(find);
        exprNodesDispose(replacement);
        return nullptr;
    }
    ExprNodes tail = exprNodesJoin(find, replacement);
    // The join has consumed find and replacement; text and start are still owned here.
    if (!tail) {
        exprNodesDispose(text);
        exprNodesDispose(start);
        return nullptr;
    }
    return exprMakeTernary(C("mung"), text, start, tail);
}

ExprNodes exprMakeSubs(ExprNodes text, ExprNodes start, ExprNodes length) {
    return exprMakeTernary(C("subs"), text, start, length);
}
// args is one forest already holding all the arguments in order; their number is not checked here.
ExprNodes exprMakeIf(ExprNodes args) { return exprMakeUnary(kCodeIf, args); }
ExprNodes exprMakeMatch(ExprNodes a, ExprNodes b) { return exprMakeBinary(kCodeMatch, a, b); }
ExprNodes exprMakeChoose(ExprNodes a, ExprNodes b) { return exprMakeBinary(kCodeChoose, a, b); }
ExprNodes exprMakeLE(ExprNodes a, ExprNodes b) { return exprMakeBinary(0xB2202020, a, b); }
ExprNodes exprMakeLT(ExprNodes a, ExprNodes b) { return exprMakeBinary(C("<   "), a, b); }
ExprNodes exprMakeEQ(ExprNodes a, ExprNodes b) { return exprMakeBinary(C("=   "), a, b); }
ExprNodes exprMakeNE(ExprNodes a, ExprNodes b) { return exprMakeBinary(0xAD202020, a, b); }
ExprNodes exprMakeGT(ExprNodes a, ExprNodes b) { return exprMakeBinary(C(">   "), a, b); }
ExprNodes exprMakeGE(ExprNodes a, ExprNodes b) { return exprMakeBinary(0xB3202020, a, b); }
ExprNodes exprMakeNot(ExprNodes a) { return exprMakeUnary(C("not "), a); }
ExprNodes exprMakeAnd(ExprNodes a, ExprNodes b) { return exprMakeBinary(C("and "), a, b); }
ExprNodes exprMakeOr(ExprNodes a, ExprNodes b) { return exprMakeBinary(C("or  "), a, b); }
// The four range tests keep the tested value as the middle child, as the code "<x< " reads, with
// the low bound before it and the high bound after it.
ExprNodes exprMakeInLELE(ExprNodes l, ExprNodes x, ExprNodes h) { return exprMakeTernary(0xB278B220, l, x, h); }
ExprNodes exprMakeInLELT(ExprNodes l, ExprNodes x, ExprNodes h) { return exprMakeTernary(0xB2783C20, l, x, h); }
ExprNodes exprMakeInLTLE(ExprNodes l, ExprNodes x, ExprNodes h) { return exprMakeTernary(0x3C78B220, l, x, h); }
ExprNodes exprMakeInLTLT(ExprNodes l, ExprNodes x, ExprNodes h) { return exprMakeTernary(C("<x< "), l, x, h); }
ExprNodes exprMakePow(ExprNodes a, ExprNodes b) { return exprMakeBinary(C("^   "), a, b); }
ExprNodes exprMakeRoot(ExprNodes a, ExprNodes b) { return exprMakeBinary(0xC3202020, a, b); }
ExprNodes exprMakeQuantile(ExprNodes a, ExprNodes b) { return exprMakeBinary(C("%   "), a, b); }

// A null descriptor becomes code 0 instead of an early return, so the three arguments still pass
// down the normal path and are consumed. Otherwise only the descriptor's code is used, and
// exprMakeOver looks it up again.
ExprNodes exprMakeBigOperator(FrmDescriptor *d, ExprNodes a, ExprNodes b, ExprNodes c) {
    return exprMakeTernary(d ? d->code : 0, a, b, c);
}
ExprNodes exprMakeSum(ExprNodes body, ExprNodes lower, ExprNodes upper) {
    return exprMakeBigOperator(frmLookup(kCodeSum), body, lower, upper);
}
ExprNodes exprMakeProduct(ExprNodes body, ExprNodes lower, ExprNodes upper) {
    return exprMakeBigOperator(frmLookup(kCodeProduct), body, lower, upper);
}

// Adds a node and never folds: negating the literal 3 gives a negate node over 3, not a literal
// -3.
ExprNodes exprNegate(ExprNodes a) { return exprMakeUnary(kCodeNegate, a); }
ExprNodes exprMakeNeg(ExprNodes a) { return exprMakeUnary(kCodeNegate, a); }
ExprNodes exprMakeParens(ExprNodes a) { return exprMakeUnary(kCodeParens, a); }
ExprNodes exprMakeMax(ExprNodes args) { return exprMakeUnary(C("max "), args); }
ExprNodes exprMakeMin(ExprNodes args) { return exprMakeUnary(C("min "), args); }
ExprNodes exprMakeFloor(ExprNodes a) { return exprMakeUnary(C("flor"), a); }
ExprNodes exprMakeCeil(ExprNodes a) { return exprMakeUnary(C("ceil"), a); }
ExprNodes exprMakeAbs(ExprNodes a) { return exprMakeUnary(0x7C78207C, a); }
ExprNodes exprMakeSin(ExprNodes a) { return exprMakeUnary(C("sin "), a); }
ExprNodes exprMakeCos(ExprNodes a) { return exprMakeUnary(C("cos "), a); }
ExprNodes exprMakeTan(ExprNodes a) { return exprMakeUnary(C("tan "), a); }
ExprNodes exprMakeLn(ExprNodes a) { return exprMakeUnary(C("ln  "), a); }
ExprNodes exprMakeLn0(ExprNodes a) { return exprMakeUnary(C("ln0 "), a); }
ExprNodes exprMakeAsin(ExprNodes a) { return exprMakeUnary(C("asin"), a); }
ExprNodes exprMakeAcos(ExprNodes a) { return exprMakeUnary(C("acos"), a); }
ExprNodes exprMakeAtan(ExprNodes a) { return exprMakeUnary(C("atan"), a); }
ExprNodes exprMakeSinh(ExprNodes a) { return exprMakeUnary(C("sinh"), a); }
ExprNodes exprMakeCosh(ExprNodes a) { return exprMakeUnary(C("cosh"), a); }
ExprNodes exprMakeTanh(ExprNodes a) { return exprMakeUnary(C("tanh"), a); }
// The inverse hyperbolic codes drop a letter to fit four characters; "asin" is already the
// arcsine, so the two must not be confused.
ExprNodes exprMakeAsinh(ExprNodes a) { return exprMakeUnary(C("asnh"), a); }
ExprNodes exprMakeAcosh(ExprNodes a) { return exprMakeUnary(C("acsh"), a); }
ExprNodes exprMakeAtanh(ExprNodes a) { return exprMakeUnary(C("atnh"), a); }
ExprNodes exprMakeMean(ExprNodes a) { return exprMakeUnary(C("mean"), a); }
ExprNodes exprMakeStd(ExprNodes a) { return exprMakeUnary(C("std "), a); }
// Differs from the row count's code "n   " only in letter case, so case matters in codes. This one
// needs an argument, while the row count is a leaf.
ExprNodes exprMakeCount(ExprNodes a) { return exprMakeUnary(C("N   "), a); }
ExprNodes exprMakeLength(ExprNodes a) { return exprMakeUnary(C("leng"), a); }
ExprNodes exprMakeTrim(ExprNodes a) { return exprMakeUnary(C("trim"), a); }
ExprNodes exprMakeNum(ExprNodes a) { return exprMakeUnary(C("num "), a); }
ExprNodes exprMakeNormalDist(ExprNodes a) { return exprMakeUnary(C("nrmd"), a); }
ExprNodes exprMakeNormalDensity(ExprNodes a) { return exprMakeUnary(C("nrdn"), a); }
ExprNodes exprMakeNormDensity(ExprNodes a) { return exprMakeUnary(C("nrdn"), a); }
ExprNodes exprMakeNormalQuantile(ExprNodes a) { return exprMakeUnary(C("nrmq"), a); }
ExprNodes exprMakeSquash(ExprNodes a) { return exprMakeUnary(C("squa"), a); }
// Takes the states to combine as a single forest.
ExprNodes exprMakeCombineStates(ExprNodes a) { return exprMakeUnary(0xC7C82020, a); }
ExprNodes exprMakeColorState(ExprNodes a) { return exprMakeUnary(C("colr"), a); }
ExprNodes exprMakeMarkerState(ExprNodes a) { return exprMakeUnary(C("mark"), a); }
ExprNodes exprMakeExcludedState(ExprNodes a) { return exprMakeUnary(C("excl"), a); }
ExprNodes exprMakeLabeledState(ExprNodes a) { return exprMakeUnary(C("labl"), a); }
ExprNodes exprMakeHiddenState(ExprNodes a) { return exprMakeUnary(C("hide"), a); }
ExprNodes exprMakeSelectedState(ExprNodes a) { return exprMakeUnary(C("sel "), a); }
// The "Of" builders have codes of their own, close in spelling to those of the "State" builders:
// "clof" against "colr", "excd" against "excl", "hidn" against "hide". Swapping them selects
// another function without any error here.
ExprNodes exprMakeColorOf(ExprNodes a) { return exprMakeUnary(C("clof"), a); }
ExprNodes exprMakeMarkerOf(ExprNodes a) { return exprMakeUnary(C("mkof"), a); }
ExprNodes exprMakeExcludedOf(ExprNodes a) { return exprMakeUnary(C("excd"), a); }
ExprNodes exprMakeLabeledOf(ExprNodes a) { return exprMakeUnary(C("lbld"), a); }
ExprNodes exprMakeHiddenOf(ExprNodes a) { return exprMakeUnary(C("hidn"), a); }
ExprNodes exprMakeSelectedOf(ExprNodes a) { return exprMakeUnary(C("seld"), a); }

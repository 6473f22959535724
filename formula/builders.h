// Node builders: each takes the node arrays of its arguments (consumed),
// joins them into a forest and puts a node of its function on top. A null
// argument, an unknown code or a memory failure gives 0 with every argument
// disposed, so callers may nest builders and test only the result.
#pragma once
#include "formula/nodes.h"
#include "table/smdata.h"

// Any code over a forest of arguments (0: no arguments).
ExprNodes exprMakeOver(uint32_t code, ExprNodes args);
// A null argument counts as a failure, not as a call without arguments; use exprMakeOver where the
// argument is optional.
ExprNodes exprMakeUnary(uint32_t code, ExprNodes a);
// Each array is handed over once, so the same one cannot serve as both a and b: squaring x by
// multiplication needs two separately built arrays.
ExprNodes exprMakeBinary(uint32_t code, ExprNodes a, ExprNodes b);
// An argument may itself be a forest, in which case the root gets more than three children.
ExprNodes exprMakeTernary(uint32_t code, ExprNodes a, ExprNodes b, ExprNodes c);

// Literals and references.
ExprNodes exprMakeNumber(double x);
// Limited to 255 bytes by the Pascal length byte; longer text goes through exprMakeStringBytes.
ExprNodes exprMakeString(ConstStr255Param s);
// The text needs no terminator, since only length decides how much is copied.
ExprNodes exprMakeStringBytes(const void *text, int32_t length);
ExprNodes exprMakeRowStateLiteral(uint16_t state);
ExprNodes exprMakeRowState(uint16_t state);
// The node refers to the column by address, so the pointer must stay valid for as long as the tree
// uses it.
ExprNodes exprMakeColumnRef(SmdVar *column);
ExprNodes exprMakeColumnRefWith(SmdVar *column, ExprNodes subscript);
ExprNodes exprMakeColumnRefOver(SmdVar *column, ExprNodes children);
// Meant for codes whose payload is a 16-bit index; nothing checks that the given code is one of
// them.
ExprNodes exprMakeIndexed(uint32_t code, int16_t index);
ExprNodes exprMakeParmRef(int16_t index);
ExprNodes exprMakeVarRef(int16_t index);
ExprNodes exprMakeParm(int16_t index);
ExprNodes exprMakeVar(int16_t index);
ExprNodes exprMakeIndexLetter(uint8_t letter);
ExprNodes exprMakeIndex(uint8_t letter);
// Null is allowed and means no subscript.
ExprNodes exprMakeRowStateRef(ExprNodes subscript);

// Leaves.
ExprNodes exprNewPlaceholder(void);
ExprNodes exprMakeMissing(void);
ExprNodes exprMakeRowNumber(void);
ExprNodes exprMakeRowCount(void);
ExprNodes exprMakePi(void);
ExprNodes exprMakeE(void);
ExprNodes exprMakeDeltaStep(void);
ExprNodes exprMakeDelta(void);
ExprNodes exprMakeSeed(void);
ExprNodes exprMakeToday(void);

// Operators and control functions.
ExprNodes exprMakeAdd(ExprNodes a, ExprNodes b);
ExprNodes exprMakeSub(ExprNodes a, ExprNodes b);
ExprNodes exprMakeMul(ExprNodes a, ExprNodes b);
ExprNodes exprMakeMod(ExprNodes a, ExprNodes b);
// The value comes first: the logarithm of 8 to base 2 is built from 8, then 2. The base cannot be
// left out, as a null one gives 0.
ExprNodes exprMakeLog(ExprNodes value, ExprNodes base);
ExprNodes exprMakeDiv(ExprNodes a, ExprNodes b);
ExprNodes exprMakeConcat(ExprNodes a, ExprNodes b);
// All four arguments are required; if one is null the other three are disposed.
ExprNodes exprMakeMung(ExprNodes text, ExprNodes start, ExprNodes find, ExprNodes replacement);
ExprNodes exprMakeSubs(ExprNodes text, ExprNodes start, ExprNodes length);
// Join the arguments with exprNodesJoin before the call, in the order they should appear under the
// node.
ExprNodes exprMakeIf(ExprNodes args);
ExprNodes exprMakeMatch(ExprNodes a, ExprNodes b);
ExprNodes exprMakeChoose(ExprNodes a, ExprNodes b);
ExprNodes exprMakeLE(ExprNodes a, ExprNodes b);
ExprNodes exprMakeLT(ExprNodes a, ExprNodes b);
ExprNodes exprMakeEQ(ExprNodes a, ExprNodes b);
ExprNodes exprMakeNE(ExprNodes a, ExprNodes b);
ExprNodes exprMakeGT(ExprNodes a, ExprNodes b);
ExprNodes exprMakeGE(ExprNodes a, ExprNodes b);
ExprNodes exprMakeNot(ExprNodes a);
ExprNodes exprMakeAnd(ExprNodes a, ExprNodes b);
ExprNodes exprMakeOr(ExprNodes a, ExprNodes b);
// Arguments follow the written order of the inequality: for 0 <= x < 10, pass 0, x, 10 to
// exprMakeInLELT.
ExprNodes exprMakeInLELE(ExprNodes low, ExprNodes x, ExprNodes high);
ExprNodes exprMakeInLELT(ExprNodes low, ExprNodes x, ExprNodes high);
ExprNodes exprMakeInLTLE(ExprNodes low, ExprNodes x, ExprNodes high);
ExprNodes exprMakeInLTLT(ExprNodes low, ExprNodes x, ExprNodes high);
ExprNodes exprMakePow(ExprNodes a, ExprNodes b);
ExprNodes exprMakeRoot(ExprNodes a, ExprNodes b);
ExprNodes exprMakeQuantile(ExprNodes a, ExprNodes b);
// The arguments are consumed even when d is null, so the caller must not dispose them after a 0
// result.
ExprNodes exprMakeBigOperator(FrmDescriptor *d, ExprNodes a, ExprNodes b, ExprNodes c);
// The body comes before its bounds, and both bounds are required.
ExprNodes exprMakeSum(ExprNodes body, ExprNodes lower, ExprNodes upper);
ExprNodes exprMakeProduct(ExprNodes body, ExprNodes lower, ExprNodes upper);

// One-argument functions.
ExprNodes exprNegate(ExprNodes a);
// Builds the same node as exprNegate.
ExprNodes exprMakeNeg(ExprNodes a);
ExprNodes exprMakeParens(ExprNodes a);
// One forest holding all the values to compare, not one call per value.
ExprNodes exprMakeMax(ExprNodes args);
ExprNodes exprMakeMin(ExprNodes args);
ExprNodes exprMakeFloor(ExprNodes a);
ExprNodes exprMakeCeil(ExprNodes a);
ExprNodes exprMakeAbs(ExprNodes a);
ExprNodes exprMakeSin(ExprNodes a);
ExprNodes exprMakeCos(ExprNodes a);
ExprNodes exprMakeTan(ExprNodes a);
ExprNodes exprMakeLn(ExprNodes a);
ExprNodes exprMakeLn0(ExprNodes a);
ExprNodes exprMakeAsin(ExprNodes a);
ExprNodes exprMakeAcos(ExprNodes a);
ExprNodes exprMakeAtan(ExprNodes a);
ExprNodes exprMakeSinh(ExprNodes a);
ExprNodes exprMakeCosh(ExprNodes a);
ExprNodes exprMakeTanh(ExprNodes a);
ExprNodes exprMakeAsinh(ExprNodes a);
ExprNodes exprMakeAcosh(ExprNodes a);
ExprNodes exprMakeAtanh(ExprNodes a);
ExprNodes exprMakeMean(ExprNodes a);
ExprNodes exprMakeStd(ExprNodes a);
ExprNodes exprMakeCount(ExprNodes a);
ExprNodes exprMakeLength(ExprNodes a);
ExprNodes exprMakeTrim(ExprNodes a);
ExprNodes exprMakeNum(ExprNodes a);
ExprNodes exprMakeNormalDist(ExprNodes a);
ExprNodes exprMakeNormalDensity(ExprNodes a);
// Same code as exprMakeNormalDensity, so the two are interchangeable.
ExprNodes exprMakeNormDensity(ExprNodes a);
ExprNodes exprMakeNormalQuantile(ExprNodes a);
ExprNodes exprMakeSquash(ExprNodes a);
ExprNodes exprMakeCombineStates(ExprNodes a);
ExprNodes exprMakeColorState(ExprNodes a);
ExprNodes exprMakeMarkerState(ExprNodes a);
ExprNodes exprMakeExcludedState(ExprNodes a);
ExprNodes exprMakeLabeledState(ExprNodes a);
ExprNodes exprMakeHiddenState(ExprNodes a);
ExprNodes exprMakeSelectedState(ExprNodes a);
ExprNodes exprMakeColorOf(ExprNodes a);
ExprNodes exprMakeMarkerOf(ExprNodes a);
ExprNodes exprMakeExcludedOf(ExprNodes a);
ExprNodes exprMakeLabeledOf(ExprNodes a);
ExprNodes exprMakeHiddenOf(ExprNodes a);
ExprNodes exprMakeSelectedOf(ExprNodes a);
// The random builders take no arguments and only make a node; no number is drawn while the tree is
// built.
ExprNodes exprMakeRandomUniform(void);
ExprNodes exprMakeRandomExponential(void);
ExprNodes exprMakeRandomNormal(void);
ExprNodes exprMakeRandomCauchy(void);
ExprNodes exprMakeRandomShuffle(void);

// Builders that fold literals and neutral elements while they build (no
// array stands for 0; each consumes its operands), structural equality, and
// symbolic differentiation with respect to a column or a parameter.
#pragma once
#include "formula/nodes.h"

ExprNodes exprAddSimplified(ExprNodes a, ExprNodes b);
ExprNodes exprSubSimplified(ExprNodes a, ExprNodes b);
ExprNodes exprMulSimplified(ExprNodes a, ExprNodes b);
ExprNodes exprDivSimplified(ExprNodes a, ExprNodes b);
ExprNodes exprNegateSimplified(ExprNodes a);
ExprNodes exprPowSimplified(ExprNodes base, ExprNodes exponent);
ExprNodes exprLnSimplified(ExprNodes a);

Boolean exprNodesEqual(ExprNode *a, ExprNode *b);
Boolean exprArraysEqualOrZero(ExprNodes a, ExprNodes b);
Boolean exprNodesEqualOrZero(ExprNodes a, ExprNodes b);
ExprNodes exprNodesCopyAll(ExprNodes nodes);
Boolean exprIsSingleNode(ExprNodes nodes);
OSErr exprStripParens(ExprNodes nodes);
Boolean exprHasDelta(ExprNodes nodes);
// Copies of the root's first two argument subtrees.
Boolean exprSplitBinary(ExprNodes nodes, ExprNodes *left, ExprNodes *right);
// The subtree at node i replaced by the replacement, at node i's depth.
OSErr exprNodesReplaceAt(ExprNodes *nodes, int32_t i, ExprNodes replacement);

// Variables of differentiation: a column (kind 'col ') or a parameter index ('parm').
ExprNodes exprDerivative(ExprNodes nodes, void *variable, uint32_t kind);
ExprNodes exprDeriveOf(ExprNodes nodes, void *variable, uint32_t kind);
ExprNodes exprDeriveWith(ExprNodes nodes, ExprNodes extra, void *variable, uint32_t kind);
ExprNodes exprDeriveRule(ExprNodes tree, ExprNodes extra, void *variable, uint32_t kind);
// The calculator's Derivative command on the record's selection: 132 (the
// alert) with nothing selected, 1 (a beep) for a node that is no variable.
int32_t exprDeriveBySelection(ExprRecord *rec);
// While a formula is differentiated: each local variable's index and the
// expression that stands for its derivative (cached arrays are owned).
Handle exprDerivCacheNew(void);
OSErr exprDerivCacheAdd(Handle cache, int32_t index, ExprNodes array);
ExprNodes exprDerivCacheLookup(Handle cache, int32_t index);
int32_t exprDerivCacheCount(Handle cache);
void exprDerivCacheDispose(Handle cache);
// The name of the variable holding var's derivative with respect to x.
void exprDerivedVarName(ConstStr255Param var, ConstStr255Param x, Str255 out);

// Subtrees used more than once are computed once into local variables of
// the record: the result is an assignment block, or the array unchanged.
ExprNodes exprExtractCommon(ExprRecord *rec, ExprNodes nodes);
int32_t exprCseIntern(ExprRecord *rec, ExprNodes nodes, Handle table);
ExprNodes exprCseBuild(ExprRecord *rec, Handle table, int32_t base);

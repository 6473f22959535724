// The type check's entry points and the rules shared by argument lists.
#pragma once
#include "formula/nodes.h"

ExprNode *exprTypeCheckNode(ExprNode *node, uint32_t expected);
ExprNode *exprTypeCheckArray(ExprNodes nodes, uint32_t expected);
ExprNode *exprTypeCheckNodes(ExprNodes nodes, uint32_t expected);
uint32_t exprExpectedType(void);
uint32_t exprTypeCheckExpected(void);
void exprSetExpectedType(uint32_t t);
ExprNode *exprCommonTypeCheck(ExprNode *node, uint32_t expected);

// The correctness pass: parentheses nodes where precedence needs them and
// the index letters of nested sums and products.
#pragma once
#include "formula/nodes.h"

int32_t exprCheckCorrectness(ExprNodes *nodes);
int32_t exprAddParentheses(ExprNodes *nodes, int32_t index);
int32_t exprRenumberIndexLetters(ExprNodes *nodes, int32_t index, uint8_t letter);
void exprRenameIndexLetter(ExprNode *start, uint8_t oldLetter, uint8_t newLetter);
ExprNode *exprEnclosingSum(ExprNode *node, int32_t *position);
ExprNode *exprFindIndexOwner(ExprNode *node, uint8_t *letter);
ExprNode *exprEnclosingIndexOwner(ExprNode *indexNode);

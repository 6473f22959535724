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

// Chains of one associative operator: rotations that move an operator node
// along its chain, the index that must stay in place (a node being dragged),
// and the arrow keys' walk across a chain.
void exprSetPinnedIndex(int32_t *index);
Boolean exprIsPinnedIndex(int32_t index);
int32_t exprRotateChain(ExprNodes *nodes, int32_t *indexP, Boolean right);
int32_t exprFlattenChainAt(ExprNodes *nodes, int32_t *indexP);
int32_t calcMoveAcrossChain(ExprNodes *nodes, int32_t selected, int32_t direction);

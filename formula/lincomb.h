// The term stack that folds many terms into a balanced sum, and on it the
// linear combination of columns that fits save as a column's formula.
#pragma once
#include "formula/record.h"

void smeLinAlloc(int32_t n);
void smeLinPush(ExprNodes term);
ExprNodes smeLinSum(void);
int32_t smeLinSetFormula(SmdTable *t, SmdVar *v, int32_t n, SmdVar *const *columns, const double *coefficients);

// Balanced sums: terms pushed on one stack are added in pairs, level by
// level, so the tree's depth grows with the logarithm of the term count.
#include "formula/lincomb.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"

static ExprNodes *gStack;
static int32_t gCount, gCapacity;

void smeLinAlloc(int32_t n) {
    if (gStack || n <= 0) {
        alertBug(PSTR("smeLinAlloc"));
        for (int32_t i = 0; i < gCount; i++) exprNodesDispose(gStack[i]);
        if (gStack) MEMFree(&gStack);
        gStack = nullptr;
        gCount = gCapacity = 0;
        if (n <= 0) return;
    }
    gStack = (ExprNodes *)MEMNewClear((int32_t)sizeof(ExprNodes) * n, PSTR("eStack"));
    gCount = 0;
    gCapacity = gStack ? n : 0;
}

void smeLinPush(ExprNodes term) {
    if (gStack && gCount < gCapacity) gStack[gCount++] = term;
    else exprNodesDispose(term);  // not taken
}

ExprNodes smeLinSum(void) {
    if (!gStack) return nullptr;
    int32_t k = gCount;
    while (k > 1) {
        int32_t out = 0;
        for (int32_t i = 0; i < k; i += 2)
            gStack[out++] = i + 1 < k ? exprMakeAdd(gStack[i], gStack[i + 1]) : gStack[i];
        k = out;
    }
    ExprNodes sum = gCount ? gStack[0] : nullptr;
    MEMFree(&gStack);
    gStack = nullptr;
    gCount = gCapacity = 0;
    return sum;
}

int32_t smeLinSetFormula(SmdTable *t, SmdVar *v, int32_t n, SmdVar *const *columns, const double *coefficients) {
    ExprRecord *rec = exprNew(t, v);
    if (!rec) return -108;
    smeLinAlloc(n);
    for (int32_t i = 0; i < n; i++) {
        double c = coefficients[i];
        if (!(c < 0 || c > 0)) continue;
        ExprNodes term = !columns[i] ? exprMakeNumber(c)
                         : c == 1    ? exprMakeColumnRef(columns[i])
                                     : exprMakeMul(exprMakeNumber(c), exprMakeColumnRef(columns[i]));
        smeLinPush(term);
    }
    ExprNodes sum = smeLinSum();
    if (!sum) sum = exprMakeNumber(0);
    exprSetColumnFormula(rec, sum);
    return 0;
}

// Evaluates a formula column of 1,000,000 rows over two other columns,
// if(a > b, a * 2 + b, nrmd(a - b)), after a whole input column changes and
// after one input cell changes, beside a hand-written loop computing the
// same values in the same run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "formula/services.h"
#include "foundation/memblock.h"
#include "numeric/normal.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// A change to a column only takes effect on the formula once the evaluation queue is drained, so
// each timing covers the change notice and the drain together. The loop's results are kept and
// later compared with the formula column row by row, and any difference makes the exit status 1.
static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static SmdVar *column(SmdTable *t, const char *name) {
    Str255 s;
    s[0] = (unsigned char)snprintf((char *)s + 1, 254, "%s", name);
    SmdVar *v = smdVarNew(t, s, 0, smdNumeric, -1, 0);
    smdAddVar(t, v, -1);
    return v;
}

// Evaluates until the queue is empty, so work queued during an evaluation is finished too.
static void drain() {
    while (exprQueueHead()) exprEvalQueued(0, 0);
}

int main() {
    const int32_t rows = 1000000;
    MEMInit();
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    SmdVar *a = column(t, "a"), *b = column(t, "b"), *y = column(t, "y");
    for (int32_t r = 0; r < rows; r++) {
        // The cycles of 1000 and 777 rows share no factor, so pairs repeat only after 777,000 rows
        // and both branches of the formula are taken.
        double x = (r % 1000) / 250.0, z = (r % 777) / 200.0;
        smdVarSetValue(t, a, r, &x);
        smdVarSetValue(t, b, r, &z);
    }
    ExprRecord *rec = exprNew(t, y);
    ExprNodes f = exprMakeIf(exprNodesJoin(
        exprNodesJoin(exprMakeGT(exprMakeColumnRef(a), exprMakeColumnRef(b)),
                      exprMakeAdd(exprMakeMul(exprMakeColumnRef(a), exprMakeNumber(2)), exprMakeColumnRef(b))),
        exprMakeNormalDist(exprMakeSub(exprMakeColumnRef(a), exprMakeColumnRef(b)))));
    exprSetColumnFormula(rec, f);
    // Setting the formula queues its first evaluation; finishing it here keeps it out of the first
    // timing.
    drain();

    double t0 = now();
    smdVarChanged(t, a, 0, rows);
    drain();
    double whole = now() - t0;

    std::vector<double> out((size_t)rows);
    t0 = now();
    for (int32_t r = 0; r < rows; r++) {
        double x, z;
        smdVarValue(t, a, r, &x);
        smdVarValue(t, b, r, &z);
        out[(size_t)r] = x > z ? x * 2 + z : probNormal(x - z);
    }
    double loop = now() - t0;

    double x = 3.5;
    // Row 12345 held a = 1.38 against b = 3.45, so it used the normal branch. The new 3.5 exceeds
    // b and switches it to 3.5 * 2 + 3.45 = 10.45.
    smdVarSetValue(t, a, 12345, &x);
    t0 = now();
    smdVarChanged(t, a, 12345, 12346);
    drain();
    double one = now() - t0;

    size_t differ = 0;
    for (int32_t r = 0; r < rows; r++) {
        double v;
        smdVarValue(t, y, r, &v);
        // The changed row is left out because out still holds its earlier value. The others must
        // match exactly, with no tolerance.
        if (r != 12345 && v != out[(size_t)r]) differ++;
    }
    printf("whole column   %8.3f s  %6.2fx hand-written loop (%.3f s; goal: within 3x)\n", whole, whole / loop, loop);
    printf("one cell       %8.6f s\n", one);
    printf("rows differing from the loop: %zu\n", differ);
    exprDispose(rec);
    smdDispose(t);
    return differ != 0;
}

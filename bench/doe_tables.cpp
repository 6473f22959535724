// A randomised full factorial of 1,000,000 runs (six factors of ten levels,
// every factor randomised completely) beside a plain loop that makes the
// same table: the same columns, a shuffled row for every run, the same
// cells written through the table's cell calls. Goal: within 1.5 times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "display/services.h"
#include "doe/families.h"
#include "doe/designs.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/prefs.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Both sides start from the same six lists of ten values. The engine takes them as text in its
// factor record, while the plain side takes the numbers and counts through the combinations
// itself, sending each to a shuffled row. Adjacent clock readings bound the two calls, so each
// time includes building a table as well as filling it.
static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Needs at most ten levels, the width of the value rows, and at most eleven factors, since the
// pattern buffer holds a length byte and one character per factor.
static void plain(int32_t f, int32_t levels, const double (*values)[10]) {
    int32_t runs = 1;
    for (int32_t i = 0; i < f; i++) runs *= levels;
    std::vector<int32_t> row(runs);
    for (int32_t k = 0; k < runs; k++) row[k] = k;
    // The fixed seed gives the same row order on every run of the program, so timings stay
    // comparable.
    std::mt19937 rng(7);
    std::shuffle(row.begin(), row.end(), rng);
    SmdTable *t = smdNew(f + 2, runs);
    SmdVar *pat = smdVarNew(t, PSTR("Pattern"), f + 1, smdCharacter, 2, 0);
    smdAddVar(t, pat, -1);
    std::vector<SmdVar *> cols;
    for (int32_t i = 0; i < f; i++) {
        Str255 n = {1, (unsigned char)('A' + i)};
        cols.push_back(smdVarNew(t, n, 8, smdNumeric, 0, 0));
        smdAddVar(t, cols.back(), -1);
    }
    SmdVar *y = smdVarNew(t, PSTR("Y"), 8, smdNumeric, 0, 0);
    smdAddVar(t, y, -1);
    smdAppendRows(t, runs);
    unsigned char pattern[12];
    pattern[0] = (unsigned char)f;
    for (int32_t k = 0; k < runs; k++) {
        int32_t v = k;
        // Reads k as a number in base levels, last factor fastest. Run 123456 gives digits 1 to 6,
        // so the cells are 11, 22, 33, 44, 55, 66 and the pattern is 234567.
        for (int32_t i = f - 1; i >= 0; i--, v /= levels) {
            smdVarSetValue(t, cols[i], row[k], &values[i][v % levels]);
            pattern[i + 1] = (unsigned char)('1' + v % levels);
        }
        smdVarSetCellFromText(t, pat, pattern, row[k]);
    }
    smdDispose(t);
}

int main() {
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    dspInitClasses();
    const int32_t f = 6, levels = 10;
    double values[6][10];
    DoeFullRecord r{};
    for (int32_t i = 0; i < f; i++) {
        DoeFullFactor &p = r.pages[i];
        p.name[0] = 1, p.name[1] = (unsigned char)('A' + i);
        p.kind = 1, p.randomisation = 3;
        for (int32_t j = 0; j < levels; j++) {
            // Factor i gets 10(i + 1) to 10(i + 1) + 9, all whole numbers, so the cast to an
            // integer for the text loses nothing.
            values[i][j] = 10.0 * (i + 1) + j;
            p.levels[j][0] = 0;
            pstrAppendLong(p.levels[j], (int32_t)values[i][j]);
        }
    }
    double t0 = now();
    int32_t result = doeFullFactorial(&r);
    double t1 = now();
    plain(f, levels, values);
    double t2 = now();
    std::printf("full factorial 10^6 runs, randomised: %.3f s (result %d)\n", t1 - t0, (int)result);
    std::printf("plain loop writing the same cells:    %.3f s\n", t2 - t1);
    std::printf("ratio %.2f (goal 1.5 or less)\n", (t1 - t0) / (t2 - t1));
    return 0;
}

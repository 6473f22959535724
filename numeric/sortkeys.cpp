// LSD radix sort of (key, position) records: 11-bit digits, every digit's
// counts from one pass, and passes where all records share a digit skipped.
// A stable pass over a stable start keeps ties in their input order.
#include "numeric/sortkeys.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/pstring.h"

struct KeyRec {
    uint64_t key;
    int32_t row;
    int32_t negZero;
};

static const int kDigitBits = 11, kDigits = 6, kBuckets = 1 << kDigitBits;

// Unsigned order of the result is the numeric order of the doubles.
static inline uint64_t orderedBits(double x) {
    if (x == 0) x = 0;  // -0.0 ties with +0.0
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return (b >> 63) ? ~b : b | 0x8000000000000000ull;
}

static inline double fromOrdered(uint64_t k, int32_t negZero) {
    uint64_t b = (k >> 63) ? k & 0x7FFFFFFFFFFFFFFFull : ~k;
    if (negZero) b = 0x8000000000000000ull;
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

bool sortRowsByDouble(const double *keys, const int32_t *rows, int32_t n, int32_t *sorted, double *sortedKeys) {
    if (n <= 0) return true;
    int64_t bytes = int64_t(n) * int64_t(sizeof(KeyRec));
    if (bytes > INT32_MAX) return false;
    KeyRec *a = (KeyRec *)MEMNew(int32_t(bytes), PSTR("sortKeys"));
    KeyRec *b = a ? (KeyRec *)MEMNew(int32_t(bytes), PSTR("sortKeys2")) : nullptr;
    int32_t *counts = b ? (int32_t *)MEMNewClear(kDigits * kBuckets * 4, PSTR("sortCounts")) : nullptr;
    if (!counts) {
        MEMFree(&a);
        MEMFree(&b);
        return false;
    }
    for (int32_t i = 0; i < n; i++) {
        double x = keys[rows[i]];
        uint64_t k = orderedBits(x);
        a[i] = {k, rows[i], x == 0 && std::signbit(x) ? 1 : 0};
        for (int d = 0; d < kDigits; d++) counts[d * kBuckets + ((k >> (d * kDigitBits)) & (kBuckets - 1))]++;
    }
    for (int d = 0; d < kDigits; d++) {
        int32_t *c = counts + d * kBuckets;
        int shift = d * kDigitBits;
        if (c[(a[0].key >> shift) & (kBuckets - 1)] == n) continue;
        int32_t sum = 0;
        for (int j = 0; j < kBuckets; j++) {
            int32_t t = c[j];
            c[j] = sum;
            sum += t;
        }
        for (int32_t i = 0; i < n; i++) b[c[(a[i].key >> shift) & (kBuckets - 1)]++] = a[i];
        KeyRec *t = a;
        a = b;
        b = t;
    }
    for (int32_t i = 0; i < n; i++) sorted[i] = a[i].row;
    if (sortedKeys)
        for (int32_t i = 0; i < n; i++) sortedKeys[i] = fromOrdered(a[i].key, a[i].negZero);
    MEMFree(&a);
    MEMFree(&b);
    MEMFree(&counts);
    return true;
}

int32_t sortDoubleGroups(const double *keys, int32_t *order, int32_t *plink, int32_t n) {
    if (n < 1) return 0;
    int32_t *sorted = (int32_t *)MEMNewCount(n, 4, PSTR("sortRows"));
    if (!sorted) return -1;
    if (order[0] == -1)
        for (int32_t i = 0; i < n; i++) order[i] = i;
    if (!sortRowsByDouble(keys, order, n, sorted, nullptr)) {
        MEMFree(&sorted);
        return -1;
    }
    int32_t G = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t r = sorted[i];
        bool tie = i > 0 && keys[sorted[i - 1]] == keys[r];
        plink[r] = -1;
        if (tie) plink[sorted[i - 1]] = r;
        else order[G++] = r;
    }
    MEMFree(&sorted);
    return G;
}

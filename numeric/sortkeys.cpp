// LSD radix sort of (key, position) records: 11-bit digits, every digit's
// counts from one pass, and passes where all records share a digit skipped.
// A stable pass over a stable start keeps ties in their input order.
// The in-place sort cuts the keys' span into buckets, moves the pairs into
// them and goes on within each; equal keys are cut by row, and small
// buckets finished by insertion.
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

// ---- the in-place sort

static const int kMaxBuckets = 1024, kSmall = 16, kValueDepth = 6;

static inline bool pairBefore(double a, int32_t ra, double b, int32_t rb) { return a < b || (a == b && ra < rb); }

static void insertionSort(double *keys, int32_t *rows, int32_t n) {
    for (int32_t i = 1; i < n; i++) {
        double k = keys[i];
        int32_t r = rows[i], j = i;
        for (; j > 0 && pairBefore(k, r, keys[j - 1], rows[j - 1]); j--) keys[j] = keys[j - 1], rows[j] = rows[j - 1];
        keys[j] = k, rows[j] = r;
    }
}

static int bucketsFor(int32_t n) { return n / 4 > kMaxBuckets ? kMaxBuckets : n / 4; }

// Moves each pair into its bucket (bucketOf, monotone in the pair's order;
// count its sizes); start[0..B] gets the buckets' bounds. Each sweep puts
// every misplaced pair of the unfinished buckets straight where it belongs,
// independent swaps rather than one chain of them, so that the memory
// reads overlap.
template <class BucketOf>
static void permute(double *keys, int32_t *rows, int B, const int32_t *count, int32_t *start, BucketOf bucketOf) {
    int32_t head[kMaxBuckets], at = 0;
    uint16_t open[kMaxBuckets];
    int nOpen = 0;
    for (int d = 0; d < B; d++) {
        head[d] = start[d] = at;
        at += count[d];
        if (count[d]) open[nOpen++] = uint16_t(d);
    }
    start[B] = at;
    while (nOpen > 1) {
        int still = 0;
        for (int q = 0; q < nOpen; q++) {
            int d = open[q];
            for (int32_t i = head[d], end = start[d + 1]; i < end; i++) {
                double k = keys[i];
                int32_t r = rows[i], to = head[bucketOf(k, r)]++;
                keys[i] = keys[to], rows[i] = rows[to];
                keys[to] = k, rows[to] = r;
            }
            if (head[d] < start[d + 1]) open[still++] = uint16_t(d);
        }
        nOpen = still;
    }
}

// Equal keys: by row, the rows' span cut into buckets.
static void byRows(double *keys, int32_t *rows, int32_t n) {
    if (n <= kSmall) return insertionSort(keys, rows, n);
    int32_t lo = rows[0], hi = rows[0];
    for (int32_t i = 1; i < n; i++) lo = rows[i] < lo ? rows[i] : lo, hi = rows[i] > hi ? rows[i] : hi;
    int B = bucketsFor(n);
    int64_t span = int64_t(hi) - lo + 1;
    auto bucketOf = [lo, span, B](double, int32_t r) { return int((int64_t(r) - lo) * B / span); };
    int32_t count[kMaxBuckets], start[kMaxBuckets + 1];
    std::memset(count, 0, sizeof(int32_t) * size_t(B));
    for (int32_t i = 0; i < n; i++) count[bucketOf(0, rows[i])]++;
    permute(keys, rows, B, count, start, bucketOf);
    for (int d = 0; d < B; d++)
        if (count[d] > 1) byRows(keys + start[d], rows + start[d], count[d]);
}

// Keys whose span no double can scale (infinities, denormal spans) or that
// cluster too unevenly: a byte of the key's ordered bits a level.
static void byBits(double *keys, int32_t *rows, int32_t n, int level) {
    if (n <= kSmall) return insertionSort(keys, rows, n);
    int32_t count[256], start[257];
    for (; level < 8; level++) {
        int shift = 56 - 8 * level;
        auto bucketOf = [shift](double k, int32_t) { return int(orderedBits(k) >> shift) & 0xFF; };
        std::memset(count, 0, sizeof count);
        for (int32_t i = 0; i < n; i++) count[bucketOf(keys[i], 0)]++;
        if (count[bucketOf(keys[0], 0)] == n) continue;
        permute(keys, rows, 256, count, start, bucketOf);
        for (int d = 0; d < 256; d++)
            if (count[d] > 1) byBits(keys + start[d], rows + start[d], count[d], level + 1);
        return;
    }
    byRows(keys, rows, n);
}

// The keys' span cut into equal buckets: a pass or two for the values a
// column holds, where the bytes of a double split them poorly (a column of
// 0 to 10 has four exponents).
static void byValue(double *keys, int32_t *rows, int32_t n, int depth) {
    if (n <= kSmall) return insertionSort(keys, rows, n);
    double lo = keys[0], hi = keys[0];
    for (int32_t i = 1; i < n; i++) lo = keys[i] < lo ? keys[i] : lo, hi = keys[i] > hi ? keys[i] : hi;
    if (lo == hi) return byRows(keys, rows, n);
    int B = bucketsFor(n);
    double scale = B / (hi - lo);
    if (!(scale > 0 && scale < HUGE_VAL) || depth > kValueDepth) return byBits(keys, rows, n, 0);
    // x - lo and the product are monotone in x, so the buckets keep the order.
    auto bucketOf = [lo, scale, B](double k, int32_t) {
        int b = int((k - lo) * scale);
        return b < B ? b : B - 1;
    };
    int32_t count[kMaxBuckets], start[kMaxBuckets + 1];
    std::memset(count, 0, sizeof(int32_t) * size_t(B));
    for (int32_t i = 0; i < n; i++) count[bucketOf(keys[i], 0)]++;
    permute(keys, rows, B, count, start, bucketOf);
    for (int d = 0; d < B; d++)
        if (count[d] > 1) byValue(keys + start[d], rows + start[d], count[d], depth + 1);
}

void sortDoublesWithRows(double *keys, int32_t *rows, int32_t n) {
    if (n > 1) byValue(keys, rows, n, 0);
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

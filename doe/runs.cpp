// Run orders and the runs of the Plackett-Burman and one-at-a-time designs.
#include "doe/runs.h"

#include "kit/quickdraw.h"

// |Random()| mod k, the Toolbox draw; beyond 32768 entries a single 16-bit
// draw would never move a run to the later rows, so two draws are joined.
static int32_t doeDraw(int32_t k) {
    if (k <= 32768) {
        // The draw is widened before its sign is changed, because -32768 has no positive
        // counterpart in 16 bits.
        int32_t r = Random();
        return (r < 0 ? -r : r) % k;
    }
    // Unsigned arithmetic keeps the joined value from going negative, which would give a negative
    // remainder.
    uint32_t hi = (uint16_t)Random(), lo = (uint16_t)Random();
    return (int32_t)(((hi << 16) | lo) % (uint32_t)k);
}

// A negative count first fills the array with 0, 1, 2 and so on; a positive one shuffles what is
// already there.
void doeRandomOrder(int32_t *a, int32_t count) {
    int32_t m = count < 0 ? -count : count;
    if (count < 0)
        for (int32_t i = 0; i < m; i++) a[i] = i;
    for (int32_t i = 0; i < m; i++) {
        // Step i picks from the m - i entries not yet settled, itself included, so the draw's
        // range never falls to 0.
        int32_t j = doeDraw(m - i), t = a[i];
        a[i] = a[i + j];
        a[i + j] = t;
    }
}

// Whole blocks trade places and the order within each is kept. With size 4, b = 1 and j = 2,
// entries 4..7 swap with 12..15.
void doeShuffleBlocks(int32_t *a, int32_t blocks, int32_t size) {
    for (int32_t b = 0; b < blocks; b++) {
        int32_t j = doeDraw(blocks - b);
        for (int32_t e = 0; e < size; e++) {
            int32_t t = a[b * size + e];
            a[b * size + e] = a[(b + j) * size + e];
            a[(b + j) * size + e] = t;
        }
    }
}

// For p = 3, entry 1 (001) holds 4 (100) and entry 6 (110) holds 3 (011).
void doeStandardOrder(int32_t *perm, int32_t p) {
    for (int32_t i = 0; i < (1 << p); i++) {
        int32_t x = 0;
        for (int32_t bit = 0; bit < p; bit++)
            if (i >> bit & 1) x |= 1 << (p - 1 - bit);
        perm[i] = x;
    }
}

// Other resolutions add the foldover, which doubles the runs: 24 runs at resolution 4 need a
// matrix of order 12.
int32_t doePBOrder(int32_t runs, int32_t resolution) { return resolution == 3 ? runs : runs / 2; }

int32_t doePBLevel(const int32_t *H, int32_t h, int32_t r, int32_t j) {
    // Column 0 of H is passed over, so the matrix supplies h - 1 factors. One more factor gets a
    // constant level in each half, 1 and then -1.
    int32_t q = j + 1;
    if (r < h) return q < h ? -H[r * h + q] : 1;
    return q < h ? H[(r - h) * h + q] : -1;  // the foldover: every sign changed
}

void doeOneAtATimeRun(int32_t k, int32_t r, char *pattern, double *first, double *second, int32_t *sign) {
    // For k = 3 the coefficients are 1/8 and, for the moved factor, -3/8. Run 2 has pattern -+-,
    // second 1/8, -3/8, 1/8 and first with the signs reversed.
    double d = 2.0 * k + 2, a = 1 / d, b = -k / d;
    int32_t moved = -1;
    char base = '-', other = '+';
    *sign = -1;
    if (r >= 1 && r <= k) {
        moved = r - 1;
    } else if (r >= k + 1 && r <= 2 * k) {
        moved = r - k - 1, base = '+', other = '-', *sign = 1;
    } else if (r == 2 * k + 1) {
        base = '+', *sign = 1;
    }
    for (int32_t j = 0; j < k; j++) {
        pattern[j] = j == moved ? other : base;
        double v = j == moved ? b : a;
        second[j] = v;
        first[j] = *sign * v;
    }
    // The closing zero means pattern needs room for k + 1 characters.
    pattern[k] = 0;
}

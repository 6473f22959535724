// Hadamard matrices (Sylvester, Paley I and II, doubling) for the
// Plackett-Burman designs, and the small balanced incomplete block designs
// of the Box-Behnken designs.
#include "doe/zarith.h"

// Picks a construction for order n and builds the matrix in place inside one n by n array. The
// kind returned here steers zhadamard: 1 doubles up from a single entry, 2 and 3 use the quadratic
// character from zqchar, 4 doubles a matrix of kind 2, 999 covers orders 1 and 2, and 0 means
// refusal. For example 12 is kind 2, 28 is kind 3 and 40 is kind 4. The block designs are separate
// and come from short lists or cyclic shifts.
int32_t zhadkind(int32_t n) {
    if (n < 1) return 0;
    if (n == 1 || n == 2) return 999;
    if (n % 4) return 0;
    if (zilog(n, 2) > 0) return 1;
    if (zisprime(n - 1)) return 2;
    int32_t h = n / 2;
    if (zisprime(h - 1) && h % 4 == 2) return 3;
    if (zhadkind(h) == 2) return 4;
    return 0;
}

// Marks nonzero squares modulo the prime p with 1 and the other nonzero residues with -1: p = 5
// gives {0, 1, -1, -1, 1}.
int32_t *zqchar(ZPool *pool, int32_t p) {
    int32_t *chi = (int32_t *)zpoolalloc(pool, p * 4);
    if (!chi) return nullptr;
    chi[0] = 0;
    for (int32_t x = 1; x < p; x++) chi[x] = -1;
    for (int32_t x = 1; x < p; x++) chi[(int32_t)((int64_t)x * x % p)] = 1;
    return chi;
}

// Grows the s by s corner of M into r * s rows and columns, each entry becoming an r by r block
// scaled by F. The stride is the row width of the full matrix.
void zkron(int32_t *M, int32_t s, const int32_t *F, int32_t r, int32_t stride) {
    int32_t S = r * s;
    // Descending, so every source entry is read before it is overwritten.
    for (int32_t i = S - 1; i >= 0; i--)
        for (int32_t j = S - 1; j >= 0; j--) M[i * stride + j] = M[(i / r) * stride + j / r];
    for (int32_t i = 0; i < S; i++)
        for (int32_t j = 0; j < S; j++) M[i * stride + j] *= F[(i % r) * r + j % r];
}

static const int32_t zCore[4] = {1, 1, 1, -1};

int32_t *zhadamard(ZPool *pool, int32_t n) {
    int32_t kind = zhadkind(n);
    if (!kind || n > 4096) return nullptr;
    int32_t *M = (int32_t *)zpoolalloc(pool, n * n * 4);
    if (!M) return nullptr;
    if (kind == 999) {
        for (int32_t i = 0; i < n * n; i++) M[i] = zCore[i];
    } else if (kind == 1) {
        M[0] = 1;
        for (int32_t s = 1; s < n; s *= 2) zkron(M, s, zCore, 2, n);
    } else if (kind == 2) {
        int32_t p = n - 1, *chi = zqchar(pool, p);
        if (!chi) return nullptr;
        M[0] = 1;
        for (int32_t j = 1; j <= p; j++) M[j] = -1;
        for (int32_t i = 1; i <= p; i++) {
            M[i * n] = 1;
            for (int32_t j = 1; j <= p; j++) M[i * n + j] = chi[zmod(i - j, p)];
            // The character is 0 on the diagonal, so 1 is put there to leave only 1 and -1 in the
            // matrix.
            M[i * n + i] = 1;
        }
        zpoolfree(pool, chi);
    } else if (kind == 3) {
        int32_t h = n / 2, p = h - 1, *chi = zqchar(pool, p);
        if (!chi) return nullptr;
        M[0] = 0;
        for (int32_t j = 1; j <= p; j++) M[j] = 1, M[j * n] = 1;
        for (int32_t i = 1; i <= p; i++)
            for (int32_t j = 1; j <= p; j++) M[i * n + j] = chi[zmod(i - j, p)];
        zkron(M, h, zCore, 2, n);
        for (int32_t i = 0; i < h; i++) {
            // The diagonal entries were 0 and so are their 2 by 2 blocks; each is filled with 1,
            // -1, -1, -1.
            M[2 * i * n + 2 * i] += 1;
            M[2 * i * n + 2 * i + 1] -= 1;
            M[(2 * i + 1) * n + 2 * i] -= 1;
            M[(2 * i + 1) * n + 2 * i + 1] -= 1;
        }
        // Flipping row 1 and column 1 makes the first row and column all 1 and keeps the rows
        // orthogonal.
        for (int32_t j = 0; j < n; j++) M[n + j] = -M[n + j];
        for (int32_t i = 0; i < n; i++) M[i * n + 1] = -M[i * n + 1];
        zpoolfree(pool, chi);
    } else {
        int32_t h = n / 2, *H = zhadamard(pool, h);
        if (!H) return nullptr;
        for (int32_t i = 0; i < h; i++)
            for (int32_t j = 0; j < h; j++) M[i * n + j] = H[i * h + j];
        zkron(M, h, zCore, 2, n);
        zpoolfree(pool, H);
    }
    return M;
}

// Each row is the previous one plus step, modulo v: {0, 1} with v = 3 gives {1, 2}, then {2, 0}. A
// null initial starts from 0, 1, 2 and so on.
void zcyclic(int32_t *out, int32_t rows, int32_t size, int32_t v, const int32_t *initial, int32_t step) {
    for (int32_t j = 0; j < size; j++) out[j] = initial ? initial[j] : j;
    for (int32_t i = 1; i < rows; i++)
        for (int32_t j = 0; j < size; j++) out[i * size + j] = (out[(i - 1) * size + j] + step) % v;
}

int32_t zbibd(int32_t blocks, int32_t size, int32_t factors, int32_t *out) {
    static const int32_t four[] = {0, 1, 2, 3, 0, 3, 1, 2, 0, 2, 1, 3};
    static const int32_t five[] = {0, 1, 2, 3, 1, 4, 0, 2, 3, 4, 0, 3, 1, 2, 2, 4, 0, 4, 1, 3};
    static const int32_t pair[] = {0, 1}, triple[] = {0, 1, 3};
    static const int32_t need[5][2] = {{3, 2}, {6, 2}, {10, 2}, {6, 3}, {7, 3}};
    if (factors < 3 || factors > 7) return 0;
    // Only the listed block count and size are accepted for each factor count; otherwise out stays
    // untouched. It must hold blocks * size entries, 21 for 7 factors.
    if (need[factors - 3][0] != blocks || need[factors - 3][1] != size) return 0;
    switch (factors) {
        case 3: zcyclic(out, 3, 2, 3, pair, 1); break;
        case 4: for (int32_t i = 0; i < 12; i++) out[i] = four[i]; break;
        case 5: for (int32_t i = 0; i < 20; i++) out[i] = five[i]; break;
        default: zcyclic(out, blocks, 3, factors, triple, 1); break;
    }
    return 0;
}

// Stand-in for the numeric library's binary searches. The numeric library
// replaces this module.
#include "table/smdbase.h"

// Binary searches over ascending arrays of bytes, doubles or Pascal strings, each returning the
// match's index or -(insertion point + 1), which is negative even for insertion at 0. Looking for
// 5 in {2, 4, 7} ends with lo = 2 and gives -3.
int32_t sortSearchByte(uint8_t value, const uint8_t *a, int32_t n) {
    int32_t lo = 0, hi = n - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (a[mid] == value) return mid;
        if (a[mid] < value) lo = mid + 1;
        else hi = mid - 1;
    }
    return -(lo + 1);
}

int32_t sortSearchDouble(double value, const double *a, int32_t n) {
    int32_t lo = 0, hi = n - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (a[mid] == value) return mid;
        if (a[mid] < value) lo = mid + 1;
        else hi = mid - 1;
    }
    return -(lo + 1);
}

int32_t sortSearchPstr(ConstStr255Param s, const void *entries, int32_t n, int32_t width) {
    int32_t lo = 0, hi = n - 1;
    const uint8_t *base = (const uint8_t *)entries;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        const uint8_t *e = base + (size_t)mid * width;
        Str255 entry;
        // The length byte is clamped to the entry's own width: a 4-byte entry yields at most 3
        // characters, without reading into its neighbour.
        int32_t len = e[0] < width ? e[0] : width - 1;
        entry[0] = (uint8_t)len;
        blkCopy(entry + 1, e + 1, len);
        int32_t c = pstrCompare(entry, s);
        if (c == 0) return mid;
        if (c < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return -(lo + 1);
}

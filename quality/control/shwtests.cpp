// Special-cause run tests over a chart's plotted statistic.
#include <cstring>

#include "foundation/numtext.h"
#include "quality/control/shwcalc.h"

// Turns a chart's centre, limits and sigma into seven lines and marks the cells of a statistic
// where a run test fires. The caller fills the lines with shwZoneLines, in the order shwRunTestsOn
// unpacks them, and passes a statistic stored once every stride doubles. shwRunTestsOn walks the
// cells in order and keeps signed run lengths, most of them with the sign giving the side or
// direction; stepTest3 and stepTest4 advance two of these, and shwTestKofN looks back from a
// single cell. Only a mask of 255 adds the four tests that need the zone lines.
void shwZoneLines(double c, double lcl, double ucl, double sigma, double *lines) {
    lines[0] = c;
    lines[1] = lcl;
    lines[2] = ucl;
    // Zone lines stay within the limits: with c 1, sigma 1 and lcl 0 the lower two-sigma line
    // would be -1 and is held at 0.
    lines[3] = c + sigma < ucl ? c + sigma : ucl;
    lines[4] = c - sigma > lcl ? c - sigma : lcl;
    lines[5] = c + 2 * sigma < ucl ? c + 2 * sigma : ucl;
    lines[6] = c - 2 * sigma > lcl ? c - 2 * sigma : lcl;
}

// Counts net of sides over cell and the n - 1 cells before it, so with lines at 2 and -2 the
// values 2.5 and -2.5 cancel. The caller must make sure those n cells exist; missing ones add
// nothing.
int32_t shwTestKofN(const double *cell, int32_t stride, int32_t k, int32_t n, double upper, double lower) {
    int32_t count = 0;
    for (int32_t j = 0; j < n; j++) {
        double v = *(cell - (ptrdiff_t)j * stride);
        if (numIsMissing(v)) continue;
        if (v > upper) count++;
        else if (v < lower) count--;
        if (count >= k || count <= -k) return 1;
    }
    return 0;
}

// s3 counts points, not steps: a first value or a tie is 1, rises then give 2, 3 and so on, falls
// -2, -3. Test 3 fires at six points.
static void stepTest3(int32_t &s3, double v, double p) {
    if (s3 == 0 || v == p) s3 = 1;
    else if (v > p) s3 = s3 < 1 ? 2 : s3 + 1;
    else s3 = s3 > -1 ? -2 : s3 - 1;
}

// The size grows only while directions alternate: after -3 a rise gives 4 and the next fall -5,
// while a second rise drops back to 2.
static void stepTest4(int32_t &s4, double v, double p) {
    if (v == p) s4 = 0;
    else if (v > p) s4 = s4 < 0 ? 1 - s4 : 2;
    else  // also a missing p
        s4 = s4 > 0 ? -1 - s4 : -2;
}

uint32_t shwRunTestsOn(const double *stats, int32_t stride, int32_t index, int32_t cells, uint32_t mask,
                       const double *lines, int32_t from, int32_t to, uint16_t *flags, int32_t *first) {
    uint32_t fired = 0;
    for (int32_t i = 0; i < from && i < cells; i++) fired |= flags[i];
    for (int32_t t = 0; t < 8; t++) first[t] = -1;
    if (mask == 0) return fired;
    const double c = lines[0], lcl = lines[1], ucl = lines[2], u1 = lines[3], l1 = lines[4], u2 = lines[5],
                 l2 = lines[6];
    auto val = [&](int32_t i) { return stats[(size_t)i * stride + index]; };
    int32_t s2 = 0, s3 = 0, s4 = 0, s7 = 0, s8 = 0;
    // Runs that began before from carry on.
    if (from >= 5) {
        double p = val(from - 5);
        for (int32_t j = from - 5; j < from; j++) {
            double v = val(j);
            if (numIsMissing(v)) {
                s3 = 0;
                continue;
            }
            stepTest3(s3, v, p);
            p = v;
        }
    }
    if (from >= 7 && mask == 255)
        for (int32_t j = from - 7; j < from; j++) {
            double v = val(j);
            s8 = numIsMissing(v) ? 0 : (v > u1 || v < l1 ? s8 + 1 : 0);
        }
    if (from >= 8)
        for (int32_t j = from - 8; j < from; j++) {
            double v = val(j);
            if (numIsMissing(v) || v == c) s2 = 0;
            else if (v > c) s2 = s2 < 0 ? 1 : s2 + 1;
            else s2 = s2 > 0 ? -1 : s2 - 1;
        }
    if (from >= 13 && !numIsMissing(val(from - 13))) {
        double p = val(from - 13);
        for (int32_t j = from - 12; j < from; j++) {
            double v = val(j);
            if (numIsMissing(v)) {
                s4 = 0;
                continue;
            }
            stepTest4(s4, v, p);
            p = v;
        }
    }
    if (from >= 14 && mask == 255)
        for (int32_t j = from - 14; j < from; j++) {
            double v = val(j);
            s7 = numIsMissing(v) || v >= u1 || v <= l1 ? 0 : s7 + 1;
        }
    double p = cells > 0 ? val(from > 0 ? from - 1 : 0) : 0;
    // A cell's flags read at most the 15 values up to it, so cells past
    // to + 14 keep theirs.
    int32_t stop = to < cells - 15 ? to + 15 : cells;
    // to is exclusive: with to 20 and 100 cells, cells 20 to 34 are recomputed as well and only
    // the flags from 35 on are collected as they stand.
    for (int32_t i = stop; i < cells; i++) fired |= flags[i];
    for (int32_t i = from; i < stop; i++) {
        double v = val(i);
        uint32_t f = 0;
        if (numIsMissing(v)) {
            s2 = s3 = s4 = s7 = s8 = 0;
        } else {
            if (v > ucl || v < lcl) f |= 0x01;
            if (v > c) {
                s2 = s2 < 0 ? 1 : s2 + 1;
                if (s2 > 8) f |= 0x02;
            } else if (v < c) {
                s2 = s2 > 0 ? -1 : s2 - 1;
                if (s2 < -8) f |= 0x02;
            } else {
                s2 = 0;
            }
            stepTest3(s3, v, p);
            if (s3 > 5 || s3 < -5) f |= 0x04;
            stepTest4(s4, v, p);
            if (s4 > 13 || s4 < -13) f |= 0x08;
        }
        if (mask == 255) {
            const double *cell = stats + (size_t)i * stride + index;
            if (i > 1 && shwTestKofN(cell, stride, 2, 3, u2, l2)) f |= 0x10;
            if (i > 3 && shwTestKofN(cell, stride, 4, 5, u1, l1)) f |= 0x20;
            if (!numIsMissing(v)) {
                bool out = v > u1 || v < l1;
                s7 = out ? 0 : s7 + 1;
                if (s7 > 14) f |= 0x40;
                s8 = out ? s8 + 1 : 0;
                if (s8 > 7) f |= 0x80;
            }
        }
        flags[i] = (uint16_t)f;
        fired |= f;
        if (i < to)
            for (int32_t t = 0; t < 8; t++)
                if ((f & (1u << t)) && first[t] < 0) first[t] = i;
        p = v;
    }
    return fired;
}

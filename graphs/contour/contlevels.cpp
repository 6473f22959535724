// Contour levels and their colours, the range check of the dialogs, and the
// contour-points table.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

#include "display/axis.h"
#include "display/color.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "graphs/contour/conteng.h"
#include "kit/resource.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

namespace {
// Smallest step contCheckGridSpec accepts; zero and negative steps fall below it and count as not
// given.
constexpr double kT = 1.110223024625157e-16;
// Largest count a range may complete to: keeps grid sizes far inside 32 bits.
constexpr double kMaxRangeCount = 2000;
}  // namespace

// Takes the minimum and maximum in range[0] and range[1], and returns the level count with the
// first level, last level and spacing in range[0] to range[2]. The early returns of 0 leave range
// untouched.
int32_t contAutoLevels(double *range, int32_t bins, uint8_t *decimals) {
    double zmin = range[0], zmax = range[1];
    AxisRecord a{};
    if (!axisNiceScale(bins, zmin, zmax, &a) || a.nbin <= 0) return 0;
    if (decimals) *decimals = (uint8_t)a.format;
    double spacing = a.tick;
    int32_t nb = a.nbin;
    // Too many fine ticks, so the major ones serve if more than one fits. A width of 100 with
    // major 20 gives 5 steps of 20.
    if (a.nbin > 25 && a.major > 0 && std::trunc(a.width / a.major) > 1) {
        nb = (int32_t)std::trunc(a.width / a.major);
        spacing = a.major;
    }
    // Besides refusing a useless scale, this keeps the loop below from running forever.
    if (!(spacing > 0)) return 0;
    // Climbs to the first tick not below the minimum. With origin 0, spacing 10, 10 bins and data
    // from 12 to 87, the start is 20 with 8 bins left; the count then stops at 7, and the last
    // level is 80.
    double v = a.orig;
    while (v < zmin) v += spacing, nb--;
    double start = v;
    int32_t count = 0;
    while (count < nb && v < zmax) v += spacing, count++;
    range[0] = start;
    range[2] = spacing;
    range[1] = start + spacing * (count - 1);
    return count;
}

// Replaces the three arrays together, so their lengths always match: n entries plus one for the
// cell above the last level. The old arrays are freed first, so on failure e ends up with no
// levels at all. The new states are zero, which drops earlier selections and labels.
int32_t contLevelsAlloc(GContStr *e, int32_t n) {
    free(e->levels), free(e->levelStates), free(e->colours);
    e->levels = (double *)calloc((size_t)n + 1, sizeof(double));
    e->levelStates = (uint32_t *)calloc((size_t)n + 1, sizeof(uint32_t));
    e->colours = (uint32_t *)calloc((size_t)n + 1, sizeof(uint32_t));
    if (n < 1 || !e->levels || !e->levelStates || !e->colours) {
        free(e->levels), free(e->levelStates), free(e->colours);
        e->levels = nullptr, e->levelStates = e->colours = nullptr;
        e->levelCount = 0;
        return 0;
    }
    e->levelCount = n;
    return 1;
}

void contLevelColours(uint32_t *colours, int32_t n, int32_t first, int32_t last, int32_t stepCode) {
    colours[0] = (uint32_t)first;
    // Each colour is computed from the one before, so the loop must run upwards, and it fills n +
    // 1 entries.
    for (int32_t i = 1; i <= n; i++) colours[i] = (uint32_t)clrNextInRange((int32_t)colours[i - 1], first, last, stepCode);
}

// Builds evenly spaced levels from the dialog's values. A count of 0 asks contAutoLevels to
// choose, and what it finds is written back to spec. Returns 0 if no levels could be made; e->data
// must be set.
int32_t contLevelsFromSpec(GContStr *e, tempGContParms *spec) {
    ContDataStr *d = e->data;
    d->labelFormat[0] = spec->labelWidth;
    d->labelFormat[1] = spec->labelDecimals;
    int32_t n = spec->levelCount;
    if (n == 0) {
        double range[3] = {spec->lowLevel, spec->highLevel, spec->levelStep};
        // Overwrites the decimals just taken from spec, so the labels suit the chosen spacing.
        n = contAutoLevels(range, d->rowCount, &d->labelFormat[1]);
        spec->lowLevel = range[0], spec->highLevel = range[1], spec->levelStep = range[2];
    }
    if (n <= 0) return 0;
    // Checked before contLevelsAlloc, so that a refused count leaves the existing levels in place.
    if (n > contMaxLevels) {
        alertIndString(134, 16);
        return 0;
    }
    if (!contLevelsAlloc(e, n)) return 0;
    double v = spec->lowLevel;
    for (int32_t i = 0; i < n; i++) {
        e->levels[i] = v;
        v += spec->levelStep;
    }
    // Gives the extra entry a defined value, equal to the highest level.
    e->levels[n] = e->levels[n - 1];
    if (d->labelFormat[0] == 0) d->labelFormat[0] = 10;
    int32_t code = (spec->flags & contSpecByHue) ? 1 : 3;
    if (spec->flags & contSpecReversed) code = -code;
    contLevelColours(e->colours, n, (int32_t)spec->firstColour, (int32_t)spec->lastColour, code);
    return 1;
}

// Completes count, low, high and step from one another. Returns 0 when they fit, otherwise the
// number of the entry to correct, counted from 1: 1 count, 2 low, 3 high, 4 step. A count is cut
// to a whole number, and one below 1 counts as absent.
int32_t contCheckGridSpec(double *range) {
    double &count = range[0], &low = range[1], &high = range[2], &step = range[3];
    bool hasCount = !numIsMissing(count) && std::isfinite(count) && std::trunc(count) >= 1;
    double n = hasCount ? std::trunc(count) : 0;
    if (hasCount && n > kMaxRangeCount) return 1;
    int missing = 0, firstMissing = 0;
    for (int k = 1; k <= 3; k++)
        if (numIsMissing(range[k]) || !std::isfinite(range[k])) {
            if (!firstMissing) firstMissing = k + 1;
            missing++;
        }
    if (!hasCount && missing) return 1;
    // With a count, one other value may be missing, because the remaining two determine it.
    if (hasCount && missing > 1) return firstMissing;
    if (!numIsMissing(step) && std::isfinite(step) && step >= kT) {
        if (!hasCount) {
            // A count must come out of the range: at least one step, and bounded.
            double c = std::trunc((high - low) / step);
            // Written as a negated comparison so that a NaN fails too. From 0 to 10 with step 3
            // the count is 3, and high stays 10.
            if (!(c >= 1) || c > kMaxRangeCount) return 4;
            count = c;
        } else if (!numIsMissing(low) && std::isfinite(low)) {
            count = n;
            // Count and step win over a high that was also given: count 5, low 0, high 100, step
            // 10 turns high into 50.
            high = low + step * n;
        } else {
            count = n;
            low = high - step * n;
        }
        return 0;
    }
    if (!hasCount) return 4;
    // No usable step, so it comes from the range: 0 to 10 with count 4 gives 2.5. An inverted
    // range yields a negative step and is refused below.
    double s = (high - low) / n;
    if (numIsMissing(low) || numIsMissing(high) || !(s >= kT)) return 4;
    count = n;
    step = s;
    return 0;
}

SmdTable *contSaveCurves(GContStr *e) {
    int64_t total = 0;
    // Entry 0 is the root of the curve tree and contributes no rows, so the sum starts at 1. The
    // walk below likewise begins at the root's first child, and the rows it writes must add up to
    // this total.
    for (int32_t c = 1; c < e->curveCount; c++) total += e->curves[c].pointCount;
    if (total > contMaxSavedPoints) {
        alertMessage2(PSTR("Cannot save, too many points"), PSTR(""));
        return nullptr;
    }
    ContDataStr *d = e->data;
    SmdTable *t = smdNew(4, (int32_t)total);
    if (!t) return nullptr;
    SmdVar *v[4] = {};
    SmdVar *src[3] = {d->xVar, d->yVar, d->zVar};
    bool ok = true;
    for (int k = 0; k < 4 && ok; k++) {
        Str255 name;
        if (k < 3) {
            pstrCopy(src[k] ? smdVarName(src[k]) : PSTR("Z"), name);
        } else {
            GetIndString(name, 134, 12);
        }
        v[k] = smdVarNew(t, name, 0, smdNumeric, k < 3 ? 0 : 2, 0);
        ok = v[k] && smdAddVar(t, v[k], -1) >= 0;
    }
    if (ok && total > 0) ok = smdAppendRows(t, (int32_t)total) != 0;
    if (!ok) {
        smdDispose(t);
        return nullptr;
    }
    // A curve's first child's subtree, then its next sibling's, then the curve.
    int32_t row = 0;
    struct Walk {
        // The row counter is shared through a pointer, so a curve continues where the previous one
        // ended. Siblings are visited by recursion too, so the depth grows with the length of a
        // sibling chain.
        static void visit(ContCurveRec *c, SmdTable *t, SmdVar **v, int32_t *row) {
            if (!c) return;
            visit(c->firstChild, t, v, row);
            visit(c->nextSibling, t, v, row);
            double li = c->levelIndex;
            for (int32_t k = 0; k < c->pointCount; k++, (*row)++) {
                // Points are stored as x, y pairs in one array.
                smdVarSetValue(t, v[0], *row, &c->points[2 * k]);
                smdVarSetValue(t, v[1], *row, &c->points[2 * k + 1]);
                smdVarSetValue(t, v[2], *row, &c->level);
                smdVarSetValue(t, v[3], *row, &li);
            }
        }
    };
    if (e->curveCount > 0) Walk::visit(e->curves[0].firstChild, t, v, &row);
    return t;
}

namespace {
// Compares names without their trailing spaces, so "Temp  " matches "Temp"; case still counts.
bool sameName(ConstStr255Param a, ConstStr255Param b) {
    int32_t la = a[0], lb = b[0];
    while (la > 0 && a[la] == ' ') la--;
    while (lb > 0 && b[lb] == ' ') lb--;
    return la == lb && std::memcmp(a + 1, b + 1, (size_t)la) == 0;
}
}  // namespace

// Reads levels, and colours if there are any, from a user's table. The level column is the one
// named like the Z column, else the first of at most two columns. Returns 0 without touching the
// existing levels unless the allocation itself fails.
int32_t contLevelsFromTable(GContStr *e, tempGContParms *spec) {
    SmdTable *t = spec->levelTable;
    if (!t) return 0;
    int32_t cols = smdGetColCount(t);
    SmdVar *level = nullptr, *colour = nullptr;
    for (int32_t c = 0; spec->zVar && c < cols && !level; c++)
        if (sameName(smdVarName(smdGetVar(t, c)), smdVarName(spec->zVar))) level = smdGetVar(t, c);
    if (!level) {
        if (cols == 1) level = smdGetVar(t, 0);
        else if (cols == 2) level = smdGetVar(t, 0), colour = smdGetVar(t, 1);
        else {
            alertIndString(134, 14);
            return 0;
        }
    }
    if (smdVarType(level) != smdNumeric) {
        // In a two-column table the order may be the other way round, so the second column is
        // tried as the level.
        if (colour) std::swap(level, colour);
        if (!colour || smdVarType(level) != smdNumeric) {
            alertIndString(134, 15);
            return 0;
        }
    }
    if (!colour) {
        Str255 name;
        GetIndString(name, 134, 13);
        for (int32_t c = 0; c < cols && !colour; c++)
            if (sameName(smdVarName(smdGetVar(t, c)), name)) colour = smdGetVar(t, c);
    }
    // A colour column of another type is ignored, and the colours then come from spec.
    if (colour && smdVarType(colour) != smdRowState) colour = nullptr;
    int32_t rows = smdGetRowCount(t);
    if (rows < 1) return 0;
    if (rows > contMaxLevels) {
        alertIndString(134, 16);
        return 0;
    }
    // Rows by level, missing levels first, ties in row order.
    const uint16_t *rs = smdGetRowStates(t);
    std::vector<std::pair<double, int32_t>> order;
    int32_t missingRow = -1;
    for (int32_t r = 0; r < rows; r++) {
        // Skipped before the missing test, so such a row cannot supply the extra colour either.
        if (rs && (rs[r] & 0x0002)) continue;
        double v;
        smdVarValue(t, level, r, &v);
        if (numIsMissing(v)) {
            // The first row with a missing level is remembered for its colour. Levels 30, missing,
            // 10 are ordered as row 2, row 0, and row 1 colours the cell above the last level.
            if (missingRow < 0) missingRow = r;
            continue;
        }
        order.emplace_back(v, r);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<double, int32_t> &a, const std::pair<double, int32_t> &b) { return a.first < b.first; });
    int32_t n = (int32_t)order.size();
    if (n < 1) return 0;
    if (!contLevelsAlloc(e, n)) return 0;
    // A row-state cell holds its 16-bit word; the colour is bits 8 to 14.
    auto colourOf = [&](int32_t r) {
        uint8_t cell[8] = {};
        uint16_t w;
        smdVarValue(t, colour, r, cell);
        std::memcpy(&w, cell, 2);
        // The mask drops the top bit: a word of 0x8503 gives 0x85 and then 5.
        return (uint32_t(w) >> 8) & 0x7F;
    };
    for (int32_t i = 0; i < n; i++) {
        e->levels[i] = order[i].first;
        if (colour) e->colours[i] = colourOf(order[i].second);
    }
    e->levels[n] = e->levels[n - 1];
    if (colour) e->colours[n] = missingRow >= 0 ? colourOf(missingRow) : e->colours[n - 1];
    else {
        int32_t code = (spec->flags & contSpecByHue) ? 1 : 3;
        if (spec->flags & contSpecReversed) code = -code;
        contLevelColours(e->colours, n, (int32_t)spec->firstColour, (int32_t)spec->lastColour, code);
    }
    int32_t fmt = smdVarFormat(level);
    ContDataStr *d = e->data;
    if (d) {
        // The high byte of the format is the width and the low byte the decimals: 0x0802 means
        // width 8 with 2 decimals. A zero width becomes 10, as in contLevelsFromSpec.
        d->labelFormat[0] = uint8_t(fmt >> 8 ? fmt >> 8 : 10);
        d->labelFormat[1] = uint8_t(fmt & 0xFF);
    }
    return 1;
}

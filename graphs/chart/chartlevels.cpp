// The computations behind a chart: the levels of the category columns in
// order of first appearance, the map between cells and rows, the default
// styles of levels and series, the pop-ups' style changes, and the value
// ranges and group totals that scale the axes and size the pies.
#include <climits>
#include <cstring>

#include "display/color.h"
#include "display/dsptext.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "graphs/chart/chart.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdata.h"
#include "tables/services.h"

// Shell sort in place, ascending: the gap halves until a last pass at gap 1, a plain insertion
// sort, settles the order. {5,2,9,1} becomes {5,1,9,2} at gap 2 and {1,2,5,9} at gap 1.
void chartShellSortInts(int32_t *a, int32_t n) {
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++) {
            int32_t x = a[i], j = i;
            for (; j >= gap && a[j - gap] > x; j -= gap) a[j] = a[j - gap];
            a[j] = x;
        }
}

static bool anyKeyMissing(SmdTable *t, SmdVar *const *keys, int32_t keyCount, int32_t row) {
    for (int32_t k = 0; k < keyCount; k++)
        if (smdIsMissing(t, keys[k], row)) return true;
    return false;
}

// Rows with a missing key are never charted, so their runs do not count.
Boolean chartSortHasRepeats(SmdTable *t, const ScdatSortEntry *list, int32_t n, SmdVar *const *keys,
                            int32_t keyCount) {
    for (int32_t i = 0; i < n;) {
        // The first entry of a run carries the run's length, so the walk jumps from run to run. A
        // count of 0 or less is taken as 1, which keeps i moving.
        int32_t run = list[i].count > 0 ? list[i].count : 1;
        if (run > 1 && !anyKeyMissing(t, keys, keyCount, int32_t(list[i].row))) return true;
        i += run;
    }
    return false;
}

// The distinct values are freed again once the map is built; labels are
// read from each level's first row.
static void freeValues(Chart *c) {
    void *g = const_cast<void *>(c->catAxis.groupLevels), *l = const_cast<void *>(c->catAxis.cellLevels);
    MEMFree(&g);
    MEMFree(&l);
    c->catAxis.groupLevels = c->catAxis.cellLevels = nullptr;
}

static int32_t distinctOptions(SmdVar *v) { return 3 | (smdVarIsCoded(v) ? 0 : 4); }

// Returns a table that turns a value's position among the distinct values into the level's number
// by first appearance; the caller frees it, and null means failure. If the rows hold B, A, B, C
// and the distinct values are A, B, C, the table is {1, 0, 2} and the first rows are {0, 1, 3}.
// The distinct values stay on the axis because fillMap still has to search them.
int16_t *chartLevelOrder(Chart *c, ScdatSortEntry *list, bool outer, int32_t *count) {
    SmdTable *t = c->table;
    SmdVar *v = outer ? chartOuter(c) : chartInner(c);
    void *values = nullptr;
    int32_t *first = nullptr;
    int32_t k = scdatDistinctValues(t, list, v, distinctOptions(v), &values, &first);
    if (k <= 0) {
        if (!c->built) alertIndString2(9131, 1, smdGetNameC(t));  // later: from a drawing, quietly
        MEMFree(&values);
        MEMFree(&first);
        return nullptr;
    }
    int16_t *perm = (int16_t *)MEMNewAlert(k * 2, TAG("permIndex"));
    int32_t **index = outer ? &c->groupFirstRows : &c->levelFirstRows;
    // The old count has to be read before the axis takes the new one further down: it decides
    // whether the first-row array still has the right length.
    int32_t old = outer ? c->catAxis.groupCount : chartLevelCount(c);
    if (perm && (!*index || old != k)) {
        MEMFree(index);
        *index = (int32_t *)MEMNewAlert(k * 4, TAG("Index"));
    }
    if (!perm || !*index) {
        MEMFree(&perm);
        MEMFree(&values);
        MEMFree(&first);
        return nullptr;
    }
    for (int32_t i = 0; i < k; i++) perm[i] = -1;
    // A level's first row is the smallest row among its rows; the sort by
    // value gave the level's first row in sorted order.
    int32_t n = smdGetRowCount(t), met = 0;
    for (int32_t r = 0; r < n && met < k; r++) {
        int32_t s = smdCellSearch(t, v, r, values, k);
        if (s >= 0 && perm[s] < 0) {
            (*index)[met] = r;
            perm[s] = int16_t(met++);
        }
    }
    chartShellSortInts(*index, met);
    MEMFree(&first);
    if (outer) {
        c->catAxis.groupRows = c->groupFirstRows;
        c->catAxis.groupCount = k;
        c->catAxis.groupLevels = values;
    } else {
        c->catAxis.cellSource = reinterpret_cast<intptr_t>(c->levelFirstRows);
        c->catAxis.cellLevels = values;
        // The sign of cellCount is a setting of its own that must outlive the rebuild: with -5
        // before and 7 levels now, the axis gets -7.
        nomAxisSetCount(&c->catAxis, c->catAxis.cellCount < 0 ? -k : k);
    }
    *count = k;
    return perm;
}

// Every row its own cell: the category axis counts the rows.
static int32_t rowsAsCells(Chart *c, int32_t n) {
    // Nothing is left to rebuild: a flag left set would have every drawing
    // put off for a rebuild that never comes.
    c->dirty &= ~(chartDirtyOuter | chartDirtyInner);
    if (c->rowCount == n) return 1;
    // Rows added since: a drawing asks, which draws nothing rather than say so.
    if (c->built && n > 32767) return 0;
    if (!nomAxisSetCount(&c->catAxis, c->catAxis.cellCount < 0 ? -n : n)) return 0;
    c->rowCount = n;
    c->built = 1;
    return 2;
}

// cellMap is one block with two tables: L * G entries from cell to row, then n entries from row to
// cell, with -1 for none in both. With L = 3, G = 2 and 5 rows it has 11 entries; level 2 of group
// 1 is cell 2 + 1 * 3 = 5, and row 0's entry sits at index 6.
static void fillMap(Chart *c, int32_t n, int32_t L, int32_t G, const int16_t *groupPerm, const int16_t *levelPerm) {
    SmdTable *t = c->table;
    int32_t *cells = c->cellMap, *rows = c->cellMap + L * G;
    for (int32_t i = 0; i < L * G + n; i++) cells[i] = -1;
    for (int32_t r = 0; r < n; r++) {
        int32_t g = 0;
        if (chartOuter(c)) {
            int32_t s = smdCellSearch(t, chartOuter(c), r, c->catAxis.groupLevels, G);
            if (s < 0 || groupPerm[s] < 0) continue;
            g = groupPerm[s];
        }
        int32_t s = smdCellSearch(t, chartInner(c), r, c->catAxis.cellLevels, L);
        if (s < 0 || levelPerm[s] < 0) continue;
        int32_t cell = levelPerm[s] + g * L;
        // When several rows share a cell, the cell points to the last of them in row order, while
        // the row table still leads from each of them to that cell.
        cells[cell] = r;
        rows[r] = cell;
    }
}

// Answers 2 after a rebuild, 1 when the map still holds, 0 when no map could be made and -1 when
// repeated categories stop a first build.
int32_t chartBuildCellMap(Chart *c) {
    SmdTable *t = c->table;
    int32_t n = smdGetRowCount(t);
    if (n <= 0) return 0;
    if (!chartInner(c)) return rowsAsCells(c, n);
    if (!(c->dirty & (chartDirtyOuter | chartDirtyInner))) return 1;
    // oldCells must be taken before chartLevelOrder changes the counts. G starts at 1 so that a
    // chart without an outer column is a single group.
    int32_t answer = 0, oldCells = chartLevelCount(c) * chartGroupCount(c), L = 0, G = 1;
    int16_t *groupPerm = nullptr, *levelPerm = nullptr;
    SmdVar *keys[2];
    int32_t nk = 0;
    if (chartOuter(c)) keys[nk++] = chartOuter(c);
    keys[nk++] = chartInner(c);
    ScdatSortEntry *list = scdatNewSortList(n);
    if (!list || !scdatSortIndex(t, keys, nullptr, nk, list)) goto done;
    // Later builds run from a drawing, which an alert's redraw of the front
    // window would enter again: their note waits for the next idle turn.
    if (chartSortHasRepeats(t, list, n, keys, nk)) {
        if (c->built) c->repeatNote = 1;
        else {
            alertNoteIndString(15837, 4);
            answer = -1;
            goto done;
        }
    }
    if (chartOuter(c) && !(groupPerm = chartLevelOrder(c, list, true, &G))) goto done;
    if (!(levelPerm = chartLevelOrder(c, list, false, &L))) goto done;
    // The product is taken in 64 bits so that it cannot wrap before the test. The bound keeps the
    // byte size computed below, at 4 bytes an entry, within an int32_t.
    if (int64_t(L) * G + n > INT32_MAX / 4) {
        if (!c->built) alertIndString2(9131, 1, smdGetNameC(t));
        goto done;
    }
    if (!c->cellMap || L * G != oldCells || c->cellMapSize != L * G + n) {
        int32_t *m = (int32_t *)MEMNewAlert((L * G + n) * 4, TAG("cellMap"));
        if (!m) goto done;
        MEMFree(&c->cellMap);
        c->cellMap = m;
        c->cellMapSize = L * G + n;
    }
    fillMap(c, n, L, G, groupPerm, levelPerm);
    c->rowCount = n;
    c->built = 1;
    answer = 2;
done:
    // A chart that cannot be rebuilt now stays marked: each drawing tries
    // again and draws nothing until the table gives categories again.
    if (answer != 0 || !c->built) c->dirty &= ~(chartDirtyOuter | chartDirtyInner);
    MEMFree(&list);
    MEMFree(&groupPerm);
    MEMFree(&levelPerm);
    freeValues(c);
    return answer;
}

// The counts are read before the rebuild so they can be compared after it. Going from 4 levels to
// 6 passes 4 on to chartAssignStyles: levels 0 to 3 keep their styles, 4 and 5 get defaults. A
// first build passes 0, and a rebuild with equal counts leaves the styles alone.
int32_t chartUpdateLevels(Chart *c) {
    int32_t L = chartLevelCount(c), G = chartGroupCount(c);
    bool first = !c->levelStates;
    int32_t rc = chartBuildCellMap(c);
    if (rc != 2) return rc;
    if (first || L != chartLevelCount(c) || G != chartGroupCount(c)) chartAssignStyles(c, first ? 0 : L, true);
    return 2;
}

static uint16_t levelStyle(Chart *c, int32_t i) {
    uint16_t *states = smdGetRowStates(c->table);
    int32_t row = chartInner(c) ? c->levelFirstRows[i] : i;
    uint16_t s = states ? uint16_t(states[row] & 0x7FF0) : 0;
    if (!(s & rsColor)) s |= uint16_t((clrChartToPalette(i) << 8) & rsColor);
    // Default markers cycle through 1 to 7, because 0 reads as unset here: level 9 gives 9 % 7 + 1
    // = 3, stored as 0x30.
    if (!(s & rsMarker)) s |= uint16_t(((i % 7) + 1) << 4);
    return s;
}

void chartAssignStyles(Chart *c, int32_t from, bool levels) {
    if (!levels) {
        for (int32_t j = 0; j < c->nY; j++) {
            ChartVars *v = &c->vars[j];
            v->style = uint16_t(((clrChartToPalette(j) << 8) & rsColor) | (((j % 7) + 1) << 4));
            v->pattern = uint32_t(j % 14 + 2);
        }
        return;
    }
    int32_t L = chartLevelCount(c), G = chartGroupCount(c);
    // levelStates holds L level styles followed by L * G cell states, hence (G + 1) * L entries.
    // With L = 3 and G = 2, cell 4 is at index 3 + 4 = 7.
    uint16_t *states = (uint16_t *)MEMNewClearAlert((G + 1) * L * 2, TAG("levStates"));
    uint16_t *patt = (uint16_t *)MEMNewClearAlert(L * 2 + 2, TAG("levPatt"));
    if (!states || !patt) {
        MEMFree(&states);
        MEMFree(&patt);
        return;
    }
    // The styles to carry over are bounded by the new count: from 6 levels down to 4, four are
    // copied and the last loop has nothing to fill. The copy has to come before the old arrays are
    // freed.
    int32_t keep = from < L ? from : L;
    if (c->levelStates) std::memcpy(states, c->levelStates, size_t(keep) * 2);
    if (c->levelPatterns) std::memcpy(patt, c->levelPatterns, size_t(keep) * 2);
    MEMFree(&c->levelStates);
    MEMFree(&c->levelPatterns);
    c->levelStates = states;
    c->levelPatterns = patt;
    uint16_t *rs = smdGetRowStates(c->table);
    for (int32_t cell = 0; cell < L * G; cell++) {
        int32_t r = chartCellRow(c, cell);
        // The top bit marks a cell that needs no redraw; chartSetStyle leaves it clear on the
        // cells of a level it changed.
        states[L + cell] = uint16_t(0x8000 | (r >= 0 && rs ? rs[r] & 0x0F : 0));
    }
    for (int32_t i = from; i < L; i++) {
        states[i] = levelStyle(c, i);
        patt[i] = uint16_t(i % 14 + 2);
    }
}

// Menu items count from 1, so one is taken off before the value is shifted into place: marker item
// 3 becomes 2 << 4 = 0x20. The mask tells the caller which bits to replace.
static uint16_t styleValue(int32_t kind, int32_t item, uint16_t *mask) {
    if (kind == 1) {
        *mask = rsColor;
        return uint16_t((clrPaletteEntry(item - 1) << 8) & rsColor);
    }
    *mask = rsMarker;
    return uint16_t(((item - 1) << 4) & rsMarker);
}

// Kind 0 sets the pattern, 1 the colour and 2 the marker. With v the change goes to that series;
// without it, to one level if level is 0 or more, else to the levels that have a selected,
// unhidden row.
Boolean chartSetStyle(Chart *c, ChartVars *v, int32_t kind, int32_t item, int32_t level) {
    uint16_t mask = 0, value = kind == 0 ? uint16_t(item) : styleValue(kind, item, &mask);
    if (v) {
        if (kind == 0) {
            if (v->pattern == value) return false;
            v->pattern = value;
        } else {
            if ((v->style & mask) == value) return false;
            v->style = uint16_t((v->style & ~mask) | value);
        }
        return true;
    }
    int32_t L = chartLevelCount(c), G = chartGroupCount(c);
    uint16_t *s = c->levelStates, *rs = smdGetRowStates(c->table);
    if (!s) return false;
    // The first L cell states are borrowed for these marks, so the real states have to be written
    // back below even when nothing changed.
    for (int32_t i = 0; i < L; i++) s[L + i] = 0x8000;  // touched marks, one per level
    bool changed = false;
    for (int32_t cell = 0; cell < L * G; cell++) {
        int32_t lv = cell % L, r = chartCellRow(c, cell);
        if (level >= 0 ? lv != level : (r < 0 || !rs || (rs[r] & (rsSelected | rsHidden)) != rsSelected)) continue;
        if (s[L + lv] == 0) continue;  // touched already
        bool differs = kind == 0 ? c->levelPatterns[lv] != value : (s[lv] & mask) != value;
        if (!differs) continue;
        if (kind == 0) c->levelPatterns[lv] = value;
        else s[lv] = uint16_t((s[lv] & ~mask) | value);
        s[L + lv] = 0;  // touched
        changed = true;
    }
    // Refresh the cell states the marks used; a touched level's cells redraw.
    uint8_t *touchedLevel = nullptr;
    // The marks are copied out because the loop below overwrites them while later groups still
    // need them: with L = 3, cell 0 replaces the mark of level 0 that cell 3 has yet to read.
    if (changed) touchedLevel = (uint8_t *)MEMNewClear(L + 1, TAG("touched"));
    if (touchedLevel)
        for (int32_t i = 0; i < L; i++) touchedLevel[i] = s[L + i] == 0;
    for (int32_t cell = 0; cell < L * G; cell++) {
        int32_t lv = cell % L, r = chartCellRow(c, cell);
        uint16_t st = uint16_t(r >= 0 && rs ? rs[r] & 0x0F : 0);
        bool redraw = touchedLevel && touchedLevel[lv];
        s[L + cell] = uint16_t(st | (redraw ? 0 : 0x8000));
    }
    MEMFree(&touchedLevel);
    if (!changed) return false;
    // A new pattern is stored even while the chart draws without patterns, but the answer is then
    // false, as there is nothing to redraw.
    return kind != 0 || c->patterns;
}

// ---- ranges and totals --------------------------------------------------------------

static bool isMissing(double x) { return numIsMissing(x); }

// Element 0 of totals gets the largest group sum and element g + 1 the sum of group g. When all is
// false, a series is redone only if it already has totals and is flagged as changed.
int32_t chartStackTotals(Chart *c, bool all) {
    SmdTable *t = c->table;
    int32_t L = chartLevelCount(c), G = chartGroupCount(c);
    SmdVar *w = c->weightVar;
    for (int32_t j = 0; j < c->nY; j++) {
        ChartVars *v = &c->vars[j];
        if (!all && !(v->totals && (v->flags & chartVarChanged))) continue;
        MEMFree(&v->totals);
        v->totals = MEMNewDoublesZero(G + 1, TAG("totals"));
        if (!v->totals) {
            for (int32_t k = 0; k < c->nY; k++) MEMFree(&c->vars[k].totals);
            return 0;
        }
        double largest = 0;
        for (int32_t g = 0; g < G; g++) {
            double sum = 0;
            for (int32_t l = 0; l < L; l++) {
                int32_t r = chartCellRow(c, l + g * L);
                if (r < 0) continue;
                double y, wt = 1;
                smdVarValue(t, v->column, r, &y);
                // Values and weights of 0 or below add nothing to a total: values 3, 5 and -4 with
                // weights 2, 1 and 1 give 6 + 5 = 11.
                if (isMissing(y) || !(y > 0)) continue;
                if (w) {
                    smdVarValue(t, w, r, &wt);
                    if (isMissing(wt) || !(wt > 0)) continue;
                }
                sum += y * wt;
            }
            v->totals[g + 1] = sum;
            if (sum > largest) largest = sum;
        }
        v->totals[0] = largest;
    }
    return 1;
}

// Negative and positive products are summed apart: 4, -2 and 3 without weights give 7 and -2. The
// answer is false when no row gave a value, which lets the caller tell an empty group from one
// that sums to zero.
Boolean chartCellSums(SmdTable *t, SmdVar *weight, SmdVar *column, int32_t count, const int32_t *cellRows,
                      double *negative, double *positive) {
    uint16_t *rs = smdGetRowStates(t);
    bool any = false;
    *negative = *positive = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t r = cellRows ? cellRows[i] : i;
        if (r < 0 || (rs && (rs[r] & rsExcluded))) continue;
        double y, wt = 1;
        smdVarValue(t, column, r, &y);
        if (isMissing(y)) continue;
        if (weight) {
            smdVarValue(t, weight, r, &wt);
            if (isMissing(wt)) continue;
            if (wt < 0) wt = 0;
        }
        double p = y * wt;
        if (p < 0) *negative += p;
        else *positive += p;
        any = true;
    }
    return any;
}

void chartStackRanges(Chart *c) {
    int32_t L = chartLevelCount(c), G = chartGroupCount(c);
    const double big = 1.7976931348623155e308;
    double allLo = big, allHi = -big;
    for (int32_t j = 0; j < c->nY; j++) {
        ChartVars *v = &c->vars[j];
        double lo = big, hi = -big;
        for (int32_t g = 0; g < G; g++) {
            double neg, pos;
            // Without a map row i is cell i (one group).
            const int32_t *rows = c->cellMap ? c->cellMap + g * L : nullptr;
            if (!chartCellSums(c->table, c->weightVar, v->column, L, rows, &neg, &pos)) continue;
            // Both sums start at 0, so neg is at most 0 and pos at least 0, which keeps zero
            // inside the range. Groups giving -2 and 7, then 0 and 9, make it -2 to 9.
            if (neg < lo) lo = neg;
            if (pos > hi) hi = pos;
        }
        if (lo == big) continue;  // a series without any value keeps its scale
        axisNiceScale(c->rowCount, lo, hi, &v->stackAxis);
        if (lo < allLo) allLo = lo;
        if (hi > allHi) allHi = hi;
    }
    if (allLo != big) axisNiceScale(c->rowCount, allLo, allHi, &c->stackAxis);
}

int32_t chartYRanges(Chart *c) {
    SmdTable *t = c->table;
    const double big = 1.7976931348623155e308;
    double allLo = big, allHi = -big;
    for (int32_t j = 0; j < c->nY; j++) {
        ChartVars *v = &c->vars[j];
        if (v->flags & chartVarChanged) {
            double range[2] = {big, -big};
            // Set to missing first, so that a series for which no range is found stays out of the
            // shared range below.
            v->minimum = v->maximum = numMissingValue();
            SmdVar *col = v->column;
            if (smdVarsRange(t, c->weightVar, 1, &col, 0, c->rowCount, range, nullptr, true)) {
                v->minimum = range[0], v->maximum = range[1];
                // The range is stretched to take in zero when the values lie on one side of it: 2
                // to 8 becomes 0 to 8, -8 to -2 becomes -8 to 0, and -3 to 5 stays.
                if (v->maximum <= 0) v->maximum = 0;
                else if (v->minimum >= 0) v->minimum = 0;
                axisNiceScale(c->rowCount, v->minimum, v->maximum, &v->axis);
            }
        }
        if (isMissing(v->minimum)) continue;
        if (v->minimum < allLo) allLo = v->minimum;
        if (v->maximum > allHi) allHi = v->maximum;
    }
    if (c->nY >= 2 && allLo != big) axisNiceScale(c->rowCount, allLo, allHi, &c->axis);
    if (c->stackAxis.nbin > 0) chartStackRanges(c);
    // This has to run before the flags are cleared below, because chartStackTotals picks its
    // series by chartVarChanged.
    int32_t rc = chartStackTotals(c, false);
    c->dirty &= ~chartDirtyY;
    for (int32_t j = 0; j < c->nY; j++) c->vars[j].flags &= ~chartVarChanged;
    return rc;
}

// The axis borrows its row pointers from groupFirstRows and levelFirstRows, so they are cleared
// together with those arrays.
void chartFreeLevels(Chart *c) {
    freeValues(c);
    MEMFree(&c->levelStates);
    MEMFree(&c->levelPatterns);
    MEMFree(&c->groupFirstRows);
    MEMFree(&c->levelFirstRows);
    MEMFree(&c->cellMap);
    c->catAxis.groupRows = nullptr;
    c->catAxis.cellSource = 0;
}

// The Pareto plot's launch and life: the causes and classification levels
// of the roles, the cell sums, the bars' order, the three axes with the
// cumulative axis following the one shown, the report's tree, the options
// menu, the reordering of levels, and close. The report is computed once
// and listens to nothing.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "quality/pareto/pareto.h"
#include "shell/docs.h"
#include "shell/layers.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdbase.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"
#include "table/smdata.h"
#include "table/smdsubview.h"
#include "tables/services.h"

// The document record stands first, so a DocRecord pointer to a report of this kind can be cast to
// ParetoDoc and back. paretoStart passes sizeof(ParetoDoc) to docNew to get room for the fields
// behind it, and paretoOf checks the kind before it makes the cast.
struct ParetoDoc {
    DocRecord doc;
    // Owned by the report once paretoStart has stored it here. paretoClose frees it and sets the
    // field to null, so paretoOf then gives null for the closed report.
    ParetoRecord *pareto;
    // The labels, selections and cause menu read the role columns again:
    // while the plot exists they can be neither deleted nor changed.
    SmdVar *inUseCol[5];
    // Runs parallel to inUseCol: a handler at k belongs to the column at k, and a null entry means
    // that no listener is held for that role.
    HandlerRec *inUse[5];
};

// Takes one listener for each role that has a column; roles left empty are passed over. The column
// is stored beside its handler because removal needs both, and dropColumns reads them from the
// document, not from the record.
static void listenColumns(ParetoDoc *d, ParetoRecord *p) {
    SmdVar *cols[5] = {p->causeCol, p->vClassCol, p->hClassCol, p->freqCol, p->weightCol};
    for (int k = 0; k < 5; k++)
        if ((d->inUseCol[k] = cols[k])) d->inUse[k] = smdVarAddListener(cols[k], intptr_t(cols[k]), smdVarInUseListener);
}

// Each handler is set to null once it is removed, so a second call finds nothing left to do.
static void dropColumns(ParetoDoc *d) {
    for (int k = 0; k < 5; k++)
        if (d->inUse[k]) smdVarRemoveListener(d->inUseCol[k], d->inUse[k]), d->inUse[k] = nullptr;
}

// Null for a null report or for a document of another kind, where the cast would read fields that
// are not there. Callers test the result before use.
ParetoRecord *paretoOf(DocRecord *report) {
    return report && report->kind == kitFourCC("vxpa") ? reinterpret_cast<ParetoDoc *>(report)->pareto : nullptr;
}

// ---- sorting and labels --------------------------------------------------------------------

void paretoSortCauses(const double *values, int16_t *order, int32_t n) {
    // A Shell sort of the index list, largest value first; the values themselves stay where they
    // are. With values 3, 7, 7 and order 0, 1, 2 the result is 1, 2, 0: the two sevens come first,
    // the lower index leading.
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++)
            for (int32_t j = i - gap; j >= 0; j -= gap) {
                int16_t a = order[j], b = order[j + gap];
                if (values[a] > values[b]) break;
                // Equal values go by index. A Shell sort does not keep equal items in place by
                // itself, so without this test tied causes could come out in an order that depends
                // on how they stood before.
                if (values[a] == values[b] && a < b) break;
                order[j] = b;
                order[j + gap] = a;
            }
}

// Each level's text as the column shows it, trimmed: Pascal strings one
// stride apart; the stride, 0 when memory ran out.
int32_t paretoLabelTable(SmdTable *t, SmdVar *column, const int32_t *firstRows, int32_t count,
                         unsigned char **labels) {
    *labels = nullptr;
    if (count <= 0) return 0;
    int32_t longest = 0;
    Str255 s;
    // The texts are read twice: this pass finds the longest, which fixes the stride, and the
    // second one copies. Label i then starts at i * stride. With "A" and "Burr" the stride is 5,
    // four letters and the length byte, and the second label starts at byte 5.
    for (int32_t i = 0; i < count; i++) {
        smdCellText(t, column, firstRows[i], s, 0);
        pstrTrim(s);
        if (s[0] > longest) longest = s[0];
    }
    int32_t stride = longest + 1;
    unsigned char *tab = (unsigned char *)MEMNewClearAlert(count * stride, TAG("labelTab"));
    if (!tab) return 0;
    for (int32_t i = 0; i < count; i++) {
        smdCellText(t, column, firstRows[i], s, 0);
        pstrTrim(s);
        std::memcpy(tab + size_t(i) * stride, s, size_t(s[0]) + 1);
    }
    *labels = tab;
    return stride;
}

// ---- tabulation -------------------------------------------------------------------------------

// A row's cell and cause from its levels; cell -1 when it counts nowhere.
static void placeOf(const ParetoRecord *p, int32_t i, const int32_t *vOf, const int32_t *hOf, const int32_t *causeOf,
                    int32_t *place) {
    // A null level array means that the role has no column, and its level is then 0. Cells run row
    // by row through the horizontal levels: with nH 3, v 1 and h 2 give cell 5. A missing level in
    // any of the three roles makes the cell -1. The index i is a group or a row, whichever the
    // arrays were filled by.
    int32_t v = vOf ? vOf[i] : 0, h = hOf ? hOf[i] : 0, c = causeOf[i];
    place[0] = v < 0 || h < 0 || c < 0 ? -1 : v * p->nH + h;
    place[1] = c;
}

// Fills the record's sums and rowsMap, which allocate must have prepared. A cell's array holds the
// summed frequencies at 0, the total over the causes at 1 and the weighted sum of cause c at 2 +
// c. largest returns the highest single cause sum of the cells and largestTotal the highest cell
// total; both are 0 when no row counts.
void paretoTabulate(ParetoRecord *p, const int32_t *groupOf, int32_t groups, const int32_t *vOf, const int32_t *hOf,
                    const int32_t *causeOf, double *largest, double *largestTotal) {
    SmdTable *t = p->table;
    int32_t n = smdGetRowCount(t), nc = p->nCauses, cells = paretoCellCount(p);
    const uint16_t *rs = smdGetRowStates(t);
    // Rows of a group share its cell and cause: found once for each group
    // (without the room for that, row by row).
    int32_t *places = groupOf && groups > 0 ? (int32_t *)MEMNew(groups * 8, TAG("paretoPlaces")) : nullptr;
    // Two numbers for each group, the cell at 2 * g and the cause at 2 * g + 1. Without the array
    // the loop does not run, and the row loop below works out each place itself.
    for (int32_t g = 0; places && g < groups; g++) placeOf(p, g, vOf, hOf, causeOf, places + 2 * g);
    for (int32_t r = 0; r < n; r++) {
        if (rs && (rs[r] & rsExcluded)) continue;
        int32_t own[2];
        const int32_t *at = own;
        if (places) at = places + 2 * groupOf[r];
        else placeOf(p, groupOf ? groupOf[r] : r, vOf, hOf, causeOf, own);
        int32_t cell = at[0], c = at[1];
        if (cell < 0) continue;
        double f = 1, w = 1;
        if (p->freqCol) {
            // Frequencies lose their fraction, so 2.7 counts as 2. A frequency of 0.5 becomes 0
            // and adds nothing, yet its row passes the tests below and can still become the first
            // row of its cause.
            smdVarDValue(t, p->freqCol, r, &f);
            if (numIsMissing(f)) continue;
            f = std::trunc(f);
        }
        if (p->weightCol) {
            smdVarDValue(t, p->weightCol, r, &w);
            if (numIsMissing(w)) continue;
        }
        // A negative count cannot be drawn as a share: left out as a missing one.
        if (f < 0 || w < 0) continue;
        // Keeps the first counted row of this cell and cause; allocate has set the entries to -1,
        // which marks a pair without a row. paretoCauseLabel later takes the bar's row label from
        // it.
        int32_t *first = &p->rowsMap[cell * nc + c];
        if (*first < 0) *first = r;
        double *s = p->sums[cell];
        // The number of cases ignores the weight, while the bar takes it in. A row with frequency
        // 2 and weight 1.5 adds 2 here and 3 to its cause.
        s[0] += f;
        s[2 + c] += f * w;
    }
    MEMFree(&places);
    *largest = 0;
    *largestTotal = 0;
    // Totals are formed after the rows are through, from the cause sums. k is the cell by level
    // numbers, not the position on the page, which paretoDisplaySums translates.
    for (int32_t k = 0; k < cells; k++) {
        double total = 0, *s = p->sums[k];
        for (int32_t c = 0; c < nc; c++) {
            total += s[2 + c];
            if (s[2 + c] > *largest) *largest = s[2 + c];
        }
        s[1] = total;
        if (total > *largestTotal) *largestTotal = total;
    }
}

static double axisTop(const AxisRecord *a) { return a->orig + a->width; }

// Sets the three axes from the finished sums. The percent axis runs from 0 to 100, the count axis
// is fitted to the first cell's total, and scaleTotal remembers which total the count axis stands
// for, since paretoSyncCumAxis divides by it. The steps need paretoTabulate to have run and
// showPercent to be set.
void paretoScaleAxes(ParetoRecord *p, double largest, double largestTotal) {
    int32_t n = smdGetRowCount(p->table);
    axisInit(&p->percentAxis);
    axisInit(&p->countAxis);
    axisInit(&p->cumAxis);
    axisNiceScale(n, 0, 100, &p->percentAxis);
    double first = p->sums[0][1];
    p->scaleTotal = first;
    axisNiceScale(n, 0, first > paretoTiny ? first : largestTotal, &p->countAxis);
    // The first cell's scale is given up when that cell is empty or when a bar of another cell
    // would stick out above it. With a first total of 10, a largest bar of 25 and a largest total
    // of 40, an axis that ends below 25 is fitted again to 40, and scaleTotal becomes 40.
    if (!(first > paretoTiny) || axisTop(&p->countAxis) < largest) {
        axisInit(&p->countAxis);
        // With no counts at all the axis is fitted to 1 in place of a range without height.
        axisNiceScale(n, 0, largestTotal > paretoTiny ? largestTotal : 1, &p->countAxis);
        p->scaleTotal = largestTotal;
    }
    p->percentAxis.format = 0;  // labels formatted to the ticks' own decimals
    p->countAxis.format = 0;
    // The percent axis is passed because setDefaults starts the plot in percent. Node 0 means that
    // there is nothing on the screen yet to redraw.
    paretoSyncCumAxis(0, intptr_t(p), 4, &p->percentAxis);
}

// The cumulative axis ends at the percentage that the top of the left
// axis stands for: 100 % for the percent scale, the top over the total in
// counts.
void paretoSyncCumAxis(intptr_t node, intptr_t record, int32_t change, const AxisRecord *changed) {
    ParetoRecord *p = reinterpret_cast<ParetoRecord *>(record);
    if (change == 0 || !p || !changed) return;
    // In percent the top is read against 100, in counts against scaleTotal. A count axis that ends
    // at 50 over a total of 40 gives a cumulative top of 125. A total too small to divide by
    // leaves the axis as it was.
    double denominator = p->showPercent ? 100 : p->scaleTotal;
    if (!(denominator > paretoTiny)) return;
    double top = axisTop(changed) / denominator * 100;
    if (!(top > paretoTiny) || !std::isfinite(top)) return;
    AxisRecord scale;
    axisInit(&scale);
    axisNiceScale(smdGetRowCount(p->table), 0, top, &scale);
    // The dependents are saved before the settings are copied from the temporary scale and put
    // back afterwards, so the handlers registered on the cumulative axis stay with it whatever the
    // copy carries over.
    HandlerRec *keep = p->cumAxis.dependents;
    axisCopySettings(&p->cumAxis, &scale);
    p->cumAxis.dependents = keep;
    // A rounded scale may end above the wanted top, and a given percentage would then no longer
    // stand at the height of its count. The axis is cut to the exact top and keeps its tick step:
    // with top 125 and step 20 it gets 6 whole steps and a width of 125.
    if (axisTop(&p->cumAxis) - top >= paretoTiny && p->cumAxis.major > paretoTiny) {
        p->cumAxis.nbin = int32_t(top / p->cumAxis.major);
        p->cumAxis.width = top - p->cumAxis.orig;
    }
    p->cumAxis.format = p->percentAxis.format;
    if (node) dspInvalNode(reinterpret_cast<DspNode *>(node));
}

// An axis of the left changed (arg 1 percent, 2 counts): the cumulative
// axis follows the one shown.
static void leftAxisChanged(intptr_t which, intptr_t record, int32_t change, const AxisRecord *settings) {
    ParetoRecord *p = reinterpret_cast<ParetoRecord *>(record);
    // A change to the hidden left axis is ignored, for the cumulative axis must match the visible
    // one. When the user switches between the two, paretoOptionItem calls the sync itself.
    if (!p || !settings || (which == 1) != (p->showPercent != 0)) return;
    paretoSyncCumAxis(0, record, change, settings);
}

// ---- levels ----------------------------------------------------------------------------------

// Walks the sort list's groups, giving each row its group number.
static void rowGroups(const ScdatSortEntry *e, int32_t groups, int32_t *of) {
    // The first entry of a group carries the number of its entries, and the walk jumps by it. If
    // e[0].count is 3, entries 0 to 2 become group 0 and group 1 starts at e[3]. A count of 0 or
    // less is taken as 1, so the walk moves on in any case.
    for (int32_t i = 0, k = 0; k < groups; k++) {
        int32_t c = e[i].count > 0 ? e[i].count : 1;
        for (int32_t j = 0; j < c; j++) of[e[i + j].row] = k;
        i += c;
    }
}

// Names the column, the number of levels found and the limit in the message. The return value of 0
// lets the caller pass it straight on as its own failure.
static int32_t levelMessage(SmdVar *v, int32_t count, int32_t limit) {
    Str255 s;
    GetIndString(s, 130, 20);
    pstrReplaceParam(s, PSTR("%0"), smdVarName(v));
    pstrReplaceParamLong(s, PSTR("%1"), count);
    pstrReplaceParamLong(s, PSTR("%2"), limit);
    alertStopText(s, nullptr, nullptr, nullptr);
    return 0;
}

// A level count that can't be used: its message, and 0.
static int32_t levelsFailed(SmdVar *v, int32_t count, int32_t limit, int32_t *firstRows) {
    // The list is released here for every kind of failure, so callers must not use or free their
    // firstRows after this call. It takes a negative count, 0, or a count above the limit.
    MEMFree(&firstRows);
    // No level at all is no want of memory: say no row is usable.
    if (count < 0) alertMessageIndex(38);
    else if (count == 0) alertMessageIndex(8);
    else return levelMessage(v, count, limit);
    return 0;
}

// The label table of the levels; firstRows is handed over.
static int32_t finishLevels(SmdTable *t, SmdVar *v, int32_t count, int32_t *firstRows,
                            unsigned char **labels, int32_t *stride, int32_t **first) {
    *stride = paretoLabelTable(t, v, firstRows, count, labels);
    // On failure the first rows are released as well, so the caller has nothing to clean up. On
    // success they go to first if the caller asked for them and are freed otherwise; the label
    // table belongs to the caller's record.
    if (!*stride) {
        MEMFree(&firstRows);
        alertMessageIndex(1);
        return 0;
    }
    if (first) *first = firstRows;
    else MEMFree(&firstRows);
    return count;
}

// Rows that share the keys' values, found by hashing: each row's group in
// ids (groups numbered as rows first show them), each group's first row
// and whether any of its rows is not excluded. The group count; -2 when
// hashing does not serve, -1 after a memory failure.
static int32_t hashRows(SmdTable *t, SmdVar *const *keys, int32_t k, int32_t *ids, int32_t **first, uint8_t **kept) {
    int32_t n = smdGetRowCount(t), groups = scdatHashGroups(t, keys, k, ids);
    // A negative result is passed on before anything is allocated, so the caller can tell -2, try
    // another way, from -1, give up.
    if (groups < 0) return groups;
    *first = (int32_t *)MEMNewAlert((groups > 0 ? groups : 1) * 4, TAG("groupFirsts"));
    *kept = *first ? (uint8_t *)MEMNewClearAlert(groups > 0 ? groups : 1, TAG("groupKept")) : nullptr;
    // One test covers both allocations, because kept is not asked for when first failed.
    if (!*kept) {
        MEMFree(first);
        return -1;
    }
    const uint16_t *rs = smdGetRowStates(t);
    for (int32_t r = 0, seen = 0; r < n; r++) {
        int32_t g = ids[r];
        // Group numbers rise in the order in which rows show them, so a number equal to seen marks
        // the first row of a new group. Ids 0, 0, 1, 0, 2 give first rows 0, 2 and 4.
        if (g == seen) (*first)[seen++] = r;
        if (!rs || !(rs[r] & rsExcluded)) (*kept)[g] = 1;
    }
    return groups;
}

// One column's levels over the groups of hashRows, as the sorted distinct
// values of the column give them: the groups' first rows sorted by the
// column, each run of equal values one level. Options as
// scdatDistinctValues takes them (bits 0-1: the missing value and values
// whose rows are all excluded are no levels). Each group's level in level
// (-1 for a missing value or a value not counted) and the levels' lowest
// rows; the count, -1 after a memory failure or for more values than a
// level list holds.
static int32_t groupLevels(SmdTable *t, SmdVar *v, int32_t options, int32_t groups, const int32_t *ids,
                           const int32_t *first, const uint8_t *kept, int32_t *level, int32_t **firstRows) {
    *firstRows = nullptr;
    if (groups <= 0) return 0;
    // Sorting one row for each group is enough, since the rows of a group share this column's
    // value. Different groups may still share it when other roles tell them apart, and those come
    // out as one run.
    ScdatSortEntry *e = scdatSortRows(t, nullptr, first, groups, 1, &v, nullptr);
    int32_t *rows = e ? (int32_t *)MEMNewAlert(groups * 4, TAG("sortRowIndex")) : nullptr;
    if (!rows) {
        MEMFree(&e);
        return -1;
    }
    // count numbers the runs that become levels, while runs counts the dropped ones too, for the
    // limit check after the loop.
    int32_t count = 0, runs = 0;
    for (int32_t i = 0; i < groups; runs++) {
        // The sort sets the order of rows within a run, so the lowest row is looked for among
        // them. It gives the level its label and, for causes, its bar style.
        int32_t c = e[i].count > 0 ? e[i].count : 1, low = (int32_t)e[i].row;
        bool any = false, missing = smdIsMissing(t, v, (int32_t)e[i].row);
        for (int32_t j = i; j < i + c; j++) {
            int32_t r = (int32_t)e[j].row;
            if (r < low) low = r;
            any = any || kept[ids[r]];
        }
        // With options 7 a run that is missing or wholly excluded gets no number. Of the runs
        // missing, A with all rows excluded, and B, only B becomes a level, number 0. With options
        // 4 nothing is dropped here: a missing value takes a number too, though its groups are
        // marked -1 below.
        bool drop = (options & 3) && (missing || !any);
        int32_t at = drop ? -1 : count++;
        if (at >= 0) rows[at] = low;
        // Sets the level for each group of the run by way of its first row. ids turns the row back
        // into the group number, since level is indexed by group.
        for (int32_t j = i; j < i + c; j++) level[ids[(int32_t)e[j].row]] = missing ? -1 : at;
        i += c;
    }
    MEMFree(&e);
    if (runs > 32767) count = -1;
    if (count <= 0) MEMFree(&rows);
    *firstRows = rows;
    return count;
}

// The levels of one column by hashing: each row's level in of; as
// groupLevels, or -2 when hashing does not serve.
static int32_t hashedLevels(SmdTable *t, SmdVar *v, int32_t options, int32_t *of, int32_t **firstRows) {
    int32_t *first = nullptr;
    uint8_t *kept = nullptr;
    // The array of does double duty: hashRows fills it with group numbers, and the loop below
    // replaces each one with that group's level. If the count is 0 or negative it still holds
    // group numbers and must not be read as levels.
    int32_t groups = hashRows(t, &v, 1, of, &first, &kept);
    if (groups < 0) return groups;
    int32_t *level = (int32_t *)MEMNewAlert((groups > 0 ? groups : 1) * 4, TAG("groupLevels"));
    int32_t count = level ? groupLevels(t, v, options, groups, of, first, kept, level, firstRows) : -1;
    if (count > 0) {
        int32_t n = smdGetRowCount(t);
        for (int32_t r = 0; r < n; r++) of[r] = level[of[r]];
    }
    MEMFreeList(&first, &kept, &level, nullptr);
    return count;
}

// The levels of a column: their count (0 after a message), each row's
// level in of (-1: missing, or not counted) and the label table.
static int32_t columnLevels(SmdTable *t, ScdatSortEntry **list, SmdVar *v, int32_t options, int32_t limit,
                            int32_t *of, unsigned char **labels, int32_t *stride, int32_t **first) {
    int32_t n = smdGetRowCount(t);
    int32_t *firstRows = nullptr;
    // Hashing is tried first, and the sort list serves only for the answer -2. A count of 0, -1 or
    // more than the limit ends the search with a message, because sorting would find no other
    // levels.
    int32_t count = hashedLevels(t, v, options, of, &firstRows);
    if (count > 0 && count <= limit) return finishLevels(t, v, count, firstRows, labels, stride, first);
    if (count != -2) return levelsFailed(v, count, limit, firstRows);
    // The sort list is made on first need and left with the caller, so the roles of one launch
    // share it. freeLaunch releases it.
    if (!*list && !(*list = scdatNewSortList(n))) return 0;
    void *values = nullptr;
    count = scdatDistinctValues(t, *list, v, options, &values, &firstRows);
    MEMFree(&values);
    if (count <= 0 || count > limit) return levelsFailed(v, count, limit, firstRows);
    // Rows that the sorted groups leave out must read as not counted, and of may still hold what
    // the hash attempt wrote, so it is reset before rowGroups fills in the listed rows.
    for (int32_t r = 0; r < n; r++) of[r] = -1;
    rowGroups(*list, count, of);
    // A missing value can have a group of its own in the sort list. Its rows are set to -1 here,
    // which gives the same result as groupLevels.
    for (int32_t r = 0; r < n; r++)
        if (of[r] >= 0 && smdIsMissing(t, v, r)) of[r] = -1;
    return finishLevels(t, v, count, firstRows, labels, stride, first);
}

// ---- record --------------------------------------------------------------------------------------

void paretoCauseLabel(ParetoRecord *p, int32_t cellIndex, int32_t cause, double value, int32_t decimals,
                      unsigned char *out) {
    // The row was noted at launch, so it goes through the row map to find its number in the table
    // now. Without a row, before or after the map, or without a label column, the bar gets its
    // value as a number.
    int32_t row = p->rowsMap[cellIndex * p->nCauses + cause];
    if (p->rowMap && row >= 0) row = smdRowMapCurrent(p->rowMap, row);
    if (row < 0 || !smdGetLabelVar(p->table)) numFormatShort(out, value, 16, decimals);
    else smdRowLabelText(p->table, row, value, decimals, out);
}

// Releases what the record owns but not the record, which the caller frees. It also serves a
// launch that failed halfway, so it must cope with a record whose arrays were made only in part.
// The arrays in sums go before the list that points to them.
static void freeRecord(ParetoRecord *p) {
    smdRowMapFree(p->rowMap);
    p->rowMap = nullptr;
    axisRemoveAllDependents(&p->countAxis);
    axisRemoveAllDependents(&p->percentAxis);
    axisRemoveAllDependents(&p->cumAxis);
    if (p->sums)
        for (int32_t k = 0; k < paretoCellCount(p); k++) MEMFree(&p->sums[k]);
    MEMFreeList(&p->sums, &p->cells, &p->causeStyle, &p->causePattern, &p->causeOrder, &p->groupSize,
                &p->levelOrder, &p->rowsMap, &p->causeLabels, &p->hLabels, &p->vLabels, nullptr);
}

void paretoClose(DocRecord *report) {
    sbSetText(PSTR("Pareto CLOSE"));
    ParetoRecord *p = paretoOf(report);
    // The columns are released even when the report has no record, since their handlers are kept
    // in the document.
    dropColumns(reinterpret_cast<ParetoDoc *>(report));
    if (!p) return;
    // The tree goes before the record, because its nodes hold pointers into it: the axes, the
    // flags of the conditional nodes and the record that is handed to the drawing routines.
    dspDispose(report->root);
    report->root = nullptr;
    freeRecord(p);
    MEMFree(&p);
    reinterpret_cast<ParetoDoc *>(report)->pareto = nullptr;
}

// Takes the state bits within 0x7FF0 from the cause's first row and fills in a default where the
// colour or marker part is empty. A state of 0 gives 0x30420.
static uint32_t causeStyleOf(uint16_t state) {
    uint32_t s = state & 0x7FF0;
    if (!(s & rsColor)) s |= 0x0400;
    if (!(s & rsMarker)) s |= 0x0020;
    return s | 0x30000;
}

// Makes the arrays once nCauses, nV and nH are known. After a failure it returns 0 and leaves what
// it already has in the record, for freeRecord to release at the end of paretoStart.
static int32_t allocate(ParetoRecord *p) {
    int32_t nc = p->nCauses, cells = paretoCellCount(p);
    p->causeStyle = (uint32_t *)MEMNewClearAlert(2 * nc * 4, TAG("causeStyle"));
    p->causePattern = (uint8_t *)MEMNewClearAlert(nc, TAG("causePattern"));
    // Two halves of nc entries: the first holds the cause at each bar position, the second is
    // filled by orderCauses with the position of each cause.
    p->causeOrder = (int16_t *)MEMNewClearAlert(2 * nc * 2, TAG("causeOrder"));
    p->groupSize = (int16_t *)MEMNewClearAlert(2 * nc * 2, TAG("groupSize"));
    // One list for both directions: the first nV entries are the vertical levels in page order,
    // and the nH entries behind them the horizontal ones. An entry is a level number, not a
    // position.
    p->levelOrder = (int16_t *)MEMNewClearAlert((p->nV + p->nH) * 2, TAG("levelOrder"));
    p->rowsMap = (int32_t *)MEMNewClearAlert(cells * nc * 4, TAG("ParetoRowsMap"));
    p->sums = (double **)MEMNewClearAlert(cells * (int32_t)sizeof(double *), TAG("ParetoSumList"));
    p->cells = (ParetoCell *)MEMNewClearAlert(cells * (int32_t)sizeof(ParetoCell), TAG("ParetoCells"));
    if (!p->causeStyle || !p->causePattern || !p->causeOrder || !p->groupSize || !p->levelOrder || !p->rowsMap ||
        !p->sums || !p->cells)
        return 0;
    // Two leading entries, the case count and the total, come before the nc cause sums.
    for (int32_t k = 0; k < cells; k++)
        if (!(p->sums[k] = (double *)MEMNewClearAlert((2 + nc) * 8, TAG("ParetoSums")))) return 0;
    // Row 0 is a valid row, so the cleared memory will not do as the mark for no row.
    for (int32_t i = 0; i < cells * nc; i++) p->rowsMap[i] = -1;
    for (int32_t i = 0; i < p->nV; i++) p->levelOrder[i] = int16_t(i);
    for (int32_t i = 0; i < p->nH; i++) p->levelOrder[p->nV + i] = int16_t(i);
    for (int32_t c = 0; c < nc; c++) {
        p->groupSize[c] = 1;
        p->causeOrder[c] = int16_t(c);
    }
    // At the start position and level agree. paretoReorderLevels later changes the levels in these
    // entries and leaves their frames in place.
    for (int32_t v = 0; v < p->nV; v++)
        for (int32_t h = 0; h < p->nH; h++) p->cells[v * p->nH + h] = ParetoCell{int16_t(v), int16_t(h), nullptr, nullptr};
    return 1;
}

// The title texts depend on causeCol and weightCol, so those must be set before. It must also run
// ahead of tabulateLaunch, because paretoScaleAxes reads showPercent.
static void setDefaults(ParetoRecord *p) {
    p->showPercent = 1;
    p->showCountAxis = 0;
    p->sideBySide = 1;
    p->stacked = 0;
    p->barMode = 1;
    p->pieMode = 0;
    p->showCumLine = 1;
    p->showCumAxis = 1;
    p->showCumPoints = 0;
    p->showLegend = 0;
    p->showCauseLabels = 1;
    p->showN = 1;
    p->lineColour = 0;
    p->menuStates[0] = 7;
    if (p->weightCol) {
        GetIndString(p->countTitle, 16018, 28);
        pstrReplaceParam(p->countTitle, PSTR("%"), smdVarName(p->causeCol));
    } else GetIndString(p->countTitle, 16018, 33);
    GetIndString(p->percentTitle, 16018, 34);
    GetIndString(p->cumTitle, 16018, 35);
    Str255 s;
    GetIndString(s, 130, 11);
    pstrCopyMax(s, p->causeMenuText, 62);
}

// The causes' order by the values of the first cell, its inverse behind it.
static void orderCauses(ParetoRecord *p) {
    // With first cell sums 5, 9, 7 the order becomes 1, 2, 0 and the inverse 2, 0, 1: cause 0
    // stands at position 2, cause 1 at position 0. The sums must be complete by then.
    int32_t nc = p->nCauses;
    for (int32_t c = 0; c < nc; c++) p->causeOrder[c] = int16_t(c);
    paretoSortCauses(p->sums[0] + 2, p->causeOrder, nc);
    for (int32_t i = 0; i < nc; i++) p->causeOrder[nc + p->causeOrder[i]] = int16_t(i);
}

// ---- the report's tree ---------------------------------------------------------------------

static int32_t causeMenuItemProc(uintptr_t, uintptr_t record, int16_t item, int16_t menu, int16_t, int32_t) {
    // Adapts the menu's callback form to the record's own routine; the record arrives as the
    // integer that was given to dspNewPopupLeaf.
    ParetoRecord *p = reinterpret_cast<ParetoRecord *>(record);
    return paretoCauseMenuItem(p, p->causeMenuLeaf, item, menu);
}
static int32_t causeMenuPrepare(MenuHandle m, uintptr_t, uintptr_t record, unsigned char *states) {
    return paretoCauseMenuAdjust(m, reinterpret_cast<ParetoRecord *>(record), states);
}

// Maps a place on the page to the sums, which stay in level order however the levels are arranged.
// With nH 3, a display cell that shows levels v 1 and h 2 reads sums[5]. A place outside the cells
// gives null.
double *paretoDisplaySums(ParetoRecord *p, int32_t display) {
    if (display < 0 || display >= p->nCells) return nullptr;
    const ParetoCell &c = p->cells[display];
    return p->sums[c.v * p->nH + c.h];
}

// Copies each label to the position where its level now stands. A role without a column has no
// label table, and its loop ends at once. To be called again after a change to levelOrder.
void paretoFillLevelTexts(ParetoRecord *p) {
    for (int32_t i = 0; i < p->nV && p->vLabels; i++)
        pstrCopyMax(p->vLabels + size_t(p->levelOrder[i]) * p->vLabelWidth, p->vLevelText[i], 63);
    for (int32_t i = 0; i < p->nH && p->hLabels; i++)
        pstrCopyMax(p->hLabels + size_t(p->levelOrder[p->nV + i]) * p->hLabelWidth, p->hLevelText[i], 63);
}

static DspNode *levelLabel(ParetoRecord *p, bool vertical, int32_t position, bool turned) {
    const unsigned char *s = vertical ? p->vLevelText[position] : p->hLevelText[position];
    return turned ? dspNewVStrLeaf(s) : dspNewStrLeafCentered(s);
}

// Measured once in buildReport and used for both arrangements, so the side-by-side and the stacked
// cells begin with frames of the same size.
struct ParetoSizes {
    int32_t lh, frameW, frameH, axisW, cumW;
};

// The drawing and click routines are given the display position, not the levels. A reordering can
// therefore change what a frame shows without the tree being built again.
static DspNode *newCellFrame(ParetoRecord *p, int32_t cellIndex, const ParetoSizes &z) {
    DspNode *thing = dspNewThing(intptr_t(cellIndex), intptr_t(p), paretoCellDraw, paretoCellClick);
    return thing ? dspNewGFrame(Point{int16_t(z.frameH), int16_t(z.frameW)}, 6300, thing, nullptr) : nullptr;
}

// Both left axes are built and tied to the frame's height, and conditional nodes on the record's
// flags decide which one shows. Switching between percent and counts thus needs a new layout but
// no new nodes, and pies hide both.
static DspNode *leftAxes(ParetoRecord *p, DspNode *frame, const ParetoSizes &z) {
    DspNode *count = dspNewAxisLeaf(&p->countAxis, Point{int16_t(z.frameH), int16_t(z.axisW)}, 'v', 'l');
    DspNode *percent = dspNewAxisLeaf(&p->percentAxis, Point{int16_t(z.frameH), int16_t(z.axisW)}, 'v', 'l');
    if (!count || !percent) return nullptr;
    dspAxisLeafAttach(count, frame, intptr_t(count), dspFrameAxisChanged, 0);
    dspAxisLeafAttach(percent, frame, intptr_t(percent), dspFrameAxisChanged, 0);
    dspFrameLinkHeight(frame, count);
    dspFrameLinkHeight(frame, percent);
    // Turned titles: each takes its text's width of the cell's height.
    DspNode *c = dspNewIfNode(&p->showCountAxis,
                              dspNewHListAligned('M', dspStrLeafSetMode(dspNewVStrLeaf(p->countTitle), 1), count));
    DspNode *q = dspNewIfNode(&p->showPercent,
                              dspNewHListAligned('M', dspStrLeafSetMode(dspNewVStrLeaf(p->percentTitle), 1), percent));
    return dspNewIfNode(&p->barMode, dspNewHList(c, q));
}

static DspNode *rightAxis(ParetoRecord *p, DspNode *frame, const ParetoSizes &z) {
    DspNode *cum = dspNewAxisLeaf(&p->cumAxis, Point{int16_t(z.frameH), int16_t(z.cumW)}, 'v', 'r');
    if (!cum) return nullptr;
    dspAxisLeafAttach(cum, frame, intptr_t(cum), dspFrameAxisChanged, 0);
    dspFrameLinkHeight(frame, cum);
    // Turned, so the longer title reads down beside the axis within its height.
    DspNode *title = dspNewBorderRect(4, 0, 0, 0, 0, dspStrLeafSetMode(dspNewVStrLeaf(p->cumTitle), 1));
    DspNode *pair = dspNewHListAligned('M', cum, title);
    // Two nested conditions: the axis shows when its own flag is set and the plot draws bars. The
    // flag keeps its value while pies are shown.
    return dspNewIfNode(&p->showCumAxis, dspNewIfNode(&p->barMode, pair));
}

// The strips under a cell of the last row: the bar numbers, the cause
// labels and the horizontal level's label.
static DspNode *underCell(ParetoRecord *p, DspNode *frame, int32_t hLevel, const ParetoSizes &z, bool withLevel) {
    // Bar numbers appear with the legend, which they refer to, and in bar mode only. The cause
    // labels have a flag of their own. Both strips are linked to the frame's width, so they stay
    // under its bars when the frame is resized.
    DspNode *list = dspNewVList(nullptr, nullptr);
    DspNode *numbers = dspNewGFrame(Point{int16_t(z.lh + 2), int16_t(z.frameW)}, 6300,
                                    dspNewThing(0, intptr_t(p), paretoBarNumbersDraw, nullptr), nullptr);
    DspNode *labels = dspNewGFrame(Point{int16_t(p->labelStrip), int16_t(z.frameW)}, 6300,
                                   dspNewThing(0, intptr_t(p), paretoCauseLabelsDraw, nullptr), nullptr);
    if (!list || !numbers || !labels) return nullptr;
    dspFrameSetBackground(3, numbers);
    dspFrameSetBackground(3, labels);
    dspFrameLinkWidth(frame, numbers);
    dspFrameLinkWidth(frame, labels);
    dspAppendChild(list, dspNewIfNode(&p->showLegend, dspNewIfNode(&p->barMode, numbers)));
    dspAppendChild(list, dspNewIfNode(&p->showCauseLabels, labels));
    if (withLevel) dspAppendChild(list, levelLabel(p, false, hLevel, false));
    return list;
}

// One arrangement of the cells: rows of nRows, columns of nCols, the cell
// at (row, col) the display cell row*nCols+col (stacked: col*nRows+row).
static DspNode *buildCells(ParetoRecord *p, const ParetoSizes &z, bool stacked) {
    // Stacking is used with a single class column, so nV is 1 and the horizontal levels become the
    // rows of one column.
    int32_t nRows = stacked ? p->nH : p->nV, nCols = stacked ? 1 : p->nH;
    DspNode *plot = dspNewVList(nullptr, nullptr), *previous = nullptr;
    if (!plot) return nullptr;
    int16_t gap = int16_t(2 * z.lh);
    for (int32_t row = 0; row < nRows; row++) {
        DspNode *line = dspNewHList(nullptr, nullptr);
        if (!line) return nullptr;
        if (p->vClassCol && !stacked) {
            DspNode *label = levelLabel(p, true, row, true);
            dspAppendChild(line, dspNewBorderRect(0, 0, 5, 0, 0, label));
        }
        DspNode *firstFrame = nullptr;
        for (int32_t col = 0; col < nCols; col++) {
            int32_t display = stacked ? row : row * nCols + col;
            ParetoCell *cell = &p->cells[display];
            DspNode *frame = newCellFrame(p, display, z);
            if (!frame) return nullptr;
            if (stacked) cell->stackFrame = frame;
            else cell->sideFrame = frame;
            // Each frame is linked to the one before it, across line ends too, which joins the
            // frames of this arrangement in one chain for width and height.
            if (previous) {
                dspFrameLinkWidth(previous, frame);
                dspFrameLinkHeight(previous, frame);
            }
            previous = frame;
            // One pair of left axes for each line, beside its first cell. The same frame is
            // remembered for the cumulative axis that closes the line.
            if (!firstFrame) {
                firstFrame = frame;
                dspAppendChild(line, leftAxes(p, frame, z));
            }
            DspNode *column = dspNewVList(dspNewBorderRect(0, 0, 0, 0, 31, frame), nullptr);
            // Side by side, the labels go under the last row only, as the columns above share
            // them. Stacked, each cell has its own strip with its level's label.
            bool last = stacked ? true : row == nRows - 1;
            bool withLevel = stacked ? p->hClassCol != nullptr : p->hClassCol != nullptr;
            if (last) dspAppendChild(column, underCell(p, frame, stacked ? row : col, z, withLevel));
            int16_t right = col < nCols - 1 ? gap : 0;
            int16_t below = (!stacked && row < nRows - 1) || (stacked && row < nRows - 1) ? gap : 0;
            dspAppendChild(line, dspNewBorderRect(0, 0, right, below, 0, column));
        }
        dspAppendChild(line, rightAxis(p, firstFrame, z));
        dspAppendChild(plot, line);
    }
    return plot;
}

static void titles(ParetoRecord *p, const Rect *content) {
    DocRecord *r = p->report;
    Str255 s;
    // In a by-group view the first title is left out.
    if (!smdIsByGroupView(p->table)) {
        GetIndString(s, 130, 1);
        dspNewTitleItem(p->titleList, content, 1, s);
    }
    // Picks the subtitle text by the number of class columns: string 2 for the cause alone, 3 with
    // one and 4 with two. With two, %1 takes the vertical and %2 the horizontal column's name.
    int32_t k = p->vClassCol ? 4 : p->hClassCol ? 3 : 2;
    GetIndString(s, 130, int16_t(k));
    pstrReplaceParam(s, PSTR("%0"), smdVarName(p->causeCol));
    if (p->vClassCol) {
        pstrReplaceParam(s, PSTR("%1"), smdVarName(p->vClassCol));
        pstrReplaceParam(s, PSTR("%2"), smdVarName(p->hClassCol));
    } else if (p->hClassCol) pstrReplaceParam(s, PSTR("%1"), smdVarName(p->hClassCol));
    dspNewTitleItem(p->subtitleList, content, 0, s);
    (void)r;
}

// Fits the sizes to the window first, then builds the nodes from them. The axes must be scaled
// beforehand, because the room for their labels is measured here. It returns 0 when a main part of
// the tree can't be made, and the caller then closes the report.
static int32_t buildReport(ParetoRecord *p) {
    DocRecord *r = p->report;
    ParetoSizes z{};
    z.lh = dspTextLineHeight(dspStyleText);
    Rect content = *docContentRect(r);
    InsetRect(&content, 5, 5);
    content.top = int16_t(content.top + 2);
    content.bottom = int16_t(content.bottom - 2);
    int32_t width = content.right - content.left, height = content.bottom - content.top;
    // Both left axes get the wider of the two label rooms, so switching between them does not
    // change the space they take.
    int32_t room = dspAxisLabelRoom(&p->percentAxis), countRoom = dspAxisLabelRoom(&p->countAxis);
    if (countRoom > room) room = countRoom;
    z.axisW = room;
    z.cumW = dspAxisLabelRoom(&p->cumAxis);
    int32_t overhead = (2 * z.lh + 5) + room + (2 * z.lh + 5) + z.cumW + (p->vClassCol ? 2 * z.lh + 5 : 0);
    // Width left for one cell after the axes, their titles and the gap. With width 600, overhead
    // 120, two levels and a line height of 12 this is 480 / 2 - 24 = 216. Five causes would get 43
    // each, are held to 40, and the frame becomes 200 wide.
    int32_t cellW = (width - overhead) / p->nH - 2 * z.lh;
    if (cellW < 31) cellW = 30;
    int32_t barW = cellW / p->nCauses;
    // The lower bound keeps bars visible with many causes, at the price of a plot wider than the
    // window: 30 causes in 216 would get 7 each, and at 10 each the frame is 300 wide.
    if (barW < 10) barW = 10;
    if (barW > 40) barW = 40;
    z.frameW = barW * p->nCauses;
    int32_t widest = paretoWidestLabel(p);
    // Turned labels without turned text stand a letter a line, longer than wide.
    p->labelStrip = (widest < barW ? 2 * z.lh : paretoLongestTurnedLabel(p)) + 2 * z.lh;
    int32_t used = dspTextLineHeight(dspStyleTitles) * 2 + 3 * z.lh + 20;
    int32_t cellH = (height - used - p->labelStrip - (p->hClassCol ? 2 * z.lh + 5 : 0)) / p->nV - 2 * z.lh;
    // Limits the height to 1.4 times the width, so a frame 200 wide is at most 280 high at this
    // point. The titles below may raise it again, which is why they come second.
    if (cellH > int32_t(1.4 * z.frameW)) cellH = int32_t(1.4 * z.frameW);
    // At least as high as each axis title, whose letters stand one a line.
    for (const unsigned char *t : {p->countTitle, p->percentTitle, p->cumTitle}) {
        int32_t need = StringWidth(t) > t[0] * z.lh ? StringWidth(t) : t[0] * z.lh;
        if (cellH < need) cellH = need;
    }
    z.frameH = cellH;

    p->plotList = dspNewVList(nullptr, nullptr);
    DspNode *side = buildCells(p, z, false);
    if (!p->plotList || !side) return 0;
    // The second arrangement is built only with one class column of at least two levels, which
    // makes the choice meaningful. Both trees then exist side by side, and the flags sideBySide
    // and stacked show one of them.
    if (!p->vClassCol && p->hClassCol && p->nH >= 2) {
        DspNode *stacked = buildCells(p, z, true);
        if (!stacked) return 0;
        dspAppendChild(p->plotList, dspNewIfNode(&p->sideBySide, side));
        dspAppendChild(p->plotList, dspNewIfNode(&p->stacked, stacked));
    } else dspAppendChild(p->plotList, side);
    int32_t total = z.frameW * p->nH + overhead;
    // The legend is as wide as the plot but no wider than the window, and its height follows from
    // that width.
    int32_t legendW = total < width ? total : width;
    int32_t legendH = paretoLegendHeight(p, legendW);
    p->legendFrame = dspNewGFrame(Point{int16_t(legendH > 4 ? legendH : 4), int16_t(legendW)}, 6300,
                                  dspNewThing(0, intptr_t(p), paretoLegendDraw, nullptr), nullptr);
    if (!p->legendFrame) return 0;
    dspFrameSetBackground(3, p->legendFrame);
    int16_t lh = int16_t(z.lh);
    dspAppendChild(p->plotList, dspNewIfNode(&p->showLegend, dspNewBorderRect(lh, lh, lh, lh, 0, p->legendFrame)));

    p->causeMenuLeaf = dspNewPopupLeaf(79, p->menuStates, 0, uintptr_t(p), causeMenuItemProc, causeMenuPrepare);
    if (!p->causeMenuLeaf) return 0;
    DspNode *menuLine = dspNewHList(dspSetHelpId(6345, p->causeMenuLeaf), dspNewStrLeaf(p->causeMenuText));
    DspNode *body = dspNewVList(dspNewBorderRect(lh, lh, lh, lh, 143, p->plotList), nullptr);
    docSetRoot(r, body);
    // The title lists are found by their place under the root: the first child, and the child two
    // after it. docSetRoot must have run, and a change to the order of the root's children would
    // break this.
    p->titleList = dspFirstChild(r->root);
    p->subtitleList = dspNextSibling(dspNextSibling(p->titleList));
    titles(p, &content);
    dspAppendChild(p->subtitleList, dspNewBorderRect(5, 5, 5, 5, 143, menuLine));
    // The numbers 1 and 2 tell leftAxisChanged which axis called. freeRecord removes both links
    // along with the axes' other dependents.
    p->syncPercent = axisAddDependent(&p->percentAxis, 1, intptr_t(p), leftAxisChanged);
    p->syncCum = axisAddDependent(&p->countAxis, 2, intptr_t(p), leftAxisChanged);
    return 1;
}

// ---- the launch ------------------------------------------------------------------------------

// The levels of every role come from one hash of the rows by all the roles'
// columns together: groupOf holds each row's group, and vOf, hOf and
// causeOf each group's levels. Without it (hashing does not serve) they
// hold each row's levels, found column by column.
struct ParetoLaunch {
    // Made only by columnLevels when hashing does not serve; otherwise it stays null.
    ScdatSortEntry *list;
    int32_t *groupOf, *vOf, *hOf, *causeOf, *firstCauseRows;
    int32_t groups;
};

// Works at whatever point the launch stopped, because paretoStart begins with an empty structure.
// What the plot needs later, such as the labels, already sits in the record and is not touched.
static void freeLaunch(ParetoLaunch *l) {
    MEMFreeList(&l->list, &l->groupOf, &l->vOf, &l->hOf, &l->causeOf, &l->firstCauseRows, nullptr);
}

// The launch's levels by one hash of all the roles: 1 done, 0 failed after
// a message, -2 when hashing does not serve.
static int32_t hashedLaunch(ParetoRecord *p, ParetoLaunch *l) {
    SmdTable *t = p->table;
    int32_t n = smdGetRowCount(t), k = 0;
    SmdVar *keys[3];
    // Roles without a column are left out of the key, so a group is a set of rows that agree in
    // the one to three columns in use.
    keys[k++] = p->causeCol;
    if (p->hClassCol) keys[k++] = p->hClassCol;
    if (p->vClassCol) keys[k++] = p->vClassCol;
    l->groupOf = (int32_t *)MEMNewAlert((n > 0 ? n : 1) * 4, TAG("paretoRows"));
    if (!l->groupOf) return 0;
    int32_t *first = nullptr;
    uint8_t *kept = nullptr;
    int32_t groups = hashRows(t, keys, k, l->groupOf, &first, &kept);
    if (groups < 0) {
        // groupOf must not outlive a failed hash: paretoTabulate takes a non-null groupOf as the
        // sign that the level arrays are indexed by group, while columnsLaunch fills them by row.
        MEMFree(&l->groupOf);
        return groups == -2 ? -2 : 0;
    }
    l->groups = groups;
    // One row of the table for each role, with its column, its rules and where the results go. The
    // causes differ: their options drop missing and wholly excluded values, their limit is
    // another, and their first rows are kept for the bar styles.
    struct Role {
        SmdVar *v;
        int32_t options, limit;
        int32_t **of;
        unsigned char **labels;
        int32_t *stride;
        int32_t **firstRows;
        int16_t *levels;
    } roles[3] = {
        {p->hClassCol, 4, paretoMaxLevels, &l->hOf, &p->hLabels, &p->hLabelWidth, nullptr, &p->nH},
        {p->vClassCol, 4, paretoMaxLevels, &l->vOf, &p->vLabels, &p->vLabelWidth, nullptr, &p->nV},
        {p->causeCol, 7, paretoMaxCauses, &l->causeOf, &p->causeLabels, &p->causeLabelWidth, &l->firstCauseRows,
         &p->nCauses},
    };
    int32_t done = 1;
    for (Role &r : roles) {
        // After one role fails the others are passed over, so the user gets one message. The loop
        // still runs to its end, which lets the shared arrays be freed in one place.
        if (!r.v || !done) continue;
        int32_t *firstRows = nullptr;
        *r.of = (int32_t *)MEMNewAlert((groups > 0 ? groups : 1) * 4, TAG("paretoLevels"));
        int32_t count = *r.of ? groupLevels(t, r.v, r.options, groups, l->groupOf, first, kept, *r.of, &firstRows) : -1;
        // A count above the limit must stop here: the counts are narrowed to 16 bits, and
        // resortBars has room for paretoMaxCauses entries on the stack.
        if (count <= 0 || count > r.limit) {
            done = levelsFailed(r.v, count, r.limit, firstRows);
            continue;
        }
        if (!finishLevels(t, r.v, count, firstRows, r.labels, r.stride, r.firstRows)) {
            done = 0;
            continue;
        }
        *r.levels = int16_t(count);
    }
    MEMFreeList(&first, &kept, nullptr);
    return done;
}

// The levels column by column, each row's own (when hashing all the roles
// together does not serve).
static int32_t columnsLaunch(ParetoRecord *p, ParetoLaunch *l, int32_t n) {
    SmdTable *t = p->table;
    // Every row's level is written by the level search: no clearing.
    l->causeOf = (int32_t *)MEMNewAlert(n * 4, TAG("paretoRows"));
    if (!l->causeOf) return 0;
    if (p->hClassCol) {
        if (!(l->hOf = (int32_t *)MEMNewAlert(n * 4, TAG("paretoRows")))) return 0;
        // Option 4 for the class columns and 7 for the causes, as in hashedLaunch, so both ways
        // give the same levels.
        int32_t k = columnLevels(t, &l->list, p->hClassCol, 4, paretoMaxLevels, l->hOf, &p->hLabels, &p->hLabelWidth, nullptr);
        if (!k) return 0;
        p->nH = int16_t(k);
    }
    if (p->vClassCol) {
        if (!(l->vOf = (int32_t *)MEMNewAlert(n * 4, TAG("paretoRows")))) return 0;
        int32_t k = columnLevels(t, &l->list, p->vClassCol, 4, paretoMaxLevels, l->vOf, &p->vLabels, &p->vLabelWidth, nullptr);
        if (!k) return 0;
        p->nV = int16_t(k);
    }
    int32_t k = columnLevels(t, &l->list, p->causeCol, 7, paretoMaxCauses, l->causeOf, &p->causeLabels,
                             &p->causeLabelWidth, &l->firstCauseRows);
    if (!k) return 0;
    p->nCauses = int16_t(k);
    return 1;
}

// Levels, causes, sums and order; 1 when the record is ready for a report.
static int32_t tabulateLaunch(ParetoRecord *p, ParetoLaunch *l) {
    SmdTable *t = p->table;
    int32_t n = smdGetRowCount(t);
    // A role without a column counts as one level. Setting this first lets the cell formulas work
    // with no class column at all.
    p->nH = p->nV = 1;
    int32_t hashed = hashedLaunch(p, l);
    if (hashed == 0) return 0;
    if (hashed == -2 && !columnsLaunch(p, l, n)) return 0;
    int32_t k = p->nCauses;
    p->nShown = int16_t(k);
    p->nCells = paretoCellCount(p);
    // From here the order matters: the arrays need the level counts, the texts need levelOrder,
    // the cause order and the axes need the sums.
    if (!allocate(p)) return 0;
    paretoFillLevelTexts(p);
    const uint16_t *rs = smdGetRowStates(t);
    // A cause takes its look from the state of its lowest row, or from state 0 when the table has
    // no row states.
    for (int32_t c = 0; c < k; c++) p->causeStyle[c] = causeStyleOf(rs ? rs[l->firstCauseRows[c]] : 0);
    double largest = 0, largestTotal = 0;
    paretoTabulate(p, l->groupOf, l->groups, l->vOf, l->hOf, l->causeOf, &largest, &largestTotal);
    orderCauses(p);
    paretoScaleAxes(p, largest, largestTotal);
    return 1;
}

int32_t paretoStart(SmdTable *t, SmdRoles *roles, int32_t *out) {
    // These stand at the top because the jumps to fail may not pass over a declaration with an
    // initial value.
    ParetoRecord *p = nullptr;
    ParetoLaunch launch{};
    DocRecord *report = nullptr;
    if (!t || !roles || roles->yCount < 1 || !roles->yList[0]) {
        alertMessageIndex(1);
        sbSetText(PSTR("exit Pareto"));
        return 1;
    }
    p = (ParetoRecord *)MEMNewClearAlert((int32_t)sizeof(ParetoRecord), TAG("ParetoRecord"));
    if (!p) {
        sbSetText(PSTR("exit Pareto"));
        return 1;
    }
    p->table = t;
    p->causeCol = roles->yList[0];
    // With two X columns the first one divides the plot vertically and the second horizontally; a
    // single one is horizontal. vClassCol is therefore never set here without hClassCol, and the
    // titles and option states build on that.
    if (roles->xCount >= 2) p->vClassCol = roles->xList[0], p->hClassCol = roles->xList[1];
    else if (roles->xCount == 1) p->hClassCol = roles->xList[0];
    p->freqCol = roles->freq;
    p->weightCol = roles->weight;
    setDefaults(p);
    if (!(p->rowMap = smdRowMapNew(t, smdGetRowCount(t)))) goto fail;
    if (!tabulateLaunch(p, &launch)) goto fail;
    report = docNew(PSTR("Pareto"), (int32_t)sizeof(ParetoDoc), paretoClose, t, kitFourCC("vxpa"));
    if (!report) goto fail;
    reinterpret_cast<ParetoDoc *>(report)->pareto = p;
    p->report = report;
    listenColumns(reinterpret_cast<ParetoDoc *>(report), p);
    utilWatchCursor();
    if (!buildReport(p)) {
        // By now the record belongs to the report, whose close routine frees it. Going to fail
        // would free the same record again, so only the launch's own arrays are released here.
        docClose(&report->window->header, 0);
        freeLaunch(&launch);
        sbSetText(PSTR("exit Pareto"));
        return 1;
    }
    if (out) *out = 1;
    report->clickHook = paretoPopup;
    docInvalFront();
    docShow(report, 1);
    docAdjustCursor();
    freeLaunch(&launch);
    sbSetText(PSTR("exit Pareto"));
    return 1;
fail:
    freeLaunch(&launch);
    freeRecord(p);
    MEMFree(&p);
    sbSetText(PSTR("exit Pareto"));
    return 1;
}

// ---- options -------------------------------------------------------------------------------------

static uint8_t check(bool on) { return on ? 1 : 0; }

// Fills one state for each menu item, with the item count at 0. Bit 1 is the check mark and 4
// makes the item unavailable; paretoOptionItem reads the same states, so what the menu shows and
// what a choice does can't drift apart.
void paretoOptionStates(ParetoRecord *p, uint8_t *s) {
    std::memset(s, 0, 15);
    s[0] = 14;
    bool one = p->hClassCol && !p->vClassCol, two = p->vClassCol != nullptr;
    bool bars = p->barMode != 0;
    s[1] = check(p->showPercent);
    s[2] = check(!bars);
    s[3] = one ? check(p->sideBySide) : 4;
    s[5] = bars ? check(p->showCumLine) : 4;
    s[6] = bars && p->showCumLine ? 0 : 4;
    // The cumulative axis is on offer only while the line or the points are drawn, as without them
    // it measures nothing. Pies rule it out altogether.
    s[7] = bars ? (p->showCumLine || p->showCumPoints ? check(p->showCumAxis) : 4) : 4;
    s[8] = bars ? check(p->showCumPoints) : 4;
    // Item 10 orders the levels that stand side by side and item 11 those that stand one above the
    // other. With one class column just the item that fits the current arrangement is available.
    s[10] = two || (one && p->sideBySide) ? 0 : 4;
    s[11] = two || (one && p->stacked) ? 0 : 4;
    s[13] = check(p->showLegend);
    s[14] = check(p->showN);
    s[4] = s[9] = s[12] = 0;
}

static void resizeLegend(ParetoRecord *p) {
    if (!p->legendFrame) return;
    Point size = dspFrameGetSize(p->legendFrame);
    // The legend frame grows when its entries need more room and is not made smaller, so a height
    // that is already sufficient is kept.
    int32_t h = paretoLegendHeight(p, size.h);
    if (h > size.v) dspFrameSetSize(p->legendFrame, size.h, int16_t(h));
}

// The result tells optionHandler what to do: 1 for a new layout, 2 for redrawing the cells, 0 for
// nothing. Unavailable items give 0, so a command that does not come from the menu obeys the same
// limits.
int32_t paretoOptionItem(ParetoRecord *p, int32_t item, int32_t submenuItem) {
    uint8_t s[16];
    paretoOptionStates(p, s);
    if (item < 1 || item > 14 || (s[item] & 4)) return 0;
    bool c = !(s[item] & 1);  // the choice counts as checking an unchecked item
    uint8_t oldAxis = p->showCumAxis;
    switch (item) {
        case 1:
            p->showPercent = c;
            p->showCountAxis = !c;
            // No axis has changed its settings, so leftAxisChanged is not called and the
            // cumulative axis must be fitted here. The flag is set first, since the sync picks its
            // denominator by it.
            paretoSyncCumAxis(0, intptr_t(p), 28, c ? &p->percentAxis : &p->countAxis);
            return 1;
        case 2:
            p->barMode = !c;
            p->pieMode = c;
            // Pies have no axis to carry cause labels, so the legend takes their place. Back in
            // bar mode the legend shows exactly when the cause labels do not.
            if (c) {
                p->showCauseLabels = 0;
                p->showLegend = 1;
                resizeLegend(p);
            } else p->showLegend = !p->showCauseLabels;
            return 1;
        case 3:
            p->sideBySide = c;
            p->stacked = !c;
            return 1;
        case 5:
            p->showCumLine = c;
            // The axis follows the line and the points. Turning the line off while the points are
            // on leaves the axis and needs only a redraw, 2; with the points off too the axis
            // goes, the width changes, and the result is 1.
            p->showCumAxis = p->showCumLine || p->showCumPoints;
            return p->showCumAxis != oldAxis ? 1 : 2;
        case 6:
            if (submenuItem < 1) return 0;
            // Submenu items count from 1, palette entries from 0.
            p->lineColour = uint16_t(clrPaletteEntry(submenuItem - 1));
            return 1;
        case 7: p->showCumAxis = c; return 1;
        case 8:
            p->showCumPoints = c;
            p->showCumAxis = p->showCumLine || p->showCumPoints;
            return p->showCumAxis != oldAxis ? 1 : 2;
        case 10:
        case 11: return paretoReorderLevels(p->report, item) ? 1 : 2;
        case 13:
            p->showLegend = c;
            // In bar mode the legend and the labels under the bars stand in for each other.
            if (p->barMode) p->showCauseLabels = !c;
            if (c) resizeLegend(p);
            return 1;
        case 14: p->showN = c; return 2;
        default: return 0;
    }
}

static void optionHandler(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    ParetoRecord *p = paretoOf(report);
    if (!p) return;
    int32_t rc = 0;
    if (menu == 78) rc = paretoOptionItem(p, item, 0);
    else if (menu == 49) rc = paretoOptionItem(p, 6, item);
    if (p->showCumLine) palSetEnabled(1, false);
    if (rc == 1) {
        docRelayout(report, nullptr);
        docInval(report);
    } else if (rc == 2) paretoInvalCells(p);
}

int32_t paretoPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    static MenuHandle options;
    // The menu is loaded on the first call and kept for later reports; if loading fails, the next
    // call tries again.
    if (!options) options = GetMenu(78);
    ParetoRecord *p = paretoOf(report);
    if (!p || !options) return 0;
    static uint8_t states[16];
    paretoOptionStates(p, states);
    if (p->showCumLine && !command) palSetEnabled(1, true);
    int32_t rc = docPlatformPopUp(report, pt, options, nullptr, 6300, states, optionHandler,
                                  static_cast<DocCommandRecord *>(command));
    if (p->showCumLine && !command) palSetEnabled(1, false);
    return rc;
}

void paretoInvalCells(ParetoRecord *p) {
    if (!p->cells) return;
    for (int32_t i = 0; i < p->nCells; i++) {
        // Takes the frame of the arrangement now shown. A cell without a stacked frame falls back
        // to its side-by-side one, which buildReport makes in either case.
        DspNode *f = p->stacked && p->cells[i].stackFrame ? p->cells[i].stackFrame : p->cells[i].sideFrame;
        if (f) dspInvalNode(f);
    }
}

// ---- reordering levels ----------------------------------------------------------------------

// Puts the bars of the shown positions in the order of the values of the
// top-left cell, keeping each combined bar's members behind it.
static void resortBars(ParetoRecord *p) {
    int32_t nc = p->nCauses, shown = p->nShown;
    const ParetoCell &top = p->cells[0];
    const double *values = p->sums[top.v * p->nH + top.h] + 2;
    int16_t *order = p->causeOrder, *size = p->groupSize, *scratch = p->causeOrder + nc;
    // Members live at the end of the first half, group after group in
    // position order; note each head's members before sorting.
    int16_t members[paretoMaxCauses], memberCount[paretoMaxCauses], start[paretoMaxCauses];
    // Say nc is 5 and three bars have sizes 2, 1, 2. The heads are order[0] to order[2], the first
    // bar's extra cause is order[4] and the third's order[3]. If the third bar now sorts first,
    // its extra cause moves to order[4] and the first bar's to order[3].
    int32_t m = 0, place = nc - 1;
    for (int32_t i = 0; i < shown; i++) {
        int32_t head = order[i];
        // Noted by cause number rather than by position, so the entries are still found once the
        // heads have moved.
        memberCount[head] = int16_t(size[i] - 1);
        start[head] = int16_t(m);
        for (int32_t k = 1; k < size[i]; k++) members[m++] = order[place--];
    }
    int16_t heads[paretoMaxCauses];
    for (int32_t i = 0; i < shown; i++) heads[i] = order[i];
    paretoSortCauses(values, heads, shown);
    place = nc - 1;
    for (int32_t i = 0; i < shown; i++) {
        int32_t head = heads[i];
        order[i] = int16_t(head);
        size[i] = int16_t(memberCount[head] + 1);
        for (int32_t k = 0; k < memberCount[head]; k++) order[place--] = members[start[head] + k];
    }
    for (int32_t i = 0; i < nc; i++) scratch[i] = 0;
}

int32_t paretoReorderLevels(DocRecord *report, int32_t item) {
    ParetoRecord *p = paretoOf(report);
    if (!p) return 0;
    // Without a vertical class column the stacked rows are the horizontal levels, so item 11 must
    // work on those as well.
    bool horizontal = item == 10 || !p->vClassCol;
    SmdVar *col = horizontal ? p->hClassCol : p->vClassCol;
    if (!col) return 0;
    int32_t n = horizontal ? p->nH : p->nV;
    int16_t *order = p->levelOrder + (horizontal ? p->nV : 0);
    unsigned char *tab = horizontal ? p->hLabels : p->vLabels;
    int32_t stride = horizontal ? p->hLabelWidth : p->vLabelWidth;
    unsigned char *shown = (unsigned char *)MEMNewClearAlert(n * stride, TAG("paretoLevels"));
    if (!shown) return 0;
    // The dialog lists the labels as they now stand on the page, and the numbers it returns are
    // therefore positions in this list, not level numbers.
    for (int32_t i = 0; i < n; i++) std::memcpy(shown + size_t(i) * stride, tab + size_t(order[i]) * stride, size_t(stride));
    Str255 title, head1, head2;
    GetIndString(title, 4253, 42);
    GetIndString(head1, 16018, 36);
    pstrReplaceParam(head1, PSTR("%"), smdVarName(col));
    GetIndString(head2, 16018, 37);
    DlgState state{};
    int16_t *chosen = dlgChooseStrings(&state, shown, n, stride, title, head1, head2);
    MEMFree(&shown);
    if (!chosen) return 0;
    int16_t now[paretoMaxLevels + 1];
    bool used[paretoMaxLevels + 1] = {};
    int32_t k = 0;
    // Entry 0 of the answer is its length and the positions follow. Numbers out of range or given
    // twice are skipped, since a level that appeared twice would push another one out.
    for (int32_t i = 0; i < chosen[0] && k < n; i++) {
        int32_t pos = chosen[1 + i];
        if (pos < 0 || pos >= n || used[pos]) continue;
        used[pos] = true;
        now[k++] = order[pos];
    }
    // Levels that the user did not choose follow in their old order, so the list stays complete.
    // With order 2, 0, 1 and position 2 chosen, the new order is 1, then 2 and 0.
    for (int32_t i = 0; i < n; i++)
        if (!used[i]) now[k++] = order[i];
    MEMFree(&chosen);
    ParetoCell before = p->cells[0];
    for (int32_t i = 0; i < n; i++) order[i] = now[i];
    // Gives each page position its new pair of levels. The frames in the cells and the sums stay
    // where they are, so nothing is counted or built again.
    for (int32_t v = 0; v < p->nV; v++)
        for (int32_t h = 0; h < p->nH; h++) {
            ParetoCell *c = &p->cells[v * p->nH + h];
            c->v = p->levelOrder[v];
            c->h = p->levelOrder[p->nV + h];
        }
    paretoFillLevelTexts(p);
    // The bars of the whole plot are ordered by the top-left cell, so they are sorted again only
    // when that place shows other levels than before.
    if (before.v != p->cells[0].v || before.h != p->cells[0].h) resortBars(p);
    return 1;
}

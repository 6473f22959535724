// Tables > Split: the values of split columns spread over one new column
// per level of a split-by column; rows that share the group columns' values
// become one row, or, without group columns, the k-th row of each level
// goes to the k-th new row.
#include <cstring>

#include "tables/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"

// Frees the cols array and then the spec, in that order because cols is reached through spec. The
// SmdVar objects that cols points to are not freed. The pointer is passed by value, so the
// caller's own copy is not cleared and must not be used afterwards.
void splitSpecFree(SplitSpec *spec) {
    if (!spec) return;
    MEMFree(&spec->cols);
    MEMFree(&spec);
}

// Moves one cell as a raw value, without going through text. The value must fit the 256-byte
// buffer.
static void copyRaw(SmdTable *src, SmdVar *v, int32_t from, SmdTable *dst, SmdVar *d, int32_t to) {
    uint8_t buf[256];
    smdVarDValue(src, v, from, buf);
    smdVarPutRaw(dst, d, to, buf);
}

// Level columns: for each split column, one copy per level, named by the
// level's text (with the column's name when there are several).
static bool addLevelColumns(SmdTable *src, SmdTable *r, SplitSpec *s, const int32_t *levelFirst, int32_t L,
                            SmdVar **out) {
    // The cols array is laid out as the split-by column, then linked, groups and kept columns,
    // then the split columns. With 1 linked, 2 groups and 0 kept, the splits start at cols[4].
    SmdVar *by = s->cols[0], **splits = s->cols + 1 + s->linked + s->groups + s->kept;
    for (int32_t c = 0; c < s->splits; c++)
        for (int32_t l = 0; l < L; l++) {
            Str255 level, name;
            smdCellText(src, by, levelFirst[l], level, 1);
            pstrTrim(level);
            if (s->splits > 1) {
                pstrGetIndStringMax(name, 256, 130, 14);
                pstrReplaceParam(name, TAG("%1"), level);
                pstrReplaceParam(name, TAG("%0"), smdVarName(splits[c]));
            } else pstrCopy(level, name);
            // The first byte is the Pascal string length, so lowering it to 31 cuts the name
            // without moving characters.
            if (name[0] > 31) name[0] = 31;
            SmdVar *d = smdVarDuplicate(src, splits[c], r, false, false);
            if (!d) return false;
            if (name[0]) smdVarSetName(r, d, name);
            // Columns are ordered by split column, then level: with L = 3, split 1 at level 2
            // lands in slot 5. scdatSplit uses the same formula to find a cell's column.
            out[c * L + l] = d;
        }
    return true;
}

// Given a summary table with linkedSummary set, works on its source table and makes one pass per
// group listed in rows, where rows[0] is the count. Otherwise makes a single pass over all rows.
// Bad arguments or a failed setup return null.
SmdTable *scdatSplit(SmdTable *t, SplitSpec *s, const int32_t *rows, int32_t linkedSummary, ConstStr255Param title) {
    if (!t || !s || !s->cols || s->splits <= 0) return nullptr;
    SmdTable *summary = linkedSummary && summIsSummaryTable(t) ? t : nullptr;
    SmdTable *src = summary ? smdGetSource(t) : t;
    if (!src) return nullptr;
    int32_t n = smdGetRowCount(src), K = s->linked + s->groups + s->kept;
    SmdVar *by = s->cols[0], **carried = s->cols + 1, **groups = s->cols + 1 + s->linked;
    SmdVar **splits = s->cols + 1 + K;
    int32_t passes = summary ? (rows ? rows[0] : 0) : 1, largest = n;
    if (summary) {
        largest = 0;
        for (int32_t p = 0; p < passes; p++) {
            // A group's row list starts with its length, followed by the row numbers.
            int32_t size = summGroupRowLists(summary)[summGroupStarts(summary)[rows[1 + p]]];
            if (size > largest) largest = size;
        }
    }
    SmdVar *keys[1] = {by};
    // Levels come from the whole source, not just the chosen groups, so all passes share one set
    // of columns.
    SmdSortEntry *all = scdatSortIndex(src, keys, nullptr, 1, nullptr);
    if (!all) return nullptr;
    int32_t L = scdatSortGroupCount(all, n);
    int16_t *level = (int16_t *)MEMNewClearAlert((n > 0 ? n : 1) * 2, TAG("tempSplitColMaps"));
    int32_t *levelFirst = (int32_t *)MEMNewClearAlert((L > 0 ? L : 1) * 4, TAG("tempSplitLevels"));
    SmdVar **vars = (SmdVar **)MEMNewClearAlert(
        (K + L * s->splits > 0 ? K + L * s->splits : 1) * (int32_t)sizeof(SmdVar *), TAG("tempSplitVList"));
    // The sort list and row buffer are reused by each pass, hence sized for the largest one.
    SmdSortEntry *pass = scdatNewSortList(largest);
    int32_t *passRows = (int32_t *)MEMNewClearAlert((largest > 0 ? largest : 1) * 4, TAG("tempSplitRows"));
    SmdTable *r = nullptr;
    // Level numbers are stored as int16_t, so more than 32767 levels fails here.
    bool ok = level && levelFirst && vars && pass && passRows && L <= 32767;
    if (ok) {
        for (int32_t i = 0, l = 0; i < n; l++) {
            // The first entry of a run holds its length. Counts of 2 then 1 give two rows level 0
            // and the next row level 1. A count below 1 is taken as 1 so that the loop advances.
            int32_t c = all[i].count > 0 ? all[i].count : 1;
            levelFirst[l] = (int32_t)all[i].row;
            for (int32_t j = 0; j < c; j++) level[all[i + j].row] = (int16_t)l;
            i += c;
        }
        r = smdNew(K + L * s->splits, 0);
        ok = r != nullptr;
    }
    for (int32_t i = 0; ok && i < K; i++) ok = (vars[i] = smdVarDuplicate(src, carried[i], r, false, false)) != nullptr;
    if (ok) ok = addLevelColumns(src, r, s, levelFirst, L, vars + K);
    if (ok && title) smdSetName(r, title);
    SmdVar **levelCols = vars + K;
    for (int32_t p = 0; ok && p < passes; p++) {
        int32_t m = n;
        if (summary) {
            const int32_t *list = summGroupRowLists(summary) + summGroupStarts(summary)[rows[1 + p]];
            m = list[0];
            memcpy(passRows, list + 1, (size_t)m * 4);
        } else
            for (int32_t i = 0; i < n; i++) passRows[i] = i;
        // Each pass writes below the rows already there: if the first pass made 4 rows, the second
        // starts at row 4.
        int32_t base = smdGetRowCount(r);
        if (s->groups > 0) {
            int32_t G = scdatSortRowsGroups(src, pass, passRows, m, groups, s->groups);
            if (!smdAppendRows(r, G)) break;
            for (int32_t i = 0, g = 0; i < m; g++) {
                int32_t c = pass[i].count > 0 ? pass[i].count : 1;
                int32_t firstRow = (int32_t)pass[i].row;
                // Carried columns take their values from the first sorted row of the group.
                for (int32_t k = 0; k < K; k++) copyRaw(src, carried[k], firstRow, r, vars[k], base + g);
                for (int32_t j = 0; j < c; j++) {
                    int32_t row = (int32_t)pass[i + j].row;
                    // Two rows of a group with the same level write to the same cell, so the later
                    // one in sort order stays.
                    for (int32_t sc = 0; sc < s->splits; sc++)
                        copyRaw(src, splits[sc], row, r, levelCols[sc * L + level[row]], base + g);
                }
                i += c;
            }
        } else {
            int32_t runs = scdatSortRowsGroups(src, pass, passRows, m, keys, 1);
            // The longest run sets the number of new rows: runs of 3 and 2 give 3, and the shorter
            // level's columns get no value in the last one.
            int32_t M = scdatSortMaxGroup(pass, runs);
            if (!smdAppendRows(r, M)) break;
            for (int32_t i = 0; i < m;) {
                int32_t c = pass[i].count > 0 ? pass[i].count : 1;
                for (int32_t j = 0; j < c; j++) {
                    int32_t row = (int32_t)pass[i + j].row;
                    // The column comes from level[row], not from the run's position, because a
                    // pass may lack some levels.
                    for (int32_t sc = 0; sc < s->splits; sc++)
                        copyRaw(src, splits[sc], row, r, levelCols[sc * L + level[row]], base + j);
                }
                i += c;
            }
            // Carried values of new row j: the first level run, in level
            // order, that has more than j rows.
            for (int32_t j = 0; j < M; j++)
                for (int32_t i = 0; i < m;) {
                    int32_t c = pass[i].count > 0 ? pass[i].count : 1;
                    // With runs of 2 and 3 rows, new rows 0 and 1 take carried values from the
                    // first run and row 2 from the second.
                    if (c > j) {
                        for (int32_t k = 0; k < K; k++)
                            if (k < s->linked || k >= s->linked + s->groups)
                                copyRaw(src, carried[k], (int32_t)pass[i + j].row, r, vars[k], base + j);
                        break;
                    }
                    i += c;
                }
        }
    }
    if (ok) {
        SmdVar *refs[256];
        int32_t nrefs = 0;
        refs[nrefs++] = by;
        for (int32_t c = 0; c < s->splits && nrefs < 256; c++) refs[nrefs++] = splits[c];
        // Formulas are handled after the values are in place. One is copied only if the check
        // against the split-by and split columns gives -1; otherwise the column keeps just its
        // copied values.
        for (int32_t k = 0; k < K; k++)
            if (smdVarHasFormula(carried[k]) && smdVarFormulaRefersTo(carried[k], refs, nrefs) == -1)
                smdVarCopyFormula(src, carried[k], r, vars[k]);
        for (int32_t c = 0; c < s->splits; c++)
            if (smdVarHasFormula(splits[c]) && smdVarFormulaRefersTo(splits[c], refs, nrefs) == -1)
                for (int32_t l = 0; l < L; l++) smdVarCopyFormula(src, splits[c], r, levelCols[c * L + l]);
    } else if (r) {
        smdDispose(r);
        r = nullptr;
    }
    // Success and failure both end here. The earlier returns happen before any of these blocks is
    // held.
    MEMFree(&all);
    MEMFree(&level);
    MEMFree(&levelFirst);
    MEMFree(&vars);
    MEMFree(&pass);
    MEMFree(&passRows);
    return r;
}

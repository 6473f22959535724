// Row states: the one batch operation that changes them, the collector that
// gathers a batch, and the whole-table operations built on it.
#include "table/rowstate.h"
#include "table/smdedit.h"
#include "table/smdcell.h"
#include <cstring>

// Changes row-state words in batches and keeps the table's four counts in step with them. The
// whole-table operations scan the words, gather rows with their new words in a collector and end
// it, which hands the batch to rowStateApply and frees the collector. There the counts move first,
// then one group of listeners runs while the old words still stand, then the words are written and
// the other group runs. A table without a state vector reads as all zero words. The functions at
// the end copy words out, or exchange them with a column.
static const uint16_t kCountBits[4] = {rsSelected, rsExcluded, rsHidden, rsLabelled};

// The index follows the order of kCountBits, so the two must change together.
static int32_t *countField(SmdTable *t, int32_t i) {
    return i == 0 ? &t->selCount : i == 1 ? &t->excludedCount : i == 2 ? &t->hiddenCount : &t->labelledCount;
}

// Moves a count by one for each counted bit that differs. Going from 0x0001 to 0x0002 gives x =
// 0x0003: the selected count drops by one and the excluded count rises by one.
static void countChange(SmdTable *t, uint16_t oldW, uint16_t newW) {
    uint16_t x = oldW ^ newW;
    if (!(x & 0x000F)) return;
    for (int32_t b = 0; b < 4; b++)
        if (x & kCountBits[b]) *countField(t, b) += (newW & kCountBits[b]) ? 1 : -1;
}

// The kept counts follow the words as they will be after the batch: a row
// named twice counts by its running word, so a duplicate cannot count twice.
// The running words are written into the vector and the old ones put back
// before the "before" listeners run.
static void applyCounts(SmdTable *t, const int32_t *rows, const uint16_t *words, int32_t count, bool &recount) {
    uint16_t local[256];
    uint16_t *old = count <= 256 ? local : (uint16_t *)MEMNew(count * 2, TAG("rowStateOldWords"));
    // Without this buffer the old words could not be put back, so the counts are left alone and
    // rowStateApply recounts after it has written the batch.
    if (!old) {
        recount = true;
        return;
    }
    uint16_t *vec = t->rowStates;
    for (int32_t i = 0; i < count; i++) {
        int32_t r = rows[i];
        if (r < 0 || r >= t->rowCount) continue;
        old[i] = vec[r];
        // For rows {5, 5} with words {1, 0} and an old word of 0, the first entry adds one
        // selected row and the second, which now reads 1, takes it away again.
        countChange(t, vec[r], words[i]);
        vec[r] = words[i];
    }
    // Backwards, so that a row named twice ends with the word it had first. In the example above,
    // forward order would leave 1 in row 5 instead of 0.
    for (int32_t i = count - 1; i >= 0; i--) {
        int32_t r = rows[i];
        if (r >= 0 && r < t->rowCount) vec[r] = old[i];
    }
    if (old != local) MEMFree(&old);
}

// Runs one of two groups: records with a priority other than 0 for the before call, those with 0
// for the after call. The before call stops at the first record of priority 0, so the list must
// hold the others ahead of it.
static void callListeners(SmdTable *t, bool before, const int32_t *rows, const uint16_t *words, int32_t count) {
    HandlerRec *h = t->rowStateListeners;
    while (h) {
        // Read before the call, so the walk does not need h once its listener has returned.
        HandlerRec *next = h->next;
        if ((h->priority != 0) == before) ((RowStateProc)h->proc)(h->arg1, rows, words, count);
        else if (before) break;
        h = next;
    }
}

// Both listener groups are called even for a count of 0 or a table without state words, when
// nothing is written. Rows outside the table are skipped here but stay in the arrays the listeners
// get.
void rowStateApply(SmdTable *t, const int32_t *rows, const uint16_t *words, int32_t count) {
    bool recount = false;
    if (count >= 1 && t->rowStates) applyCounts(t, rows, words, count, recount);
    callListeners(t, true, rows, words, count);
    // Row states are saved with the table: excluding, hiding, labelling,
    // colouring or marking a row changes the document. The selection alone
    // follows every click in a plot and is no change worth a question.
    if (count >= 1 && t->rowStates)
        for (int32_t i = 0; i < count; i++) {
            int32_t r = rows[i];
            if (r < 0 || r >= t->rowCount) continue;
            if ((t->rowStates[r] ^ words[i]) & ~rsSelected) t->modified |= 1;
            t->rowStates[r] = words[i];
        }
    // Has to follow the write, because it counts the words in the vector.
    if (recount) rowStateRecount(t, -1);
    callListeners(t, false, rows, words, count);
}

// ---- the collector

RowStateCollect *rowStateCollectNew(SmdTable *t, int32_t size) {
    // A fifth of the rows, but at least 20: 1000 rows give 200 entries, 50 rows give 20. The size
    // is a first guess, as rowStateCollectAdd makes more room.
    if (size < 1) {
        size = t->rowCount / 5;
        if (size < 20) size = 20;
    }
    RowStateCollect *c = (RowStateCollect *)MEMNewClearAlert(sizeof(RowStateCollect), TAG("rowStateCollect"));
    if (!c) return nullptr;
    c->rows = (int32_t *)MEMNewArrayAlert(size, 4, TAG("rowStateCollectRows"));
    c->words = (uint16_t *)MEMNewArrayAlert(size, 2, TAG("rowStateCollectCodes"));
    if (!c->rows || !c->words) {
        rowStateCollectFree(c);
        return nullptr;
    }
    c->table = t;
    c->capacity = c->step = size;
    c->rowCount = t->rowCount;
    return c;
}

// Answers 0 for lack of memory alone. A row outside the row count taken at creation is dropped and
// counts as success. A row added twice is kept twice, and its later word is the one that stays.
int32_t rowStateCollectAdd(RowStateCollect *c, int32_t row, uint16_t word) {
    if (row < 0 || row >= c->rowCount) return 1;
    if (c->count >= c->capacity) {
        int32_t cap = c->capacity + c->step;
        if (!MEMGrow(&c->rows, c->capacity, cap, 4, TAG("CollectChangeRows"))) return 0;
        if (!MEMGrow(&c->words, c->capacity, cap, 2, TAG("CollectChangeCodes"))) return 0;
        // Raised after both arrays have grown, so a failure in between leaves a capacity that both
        // can hold.
        c->capacity = cap;
    }
    c->rows[c->count] = row;
    c->words[c->count] = word;
    c->count++;
    return 1;
}

// Leaves the entries in place, so a second flush would apply them again; rowStateCollectReset
// empties the collector for another round.
void rowStateCollectFlush(RowStateCollect *c) {
    if (c->count) rowStateApply(c->table, c->rows, c->words, c->count);
}
void rowStateCollectReset(RowStateCollect *c) { c->count = 0; }
void rowStateCollectEnd(RowStateCollect *c) {
    if (!c) return;
    rowStateCollectFlush(c);
    rowStateCollectFree(c);
}
// Drops the gathered rows without applying them; rowStateCollectEnd is the one that applies first.
void rowStateCollectFree(RowStateCollect *c) {
    if (!c) return;
    MEMFree(&c->rows);
    MEMFree(&c->words);
    MEMFree(&c);
}

void rowStateSetOne(SmdTable *t, int32_t row, uint16_t word) { rowStateApply(t, &row, &word, 1); }

// ---- whole-table operations

static inline uint16_t wordOf(SmdTable *t, int32_t r) { return t->rowStates ? t->rowStates[r] : 0; }

// Ends a collector: applied, or on a failed add applied so far (fail = 0).
static int32_t finish(RowStateCollect *c, bool ok) {
    rowStateCollectEnd(c);
    return ok ? 1 : 0;
}

// Handles the source table first, unless this table is a view. The result speaks for this table
// alone. The range 0 to -1 has size 0, which rowStateClearRange takes as the whole table.
int32_t rowStateDeselectAll(SmdTable *t, uint16_t bits) {
    if (t->spec.table && !smdIsView(t)) rowStateDeselectAll(t->spec.table, bits);
    if (t->selCount == 0) return 1;
    return rowStateClearRange(t, bits, 0, -1);
}

// Clears the bits from first up to but not including end: 2 and 5 touch rows 2, 3 and 4. An end
// below first means the whole table.
int32_t rowStateClearRange(SmdTable *t, uint16_t bits, int32_t first, int32_t end) {
    int32_t size = end - first + 1;
    if (size <= 0) {
        first = 0;
        end = t->rowCount;
        size = 0;
        for (int32_t r = 0; r < t->rowCount; r++) size += (wordOf(t, r) & bits) != 0;
        // A size of 1 avoids the larger default that rowStateCollectNew takes for 0.
        if (size == 0) size = 1;
    }
    if (first < 0) first = 0;
    if (end > t->rowCount) end = t->rowCount;
    RowStateCollect *c = rowStateCollectNew(t, size);
    if (!c) return 0;
    for (int32_t r = first; r < end; r++) {
        uint16_t w = wordOf(t, r);
        if ((w & bits) && !rowStateCollectAdd(c, r, (uint16_t)(w & ~bits))) {
            // A failed add drops the whole batch here, whereas the operations that pass ok to
            // finish still apply what they had gathered.
            rowStateCollectFree(c);
            return 0;
        }
    }
    return finish(c, true);
}

// Here last is included: 2 and 4 touch rows 2, 3 and 4. Rows that have all the bits already stay
// out of the batch.
int32_t rowStateSetRange(SmdTable *t, uint16_t bits, int32_t first, int32_t last) {
    int32_t size = last - first + 1;
    if (size > t->rowCount) size = t->rowCount;
    RowStateCollect *c = rowStateCollectNew(t, size);
    if (!c) return 0;
    if (first < 0) first = 0;
    bool ok = true;
    for (int32_t r = first; r <= last && r < t->rowCount && ok; r++) {
        uint16_t w = wordOf(t, r);
        if ((w | bits) != w) ok = rowStateCollectAdd(c, r, (uint16_t)(w | bits));
    }
    return finish(c, ok);
}

// The mask empties a field before bits fill it: with mask 0x00F0 and bits 0x0030 a word 0x0021
// becomes 0x0031. A mask of 0 just adds bits.
int32_t rowStateSetOnSelected(SmdTable *t, uint16_t bits, uint16_t mask) {
    RowStateCollect *c = rowStateCollectNew(t, t->selCount);
    if (!c) return 0;
    bool ok = true;
    for (int32_t r = 0; r < t->rowCount && ok; r++) {
        uint16_t w = wordOf(t, r);
        if (w & rsSelected) ok = rowStateCollectAdd(c, r, (uint16_t)((w & ~mask) | bits));
    }
    return finish(c, ok);
}

// Rows with a are the ones looked at. If some of them lack b, those get it and the rest stay; if
// none lacks it, b is flipped off in all of them. So with two of three selected rows excluded, the
// first call excludes the third and the next one includes all three. Answers 0 when no row has a.
int32_t rowStateToggleOnSelected(SmdTable *t, uint16_t a, uint16_t b) {
    int32_t withA = 0, lacking = 0;
    for (int32_t r = 0; r < t->rowCount; r++) {
        uint16_t w = wordOf(t, r);
        if (w & a) {
            withA++;
            lacking += (w & b) == 0;
        }
    }
    if (withA == 0) return 0;
    RowStateCollect *c = rowStateCollectNew(t, lacking ? lacking : withA);
    if (!c) return 0;
    bool ok = true;
    for (int32_t r = 0; r < t->rowCount && ok; r++) {
        uint16_t w = wordOf(t, r);
        if (!(w & a)) continue;
        if (lacking == 0 || !(w & b)) ok = rowStateCollectAdd(c, r, (uint16_t)(w ^ b));
    }
    return finish(c, ok);
}

// Makes b agree with a on each row, setting or clearing it where the two differ. The first pass
// counts those rows to size the collector; 0 also means that there were none.
int32_t rowStateFollowBits(SmdTable *t, uint16_t a, uint16_t b) {
    int32_t n = 0;
    for (int32_t r = 0; r < t->rowCount; r++) {
        uint16_t w = wordOf(t, r);
        n += ((w & a) != 0) != ((w & b) != 0);
    }
    if (n == 0) return 0;
    RowStateCollect *c = rowStateCollectNew(t, n);
    if (!c) return 0;
    bool ok = true;
    for (int32_t r = 0; r < t->rowCount && ok; r++) {
        uint16_t w = wordOf(t, r);
        if ((w & a) && !(w & b)) ok = rowStateCollectAdd(c, r, (uint16_t)(w | b));
        else if (!(w & a) && (w & b)) ok = rowStateCollectAdd(c, r, (uint16_t)(w & ~b));
    }
    return finish(c, ok);
}

int32_t rowStateClearAll(SmdTable *t) {
    RowStateCollect *c = rowStateCollectNew(t, t->rowCount);
    if (!c) return 0;
    bool ok = true;
    for (int32_t r = 0; r < t->rowCount && ok; r++)
        if (wordOf(t, r)) ok = rowStateCollectAdd(c, r, 0);
    return finish(c, ok);
}

int32_t rowStateSelectAll(SmdTable *t) {
    RowStateCollect *c = rowStateCollectNew(t, t->rowCount);
    if (!c) return 0;
    bool ok = true;
    for (int32_t r = 0; r < t->rowCount && ok; r++) {
        uint16_t w = wordOf(t, r);
        if (!(w & rsSelected)) ok = rowStateCollectAdd(c, r, (uint16_t)(w | rsSelected));
    }
    return finish(c, ok);
}

// Each row goes into the batch, since the flip changes every word for a mask other than 0.
int32_t rowStateInvert(SmdTable *t, uint16_t mask) {
    RowStateCollect *c = rowStateCollectNew(t, t->rowCount);
    if (!c) return 0;
    bool ok = true;
    for (int32_t r = 0; r < t->rowCount && ok; r++) ok = rowStateCollectAdd(c, r, (uint16_t)(wordOf(t, r) ^ mask));
    return finish(c, ok);
}

// Ranges are pairs of first row and length: the pair 4, 3 covers rows 4 to 6.
static bool inRanges(const SmdRowRanges *rr, int32_t row) {
    for (int32_t i = 0; i < rr->count; i++)
        if (row >= rr->ranges[2 * i] && row < rr->ranges[2 * i] + rr->ranges[2 * i + 1]) return true;
    return false;
}

int32_t rowStateDeselectOutsideRanges(SmdTable *t, const SmdRowRanges *rr) {
    // Both numbers bound the rows to change, so the smaller one is enough: 100 rows with 90 inside
    // the ranges and 30 selected need at most 10 entries.
    int32_t size = t->rowCount - rr->total;
    if (size > t->selCount) size = t->selCount;
    RowStateCollect *c = rowStateCollectNew(t, size);
    if (!c) return 0;
    for (int32_t r = 0; r < t->rowCount; r++) {
        uint16_t w = wordOf(t, r);
        if ((w & rsSelected) && !inRanges(rr, r) && !rowStateCollectAdd(c, r, (uint16_t)(w & ~rsSelected))) {
            rowStateCollectFree(c);
            return 0;
        }
    }
    return finish(c, true);
}

// ---- reading

int32_t rowStateFindFirstSelected(const uint16_t *s, int32_t n) {
    // A null vector ends the loop at once and gives -1.
    for (int32_t r = 0; s && r < n; r++)
        if (s[r] & rsSelected) return r;
    return -1;
}
int32_t rowStateFindLastSelected(const uint16_t *s, int32_t n) {
    for (int32_t r = n - 1; s && r >= 0; r--)
        if (s[r] & rsSelected) return r;
    return -1;
}
int32_t rowStateFirstSelected(SmdTable *t) {
    return t->selCount ? rowStateFindFirstSelected(t->rowStates, t->rowCount) : -1;
}
int32_t rowStateLastSelected(SmdTable *t) {
    return t->selCount ? rowStateFindLastSelected(t->rowStates, t->rowCount) : -1;
}
int32_t smdGetSelCount(SmdTable *t) { return t->selCount; }
int32_t smdGetExcludedCount(SmdTable *t) { return t->excludedCount; }
int32_t smdGetHiddenCount(SmdTable *t) { return t->hiddenCount; }
int32_t smdGetLabelledCount(SmdTable *t) { return t->labelledCount; }
// These setters store the number as given; rowStateRecount derives the counts from the words.
void smdSetSelCount(SmdTable *t, int32_t n) { t->selCount = n; }
void smdSetExcludedCount(SmdTable *t, int32_t n) { t->excludedCount = n; }
void smdSetHiddenCount(SmdTable *t, int32_t n) { t->hiddenCount = n; }
void smdSetLabelledCount(SmdTable *t, int32_t n) { t->labelledCount = n; }

// A selected value of 0 or more is taken as the selection count instead of the counted one; a
// negative value asks for the real count.
void rowStateRecount(SmdTable *t, int32_t selected) {
    int32_t n[4] = {0, 0, 0, 0};
    for (int32_t r = 0; t->rowStates && r < t->rowCount; r++)
        for (int32_t b = 0; b < 4; b++) n[b] += (t->rowStates[r] & kCountBits[b]) != 0;
    t->selCount = selected >= 0 ? selected : n[0];
    t->excludedCount = n[1];
    t->hiddenCount = n[2];
    t->labelledCount = n[3];
}

// The list holds its length first, then the rows; a null list means all rows. Rows outside the
// table are left out and the output closes up: {3, 0, 99, 2} on ten rows writes the words of rows
// 0 and 2 and answers 2.
static int32_t copyRows(SmdTable *t, const int32_t *list, uint16_t *out, uint16_t keep) {
    int32_t n = list ? list[0] : t->rowCount, k = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t r = list ? list[1 + i] : i;
        if (r < 0 || r >= t->rowCount) continue;
        out[k++] = (uint16_t)(wordOf(t, r) & keep);
    }
    return k;
}
// Selected rows are copied too; just their selection bit is masked off.
int32_t rowStateCopyUnselected(SmdTable *t, const int32_t *list, uint16_t *out) {
    return copyRows(t, list, out, (uint16_t)~rsSelected);
}
int32_t rowStateCopyRows(SmdTable *t, const int32_t *list, uint16_t *out) { return copyRows(t, list, out, 0xFFFF); }

static uint16_t colWord(SmdTable *t, SmdVar *col, int32_t r) {
    uint8_t buf[256];
    smdVarValue(t, col, r, buf);
    uint16_t w;
    memcpy(&w, buf, 2);
    return w;
}

// Mode 2 merges: flags are joined, and for colour and marker the table's value wins unless it is
// 0. Table word 0x0301 and cell 0x0522 give 0x0323. Other modes overwrite the cells with the
// table's words.
int32_t rowStateSaveToColumn(SmdTable *t, SmdVar *col, int32_t mode) {
    int32_t n = t->rowCount;
    uint16_t *w = (uint16_t *)MEMNewAlert((n > 0 ? n : 1) * 2, TAG("rowStateSave"));
    if (!w) return 0;
    for (int32_t r = 0; r < n; r++) {
        uint16_t tw = wordOf(t, r);
        if (mode == 2) {
            uint16_t cw = colWord(t, col, r);
            uint16_t res = (uint16_t)((tw & ~0x7FF0) | (cw & ~0x7FF0));
            res |= (tw & rsColor) ? (tw & rsColor) : (cw & rsColor);
            res |= (tw & rsMarker) ? (tw & rsMarker) : (cw & rsMarker);
            w[r] = res;
        } else w[r] = tw;
    }
    int32_t ok = smdVarSetCells(t, col, 0, n, w, 2);
    MEMFree(&w);
    return ok;
}

// The mirror of rowStateSaveToColumn: in mode 2 the column's colour and marker win unless they are
// 0, so table word 0x0301 and cell 0x0522 give 0x0523. The whole table goes out as one batch, so
// counts and listeners follow.
int32_t rowStateLoadFromColumn(SmdTable *t, SmdVar *col, int32_t mode) {
    int32_t n = t->rowCount;
    if (n <= 0) return 1;
    int32_t *rows = (int32_t *)MEMNewAlert(n * 4, TAG("rowStateLoadRows"));
    uint16_t *w = (uint16_t *)MEMNewAlert(n * 2, TAG("rowStateLoadCodes"));
    if (!rows || !w) {
        MEMFree(&rows);
        MEMFree(&w);
        return 0;
    }
    for (int32_t r = 0; r < n; r++) {
        uint16_t tw = wordOf(t, r), cw = colWord(t, col, r);
        rows[r] = r;
        if (mode == 2) {
            uint16_t res = (uint16_t)((tw & 0x800F) | cw);
            res &= (uint16_t) ~(rsColor | rsMarker);
            res |= (cw & rsColor) ? (cw & rsColor) : (tw & rsColor);
            res |= (cw & rsMarker) ? (cw & rsMarker) : (tw & rsMarker);
            w[r] = res;
        } else w[r] = cw;
    }
    rowStateApply(t, rows, w, n);
    MEMFree(&rows);
    MEMFree(&w);
    return 1;
}

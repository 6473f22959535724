// Live subset views and by-groups.
//
// A view keeps S, its view-to-source rows, and M, the source-to-view map
// rebuilt from S. Rows the view deletes move to the tail of S, newest block
// last, so that undo can pop them back in order. Every change of the
// source's row order (deletion, restoration, move, reordering, insertion)
// rebases S, so the view keeps showing the same source rows.
#include "table/smdsubview.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"
#include "tables/services.h"
#include "table/smdata.h"
#include <cstring>

// Keeps a subset table in step with its source: the data callbacks turn a view row into a source
// row through S and read the cell there. smdNewSubView builds S and M, links the columns and puts
// listeners on both tables; smdSubViewDetach undoes this. The source's changes come in through
// sourceOwner and the sourceList procs, which rebase S or repeat the change on the view, while the
// view's own row changes come in through viewOwnerProc and viewRowsProc. The by-group part makes
// such a view for a summary row on demand and keeps it until it closes.
static SmdSubView *subOf(SmdTable *view) { return smdHasLinkFlag(view) ? (SmdSubView *)view->spec.options : nullptr; }

// A table without a view record gets its row back unchanged. The check is against rowsLen, not the
// live row count, so rows waiting in the tail resolve too; other rows give -1.
int32_t smdSubViewSrcRow(SmdTable *view, int32_t row) {
    SmdSubView *s = subOf(view);
    if (!s || !s->rows) return row;
    return row >= 0 && row < s->rowsLen ? s->rows[row] : -1;
}

static int32_t viewRowOf(SmdSubView *s, int32_t srcRow) {
    return srcRow >= 0 && srcRow < s->mapLen ? s->map[srcRow] : -1;
}

// M from the view's live rows, sized for n source rows.
static bool rebuildMap(SmdTable *view, SmdSubView *s, int32_t n) {
    // M only grows: after a deletion in the source it keeps its length, and the surplus slots stay
    // at -1. If the allocation fails, the old map stays in place.
    if (n > s->mapLen || !s->map) {
        int32_t *m = (int32_t *)MEMNewAlert((n > 0 ? n : 1) * 4, TAG("SubViewRowsMap"));
        if (!m) return false;
        MEMFree(&s->map);
        s->map = m;
        s->mapLen = n;
    }
    for (int32_t i = 0; i < s->mapLen; i++) s->map[i] = -1;
    // Only live rows are entered, so a source row waiting in the tail counts as not shown. With S
    // = {4, 1} and five source rows, M becomes {-1, 1, -1, -1, 0}.
    for (int32_t v = 0; v < view->rowCount && v < s->rowsLen; v++)
        if (s->rows[v] >= 0 && s->rows[v] < s->mapLen) s->map[s->rows[v]] = v;
    return true;
}

// ---- data callbacks

void smdSubViewGetValue(SmdTable *t, SmdVar *v, int32_t row, void *out) {
    SmdTable *src = t->spec.table;
    int32_t sr = smdSubViewSrcRow(t, row);
    // With no source, no source column or a row outside the source, the caller still gets a cell:
    // a missing value in the storage of the data owner, or of the column itself if it has no
    // owner.
    if (!src || !v->sourceVar || sr < 0 || sr >= src->rowCapacity) {
        smdFillMissing(out, 1, smdVarStorage(smdVarDataOwner(v) ? smdVarDataOwner(v) : v), v->cellWidth);
        return;
    }
    smdVarDValue(src, v->sourceVar, sr, out);
}

void *smdSubViewCellPtr(SmdTable *t, SmdVar *v, int32_t row) {
    SmdTable *src = t->spec.table;
    if (!src || !v->sourceVar) return nullptr;
    // A negative row is handed on as it is, because S has no entry for it and the lookup would
    // turn every such value into -1.
    return smdVarCellPtr(src, v->sourceVar, row < 0 ? row : smdSubViewSrcRow(t, row));
}

// A column with its own data returns that handle. Otherwise a new handle is filled row by row
// through smdSubViewGetValue, at least one byte long even for an empty view, and it has to go back
// through smdSubViewReleaseData.
Handle smdSubViewGetData(SmdTable *t, SmdVar *v) {
    if (v->data) return v->data;
    SmdVar *o = smdVarDataOwner(v);
    if (!smdHasLinkFlag(t) || !o) return nullptr;
    int32_t w = o->cellWidth;
    Handle h = NewHandle(t->rowCount * w > 0 ? t->rowCount * w : 1);
    if (!h) return nullptr;
    for (int32_t r = 0; r < t->rowCount; r++) smdSubViewGetValue(t, v, r, (uint8_t *)*h + (size_t)r * w);
    return h;
}

// For a linked column the handle is taken to be the temporary copy from smdSubViewGetData, so it
// is disposed of and must not be used again. For other columns it comes back untouched.
Handle smdSubViewReleaseData(SmdTable *t, SmdVar *v, Handle h) {
    if (v->sourceVar) {
        DisposeHandle(h);
        return nullptr;
    }
    return h;
}

int32_t smdCountLinkedVars(SmdTable *t) {
    if (!smdHasLinkFlag(t)) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < t->colCount; i++) n += t->vars[i]->sourceVar != nullptr;
    return n;
}

// A null srcVar has to be turned away, since it would match the first column that has no source.
// Callers can therefore pass an unset role or column and get null.
SmdVar *smdFindLinkedVar(SmdTable *view, SmdVar *srcVar) {
    for (int32_t i = 0; srcVar && i < view->colCount; i++)
        if (view->vars[i]->sourceVar == srcVar) return view->vars[i];
    return nullptr;
}

// ---- row-state mirroring

static int32_t statesToSource(intptr_t arg, const int32_t *rows, const uint16_t *words, int32_t count) {
    SmdTable *view = (SmdTable *)arg;
    SmdSubView *s = subOf(view);
    if (!s || (s->flags & 2) || count <= 0 || !view->spec.table) return 1;
    // Bit 1 is up while states travel to the source, so that statesFromSource ignores their echo;
    // bit 2 guards the opposite direction. Without the pair, one change of row states could bounce
    // between the two tables.
    s->flags |= 1;
    RowStateCollect *c = rowStateCollectNew(view->spec.table, count);
    for (int32_t i = 0; c && i < count; i++) rowStateCollectAdd(c, smdSubViewSrcRow(view, rows[i]), words[i]);
    rowStateCollectEnd(c);
    s->flags &= ~1;
    return 1;
}

static int32_t statesFromSource(intptr_t arg, const int32_t *rows, const uint16_t *words, int32_t count) {
    SmdTable *view = (SmdTable *)arg;
    SmdSubView *s = subOf(view);
    if (!s || (s->flags & 1) || count <= 0) return 1;
    s->flags |= 2;
    // A source row has at most one view row, so the batch is sized by the smaller count. Source
    // rows that the view lacks are skipped: with M = {-1, 0}, the word for source row 0 is dropped
    // and the one for row 1 goes to view row 0.
    RowStateCollect *c = rowStateCollectNew(view, count < view->rowCount ? count : view->rowCount);
    for (int32_t i = 0; c && i < count; i++) {
        int32_t vr = viewRowOf(s, rows[i]);
        if (vr >= 0) rowStateCollectAdd(c, vr, words[i]);
    }
    rowStateCollectEnd(c);
    s->flags &= ~2;
    return 1;
}

// ---- the view's own row changes

static int32_t rangeTotal(const SmdRowRanges *r) { return r->total; }

// Ranges are pairs of first row and length, so the pair {2, 3} covers rows 2, 3 and 4.
static bool inRanges(const SmdRowRanges *r, int32_t row) {
    for (int32_t i = 0; i < r->count; i++)
        if (row >= r->ranges[2 * i] && row < r->ranges[2 * i] + r->ranges[2 * i + 1]) return true;
    return false;
}

// 18 on the view: deleted rows' source rows go to the tail of S.
static void viewRowsDeleted(SmdTable *view, SmdSubView *s, const SmdRowRanges *r) {
    // rowCount has already dropped here, so the old live count is rowCount plus the deleted total.
    // Example: live rows {10, 11, 12, 13}, tail {7}, view rows 1 and 2 deleted. rowCount is 2,
    // oldLive is 4, and S becomes {10, 13, 7, 11, 12}.
    int32_t oldLive = view->rowCount + rangeTotal(r), j = 0, k = 0;
    int32_t *tmp = (int32_t *)MEMNewAlert((s->rowsLen > 0 ? s->rowsLen : 1) * 4, TAG("SubViewSrcRows"));
    if (!tmp) return;
    int32_t *deleted = tmp + (oldLive - rangeTotal(r));
    for (int32_t i = 0; i < oldLive; i++) {
        if (inRanges(r, i)) deleted[k++] = s->rows[i];
        else tmp[j++] = s->rows[i];
    }
    // live rows, then the older tail, then this block
    int32_t older = s->rowsLen - oldLive;
    // The deleted rows were gathered right behind the live ones, where the older tail belongs.
    // They must be shifted before the next copy overwrites them, and as the two places can overlap
    // this takes memmove.
    memmove(tmp + j + older, deleted, sizeof(int32_t) * (size_t)k);
    memcpy(tmp + j, s->rows + oldLive, sizeof(int32_t) * (size_t)older);
    MEMFree(&s->rows);
    s->rows = tmp;
    rebuildMap(view, s, s->mapLen);
}

// 19 on the view: the newest tail block goes back at the ranges' rows.
static void viewRowsRestored(SmdTable *view, SmdSubView *s, const SmdRowRanges *r) {
    // rowCount already includes the returning rows, so they are subtracted to find how many
    // entries of S are live. If the tail holds fewer than total entries, S is left as it is.
    int32_t total = rangeTotal(r), oldLive = view->rowCount - total;
    if (total > s->rowsLen - oldLive) return;
    int32_t *tmp = (int32_t *)MEMNewAlert((s->rowsLen > 0 ? s->rowsLen : 1) * 4, TAG("SubViewSrcRows"));
    if (!tmp) return;
    const int32_t *block = s->rows + s->rowsLen - total;
    int32_t from = 0, b = 0, v = 0;
    // The ranges are final positions in ascending order: live rows fill the space before a range,
    // then the block supplies the range itself. With S = {10, 13, 7, 11, 12}, oldLive 2 and the
    // range {1, 2}, this gives 10, 11, 12, 13, and then the older tail 7.
    for (int32_t i = 0; i < r->count; i++) {
        int32_t first = r->ranges[2 * i], n = r->ranges[2 * i + 1];
        while (v < first && from < oldLive) tmp[v++] = s->rows[from++];
        for (int32_t q = 0; q < n; q++) tmp[v++] = block[b++];
    }
    while (from < oldLive) tmp[v++] = s->rows[from++];
    memcpy(tmp + v, s->rows + oldLive, sizeof(int32_t) * (size_t)(s->rowsLen - oldLive - total));
    MEMFree(&s->rows);
    s->rows = tmp;
    rebuildMap(view, s, s->mapLen);
}

// A move as a permutation of n rows: perm[old] = new.
static int32_t *movePermutation(const SmdRowRanges *r, int32_t n) {
    int32_t *perm = (int32_t *)MEMNewAlert((n > 0 ? n : 1) * 4, TAG("SubViewPerm"));
    if (!perm) return nullptr;
    int32_t total = rangeTotal(r), moved = 0, other = 0;
    // target is the place of the first moved row in the finished order. Unmoved rows fill the
    // places before it and then skip over the block. With five rows, and rows 1 and 2 moving to
    // target 3, perm is {0, 3, 4, 1, 2}.
    for (int32_t i = 0; i < n; i++) {
        if (inRanges(r, i)) perm[i] = r->target + moved++;
        else {
            int32_t pos = other < r->target ? other : other + total;
            perm[i] = pos;
            other++;
        }
    }
    return perm;
}

// perm has to be a true permutation of the live rows, or entries of the new S would stay unset.
// The tail is copied as it stands, since waiting rows have no place in the view's order.
static void permuteLive(SmdTable *view, SmdSubView *s, const int32_t *perm) {
    int32_t n = view->rowCount;
    int32_t *tmp = (int32_t *)MEMNewAlert((s->rowsLen > 0 ? s->rowsLen : 1) * 4, TAG("SubViewSrcRows"));
    if (!tmp) return;
    for (int32_t i = 0; i < n; i++) tmp[perm[i]] = s->rows[i];
    memcpy(tmp + n, s->rows + n, sizeof(int32_t) * (size_t)(s->rowsLen - n));
    MEMFree(&s->rows);
    s->rows = tmp;
    rebuildMap(view, s, s->mapLen);
}

static void viewRowsMoved(SmdTable *view, SmdSubView *s, const SmdRowRanges *r) {
    int32_t *perm = movePermutation(r, view->rowCount);
    if (!perm) return;
    permuteLive(view, s, perm);
    MEMFree(&perm);
}

// A sort list: entry v names the old row now at v.
static int32_t *sortPermutation(const ScdatSortEntry *e, int32_t n) {
    int32_t *perm = (int32_t *)MEMNewAlert((n > 0 ? n : 1) * 4, TAG("SubViewPerm"));
    if (!perm) return nullptr;
    // Starting from the identity gives each slot a value even if an entry's aux is out of range
    // and skipped. The list is then inverted: aux values {2, 0, 1} give perm {1, 2, 0}.
    for (int32_t i = 0; i < n; i++) perm[i] = i;
    for (int32_t v = 0; v < n; v++)
        if (e[v].aux >= 0 && e[v].aux < n) perm[e[v].aux] = v;
    return perm;
}

// Code 3 frees s, so nothing may use it after that call. Code 4 brings the view's own sort, and S
// is reordered with it so that each row goes on reading the same source row. The answer is 1 in
// either case, so this node never holds up a closing.
static int32_t viewOwnerProc(intptr_t a1, intptr_t a2, int32_t code, void *data) {
    SmdTable *view = (SmdTable *)a1;
    SmdSubView *s = (SmdSubView *)a2;
    if (code == 3) smdSubViewDetach(view, s);
    else if (code == 4 && data) {
        int32_t *perm = sortPermutation(*(ScdatSortEntry **)data, view->rowCount);
        if (perm) permuteLive(view, s, perm);
        MEMFree(&perm);
    }
    return 1;
}

// data is a pointer to the record's pointer. Deletions (8) and restorations (9) must arrive after
// the view's rowCount has changed, because both handlers work back from it to the old live count.
static int32_t viewRowsProc(intptr_t a1, intptr_t a2, int32_t code, void *data) {
    SmdTable *view = (SmdTable *)a1;
    SmdSubView *s = (SmdSubView *)a2;
    const SmdRowRanges *r = data ? *(SmdRowRanges **)data : nullptr;
    if (!r) return 1;
    if (code == 8) viewRowsDeleted(view, s, r);
    else if (code == 9) viewRowsRestored(view, s, r);
    else if (code == 13) viewRowsMoved(view, s, r);
    return 1;
}

static int32_t viewQuestionProc(intptr_t, intptr_t, int32_t, void *) { return 1; }

// ---- the source's changes

// Applies f to every source row S holds (live and waiting), then M.
static void rebaseAll(SmdTable *view, SmdSubView *s, int32_t (*f)(int32_t, const void *), const void *ctx,
                      int32_t keepTail, int32_t mapRows) {
    // keepTail spares the newest block at the end of S. Rows that left together with their source
    // rows keep their old source numbers, which become right again once the source gets those rows
    // back.
    for (int32_t i = 0; i < s->rowsLen - keepTail; i++) s->rows[i] = f(s->rows[i], ctx);
    rebuildMap(view, s, mapRows);
}

// Subtracts the deleted rows that lie before this one, which needs ascending ranges. A row that
// was itself deleted falls to the place where its range began. With ranges {2, 3} and {7, 1}, row
// 9 becomes 5, row 7 becomes 4 and row 3 becomes 2.
static int32_t afterDelete(int32_t row, const void *ctx) {
    const SmdRowRanges *r = (const SmdRowRanges *)ctx;
    int32_t before = 0;
    for (int32_t i = 0; i < r->count; i++) {
        int32_t first = r->ranges[2 * i], n = r->ranges[2 * i + 1];
        if (row >= first + n) before += n;
        else if (row >= first) return first - before;
    }
    return row - before;
}

// Range starts are in the restored numbering, so row must grow before it is compared with the next
// start. With {2, 3} and {7, 1}, row 5 becomes 8, which passes 7, and ends at 9.
static int32_t afterRestore(int32_t row, const void *ctx) {
    const SmdRowRanges *r = (const SmdRowRanges *)ctx;
    for (int32_t i = 0; i < r->count; i++)
        if (row >= r->ranges[2 * i]) row += r->ranges[2 * i + 1];
    return row;
}

// ctx is the array built by sourcePermuted: the row count, then the new place of each old row.
// Rows outside that count keep their number.
static int32_t throughPerm(int32_t row, const void *ctx) {
    const int32_t *p = (const int32_t *)ctx;
    return row >= 0 && row < p[0] ? p[1 + row] : row;
}

// A row at the insertion point itself is pushed down: with first 4 and count 2, row 4 becomes 6
// while row 3 stays.
static int32_t afterInsert(int32_t row, const void *ctx) {
    const SmdMsgRows *m = (const SmdMsgRows *)ctx;
    return row >= m->first ? row + m->count : row;
}

static void sourceRowsDeleted(SmdTable *src, SmdTable *view, SmdSubView *s, SmdRowRanges *r) {
    // S still has the source numbers from before the deletion, the same numbering as the ranges,
    // so rebasing must come last. The affected view rows may be scattered: with S = {2, 8, 3} and
    // source rows 2 and 3 deleted, view rows 0 and 2 form two runs, {0, 1} and {2, 1}.
    int32_t runs = 0, total = 0;
    for (int32_t v = 0; v < view->rowCount; v++)
        if (inRanges(r, s->rows[v])) {
            total++;
            if (v == 0 || !inRanges(r, s->rows[v - 1])) runs++;
        }
    SmdRowRanges *vr = nullptr;
    if (runs) {
        // The record ends in one handle per column plus a last one, at index colCount, which takes
        // the row states.
        int32_t size = (int32_t)(offsetof(SmdRowRanges, copies) + sizeof(Handle) * (size_t)(view->colCount + 1));
        vr = (SmdRowRanges *)MEMNewClearAlert(size, TAG("rangePtr"));
        if (vr) vr->ranges = (int32_t *)MEMNewClearAlert(runs * 8, TAG("Range"));
        if (vr && vr->ranges) {
            vr->slots = view->colCount + 1;
            vr->capacity = runs;
            for (int32_t v = 0; v < view->rowCount; v++) {
                if (!inRanges(r, s->rows[v])) continue;
                // A deleted row that follows a kept one opens a new run. The line after it
                // lengthens the run opened last, so the opening row is counted there as well.
                if (v == 0 || !inRanges(r, s->rows[v - 1])) vr->ranges[2 * vr->count++] = v;
                vr->ranges[2 * vr->count - 1]++;
                vr->total++;
            }
            // The states are taken before the removal, while rowStates still lines up with S: two
            // bytes per row, in view order.
            Handle states = NewHandle(total * 2);
            if (states) {
                uint16_t *d = (uint16_t *)*states;
                for (int32_t v = 0; v < view->rowCount; v++)
                    if (inRanges(r, s->rows[v])) *d++ = view->rowStates[v];
            }
            vr->copies[view->colCount] = states;
            // The source's deletion stands, so the view follows it.
            smdRemoveRangeRowsNotify(view, vr);
            // This reaches viewRowsProc as code 8, which moves the rows to the tail of S, and the
            // rebase below expects them there. smdRangeDepNew then ties vr to the source's record,
            // where sourceRowsRestored looks for it.
            smdBroadcastRec(view, 18, vr);
            smdRangeDepNew(r, view, vr);
        } else if (vr) {
            MEMFree(&vr);
        }
    }
    int32_t kept = vr ? vr->total : 0;
    rebaseAll(view, s, afterDelete, r, kept, src->rowCount);
}

static void sourceRowsRestored(SmdTable *src, SmdTable *view, SmdSubView *s, SmdRowRanges *r) {
    SmdRowRanges *vr = smdRangeDepFind(r, view);
    // The waiting block is left out because its source numbers are valid again. This has to run
    // before the view's rows come back, since that mixes the block in with the live rows. Without
    // a record for this view, S is only shifted.
    rebaseAll(view, s, afterRestore, r, vr ? vr->total : 0, src->rowCount);
    if (vr) smdDeleteOrRestoreRows(view, vr, 1);
}

static void sourcePermuted(SmdTable *src, SmdTable *view, SmdSubView *s, const int32_t *perm, int32_t n) {
    // throughPerm gets a single pointer, so the length goes in front of a copy of perm. The tail
    // is renumbered too, so that a later undo in the view brings back the right source rows.
    int32_t *p = (int32_t *)MEMNewAlert((n + 1) * 4, TAG("SubViewPerm"));
    if (!p) return;
    p[0] = n;
    memcpy(p + 1, perm, sizeof(int32_t) * (size_t)n);
    rebaseAll(view, s, throughPerm, p, 0, src->rowCount);
    MEMFree(&p);
}

static void sourceCellsChanged(SmdTable *view, SmdSubView *s, const SmdMsgVarRows *m) {
    SmdVar *lv = smdFindLinkedVar(view, m->var);
    if (!lv) return;
    // The changed source rows may be spread over the view, so one span that covers them is
    // reported, including unchanged rows in between. With S = {5, 8, 2} and source rows 2 to 5
    // changed, view rows 2 and 0 are hit and the span is 0 up to, not including, 3.
    int32_t lo = INT32_MAX, hi = -1;
    for (int32_t r = m->first; r < m->end; r++) {
        int32_t v = viewRowOf(s, r);
        if (v < 0) continue;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    if (hi >= 0) smdVarChanged(view, lv, lo, hi + 1);
}

// A linked column takes its source column's type, width and format.
static void sourceTypeChanged(SmdTable *view, SmdVar *srcVar) {
    SmdVar *lv = smdFindLinkedVar(view, srcVar);
    if (!lv) return;
    // The old type code must be read before the fields below are overwritten. Listeners hear of
    // the change when the column already has its new type.
    SmdMsgVarType m = {lv, smdVarTypeCode(lv), smdVarType(srcVar)};
    lv->dataType = srcVar->dataType;
    lv->cellWidth = srcVar->cellWidth;
    lv->modelType = srcVar->modelType;
    smdVarSetFormat(lv, smdVarFormat(srcVar));
    smdBroadcastRec(view, 15, &m);
}

static int32_t sourceList1(intptr_t a1, intptr_t a2, int32_t code, void *data) {
    SmdTable *src = (SmdTable *)a1, *view = (SmdTable *)a2;
    SmdSubView *s = subOf(view);
    void *rec = data ? *(void **)data : nullptr;
    if (!s || !rec) return 1;
    switch (code) {
        case 2: {
            SmdVar *lv = smdFindLinkedVar(view, ((SmdMsgVarValue *)rec)->var);
            // Row -1 stands for the column's name here, so a renaming in the source renames the
            // linked column.
            if (lv) smdVarSetCellText(view, lv, -1, ((SmdMsgVarValue *)rec)->var->name);
            break;
        }
        case 3: {
            SmdVar *lv = smdFindLinkedVar(view, (SmdVar *)rec);
            if (lv && smdDeleteVar(view, lv) > 0) smdVarDispose(lv);
            break;
        }
        case 4: sourceCellsChanged(view, s, (SmdMsgVarRows *)rec); break;
        case 5: sourceTypeChanged(view, ((SmdMsgVarType *)rec)->var); break;
        case 7: rebaseAll(view, s, afterInsert, rec, 0, src->rowCount + ((SmdMsgRows *)rec)->count); break;
        case 8: sourceRowsDeleted(src, view, s, (SmdRowRanges *)rec); break;
        case 9: sourceRowsRestored(src, view, s, (SmdRowRanges *)rec); break;
        case 10: {
            SmdMsgVarValue *m = (SmdMsgVarValue *)rec;
            SmdVar *lv = smdFindLinkedVar(view, m->var);
            // A negative value is passed on unchanged. A real source row is translated, and the
            // message is dropped if the view does not show that row.
            int32_t v = m->value < 0 ? m->value : viewRowOf(s, m->value);
            if (lv && (m->value < 0 || v >= 0)) smdVarSetCellText(view, lv, v, nullptr);
            break;
        }
        case 12: {
            SmdPutRowRequest *q = (SmdPutRowRequest *)rec;
            // Rows put in at q->first shift S just as an insertion does, so the request is recast
            // as the record that afterInsert reads. The new rows do not join the view: they have
            // no entry in S, and M leaves them at -1.
            SmdMsgRows m = {q->n, q->first};
            rebaseAll(view, s, afterInsert, &m, 0, src->rowCount + q->n);
            break;
        }
        case 13: {
            int32_t *perm = movePermutation((SmdRowRanges *)rec, src->rowCount);
            if (perm) sourcePermuted(src, view, s, perm, src->rowCount);
            MEMFree(&perm);
            break;
        }
    }
    return 1;
}

static int32_t sourceList2(intptr_t a1, intptr_t a2, int32_t code, void *data) {
    SmdTable *view = (SmdTable *)a2;
    void *rec = data ? *(void **)data : nullptr;
    if (!rec) return 1;
    // This record is an SmdRoles, so it must be handled before the cast below, which reads the
    // record as an SmdMsgVarValue. Columns that the view lacks drop out of the roles, and the
    // temporary lists live only until the roles are applied.
    if (code == 4) {
        SmdRoles out = {};
        SmdRoles *in = (SmdRoles *)rec;
        out.xList =
            (SmdVar **)MEMNewAlert((in->xCount > 0 ? in->xCount : 1) * (int32_t)sizeof(SmdVar *), TAG("XRolesList"));
        out.yList =
            (SmdVar **)MEMNewAlert((in->yCount > 0 ? in->yCount : 1) * (int32_t)sizeof(SmdVar *), TAG("YRolesList"));
        if (out.xList && out.yList && smdRolesToSubset(nullptr, in, view, &out)) smdApplyRoles(view, &out);
        MEMFree(&out.xList);
        MEMFree(&out.yList);
        return 1;
    }
    SmdMsgVarValue *m = (SmdMsgVarValue *)rec;
    SmdVar *lv = smdFindLinkedVar(view, m->var);
    if (!lv) return 1;
    if (code == 1) smdVarSetModelType(view, lv, m->value);
    else if (code == 2) smdVarSetRole(view, lv, m->value);
    else if (code == 3) {
        // The message goes out before the format is set, so a listener can still read the old
        // format from the column.
        SmdMsgVarValue f = {lv, m->value};
        smdBroadcastRec(view, 33, &f);
        smdVarSetFormat(lv, m->value);
    } else if (code == 5 && m->var) {
        // A linked column stays locked whatever the source does: a value of 0 becomes 1, the lock
        // that linkColumns gave it.
        lv->lock = (int16_t)(m->value ? m->value : 1);
        SmdMsgVarValue f = {lv, lv->lock};
        smdBroadcastRec(view, 35, &f);
    }
    return 1;
}

// Declared ahead because stillViewing recognises a view's node by this address, and sourceOwner
// itself calls stillViewing through sourceClosing.
static int32_t sourceOwner(intptr_t a1, intptr_t a2, int32_t code, void *data);

static int32_t sourceList3(intptr_t a1, intptr_t a2, int32_t code, void *data) {
    // The view's own third list is asked, and its answer is returned to the source. Other codes
    // get 1.
    if (code == 104) return smdBroadcastList3((SmdTable *)a2, 104, data);
    return 1;
}

// A view whose last window or report closed has detached itself from the
// source, taking this owner node with it, and has been disposed: only the
// source's list can tell, the view's memory is gone.
static bool stillViewing(SmdTable *src, SmdTable *view) {
    for (HandlerRec *h = src->owners.first; h; h = h->next)
        if (h->proc == (HandlerProc)sourceOwner && h->arg2 == (intptr_t)view) return true;
    return false;
}

// Looks at the first owner alone, so it relies on the list running from high priority to low. The
// view's own node has priority -1, the owner added by smdByGroupView has 3.
static bool heldByOthers(SmdTable *view) { return view->owners.first && view->owners.first->priority > 0; }

static int32_t sourceClosing(SmdTable *src, SmdTable *view) {
    // Must be read before the close request, after which the view may be gone.
    bool held = heldByOthers(view);
    int32_t r = smdCloseRequest(view, -1);
    // An answer below 1 is a refusal: it goes back to the source and the view stays. Past this
    // point a view that had other owners may be freed, so stillViewing, which only compares its
    // address, has to be asked before heldByOthers reads it.
    if (r < 1) return r;
    if (!held) smdDispose(view);  // its own node alone answered: detached, left to us
    else if (stillViewing(src, view) && !heldByOthers(view)) {
        // Owners that let go without removing their bundles (a by-group pair).
        smdSubViewDetach(view, subOf(view));
        smdDispose(view);
    }
    return r;
}

static int32_t sourceOwner(intptr_t a1, intptr_t a2, int32_t code, void *data) {
    SmdTable *src = (SmdTable *)a1, *view = (SmdTable *)a2;
    if (code == 3) return sourceClosing(src, view);
    SmdSubView *s = subOf(view);
    if (code == 4 && s && data) {
        // S stores source rows, so sorting the source renumbers the entries of S, while the view's
        // own row order stays the same.
        int32_t *perm = sortPermutation(*(ScdatSortEntry **)data, src->rowCount);
        if (perm) sourcePermuted(src, view, s, perm, src->rowCount);
        MEMFree(&perm);
    }
    return 1;
}

// ---- making and unmaking

void smdSubViewDetach(SmdTable *view, SmdSubView *rec) {
    if (!rec) return;
    SmdTable *src = view->spec.table;
    // Listeners go first, on both tables, since the view's own nodes carry rec and must not be
    // called once it is freed. Clearing the flag at the end makes subOf return null, so later
    // notifications find no record.
    smdRemoveWindowListener(view, rec->viewStateNode);
    smdUnlinkListeners(view, rec->viewBundle);
    if (src) {
        smdRemoveWindowListener(src, rec->srcStateNode);
        smdUnlinkListeners(src, rec->srcBundle);
    }
    MEMFree(&rec->map);
    MEMFree(&rec->rows);
    MEMFree(&rec);
    view->spec.options = nullptr;
    view->spec.kind &= (uint16_t)~smdFlagLinked;
}

static bool listRows(SmdTable *src, SmdSubView *s, const int32_t *rowList) {
    // rowList starts with its count, and null takes the whole source. With ten source rows and the
    // list {4, 7, 2, 7, 99}, the second 7 and the 99 are skipped, which leaves S = {7, 2} and
    // rowsLen 2. On failure the caller frees whatever was allocated.
    int32_t n = rowList ? rowList[0] : src->rowCount;
    s->rows = (int32_t *)MEMNewAlert((n > 0 ? n : 1) * 4, TAG("SubViewSrcRows"));
    s->map = (int32_t *)MEMNewAlert((src->rowCount > 0 ? src->rowCount : 1) * 4, TAG("SubViewRowsMap"));
    if (!s->rows || !s->map) return false;
    s->mapLen = src->rowCount;
    for (int32_t i = 0; i < s->mapLen; i++) s->map[i] = -1;
    for (int32_t i = 0; i < n; i++) {
        int32_t r = rowList ? rowList[1 + i] : i;
        if (r < 0 || r >= src->rowCount || s->map[r] >= 0) continue;  // out of range or repeated
        s->map[r] = s->rowsLen;
        s->rows[s->rowsLen++] = r;
    }
    return true;
}

static bool linkColumns(SmdTable *src, SmdTable *view, int32_t n, SmdVar **vars) {
    int32_t cap = view->rowCapacity;
    // The capacity is -1 only while the columns are duplicated and is put back even if one of them
    // fails. A null entry in vars counts as a failure and ends the loop.
    view->rowCapacity = -1;
    bool ok = true;
    for (int32_t i = 0; i < n && ok; i++) {
        SmdVar *sv = vars ? vars[i] : src->vars[i];
        SmdVar *v = sv ? smdVarDuplicate(src, sv, view, false, false) : nullptr;
        ok = v != nullptr;
        if (ok) {
            smdVarSetSource(view, v, sv);
            v->lock = 1;
        }
    }
    view->rowCapacity = cap;
    return ok;
}

static bool addViewListeners(SmdTable *src, SmdTable *view, SmdSubView *s) {
    SmdListenerSpec a = {};
    SmdListenerProc procs[4] = {sourceOwner, sourceList1, sourceList2, sourceList3};
    for (int32_t k = 0; k < 4; k++) a.entry[k] = {(intptr_t)src, (intptr_t)view, procs[k], -1};
    // The mask has one bit per entry: 15 takes all four, while the view's 1 | 2 | 8 leaves out
    // entry 2, which has no proc. If any of the four registrations fails, smdNewSubView detaches
    // the view again.
    s->srcBundle = smdAddListeners(src, &a, 15);
    SmdListenerSpec b = {};
    SmdListenerProc vprocs[4] = {viewOwnerProc, viewRowsProc, nullptr, viewQuestionProc};
    for (int32_t k = 0; k < 4; k++) b.entry[k] = {(intptr_t)view, (intptr_t)s, vprocs[k], -1};
    s->viewBundle = smdAddListeners(view, &b, 1 | 2 | 8);
    s->srcStateNode = smdAddRowStateListener(src, (intptr_t)view, statesFromSource, 0);
    s->viewStateNode = smdAddWindowListener(view, (intptr_t)view, statesToSource);
    return s->srcBundle && s->viewBundle && s->srcStateNode && s->viewStateNode;
}

SmdTable *smdNewSubView(SmdTable *src, int32_t n, SmdVar **vars, const int32_t *rowList, ConstStr255Param title) {
    if (!vars) n = src->colCount;
    SmdSubView *s = (SmdSubView *)MEMNewClearAlert(sizeof(SmdSubView), TAG("smdataSubv"));
    if (!s) return nullptr;
    SmdTable *view = nullptr;
    if (!listRows(src, s, rowList)) goto fail;
    view = smdNew(n, s->rowsLen);
    if (!view) goto fail;
    // The record, the flag and the source must be set before rows and columns are added, because
    // the data callbacks find the source through them.
    view->spec.options = s;
    view->spec.kind |= smdFlagLinked;
    view->spec.table = src;
    smdSetDataCallbacks(view, smdSubViewGetData, smdSubViewReleaseData, smdSubViewGetValue, smdSubViewCellPtr);
    if (!smdAppendRows(view, s->rowsLen) || !linkColumns(src, view, n, vars)) goto fail;
    // States are copied before the listeners are attached, so this first fill is not sent back to
    // the source.
    for (int32_t v = 0; v < view->rowCount && src->rowStates; v++) view->rowStates[v] = src->rowStates[s->rows[v]];
    rowStateRecount(view, -1);
    if (title && title[0]) smdSetName(view, title);
    else {
        Str255 name;
        pstrGetIndStringMax(name, 256, 130, 16);
        pstrReplaceParam(name, TAG("%0"), smdGetNameC(src));
        smdSetName(view, name);
    }
    if (!addViewListeners(src, view, s)) goto fail;
    view->modified = 0;
    return view;
fail:
    // From the moment the view exists, detaching it frees s and its arrays. Before that, they have
    // to be freed one by one.
    if (view) {
        smdSubViewDetach(view, s);
        smdDispose(view);
    } else {
        MEMFree(&s->rows);
        MEMFree(&s->map);
        MEMFree(&s);
    }
    return nullptr;
}

// ---- by-groups

static SummaryInfo *summaryOf(SmdTable *t) { return summIsSummaryTable(t) ? (SummaryInfo *)t->spec.options : nullptr; }

int32_t smdByGroupsInit(SmdTable *summary, bool all) {
    SummaryInfo *si = summaryOf(summary);
    if (!si) return -1;
    // With -1, smdByGroupNext starts at row 0. Pairs from an earlier run are kept, so open views
    // are reused. The result is the number of groups to visit: with five rows and two selected it
    // is 2, or 5 if all is set or nothing is selected.
    si->current = -1;
    if (!si->byGroups) {
        si->byGroups = (SmdByGroupPair *)MEMNewClearAlert(
            (summary->rowCount > 0 ? summary->rowCount : 1) * (int32_t)sizeof(SmdByGroupPair), TAG("byGroups"));
        if (!si->byGroups) return -1;
        si->groupCount = summary->rowCount;
    }
    if (all || summary->selCount == 0) return summary->rowCount;
    return summary->selCount;
}

int32_t smdByGroupBegin(SmdTable *summary, void *window) {
    if (!winIsLinkedSummary(window)) return -1;
    return smdByGroupsInit(summary, false);
}

SmdTable *smdByGroupNext(SmdTable *summary, int32_t flag) {
    SummaryInfo *si = summaryOf(summary);
    if (flag == 0 || !si) return summary;
    // smdByGroupView moves current on to i, so the next call resumes after this group. If any
    // summary row is selected, unselected ones are passed over.
    for (int32_t i = si->current + 1; i < summary->rowCount; i++) {
        if (summary->selCount && !(summary->rowStates[i] & rsSelected)) continue;
        return smdByGroupView(summary, i);
    }
    return nullptr;
}

SmdTable *smdByGroupTableFor(SmdTable *t, int32_t i) {
    if (!summIsSummaryTable(t)) return t;
    return i >= 0 && i < t->rowCount ? smdByGroupView(t, i) : nullptr;
}

static void groupTitle(SmdTable *src, SummaryInfo *si, const int32_t *rows, int32_t i, unsigned char *title) {
    Str255 text;
    text[0] = 0;
    bool fits = true;
    for (int32_t g = 0; g < si->groupColCount && fits; g++) {
        Str255 part, val;
        pstrCopy(si->groupCols[g]->name, part);
        pstrAppend(part, TAG("="));
        // The group's first source row supplies the values for the whole group. An empty group has
        // no such row and shows only the column name and the equals sign.
        if (rows[0] > 0) smdCellText(src, si->groupCols[g], rows[1], val, 1);
        else val[0] = 0;
        pstrTrim(val);
        // The extra 1 is the separating space. For sex = F and age = 12 the text grows to "sex=F
        // age=12 ", and the last space is cut off below by shortening the length byte. If one part
        // does not fit, the whole text is given up for the group's number, counted from 1.
        if (part[0] + val[0] + 1 + text[0] > smdMaxTitleLen()) fits = false;
        else {
            pstrAppend(text, part);
            pstrAppend(text, val);
            pstrAppend(text, TAG(" "));
        }
    }
    if (fits) {
        if (text[0]) text[0]--;
        pstrGetIndStringMax(title, 256, 16018, 32);
        pstrReplaceParam(title, TAG("%0"), smdGetNameC(src));
        pstrReplaceParam(title, TAG("%1"), text);
    } else {
        pstrGetIndStringMax(title, 256, 16018, 25);
        pstrReplaceParam(title, TAG("%0"), smdGetNameC(src));
        pstrReplaceParamLong(title, TAG("%1"), i + 1);
    }
}

SmdTable *smdByGroupView(SmdTable *summary, int32_t i) {
    SummaryInfo *si = summaryOf(summary);
    if (!si || !si->byGroups || i < 0 || i >= si->groupCount) return nullptr;
    si->current = i;
    if (si->byGroups[i].view) return si->byGroups[i].view;
    SmdTable *src = summary->spec.table;
    if (!src || !si->offsets || !si->rowLists) return nullptr;
    // The offset leads to a list that starts with its count, the same form that smdNewSubView
    // takes as rowList.
    const int32_t *rows = si->rowLists + si->offsets[i];
    Str255 title;
    groupTitle(src, si, rows, i, title);
    SmdTable *view = smdNewSubView(src, src->colCount, nullptr, rows, title);
    if (!view) return nullptr;
    SmdListenerSpec spec = {};
    // Priority 3 makes heldByOthers true for this view, so sourceClosing does not simply dispose
    // of it after the close request.
    spec.entry[0] = {(intptr_t)summary, (intptr_t)view, smdByGroupSubsetOwner, 3};
    si->byGroups[i].view = view;
    si->byGroups[i].bundle = smdAddListeners(view, &spec, 1);
    view->spec.kind |= smdFlagByGroup;
    return view;
}

int32_t smdByGroupSubsetOwner(intptr_t summary, intptr_t view, int32_t code, void *data) {
    // When the view closes, its pair is emptied, so the next smdByGroupView for this group builds
    // a new view instead of returning a dead pointer.
    if (code != 3) return 1;
    SummaryInfo *si = summaryOf((SmdTable *)summary);
    for (int32_t i = 0; si && si->byGroups && i < si->groupCount; i++)
        if (si->byGroups[i].view == (SmdTable *)view) {
            smdUnlinkListeners((SmdTable *)view, si->byGroups[i].bundle);
            si->byGroups[i].view = nullptr;
            si->byGroups[i].bundle = nullptr;
        }
    return 1;
}

void smdByGroupsFree(SmdTable *summary) {
    SummaryInfo *si = summaryOf(summary);
    if (!si || !si->byGroups) return;
    for (int32_t i = 0; i < si->groupCount; i++) {
        // The pair is copied and its view cleared first. Should removing the listeners lead back
        // into smdByGroupSubsetOwner, it finds no match and does not unlink the same bundle twice.
        SmdByGroupPair p = si->byGroups[i];
        si->byGroups[i].view = nullptr;
        if (p.view) smdRemoveListeners(p.view, p.bundle);
    }
    MEMFree(&si->byGroups);
}

bool smdIsByGroupView(SmdTable *t) { return t->spec.kind & smdFlagByGroup; }

int32_t smdRolesToSubset(SmdTable *summary, const SmdRoles *roles, SmdTable *view, SmdRoles *out) {
    out->weight = smdFindLinkedVar(view, roles->weight);
    out->freq = smdFindLinkedVar(view, roles->freq);
    out->label = smdFindLinkedVar(view, roles->label);
    // The caller provides lists with room for the incoming counts. Found columns are packed to the
    // front in their old order, so a list of three with the second missing gives a count of 2.
    out->xCount = out->yCount = 0;
    for (int32_t i = 0; i < roles->xCount; i++) {
        SmdVar *v = smdFindLinkedVar(view, roles->xList[i]);
        if (v) out->xList[out->xCount++] = v;
    }
    for (int32_t i = 0; i < roles->yCount; i++) {
        SmdVar *v = smdFindLinkedVar(view, roles->yList[i]);
        if (v) out->yList[out->yCount++] = v;
    }
    // A negative count means no list to walk and is passed on as -1, which keeps it distinct from
    // 0, the result when none of the columns is in the view.
    if (roles->xCount < 0) out->xCount = -1;
    if (roles->yCount < 0) out->yCount = -1;
    return 1;
}

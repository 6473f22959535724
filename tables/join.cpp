// Tables > Join: two tables side by side, rows paired by row number, as a
// cartesian product, or by matching key columns; cells are copied as raw
// bytes through a column map, and formulas come along when every column
// they use is in the result.
#include <cstring>

#include "tables/services.h"
#include "formula/record.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"
#include "foundation/alerts.h"

// Builds a new table out of two, through smdJoin. The chosen columns are first duplicated into the
// result and recorded in a column map, which the later steps use to find source and target cells.
// Row-number and cartesian joins copy cells straight into their rows. A matching join sorts both
// tables by key, counts the result rows in a first walk, makes room, records row pairs in a second
// walk and then fills column by column. Row count, title and formulas come last, and a failure on
// the way disposes of the result.
struct JoinColumnMap {
    int32_t side;  // 0 first table, 1 second (a table joined with itself has both)
    SmdTable *table;
    SmdVar *source;
    SmdVar *result;
};

struct JoinRun {
    SmdTable *r;
    JoinColumnMap *map;
    int32_t mapCount;
    int32_t rows;
    int32_t *pairs;  // per result row its first and second table's rows (-1: none)
};

// There is no bounds check: pairs must already be sized for the full count. Result row 3 goes to
// pairs[6] and pairs[7].
static inline void addPair(JoinRun *j, int32_t a, int32_t b) {
    j->pairs[2 * j->rows] = a;
    j->pairs[2 * j->rows + 1] = b;
    j->rows++;
}

// One result column from the pairs, a column at a time: the cells of rows
// without a partner on the column's side stay missing.
static void gatherColumn(JoinRun *j, const JoinColumnMap &m) {
    // Starting at the column's side makes p[2 * r] that side's source row: for side 1 and result
    // row 3 it reads pairs[7].
    SmdVar *v = m.source, *d = m.result;
    const int32_t *p = j->pairs + m.side;
    if (v->data && d->data && v->cellWidth == d->cellWidth) {
        const uint8_t *from = (const uint8_t *)*v->data;
        uint8_t *to = (uint8_t *)*d->data;
        size_t w = (size_t)v->cellWidth;
        if (w == 8) {
            for (int32_t r = 0; r < j->rows; r++)
                if (p[2 * r] >= 0) memcpy(to + (size_t)r * 8, from + (size_t)p[2 * r] * 8, 8);
        } else
            for (int32_t r = 0; r < j->rows; r++)
                if (p[2 * r] >= 0) memcpy(to + (size_t)r * w, from + (size_t)p[2 * r] * w, w);
        return;
    }
    uint8_t buf[256];
    for (int32_t r = 0; r < j->rows; r++) {
        if (p[2 * r] < 0) continue;
        smdVarDValue(m.table, v, p[2 * r], buf);
        smdVarPutRaw(j->r, d, r, buf);
    }
}

// Serves the two modes that need no pairs. The side is compared, not the table, since a table
// joined with itself would otherwise have both halves filled from the same row. Row to must
// already have storage.
static void copyRow(JoinRun *j, int32_t side, SmdTable *t, int32_t from, int32_t to) {
    uint8_t buf[256];
    for (int32_t i = 0; i < j->mapCount; i++) {
        JoinColumnMap &m = j->map[i];
        if (m.side != side) continue;
        SmdVar *v = m.source, *d = m.result;
        if (v->data && d->data && v->cellWidth == d->cellWidth)
            memcpy((uint8_t *)*d->data + (size_t)to * d->cellWidth,
                   (const uint8_t *)*v->data + (size_t)from * v->cellWidth, (size_t)v->cellWidth);
        else {
            smdVarDValue(t, v, from, buf);
            smdVarPutRaw(j->r, d, to, buf);
        }
    }
}

// The first key that differs decides the order. The first table's key type picks the comparison,
// and between numbers and text the second key is converted: text is parsed as a number, a number
// is formatted as text.
static int32_t joinCompareKeys(SmdTable *a, SmdVar **ka, int32_t ra, SmdTable *b, SmdVar **kb, int32_t rb, int32_t n) {
    uint8_t x[256], y[256];
    for (int32_t k = 0; k < n; k++) {
        smdVarValue(a, ka[k], ra, x);
        smdVarValue(b, kb[k], rb, y);
        int32_t type = smdVarType(ka[k]), c = 0;
        if (type == smdNumeric) {
            double p, q;
            memcpy(&p, x, 8);
            if (smdVarType(kb[k]) == smdNumeric) memcpy(&q, y, 8);
            else q = numFromText(y + 1, y[0]);
            // A missing number matches nothing, not even another missing one: two missing values
            // give -1, so the first table's run is passed as unpaired.
            if (numIsMissing(p)) return -1;
            if (numIsMissing(q)) return 1;
            c = p < q ? -1 : p > q ? 1 : 0;
        } else if (type == smdRowState) {
            int16_t p, q;
            memcpy(&p, x, 2);
            memcpy(&q, y, 2);
            c = p < q ? -1 : p > q ? 1 : 0;
        } else {
            if (smdVarType(kb[k]) == smdNumeric) {
                double q;
                memcpy(&q, y, 8);
                numFormatDouble(y, q, kb[k]->fieldWidth, kb[k]->decimals);
                pstrTrim(y);
            }
            int32_t s = pstrCompare(x, y);
            c = s < 0 ? -1 : s > 0 ? 1 : 0;
        }
        if (c) return c;
    }
    return 0;
}

// Unpaired rows of a run: one, or every row of it.
static int64_t addUnpaired(JoinRun *j, int32_t side, SmdTable *t, const SmdSortEntry *e, int32_t run, bool onePerRun,
                           bool fill) {
    // The count is returned whether or not pairs are written, so the counting and the filling walk
    // agree. A run of 4 rows gives 4, or 1 with onePerRun.
    int32_t m = onePerRun ? 1 : run;
    for (int32_t i = 0; fill && i < m; i++)
        addPair(j, side == 0 ? (int32_t)e[i].row : -1, side == 1 ? (int32_t)e[i].row : -1);
    return m;
}

// One walk over both sorted lists: counts the result's rows, or (fill)
// pairs them, so that the result grows once to its final size.
static int64_t joinWalk(JoinRun *j, JoinSpec *s, const SmdSortEntry *ea, const SmdSortEntry *eb, bool fill) {
    SmdTable *A = s->first, *B = s->second;
    int32_t na = smdGetRowCount(A), nb = smdGetRowCount(B), n = s->firstKeyCount;
    // In each table's options, 1 takes a single row from a run of equal keys and 2 keeps the rows
    // that find no match.
    bool oneA = s->firstOptions & 1, oneB = s->secondOptions & 1, allA = s->firstOptions & 2,
         allB = s->secondOptions & 2;
    int64_t total = 0;
    int32_t ia = 0, ib = 0;
    while (ia < na && ib < nb) {
        // The count in a run's first entry is its length; zero or less is taken as 1, so the walk
        // always advances.
        int32_t ra = ea[ia].count > 0 ? ea[ia].count : 1, rb = eb[ib].count > 0 ? eb[ib].count : 1;
        int32_t c = joinCompareKeys(A, s->firstKeys, (int32_t)ea[ia].row, B, s->secondKeys, (int32_t)eb[ib].row, n);
        if (c < 0) {
            if (allA) total += addUnpaired(j, 0, A, ea + ia, ra, oneA, fill);
            ia += ra;
        } else if (c > 0) {
            if (allB) total += addUnpaired(j, 1, B, eb + ib, rb, oneB, fill);
            ib += rb;
        } else {
            // Equal runs multiply: 3 rows against 2 give 6 pairs, or 2 if the first table gives
            // one row per run. The 64-bit product lets joinMatch check the total before narrowing
            // it.
            int32_t m = oneA ? 1 : ra, k = oneB ? 1 : rb;
            total += (int64_t)m * k;
            for (int32_t x = 0; fill && x < m; x++)
                for (int32_t y = 0; y < k; y++) addPair(j, (int32_t)ea[ia + x].row, (int32_t)eb[ib + y].row);
            ia += ra;
            ib += rb;
        }
    }
    while (allA && ia < na) {
        int32_t ra = ea[ia].count > 0 ? ea[ia].count : 1;
        total += addUnpaired(j, 0, A, ea + ia, ra, oneA, fill);
        ia += ra;
    }
    while (allB && ib < nb) {
        int32_t rb = eb[ib].count > 0 ? eb[ib].count : 1;
        total += addUnpaired(j, 1, B, eb + ib, rb, oneB, fill);
        ib += rb;
    }
    return total;
}

// The order of steps matters: the pair array is sized from the result's row capacity, so the
// result must have grown to the counted total before the second walk fills it. Needs at least one
// key, and no fewer second keys than first.
static bool joinMatch(JoinRun *j, JoinSpec *s) {
    SmdTable *A = s->first, *B = s->second;
    int32_t n = s->firstKeyCount;
    if (n <= 0 || s->secondKeyCount < n) return false;
    SmdSortEntry *ea = scdatSortIndex(A, s->firstKeys, nullptr, n, nullptr);
    SmdSortEntry *eb = ea ? scdatSortIndex(B, s->secondKeys, nullptr, n, nullptr) : nullptr;
    bool ok = ea && eb;
    if (ok) {
        int64_t total = joinWalk(j, s, ea, eb, false);
        // A pair takes 8 bytes, so a total of up to 268435455 rows keeps total * 8 within int32_t.
        if (total > INT32_MAX / 8) {
            alertNoMemory();
            ok = false;
        } else ok = smdEnsureRows(j->r, (int32_t)(total > 0 ? total : 1)) >= 0;
    }
    if (ok) ok = (j->pairs = (int32_t *)MEMNewAlert(2 * (j->r->rowCapacity) * 4, TAG("joinPairs"))) != nullptr;
    if (ok) joinWalk(j, s, ea, eb, true);
    MEMFree(&ea);
    MEMFree(&eb);
    for (int32_t i = 0; ok && i < j->mapCount; i++) gatherColumn(j, j->map[i]);
    MEMFree(&j->pairs);
    return ok;
}

// Formulas of one source table: the qualified result columns take their
// source names while the formulas are copied, so that references resolve.
static void joinCopyFormulas(JoinRun *j, int32_t side, SmdTable *t, const uint8_t *qualified) {
    int32_t cols = smdGetColCount(t), unchosen = 0;
    SmdVar **left = (SmdVar **)MEMNewClearAlert((cols > 0 ? cols : 1) * (int32_t)sizeof(SmdVar *), TAG("joinUnchosen"));
    Str31 *saved = (Str31 *)MEMNewClearAlert((j->mapCount > 0 ? j->mapCount : 1) * (int32_t)sizeof(Str31),
                                             TAG("tempJoinNameSaver"));
    if (!left || !saved) {
        MEMFree(&left);
        MEMFree(&saved);
        return;
    }
    // Collects this table's columns that are not in the result; a formula using one of them is not
    // carried over, and its column keeps the copied cells.
    for (int32_t c = 0; c < cols; c++) {
        bool chosen = false;
        for (int32_t i = 0; i < j->mapCount; i++)
            chosen = chosen || (j->map[i].side == side && j->map[i].source == smdGetVar(t, c));
        if (!chosen) left[unchosen++] = smdGetVar(t, c);
    }
    // All names are swapped before the first formula is copied, because a formula may refer to a
    // column later in the map. Doing one side at a time leaves the other side's columns of the
    // same name under their qualified names.
    for (int32_t i = 0; i < j->mapCount; i++)
        if (j->map[i].side == side && qualified[i]) {
            pstrCopy(smdVarName(j->map[i].result), saved[i]);
            pstrCopy(smdVarName(j->map[i].source), j->map[i].result->name);
        }
    for (int32_t i = 0; i < j->mapCount; i++) {
        JoinColumnMap &m = j->map[i];
        if (m.side != side || !smdVarHasFormula(m.source)) continue;
        bool usesLeft = false;
        for (int32_t k = 0; k < unchosen && !usesLeft; k++)
            usesLeft = exprColumnRefCount(smdVarFormula(m.source), left[k]) > 0;
        if (!usesLeft) smdVarCopyFormula(t, m.source, j->r, m.result);
    }
    // The names must go back before the other side's turn, or two result columns could carry the
    // same name.
    for (int32_t i = 0; i < j->mapCount; i++)
        if (j->map[i].side == side && qualified[i]) pstrCopy(saved[i], j->map[i].result->name);
    MEMFree(&left);
    MEMFree(&saved);
}

// selection holds a count, then signed 1-based column numbers that run through the first table and
// on into the second; a negative one asks for a qualified name. Mode 0 pairs by row number, 1 is
// cartesian, other values match keys. Returns null when an argument is missing, a table has no
// rows or a step fails.
SmdTable *smdJoin(JoinSpec *s, int16_t *selection, int32_t mode, ConstStr255Param title) {
    if (!s || !s->first || !s->second || !selection) return nullptr;
    SmdTable *A = s->first, *B = s->second;
    int32_t na = smdGetRowCount(A), nb = smdGetRowCount(B), ca = smdGetColCount(A);
    if (na <= 0 || nb <= 0) return nullptr;
    // The product is formed in 64 bits and checked before narrowing: 100000 by 30000 rows is
    // 3000000000, over the limit of 268435455, and is refused. A matching join starts at 200 rows
    // and grows in joinMatch.
    int64_t cap = mode == 0 ? (na > nb ? na : nb) : mode == 1 ? (int64_t)na * nb : 200;
    if (cap > INT32_MAX / 8) {
        alertNoMemory();
        return nullptr;
    }
    int32_t n = selection[0];
    JoinRun j = {smdNew(n > 0 ? n : 1, (int32_t)cap), nullptr, 0, 0, nullptr};
    uint8_t *qualified = (uint8_t *)MEMNewClearAlert(n > 0 ? n : 1, TAG("tempJoinQualify"));
    j.map =
        (JoinColumnMap *)MEMNewClearAlert((n > 0 ? n : 1) * (int32_t)sizeof(JoinColumnMap), TAG("tempSelVarMapLists"));
    bool ok = j.r && qualified && j.map;
    // The first table's columns first, then the second's.
    for (int32_t pass = 0; ok && pass < 2; pass++)
        for (int32_t i = 0; ok && i < n; i++) {
            // With 3 columns in the first table, -5 gives c = 4: column 1 of the second table,
            // qualified.
            int32_t e = selection[1 + i], c = e < 0 ? -e - 1 : e - 1;
            if (e == 0 || (pass == 0) != (c < ca)) continue;
            SmdTable *t = c < ca ? A : B;
            SmdVar *v = smdGetVar(t, c < ca ? c : c - ca);
            SmdVar *d = v ? smdVarDuplicate(t, v, j.r, e < 0, false) : nullptr;
            if (!d) {
                ok = false;
                break;
            }
            qualified[j.mapCount] = e < 0;
            j.map[j.mapCount++] = {pass, t, v, d};
        }
    // Result columns follow the selection order.
    if (ok) {
        SmdVar **order = (SmdVar **)MEMNewClearAlert((n > 0 ? n : 1) * (int32_t)sizeof(SmdVar *), TAG("joinOrder"));
        int32_t k = 0;
        for (int32_t i = 0; order && i < n; i++) {
            int32_t e = selection[1 + i], c = e < 0 ? -e - 1 : e - 1;
            SmdTable *t = c < ca ? A : B;
            SmdVar *v = smdGetVar(t, c < ca ? c : c - ca);
            int32_t side = c < ca ? 0 : 1;
            // A result column already placed is passed over, so a column selected twice takes its
            // second copy the second time.
            for (int32_t m = 0; m < j.mapCount; m++)
                if (j.map[m].source == v && j.map[m].side == side &&
                    !smdPtrListHas(k, (void *const *)order, j.map[m].result)) {
                    order[k++] = j.map[m].result;
                    break;
                }
        }
        // Reordering needs the complete list; otherwise the columns stay first table first and the
        // join goes on.
        if (order && k == smdGetColCount(j.r)) smdReorderVars(j.r, order);
        MEMFree(&order);
        // The caller's array is changed in place to 0-based indices and loses its signs, so it
        // cannot be passed in again.
        for (int32_t i = 0; i < n; i++) {
            int32_t e = selection[1 + i];
            selection[1 + i] = (int16_t)(e < 0 ? -e - 1 : e - 1);
        }
    }
    if (ok && mode == 0) {
        int32_t rows = na > nb ? na : nb;
        for (int32_t r = 0; r < rows; r++) {
            if (r < na) copyRow(&j, 0, A, r, r);
            if (r < nb) copyRow(&j, 1, B, r, r);
        }
        j.rows = rows;
    } else if (ok && mode == 1) {
        for (int32_t a = 0; a < na; a++)
            for (int32_t b = 0; b < nb; b++) {
                // The second table's rows run fastest: with nb = 5, a = 2 and b = 3 land in row
                // 13.
                copyRow(&j, 0, A, a, a * nb + b);
                copyRow(&j, 1, B, b, a * nb + b);
            }
        j.rows = na * nb;
    } else if (ok) ok = joinMatch(&j, s);
    if (ok) ok = smdSetRowCount(j.r, j.rows) != 0;
    if (ok) {
        if (title && title[0]) smdSetName(j.r, title);
        smdSetModified(j.r, 1);
        joinCopyFormulas(&j, 0, A, qualified);
        joinCopyFormulas(&j, 1, B, qualified);
    } else if (j.r) {
        smdDispose(j.r);
        j.r = nullptr;
    }
    MEMFree(&qualified);
    MEMFree(&j.map);
    return j.r;
}

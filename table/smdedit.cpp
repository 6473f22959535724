// Rows and columns edits: growth, row insertion, removal, restoration and
// moves, column additions, deletions and attribute changes, and the
// announcements that go with them.
#include "table/smdedit.h"

#include "table/rowmap.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"
#include "table/smdretype.h"
#include "table/rowstate.h"
#include "foundation/alerts.h"
#include "kit/dialog.h"
#include <cstring>

static const double kMissing = smdMissingDouble();

// ---- growth

static bool resizeColumn(SmdVar *v, int32_t oldCap, int32_t newCap) {
    int64_t bytes = (int64_t)newCap * v->cellWidth;
    if (bytes > INT32_MAX) return false;
    SetHandleSize(v->data, (Size)bytes);
    if (MemError() != noErr) return false;
    if (newCap > oldCap)
        smdFillMissing((uint8_t *)*v->data + (size_t)oldCap * v->cellWidth, newCap - oldCap, smdVarStorage(v),
                       v->cellWidth);
    return true;
}

int32_t smdGrowRows(SmdTable *t, int32_t n) {
    int32_t oldCap = t->rowCapacity < 0 ? 0 : t->rowCapacity;
    if (n <= oldCap) return 1;
    int64_t shortfall = (int64_t)n - oldCap;
    int64_t cap64 = oldCap + (shortfall + 199) / 200 * 200;
    if (cap64 > INT32_MAX / 8) return 0;
    int32_t newCap = (int32_t)cap64;
    int32_t grown = 0;
    bool ok = true;
    for (; grown < t->colCount; grown++) {
        SmdVar *v = t->vars[grown];
        if (!v->data) continue;
        if (hostEscPressed() || sbCheckFreeMemory() || !resizeColumn(v, oldCap, newCap)) {
            ok = false;
            break;
        }
    }
    if (ok && !MEMGrow(&t->rowStates, t->rowStates ? oldCap : 0, newCap, 2, TAG("resizedRowcodes"))) ok = false;
    if (!ok) {
        for (int32_t i = 0; i < grown; i++)
            if (t->vars[i]->data) resizeColumn(t->vars[i], newCap, oldCap);
        return 0;
    }
    t->rowCapacity = newCap;
    return 1;
}

int32_t smdEnsureRows(SmdTable *t, int32_t n) {
    if (n <= t->rowCapacity) return 0;
    return smdGrowRows(t, n) ? 1 : -1;
}

static void moveCells(SmdVar *v, int32_t from, int32_t to, int32_t count) {
    if (count <= 0) return;
    uint8_t *base = (uint8_t *)*v->data;
    blkMove(base + (size_t)to * v->cellWidth, base + (size_t)from * v->cellWidth, count * v->cellWidth);
}

int32_t smdInsertRowSpace(SmdTable *t, int32_t n, int32_t at) {
    if (n <= 0) return 1;
    if (!smdGrowRows(t, t->rowCount + n)) return 0;
    if (at >= t->rowCount) return 1;
    if (at < 0) at = 0;
    int32_t tail = t->rowCount - at;
    for (int32_t i = 0; i < t->colCount; i++) {
        SmdVar *v = t->vars[i];
        if (!v->data) continue;
        moveCells(v, at, at + n, tail);
        smdVarFillMissing(v, at, at + n);
    }
    if (t->rowStates) {
        blkMove(t->rowStates + at + n, t->rowStates + at, tail * 2);
        blkZero(t->rowStates + at, n * 2);
    }
    return 1;
}

// ---- rows

int32_t smdInsertRows(SmdTable *t, int32_t n, int32_t at) {
    if (at < 0 || at > t->rowCount) at = t->rowCount;
    if (!smdInsertRowSpace(t, n, at)) return 0;
    SmdMsgRows m = {n, at};
    smdBroadcastRec(t, 17, &m);
    t->rowCount += n;
    t->modified |= 1;
    return 1;
}

int32_t smdAppendRows(SmdTable *t, int32_t n) { return smdInsertRows(t, n, -1); }

int32_t smdPutRowValues(SmdTable *t, SmdPutRowRequest *req) {
    int32_t given = req->first;
    int32_t at = given < 0 || given > t->rowCount ? t->rowCount : given;
    req->first = at;
    if (!smdInsertRowSpace(t, req->n, at)) {
        req->first = given;
        return 0;
    }
    for (int32_t k = 0; k < req->m; k++) {
        SmdPutRowEntry &e = req->entry[k];
        if (!e.var->data) break;
        int32_t w = e.var->cellWidth < e.stride ? e.var->cellWidth : e.stride;
        const uint8_t *src = (const uint8_t *)e.source;
        for (int32_t r = 0; r < req->n; r++, src += e.stride)
            memcpy((uint8_t *)*e.var->data + (size_t)(at + r) * e.var->cellWidth, src, (size_t)w);
    }
    smdBroadcastRec(t, 22, req);
    req->first = given;
    t->rowCount += req->n;
    t->modified |= 1;
    return 1;
}

static SmdRowRanges *newRanges(int32_t slots, int32_t capacity) {
    int32_t size = (int32_t)(offsetof(SmdRowRanges, copies) + sizeof(Handle) * (size_t)slots);
    SmdRowRanges *r = (SmdRowRanges *)MEMNewClear(size, TAG("rangePtr"));
    if (!r) return nullptr;
    r->slots = slots;
    r->capacity = capacity > 0 ? capacity : 1;
    r->ranges = (int32_t *)MEMNewClear(r->capacity * 8, TAG("Range"));
    if (!r->ranges) MEMFree(&r);
    return r;
}

static int32_t cellWidthOf(SmdTable *t, int32_t slot) { return slot < t->colCount ? t->vars[slot]->cellWidth : 2; }

static uint8_t *slotBase(SmdTable *t, int32_t slot) {
    if (slot < t->colCount) return t->vars[slot]->data ? (uint8_t *)*t->vars[slot]->data : nullptr;
    return (uint8_t *)t->rowStates;
}

// Copies the cells of every range into one handle per column (and states).
static bool copyOutRanges(SmdTable *t, SmdRowRanges *r) {
    for (int32_t s = 0; s < r->slots; s++) {
        uint8_t *base = slotBase(t, s);
        if (!base) continue;
        int32_t w = cellWidthOf(t, s);
        Handle h = NewHandle(r->total * w);
        if (!h) return false;
        uint8_t *dst = (uint8_t *)*h;
        for (int32_t i = 0; i < r->count; i++) {
            int32_t first = r->ranges[2 * i], n = r->ranges[2 * i + 1];
            memcpy(dst, base + (size_t)first * w, (size_t)n * w);
            dst += (size_t)n * w;
        }
        r->copies[s] = h;
    }
    return true;
}

SmdRowRanges *smdCutSelectedRows(SmdTable *t) {
    if (t->selCount == 0 || !t->rowStates) return nullptr;
    int32_t runs = 0;
    for (int32_t row = 0; row < t->rowCount; row++)
        if ((t->rowStates[row] & rsSelected) && (row == 0 || !(t->rowStates[row - 1] & rsSelected))) runs++;
    if (runs == 0) return nullptr;
    SmdRowRanges *r = newRanges(t->colCount + 1, runs);
    if (!r) {
        alertNoMemory();
        return nullptr;
    }
    for (int32_t row = 0; row < t->rowCount; row++) {
        if (!(t->rowStates[row] & rsSelected)) continue;
        if (row == 0 || !(t->rowStates[row - 1] & rsSelected)) {
            r->ranges[2 * r->count] = row;
            r->count++;
        }
        r->ranges[2 * r->count - 1]++;
        r->total++;
    }
    if (!copyOutRanges(t, r)) {
        smdRowRangesFree(r);
        alertNoMemory();
        return nullptr;
    }
    return r;
}

static void adjustCounts(SmdTable *t, const uint16_t *words, int32_t n, int32_t sign) {
    for (int32_t i = 0; i < n; i++) {
        uint16_t w = words[i];
        t->selCount += sign * ((w & rsSelected) != 0);
        t->excludedCount += sign * ((w & rsExcluded) != 0);
        t->hiddenCount += sign * ((w & rsHidden) != 0);
        t->labelledCount += sign * ((w & rsLabelled) != 0);
    }
}

// The kept counts follow the words removed and restored, so they stay exact
// even for ranges that do not hold only selected rows.
int32_t smdRemoveRangeRows(SmdTable *t, SmdRowRanges *r) {
    for (int32_t i = r->count - 1; i >= 0; i--) {
        int32_t first = r->ranges[2 * i], n = r->ranges[2 * i + 1];
        if (first < 0 || n <= 0 || first + n > t->rowCount) continue;
        int32_t tail = t->rowCount - first - n;
        for (int32_t c = 0; c < t->colCount; c++) {
            SmdVar *v = t->vars[c];
            if (!v->data) continue;
            moveCells(v, first + n, first, tail);
            smdVarFillMissing(v, t->rowCount - n, t->rowCount);
        }
        if (t->rowStates) {
            adjustCounts(t, t->rowStates + first, n, -1);
            blkMove(t->rowStates + first, t->rowStates + first + n, tail * 2);
            blkZero(t->rowStates + t->rowCount - n, n * 2);
        }
        t->rowCount -= n;
    }
    return 1;
}

int32_t smdRemoveRangeRowsNotify(SmdTable *t, SmdRowRanges *r) {
    smdRemoveRangeRows(t, r);
    rowStateApply(t, nullptr, nullptr, -r->total);
    t->modified |= 1;
    return 1;
}

static bool rangesFit(SmdTable *t, SmdRowRanges *r) {
    if (r->slots != t->colCount + 1) return false;
    for (int32_t s = 0; s < r->slots; s++) {
        bool has = slotBase(t, s) != nullptr;
        if (r->copies[s] && GetHandleSize(r->copies[s]) != r->total * cellWidthOf(t, s)) return false;
        if (has && s < t->colCount && !r->copies[s]) return false;
    }
    return true;
}

int32_t smdReinsertRangeRows(SmdTable *t, SmdRowRanges *r) {
    if (!rangesFit(t, r) || !smdGrowRows(t, t->rowCount + r->total)) return 0;
    int32_t done = 0;
    for (int32_t i = 0; i < r->count; i++) {
        int32_t first = r->ranges[2 * i], n = r->ranges[2 * i + 1];
        if (first > t->rowCount) first = t->rowCount;
        int32_t tail = t->rowCount - first;
        for (int32_t s = 0; s < r->slots; s++) {
            uint8_t *base = slotBase(t, s);
            if (!base) continue;
            int32_t w = cellWidthOf(t, s);
            blkMove(base + (size_t)(first + n) * w, base + (size_t)first * w, tail * w);
            if (r->copies[s])
                memcpy(base + (size_t)first * w, (uint8_t *)*r->copies[s] + (size_t)done * w, (size_t)n * w);
        }
        if (t->rowStates) adjustCounts(t, t->rowStates + first, n, 1);
        t->rowCount += n;
        done += n;
    }
    return 1;
}

int32_t smdDeleteOrRestoreRows(SmdTable *t, SmdRowRanges *r, int32_t mode) {
    if (mode < 0) {
        void *p = r;
        if (!smdBroadcastList3(t, 101, &p)) return 0;
        smdRemoveRangeRowsNotify(t, r);
        smdBroadcastRec(t, 18, r);
        return 1;
    }
    if (!smdReinsertRangeRows(t, r)) return 0;
    smdBroadcastRec(t, 19, r);
    return 1;
}

int32_t smdMoveSelectedRows(SmdTable *t, int32_t position) {
    SmdRowRanges *r = smdCutSelectedRows(t);
    if (!r) return 0;
    if (position < 0 || position > t->rowCount) position = t->rowCount;
    int32_t target = position;
    for (int32_t i = 0; i < r->count; i++)
        if (r->ranges[2 * i] < position) {
            int32_t end = r->ranges[2 * i] + r->ranges[2 * i + 1];
            target -= (end <= position ? r->ranges[2 * i + 1] : position - r->ranges[2 * i]);
        }
    smdRemoveRangeRows(t, r);
    int32_t *saved = r->ranges, savedCount = r->count, one[2] = {target, r->total};
    r->ranges = one;
    r->count = 1;
    smdReinsertRangeRows(t, r);
    r->ranges = saved;
    r->count = savedCount;
    r->target = target;
    t->modified |= 1;
    smdBroadcastRec(t, 23, r);
    smdRowRangesFree(r);
    return 1;
}

void smdRowRangesFree(SmdRowRanges *r) {
    if (!r) return;
    smdRowMapForgetRanges(r);
    for (int32_t s = 0; s < r->slots; s++)
        if (r->copies[s]) DisposeHandle(r->copies[s]);
    while (r->deps) {
        SmdRangeDep *d = r->deps;
        r->deps = d->next;
        smdRowRangesFree(d->ranges);
        MEMFree(&d);
    }
    MEMFree(&r->ranges);
    MEMFree(&r);
}

SmdRangeDep *smdRangeDepNew(SmdRowRanges *owner, SmdTable *view, SmdRowRanges *r) {
    SmdRangeDep *d = (SmdRangeDep *)MEMNewClearAlert(sizeof(SmdRangeDep), TAG("SmRngDepPtr"));
    if (!d) return nullptr;
    d->view = view;
    d->ranges = r;
    d->next = owner->deps;
    owner->deps = d;
    return d;
}

SmdRowRanges *smdRangeDepFind(SmdRowRanges *owner, SmdTable *view) {
    for (SmdRangeDep *d = owner->deps; d; d = d->next)
        if (d->view == view) return d->ranges;
    return nullptr;
}

// ---- columns

static void takeTableRole(SmdTable *t, SmdVar *v) {
    if (v->role == smdRoleWeight && !t->weightVar) t->weightVar = v;
    if (v->role == smdRoleFreq && !t->freqVar) t->freqVar = v;
    if (v->role == smdRoleLabel && !t->labelVar) t->labelVar = v;
}

int32_t smdAddVar(SmdTable *t, SmdVar *v, int32_t position) {
    if (t->colCount >= t->colCapacity) {
        if (t->colCapacity > 32767 - 10) return -1;
        if (!MEMGrow(&t->vars, t->colCapacity, t->colCapacity + 10, (int32_t)sizeof(SmdVar *),
                     TAG("resizedSmVarsList")))
            return -1;
        t->colCapacity = (int16_t)(t->colCapacity + 10);
    }
    int32_t at = position == -1 ? t->colCount : position >= 1 ? position - 1 : v->index;
    if (at < 0 || at > t->colCount) at = t->colCount;
    memmove(t->vars + at + 1, t->vars + at, sizeof(SmdVar *) * (size_t)(t->colCount - at));
    t->vars[at] = v;
    t->colCount++;
    takeTableRole(t, v);
    t->modified |= 1;
    // Listeners hear of the column once it is in the table and counted.
    if (position != -1) {
        SmdMsgVarValue m = {v, at};
        smdBroadcastRec(t, 16, &m);
    } else {
        smdBroadcastRec(t, 11, v);
    }
    return t->colCount;
}

int32_t smdDeleteVar(SmdTable *t, SmdVar *v) {
    ResetAlertStage();  // a listener's question starts at its first stage
    int32_t at = smdVarIndex(t, v);
    if (at < 0) return 0;
    int32_t r = smdVarBroadcastRec(v, 13, v);
    if (!r) return 0;
    if (!smdBroadcastRec(t, 13, v)) return 0;
    if (t->weightVar == v) t->weightVar = nullptr;
    if (t->freqVar == v) t->freqVar = nullptr;
    if (t->labelVar == v) t->labelVar = nullptr;
    memmove(t->vars + at, t->vars + at + 1, sizeof(SmdVar *) * (size_t)(t->colCount - at - 1));
    t->colCount--;
    int16_t oldIndex = v->index;
    v->index = (int16_t)at;
    for (int32_t i = 0; i < t->colCount; i++)
        if (t->vars[i]->index > oldIndex) t->vars[i]->index--;
    t->modified |= 1;
    return r;
}

int32_t smdReorderVars(SmdTable *t, SmdVar **order) {
    smdBroadcastRec(t, 21, order);
    memmove(t->vars, order, sizeof(SmdVar *) * (size_t)t->colCount);
    for (int32_t i = 0; i < t->colCount; i++) t->vars[i]->index = (int16_t)i;
    t->modified |= 1;
    return 1;
}

int32_t smdRename(SmdTable *t, ConstStr255Param name) {
    if (name) smdSetName(t, name);
    smdBroadcast(t, 1, nullptr);
    t->modified |= 1;
    return 0;
}

void smdChangeLock(SmdTable *t, uint16_t lock) {
    if (t->lock == lock) return;
    SmdMsgVarValue m = {nullptr, lock};
    smdBroadcastRec(t, 35, &m);
    t->lock = lock;
    t->modified |= 2;
}

int32_t smdVarSetLocked(SmdTable *t, SmdVar *v, int32_t lock) {
    if (!smdVarSetLockRaw(t, v, lock)) return 0;
    SmdMsgVarValue m = {v, lock};
    smdBroadcastRec(t, 35, &m);
    t->modified |= 1;
    return 1;
}

static void stopTextWithName(int16_t index, SmdVar *v) {
    Str255 msg;
    pstrGetIndStringMax(msg, 256, 4253, index);
    pstrReplaceParam(msg, TAG("%"), v->name);
    alertStopText(msg, TAG(""), TAG(""), TAG(""));
}

int32_t smdVarChangeType(SmdTable *t, SmdVar *v, int32_t newType, int32_t newFormat) {
    if (smdIsView(t) || smdHasLinkFlag(t)) {
        if (v->sourceVar) {
            stopTextWithName(51, v);
            return 0;
        }
    }
    int32_t alerts = alertLast()->count;
    if (!smdVarMayChange(v)) {
        // A report that uses the column has said why; a refusal that said
        // nothing gets the message, naming the column ("%").
        if (alertLast()->count == alerts) stopTextWithName(43, v);
        return 0;
    }
    SmdMsgVarType m = {v, smdVarTypeCode(v), newType < 0 ? 1 : newType};
    if (!smdVarBroadcastRec(v, 15, &m)) return 0;
    if (!smdVarRetype(t, v, newFormat, newType)) return 0;
    if (newType == smdRowState) smdVarSetLocked(t, v, 1);
    smdBroadcastRec(t, 15, &m);
    t->modified |= 1;
    return 1;
}

int32_t smdVarSetModelType(SmdTable *t, SmdVar *v, int32_t type) {
    if (type == v->modelType || type < 0 || type > 3) return 0;
    if (type == 0 && smdVarType(v) != smdNumeric) return 0;
    if (type == 3 && smdVarType(v) != smdRowState) return 0;
    if (t) {
        SmdMsgVarValue m = {v, type};
        smdBroadcastRec(t, 31, &m);
    }
    v->modelType = (int8_t)type;
    if (t) t->modified |= 1;
    return 1;
}

static SmdVar **roleField(SmdTable *t, int32_t role) {
    return role == smdRoleWeight  ? &t->weightVar
           : role == smdRoleFreq  ? &t->freqVar
           : role == smdRoleLabel ? &t->labelVar
                                  : nullptr;
}

static void releaseRole(SmdTable *t, SmdVar *holder, int32_t role) {
    SmdMsgVarValue m = {holder, 0};
    smdBroadcastRec(t, 32, &m);
    SmdVar **f = roleField(t, role);
    if (f && *f == holder) *f = nullptr;
    holder->role = 0;
    t->modified |= 1;
}

int32_t smdVarSetRole(SmdTable *t, SmdVar *v, int32_t role) {
    if (v->role == role) return 1;
    int32_t type = smdVarType(v);
    if ((role == smdRoleWeight || role == smdRoleFreq) && type != smdNumeric) return 0;
    if (role == smdRoleRowState && type != smdRowState) return 0;
    if (type == smdRowState && role != smdRoleRowState && role != 0) return 0;
    if (role < 0 || role > 6) return 0;
    if (roleField(t, v->role)) releaseRole(t, v, v->role);
    SmdVar **f = roleField(t, role);
    if (f && *f && *f != v) releaseRole(t, *f, role);
    SmdMsgVarValue m = {v, role};
    smdBroadcastRec(t, 32, &m);
    v->role = (int8_t)role;
    if (f) {
        *f = v;
        t->modified |= 1;
    }
    return 1;
}

static int32_t changeCodedWidth(SmdTable *t, SmdVar *v, int32_t width) {
    int32_t n = v->src.codes.count, oldW = v->src.codes.width, longest = 0;
    const uint8_t *old = (const uint8_t *)*v->src.codes.table;
    for (int32_t i = 0; i < n; i++) {
        int32_t len = old[(size_t)i * oldW] < oldW ? old[(size_t)i * oldW] : oldW - 1;
        if (len + 1 > longest) longest = len + 1;
    }
    if (longest > width) width = longest;
    Handle h = NewHandleClear(n * width > 0 ? n * width : 1);
    if (!h) return 0;
    old = (const uint8_t *)*v->src.codes.table;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *e = old + (size_t)i * oldW;
        int32_t len = e[0] < oldW ? e[0] : oldW - 1;
        memcpy((uint8_t *)*h + (size_t)i * width, e, (size_t)len + 1);
        ((uint8_t *)*h)[(size_t)i * width] = (uint8_t)len;
    }
    DisposeHandle(v->src.codes.table);
    v->src.codes.table = h;
    v->src.codes.width = (int16_t)width;
    return width;
}

int32_t smdVarChangeFormat(SmdTable *t, SmdVar *v, int32_t format) {
    int32_t type = smdVarType(v);
    if (type == smdNumeric) {
        if (v->dataType == smdInteger) format &= 0xFF00;
        if (format == smdVarFormat(v)) return 1;
    } else if (type == smdCharacter) {
        int32_t fw = (format >> 8) & 0xFF, width = fw ? fw + 1 : 8;
        if (v->sourceKind == 3) {
            int32_t w = changeCodedWidth(t, v, width);
            if (!w) return 0;
            if (w != width) format = ((w - 1) << 8) | (format & 0xFF);
        } else if (width != v->cellWidth && !smdVarSetCellWidth(t, v, width, nullptr)) {
            return 0;
        }
    } else if (type == smdRowState) {
        format &= 0xFF00;
    }
    SmdMsgVarValue m = {v, format};
    smdBroadcastRec(t, 33, &m);
    smdVarSetFormat(v, format);
    t->modified |= 1;
    return 1;
}

int32_t smdVarChangeAttributes(SmdTable *t, SmdVar *v, ConstStr255Param name, int32_t newType, int32_t newModel,
                               int32_t newFormat) {
    int32_t changed = -1;
    if (newType == smdVarTypeCode(v)) {
        if (newFormat != smdVarFormat(v)) {
            if (!smdVarChangeFormat(t, v, newFormat)) return 0;
            changed = 1;
        }
    } else {
        int32_t oldType = smdVarType(v);
        if (!smdVarChangeType(t, v, newType, newFormat)) return 0;
        changed = 1;
        if (newType == smdNumeric && oldType == smdRowState && v->role == smdRoleRowState) v->role = 0;
        else if (newType == smdCharacter) {
            if (v->role == smdRoleWeight || v->role == smdRoleFreq || v->role == smdRoleRowState)
                smdVarSetRole(t, v, 0);
            if (v->role == smdRoleRowState) v->role = 0;
            if (newModel != 1 && newModel != 2 && v->modelType != 1 && v->modelType != 2) v->modelType = 2;
        } else if (newType == smdRowState) {
            v->role = smdRoleRowState;
            v->modelType = 3;
        } else if (newType < 0 && oldType == smdRowState && v->role == smdRoleRowState) {
            v->role = 0;
        }
    }
    if (name && name[0] && pstrCompare(name, v->name) != 0) {
        smdVarSetCellText(t, v, -1, name);
        changed = 1;
    }
    if (newModel >= 0 && smdVarSetModelType(t, v, newModel)) changed = 1;
    return changed;
}

int32_t smdApplyRoles(SmdTable *t, SmdRoles *r) {
    smdBroadcastRec(t, 34, r);
    SmdVar *want[3] = {r->weight, r->freq, r->label};
    for (int32_t k = 0; k < 3; k++) {
        SmdVar **f = roleField(t, smdRoleWeight + k);
        if (*f && *f != want[k]) (*f)->role = 0;
        *f = want[k];
        if (want[k]) want[k]->role = (int8_t)(smdRoleWeight + k);
    }
    if (r->xCount < 0 && r->yCount < 0) return 1;
    for (int32_t i = 0; i < t->colCount; i++) {
        SmdVar *v = t->vars[i];
        if (v->role == smdRoleRowState || v == t->weightVar || v == t->freqVar || v == t->labelVar) continue;
        bool inX = r->xCount > 0 && smdPtrListHas(r->xCount, (void *const *)r->xList, v);
        bool inY = r->yCount > 0 && smdPtrListHas(r->yCount, (void *const *)r->yList, v);
        if (r->xCount < 0 && v->role == smdRoleX) continue;
        if (r->yCount < 0 && v->role == smdRoleY) continue;
        v->role = (int8_t)(inX ? smdRoleX : inY ? smdRoleY : 0);
    }
    return 1;
}

int32_t smdClearRoles(SmdTable *t) {
    SmdRoles r = {};
    return smdApplyRoles(t, &r);
}

int32_t smdVarReplaceValueTable(SmdTable *t, SmdVar *v, const void *values, int32_t count, int32_t width) {
    Handle h = nullptr;
    if (values) {
        if (PtrToHand(values, &h, count * width) != noErr || !h) return 0;
    }
    smdVarSetValueTable(t, v, h, count, width);
    smdBroadcastRec(t, 55, v);
    t->modified |= 1;
    return 1;
}

// ---- announcing

void smdVarChanged(SmdTable *t, SmdVar *v, int32_t first, int32_t end) {
    SmdMsgVarRows m = {v, first, end};
    smdBroadcastRec(t, 14, &m);
    smdVarBroadcastRec(v, 14, &m);
}

int32_t smdAnnounceVar(SmdTable *t, SmdVar *v) {
    smdBroadcastRec(t, 24, v);
    return 0;
}

int32_t smdVarSetCellText(SmdTable *t, SmdVar *v, int32_t row, ConstStr255Param text) {
    if (row < 0) {
        if (text) {
            smdVarSetName(nullptr, v, text);
            t->modified |= 1;  // a rename must be saved like any edit
        }
        SmdMsgVarValue m = {v, row};
        smdBroadcastRec(t, 12, &m);
        smdVarBroadcastRec(v, 12, &m);
        return 1;
    }
    if (!smdGrowRows(t, row + 1)) return 0;
    if (t->rowCount < row + 1) t->rowCount = row + 1;
    if (text) {
        if (smdVarType(v) == smdNumeric) {
            double d = text[0] ? numFromText(text + 1, text[0] > 99 ? 99 : text[0]) : kMissing;
            smdVarSetValue(t, v, row, &d);
        } else {
            smdVarSetCellFromText(t, v, text, row);
        }
        t->modified |= 1;
    }
    SmdMsgVarValue m = {v, row};
    smdBroadcastRec(t, 20, &m);
    smdVarBroadcastRec(v, 20, &m);
    return 1;
}

int32_t smdVarPutRawNotify(SmdTable *t, SmdVar *v, int32_t row, void *raw) {
    smdVarPutRaw(t, v, row, raw);
    SmdMsgVarValue m = {v, row};
    smdBroadcastRec(t, 20, &m);
    smdVarBroadcastRec(v, 20, &m);
    return 1;
}

int32_t smdVarSetCells(SmdTable *t, SmdVar *v, int32_t first, int32_t count, const void *values, int32_t stride) {
    if (first < 0 || count < 0 || !smdGrowRows(t, first + count)) return 0;
    for (int32_t i = 0; i < count; i++) {
        if (values) smdVarSetValue(t, v, first + i, (const uint8_t *)values + (size_t)i * stride);
        else if (v->data) smdVarFillMissing(v, first + i, first + i + 1);
    }
    smdVarChanged(t, v, first, first + count);
    t->modified |= 1;
    return 1;
}

// Launch rows of a report followed to the table's current rows (rowmap.h).
//
// The map hears the table's row messages on list 1 (rows inserted,
// appended from values, deleted, put back, moved as a block) and, through
// an owner node, the in-place sort. Each launch row keeps its current row;
// a deleted one keeps the row it had and the serial of its deletion. A
// deletion record is known by its address only while it lives: once freed,
// a later record may sit at the same address, so each deletion heard gets a
// serial never given again, and the Undo that hands a record back restores
// the rows of the last deletion heard with it, and no others.
#include "table/rowmap.h"

#include "table/smdbase.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/rowstate.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"

struct SmdRowMap {
    SmdTable *table;
    SmdListenerBundle *messages;  // list 1: rows inserted, deleted, put back, moved
    SmdListenerBundle *owner;     // owner node: rows sorted in place
    int32_t rows;                 // launch rows
    int32_t *current;             // per launch row: its row now, -1 once deleted
    int32_t *goneFrom;            // per launch row: its row when deleted
    int32_t *goneBy;              // per launch row: the serial of its deletion, 0 none
    uint16_t *launchStates;       // per launch row: its state word when the map was made
    SmdRowMapDeletion *heard;     // deletions that Undo may still hand back
    int32_t heardCount, heardCapacity;
    int32_t serial;               // the last serial given
    int32_t same;                 // no launch row changed its number
    int32_t lost;                 // rows were reordered in a way not followed
    int32_t *inverse;             // current row -> launch row, built on demand
    int32_t inverseRows;          // rows of inverse; -1 when stale
    const void *report;           // whose leaves read their rows through the map
    SmdRowMap *nextLive;
};

struct SmdRowMapDeletion {
    const SmdRowRanges *record;
    int32_t serial;
};

// Every map alive, newest first, for a report's leaves to find theirs.
static SmdRowMap *gLive;

enum { kRowsChangedMessage = 44 };

template <typename T>
static T *messageRecord(void *data) {
    return data ? *static_cast<T **>(data) : nullptr;
}

static void changed(SmdRowMap *m) {
    m->same = 0;
    m->inverseRows = -1;
}

static void rowsInserted(SmdRowMap *m, int32_t count, int32_t at) {
    if (count <= 0) return;
    bool moved = false;
    for (int32_t i = 0; i < m->rows; i++)
        if (m->current[i] >= at) {
            m->current[i] += count;
            moved = true;
        }
    if (moved) changed(m);
    m->inverseRows = -1;
}

static int32_t heardIndex(const SmdRowMap *m, const SmdRowRanges *r) {
    for (int32_t k = 0; k < m->heardCount; k++)
        if (m->heard[k].record == r) return k;
    return -1;
}

static void forget(SmdRowMap *m, const SmdRowRanges *r) {
    int32_t k = heardIndex(m, r);
    if (k < 0) return;
    m->heard[k] = m->heard[--m->heardCount];
}

// The serial of a new deletion by the record; 0 when it cannot be kept, and
// then its rows can never come back through the map: it cannot follow.
static int32_t heardDeletion(SmdRowMap *m, const SmdRowRanges *r) {
    forget(m, r);
    if (m->heardCount == m->heardCapacity) {
        int32_t more = m->heardCapacity ? 2 * m->heardCapacity : 4;
        if (!MEMGrowAlert(&m->heard, m->heardCapacity, more, (int32_t)sizeof(SmdRowMapDeletion), TAG("rowMapHeard"))) return 0;
        m->heardCapacity = more;
    }
    m->heard[m->heardCount++] = {r, ++m->serial};
    return m->serial;
}

// Ranges are ascending and disjoint, in the numbering before the removal.
static void rowsDeleted(SmdRowMap *m, const SmdRowRanges *r) {
    int32_t serial = heardDeletion(m, r);
    if (!serial) m->lost = 1;
    for (int32_t i = 0; i < m->rows; i++) {
        int32_t c = m->current[i];
        if (c < 0) continue;
        int32_t before = 0;
        bool gone = false;
        for (int32_t k = 0; k < r->count; k++) {
            int32_t first = r->ranges[2 * k], n = r->ranges[2 * k + 1];
            if (c >= first + n) before += n;
            else if (c >= first) gone = true;
        }
        if (gone) {
            m->goneFrom[i] = c;
            m->goneBy[i] = serial;
            m->current[i] = -1;
        } else {
            m->current[i] = c - before;
        }
    }
    changed(m);
}

// Ranges are ascending, in the numbering after the restoration: each
// range's rows come back at its first row, pushing the later rows on.
static void rowsRestored(SmdRowMap *m, const SmdRowRanges *r) {
    int32_t k = heardIndex(m, r), serial = k >= 0 ? m->heard[k].serial : 0;
    forget(m, r);
    for (int32_t i = 0; i < m->rows; i++) {
        int32_t c = m->current[i];
        if (c < 0) continue;
        for (int32_t k = 0; k < r->count; k++)
            if (c >= r->ranges[2 * k]) c += r->ranges[2 * k + 1];
        m->current[i] = c;
    }
    for (int32_t i = 0; i < m->rows; i++)
        if (serial && m->current[i] < 0 && m->goneBy[i] == serial) {
            m->current[i] = m->goneFrom[i];
            m->goneBy[i] = 0;
        }
    changed(m);
}

// The record's ranges are where the rows were; they now stand together,
// in their order, from the target row on.
static void rowsMoved(SmdRowMap *m, const SmdRowRanges *r) {
    for (int32_t i = 0; i < m->rows; i++) {
        int32_t c = m->current[i];
        if (c < 0) continue;
        int32_t before = 0, place = -1;
        for (int32_t k = 0; k < r->count; k++) {
            int32_t first = r->ranges[2 * k], n = r->ranges[2 * k + 1];
            if (c >= first + n) before += n;
            else if (c >= first) place = before + (c - first);
        }
        if (place >= 0) {
            m->current[i] = r->target + place;
        } else {
            c -= before;
            m->current[i] = c >= r->target ? c + r->total : c;
        }
    }
    changed(m);
}

static int32_t rowMessage(intptr_t map, intptr_t, int32_t code, void *data) {
    SmdRowMap *m = reinterpret_cast<SmdRowMap *>(map);
    switch (code + 10) {
        case 17: {
            SmdMsgRows *r = messageRecord<SmdMsgRows>(data);
            if (r) rowsInserted(m, r->count, r->first);
            break;
        }
        case 22: {
            SmdPutRowRequest *r = messageRecord<SmdPutRowRequest>(data);
            if (r) rowsInserted(m, r->n, r->first);
            break;
        }
        case 18: {
            SmdRowRanges *r = messageRecord<SmdRowRanges>(data);
            if (r) rowsDeleted(m, r);
            else m->lost = 1;
            break;
        }
        case 19: {
            SmdRowRanges *r = messageRecord<SmdRowRanges>(data);
            if (r) rowsRestored(m, r);
            else m->lost = 1;
            break;
        }
        case 23: {
            SmdRowRanges *r = messageRecord<SmdRowRanges>(data);
            if (r) rowsMoved(m, r);
            else m->lost = 1;
            break;
        }
        default: break;
    }
    return 1;
}

// The owner node has priority 0, so it keeps the table open no longer than
// the report that frees the map. Asked to close, it lets go.
static int32_t ownerMessage(intptr_t map, intptr_t, int32_t code, void *) {
    SmdRowMap *m = reinterpret_cast<SmdRowMap *>(map);
    if (code == 4) {
        m->lost = 1;
        changed(m);
    }
    if (code == 3 && m->owner) {
        smdUnlinkListeners(m->table, m->owner);
        m->owner = nullptr;
    }
    return 1;
}

SmdRowMap *smdRowMapNew(SmdTable *t, int32_t rows) {
    if (!t) return nullptr;
    if (rows < 0) rows = smdGetRowCount(t);
    SmdRowMap *m = (SmdRowMap *)MEMNewClearAlert((int32_t)sizeof(SmdRowMap), TAG("rowMap"));
    if (!m) return nullptr;
    m->table = t;
    m->rows = rows;
    m->same = 1;
    m->inverseRows = -1;
    int32_t n = rows > 0 ? rows : 1;
    m->current = (int32_t *)MEMNewCountAlert(n, 4, TAG("rowMapCurrent"));
    m->goneFrom = m->current ? (int32_t *)MEMNewCountAlert(n, 4, TAG("rowMapGoneFrom")) : nullptr;
    m->goneBy = m->goneFrom ? (int32_t *)MEMNewClearAlert(n * 4, TAG("rowMapGoneBy")) : nullptr;
    m->launchStates = m->goneBy ? (uint16_t *)MEMNewClearAlert(n * 2, TAG("rowMapLaunchStates")) : nullptr;
    SmdListenerSpec spec = {};
    spec.entry[0] = {(intptr_t)m, 0, ownerMessage, 0};
    spec.entry[1] = {(intptr_t)m, 0, rowMessage, 10};
    if (m->launchStates) m->messages = smdAddListeners(t, &spec, 2);
    if (m->messages) m->owner = smdAddListeners(t, &spec, 1);
    if (!m->owner) {
        if (m->launchStates) alertNoMemory();
        smdRowMapFree(m);
        return nullptr;
    }
    const uint16_t *states = smdGetRowStates(t);
    int32_t have = smdGetRowCount(t);
    for (int32_t i = 0; i < rows; i++) {
        m->current[i] = i;
        m->goneFrom[i] = -1;
        m->launchStates[i] = states && i < have ? states[i] : rsExcluded;
    }
    m->nextLive = gLive;
    gLive = m;
    return m;
}

void smdRowMapFree(SmdRowMap *m) {
    if (!m) return;
    for (SmdRowMap **p = &gLive; *p; p = &(*p)->nextLive)
        if (*p == m) {
            *p = m->nextLive;
            break;
        }
    if (m->messages) smdUnlinkListeners(m->table, m->messages);
    if (m->owner) smdUnlinkListeners(m->table, m->owner);
    MEMFree(&m->current);
    MEMFree(&m->goneFrom);
    MEMFree(&m->goneBy);
    MEMFree(&m->launchStates);
    MEMFree(&m->heard);
    MEMFree(&m->inverse);
    MEMFree(&m);
}

void smdRowMapForgetRanges(const SmdRowRanges *r) {
    for (SmdRowMap *m = gLive; r && m; m = m->nextLive) forget(m, r);
}

void smdRowMapSetReport(SmdRowMap *m, const void *report) {
    if (m) m->report = report;
}

SmdRowMap *smdRowMapOfReport(const void *report) {
    if (!report) return nullptr;
    for (SmdRowMap *m = gLive; m; m = m->nextLive)
        if (m->report == report) return m;
    return nullptr;
}

int32_t smdRowMapRows(const SmdRowMap *m) { return m ? m->rows : 0; }
int32_t smdRowMapSame(const SmdRowMap *m) { return m && m->same && !m->lost; }
int32_t smdRowMapFollows(const SmdRowMap *m) { return m && !m->lost; }

int32_t smdRowMapCheck(const SmdRowMap *m) { return smdRowMapFollows(m) ? 1 : smdRowMapTellChanged(); }

int32_t smdRowMapTellChanged(void) {
    alertMessageIndex(kRowsChangedMessage);
    return 0;
}

int32_t smdRowMapAnyDeleted(const SmdRowMap *m) {
    if (!m) return 0;
    if (m->lost) return 1;
    for (int32_t i = 0; i < m->rows; i++)
        if (m->current[i] < 0) return 1;
    return 0;
}

int32_t smdRowMapCurrent(const SmdRowMap *m, int32_t launchRow) {
    if (!smdRowMapFollows(m) || launchRow < 0 || launchRow >= m->rows) return -1;
    int32_t c = m->current[launchRow];
    return c < smdGetRowCount(m->table) ? c : -1;
}

static bool buildInverse(SmdRowMap *m) {
    int32_t n = smdGetRowCount(m->table);
    if (m->inverseRows == n && m->inverse) return true;
    MEMFree(&m->inverse);
    m->inverse = (int32_t *)MEMNewCountAlert(n > 0 ? n : 1, 4, TAG("rowMapInverse"));
    if (!m->inverse) return false;
    for (int32_t r = 0; r < n; r++) m->inverse[r] = -1;
    for (int32_t i = 0; i < m->rows; i++) {
        int32_t c = m->current[i];
        if (c >= 0 && c < n) m->inverse[c] = i;
    }
    m->inverseRows = n;
    return true;
}

int32_t smdRowMapLaunch(SmdRowMap *m, int32_t row) {
    if (!smdRowMapFollows(m) || row < 0 || row >= smdGetRowCount(m->table)) return -1;
    if (m->same) return row < m->rows ? row : -1;
    if (!buildInverse(m)) return -1;
    return m->inverse[row];
}

uint16_t smdRowMapState(const SmdRowMap *m, int32_t launchRow) {
    int32_t c = smdRowMapCurrent(m, launchRow);
    uint16_t *states = m ? smdGetRowStates(m->table) : nullptr;
    if (c < 0) return rsExcluded | rsHidden;
    return states ? states[c] : 0;
}

const uint16_t *smdRowMapLaunchStates(const SmdRowMap *m) { return m ? m->launchStates : nullptr; }

uint16_t *smdRowMapLaunchStatesNow(SmdRowMap *m) {
    if (!smdRowMapFollows(m)) return nullptr;
    int32_t n = smdGetRowCount(m->table);
    uint16_t *out = (uint16_t *)MEMNewCountAlert(n > 0 ? n : 1, 2, TAG("rowMapStatesNow"));
    for (int32_t r = 0; out && r < n; r++) {
        int32_t i = smdRowMapLaunch(m, r);
        out[r] = i >= 0 ? m->launchStates[i] : rsExcluded;
    }
    return out;
}

int32_t smdRowMapUsedDeleted(const SmdRowMap *m) {
    if (!m) return 0;
    if (m->lost) return 1;
    for (int32_t i = 0; i < m->rows; i++)
        if (m->current[i] < 0 && !(m->launchStates[i] & rsExcluded)) return 1;
    return 0;
}

int32_t smdRowMapPutDoubles(SmdRowMap *m, SmdVar *column, const double *launchValues) {
    if (!smdRowMapFollows(m)) return 0;
    int32_t n = smdGetRowCount(m->table);
    double *out = MEMNewDoublesMissing(n > 0 ? n : 1, TAG("rowMapValues"));
    if (!out) return 0;
    for (int32_t r = 0; r < n; r++) {
        int32_t i = smdRowMapLaunch(m, r);
        if (i >= 0) out[r] = launchValues[i];
    }
    int32_t ok = smdVarSetCells(m->table, column, 0, n, out, 8);
    MEMFree(&out);
    return ok;
}

int32_t smdPutLaunchDoubles(SmdRowMap *m, SmdTable *t, SmdVar *column, const double *launchValues, int32_t rows) {
    if (m) return smdRowMapPutDoubles(m, column, launchValues);
    int32_t n = smdGetRowCount(t);
    double *out = MEMNewDoublesMissing(n > 0 ? n : 1, TAG("launchValues"));
    if (!out) return 0;
    for (int32_t r = 0; r < n && r < rows; r++) out[r] = launchValues[r];
    int32_t ok = smdVarSetCells(t, column, 0, n, out, 8);
    MEMFree(&out);
    return ok;
}

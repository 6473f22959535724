// The row map: launch rows followed through inserts, deletes, Undo and
// moves, and the save that writes each value on its own row.
#include "table/tests/tbltest.h"

#include "table/rowmap.h"
#include "shell/appstate.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <set>

namespace {
// Launch row -> current row for every launch row.
std::vector<int32_t> currents(const SmdRowMap *m) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < smdRowMapRows(m); i++) out.push_back(smdRowMapCurrent(m, i));
    return out;
}
// Current row -> launch row for every table row.
std::vector<int32_t> launches(SmdRowMap *m, SmdTable *t) {
    std::vector<int32_t> out;
    for (int32_t r = 0; r < smdGetRowCount(t); r++) out.push_back(smdRowMapLaunch(m, r));
    return out;
}
SmdRowRanges *deleteRows(SmdTable *t, int32_t first, int32_t last) {
    rowStateDeselectAll(t, rsSelected);
    rowStateSetRange(t, rsSelected, first, last);
    SmdRowRanges *r = smdCutSelectedRows(t);
    EXPECT_EQ(smdDeleteOrRestoreRows(t, r, -1), 1);
    return r;
}
using V = std::vector<int32_t>;
}  // namespace

TEST(RowMap, InsertAndAppendShiftLaunchRows) {
    SmdTable *t = tblNumeric({10, 11, 12, 13, 14});
    SmdRowMap *m = smdRowMapNew(t, -1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(smdRowMapSame(m), 1);
    smdAppendRows(t, 2);  // after every launch row: nothing moves
    EXPECT_EQ(smdRowMapSame(m), 1);
    EXPECT_EQ(launches(m, t), (V{0, 1, 2, 3, 4, -1, -1}));
    smdInsertRows(t, 2, 2);
    EXPECT_EQ(smdRowMapSame(m), 0);
    EXPECT_EQ(currents(m), (V{0, 1, 4, 5, 6}));
    EXPECT_EQ(launches(m, t), (V{0, 1, -1, -1, 2, 3, 4, -1, -1}));
    smdRowMapFree(m);
    smdDispose(t);
}

// Rows appended from values (serial capture) come in where the request
// says, like an insertion.
TEST(RowMap, RowsPutFromValuesAreNew) {
    SmdTable *t = tblNumeric({1, 2, 3});
    SmdVar *x = smdGetVar(t, 0);
    SmdRowMap *m = smdRowMapNew(t, -1);
    double v[2] = {7, 8};
    SmdPutRowRequest req = {1, 2, 1, {{x, 8, v}}};
    ASSERT_EQ(smdPutRowValues(t, &req), 1);
    EXPECT_EQ(currents(m), (V{0, 3, 4}));
    smdRowMapFree(m);
    smdDispose(t);
}

// Deleted rows map to none and read as excluded; Undo of that deletion puts
// them back at their rows, even after another change in between.
TEST(RowMap, DeleteThenUndoRestoresTheRows) {
    SmdTable *t = tblNumeric({0, 1, 2, 3, 4, 5, 6, 7});
    SmdRowMap *m = smdRowMapNew(t, -1);
    rowStateSetOne(t, 6, rsLabelled);
    SmdRowRanges *r = deleteRows(t, 1, 2);
    EXPECT_EQ(currents(m), (V{0, -1, -1, 1, 2, 3, 4, 5}));
    EXPECT_EQ(smdRowMapState(m, 1), rsExcluded | rsHidden);
    EXPECT_EQ(smdRowMapState(m, 6) & rsLabelled, rsLabelled);
    EXPECT_EQ(launches(m, t), (V{0, 3, 4, 5, 6, 7}));
    SmdRowRanges *r2 = deleteRows(t, 3, 3);  // launch row 5
    EXPECT_EQ(currents(m), (V{0, -1, -1, 1, 2, -1, 3, 4}));
    ASSERT_EQ(smdDeleteOrRestoreRows(t, r2, 0), 1);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, r, 0), 1);
    EXPECT_EQ(currents(m), (V{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(launches(m, t), (V{0, 1, 2, 3, 4, 5, 6, 7}));
    smdRowRangesFree(r);
    smdRowRangesFree(r2);
    smdRowMapFree(m);
    smdDispose(t);
}

// Two ranges deleted at once, one of them at the top.
TEST(RowMap, DeleteSeveralRanges) {
    SmdTable *t = tblNumeric({0, 1, 2, 3, 4, 5, 6});
    SmdRowMap *m = smdRowMapNew(t, -1);
    rowStateSetRange(t, rsSelected, 0, 1);
    rowStateSetRange(t, rsSelected, 4, 4);
    SmdRowRanges *r = smdCutSelectedRows(t);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, r, -1), 1);
    EXPECT_EQ(currents(m), (V{-1, -1, 0, 1, -1, 2, 3}));
    ASSERT_EQ(smdDeleteOrRestoreRows(t, r, 0), 1);
    EXPECT_EQ(currents(m), (V{0, 1, 2, 3, 4, 5, 6}));
    smdRowRangesFree(r);
    smdRowMapFree(m);
    smdDispose(t);
}

TEST(RowMap, MovedRowsAreFollowed) {
    SmdTable *t = tblNumeric({0, 1, 2, 3, 4, 5});
    SmdVar *x = smdGetVar(t, 0);
    SmdRowMap *m = smdRowMapNew(t, -1);
    rowStateSetRange(t, rsSelected, 0, 1);
    ASSERT_EQ(smdMoveSelectedRows(t, 4), 1);  // rows 0 and 1 land at 2 and 3
    for (int32_t i = 0; i < 6; i++) EXPECT_EQ(tblGet(t, x, smdRowMapCurrent(m, i)), i) << i;
    rowStateDeselectAll(t, rsSelected);
    rowStateSetOne(t, 5, rsSelected);
    ASSERT_EQ(smdMoveSelectedRows(t, 0), 1);
    for (int32_t i = 0; i < 6; i++) EXPECT_EQ(tblGet(t, x, smdRowMapCurrent(m, i)), i) << i;
    smdRowMapFree(m);
    smdDispose(t);
}

// A save writes each launch value on its own row and missing on rows that
// were not there at launch.
TEST(RowMap, PutDoublesFollowsTheRows) {
    SmdTable *t = tblNumeric({0, 1, 2, 3, 4});
    SmdRowMap *m = smdRowMapNew(t, -1);
    SmdRowRanges *r = deleteRows(t, 0, 1);
    smdInsertRows(t, 1, 1);
    smdAppendRows(t, 1);
    SmdVar *saved = tblAddColumn(t, "saved", smdNumeric);
    const double launch[5] = {100, 101, 102, 103, 104};
    ASSERT_EQ(smdRowMapPutDoubles(m, saved, launch), 1);
    ASSERT_EQ(smdGetRowCount(t), 5);
    EXPECT_EQ(tblGet(t, saved, 0), 102);
    EXPECT_TRUE(smdIsMissing(t, saved, 1));
    EXPECT_EQ(tblGet(t, saved, 2), 103);
    EXPECT_EQ(tblGet(t, saved, 3), 104);
    EXPECT_TRUE(smdIsMissing(t, saved, 4));
    smdRowRangesFree(r);
    smdRowMapFree(m);
    smdDispose(t);
}

// Rows sorted in place are not followed: the map says so once per check,
// maps nothing and writes nothing.
TEST(RowMap, SortedRowsAreNotFollowed) {
    SmdTable *t = tblNumeric({3, 1, 2});
    SmdRowMap *m = smdRowMapNew(t, -1);
    smdBroadcast(t, 4, nullptr);
    EXPECT_EQ(smdRowMapFollows(m), 0);
    EXPECT_EQ(smdRowMapCurrent(m, 0), -1);
    EXPECT_EQ(smdRowMapLaunch(m, 0), -1);
    std::string alert;
    EXPECT_TRUE(tblAnswerAlert(1, [&] { EXPECT_EQ(smdRowMapCheck(m), 0); }, &alert));
    EXPECT_NE(alert.find("rows changed"), std::string::npos) << alert;
    SmdVar *saved = tblAddColumn(t, "saved", smdNumeric);
    const double launch[3] = {9, 9, 9};
    EXPECT_EQ(smdRowMapPutDoubles(m, saved, launch), 0);
    EXPECT_TRUE(smdIsMissing(t, saved, 0));
    smdRowMapFree(m);
    smdDispose(t);
}

// The map's owner node keeps nothing alive: a close request reaches the
// report's owner, and once the report has freed its map and gone, the
// table goes with its window.
TEST(RowMap, CloseRequestPassesToTheReport) {
    SmdTable *t = tblNumeric({1, 2});
    struct Report {
        SmdTable *t;
        SmdListenerBundle *b;
        SmdRowMap *map;
        int32_t closed;
    } report = {t, nullptr, nullptr, 0};
    auto close = [](intptr_t, intptr_t arg, int32_t code, void *) -> int32_t {
        Report *r = (Report *)arg;
        if (code == 3 && r->b) {
            r->closed++;
            smdRowMapFree(r->map);
            r->map = nullptr;
            SmdListenerBundle *b = r->b;
            r->b = nullptr;
            smdRemoveListeners(r->t, b);
        }
        return 1;
    };
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, (intptr_t)&report, close, 2};
    report.b = smdAddListeners(t, &spec, 1);
    report.map = smdRowMapNew(t, -1);
    EXPECT_EQ(smdCloseRequest(t, -1), 1);
    EXPECT_EQ(report.closed, 1);
    EXPECT_FALSE(appIsOpenTable(t));  // the last owner went: disposed
}

namespace {
// Gives the block of `into` the deletion `from` holds and back: what a
// record freed and a later one made at its address look like to a listener.
void swapRecords(SmdRowRanges *into, SmdRowRanges *from) {
    size_t size = offsetof(SmdRowRanges, copies) + sizeof(Handle) * (size_t)into->slots;
    std::vector<uint8_t> keep(size);
    memcpy(keep.data(), into, size);
    memcpy(into, from, size);
    memcpy(from, keep.data(), size);
}
}  // namespace

// A record handed back by Undo puts back the rows of its own deletion only,
// even when an earlier deletion's record stood at the same address: those
// rows stay deleted, and no value lands on a row it was not made for.
TEST(RowMap, UndoAtAReusedAddressPutsBackOnlyItsOwnRows) {
    SmdTable *t = tblNumeric({0, 1, 2, 3, 4, 5, 6, 7});
    SmdVar *x = smdGetVar(t, 0);
    SmdRowMap *m = smdRowMapNew(t, -1);
    SmdRowRanges *first = deleteRows(t, 1, 2);  // launch rows 1 and 2, for good
    SmdRowRanges *later = smdCutSelectedRows(t);
    EXPECT_EQ(later, nullptr);
    rowStateSetOne(t, 3, rsSelected);  // launch row 5
    later = smdCutSelectedRows(t);
    ASSERT_NE(later, nullptr);
    swapRecords(first, later);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, first, -1), 1);
    EXPECT_EQ(currents(m), (V{0, -1, -1, 1, 2, -1, 3, 4}));
    ASSERT_EQ(smdDeleteOrRestoreRows(t, first, 0), 1);
    EXPECT_EQ(currents(m), (V{0, -1, -1, 1, 2, 3, 4, 5}));
    for (int32_t i : {0, 3, 4, 5, 6, 7}) EXPECT_EQ(tblGet(t, x, smdRowMapCurrent(m, i)), i) << i;
    EXPECT_EQ(launches(m, t), (V{0, 3, 4, 5, 6, 7}));
    // Redo deletes with the same record again, and Undo puts it back again.
    ASSERT_EQ(smdDeleteOrRestoreRows(t, first, -1), 1);
    ASSERT_EQ(smdDeleteOrRestoreRows(t, first, 0), 1);
    EXPECT_EQ(currents(m), (V{0, -1, -1, 1, 2, 3, 4, 5}));
    smdRowRangesFree(first);
    smdRowRangesFree(later);
    smdRowMapFree(m);
    smdDispose(t);
}

// The route through the table's own records: a deletion whose Undo
// slot was cleared (its record freed), rows added and deleted, Undo, again.
// Whatever address the allocator gives the later records, each launch row
// maps to the row that holds its own value, or to none.
TEST(RowMap, UndoAfterSeveralDeletionsKeepsEachRowItsOwn) {
    std::vector<double> ids;
    for (int32_t i = 0; i < 60; i++) ids.push_back(i);
    for (int route = 0; route < 2; route++) {
        SmdTable *t = tblNumeric(ids);
        SmdVar *x = smdGetVar(t, 0);
        SmdRowMap *m = smdRowMapNew(t, -1);
        std::vector<int32_t> gone;
        if (route == 0) {
            smdRowRangesFree(deleteRows(t, 29, 30));  // ids 29 and 30; the slot cleared by Add Rows
            gone = {29, 30};
            smdInsertRows(t, 2, 0);
            SmdRowRanges *r = deleteRows(t, 0, 1);  // the two new rows
            ASSERT_EQ(smdDeleteOrRestoreRows(t, r, 0), 1);
            smdRowRangesFree(r);
        } else {
            smdRowRangesFree(deleteRows(t, 0, 1));
            gone = {0, 1};
            SmdRowRanges *r = deleteRows(t, 0, 1);
            ASSERT_EQ(smdDeleteOrRestoreRows(t, r, 0), 1);
            smdRowRangesFree(r);
        }
        SmdRowRanges *r = deleteRows(t, 9, 10);
        ASSERT_EQ(smdDeleteOrRestoreRows(t, r, 0), 1);
        smdRowRangesFree(r);
        for (int32_t i = 0; i < 60; i++) {
            bool deleted = std::find(gone.begin(), gone.end(), i) != gone.end();
            int32_t c = smdRowMapCurrent(m, i);
            if (deleted) EXPECT_EQ(c, -1) << "route " << route << ", id " << i;
            else EXPECT_EQ(c >= 0 ? tblGet(t, x, c) : -1, i) << "route " << route << ", id " << i;
        }
        smdRowMapFree(m);
        smdDispose(t);
    }
}

// Random sequences of deletions (runs and scattered rows), insertions,
// appends, moves, Undo and Redo of the last deletion, against a model of
// which launch row each table row holds. Each change but Undo frees the
// record the Undo slot held, as the table window does; a deletion half the time takes
// its block, as an allocator that gives a freed address again does, so
// that both builds meet the reuse. QOB_ROWMAP_SEED runs one seed alone.
namespace {
struct Model {
    std::vector<int32_t> ids;  // per table row: its launch row, -1 for a row added since
};

std::vector<int32_t> pickRows(std::mt19937 &rng, int32_t n, bool run) {
    std::vector<int32_t> rows;
    if (n == 0) return rows;
    if (run) {
        int32_t k = 1 + (int32_t)(rng() % 3), at = (int32_t)(rng() % (uint32_t)n);
        for (int32_t r = at; r < at + k && r < n; r++) rows.push_back(r);
        return rows;
    }
    std::set<int32_t> s;
    for (int32_t i = 0, k = 1 + (int32_t)(rng() % 4); i < k; i++) s.insert((int32_t)(rng() % (uint32_t)n));
    return std::vector<int32_t>(s.begin(), s.end());
}

void selectOnly(SmdTable *t, const std::vector<int32_t> &rows) {
    rowStateDeselectAll(t, rsSelected);
    for (int32_t r : rows) rowStateSetOne(t, r, rsSelected);
}

// Inserts the ids a record holds where the table puts its rows back.
void modelRestore(Model *m, const SmdRowRanges *r, const std::vector<int32_t> &gone) {
    size_t done = 0;
    for (int32_t k = 0; k < r->count; k++) {
        int32_t first = r->ranges[2 * k], n = r->ranges[2 * k + 1];
        if (first > (int32_t)m->ids.size()) first = (int32_t)m->ids.size();
        m->ids.insert(m->ids.begin() + first, gone.begin() + (long)done, gone.begin() + (long)done + n);
        done += (size_t)n;
    }
}

std::string checkMap(SmdRowMap *map, SmdTable *t, SmdVar *x, const Model &m, int32_t launchRows) {
    if (smdGetRowCount(t) != (int32_t)m.ids.size()) return "the table has " + std::to_string(smdGetRowCount(t)) + " rows";
    std::vector<int32_t> where((size_t)launchRows, -1);
    for (size_t r = 0; r < m.ids.size(); r++) {
        if (m.ids[r] >= 0) where[(size_t)m.ids[r]] = (int32_t)r;
        if (smdRowMapLaunch(map, (int32_t)r) != m.ids[r])
            return "table row " + std::to_string(r) + " maps to launch row " + std::to_string(smdRowMapLaunch(map, (int32_t)r)) +
                   ", not " + std::to_string(m.ids[r]);
    }
    for (int32_t i = 0; i < launchRows; i++) {
        int32_t c = smdRowMapCurrent(map, i);
        if (c != where[(size_t)i]) return "launch row " + std::to_string(i) + " maps to row " + std::to_string(c) + ", not " + std::to_string(where[(size_t)i]);
        if (c >= 0 && tblGet(t, x, c) != i) return "launch row " + std::to_string(i) + " maps to a row holding " + std::to_string(tblGet(t, x, c));
    }
    return "";
}
}  // namespace

TEST(RowMap, RandomSequencesKeepEachRowItsOwn) {
    std::vector<uint32_t> seeds;
    if (const char *s = std::getenv("QOB_ROWMAP_SEED")) seeds.push_back((uint32_t)std::strtoul(s, nullptr, 10));
    else
        for (uint32_t s = 1; s <= 300; s++) seeds.push_back(s);
    for (uint32_t seed : seeds) {
        std::mt19937 rng(seed);
        const int32_t launchRows = 20 + (int32_t)(rng() % 20);
        std::vector<double> values;
        for (int32_t i = 0; i < launchRows; i++) values.push_back(i);
        SmdTable *t = tblNumeric(values);
        SmdVar *x = smdGetVar(t, 0);
        SmdRowMap *map = smdRowMapNew(t, -1);
        Model m;
        for (int32_t i = 0; i < launchRows; i++) m.ids.push_back(i);
        SmdRowRanges *slot = nullptr;  // the Undo slot's deletion
        bool slotDeleted = false;      // Undo puts its rows back (else Redo deletes them again)
        std::vector<int32_t> slotIds;
        std::string log, fault;
        for (int step = 0; step < 25 && fault.empty(); step++) {
            int32_t n = smdGetRowCount(t);
            switch (rng() % 6) {
                case 0:
                case 1: {
                    std::vector<int32_t> rows = pickRows(rng, n, rng() % 2);
                    if (rows.empty()) break;
                    selectOnly(t, rows);
                    SmdRowRanges *r = smdCutSelectedRows(t);
                    if (slot && rng() % 2) {
                        swapRecords(slot, r);  // the new deletion in the freed one's block
                        std::swap(slot, r);
                    }
                    smdRowRangesFree(r == slot ? nullptr : slot);
                    if (r != slot) slot = r;
                    slotIds.clear();
                    for (size_t k = rows.size(); k-- > 0;) {
                        slotIds.insert(slotIds.begin(), m.ids[(size_t)rows[k]]);
                        m.ids.erase(m.ids.begin() + rows[k]);
                    }
                    EXPECT_EQ(smdDeleteOrRestoreRows(t, slot, -1), 1);
                    slotDeleted = true;
                    log += " delete " + std::to_string(rows.size()) + " from " + std::to_string(rows[0]) + ";";
                    break;
                }
                case 2: {
                    int32_t k = 1 + (int32_t)(rng() % 2), at = (int32_t)(rng() % (uint32_t)(n + 1));
                    smdInsertRows(t, k, at);
                    m.ids.insert(m.ids.begin() + at, (size_t)k, -1);
                    smdRowRangesFree(slot);  // Add Rows clears the Undo slot
                    slot = nullptr;
                    log += " insert " + std::to_string(k) + " at " + std::to_string(at) + ";";
                    break;
                }
                case 3: {
                    smdAppendRows(t, 1);
                    m.ids.push_back(-1);
                    smdRowRangesFree(slot);
                    slot = nullptr;
                    log += " append;";
                    break;
                }
                case 4: {
                    std::vector<int32_t> rows = pickRows(rng, n, false);
                    if (rows.empty()) break;
                    int32_t to = (int32_t)(rng() % (uint32_t)(n + 1));
                    selectOnly(t, rows);
                    ASSERT_EQ(smdMoveSelectedRows(t, to), 1);
                    // The model: the rows taken out, then put back together
                    // at the target reduced by those that stood before it.
                    std::vector<int32_t> moved;
                    int32_t target = to;
                    for (size_t k = rows.size(); k-- > 0;) {
                        moved.insert(moved.begin(), m.ids[(size_t)rows[k]]);
                        m.ids.erase(m.ids.begin() + rows[k]);
                        if (rows[k] < to) target--;
                    }
                    m.ids.insert(m.ids.begin() + target, moved.begin(), moved.end());
                    smdRowRangesFree(slot);  // Move Rows clears the Undo slot
                    slot = nullptr;
                    log += " move " + std::to_string(rows.size()) + " to " + std::to_string(to) + ";";
                    break;
                }
                default: {
                    if (!slot) break;
                    if (slotDeleted) {
                        ASSERT_EQ(smdDeleteOrRestoreRows(t, slot, 0), 1);
                        modelRestore(&m, slot, slotIds);
                        log += " undo;";
                    } else {
                        // Redo deletes the record's rows again, where they were put back.
                        std::vector<int32_t> rows;
                        for (int32_t k = 0; k < slot->count; k++)
                            for (int32_t j = 0; j < slot->ranges[2 * k + 1]; j++) rows.push_back(slot->ranges[2 * k] + j);
                        if (rows.back() >= (int32_t)m.ids.size()) break;
                        for (size_t k = rows.size(); k-- > 0;) m.ids.erase(m.ids.begin() + rows[k]);
                        ASSERT_EQ(smdDeleteOrRestoreRows(t, slot, -1), 1);
                        log += " redo;";
                    }
                    slotDeleted = !slotDeleted;
                    break;
                }
            }
            fault = checkMap(map, t, x, m, launchRows);
        }
        EXPECT_EQ(fault, "") << "seed " << seed << " (QOB_ROWMAP_SEED=" << seed << " runs it alone):" << log;
        smdRowRangesFree(slot);
        smdRowMapFree(map);
        smdDispose(t);
        if (!fault.empty()) break;
    }
}

// The launch states stay as they were when the map was made, whatever the
// table does since; put on the rows now, a row added since reads excluded.
// A deletion counts as taking a used row only for rows not excluded then.
TEST(RowMap, LaunchStatesStayAsMade) {
    SmdTable *t = tblNumeric({0, 1, 2, 3, 4, 5});
    rowStateSetOne(t, 1, rsExcluded);
    rowStateSetOne(t, 4, rsLabelled);
    SmdRowMap *m = smdRowMapNew(t, -1);
    const uint16_t launch[6] = {0, rsExcluded, 0, 0, rsLabelled, 0};
    EXPECT_TRUE(std::equal(launch, launch + 6, smdRowMapLaunchStates(m)));
    rowStateSetOne(t, 0, rsExcluded);
    SmdRowRanges *r = deleteRows(t, 1, 1);  // excluded at launch
    EXPECT_EQ(smdRowMapUsedDeleted(m), 0);
    smdInsertRows(t, 1, 1);
    EXPECT_TRUE(std::equal(launch, launch + 6, smdRowMapLaunchStates(m)));
    uint16_t *now = smdRowMapLaunchStatesNow(m);
    ASSERT_NE(now, nullptr);
    const uint16_t want[6] = {0, rsExcluded, 0, 0, rsLabelled, 0};  // rows 0, new, 2, 3, 4, 5
    EXPECT_TRUE(std::equal(want, want + 6, now));
    MEMFree(&now);
    SmdRowRanges *r2 = deleteRows(t, 2, 2);  // launch row 2, used
    EXPECT_EQ(smdRowMapUsedDeleted(m), 1);
    smdRowMapFree(m);
    smdRowRangesFree(r);
    smdRowRangesFree(r2);
    smdDispose(t);
}

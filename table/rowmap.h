// Launch rows of a report, followed to the table's current rows.
//
// A report computed once keeps arrays indexed by the rows its table had at
// launch. When rows are later inserted, appended, deleted, put back by Undo
// or moved, those indexes no longer name the same table rows. A row map,
// made at launch, listens to the table's row messages and keeps, for each
// launch row, the row it is now (or that it was deleted). Saves, added fits
// and row-state reads go through it, so a value only ever lands on the row
// it was computed for, rows added since launch get missing, and a deleted
// row takes no part in what the report does afterwards.
//
// A report's plot leaves find its map by the report (smdRowMapSetReport),
// so every marker of a launch row shows and selects that row as it is now.
//
// Rows sorted in place are not followed: the map then answers that it
// cannot follow (smdRowMapFollows 0), and a report that needs it tells the
// user once with smdRowMapCheck and does nothing.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdVar;
struct SmdRowMap;
struct SmdRowMapDeletion;
struct SmdRowRanges;

// Attaches a map of the table's first `rows` rows (rows below 0: the
// table's row count now). None on failure, after the memory alert.
SmdRowMap *smdRowMapNew(SmdTable *t, int32_t rows);
// Detaches from the table and frees; none is ignored. Call it from the
// report's close procedure, before the report lets go of its table.
void smdRowMapFree(SmdRowMap *m);

// A deletion record is being freed: its rows are gone for good, and a
// record made later at its address is another deletion.
void smdRowMapForgetRanges(const SmdRowRanges *r);

// Names the report (its DocRecord) whose launch rows the map follows, for
// its plot leaves to find; none takes the name away. Freeing does too.
void smdRowMapSetReport(SmdRowMap *m, const void *report);
// The map of a report, or none: its rows are the table's rows.
SmdRowMap *smdRowMapOfReport(const void *report);

// The launch row count.
int32_t smdRowMapRows(const SmdRowMap *m);
// 1 when every launch row is still the table row of its number: no row
// was inserted, deleted or moved before it since launch.
int32_t smdRowMapSame(const SmdRowMap *m);
// 1 unless rows changed in a way the map could not follow.
int32_t smdRowMapFollows(const SmdRowMap *m);
// smdRowMapFollows, but a 0 also shows "the rows changed" message; for an
// option or save to call once before it writes.
int32_t smdRowMapCheck(const SmdRowMap *m);
// Shows that message alone, for a report that cannot follow a change the
// map did follow (it needs a deleted row's cells); 0.
int32_t smdRowMapTellChanged(void);
// 1 when a launch row was deleted since launch (and not put back).
int32_t smdRowMapAnyDeleted(const SmdRowMap *m);

// The current table row of a launch row; -1 when the row was deleted, is
// outside the launch rows, or the map cannot follow.
int32_t smdRowMapCurrent(const SmdRowMap *m, int32_t launchRow);
// The launch row of a current table row; -1 for a row added since launch
// (or when the map cannot follow).
int32_t smdRowMapLaunch(SmdRowMap *m, int32_t row);
// The current row-state word of a launch row; a deleted row reads as
// excluded and hidden, so it takes no part in fits or plots.
uint16_t smdRowMapState(const SmdRowMap *m, int32_t launchRow);
// The row-state words of the launch rows as they were when the map was
// made: a report that keeps its launch figures computes what is chosen
// later from these, so every figure it shows comes from the same rows.
// None for none.
const uint16_t *smdRowMapLaunchStates(const SmdRowMap *m);
// The launch states put on the table's rows now, one word per current
// row: a row added since launch reads excluded. 0 when the map cannot
// follow or memory ran out (after its alert), else a block for the
// caller to free.
uint16_t *smdRowMapLaunchStatesNow(SmdRowMap *m);
// 1 when a launch row that took part at launch (not excluded then) was
// deleted since, or the map cannot follow: its cells of a column the
// report did not keep are gone.
int32_t smdRowMapUsedDeleted(const SmdRowMap *m);

// Writes launch-row values into a numeric column: each current row gets
// the value of its launch row, rows added since launch get missing, and
// the change is announced (smdVarChanged). 0 when the map cannot follow
// (nothing written) or the column cannot grow.
int32_t smdRowMapPutDoubles(SmdRowMap *m, SmdVar *column, const double *launchValues);
// As smdRowMapPutDoubles, and for a report without a map (its launch rows are
// the table's first rows): the rows past its rows get missing.
int32_t smdPutLaunchDoubles(SmdRowMap *m, SmdTable *t, SmdVar *column, const double *launchValues, int32_t rows);

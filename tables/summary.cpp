// The summary table: one row per group of a source table's rows, with a
// count and chosen statistics per group (and per subgroup level), linked to
// its source so that row states flow both ways until the link ends.
#include <cmath>
#include <cstring>

#include "tables/services.h"
#include "foundation/alerts.h"
#include "foundation/numhelp.h"
#include "kit/sound.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/smdretype.h"
#include "table/smdsubview.h"

// Groups the rows of a source table, builds a table with one row for each group, and fills in
// statistics columns. summNewTable has groupRows number the groups and list their rows, creates
// the key and count columns and registers the listeners; summBuild is run on the result to add the
// statistics. The shared state is SummaryInfo, reached through infoOf, which the listeners use to
// carry row states between the two tables. endLink removes the listeners and frees that state, and
// leaves the summary's cells as they are.
static const double kSentinel = 1.7976931348623155e308;
// A sum of weights this small counts as zero in statValue, which then gives missing instead of
// dividing by it.
static const double kTiny = 1.110223024625157e-16;  // 2^-53

// How a summary shown in a window ends its link: the window's own way,
// installed by the Tables menu, which shows summaries.
static void (*gEndLink)(SmdTable *summary);
void summSetEndLinkProc(void (*proc)(SmdTable *summary)) { gEndLink = proc; }

// Gives null once summUnlink has cleared the flag, so the accessors below answer null, 0 or false
// for a table whose link has ended. A summary made without group columns has no info either.
static SummaryInfo *infoOf(SmdTable *t) {
    return t && (smdGetFlags(t) & smdFlagSummary) ? (SummaryInfo *)smdGetByInfo(t) : nullptr;
}

bool summIsSummaryTable(SmdTable *t) { return infoOf(t) != nullptr; }
// The array has two halves: with n group columns, the source's columns are at 0 to n - 1 and the
// summary's copies of them at n to 2n - 1. A caller that reads groupColCount entries sees the
// source's columns.
SmdVar **summGroupCols(SmdTable *s) { return infoOf(s) ? infoOf(s)->groupCols : nullptr; }
int32_t summGroupColCount(SmdTable *s) { return infoOf(s) ? infoOf(s)->groupColCount : 0; }
int32_t *summGroupStarts(SmdTable *t) { return infoOf(t) ? infoOf(t)->offsets : nullptr; }
int32_t *summGroupRowLists(SmdTable *t) { return infoOf(t) ? infoOf(t)->rowLists : nullptr; }
int32_t summSyncFlags(SummaryInfo *i) { return i->syncFlags; }
void summSetSyncFlags(SummaryInfo *i, int32_t f) { i->syncFlags = f; }
void *summInfoWindow(SmdTable *s) { return infoOf(s) ? infoOf(s)->window : nullptr; }
void summSetInfoWindow(SmdTable *s, void *w) {
    if (infoOf(s)) infoOf(s)->window = w;
}

// Looks in the second half, so v has to be the summary's own column; the source column it was
// copied from gives false.
bool summIsGroupCol(SmdTable *t, SmdVar *v) {
    SummaryInfo *si = infoOf(t);
    for (int32_t i = 0; si && i < si->groupColCount; i++)
        if (si->groupCols[si->groupColCount + i] == v) return true;
    return false;
}

SmdVar *summSummaryColFor(SmdTable *s, SmdVar *src) {
    SummaryInfo *si = infoOf(s);
    for (int32_t i = 0; si && i < si->groupColCount; i++)
        if (si->groupCols[i] == src) return si->groupCols[si->groupColCount + i];
    return nullptr;
}

void summSpecFree(SummSpec *s) {
    MEMFree(&s->work);
    MEMFree(&s->groupCols);
    MEMFree(&s->subgroupCols);
    MEMFree(&s->statCols);
    MEMFree(&s->statCodes);
}

// ---- grouping

// Lays out the groups from each row's group in ranks: offsets, and each
// group's count and rows in ascending order, after the ranks.
static bool layOutGroups(SummaryInfo *si, int32_t n, int32_t groups) {
    si->offsets = (int32_t *)MEMNewClearAlert((groups > 0 ? groups : 1) * 4, TAG("groupStarts"));
    if (!si->offsets) return false;
    si->rowLists = si->ranks + n;
    // The offsets block serves first as the table of group sizes. Each size is read into c before
    // its entry is replaced by the offset.
    int32_t *size = si->offsets;
    for (int32_t r = 0; r < n; r++) size[si->ranks[r]]++;
    for (int32_t g = 0, pos = 0; g < groups; g++) {
        int32_t c = size[g];
        si->offsets[g] = pos;
        si->rowLists[pos] = 0;  // the group's cursor until its rows are in
        // The extra place holds the count at the head of the list. Ranks 1, 0, 1 give offsets 0
        // and 2 and the lists 1, 1, 2, 0, 2: one row, which is 1, then two rows, which are 0 and
        // 2.
        pos += c + 1;
    }
    int32_t *list = si->rowLists;
    for (int32_t r = 0; r < n; r++) {
        int32_t at = si->offsets[si->ranks[r]];
        // Raising the count gives the place for the next row, and taking the rows in order keeps
        // each list ascending.
        list[at + ++list[at]] = r;
    }
    return true;
}

// One block holds each row's group and then the groups' row lists, so that
// the rows are touched as one large block. Groups by hashing, put in order
// by sorting one row of each; the sort of every row when hashing does not
// serve.
static int32_t groupRows(SmdTable *src, SummaryInfo *si, const int16_t *order) {
    // Returns the number of groups, or -1 on failure. What si holds by then stays allocated, for
    // the caller to free with summUnlink.
    int32_t n = smdGetRowCount(src), k = si->groupColCount;
    MEMFree(&si->ranks);
    MEMFree(&si->offsets);
    si->rowLists = nullptr;
    // The ranks take n places, the rows in the lists another n, and each list has one count. The
    // hash limit stands in for the number of groups, which is not known yet.
    int64_t room = 2 * (int64_t)n + scdatHashGroupLimit(n) + 1;
    if (room * 4 > INT32_MAX) {
        alertNoMemory();
        return -1;
    }
    si->ranks = (int32_t *)MEMNewAlert((int32_t)room * 4, TAG("ranksNGroup"));
    if (!si->ranks) return -1;
    int32_t groups = scdatHashGroups(src, si->groupCols, k, si->ranks);
    // Only -1 is a failure here; any other negative result leads to the sort of all rows below.
    if (groups == -1) return -1;
    if (groups >= 0) {
        int32_t *firsts = (int32_t *)MEMNewAlert((groups > 0 ? groups : 1) * 4, TAG("groupFirsts"));
        if (!firsts) return -1;
        // One walk is enough if the ids are numbered by first appearance: ranks 0, 0, 1, 0, 2 give
        // firsts 0, 2, 4.
        for (int32_t r = 0, seen = 0; r < n && seen < groups; r++)
            if (si->ranks[r] == seen) firsts[seen++] = r;
        ScdatSortEntry *e = groups > 0 ? scdatSortRows(src, nullptr, firsts, groups, k, si->groupCols, order) : nullptr;
        if (groups > 0 && !e) {
            MEMFree(&firsts);
            return -1;
        }
        // firsts becomes each id's place in the order.
        for (int32_t g = 0; g < groups; g++) firsts[si->ranks[e[g].row]] = g;
        MEMFree(&e);
        // Turns ids into sorted places. If the rows 4, 0, 2 were the sorted order, id 2 has place
        // 0, id 0 place 1 and id 1 place 2, so ranks 0, 0, 1, 0, 2 become 1, 1, 2, 1, 0.
        for (int32_t r = 0; r < n; r++) si->ranks[r] = firsts[si->ranks[r]];
        MEMFree(&firsts);
    } else {
        ScdatSortEntry *e = scdatSortIndex(src, si->groupCols, order, k, nullptr);
        if (!e) return -1;
        groups = scdatSortGroupCount(e, n);
        // The full sort may find more groups than the hash limit left room for, so the block is
        // made again at the size now known. No ranks have been written by this path yet, so
        // nothing has to be copied.
        if (groups + 1 > room - 2 * (int64_t)n) {
            MEMFree(&si->ranks);
            if (!(si->ranks = (int32_t *)MEMNewAlert((2 * n + groups + 1) * 4, TAG("ranksNGroup")))) {
                MEMFree(&e);
                return -1;
            }
        }
        // The first entry of a run carries the run's length: a count of 3 at entry 0 puts three
        // rows in group 0 and moves on to entry 3. A count of 0 is taken as 1, which keeps the
        // walk moving.
        for (int32_t i = 0, g = 0; i < n; g++) {
            int32_t c = e[i].count > 0 ? e[i].count : 1;
            for (int32_t j = 0; j < c; j++) si->ranks[e[i + j].row] = g;
            i += c;
        }
        MEMFree(&e);
    }
    if (!layOutGroups(si, n, groups)) return -1;
    si->groupCount = groups;
    return groups;
}

// A group row has one of the four state bits only when all the group's rows have it, so two
// selected rows out of three leave it unselected. The marker and the colour survive only when all
// rows agree, and the remaining bits are those of the first row. Without a link, or for an empty
// group, the result is 0.
uint16_t summGroupRowState(SmdTable *summary, int32_t group) {
    SummaryInfo *si = infoOf(summary);
    SmdTable *src = smdGetSource(summary);
    if (!si || !src || group < 0 || group >= si->groupCount) return 0;
    const int32_t *list = si->rowLists + si->offsets[group];
    int32_t size = list[0];
    const uint16_t *st = smdGetRowStates(src);
    if (size <= 0 || !st) return 0;
    uint16_t first = st[list[1]], word = first;
    SmdTable *view = si->byGroups && group < si->groupCount ? si->byGroups[group].view : nullptr;
    const uint16_t bits[4] = {rsSelected, rsExcluded, rsHidden, rsLabelled};
    // A subview already counts its rows by state, so comparing each count with the group's size
    // replaces the walk over the rows and gives the same four bits.
    if (view) {
        int32_t counts[4] = {smdGetSelCount(view), smdGetExcludedCount(view), smdGetHiddenCount(view),
                             smdGetLabelledCount(view)};
        for (int32_t b = 0; b < 4; b++)
            if (counts[b] != size) word &= (uint16_t)~bits[b];
            else word |= bits[b];
    } else {
        for (int32_t i = 2; i <= size; i++)
            for (int32_t b = 0; b < 4; b++)
                if ((st[list[i]] ^ first) & bits[b]) word &= (uint16_t)~bits[b];
    }
    for (int32_t i = 2; i <= size; i++) {
        if ((st[list[i]] ^ first) & rsMarker) word &= (uint16_t)~rsMarker;
        if ((st[list[i]] ^ first) & rsColor) word &= (uint16_t)~rsColor;
    }
    return word;
}

// ---- the link

static int32_t summSelToSource(intptr_t arg, const int32_t *rows, const uint16_t *words, int32_t count) {
    // Passes state changes made in the summary on to the source rows of each group. It compares
    // the incoming words with the stored ones, so it has to run while the summary still holds the
    // old states.
    SmdTable *summary = (SmdTable *)arg;
    SummaryInfo *si = infoOf(summary);
    SmdTable *src = smdGetSource(summary);
    // Bit 2 is set while summStatesFromSource is writing to the summary; sending those changes
    // back would make the two tables answer each other.
    if (!si || !src || (si->syncFlags & 2)) return 1;
    RowStateCollect *c = rowStateCollectNew(src, 0);
    if (!c) return 1;
    const uint16_t *st = smdGetRowStates(src);
    bool ok = true;
    for (int32_t i = 0; ok && i < count; i++) {
        int32_t g = rows[i];
        // Rows of the summary beyond its groups have no source rows to change.
        if (g < 0 || g >= si->groupCount || g >= smdGetRowCount(summary)) continue;
        uint16_t diff = (uint16_t)(summary->rowStates[g] ^ words[i]);
        if (!diff) continue;
        const int32_t *list = si->rowLists + si->offsets[g];
        for (int32_t j = 1; ok && j <= list[0]; j++) {
            // Only the changed bits are passed on, so differences among the group's rows elsewhere
            // are kept. If a word goes from 1 to 3, diff is 2, and a source row holding 4 gets 6.
            uint16_t w = (uint16_t)((st[list[j]] & ~diff) | (words[i] & diff));
            ok = rowStateCollectAdd(c, list[j], w) != 0;
        }
    }
    // Bit 1 makes summStatesFromSource ignore the source's notices while the collected changes go
    // in.
    si->syncFlags |= 1;
    rowStateCollectEnd(c);
    si->syncFlags &= ~3;
    return 1;
}

// Works out the affected group rows again when source rows change state. The words passed in are
// not used: the states are read from the source, which must hold the new ones by then.
static int32_t summStatesFromSource(intptr_t arg, const int32_t *rows, const uint16_t *, int32_t count) {
    SmdTable *summary = (SmdTable *)arg;
    SummaryInfo *si = infoOf(summary);
    SmdTable *src = smdGetSource(summary);
    if (!si || !src || (si->syncFlags & 1)) return 1;
    si->syncFlags |= 2;
    int32_t n = smdGetRowCount(src);
    for (int32_t i = 0; i < count; i++) {
        if (rows[i] < 0 || rows[i] >= n) continue;
        int32_t g = si->ranks[rows[i]];
        if (g < 0 || g >= smdGetRowCount(summary)) continue;
        uint16_t w = summGroupRowState(summary, g);
        // Several changed rows may belong to one group; after the first of them the word already
        // matches, and the summary is not written again.
        if (w != summary->rowStates[g]) {
            si->syncFlags |= 1;
            rowStateSetOne(summary, g, w);
            si->syncFlags &= ~1;
        }
    }
    si->syncFlags &= ~2;
    return 1;
}

// Passes a close of the source on to the summary and hands back the summary's answer as its own.
static int32_t summSourceCloseListener(intptr_t, intptr_t summary, int32_t code, void *) {
    if (code == 3) return smdCloseRequest((SmdTable *)summary, -1);
    return 1;
}

// The pointer to the info is cleared after summUnlink has freed it, so that the table does not
// hold on to freed memory.
static void endLink(SmdTable *summary) {
    SummaryInfo *si = infoOf(summary);
    if (!si) return;
    summUnlink(summary, si);
    smdSetByInfo(summary, nullptr);
}

// Keeps the summary in step with its source: a renamed group column is renamed in the summary, and
// a change that makes the groups out of date ends the link. Events on other columns are ignored
// unless their code is among those that end it for the whole table.
static int32_t summSourceChangeListener(intptr_t, intptr_t arg, int32_t code, void *data) {
    SmdTable *summary = (SmdTable *)arg;
    SummaryInfo *si = infoOf(summary);
    if (!si) return 1;
    SmdVar *col = nullptr;
    // The first four codes pass a pointer to a list of columns, of which the first is taken; code
    // 3 passes a pointer to the column itself, one level less.
    if (data && (code == 2 || code == 4 || code == 5 || code == 10)) col = **(SmdVar ***)data;
    else if (data && code == 3) col = *(SmdVar **)data;
    SmdVar *mirror = col ? summSummaryColFor(summary, col) : nullptr;
    if (code == 2 && mirror) {
        smdVarSetName(summary, mirror, smdVarName(col));
        return 1;
    }
    bool groupChange = mirror && (code == 3 || code == 4 || code == 5 || code == 10);
    // The link holds the source's rows by number: rows in or out, or moved
    // as a block, end it.
    if (groupChange || code == 7 || code == 8 || code == 9 || code == 12 || code == 13) {
        alertIndString(15837, 8);
        // Ending the link may free si, so nothing after this may use it.
        if (gEndLink) gEndLink(summary);
        else endLink(summary);
    }
    return 1;
}

static int32_t summSelfListener(intptr_t summary, intptr_t, int32_t code, void *) {
    if (code == 3) endLink((SmdTable *)summary);
    return 1;
}

// Also cleans up after a failed setup: each listener is removed only if it was registered, and a
// summary without the flag has only its memory freed. si is passed by value, so the caller must
// drop its own pointer.
void summUnlink(SmdTable *summary, SummaryInfo *si) {
    if (!si) return;
    SmdTable *src = smdGetSource(summary);
    if (smdGetFlags(summary) & smdFlagSummary) {
        // The source's listeners go first, because they carry the summary as their argument and
        // would reach it with its info half taken down.
        if (src && si->srcStateNode) smdRemoveWindowListener(src, (HandlerRec *)si->srcStateNode);
        if (src && si->srcBundle) smdUnlinkListeners(src, (SmdListenerBundle *)si->srcBundle);
        smdByGroupsFree(summary);
        if (si->selfStateNode) smdRemoveWindowListener(summary, (HandlerRec *)si->selfStateNode);
        // From here on infoOf gives null for this table, although si is still needed for the steps
        // below.
        smdSetFlags(summary, (uint16_t)(smdGetFlags(summary) & ~smdFlagSummary));
        if (si->selfBundle) smdUnlinkListeners(summary, (SmdListenerBundle *)si->selfBundle);
    }
    si->rowLists = nullptr;  // in the ranks block
    MEMFree(&si->offsets);
    MEMFree(&si->ranks);
    MEMFree(&si->groupCols);
    MEMFree(&si);
}

// The flag and the info must already be set on the summary. After a partial failure endLink can
// then find the handles stored in si and undo the ones that succeeded.
static bool registerLink(SmdTable *src, SmdTable *summary, SummaryInfo *si) {
    SmdListenerSpec s = {};
    s.entry[0] = {(intptr_t)src, (intptr_t)summary, summSourceCloseListener, 2};
    s.entry[1] = {(intptr_t)src, (intptr_t)summary, summSourceChangeListener, 2};
    si->srcBundle = smdAddListeners(src, &s, 3);
    si->srcStateNode = smdAddRowStateListener(src, (intptr_t)summary, summStatesFromSource, 0);
    SmdListenerSpec o = {};
    o.entry[0] = {(intptr_t)summary, (intptr_t)si, summSelfListener, 3};
    si->selfBundle = smdAddListeners(summary, &o, 1);
    si->selfStateNode = smdAddRowStateListener(summary, (intptr_t)summary, summSelToSource, 99);
    // The results are tested together at the end, so each handle has been stored in si by the time
    // the caller cleans up.
    return si->srcBundle && si->srcStateNode && si->selfBundle && si->selfStateNode;
}

static void summTitle(SmdTable *src, SmdVar **cols, int32_t n, unsigned char *title) {
    Str255 names;
    pstrCopy(n > 0 ? smdVarName(cols[0]) : (const unsigned char *)"\0", names);
    bool fits = true;
    for (int32_t i = 1; i < n; i++) {
        const unsigned char *nm = smdVarName(cols[i]);
        // Names of 200 and 60 characters would need 261 with the space, so the list is given up
        // and the other title string is used, not a list cut short.
        if (names[0] + 1 + nm[0] > 254) {
            fits = false;
            break;
        }
        pstrAppend(names, TAG(" "));
        pstrAppend(names, nm);
    }
    pstrGetIndStringMax(title, 256, 16018, 29);
    pstrReplaceParam(title, TAG("%0"), smdGetNameC(src));
    pstrReplaceParam(title, TAG("%1"), names);
    if (!fits || title[0] > 254) pstrGetIndStringMax(title, 256, 16018, 55);
}

static SmdVar *addCountColumn(SmdTable *t) {
    Str255 name;
    pstrGetIndStringMax(name, 32, 32659, 13);
    SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, (10 << 8) | 0);
    // A column the table did not accept still belongs to this function and has to be disposed of
    // here.
    if (v && smdAddVar(t, v, -1) < 0) {
        smdVarDispose(v);
        return nullptr;
    }
    return v;
}

// Makes the table and its link but no statistics beyond the count of rows; summBuild adds the
// others. The source column pointers are copied, so the caller keeps its own arrays.
SmdTable *summNewTable(SmdTable *source, SmdVar **groupCols, const int16_t *order, int32_t n) {
    if (!source) return nullptr;
    Str255 title;
    // Without group columns the result is one row for the whole source, with no info and no
    // listeners, so no row states pass between the two. summBuild treats such a table as a single
    // group.
    if (n <= 0) {
        SmdTable *t = smdNew(1, 1);
        if (!t || !smdSetRowCount(t, 1)) {
            smdDispose(t);
            return nullptr;
        }
        smdSetSource(t, source);
        summTitle(source, nullptr, 0, title);
        smdSetName(t, title);
        return t;
    }
    SummaryInfo *si = (SummaryInfo *)MEMNewClearAlert(sizeof(SummaryInfo), TAG("summaryInfo"));
    if (!si) return nullptr;
    si->groupColCount = n;
    si->groupCols = (SmdVar **)MEMNewClearAlert(2 * n * (int32_t)sizeof(SmdVar *), TAG("byInfo->byList"));
    if (!si->groupCols) {
        MEMFree(&si);
        return nullptr;
    }
    memcpy(si->groupCols, groupCols, (size_t)n * sizeof(SmdVar *));
    int32_t groups = groupRows(source, si, order);
    SmdTable *t = groups >= 0 ? smdNew(n + 1, groups) : nullptr;
    bool ok = t && smdSetRowCount(t, groups);
    for (int32_t i = 0; ok && i < n; i++) {
        SmdVar *d = smdVarDuplicate(source, groupCols[i], t, false, false);
        if (!d) {
            ok = false;
            break;
        }
        si->groupCols[n + i] = d;
        smdVarSetLockRaw(t, d, 1);
        // Lets the copied column be traced back to the source column it stands for.
        d->sourceVar = groupCols[i];
        smdVarSetRoleByte(d, 1);
        // A duplicate may have become the new table's label, frequency or weight column; a
        // grouping key must not label or weight the summary's own rows.
        if (smdGetLabelVar(t) == d) smdSetLabelVar(t, nullptr);
        if (smdGetFreqVar(t) == d) smdSetFreqVar(t, nullptr);
        if (smdGetWeightVar(t) == d) smdSetWeightVar(t, nullptr);
    }
    SmdVar *countCol = ok ? addCountColumn(t) : nullptr;
    if (!countCol) {
        // The table has neither flag nor info yet, so the info is freed separately, without
        // reference to the table.
        smdDispose(t);
        summUnlink(nullptr, si);
        return nullptr;
    }
    smdVarSetLockRaw(t, countCol, 1);
    smdSetSource(t, source);
    // Info and flag go in together before registerLink, since infoOf needs both, and so do the
    // listeners and the clean-up.
    smdSetByInfo(t, si);
    smdSetFlags(t, smdFlagSummary);
    if (!registerLink(source, t, si)) {
        endLink(t);
        smdDispose(t);
        return nullptr;
    }
    summTitle(source, groupCols, n, title);
    smdSetName(t, title);
    uint8_t buf[256];
    for (int32_t g = 0; g < groups; g++) {
        const int32_t *list = si->rowLists + si->offsets[g];
        for (int32_t i = 0; i < n; i++) {
            // The rows of a group agree in the group columns, so the first one gives the key
            // values for all. This needs at least one row in each list.
            smdVarDValue(source, groupCols[i], list[1], buf);
            smdVarPutRaw(t, si->groupCols[n + i], g, buf);
        }
        double c = list[0];
        smdVarPutRaw(t, countCol, g, &c);
        // Written straight into the array, so the new row-state listener does not send the states
        // back to the source; the recount below then brings the totals up to date.
        t->rowStates[g] = summGroupRowState(t, g);
    }
    rowStateRecount(t, -1);
    smdSetModified(t, 0);
    return t;
}

// ---- statistics

enum {
    accCount = 0x001,
    accMissing = 0x004,
    accMin = 0x008,
    accMax = 0x010,
    accSumW = 0x020,
    accSum = 0x040,
    accMean = 0x080,
    accStd = 0x100,
    accStdErr = 0x200,
    accMedian = 0x400,
    accRange = 0x800,
};
// Indexed by statistic code and combined for each column, so that one pass over the rows serves
// all statistics asked of it. Only accCount, accStd and accMedian change what is run; the other
// bits make the word nonzero, which marks the column as wanted.
static const int32_t kNeeds[12] = {accCount,
                                   accCount,
                                   accMissing,
                                   accMin,
                                   accMax,
                                   accSumW,
                                   accSum,
                                   accCount | accSumW | accSum | accMean,
                                   accCount | accSumW | accSum | accStd,
                                   accCount | accSumW | accSum | accStd | accStdErr,
                                   accMedian,
                                   accMin | accMax | accRange};

// One slot of twelve doubles per level; the places follow the codes.
enum { sCount = 0, sMissing = 2, sMin = 3, sMax = 4, sSumW = 5, sSum = 6, sFirst = 7, sCss = 8, sMedian = 10 };

// What one pass over the rows needs. Without group, a row goes to the slot of its level; with
// group, to group * perGroup + level, and levels is then groups times perGroup. Group 2 with 3
// levels uses slots 6 to 8.
struct SummRun {
    SmdTable *src;
    SmdVar *freq, *weight;
    const int16_t *level;  // per source row, or none
    int32_t levels;        // slots in all
    const int32_t *group;  // per source row, when one pass serves every group
    int32_t perGroup;      // slots of each group
    double *slots;
    // Needs room for the rows of the largest group, as summMedians collects one level's values
    // here before sorting them.
    double *medianWork;
};

static double valueOf(SmdTable *t, SmdVar *v, int32_t r) {
    uint8_t buf[256];
    smdVarValue(t, v, r, buf);
    if (smdVarType(v) == smdNumeric) {
        double d;
        memcpy(&d, buf, 8);
        return d;
    }
    // For other types only presence matters: a first byte of 0, the length of an empty character
    // value, is missing and anything else is 0.0, which lets such columns be counted.
    return buf[0] ? 0.0 : smdMissingDouble();
}

static bool isNumericCol(SmdVar *v) { return smdVarType(v) == smdNumeric; }

// A column's decoded values; a column that holds its own doubles is read
// straight from its cells.
struct SummReader {
    SmdTable *t;
    SmdVar *v;
    const double *cells;
};

static SummReader readerFor(SmdTable *t, SmdVar *v) {
    SummReader r = {t, v, nullptr};
    // The cells are read directly only when the column owns its data and is stored as doubles. The
    // pointer comes out of a handle, so a reader is made for one pass and not kept.
    if (v && smdVarDataOwner(v) == v && v->data && smdVarStorage(v) == 1) r.cells = (const double *)*v->data;
    return r;
}

// The missing test of numIsMissing, inline for the loops over every row.
static inline bool isMissing(double x) {
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    // An exponent of all ones covers infinities as well as NaNs, so both count as missing. An
    // ordinary number such as 1.0 has the exponent 0x3FF.
    return ((b >> 52) & 0x7FF) == 0x7FF;
}

static inline double readValue(const SummReader &r, int32_t row) {
    return r.cells ? r.cells[row] : valueOf(r.t, r.v, row);
}

// Resets the slots and then gathers count, missing, minimum, maximum and sums in one walk. Null
// rows means rows 0 to n - 1, and a null col counts rows by frequency only. The results are raw:
// summStdDevs and statValue have to finish them.
static void summAccumulate(SummRun *run, SmdVar *col, const int32_t *rows, int32_t n, int32_t flags) {
    for (int32_t l = 0; l < run->levels; l++) {
        double *s = run->slots + l * 12;
        // A count that is not reset is not read either, because the codes that use it have
        // accCount among their needs.
        if ((flags & accCount) || !col) s[sCount] = 0;
        s[sFirst] = kSentinel;
        s[sMissing] = s[sSumW] = s[sSum] = s[sCss] = 0;
        s[sMin] = kSentinel;
        s[sMax] = -kSentinel;
    }
    // A column that serves as frequency or weight is not weighted by itself when it is the one
    // being summarised.
    SmdVar *freq = run->freq == col ? nullptr : run->freq;
    SmdVar *weight = run->weight == col ? nullptr : run->weight;
    bool numeric = col && isNumericCol(col);
    SummReader fr = readerFor(run->src, freq), wr = readerFor(run->src, weight), xr = readerFor(run->src, col);
    for (int32_t i = 0; i < n; i++) {
        int32_t r = rows ? rows[i] : i;
        double f = freq ? readValue(fr, r) : 1.0;
        if (freq && isMissing(f)) continue;
        int32_t at = (run->group ? run->group[r] * run->perGroup : 0) + (run->level ? run->level[r] : 0);
        double *s = run->slots + at * 12;
        if (!col) {
            s[sCount] += f;
            continue;
        }
        double w = f;
        if (weight) {
            double x = readValue(wr, r);
            // A row without a weight is left out altogether, before the missing count is raised.
            if (isMissing(x)) continue;
            w = x * f;
        }
        double x = readValue(xr, r);
        if (isMissing(x)) {
            s[sMissing] += f;
            continue;
        }
        if (numeric) {
            // The first value becomes the origin for the sum of squares, which keeps its terms
            // small when the values are large but close together.
            if (s[sFirst] == kSentinel) s[sFirst] = x;
            if (x < s[sMin]) s[sMin] = x;
            if (x > s[sMax]) s[sMax] = x;
            s[sSumW] += w;
            s[sSum] += w * x;
            // Values 10, 12, 14 with weight 1 give a weight sum of 3, a sum of 36 and squares of 0
            // + 4 + 16 = 20.
            s[sCss] += w * (x - s[sFirst]) * (x - s[sFirst]);
        }
        s[sCount] += f;
    }
    for (int32_t l = 0; l < run->levels; l++) {
        double *s = run->slots + l * 12;
        // No numeric value came in, as for a character column or an empty level. The count and the
        // missing count stay, since they hold without any value.
        if (s[sFirst] == kSentinel) {
            s[sMin] = s[sMax] = s[sSum] = s[sCss] = smdMissingDouble();
            if (!(flags & accMedian)) s[sMedian] = smdMissingDouble();
        }
    }
}

// Replaces the sum of squares in each slot by the standard deviation, so it must run after
// summAccumulate and only once per pass.
static void summStdDevs(SummRun *run) {
    for (int32_t l = 0; l < run->levels; l++) {
        double *s = run->slots + l * 12;
        if (numIsMissing(s[sCss]) || s[sCount] < 2) {
            s[sCss] = smdMissingDouble();
            continue;
        }
        // Moves the origin from the first value to the mean. For 10, 12, 14 d is 10 - 12 = -2, so
        // 20 - 4 * 3 leaves 8, and the result is the root of 8 / 2, which is 2.
        double d = s[sFirst] - s[sSum] / s[sSumW];
        double css = s[sCss] - d * d * s[sSumW];
        // Only rounding takes the sum below 0; a fixed floor would zero the
        // spread of data measured in small units.
        if (css < 0) css = 0;
        // The divisor comes from the sum of frequencies, not from the sum of weights.
        s[sCss] = sqrt(css / (s[sCount] - 1));
    }
}

// Medians (and the minimum and maximum with them) per level, unweighted.
static void summMedians(SummRun *run, SmdVar *col, const int32_t *rows, int32_t n) {
    // Walks the rows once for each level, so the work grows with levels times rows. It does not
    // look at run->group, so it can only be given the rows of one group at a time.
    for (int32_t l = 0; l < run->levels; l++) {
        int32_t k = 0;
        for (int32_t i = 0; i < n; i++) {
            int32_t r = rows ? rows[i] : i;
            if ((run->level ? run->level[r] : 0) != l) continue;
            double x = valueOf(run->src, col, r);
            if (!numIsMissing(x)) run->medianWork[k++] = x;
        }
        double *s = run->slots + l * 12;
        if (k == 0) {
            s[sMin] = s[sMax] = s[sMedian] = smdMissingDouble();
            continue;
        }
        numShellSort(run->medianWork, k);
        // These replace what summAccumulate left for the column, so this must be called after it.
        s[sMin] = run->medianWork[0];
        s[sMax] = run->medianWork[k - 1];
        s[sMedian] = numQuantileSorted(run->medianWork, 0.5, k);
    }
}

// Turns a slot into the value for one code. Codes 8 and 9 expect summStdDevs to have run, since
// they read the standard deviation from the place of the sum of squares.
static double statValue(const double *s, int32_t code, double factor) {
    double miss = smdMissingDouble();
    switch (code) {
        case 0: return s[sCount];
        // A total of 200 rows gives a factor of 0.5, so a count of 50 becomes 25 percent.
        case 1: return numIsMissing(factor) ? miss : s[sCount] * factor;
        case 2: return s[sMissing];
        case 3: return s[sMin] == kSentinel ? miss : s[sMin];
        case 4: return s[sMax] == -kSentinel ? miss : s[sMax];
        case 5: return s[sSumW];
        case 6: return s[sSum];
        case 7: return s[sSumW] <= kTiny || numIsMissing(s[sSum]) ? miss : s[sSum] / s[sSumW];
        case 8: return s[sCss];
        // The standard deviation over the root of the weight sum, which is 2 / sqrt(3) for the
        // values 10, 12, 14.
        case 9: return numIsMissing(s[sCss]) || s[sSumW] < kTiny ? miss : s[sCss] / sqrt(s[sSumW]);
        case 10: return s[sMedian];
        case 11: {
            double mx = s[sMax] == -kSentinel ? miss : s[sMax], mn = s[sMin] == kSentinel ? miss : s[sMin];
            return numIsMissing(mx) || numIsMissing(mn) ? miss : mx - mn;
        }
    }
    return miss;
}

// Subgroup levels: one level index per source row, and each level's label.
static int32_t subgroupLevels(SummSpec *sp, int16_t **map, int32_t **firsts) {
    // Returns the number of levels, or 0 on failure, when nothing is left allocated. Without
    // subgroup columns there is one level and both arrays stay null, which the passes read as
    // level 0 for all rows.
    SmdTable *src = sp->source;
    int32_t n = smdGetRowCount(src);
    *map = nullptr;
    *firsts = nullptr;
    if (sp->subgroupCount <= 0) return 1;
    SmdSortEntry *e = scdatSortIndex(src, sp->subgroupCols, nullptr, sp->subgroupCount, nullptr);
    if (!e) return 0;
    int32_t levels = scdatSortGroupCount(e, n);
    // The map holds level numbers in 16 bits, so more levels than that are refused.
    if (levels > 32767) {
        MEMFree(&e);
        return 0;
    }
    *map = (int16_t *)MEMNewClearAlert((n > 0 ? n : 1) * 2, TAG("subgMap"));
    *firsts = (int32_t *)MEMNewClearAlert((levels > 0 ? levels : 1) * 4, TAG("subgFirst"));
    if (!*map || !*firsts) {
        MEMFree(map);
        MEMFree(firsts);
        MEMFree(&e);
        return 0;
    }
    for (int32_t i = 0, l = 0; i < n; l++) {
        int32_t c = e[i].count > 0 ? e[i].count : 1;
        (*firsts)[l] = (int32_t)e[i].row;
        for (int32_t j = 0; j < c; j++) (*map)[e[i + j].row] = (int16_t)l;
        i += c;
    }
    MEMFree(&e);
    // A source without rows still counts as one level, so that 0 can stand for failure.
    return levels > 0 ? levels : 1;
}

// Builds the label from one row of the level, since its rows agree in the subgroup columns. The
// parts are joined with commas and held to 31 characters.
static void levelLabel(SummSpec *sp, int32_t firstRow, unsigned char *out) {
    out[0] = 0;
    for (int32_t k = 0; k < sp->subgroupCount; k++) {
        Str255 t;
        smdCellText(sp->source, sp->subgroupCols[k], firstRow, t, 1);
        pstrTrim(t);
        if (k) pstrAppendMax(out, TAG(","), 1, 31);
        pstrAppendMax(out, t, t[0], 31);
    }
    if (out[0] > 31) out[0] = 31;
}

// One group's statistics of a column (none: of the rows) from its slots.
static void putStats(SummSpec *sp, SmdTable *t, SmdVar **statCols, int32_t levels, int32_t g, const double *slots,
                     SmdVar *col, double factor) {
    for (int32_t s = 0; s < sp->statCount; s++) {
        // Takes only the statistics asked of this column. Those of the rows have no column and
        // match the call made with a null col.
        if ((sp->statCols ? sp->statCols[s] : nullptr) != col) continue;
        for (int32_t l = 0; l < levels; l++) {
            int32_t code = sp->statCodes[s];
            double x = statValue(slots + l * 12, code, factor);
            // A range without values is not written, so the cell stays as the new column has it.
            if (col && code == 11 && numIsMissing(x)) continue;
            // The columns of one statistic lie together, one per level: with 3 levels, statistic 2
            // at level 1 is entry 7.
            smdVarPutRaw(t, statCols[s * levels + l], g, &x);
        }
    }
}

// Adds one column for each statistic and level and fills them, working out the needs of each
// source column first so that it is read as few times as possible. Returns 1, or 0 on failure;
// columns added before a failure stay in the summary.
int32_t summBuild(SummSpec *sp) {
    SmdTable *src = sp->source, *t = sp->summary;
    if (!src || !t) return 0;
    int32_t cols = smdGetColCount(src), n = smdGetRowCount(src);
    SummaryInfo *si = infoOf(t);
    int32_t groups = si ? si->groupCount : 1;
    MEMFree(&sp->work);
    sp->work = (int16_t *)MEMNewClearAlert((cols > 0 ? cols : 1) * 2, TAG("summWork"));
    int16_t *map = nullptr;
    int32_t *firsts = nullptr;
    int32_t levels = sp->work ? subgroupLevels(sp, &map, &firsts) : 0;
    if (levels <= 0) return 0;
    SummRun run = {src, smdGetFreqVar(src), smdGetWeightVar(src), map, levels, nullptr, 0, nullptr, nullptr};
    run.slots = (double *)MEMNewClearAlert(levels * 12 * 8, TAG("collector"));
    SmdVar **statCols = (SmdVar **)MEMNewClearAlert(
        (sp->statCount * levels > 0 ? sp->statCount * levels : 1) * (int32_t)sizeof(SmdVar *), TAG("summStatCols"));
    bool ok = run.slots && statCols, wantTotal = false, wantRows = false, wantMedian = false;
    int32_t *work = (int32_t *)MEMNewClearAlert((cols > 0 ? cols : 1) * 4, TAG("summFlags"));
    ok = ok && work;
    for (int32_t s = 0; ok && s < sp->statCount; s++) {
        int32_t code = sp->statCodes[s];
        SmdVar *col = sp->statCols ? sp->statCols[s] : nullptr;
        int32_t ci = col ? smdVarIndex(src, col) : -1;
        // A column that is not in the source has no index, and work below is indexed by it.
        if (code < 0 || code > 11 || (col && ci < 0)) {
            SysBeep(10);
            ok = false;
            break;
        }
        Str255 stat, label;
        pstrGetIndStringMax(stat, 256, 32659, (int16_t)(code + 1));
        for (int32_t l = 0; ok && l < levels; l++) {
            if (sp->subgroupCount > 0) levelLabel(sp, firsts[l], label);
            Str255 name;
            pstrPadAnnotated(stat, col ? smdVarName(col) : nullptr, sp->subgroupCount > 0 ? label : nullptr, name, 31);
            SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, (10 << 8) | 2);
            if (!v || smdAddVar(t, v, -1) < 0) {
                if (v) smdVarDispose(v);
                ok = false;
                break;
            }
            smdVarSetRoleByte(v, 2);
            statCols[s * levels + l] = v;
        }
        if (col) {
            // Needs of several statistics on one column are merged, so mean and maximum together
            // cost one pass.
            work[ci] |= kNeeds[code];
            if (code == 10) wantMedian = true;
            if (code == 1) wantTotal = true;
        } else {
            wantRows = true;
            if (code == 1) wantTotal = true;
        }
    }
    int32_t largest = n;
    if (si) {
        largest = 0;
        for (int32_t g = 0; g < groups; g++)
            if (si->rowLists[si->offsets[g]] > largest) largest = si->rowLists[si->offsets[g]];
    }
    if (ok && wantMedian)
        ok = (run.medianWork = (double *)MEMNewClearAlert((largest > 0 ? largest : 1) * 8,
                                                          TAG("tempWorkMeidanSummStats"))) != nullptr;
    // Stays missing when no share is asked for or the total is 0, and statValue then gives missing
    // for code 1.
    double factor = smdMissingDouble();
    if (ok && wantTotal) {
        // The copy shares run's slots, but with no level map and one level the total lands in slot
        // 0. It must be read before the next pass resets it.
        SummRun all = run;
        all.level = nullptr;
        all.levels = 1;
        summAccumulate(&all, nullptr, nullptr, n, accCount);
        if (run.slots[sCount] > 0) factor = 100.0 / run.slots[sCount];
    }
    // Every group in one pass over the rows, in row order as the pass of
    // each group's rows goes, when their slots are few; medians want each
    // group's values together.
    SummRun every = run;
    // The copy above took run's pointer; clearing it keeps the MEMFree at the end from freeing
    // that block a second time.
    every.slots = nullptr;
    bool passed = false;
    // With 10 levels, 5000 groups need 50000 slots and go in one pass, while 7000 groups would
    // need 70000 and are done one by one. A single group gains nothing from this.
    if (ok && si && !wantMedian && (int64_t)groups * levels <= 65536 && groups > 1) {
        every.group = si->ranks;
        every.perGroup = levels;
        every.levels = groups * levels;
        every.slots = (double *)MEMNewClearAlert(groups * levels * 12 * 8, TAG("collector"));
        ok = every.slots != nullptr;
        if (ok && wantRows) {
            summAccumulate(&every, nullptr, nullptr, n, accCount);
            for (int32_t g = 0; g < groups; g++)
                putStats(sp, t, statCols, levels, g, every.slots + g * levels * 12, nullptr, factor);
        }
        for (int32_t c = 0; ok && c < cols; c++) {
            int32_t f = work[c];
            if (!f) continue;
            SmdVar *col = smdGetVar(src, c);
            summAccumulate(&every, col, nullptr, n, f);
            // The spread has to be finished after the pass and before putStats reads the slots,
            // which the next column reuses.
            if (f & accStd) summStdDevs(&every);
            for (int32_t g = 0; g < groups; g++)
                putStats(sp, t, statCols, levels, g, every.slots + g * levels * 12, col, factor);
        }
        passed = true;
    }
    for (int32_t g = 0; ok && !passed && g < groups; g++) {
        // Steps over the count at the head of the list. Without info, null rows and n stand for
        // the whole source.
        const int32_t *rows = si ? si->rowLists + si->offsets[g] + 1 : nullptr;
        int32_t count = si ? si->rowLists[si->offsets[g]] : n;
        if (wantRows) {
            summAccumulate(&run, nullptr, rows, count, accCount);
            putStats(sp, t, statCols, levels, g, run.slots, nullptr, factor);
        }
        for (int32_t c = 0; c < cols; c++) {
            int32_t f = work[c];
            if (!f) continue;
            SmdVar *col = smdGetVar(src, c);
            // Without the median bit the pass sets the median of a level without values to
            // missing; summMedians then fills in the real ones.
            summAccumulate(&run, col, rows, count, f & ~accMedian);
            if (f & accMedian) summMedians(&run, col, rows, count);
            if (f & accStd) summStdDevs(&run);
            putStats(sp, t, statCols, levels, g, run.slots, col, factor);
        }
    }
    MEMFree(&every.slots);
    // The cells were written raw, so the table is told of the changes once, after all values are
    // in.
    for (int32_t i = 0; ok && i < sp->statCount * levels; i++) smdVarChanged(t, statCols[i], 0, smdGetRowCount(t));
    MEMFree(&work);
    MEMFree(&statCols);
    MEMFree(&run.slots);
    MEMFree(&run.medianWork);
    MEMFree(&map);
    MEMFree(&firsts);
    return ok ? 1 : 0;
}

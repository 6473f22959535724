// The table-contents table: builds it from the source's columns, keeps its
// row records in step with its own edits, and writes those edits back to
// the source. A row's column is used only while the source still holds
// it, since columns deleted in the source's own window are not followed.
#include <cstring>
#include <initializer_list>

#include "tables/contents.h"
#include "tables/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/services.h"
#include "formula/record.h"
#include "kit/dialog.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "shell/help.h"
#include "shell/prefs.h"
#include "table/rowstate.h"
#include "table/smdretype.h"
#include "table/services.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/svdview.h"

// A row stands for one source column or for one still to be made, and info->rows runs parallel to
// the table, holding the column and a bit for each edited attribute. Choices such as type or role
// are one-byte codes that rankMap turns into menu items and back, 255 meaning none. Edits reach
// the row records through the contents table's listeners; the write-back applies flagged rows,
// refreshes the cells and then drops, adds or reorders source columns. In info->suppress, bit 1
// quiets the contents table's own listeners and bit 2 those on the source.
static const uint8_t kMissingCode = 255;

// Gives null unless the table is a view whose record names the same source and whose name column
// is still in the table. Most entry points start here, so a half-built or detached table is
// ignored.
SmdContentsInfo *scdatContentsInfo(SmdTable *c) {
    if (!c || !smdIsView(c) || !smdGetSource(c)) return nullptr;
    SmdContentsInfo *info = (SmdContentsInfo *)smdGetByInfo(c);
    return info && info->source == smdGetSource(c) && info->cols[0] && smdVarIndex(c, info->cols[0]) >= 0 ? info
                                                                                                          : nullptr;
}

// The answer is the attribute's fixed number, not its position on screen; the same number indexes
// cols and rankMap and is the bit in a row's flags.
int32_t scdatContentsColIndex(SmdTable *c, SmdVar *v) {
    SmdContentsInfo *info = v ? scdatContentsInfo(c) : nullptr;
    for (int32_t k = 0; info && k < kContentsCols; ++k)
        if (info->cols[k] == v) return k;
    return -1;
}

// The row's column while the source still holds it.
static SmdVar *rowColumn(SmdContentsInfo *info, int32_t row) {
    if (row < 0 || row >= info->rowCount) return nullptr;
    SmdVar *v = info->rows[row].column;
    return v && smdVarIndex(info->source, v) >= 0 ? v : nullptr;
}

// Returns the number of columns, 0 for none and -1 when memory runs out. With a positive count the
// caller owns the list and must free it.
int32_t scdatContentsSelectedCols(SmdTable *c, SmdVar ***out) {
    *out = nullptr;
    SmdContentsInfo *info = scdatContentsInfo(c);
    if (!info || smdGetSelCount(c) == 0) return 0;
    SmdVar **list = (SmdVar **)MEMNewClearAlert((info->rowCount ? info->rowCount : 1) * (int32_t)sizeof(SmdVar *),
                                                PSTR("tempsmdCntntSelCols"));
    if (!list) return -1;
    int32_t n = 0;
    const uint16_t *s = smdGetRowStates(c);
    for (int32_t r = 0; r < info->rowCount && r < smdGetRowCount(c); ++r)
        if ((s[r] & rsSelected) && rowColumn(info, r)) list[n++] = rowColumn(info, r);
    if (n == 0) MEMFree(&list);
    *out = list;
    return n;
}

// Menu 1 depends on bit 2 of info->flags, so that flag must be settled before the type column is
// built or rebuilt.
int16_t scdatContentsMenuId(SmdTable *c, int32_t k) {
    SmdContentsInfo *info = scdatContentsInfo(c);
    switch (k) {
        case 1: return info && (info->flags & 2) ? 126 : 129;
        case 2: return 24071;
        case 5: return 151;
        case 6: return 24072;
        case 7: return 145;
        case 8: return 24070;
        default: SysBeep(10); return 0;
    }
}

// ---- the attributes a row shows, as menu items (1-based; 0 none)

static int32_t typeItem(SmdVar *v) {
    // A column that borrows its data is described by the column that owns it.
    SmdVar *o = smdVarDataOwner(v) ? smdVarDataOwner(v) : v;
    // Items 4, 5 and 6 are the integers of 1, 2 and 4 bytes; other columns use their type number
    // as the item. applyRow's types table reverses this.
    if (o->dataType == smdInteger) return o->cellWidth == 1 ? 4 : o->cellWidth == 2 ? 5 : 6;
    return smdVarType(o);
}

// Items count from 1, so model type and role are shown one higher than they are stored, and
// applyRow subtracts the one again.
static int32_t itemFor(SmdVar *v, int32_t k) {
    SmdVar *o = smdVarDataOwner(v) ? smdVarDataOwner(v) : v;
    switch (k) {
        case 1: return typeItem(v);
        case 2: return smdVarModelType(v) + 1;
        case 5: return smdVarIsLocked(o) || smdVarHasSource(v) ? 2 : 1;
        case 6: {
            ExprRecord *f = smdVarFormula(v);
            return !f ? 1 : f->kind == exprKindInst ? 3 : 2;
        }
        case 7: return o->sourceKind == 3 ? 2 : o->sourceKind == 2 ? 3 : 1;
        case 8: return smdVarRole(v) + 1;
        default: return 0;
    }
}

// Reads the second half of the map, item to code. An item outside the menu gives the missing code.
static uint8_t codeForItem(SmdContentsInfo *info, int32_t k, int32_t item) {
    int32_t n = info->itemCount[k];
    if (item < 1 || item > n || !info->rankMap[k]) return kMissingCode;
    return info->rankMap[k][n + item - 1];
}

// Returns 0 for the missing code as well as for any code past the end of the list, so callers
// treat 0 as no choice.
static int32_t itemForCode(SmdContentsInfo *info, int32_t k, uint8_t code) {
    int32_t n = info->itemCount[k];
    if (code >= n || !info->rankMap[k]) return 0;
    return info->rankMap[k][code] + 1;
}

// Decimals are shown only for a numeric column stored as a double with at most 40 of them;
// otherwise the cell is missing.
static double decimalsOf(SmdVar *v) {
    SmdVar *o = smdVarDataOwner(v) ? smdVarDataOwner(v) : v;
    if (smdVarType(v) == smdNumeric && o->dataType == smdNumeric && smdVarDecimals(v) <= 40) return smdVarDecimals(v);
    return numMissingValue();
}

// ---- building

SmdVar *scdatContentsNewColumn(SmdTable *c, int32_t k, int32_t width, int32_t format) {
    Str255 name;
    GetIndString(name, 135, (int16_t)(k + 1));
    if (name[0] > 31) name[0] = 31;
    // A width makes a text column whose cells have that many bytes; width 0 makes a column of
    // 8-byte doubles.
    SmdVar *v =
        width ? smdVarNew(c, name, width, smdCharacter, 2, format) : smdVarNew(c, name, 8, smdNumeric, 0, format);
    if (!v) return nullptr;
    // Until the table accepts the column it still belongs to this function, which must dispose of
    // it.
    if (smdAddVar(c, v, -1) < 0) {
        smdVarDispose(v);
        return nullptr;
    }
    smdVarAddListener(v, 0, smdVarInUseListener);
    if (SmdContentsInfo *info = (SmdContentsInfo *)smdGetByInfo(c)) info->cols[k] = v;
    return v;
}

// With rows at 0 or more this makes the column and fills it from the row records. A negative count
// rebuilds the existing column on the menu that now applies, keeping each cell's item.
SmdVar *scdatContentsCodedColumn(SmdTable *c, int32_t rows, int32_t k) {
    SmdContentsInfo *info = (SmdContentsInfo *)smdGetByInfo(c);
    MenuHandle m = GetMenu(scdatContentsMenuId(c, k));
    if (!info || !m) return nullptr;
    int32_t n = CountMItems(m), L = 1;
    if (n > 254) n = 254;
    Str255 items[16];
    // items and order have 16 places, so later menu items get no code.
    if (n > 16) n = 16;
    for (int32_t i = 0; i < n; ++i) {
        GetMenuItemText(m, (int16_t)(i + 1), items[i]);
        if (items[i][0] > L) L = items[i][0];
    }
    uint8_t *map = (uint8_t *)MEMNewClearAlert(2 * (n ? n : 1), PSTR("SmdCntntVarETabColRank"));
    Handle table = map ? NewHandleClear(n * (L + 1)) : nullptr;
    if (!table) {
        MEMFree(&map);
        return nullptr;
    }
    // Ranks by text order, ties by item number.
    int32_t order[16];
    for (int32_t i = 0; i < n; ++i) order[i] = i;
    // An insertion sort that swaps only on strictly greater, which is what leaves equal texts in
    // item order.
    for (int32_t i = 1; i < n; ++i)
        for (int32_t j = i; j > 0 && summComparePstr(items[order[j - 1]], items[order[j]]) > 0; --j) {
            int32_t t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    // The first n bytes lead from code to item, the next n from item to code, both counted from 0.
    // Items C, A, B sort to A, B, C, so the map is 1, 2, 0 followed by 2, 0, 1, and code 2 means
    // item 0.
    for (int32_t r = 0; r < n; ++r) {
        map[r] = (uint8_t)order[r];
        map[n + order[r]] = (uint8_t)r;
        std::memcpy(*table + r * (L + 1), items[order[r]], (size_t)items[order[r]][0] + 1);
    }
    SmdVar *v = rows >= 0 ? scdatContentsNewColumn(c, k, 1, L << 8) : info->cols[k];
    if (!v) {
        DisposeHandle(table);
        MEMFree(&map);
        return nullptr;
    }
    uint8_t *old = info->rankMap[k];
    int32_t oldCount = info->itemCount[k];
    if (rows < 0 && old) {  // rebuilding: the cells keep their items
        for (int32_t r = 0; r < smdGetRowCount(c); ++r) {
            // The old map turns the code into an item and the new map turns that into its new
            // code, so the old map may be freed only after this loop. An item the new menu lacks
            // becomes missing.
            uint8_t *cell = (uint8_t *)*v->data + r;
            int32_t item = *cell < oldCount ? old[*cell] : -1;
            *cell = item >= 0 && item < n ? map[n + item] : kMissingCode;
        }
    }
    smdVarSetValueTable(c, v, table, n, L + 1);
    MEMFree(&info->rankMap[k]);
    info->rankMap[k] = map;
    info->itemCount[k] = (uint8_t)n;
    for (int32_t r = 0; rows >= 0 && r < rows; ++r) {
        uint8_t *cell = (uint8_t *)*v->data + r;
        *cell = info->rows[r].column ? codeForItem(info, k, itemFor(info->rows[r].column, k)) : kMissingCode;
    }
    // The cells were changed in place, so the table has to be told that the whole column is
    // different.
    if (rows < 0) smdVarChanged(c, v, 0, smdGetRowCount(c));
    return v;
}

static void putNumber(SmdTable *c, SmdVar *v, int32_t row, double d) { smdVarSetValue(c, v, row, &d); }

// On failure the new table is already disposed of, but info and its rows remain for the caller to
// free with scdatContentsFree.
int32_t scdatContentsBuild(SmdTable *src, SmdContentsInfo *info, SmdTable **out) {
    *out = nullptr;
    int32_t n = smdGetColCount(src);
    info->source = src;
    info->rows =
        (SmdContentsRow *)MEMNewClearAlert((n ? n : 1) * (int32_t)sizeof(SmdContentsRow), PSTR("smdCntntRows"));
    SmdTable *c = info->rows ? smdNew(kContentsCols, n) : nullptr;
    if (!c) return 0;
    smdSetRowCount(c, n);
    smdSetSource(c, src);
    smdSetByInfo(c, info);
    smdSetFlags(c, 0x400);
    Str255 title;
    GetIndString(title, 16018, 47);
    pstrReplaceParam(title, PSTR("%0"), smdGetNameC(src));
    smdSetName(c, title);
    info->rowCount = n;
    for (int32_t i = 0; i < n; ++i) {
        info->rows[i].column = smdGetVar(src, i);
        if (smdVarStorage(info->rows[i].column) < 0) info->flags |= 1;
    }
    // Set before the columns are made, because scdatContentsMenuId reads bit 2 to choose the type
    // menu.
    if ((info->flags & 1) || prefFlagBit12()) info->flags |= 2;
    Boolean ok = 1;
    SmdVar *v = scdatContentsNewColumn(c, 0, 32, 31 << 8);
    if (v) {
        smdSetLabelVar(c, v);
        for (int32_t r = 0; r < n; ++r) smdVarSetValue(c, v, r, smdVarName(info->rows[r].column));
    } else ok = 0;
    for (int32_t k = 1; ok && k <= 8; ++k) {
        // Attributes 3 and 4, field width and decimals, are plain numbers; the others in this loop
        // are coded.
        if (k == 3 || k == 4) {
            v = scdatContentsNewColumn(c, k, 0, (3 << 8) | 0);
            for (int32_t r = 0; v && r < n; ++r) {
                SmdVar *s = info->rows[r].column;
                putNumber(c, v, r, k == 3 ? (double)smdVarFieldWidth(s) : decimalsOf(s));
            }
        } else v = scdatContentsCodedColumn(c, n, k);
        if (!v) ok = 0;
    }
    if (!ok) {
        // Detached first, so that disposing of the table cannot lead back to a record the caller
        // is about to free.
        smdSetByInfo(c, nullptr);
        smdDispose(c);
        return 0;
    }
    // Nine columns exist at this point. The notes column comes later and takes its lock in
    // scdatContentsAddNotes.
    if (smdIsLocked(src))
        for (int32_t k = 0; k <= 8; ++k) smdVarSetLockRaw(c, info->cols[k], 1);
    uint16_t *s = (uint16_t *)smdGetRowStates(c);
    for (int32_t r = 0; s && r < n; ++r)
        if (smdVarPassesAll(info->rows[r].column)) s[r] |= rsExcluded;
    // The state words were changed directly, so the kept counts have to be worked out again.
    rowStateRecount(c, -1);
    info->prefNode = prefAddStyleListener(scdatContentsStyleProc, (intptr_t)c, (intptr_t)info);
    smdSetModified(c, 0);
    *out = c;
    return 1;
}

// Returns 0 when the column is already there. Its width is that of the longest note, or 64 when no
// column has one; with a locked source and no notes it beeps instead, as nothing could be typed.
int32_t scdatContentsAddNotes(SmdContentsInfo *info, SmdTable *c) {
    if (!info || info->cols[9]) return 0;
    int32_t W = 0;
    for (int32_t r = 0; r < info->rowCount; ++r)
        if (SmdVar *v = rowColumn(info, r))
            if (unsigned char *notes = smdVarGetNotes(v))
                if (notes[0] > W) W = notes[0];
    if (W == 0) {
        if (smdIsLocked(info->source)) {
            SysBeep(10);
            return 0;
        }
        W = 64;
    }
    // A text cell has a length byte, so 254 characters make a cell of 255 bytes.
    if (W > 254) W = 254;
    SmdVar *v = scdatContentsNewColumn(c, 9, W + 1, W << 8);
    if (!v) return 0;
    for (int32_t r = 0; r < info->rowCount; ++r)
        if (SmdVar *s = rowColumn(info, r))
            if (unsigned char *notes = smdVarGetNotes(s)) smdVarSetValue(c, v, r, notes);
    if (smdIsLocked(info->source)) smdVarSetLockRaw(c, v, 1);
    return 1;
}

// ---- the window

static void giveCellProc(SvdView *v) {
    // lastShown is the index of the last column, not a count, hence the <= test.
    for (int32_t i = 0; v && i <= v->lastShown; ++i) v->shown[i]->click = scdatContentsCellProc;
}

// A negative button opens the source's properties and button 1 shows help. Any other opens menu
// 153, whose items are enabled from the modified flag, the source's lock and the presence of the
// notes column.
int32_t scdatContentsBoxButton(WinObject *o, SvdView *view, int32_t button, intptr_t menuRef) {
    SmdTable *c = view ? view->table : nullptr;
    SmdContentsInfo *info = scdatContentsInfo(c);
    if (!info) return 0;
    if (button < 0) return scdatTableProperties(info->source);
    if (button == 1) {
        helpShowTopic(6060);
        return 1;
    }
    MenuHandle m = GetMenu(153);
    if (!m) return 0;
    Boolean locked = smdIsLocked(info->source);
    if (smdIsModified(c)) EnableItem(m, 1);
    else DisableItem(m, 1);
    if (locked) DisableItem(m, 2);
    else EnableItem(m, 2);
    if (info->cols[9]) DisableItem(m, 3);
    else EnableItem(m, 3);
    if (info->cols[9] && !locked) EnableItem(m, 4);
    else DisableItem(m, 4);
    InsertMenu(m, -1);
    Point where = {0, 0};
    if (o && o->window) LocalToGlobal(&where);
    int32_t res = PopUpMenuSelect(m, where.v, where.h, 1);
    DeleteMenu(153);
    switch (res & 0xFFFF) {
        case 1: return scdatContentsApply(c, info);
        case 2: return scdatSortTable(c, nullptr, nullptr, 0, 1, nullptr) != nullptr;
        case 3: {
            int32_t made = scdatContentsAddNotes(info, c);
            // The view shows the new column now: it takes the cell procedure too.
            if (made) giveCellProc(view);
            return made;
        }
        case 4: {
            Str255 prompt;
            GetIndString(prompt, 16684, 16);
            SmdVar *notes = info->cols[9];
            int32_t w = dlgAskLong(prompt, smdVarFieldWidth(notes));
            if (w > 0 && w < 255 && w != smdVarFieldWidth(notes)) {
                smdVarChangeFormat(c, notes, w << 8);
                // Bit 9 on each row makes the next write-back store all notes from the resized
                // column, not only those that were typed in.
                for (int32_t r = 0; r < info->rowCount; ++r) info->rows[r].flags |= 1 << 9;
            }
            return 1;
        }
        default: return 0;
    }
}

// The last argument of each smdAddListeners call has one bit per filled entry: 15 for entries 0 to
// 3, and 11, which is 1 + 2 + 8, for entries 0, 1 and 3.
static Boolean registerListeners(SmdTable *src, SmdTable *c, SmdContentsInfo *info) {
    SmdListenerSpec s = {};
    s.entry[0] = {(intptr_t)src, (intptr_t)c, scdatContentsSourceOwnerProc, 0};
    s.entry[1] = {(intptr_t)src, (intptr_t)c, scdatContentsSourceList1Proc, 0};
    s.entry[2] = {(intptr_t)src, (intptr_t)c, scdatContentsSourceList2Proc, 0};
    s.entry[3] = {(intptr_t)src, (intptr_t)c, scdatContentsSourceList3Proc, 0};
    info->srcBundle = smdAddListeners(src, &s, 15);
    SmdListenerSpec o = {};
    o.entry[0] = {(intptr_t)info, (intptr_t)c, scdatContentsOwnerProc, 0};
    o.entry[1] = {(intptr_t)info, (intptr_t)c, scdatContentsRowsProc, 0};
    o.entry[3] = {(intptr_t)info, (intptr_t)c, scdatContentsList3Proc, 0};
    info->selfBundle = smdAddListeners(c, &o, 11);
    info->stateNode = smdAddRowStateListener(c, (intptr_t)c, scdatContentsRowStatesProc, 0);
    // One failure is enough to give up; scdatContentsFree then unlinks whichever listeners were
    // added.
    return info->srcBundle && info->selfBundle && info->stateNode;
}

// The listeners are added only after the table is built, so filling the cells is not recorded as
// edits. Each later failure frees the record before the table.
int32_t scdatContentsTable(SmdTable *src) {
    if (!src) return 0;
    SmdContentsInfo *info =
        (SmdContentsInfo *)MEMNewClearAlert((int32_t)sizeof(SmdContentsInfo), PSTR("smdContentsInfo"));
    if (!info) return 0;
    SmdTable *c = nullptr;
    if (!scdatContentsBuild(src, info, &c)) {
        scdatContentsFree(nullptr, info);
        return 0;
    }
    if (!registerListeners(src, c, info)) {
        // This unlinks the listeners while the table still exists; otherwise the disposal could
        // call scdatContentsOwnerProc with a freed record.
        scdatContentsFree(c, info);
        smdSetByInfo(c, nullptr);
        smdDispose(c);
        return 0;
    }
    static const uint32_t boxes[] = {153, 137, 0};
    SvdView *v = svdShowContentsTable(c, nullptr, boxes, scdatContentsBoxButton);
    if (!v) {
        scdatContentsFree(c, info);
        smdSetByInfo(c, nullptr);
        smdDispose(c);
        return 0;
    }
    svdSetDerivedKind(v, 152, 1);
    giveCellProc(v);
    smdSetModified(c, 0);
    return 1;
}

// Takes a null table when building failed early, and a record that is only partly filled, because
// each piece is tested before it is released. The record itself is gone on return, so callers must
// not touch info again.
void scdatContentsFree(SmdTable *c, SmdContentsInfo *info) {
    if (!info) return;
    if (info->srcBundle && info->source) smdUnlinkListeners(info->source, info->srcBundle);
    if (info->selfBundle && c) smdUnlinkListeners(c, info->selfBundle);
    if (info->stateNode && c) smdRemoveWindowListener(c, info->stateNode);
    if (info->prefNode) prefRemoveStyleListener(info->prefNode);
    for (int32_t k = 0; k < kContentsCols; ++k) MEMFree(&info->rankMap[k]);
    MEMFree(&info->removed);
    MEMFree(&info->rows);
    if (c && smdGetByInfo(c) == info) smdSetByInfo(c, nullptr);
    MEMFree(&info);
}

// ---- following the contents table's own edits

static void discardRemoved(SmdContentsInfo *info) {
    MEMFree(&info->removed);
    info->removedCount = info->removedTotal = 0;
}

// Makes room for more rows but leaves rowCount alone, which the caller raises as it fills them. If
// memory runs out the old array stays in place.
static Boolean growRows(SmdContentsInfo *info, int32_t more) {
    int32_t n = info->rowCount + more;
    SmdContentsRow *rows =
        (SmdContentsRow *)MEMNewClearAlert((n ? n : 1) * (int32_t)sizeof(SmdContentsRow), PSTR("smdCntntRows"));
    if (!rows) return 0;
    std::memcpy(rows, info->rows, (size_t)info->rowCount * sizeof(SmdContentsRow));
    MEMFree(&info->rows);
    info->rows = rows;
    return 1;
}

static void rowsInserted(SmdTable *c, SmdContentsInfo *info, const SmdMsgRows *m) {
    if (m->count <= 0 || !growRows(info, m->count)) return;
    // A position before the start or past the end means append.
    int32_t at = m->first < 0 || m->first > info->rowCount ? info->rowCount : m->first;
    std::memmove(info->rows + at + m->count, info->rows + at, (size_t)(info->rowCount - at) * sizeof(SmdContentsRow));
    for (int32_t i = 0; i < m->count; ++i) info->rows[at + i] = {nullptr, kContentsNew};
    info->rowCount += m->count;
    // The caller has already returned if bit 1 was set, so adding one sets exactly that bit and
    // leaves bit 2 alone. The default cells are thus not marked as edits.
    ++info->suppress;
    for (int32_t i = 0; i < m->count; ++i) {
        int32_t r = at + i;
        for (int32_t k : {1, 2, 5, 6, 7, 8}) {
            // New rows start with the first menu item of each coded attribute and a field width of
            // 8. kContentsNew alone is enough to make the write-back visit them.
            uint8_t code = codeForItem(info, k, 1);
            smdVarPutRaw(c, info->cols[k], r, &code);
        }
        putNumber(c, info->cols[3], r, 8);
    }
    --info->suppress;
}

// The records taken out are kept so that rowsRestored can put them back. If there is no memory for
// them the rows still go, and a later restore is refused.
static void rowsDeleted(SmdContentsInfo *info, const SmdRowRanges *g) {
    discardRemoved(info);
    info->removed = (SmdContentsRow *)MEMNewClearAlert((g->total ? g->total : 1) * (int32_t)sizeof(SmdContentsRow),
                                                       PSTR("smdCntntRemoved"));
    int32_t kept = 0, out = 0;
    for (int32_t r = 0; r < info->rowCount; ++r) {
        Boolean gone = 0;
        // Ranges are pairs of first row and length: 4, 2, 9, 1 covers rows 4, 5 and 9.
        for (int32_t i = 0; i < g->count && !gone; ++i)
            gone = r >= g->ranges[2 * i] && r < g->ranges[2 * i] + g->ranges[2 * i + 1];
        if (gone) {
            if (info->removed && out < g->total) info->removed[out++] = info->rows[r];
        } else info->rows[kept++] = info->rows[r];
    }
    info->rowCount = kept;
    info->removedCount = out;
    info->removedTotal = g->total;
}

// Works only when the total matches the last deletion, whose records are handed back in their old
// order. The restored flag tells the write-back that the source may have to take the column in
// again.
static int32_t rowsRestored(SmdContentsInfo *info, const SmdRowRanges *g) {
    if (!info->removed || g->total != info->removedTotal || !growRows(info, g->total)) {
        SysBeep(10);
        return 0;
    }
    int32_t next = 0;
    for (int32_t i = 0; i < g->count; ++i)
        for (int32_t j = 0; j < g->ranges[2 * i + 1] && next < info->removedCount; ++j) {
            // Positions are those of the finished table, so rows go in from the lowest range up
            // and each insertion makes the next position right.
            int32_t at = g->ranges[2 * i] + j;
            if (at > info->rowCount) at = info->rowCount;
            std::memmove(info->rows + at + 1, info->rows + at, (size_t)(info->rowCount - at) * sizeof(SmdContentsRow));
            info->rows[at] = info->removed[next++];
            info->rows[at].flags |= kContentsRestored;
            ++info->rowCount;
        }
    discardRemoved(info);
    return 1;
}

// The moved rows, in order, go to the target among the others.
static void rowsMoved(SmdContentsInfo *info, const SmdRowRanges *g) {
    int32_t n = info->rowCount;
    // One block of twice the row count: the first half collects the moved rows, the second half
    // the others.
    SmdContentsRow *moved =
        (SmdContentsRow *)MEMNewClearAlert((n ? n : 1) * 2 * (int32_t)sizeof(SmdContentsRow), PSTR("tempCntntMove"));
    if (!moved) return;
    SmdContentsRow *rest = moved + n;
    int32_t m = 0, k = 0;
    for (int32_t r = 0; r < n; ++r) {
        Boolean in = 0;
        for (int32_t i = 0; i < g->count && !in; ++i)
            in = r >= g->ranges[2 * i] && r < g->ranges[2 * i] + g->ranges[2 * i + 1];
        if (in) moved[m++] = info->rows[r];
        else rest[k++] = info->rows[r];
    }
    // The target counts only the rows that stay. Moving B of A, B, C, D to target 2 leaves A, C, D
    // and gives A, C, B, D.
    int32_t at = g->target < 0 ? 0 : g->target > k ? k : g->target;
    std::memcpy(info->rows, rest, (size_t)at * sizeof(SmdContentsRow));
    std::memcpy(info->rows + at, moved, (size_t)m * sizeof(SmdContentsRow));
    std::memcpy(info->rows + at + m, rest + at, (size_t)(k - at) * sizeof(SmdContentsRow));
    MEMFree(&moved);
}

// The end is exclusive, and the range is trimmed to the rows there are. A column that is not one
// of the contents columns marks nothing.
static void markChanged(SmdContentsInfo *info, SmdTable *c, SmdVar *v, int32_t first, int32_t end) {
    int32_t k = scdatContentsColIndex(c, v);
    if (k < 0) return;
    if (first < 0) first = 0;
    if (end > info->rowCount) end = info->rowCount;
    for (int32_t r = first; r < end; ++r) info->rows[r].flags |= 1 << k;
}

int32_t scdatContentsRowsProc(intptr_t a, intptr_t b, int32_t code, void *data) {
    SmdContentsInfo *info = (SmdContentsInfo *)a;
    SmdTable *c = (SmdTable *)b;
    if (info->suppress & 1 || !data) return 1;
    // data points to a pointer to the message's record, whose type depends on the code.
    void *rec = *(void **)data;
    int32_t result = 1;
    switch (code) {
        case 4: {
            const SmdMsgVarRows *m = (const SmdMsgVarRows *)rec;
            markChanged(info, c, m->var, m->first, m->end);
            break;
        }
        case 10: {
            const SmdMsgVarValue *m = (const SmdMsgVarValue *)rec;
            // Here the message's value field is the row number, so a single row is marked.
            markChanged(info, c, m->var, m->value, m->value + 1);
            break;
        }
        case 7: rowsInserted(c, info, (const SmdMsgRows *)rec); break;
        // Returns before the discard below, which would throw away the records just set aside for
        // a restore.
        case 8: rowsDeleted(info, (const SmdRowRanges *)rec); return 1;
        case 9: result = rowsRestored(info, (const SmdRowRanges *)rec); return result;
        case 12: {
            const SmdPutRowRequest *p = (const SmdPutRowRequest *)rec;
            for (int32_t k = 0; k < p->m; ++k) markChanged(info, c, p->entry[k].var, p->first, p->first + p->n);
            break;
        }
        case 13: rowsMoved(info, (const SmdRowRanges *)rec); break;
        // These codes leave the deleted rows restorable; an edit, an insertion or a move drops
        // them.
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 11: return 1;
        default: break;
    }
    discardRemoved(info);
    return result;
}

// Code 2 writes pending edits back and passes on the failure if that is refused, code 3 frees the
// record, and code 4 puts the row records into the table's new sorted order.
int32_t scdatContentsOwnerProc(intptr_t a, intptr_t b, int32_t code, void *data) {
    SmdContentsInfo *info = (SmdContentsInfo *)a;
    SmdTable *c = (SmdTable *)b;
    if (info->suppress & 1) return 1;
    switch (code) {
        case 2: return smdIsModified(c) ? scdatContentsWriteBack(c, info) : 1;
        case 3: scdatContentsFree(c, info); return 1;
        case 4: {
            const SmdSortEntry *e = data ? *(const SmdSortEntry **)data : nullptr;
            SmdContentsRow *old =
                e ? (SmdContentsRow *)MEMNewAlert(
                        (info->rowCount ? info->rowCount : 1) * (int32_t)sizeof(SmdContentsRow), PSTR("tempCntntSort"))
                  : nullptr;
            if (!old) return 1;
            std::memcpy(old, info->rows, (size_t)info->rowCount * sizeof(SmdContentsRow));
            // Entry i names the old row that is now row i, so the records are read from a copy; in
            // place, early writes would spoil later reads.
            for (int32_t i = 0; i < info->rowCount; ++i)
                if (e[i].row >= 0 && e[i].row < info->rowCount) info->rows[i] = old[e[i].row];
            MEMFree(&old);
            return 1;
        }
        default: return 1;
    }
}

int32_t scdatContentsRowStatesProc(intptr_t a, const int32_t *rows, const uint16_t *words, int32_t count) {
    SmdTable *c = (SmdTable *)a;
    SmdContentsInfo *info = scdatContentsInfo(c);
    if (!info || (info->suppress & 1)) return 1;
    for (int32_t i = 0; i < count; ++i) {
        // Without a row list the words are for rows 0 to count - 1.
        int32_t r = rows ? rows[i] : i;
        SmdVar *v = rowColumn(info, r);
        if (!v) continue;
        Boolean excluded = (words[i] & rsExcluded) != 0;
        // The source column is changed at once, without waiting for the write-back, and only when
        // its flag really differs.
        if (excluded != smdVarPassesAll(v)) smdVarSetLaunchFlag(info->source, v, excluded);
    }
    return 1;
}

int32_t scdatContentsSourceOwnerProc(intptr_t a, intptr_t b, int32_t code, void *) {
    SmdTable *c = (SmdTable *)b;
    SmdContentsInfo *info = scdatContentsInfo(c);
    if (!info || (info->suppress & 2)) return 1;
    (void)a;
    // The source's own code 2 first brings in the edits pending here, and code 3 asks this table
    // to close; either result goes back to the source.
    if (code == 2) return smdIsModified(c) ? scdatContentsWriteBack(c, info) : 1;
    if (code == 3) return smdCloseRequest(c, -1);
    return 1;
}

// ---- writing back

static Boolean uniqueNames(SmdTable *c, SmdContentsInfo *info) {
    SmdVar *keys[1] = {info->cols[0]};
    int32_t n = smdGetRowCount(c);
    if (n < 2) return 1;
    // Equal names fall into one group, so the names are unique when there are as many groups as
    // rows. A failed sort counts as not unique and stops the write-back.
    SmdSortEntry *e = scdatSortIndex(c, keys, nullptr, 1, nullptr);
    if (!e) return 0;
    int32_t groups = scdatSortGroupCount(e, n);
    MEMFree(&e);
    return groups == n;
}

static uint8_t codeAt(SmdTable *c, SmdVar *v, int32_t r) {
    // Reads the stored byte itself, not the text it stands for; a null column or a row past the
    // end gives the missing code.
    return v && v->data && r < smdGetRowCount(c) ? ((const uint8_t *)*v->data)[r] : kMissingCode;
}

static double numberAt(SmdTable *c, SmdVar *v, int32_t r) {
    double d;
    smdVarDValue(c, v, r, &d);
    return d;
}

// Whether the row takes its column's formula away or changes its storage:
// asked of a report that uses the column before anything is written back.
static bool changesSource(SmdContentsInfo *info, SmdTable *c, int32_t r, SmdVar *v) {
    const SmdContentsRow &row = info->rows[r];
    if ((row.flags & (1 << 6)) && smdVarHasFormula(v) && itemForCode(info, 6, codeAt(c, info->cols[6], r)) == 1)
        return true;
    int32_t item = (row.flags & (1 << 7)) ? itemForCode(info, 7, codeAt(c, info->cols[7], r)) : 0;
    return item > 0 && item != itemFor(v, 7);
}

// One row's attributes into its column, or into a new column.
static Boolean applyRow(SmdTable *c, SmdContentsInfo *info, int32_t r) {
    SmdTable *src = info->source;
    SmdContentsRow &row = info->rows[r];
    SmdVar *v = rowColumn(info, r);
    if (!v && !(row.flags & kContentsNew)) return 1;  // its column left the source
    Str255 name;
    smdVarDValue(c, info->cols[0], r, name);
    pstrTrim(name);
    int32_t typeIt = itemForCode(info, 1, codeAt(c, info->cols[1], r));
    if (typeIt < 1) typeIt = 1;
    // Indexed by item - 1, with integers as negative byte counts: item 5 gives -2, a two-byte
    // integer.
    static const int32_t types[] = {1, 2, 3, -1, -2, -4};
    int32_t type = types[typeIt - 1];
    int32_t model = 0, format = 0, cell = 8;
    uint8_t mcode = codeAt(c, info->cols[2], r);
    int32_t mItem = itemForCode(info, 2, mcode);
    // Row states always get model 3. Otherwise the chosen item decides, and a missing cell falls
    // back to 2 for text and 0 for numbers.
    if (type == 3) model = 3;
    else if (mItem > 0) model = mItem - 1;
    else if (mcode == kMissingCode) model = type == 2 ? 2 : 0;
    else model = v && smdVarModelType(v) < info->itemCount[2] ? smdVarModelType(v) : 0;
    if (type != 3) {
        double fw = numberAt(c, info->cols[3], r);
        // A missing width, or one outside 1 to 254, becomes 8.
        int32_t width = numIsMissing(fw) || fw < 1 || fw > 254 ? 8 : (int32_t)fw;
        int32_t dec = 0;
        if (type == 1) {
            double d = numberAt(c, info->cols[4], r);
            // Decimals of 100 and above on a numeric column are kept as they are, because the cell
            // shows them as missing. Otherwise a missing or out-of-range cell gives 99.
            if (v && smdVarType(v) == smdNumeric && smdVarDecimals(v) >= 100) dec = smdVarDecimals(v);
            else dec = numIsMissing(d) || d < 0 || d > 99 ? 99 : (int32_t)d;
        }
        // Width 10 with 2 decimals packs to 10 * 256 + 2 = 2562.
        format = (width << 8) | dec;
        cell = type == 2 ? width + 1 : type < 0 ? -type : 8;
    } else cell = 2;
    // Asked before the first change, so a refusal leaves this column as it was.
    if (v && changesSource(info, c, r, v) && !smdVarMayChange(v)) return 0;
    if (v) {
        // 0x1F covers bits 0 to 4: name, type, model, width and decimals, which are changed
        // together. An emptied name cell keeps the column's old name.
        if (row.flags & 0x1F) {
            if (!name[0]) pstrCopy(smdVarName(v), name);
            if (!smdVarChangeAttributes(src, v, name, type, model, format)) return 0;
        }
    } else {
        // A new column must have a name; without one the row fails and the write-back stops.
        if (!name[0]) return 0;
        v = smdVarNew(src, name, cell, type < 0 ? smdInteger : type, model, format);
        if (!v || smdAddVar(src, v, -1) < 0) {
            if (v) smdVarDispose(v);
            return 0;
        }
        // From here rowColumn finds the column, so a repeated write-back changes it instead of
        // adding a second one.
        row.column = v;
    }
    if ((row.flags & (1 << 6)) && smdVarHasFormula(v) && itemForCode(info, 6, codeAt(c, info->cols[6], r)) == 1) {
        // The record is fetched before the column lets go of it, since it still has to be disposed
        // of afterwards.
        ExprRecord *f = smdVarFormula(v);
        smdVarSetFormula(src, v, nullptr);
        if (Handle blob = smdVarTakeFormulaBlob(v)) DisposeHandle(blob);
        if (f) exprDispose(f);
        smdSetModified(src, 1);
    }
    int32_t item;
    if ((row.flags & (1 << 5)) && (item = itemForCode(info, 5, codeAt(c, info->cols[5], r))) > 0)
        smdVarSetLocked(src, v, item - 1);
    if ((row.flags & (1 << 7)) && (item = itemForCode(info, 7, codeAt(c, info->cols[7], r))) > 0)
        smdVarChangeStorage(src, v, item - 1);
    if (row.flags & (1 << 8)) {
        item = itemForCode(info, 8, codeAt(c, info->cols[8], r));
        // A row state column, or a cell without a valid item, ends with role 0.
        smdVarSetRole(src, v, item > 0 && type != 3 ? item - 1 : 0);
    }
    if ((row.flags & (1 << 9)) && info->cols[9]) {
        Str255 notes;
        smdVarDValue(c, info->cols[9], r, notes);
        smdVarSetNotes(src, v, notes);
    }
    // Cleared only when the whole row has gone through, so a row that failed keeps its marks for
    // the next attempt.
    row.flags = 0;
    return 1;
}

// Brings the cells in line with what the source really accepted, writing only those that differ.
// It runs with the listeners quiet, or its own writes would mark the rows as edited.
static void refreshRow(SmdTable *c, SmdContentsInfo *info, int32_t r) {
    SmdVar *v = rowColumn(info, r);
    if (!v) return;
    Str255 name;
    smdVarDValue(c, info->cols[0], r, name);
    if (!pstrEqual(name, smdVarName(v))) smdVarPutRawNotify(c, info->cols[0], r, smdVarName(v));
    for (int32_t k : {1, 2, 5, 6, 7, 8}) {
        uint8_t code = codeForItem(info, k, itemFor(v, k));
        if (code != codeAt(c, info->cols[k], r)) smdVarPutRawNotify(c, info->cols[k], r, &code);
    }
    double fw = smdVarType(v) == smdRowState ? numMissingValue() : smdVarFieldWidth(v) ? smdVarFieldWidth(v) : 8;
    double dec = decimalsOf(v);
    // Two missing numbers count as equal here, even where a plain comparison would say they
    // differ.
    if (!(numberAt(c, info->cols[3], r) == fw || (numIsMissing(fw) && numIsMissing(numberAt(c, info->cols[3], r)))))
        smdVarPutRawNotify(c, info->cols[3], r, &fw);
    if (!(numberAt(c, info->cols[4], r) == dec || (numIsMissing(dec) && numIsMissing(numberAt(c, info->cols[4], r)))))
        smdVarPutRawNotify(c, info->cols[4], r, &dec);
}

// Duplicate names are refused before anything is touched. Then restored columns return, flagged
// rows are applied, and only if all of that worked are cells refreshed, undescribed columns
// deleted and the order matched. A failure part way leaves earlier rows applied and the table
// still marked as modified.
int32_t scdatContentsWriteBack(SmdTable *c, SmdContentsInfo *info) {
    if (!info || !c) return 0;
    if (!uniqueNames(c, info)) {
        alertIndString(135, 11);
        return 0;
    }
    SmdTable *src = info->source;
    // Both bits are set because the work changes the source and this table, and the listeners on
    // either would take those changes for new ones.
    info->suppress |= 3;
    Boolean ok = 1;
    for (int32_t r = 0; r < info->rowCount; ++r) {
        SmdContentsRow &row = info->rows[r];
        if (!(row.flags & kContentsRestored)) continue;
        // This pass must come before applyRow, which skips a row whose column the source does not
        // hold.
        if (row.column && smdVarIndex(src, row.column) < 0) {
            if (smdAddVar(src, row.column, -1) < 0) {
                ok = 0;
                break;
            }
            smdVarReloadFormula(src, row.column);
        }
        // Removed so that flags left over mean real edits; a row restored without any is not
        // applied below.
        row.flags &= ~kContentsRestored;
    }
    for (int32_t r = 0; ok && r < info->rowCount; ++r)
        if (info->rows[r].flags && !applyRow(c, info, r)) ok = 0;
    if (ok) {
        for (int32_t r = 0; r < info->rowCount; ++r) refreshRow(c, info, r);
        // Columns no row describes go, the last first.
        for (int32_t i = smdGetColCount(src) - 1; i >= 0; --i) {
            // Going down keeps the index right, since a deletion moves only columns that were
            // already looked at.
            SmdVar *v = smdGetVar(src, i);
            Boolean described = 0;
            for (int32_t r = 0; r < info->rowCount && !described; ++r) described = info->rows[r].column == v;
            if (!described) smdDeleteVar(src, v);
        }
        int32_t n = smdGetColCount(src);
        SmdVar **order =
            (SmdVar **)MEMNewClearAlert((n ? n : 1) * (int32_t)sizeof(SmdVar *), PSTR("tempSmdVListShuffle"));
        Boolean inOrder = 1;
        int32_t k = 0;
        for (int32_t r = 0; order && r < info->rowCount && k < n; ++r)
            if (SmdVar *v = rowColumn(info, r)) {
                if (smdGetVar(src, k) != v) inOrder = 0;
                order[k++] = v;
            }
        // The new order is used only when the rows account for all the source's columns; a partial
        // list would not be a full ordering.
        if (order && !inOrder && k == n) smdReorderVars(src, order);
        MEMFree(&order);
        info->flags &= ~1;
        for (int32_t i = 0; i < smdGetColCount(src); ++i)
            if (smdVarStorage(smdGetVar(src, i)) < 0) info->flags |= 1;
        // With the preference off, bit 2 copies bit 1: flags 1 becomes 3 and flags 2 becomes 0.
        if (!prefFlagBit12()) info->flags = (info->flags & ~2) | ((info->flags & 1) << 1);
        smdSetModified(c, 0);
    }
    info->suppress &= ~3;
    return ok ? 1 : 0;
}

int32_t scdatContentsApply(SmdTable *c, SmdContentsInfo *info) {
    // Code 20 goes out before the cells are read, and code 56 only after a write-back that
    // succeeded.
    smdBroadcast(c, 20, nullptr);
    if (!scdatContentsWriteBack(c, info)) return 0;
    smdBroadcast(c, 56, nullptr);
    return 1;
}

// ---- the coded cells' value menus

// A column of a view's source that refers to another table's column.
static Boolean isViewColumn(SmdContentsInfo *info, SmdVar *v) {
    return smdIsView(info->source) && v && smdVarHasSource(v);
}

static Boolean anyViewColumn(SmdContentsInfo *info) {
    for (int32_t r = 0; r < info->rowCount; ++r)
        if (isViewColumn(info, rowColumn(info, r))) return 1;
    return 0;
}

// Returns -1 to disable the whole menu, 0 to enable it, and 1 when list decides. A positive
// list[0] counts the items to disable, a negative one the only items to enable. A row below 0
// means the column heading.
int32_t scdatContentsMenuStates(SmdTable *c, int32_t k, int32_t row, int16_t *list) {
    SmdContentsInfo *info = scdatContentsInfo(c);
    if (!info) return -1;
    Boolean header = row < 0;
    SmdVar *v = header ? nullptr : rowColumn(info, row);
    Boolean viewCol = header ? anyViewColumn(info) : isViewColumn(info, v);
    switch (k) {
        case 1:
            if (viewCol) return -1;
            if (header) return 0;
            return v && !smdVarMayChange(v) ? -1 : 0;
        case 5:
            if (viewCol && !header) return -1;
            if (header) return 0;
            // A column with a formula cannot be given lock item 1, the unlocked state.
            if (v && itemFor(v, 6) > 1) {
                list[0] = 1;
                list[1] = 1;
                return 1;
            }
            return 0;
        case 6: {
            if (viewCol && !header) return -1;
            if (header) return 0;
            int32_t kind = v ? itemFor(v, 6) : 1;
            // For a column with a formula the list is -2, 1, kind, which leaves only removing it
            // or keeping it as it is; without one only item 1 remains.
            list[0] = kind > 1 ? -2 : -1;
            list[1] = 1;
            list[2] = (int16_t)kind;
            return 1;
        }
        case 7:
            if (viewCol && !header) return -1;
            if (header) return 0;
            if (!v) {
                list[0] = -1;
                list[1] = 1;
                return 1;
            }
            return 0;
        default: return 0;
    }
}

static void applyMenuStates(MenuHandle m, int32_t mode, const int16_t *list) {
    int16_t n = CountMItems(m);
    // The first pass sets all items to the common state and the second reverses the listed ones.
    Boolean on = mode == 0 || (mode == 1 && list[0] >= 0);
    for (int16_t i = 1; i <= n; ++i)
        if (on) EnableItem(m, i);
        else DisableItem(m, i);
    if (mode != 1) return;
    int32_t count = list[0] < 0 ? -list[0] : list[0];
    for (int32_t i = 1; i <= count; ++i)
        if (list[0] < 0) EnableItem(m, list[i]);
        else DisableItem(m, list[i]);
}

// Returns the code chosen, not the menu item, or -1 when nothing was chosen or the cell has no
// menu. It stores nothing; scdatContentsCellProc does that.
int32_t scdatContentsCellMenu(WinObject *o, SvdView *v, int32_t row, int32_t col, Point) {
    SmdTable *c = v ? v->table : nullptr;
    SmdContentsInfo *info = scdatContentsInfo(c);
    SvdVarDesc *d = v ? svdColumnAt(v, col) : nullptr;
    int32_t k = d ? scdatContentsColIndex(c, d->column) : -1;
    if (!info || k < 0) return -1;
    int32_t current = 0;
    if (row >= 0) {
        current = itemForCode(info, k, codeAt(c, d->column, row));
        svdEditCellAt(o, v, row, col, 1);
    }
    int16_t id = scdatContentsMenuId(c, k);
    MenuHandle m = id > 0 ? GetMenu(id) : nullptr;
    if (!m) return -1;
    InsertMenu(m, -1);
    int16_t list[8] = {0};
    applyMenuStates(m, scdatContentsMenuStates(c, k, row, list), list);
    for (int16_t i = 1; i <= CountMItems(m); ++i) CheckItem(m, i, false);
    if (current > 0) {
        // The current item stays enabled even where the rules above turned it off.
        EnableItem(m, (int16_t)current);
        CheckItem(m, (int16_t)current, true);
    }
    Rect r;
    svdCellRect(&r, v, d, row);
    svdCellTextRect(v, &r, row < 0);
    Point at = {r.top, r.left};
    LocalToGlobal(&at);
    int32_t chosen = PopUpMenuSelect(m, at.v, at.h, (int16_t)(current > 0 ? current : 1)) & 0xFFFF;
    if (current > 0) CheckItem(m, (int16_t)current, false);
    DeleteMenu(id);
    // Checked against the coded items, since a menu may be longer than the 16 that have codes.
    if (chosen <= 0 || chosen > info->itemCount[k]) return -1;
    return info->rankMap[k][info->itemCount[k] + chosen - 1];
}

static Boolean isCoded(int32_t k) { return k == 1 || k == 2 || (k >= 5 && k <= 8); }

// A mode of 0 or more is a click on a cell or heading and returns 1 when a choice was made.
// Negative modes are questions, answered without changing anything.
int32_t scdatContentsCellProc(Point pt, WinObject *o, SvdView *v, int32_t row, int32_t col, int32_t mode) {
    SmdTable *c = v ? v->table : nullptr;
    SvdVarDesc *d = v ? svdColumnAt(v, col) : nullptr;
    int32_t k = d ? scdatContentsColIndex(c, d->column) : -1;
    if (mode >= 0) {
        if (!isCoded(k)) return 0;
        smdBroadcast(c, 20, nullptr);
        int32_t code = scdatContentsCellMenu(o, v, row, col, pt);
        if (code < 0) return 0;
        // A choice made from the heading is reported to the caller but written to no cell.
        if (row >= 0) {
            if (smdIsLocked(c) || smdVarIsLocked(d->column)) {
                SysBeep(10);
                return 0;
            }
            uint8_t b = (uint8_t)code;
            // Choosing the value already there neither notifies nor marks the table as modified.
            if (b != codeAt(c, d->column, row)) {
                smdVarPutRawNotify(c, d->column, row, &b);
                smdSetModified(c, 1);
            }
        }
        return 1;
    }
    if (mode == -1) return k < 0;
    if (mode == -2) return !(k >= 0 && row < 0);
    return 1;
}

// ---- following the source

static int32_t rowOfColumn(SmdContentsInfo *info, SmdVar *v) {
    // The test for null matters: rows not yet written back have a null column and would match it.
    for (int32_t r = 0; v && r < info->rowCount; ++r)
        if (info->rows[r].column == v) return r;
    return -1;
}

// A cell the contents table mirrors from its source: its own listeners
// and its modified flag stay as they were.
static void mirrorCell(SmdTable *c, SmdContentsInfo *info, int32_t k, int32_t row, uint8_t code) {
    if (row < 0 || !info->cols[k] || code == codeAt(c, info->cols[k], row)) return;
    int32_t modified = smdIsModified(c);
    // With bit 1 set the write is not recorded as an edit. The modified flag is put back
    // afterwards, so following the source does not create pending work.
    info->suppress |= 1;
    smdVarPutRawNotify(c, info->cols[k], row, &code);
    info->suppress &= ~1;
    smdSetModified(c, modified);
}

int32_t scdatContentsSourceList1Proc(intptr_t, intptr_t, int32_t, void *) { return 1; }

int32_t scdatContentsSourceList2Proc(intptr_t, intptr_t b, int32_t code, void *data) {
    SmdTable *c = (SmdTable *)b;
    SmdContentsInfo *info = scdatContentsInfo(c);
    if (!info || (info->suppress & 2) || !data) return 1;
    const SmdMsgVarValue *m = *(const SmdMsgVarValue **)data;
    if (!m) return 1;
    if (code == 1 || code == 2) {
        // Code 1 changes the model type and code 2 the role. Their values start at 0 and menu
        // items at 1, hence the added one.
        int32_t k = code == 1 ? 2 : 8;
        mirrorCell(c, info, k, rowOfColumn(info, m->var), codeForItem(info, k, m->value + 1));
    } else if (code == 5 && !m->var) {
        // Without a column the message is about the whole source table. Its lock carries over to
        // all columns here but the role column, and the lock cells are brought up to date.
        Boolean locked = m->value != 0;
        for (int32_t k = 0; k < kContentsCols; ++k)
            if (k != 8 && info->cols[k]) smdVarSetLockRaw(c, info->cols[k], locked);
        uint8_t lockCode = codeForItem(info, 5, locked ? 2 : 1);
        for (int32_t r = 0; r < info->rowCount; ++r) mirrorCell(c, info, 5, r, lockCode);
    }
    return 1;
}

// Saving with edits pending: apply them, drop them, or keep the table
// unsaved.
static int32_t askBeforeSave(SmdTable *c, SmdContentsInfo *info) {
    if (!smdIsModified(c)) return 1;
    ParamText(smdGetNameC(info->source), PSTR(""), PSTR(""), PSTR(""));
    // Answer 2 lets the save go on only if the write-back succeeds, and any answer but 2 or 3
    // stops it.
    switch (alertShow(0, 175, nullptr)) {
        case 2: return scdatContentsWriteBack(c, info);
        case 3: smdSetModified(c, 0); return 1;
        default: return 0;
    }
}

// Runs before the rows are deleted, and one column that may not go stops the whole deletion. Rows
// without a live column are no obstacle.
static int32_t rowsMayGo(SmdContentsInfo *info, const SmdRowRanges *g) {
    for (int32_t i = 0; g && i < g->count; ++i)
        for (int32_t r = g->ranges[2 * i]; r < g->ranges[2 * i] + g->ranges[2 * i + 1]; ++r) {
            SmdVar *v = rowColumn(info, r);
            if (v && !smdVarMayDelete(v)) {
                alertIndString(15837, 16);
                return 0;
            }
        }
    return 1;
}

// Serves the listeners on both tables, so the question about pending edits is the same whichever
// table the message came from.
static int32_t contentsList3(SmdTable *c, SmdContentsInfo *info, int32_t code, void *data) {
    switch (code) {
        case 6: smdBroadcast(info->source, 56, nullptr); return 1;
        case 101: return rowsMayGo(info, data ? *(const SmdRowRanges **)data : nullptr);
        case 105: return askBeforeSave(c, info);
        default: return 1;
    }
}

int32_t scdatContentsList3Proc(intptr_t a, intptr_t b, int32_t code, void *data) {
    SmdContentsInfo *info = (SmdContentsInfo *)a;
    if (!info || (info->suppress & 1)) return 1;
    return contentsList3((SmdTable *)b, info, code, data);
}

int32_t scdatContentsSourceList3Proc(intptr_t, intptr_t b, int32_t code, void *data) {
    SmdTable *c = (SmdTable *)b;
    SmdContentsInfo *info = scdatContentsInfo(c);
    if (!info || (info->suppress & 2)) return 1;
    return code == 104 || code == 105 ? contentsList3(c, info, code, data) : 1;
}

int32_t scdatContentsStyleProc(intptr_t a, intptr_t b, const PrefStyleChange *change) {
    SmdTable *c = (SmdTable *)a;
    SmdContentsInfo *info = (SmdContentsInfo *)b;
    // 0x1000 is bit 12, the one prefFlagBit12 reports. The last test ignores a call for a record
    // that is no longer the table's own.
    if (!change || !(change->bits & 0x1000) || scdatContentsInfo(c) != info) return 1;
    Boolean on = prefFlagBit12() != 0;
    // Turning the preference off changes nothing while a source column has negative storage, since
    // bit 1 alone calls for the other type menu.
    if (!on && (info->flags & 1)) return 1;
    if (((info->flags & 2) != 0) != on) {
        // The flag changes first because the rebuild below picks its menu by it; a count of -1
        // keeps the cells' items.
        info->flags = on ? info->flags | 2 : info->flags & ~2;
        scdatContentsCodedColumn(c, -1, 1);
    }
    return 1;
}

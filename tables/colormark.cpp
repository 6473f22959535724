// Colouring or marking rows by a column's levels, and the pop-up menu of a
// column's distinct values.
#include <cstring>

#include "tables/services.h"
#include "tables/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/services.h"
#include "kit/menu.h"
#include "kit/quickdraw.h"
#include "kit/script.h"
#include "numeric/statvar.h"
#include "table/services.h"
#include "table/smdata.h"
#include "table/smdcell.h"

// Asks which column to use and colours or marks the rows by its levels, and separately offers a
// column's distinct values as a pop-up menu. The dialog enables item 1 only while a column is
// selected and item 6 or 7 is checked; the choices are read before the dialog closes, and
// colouring runs first, so its failure skips the marking. The menu walks a sort index one run of
// equal values at a time, keeps one row for each item, and reads the chosen value back from that
// row.
int32_t scdatColorMarkByColumn(SmdTable *t) {
    if (!t) return 0;
    DlgState st;
    DlgListGroup g;
    DlgListEntry e = {};
    DlgItemKey keys[2] = {{'1', 6}, {'2', 7}};
    int16_t tab[4] = {0};
    std::memset(&st, 0, sizeof st);
    std::memset(&g, 0, sizeof g);
    st.helpItem = 4;
    st.helpTopic = 760;
    st.tabOrder = tab;
    st.listGroup = &g;
    st.keyCount = 2;
    st.keyTable = keys;
    st.flags = 1;  // OK follows the rule below, not the list's
    g.firstListItem = 5;
    g.listCount = 1;
    g.lists = &e;
    g.drawProc = dlgListItemDrawProc;
    e.flags = dlgListNoDoubleClick;
    DialogPtr d = dlgOpen(171, 0, &st.savedPort, (intptr_t)&st);
    if (!d) return 0;
    dlgSetText(d, 8, smdGetNameC(t));
    Rect r;
    dlgGetItemRect(d, 5, &r);
    InsetRect(&r, 3, 3);
    e.list = svListNewColumnList(d, &r, t, 0, nullptr, 1);
    if (!e.list) {
        dlgStateClose(d, &st);
        return 0;
    }
    SetDialogItem(d, 5, userItem, (Handle)g.drawProc, &r);
    dlgTabOrderAdd(d, &st, -5);
    dlgSetValue(d, 6, 1);
    dlgSetValue(d, 7, 0);
    Boolean ok = dlgStateShow(d, &st, 1);
    int16_t item = 0;
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        if (item == 6 || item == 7) dlgToggleCheck(d, item);
        dlgEnableItemIf(d, 1, svListSelectedCount(e.list) > 0 && (dlgGetValue(d, 6) || dlgGetValue(d, 7)));
    }
    SmdVar *v = nullptr;
    Boolean colour = dlgGetValue(d, 6) != 0, marker = dlgGetValue(d, 7) != 0;
    if (ok && item == 1) {
        int16_t row = svListNextSelected(e.list, -1, nullptr, nullptr);
        if (row >= 0) v = svListRowColumn(e.list, row);
    }
    dlgStateClose(d, &st);
    if (!v) return 0;
    int32_t result = 1;
    if (colour && !(result = statVarColorMarkRows(t, v, 0))) return 0;
    if (marker) result = statVarColorMarkRows(t, v, 1);
    return result;
}

// Whether the value at a row is the given one: doubles exactly, texts
// without regard to case or diacritical marks.
static Boolean sameValue(SmdTable *t, SmdVar *v, int32_t row, const void *value) {
    // 300 bytes hold either an 8-byte double or a Pascal string of at most 256 bytes with its
    // length byte.
    uint8_t cell[300];
    smdVarValue(t, v, row, cell);
    if (smdVarType(v) == smdNumeric) {
        double a, b;
        std::memcpy(&a, cell, 8);
        std::memcpy(&b, value, 8);
        return a == b;
    }
    return EqualString(cell, (const unsigned char *)value, false, false);
}

// The chosen value is read from the level's first row, not from the item
// text, so that a number shown with fewer decimals comes back whole.
int32_t scdatValueMenu(Point where, SmdTable *t, SmdVar *v, void *value, int32_t markCurrent) {
    if (!t || !v || !value) return 0;
    int32_t type = smdVarModelType(v);
    if (type != 1 && type != 2) return 0;
    MenuHandle m = NewMenu(32767, smdVarName(v));
    if (!m) return 0;
    int32_t n = smdGetRowCount(t);
    SmdVar *keys[1] = {v};
    SmdSortEntry *e = n > 0 ? scdatSortIndex(t, keys, nullptr, 1, nullptr) : nullptr;
    int32_t groups = e ? scdatSortGroupCount(e, n) : 0;
    // One slot per level, at least one so that an empty table still gets a block; a null here
    // covers a failed sort as well as a failed allocation.
    int32_t *first = e ? (int32_t *)MEMNewClearAlert((groups ? groups : 1) * 4, PSTR("tempValueMenuRows")) : nullptr;
    if (!first) {
        MEMFree(&e);
        DisposeMenu(m);
        return 0;
    }
    int16_t under = 0, items = 0;
    for (int32_t i = 0; i < n && items < 32000;) {
        // A count of zero is taken as 1, so the walk moves forward on each pass.
        int32_t c = e[i].count > 0 ? e[i].count : 1;
        int32_t row = (int32_t)e[i].row;
        // The run's order need not follow the rows, so the smallest is searched for: rows 7, 3, 9
        // give 3.
        for (int32_t k = 1; k < c && i + k < n; ++k)
            if ((int32_t)e[i + k].row < row) row = (int32_t)e[i + k].row;
        Str255 text, shown;
        smdCellText(t, v, row, text, 1);
        shown[0] = 0;
        // A menu item that begins with a hyphen can be drawn as a dividing line, so -5 is shown as
        // " -5".
        if (text[0] && text[1] == '-') pstrCopy(PSTR(" "), shown);
        pstrAppend(shown, text);
        // AppendMenu reads characters such as ; ( and / as commands. SetMenuItemText takes them
        // literally, so the value goes in over a placeholder.
        AppendMenu(m, PSTR("item"));
        SetMenuItemText(m, ++items, shown);
        first[items - 1] = row;
        if (markCurrent && !under && sameValue(t, v, row, value)) under = items;
        i += c;
    }
    MEMFree(&e);
    // A pop-up menu has to be in the menu list, under -1, while PopUpMenuSelect runs; DeleteMenu
    // takes it out again before disposal.
    InsertMenu(m, -1);
    LocalToGlobal(&where);
    int32_t res = items ? PopUpMenuSelect(m, where.v, where.h, under ? under : 1) : 0;
    // The low word of the result is the item number, the high word the menu's ID.
    int16_t chosen = (int16_t)(res & 0xFFFF);
    int32_t result = 0;
    if (res && chosen >= 1 && chosen <= items) {
        uint8_t cell[300];
        smdVarValue(t, v, first[chosen - 1], cell);
        // The caller's buffer must take 8 bytes for a numeric column and up to 256 for text.
        if (smdVarType(v) == smdNumeric) std::memcpy(value, cell, 8);
        else pstrCopy(cell, (unsigned char *)value);
        result = 1;
    }
    MEMFree(&first);
    DeleteMenu(32767);
    DisposeMenu(m);
    return result;
}

// Launch dialogs and list dialogs.
#include "shell/services.h"
#include "foundation/launchdlg.h"

#include <cstring>

#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "shell/appstate.h"
#include "shell/help.h"
#include "shell/menus.h"
#include "table/smdata.h"

// ---- tab order --------------------------------------------------------------

static int16_t entryItem(int16_t e) {
    // A tab order entry packs three things: a negative sign marks a list, a positive one a text
    // field, and 100 added to the magnitude marks a hidden item. So -105 is hidden list item 5 and
    // yields 5. Item numbers must therefore stay below 100.
    int16_t m = (int16_t)(e < 0 ? -e : e);
    return m > 99 ? (int16_t)(m - 100) : m;
}

// Element 0 of the tab order is the entry count and the focus index counts from 1. The answer is 0
// when there is no tab order or the index lies outside it, and callers take 0 as no focus.
static int16_t focusedItem(DlgState *st) {
    if (!st->tabOrder || st->focusIndex < 1 || st->focusIndex > st->tabOrder[0]) return 0;
    return entryItem(st->tabOrder[st->focusIndex]);
}

static Boolean focusedIsText(DlgState *st) {
    return st->tabOrder && st->focusIndex >= 1 && st->tabOrder[st->focusIndex] > 0;
}

// The array carries no capacity, so its owner must provide one slot for the count plus one for
// each entry that will be added.
void dlgTabOrderAdd(DialogPtr, DlgState *st, int16_t entry) {
    if (!st->tabOrder) return;
    st->tabOrder[++st->tabOrder[0]] = entry;
}

static void invalFocus(DialogPtr d, DlgState *st, int16_t item);

// Accepts the item with either sign and returns the item that has the focus afterwards. An item
// without an entry leaves the focus where it was, except that a dialog with no focus yet gets its
// first entry. Text selection and list frames are touched only when the index really changes.
int16_t dlgFocusItem(DialogPtr d, DlgState *st, int16_t item) {
    if (!st->tabOrder) return 0;
    int16_t want = (int16_t)(item < 0 ? -item : item);
    int16_t old = st->focusIndex, found = 0;
    for (int16_t i = 1; i <= st->tabOrder[0]; ++i)
        if (entryItem(st->tabOrder[i]) == want) {
            found = i;
            break;
        }
    if (found) {
        int16_t &e = st->tabOrder[found];
        // Keeps the entry's sign, so a list stays a list, but writes the bare number. That also
        // removes a hidden mark: -105 becomes -5.
        e = e < 0 ? (int16_t)-want : want;
        st->focusIndex = found;
    } else if (st->focusIndex == 0 && st->tabOrder[0] > 0) {
        st->focusIndex = 1;
    }
    if (st->focusIndex != old) {
        // The old text field is deactivated before the new one is selected. Then both the old and
        // the new item are invalidated, because a list shows the focus in its frame and the old
        // frame has to be thinned as well.
        if (old >= 1 && old <= st->tabOrder[0] && st->tabOrder[old] > 0) dlgActivateTE(d, 0);
        if (focusedIsText(st)) dlgFocusText(d, focusedItem(st), 0);
        if (old >= 1 && old <= st->tabOrder[0]) invalFocus(d, st, entryItem(st->tabOrder[old]));
        invalFocus(d, st, focusedItem(st));
    }
    return focusedItem(st);
}

// The sign of the argument is the command: a positive item is hidden, a negative one shown. With
// 5, the entry -5 becomes -105 and tabKey steps over it; with -5 it becomes -5 again. An item that
// has no entry in the tab order is left as it is.
void dlgTabOrderShowItem(DialogPtr d, DlgState *st, int16_t item) {
    if (!st->tabOrder) return;
    int16_t m = (int16_t)(item < 0 ? -item : item);
    for (int16_t i = 1; i <= st->tabOrder[0]; ++i) {
        int16_t &e = st->tabOrder[i];
        if (entryItem(e) != m) continue;
        int16_t sign = e < 0 ? -1 : 1;
        if (item > 0) {
            HideDialogItem(d, m);
            e = (int16_t)(sign * (m + 100));
        } else {
            ShowDialogItem(d, m);
            e = (int16_t)(sign * m);
        }
    }
}

// ---- life of a dialog with a state ------------------------------------------

static Boolean itemShown(DialogPtr d, int16_t item) {
    // HideDialogItem moves a rectangle 16384 to the right, so a left edge of 20 becomes 16404.
    // Testing against 8192 tells the two positions apart.
    int16_t type;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &type, &h, &r);
    return r.left < 8192;
}

// Appends the text fields to whatever list entries the opener has already put in the tab order, so
// it should run once per opening. Focus, button states and the filter are settled before
// ShowWindow, and the window first appears in its final state. A 0 return leaves the closing to
// the caller.
Boolean dlgStateShow(DialogPtr d, DlgState *st, Boolean disableOK) {
    dlgOrderButtons(d, st->helpItem ? st->helpItem : 2);
    if (st->textItems && st->textItems[0] > 0) {
        int16_t n = st->textItems[0];
        for (int16_t i = 0; i < n; ++i) dlgTabOrderAdd(d, st, st->textItems[1 + i]);
        menuEditForText();
        // A hidden field would take the keys out of sight: the first shown one.
        for (int16_t i = 0; i < n && st->focusIndex == 0; ++i)
            if (itemShown(d, st->textItems[1 + i])) dlgFocusItem(d, st, st->textItems[1 + i]);
        // No field took the focus, for instance because they are hidden. The first entry is then
        // used, so that later steps have a valid index.
        if (st->focusIndex == 0 && st->tabOrder && st->tabOrder[0] > 0) st->focusIndex = 1;
    } else if (st->focusIndex == 0 && st->tabOrder && st->tabOrder[0] > 0) {
        st->focusIndex = 1;
    }
    if (focusedIsText(st)) dlgSelectText(d, focusedItem(st), nullptr);
    if (disableOK) dlgDisableItem(d, 1);
    st->filterProc = dlgStateFilterProc();
    if (!st->filterProc) {
        SysBeep(10);
        return 0;
    }
    utilArrowCursor();
    ShowWindow(d);
    return 1;
}

ModalFilterProcPtr dlgStateFilterProc(void) { return dlgStateFilter; }

// Lists are disposed before the dialog whose window they draw in, and their pointers cleared. Row
// maps and role flags are not released here: dlgLaunchClose or freeTargetMap does that, depending
// on how the maps were allocated.
void dlgStateClose(DialogPtr d, DlgState *st) {
    if (!d) return;
    if (DlgListGroup *g = st->listGroup)
        for (int32_t k = 0; k < g->listCount; ++k) {
            svListDispose(g->lists[k].list);
            g->lists[k].list = nullptr;
        }
    dlgClose(d, st->savedPort);
}

// Without an explicit count there is one Add button per role list. List 0 is the source and has
// none, so four lists mean three buttons.
static int32_t addButtonCount(DlgListGroup *g) { return g->addCount ? g->addCount : g->listCount - 1; }

// Counts from 1 because list 0 is the source: with firstAddItem 8, item 8 stands for list 1. Items
// outside the button range give -1.
static int32_t addButtonList(DlgListGroup *g, int16_t item) {
    int32_t k = item - g->firstAddItem + 1;
    return k >= 1 && k <= addButtonCount(g) ? k : -1;
}

static int32_t listOfItem(DlgListGroup *g, int16_t item) {
    int32_t k = item - g->firstListItem;
    return k >= 0 && k < g->listCount ? k : -1;
}

// A negative maxRows means no limit. With 0 the list counts as full even when empty.
static Boolean listFull(const DlgListEntry &e) { return e.maxRows >= 0 && svListRowCount(e.list) >= e.maxRows; }

// Applies the focus that the filter or a step left in nextFocus: a positive value is the item to
// focus, -1 lets a hit on an edit field decide, and 0 changes nothing. After that it recomputes
// the buttons from the lists, so it must run after rows have been added or removed.
void dlgStateItemHit(DialogPtr d, DlgState *st, int16_t item) {
    int16_t focused = focusedItem(st);
    if (st->nextFocus > 0 && st->nextFocus != focused) dlgFocusItem(d, st, st->nextFocus);
    else if (st->nextFocus == -1 && st->textItems && dlgIsEditItem(d, item)) dlgFocusItem(d, st, item);
    // Bit 0 of the flags means that the caller looks after the button states itself.
    if (st->flags & 1) return;
    DlgListGroup *g = st->listGroup;
    if (!g) {
        dlgEnableItem(d, 1);
        return;
    }
    if (g->listCount == 1) {
        const DlgListEntry &e = g->lists[0];
        // In a dialog with one list, minRows is a demand on the selection, not on the row count:
        // OK stays off until something is selected. With minRows 0 an empty selection may be
        // confirmed.
        dlgEnableItemIf(d, 1, !(e.minRows > 0 && svListSelectedCount(e.list) == 0));
        return;
    }
    // With several lists OK depends on how many rows the lists hold. An Add button needs a
    // selection in the source and room in its own list, and Remove needs a selection in any list.
    Boolean sourceSel = g->lists[0].list && svListSelectedCount(g->lists[0].list) > 0;
    Boolean okOn = 1, anySel = 0;
    for (int32_t k = 0; k < g->listCount; ++k) {
        const DlgListEntry &e = g->lists[k];
        if (!e.list) continue;
        if (svListRowCount(e.list) < e.minRows) okOn = 0;
        if (svListSelectedCount(e.list) > 0) anySel = 1;
        if (k >= 1 && k <= addButtonCount(g) && e.maxRows != 0)
            dlgEnableItemIf(d, (int16_t)(g->firstAddItem + k - 1), sourceSel && !listFull(e));
    }
    dlgEnableItemIf(d, 1, okOn);
    if (g->removeItem) dlgEnableItemIf(d, (int16_t)g->removeItem, anySel);
}

// Reports a click on a text field other than the focused one. The filter then returns it as the
// item hit, and dlgStateItemHit moves the focus through nextFocus. For the field that already has
// the focus it returns 0, so the Dialog Manager places the insertion point as usual.
Boolean dlgStateItemChanged(DialogPtr d, DlgState *st, int16_t item) {
    if (!st->textItems) return 0;
    int16_t n = st->textItems[0];
    for (int16_t i = 0; i < n; ++i)
        if (st->textItems[1 + i] == item) {
            if (item == focusedItem(st)) return 0;
            st->nextFocus = item;
            return 1;
        }
    return 0;
}

// Add button: the double-clicked role list first, else the button's own.
static void stepAdd(DlgState *st, int32_t k) {
    DlgListGroup *g = st->listGroup;
    DlgListEntry &e = g->lists[k];
    // After a double click clickRow names the row, and just that row is added. After a button
    // click it is -1, which makes dlgListAddSelected take the whole selection of the source.
    if (e.maxRows != 0 && !(e.flags & dlgListReadOnly))
        dlgListAddSelected(g, g->roleFlags, 0, (int16_t)k, st->clickRow, 1);
    st->nextFocus = (int16_t)(g->firstListItem + k);
}

// A double click removes the clicked row from the clicked list alone. The Remove button goes
// through the lists in turn and takes out their selected rows, then sends the focus back to the
// source.
static void stepRemove(DlgState *st) {
    DlgListGroup *g = st->listGroup;
    Boolean dbl = st->doubleClick && st->clickList >= 0;
    for (int32_t k = 0; k < g->listCount; ++k) {
        if (dbl && k != st->clickList) continue;
        DlgListEntry &e = g->lists[k];
        if (!e.list) continue;
        if (e.flags & dlgListReadOnly) {
            st->nextFocus = -1;
            continue;
        }
        dlgListRemoveSelected(&e, g->roleFlags, (int16_t)k, dbl ? st->clickRow : (int16_t)-1);
        // The double click took the last row, so the focus moves to the source, where new rows can
        // be chosen.
        if (dbl && k > 0 && svListRowCount(e.list) == 0) st->nextFocus = (int16_t)g->firstListItem;
    }
    if (!dbl) st->nextFocus = (int16_t)g->firstListItem;
}

// Handles one ModalDialog round and returns its item. OK and Cancel come back at once with the
// lists untouched, so the caller can still read them. Dialogs with extra controls call this in a
// loop of their own, as dlgChooseTables does for its check box.
int16_t dlgStateStep(DialogPtr d, DlgState *st) {
    int16_t item = 0;
    ModalDialog(st->filterProc, &item);
    if (item == 1 || item == 2) return item;
    if (item > 2 && item == st->helpItem) {
        helpShowTopic(st->helpTopic);
        // ParamText strings are shared by all dialogs, and a help window may replace them. Setting
        // them again keeps this dialog's text right when it is redrawn.
        if (st->paramText) ParamText(st->paramText, PSTR(""), PSTR(""), PSTR(""));
        return item;
    }
    if (DlgListGroup *g = st->listGroup) {
        int32_t k = addButtonList(g, item);
        // After a double click in the source the target is the list that doubleClickTarget
        // recorded. It outranks k, because the returned button number may have been shifted and
        // can stand for another list.
        if (k > 0) stepAdd(st, st->doubleClick && st->clickList > 0 ? st->clickList : k);
        if (g->removeItem && item == g->removeItem) stepRemove(st);
    }
    if (item > 2) dlgStateItemHit(d, st, item);
    return item;
}

// The dialog is still open on return, whether the answer is 1 or 0. Callers read lists and fields
// first and close it afterwards.
Boolean dlgStateRun(DialogPtr d, DlgState *st) {
    for (;;) {
        int16_t item = dlgStateStep(d, st);
        if (item == 1) return 1;
        if (item == 2) return 0;
    }
}

// ---- the filter -------------------------------------------------------------

static int16_t doubleClickTarget(DlgListGroup *g, DlgState *st) {
    // Picks the role list that receives a row double-clicked in the source. The first pass
    // considers lists with a minRows, the second those without: if list 1 is optional and list 2
    // needs a row, list 2 is chosen until it is full, then list 1. Read-only, full and
    // zero-capacity lists are skipped, and 0 means there is no taker.
    int32_t chosen = -1;
    for (int pass = 0; pass < 2 && chosen < 0; ++pass)
        for (int32_t k = 1; k < g->listCount && chosen < 0; ++k) {
            const DlgListEntry &e = g->lists[k];
            if (!e.list || e.maxRows == 0 || (e.flags & dlgListReadOnly) || listFull(e)) continue;
            if ((pass == 0) == (e.minRows != 0)) chosen = k;
        }
    if (chosen < 0) return 0;
    st->clickList = (int16_t)chosen;
    int32_t button = g->firstAddItem + chosen - 1;
    // Brings the number back into the button range, since dlgStateStep recognises just those
    // items. Lists of capacity 0 are discounted; the source is in that count too, hence the minus
    // one. With buttons 10 and 11, chosen list 3, and lists 0 and 1 of capacity 0, item 12 becomes
    // 12 - (2 - 1) = 11.
    if (button > g->firstAddItem + addButtonCount(g) - 1) {
        int32_t zero = 0;
        for (int32_t k = 0; k < g->listCount; ++k)
            if (g->lists[k].maxRows == 0) ++zero;
        button -= zero - 1;
    }
    return (int16_t)button;
}

// Runs a whole click in list k and turns a double click into a button item, so dlgStateStep
// handles it like a press of that button. It returns 1 because the event is used up here, also for
// a list that takes no clicks, where the item is 0.
static Boolean listMouseDown(DialogPtr d, DlgState *st, int32_t k, Point local, EventRecord *e, int16_t *itemHit) {
    DlgListGroup *g = st->listGroup;
    DlgListEntry &entry = g->lists[k];
    int16_t listItem = (int16_t)(g->firstListItem + k);
    if ((entry.flags & dlgListNoClicks) || !entry.list) {
        *itemHit = 0;
        return 1;
    }
    int16_t f = focusedItem(st);
    // Focus moves at once only from one list to another. If a text field has it, the change waits
    // in nextFocus until dlgStateItemHit.
    if (f != listItem && st->focusIndex && st->tabOrder[st->focusIndex] < 0) dlgFocusItem(d, st, listItem);
    st->nextFocus = listItem;
    // While the click is tracked this flag makes dlgListsDeselect pass over the list. The whole
    // flag word is saved and put back, so a list that already had the flag keeps it.
    uint32_t saved = entry.flags;
    entry.flags |= dlgListNotBuilt;
    Boolean dbl = dlgListClick((int16_t)k, entry.list, local, e, itemHit);
    entry.flags = saved;
    if (!dbl) return 1;
    st->doubleClick = 1;
    st->clickRow = LLastClick(entry.list).v;
    st->clickList = (int16_t)k;
    if (entry.flags & dlgListNoDoubleClick) return 1;
    // A double click in a lone list stands for Remove, or for OK where there is no Remove item. In
    // a role list it means Remove, and in the source it means the Add button of the chosen target,
    // with a beep if none can take the row.
    if (g->listCount == 1) *itemHit = (int16_t)(g->removeItem ? g->removeItem : 1);
    else if (k > 0) *itemHit = (int16_t)g->removeItem;
    else if (!(*itemHit = doubleClickTarget(g, st))) SysBeep(10);
    return 1;
}

// ---- the keyboard --------------------------------------------------------------
// Tab and Shift+Tab walk the tab order's shown entries; the focused list is
// framed thicker, and its arrow keys, Home and End move its selection (Shift
// extends it), so a launch dialog needs no mouse.

static Rect focusRing(ListHandle l) {
    // Lies two pixels outside the list, one beyond the plain frame. Drawing and invalidating both
    // use this rectangle, so they must keep sharing it or traces of the thick frame would remain.
    Rect r = (*l)->rView;  // the list's edge, its scroll bar included
    if ((*l)->vScroll) r.right = (int16_t)(r.right + hostScrollBarWidth);
    InsetRect(&r, -2, -2);
    return r;
}

// A text field has no list and is passed over. InvalRect works on the current port, so the dialog
// is made current for the call and the earlier port restored.
static void invalFocus(DialogPtr d, DlgState *st, int16_t item) {
    int32_t k = st->listGroup ? listOfItem(st->listGroup, item) : -1;
    ListHandle l = k >= 0 ? st->listGroup->lists[k].list : nullptr;
    if (!l) return;
    GrafPtr was;
    GetPort(&was);
    SetPort(d);
    Rect r = focusRing(l);
    InvalRect(&r);
    SetPort(was);
}

// Tab walks the lists of a dialog that has no text fields; where there are
// fields the Dialog Manager's own Tab goes on as ever.
static Boolean tabKey(DialogPtr d, DlgState *st, Boolean back) {
    int16_t n = st->tabOrder ? st->tabOrder[0] : 0;
    if (n < 1) return 0;
    for (int16_t i = 1; i <= n; ++i)
        if (st->tabOrder[i] > 0 && st->tabOrder[i] < 100) return 0;
    // With no focus the walk starts at the far end, so its first step lands on the first entry, or
    // on the last one when going backwards.
    int16_t at = st->focusIndex >= 1 && st->focusIndex <= n ? st->focusIndex : (int16_t)(back ? 1 : n);
    for (int16_t step = 1; step <= n; ++step) {
        // Adding n - step instead of subtracting keeps the remainder from going negative. With
        // three entries and the focus on 3, Tab gives (2 + 1) % 3 + 1 = 1 and Shift+Tab gives (2 +
        // 2) % 3 + 1 = 2. The last step returns to the start, so a single visible list still takes
        // the key.
        int16_t i = (int16_t)((at - 1 + (back ? n - step : step)) % n + 1);
        int16_t e = st->tabOrder[i], m = (int16_t)(e < 0 ? -e : e);
        if (m > 99) continue;  // hidden
        dlgFocusItem(d, st, e);
        st->nextFocus = focusedItem(st);
        return 1;
    }
    return 0;
}

// Returns 1 when the key was used for the focused list, and 0 to let the remaining key handling
// see it. A list without rows swallows the key and reports item 0.
static Boolean listKey(DialogPtr d, DlgState *st, int16_t ch, uint16_t mods, int16_t *itemHit) {
    if (ch != kUpArrowChar && ch != kDownArrowChar && ch != kHomeChar && ch != kEndChar) return 0;
    if (!st->listGroup || !st->tabOrder || st->focusIndex < 1 || st->tabOrder[st->focusIndex] >= 0) return 0;
    TEHandle te = ((DialogPeek)d)->textH;
    if (te && (*te)->active) return 0;  // the keys are the field's
    int16_t item = focusedItem(st);
    int32_t k = listOfItem(st->listGroup, item);
    DlgListEntry *e = k >= 0 ? &st->listGroup->lists[k] : nullptr;
    if (!e || !e->list || (e->flags & dlgListNoClicks)) return 0;
    int16_t rows = svListRowCount(e->list);
    if (rows < 1) {
        *itemHit = 0;
        return 1;
    }
    // Up moves from the first selected row and Down from the last. With rows 3 to 5 of ten
    // selected, Up goes to 2 and Down to 6. At either end the row stays put, and with no selection
    // both arrows start at row 0.
    int16_t first = svListNextSelected(e->list, -1, nullptr, nullptr), last = first;
    for (int16_t r = first; r >= 0; r = svListNextSelected(e->list, r, nullptr, nullptr)) last = r;
    int16_t to = ch == kHomeChar ? 0 : ch == kEndChar ? (int16_t)(rows - 1)
                 : first < 0     ? 0
                 : ch == kUpArrowChar ? (int16_t)(first > 0 ? first - 1 : 0)
                                      : (int16_t)(last < rows - 1 ? last + 1 : rows - 1);
    SetPort(d);
    dlgListsDeselect(st->listGroup->lists, st->listGroup->listCount, k);
    if ((mods & shiftKey) && first >= 0) {
        svListSelectCell(e->list, Cell{to, 0});
        LAutoScroll(e->list);
    } else {
        svListSelectOnly(e->list, Cell{to, 0});
    }
    // Reporting the list as the item hit sends the key through dlgStateItemHit, so buttons follow
    // the new selection just as after a click.
    st->nextFocus = item;
    *itemHit = item;
    return 1;
}

// Gets its state from the window's reference value, where dlgOpen put it, and does nothing without
// one. It sees an event before ModalDialog does and leaves notes for the step that follows:
// nextFocus for the focus, and clickList, clickRow and doubleClick for the action. Returning 0
// hands the event on to the Dialog Manager.
Boolean dlgStateFilter(DialogPtr d, EventRecord *e, int16_t *itemHit) {
    DlgState *st = (DlgState *)GetWRefCon(d);
    if (!st) return 0;
    st->doubleClick = 0;
    if (int16_t f = focusedItem(st)) {
        // By default the next focus is the present one, which dlgStateItemHit takes as no change.
        st->nextFocus = f;
        if (st->textItems) dlgActivateTE(d, dlgIsEditItem(d, f));
    }
    if (e->what != updateEvt) st->clickList = st->clickRow = -1;
    switch (e->what) {
        case updateEvt: dlgPassEvent(d, e); return 0;
        case keyDown:
        case autoKey: {
            int16_t ch = (int16_t)(e->message & charCodeMask);
            // Command and Option combinations skip the list keys and go to the general filter and
            // then the key table.
            if (!(e->modifiers & (cmdKey | optionKey))) {
                if (ch == kTabChar && st->listGroup && tabKey(d, st, (e->modifiers & shiftKey) != 0)) {
                    *itemHit = 0;
                    return 1;
                }
                if (listKey(d, st, ch, e->modifiers, itemHit)) return 1;
            }
            Boolean handled = dlgFilterProc(d, e, st->textItems, itemHit);
            // The general filter's item 3 is translated to this dialog's own help item, for
            // example 6 in the chooser dialog.
            if (handled && *itemHit == 3 && st->helpItem) *itemHit = st->helpItem;
            if (!handled && (e->modifiers & cmdKey)) {
                *itemHit = dlgItemForKey(d, st->keyTable, st->keyCount, (int16_t)(e->message & charCodeMask));
                handled = *itemHit != 0;
            }
            return handled;
        }
        case mouseDown: break;
        default: return 0;
    }
    Point p = e->where;
    // The event holds a global point. The dialog must be the current port before the item lookup,
    // since the same variable is passed on afterwards as the local point of a list click.
    SetPort(d);
    int16_t item = dlgFindItemAt(d, &p);
    // OK, Cancel and clicks outside the items are left to ModalDialog.
    if (item <= 2) return 0;
    st->nextFocus = -1;
    DlgListGroup *g = st->listGroup;
    if (g && (g->removeItem == 0 || item != g->removeItem)) {
        int32_t k = addButtonList(g, item);
        if (k > 0) {
            // The button itself is tracked by the Dialog Manager, hence the 0. Recording the list
            // here lets dlgStateStep know the target once the press is completed.
            st->clickList = (int16_t)k;
            return 0;
        }
        if ((k = listOfItem(g, item)) >= 0) return listMouseDown(d, st, k, p, e, itemHit);
    } else if (g) {
        return 0;
    }
    if (dlgStateItemChanged(d, st, item)) {
        *itemHit = item;
        return 1;
    }
    return 0;
}

Boolean dlgListKeyFilter(EventRecord *e, DialogPtr d, const int16_t *items, int16_t *itemHit) {
    if (dlgStateKey(d, e, itemHit)) return 1;
    int16_t cur = 0;
    if (items && dlgFindEditField(d, items + 1, items[0], &cur) >= 0) *itemHit = cur;
    return 0;
}

// ---- lists of a group -------------------------------------------------------

// Role lists of two-list dialogs keep a capacity word before their row map.
static Boolean growRowMap(DlgListEntry &to, int16_t sourceRows) {
    // Used when there are no role flags and thus no limit known beforehand. The capacity grows in
    // multiples of the source rows: with 10 rows it goes from 0 to 10, then to 20. The map points
    // one word past the start of its block, so freeing has to step back by one. When it returns 0
    // the old map is still intact.
    int16_t rows = svListRowCount(to.list);
    int16_t cap = to.rowMap ? to.rowMap[-1] : 0;
    if (rows < cap) return 1;
    int32_t per = sourceRows > 0 ? sourceRows : 1;
    int32_t n = ((cap + per - 1) / per + 1) * per;
    if (n > 32000) return 0;
    int16_t *block = (int16_t *)MEMNew((int32_t)((n + 1) * sizeof(int16_t)), PSTR("tempTwoListStack"));
    if (!block) return 0;
    block[0] = (int16_t)n;
    if (to.rowMap) {
        std::memcpy(block + 1, to.rowMap, (size_t)rows * sizeof(int16_t));
        int16_t *old = to.rowMap - 1;
        MEMFree(&old);
    }
    to.rowMap = block + 1;
    return 1;
}

// Tells whether source row s may not enter list to. An exclusive list refuses a row that has any
// role. Otherwise a role in another list blocks it unless that list's shareMask admits the target:
// a row in list 2 can join list 1 only if lists[2].shareMask has bit 1. The list the row comes
// from does not block it.
static Boolean skipForRoles(DlgListGroup *g, int16_t *roleFlags, int16_t from, int16_t to, int16_t s) {
    const DlgListEntry &t = g->lists[to];
    if (t.exclusiveMark) return roleFlags[s] != 0;
    if (roleFlags[s] & (1 << to)) return 1;
    for (int32_t j = 1; j < g->listCount; ++j) {
        if (j == from || j == to) continue;
        if ((roleFlags[s] & (1 << j)) && !(g->lists[j].shareMask & (1u << to))) return 1;
    }
    return 0;
}

// A negative row means the selected rows of the origin; otherwise that one row is taken, selected
// or not. The result is the target's total row count, not the number added, so a caller who needs
// to know whether anything arrived must compare counts.
int16_t dlgListAddSelected(DlgListGroup *g, int16_t *roleFlags, int16_t from, int16_t to, int16_t row,
                           Boolean selectNew) {
    DlgListEntry &f = g->lists[from], &t = g->lists[to];
    if (!t.list || t.maxRows == 0 || (t.maxRows > 0 && svListRowCount(t.list) >= t.maxRows)) {
        SysBeep(10);
        return 0;
    }
    int16_t fromRows = svListRowCount(f.list);
    for (int16_t r = row < 0 ? (int16_t)0 : row; r < fromRows; ++r) {
        if (row < 0 && !svListIsSelected(f.list, Cell{r, 0})) continue;
        // Role flags, exclusions and row maps are indexed by source row. For a row dragged from a
        // role list that index comes from the list's own map.
        int16_t s = from == 0 ? r : f.rowMap[r];
        if (t.excluded && t.excluded[s]) {
            if (row >= 0) {
                SysBeep(10);
                break;
            }
            continue;
        }
        if (roleFlags && skipForRoles(g, roleFlags, from, to, s)) {
            if (row >= 0) break;
            continue;
        }
        if (!roleFlags && !growRowMap(t, fromRows)) break;
        unsigned char text[300];
        // A negative mark also indents the text: -1 gives two spaces, -3 gives four. The cap of 40
        // plus at most 255 characters stays within the 300-byte buffer.
        int16_t pad = t.exclusiveMark < 0 ? (int16_t)(1 - t.exclusiveMark) : (int16_t)0;
        if (pad > 40) pad = 40;
        std::memset(text, ' ', (size_t)pad);
        int16_t len = (int16_t)(t.cellLength > 0 ? t.cellLength : 31);
        if (len > 255) len = 255;
        // LGetCell takes the room available in len and returns the actual length there, so len
        // must be set again for each row.
        LGetCell(text + pad, &len, Cell{r, 0}, f.list);
        if (from == 0) LSetSelect(0, Cell{r, 0}, f.list);
        int16_t nr = svListAddRow(t.list, -1, text, (int16_t)(len + pad));
        if (nr < 0) break;
        if (selectNew) LSetSelect(1, Cell{nr, 0}, t.list);
        // The map runs parallel to the list's rows; whatever adds or deletes a row has to change
        // both.
        t.rowMap[nr] = s;
        if (roleFlags) {
            if (t.exclusiveMark) roleFlags[s] = (int16_t)(t.exclusiveMark < 0 ? 1 : t.exclusiveMark);
            else roleFlags[s] = (int16_t)(roleFlags[s] | (1 << to));
        }
        if (t.maxRows > 0 && svListRowCount(t.list) >= t.maxRows) break;
        if (row >= 0) break;
    }
    return svListRowCount(t.list);
}

// With a row number it removes that row if it is selected, otherwise the whole selection, and
// returns how many rows went. The loop runs from the bottom, so a deletion does not shift rows
// still to be visited. A list without a map, while role flags exist, is merely deselected.
int16_t dlgListRemoveSelected(DlgListEntry *e, int16_t *roleFlags, int16_t k, int16_t row) {
    if (!e->list) return 0;
    int16_t n = svListRowCount(e->list), removed = 0;
    for (int16_t r = (int16_t)(n - 1); r >= 0; --r) {
        if (row >= 0 && r != row) continue;
        if (!svListIsSelected(e->list, Cell{r, 0})) continue;
        if (!roleFlags && !e->rowMap) {
            if (e->flags & dlgListRemoveDeselects) {
                LSetSelect(0, Cell{r, 0}, e->list);
            } else {
                LDelRow(1, r, e->list);
                ++removed;
            }
        } else if (e->rowMap) {
            int16_t s = e->rowMap[r];
            // An exclusive list owns the whole flag word and clears it; other lists give back just
            // their own bit, so roles in shared lists survive.
            if (roleFlags && s >= 0) roleFlags[s] = e->exclusiveMark ? (int16_t)0 : (int16_t)(roleFlags[s] & ~(1 << k));
            e->rowMap[r] = -1;
            LDelRow(1, r, e->list);
            ++removed;
        } else {
            LSetSelect(0, Cell{r, 0}, e->list);
        }
    }
    // Closes the gaps after the row loop, again from the end. Removing rows 0 and 2 from the map
    // 4, 7, 9 first leaves -1, 7, -1 and then 7, which matches the one remaining row.
    if (e->rowMap)
        for (int16_t i = (int16_t)(n - 1); i >= 0; --i)
            if (e->rowMap[i] == -1) blkDeleteShort(e->rowMap, n - 1, i);
    return removed;
}

void dlgListsDeselect(DlgListEntry *lists, int32_t count, int32_t except) {
    for (int32_t k = 0; k < count; ++k)
        if (k != except && lists[k].list && !(lists[k].flags & dlgListNotBuilt)) svListDeselectAll(lists[k].list);
}

void dlgGetRoleList(DlgListGroup *g, int32_t k) {
    if (g->lists[k].list) svListDeleteRows(g->lists[k].list, g->lists[k].rowMap, g->roleFlags);
}

void dlgListItemDrawProc(DialogPtr d, int16_t item) {
    DlgState *st = (DlgState *)GetWRefCon(d);
    if (!st || !st->listGroup) return;
    int32_t k = listOfItem(st->listGroup, item);
    ListHandle l = k >= 0 ? st->listGroup->lists[k].list : nullptr;
    if (!l) return;
    LUpdate(((WindowPeek)d)->port.visRgn, l);
    Rect frame = (*l)->rView;  // the list's edge, its scroll bar included
    if ((*l)->vScroll) frame.right = (int16_t)(frame.right + hostScrollBarWidth);
    InsetRect(&frame, -1, -1);
    // The list with the keyboard is framed a pixel thicker.
    Rect ring = focusRing(l);
    Boolean focused = st->tabOrder && st->focusIndex >= 1 && st->tabOrder[st->focusIndex] < 0 && focusedItem(st) == item;
    if (focused) {
        PenSize(2, 2);
        FrameRect(&ring);
        PenNormal();
    } else {
        // The thick ring covers the two pixels outside the list. patBic clears the outer one, and
        // the plain frame drawn last restores the inner one, so the order of these calls matters.
        PenMode(patBic);
        FrameRect(&ring);
        PenNormal();
    }
    FrameRect(&frame);
}

// ---- clicks and dragging ----------------------------------------------------

static struct {
    // The click being tracked. The List Manager calls its click loop without arguments, so
    // dlgListDragCells and the feedback find their data here. One click at a time can use it.
    DialogPtr dialog;
    DlgState *state;
    int16_t k;
    ListHandle list;
    int16_t itemUnder;
    int16_t calls;
} gDrag;

Boolean dlgListHitTest(DlgListGroup *g, int16_t item) {
    int32_t k = listOfItem(g, item);
    return k >= 0 && g->lists[k].list && !(g->lists[k].flags & dlgListNoClicks);
}

// The window of the list must hold its DlgState as reference value. On return itemHit is the item
// under the mouse at the end, which after a drag may be another list than the one clicked.
Boolean dlgListClick(int16_t k, ListHandle list, Point point, EventRecord *e, int16_t *itemHit) {
    DlgState *st = (DlgState *)GetWRefCon((*list)->port);
    DlgListGroup *g = st->listGroup;
    gDrag = {(*list)->port, st, k, list, (int16_t)(g->firstListItem + k), 0};
    uint16_t mods = e ? e->modifiers : 0;
    // Dragging is offered for clicks without modifiers, which leaves Shift and Command to extend
    // the selection; bit 1 of the group flags turns it off. The loop procedure is taken out again
    // after the click so that a later one does not inherit it.
    if (!(mods & (cmdKey | shiftKey | optionKey)) && !(g->flags & 2)) (*list)->lClikLoop = dlgListDragCells;
    dlgListsDeselect(g->lists, g->listCount, k);
    Point p = point;
    Boolean dbl = svListClick(list, &p, mods);
    (*list)->lClikLoop = nullptr;
    *itemHit = gDrag.itemUnder;
    return dbl;
}

void dlgListDragFeedback(void) {
    Point p;
    GetMouse(&p);
    // FindDialogItem counts from 0 and gives -1 for no item, so adding 1 yields the usual item
    // number, or 0 outside the items.
    int16_t item = (int16_t)(FindDialogItem(gDrag.dialog, p) + 1);
    if (item == gDrag.itemUnder) return;
    gDrag.itemUnder = item;
    if (dlgListHitTest(gDrag.state->listGroup, item)) dlgFocusItem(gDrag.dialog, gDrag.state, item);
}

static void feedbackOnMove(Point) { dlgListDragFeedback(); }

Boolean dlgListDragCells(void) {
    // The first call returns 1 so that LClick can carry on with the cell under the mouse before a
    // drag begins. The second call performs the entire drag, and later calls return 0 to end the
    // tracking.
    if (++gDrag.calls == 1) return 1;
    if (gDrag.calls > 2) return 0;
    svListDragSelection(gDrag.list, feedbackOnMove);
    dlgListDragFeedback();
    DlgState *st = gDrag.state;
    DlgListGroup *g = st->listGroup;
    int16_t item = gDrag.itemUnder;
    int16_t fromItem = (int16_t)(g->firstListItem + gDrag.k);
    if (item == fromItem) return 1;
    if (!dlgListHitTest(g, item)) return 0;
    int32_t to = listOfItem(g, item);
    DlgListEntry &f = g->lists[gDrag.k];
    Boolean added = 0;
    if (to > 0 && !(g->lists[to].flags & dlgListReadOnly)) {
        // The share bit for the target is set just for this add and then restored, so the list's
        // lasting rules do not change.
        uint32_t saved = f.shareMask;
        f.shareMask |= 1u << to;
        int16_t before = svListRowCount(g->lists[to].list);
        added = dlgListAddSelected(g, g->roleFlags, gDrag.k, (int16_t)to, -1, 1) > before;
        f.shareMask = saved;
        if (added) st->nextFocus = item;
    }
    // Rows leave a role list when they arrived elsewhere or were dropped on the source, which
    // simply means removal. The source itself, list 0, keeps its rows. They are still selected in
    // the role list at this point, which is how the removal finds them.
    if ((added || to == 0) && gDrag.k > 0 && !(f.flags & dlgListReadOnly)) {
        dlgListRemoveSelected(&f, g->roleFlags, gDrag.k, -1);
        st->nextFocus = 0;
    }
    return 0;
}

// ---- launch dialogs ---------------------------------------------------------

static Str255 gParamName;

static void cutName(ConstStr255Param name, unsigned char *out) {
    pstrCopy(name, out);
    // Keeps 31 characters and adds three dots, so a 40-character name comes out 34 long.
    if (out[0] > 31) {
        out[0] = 31;
        pstrAppend(out, PSTR("..."));
    }
}

// Creates the list and fills it from the columns' own roles: role 2 is accepted if roleMask has
// bit 4. Rows are added by number, so the source selection plays no part. Excluded columns are
// marked by source row for dlgListAddSelected to refuse later. It sets disableOK when the list
// ends up below its minimum and never clears it.
static Boolean buildRoleList(DialogPtr d, DlgState *st, int32_t k, SmdTable *table, Boolean *disableOK) {
    DlgListGroup *g = st->listGroup;
    DlgListEntry &e = g->lists[k];
    if (e.cellLength == 0) e.cellLength = 31;
    int16_t item = (int16_t)(g->firstListItem + k);
    e.list = dlgNewItemList(d, item, 1, 0, e.maxRows != 0 && e.maxRows != 1, 0, g->drawProc, 0);
    if (!e.list) return 0;
    ListHandle src = g->lists[0].list;
    for (int16_t r = 0; r < svListRowCount(src); ++r) {
        SmdVar *v = svListRowColumn(src, r);
        if (!v) continue;
        if (e.excluded && smdVarMatchesMask(v, (int32_t)e.excludeMask)) {
            e.excluded[r] = 1;
            continue;
        }
        if (!e.rowMap || listFull(e)) continue;
        int32_t role = smdVarRole(v);
        if (role >= 0 && role < 32 && (e.roleMask & (1u << role)))
            dlgListAddSelected(g, g->roleFlags, 0, (int16_t)k, r, 0);
    }
    if (svListRowCount(e.list) < e.minRows) *disableOK = 1;
    if (k <= addButtonCount(g)) dlgDisableItem(d, (int16_t)(g->firstAddItem + k - 1));
    return 1;
}

// Opens the dialog, builds the source list, allocates the maps, then fills the role lists, in that
// order because the maps are sized by the source rows. On failure it closes what it opened and
// returns null. After success the caller ends with dlgLaunchClose.
DialogPtr dlgLaunchOpen(SmdTable *table, DlgState *st, int16_t dialogID, int16_t hideItem) {
    Str255 name;
    cutName(smdGetNameC(table), name);
    if (st->paramItem == 0) {
        // The name goes into static storage because paramText keeps pointing at it: dlgStateStep
        // sets it again after help.
        pstrCopy(name, gParamName);
        st->paramText = gParamName;
        ParamText(gParamName, nullptr, nullptr, nullptr);
    }
    int16_t options = 0;
    // A negative hideItem carries a second message: its magnitude is the item to hide, and the
    // column list gets option 2.
    if (hideItem < 0) {
        hideItem = (int16_t)-hideItem;
        options = 2;
    }
    DialogPtr d = dlgOpen(dialogID, hideItem, &st->savedPort, (intptr_t)st);
    if (!d) return nullptr;
    if (st->paramItem) dlgSetItemParam(d, st->paramItem, name);
    if (st->titleFlag && st->title) SetWTitle(d, st->title);
    if (st->centerItem) dlgCenterItemText(d, st->centerText, st->centerItem);
    DlgListGroup *g = st->listGroup;
    if (st->tabOrder) st->tabOrder[0] = 0;
    g->drawProc = dlgListItemDrawProc;
    Rect r;
    dlgGetItemRect(d, (int16_t)g->firstListItem, &r);
    InsetRect(&r, 3, 3);
    ListHandle src = svListNewColumnList(d, &r, table, (int32_t)g->lists[0].excludeMask, nullptr, options);
    if (!src) {
        dlgStateClose(d, st);
        return nullptr;
    }
    g->lists[0].list = src;
    SetDialogItem(d, (int16_t)g->firstListItem, userItem, (Handle)g->drawProc, &r);
    dlgTabOrderAdd(d, st, (int16_t)-g->firstListItem);
    int16_t rows = svListRowCount(src);
    // One block serves the role flags and the maps. With 10 source rows and two role lists, one of
    // them with an exclusion mask, that is 10 + 10 + 20 = 40 words. A map needs no more entries
    // than the source has rows, because the role flags admit a row to a list once.
    int32_t words = rows;
    for (int32_t k = 1; k < g->listCount; ++k) {
        DlgListEntry &e = g->lists[k];
        if (e.maxRows < 0) e.maxRows = rows;
        if (e.maxRows != 0) words += rows * (e.excludeMask ? 2 : 1);
        dlgTabOrderAdd(d, st, (int16_t) - (g->firstListItem + k));
    }
    int16_t *block =
        (int16_t *)MEMNewZeroAlert((int32_t)((words ? words : 1) * sizeof(int16_t)), PSTR("tempDlogLEdInitFlags"));
    if (!block) {
        dlgStateClose(d, st);
        return nullptr;
    }
    g->roleFlags = block;
    // Hands out the block in the same order and amounts as the count above; the two loops must be
    // changed together. A list of capacity 0 gets no map, which buildRoleList takes as nothing to
    // fill.
    int16_t *next = block + rows;
    for (int32_t k = 1; k < g->listCount; ++k) {
        DlgListEntry &e = g->lists[k];
        e.rowMap = e.excluded = nullptr;
        if (e.maxRows == 0) continue;
        e.rowMap = next;
        next += rows;
        if (e.excludeMask) {
            e.excluded = next;
            next += rows;
        }
    }
    Boolean disableOK = 0;
    for (int32_t k = 1; k < g->listCount; ++k) {
        if (g->lists[k].flags & dlgListNotBuilt) continue;
        if (!buildRoleList(d, st, k, table, &disableOK)) {
            dlgLaunchClose(d, st);
            return nullptr;
        }
    }
    if (g->removeItem) dlgDisableItem(d, (int16_t)g->removeItem);
    // If any flag is set the window is not shown here, and the caller has to do it.
    if (st->flags == 0 && !dlgStateShow(d, st, disableOK)) {
        dlgLaunchClose(d, st);
        return nullptr;
    }
    return d;
}

// Freeing roleFlags frees the maps too, as they lie in the same block, so their pointers are
// cleared rather than freed. Read the row maps before calling this.
void dlgLaunchClose(DialogPtr d, DlgState *st) {
    dlgStateClose(d, st);
    if (DlgListGroup *g = st->listGroup) {
        MEMFree(&g->roleFlags);
        for (int32_t k = 0; k < g->listCount; ++k) g->lists[k].rowMap = g->lists[k].excluded = nullptr;
    }
}

// ---- other list dialogs -----------------------------------------------------

// Dialog 1010: OK, Cancel, (3), prompt 4, list 5, Help 6.
static DialogPtr openChooser(DlgState *st, DlgListGroup *g, DlgListEntry *e, int16_t *tab, int16_t hideHelp) {
    // The structures belong to the caller and must outlive the dialog, which keeps pointers to
    // them. With removeItem 0 a double click counts as OK.
    g->removeItem = 0;
    g->firstListItem = 5;
    g->listCount = 1;
    g->lists = e;
    g->drawProc = dlgListItemDrawProc;
    st->listGroup = g;
    st->tabOrder = tab;
    tab[0] = 0;
    DialogPtr d = dlgOpen(1010, 3, &st->savedPort, (intptr_t)st);
    if (d && hideHelp) HideDialogItem(d, 6);
    return d;
}

// Returns the number of chosen columns and an array that the caller must free. Cancel, failure and
// an empty selection all give 0 with a null array. A want below 2 passes option 1 to the list
// instead of 0.
int32_t dlgSelectColumns(SmdTable *table, int32_t want, int32_t mask, ConstStr255Param prompt, SmdVar ***out) {
    DlgState st = {};
    DlgListGroup g = {};
    DlgListEntry e = {};
    int16_t tab[4];
    *out = nullptr;
    DialogPtr d = openChooser(&st, &g, &e, tab, 1);
    if (!d) return 0;
    if (prompt) dlgSetText(d, 4, prompt);
    Rect r;
    dlgGetItemRect(d, 5, &r);
    InsetRect(&r, 3, 3);
    e.list = svListNewColumnList(d, &r, table, mask, nullptr, (int16_t)(want < 2 ? 1 : 0));
    if (!e.list) {
        dlgStateClose(d, &st);
        return 0;
    }
    SetDialogItem(d, 5, userItem, (Handle)g.drawProc, &r);
    dlgTabOrderAdd(d, &st, -5);
    int32_t n = 0;
    if (dlgStateShow(d, &st, 0) && dlgStateRun(d, &st)) {
        n = svListSelectedCount(e.list);
        if (n > 0) {
            SmdVar **a = (SmdVar **)MEMNewArrayAlert(n, (int32_t)sizeof(SmdVar *), PSTR("SelSmVar"));
            if (a) {
                int32_t i = 0;
                for (int16_t row = svListNextSelected(e.list, -1, nullptr, nullptr); row >= 0 && i < n;
                     row = svListNextSelected(e.list, row, nullptr, nullptr))
                    a[i++] = svListRowColumn(e.list, row);
                *out = a;
            } else {
                n = 0;
            }
        }
    }
    dlgStateClose(d, &st);
    return n;
}

ListHandle dlgTwoColumnListNew(DialogPtr d, DlgState *st, int16_t item, int16_t rows) {
    Rect r;
    dlgGetItemRect(d, item, &r);
    InsetRect(&r, 3, 3);
    ListHandle list = svListNew(d, 2, rows, 1, &r, 0, 1);
    if (!list) return nullptr;
    SetDialogItem(d, item, userItem, (Handle)st->listGroup->drawProc, &r);
    dlgTabOrderAdd(d, st, (int16_t)-item);
    return list;
}

// Changes inout only when OK is confirmed with a row selected. Its value on entry is preselected,
// and if it is not among the tables OK starts disabled.
Boolean dlgSelectTable(SmdTable *exclude, ConstStr255Param prompt, int16_t helpTopic, SmdTable **inout) {
    DlgState st = {};
    DlgListGroup g = {};
    DlgListEntry e = {};
    int16_t tab[4];
    st.helpItem = 6;
    st.helpTopic = helpTopic;
    e.minRows = 1;
    DialogPtr d = openChooser(&st, &g, &e, tab, 0);
    if (!d) return 0;
    if (prompt) dlgSetText(d, 4, prompt);
    int16_t n = 0;
    for (SmdTable *t = appNextTable(nullptr); t; t = appNextTable(t))
        if (t != exclude) ++n;
    e.list = dlgTwoColumnListNew(d, &st, 5, n);
    if (!e.list) {
        dlgStateClose(d, &st);
        return 0;
    }
    int16_t row = 0;
    Boolean pre = 0;
    for (SmdTable *t = appNextTable(nullptr); t; t = appNextTable(t)) {
        if (t == exclude) continue;
        unsigned char *name = smdGetNameC(t);
        LSetCell(name + 1, name[0], Cell{row, 0}, e.list);
        // The table pointer itself is stored as the bytes of the second column, so the chosen row
        // leads straight back to its table without a second walk.
        LSetCell(&t, (int16_t)sizeof t, Cell{row, 1}, e.list);
        if (t == *inout) {
            LSetSelect(1, Cell{row, 0}, e.list);
            pre = 1;
        }
        ++row;
    }
    Boolean ok = 0;
    if (dlgStateShow(d, &st, !pre) && dlgStateRun(d, &st)) {
        int16_t sel = svListNextSelected(e.list, -1, nullptr, nullptr);
        if (sel >= 0) {
            SmdTable *t = nullptr;
            int16_t len = (int16_t)sizeof t;
            LGetCell(&t, &len, Cell{sel, 1}, e.list);
            *inout = t;
            ok = 1;
        }
    }
    dlgStateClose(d, &st);
    return ok;
}

// Dialog 19965: OK 1, Cancel 2, Help 3, (4), source 5, target 6, Remove 7,
// Add 8, title 9, prompt 10, target heading 11, option 12.
DialogPtr dlgTwoListOpen(DlgState *st, ConstStr255Param okTitle, ConstStr255Param prompt,
                         ConstStr255Param targetHeading, Boolean withOption) {
    DlgListGroup *g = st->listGroup;
    // On entry listCount carries the number of source rows; it becomes the real count of 2 further
    // down. The source list is created with its rows still blank, and the caller fills in their
    // text.
    int16_t sourceRows = (int16_t)g->listCount;
    if (st->helpTopic) st->helpItem = 3;
    st->centerItem = 9;
    DialogPtr d = dlgOpen(19965, 4, &st->savedPort, (intptr_t)st);
    if (!d) return nullptr;
    if (okTitle && okTitle[0]) dlgSetControlTitle(d, 1, okTitle);
    if (!st->helpTopic) HideDialogItem(d, 3);
    dlgCenterItemText(d, st->centerText, 9);
    g->removeItem = 7;
    g->firstListItem = 5;
    g->firstAddItem = 8;
    g->listCount = 2;
    g->drawProc = dlgListItemDrawProc;
    if (st->keyTable && st->keyCount >= 2) dlgFillItemTable(st->keyTable, 2, 7, '0');
    if (targetHeading) {
        if (prompt) dlgSetText(d, 10, prompt);
        dlgSetText(d, 11, targetHeading);
    } else if (prompt) {
        dlgSetItemParam(d, 10, prompt);
    }
    if (!withOption) {
        HideDialogItem(d, 12);
        // Without the option the target list is stretched down to the bottom of the hidden check
        // box and takes over its space.
        Rect t, o;
        dlgGetItemRect(d, 6, &t);
        dlgGetItemRect(d, 12, &o);
        if (o.left > 8000) OffsetRect(&o, -16384, 0);
        t.bottom = o.bottom;
        dlgSetItemRect(d, 6, &t);
    }
    for (int32_t k = 0; k < 2; ++k) {
        DlgListEntry &e = g->lists[k];
        if (e.cellLength == 0) e.cellLength = 31;
        e.list = dlgNewItemList(d, (int16_t)(5 + k), 1, k == 0 ? sourceRows : (int16_t)0, 1, 0, g->drawProc, 0);
        if (!e.list) {
            dlgStateClose(d, st);
            return nullptr;
        }
    }
    if (st->tabOrder) {
        st->tabOrder[0] = 0;
        dlgTabOrderAdd(d, st, -5);
        dlgTabOrderAdd(d, st, -6);
    }
    dlgDisableItem(d, 7);
    dlgDisableItem(d, 8);
    st->focusIndex = 1;
    if (!dlgStateShow(d, st, 0)) {
        dlgStateClose(d, st);
        return nullptr;
    }
    return d;
}

static void freeTargetMap(DlgListEntry &e) {
    // Steps back over the capacity word to the start of the block. This suits maps made by
    // growRowMap, not those carved from a launch dialog's shared block.
    if (!e.rowMap) return;
    int16_t *block = e.rowMap - 1;
    MEMFree(&block);
    e.rowMap = nullptr;
}

// A negative stride means an array of string pointers, with -stride as the longest text. Otherwise
// the strings lie at fixed distances, 32 bytes when stride is 0, so string 3 then starts at byte
// 96. The result is the count followed by zero-based indices in target order, owned by the caller;
// cancelling gives null. Without role flags an index may occur twice.
int16_t *dlgChooseStrings(DlgState *st, const void *strings, int32_t n, int32_t stride, ConstStr255Param fallbackPrompt,
                          ConstStr255Param prompt, ConstStr255Param targetHeading) {
    if (n <= 0 || n > 32000) return nullptr;
    DlgListGroup g = {};
    DlgListEntry e[2] = {};
    DlgItemKey keys[2];
    int16_t tab[6];
    e[1].maxRows = (int32_t)n;
    e[1].minRows = 1;
    g.listCount = (int32_t)n;
    g.lists = e;
    st->listGroup = &g;
    st->tabOrder = tab;
    st->keyTable = keys;
    st->keyCount = 2;
    int32_t len = stride < 0 ? -stride : 255;
    if (stride == 0) stride = 32;
    e[0].cellLength = e[1].cellLength = len > 255 ? 255 : len;
    DialogPtr d = dlgTwoListOpen(st, nullptr, prompt ? prompt : fallbackPrompt, targetHeading, 0);
    if (!d) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned char *s = stride < 0 ? ((const unsigned char *const *)strings)[i]
                                            : (const unsigned char *)strings + (size_t)i * (size_t)stride;
        int16_t l = s ? (int16_t)(s[0] > len ? len : s[0]) : (int16_t)0;
        svListSetRowText(e[0].list, s ? s + 1 : s, l, (int16_t)i);
    }
    int16_t *result = nullptr;
    if (dlgStateRun(d, st)) {
        int16_t rows = svListRowCount(e[1].list);
        result = (int16_t *)MEMNewZeroAlert((int32_t)((2 * n + 1) * sizeof(int16_t)), PSTR("tempTowlistStack"));
        if (result) {
            result[0] = rows;
            for (int16_t r = 0; r < rows; ++r) result[1 + r] = e[1].rowMap[r];
        }
    }
    freeTargetMap(e[1]);
    dlgStateClose(d, st);
    // These point to local variables, so the caller's state must not keep them after the return.
    st->listGroup = nullptr;
    st->tabOrder = nullptr;
    st->keyTable = nullptr;
    return result;
}

// A negative want allows as many rows as there are tables. If *out is set on entry it is filled in
// place and needs room for that many pointers, otherwise an array is allocated for the caller.
// Cancel returns 0 and leaves both out and option unchanged.
int32_t dlgChooseTables(SmdTable *current, ConstStr255Param centerText, ConstStr255Param okTitle, SmdTable ***out,
                        int32_t want, int16_t helpTopic, Boolean *option) {
    int32_t n = appTableCount();
    if (n <= 0) return 0;
    DlgState st = {};
    DlgListGroup g = {};
    DlgListEntry e[2] = {};
    DlgItemKey keys[2];
    int16_t tab[6];
    st.helpTopic = helpTopic;
    st.centerText = (unsigned char *)centerText;
    st.listGroup = &g;
    st.tabOrder = tab;
    st.keyTable = keys;
    st.keyCount = 2;
    e[0].cellLength = e[1].cellLength = 255;
    e[1].maxRows = want < 0 ? n : want;
    e[1].minRows = 1;
    g.listCount = n;
    g.lists = e;
    Str255 prompt, heading;
    GetIndString(prompt, 16018, 21);
    GetIndString(heading, 16018, 22);
    DialogPtr d = dlgTwoListOpen(&st, okTitle, prompt, heading, option != nullptr);
    if (!d) return 0;
    if (option) dlgSetValue(d, 12, *option ? 1 : 0);
    // Remembers which table stands in which source row, since the target's row map yields row
    // numbers.
    SmdTable **tables = (SmdTable **)MEMNewZeroAlert((int32_t)(n * sizeof(SmdTable *)), PSTR("tempTowlistStack"));
    if (!tables) {
        dlgStateClose(d, &st);
        return 0;
    }
    int16_t i = 0;
    for (SmdTable *t = appNextTable(nullptr); t && i < n; t = appNextTable(t), ++i) {
        tables[i] = t;
        unsigned char *name = smdGetNameC(t);
        svListSetRowText(e[0].list, name + 1, name[0], i);
        if (t == current) {
            LSetSelect(1, Cell{i, 0}, e[0].list);
            dlgListAddSelected(&g, nullptr, 0, 1, i, 0);
        }
    }
    int32_t count = 0;
    for (;;) {
        int16_t item = dlgStateStep(d, &st);
        if (item == 12) dlgToggleCheck(d, 12);
        if (item == 1 || item == 2) {
            if (item == 1) {
                count = svListRowCount(e[1].list);
                SmdTable **dst = *out;
                if (!dst) dst = (SmdTable **)MEMNewZeroAlert((int32_t)(count * sizeof(SmdTable *)), PSTR("TempSmList"));
                if (dst) {
                    for (int32_t r = 0; r < count; ++r) dst[r] = tables[e[1].rowMap[r]];
                    *out = dst;
                } else {
                    count = 0;
                }
                if (option) *option = dlgGetValue(d, 12) != 0;
            }
            break;
        }
    }
    MEMFree(&tables);
    freeTargetMap(e[1]);
    dlgStateClose(d, &st);
    return count;
}

// ---- asking dialogs ---------------------------------------------------------

Boolean dlgRunTextEntry(int16_t id, unsigned char *text) {
    // The text serves as both default and answer and is rewritten on OK alone. The buffer must
    // hold a full Str255.
    DlgState st = {};
    DlgTextItems items[4] = {1, 5, 255, 0};
    int16_t tab[3] = {0};
    st.textItems = items;
    st.tabOrder = tab;
    DialogPtr d = dlgOpen(id, 3, &st.savedPort, (intptr_t)&st);
    if (!d) return 0;
    dlgSetText(d, 5, text);
    Boolean ok = dlgStateShow(d, &st, 0) && dlgStateRun(d, &st);
    if (ok) dlgGetText(d, 5, text);
    dlgStateClose(d, &st);
    return ok;
}

// The default is copied to the result first, so after Cancel the result holds the default and the
// 0 return is the sign to ignore it.
Boolean dlgAskText(int16_t, ConstStr255Param prompt, ConstStr255Param p1, ConstStr255Param p2, ConstStr255Param def,
                   unsigned char *result) {
    ParamText(prompt, p1, p2, PSTR(""));
    if (def) pstrCopy(def, result);
    else result[0] = 0;
    return dlgRunTextEntry(1000, result);
}

// Cancel gives the missing value while text that is not a number gives 0, so the caller can tell
// the two apart.
double dlgAskNumber(ConstStr255Param prompt, ConstStr255Param def) {
    Str255 s;
    if (!dlgAskText(0, prompt, PSTR(""), PSTR(""), def, s)) return numMissingValue();
    double v = numFromText(s + 1, s[0]);
    return numIsMissing(v) ? 0 : v;
}

// A default of 0 leaves the field empty. Cancel and an empty answer both return 0, the same as a
// typed 0.
int32_t dlgAskLong(ConstStr255Param prompt, int32_t def) {
    ParamText(prompt, nullptr, nullptr, nullptr);
    Str255 s;
    s[0] = 0;
    if (def) NumToString(def, s);
    if (!dlgRunTextEntry(2511, s)) return 0;
    pstrTrim(s);
    if (!s[0]) return 0;
    int32_t v = 0;
    StringToNum(s, &v);
    return v;
}

Boolean dlgAskShorts(int16_t id, int16_t n, int16_t firstItem, int32_t *out) {
    // The limit of 16 comes from the two arrays below. For two fields starting at item 3, items
    // holds 2, 3, 4, 10, 10, 0, 0.
    if (n <= 0 || n > 16) return 0;
    DlgState st = {};
    DlgTextItems items[1 + 3 * 16];
    int16_t tab[1 + 16] = {0};
    items[0] = n;
    for (int16_t i = 0; i < n; ++i) {
        items[1 + i] = (int16_t)(firstItem + i);
        items[1 + n + i] = 10;
        items[1 + 2 * n + i] = 0;
    }
    st.textItems = items;
    st.tabOrder = tab;
    DialogPtr d = dlgOpen(id, 3, &st.savedPort, (intptr_t)&st);
    if (!d) return 0;
    Boolean ok = dlgStateShow(d, &st, 0) && dlgStateRun(d, &st);
    for (int16_t i = 0; ok && i < n; ++i) {
        Str255 s;
        dlgGetTextMax(d, (int16_t)(firstItem + i), s, 10);
        int32_t v = 0;
        StringToNum(s, &v);
        // A value above 32767 beeps and makes the answer 0. It is still stored, and the loop then
        // stops, so out must not be used after a 0 return.
        if (v > 32767) {
            SysBeep(10);
            ok = 0;
        }
        out[i] = v;
    }
    dlgStateClose(d, &st);
    return ok;
}

Boolean dlgAskTwoNumbers(double *a, double *b) {
    // The dialog record is static rather than allocated, so one such dialog can be open at a time.
    // That is also why it ends with CloseDialog, which does not release the record, instead of
    // DisposeDialog.
    static DialogRecord storage;
    GrafPtr port;
    GetPort(&port);
    DialogPtr d = dlgGetNew(17329, &storage, 8);
    if (!d) return 0;
    dlgSetNumber(d, 3, *a, 10, 99);
    dlgSetNumber(d, 4, *b, 10, 99);
    dlgSelectText(d, 3, nullptr);
    ShowWindow(d);
    int16_t item = 0;
    do {
        ModalDialog(dlgStandardFilter, &item);
    } while (item != 1 && item != 2);
    if (item == 1) {
        dlgGetNumber(d, 3, a);
        dlgGetNumber(d, 4, b);
    }
    CloseDialog(d);
    palShowAll();
    SetPort(port);
    return item == 1;
}

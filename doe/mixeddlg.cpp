// The mixed-level dialog: the catalogue's arrays for a number of two- and
// three-level factors, and the generator behind Make Table.
#include "doe/designs.h"
#include "doe/dlgutil.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/lists.h"
#include "foundation/pstring.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "shell/help.h"
#include "shell/winobj.h"

// Turns a pair of factor counts into a pick list and the picked row into a design table. Return or
// button 1 reads both counts, doeMixedList filters the catalogue into the list and records each
// row's catalogue position in index, and doeMixedMake follows that position back to the entry
// whose fields go to doeMixedLevel. The rows field decides the dialog's state: above zero a list
// is on show and button 5 is the default, otherwise button 1 is. Editing a count so that it
// differs from the listed one drops the list, so the rows on show match the counts they were found
// for.
enum : int32_t { doeListRoom = 30 };

// The base record must stay first: the pointer from winDlgNew is cast to this type, and its size
// is passed there so that the extra fields have room. An entry index[k] is the catalogue position
// behind list row k, valid for k below rows.
struct DoeMixedRecord {
    WinDlgRecord base;
    int32_t two, three;
    ListHandle list;
    int32_t rows;
    int32_t index[doeListRoom];
};

static DoeMixedEntry doeML[1024];
static DialogPtr doeMixedRef = nullptr;
static const int16_t doeMixedTabs[] = {6, 36, 192, 32767};

// Each call refills the one static array and returns it, so callers share the storage, and
// positions kept in a record stay usable because the same resource is decoded in the same order.
// The resource is a two-byte count, high byte first, then ten-byte entries: four numbers, a name
// length and up to five characters.
DoeMixedEntry *doeMixedCatalogue(int32_t *count) {
    *count = 0;
    Handle h = GetResource(kitFourCC("VXml"), 1001);
    if (!h) return nullptr;
    int32_t size = GetHandleSize(h);
    const unsigned char *p = (const unsigned char *)*h;
    int32_t n = size >= 2 ? p[0] << 8 | p[1] : 0;
    // The count is held to the whole entries present: 32 bytes leave 30 for entries, so a stored
    // count of 5 becomes 3.
    if (n > (size - 2) / 10) n = (size - 2) / 10;
    if (n > 1024) n = 1024;
    for (int32_t i = 0; i < n; i++) {
        const unsigned char *e = p + 2 + 10 * i;
        DoeMixedEntry &x = doeML[i];
        x.two = e[0], x.three = e[1], x.runs = e[2], x.resolution = e[3];
        // Five characters are all that an entry has after its length byte, so a longer length
        // would read into the next entry.
        int32_t len = e[4] > 5 ? 5 : e[4];
        x.name[0] = (unsigned char)len;
        for (int32_t j = 0; j < len; j++) x.name[j + 1] = e[5 + j];
    }
    *count = n;
    return doeML;
}

DialogPtr doeMixedDialog(void) { return doeMixedRef; }

static DoeMixedRecord *doeMR(DialogPtr d) { return (DoeMixedRecord *)doeDialogRecord(d); }

// Button 1 and button 5 take turns as the default, while the list item is hidden until it has
// rows. The selection is asked for only when rows is positive.
static void doeMixedEnable(DialogPtr d) {
    DoeMixedRecord *r = doeMR(d);
    bool listed = r->rows > 0;
    dlgShowItemIf(d, 4, listed);
    dlgEnableItemIf(d, 1, !listed);
    dlgEnableItemIf(d, 5, listed && doeListSelected(r->list) >= 0);
    dlgMoveDefaultOutline(d, listed ? 5 : 1, 14);
}

static const unsigned char *doeMixedDescription(ConstStr255Param name) {
    static const char *names[] = {"PB", "PBF", "FF3", "FF2", "L18j", "L18c", "Full", "Rep.", "L18h"};
    for (int32_t i = 0; i < 9; i++) {
        Str255 t;
        t[0] = 0;
        for (const char *c = names[i]; *c; c++) t[++t[0]] = (unsigned char)*c;
        // The strings follow the order of names, so the two must change together: "FF3" is at
        // position 2 and gets string 42.
        if (!pstrCompare(name, t)) return doeString(40 + i);
    }
    return PSTR("");
}

static int32_t doeMixedList(DoeMixedRecord *r) {
    int32_t count = 0;
    DoeMixedEntry *cat = doeMixedCatalogue(&count);
    doeListClear(r->list);
    r->rows = 0;
    // The second test stops at the room in index, so further matches are left out instead of being
    // written past its end.
    for (int32_t i = 0; i < count && r->rows < doeListRoom; i++) {
        const DoeMixedEntry &e = cat[i];
        if (e.two != r->two || e.three != r->three) continue;
        Str255 line;
        line[0] = 0;
        pstrAppend(line, PSTR("\t"));
        pstrAppendLong(line, e.runs);
        pstrAppend(line, PSTR("\t"));
        pstrAppend(line, e.name);
        pstrAppend(line, doeMixedDescription(e.name));
        pstrAppend(line, PSTR("\t"));
        if (e.resolution)
            pstrAppendLong(line, e.resolution);
        else
            pstrAppend(line, PSTR(">6"));
        pstrAppend(line, PSTR(" - "));
        // Resolution 0 stands for above 6, as the text before it shows, so it is tested first; 3
        // picks string 13, 5 and up string 15, and what remains string 14.
        int32_t s = e.resolution == 0 ? 12 : e.resolution == 3 ? 13 : e.resolution >= 5 ? 15 : 14;
        pstrAppend(line, doeString(s));
        doeListAdd(r->list, line);
        // The list row and its index entry are added together; skipping one of them would make
        // later rows lead to the wrong design.
        r->index[r->rows++] = i;
    }
    return r->rows;
}

static void doeMixedMake(DialogPtr d) {
    DoeMixedRecord *r = doeMR(d);
    int32_t row = doeListSelected(r->list), count = 0;
    DoeMixedEntry *cat = doeMixedCatalogue(&count);
    if (row < 0 || row >= r->rows || !cat) {
        alertMessage(doeString(35));
        return;
    }
    const DoeMixedEntry &e = cat[r->index[row]];
    doeMixedLevel(e.two, e.three, e.runs, e.resolution, e.name, dlgGetValue(d, 16), dlgGetValue(d, 15));
}

void doeMixedItem(WinObject *o, EventRecord *e, int16_t ch) {
    if (!o || !o->window || !doeMR(o->window)) return;
    DialogPtr d = o->window;
    DoeMixedRecord *r = doeMR(d);
    int32_t item = ((WinDlgObject *)o)->itemHit;
    if (!e) {
        dlgEditCommand(o, (int16_t)item);
        return;
    }
    // Return and Enter act as the current default button: make a table if rows are listed,
    // otherwise search.
    if ((e->what == keyDown || e->what == autoKey) && (ch == 13 || ch == 3)) {
        if (item == 2 || item == 3) doeTrimReturn(d, (int16_t)item);
        item = r->rows > 0 ? 5 : 1;
    }
    switch (item) {
        case 1:
            r->two = doeReadInteger(d, 2, -1), r->three = doeReadInteger(d, 3, -1);
            // An unreadable count arrives as -1 and fails here. Counts 0 and 0 give message 4, 5
            // and 0 give message 39, and 0 and 4 go on to the search.
            if ((r->two == 0 && r->three == 0) || r->two < 0 || r->two > 50 || r->three < 0)
                alertMessage(doeString(4));
            else if (r->three == 0)
                alertMessage(doeString(39));
            else
                doeMixedList(r);
            break;
        case 2:
        case 3:
            // Comparing the numbers, not just noting a key, keeps the list when an edit leaves
            // both counts as they were.
            if (r->rows > 0 && (doeReadInteger(d, 2, -1) != r->two || doeReadInteger(d, 3, -1) != r->three)) {
                doeListClear(r->list);
                r->rows = 0;
            }
            break;
        case 4: {
            Point p = e->where;
            GlobalToLocal(&p);
            // LClick tracks the mouse in local coordinates and returns true for a double-click,
            // which makes the table at once.
            if (r->list && e->what == mouseDown && LClick(p, e->modifiers, r->list)) doeMixedMake(d);
            break;
        }
        case 5: doeMixedMake(d); break;
        case 6: helpOpenTopic(8660); break;
        case 15:
        case 16: dlgToggleCheck(d, (int16_t)item); break;
        default: break;
    }
    // The record is looked up again because the action may have left the dialog without one.
    if (doeMR(d)) doeMixedEnable(d);
}

static void doeMixedDrawList(DialogPtr d, int16_t item) {
    DoeMixedRecord *r = doeMR(d);
    if (r && r->rows > 0) doeListDraw(d, item, r->list);
}

static void doeMixedActivate(WinObject *, EventRecord *) {}

static int32_t doeMixedClose(WindowPtr d, int16_t) {
    DoeMixedRecord *r = doeMR(d);
    if (r && r->list) svListDispose(r->list), r->list = nullptr;
    if (d == doeMixedRef) doeMixedRef = nullptr;
    return 1;
}

int32_t doeMixedOpen(void) {
    int32_t count = 0;
    if (!doeMixedCatalogue(&count)) return 1;
    WinDlgRecord *w = winDlgNew(1130, 0, (int32_t)sizeof(DoeMixedRecord), doeMixedItem, doeMixedActivate,
                                doeMixedClose, nullptr, nullptr);
    if (!w) return 1;
    DialogPtr d = w->object->window;
    DoeMixedRecord *r = (DoeMixedRecord *)w;
    dlgMoveDefaultOutline(d, 1, 14);
    r->list = doeListNew(d, 4, doeMixedTabs);
    if (!r->list) return 2;
    dlgSetItemProc(d, 4, doeMixedDrawList);
    // With rows at -1 nothing counts as listed, so the first doeMixedEnable hides the list and
    // makes button 1 the default. These fields must be set before that call.
    r->rows = -1, r->two = -1, r->three = -1;
    doeMixedEnable(d);
    doeMixedRef = d;
    ShowWindow(d);
    dlgSelectText(d, 2, nullptr);
    return 0;
}

// Toolbox utilities shared across the program.
#include "foundation/tbutil.h"

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/control.h"
#include "kit/event.h"
#include "kit/list.h"
#include "kit/quickdraw.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "kit/textedit.h"

#if __has_include("kit/resource.h")
#include "kit/resource.h"
// With the resource header present, utilKeyIs asks the keyboard layout which character a key
// makes; without it, it compares the characters in the event message itself.
#define UTIL_HAVE_RESOURCES 1
#endif

// ---- clean-up lists -----------------------------------------------------

void utilCleanupFreeProc(UtilCleanup *rec) { MEMFreePtr(rec); }

// Puts a zeroed record at the front of the list, so utilCleanupRun works from the newest to the
// oldest. When memory runs out the list stays as it was. A caller's own proc must also release the
// record, because utilCleanupRun does not.
UtilCleanup *utilCleanupAdd(int32_t size, int32_t key, UtilCleanup **list, UtilCleanupProc proc) {
    if (size < (int32_t)sizeof(UtilCleanup)) size = (int32_t)sizeof(UtilCleanup);
    UtilCleanup *r = (UtilCleanup *)MEMNewZero(size, PSTR("Free"));
    if (!r) return nullptr;
    r->freeProc = proc ? proc : utilCleanupFreeProc;
    r->key = key;
    r->next = *list;
    *list = r;
    return r;
}

// When a key was added twice, the newer record is found, as it stands nearer the front.
UtilCleanup *utilCleanupFind(UtilCleanup *first, int32_t key) {
    for (UtilCleanup *r = first; r; r = r->next)
        if (r->key == key) return r;
    return nullptr;
}

void utilCleanupRun(UtilCleanup **list) {
    // The list is emptied before the first proc runs, so a proc that looks at the list or adds to
    // it never meets records already released.
    UtilCleanup *r = *list;
    *list = nullptr;
    while (r) {
        // The link is read first because freeProc may release r.
        UtilCleanup *next = r->next;
        r->freeProc(r);
        r = next;
    }
}

// ---- small helpers ------------------------------------------------------

Boolean utilIterationPrompt(int32_t *counter, int32_t maximum) {
    ++*counter;
    // The difference is taken in 64 bits so that a negative maximum cannot overflow it. With a
    // maximum of 100, counter 111 gives past = 11, and (11 - 1) % 10 == 0 asks.
    int64_t past = (int64_t)*counter - maximum;
    if (past >= 1 && (past - 1) % 10 == 0)
        return alertGoAhead(PSTR("Past Maximum Iterations."), PSTR("Do you want to iterate More or Cancel?"));
    return 1;
}

// For a value of 0 or more and a positive step: 13 with step 8 gives 20 / 8 * 8 = 16, and 16 stays
// 16. A step of 0 would divide by zero.
int32_t utilRoundUp(int32_t value, int32_t step) { return (value + step - 1) / step * step; }
int32_t utilAlwaysTrue(void) { return 1; }
void utilNoOp(void) {}

// ---- traps --------------------------------------------------------------

// The kit has no trap dispatch table; it answers for the traps the program
// asks about: both are implemented (temporary memory, WaitNextEvent).
enum : uint16_t { utilTrapUnimplemented = 0xA89F };
static Boolean kitImplementsTrap(uint16_t trap) {
    return trap == 0xA88F || trap == 0xA860 || trap == 0xA86E || trap == 0xAA6E;
}

int32_t utilTrapTableSize(void) { return 1024; }
Boolean utilIsToolboxTrap(uint16_t trap) { return (trap & 0x800) != 0; }

Boolean utilTrapAvailable(uint16_t trap) {
    // The low eleven bits are the Toolbox trap's number: 0xAA6E gives 622 and passes, 0xAC00 gives
    // 1024 and is refused.
    if (utilIsToolboxTrap(trap) && (trap & 0x7FF) >= utilTrapTableSize()) return 0;
    return trap != utilTrapUnimplemented && kitImplementsTrap(trap);
}

// ---- cursors and screen -------------------------------------------------

static int16_t gCursorId;

void utilArrowCursor(void) { SetCursor(&qd.arrow); }
void utilWatchCursor(void) { utilSetCursorId(watchCursor); }

Boolean utilSetCursorId(int16_t cursorId) {
    CursHandle c = GetCursor(cursorId);
    // A cursor that cannot be loaded leaves the current one showing.
    if (!c || !*c) return 0;
    SetCursor(*c);
    gCursorId = cursorId;
    return 1;
}

void utilSetCursorRec(Handle cursor, Boolean colour) {
    if (!cursor || !*cursor) return;
    // SetCCursor takes the handle itself, SetCursor the record it points to.
    if (colour) SetCCursor((CCrsrHandle)cursor);
    else SetCursor(*(CursHandle)cursor);
}

Handle utilGetCursorRec(Handle *var, int16_t cursorId) {
    *var = (Handle)GetCursor(cursorId);
    return *var;
}

// ---- Edit commands ------------------------------------------------------

void utilTEEditCommand(TERec **te, int16_t item) {
    switch (item) {
        // TextEdit cuts into its own private scrap. The desk scrap must be emptied before
        // TEToScrap copies the text there for other programs.
        case 3:
            TECut(te);
            ZeroScrap();
            TEToScrap();
            break;
        case 4:
            TECopy(te);
            ZeroScrap();
            TEToScrap();
            break;
        // The desk scrap is fetched first, so that TEPaste inserts what was copied last, even in
        // another program.
        case 6:
            TEFromScrap();
            TEPaste(te);
            break;
        case 8: TEDelete(te); break;
        default: SysBeep(1); break;
    }
}

int16_t utilScreenDepth(void) {
    GDHandle gd = GetMainDevice();
    if (!gd || !*gd || !(*gd)->gdPMap || !*(*gd)->gdPMap) return 0;
    return (*(*gd)->gdPMap)->pixelSize;
}

// ---- keys ---------------------------------------------------------------

Boolean utilKeyIs(const EventRecord *event, unsigned char ch) {
    uint32_t result = event->message;
#ifdef UTIL_HAVE_RESOURCES
    Handle kchr = GetResource(kitFourCC("KCHR"), 0);
    if (kchr && *kchr) {
        uint16_t keyCode = (uint16_t)((event->message >> 8) & 0xFF);
        // The mask drops the Command bit (0x0100) but keeps Shift and the rest, so the layout
        // gives the character the key makes without Command.
        uint16_t mods = (uint16_t)(event->modifiers & 0xFE00);
        uint32_t state = 0;
        result = KeyTranslate(*kchr, (uint16_t)(keyCode | mods), &state);
        ReleaseResource(kchr);
    }
#endif
    // KeyTranslate can return two characters, one in the low byte and one in bits 16 to 23; either
    // may match.
    return (result & 0xFF) == ch || ((result >> 16) & 0xFF) == ch;
}

Boolean utilIsCommandPeriod(const EventRecord *event) { return (event->modifiers & cmdKey) && utilKeyIs(event, '.'); }

Boolean utilIsCommandQuestion(const EventRecord *event) { return (event->modifiers & cmdKey) && utilKeyIs(event, '?'); }

void svListRedraw(ListHandle list) {
    ListPtr l = *list;
    Rect area = l->rView;
    if (l->vScroll) UnionRect(&area, &(*l->vScroll)->contrlRect, &area);
    if (l->hScroll) UnionRect(&area, &(*l->hScroll)->contrlRect, &area);
    // The negative inset widens the area by one pixel on each side.
    InsetRect(&area, -1, -1);
    GrafPtr port;
    GetPort(&port);
    Boolean explorer = iniUseWin95Dialogs();
    if (!explorer && !RectInRgn(&area, port->visRgn)) return;
    // Explorer-style lists draw their last row one pixel lower.
    if (explorer) ++(*list)->rView.bottom;
    // The area was measured before the view grew, but its extra pixel already covers the lower
    // row.
    EraseRect(&area);
    LUpdate(port->visRgn, list);
    // The view is reached through the handle again, since LUpdate can move memory; the growth must
    // be undone or each redraw would add a pixel.
    if (explorer) --(*list)->rView.bottom;
}

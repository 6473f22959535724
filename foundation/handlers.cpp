// Handler lists: records in descending priority order, called in order.
// Every walk reads the next pointer before the call, so a procedure may
// remove its own record.
#include "foundation/handlers.h"

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"

// Inserts through a pointer to the link rather than the record, so the head of the list needs no
// special case. The scan passes strictly higher priorities and stops before an equal one: adding 5
// to 9, 5, 1 gives 9, new 5, old 5, 1. If allocation fails the list is unchanged and null is
// returned.
HandlerRec *hdlInstall(HandlerRec **list, intptr_t arg1, intptr_t arg2, HandlerProc proc, int32_t priority) {
    HandlerRec *r = (HandlerRec *)MEMNewClearAlert((int32_t)sizeof(HandlerRec), PSTR("handlerPtr"));
    if (!r) return nullptr;
    r->arg1 = arg1;
    r->arg2 = arg2;
    r->proc = proc;
    r->priority = priority;
    HandlerRec **link = list;
    while (*link && (*link)->priority > priority) link = &(*link)->next;
    r->next = *link;
    *link = r;
    return r;
}

HandlerRec *hdlInstallSelf(HandlerRec **list, intptr_t arg1, HandlerProc proc, int32_t priority) {
    HandlerRec *r = hdlInstall(list, arg1, 0, proc, priority);
    // The procedure receives its own record as arg2, which it can pass to hdlDeinstall.
    if (r) r->arg2 = (intptr_t)r;
    return r;
}

// Finds the record by address. One that is not in this list is reported and not freed. Only the
// local copy of the pointer is handed to MEMFree, so the caller must drop its own.
void hdlDeinstall(HandlerRec **list, HandlerRec *rec) {
    if (!rec) return;
    HandlerRec **link = list;
    while (*link && *link != rec) link = &(*link)->next;
    if (!*link) {
        alertBug(PSTR("handler: Deinstall for handler...cant find it"));
        return;
    }
    *link = rec->next;
    MEMFree(&rec);
}

int32_t hdlCountPriority(HandlerRec *first, int32_t priority) {
    int32_t n = 0;
    for (HandlerRec *r = first; r; r = r->next) n += r->priority == priority;
    return n;
}

intptr_t hdlGetArg(HandlerRec *rec, int32_t which) { return which == 1 ? rec->arg1 : rec->arg2; }

void hdlCallAll(HandlerRec *first) {
    for (HandlerRec *r = first, *next; r; r = next) {
        next = r->next;
        ((HandlerProc2)r->proc)(r->arg1, r->arg2);
    }
}

void hdlCallAllWith(HandlerRec *first, intptr_t value) {
    for (HandlerRec *r = first, *next; r; r = next) {
        next = r->next;
        ((HandlerProcWith)r->proc)(value, r->arg1, r->arg2);
    }
}

// The first nonzero answer ends the walk, so records of lower priority are then not called.
int32_t hdlCallUntil(HandlerRec *first) {
    for (HandlerRec *r = first, *next; r; r = next) {
        next = r->next;
        int32_t v = ((HandlerProc2)r->proc)(r->arg1, r->arg2);
        if (v != 0) return v;
    }
    return 0;
}

// Restarts from the first record whenever the owner's change count moves
// during a call: the saved next pointer may then be stale.
int32_t hdlCallPending(HandlerList *list, int32_t a, void *b) {
    int32_t seen = list->changeCount;
    HandlerRec *r = list->first;
    while (r) {
        HandlerRec *next = r->next;
        if (r->pending) {
            // Cleared before the call: after a restart from the head this record is passed over
            // unless something has marked it again.
            r->pending = 0;
            if (((HandlerProcPending)r->proc)(r->arg1, r->arg2, a, b) == 0) return 0;
            if (list->changeCount != seen) {
                seen = list->changeCount;
                next = list->first;
            }
        }
        r = next;
    }
    return 1;
}

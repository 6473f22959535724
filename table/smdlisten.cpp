// Listener bundles, broadcasts, the close and save questions, and the
// column listener lists.
#include "table/smdlisten.h"
#include "table/smdfile.h"

static HandlerRec *install(HandlerRec **list, const SmdListenerEntry &e) {
    return hdlInstall(list, e.arg1, e.arg2, (HandlerProc)e.proc, e.priority);
}

// Bit 0 of mask installs entry 0 as an owner; bits 1 to 3 install entries 1 to 3 on lists[0] to
// lists[2]. A mask of 5 gives an owner and a listener on lists[1]. On failure nothing stays
// installed and null comes back.
SmdListenerBundle *smdAddListeners(SmdTable *t, const SmdListenerSpec *spec, int32_t mask) {
    SmdListenerBundle *b = (SmdListenerBundle *)MEMNewClearAlert(sizeof(SmdListenerBundle), TAG("handler4"));
    if (!b) return nullptr;
    if (mask & 1) {
        b->owner = install(&t->owners.first, spec->entry[0]);
        // Nothing is linked yet, so freeing the bundle is enough here.
        if (!b->owner) {
            MEMFree(&b);
            return nullptr;
        }
        t->owners.changeCount++;
    }
    for (int32_t k = 1; k <= 3; k++) {
        if (!(mask & (1 << k))) continue;
        b->list[k - 1] = install(&t->lists[k - 1], spec->entry[k]);
        if (!b->list[k - 1]) {
            // The bundle was allocated cleared, so the unlink skips the lists not reached yet,
            // takes out the rest and frees the bundle.
            smdUnlinkListeners(t, b);
            return nullptr;
        }
    }
    return b;
}

// Takes the listeners out and frees the bundle, but leaves the table's life alone;
// smdRemoveListeners is the one that may dispose the table.
void smdUnlinkListeners(SmdTable *t, SmdListenerBundle *b) {
    if (!b) return;
    for (int32_t k = 0; k < 3; k++)
        if (b->list[k]) hdlDeinstall(&t->lists[k], b->list[k]);
    if (b->owner) {
        hdlDeinstall(&t->owners.first, b->owner);
        t->owners.changeCount--;
    }
    MEMFree(&b);
}

static int32_t callNode(HandlerRec *h, int32_t code, void *data) {
    return ((SmdListenerProc)h->proc)(h->arg1, h->arg2, code, data);
}

// Asks the first owners, one after another, to close (message 3).
static int32_t closeLowOwners(SmdTable *t, int32_t *request) {
    int32_t *rp = request;
    while (t->owners.first) {
        HandlerRec *first = t->owners.first;
        if (!callNode(first, 3, &rp)) return 0;
        // An owner that agreed but is still first has not left the list; asking it again would
        // loop forever.
        if (t->owners.first == first) return 1;
    }
    return 1;
}

// Tables whose close requests are under way: they have had their question.
static SmdTable *gClosing[16];
// Counts past 16 when requests nest deeper; only the first 16 tables are recorded, but every
// request still counts up and down once.
static int32_t gClosingDepth;

static bool closing(SmdTable *t) {
    for (int32_t i = 0; i < gClosingDepth && i < 16; i++)
        if (gClosing[i] == t) return true;
    return false;
}

// A table kept open for its reports when its window closed goes with the
// last of them; changes made since (a column a report saved) get the save
// question first, without Cancel: the report is already closing.
static SmdSaveQuestion gAsk;

void smdSetSaveQuestion(SmdSaveQuestion ask) { gAsk = ask; }

static void askBeforeDiscard(SmdTable *t) {
    if (!gAsk || !t->keptForReports || !smdIsModified(t) || closing(t)) return;
    // Cleared before the call, so a listener removed while the question is open does not ask it a
    // second time.
    t->keptForReports = 0;
    gAsk(t, 3);
}

// Removes a bundle and then decides whether the table goes. Only owners with a priority above 0
// keep it open. With owners of priority 5 and 0, removing the first leaves the 0 in front, and it
// is asked to close with message 3.
void smdRemoveListeners(SmdTable *t, SmdListenerBundle *b) {
    if (!b) return;
    // Read before the unlink, which frees the bundle.
    bool hadOwner = b->owner != nullptr, wasFirst = hadOwner && b->owner == t->owners.first;
    smdUnlinkListeners(t, b);
    // The first owner decides, and it has not changed.
    if (hadOwner && !wasFirst) return;
    // Asked while the table still exists; both ways of disposing it come after this.
    if (!t->owners.first || t->owners.first->priority <= 0) askBeforeDiscard(t);
    if (!t->owners.first) {
        smdDispose(t);
        return;
    }
    if (t->owners.first->priority > 0) return;
    int32_t request = -1;
    if (closeLowOwners(t, &request) && !t->owners.first) smdDispose(t);
}

// Codes below 10 go to the owners, 10 to 30 to lists[0], 31 to 50 to lists[1] and 51 to 70 to
// lists[2], less the list's base. Code 35 reaches lists[1] as message 5. A code above 70 reaches
// no one and counts as agreed.
int32_t smdBroadcast(SmdTable *t, int32_t code, void *data) {
    if (code < 10) {
        for (HandlerRec *h = t->owners.first; h; h = h->next) h->pending = 1;
        return hdlCallPending(&t->owners, code, data);
    }
    if (code > 70) return 1;
    int32_t k = code <= 30 ? 0 : code <= 50 ? 1 : 2;
    int32_t reduced = code - (k == 0 ? 10 : k == 1 ? 30 : 50);
    for (HandlerRec *h = t->lists[k]; h;) {
        // Read before the call, since a listener may remove its own node.
        HandlerRec *next = h->next;
        if (!callNode(h, reduced, data)) return 0;
        h = next;
    }
    return 1;
}

int32_t smdBroadcastRec(SmdTable *t, int32_t code, void *rec) {
    // The pointer lives only for this call, so a listener may not keep data for later.
    void *p = rec;
    return smdBroadcast(t, code, &p);
}

// Sends the code unreduced, so the views also get numbers that smdBroadcast would drop as above
// 70.
int32_t smdBroadcastList3(SmdTable *t, int32_t code, void *data) {
    for (HandlerRec *h = t->lists[2]; h;) {
        HandlerRec *next = h->next;
        if (!callNode(h, code, data)) return 0;
        h = next;
    }
    return 1;
}

static int32_t closeRequest(SmdTable *t, int32_t request);

// Enters the table in gClosing for the length of the request, so that askBeforeDiscard stays
// silent when the last owner leaves. The table may be gone when closeRequest returns; only its
// answer is used then.
int32_t smdCloseRequest(SmdTable *t, int32_t request) {
    if (gClosingDepth < 16) gClosing[gClosingDepth] = t;
    gClosingDepth++;
    int32_t r = closeRequest(t, request);
    gClosingDepth--;
    return r;
}

static int32_t closeRequest(SmdTable *t, int32_t request) {
    // Listeners all get the same copy of the request through two pointers, so a change one makes
    // is seen by the next.
    int32_t req = request, *rp = &req;
    // A view may answer -1: it closed only its own window, and the table
    // stays open for the others.
    for (HandlerRec *h = request >= 0 ? t->lists[2] : nullptr; h;) {
        HandlerRec *next = h->next;
        int32_t r = callNode(h, 104, &rp);
        if (r <= 0) return r;
        h = next;
    }
    while (t->owners.first) {
        HandlerRec *first = t->owners.first;
        HandlerRec *succ = first->next;
        // Worked out before the call, because the table may be disposed during it; testing last
        // first below then avoids reading t again. With priorities 5, 3 and 0, the 3 is the last
        // one asked here, and smdRemoveListeners deals with the 0.
        bool last = !succ || succ->priority <= 0;
        int32_t r = callNode(first, 3, &rp);
        if (r < 1) return r;
        if (last || t->owners.first == first) return 1;
    }
    return 1;
}

// The owners get message 2 before anything is written, and one refusal stops the save with -1.
// With refNum 0 only the message is sent.
int32_t smdSave(SmdTable *t, int16_t refNum) {
    if (!smdBroadcast(t, 2, nullptr)) {
        alertIndString(24001, 43);
        return -1;
    }
    if (!refNum) return 1;
    return smdataSave(t, refNum);
}

HandlerRec *smdVarAddListener(SmdVar *v, intptr_t arg2, SmdListenerProc proc) {
    HandlerRec *h = hdlInstall(&v->listeners.first, (intptr_t)v, arg2, (HandlerProc)proc, 0);
    if (h) v->listeners.changeCount++;
    return h;
}

void smdVarRemoveListener(SmdVar *v, HandlerRec *node) {
    if (!node) return;
    hdlDeinstall(&v->listeners.first, node);
    v->listeners.changeCount--;
}

// Takes 10 off the code, so 13 arrives as 3. A column without listeners agrees to everything.
int32_t smdVarBroadcast(HandlerList *list, int32_t code, void *data) {
    if (!list || !list->first) return 1;
    for (HandlerRec *h = list->first; h; h = h->next) h->pending = 1;
    return hdlCallPending(list, code - 10, data);
}

int32_t smdVarBroadcastRec(SmdVar *v, int32_t code, void *rec) {
    void *p = rec;
    return smdVarBroadcast(&v->listeners, code, &p);
}

int32_t smdVarBroadcastUp(SmdVar *v, int32_t code) {
    if (!v || !v->listeners.first) return 1;
    for (HandlerRec *h = v->listeners.first; h; h = h->next) h->pending = 1;
    return hdlCallPending(&v->listeners, code + 100, nullptr);
}

// smdVarBroadcastUp adds the 100 itself; these keep callers from adding it twice.
int32_t smdVarMayDelete(SmdVar *v) { return smdVarBroadcastUp(v, 2); }
int32_t smdVarMayChange(SmdVar *v) { return smdVarBroadcastUp(v, 3); }

HandlerRec *smdAddRowStateListener(SmdTable *t, intptr_t arg, RowStateProc proc, int32_t priority) {
    return hdlInstall(&t->rowStateListeners, arg, 0, (HandlerProc)proc, priority);
}

// Shares the row-state list, at priority 99, which is why the removal below works on that list
// too.
HandlerRec *smdAddWindowListener(SmdTable *t, intptr_t arg, RowStateProc proc) {
    return smdAddRowStateListener(t, arg, proc, 99);
}

void smdRemoveWindowListener(SmdTable *t, HandlerRec *node) {
    if (node) hdlDeinstall(&t->rowStateListeners, node);
}

int32_t smdHoldColumn(SmdHeldColumns *h, SmdVar *v) {
    if (!v) return 1;
    int32_t k = 0;
    // Slots fill from the front without gaps, so the first empty one ends the search for a
    // duplicate. A ninth different column finds no slot and is refused.
    for (; k < smdHeldMax && h->column[k]; k++)
        if (h->column[k] == v) return 1;
    if (k == smdHeldMax) return 0;
    h->node[k] = smdVarAddListener(v, intptr_t(v), smdVarInUseListener);
    if (!h->node[k]) return 0;
    // Entered only once the listener is in, so a failed install leaves the slot free.
    h->column[k] = v;
    return 1;
}

void smdReleaseColumns(SmdHeldColumns *h) {
    for (int32_t k = 0; k < smdHeldMax; k++) {
        if (h->column[k]) smdVarRemoveListener(h->column[k], h->node[k]);
        h->column[k] = nullptr;
        h->node[k] = nullptr;
    }
}

// Refuses deletion (102) and change (103) with an alert naming the column, and agrees to any other
// message.
int32_t smdVarInUseListener(intptr_t column, intptr_t arg2, int32_t code, void *data) {
    if (code != 102 && code != 103) return 1;
    Str255 msg;
    pstrGetIndStringMax(msg, 256, 4253, code == 102 ? 44 : 43);
    pstrReplaceParam(msg, TAG("%"), ((SmdVar *)column)->name);
    alertStopText(msg, TAG(""), TAG(""), TAG(""));
    return 0;
}

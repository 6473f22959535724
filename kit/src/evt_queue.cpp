// The event queue, input state and the waits of the Event Manager.
#include "kit/asi.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "qd_internal.h"

#include "../backend/backend.h"

#include <deque>
#include <vector>

static const size_t kQueueLimit = 64;

struct PendingActivate {
    void *window;
    bool activate;
};

static std::deque<EventRecord> gQueue;
static std::vector<PendingActivate> gActivates;
static KitUpdateSource gUpdateSource;
static Point gMouse;
static bool gButtonDown;
static uint16_t gModifiers;
static KeyMap gKeys;
static const KitBackend *gBackend;

void KitSetBackend(const KitBackend *backend) { gBackend = backend; }

const KitBackend *KitGetBackend(void) {
    if (!gBackend) gBackend = KitHeadlessBackend();
    return gBackend;
}

uint32_t kitTicks(void) { return KitGetBackend()->ticks(); }

// When the program last waited for the user, for the busy cursor; while
// it waits (a timer's message handled inside the wait, a system dialog
// up) it is not busy. A job's own looks at the queue (GetNextEvent,
// EventAvail, a progress window's Stop button) are no wait: they are a
// poll of the job, which may show the watch.
static uint32_t gLastTurn;
static int gWaiting;
// A wait outside the Event Manager (ASI_UserWait). A modeless window that
// marks one and never ends it lasts only to the program's next wait.
static bool gOtherWait;

static void userWaited(void) {
    gLastTurn = kitTicks();
    qdBusyCursorEnd();
}

bool kitProgramBusy(void) { return !gWaiting && !gOtherWait && kitTicks() - gLastTurn > 60; }

void ASI_BusyPoll(void) {
    if (kitProgramBusy()) qdBusyCursorBegin();
}

void ASI_UserWait(Boolean waiting) {
    gOtherWait = waiting != 0;
    if (waiting) qdBusyCursorEnd();
    else gLastTurn = kitTicks();
}

static void eventWait(bool begin) {
    if (begin) {
        gWaiting++;
        qdBusyCursorEnd();
        return;
    }
    if (gWaiting > 0) gWaiting--;
    gOtherWait = false;
    gLastTurn = kitTicks();
}

// The time a poll's own turn takes is not the job's: the headless clock
// moves only with turns, and a test's polls are not a second of work.
static void pollTurn(void) {
    uint32_t before = kitTicks();
    KitGetBackend()->turn(0);
    gLastTurn += kitTicks() - before;
    ASI_BusyPoll();
}

// A tracking loop's turn waits for the user while the button is held.
static void trackingTurn(void) {
    uint32_t before = kitTicks();
    KitGetBackend()->turn(0);
    if (gButtonDown) {
        userWaited();
        return;
    }
    gLastTurn += kitTicks() - before;
    ASI_BusyPoll();
}

uint16_t kitCurrentModifiers(void) { return (uint16_t)(gModifiers | (gButtonDown ? 0 : btnState)); }

void kitQueueEvent(const EventRecord *ev) {
    EventRecord e = *ev;
    if (e.when == 0) e.when = kitTicks();
    if (e.modifiers == 0) e.modifiers = kitCurrentModifiers();
    if (gQueue.size() >= kQueueLimit) gQueue.pop_front();
    gQueue.push_back(e);
}

void kitPostActivate(void *window, Boolean activate) {
    kitCancelActivate(window);
    gActivates.push_back({window, activate != 0});
}

void kitCancelActivate(void *window) {
    for (size_t i = 0; i < gActivates.size();)
        if (gActivates[i].window == window) gActivates.erase(gActivates.begin() + (long)i);
        else ++i;
}

void kitSetMouseState(Point pt, Boolean down) {
    gMouse = pt;
    gButtonDown = down != 0;
}

void kitGetMouseGlobal(Point *pt) { *pt = gMouse; }
void kitSetModifiers(uint16_t m) { gModifiers = (uint16_t)(m & ~btnState); }

void kitSetKeyDown(uint8_t code, Boolean down) {
    uint32_t bit = 1u << (code & 31);
    if (down) gKeys[code >> 5 & 3] |= bit;
    else gKeys[code >> 5 & 3] &= ~bit;
}

void kitSetUpdateSource(KitUpdateSource src) { gUpdateSource = src; }

void kitResetEvents(void) {
    gQueue.clear();
    gActivates.clear();
    gButtonDown = false;
    gModifiers = 0;
    for (auto &k : gKeys) k = 0;
}

static void fillNull(EventRecord *ev, uint16_t what) {
    ev->what = what;
    ev->message = 0;
    ev->when = kitTicks();
    ev->where = gMouse;
    ev->modifiers = kitCurrentModifiers();
}

static bool maskHas(uint16_t mask, uint16_t what) { return what < 16 && (mask & (1u << what)); }

// Finds the next event for the mask; `remove` takes it off the queue.
static bool nextEvent(uint16_t mask, EventRecord *ev, bool remove, bool osOnly) {
    if (!osOnly && (mask & activMask) && !gActivates.empty()) {
        PendingActivate a = gActivates.front();
        if (remove) gActivates.erase(gActivates.begin());
        fillNull(ev, activateEvt);
        ev->message = (uintptr_t)a.window;
        ev->modifiers = (uint16_t)((ev->modifiers & ~activeFlag) | (a.activate ? activeFlag : 0));
        return true;
    }
    for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
        if (maskHas(mask, it->what)) {
            *ev = *it;
            if (remove) gQueue.erase(it);
            return true;
        }
    }
    if ((mask & updateMask) && gUpdateSource) {
        if (void *w = gUpdateSource()) {
            fillNull(ev, updateEvt);
            ev->message = (uintptr_t)w;
            return true;
        }
    }
    return false;
}

// Only WaitNextEvent may block: GetNextEvent and the other polls stay
// polls, as long computations call them between their steps.
static Boolean takeEvent(uint16_t mask, EventRecord *ev) {
    if (nextEvent(mask, ev, true, false)) return true;
    fillNull(ev, nullEvent);
    return false;
}

Boolean WaitNextEvent(uint16_t mask, EventRecord *ev, uint32_t sleep, struct Region **mouseRgn) {
    const KitBackend *b = KitGetBackend();
    eventWait(true);
    if (b->waitTurn) {
        EventRecord peek;
        b->waitTurn(sleep, nextEvent(mask, &peek, false, false));
    } else {
        b->turn(sleep);
    }
    eventWait(false);
    return takeEvent(mask, ev);
}

Boolean GetNextEvent(uint16_t mask, EventRecord *ev) {
    pollTurn();
    return takeEvent(mask, ev);
}

Boolean EventAvail(uint16_t mask, EventRecord *ev) {
    pollTurn();
    if (nextEvent(mask, ev, false, false)) return true;
    fillNull(ev, nullEvent);
    return false;
}

Boolean GetOSEvent(uint16_t mask, EventRecord *ev) {
    if (nextEvent((uint16_t)(mask & ~updateMask & ~activMask), ev, true, true)) return true;
    fillNull(ev, nullEvent);
    return false;
}

Boolean OSEventAvail(uint16_t mask, EventRecord *ev) {
    if (nextEvent((uint16_t)(mask & ~activMask), ev, false, true)) return true;
    fillNull(ev, nullEvent);
    return false;
}

void FlushEvents(uint16_t whichMask, uint16_t stopMask) {
    for (auto it = gQueue.begin(); it != gQueue.end();) {
        if (maskHas(stopMask, it->what)) break;
        if (maskHas(whichMask, it->what)) it = gQueue.erase(it);
        else ++it;
    }
}

OSErr PostEvent(uint16_t what, uintptr_t msg) {
    if (what > 15) return -1;  // evtNotEnb
    EventRecord e{};
    e.what = what;
    e.message = msg;
    e.where = gMouse;
    kitQueueEvent(&e);
    return noErr;
}

void SystemTask(void) { pollTurn(); }

// A loop that asks for the button runs until the user presses it (a
// continuous spin): it waits for the user.
Boolean Button(void) {
    KitGetBackend()->turn(0);
    userWaited();
    return gButtonDown;
}

static bool mouseUpQueued(bool remove) {
    for (auto it = gQueue.begin(); it != gQueue.end(); ++it)
        if (it->what == mouseUp) {
            if (remove) gQueue.erase(it);
            return true;
        }
    return false;
}

Boolean StillDown(void) {
    trackingTurn();
    return gButtonDown && !mouseUpQueued(false);
}

Boolean WaitMouseUp(void) {
    trackingTurn();
    if (mouseUpQueued(true)) return false;
    return gButtonDown;
}

// No turn here: a tracking loop's turn is its StillDown, and reading the
// mouse must not consume the next input as well.
void GetMouse(Point *pt) {
    *pt = gMouse;
    GlobalToLocal(pt);
}

void GetKeys(KeyMap k) {
    for (int i = 0; i < 4; ++i) k[i] = gKeys[i];
}

uint32_t GetDblTime(void) { return 30; }
uint32_t GetCaretTime(void) { return 32; }

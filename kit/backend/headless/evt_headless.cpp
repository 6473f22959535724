// The headless backend and its test driver. Compiled in both builds so the
// win build's unit tests can run the managers without a display.
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/testdriver.h"

#include "../backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

// Plays a test's prepared input to the managers in place of a real platform. The TD calls queue
// mouse, key, menu and idle items, and headlessTurn takes one per turn and turns it into mouse
// state and queued events. Modal loops and file dialogs draw on separate queues of answers; a
// modal loop with neither input nor answer fails after a set number of idle turns. The queues,
// clock and counters live in the one Driver behind drv(), and TDReset empties the queues, so it
// comes before a test's own calls.
enum ItemKind { kMouseDown, kMouseMove, kMouseUp, kKey, kMenuPick, kIdle };

struct InputItem {
    ItemKind kind;
    Point pt;
    uint16_t mods;
    uint32_t message;
    std::string a, b;
};

struct Answer {
    std::string kind;  // empty: any
    int16_t item;
    std::string text;
};

struct Driver {
    std::deque<InputItem> input;
    std::deque<Answer> answers;
    std::deque<std::pair<bool, std::string>> files;
    bool menuPickDue = false;
    std::string pickTitle, pickItem;
    uint32_t ticks = 1000;
    int32_t idleLimit = 200;
    int32_t idleTurns = 0;
    int32_t beeps = 0;
    bool strict = false;
    TDFailProc fail = nullptr;
};

Driver &drv() {
    static Driver d;
    return d;
}

}  // namespace

static void postMouse(uint16_t what, Point pt, uint16_t mods) {
    EventRecord e{};
    e.what = what;
    e.where = pt;
    e.when = drv().ticks;
    // btnState is set while the button is up, so a press goes out without it and a release with
    // it.
    e.modifiers = (uint16_t)(mods | (what == mouseDown ? 0 : btnState));
    kitQueueEvent(&e);
}

static void takeItem(const InputItem &it) {
    switch (it.kind) {
        case kMouseDown:
            kitSetModifiers(it.mods);
            kitSetMouseState(it.pt, true);
            postMouse(mouseDown, it.pt, it.mods);
            break;
        case kMouseMove: kitSetMouseState(it.pt, true); break;
        case kMouseUp:
            kitSetMouseState(it.pt, false);
            postMouse(mouseUp, it.pt, it.mods);
            kitSetModifiers(0);
            break;
        case kKey: {
            EventRecord e{};
            e.what = keyDown;
            e.message = it.message;
            e.when = drv().ticks;
            Point m;
            kitGetMouseGlobal(&m);
            e.where = m;
            e.modifiers = (uint16_t)(it.mods | btnState);
            kitQueueEvent(&e);
            break;
        }
        case kMenuPick: {
            // The press in the menu bar brings the program to its menu handling; the title and
            // item wait here until TDTakeMenuPick collects them. A second pick taken before that
            // replaces the first.
            drv().menuPickDue = true;
            drv().pickTitle = it.a;
            drv().pickItem = it.b;
            Point bar{1, 1};
            kitSetMouseState(bar, true);
            postMouse(mouseDown, bar, 0);
            // The button comes up at once: MenuSelect takes the pick, not a drag.
            kitSetMouseState(bar, false);
            break;
        }
        case kIdle: break;
    }
}

static void headlessTurn(uint32_t sleep) {
    Driver &d = drv();
    // Time moves one tick per turn whatever sleep asks for, so a run does not depend on the real
    // clock.
    d.ticks += 1;
    if (d.input.empty()) return;
    InputItem it = d.input.front();
    d.input.pop_front();
    // Even a kIdle item resets the count, so TDIdle can keep a modal loop waiting past the limit.
    d.idleTurns = 0;
    takeItem(it);
}

static uint32_t headlessTicks(void) { return drv().ticks; }
static void headlessWindowChanged(struct GrafPort *, int16_t) {}
static void headlessMenuBarChanged(void) {}
static void headlessBeep(int16_t) { drv().beeps++; }

// Without a fail procedure this ends the process. With one it may return, so callers go on to a
// fallback result: 0, false or, from the idle check, true to leave the loop.
static void failWith(const char *msg) {
    if (drv().fail) {
        drv().fail(msg);
        return;
    }
    fprintf(stderr, "headless driver: %s\n", msg);
    abort();
}

static bool headlessModalIdle(const char *waitingIn) {
    Driver &d = drv();
    if (!d.input.empty()) return false;
    // Turns count only while no input is queued. With the limit at 200, 199 idle turns pass and
    // the 200th fails; the count then restarts for the next loop.
    if (++d.idleTurns < d.idleLimit) return false;
    d.idleTurns = 0;
    std::string msg = std::string("no answer for ") + (waitingIn ? waitingIn : "a modal loop") + " after " +
                      std::to_string(d.idleLimit) + " idle turns";
    failWith(msg.c_str());
    return true;
}

// Drops each & from both sides before comparing, so an item "&Save" matches the answer "Save";
// case and all other characters must agree. A null item text matches nothing.
static bool textMatches(const unsigned char *p, const std::string &t) {
    if (!p) return false;
    std::string s((const char *)p + 1, p[0]);
    // Buttons may carry a mnemonic "&" or a trailing ellipsis in their texts.
    auto strip = [](std::string x) {
        std::string r;
        for (char c : x)
            if (c != '&') r += c;
        return r;
    };
    return strip(s) == strip(t);
}

static TDModalHook gModalHook;
void TDSetModalHook(TDModalHook hook) { gModalHook = hook; }

static int16_t headlessModalAnswer(const char *kind, int16_t count,
                                   const unsigned char *(*itemText)(void *ctx, int16_t item), void *ctx) {
    Driver &d = drv();
    // The hook is asked only when no input is queued. If it queues some, the loop gets 0 and the
    // prepared answers stay, so that the new input is played first.
    if (gModalHook && d.input.empty()) {
        gModalHook(kind);
        if (!d.input.empty()) {
            d.idleTurns = 0;
            return 0;
        }
    }
    // Takes the oldest answer whose kind fits; those for other kinds keep their place. It is
    // copied before erase destroys it, and is used up even when its text then fits no item.
    for (auto it = d.answers.begin(); it != d.answers.end(); ++it) {
        if (!it->kind.empty() && it->kind != kind) continue;
        Answer a = *it;
        d.answers.erase(it);
        d.idleTurns = 0;
        if (a.text.empty()) return a.item;
        int16_t found = 0;
        for (int16_t i = 1; i <= count; ++i) {
            const unsigned char *t = itemText ? itemText(ctx, i) : nullptr;
            // Strict mode compares the whole text, & included, and goes on past the first match so
            // that a second one fails. Otherwise the first match ends the search.
            if (d.strict ? !(t && std::string((const char *)t + 1, t[0]) == a.text) : !textMatches(t, a.text))
                continue;
            if (!d.strict) return i;
            if (found) {
                std::string msg = "two items \"" + a.text + "\" in the " + kind;
                failWith(msg.c_str());
                return 0;
            }
            found = i;
        }
        if (found) return found;
        std::string msg = "no item \"" + a.text + "\" in the " + kind;
        failWith(msg.c_str());
        return 0;
    }
    return 0;
}

// The members left off, waitTurn and keepsPixels, are zero: with a null waitTurn, turn serves for
// waiting too.
static const KitBackend gHeadless = {
    "headless",   headlessTurn,      headlessTicks,      headlessWindowChanged, headlessMenuBarChanged,
    headlessBeep, headlessModalIdle, headlessModalAnswer};

const KitBackend *KitHeadlessBackend(void) { return &gHeadless; }

// ---- the driver's calls ---------------------------------------------------

void TDReset(void) {
    // Queues and counters start afresh, but the clock, idle limit, strict mode, fail procedure,
    // modal hook and pop-up chooser carry over.
    Driver &d = drv();
    d.input.clear();
    d.answers.clear();
    d.files.clear();
    d.menuPickDue = false;
    d.idleTurns = 0;
    d.beeps = 0;
    kitResetEvents();
}

void TDInstall(void) {
    KitSetBackend(KitHeadlessBackend());
    TDReset();
}

static void push(ItemKind k, Point pt, uint16_t mods) {
    InputItem it{};
    it.kind = k;
    it.pt = pt;
    it.mods = mods;
    drv().input.push_back(it);
}

// The conversion works on the current port, so the old one is put back. The point is fixed when
// the item is queued; a window that moves before its turn is not followed.
static Point toGlobal(struct GrafPort *w, int16_t h, int16_t v) {
    Point p{v, h};
    GrafPtr old;
    GetPort(&old);
    SetPort(w);
    LocalToGlobal(&p);
    SetPort(old);
    return p;
}

void TDClick(Point pt, uint16_t mods) {
    push(kMouseDown, pt, mods);
    push(kMouseUp, pt, mods);
}

void TDClickInWindow(struct GrafPort *w, int16_t h, int16_t v, uint16_t mods) { TDClick(toGlobal(w, h, v), mods); }

void TDDoubleClickInWindow(struct GrafPort *w, int16_t h, int16_t v) {
    TDClickInWindow(w, h, v, 0);
    TDClickInWindow(w, h, v, 0);
}

void TDDrag(Point from, Point to, int16_t steps, uint16_t mods) {
    if (steps < 1) steps = 1;
    push(kMouseDown, from, mods);
    for (int i = 1; i <= steps; ++i) {
        // Integer steps that end exactly on the target: from h 10 to 40 in 3 steps gives 20, 30,
        // 40.
        Point p{(int16_t)(from.v + (to.v - from.v) * i / steps), (int16_t)(from.h + (to.h - from.h) * i / steps)};
        push(kMouseMove, p, mods);
    }
    push(kMouseUp, to, mods);
}

void TDDragInWindow(struct GrafPort *w, Point from, Point to, int16_t steps, uint16_t mods) {
    TDDrag(toGlobal(w, from.h, from.v), toGlobal(w, to.h, to.v), steps, mods);
}

void TDHold(Point pt, int16_t turns, uint16_t mods) {
    push(kMouseDown, pt, mods);
    for (int i = 0; i < turns; ++i) push(kMouseMove, pt, mods);
    push(kMouseUp, pt, mods);
}

void TDSpecialKey(uint8_t keyCode, unsigned char charCode, uint16_t mods) {
    InputItem it{};
    it.kind = kKey;
    it.mods = mods;
    // Key code in the second byte, character in the lowest: 0x24 and 0x0D give 0x240D.
    it.message = ((uint32_t)keyCode << 8) | charCode;
    drv().input.push_back(it);
}

void TDKey(unsigned char c, uint16_t mods) {
    Boolean shift = false;
    uint32_t msg = kitKeyMessage(c, &shift);
    TDSpecialKey((uint8_t)(msg >> 8), c, (uint16_t)(mods | (shift ? shiftKey : 0)));
}

void TDType(const char *text) {
    for (; *text; ++text) TDKey((unsigned char)*text, 0);
}

void TDMenuPick(const char *menuTitle, const char *itemText) {
    InputItem it{};
    it.kind = kMenuPick;
    it.a = menuTitle;
    it.b = itemText;
    drv().input.push_back(it);
}

void TDIdle(int16_t turns) {
    for (int i = 0; i < turns; ++i) push(kIdle, Point{0, 0}, 0);
}

void TDAnswer(const char *kind, int16_t item) { drv().answers.push_back({kind ? kind : "", item, ""}); }
// The text must not be empty: an empty one is read as item 0, which means no answer.
void TDAnswerText(const char *kind, const char *text) { drv().answers.push_back({kind ? kind : "", 0, text}); }

void TDAnswerFile(const char *path) { drv().files.push_back({path == nullptr, path ? path : ""}); }

bool TDTakeFileAnswer(char *path, int32_t size, bool *cancelled) {
    Driver &d = drv();
    if (d.files.empty()) {
        failWith("no answer for a file dialog");
        *cancelled = true;
        return false;
    }
    auto f = d.files.front();
    d.files.pop_front();
    *cancelled = f.first;
    // A path longer than size - 1 characters is cut; with a size of 0 or less the buffer is left
    // alone.
    if (size > 0) snprintf(path, (size_t)size, "%s", f.second.c_str());
    return true;
}

int32_t TDPendingFileAnswers(void) { return (int32_t)drv().files.size(); }
void TDDropFileAnswers(void) { drv().files.clear(); }

static TDPopUpChooser gChooser;
void TDSetPopUpChooser(TDPopUpChooser chooser) { gChooser = chooser; }
TDPopUpChooser TDGetPopUpChooser(void) { return gChooser; }
int32_t TDPendingInput(void) { return (int32_t)drv().input.size(); }
int32_t TDPendingAnswers(void) { return (int32_t)drv().answers.size(); }

bool TDTakeMenuPick(char *title, int32_t titleSize, char *item, int32_t itemSize) {
    Driver &d = drv();
    if (!d.menuPickDue) return false;
    d.menuPickDue = false;
    snprintf(title, (size_t)titleSize, "%s", d.pickTitle.c_str());
    snprintf(item, (size_t)itemSize, "%s", d.pickItem.c_str());
    return true;
}

bool TDMenuPickPending(void) { return drv().menuPickDue; }
void TDSetStrictAnswers(Boolean strict) { drv().strict = strict; }
Boolean TDStrictAnswers(void) { return drv().strict; }
void TDRefuse(const char *message) { failWith(message); }

void TDSetIdleLimit(int32_t turns) { drv().idleLimit = turns < 1 ? 1 : turns; }
void TDSetFailProc(TDFailProc proc) { drv().fail = proc; }
void TDAdvanceTicks(uint32_t t) { drv().ticks += t; }
int32_t TDBeepCount(void) { return drv().beeps; }

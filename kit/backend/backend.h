// The backend interface: the little the managers need from a platform.
//
// The managers call the platform only through one table of procedures, so
// either backend can stand under them and a test can install the headless
// one in any build. See kit/backend/README.md.
#pragma once
#include "kit/types.h"

struct GrafPort;

enum KitWindowChange : int16_t {
    kitWinCreated = 0,
    kitWinDisposed = 1,
    kitWinShown = 2,
    kitWinHidden = 3,
    kitWinMoved = 4,  // position or size
    kitWinTitle = 5,
    kitWinLayer = 6,  // order in the window list or hiliting changed
    kitWinClosing = 7,  // about to be hidden and then disposed
};

struct KitBackend {
    const char *name;
    // One turn of the platform: pump its messages (win32) or feed the next
    // item of the test driver's queue (headless). `sleep` is the ticks the
    // program is willing to wait when nothing happens.
    void (*turn)(uint32_t sleep);
    uint32_t (*ticks)(void);
    // A window (a GrafPort inside a window record) was made, changed or
    // disposed, so the platform can mirror it.
    void (*windowChanged)(struct GrafPort *window, int16_t what);
    // The menu bar changed (DrawMenuBa, InsertMen ...).
    void (*menuBarChanged)(void);
    void (*beep)(int16_t duration);
    // Called by every modal loop on each null turn, with the name of the
    // dialog or alert it waits in; the headless backend fails a test after
    // a set number of idle turns. Returns true when the loop should give up.
    bool (*modalIdle)(const char *waitingIn);
    // A prepared answer for a modal loop: the item to hit, or 0 for none.
    // `kind` is "dialog", "alert", "popup" or "menu"; `texts` gives the
    // loop's item texts (one per item, 1-based through the callback).
    int16_t (*modalAnswer)(const char *kind, int16_t count, const unsigned char *(*itemText)(void *ctx, int16_t item),
                           void *ctx);
    // WaitNextEvent's turn, told whether an event is already waiting for
    // the program. A platform may block until input, a timer or `sleep`
    // ticks; with a sleep of 0 it may block as well once the program has
    // shown it has nothing to do. Null: `turn`.
    void (*waitTurn)(uint32_t sleep, Boolean eventReady);
    // Each window shows its own buffer, which no other window draws over:
    // what a window in front uncovers (it went, or this one came forward)
    // is shown from the buffer, and the Window Manager adds nothing to the
    // update region for it.
    Boolean keepsPixels;
};

void KitSetBackend(const KitBackend *backend);
const KitBackend *KitGetBackend(void);
// The headless backend: available in both builds (the win build's unit tests
// run the managers with it); installed by default in the native build.
const KitBackend *KitHeadlessBackend(void);

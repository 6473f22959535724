// Window layering state. The flags and slots live here rather than with the
// palettes because every menu command asks for the front document window,
// palettes or not.
#include "shell/layers.h"

#include "shell/services.h"

static uint16_t gLayerFlags;
static WindowPtr gPaletteWindows[3];
static WindowPtr gSlots[4];  // 10, 20, 30, 40

static WindowPtr *slotFor(int16_t n) {
    if (n == 10 || n == 20 || n == 30 || n == 40) return &gSlots[n / 10 - 1];
    return nullptr;
}

// A palette window: made by NewWindow (kind 8) and marked by reference 128.
static bool isPaletteWindow(WindowPtr w) {
    return w && w != (WindowPtr)-1 && GetWindowKind(w) == 8 && GetWRefCon(w) == 128;
}

Boolean palTestFlag(uint16_t mask) { return (gLayerFlags & mask) != 0; }
void palSetFlag(uint16_t mask) { gLayerFlags |= mask; }
void palClearFlag(uint16_t mask) { gLayerFlags &= (uint16_t)~mask; }

WindowPtr palLayerWindow(int16_t n) {
    if (n >= 0 && n < 3) return gPaletteWindows[n];
    WindowPtr *slot = slotFor(n);
    return slot ? *slot : nullptr;
}

void palSetLayerWindow(int16_t n, WindowPtr w) {
    WindowPtr *slot = slotFor(n);
    if (slot) *slot = w;
}

WindowPtr winFrontDocument(void) {
    WindowPtr front = FrontWindow();
    if (!isPaletteWindow(front)) return front;
    palScanLayers();
    return gSlots[0];
}

Boolean palIsFrontDocument(WindowPtr w) {
    WindowPtr front = FrontWindow();
    if (w == front) return 1;
    if (!isPaletteWindow(front)) return 0;
    palScanLayers();
    return w && w == gSlots[0];
}

WindowPtr winNextVisible(WindowPtr w) {
    if (!w || !((WindowPeek)w)->visible) return nullptr;
    for (WindowPtr n = (WindowPtr)((WindowPeek)w)->nextWindow; n; n = (WindowPtr)((WindowPeek)n)->nextWindow)
        if (((WindowPeek)n)->visible) return n;
    return nullptr;
}

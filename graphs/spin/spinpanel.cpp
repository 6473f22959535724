// The spinning plot's button panel and option pop-up.
#include <cstdio>
#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "graphs/spin/spinplat.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "kit/os.h"
#include "shell/debug.h"
#include "shell/docs.h"

// Draws a panel of 16-pixel icon buttons in six columns of two, turns clicks into rotations, angle
// changes, zooms and view resets, and builds the panel with its option pop-up. Slots count down
// each column first, so the table is indexed by column * 2 + row, and its 0 entry leaves slot 10
// blank. A click reaches panelClick, which highlights the button, has spinPanelSlot do one step,
// then repeats or waits according to the slot. The plot's pointer crosses the leaf in two halves,
// split in spinNewControlPanel and joined in plotOf.
static const int16_t panelIcons[12] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 17};

// The leaf's two 32-bit values carry the report's pointer in halves.
static SpinPlot *plotOf(int32_t lo, int32_t hi) {
    // Going through uint32_t keeps a negative low half from spreading its sign into the upper
    // bits. Two shifts by 16 stay defined where a pointer has 32 bits; one shift by 32 would not.
    return reinterpret_cast<SpinPlot *>(uintptr_t(uint32_t(lo)) | (uintptr_t(uint32_t(hi)) << 16 << 16));
}

static void panelDraw(const Rect *r, int32_t, int32_t) {
    for (int32_t slot = 0; slot < 12; slot++)
        if (panelIcons[slot] > 0)
            drawSicnAt(Point{int16_t(r->top + 16 * (slot % 2)), int16_t(r->left + 16 * (slot / 2))}, 17107,
                       panelIcons[slot], false);
}

int32_t spinPanelSlot(SpinPlot *p, int32_t slot, bool option) {
    SpinFrame *f = spinFrameOf(p->frame);
    if (!f || slot < 0 || slot > 11 || slot == 10) return 0;
    if (slot <= 5) {
        static const int16_t axes[3] = {2, 1, 3};
        // Each pair of slots shares an axis and differs in direction: slot 3 gives axes[1], which
        // is 1, and direction -1.
        p->step.axis = axes[slot / 2];
        p->step.direction = int16_t(slot % 2 ? -1 : 1);
    } else if (slot <= 7) {
        p->step.angle = int16_t(p->step.angle + (slot == 6 ? 1 : -1) * (option ? 10 : 1));
        spinStepFromAngle(&p->step);
    } else if (slot <= 9) {
        spinZoomStep(f, slot == 8 ? 1 : -1);
    } else if (option) {
        OrthoCheck(f, 1);
    } else {
        spinResetView(p);
    }
    spinSetStep(f, p->step.axis, p->step.direction, p->step.cosine, p->step.sine);
    if (slot <= 5) spinApplyStep(f, &f->first);
    spinDrawFrame(p);
    return 0;
}

// The step angle shown over the frame while the button is held.
static void showAngle(SpinPlot *p) {
    Str255 text, unit;
    numFormatLong(text, p->step.angle, 4);
    GetIndString(unit, 24004, 9);
    pstrAppend(text, unit);
    sbSetText(text);
    Rect r = p->frame ? dspNodeRect(p->frame) : Rect{0, 0, 0, 0};
    TextMode(srcXor);
    TextSize(12);
    MoveT(int16_t(r.left + 10), int16_t(r.top + 20));
    DrawString(text);
    while (StillDown()) {}
    // Drawing the same text again in srcXor mode erases it, but only from the same spot, and the
    // first DrawString moved the pen.
    MoveT(int16_t(r.left + 10), int16_t(r.top + 20));
    DrawString(text);
    PenNormal();
    TextMode(srcOr);
}

// The buttons reach 96 × 32 from the leaf's top-left; the leaf takes
// clicks outside its 82 pixels.
static int32_t panelClick(Point pt, const Rect *r, int32_t lo, int32_t hi) {
    SpinPlot *p = plotOf(lo, hi);
    if (!p || !p->frame) return 0;
    spinStopIdleSpin(p->frame);
    int16_t mods = appModifierCode();
    int32_t dh = pt.h - r->left, dv = pt.v - r->top;
    // Negative offsets must go before the division, which truncates toward zero and would put -5
    // in column 0. An offset of 50 across and 20 down gives column 3, row 1 and so slot 7.
    if (dh < 0 || dh >= 96 || dv < 0 || dv >= 32) return 0;
    int32_t c = dh / 16, row = dv / 16, slot = c * 2 + row;
    Rect inner{int16_t(r->top + 16 * row + 1), int16_t(r->left + 16 * c + 1), int16_t(r->top + 16 * row + 15),
               int16_t(r->left + 16 * c + 15)};
    InvertRect(&inner);
    bool option = mods & 4;
    if (slot == 10) {
        InvertRect(&inner);
        return 0;
    }
    spinPanelSlot(p, slot, option);
    if (slot == 6 || slot == 7) {
        showAngle(p);
    } else if (slot == 8 || slot == 9) {
        while (StillDown()) spinPanelSlot(p, slot, option);
    } else if (slot <= 5 && (mods & 1) && spinOption(p->options, 9)) {
        spinStartIdleSpin(p->frame);
    } else if (slot <= 5 && (mods & 1)) {
        // The first loop lasts until the release, so that the Button test in the second waits for
        // a fresh press. Both count frames, and a tick is a sixtieth of a second: 90 frames in 120
        // ticks show as 45.
        int32_t frames = 0;
        uint32_t start = TickCount();
        while (StillDown()) spinStepAndDraw(p->frame), frames++;
        while (!Button() && !hostEscPressed()) spinStepAndDraw(p->frame), frames++;
        uint32_t ticks = TickCount() - start;
        if (appTraceOn() && ticks > 0) spinShowFrameRate(p->frame, frames * 60.0 / ticks);
    } else if (slot <= 5) {
        while (StillDown()) spinStepAndDraw(p->frame);
    } else {
        while (StillDown()) {}
    }
    InvertRect(&inner);
    return 0;
}

void spinShowFrameRate(DspNode *frame, double rate) {
    Rect r = dspNodeRect(frame);
    Str255 a, b;
    a[0] = uint8_t(snprintf(reinterpret_cast<char *>(a + 1), 254, "%7.4f", rate));
    b[0] = uint8_t(snprintf(reinterpret_cast<char *>(b + 1), 254, "%7.4f", rate > 0 ? 1 / rate : 0));
    TextMode(srcCopy);
    MoveT(int16_t(r.left + 10), int16_t(r.bottom + 15));
    DrawString(a);
    DrawString(PSTR(" frame/sec, "));
    DrawString(b);
    DrawString(PSTR(" sec/frame"));
    TextMode(srcOr);
}

int32_t spinOptionItem(SpinPlot *p, int16_t item) {
    if (item < 1 || item > 13) return 2;
    if (item == 10 && hostScreenDepth() != 8) {
        alertNoteText(PSTR("Fast Mode only works with 8-bit Color"), nullptr, nullptr, nullptr);
        return 2;
    }
    p->options[item] ^= 1;
    if (p->report) docInval(p->report);
    return 0;
}

static int32_t optionItem(uintptr_t ref1, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    return spinOptionItem(reinterpret_cast<SpinPlot *>(ref1), item);
}

DspNode *spinNewControlPanel(SpinPlot *p) {
    uintptr_t a = uintptr_t(p);
    DspNode *leaf = dspNewButtonLeaf(Point{32, 82}, int32_t(uint32_t(a)), int32_t(uint32_t(a >> 16 >> 16)), panelDraw,
                                     panelClick);
    if (!leaf) return nullptr;
    // Column 5 spans pixels 80 to 95, so without clicks beyond the leaf's 82 pixels slot 11 would
    // answer on just two of its pixel columns.
    reinterpret_cast<DspButtonLeaf *>(leaf)->outsideClicks = 1;
    dspSetHelpId(5060, leaf);
    DspNode *pop = dspNewPopupLeafStd(7937, p->options, uintptr_t(p), 0, optionItem);
    return dspNewHList(leaf, pop);
}

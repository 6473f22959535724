// The 3-D frame node of the spinning plot, its button panel and option
// pop-up. The window draws the cloud with QuickDraw markers.
#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "graphs/spin/spinplat.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "table/smdata.h"

struct Frame3D {
    DspNode hdr;
    Point size;
    SpinFrame f;
    SpinPlot *plot;
};

static DspClass *frameClass;

SpinFrame *spinFrameOf(DspNode *frame) { return frame ? &reinterpret_cast<Frame3D *>(frame)->f : nullptr; }
bool spinIsFrame3D(const DspNode *node) { return node && frameClass && node->cls == frameClass; }

uint16_t spinMarkerWord(const uint8_t *options, uint16_t nodeWord, const uint16_t *states, int32_t row,
                        bool *drawn) {
    uint16_t marker = nodeWord, mask, extra;
    if (!(marker & 0x00F0) && spinOption(options, 8)) {
        marker = uint16_t(marker | 0x0080);
        mask = uint16_t(~0x00F0);
        extra = marker;
    } else if (spinOption(options, 7)) {
        mask = 0xFFFF;
        extra = 0;
    } else {
        mask = uint16_t(~0x00F0);
        extra = marker;
    }
    if (!spinOption(options, 5)) mask = uint16_t(mask & ~0x7F00);
    uint16_t w = uint16_t(((states ? states[row] : nodeWord) & mask) | extra);
    *drawn = !(w & 0x0004);
    return w;
}

static Point frameLayout(DspNode *node, Point origin) {
    Frame3D *fr = reinterpret_cast<Frame3D *>(node);
    node->origin = origin;
    node->extent = Point{int16_t(origin.v + fr->size.v), int16_t(origin.h + fr->size.h)};
    return node->extent;
}

static void frameDraw(DspNode *node, RgnHandle) {
    Frame3D *fr = reinterpret_cast<Frame3D *>(node);
    SpinPlot *p = fr->plot;
    SpinFrame *f = &fr->f;
    Rect r = dspNodeRect(node);
    bool white = spinOption(f->options, 1) || (dspGetDrawMode() != dspModeScreen && !dspDecorations);
    if (white) clrSetWhiteBack();
    else clrSetBlackBack();
    EraseRect(&r);
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    int32_t ch = r.left + w / 2, cv = r.top + h / 2;
    int32_t sx = spinScreenScale(w, f->zoom), sy = spinScreenScale(h, f->zoom);
    const uint16_t *states = smdGetRowStates(p->table);
    for (int32_t i = 0; i < p->points.count; i++) {
        int16_t x = p->points.cur[0][i], y = p->points.cur[1][i];
        if (x == spinNotDrawn || y == spinNotDrawn) continue;
        bool drawn;
        uint16_t word = spinMarkerWord(f->options, 0, states, i, &drawn);
        if (!drawn) continue;
        drawRowMarker(Point{spinScreenV(cv, sy, y), spinScreenH(ch, sx, x)}, word);
    }
    clrSetForeDefault();
    if (!white) ForeColor(30); // white axes on black
    if (spinOption(f->options, 2)) {
        static const char letters[3] = {'x', 'y', 'z'};
        for (int i = 0; i < 3; i++) {
            int32_t dx = (f->matrix[0][i] * w) >> 16, dy = -((f->matrix[1][i] * h) >> 16);
            MoveT(int16_t(ch), int16_t(cv));
            Line(int16_t(dx), int16_t(dy));
            DrawChar(letters[i]);
        }
    }
    clrSetForeDefault();
    clrSetWhiteBack();
}

static int32_t frameClick(DspNode *, Point) { return dspNotHit; }

DspNode *dspNewFrame3D(SpinPlot *p, Point size) {
    if (!frameClass)
        frameClass = dspNewClass(PSTR("FRAME3D"), sizeof(Frame3D), frameLayout, frameDraw, frameClick,
                                 dspDisposeDefault, dspTextIdentity);
    if (!frameClass) return nullptr;
    DspNode *n = dspNew(frameClass);
    if (!n) return nullptr;
    Frame3D *fr = reinterpret_cast<Frame3D *>(n);
    fr->size = size;
    fr->plot = p;
    spinFrameInit(&fr->f, p->options, size.h, size.v);
    spinFrameAddSet(&fr->f, &p->points);
    return n;
}

void spinDrawFrame(SpinPlot *p) {
    if (p && p->frame) dspRedraw(p->frame);
}

// ---- the panel -------------------------------------------------------------------------

static const int16_t panelIcons[12] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 17};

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

// The buttons reach 96 × 32 from the leaf's top-left; the leaf takes
// clicks outside its 82 pixels.
static int32_t panelClick(Point pt, const Rect *r, int32_t v1, int32_t) {
    SpinPlot *p = reinterpret_cast<SpinPlot *>(intptr_t(v1));
    int32_t dh = pt.h - r->left, dv = pt.v - r->top;
    if (dh < 0 || dh >= 96 || dv < 0 || dv >= 32) return 0;
    int32_t slot = (dh / 16) * 2 + dv / 16;
    bool option = appModifierCode() & appOptionBit;
    spinPanelSlot(p, slot, option);
    // Held buttons keep turning or zooming.
    while ((slot <= 5 || slot == 8 || slot == 9) && StillDown()) spinPanelSlot(p, slot, option);
    return 0;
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
    DspNode *leaf = dspNewButtonLeaf(Point{32, 82}, int32_t(intptr_t(p)), 0, panelDraw, panelClick);
    if (!leaf) return nullptr;
    reinterpret_cast<DspButtonLeaf *>(leaf)->outsideClicks = 1;
    dspSetHelpId(5060, leaf);
    DspNode *pop = dspNewPopupLeafStd(7937, p->options, uintptr_t(p), 0, optionItem);
    return dspNewHList(leaf, pop);
}

// The cross-hair and the read-out. See crosshair.h.
#include "display/crosshair.h"

#include "display/draw.h"
#include "display/framexf.h"
#include "display/plotleaf.h"
#include "foundation/dialogs.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/text.h"

// Draws a cross-hair and coordinate texts in XOR, so that drawing the same thing twice restores
// the screen. dspCrossHairTrack runs the cross-hair while the button is down and passes each new
// position to the node's click method; gShown records whether the lines are up. The ruler
// functions turn a point into axis values, format them, and show them until the mouse moves.
static Boolean gShown;

Boolean dspCrossHairShown(void) { return gShown; }

// Each call flips both the pixels and gShown, so erasing needs the same point and rectangle as
// drawing.
void dspCrossHairToggle(Point p, const Rect *r) {
    PenMode(patXor);
    MoveT(p.h, r->top);
    LineT(p.h, r->bottom);
    MoveT(r->left, p.v);
    LineT(r->right, p.v);
    PenNormal();
    gShown = !gShown;
}

void dspCrossHairTicks(Point p, const Rect *r) {
    PenMode(patXor);
    for (int sign = -1; sign <= 1; sign += 2)
        for (int32_t k = 1;; k++) {
            // Ticks start one step away from the centre and stay strictly inside: from 100 with
            // the top at 50 they fall at 82 and 64, and 46 ends the loop.
            int32_t v = p.v + sign * 18 * k;
            if (v <= r->top || v >= r->bottom) break;
            MoveT(int16_t(p.h - 2), int16_t(v));
            Line(4, 0);
        }
    for (int sign = -1; sign <= 1; sign += 2)
        for (int32_t k = 1;; k++) {
            int32_t h = p.h + sign * 18 * k;
            if (h <= r->left || h >= r->right) break;
            MoveT(int16_t(h), int16_t(p.v - 2));
            Line(0, 4);
        }
    PenNormal();
}

static Rect portRect(void) {
    GrafPtr port;
    GetPort(&port);
    return port ? port->portRect : Rect{0, 0, 0, 0};
}

void dspCrossHairAt(Point p) {
    Rect r = portRect();
    dspCrossHairToggle(p, &r);
}

void dspCrossHairTrack(DspNode *node) {
    if (!node) return;
    Rect r = portRect();
    Point p;
    GetMouse(&p);
    dspCrossHairToggle(p, &r);
    bool ticks = false;
    // If the first click is handled the loop is skipped, and the lines are erased below.
    if (node->cls->click(node, p) != dspHandled) {
        while (StillDown()) {
            Point m;
            GetMouse(&m);
            if (m.h == p.h && m.v == p.v) {
                if (!ticks) dspCrossHairTicks(p, &r), ticks = true;
                continue;
            }
            // Ticks and lines must be erased at the old point before p changes, or they would stay
            // on the screen.
            if (ticks) dspCrossHairTicks(p, &r), ticks = false;
            dspCrossHairToggle(p, &r);
            p = m;
            dspCrossHairToggle(p, &r);
            node->cls->click(node, p);
        }
    }
    if (ticks) dspCrossHairTicks(p, &r);
    // Toggled only while the flag says the lines are up; otherwise this would draw them again.
    if (gShown) dspCrossHairToggle(p, &r);
    PenNormal();
}

static void valueText(double v, const AxisRecord *axis, Boolean byAxis, Str255 out) {
    out[0] = 0;
    if (numIsMissing(v)) return;
    int32_t d = 99, width = numWidthForValue(v);
    if (byAxis && axis) {
        // The axis stores its format one higher, with 0 for none. A stored 33 gives 32, 32 falls
        // back to 99, and 101 gives 100 and the width 35.
        d = axis->format == 0 ? 99 : axis->format - 1;
        if (d < 32) d = 99;
        if (d >= 100) width = 35;
    }
    numFormatDouble(out, v, width, d);
    pstrTrim(out);
}

void dspRulerTexts(const Rect *frame, const AxisRecord *xAxis, const AxisRecord *yAxis, Point p, Boolean byAxis,
                   Str255 xText, Str255 yText) {
    double x, y;
    framePointToValuesOr(frame, p, xAxis, yAxis, &x, &y);
    valueText(x, xAxis, byAxis, xText);
    valueText(y, yAxis, byAxis, yText);
}

void dspRulerShow(const Rect *frame, Point p, ConstStr255Param xText, ConstStr255Param yText) {
    TextMode(srcXor);
    auto both = [&]() {
        if (xText[0]) MoveT(int16_t(p.h + 5), int16_t(frame->bottom - 3)), DrawString(xText);
        if (yText[0]) MoveT(int16_t(frame->left + 3), int16_t(p.v - 3)), DrawString(yText);
    };
    // The second call must draw the same strings at the same places to remove them. An empty
    // string is skipped both times.
    both();
    drawWaitMouseMove();
    both();
    TextMode(srcOr);
}

void dspRulerText(const Rect *frame, const AxisRecord *xAxis, const AxisRecord *yAxis, Point p) {
    Str255 x, y;
    dspRulerTexts(frame, xAxis, yAxis, p, 1, x, y);
    dspRulerShow(frame, p, x, y);
}

void dspMarkFRuler(const Rect *frame, const AxisRecord *xAxis, const AxisRecord *yAxis, Point p) {
    sbSetText(PSTR("Ruler"));
    Str255 x, y;
    dspRulerTexts(frame, xAxis, yAxis, p, 0, x, y);
    dspRulerShow(frame, p, x, y);
}

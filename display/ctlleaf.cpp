// Control leaves. See ctlleaf.h. None of them owns what it points to, so
// each copies as a plain node (a copy slot that forwarded to dspCopy would
// call itself without end).
#include "display/ctlleaf.h"

#include <cmath>
#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "display/dsplist.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/jrnout.h"
#include "display/marker.h"
#include "foundation/launchdlg.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appstate.h"
#include "shell/prefs.h"

// Implements push buttons, check boxes, a click wrapper and sliders as display nodes. Each
// constructor registers its class the first time it is called and keeps it in one of these
// pointers; the node then works through its layout, draw and click slots. Layout must come first,
// because drawing and clicking use the origin, extent and row height it stores. The leaves keep
// pointers to the caller's titles, states and values and change the states and values in place, so
// that storage has to outlive the leaf.
static DspClass *gBut, *gCheck, *gClicker, *gSlider;

// While the class pointer is null no leaf of that class has been made, so the answer is no.
Boolean dspIsButLeaf(const DspNode *n) { return n && gBut && dspIsClass(n, gBut); }
Boolean dspIsCheckLeaf(const DspNode *n) { return n && gCheck && dspIsClass(n, gCheck); }
Boolean dspIsSliderLeaf(const DspNode *n) { return n && gSlider && dspIsClass(n, gSlider); }

static Rect inset(const Rect &r, int16_t dh, int16_t dv) {
    Rect b = r;
    InsetRect(&b, dh, dv);
    return b;
}

// ---- push button ------------------------------------------------------------------

static DspButLeaf *butOf(DspNode *n) { return reinterpret_cast<DspButLeaf *>(n); }

static Point butLayout(DspNode *n, Point o) {
    DspButLeaf *b = butOf(n);
    Point s;
    // A negative code selects the heading style, here and in butDraw, so the size measured matches
    // the text drawn. The text style is put back after measuring.
    if (b->code < 0) {
        dspSetTextStyle(dspStyleHeadings);
        s = Point{int16_t(dspTextLineHeight(dspStyleHeadings)), StringWidth(b->title ? b->title : PSTR(""))};
        dspSetTextStyle(dspStyleText);
    } else {
        s = drawSystemStringSize(b->title ? b->title : PSTR(""));
    }
    n->origin = o;
    // The extent is the bottom right corner, not a size: text 12 high and 40 wide at origin v 100,
    // h 50 gives 118, 110.
    n->extent = Point{int16_t(o.v + s.v + 6), int16_t(o.h + s.h + 20)};
    return n->extent;
}

static void butDraw(DspNode *n, RgnHandle region) {
    Rect r = dspNodeRect(n);
    if (region && !RectInRgn(&r, region)) return;
    DspButLeaf *b = butOf(n);
    // butClick tracks the same inset box; the two must change together or the button would react
    // outside its outline.
    Rect box = inset(r, 3, 1);
    if (prefFlagBit11() && dspGetDrawMode() == dspModeScreen) drawBevelBox(&box);
    else FrameRoundRect(&box, 12, 12);
    MoveT(int16_t(box.left + 2), int16_t(box.top + 2));
    const unsigned char *t = b->title ? b->title : PSTR("");
    if (b->code < 0) {
        dspSetTextStyle(dspStyleHeadings);
        const FontInfo &fi = dspTextFontInfo(dspStyleHeadings);
        // DrawString draws on the baseline, so the pen goes down from the top of the box by the
        // leading and ascent.
        Move(5, int16_t(fi.ascent + fi.leading));
        DrawString(t);
        dspSetTextStyle(dspStyleText);
    } else {
        drawSystemString(t);
    }
}

static int32_t butClick(DspNode *n, Point p) {
    int32_t t = dspLeafClickTool(n, p);
    // A result of zero or more means that the current tool has dealt with the click, and the
    // button is not pressed.
    if (t >= 0) return t;
    Rect box = inset(dspNodeRect(n), 3, 1);
    if (!dspTrackButtonBox(&box)) return dspHitUnhandled;
    DspButLeaf *b = butOf(n);
    if (b->proc) b->proc(b->data, b->code);
    return dspHandled;
}

// The title is kept as a pointer. The proc may be null, in which case a completed press is still
// reported as handled.
DspNode *dspNewButLeaf(const unsigned char *title, int32_t code, uintptr_t data, DspButProc proc) {
    if (!gBut)
        gBut = dspNewClass(PSTR("BUTLEAF"), sizeof(DspButLeaf), butLayout, butDraw, butClick, dspDisposeNode,
                           dspTextIdentity);
    DspNode *n = dspNew(gBut);
    if (!n) return nullptr;
    DspButLeaf *b = butOf(n);
    b->title = title, b->code = code, b->data = data, b->proc = proc;
    return n;
}

// ---- check boxes -------------------------------------------------------------------

static DspCheckLeaf *checkOf(DspNode *n) { return reinterpret_cast<DspCheckLeaf *>(n); }

static const unsigned char *checkLabel(const DspCheckLeaf *c, int32_t i) {
    if (!c->labels) return PSTR("");
    if (!c->packed) {
        const unsigned char *s = static_cast<const unsigned char *const *>(c->labels)[i];
        return s ? s : PSTR("");
    }
    const unsigned char *s = static_cast<const unsigned char *>(c->labels);
    // Packed labels are Pascal strings laid end to end, so each one is passed by its length byte
    // plus its text. After the label No, the next begins 3 bytes on.
    for (int32_t k = 0; k < i; k++) s += 1 + s[0];
    return s;
}

static Point checkLayout(DspNode *n, Point o) {
    DspCheckLeaf *c = checkOf(n);
    // The row height is kept in the leaf because drawing and hit testing divide the leaf into rows
    // by it.
    c->rowHeight = dspTextLineHeight(dspStyleText);
    int16_t w = 0;
    for (int32_t i = 0; i < c->count; i++) {
        int16_t sw = StringWidth(checkLabel(c, i));
        if (sw > w) w = sw;
    }
    n->origin = o;
    // Two row heights are left for the box and its margin. Three rows of 12 with a widest label of
    // 50 take 36 by 74.
    n->extent = Point{int16_t(o.v + c->rowHeight * c->count), int16_t(o.h + 2 * c->rowHeight + w)};
    return n->extent;
}

void dspCheckBoxDraw(Point tl, uint8_t state, int16_t s) {
    Rect r{tl.v, tl.h, int16_t(tl.v + s), int16_t(tl.h + s)};
    // Large boxes are brought down to about 16 pixels and centred: a size of 20 is inset by 2 on
    // each side.
    if (s >= 18) InsetRect(&r, int16_t((s - 16) / 2), int16_t((s - 16) / 2));
    // Erasing first lets the same routine remove a cross when a box is switched off.
    EraseRect(&r);
    if (state & dspCheckDisabled) drawPenPat4();
    FrameRect(&r);
    PenNormal();
    if (state & dspCheckOn) {
        MoveT(r.left, r.top);
        // The pen hangs below and to the right of its point, so the lines end one pixel short to
        // stay inside the frame.
        LineT(int16_t(r.right - 1), int16_t(r.bottom - 1));
        MoveT(int16_t(r.right - 1), r.top);
        LineT(r.left, int16_t(r.bottom - 1));
    }
}

static void checkDrawBox(DspCheckLeaf *c, int32_t i) {
    int16_t top = int16_t(c->hdr.origin.v + i * c->rowHeight);
    // Without a state array the boxes are drawn empty. One pixel less than the row keeps
    // neighbouring boxes apart.
    dspCheckBoxDraw(Point{top, int16_t(c->hdr.origin.h + 2)}, c->states ? c->states[i] : 0, int16_t(c->rowHeight - 1));
}

static void checkDraw(DspNode *n, RgnHandle region) {
    Rect r = dspNodeRect(n);
    if (region && !RectInRgn(&r, region)) return;
    DspCheckLeaf *c = checkOf(n);
    drawGroupBegin();
    for (int32_t i = 0; i < c->count; i++) {
        checkDrawBox(c, i);
        int16_t top = int16_t(n->origin.v + i * c->rowHeight);
        MoveT(int16_t(n->origin.h + 2 + 16), int16_t(top + c->rowHeight - 3));
        DrawString(checkLabel(c, i));
    }
    drawGroupEnd();
}

static int32_t checkClick(DspNode *n, Point p) {
    int32_t t = dspLeafClickTool(n, p);
    if (t >= 0) return t;
    DspCheckLeaf *c = checkOf(n);
    if (c->rowHeight <= 0 || !c->states) return dspNotHit;
    int32_t i = (p.v - n->origin.v) / c->rowHeight;
    if (i < 0 || i >= c->count) return dspNotHit;
    // A disabled row takes the click but changes nothing and calls no proc.
    if (c->states[i] & dspCheckDisabled) return dspHandled;
    if (c->proc) {
        // The proc sees the proposed state before it is stored. Returning 0 refuses the change,
        // and 2 also asks for the whole leaf to be redrawn.
        int32_t r = c->proc(c->refcon, i, uint8_t(c->states[i] ^ dspCheckOn));
        if (r == 0) return dspNotHit;
        if (r == 2) dspInvalNode(n);
    }
    // The flip comes after the proc returns, so the proc must not change this row's on bit itself.
    c->states[i] ^= dspCheckOn;
    checkDrawBox(c, i);
    return dspHandled;
}

static int32_t checkWriteText(DspNode *n, int32_t line) {
    DspCheckLeaf *c = checkOf(n);
    if (!dspInTextRegion(n)) return line;
    if (line >= 1 && line <= c->count) {
        jrnPutText((c->states && (c->states[line - 1] & dspCheckOn)) ? PSTR("X ") : PSTR("_ "));
        jrnPutText(checkLabel(c, line - 1));
    }
    return line - c->count;
}

DspNode *dspNewCheckLeaf(int32_t count, uint8_t *states, const void *labels) {
    if (!gCheck)
        gCheck = dspNewClass(PSTR("checkLEAF"), sizeof(DspCheckLeaf), checkLayout, checkDraw, checkClick,
                             dspDisposeNode, checkWriteText);
    DspNode *n = dspNew(gCheck);
    if (!n) return nullptr;
    DspCheckLeaf *c = checkOf(n);
    // A negative count marks packed labels: -4 means four strings laid end to end, 4 an array of
    // four pointers.
    c->packed = count < 0;
    c->count = count < 0 ? -count : count;
    c->states = states, c->labels = labels;
    return n;
}

void dspCheckLeafSetProc(DspNode *leaf, DspCheckProc proc, intptr_t refcon) {
    if (!leaf) return;
    checkOf(leaf)->proc = proc;
    checkOf(leaf)->refcon = refcon;
}

// ---- clicker -----------------------------------------------------------------------

static Point clickerLayout(DspNode *n, Point o) {
    n->origin = o;
    // A clicker without a child takes up no room.
    n->extent = n->firstChild ? n->firstChild->cls->layout(n->firstChild, o) : o;
    return n->extent;
}

static int32_t clickerClick(DspNode *n, Point p) {
    if (dspGetTool() == dspToolCrossHair) return dspNotHit;
    Rect r = dspNodeRect(n);
    if (!PtInRect(p, &r)) return dspNotHit;
    // The children get the click first, and the proc is asked only about what they did not handle.
    // Its result becomes the clicker's own.
    int32_t res = dspListClick(n, p);
    if (res == dspHandled) return res;
    DspClicker *c = reinterpret_cast<DspClicker *>(n);
    // The rectangle passed is a local one, valid only during the call.
    return c->proc ? c->proc(c->a, c->b, p, &r) : res;
}

DspNode *dspNewClicker(DspNode *child, intptr_t a, intptr_t b, DspClickerProc proc) {
    if (!gClicker)
        gClicker = dspNewClass(PSTR("CLICKER"), sizeof(DspClicker), clickerLayout, dspListDraw, clickerClick,
                               dspDisposeNode, dspVListWriteText);
    DspNode *n = dspNewWithChildren(child, nullptr, gClicker);
    if (!n) return nullptr;
    DspClicker *c = reinterpret_cast<DspClicker *>(n);
    c->a = a, c->b = b, c->proc = proc;
    return n;
}

// ---- sliders -------------------------------------------------------------------------

static DspSliderLeaf *sliderOf(DspNode *n) { return reinterpret_cast<DspSliderLeaf *>(n); }

int16_t dspSliderValueToPos(double value, double low, double high, int16_t p0, int16_t p1) {
    // A degenerate or missing scale puts the thumb at the start.
    if (!(high != low) || numIsMissing(value) || numIsMissing(low) || numIsMissing(high)) return p0;
    // On a scale of 0 to 100 between pixels 10 and 110, a value of 25 lands on 35. The pixel ends
    // may also be given in descending order.
    double p = p0 + std::trunc((value - low) * (p1 - p0) / (high - low));
    int16_t lo = p0 < p1 ? p0 : p1, hi = p0 < p1 ? p1 : p0;
    // The negated test is also true for a result that is not a number, which therefore never
    // reaches the integer conversion.
    if (!(p >= lo)) return lo;
    if (p > hi) return hi;
    return int16_t(p);
}

double dspSliderPosToValue(int16_t pixel, double low, double high, int16_t p0, int16_t p1) {
    // Equal pixel ends would divide by zero. Apart from that this reverses dspSliderValueToPos
    // without limiting the pixel: 35 between 10 and 110 gives 25 again.
    if (p1 == p0) return low;
    return low + (high - low) * (pixel - p0) / double(p1 - p0);
}

struct SliderGeom {
    int16_t h, x0, x1;
    // The first row height is left free above the sliders: with origin 100 and height 12, row 0
    // starts at 113 and row 1 at 125.
    int16_t line(const DspNode *n, int32_t i) const { return int16_t(n->origin.v + 1 + (i + 1) * h); }
};

static SliderGeom sliderGeom(const DspSliderLeaf *s) {
    SliderGeom g;
    g.h = int16_t(dspTextLineHeight(dspStyleText));
    // Each limit array takes 4 pixels at its end of the track for a handle box. The right end
    // comes from the stored extent, so layout must have run.
    g.x0 = int16_t(s->hdr.origin.h + 1 + (s->lower ? 4 : 0));
    g.x1 = int16_t(s->hdr.extent.h - 1 - (s->upper ? 4 : 0));
    return g;
}

static Point sliderLayout(DspNode *n, Point o) {
    DspSliderLeaf *s = sliderOf(n);
    int16_t h = int16_t(dspTextLineHeight(dspStyleText));
    // The 4 pixels added for each limit make up for its handle, so the track is 106 pixels long
    // with or without limits.
    int16_t w = int16_t(108 + 4 * ((s->lower ? 1 : 0) + (s->upper ? 1 : 0) + (s->markers ? 1 : 0)));
    n->origin = o;
    n->extent = Point{int16_t(o.v + (s->count + 1) * h), int16_t(o.h + w)};
    return n->extent;
}

static int16_t sliderPos(const DspSliderLeaf *s, const SliderGeom &g, int32_t i, double v) {
    return dspSliderValueToPos(v, s->lows[i], s->highs[i], g.x0, g.x1);
}

static void sliderThumb(const DspSliderLeaf *s, const SliderGeom &g, int32_t i, int16_t px) {
    int16_t line = g.line(&s->hdr, i);
    Rect t{int16_t(line + 1), int16_t(px - 1), int16_t(line + g.h - 1), int16_t(px + 1)};
    PaintRect(&t);
}

// The shaded stretch of a lower (from x0) or upper (to x1) limit.
static void sliderLimit(const SliderGeom &g, int16_t line, int16_t px, bool lower) {
    Rect t = lower ? Rect{int16_t(line + 1), g.x0, int16_t(line + g.h - 1), px}
                   : Rect{int16_t(line + 1), px, int16_t(line + g.h - 1), g.x1};
    drawPenPat4();
    PaintRect(&t);
    // Only the pattern is put back, not the whole pen, so the XOR mode set while dragging is left
    // alone.
    PenPat(&qd.black);
}

static void sliderDraw(DspNode *n, RgnHandle region) {
    Rect r = dspNodeRect(n);
    if (region && !RectInRgn(&r, region)) return;
    DspSliderLeaf *s = sliderOf(n);
    SliderGeom g = sliderGeom(s);
    drawGroupBegin();
    for (int32_t i = 0; i < s->count; i++) {
        int16_t line = g.line(n, i);
        Rect track{int16_t(line + 1), g.x0, int16_t(line + g.h - 1), g.x1};
        FrameRect(&track);
        if (s->lower && !numIsMissing(s->lower[i])) {
            sliderLimit(g, line, sliderPos(s, g, i, s->lower[i]), true);
            // The handle boxes stand outside the track and share its edge pixel. They appear only
            // for a limit that is set.
            Rect hb{int16_t(line + 1), int16_t(g.x0 - 4), int16_t(line + g.h - 1), int16_t(g.x0 + 1)};
            FrameRect(&hb);
        }
        if (s->upper && !numIsMissing(s->upper[i])) {
            sliderLimit(g, line, sliderPos(s, g, i, s->upper[i]), false);
            Rect hb{int16_t(line + 1), int16_t(g.x1 - 1), int16_t(line + g.h - 1), int16_t(g.x1 + 4)};
            FrameRect(&hb);
        }
        if (s->markers && !numIsMissing(s->markers[i])) {
            clrSetFore(3);
            drawMarkerSmall(Point{int16_t(line + 1 + 3), sliderPos(s, g, i, s->markers[i])}, 4);
            clrSetForeDefault();
        }
        // A missing value still gets a thumb, at the start of the track; limits and markers that
        // are missing are left out.
        sliderThumb(s, g, i, sliderPos(s, g, i, s->values[i]));
    }
    drawGroupEnd();
}

// The scale typed with option held: ends that are equal or reversed would
// divide by zero in every later position, so they are refused.
static int32_t sliderAskScale(DspSliderLeaf *s, int32_t i) {
    ParamText(PSTR("Specify Slider Scale"), PSTR(""), PSTR("Lower"), PSTR("Upper"));
    // The dialog edits copies, so cancelling or a refused entry leaves the scale untouched.
    double lo = s->lows[i], hi = s->highs[i];
    if (!dlgAskTwoNumbers(&lo, &hi)) return dspNotHit;
    if (numIsMissing(lo) || numIsMissing(hi) || !(lo < hi)) {
        SysBeep(10);
        return dspNotHit;
    }
    s->lows[i] = lo, s->highs[i] = hi;
    dspInvalNode(&s->hdr);
    // A new scale is reported as -i - 1, which tells it apart from the end of a drag even for row
    // 0: rows 0 and 2 give -1 and -3.
    if (s->end) s->end(s->refcon, -i - 1);
    return dspHandled;
}

static int32_t sliderClick(DspNode *n, Point p) {
    int32_t t = dspLeafClickTool(n, p);
    if (t >= 0) return t;
    DspSliderLeaf *s = sliderOf(n);
    if (s->count <= 0) return dspNotHit;
    SliderGeom g = sliderGeom(s);
    int32_t height = n->extent.v - n->origin.v;
    // The free strip at the top is taken off before dividing. With height 48, row height 12 and 3
    // rows, a click 30 down is 18 * 3 / 36 = row 1. The clamps give clicks in the strip to row 0.
    int32_t i = height > g.h ? (p.v - n->origin.v - g.h) * s->count / (height - g.h) : 0;
    if (i < 0) i = 0;
    if (i >= s->count) i = s->count - 1;
    if (appModifierCode() & 4) return sliderAskScale(s, i);
    // The target: 0 thumb, 1 lower limit, 2 upper limit.
    int target = 0;
    // Clicking at or beyond an end of the track takes hold of that end's limit, if the leaf has
    // limits there; otherwise the thumb moves.
    if (s->upper && p.h >= g.x1) target = 2;
    else if (s->lower && p.h <= g.x0) target = 1;
    double *slot = target == 0 ? &s->values[i] : target == 1 ? &s->lower[i] : &s->upper[i];
    int16_t line = g.line(n, i);
    auto xorMark = [&](double v) {
        // A missing limit has no mark on the screen, so there is nothing to draw or erase.
        if (target != 0 && numIsMissing(v)) return;
        int16_t px = sliderPos(s, g, i, v);
        PenMode(patXor);
        if (target == 0) sliderThumb(s, g, i, px);
        else sliderLimit(g, line, px, target == 1);
        PenMode(patCopy);
        PenNormal();
    };
    // The starting value lets a press without movement count as a change, so a plain click moves
    // the thumb.
    int16_t lastH = -32768;
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        if (m.h < n->origin.h) m.h = n->origin.h;
        if (m.h > n->extent.h) m.h = n->extent.h;
        if (m.h == lastH) continue;
        lastH = m.h;
        double v;
        // Dragging a limit out past its own end removes it by storing the missing value. In the
        // other cases the value stops at the end of the scale.
        if (m.h < g.x0) v = target == 1 ? numMissingValue() : s->lows[i];
        else if (m.h > g.x1) v = target == 2 ? numMissingValue() : s->highs[i];
        else v = dspSliderPosToValue(m.h, s->lows[i], s->highs[i], g.x0, g.x1);
        // Erases the old mark using the stored value, so the store must come between the two
        // calls. A drag proc that altered this value or its scale would make the next erase miss.
        xorMark(*slot);
        *slot = v;
        xorMark(*slot);
        if (s->drag) s->drag(s->refcon, i);
    }
    Rect r = dspNodeRect(n);
    // Slightly more than the leaf is redrawn, which replaces the XOR marks of the drag with a
    // normal drawing.
    InsetRect(&r, -2, -2);
    InvalRect(&r);
    if (s->end) s->end(s->refcon, i);
    return dspHandled;
}

// The three arrays need one element per row. The values are written while dragging, and the scale
// ends when a new scale is typed.
DspNode *dspNewSliderLeaf(int32_t count, double *values, double *lows, double *highs, intptr_t refcon,
                          DspSliderProc drag, DspSliderProc end) {
    if (!gSlider)
        gSlider = dspNewClass(PSTR("SLIDERLEAF"), sizeof(DspSliderLeaf), sliderLayout, sliderDraw, sliderClick,
                              dspDisposeNode, dspTextIdentity);
    DspNode *n = dspNew(gSlider);
    if (!n) return nullptr;
    DspSliderLeaf *s = sliderOf(n);
    s->count = count, s->values = values, s->lows = lows, s->highs = highs;
    s->refcon = refcon, s->drag = drag, s->end = end;
    return n;
}

void dspSliderSetProc(DspNode *leaf, double *lower, double *upper, double *markers) {
    if (!leaf) return;
    DspSliderLeaf *s = sliderOf(leaf);
    // A null array switches its feature off. The arrays change the width and the track ends, so
    // set them before layout.
    s->lower = lower, s->upper = upper, s->markers = markers;
}

// The 3-D frame node of the spinning plot and its point marks: drawing
// through the off-screen buffer on the screen and with QuickDraw into
// pictures, the hand tool's trackball, and picking, brushing and lassoing
// rows.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/brush.h"
#include "display/color.h"
#include "display/draw.h"
#include "display/gframe.h"
#include "display/marker.h"
#include "display/plotleaf.h"
#include "display/services.h"
#include "shell/help.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "foundation/pstring.h"
#include "graphs/spin/spinplat.h"
#include "graphs/spin/spinrender.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/scrap.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdlisten.h"

// Laid out as the graph frames begin (size, then the two rings), so the
// resize handle's tracking sizes it as it sizes them.
struct Frame3D {
    DspNode hdr;
    Point size;
    DspNode *widthRing, *heightRing;
    SpinFrame f;
    SpinPlot *plot;
    SpinRenderState *renderer;
    Point centre;
    HandlerRec *idle;
};

struct Mark3D {
    DspNode hdr;
    SpinPointSet *points;
    const uint8_t *visibility;
    uint16_t markerWord;
    uint32_t flags;
    unsigned char *const *labels;
    HandlerRec *listener;
    SpinPlot *plot;
    DspNode *frame; // where it was last drawn
    BrushRec brush;
    Point brushCentre;
    int32_t brushSx, brushSy;
    int16_t brushBox[4]; // top, left, bottom, right in coordinate units
};

static DspClass *frameClass, *markClass;
static bool gOffscreen;
static DspNode *gFrame;

static Frame3D *frameOf(DspNode *n) { return reinterpret_cast<Frame3D *>(n); }
static Mark3D *markOf(DspNode *n) { return reinterpret_cast<Mark3D *>(n); }

SpinFrame *spinFrameOf(DspNode *frame) { return frame ? &frameOf(frame)->f : nullptr; }
SpinRenderState *spinFrameRenderer(DspNode *frame) { return frame ? frameOf(frame)->renderer : nullptr; }
void spinFrameSetRenderer(DspNode *frame, SpinRenderState *s) {
    if (frame) frameOf(frame)->renderer = s;
}
bool spinIsFrame3D(const DspNode *node) { return node && frameClass && node->cls == frameClass; }
bool spinIsMark3D(const DspNode *node) { return node && markClass && node->cls == markClass; }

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

static SmdTable *plotTable(const SpinPlot *p) { return p ? p->table : nullptr; }

// ---- geometry ----------------------------------------------------------------------

struct Screen {
    int32_t ch, cv, sx, sy;
};
static Screen screenOf(DspNode *frame, bool offscreen) {
    Frame3D *fr = frameOf(frame);
    int32_t w = fr->size.h, h = fr->size.v;
    Screen s{w / 2, h / 2, spinScreenScale(w, fr->f.zoom), spinScreenScale(h, fr->f.zoom)};
    if (!offscreen) s.ch += frame->origin.h, s.cv += frame->origin.v;
    return s;
}
static Point pointAt(const Screen &s, int16_t x, int16_t y) {
    return Point{spinScreenV(s.cv, s.sy, y), spinScreenH(s.ch, s.sx, x)};
}
static bool pointDrawable(const SpinPointSet *ps, int32_t i) {
    return ps->cur[0][i] != spinNotDrawn && ps->cur[1][i] != spinNotDrawn;
}

// ---- depth lines and the box ---------------------------------------------------------

void spinDepthLine(Point a, int32_t da, Point b, int32_t db) {
    MoveT(a.h, a.v);
    if (da < 0 && db > 0) {
        Point m{int16_t((b.v * da - a.v * db) / (da - db)), int16_t((b.h * da - a.h * db) / (da - db))};
        drawSetPenPatByCode(1);
        LineT(m.h, m.v);
        drawSetPenPatByCode(0);
        LineT(b.h, b.v);
    } else if (db < 0 && da > 0) {
        Point m{int16_t((b.v * da - a.v * db) / (da - db)), int16_t((b.h * da - a.h * db) / (da - db))};
        LineT(m.h, m.v);
        drawSetPenPatByCode(1);
        LineT(b.h, b.v);
        drawSetPenPatByCode(0);
    } else {
        drawSetPenPatByCode(da < 0 || db < 0 ? 1 : 0);
        LineT(b.h, b.v);
        drawSetPenPatByCode(0);
    }
}

static void spinDrawBox(SpinRenderState *r, bool offscreen, const Point vec[3], Point centre, const int32_t depth[3]) {
    static const char path[] = "+++M++-L+--L+-+L+++L-++L-+-L---L--+L-++L++-M-+-L+--M---L+-+M--+L";
    Point last = centre;
    int32_t lastDepth = 0;
    for (int e = 0; e < 16; e++) {
        const char *c = path + 4 * e;
        Point p = centre;
        int32_t d = 0;
        for (int a = 0; a < 3; a++) {
            int sgn = c[a] == '+' ? 1 : -1;
            p.h = int16_t(p.h + sgn * vec[a].h);
            p.v = int16_t(p.v + sgn * vec[a].v);
            d += sgn * depth[a];
        }
        if (c[3] == 'L') {
            if (offscreen) spinRenderLine(r, last, lastDepth, p);
            else spinDepthLine(last, lastDepth, p, d);
        }
        last = p;
        lastDepth = d;
    }
}

// ---- point drawing -------------------------------------------------------------------

static void spinDrawPoints(Mark3D *m, DspNode *frame, bool offscreen, SpinRenderState *r) {
    SpinPointSet *ps = m->points;
    SpinPlot *p = m->plot;
    const uint8_t *options = p ? p->options : nullptr;
    const uint16_t *states = m->listener && p ? spinRowStates(p) : nullptr;
    Screen s = screenOf(frame, offscreen);
    Point origin{int16_t(s.cv), int16_t(s.ch)};
    bool rays = (m->flags & 16) || ((m->flags & 2) && spinOption(options, 4));
    bool markers = m->flags & 1;
    if (offscreen && spinOption(options, 10) && markers) {
        speedMark(r, ps->count, ps->cur[0], ps->cur[1], s.ch, s.cv, s.sx, s.sy);
        return;
    }
    bool gdiOnly = offscreen && spinRenderIsGdiOnly(r);
    if (!offscreen) {
        for (int32_t i = 0; i < ps->count; i++) {
            if (!pointDrawable(ps, i)) continue;
            Point at = pointAt(s, ps->cur[0][i], ps->cur[1][i]);
            int32_t depth = ps->cur[2][i];
            if (rays) spinDepthLine(origin, 0, at, depth);
            if (markers) {
                bool drawn;
                uint16_t w = spinMarkerWord(options, m->markerWord, states, i, &drawn);
                if (!drawn) continue;
                drawRowMarker(at, w);
                if ((w & rsLabelled) && p) dspDrawLeafRowLabel(p->report, at, spinTableRow(p, i));
            }
            if (m->labels && m->labels[i]) {
                MoveT(at.h, at.v);
                if (depth < 0) drawSetPenPatByCode(1);
                DrawString(m->labels[i]);
                drawSetPenPatByCode(0);
            }
        }
        clrSetForeDefault();
        return;
    }
    // Selected markers are drawn over the rest in their line form below,
    // so here they are hidden like the rows not drawn at all.
    if (markers && !gdiOnly) {
        constexpr int32_t run = 8192;
        uint16_t words[run];
        for (int32_t base = 0; base < ps->count; base += run) {
            int32_t n = ps->count - base < run ? ps->count - base : run;
            for (int32_t k = 0; k < n; k++) {
                bool drawn;
                uint16_t w = spinMarkerWord(options, m->markerWord, states, base + k, &drawn);
                words[k] = uint16_t((w & rsSelected) ? w | rsHidden : w);
            }
            spinBlitMarkers(r, n, ps->cur[0] + base, ps->cur[1] + base, ps->cur[2] + base, words, s.ch, s.cv, s.sx,
                            s.sy);
        }
    }
    spinRenderWriteBits(r);
    int16_t textSize = prefTextSize();
    for (int32_t i = 0; i < ps->count; i++) {
        if (!pointDrawable(ps, i)) continue;
        Point at = pointAt(s, ps->cur[0][i], ps->cur[1][i]);
        if (rays) spinRenderLine(r, origin, 0, at);
        if (markers) {
            bool drawn;
            uint16_t w = spinMarkerWord(options, m->markerWord, states, i, &drawn);
            if (!drawn) continue;
            if (gdiOnly || (w & rsSelected)) spinGdiMarker(r, at, w);
            if ((w & rsLabelled) && p) {
                Str255 label;
                dspRowLabelText(p->table, spinTableRow(p, i), label);
                if (label[0])
                    spinRenderText(r, Point{int16_t(at.v + 3 - (textSize + 1) + textSize), int16_t(at.h + 4)}, label,
                                   true, (w >> 8) & 0x7F);
            }
        }
        if (m->labels && m->labels[i])
            spinRenderText(r, Point{int16_t(at.v), int16_t(at.h + 2)}, m->labels[i], false, 0);
    }
}

static void markDraw(DspNode *node, RgnHandle) {
    Mark3D *m = markOf(node);
    if (m->visibility && !*m->visibility) return;
    DspNode *frame = gFrame;
    if (!frame || !m->points) return;
    m->frame = frame;
    spinDrawPoints(m, frame, gOffscreen, frameOf(frame)->renderer);
}

// ---- picking, lasso and brush ---------------------------------------------------------

// The frame a click on the marks is read in: where they were drawn last,
// else their report's.
static DspNode *markFrame(Mark3D *m) {
    if (m->frame) return m->frame;
    if (m->plot && m->plot->frame) return m->plot->frame;
    return gFrame;
}

int32_t spinFixQuotient(int32_t a, int32_t b) {
    if (b == 0) return 0;
    int64_t q = (int64_t(a) * 65536) / b;
    return int32_t(q < -32766 ? -32766 : q > 32767 ? 32767 : q);
}

// The row nearest the click in the larger of the two distances, within
// 3000 units; -1 when none.
int32_t spinNearestPoint(const SpinPointSet *ps, int32_t u, int32_t w, const uint16_t *states) {
    int32_t best = 32767, found = -1;
    for (int32_t i = 0; i < ps->count; i++) {
        if (!pointDrawable(ps, i) || (states && (states[i] & rsHidden))) continue;
        int32_t du = std::abs(u - ps->cur[0][i]), dw = std::abs(w - ps->cur[1][i]);
        if (du < best && dw < best) {
            best = du > dw ? du : dw;
            found = i;
        }
    }
    return best < 3001 ? found : -1;
}

// The click in coordinate units of the frame (at its zoom).
static bool clickUnits(DspNode *frame, Point pt, int32_t *u, int32_t *w) {
    Frame3D *fr = frameOf(frame);
    Screen s = screenOf(frame, false);
    if (s.sx == 0 || s.sy == 0) return false;
    (void)fr;
    *u = int32_t((int64_t(pt.h - s.ch) * 65536) / s.sx);
    *w = int32_t((int64_t(s.cv - pt.v) * 65536) / s.sy);
    return true;
}

int32_t spinPickPoint(DspNode *node, Point pt) {
    Mark3D *m = markOf(node);
    DspNode *frame = markFrame(m);
    SmdTable *t = plotTable(m->plot);
    int32_t u, w;
    if (!m->plot || !frame || !clickUnits(frame, pt, &u, &w)) return 0;
    const uint16_t *states = m->listener ? spinRowStates(m->plot) : nullptr;
    int32_t point = spinNearestPoint(m->points, u, w, states);
    int32_t row = point >= 0 ? spinTableRow(m->plot, point) : -1;
    int16_t mods = appModifierCode();
    if (m->listener) {
        if (!(mods & 3)) rowStateDeselectAll(t, rsSelected);
        if (row >= 0) {
            uint16_t old = smdGetRowStates(t)[row];
            rowStateSetOne(t, row, uint16_t((mods & 2) ? (old & ~rsSelected) : (old | rsSelected)));
        }
    }
    if (row < 0 || !m->listener) return 1;
    Str255 s;
    dspRowLabelText(t, row, s);
    if ((mods & 4) && s[0]) {
        ZeroScrap();
        PutScrap(s[0], kitFourCC("TEXT"), s + 1);
    }
    dspDrawRowLabelMode(t, pt, row, 2);
    while (StillDown()) {}
    dspDrawRowLabelMode(t, pt, row, 2);
    return 1;
}

int32_t spinSelectInRegion(DspNode *node, RgnHandle rgn, int16_t mods) {
    Mark3D *m = markOf(node);
    SmdTable *t = plotTable(m->plot);
    DspNode *frame = markFrame(m);
    if (!t || !m->listener || !frame || !smdGetRowStates(t)) return 0;
    if (!(mods & 3)) rowStateDeselectAll(t, rsSelected);
    const uint16_t *states = spinRowStates(m->plot);
    RowStateCollect *c = states ? rowStateCollectNew(t, 200) : nullptr;
    if (!c) return 2;
    Screen s = screenOf(frame, false);
    for (int32_t i = 0; i < m->points->count; i++) {
        if (!pointDrawable(m->points, i) || (states[i] & (rsSelected | rsHidden))) continue;
        int32_t row = spinTableRow(m->plot, i);
        if (row >= 0 && PtInRgn(pointAt(s, m->points->cur[0][i], m->points->cur[1][i]), rgn))
            if (!rowStateCollectAdd(c, row, uint16_t(states[i] | rsSelected))) break;
    }
    rowStateCollectEnd(c);
    return 0;
}

int32_t spinLassoSelect(DspNode *node, Point pt) {
    sbSetText(PSTR("Lasso"));
    Mark3D *m = markOf(node);
    if (!m->plot || !plotTable(m->plot) || !m->listener || !smdGetRowStates(plotTable(m->plot))) return 0;
    static Point pts[512];
    int32_t n = drawTrackPolygon(pt, pts, 512);
    RgnHandle rgn = n > 2 ? drawPolygonRegion(pts, n) : nullptr;
    if (!rgn) return 0;
    int32_t rc = spinSelectInRegion(node, rgn, appModifierCode());
    DisposeRgn(rgn);
    docAdjustCursor();
    return rc;
}

static Boolean spinBrushHitTest(int32_t row, const Rect *r, Boolean changed, void *data) {
    Mark3D *m = static_cast<Mark3D *>(data);
    if (changed) {
        m->brushBox[1] = int16_t(spinFixQuotient(r->left + m->brushCentre.h, m->brushSx));
        m->brushBox[3] = int16_t(spinFixQuotient(r->right + m->brushCentre.h, m->brushSx));
        m->brushBox[0] = int16_t(spinFixQuotient(m->brushCentre.v - r->top, m->brushSy));
        m->brushBox[2] = int16_t(spinFixQuotient(m->brushCentre.v - r->bottom, m->brushSy));
    }
    const SpinPointSet *ps = m->points;
    if (row < 0 || row >= ps->count || !pointDrawable(ps, row)) return false;
    int16_t x = ps->cur[0][row], y = ps->cur[1][row];
    return m->brushBox[1] < x && x < m->brushBox[3] && m->brushBox[2] < y && y < m->brushBox[0];
}

static int32_t brushRowOfPoint(int32_t point, void *data) {
    return spinTableRow(static_cast<Mark3D *>(data)->plot, point);
}

int32_t spinBrushStart(DspNode *node, Point pt) {
    Mark3D *m = markOf(node);
    DspNode *frame = markFrame(m);
    if (!m->plot || !m->listener || !frame) return 0;
    Screen s = screenOf(frame, false);
    if (s.sx == 0 || s.sy == 0) return 0;
    m->brushSx = s.sx, m->brushSy = s.sy;
    m->brushCentre = Point{int16_t(s.cv), int16_t(-s.ch)};
    brushSetRows(&m->brush, plotTable(m->plot), m->points->count);
    brushSetRowMap(&m->brush, brushRowOfPoint);
    brushTrack(&m->brush, pt);
    return 1;
}

static int32_t markClick(DspNode *node, Point pt) {
    Mark3D *m = markOf(node);
    if (!(m->flags & 1)) return 0; // the rays take no clicks
    brushStop();
    switch (dspGetTool()) {
    case dspToolPointer: return spinPickPoint(node, pt) ? dspHandled : dspNotHit;
    case dspToolBrush: return spinBrushStart(node, pt) ? dspHandled : dspNotHit;
    case dspToolLasso: spinLassoSelect(node, pt); return dspHandled;
    default: return dspNotHit;
    }
}

// Only the changed rows' markers are drawn again, straight into the window.
static int32_t spinRowStateListener(intptr_t arg, const int32_t *rows, const uint16_t *words, int32_t count) {
    Mark3D *m = reinterpret_cast<Mark3D *>(arg);
    // A negative count tells of rows deleted (the report closes with its
    // table): the points are drawn again as the table has them now.
    if (count < 0) {
        if (m->plot && m->plot->report) docInval(m->plot->report);
        return 0;
    }
    DspNode *frame = m->frame;
    if (!frame || !m->plot || !m->plot->report || !m->plot->report->window) return 0;
    if (m->visibility && !*m->visibility) return 0;
    GrafPtr save;
    GetPort(&save);
    Scwind *w = m->plot->report->window;
    SetPort(reinterpret_cast<GrafPtr>(&w->windowStorage));
    winClipContent(&w->header);
    Rect fr = dspNodeRect(frame);
    RgnHandle old = NewRgn(), clip = NewRgn();
    GetClip(old);
    RectRgn(clip, &fr);
    SectRgn(clip, old, clip);
    SetClip(clip);
    bool white = spinOption(m->plot->options, 1);
    if (white) clrSetWhiteBack();
    else clrSetBlackBack();
    Screen s = screenOf(frame, false);
    const uint16_t *states = spinRowStates(m->plot);
    for (int32_t k = 0; states && k < count; k++) {
        int32_t i = spinPointOfRow(m->plot, rows[k]);
        if (i < 0 || i >= m->points->count || !pointDrawable(m->points, i)) continue;
        Point at = pointAt(s, m->points->cur[0][i], m->points->cur[1][i]);
        bool drawnOld, drawnNew;
        uint16_t was = spinMarkerWord(m->plot->options, m->markerWord, states, i, &drawnOld);
        uint16_t now = spinMarkerWord(m->plot->options, m->markerWord, words + k, 0, &drawnNew);
        drawRowMarkerAlt(at, was);
        if (drawnNew) drawRowMarker(at, now);
        if (drawnNew && (now & rsLabelled)) dspDrawLeafRowLabel(m->plot->report, at, rows[k]);
        else if (was & rsLabelled) dspDrawRowLabelMode(m->plot->table, at, rows[k], 3);
    }
    clrSetForeDefault();
    clrSetWhiteBack();
    SetClip(old);
    DisposeRgn(old);
    DisposeRgn(clip);
    SetPort(save);
    return 0;
}

static void markDispose(DspNode *node) {
    Mark3D *m = markOf(node);
    if (m->listener && m->plot && m->plot->table) smdRemoveWindowListener(m->plot->table, m->listener);
    m->listener = nullptr;
    brushStopIfNode(&m->brush);
    dspDisposeDefault(node);
}

static Point markLayout(DspNode *node, Point origin) {
    node->origin = origin;
    node->extent = origin;
    return origin;
}

DspNode *dspNewMark3D(SpinPlot *p, SpinPointSet *points, const uint8_t *visibility, uint16_t markerWord,
                      uint32_t flags) {
    if (!markClass)
        markClass = dspNewClass(PSTR("MARK3D"), sizeof(Mark3D), markLayout, markDraw, markClick, markDispose,
                                dspTextIdentity);
    if (!markClass) return nullptr;
    DspNode *n = dspNew(markClass);
    if (!n) return nullptr;
    Mark3D *m = markOf(n);
    m->plot = p;
    m->points = points;
    m->visibility = visibility;
    m->markerWord = markerWord;
    m->flags = flags;
    brushInit(&m->brush, n, nullptr, points ? points->count : 0, 16, 16, 0, spinBrushHitTest, m);
    return n;
}

void spinMark3DListen(DspNode *node, SpinPlot *p) {
    Mark3D *m = markOf(node);
    if (!p || !p->table) return;
    m->plot = p;
    m->listener = smdAddWindowListener(p->table, intptr_t(m), spinRowStateListener);
}

void spinMark3DSetLabels(DspNode *node, unsigned char *const *labels) {
    if (node) markOf(node)->labels = labels;
}

// ---- the frame -----------------------------------------------------------------------

static Point frameLayout(DspNode *node, Point origin) {
    Frame3D *fr = frameOf(node);
    node->origin = origin;
    for (DspNode *c = node->firstChild; c; c = c->next) c->cls->layout(c, origin);
    node->extent = Point{int16_t(origin.v + fr->size.v), int16_t(origin.h + fr->size.h)};
    return node->extent;
}

static void axisVectors(const SpinFrame *f, int32_t w, int32_t h, Point vec[3], int32_t depth[3]) {
    for (int i = 0; i < 3; i++) {
        vec[i] = Point{int16_t(-((f->matrix[1][i] * h) >> 16)), int16_t((f->matrix[0][i] * w) >> 16)};
        depth[i] = f->matrix[2][i];
    }
}

static void frameDraw(DspNode *node, RgnHandle region) {
    Frame3D *fr = frameOf(node);
    SpinFrame *f = &fr->f;
    bool screen = dspGetDrawMode() == dspModeScreen;
    bool offscreen = screen && fr->renderer;
    Rect r = dspNodeRect(node);
    if (region && !RectInRgn(&r, region)) return;
    drawPicComment(picGrpBeg, 0, nullptr);
    RgnHandle saved = NewRgn(), clip = NewRgn();
    GetClip(saved);
    Rect wide = r;
    InsetRect(&wide, -2, -2);
    RectRgn(clip, &wide);
    SectRgn(clip, saved, clip);
    SetClip(clip);
    DspNode *prevFrame = gFrame;
    gFrame = node;
    dspSetCurrentFrame(node);
    bool white = spinOption(f->options, 1) || (!screen && !dspDecorations);
    if (white) clrSetWhiteBack();
    else clrSetBlackBack();
    int32_t w = fr->size.h, h = fr->size.v;
    bool ready = true;
    if (offscreen) {
        ready = spinRenderBegin(fr->renderer, int16_t(w), int16_t(h), white) == 0;
    } else {
        clrSetForeDefault();
        EraseRect(&r);
    }
    gOffscreen = offscreen;
    if (ready) {
        fr->centre = offscreen ? Point{int16_t(h / 2), int16_t(w / 2)}
                               : Point{int16_t(r.top + h / 2), int16_t(r.left + w / 2)};
        for (DspNode *c = node->firstChild; c; c = c->next) c->cls->draw(c, region);
        if (!offscreen) {
            if (white) ForeColor(33);
            else ForeColor(30);
        }
        Point vec[3];
        int32_t depth[3];
        axisVectors(f, w, h, vec, depth);
        if (spinOption(f->options, 2)) {
            if (offscreen) {
                spinRenderAxes(fr->renderer, fr->centre, vec);
            } else {
                static const char letters[3] = {'x', 'y', 'z'};
                for (int i = 0; i < 3; i++) {
                    Point e{int16_t(fr->centre.v + vec[i].v), int16_t(fr->centre.h + vec[i].h)};
                    MoveT(fr->centre.h, fr->centre.v);
                    if (spinOption(f->options, 6)) drawSetPenPatByCode(depth[i] < 0 ? 1 : 0);
                    LineT(e.h, e.v);
                    DrawChar(letters[i]);
                    drawSetPenPatByCode(0);
                }
            }
        }
        if (spinOption(f->options, 3)) spinDrawBox(fr->renderer, offscreen, vec, fr->centre, depth);
        if (offscreen) spinRenderBlit(fr->renderer, r.left, r.top);
    } else {
        EraseRect(&r);
    }
    gOffscreen = false;
    PenNormal();
    clrSetForeDefault();
    clrSetWhiteBack();
    drawPicComment(picGrpEnd, 0, nullptr);
    SetClip(saved);
    DisposeRgn(saved);
    DisposeRgn(clip);
    gFrame = prevFrame;
}

// ---- background spinning and the trackball ------------------------------------------------

void spinRedrawOffscreen(DspNode *frame) {
    Frame3D *fr = frameOf(frame);
    if (!fr->plot || !fr->plot->report || !fr->plot->report->window) {
        dspRedraw(frame);
        return;
    }
    GrafPtr save;
    GetPort(&save);
    Scwind *w = fr->plot->report->window;
    SetPort(reinterpret_cast<GrafPtr>(&w->windowStorage));
    winClipContent(&w->header);
    frameDraw(frame, nullptr);
    SetPort(save);
}

void spinStepAndDraw(DspNode *frame) {
    SpinFrame *f = spinFrameOf(frame);
    spinApplyStep(f, &f->first);
    if (f->second.axis > 0) spinApplyStep(f, &f->second);
    spinRedrawOffscreen(frame);
}

static int32_t spinIdleProc(intptr_t frame, intptr_t) {
    DspNode *n = reinterpret_cast<DspNode *>(frame);
    if (hostEscPressed()) {
        spinStopIdleSpin(n);
        return 1;
    }
    spinStepAndDraw(n);
    return 0;
}

void spinStartIdleSpin(DspNode *frame) {
    Frame3D *fr = frameOf(frame);
    if (!fr->idle) fr->idle = appAddIdleHandler(intptr_t(frame), 0, spinIdleProc);
}

void spinStopIdleSpin(DspNode *frame) {
    Frame3D *fr = frame ? frameOf(frame) : nullptr;
    if (!fr || !fr->idle) return;
    appRemoveIdleHandler(fr->idle);
    fr->idle = nullptr;
}

bool spinIdleSpinning(DspNode *frame) { return frame && frameOf(frame)->idle; }

// Sets both steps from a mouse motion of (dx, dy) pixels at the radius.
void spinTrackballSteps(SpinFrame *f, int32_t dx, int32_t dy) {
    double r = f->radius > 0 ? f->radius : 1;
    double ax = dx / r, ay = dy / r;
    f->first = SpinStep{2, -1, 0, int32_t(cos(ax) * 65536.0), int32_t(sin(ax) * 65536.0)};
    f->second = SpinStep{1, -1, 0, int32_t(cos(ay) * 65536.0), int32_t(sin(ay) * 65536.0)};
}

void spinTrackball(DspNode *frame, Point pt) {
    Frame3D *fr = frameOf(frame);
    Rect r = dspNodeRect(frame);
    Point c{int16_t(r.top + fr->size.v / 2), int16_t(r.left + fr->size.h / 2)};
    int16_t mods = appModifierCode();
    if (mods & 4) {
        int32_t radius = 1;
        PenMode(patXor);
        Point m = pt;
        do {
            GetMouse(&m);
            int32_t rr = std::max(std::abs(m.h - c.h), std::abs(m.v - c.v));
            radius = rr < 1 ? 1 : rr;
        } while (StillDown());
        PenMode(patCopy);
        fr->f.radius = radius;
        return;
    }
    Point last = pt, m = pt;
    while (StillDown()) {
        GetMouse(&m);
        int32_t dx = (mods & 2) ? (m.h - c.h) / 4 : m.h - last.h, dy = (mods & 2) ? (m.v - c.v) / 4 : m.v - last.v;
        last = m;
        if (dx == 0 && dy == 0) continue;
        spinTrackballSteps(&fr->f, dx, dy);
        spinStepAndDraw(frame);
    }
    if ((mods & 1) && (fr->f.first.cosine != 0 || fr->f.first.sine != 0)) {
        if (fr->plot && spinOption(fr->plot->options, 9)) spinStartIdleSpin(frame);
        else
            while (!Button() && !hostEscPressed()) spinStepAndDraw(frame);
    }
}

static int32_t frameClick(DspNode *node, Point pt) {
    Rect r = dspNodeRect(node);
    if (pt.h <= r.left || pt.h >= r.right || pt.v <= r.top || pt.v >= r.bottom) return dspNotHit;
    gFrame = node;
    dspSetCurrentFrame(node);
    switch (dspGetTool()) {
    case dspToolScissors: dspSelRectAdd(Point{r.top, r.left}, Point{r.bottom, r.right}); return dspHandled;
    case dspToolHelp: helpToolClick(5000); return dspHandled;
    case dspToolCrossHair: return dspNotHit;
    default: break;
    }
    if (dspFrameTrackResize(node, pt)) return dspHandled;
    spinStopIdleSpin(node);
    if (dspGetTool() == dspToolHand) {
        spinTrackball(node, pt);
        return dspHandled;
    }
    for (DspNode *c = node->firstChild; c; c = c->next) {
        int32_t rc = c->cls->click(c, pt);
        if (rc) return rc;
    }
    return dspNotHit;
}

static void frameDispose(DspNode *node) {
    Frame3D *fr = frameOf(node);
    spinStopIdleSpin(node);
    spinRenderFree(fr->renderer);
    fr->renderer = nullptr;
    if (gFrame == node) gFrame = nullptr;
    dspDisposeDefault(node);
}

DspNode *dspNewFrame3D(SpinPlot *p, Point size, DspNode *firstChild) {
    if (!frameClass)
        frameClass = dspNewClass(PSTR("FRAME3D"), sizeof(Frame3D), frameLayout, frameDraw, frameClick, frameDispose,
                                 dspTextIdentity);
    if (!frameClass) return nullptr;
    DspNode *n = dspNew(frameClass);
    if (!n) return nullptr;
    Frame3D *fr = frameOf(n);
    fr->size = size;
    fr->widthRing = fr->heightRing = n;
    fr->plot = p;
    spinFrameInit(&fr->f, p->options, size.h, size.v);
    spinFrameAddSet(&fr->f, &p->points);
    if (firstChild) dspAppendChild(n, firstChild);
    return n;
}

void spinFrameAddRays(DspNode *frame, DspNode *rays, SpinPointSet *set) {
    dspAppendChild(frame, rays);
    spinFrameAddSet(spinFrameOf(frame), set);
}

void spinFrameRemoveRays(DspNode *frame, DspNode *rays, SpinPointSet *set) {
    if (!frame || !rays) return;
    for (DspNode **link = &frame->firstChild; *link; link = &(*link)->next)
        if (*link == rays) {
            *link = rays->next;
            rays->next = nullptr;
            break;
        }
    SpinFrame *f = spinFrameOf(frame);
    for (int32_t k = 0; k < f->setCount; k++)
        if (f->sets[k] == set) {
            f->sets[k] = f->sets[--f->setCount];
            break;
        }
}

void spinDrawFrame(SpinPlot *p) {
    if (p && p->frame) spinRedrawOffscreen(p->frame);
}

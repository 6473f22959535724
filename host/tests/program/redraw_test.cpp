// Only what changed is drawn again. A scatterplot uncovered by a dialog
// that goes is shown from its window's pixels, with nothing of it drawn
// again; a row-state change draws the areas around its markers, not the
// frame between them. Both are told by a dot of an odd colour put into
// the window's pixels behind the program's back: any drawing there would
// cover it.
#include <gtest/gtest.h>

#include <vector>

// The Toolbox's headers before Windows' (whose SetPort is a printing call).
#include "kit/qdbuffer.h"
#include "kit/window.h"
#include "analyses/bivariate/services.h"
#include "display/tests/markpick.h"
#include "shell/appmain.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "table/rowstate.h"
#include "host/tests/program/program.h"
#include "host/tests/program/xytable.h"
#include "kit/asi.h"

#undef SetPort

namespace {
// The same value as a buffer pixel (0x00RRGGBB) and as a COLORREF
// (0x00BBGGRR): red and blue alike.
const uint32_t kDot = 0x00123412;

// Turns the loop until the window has nothing left to draw or to paint.
void drawn(WindowPtr w) {
    HWND h = ASI_GethWnd(w);
    for (int i = 0; i < 400; i++) {
        appEventLoopTurn();
        progPump(5);
        if (i >= 4 && EmptyRgn(reinterpret_cast<WindowPeek>(w)->updateRgn) && !GetUpdateRect(h, nullptr, FALSE)) break;
    }
}

uint32_t *pixelAt(WindowPtr w, Point local) {
    QDBuffer b;
    if (!QDGetPortBuffer(w, &b) || local.v < b.bounds.top || local.v >= b.bounds.bottom ||
        local.h < b.bounds.left || local.h >= b.bounds.right)
        return nullptr;
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(b.pixels) +
                                        size_t(local.v - b.bounds.top) * size_t(b.rowBytes)) +
           (local.h - b.bounds.left);
}

// A 3 x 3 dot centred on the local point, in the buffer only.
void putDot(WindowPtr w, Point at) {
    for (int dv = -1; dv <= 1; dv++)
        for (int dh = -1; dh <= 1; dh++)
            if (uint32_t *p = pixelAt(w, Point{int16_t(at.v + dv), int16_t(at.h + dh)})) *p = kDot;
}

int dotPixelsLeft(WindowPtr w, Point at) {
    int n = 0;
    for (int dv = -1; dv <= 1; dv++)
        for (int dh = -1; dh <= 1; dh++) {
            uint32_t *p = pixelAt(w, Point{int16_t(at.v + dv), int16_t(at.h + dh)});
            n += p && (*p & 0xFFFFFF) == kDot;
        }
    return n;
}

// A local point of the window as Windows shows it.
COLORREF onScreen(WindowPtr w, Point local) {
    HWND h = ASI_GethWnd(w);
    HDC dc = GetDC(h);
    COLORREF c = GetPixel(dc, local.h - w->portRect.left, local.v - w->portRect.top);
    ReleaseDC(h, dc);
    return c;
}

struct Scatter {
    ProgXYTable t = {};
    DocRecord *doc = nullptr;
    WindowPtr w = nullptr;
    DspNode *leaf = nullptr;
    Rect frame = {};

    // 600 points along a noisy line.
    bool open() {
        const int32_t rows = 600;
        std::vector<double> x(rows), y(rows);
        uint32_t s = 99;
        for (int32_t r = 0; r < rows; r++) {
            s = s * 1103515245u + 12345u;
            x[r] = double((s >> 8) % 10000) / 100.0;
            s = s * 1103515245u + 12345u;
            y[r] = 3 + 0.5 * x[r] + double((s >> 8) % 1000) / 100.0;
        }
        t = progXYTable(x, y);
        SmdRoles roles = {};
        roles.yCount = 1, roles.yList = &t.y, roles.xCount = 1, roles.xList = &t.x;
        int32_t out = 0, before = docCount();
        if (ybxStart(t.table, &roles, &out) != 0 || docCount() <= before) return false;
        doc = docLast();
        w = doc->window->header.window;
        drawn(w);
        std::vector<DspNode *> leaves;
        dsptest::markLeaves(doc->root, &leaves);
        if (leaves.empty()) return false;
        leaf = leaves[0];
        frame = dspNodeRectOrPage(reinterpret_cast<DspMarkFLeaf *>(leaf)->hd.frame);
        return true;
    }
    void close() {
        if (doc) docClose(&doc->window->header, 0);
        progXYTableRelease(&t);
        for (int i = 0; i < 5; i++) appEventLoopTurn();
    }
    Point global(Point local) {
        GrafPtr old;
        GetPort(&old);
        SetPort(w);
        LocalToGlobal(&local);
        SetPort(old);
        return local;
    }
};
}  // namespace

TEST(Redraw, AnUncoveredPlotIsShownFromItsPixelsAndNotDrawnAgain) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    Scatter sc;
    ASSERT_TRUE(sc.open());
    Point mid = {int16_t((sc.frame.top + sc.frame.bottom) / 2), int16_t((sc.frame.left + sc.frame.right) / 2)};
    putDot(sc.w, mid);
    // A dialog over the frame's middle, shown, then gone.
    Point g = sc.global(mid);
    Rect bounds = {int16_t(g.v - 60), int16_t(g.h - 100), int16_t(g.v + 60), int16_t(g.h + 100)};
    WindowPtr dlg =
        NewCWindow(nullptr, &bounds, (ConstStr255Param) "\006Dialog", true, movableDBoxProc, (WindowPtr)-1, false, 0);
    ASSERT_NE(dlg, nullptr);
    drawn(dlg);
    DisposeWindow(dlg);
    drawn(sc.w);
    EXPECT_TRUE(EmptyRgn(reinterpret_cast<WindowPeek>(sc.w)->updateRgn));
    EXPECT_EQ(dotPixelsLeft(sc.w, mid), 9) << "the plot under the dialog was drawn again";
    EXPECT_EQ(onScreen(sc.w, mid), COLORREF(kDot)) << "the uncovered area is not shown from the window's pixels";
    // What the program invalidates is drawn, as before.
    GrafPtr old;
    GetPort(&old);
    SetPort(sc.w);
    InvalRect(&sc.frame);
    SetPort(old);
    drawn(sc.w);
    EXPECT_EQ(dotPixelsLeft(sc.w, mid), 0) << "an invalidated frame was not drawn";
    sc.close();
}

TEST(Redraw, ARowStateChangeDrawsOnlyAroundItsMarkers) {
    if (!progRunning()) GTEST_SKIP() << "no display";
    Scatter sc;
    ASSERT_TRUE(sc.open());
    // The points lowest-left and highest-right, whose bounding box holds
    // the whole cloud; a dot halfway between them.
    int32_t lo = -1, hi = -1;
    Point plo = {}, phi = {};
    for (int32_t i = 0; i < 600; i++) {
        Point p = dsptest::markPixel(sc.leaf, i);
        if (p.h < 0) continue;
        if (lo < 0 || p.h + (sc.frame.bottom - p.v) < plo.h + (sc.frame.bottom - plo.v)) lo = i, plo = p;
        if (hi < 0 || p.h + (sc.frame.bottom - p.v) > phi.h + (sc.frame.bottom - phi.v)) hi = i, phi = p;
    }
    ASSERT_GE(lo, 0);
    ASSERT_GT(phi.h - plo.h, 150) << "the points spread too little for the check";
    Point mid = {int16_t((plo.v + phi.v) / 2), int16_t((plo.h + phi.h) / 2)};
    std::vector<uint32_t> before[2] = {dsptest::pixelsAround(sc.doc, plo), dsptest::pixelsAround(sc.doc, phi)};
    putDot(sc.w, mid);
    rowStateSetRange(sc.t.table, rsSelected, lo, lo);
    rowStateSetRange(sc.t.table, rsSelected, hi, hi);
    drawn(sc.w);
    EXPECT_NE(dsptest::pixelsAround(sc.doc, plo), before[0]) << "row " << lo + 1 << " not drawn selected";
    EXPECT_NE(dsptest::pixelsAround(sc.doc, phi), before[1]) << "row " << hi + 1 << " not drawn selected";
    EXPECT_EQ(dotPixelsLeft(sc.w, mid), 9) << "the frame between the changed markers was drawn again";
    // Both deselected in one change: their areas drawn back as they were.
    rowStateDeselectAll(sc.t.table, rsSelected);
    drawn(sc.w);
    EXPECT_EQ(dsptest::pixelsAround(sc.doc, plo), before[0]);
    EXPECT_EQ(dsptest::pixelsAround(sc.doc, phi), before[1]);
    EXPECT_EQ(dotPixelsLeft(sc.w, mid), 9);
    sc.close();
}

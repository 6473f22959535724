// The whole screen as one image: desktop, window frames and contents, and
// the menu bar, for the test driver and people looking at a scenario.
#include "kit/menu.h"
#include "kit/qdbuffer.h"
#include "kit/testdriver.h"
#include "kit/text.h"
#include "kit/window.h"

#include <vector>

// Copies a window's pixels to the screen at its content rectangle.
static void blitContent(GrafPtr screen, WindowPeek w) {
    QDBuffer src, dst;
    // With no pixels on either side the copy is skipped, and the frame drawn just before stays on
    // the screen without contents.
    if (!QDGetPortBuffer((GrafPtr)&w->port, &src) || !QDGetPortBuffer(screen, &dst) || !src.pixels || !dst.pixels)
        return;
    Rect c = (*w->contRgn)->rgnBBox;
    for (int32_t y = 0; y < src.height; ++y) {
        int32_t sy = c.top + y;
        // Rows beyond the screen are dropped one at a time, so a partly hidden window still shows
        // the rest. With c.top at -3, source rows 0 to 2 are skipped and row 3 lands on screen row
        // 0.
        if (sy < 0 || sy >= dst.height) continue;
        const uint32_t *s = (const uint32_t *)((const char *)src.pixels + (size_t)y * (size_t)src.rowBytes);
        uint32_t *d = (uint32_t *)((char *)dst.pixels + (size_t)sy * (size_t)dst.rowBytes);
        for (int32_t x = 0; x < src.width; ++x) {
            int32_t sx = c.left + x;
            // The bounds test comes first because it guards the write to d. The region test then
            // leaves alone the pixels that lie in the bounding box but outside the content region,
            // as with a window that is not rectangular.
            if (sx >= 0 && sx < dst.width && PtInRgn(Point{(int16_t)sy, (int16_t)sx}, w->contRgn)) d[sx] = s[x];
        }
    }
}

static void drawTitleBar(WindowPeek w, const Rect &bar) {
    EraseRect(&bar);
    FrameRect(&bar);
    // The stripes go down before the title and boxes, which erase their own patches out of them. A
    // bar from 0 to 20 gets stripes on rows 4, 6 and so on to 16.
    if (w->hilited)
        for (int16_t y = (int16_t)(bar.top + 4); y < bar.bottom - 3; y = (int16_t)(y + 2)) {
            MoveT((int16_t)(bar.left + 2), y);
            LineT((int16_t)(bar.right - 3), y);
        }
    Str255 title;
    GetWTitle((WindowPtr)&w->port, title);
    TextFont(systemFont);
    TextSize(12);
    int16_t tw = StringWidth(title), mid = (int16_t)((bar.left + bar.right) / 2);
    // Leaves six pixels clear on both sides of the title: with tw 50 and mid 200 the patch runs
    // from 169 to 231.
    Rect back{(int16_t)(bar.top + 1), (int16_t)(mid - tw / 2 - 6), (int16_t)(bar.bottom - 1),
              (int16_t)(mid + tw / 2 + 6)};
    if (title[0]) {
        EraseRect(&back);
        MoveT((int16_t)(mid - tw / 2), (int16_t)(bar.bottom - 5));
        DrawString(title);
    }
    Rect box{(int16_t)(bar.top + 4), (int16_t)(bar.left + 8), (int16_t)(bar.bottom - 4), (int16_t)(bar.left + 19)};
    if (w->goAwayFlag && w->hilited) {
        EraseRect(&box);
        FrameRect(&box);
    }
    if (w->spareFlag && w->hilited) {
        // Mirrors the go-away box at the right end: both are 11 pixels wide and sit 8 pixels in
        // from the bar's edge.
        Rect zoom{box.top, (int16_t)(bar.right - 19), box.bottom, (int16_t)(bar.right - 8)};
        EraseRect(&zoom);
        FrameRect(&zoom);
        Rect in{zoom.top, zoom.left, (int16_t)(zoom.top + 7), (int16_t)(zoom.left + 7)};
        FrameRect(&in);
    }
}

static bool hasGrowBox(WindowPeek w) { return w->kitProcID == documentProc || w->kitProcID == zoomDocProc; }

static void drawFrame(GrafPtr screen, WindowPeek w) {
    Rect s = (*w->strucRgn)->rgnBBox, c = (*w->contRgn)->rgnBBox;
    PenNormal();
    Rect outer = s;
    FrameRect(&outer);
    // The gap between structure top and content top picks the frame style, not the window's kind.
    // A gap of 20 gives a title bar of that height, exactly 3 gives a thick border, and anything
    // less keeps just the outline.
    if (c.top - s.top > 3) {
        Rect bar{s.top, s.left, (int16_t)(c.top), s.right};
        drawTitleBar(w, bar);
    } else if (c.top - s.top == 3) {
        Rect in = s;
        InsetRect(&in, 1, 1);
        // A two-pixel pen on the rectangle inset by one covers the second and third pixels, so
        // together with the outline the border fills the gap of 3.
        PenSize(2, 2);
        FrameRect(&in);
        PenNormal();
    }
    // Contents must go in before the grow box, which lies inside the content rectangle and would
    // otherwise be painted over.
    blitContent(screen, w);
    if (hasGrowBox(w)) {
        Rect g{(int16_t)(c.bottom - 15), (int16_t)(c.right - 15), c.bottom, c.right};
        FrameRect(&g);
        Rect in{(int16_t)(g.top + 4), (int16_t)(g.left + 4), (int16_t)(g.bottom - 3), (int16_t)(g.right - 3)};
        FrameRect(&in);
    }
}

static void drawMenuBar(const Rect &screen) {
    Rect bar{screen.top, screen.left, (int16_t)(screen.top + kitMenuBarHeight), screen.right};
    EraseRect(&bar);
    MoveT(bar.left, (int16_t)(bar.bottom - 1));
    LineT(bar.right, (int16_t)(bar.bottom - 1));
    TextFont(systemFont);
    TextSize(12);
    int16_t x = 10;
    for (int16_t i = 0; i < kitMenuBarCount(); ++i) {
        MenuHandle m = kitMenuBarMenu(i);
        const unsigned char *title = (*m)->menuData;
        MoveT(x, (int16_t)(bar.bottom - 6));
        DrawString(title);
        // Each title starts 16 pixels after the end of the one before: a first title 30 wide puts
        // the second at 56.
        x = (int16_t)(x + StringWidth(title) + 16);
    }
}

// Draws into a temporary port the size of the screen and saves that. Returns false for an empty
// screen, when the pixels cannot be allocated or when the save fails.
bool TDSaveScreenPNG(const char *path) {
    Rect sb = qd.screenBits.bounds;
    int16_t width = (int16_t)(sb.right - sb.left), height = (int16_t)(sb.bottom - sb.top);
    if (width <= 0 || height <= 0) return false;
    GrafPtr old;
    // Opening a port makes it the current one, so the caller's port is saved first and put back at
    // the end, even when the allocation fails.
    GetPort(&old);
    CGrafPort screen;
    OpenCPort(&screen);
    GrafPtr g = (GrafPtr)&screen;
    bool ok = QDAllocPortPixels(g, width, height);
    if (ok) {
        SetPort(g);
        RGBColor desk{0x8000, 0x8000, 0x9000};
        RGBForeColor(&desk);
        PaintRect(&g->portRect);
        // Frames and text draw in the foreground colour, so the desktop colour must not stay set.
        ForeColor(blackColor);
        std::vector<WindowPeek> order;
        // The list is collected so it can be walked backwards: a list of A, B, C is drawn C, B, A,
        // and windows earlier in the list cover later ones. The menu bar follows, over them all.
        for (WindowPeek w = (WindowPeek)kitWindowList(); w; w = w->nextWindow) order.push_back(w);
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            if ((*it)->visible) drawFrame(g, *it);
        drawMenuBar(g->portRect);
        ok = QDSavePNG(g, path);
    }
    CloseCPort(&screen);
    SetPort(old);
    return ok;
}

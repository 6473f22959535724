// The surface mesh: a function sampled on a regular nu x nw grid over the
// cube -1..1, projected through a 3 x 3 view and drawn as a wire frame or
// as shaded quadrilaterals in painter's order inside the cube's edges.
// Plain routines over the caller's arrays; they keep no state.
#include <cmath>

#include "display/color.h"
#include "fit/personalities/profiler/profiler.h"
#include "foundation/tbutil.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/menus.h"

// Turns a table of heights into a surface picture that can be rotated. The view M has a row for
// each cube axis (first variable, second variable, height) and a column for each view axis
// (across, up, depth); a rotation mixes two columns. A redraw has a fixed order: profMeshGrid
// overwrites X and Y with the flat grid, profMeshAddHeights adds the heights, profMeshToPixels
// fills H and V, and profMeshDraw paints from those. The arrays store a point at i * nw + k. A
// drag repeats these steps and changes the caller's M in place.
void profMeshRotate(double *M, int32_t a, int32_t b, double angle) {
    double c = cos(angle), s = sin(angle);
    for (int32_t r = 0; r < 3; r++) {
        double p = M[r * 3 + a], q = M[r * 3 + b];
        M[r * 3 + a] = c * p - s * q;
        M[r * 3 + b] = c * q + s * p;
    }
}

void profMeshResetView(double *M) {
    for (int32_t i = 0; i < 9; i++) M[i] = i % 4 == 0 ? 1 : 0;
    // From the identity, -20 degrees between across and up, then -75 degrees between up and depth.
    // Rotations do not commute, so swapping these lines would give another view.
    profMeshRotate(M, 0, 1, -0.3490658503988659);
    profMeshRotate(M, 1, 2, -1.3089969389957472);
}

void profMeshGrid(const double *M, int32_t nu, int32_t nw, double *X, double *Y) {
    // The span of 2 is cut into nu - 1 and nw - 1 steps, so both counts must be at least 2. With
    // nu 21 a step is 0.1 along the first axis.
    double du0 = M[0] * 2 / (nu - 1), du1 = M[1] * 2 / (nu - 1);
    double dw0 = M[3] * 2 / (nw - 1), dw1 = M[4] * 2 / (nw - 1);
    double u0 = -M[0], u1 = -M[1];
    for (int32_t i = 0; i < nu; i++, u0 += du0, u1 += du1) {
        double w0 = -M[3], w1 = -M[4];
        for (int32_t k = 0; k < nw; k++, w0 += dw0, w1 += dw1) {
            X[i * nw + k] = u0 + w0;
            Y[i * nw + k] = u1 + w1;
        }
    }
}

// Adds to X and Y in place, so it must follow a fresh profMeshGrid or the heights pile up. If
// centres is given it replaces centre point by point. With centre 50 and scale 20 a height of 60
// becomes z 0.5.
void profMeshAddHeights(const double *M, int32_t nu, int32_t nw, double *X, double *Y, double centre, double scale,
                        const double *heights, const double *centres) {
    // Zero, infinite and NaN scales all become 1; NaN gets past the first test and is caught by
    // the second.
    if (!(scale != 0) || !std::isfinite(scale)) scale = 1;
    for (int32_t i = 0; i < nu * nw; i++) {
        double h = heights[i];
        if (!std::isfinite(h)) continue;  // a missing height stays on the floor
        double z = (h - (centres ? centres[i] : centre)) / scale;
        X[i] += z * M[6];
        Y[i] += z * M[7];
    }
}

// Limits the value before it is narrowed to 16 bits. Stopping at 30000 leaves room for the small
// label offsets added later.
static int16_t clampPixel(double v) { return (int16_t)(v > 30000 ? 30000 : v < -30000 ? -30000 : v); }

Point profMeshPixel(const Rect *r, double X, double Y) {
    int32_t a = (r->right - r->left) / 2, b = (r->bottom - r->top) / 2;
    // One unit is a quarter of the rectangle's width or height. A rotated cube corner is at most
    // 1.73 units from the centre, about 0.87 of the half width, so the box stays inside. In a
    // rectangle 200 wide, X 1 lands 150 from the left.
    int32_t cx = r->left + a, cy = r->top + b, sx = (2 * a) / 4, sy = (2 * b) / 4;
    return Point{clampPixel(cy - Y * sy), clampPixel(X * sx + cx)};
}

void profMeshToPixels(int32_t nu, int32_t nw, const Rect *r, const double *X, const double *Y, int16_t *H, int16_t *V) {
    for (int32_t i = 0; i < nu * nw; i++) {
        Point p = profMeshPixel(r, X[i], Y[i]);
        H[i] = p.h, V[i] = p.v;
    }
}

int32_t profRectEqual(const Rect *a, const Rect *b) {
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

static void corner(const double *M, int32_t c, double *X, double *Y, double *depth) {
    // The bits of c choose the signs of the first variable, the second and the height: corner 5 =
    // 1 + 4 is +1, -1, +1.
    double sx = c & 1 ? 1 : -1, sy = c & 2 ? 1 : -1, sz = c & 4 ? 1 : -1;
    *X = sx * M[0] + sy * M[3] + sz * M[6];
    *Y = sx * M[1] + sy * M[4] + sz * M[7];
    *depth = sx * M[2] + sy * M[5] + sz * M[8];
}

int32_t profMeshNearestCorner(const double *M) {
    int32_t best = 0;
    double bestDepth = -1e300;
    for (int32_t c = 0; c < 8; c++) {
        double X, Y, d;
        corner(M, c, &X, &Y, &d);
        // A larger depth is nearer to the viewer. On a tie the lower corner number wins.
        if (d > bestDepth) bestDepth = d, best = c;
    }
    return best;
}

// A pen walk that covers the 12 edges of the box once. A positive entry is an edge to that corner,
// while zero or a negative entry lifts the pen and moves to corner -v; edges at corner 0 therefore
// have to start there.
static const int8_t boxWalk[17] = {0, 1, 3, 2, 0, 2, 6, 7, 5, 4, 6, 0, 4, -1, 5, -3, 7};

void profMeshDrawBox(const Rect *r, const double *M, int32_t pass, const unsigned char *name1,
                     const unsigned char *name2, const unsigned char *nameZ) {
    clrSetFore(0);
    Point px[8];
    for (int32_t c = 0; c < 8; c++) {
        double X, Y, d;
        corner(M, c, &X, &Y, &d);
        px[c] = profMeshPixel(r, X, Y);
    }
    int32_t nearest = profMeshNearestCorner(M), at = 0;
    MoveT(px[0].h, px[0].v);
    for (int32_t s = 1; s < 17; s++) {
        int32_t v = boxWalk[s];
        if (v <= 0) {
            at = -v;
            MoveT(px[at].h, px[at].v);
            continue;
        }
        // The three edges meeting at the nearest corner wait for pass 1, after the surface; the
        // others belong to pass 0. A skipped edge still moves the pen so that the walk goes on
        // from the right corner.
        bool front = v == nearest || at == nearest;
        if (front == (pass == 1)) LineT(px[v].h, px[v].v);
        else MoveT(px[v].h, px[v].v);
        at = v;
    }
    if (pass == 0 && name1 && name2 && nameZ) {
        // The literal is split because "\x010" would be read as one hexadecimal escape, losing the
        // digit and the length byte.
        MoveT((int16_t)(px[0].h - 5), (int16_t)(px[0].v + 10)), DrawString((ConstStr255Param) "\x01" "0");
        MoveT(px[1].h, (int16_t)(px[1].v + 12)), DrawString(name1);
        MoveT((int16_t)(px[2].h - StringWidth(name2)), px[2].v), DrawString(name2);
        MoveT((int16_t)((r->left + r->right) / 2 - StringWidth(nameZ) / 2), (int16_t)(r->top + 14)), DrawString(nameZ);
    }
    clrSetForeDefault();
}

void profMeshDrawQuads(const Rect *, int32_t nu, int32_t nw, const int16_t *H, const int16_t *V, int32_t colour,
                       const double *M) {
    // Far quadrilaterals must be painted first. Where depth does not grow along an axis, the walk
    // starts at its high end: with nu 21 and M[2] <= 0, ii runs from 20 down to 1.
    bool downI = M[2] <= 0, downK = M[5] <= 0;
    int32_t outer = 0;
    for (int32_t a = 1; a < nu; a++) {
        int32_t ii = downI ? nu - a : a;
        outer++;
        int32_t inner = 0;
        for (int32_t b = 1; b < nw; b++) {
            int32_t kk = downK ? nw - b : b;
            inner++;
            const int32_t idx[4] = {(ii - 1) * nw + kk - 1, (ii - 1) * nw + kk, ii * nw + kk, ii * nw + kk - 1};
            PolyHandle poly = OpenPoly();
            MoveT(H[idx[0]], V[idx[0]]);
            for (int32_t q = 1; q <= 4; q++) LineT(H[idx[q % 4]], V[idx[q % 4]]);
            ClosePoly();
            if (!poly) continue;
            clrSetForeShade((outer + inner) % 2 ? 1 : 3);
            PaintPoly(poly);
            clrSetFore(colour);
            FramePoly(poly);
            KillPoly(poly);
        }
    }
    clrSetForeDefault();
}

// A negative colour asks for the wire frame in colour -colour - 1, so -1 means colour 0; otherwise
// shaded quadrilaterals are drawn. The surface must come between the two box passes, or the front
// edges would be covered.
void profMeshDraw(const Rect *r, int32_t nu, int32_t nw, const int16_t *H, const int16_t *V, const double *M,
                  int32_t colour, const unsigned char *name1, const unsigned char *name2, const unsigned char *nameZ) {
    EraseRect(r);
    profMeshDrawBox(r, M, 0, name1, name2, nameZ);
    if (colour < 0) {
        clrSetFore(-colour - 1);
        for (int32_t i = 0; i < nu; i++) {
            MoveT(H[i * nw], V[i * nw]);
            for (int32_t k = 1; k < nw; k++) LineT(H[i * nw + k], V[i * nw + k]);
        }
        for (int32_t k = 0; k < nw; k++) {
            MoveT(H[k], V[k]);
            for (int32_t i = 1; i < nu; i++) LineT(H[i * nw + k], V[i * nw + k]);
        }
        clrSetForeDefault();
    } else {
        profMeshDrawQuads(r, nu, nw, H, V, colour, M);
    }
    profMeshDrawBox(r, M, 1, name1, name2, nameZ);
}

void profMeshRotateDrag(int32_t nu, int32_t nw, const Rect *r, double *X, double *Y, int16_t *H, int16_t *V,
                        double *M, double centre, double scale, const double *heights) {
    palToolCursor(2);
    Point last;
    GetMouse(&last);
    if (appEventModifiers() & optionKey) {
        profMeshResetView(M);
        // Makes dh 1 for a mouse that has not moved, so the loop redraws at once and shows the
        // reset view.
        last.h++;
    }
    RgnHandle saved = NewRgn(), clip = NewRgn();
    GetClip(saved);
    RectRgn(clip, r);
    // Intersecting with the old clip keeps the drawing within r without reaching areas that were
    // already excluded.
    SectRgn(clip, saved, clip);
    SetClip(clip);
    while (StillDown()) {
        Point now;
        GetMouse(&now);
        int32_t dh = last.h - now.h, dv = now.v - last.v;
        if (dh == 0 && dv == 0) continue;
        // 150 pixels of movement turn the view by one radian. The turns are relative to the last
        // position, so M accumulates them.
        profMeshRotate(M, 0, 2, dh / 150.0);
        profMeshRotate(M, 1, 2, dv / 150.0);
        profMeshGrid(M, nu, nw, X, Y);
        profMeshAddHeights(M, nu, nw, X, Y, centre, scale, heights, nullptr);
        profMeshToPixels(nu, nw, r, X, Y, H, V);
        profMeshDraw(r, nu, nw, H, V, M, -1, nullptr, nullptr, nullptr);
        last = now;
    }
    SetClip(saved);
    DisposeRgn(saved);
    DisposeRgn(clip);
    // The drag draws a bare wire frame without names; invalidating r has the plot drawn again in
    // its normal form.
    InvalRect(r);
    utilArrowCursor();
}

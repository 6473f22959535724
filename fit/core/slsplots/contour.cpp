// Contour lines of a quadratic surface in two variables: at each level the
// quadratic in y is solved at 51 steps across x and both roots are followed
// as two paths, clipped to the y axis and joined where the roots meet, each
// level in a colour of its own with its value written where it is flattest.
#include <cmath>

#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/quickdraw.h"
#include "kit/text.h"

// Markers stored among the points: contourColour in the x array has a colour index beside it in y,
// and contourBreak in both arrays ends a segment. Code that walks a path must test for them before
// treating an entry as a position.
enum : int16_t { contourColour = -32767, contourBreak = -32760 };
enum : int32_t { contourGrowStep = 100, contourMaxLevels = 12 };
static const int16_t levelColours[9] = {5, 13, 10, 7, 4, 12, 9, 6, 3};
static const double bigValue = 1.7976931348623155e+308;

// One root's line through all the levels. Colours, points and breaks go into the same two arrays,
// so count is the number of entries, not of points.
struct ContourPath {
    int32_t state;  // 0 no open segment, 1 inside with one open, 2 below, 3 above
    int32_t count, capacity;
    // Colour to write before the next point, or -1 when none waits. Waiting for a point means that
    // a level wholly outside the y range leaves no entry.
    int32_t pendingColour;
    int16_t *x, *y;
    double lastX, lastY;
};

struct FitContour {
    UtilCleanup link;
    StatVar *xColumn, *yColumn;
    // Points at zCopy inside this same record, so the record must not be copied or moved.
    StatVar *z;
    StatVar zCopy;
    double c[6];
    ContourPath path[2];
    int32_t labelCount;
    double *labels;  // 6 per level: x, y and level blocks of 2N each
    double *labelX, *labelY, *labelZ;
    AxisRecord *xAxis, *yAxis;
    FitLabelSet labelSet;
    AxisBase xBase, yBase;  // the scales the paths were made against
    uint32_t lineStyle;
};

static void contourFree(UtilCleanup *rec) {
    FitContour *f = (FitContour *)rec;
    for (ContourPath &p : f->path) MEMFree(&p.x), MEMFree(&p.y);
    MEMFree(&f->labels);
    MEMFreePtr(rec);
}

// Replaces the array with a larger one, capacity being in elements of two bytes. On failure it
// returns 1 and leaves the old array as it was.
static int32_t grow(int16_t **array, int32_t count, int32_t capacity) {
    int16_t *n = (int16_t *)MEMNewClear(capacity * 2, PSTR("sExt"));
    if (!n) return 1;
    for (int32_t i = 0; i < count; i++) n[i] = (*array)[i];
    MEMFree(array);
    *array = n;
    return 0;
}

static Boolean append(ContourPath *p, int16_t h, int16_t v) {
    if (p->capacity - p->count < 3) {
        int32_t cap = p->capacity + contourGrowStep;
        // If x grows and y does not, capacity keeps its old value, which both arrays still
        // satisfy, and the next call tries again.
        if (grow(&p->x, p->count, cap) || grow(&p->y, p->count, cap)) {
            // Out of room: the point is dropped and the segment closed.
            p->state = 0;
            return 0;
        }
        p->capacity = cap;
    }
    p->x[p->count] = h, p->y[p->count] = v;
    p->count++;
    return 1;
}

static void addPoint(ContourPath *p, double x, double y, const AxisRecord *xa, const AxisRecord *ya) {
    if (p->pendingColour >= 0) {
        if (!append(p, contourColour, (int16_t)p->pendingColour)) return;
        p->pendingColour = -1;
    }
    if (append(p, xyFract(x, xa->scaleType, xa->orig, xa->width), xyFract(y, ya->scaleType, ya->orig, ya->width)))
        p->state = 1;
}

// Only an open segment gets a break. The state is cleared in every case, so the next point is not
// joined to the last one even if that lay outside the range.
static void endSegment(ContourPath *p) {
    if (p->state == 1) append(p, contourBreak, contourBreak);
    p->state = 0;
}

// Adds a point, cut at the y axis's ends: the segment from the last point
// enters or leaves the range at the boundary. Returns the point's region.
static int32_t clipPoint(ContourPath *p, double x, double y, const AxisRecord *xa, const AxisRecord *ya) {
    double lo = ya->orig, hi = ya->orig + ya->width;
    int32_t r = y < lo ? 2 : y > hi ? 3 : 1, s = p->state;
    // The last point is saved here before being replaced, and replaced before the early return
    // below, so that a later crossing is measured from the nearest step.
    double lx = p->lastX, ly = p->lastY;
    p->lastX = x, p->lastY = y;
    // Finds x where the straight line from the last point meets the boundary. From (1, 12) to (2,
    // 8) with a boundary of 10, the slope is -4 and the intercept 16, which gives x = 1.5. A
    // vertical or level step would divide by zero and returns x itself.
    auto crossing = [&](double boundary) {
        if (x == lx || y == ly) return x;
        double slope = (y - ly) / (x - lx), intercept = y - slope * x;
        return (boundary - intercept) / slope;
    };
    // Coming from outside, the line starts on the boundary it was beyond. A step from below to
    // above passes here and also reaches the end of the function, giving a segment cut at both
    // ends.
    if (s > 1) {
        // Still outside on the same side: nothing to draw.
        if (r == s) return r;
        double b = s == 3 ? hi : lo;
        addPoint(p, crossing(b), b, xa, ya);
    }
    if (r == 1) {
        addPoint(p, x, y, xa, ya);
        return r;
    }
    if (p->state == 0) {
        p->state = r;
        return r;
    }
    double b = r == 3 ? hi : lo;
    addPoint(p, crossing(b), b, xa, ya);
    endSegment(p);
    p->state = r;
    return r;
}

// Solves a*y*y + b*y + c = 0 and returns the number of distinct roots. Both entries of out are
// always set: a single root is stored twice, and without roots both are missing. For 1, -3, 2 the
// result is 2 with roots 2 and 1. The + root stays first, so while a keeps its sign each index
// follows one branch.
int32_t fitQuadraticRoots(double a, double b, double c, double *out) {
    double miss = numMissingValue();
    if (a == 0) {
        if (b == 0) {
            out[0] = out[1] = miss;
            return 0;
        }
        out[0] = out[1] = -c / b;
        return 1;
    }
    double D = b * b - 4 * a * c;
    if (D < 0) {
        out[0] = out[1] = miss;
        return 0;
    }
    double q = sqrt(D);
    out[0] = (-b + q) / (2 * a), out[1] = (-b - q) / (2 * a);
    return D == 0 ? 1 : 2;
}

static double surface(const double *c, double x, double y) {
    return c[0] + c[1] * x + c[2] * y + c[3] * x * x + c[4] * x * y + c[5] * y * y;
}

// A label is moved left to end inside the frame's right edge and down so
// that its baseline stays 7 points below the top.
void fitContourLabelsDraw(const Rect *frame, intptr_t d1, intptr_t) {
    const FitLabelSet *set = (const FitLabelSet *)d1;
    if (!set) return;
    TextSize(9);
    // A negative count means that the labels are ready-made strings; otherwise the numbers in
    // levels are formatted.
    int32_t n = set->count < 0 ? -set->count : set->count;
    for (int32_t i = 0; i < n; i++) {
        if (numIsMissing(set->x[i]) || numIsMissing(set->y[i])) continue;
        Point at = frameValueToPoint(frame, set->x[i], set->y[i], set->xAxis, set->yAxis);
        Str255 t;
        if (set->count < 0) {
            pstrCopy(set->strings[i] ? set->strings[i] : PSTR(""), t);
        } else {
            Str255 s;
            numFormatDouble(s, set->levels[i], 8, 99);
            // Leading blanks are dropped, since they would count in the width and shift the
            // visible digits.
            int32_t lead = 0;
            while (lead < s[0] && s[1 + lead] == ' ') lead++;
            t[0] = (unsigned char)(s[0] - lead);
            for (int32_t k = 0; k < t[0]; k++) t[1 + k] = s[1 + lead + k];
        }
        int32_t w = StringWidth(t), h = at.h, v = at.v;
        if (h + w > frame->right) h = frame->right - w;
        if (v < frame->top + 7) v = frame->top + 7;
        MoveT((int16_t)h, (int16_t)v);
        DrawString(t);
    }
    dspRestoreTextStyle();
}

// Draws nothing: the node made with it is there for its click routine.
static void probeDraw(const Rect *, intptr_t, intptr_t) {}

static void probeText(FitContour *f, Point m, const Rect *frame) {
    const AxisRecord *xa = f->xAxis, *ya = f->yAxis;
    // Turns a pixel into an axis value in proportion to the frame. With the frame from 100 to 300
    // and an axis from 0 to 10, pixel 150 gives 2.5. Vertical pixels grow downward, so y is
    // measured up from the bottom.
    double x = xa->orig + xa->width * (m.h - frame->left) / (double)(frame->right - frame->left);
    double y = ya->orig + ya->width * (frame->bottom - m.v) / (double)(frame->bottom - frame->top);
    double z = surface(f->c, x, y);
    const double v[3] = {x, y, z};
    const unsigned char *names[3] = {f->xColumn->name, f->yColumn->name, f->zCopy.name};
    for (int32_t i = 0; i < 3; i++) {
        Str255 line, num;
        pstrCopy(names[i], line);
        pstrAppend(line, PSTR("="));
        numFormatDouble(num, v[i], 7, 99);
        pstrAppend(line, num);
        if (i < 2) pstrAppend(line, PSTR(","));
        MoveT((int16_t)(m.h + 7), (int16_t)(m.v + 12 * i));
        DrawString(line);
    }
}

// While the button is down the coordinates and the surface's value follow
// the mouse, drawn in XOR so that drawing twice erases.
static int32_t probeClick(Point p, const Rect *frame, intptr_t d1, intptr_t) {
    FitContour *f = (FitContour *)d1;
    TextMode(10);  // srcXor
    Point shown = p;
    probeText(f, shown, frame);
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        if (m.h == shown.h && m.v == shown.v) continue;
        // Erases the old text by drawing it again at the same point, which must happen before
        // shown changes. The call after the loop erases the last text in the same way.
        probeText(f, shown, frame);
        shown = m;
        probeText(f, shown, frame);
    }
    probeText(f, shown, frame);
    dspRestoreTextStyle();
    return 2;
}

// The tag must match the one fitContourTrace registers the record under.
FitContour *fitContourFind(UtilCleanup *cleanup) {
    return (FitContour *)utilCleanupFind(cleanup, (int32_t)kitFourCC("vxec"));
}

// The arrays still belong to the record and hold the colour and break markers as well as points.
int32_t fitContourPath(const FitContour *f, int32_t root, const int16_t **x, const int16_t **y) {
    *x = f->path[root].x, *y = f->path[root].y;
    return f->path[root].count;
}

int32_t fitContourLabels(const FitContour *f, const double **x, const double **y, const double **level) {
    *x = f->labelX, *y = f->labelY, *level = f->labelZ;
    return f->labelCount;
}

// Returns 0 when done, 1 when a needed record, block or graph could not be made and 3 when Esc was
// pressed. The record stays on the cleanup list after an early return, so contourFree can still
// release what was built.
int32_t fitContourTrace(const double *coefficients, UtilCleanup **cleanup, StatVar *xColumn, StatVar *yColumn,
                        StatVar *zColumn, DspNode **graph, DspNode **frameOut) {
    *graph = nullptr;
    if (frameOut) *frameOut = nullptr;
    AxisRecord *xa = &xColumn->axis, *ya = &yColumn->axis, *za = &zColumn->axis;
    double x0 = xa->orig, x1 = xa->orig + xa->width, z0 = za->orig, z1 = za->orig + za->width;
    double step = za->tick > 0 ? za->tick : za->major;
    // Counts both ends: 0 to 10 by 2 gives 6 levels. The small excess over 1 keeps the top level
    // when rounding leaves the quotient just short, as 0.3 / 0.1 does.
    int32_t N = step > 0 ? (int32_t)floor((z1 - z0) / step + 1.0000000001) : 0;
    if (N > contourMaxLevels && za->major > 0) {
        step = za->major;
        N = (int32_t)floor((z1 - z0) / step + 1.0000000001);
    }
    // An axis scaled so that even its major steps are many gets no more
    // levels than a reader can tell apart by colour.
    if (N > 10 * contourMaxLevels) N = 10 * contourMaxLevels;
    // Zero levels is not an error: the frame is still built, without contours. The negated tests
    // also catch a width that is not a number.
    if (N < 0 || !(xa->width > 0) || !(ya->width > 0)) N = 0;
    double dx = (x1 - x0) / 50;
    // Path counts, capacities, states and array pointers, and labelCount, are not set below, so
    // the code relies on the new record being zeroed.
    FitContour *f = (FitContour *)utilCleanupAdd((int32_t)sizeof(FitContour), (int32_t)kitFourCC("vxec"), cleanup,
                                                 contourFree);
    if (!f) return 1;
    for (int32_t i = 0; i < 6; i++) f->c[i] = coefficients[i];
    f->xColumn = xColumn, f->yColumn = yColumn, f->zCopy = *zColumn, f->z = &f->zCopy;
    f->xAxis = xa, f->yAxis = ya;
    f->xBase = AxisBase{xa->scaleType, xa->orig, xa->width}, f->yBase = AxisBase{ya->scaleType, ya->orig, ya->width};
    f->lineStyle = 32773;
    f->labels = MEMNewDoublesMissing(6 * (N > 0 ? N : 1), PSTR("CZ"));
    if (!f->labels) return 1;
    // Each block has room for two labels per level, one for each root. With N = 6 the blocks start
    // at 0, 12 and 24.
    f->labelX = f->labels, f->labelY = f->labels + 2 * N, f->labelZ = f->labels + 4 * N;
    for (ContourPath &p : f->path) p.pendingColour = -1, p.lastX = p.lastY = numMissingValue();
    const double *c = f->c;
    for (int32_t k = 0; k < N; k++) {
        if (hostEscPressed()) return 3;
        double L = z0 + k * step;
        // With prev at 1e300 the first point's change is huge yet below bigValue, so it serves as
        // a label place until any real step beats it.
        double best[2] = {bigValue, bigValue}, labX[2], labY[2], prev[2] = {1e300, 1e300}, prevX = x0;
        labX[0] = labX[1] = labY[0] = labY[1] = numMissingValue();
        for (ContourPath &p : f->path) p.pendingColour = levelColours[k % 9];
        // -1 before the first step, 1 after a step with roots, 0 after one without. A contour
        // already present at the left edge is therefore not given a turning point.
        int32_t run = -1;
        for (int32_t i = 0; i <= 50; i++) {
            double x = x0 + i * dx, roots[2];
            // The surface set equal to L and ordered by powers of y. The y*y coefficient does not
            // depend on x, so each root stays on its own path across the plot.
            if (fitQuadraticRoots(c[5], c[4] * x + c[2], c[3] * x * x + c[1] * x + c[0] - L, roots) > 0) {
                // Both paths start from one shared point, half a step back and midway between the
                // roots, which closes the curve's end. Roots 3 and 1 at x = 2 with dx = 0.2 start
                // both at (1.9, 2).
                if (run == 0)
                    for (ContourPath &p : f->path) clipPoint(&p, x - dx / 2, (roots[0] + roots[1]) / 2, xa, ya);
                for (int32_t r = 0; r < 2; r++) {
                    int32_t region = clipPoint(&f->path[r], x, roots[r], xa, ya);
                    // The label goes where the root changes least from the step before, so values
                    // 1, 3, 3.5, 5 put it at 3.5. The first point after a gap is passed over
                    // because prev is then from before the gap.
                    if (region == 1 && run != 0) {
                        double flat = fabs(roots[r] - prev[r]);
                        if (flat < best[r]) best[r] = flat, labX[r] = x, labY[r] = roots[r];
                    }
                }
                prev[0] = roots[0], prev[1] = roots[1], prevX = x;
                run = 1;
            } else {
                if (run == 1)
                    for (ContourPath &p : f->path) {
                        // Closes the curve half a step past the last roots, then breaks it, so
                        // that a second part further right is not joined across the gap.
                        clipPoint(&p, prevX + dx / 2, (prev[0] + prev[1]) / 2, xa, ya);
                        endSegment(&p);
                    }
                // Past the left edge without roots: a contour that starts
                // later starts at its turning point.
                run = 0;
            }
        }
        // Ends lines that reach the right edge and resets the state, so the next level does not
        // start from this one's last point.
        for (ContourPath &p : f->path) endSegment(&p);
        for (int32_t r = 0; r < 2; r++)
            if (!numIsMissing(labX[r]) && f->labelCount < 2 * N) {
                // Labels are packed without gaps, so labelCount can be less than 2N and the rest
                // of each block stays missing.
                f->labelX[f->labelCount] = labX[r], f->labelY[f->labelCount] = labY[r];
                f->labelZ[f->labelCount++] = L;
            }
    }
    DspNode *frame = nullptr;
    dspNewXYGraph(xa, ya, dspNewStrLeaf(xColumn->name), dspNewVStrLeaf(yColumn->name), 3630, &frame, graph);
    if (!frame || !*graph) return 1;
    for (ContourPath &p : f->path) {
        if (p.count == 0) continue;
        DspNode *leaf = dspNewLineFLeaf(p.count, p.x, p.y, &f->lineStyle);
        // Points were stored as fractions of the axis scales, so the scales used then are handed
        // over beside the live axes.
        if (leaf) dspMarkFSetVectors(leaf, &f->xBase, xa, &f->yBase, ya);
        dspAppendChild(frame, leaf);
    }
    // The count is never negative here, so the null strings are not read. The set and its arrays
    // lie in the record or its blocks, which must last as long as the graph is drawn.
    f->labelSet = FitLabelSet{f->labelCount, f->labelX, f->labelY, f->labelZ, nullptr, xa, ya};
    dspAppendChild(frame, dspNewThing((intptr_t)&f->labelSet, 0, fitContourLabelsDraw, nullptr));
    dspAppendChild(frame, dspNewThing((intptr_t)f, 0, probeDraw, probeClick));
    if (frameOut) *frameOut = frame;
    return 0;
}

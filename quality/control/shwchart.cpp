// One control chart: its display subtree (the graph frame with the points
// and the limit lines, the subgroup axis under it, the value axis at its
// left, the legend and the line with its option pop-up and title), the
// drawing of points, needles, box plots, zones and test marks, the clicks
// and the lasso that select a subgroup's rows, the redraw after row-state
// changes and the option menu.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "display/marker.h"
#include "display/services.h"
#include "foundation/memblock.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "graphs/services.h"
#include "kit/menu.h"
#include "kit/os.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "kit/text.h"
#include "quality/control/shw.h"
#include "quality/control/shwcalc.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "table/rowstate.h"
#include "table/smdata.h"

static double missing() { return numMissingValue(); }
constexpr double kBig = 1.7976931348623155e308;

// ---- series -------------------------------------------------------------------------------

int32_t shwSeriesSet(double **series, int32_t count) {
    int32_t room = count > 0 ? count + 1 : 1;
    double *old = *series;
    int32_t had = old ? int32_t(old[0] > 0 ? old[0] : 0) : 0;
    double *s = MEMNewDoubleArray(room, PSTR("shwSeries"));
    if (!s) return 0;
    for (int32_t i = 1; i < room; i++) s[i] = old && i <= had ? old[i] : missing();
    s[0] = count;
    MEMFree(series);
    *series = s;
    return 1;
}

static double seriesValue(const ShwChart *c, int32_t i, int32_t cell) {
    if (c->limits && !numIsMissing(c->limits[i])) return c->limits[i];
    const double *s = c->series[i];
    if (!s || s[0] < 1) return missing();
    if (s[0] == 1) return s[1];
    return cell < s[0] ? s[cell + 1] : missing();
}

int32_t shwChartSetConstLimits(ShwChart *c, const double *values, uint32_t *pending, int32_t firstBit) {
    int32_t done = 0;
    for (int32_t i = 0; i < 3; i++) {
        if (numIsMissing(values[i])) continue;
        if (!shwSeriesSet(&c->series[i], 1)) return 0;
        c->series[i][1] = values[i];
        if (pending) *pending &= ~(1u << (firstBit + i));
        done++;
    }
    return done == 3;
}

void shwChartCheckLimits(ShwChart *c) {
    uint32_t mask = 0;
    for (int32_t i = 0; i < 3; i++) {
        const double *s = c->series[i];
        double v = missing();
        bool constant = true;
        if (s && s[0] >= 1) {
            int32_t n = int32_t(s[0]);
            for (int32_t k = 1; k <= n; k++) {
                if (numIsMissing(s[k])) continue;
                if (numIsMissing(v)) v = s[k];
                else if (fabs(s[k] - v) > shwTiny) constant = false;
            }
        }
        if (constant) mask |= 1u << i;
        if (c->limits) c->limits[i] = constant ? v : missing();
    }
    if (mask != c->constMask && (c->testsAvail & 0xFF)) {
        if (mask == 7) c->testsActive &= ~0x8000u;
        else c->testsActive |= 0x8000u;
        if ((c->flags & shwZones) || (c->testsActive & 0x1FF)) {
            shwInvalNode(c->frame, 0);
            shwInvalNode(c->legend, 0);
        }
    }
    c->constMask = mask;
}

// ---- scale ---------------------------------------------------------------------------------

static double cellValue(ShwRecord *r, const ShwChart *c, int32_t cell, int32_t place) {
    if (!c->stats || !*c->stats || cell < 0 || cell >= r->cellCount) return missing();
    return (*c->stats)[size_t(cell) * r->cellStride + size_t(place)];
}

static int32_t plottedPlace(const ShwChart *c) { return (c->flags & shwBoxPlots) ? 5 : c->index; }

// The extremes of the plotted statistics are kept with the cells that hold
// them: a change of cells [from, to) that holds neither only widens them,
// so a changed cell costs what it changed, not a scan of every subgroup.
static void dataExtremes(ShwRecord *r, ShwChart *c, int32_t from, int32_t to) {
    bool box = (c->flags & shwBoxPlots) && c->kind == 1;
    int32_t loPlace = box ? 4 : plottedPlace(c), hiPlace = box ? 0 : plottedPlace(c), key = box ? -1 : loPlace;
    auto inside = [&](int32_t cell) { return cell >= from && cell < to; };
    bool full = !c->extremesKnown || c->extremesPlace != key || inside(c->loCell) || inside(c->hiCell) ||
                c->loCell >= r->cellCount || c->hiCell >= r->cellCount;
    if (full) {
        from = 0, to = r->cellCount;
        c->dataLo = kBig, c->dataHi = -kBig, c->loCell = c->hiCell = -1;
    }
    if (from < 0) from = 0;
    if (to > r->cellCount) to = r->cellCount;
    for (int32_t i = from; i < to; i++) {
        double lo = cellValue(r, c, i, loPlace), hi = cellValue(r, c, i, hiPlace);
        if (!numIsMissing(lo) && lo < c->dataLo) c->dataLo = lo, c->loCell = i;
        if (!numIsMissing(hi) && hi > c->dataHi) c->dataHi = hi, c->hiCell = i;
    }
    c->extremesKnown = 1;
    c->extremesPlace = key;
}

int32_t shwChartRange(ShwRecord *r, ShwChart *c) { return shwChartRangeOver(r, c, 0, r->cellCount); }

int32_t shwChartRangeOver(ShwRecord *r, ShwChart *c, int32_t from, int32_t to) {
    dataExtremes(r, c, from, to);
    double lo = c->dataLo, hi = c->dataHi;
    for (int32_t i = 0; i < r->cellCount || i == 0; i++) {
        double a = seriesValue(c, 1, i), b = seriesValue(c, 2, i);
        if (!numIsMissing(a) && a < lo) lo = a;
        if (!numIsMissing(b) && b > hi) hi = b;
        if (c->series[1] && c->series[1][0] <= 1 && c->series[2] && c->series[2][0] <= 1) break;
    }
    if (lo == kBig) return 0;
    AxisRecord before = c->valueAxis;
    c->valueAxis.nMinor = 0;
    int32_t cap = r->cellAxis.cellCount > 0 ? r->cellAxis.cellCount : 1;
    axisNiceScale(cap, lo, hi, &c->valueAxis);
    if (c->decimals >= 0 && c->decimals < 20 && c->valueAxis.format == 0) c->valueAxis.formatFloor = int8_t(c->decimals);
    return before.orig != c->valueAxis.orig || before.width != c->valueAxis.width || before.major != c->valueAxis.major;
}

void shwChartRescale(ShwRecord *r, ShwChart *c) {
    if (shwChartRange(r, c)) axisNotify(&c->valueAxis, &c->valueAxis, axisChangeScale);
}

// ---- geometry -------------------------------------------------------------------------------

Point shwCellPoint(ShwRecord *r, ShwChart *c, const Rect *frame, double value, int32_t cell) {
    int32_t pos = 0, w = frame->right - frame->left;
    int32_t span = nomAxisCellSpan(&r->cellAxis, w, cell, &pos);
    Point p;
    p.h = int16_t(frame->left + pos + span / 2);
    p.v = frameValueToV(frame, value, &c->valueAxis);
    return p;
}

static bool inFrame(const Rect *f, Point p) {
    return p.v >= f->top && p.v <= f->bottom && p.h >= f->left && p.h <= f->right;
}

static int16_t clampV(const Rect *f, int16_t *v) {
    if (*v < f->top - 2) {
        *v = f->top;
        return 1;
    }
    if (*v > f->bottom + 2) {
        *v = f->bottom;
        return 1;
    }
    return 0;
}

static uint16_t cellWord(ShwRecord *r, int32_t cell) {
    int32_t row = shwCellFirstRow(r, cell);
    const uint16_t *rs = smdGetRowStates(r->table);
    return rs && row >= 0 && row < smdGetRowCount(r->table) ? rs[row] : 0;
}

// ---- drawing ---------------------------------------------------------------------------------

static void drawTestDigit(const Rect *f, Point p, int32_t t, bool above) {
    Str255 s;
    s[0] = 1;
    s[1] = uint8_t('0' + t);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t h = p.h, base = above ? int16_t(p.v - 2) : int16_t(p.v + fi.ascent + fi.descent + fi.leading + 2);
    if (base - fi.ascent < f->top) base = int16_t(f->top + fi.ascent), h = int16_t(h + 2);
    if (base > f->bottom) base = f->bottom, h = int16_t(h + 2);
    MoveT(h, base);
    DrawString(s);
}

static int16_t boxHalfWidth(int32_t span) { return int16_t(span / 3 > 1 ? span / 3 : 1); }

static void drawBox(ShwRecord *r, ShwChart *c, const Rect *f, int32_t cell, Point centre) {
    double d[6];
    for (int32_t k = 0; k < 6; k++) d[k] = cellValue(r, c, cell, k);
    if (numIsMissing(d[1]) || numIsMissing(d[3])) return;
    int32_t pos = 0, span = nomAxisCellSpan(&r->cellAxis, f->right - f->left, cell, &pos);
    int16_t half = boxHalfWidth(span);
    int16_t top = frameValueToV(f, d[1], &c->valueAxis), bottom = frameValueToV(f, d[3], &c->valueAxis);
    int16_t topCut = clampV(f, &top), bottomCut = clampV(f, &bottom);
    int16_t l = int16_t(centre.h - half), rt = int16_t(centre.h + half);
    MoveT(l, top);
    LineT(l, bottom);
    MoveT(rt, top);
    LineT(rt, bottom);
    if (!topCut) MoveT(l, top), LineT(rt, top);
    if (!bottomCut) MoveT(l, bottom), LineT(rt, bottom);
    int16_t med = frameValueToV(f, d[2], &c->valueAxis);
    if (!clampV(f, &med)) MoveT(l, med), LineT(rt, med);
    if (!topCut && !numIsMissing(d[0])) {
        int16_t v = frameValueToV(f, d[0], &c->valueAxis);
        clampV(f, &v);
        MoveT(centre.h, top), LineT(centre.h, v);
    }
    if (!bottomCut && !numIsMissing(d[4])) {
        int16_t v = frameValueToV(f, d[4], &c->valueAxis);
        clampV(f, &v);
        MoveT(centre.h, bottom), LineT(centre.h, v);
    }
}

static int32_t lowestTest(uint32_t flags) {
    for (int32_t t = 0; t < 9; t++)
        if (flags & (1u << t)) return t + 1;
    return 0;
}

// The word a point is drawn with: the chart's own marker, and a flagged
// point's test marker in red.
static uint16_t shownWord(const ShwChart *c, uint16_t word, int32_t test) {
    if (c->marker) word = uint16_t((word & ~rsMarker) | ((c->marker << 4) & rsMarker));
    if (test) word = uint16_t((word & ~(rsMarker | rsColor)) | ((test <= 8 ? 1 : 9) << 4) | (3 << 8));
    return word;
}

static int32_t cellTest(const ShwChart *c, int32_t cell) {
    uint32_t active = (c->testsActive & 0x8000) ? 0 : c->testsActive;
    uint32_t cellFlags = c->marks && cell < c->markCount ? c->marks[cell] : 0;
    return lowestTest(cellFlags & active);
}

void shwChartDraw(const Rect *f, ShwRecord *r, ShwChart *c) {
    drawGroupBegin();
    bool box = (c->flags & shwBoxPlots) != 0, needles = !box && (c->flags & shwNeedles);
    bool connect = !box && !needles && (c->flags & shwConnect);
    int32_t alarm = 0xFFFF, alarmTest = 0;
    if (c->marks && c->markCount >= r->cellCount + 2) {
        alarm = c->marks[r->cellCount];
        alarmTest = c->marks[r->cellCount + 1];
        c->marks[r->cellCount] = 0xFFFF;
        c->marks[r->cellCount + 1] = 0;
    }
    Point prev{0, 0}, alarmPoint{0, 0};
    bool havePrev = false, alarmDrawn = false;
    uint16_t alarmWord = 0;
    int32_t place = plottedPlace(c);
    for (int32_t i = 0; i < r->cellCount; i++) {
        double v = cellValue(r, c, i, place);
        uint16_t word = cellWord(r, i);
        if (word & rsHidden) continue;
        if (numIsMissing(v)) {
            if (!r->showFlags[2]) havePrev = false;
            continue;
        }
        Point p = shwCellPoint(r, c, f, v, i);
        clrSetFore(c->colours[0]);
        if (connect && havePrev) {
            Point a = prev, b = p;
            if (drawClipSegment(&a, b, f) >= 0 && drawClipSegment(&b, a, f) >= 0) MoveT(a.h, a.v), LineT(b.h, b.v);
        }
        if (needles) {
            double base = seriesValue(c, 0, i);
            int16_t from = numIsMissing(base) ? f->bottom : frameValueToV(f, base, &c->valueAxis);
            int16_t to = p.v;
            clampV(f, &from);
            clampV(f, &to);
            MoveT(p.h, from), LineT(p.h, to);
        }
        if (box) drawBox(r, c, f, i, p);
        clrSetForeDefault();
        prev = p;
        havePrev = true;
        int32_t t = cellTest(c, i);
        bool in = inFrame(f, p);
        if (t && in && t <= 8) {
            double centre = seriesValue(c, 0, i);
            drawTestDigit(f, p, t, numIsMissing(centre) || v >= centre);
        }
        word = shownWord(c, word, in ? t : 0);
        if ((c->flags & shwShowPoints) && in) {
            drawRowMarker(p, word);
            if (word & rsLabelled) dspDrawRowLabel(r->table, p, shwCellFirstRow(r, i));
        }
        if (i == alarm) alarmDrawn = in, alarmPoint = p, alarmWord = word;
    }
    clrSetForeDefault();
    if (alarm != 0xFFFF && alarm < r->cellCount) {
        int32_t t = lowestTest(uint32_t(alarmTest));
        if (t >= 1 && t <= 8) prefPlaySound(int16_t(1000 + t));
        else if (t == 9) SysBeep(10), SysBeep(10);
        if (alarmDrawn) {
            shwFlashPoint(alarmPoint);
            drawRowMarker(alarmPoint, alarmWord);
        }
    }
    drawGroupEnd();
}

void shwFlashPoint(Point p) {
    PenMode(patXor);
    int32_t times = 4 * int32_t(LMGetMenuFlash());
    for (int32_t i = 0; i < times; i++) {
        drawMarkerSmall(p, 9);
        UInt32 end;
        Delay(4, &end);
    }
    PenNormal();
}

static void drawSeries(ShwRecord *r, ShwChart *c, int32_t which, const Rect *f, bool stair) {
    double constant = c->limits ? c->limits[which] : missing();
    const double *s = c->series[which];
    if (!numIsMissing(constant) || (s && s[0] == 1)) {
        double v = !numIsMissing(constant) ? constant : s[1];
        if (numIsMissing(v)) return;
        int16_t y = frameValueToV(f, v, &c->valueAxis);
        if (y < f->top || y > f->bottom) return;
        MoveT(f->left, y), LineT(f->right, y);
        return;
    }
    if (!s) return;
    if (s[0] < 0) {
        Point a = shwCellPoint(r, c, f, s[2], int32_t(s[1])), b = shwCellPoint(r, c, f, s[4], int32_t(s[3]));
        if (drawClipSegment(&a, b, f) >= 0 && drawClipSegment(&b, a, f) >= 0) MoveT(a.h, a.v), LineT(b.h, b.v);
        return;
    }
    int32_t n = int32_t(s[0]), w = f->right - f->left;
    Point last{0, 0};
    bool pen = false;
    for (int32_t i = 0; i < n && i < r->cellCount; i++) {
        double v = s[i + 1];
        if (numIsMissing(v)) {
            pen = false;
            continue;
        }
        int32_t pos = 0, span = nomAxisCellSpan(&r->cellAxis, w, i, &pos);
        int16_t y = frameValueToV(f, v, &c->valueAxis);
        int16_t left = int16_t(pen ? f->left + pos : (i == 0 ? f->left : f->left + pos));
        int16_t right = int16_t(f->left + pos + span);
        bool lastOne = i == n - 1 || i == r->cellCount - 1;
        if (lastOne) right = f->right;
        if (stair && pen) {
            Point a = last, b{y, left};
            if (plotClipSegment(f, &a, &b) != 0) {
                MoveT(a.h, a.v), LineT(b.h, a.v), LineT(b.h, b.v);
            }
        }
        Point a{y, left}, b{y, right};
        if (y >= f->top && y <= f->bottom) MoveT(a.h, a.v), LineT(b.h, b.v);
        last = Point{y, right};
        pen = stair;
    }
}

// The zone letters stand 2 pixels in from the frame's left edge, unless the
// first box plot stands there: then 2 pixels in from its right edge, over
// the spare cells after the last subgroup, when those leave room.
static int16_t zoneLetterLeft(ShwRecord *r, const ShwChart *c, const Rect *f) {
    int16_t left = int16_t(f->left + 2);
    if (!(c->flags & shwBoxPlots) || r->cellCount < 1) return left;
    int16_t width = 0;
    for (int16_t l = 'A'; l <= 'C'; l++)
        if (CharWidth(l) > width) width = CharWidth(l);
    int32_t w = f->right - f->left, pos = 0, span = nomAxisCellSpan(&r->cellAxis, w, 0, &pos);
    if (f->left + pos + span / 2 - boxHalfWidth(span) > left + width) return left;
    pos = 0;
    span = nomAxisCellSpan(&r->cellAxis, w, r->cellCount - 1, &pos);
    int16_t right = int16_t(f->right - 2 - width);
    return f->left + pos + span / 2 + boxHalfWidth(span) < right ? right : left;
}

static void drawZones(ShwRecord *r, ShwChart *c, const Rect *f) {
    if (!c->limits) return;
    double cl = c->limits[0], lo = c->limits[1], hi = c->limits[2], sd = c->sigma;
    if (numIsMissing(cl) || numIsMissing(lo) || numIsMissing(hi) || !(sd > 0)) return;
    drawPenPat4();
    FontInfo fi;
    GetFontInfo(&fi);
    static const char letters[3] = {'C', 'B', 'A'};
    int16_t letterLeft = zoneLetterLeft(r, c, f);
    double top = c->valueAxis.orig + c->valueAxis.width, bottom = c->valueAxis.orig;
    for (int32_t side = 0; side < 2; side++) {
        double sign = side == 0 ? 1 : -1, limit = side == 0 ? hi : lo, prev = cl;
        if (side == 0 && cl > top) continue;
        if (side == 1 && cl < bottom) continue;
        for (int32_t k = 1; k <= 3; k++) {
            double v = cl + sign * k * sd;
            bool atLimit = side == 0 ? v >= limit : v <= limit;
            if (atLimit) v = limit;
            if (side == 0 ? v < bottom : v > top) {
                prev = v;
                if (atLimit) break;
                continue;
            }
            int16_t y = frameValueToV(f, v, &c->valueAxis), y0 = frameValueToV(f, prev, &c->valueAxis);
            if (!atLimit && y >= f->top && y <= f->bottom) MoveT(f->left, y), LineT(f->right, y);
            int16_t mid = int16_t((y + y0) / 2 + fi.ascent / 2);
            if (mid >= f->top + fi.ascent && mid <= f->bottom) {
                MoveT(letterLeft, mid);
                DrawChar(letters[k - 1]);
            }
            prev = v;
            if (atLimit) break;
        }
    }
    PenNormal();
}

void shwLimitsLayerDraw(const Rect *f, ShwRecord *r, ShwChart *c) {
    drawGroupBegin();
    if ((c->flags & shwZones) && c->constMask == 7) drawZones(r, c, f);
    if (c->flags & shwCentreLine) {
        clrSetFore(c->colours[1]);
        PenSize(c->selLine == 1 ? 2 : 1, c->selLine == 1 ? 2 : 1);
        drawSeries(r, c, 0, f, false);
        PenNormal();
    }
    if (c->flags & shwLimitLines) {
        clrSetFore(c->colours[2]);
        PenSize(c->selLine == 2 ? 2 : 1, c->selLine == 2 ? 2 : 1);
        drawSeries(r, c, 1, f, true);
        drawSeries(r, c, 2, f, true);
        PenNormal();
    }
    clrSetForeDefault();
    drawGroupEnd();
}

// ---- the legend --------------------------------------------------------------------------------

// A value that rounds to zero at the label's decimals (a mean of -1e-16
// left by rounding) reads as zero, not as "-0.0".
static void dropNegativeZero(unsigned char *num) {
    if (num[0] < 2 || num[1] != '-') return;
    for (int32_t i = 2; i <= num[0] && num[i] != 'e' && num[i] != 'E'; i++)
        if (num[i] >= '1' && num[i] <= '9') return;
    memmove(num + 1, num + 2, num[0] - 1);
    num[0]--;
}

void shwLegendLabel(const ShwChart *c, int32_t which, unsigned char *out) {
    GetIndString(out, 4009, int16_t(which == 0 ? c->nameIndex : which == 1 ? 16 : 17));
    double v = c->limits ? c->limits[which] : missing();
    if (numIsMissing(v)) return;
    Str255 num;
    int32_t dec = axisDecimals(&c->valueAxis) + 1;
    numFormatDouble(num, v, 12, dec > 99 ? 99 : dec);
    pstrTrim(num);
    dropNegativeZero(num);
    pstrAppend(out, PSTR("="));
    pstrAppend(out, num);
}

static double lastValue(const ShwChart *c, int32_t which) {
    if (c->limits && !numIsMissing(c->limits[which])) return c->limits[which];
    const double *s = c->series[which];
    if (!s || s[0] < 1) return missing();
    for (int32_t i = int32_t(s[0]); i >= 1; i--)
        if (!numIsMissing(s[i])) return s[i];
    return missing();
}

static void legendDraw(const Rect *f, intptr_t chart, intptr_t) {
    ShwChart *c = reinterpret_cast<ShwChart *>(chart);
    FontInfo fi;
    GetFontInfo(&fi);
    int16_t lh = int16_t(fi.ascent + fi.descent + fi.leading);
    for (int32_t k = 0; k < 3; k++) {
        if (k == 0 && !(c->flags & shwCentreLine)) continue;
        if (k > 0 && !(c->flags & shwLimitLines)) continue;
        double v = lastValue(c, k);
        if (numIsMissing(v)) continue;
        int16_t y = int16_t(frameValueToV(f, v, &c->valueAxis) + fi.ascent / 2);
        if (y < f->top - lh || y > f->bottom + lh) continue;
        if (y < f->top + fi.ascent) y = int16_t(f->top + fi.ascent);
        if (y > f->bottom) y = f->bottom;
        Str255 s;
        shwLegendLabel(c, k, s);
        MoveT(int16_t(f->left + 4), y);
        DrawString(s);
    }
}

// The height at which the legend draws a line's label, or missing.
static int32_t legendLabelV(const ShwChart *c, const Rect *f, int32_t which) {
    if (which == 0 ? !(c->flags & shwCentreLine) : !(c->flags & shwLimitLines)) return -32768;
    double v = lastValue(c, which);
    if (numIsMissing(v)) return -32768;
    return frameValueToV(f, v, &c->valueAxis);
}

// A selected line is drawn 2 pixels wide by the limits layer; the frame
// is redrawn in both cases so the old width is erased.
static void lineHighlight(ShwChart *c, int32_t line) {
    c->selLine = line;
    shwInvalNode(c->frame, 2);
}
static void lineUnhighlight(ShwChart *c) { shwInvalNode(c->frame, 2); }

static void legendColourMenu(ShwChart *c, Point at) {
    bool hadColours = GetMenuHandle(49) != nullptr;
    MenuHandle m = menuInsertById(80);
    MenuHandle colours = hadColours ? nullptr : menuInsertById(49);
    if (!m) return;
    Str255 text;
    GetIndString(text, 133, int16_t(c->selLine + 3));
    if (!text[0]) pstrCopy(PSTR("Color"), text);
    SetMenuItemText(m, 1, text);
    LocalToGlobal(&at);
    int32_t chosen = PopUpMenuSelect(m, at.v, at.h, 0);
    menuDeleteById(80);
    DisposeMenu(m);
    if (colours) {
        menuDeleteById(49);
        DisposeMenu(colours);
    }
    if ((chosen >> 16) != 49 || !(chosen & 0xFFFF)) return;
    int32_t colour = clrPaletteEntry((chosen & 0xFFFF) - 1);
    if (c->colours[c->selLine] == colour) return;
    c->colours[c->selLine] = colour;
    shwInvalNode(c->frame, 2);
}

int32_t shwLegendClick(ShwRecord *, ShwChart *c, const Rect *f, Point p, int16_t modifiers) {
    if (!PtInRect(p, f)) return 0;
    int16_t lh = int16_t(dspTextLineHeight(dspStyleText));
    int32_t best = 0, bestD = lh + 1;
    for (int32_t k = 0; k < 3; k++) {
        int32_t y = legendLabelV(c, f, k);
        if (y == -32768) continue;
        int32_t d = std::abs(p.v - y);
        if (d <= lh && d < bestD) bestD = d, best = k == 0 ? 1 : 2;
    }
    if (best != c->selLine) {
        if (c->selLine) lineUnhighlight(c);
        if (best) lineHighlight(c, best);
        c->selLine = best;
    }
    if (modifiers & optionKey) legendColourMenu(c, p);
    return 2;
}

static int32_t legendClick(Point p, const Rect *f, intptr_t chart, intptr_t record) {
    if (dspGetTool() != dspToolPointer) return 0;
    return shwLegendClick(reinterpret_cast<ShwRecord *>(record), reinterpret_cast<ShwChart *>(chart), f, p,
                          appEventModifiers());
}

static int16_t legendWidth(ShwChart *c) {
    int16_t w = 0;
    for (int32_t k = 0; k < 3; k++) {
        Str255 s;
        shwLegendLabel(c, k, s);
        int16_t sw = StringWidth(s);
        if (sw > w) w = sw;
    }
    int16_t lh = int16_t(dspTextLineHeight(dspStyleText));
    return int16_t(w + (lh < 18 ? lh : 18) + 4);
}

// ---- the option menu ------------------------------------------------------------------------

enum : uint8_t { stOff = 0, stOn = 1, stDisabled = 4 };

// The item states of the option menu, made afresh each time it opens; the
// count byte keeps the pop-up leaves enabled.
static unsigned char gMenuStates[16] = {14};

static int32_t menuPrepare(MenuHandle m, uintptr_t chart, uintptr_t, unsigned char *) {
    ShwChart *c = reinterpret_cast<ShwChart *>(chart);
    if (c->menuProc) return c->menuProc(m, c->popup, c);
    unsigned char *st = gMenuStates;
    bool box = c->flags & shwBoxPlots, needle = c->flags & shwNeedles;
    bool testsOff = !(c->testsAvail & 0xFF) || (c->testsActive & 0x8000);
    st[0] = 14;
    st[1] = uint8_t((box ? stOn : stOff) | (c->kind == 1 ? 0 : stDisabled));
    st[2] = uint8_t(needle && !box ? stOn : stOff);
    st[3] = stDisabled;
    st[4] = (c->flags & shwShowPoints) ? stOn : stOff;
    st[5] = uint8_t(((c->flags & shwConnect) ? stOn : stOff) | (box || needle ? stDisabled : 0));
    st[6] = st[7] = stOff;
    st[8] = stDisabled;
    st[9] = (c->flags & shwCentreLine) ? stOn : stOff;
    st[10] = (c->flags & shwLimitLines) ? stOn : stOff;
    st[11] = c->showLegend ? stOn : stOff;
    st[12] = stDisabled;
    st[13] = testsOff ? stDisabled : stOff;
    st[14] = uint8_t(((c->flags & shwZones) ? stOn : stOff) | (testsOff ? stDisabled : 0));
    Str255 text;
    GetIndString(text, 133, int16_t(c->selLine + 3));
    if (!text[0]) pstrCopy(PSTR("Color"), text);
    SetMenuItemText(m, 6, text);
    MenuHandle tests = GetMenuHandle(76);
    if (tests) {
        bool all = true;
        for (int16_t t = 0; t < 8; t++) {
            bool offered = (c->testsAvail >> t) & 1, on = (c->testsActive >> t) & 1;
            if (offered) EnableItem(tests, int16_t(t + 2));
            else DisableItem(tests, int16_t(t + 2));
            CheckItem(tests, int16_t(t + 2), on);
            SetItemStyle(tests, int16_t(t + 2), ((c->testsFired >> t) & 1) ? 4 : 0);
            if (offered && !on) all = false;
        }
        CheckItem(tests, 1, all);
    }
    menuApplyItemStates(m, st);
    return 1;
}

static void chooseTests(ShwRecord *r, ShwChart *c, int32_t item) {
    uint32_t offered = c->testsAvail & 0xFF, before = c->testsActive & 0x1FF;
    uint32_t now;
    if (item == 1) now = (before & offered) == offered ? 0 : offered;
    else {
        uint32_t bit = 1u << (item - 2);
        if (!(offered & bit)) return;
        now = before ^ bit;
    }
    c->testsActive = (c->testsActive & 0x8000) | now;
    uint32_t added = now & ~before;
    if (added & c->testsFired) {
        if (shwFirstMarked(r, c, added)) shwInvalNode(c->frame, 0);
    } else if (c->testsFired) {
        shwInvalNode(c->frame, 0);
    }
}

int32_t shwChartMenuItem(ShwRecord *r, ShwChart *c, int32_t menu, int32_t item) {
    if (menu == 49) {
        int32_t colour = clrPaletteEntry(item - 1);
        if (c->colours[c->selLine] != colour) c->colours[c->selLine] = colour;
        shwInvalNode(c->frame, 0);
        return 0;
    }
    if (menu == 50) {
        if (c->marker != item - 1) c->marker = item - 1;
        shwInvalNode(c->frame, 0);
        return 0;
    }
    if (menu == 76) {
        chooseTests(r, c, item);
        return 0;
    }
    switch (item) {
        case 1:
            if (c->kind != 1) return 0;
            if (!(c->flags & shwBoxPlots) && !shwFamWantQuartiles(r, c)) return 0;
            c->flags ^= shwBoxPlots;
            if (c->flags & shwBoxPlots) c->flags &= ~shwNeedles;
            shwChartRescale(r, c);
            break;
        case 2:
            c->flags ^= shwNeedles;
            if (c->flags & shwNeedles) c->flags &= ~shwBoxPlots;
            break;
        case 4: c->flags ^= shwShowPoints; break;
        case 5: c->flags ^= shwConnect; break;
        case 9: c->flags ^= shwCentreLine; break;
        case 10: c->flags ^= shwLimitLines; break;
        case 11: c->showLegend = uint8_t(!c->showLegend); return 1;
        case 14: c->flags ^= shwZones; break;
        default: return 0;
    }
    shwInvalNode(c->frame, 2);
    shwInvalNode(c->legend, 0);
    return 0;
}

static int32_t menuDone(uintptr_t chart, uintptr_t record, int16_t item, int16_t menuId, int16_t, int32_t) {
    ShwRecord *r = reinterpret_cast<ShwRecord *>(record);
    ShwChart *c = reinterpret_cast<ShwChart *>(chart);
    if (c->itemProc) {
        int32_t rc = c->itemProc(c->popup, c, c->frame, item - 1, menuId);
        if (rc == 1) shwInvalNode(c->frame, 2);
        if (rc >= 0) return 2;
    }
    if (shwChartMenuItem(r, c, menuId, item)) {
        docRelayout(r->report, nullptr);
        docInval(r->report);
    }
    return 2;
}

// ---- clicks ---------------------------------------------------------------------------------

int32_t shwChartHitCell(ShwRecord *r, ShwChart *c, const Rect *f, Point p) {
    int32_t best = -1, bestD = 1 << 30, place = plottedPlace(c);
    for (int32_t i = 0; i < r->cellCount; i++) {
        double v = cellValue(r, c, i, place);
        if (numIsMissing(v) || (cellWord(r, i) & rsHidden)) continue;
        Point q = shwCellPoint(r, c, f, v, i);
        int32_t dx = std::abs(q.h - p.h), dy = std::abs(q.v - p.v);
        if (dx > 9 || dy > 9) continue;
        if (dx + dy < bestD) bestD = dx + dy, best = i;
    }
    return best;
}

int32_t shwSelectCellRows(ShwRecord *r, int32_t cell, int16_t modifiers) {
    int32_t first = shwCellFirstRow(r, cell), end = shwCellEndRow(r, cell);
    const uint16_t *rs = smdGetRowStates(r->table);
    if (first < 0 || !rs || (rs[first] & rsHidden)) return -1;
    RowStateCollect *col = rowStateCollectNew(r->table, end - first > 0 ? end - first : 1);
    if (!col) return -1;
    for (int32_t row = first; row < end; row++) {
        uint16_t w = (modifiers & cmdKey) ? uint16_t(rs[row] ^ rsSelected) : uint16_t(rs[row] | rsSelected);
        if (!rowStateCollectAdd(col, row, w)) break;
    }
    rowStateCollectEnd(col);
    return first;
}

static int32_t lasso(ShwRecord *r, ShwChart *c, const Rect *f, Point start) {
    static Point pts[512];
    int32_t n = drawTrackPolygon(start, pts, 512);
    if (n < 3) return 2;
    RgnHandle rgn = drawPolygonRegion(pts, n);
    if (!rgn) return 2;
    if (!(appModifierCode() & 3)) rowStateDeselectAll(r->table, rsSelected);
    int32_t chunk = r->cellCount < 200 ? r->cellCount : 200;
    RowStateCollect *col = rowStateCollectNew(r->table, chunk > 0 ? chunk : 1);
    const uint16_t *rs = smdGetRowStates(r->table);
    int32_t place = plottedPlace(c);
    for (int32_t i = 0; col && rs && i < r->cellCount; i++) {
        double v = cellValue(r, c, i, place);
        if (numIsMissing(v) || (cellWord(r, i) & rsHidden)) continue;
        if (!PtInRgn(shwCellPoint(r, c, f, v, i), rgn)) continue;
        int32_t end = shwCellEndRow(r, i);
        for (int32_t row = shwCellFirstRow(r, i); row < end; row++)
            if (!rowStateCollectAdd(col, row, uint16_t(rs[row] | rsSelected))) break;
    }
    if (col) rowStateCollectEnd(col);
    DisposeRgn(rgn);
    return 2;
}

static int32_t chartClick(Point p, const Rect *f, intptr_t chart, intptr_t record) {
    ShwRecord *r = reinterpret_cast<ShwRecord *>(record);
    ShwChart *c = reinterpret_cast<ShwChart *>(chart);
    int32_t tool = dspGetTool();
    if (tool == dspToolCrossHair) {
        dspRulerText(f, nullptr, &c->valueAxis, p);
        return 2;
    }
    if (tool == dspToolLasso) return (c->flags & shwShowPoints) ? lasso(r, c, f, p) : 0;
    if (tool != dspToolPointer) return 0;
    int16_t mods = appEventModifiers();
    int32_t cell = -1;
    if (c->flags & shwShowPoints) {
        if (!(mods & (shiftKey | cmdKey))) rowStateDeselectAll(r->table, rsSelected);
        cell = shwChartHitCell(r, c, f, p);
    }
    if (cell < 0) {
        if ((mods & optionKey) && c->popup && !c->menuProc) {
            MenuHandle m = GetMenu(69);
            if (m) {
                InsertMenu(m, -1);
                int16_t subs[8];
                int32_t loaded = menuLoadSubmenus(m, subs, 0, 8);
                menuPrepare(m, uintptr_t(c), uintptr_t(r), gMenuStates);
                Point g = p;
                LocalToGlobal(&g);
                int32_t chosen = PopUpMenuSelect(m, g.v, g.h, 0);
                menuDropSubmenus(subs, loaded);
                DeleteMenu(69);
                DisposeMenu(m);
                if (chosen & 0xFFFF) menuDone(uintptr_t(c), uintptr_t(r), int16_t(chosen & 0xFFFF), int16_t(chosen >> 16), 0, 0);
            }
            return 2;
        }
        return 1;
    }
    int32_t row = shwSelectCellRows(r, cell, mods);
    if (row >= 0 && (mods & optionKey)) {
        Str255 s;
        dspRowLabelText(r->table, row, s);
        ZeroScrap();
        PutScrap(s[0], kitFourCC("TEXT"), s + 1);
    }
    return 2;
}

static void pointsDraw(const Rect *f, intptr_t chart, intptr_t record) {
    shwChartDraw(f, reinterpret_cast<ShwRecord *>(record), reinterpret_cast<ShwChart *>(chart));
}
static void limitsDraw(const Rect *f, intptr_t chart, intptr_t record) {
    shwLimitsLayerDraw(f, reinterpret_cast<ShwRecord *>(record), reinterpret_cast<ShwChart *>(chart));
}

// ---- the frame ---------------------------------------------------------------------------

void shwChartRetitle(ShwChart *c, int32_t titleItem) {
    Str255 t;
    if (titleItem == 0) pstrCopy(smdVarName(c->column), t);
    else {
        GetIndString(t, 4009, int16_t(titleItem));
        pstrReplaceParam(t, PSTR("%"), smdVarName(c->column));
    }
    pstrCopy(t, c->title);
    shwInvalNode(c->titleLeaf, 0);
}

static void legendAxisChanged(intptr_t chart, intptr_t, int32_t flags, const AxisRecord *) {
    ShwChart *c = reinterpret_cast<ShwChart *>(chart);
    // The report's nodes are gone by the time the axis lets go.
    if (flags == axisChangeGone) return;
    shwInvalNode(c->legend, 0);
}

DspNode *shwChartFrame(ShwRecord *r, ShwChart *c, int32_t titleItem, int16_t menu, int16_t help, Point size) {
    c->flags |= shwShowPoints | shwConnect | shwCentreLine;
    c->owner = r;
    DspNode *nom = dspNewNomAxisLeaf2(&r->cellAxis, Point{30, size.h}, 0x8000);
    DspNode *points = dspNewThing(intptr_t(c), intptr_t(r), pointsDraw, chartClick);
    DspNode *layer = (c->flags & shwLimitLines) ? dspNewThing(intptr_t(c), intptr_t(r), limitsDraw, nullptr) : nullptr;
    DspNode *frame = points ? dspNewGFrame(size, help, points, layer) : nullptr;
    if (!nom || !frame) return nullptr;
    c->frame = frame;
    c->cellAxisLeaf = nom;
    dspFrameLinkWidth(frame, nom);
    nomAxisAddDependent(&r->cellAxis, intptr_t(frame), intptr_t(nom), dspNomAxisChanged);
    shwChartRange(r, c);
    shwChartRetitle(c, titleItem);
    DspNode *yLeaf = dspNewAxisLeaf(&c->valueAxis, Point{size.v, 30}, 'v', 'r');
    if (!yLeaf) return nullptr;
    c->valueAxisLeaf = yLeaf;
    dspFrameLinkHeight(frame, yLeaf);
    dspAxisLeafAttach(yLeaf, frame, intptr_t(yLeaf), dspFrameAxisChanged, 1);
    DspNode *axisPart = r->labelCol ? dspNewVListAligned('C', nom, dspNewStrLeaf(smdVarName(r->labelCol))) : nom;
    DspNode *column = dspNewVListAligned('C', dspNewBorderRect(0, 0, 0, 0, 31, frame), axisPart);
    DspNode *inner = dspNewHList(yLeaf, column);
    if (c->showLegend || true) {
        DspNode *legThing = dspNewThing(intptr_t(c), intptr_t(r), legendDraw, legendClick);
        DspNode *leg = legThing ? dspNewGFrame(Point{size.v, legendWidth(c)}, 6460, legThing, nullptr) : nullptr;
        if (leg) {
            c->legend = leg;
            dspFrameLinkHeight(frame, leg);
            axisAddDependent(&c->valueAxis, intptr_t(c), 0, legendAxisChanged);
            dspAppendChild(inner, dspNewIfNode(&c->showLegend, leg));
        }
    }
    int16_t lh = int16_t(dspTextLineHeight(dspStyleText));
    DspNode *body = dspNewBorderRect(3, 3, 3, 3, 143, dspNewBorderRect(lh, lh, lh, lh, 0, inner));
    c->popup = dspSetHelpId(uint16_t(c->kind >= 65 && c->kind <= 67 ? 6434 : 6450),
                            dspNewPopupLeaf(menu, gMenuStates, uintptr_t(c), uintptr_t(r), menuDone, menuPrepare));
    c->titleLeaf = dspNewStrLeaf(c->title);
    DspNode *titleLine = dspNewIfNode(&r->showFlags[1], dspNewBorderRect(3, 3, 3, 3, 143, dspNewHList(c->popup, c->titleLeaf)));
    DspNode *page = dspNewVList(body, titleLine);
    DspNode *tree = dspNewIfNode(&r->showFlags[0], dspNewBorderRect(3, 3, 3, 3, 0, page));
    if (!tree) return nullptr;
    // Tests run only against K = 3 limits with a spread.
    uint32_t offer = c->testsAvail;
    if (offer & 0xFF) {
        bool three = fabs(r->kSigma - 3.0) <= 1.1102230246251565e-16;
        if (!three || !(c->sigma > 0)) offer = 0;
    }
    if (!(c->testsActive & 0x8000)) {
        c->testsAvail = offer;
        if (offer) {
            c->testsActive = offer & r->testsChosen & 0x1FF;
            shwRunTests(r, c, 0, r->cellCount);
        } else c->testsActive |= 0x8000;
    }
    return tree;
}

void shwChartSetMenuProcs(ShwChart *c, int32_t (*menuProc)(MenuHandle, DspNode *, ShwChart *),
                          int32_t (*itemProc)(DspNode *, ShwChart *, DspNode *, int32_t, int32_t)) {
    c->menuProc = menuProc;
    c->itemProc = itemProc;
}

void shwChartsFree(ShwChart *charts, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        ShwChart *c = &charts[i];
        if (!c->kind) continue;
        MEMFree(&c->marks);
        for (double *&s : c->series) MEMFree(&s);
        axisRemoveAllDependents(&c->valueAxis);
    }
}

// ---- tests -------------------------------------------------------------------------------

void shwRunTests(ShwRecord *r, ShwChart *c, int32_t from, int32_t to) {
    if (c->testsActive & 0x8000) return;
    int32_t cells = r->cellCount;
    if (c->markCount < cells + 2) {
        int32_t old = c->markCount;
        if (!MEMGrowArray(&c->marks, old, cells + 2 + 16, int32_t(sizeof(uint16_t)), PSTR("shwMarks"))) {
            MEMFree(&c->marks);
            c->markCount = 0;
            return;
        }
        for (int32_t i = old; i < cells + 18; i++) c->marks[i] = 0;
        c->markCount = cells + 18;
    }
    uint32_t mask = r->chartType == shwTypeCusum ? 0 : r->chartType == shwTypeAttr ? 15 : 255;
    c->marks[cells] = 0xFFFF;
    c->marks[cells + 1] = 0;
    if (mask == 0 || !c->stats || !*c->stats) return;
    double lines[7];
    shwZoneLines(seriesValue(c, 0, 0), seriesValue(c, 1, 0), seriesValue(c, 2, 0), c->sigma, lines);
    int32_t first[8];
    uint32_t fired = shwRunTestsOn(*c->stats, int32_t(r->cellStride), c->index, cells, mask, lines, from, to,
                                   c->marks, first);
    if (c->testsActive & 0xFF) {
        for (int32_t t = 0; t < 8; t++)
            if (((c->testsActive >> t) & 1) && first[t] >= 0) {
                c->marks[cells] = uint16_t(first[t]);
                c->marks[cells + 1] = uint16_t(1u << t);
                break;
            }
    }
    c->testsFired = fired;
}

int32_t shwFirstMarked(ShwRecord *r, ShwChart *c, uint32_t tests) {
    int32_t cells = r->cellCount;
    if (!c->marks || c->markCount < cells + 2) return 0;
    for (int32_t i = 0; i < cells; i++) {
        uint32_t hit = c->marks[i] & tests;
        if (hit) {
            c->marks[cells] = uint16_t(i);
            c->marks[cells + 1] = uint16_t(1u << (lowestTest(hit) - 1));
            return 1;
        }
    }
    c->marks[cells] = 0xFFFF;
    return 0;
}

void shwChartRecheck(ShwRecord *r, ShwChart *c, int32_t from, int32_t to) {
    bool changed = shwChartRangeOver(r, c, from, to);
    if (changed) axisNotify(&c->valueAxis, &c->valueAxis, axisChangeScale);
    shwRunTests(r, c, from, to);
    if (!c->frame) return;
    if (changed) {
        shwInvalNode(c->frame, 2);
        shwInvalNode(c->legend, 0);
        r->frameRedraws++;
        return;
    }
    Rect f = dspNodeRect(c->frame);
    int32_t w = f.right - f.left, a = 0, b = 0;
    nomAxisCellSpan(&r->cellAxis, w, from > 0 ? from - 1 : 0, &a);
    int32_t span = nomAxisCellSpan(&r->cellAxis, w, to < r->cellCount ? to : r->cellCount - 1, &b);
    Rect part = f;
    part.left = int16_t(f.left + a);
    part.right = int16_t(f.left + b + span);
    if (part.right > f.right) part.right = f.right;
    InvalRect(&part);
    r->pointRedraws++;
}

void shwChartRowStates(ShwRecord *r, ShwChart *c, const int32_t *rows, const uint16_t *words, int32_t count) {
    if (!c->frame || !c->kind) return;
    Rect f = dspNodeRect(c->frame);
    RgnHandle marks = NewRgn(), one = NewRgn();
    const uint16_t *cur = smdGetRowStates(r->table);
    int32_t place = plottedPlace(c);
    for (int32_t k = 0; k < count; k++) {
        int32_t row = rows[k];
        if (row < 0 || row >= r->rowsUsed) continue;
        int32_t cell = -1;
        for (int32_t i = 0; i < r->cellCount; i++)
            if (shwCellFirstRow(r, i) == row) {
                cell = i;
                break;
            } else if (shwCellFirstRow(r, i) > row) break;
        if (cell < 0) continue;
        double v = cellValue(r, c, cell, place);
        if (numIsMissing(v)) continue;
        uint16_t old = cur ? cur[row] : 0, now = words[k];
        if (((old ^ now) & ~rsExcluded) == 0) continue;
        if ((old ^ now) & (rsHidden | rsLabelled)) {
            shwInvalNode(c->frame, 0);
            r->frameRedraws++;
            continue;
        }
        if (!(c->flags & shwShowPoints)) continue;
        // The mark, a flagged point's red test mark and digit, and the lines
        // under them, drawn again as the whole chart draws them.
        Point p = shwCellPoint(r, c, &f, v, cell);
        Rect m = {int16_t(p.v - 8), int16_t(p.h - 8), int16_t(p.v + 9), int16_t(p.h + 9)};
        RectRgn(one, &m);
        UnionRgn(marks, one, marks);
        r->pointRedraws++;
    }
    // At the next update, once the table holds the new states.
    if (!EmptyRgn(marks)) {
        RectRgn(one, &f);
        SectRgn(marks, one, marks);
        InvalRgn(marks);
    }
    DisposeRgn(one);
    DisposeRgn(marks);
}

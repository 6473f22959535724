// The prediction profiler's controls: dragging a factor's current value
// across its column, the factor settings dialog (value, scale, number of
// trace intervals), the response range dialog and reading line on the
// response axis, the hint on the factor axis, and the pop-up menu
// (confidence curves, desirability, grid search, all factor settings).
// Drags show XOR feedback only; the traces are recomputed once, on release.
#include <cmath>
#include <cstring>

#include "display/draw.h"
#include "display/dspnode.h"
#include "display/marker.h"
#include "display/services.h"
#include "fit/personalities/profiler/profiler.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appstate.h"
#include "shell/prefs.h"

// Turns mouse positions in the profiler into new factor settings and response ranges, then has the
// traces recomputed from them. A press in a factor's column goes from profPlotClick to a drag or
// to the settings dialog, and both end in refresh; the factor axis and the menu lead to the same
// dialog. Settings live in the screen's profiler record and must be written there before
// profComputeTraces runs and the picture is invalidated. Marks shown during a press are drawn in
// XOR, so each must be drawn again with the same position and text before either changes.
double profRoundToStep(double value, double step) { return floor(value / step + 0.5) * step; }

// The step is a hundredth of the largest power of ten not above D, which gives an axis at least
// 100 steps and fewer than 1000. For D = 50, s climbs to 100, falls back to 10 and the step is
// 0.1; for D = 0.5 it is 0.001. A D that is zero, negative or not finite gets 0.01, so
// profRoundToStep does not divide by zero.
double profDragStep(double D) {
    if (!(D > 0) || !std::isfinite(D)) return 0.01;
    double s = 1;
    while (s < D) s *= 10;
    while (s > D) s /= 10;
    return s / 100;
}

double profDragValue(const ProfRecord *p, int32_t i, int32_t h, const Rect *f, const ProfGeometry *g) {
    // u counts pixels from the start of the trace area, inside the margin M of column i, so it is
    // negative for a pointer in the left margin.
    int32_t u = h - (f->left + i * g->W) - g->M;
    int32_t T = g->T > 0 ? g->T : 1;
    // Levels are spread evenly over T, and adding T / 2 before the integer division picks the
    // nearest one. With 3 levels, T = 100 and u = 30 this is (50 + 60) / 100 = level 1. The clamp
    // turns margin positions into the first or last level.
    if (profIsCategorical(p, i)) {
        int32_t levels = profLevels(p, i);
        return profClampInt((T / 2 + u * (levels - 1)) / T, 0, levels > 0 ? levels - 1 : 0);
    }
    // The result is a multiple of the step itself, not a whole number of steps from the axis
    // minimum, so the user gets round values even when the minimum is not round. This branch has
    // no clamp.
    double D = profAxisMax(p, i) - profAxisMin(p, i);
    return profRoundToStep(profAxisMin(p, i) + u * D / T, profDragStep(D));
}

static void trimmedBlank(double v, unsigned char *out) {
    numFormatDouble(out, v, 9, 99);
    pstrTrim(out);
    pstrAppend(out, PSTR(" "));
}

// The traces come first because the redraw of the invalidated picture, and the interaction plots
// if they are open, should show the new settings.
static void refresh(ProfRecord *p) {
    profComputeTraces(p);
    dspInvalNode(p->profPicture);
    if (p->screen->inter) fitInterPlotsRefresh(p->screen->inter);
}

// The XOR line over the frame's height at h and its label at (h + 2, v).
static void dragMark(const Rect *f, int32_t h, int32_t v, const unsigned char *label) {
    // A second call with identical arguments removes the mark while the pen and text modes are
    // XOR.
    MoveT((int16_t)h, f->top), LineT((int16_t)h, f->bottom);
    MoveT((int16_t)(h + 2), (int16_t)v), DrawString(label);
}

static void dragFactor(ProfRecord *p, int32_t i, Point pt, const Rect *f, const ProfGeometry *g) {
    int32_t left = f->left + i * g->W, right = left + g->W;
    // The first mark stands at the factor's current value, not under the pointer; the loop then
    // moves it to the pointer.
    int32_t h = profCurrentH(p, i, f, g), v = pt.v;
    Str255 label;
    trimmedBlank(profDragValue(p, i, h, f, g), label);
    drawPenPat4();
    PenMode(patXor);
    TextMode(srcXor);
    dragMark(f, h, v, label);
    Point mouse = pt;
    while (StillDown()) {
        GetMouse(&mouse);
        int32_t nh = profClampInt(mouse.h, left, right);
        // Only sideways movement changes the value, so a purely vertical move redraws nothing and
        // the label stays at its old height.
        if (nh == h) continue;
        // The old mark must be erased before label is overwritten, since XOR removes only exactly
        // the text that was drawn.
        dragMark(f, h, v, label);
        h = nh, v = mouse.v;
        trimmedBlank(profDragValue(p, i, h, f, g), label);
        dragMark(f, h, v, label);
    }
    dragMark(f, h, v, label);
    PenNormal();
    TextMode(srcOr);
    prefUseTextFont();
    // The value is taken from the last marked pixel, so it matches the label the user saw on
    // release. A categorical factor stores a level index in curLevel, a continuous one a number in
    // curValue.
    double value = profDragValue(p, i, h, f, g);
    if (profIsCategorical(p, i)) p->screen->profiler.curLevel[i] = (int16_t)value;
    else p->screen->profiler.curValue[i] = value;
    p->handleDirty = 1;
}

// Columns 0 to k - 1 belong to the factors and the next one to desirability, when it is shown.
// That column's handler recomputes and invalidates by itself, so its result is returned without
// going through refresh. Option opens the dialog for a continuous factor only; on a categorical
// one it drags as usual.
int32_t profPlotClick(Point pt, const Rect *f, intptr_t report, intptr_t) {
    FitScreen *s = screenOf((FitReport *)report);
    ProfRecord *p = profOf(s);
    if (!p || pt.h < f->left) return 0;
    ProfGeometry g = profGeometry(p, f);
    int32_t i = g.W > 0 ? (pt.h - f->left) / g.W : 0;
    if (profShowDesirability(p) && i >= p->k) return desirColumnClick(pt, f, (FitReport *)report);
    if (i >= p->k) return 0;
    if (!profIsCategorical(p, i) && (appEventModifiers() & optionKey)) profFactorSettingsDialog(s, i);
    else dragFactor(p, i, pt, f, &g);
    refresh(p);
    return 0;
}

void profShowHint(Point pt, const unsigned char *text) {
    TextMode(srcXor);
    MoveT(pt.h, pt.v), DrawString(text);
    // Waits for the release with nothing to track; the second DrawString then takes the XOR text
    // away again.
    while (StillDown()) {
    }
    MoveT(pt.h, pt.v), DrawString(text);
    TextMode(srcOr);
}

int32_t profFactorAxisClick(Point pt, const Rect *f, intptr_t report, intptr_t) {
    FitScreen *s = screenOf((FitReport *)report);
    ProfRecord *p = profOf(s);
    if (!p) return 0;
    // f is the axis's own rectangle, while the column width has to come from the plot frame so
    // that a click on the axis finds the same factor as one in the plot.
    Rect plot = dspNodeRect(p->profFrame);
    ProfGeometry g = profGeometry(p, &plot);
    int32_t i = g.W > 0 ? (pt.h - f->left) / g.W : -1;
    // The test against f->left is needed besides i < 0, because integer division turns a few
    // pixels left of the axis into column 0, not -1.
    if (pt.h < f->left || i < 0 || i >= p->k) return 0;
    if (appEventModifiers() & optionKey) {
        profFactorSettingsDialog(s, i);
        profComputeTraces(p);
        dspInvalNode(p->profPicture);
    } else {
        profShowHint(pt, PSTR("Option/Alt Click to change scale"));
    }
    return 1;
}

// The reading line: the value under the pointer in the row it is over.
static void readingLine(ProfRecord *p, Point pt, const Rect *f) {
    Rect plot = dspNodeRect(p->profFrame);
    ProfGeometry g = profGeometry(p, &plot);
    Str255 label;
    int32_t v = -1, h = pt.h;
    auto mark = [&](int32_t at, int32_t lh) {
        MoveT(plot.left, (int16_t)at), LineT(plot.right, (int16_t)at);
        MoveT((int16_t)(lh + 2), (int16_t)at), DrawString(label);
    };
    drawPenPat4();
    PenMode(patXor);
    TextMode(srcXor);
    Point mouse = pt;
    bool drawn = false;
    do {
        int32_t nv = profClampInt(mouse.v, f->top, f->bottom);
        if (nv != v) {
            // Erase with the old v, h and label before any of them is replaced; drawn skips this
            // on the first pass, when nothing is on the screen yet.
            if (drawn) mark(v, h);
            v = nv, h = mouse.h;
            int32_t H = g.H > 0 ? g.H : 1;
            int32_t row = profClampInt((v - f->top) / H, 0, g.rows - 1);
            // A response row spans one and a half times its range, starting from L at the bottom.
            // The overall desirability row, numbered r, takes its span from profRowScale instead.
            double R = 1.5 * (p->respMax[row] - p->respMin[row]), L;
            double Rs;
            profRowScale(p, row, &Rs, &L);
            if (row == p->r) R = Rs;
            // The height is measured up from the bottom of the row. With L = 10, R = 30, H = 100
            // and the pointer 25 pixels below the row's top, the label reads 10 + 30 * 75 / 100 =
            // 32.5.
            trimmedBlank(L + R * (H - (v - f->top - H * row)) / H, label);
            mark(v, h);
            drawn = true;
        }
        // Testing the button after drawing shows the reading at least once, even for a very short
        // click.
        if (!StillDown()) break;
        GetMouse(&mouse);
    } while (true);
    if (drawn) mark(v, h);
    PenNormal();
    TextMode(srcOr);
    prefUseTextFont();
}

int32_t profResponseAxisClick(Point pt, const Rect *f, intptr_t report, intptr_t) {
    FitScreen *s = screenOf((FitReport *)report);
    ProfRecord *p = profOf(s);
    if (!p) return 0;
    Rect plot = dspNodeRect(p->profFrame);
    ProfGeometry g = profGeometry(p, &plot);
    int32_t j = g.H > 0 ? (pt.v - f->top) / g.H : -1;
    if ((appEventModifiers() & optionKey) && pt.v >= f->top && j >= 0 && j < p->r) {
        ParamText(screenResponse(s, j)->name, PSTR(" Specify New Range?"), PSTR("Min"), PSTR("Max"));
        double lo = p->respMin[j], hi = p->respMax[j];
        if (!dlgAskTwoNumbers(&lo, &hi)) return 0;
        // An empty or reversed range would leave the row without a usable scale, so it is dropped
        // without a message and the old range stays.
        if (numIsMissing(lo) || numIsMissing(hi) || !(hi > lo)) return 0;
        // The range is kept both in the profiler record and in the screen's settings, and the two
        // must be changed together.
        p->respMin[j] = s->profiler.respMin[j] = lo;
        p->respMax[j] = s->profiler.respMax[j] = hi;
        profComputeTraces(p);
        dspInvalNode(p->profPicture);
    }
    readingLine(p, pt, f);
    return 0;
}

// ---- the settings dialog -----------------------------------------------------------------------

int32_t profAskFourNumbers(const unsigned char *title, double *values) {
    static DialogRecord storage;
    GrafPtr port;
    GetPort(&port);
    DialogPtr d = dlgGetNew(17333, &storage, 0);
    if (!d) return 0;
    SetWTitle(d, title);
    for (int16_t m = 0; m < 4; m++) dlgSetNumber(d, (int16_t)(3 + m), values[m], 8, 99);
    dlgSelectText(d, 3, nullptr);
    ShowWindow(d);
    int16_t item = 0;
    do {
        ModalDialog(dlgStandardFilter, &item);
    } while (item != 1 && item != 2);
    if (item == 1)
        for (int16_t m = 0; m < 4; m++) dlgGetNumber(d, (int16_t)(3 + m), &values[m]);
    CloseDialog(d);
    SetPort(port);
    return item == 1;
}

// v holds the current value, scale minimum, scale maximum and number of intervals, in that order.
// All checks run before anything is stored, so a refused entry changes nothing. Returns 0 when
// applied and 2 after an alert.
int32_t profApplySettings(ProfRecord *p, int32_t i, const double *v) {
    ScreenProfiler *pr = &p->screen->profiler;
    for (int32_t m = 0; m < 4; m++)
        if (numIsMissing(v[m])) {
            alertMessage(PSTR("Violate Min<=Value<=Max"));
            return 2;
        }
    if (!(v[1] <= v[0] && v[0] <= v[2])) {
        alertMessage(PSTR("Violate Min<=Value<=Max"));
        return 2;
    }
    if (!(v[3] >= 2 && v[3] <= 100)) {
        alertMessage(PSTR("Violates 2<=n levels<=100"));
        return 2;
    }
    pr->curValue[i] = v[0], pr->axisMin[i] = v[1], pr->axisMax[i] = v[2];
    // A trace has one more point than it has intervals: 20 intervals make 21 points. A fraction in
    // the entry is cut off.
    int32_t count = (int32_t)v[3] + 1, old = p->pointCount[i];
    if (count == old) return 0;
    // The old block and its pointers are kept until the new allocation succeeds, so the failure
    // branch can put them back together with the old count and the profiler goes on drawing its
    // previous traces.
    double *oldBlock = p->pred, *oldPred = p->tracePred, *oldHalf = p->traceHalf;
    int32_t oldTotal = p->traceTotal;
    p->pointCount[i] = count;
    p->pred = nullptr;
    if (profTraceAlloc(p)) {
        p->pointCount[i] = old;
        p->pred = oldBlock, p->tracePred = oldPred, p->traceHalf = oldHalf, p->traceTotal = oldTotal;
        alertMessage(PSTR("Trouble getting that number of levels"));
        return 2;
    }
    MEMFree(&oldBlock);
    return 0;
}

// Returns 0 when applied, 2 when the entry is refused or the factor has no such settings, and 3
// when the user cancels or the dialog cannot open. The menu's walk over all factors relies on 3
// being distinct.
int32_t profFactorSettingsDialog(FitScreen *s, int32_t i) {
    ProfRecord *p = profOf(s);
    if (!p || i < 0 || i >= p->k || profIsCategorical(p, i)) return 2;
    ScreenProfiler *pr = &s->profiler;
    ParamText(PSTR("Current Value"), PSTR("Scale Min"), PSTR("Scale Max"), PSTR("Number Intervals"));
    Str255 title;
    pstrCopy(PSTR("Current Settings for "), title);
    pstrAppend(title, s->report->run.columns[i].name);
    double v[4] = {pr->curValue[i], pr->axisMin[i], pr->axisMax[i], double(p->pointCount[i] - 1)};
    if (!profAskFourNumbers(title, v)) return 3;
    return profApplySettings(p, i, v);
}

// ---- the pop-up menu ---------------------------------------------------------------------------

int32_t profPopup(uintptr_t screen, uintptr_t, int16_t item, int16_t, int16_t, int32_t) {
    FitScreen *s = (FitScreen *)screen;
    ProfRecord *p = profOf(s);
    if (!p) return 0;
    switch (item) {
        case 1:
            p->profMenuState[1] ^= 1;
            // Off keeps the old half-widths; the drawing skips them.
            if (profShowConfidence(p)) profComputeTraces(p);
            dspInvalNode(p->profFrame);
            break;
        case 2:
            // Once the records exist the item only shows or hides them, so the user's handles
            // survive being switched off. The first use creates them, and desirCreate does its own
            // recompute and layout.
            if (p->desirRecords) {
                p->profMenuState[2] ^= 1;
                dspInvalNode(p->profPicture);
                docInval(&s->report->doc);
            } else if (desirCreate(s) == 1) {
                alertNoMemory();
            }
            break;
        case 3: desirGridSearch(s); break;
        case 4:
            // Only a cancel ends the walk. Categorical factors return 2 and are passed over, and
            // so is a factor whose entry was refused. The traces are computed once, after the last
            // dialog.
            for (int32_t i = 0; i < p->k; i++)
                if (profFactorSettingsDialog(s, i) == 3) break;
            profComputeTraces(p);
            dspInvalNode(p->profPicture);
            break;
        default: break;
    }
    return 0;
}

// Desirability: each response gets a piecewise-linear function through
// three handles, and the overall desirability of a set of predictions is
// the geometric mean of the responses' desirabilities. The profiler shows
// the functions as an extra column and the overall desirability as an
// extra row; two commands walk the grid of trace points, one moving the
// profiler to the most desirable point, one writing every point into a
// new data table.
#include <cmath>
#include <cstring>

#include "display/color.h"
#include "display/draw.h"
#include "display/dspnode.h"
#include "display/gframe.h"
#include "display/services.h"
#include "fit/personalities/profiler/profiler.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Scores predictions by desirability, lets the user shape each response's function, and walks the
// factor grid. A response's DesirRecord holds three x and desirability pairs plus the screen
// points where they were last drawn; drawing fills in those points, and clicks and drags depend on
// them. Grid walks set the screen's own current settings at every point, so they must be bracketed
// by saveSettings and restoreSettings. Outside the handles the function is flat, and because the
// tests are strict, two handles at the same x never lead to a division by zero.
double desirValue(const DesirRecord *d, double y) {
    const double *x = d->desirX, *D = d->desirD;
    if (y < x[0]) return D[0];
    if (y < x[1]) {
        double t = (y - x[0]) / (x[1] - x[0]);
        return (1 - t) * D[0] + t * D[1];
    }
    if (y < x[2]) {
        double t = (y - x[1]) / (x[2] - x[1]);
        return (1 - t) * D[1] + t * D[2];
    }
    return D[2];
}

// pred must have room for r + 1 values, since the result goes into pred[r] behind the r
// predictions. The mean is formed from logarithms: desirabilities 0.5 and 0.125 give exp((ln 0.5 +
// ln 0.125) / 2) = 0.25. A single response at zero makes the whole result zero, and returning
// there also keeps log away from 0.
void desirOverall(FitScreen *s, double *pred) {
    ProfRecord *p = profOf(s);
    if (!p || !p->desirRecords) return;
    int32_t r = p->r;
    double sum = 0;
    for (int32_t j = 0; j < r; j++) {
        // A missing prediction has no desirability.
        double d = numIsMissing(pred[j]) ? 0 : desirValue(&p->desirRecords[j], pred[j]);
        if (!(d > 0)) {
            pred[r] = 0;
            return;
        }
        sum += log(d);
    }
    pred[r] = exp(sum / r);
}

// Returns 1 only when the records cannot be allocated, which is what the menu tests before it
// reports a lack of memory.
int32_t desirCreate(FitScreen *s) {
    ProfRecord *p = profOf(s);
    if (!p) return 0;
    p->desirRecords = (DesirRecord *)MEMNewClear(p->r * (int32_t)sizeof(DesirRecord), PSTR("desireF"));
    if (!p->desirRecords) return 1;
    p->profMenuState[2] |= 1;
    for (int32_t j = 0; j < p->r; j++) {
        DesirRecord *d = &p->desirRecords[j];
        // The starting function rises over the response's range, so larger is better until the
        // user changes it. A range of 10 to 30 puts the handles at x = 10, 20 and 30 with
        // desirabilities 0, 0.5 and 1.
        d->desirX[0] = p->respMin[j];
        d->desirX[1] = (p->respMin[j] + p->respMax[j]) / 2;
        d->desirX[2] = p->respMax[j];
        d->desirD[0] = 0, d->desirD[1] = 0.5, d->desirD[2] = 1;
    }
    pstrCopyMax(profText(profTextDesirability), p->desirLabel, 63);
    if (p->profFrame) {
        Point size = dspFrameGetSize(p->profFrame);
        // The frame grows by one column and one row so the existing cells keep about their size:
        // with 3 factors a width of 300 becomes 400. This happens only on creation, not when the
        // menu item shows or hides the column.
        dspFrameSetSize(p->profFrame, (int16_t)(size.h * (p->k + 1) / p->k), (int16_t)(size.v * (p->r + 1) / p->r));
    }
    // The records must be filled in before this call, as the overall desirability is worked out
    // from them.
    profComputeTraces(p);
    FitReport *rep = s->report;
    if (rep->root) docRelayout(&rep->doc, rep->root);
    docInval(&rep->doc);
    return 0;
}

// ---- the column --------------------------------------------------------------------------------

struct DesirCell {
    int32_t top, bottom, left, right;  // the cell
    int32_t left2, width;              // the drawing area
    // The row's vertical scale: L is the value at the cell's bottom edge and R the span from there
    // to the top.
    double R, L;
};

static DesirCell cellOf(ProfRecord *p, int32_t j, const Rect *f, const ProfGeometry *g) {
    DesirCell c;
    c.top = f->top + j * g->H, c.bottom = c.top + g->H;
    c.left = f->left + p->k * g->W, c.right = f->right;
    // A sixth of a column is left free on each side of the drawing area, so handles at
    // desirability 0 and 1 stand clear of the cell's border. A column 120 wide leaves 20 pixels on
    // either side.
    c.left2 = c.left + g->W / 6;
    c.width = (c.right - g->W / 6) - c.left2;
    profRowScale(p, j, &c.R, &c.L);
    return c;
}

// Desirability runs to the right and the response value runs upward. With bottom = 200, H = 90, L
// = 10 and R = 30, x = 20 lands at v = 200 - 90 * 10 / 30 = 170. A handle beyond the row's scale
// is held at the cell's edge, so it stays visible and can be grabbed.
static Point handlePixel(const DesirCell &c, const ProfGeometry *g, double x, double d) {
    int32_t h = (int32_t)(c.left2 + c.width * d);
    double v = c.bottom - g->H * (x - c.L) / c.R;
    if (v > c.bottom) v = c.bottom;
    if (v < c.top) v = c.top;
    return Point{(int16_t)v, (int16_t)h};
}

static void dot(Point at) {
    // A line of no length drawn with a 4 by 4 pen leaves a small square; the pen must go back to 1
    // by 1 for the lines that follow.
    PenSize(4, 4);
    MoveT(at.h, at.v), LineT(at.h, at.v);
    PenSize(1, 1);
}

void desirDrawColumn(FitReport *rep, const Rect *f) {
    ProfRecord *p = profOf(screenOf(rep));
    if (!p || !p->desirRecords) return;
    ProfGeometry g = profGeometry(p, f);
    for (int32_t j = 0; j < p->r; j++) {
        DesirCell c = cellOf(p, j, f, &g);
        Rect cell = {(int16_t)c.top, (int16_t)c.left, (int16_t)c.bottom, (int16_t)c.right};
        drawRectSides(&cell, 15);
        DesirRecord *d = &p->desirRecords[j];
        Point at{};
        for (int32_t m = 0; m < 3; m++) {
            at = handlePixel(c, &g, d->desirX[m], d->desirD[m]);
            // The curve starts straight below the first handle and, after the loop, ends straight
            // above the last one. These upright pieces are the flat parts of the function beyond
            // its end handles.
            if (m == 0) MoveT(at.h, (int16_t)c.bottom);
            LineT(at.h, at.v);
            // The drawn position is remembered here for desirColumnClick, which uses it to find
            // the handle under the pointer and the neighbours that limit a drag.
            d->desirHandle[m] = at;
            dot(at);
            MoveT(at.h, at.v);
        }
        LineT(at.h, (int16_t)c.top);
    }
    int32_t bottom = f->top + (p->r + 1) * g.H;
    if (bottom > f->bottom || p->r + 1 == g.rows) bottom = f->bottom;
    MoveT((int16_t)(f->left + p->k * g.W), (int16_t)(bottom - 1)), LineT((int16_t)(f->right - 1), (int16_t)(bottom - 1));
}

static void trimmedNumber(double v, int32_t width, unsigned char *out) {
    numFormatDouble(out, v, width, 99);
    pstrTrim(out);
}

// The two segments joining handle m to its neighbours and its dot, in XOR.
static void drawHandle(const DesirCell &c, const DesirRecord *d, int32_t m, Point at) {
    // The end handles have no neighbour on one side, so the line goes straight to the cell's
    // bottom or top, as desirDrawColumn draws it. The handle's own position comes in as at,
    // because desirHandle[m] keeps its old value until the drag ends.
    Point below = m == 0 ? Point{(int16_t)c.bottom, at.h} : d->desirHandle[m - 1];
    Point above = m == 2 ? Point{(int16_t)c.top, at.h} : d->desirHandle[m + 1];
    MoveT(below.h, below.v), LineT(at.h, at.v), LineT(above.h, above.v);
    dot(at);
}

// Writes the dragged handle's response value and desirability in the cell where the desirability
// column meets the overall row. The cell is erased and rewritten instead of using XOR, so no old
// text needs to be remembered. The pen is left in XOR mode because the drag loop's next drawHandle
// depends on it.
static void cornerText(ProfRecord *p, const Rect *f, const ProfGeometry *g, double x, double d) {
    Rect corner = {(int16_t)(f->top + p->r * g->H + 1), (int16_t)(f->left + p->k * g->W + 1), (int16_t)(f->bottom - 1),
                   (int16_t)(f->right - 1)};
    PenMode(patCopy);
    TextMode(srcOr);
    EraseRect(&corner);
    Str255 t;
    trimmedNumber(x, 8, t);
    MoveT((int16_t)(corner.left + 3), (int16_t)(corner.top + 13)), DrawString(t);
    trimmedNumber(d, 5, t);
    MoveT((int16_t)(corner.left + 3), (int16_t)(corner.top + 26)), DrawString(t);
    PenMode(patXor);
}

// Returns 0 when the click misses the response rows or the handles, and 2 otherwise, including
// when the settings dialog is cancelled. A cancelled dialog leaves before the traces are
// recomputed.
int32_t desirColumnClick(Point pt, const Rect *f, FitReport *rep) {
    FitScreen *s = screenOf(rep);
    ProfRecord *p = profOf(s);
    if (!p || !p->desirRecords) return 0;
    ProfGeometry g = profGeometry(p, f);
    int32_t j = g.H > 0 ? (pt.v - f->top) / g.H : -1;
    if (pt.v < f->top || j < 0 || j >= p->r) return 0;
    DesirRecord *d = &p->desirRecords[j];
    if (appEventModifiers() & optionKey) {
        if (desirSettingsDialog(screenResponse(s, j)->name, d->desirX, d->desirD)) return 2;
    } else {
        int32_t m = 0;
        while (m < 3 && !(abs(d->desirHandle[m].v - pt.v) < 7 && abs(d->desirHandle[m].h - pt.h) < 7)) m++;
        if (m == 3) return 0;
        DesirCell c = cellOf(p, j, f, &g);
        // The distance from pointer to handle is kept throughout the drag, so a handle caught off
        // centre does not jump to the pointer.
        int32_t dh = d->desirHandle[m].h - pt.h, dv = d->desirHandle[m].v - pt.v;
        // A handle may move only between its neighbours, which keeps the three x values in
        // ascending order as desirValue needs. Larger v is lower on the screen and means a smaller
        // x.
        int32_t lowV = m == 0 ? c.bottom : d->desirHandle[m - 1].v;  // the larger v
        int32_t highV = m == 2 ? c.top : d->desirHandle[m + 1].v;
        Point at = d->desirHandle[m], mouse = pt;
        double R = 1.5 * (p->respMax[j] - p->respMin[j]);
        // The reverse of handlePixel: with bottom = 200, H = 90, L = 10 and R = 30, a point at v =
        // 170 gives 30 * 30 / 90 + 10 = 20. The divisors are guarded for cells too small to have
        // any height or width.
        auto valueOf = [&](Point q, double *x, double *dd) {
            *x = (c.bottom - q.v) * R / (g.H > 0 ? g.H : 1) + c.L;
            *dd = c.width > 0 ? double(q.h - c.left2) / c.width : 0;
        };
        PenNormal();
        PenMode(patXor);
        TextMode(srcXor);
        do {
            Point next = {(int16_t)profClampInt(mouse.v + dv, highV, lowV),
                          (int16_t)profClampInt(mouse.h + dh, c.left2, c.left2 + c.width)};
            if (next.h != at.h || next.v != at.v) {
                // The first call removes the handle at its old place and the second draws it at
                // the new one; at may be updated only after both.
                drawHandle(c, d, m, at);
                drawHandle(c, d, m, next);
                at = next;
                double x, dd;
                valueOf(at, &x, &dd);
                cornerText(p, f, &g, x, dd);
            }
            if (!StillDown()) break;
            GetMouse(&mouse);
        } while (true);
        PenNormal();
        TextMode(srcOr);
        prefUseTextFont();
        // The record changes only now, since drawHandle and the limits needed the old positions
        // while the button was down. The pair is computed from the final whole pixel, the same one
        // the corner text was computed from.
        d->desirHandle[m] = at;
        valueOf(at, &d->desirX[m], &d->desirD[m]);
    }
    profComputeTraces(p);
    dspInvalNode(p->profPicture);
    return 2;
}

// ---- the settings dialog -----------------------------------------------------------------------

const unsigned char *desirCheck(const double *x, const double *d) {
    for (int32_t m = 0; m < 3; m++)
        if (numIsMissing(x[m])) return profText(profTextOrder);
    if (!(x[0] <= x[1] && x[1] <= x[2])) return profText(profTextOrder);
    for (int32_t m = 0; m < 3; m++)
        if (numIsMissing(d[m]) || !(d[m] >= 0 && d[m] <= 1)) return profText(profTextDesirRange);
    return nullptr;
}

// Returns 0 when new values were accepted and 1 when the dialog was cancelled or could not open.
// The entries go into local arrays first, so the caller's x and d change only after desirCheck has
// passed them.
int32_t desirSettingsDialog(const unsigned char *name, double *x, double *d) {
    static DialogRecord storage;
    GrafPtr port;
    GetPort(&port);
    DialogPtr dlg = dlgGetNew(20695, &storage, 0);
    if (!dlg) return 1;
    dlgSetText(dlg, 9, name);
    for (int16_t m = 0; m < 3; m++) {
        dlgSetNumber(dlg, (int16_t)(3 + m), x[m], 8, 99);
        dlgSetNumber(dlg, (int16_t)(6 + m), d[m], 8, 99);
    }
    dlgSelectText(dlg, 3, nullptr);
    ShowWindow(dlg);
    int16_t item = 0;
    bool accepted = false;
    double nx[3], nd[3];
    // A refused entry leaves the dialog open for correction. The count covers every return from
    // ModalDialog, not just presses of OK, and running out of it has the same effect as a cancel.
    for (int32_t choices = 0; choices < 200; choices++) {
        ModalDialog(dlgStandardFilter, &item);
        if (item == 2) break;
        if (item != 1) continue;
        for (int16_t m = 0; m < 3; m++) {
            dlgGetNumber(dlg, (int16_t)(3 + m), &nx[m]);
            dlgGetNumber(dlg, (int16_t)(6 + m), &nd[m]);
        }
        const unsigned char *why = desirCheck(nx, nd);
        if (why) {
            alertMessage(why);
            continue;
        }
        accepted = true;
        break;
    }
    CloseDialog(dlg);
    SetPort(port);
    if (!accepted) return 1;
    for (int32_t m = 0; m < 3; m++) x[m] = nx[m], d[m] = nd[m];
    return 0;
}

// ---- the grid ----------------------------------------------------------------------------------

int64_t desirGridSize(const ProfRecord *p) {
    if (p->k <= 0) return 0;
    int64_t n = 1;
    for (int32_t i = 0; i < p->k; i++) {
        n *= p->pointCount[i] > 0 ? p->pointCount[i] : 1;
        if (n > desirGridMaxRows) return desirGridMaxRows + 1;
    }
    return n;
}

// Refuses a grid that is too large to walk; true when it may go ahead.
static bool gridAllowed(ProfRecord *p, int64_t n) {
    // The callers' arrays are sized for this limit: 32 digits, and 65 entries for 32 factors, 32
    // responses and the overall desirability. Raising it means enlarging those arrays as well.
    if (p->k > 32 || p->r > 32) {
        alertMessage(PSTR("Limit is 32"));
        return false;
    }
    if (n > desirGridMaxRows) {
        alertMessage(profText(profTextGridTooLarge));
        return false;
    }
    return true;
}

// Sets the factors at the grid digits and predicts every response and
// the overall desirability into out (r + 1).
static void gridPoint(ProfRecord *p, const int16_t *digits, double *out) {
    FitScreen *s = p->screen;
    ScreenProfiler *pr = &s->profiler;
    for (int32_t i = 0; i < p->k; i++) {
        // Taking at least 2 points keeps the divisor n - 1 from being zero.
        int32_t n = p->pointCount[i] > 2 ? p->pointCount[i] : 2;
        // Digit 0 is the axis minimum and digit n - 1 the maximum. On an axis from 0 to 100 with
        // 21 points, digit 3 gives 3 * 100 / 20 = 15. Both value and level are set for each
        // factor, so its type need not be tested here.
        pr->curValue[i] = pr->axisMin[i] + digits[i] * (pr->axisMax[i] - pr->axisMin[i]) / (n - 1);
        pr->curLevel[i] = digits[i];
    }
    FitRecord *fit = &s->fit;
    int32_t nx = fit->nx;
    // The design row for these settings is built once in fit->x and shared by all responses. A
    // negative result means there is no row, and every prediction at this point is then missing.
    bool coded = mdlDesignAtSettings(s->model, fit->x, pr->curValue, pr->curLevel) >= 0;
    for (int32_t j = 0; j < p->r; j++) {
        double v = 0;
        for (int32_t c = 0; c < nx && coded; c++) {
            // beta holds nx coefficients per response, one response after another. A missing
            // coefficient adds nothing to the sum, so it does not spoil the prediction.
            double b = s->beta[j * nx + c];
            if (!numIsMissing(b)) v += fit->x[c] * b;
        }
        out[j] = coded ? v : numMissingValue();
    }
    // Without desirability records the last entry stays missing, so out[r] has a defined value
    // either way.
    out[p->r] = numMissingValue();
    if (p->desirRecords) desirOverall(s, out);
}

// The factors' settings saved around a walk.
struct SavedSettings {
    double *values;
    int16_t *levels;
};
// Copies a value and a level for every column of the run. On failure both blocks are released
// here, so the caller has nothing to clean up.
static bool saveSettings(ProfRecord *p, SavedSettings *sv) {
    int32_t n = p->screen->report->run.columnCount;
    sv->values = MEMNewDoubles(n, PSTR("grid"));
    sv->levels = (int16_t *)MEMNewClear(2 * n + 2, PSTR("grid"));
    if (!sv->values || !sv->levels) return MEMFree(&sv->values), MEMFree(&sv->levels), false;
    memcpy(sv->values, p->screen->profiler.curValue, sizeof(double) * (size_t)n);
    memcpy(sv->levels, p->screen->profiler.curLevel, sizeof(int16_t) * (size_t)n);
    return true;
}
// Frees the copies in either case; put decides whether they are written back first.
static void restoreSettings(ProfRecord *p, SavedSettings *sv, bool put) {
    int32_t n = p->screen->report->run.columnCount;
    if (put) {
        memcpy(p->screen->profiler.curValue, sv->values, sizeof(double) * (size_t)n);
        memcpy(p->screen->profiler.curLevel, sv->levels, sizeof(int16_t) * (size_t)n);
    }
    MEMFree(&sv->values), MEMFree(&sv->levels);
}

static void progressText(int32_t done, int32_t total, unsigned char *out) {
    Str255 t;
    numFormatLongTrim(out, done, 9);
    pstrAppend(out, PSTR(" out of "));
    numFormatLongTrim(t, total, 9);
    pstrAppend(out, t);
}

// Leaves the profiler at the most desirable grid point. Returns 2 when there are no records or the
// grid is refused, and 1 when memory runs out.
int32_t desirGridSearch(FitScreen *s) {
    ProfRecord *p = profOf(s);
    if (!p || !p->desirRecords) {
        alertMessage(PSTR("Do Desirability First"));
        return 2;
    }
    if (p->k <= 0) return 0;
    int64_t N = desirGridSize(p);
    if (!gridAllowed(p, N)) return 2;
    int16_t digits[32] = {}, limits[32];
    for (int32_t i = 0; i < p->k; i++) limits[i] = (int16_t)p->pointCount[i];
    SavedSettings best;
    double *out = MEMNewDoubles(p->r + 1, PSTR("grid"));
    // The copy starts out as the current settings, so these come back if no point is ever taken as
    // better.
    if (!out || !saveSettings(p, &best)) return MEMFree(&out), 1;
    int32_t n = p->screen->report->run.columnCount;
    // The start lies far below any desirability, so even a point scoring 0 is taken. The strict
    // comparison that follows keeps the first of several equally good points.
    double bestD = -1.7976931348623155e308;
    ProgressRec *prog = nullptr;
    progressOpen(&prog, PSTR("Grid Search for Desirable"), (int32_t)N);
    for (int32_t done = 1;; done++) {
        gridPoint(p, digits, out);
        if (out[p->r] > bestD) {
            bestD = out[p->r];
            memcpy(best.values, s->profiler.curValue, sizeof(double) * (size_t)n);
            memcpy(best.levels, s->profiler.curLevel, sizeof(int16_t) * (size_t)n);
        }
        Str255 msg;
        progressText(done, (int32_t)N, msg);
        // Stopping the search early is not an undo: the best point found so far is still applied
        // below.
        if (prog && progressUpdate(prog, done, msg)) break;
        if (mdlOdometerNext(p->k, digits, limits) < 0) break;
    }
    progressClose(&prog);
    // The copy now holds the best point, so restoring it moves the profiler there. This has to
    // come before profComputeTraces, because the walk left the settings at the last point visited.
    restoreSettings(p, &best, true);
    MEMFree(&out);
    profComputeTraces(p);
    dspInvalNode(p->profPicture);
    return 0;
}

static SmdVar *addColumn(SmdTable *t, ConstStr255Param name, int32_t width, int32_t type, int32_t modelType) {
    SmdVar *v = smdVarNew(t, name, width, type, modelType, 0);
    // A column that could not be added does not belong to the table, so it is disposed of here;
    // after success the table's own disposal is relied on.
    if (v && smdAddVar(t, v, -1) < 0) {
        smdVarDispose(v);
        return nullptr;
    }
    return v;
}

// Writes one row per grid point and then puts the profiler's settings back. It works without
// desirability records, and the table then has no desirability column. Returns 3 if the user
// declines a large grid, 2 if the grid is refused and 1 if the table cannot be built.
int32_t desirGridOutput(FitScreen *s) {
    ProfRecord *p = profOf(s);
    if (!p || p->k <= 0) return 0;
    int64_t N = desirGridSize(p);
    if (!gridAllowed(p, N)) return 2;
    if (N > 5000) {
        Str255 t;
        numFormatLongTrim(t, (int32_t)N, 9);
        if (!alertGoAhead(PSTR("Warning: Grid will have many rows: "), t)) return 3;
    }
    int32_t rows = (int32_t)N, k = p->k, r = p->r;
    SmdTable *t = smdNew(k + r + 1, rows);
    if (!t) return 1;
    // Factors come first, then responses, then desirability at index k + r. That last entry stays
    // null when there are no records, and the row loop tests it before writing.
    SmdVar *cols[65] = {};
    const unsigned char *failed = nullptr;
    for (int32_t i = 0; i < k && !failed; i++) {
        StatVar *f = &s->report->run.columns[i];
        // A factor with a nonzero modelType gets a character column, because its cells are written
        // as level text; the others get a numeric one.
        cols[i] = f->modelType != 0 ? addColumn(t, f->name, smdVarEntryWidth(f->column), smdCharacter, f->modelType)
                                    : addColumn(t, f->name, 8, smdNumeric, 0);
        if (!cols[i]) failed = f->name;
    }
    for (int32_t j = 0; j < r && !failed; j++) {
        cols[k + j] = addColumn(t, screenResponse(s, j)->name, 8, smdNumeric, 0);
        if (!cols[k + j]) failed = screenResponse(s, j)->name;
    }
    if (!failed && p->desirRecords && !(cols[k + r] = addColumn(t, PSTR("Desirability"), 8, smdNumeric, 0)))
        failed = PSTR("Desirability");
    SavedSettings saved;
    // Saving comes last among the steps that can fail, so the failure branch has only the table to
    // dispose of and no saved settings to free.
    if (!failed && !saveSettings(p, &saved)) failed = PSTR("Grid Output");
    if (failed) {
        // Said, not silent: the user asked for a table and gets none.
        smdDispose(t);
        alertMessage2(profText(profTextGridColumn), failed);
        return 1;
    }
    smdAppendRows(t, rows);
    double out[65];
    int16_t digits[32] = {}, limits[32];
    for (int32_t i = 0; i < k; i++) limits[i] = (int16_t)p->pointCount[i];
    ProgressRec *prog = nullptr;
    progressOpen(&prog, PSTR("Grid Output"), rows);
    for (int32_t row = 0; row < rows; row++) {
        gridPoint(p, digits, out);
        for (int32_t i = 0; i < k; i++) {
            StatVar *f = &s->report->run.columns[i];
            if (f->modelType != 0) {
                Str255 text;
                statVarLevelText(f, digits[i], text);
                smdVarSetCellFromText(t, cols[i], text, row);
            } else {
                smdVarSetValue(t, cols[i], row, &s->profiler.curValue[i]);
            }
        }
        for (int32_t j = 0; j < r; j++) smdVarSetValue(t, cols[k + j], row, &out[j]);
        if (cols[k + r]) smdVarSetValue(t, cols[k + r], row, &out[r]);
        Str255 msg;
        progressText(row + 1, rows, msg);
        // A stop here ends the filling but not the command: the table is still shown with the rows
        // written so far.
        if (prog && progressUpdate(prog, row + 1, msg)) break;
        // The odometer steps digits through the same combinations that desirGridSize counted.
        if (mdlOdometerNext(k, digits, limits) < 0) break;
    }
    progressClose(&prog);
    GrafPtr port;
    GetPort(&port);
    svdShowTable(t);
    SetPort(port);
    // The original settings return unchanged, so the traces already on the screen still fit them
    // and nothing is recomputed.
    restoreSettings(p, &saved, true);
    return 0;
}

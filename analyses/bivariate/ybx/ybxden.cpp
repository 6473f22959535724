// The nonparametric bivariate density of a pair: rows binned linearly onto
// a 51 x 51 grid, convolved with a Gaussian product kernel by FFT, then
// normalised and turned into a grid of quantiles for the contours.
#include <cmath>
#include <cstring>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/ctlleaf.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/plotleaf.h"
#include "display/popleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/event.h"
#include "kit/os.h"
#include "numeric/sortties.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/textwin.h"
#include "table/rowstate.h"
#include "table/smdata.h"

// Estimates a pair's joint density and puts it on display. denEstimate does the work in one pass:
// it marks the usable rows, picks bandwidths, spreads the rows over grid nodes with denBinLinear,
// convolves the counts with the kernel through the FFT, and hands the result to denQuantiles and
// denContours. The stages share one result code, 0 for success, 1 for memory, 3 for Esc, -2 for
// unusable data, and a nonzero code skips the stages after it. fitCurveDen makes the first
// estimate with default bandwidths, and denApplyBandwidth repeats it with the slider's. Both write
// into the same FitCurveDen, whose old grids are dropped at the start of a run.
enum : int16_t { denMenuId = 26874 };
enum : int32_t { denGrid = 51 };

static const unsigned char *label(int32_t k) { return dspStrListItem(16, k); }

// u and v are distances measured in bandwidths. A constant factor in the result does not matter,
// because denQuantiles divides the grid by its own sum.
double denNormalKernel(double u, double v) { return std::exp(-(u * u + v * v) / 2) / 2.5066282746310002; }

void denBinLinear(double x, double y, double x0, double dx, int32_t nx, double y0, double dy, int32_t ny,
                  int32_t stride, double *c) {
    double u = (x - x0) / dx, v = (y - y0) / dy;
    // Clamp before truncating so a far value cannot overflow the index.
    u = u < 0 ? 0 : u > nx ? nx : u, v = v < 0 ? 0 : v > ny ? ny : v;
    int32_t i = int32_t(u), j = int32_t(v);
    // Keeps i + 1 and j + 1 on the grid. With 51 nodes the column's maximum has u = 50; i drops to
    // 49 and a becomes 1, so the whole weight still lands on the last node.
    if (i > nx - 2) i = nx - 2;
    if (j > ny - 2) j = ny - 2;
    double a = u - i, b = v - j;
    if (a > 1) a = 1;
    if (b > 1) b = 1;
    c[i * stride + j] += (1 - a) * (1 - b);
    c[i * stride + j + 1] += (1 - a) * b;
    c[(i + 1) * stride + j] += a * (1 - b);
    c[(i + 1) * stride + j + 1] += a * b;
}

// Scales the grid to unit volume and gives each node the share of the total that lies in nodes
// ranked below it. With steps of 1, values 4, 3, 2, 1 become 0.4, 0.3, 0.2, 0.1, with quantiles
// 0.6, 0.3, 0.1, 0. The returned threshold is the lowest density whose quantile is above 0.01,
// here 0.2. index keeps the descending order, which denModalClusters uses later.
double denQuantiles(double *grid, double *quantile, int32_t *index, int32_t n, double dx, double dy) {
    double sum = 0;
    for (int32_t k = 0; k < n; k++) {
        // Rounding in the FFT can leave tiny negative values where the density is practically
        // zero; they must not enter the sum.
        if (numIsMissing(grid[k]) || !(grid[k] > 0)) grid[k] = 0;
        sum += grid[k];
    }
    double s = sum * dx * dy;
    double total = 0;
    // total is the plain sum of the scaled nodes, which is 1 / (dx * dy) and not 1. That is why
    // rest is divided by it below.
    for (int32_t k = 0; k < n; k++) total += grid[k] = s > 0 ? grid[k] / s : 0;
    sortIndexDesc(grid, index, n);
    double rest = total, threshold = 0, prevQ = 0, prevD = -1;
    for (int32_t k = 0; k < n; k++) {
        int32_t at = index[k];
        rest -= grid[at];
        double q = total > 0 ? rest / total : 0;
        if (q < 1e-7) q = 0;
        // Nodes of equal density share the quantile of the first of them, so the sort's order
        // among ties does not show in the contours.
        if (k > 0 && grid[at] == prevD) q = prevQ;
        quantile[at] = q;
        prevQ = q, prevD = grid[at];
        if (q > 0.01) threshold = grid[at];
    }
    return threshold;
}

static void freeGrids(FitCurveDen *f) {
    MEMFree(&f->xy);
    // The zero count also makes denDrawContours return at once if a contour node is still in the
    // graph.
    f->capacity = f->count = 0;
    std::memset(f->levelStart, 0, sizeof f->levelStart);
    MEMFree(&f->index);
    MEMFree(&f->quantile);
    MEMFree(&f->density);
    MEMFree(&f->used);
}

static int32_t escaped(void) { return hostEscPressed() ? 3 : 0; }

// Called between two stages: text names the one that begins, timed the one that just ended. The
// elapsed time has to be logged before the clock is restarted.
static void stage(const char *text, Boolean trace, uint32_t *since, const char *timed) {
    if (trace && timed) logPrintf("%s time=%ld ticks", timed, long(TickCount() - *since));
    *since = TickCount();
    Str255 s = {0};
    pstrCopyC(text, s);
    if (text[0]) sbSetText(s);
}

static void drawContoursProc(const Rect *frame, intptr_t d1, intptr_t d2) {
    denDrawContours(frame, reinterpret_cast<FitCurveDen *>(d1), reinterpret_cast<PairII *>(d2));
}

static int32_t popupProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t, int16_t modifiers, int32_t) {
    return denPopupItem(reinterpret_cast<FitCurveDen *>(ref1), reinterpret_cast<PairII *>(ref2), item, modifiers);
}

static int32_t applyProc(uintptr_t data, int32_t) {
    FitCurveDen *f = reinterpret_cast<FitCurveDen *>(data);
    // Codes from the button do not pass through ybxFitMenu, so they are reported here.
    int32_t rc = denApplyBandwidth(f);
    if (rc == -2) alertMessage(label(42));
    else if (rc == 1) alertMessageIndex(1);
    else if (rc == 3) alertMessage(label(43));
    return 0;
}

static void sliderProc(intptr_t refcon, int32_t) { denSliderChanged(reinterpret_cast<FitCurveDen *>(refcon)); }

static void swatchProc(const Rect *r, int32_t, int32_t) { denDrawLegendSwatch(r); }

// The legend line and the outline, made by the first estimate.
static void buildReports(FitCurveDen *f) {
    PairII *p = f->pair;
    TextSize(9);
    // Room for the nine marks of denDrawLegendSwatch, which are set one digit, one point and 4
    // units apart, plus 3 spare. The widths must be measured at size 9, the size the swatch draws
    // with.
    int16_t w = int16_t((CharWidth('0') + CharWidth('.')) * 9 + 39);
    prefUseTextFont();
    f->head.legend = dspNewHList(
        dspNewPopupLeaf(7096, f->head.states, uintptr_t(p), uintptr_t(f), ybxFitPopupProc, dspPopupMarkProc),
        dspNewHList(dspNewButtonLeaf(Point{16, w}, 0, 0, swatchProc, nullptr), dspNewStrLeaf(f->head.title)));
    dspAppendChild(p->legend, f->head.legend);
    f->names[0] = p->head.x->name, f->names[1] = p->head.y->name;
    DspNode *vars = dspNewStvLeaf(2, f->names, PSTR("Variable"), 0);
    // The leaves are handed the fit's own arrays, and this function runs once per fit, so later
    // estimates show by changing the arrays in place.
    DspNode *used = dspNewNumvLeaf(2, f->bandwidth, 8, 99, label(23), 0);
    f->sliderValues = dspNewNumvLeaf(2, f->slider, 8, 99, label(24), 0);
    DspNode *controls = dspNewHList(
        f->sliderValues,
        dspNewHList(dspNewSliderLeaf(2, f->slider, f->sliderMin, f->sliderMax, intptr_t(f), sliderProc, sliderProc),
                    dspNewButLeaf(label(25), 1, uintptr_t(f), applyProc)));
    DspNode *line = dspNewHList(vars, dspNewHList(used, dspNewIfNode(&f->denStates[1], controls)));
    // Kept in f->list because denModalClusters appends its table of modes to it.
    f->list = dspNewVList(line, nullptr);
    f->head.outline = dspNewReveal(
        1, 2170, dspNewStrLeafTitle(label(19)),
        dspNewVList(f->list, dspNewPopupLeaf(denMenuId, f->denStates, uintptr_t(f), uintptr_t(p), popupProc,
                                             dspPopupMarkProc)));
    dspAppendChild(p->page, f->head.outline);
}

// A null bandwidths asks for the default rule and also resets the sliders and their limits.
// denApplyBandwidth passes f->slider itself, which works because the slider is written only in the
// default case.
int32_t denEstimate(FitCurveDen *f, const double *bandwidths) {
    PairII *p = f->pair;
    YbyXReport *r = f->report;
    Boolean trace = (appEventModifiers() & shiftKey) != 0;
    uint32_t since = TickCount();
    // From here until the new grids are complete the fit has none, and a run that fails leaves it
    // so. Code that uses f->density has to test it first.
    freeGrids(f);
    stage("scaling", 0, &since, nullptr);
    const uint16_t *states = ybxRowStates(r);
    if (!states) return ybxNoStates(r);
    const double *xv = r->values[p->head.x - r->columns], *yv = r->values[p->head.y - r->columns];
    // The rows the estimate is made from: modal clusters score these and no
    // others, whatever rows are excluded later.
    f->used = static_cast<uint8_t *>(MEMNewClearAlert(p->rowCount > 0 ? p->rowCount : 1, PSTR("denUsed")));
    if (!f->used) return 1;
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0;
    for (int32_t i = 0; i < p->rowCount; i++) {
        if ((states && (states[i] & rsExcluded)) || numIsMissing(xv[i]) || numIsMissing(yv[i])) continue;
        f->used[i] = 1;
        n++, sx += xv[i], sy += yv[i];
    }
    if (n < 2) return -2;
    // The spreads about the means, found first: values far from zero keep them.
    double mx = sx / n, my = sy / n;
    sx = sy = 0;
    for (int32_t i = 0; i < p->rowCount; i++) {
        if (!f->used[i]) continue;
        double dx = xv[i] - mx, dy = yv[i] - my;
        // sx and sy now add up deviations and would be zero in exact arithmetic. The variance
        // formula below subtracts what rounding has left in them.
        sx += dx, sy += dy, sxx += dx * dx, syy += dy * dy;
    }
    double vx = (sxx - sx * sx / n) / (n - 1), vy = (syy - sy * sy / n) / (n - 1);
    double sdX = vx > 0 ? std::sqrt(vx) : 0, sdY = vy > 0 ? std::sqrt(vy) : 0;
    stage("setup", 0, &since, nullptr);
    double minX = p->head.x->min, maxX = p->head.x->max, minY = p->head.y->min, maxY = p->head.y->max;
    // A column without spread has no grid step: refused like too few rows.
    if (!(maxX > minX) || !(maxY > minY) || !(sdX > 0) || !(sdY > 0)) return -2;
    f->nx = f->ny = denGrid;
    f->x0 = minX, f->y0 = minY;
    // 51 nodes make 50 steps: a column running from 0 to 100 gets a step of 2, and node 50 falls
    // on the maximum.
    f->dx = (maxX - minX) / (denGrid - 1), f->dy = (maxY - minY) / (denGrid - 1);
    double hx, hy;
    if (!bandwidths) {
        // This is n to the power -1/6. With 64 rows it is 0.5, so the default bandwidth is a
        // quarter of the standard deviation.
        double fac = std::exp(-std::log(n) / 6);
        hx = 0.5 * fac * sdX, hy = 0.5 * fac * sdY;
        f->slider[0] = hx, f->slider[1] = hy;
        // The limits are chosen so that the default lies between them. For a range of 100, a step
        // of 2 and a bandwidth of 5 the slider runs from 2 to min(25, 20) = 20.
        f->sliderMin[0] = std::fmin(f->dx, hx), f->sliderMin[1] = std::fmin(f->dy, hy);
        f->sliderMax[0] = std::fmax(std::fmin((maxX - minX) / 4, 4 * hx), hx);
        f->sliderMax[1] = std::fmax(std::fmin((maxY - minY) / 4, 4 * hy), hy);
    } else {
        hx = bandwidths[0], hy = bandwidths[1];
        if (!(hx > 0) || !(hy > 0) || numIsMissing(hx) || numIsMissing(hy)) return -2;
    }
    f->bandwidth[0] = hx, f->bandwidth[1] = hy;
    // The kernel reaches 4 bandwidths, at most across the whole grid; the
    // FFT arrays grow with it so a wide kernel is never cut short.
    int32_t nx = f->nx, ny = f->ny;
    double ux = 4 * hx / f->dx, uy = 4 * hy / f->dy;
    // The kernel's reach in whole grid steps: a bandwidth of 5 with a step of 2 gives 4 * 5 / 2 =
    // 10. The comparison is made in floating point, before the conversion, so a huge ratio cannot
    // overflow the integer.
    int32_t kx = ux >= nx - 1 ? nx - 1 : int32_t(ux), ky = uy >= ny - 1 ? ny - 1 : int32_t(uy);
    // The sizes are powers of two with room for the grid plus the kernel's reach: 51 + 10 + 1 = 62
    // becomes 64. The FFT's convolution is circular, and without the padding the mass at one edge
    // would wrap round to the opposite edge.
    int32_t Mx = 1, My = 1;
    while (Mx < nx + kx + 1) Mx *= 2;
    while (My < ny + ky + 1) My *= 2;
    f->kx = kx, f->ky = ky, f->mx = Mx, f->my = My;
    if (trace) logPrintf("bin-bandwidth=%ld fft-size=%ld", long(kx), long(Mx));
    int32_t mm = Mx * My, result = 0;
    double *kappa = MEMNewDoublesZero(mm, PSTR("kappa")), *c = MEMNewDoublesZero(mm, PSTR("c"));
    double *imag = nullptr;
    f->index = static_cast<int32_t *>(MEMNew(nx * ny * int32_t(sizeof(int32_t)), PSTR("index")));
    f->quantile = MEMNewDoubles(nx * ny, PSTR("quantile"));
    f->density = MEMNewDoubles(nx * ny, PSTR("density"));
    if (!kappa || !c || !f->index || !f->quantile || !f->density) result = 1;
    if (!result) {
        stage("Bin Counting", trace, &since, nullptr);
        Boolean grouped = p->group.table && p->group.rowLevel;
        for (int32_t i = 0; i < p->rowCount; i++) {
            if ((states && (states[i] & rsExcluded)) || numIsMissing(xv[i]) || numIsMissing(yv[i])) continue;
            if (grouped && p->group.rowLevel[i] != p->currentGroup) continue;
            // The counts go straight into the padded array, hence My as the stride and not ny.
            denBinLinear(xv[i], yv[i], f->x0, f->dx, nx, f->y0, f->dy, ny, My, c);
        }
        result = escaped();
    }
    if (!result) {
        stage("Kernals", trace, &since, "Binning time");
        double N = r->rowCount > 0 ? r->rowCount : 1;
        for (int32_t i = 0; i <= kx; i++)
            for (int32_t j = 0; j <= ky; j++) {
                double k = denNormalKernel(i * f->dx / hx, j * f->dy / hy) / N;
                // Negative offsets live at the far end of a circular array: with Mx = 64, offset 3
                // fills rows 3 and 61. The remainder maps offset 0 back onto itself, so the same
                // element is written more than once, and the value is assigned and not added.
                int32_t a[2] = {i, (Mx - i) % Mx}, b[2] = {j, (My - j) % My};
                for (int32_t s = 0; s < 2; s++)
                    for (int32_t t = 0; t < 2; t++) kappa[a[s] * My + b[t]] = k;
            }
        // One block serves as four arrays of mm elements: the imaginary parts of the kernel and of
        // the counts, then the real and imaginary parts of their product. It is freed as one.
        imag = MEMNewDoublesZero(4 * mm, PSTR("imag"));
        if (!imag) result = 1;
    }
    // The contiguous dimension is Y's: node (i, j) is element i * My + j.
    if (!result) {
        stage("FFT kernel", trace, &since, "Kernel Weights");
        denFft2(My, Mx, kappa, imag);
        result = escaped();
    }
    if (!result) {
        stage("FFT bin counts", trace, &since, "FFT kernel");
        denFft2(My, Mx, c, imag + mm);
        result = escaped();
    }
    double *pr = imag ? imag + 2 * mm : nullptr, *pi = imag ? imag + 3 * mm : nullptr;
    if (!result) {
        stage("cross", trace, &since, "FFT bin counts");
        const double *ki = imag, *ci = imag + mm;
        // Multiplying the two transforms element by element, as complex numbers, is the same as
        // convolving the counts with the kernel.
        for (int32_t k = 0; k < mm; k++) {
            pr[k] = c[k] * kappa[k] - ci[k] * ki[k];
            pi[k] = c[k] * ki[k] + ci[k] * kappa[k];
        }
        result = escaped();
    }
    if (!result) {
        stage("FFT inverse", trace, &since, "Cross");
        denFft2Inverse(My, Mx, pr, pi);
        result = escaped();
    }
    if (!result) {
        stage("quantiles", trace, &since, "FFT Inverse");
        // Copies the real part and drops the padding: from here on node (i, j) is element i * ny +
        // j.
        for (int32_t i = 0; i < nx; i++)
            for (int32_t j = 0; j < ny; j++) f->density[i * ny + j] = pr[i * My + j];
        f->threshold = denQuantiles(f->density, f->quantile, f->index, nx * ny, f->dx, f->dy);
        result = escaped();
    }
    if (!result) {
        // The contours follow the quantile grid, not the density, so a level is a share of the
        // rows' mass and not a height.
        result = denContours(nx, f->x0, f->dx, ny, f->y0, f->dy, f->quantile, &f->xy, &f->capacity, &f->count,
                             f->levelStart);
        stage("prepare reports", trace, &since, "Contour");
    }
    // The work arrays are released on success, failure and Esc alike, which is why the stages
    // above set result and do not return.
    MEMFree(&kappa), MEMFree(&c), MEMFree(&imag);
    if (result == 1) alertMessage(PSTR("Unable to allocate sufficient memory!"));
    if (result) {
        freeGrids(f);
        return result;
    }
    if (f->contour) dspRemoveChild(p->frame, f->contour), f->contour = nullptr;
    f->contour = dspNewThing(intptr_t(f), intptr_t(p), drawContoursProc, nullptr);
    if (f->contour) dspAppendChild(p->frame, f->contour);
    if (!f->head.outline) buildReports(f);
    f->denStates[2] = 1;
    // A surface that was built earlier belongs to the old density and is made again. If that
    // fails, its menu mark is cleared.
    if (f->xxm && denSurfaceBuild(f, 0)) f->denStates[3] = 0;
    docInval(&r->doc);
    sbSetText(PSTR(""));
    return 0;
}

int32_t fitCurveDen(YbyXReport *r, PairII *p, const unsigned char *suffix) {
    FitCurveDen *f = static_cast<FitCurveDen *>(MEMNewClear(int32_t(sizeof(FitCurveDen)), PSTR("fitCurveDen")));
    if (!f) return 1;
    // The fit is linked before the estimate so that, on failure, denFree can undo everything in
    // one call and leave the pair's list as it was.
    f->head.next = p->fits;
    p->fits = &f->head;
    f->head.kind = 7;
    std::memcpy(f->head.states, "\x09\x01\x04\x04\x06\x0a\x04\x04\x04\x02", 10);
    f->head.title[0] = 0;
    pstrAppendMax(f->head.title, label(18), 71, 71);
    pstrAppendMax(f->head.title, suffix, 64, 71);
    std::memcpy(f->denStates, "\x03\x00\x01\x00", 4);
    f->report = r, f->pair = p;
    int32_t rc = denEstimate(f, nullptr);
    if (rc) denFree(p, f);
    return rc;
}

int32_t denApplyBandwidth(FitCurveDen *f) { return denEstimate(f, f->slider); }

int32_t denSliderChanged(FitCurveDen *f) {
    // Moving a slider refreshes just the numbers next to it; the costly estimate waits for the
    // button.
    if (f->sliderValues) dspInvalNode(f->sliderValues);
    return 0;
}

// Touches no display nodes, so it also serves ybxBivariateFree, where the tree goes with the
// report.
void denFreeStorage(FitCurveDen *f) {
    freeGrids(f);
    MEMFree(&f->cluster);
    MEMFree(&f->modeX);
    MEMFree(&f->modeCounts);
    MEMFree(&f->xxm), MEMFree(&f->hh);
}

// Takes the fit off the list and its nodes out of the tree before freeing the storage they show.
// It does not ask for a redraw; ybxFitFree does that after the call.
void denFree(PairII *p, FitCurveDen *f) {
    for (FitCurve **at = &p->fits; *at; at = &(*at)->next)
        if (*at == &f->head) {
            *at = f->head.next;
            break;
        }
    if (f->contour) dspRemoveChild(p->frame, f->contour);
    if (f->head.legend) dspRemoveChild(p->legend, f->head.legend);
    if (f->head.outline) dspRemoveChild(p->page, f->head.outline);
    denFreeStorage(f);
    MEMFree(&f);
}

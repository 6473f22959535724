// The density's rotatable 3-D surface: the grid sampled at every node or
// every second one, drawn by the profilers' surface mesh in a frame of the
// density outline, turned by dragging in it.
#include <cstring>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/gframe.h"
#include "display/plotleaf.h"
#include "fit/personalities/services.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "numeric/matrix.h"

// Samples the density grid into mesh arrays, projects them through the current view and draws the
// mesh in a frame of its own. denSurfaceBuild fills the arrays and hangs the frame in the
// density's list; the frame's draw and click procs then reach denSurfaceDraw and denSurfaceClick
// with the same record. The recompute flag joins them: projecting, dragging or a changed rectangle
// sets it, and the next drawing works out the pixels again.
enum : int16_t { denSurfacePixels = 288, denSurfaceColour = 3 };

static const unsigned char *label(int32_t k) { return dspStrListItem(16, k); }

// xxm is one block in three parts of na * nb doubles: two of mesh coordinates, then the sampled
// heights.
static double *heights(FitCurveDen *f) { return f->xxm + 2 * f->na * f->nb; }

static void project(FitCurveDen *f) {
    int32_t n = f->na * f->nb;
    profMeshGrid(f->view, f->na, f->nb, f->xxm, f->xxm + n);
    profMeshAddHeights(f->view, f->na, f->nb, f->xxm, f->xxm + n, f->surfMax, f->surfMax, heights(f), nullptr);
    f->recompute = 1;
}

static void drawProc(const Rect *r, intptr_t d1, intptr_t) { denSurfaceDraw(r, reinterpret_cast<FitCurveDen *>(d1)); }

static int32_t clickProc(Point, const Rect *r, intptr_t d1, intptr_t) {
    return denSurfaceClick(r, reinterpret_cast<FitCurveDen *>(d1));
}

// Returns 0 when built or when there is no grid to show, 1 when an allocation or the display node
// fails. Old arrays go first, so a repeated call can change the sampling.
int32_t denSurfaceBuild(FitCurveDen *f, Boolean full) {
    if (!f->density || f->nx < 2 || f->ny < 2) return 0;
    int32_t s = full ? 1 : 2;
    int32_t na = full ? f->nx : f->nx / 2, nb = full ? f->ny : f->ny / 2;
    MEMFree(&f->xxm), MEMFree(&f->hh);
    f->xxm = MEMNewDoubles(3 * na * nb, PSTR("xxm"));
    f->hh = static_cast<int16_t *>(MEMNew(2 * na * nb * int32_t(sizeof(int16_t)), PSTR("hh")));
    if (!f->xxm || !f->hh) {
        denSurfaceFree(f);
        return 1;
    }
    f->na = na, f->nb = nb, f->step = s;
    double *h = heights(f);
    // The density holds ny values per row: with ny 51 and step 2, node (3, 4) reads index 6 * 51 +
    // 8 = 314.
    for (int32_t a = 0; a < na; a++)
        for (int32_t b = 0; b < nb; b++) h[a * nb + b] = f->density[(s * a) * f->ny + s * b];
    profMeshResetView(f->view);
    // project passes surfMax on to the mesh, so it must be found first.
    f->surfMax = vecMaxNonMissing(h, na * nb);
    project(f);
    // A rebuild keeps the nodes it has, since the draw proc reads the arrays afresh from the
    // record.
    if (!f->surfSwitch) {
        f->surfFrame = dspFrameSetBackground(
            1, dspNewGFrame(Point{denSurfacePixels, denSurfacePixels}, 0,
                            dspNewThing(intptr_t(f), 0, drawProc, clickProc), nullptr));
        f->surfSwitch = dspNewIfNode(&f->denStates[3], dspNewBorder(Rect{5, 5, 5, 5}, 31, f->surfFrame));
        if (!f->surfSwitch) {
            denSurfaceFree(f);
            return 1;
        }
        dspAppendChild(f->list, f->surfSwitch);
    }
    return 0;
}

void denSurfaceDraw(const Rect *r, FitCurveDen *f) {
    if (!f->xxm || !f->hh) return;
    int32_t n = f->na * f->nb;
    if (!profRectEqual(r, &f->surfLast)) f->surfLast = *r, f->recompute = 1;
    if (f->recompute) {
        profMeshToPixels(f->na, f->nb, r, f->xxm, f->xxm + n, f->hh, f->hh + n);
        f->recompute = 0;
    }
    profMeshDraw(r, f->na, f->nb, f->hh, f->hh + n, f->view, denSurfaceColour, f->pair->head.x->name,
                 f->pair->head.y->name, label(20));
}

int32_t denSurfaceClick(const Rect *r, FitCurveDen *f) {
    if (!f->xxm || !f->hh) return 2;
    int32_t n = f->na * f->nb;
    profMeshRotateDrag(f->na, f->nb, r, f->xxm, f->xxm + n, f->hh, f->hh + n, f->view, f->surfMax, f->surfMax,
                       heights(f));
    // The drag leaves a wire frame: the next drawing shades it again.
    f->recompute = 1;
    return 2;
}

void denSurfaceFree(FitCurveDen *f) {
    // The switch leaves the list while its pointer is still known; clearing it makes the next
    // build create new nodes.
    if (f->surfSwitch && f->list) dspRemoveChild(f->list, f->surfSwitch);
    f->surfSwitch = f->surfFrame = nullptr;
    MEMFree(&f->xxm), MEMFree(&f->hh);
    f->na = f->nb = f->step = 0;
    f->recompute = 0;
    std::memset(&f->surfLast, 0, sizeof f->surfLast);
}

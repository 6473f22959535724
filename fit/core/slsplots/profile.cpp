// Profile plots: a set of values over the levels of one factor, as one
// line per level of a second factor when there is one; the Standard Least
// Squares effect pop-up plots an effect's least-squares means so.
#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/quickdraw.h"
#include "kit/text.h"
#include "shell/docs.h"

// Builds the display tree for one profile plot and puts it at the head of an effect's detail node.
// The command checks the effect, hands its level sources and least-squares means to the builder,
// and wraps the finished graph in a reveal node. The builder keeps its x positions, axis and
// titles in a record on the effect's cleanup list. Label drawing reads that record again at each
// draw, so the record and the values it points to must outlive the tree.
enum : int16_t { plotLabels = 24049 };

struct FitProfile {
    // Must stay first: profileFree casts the list entry straight to the whole record.
    UtilCleanup link;
    FitAxisHolder x;
    double *xval;
    double *yval;
    unsigned char yTitle[256];
    PstrSource *traces;
    int32_t n, traceCount;
    // Either the caller's array or yval after a transpose, so it is not freed through this
    // pointer.
    const double *values;
    AxisRecord *yAxis;
};

struct ProfileLabel {
    FitProfile *plot;
    int32_t trace;
};

static void profileFree(UtilCleanup *rec) {
    FitProfile *p = (FitProfile *)rec;
    // The axis lives inside this record, so its dependents come off before the memory goes.
    axisRemoveAllDependents(&p->x.axis);
    MEMFree(&p->xval), MEMFree(&p->yval);
    MEMFreePtr(rec);
}

// The trace's level text, 2 points right of its line's last point.
static void labelDraw(const Rect *frame, intptr_t d1, intptr_t d2) {
    FitProfile *p = (FitProfile *)d1;
    int32_t t = (int32_t)d2, n = p->n;
    // Values run trace by trace: with n = 3, trace 1 holds items 3 to 5 and its last point is item
    // 5. If that one is missing the trace gets no label.
    double y = p->values[t * n + n - 1];
    if (numIsMissing(y)) return;
    Point at = frameValueToPoint(frame, p->xval[n - 1], y, &p->x.axis, p->yAxis);
    Str255 text;
    pstrSrcItem(p->traces, t, text);
    MoveT((int16_t)(at.h + 2), (int16_t)(at.v + 3));
    DrawString(text);
}

static int32_t labelClick(Point, const Rect *, intptr_t, intptr_t) { return 0; }

int32_t fitProfilePlot(AxisRecord *yAxis, const unsigned char *yTitle, PstrSource *traces, PstrSource *levels,
                       const double *values, UtilCleanup **cleanup, DspNode **graph, Boolean transpose) {
    *graph = nullptr;
    sbSetText(PSTR("Profile Plot"));
    // A lone factor arrives as traces and moves to the x axis, which leaves one unlabelled line.
    if (!levels) levels = traces, traces = nullptr;
    if (!levels) return 0;
    int32_t n = pstrSrcCount(levels), T = traces ? pstrSrcCount(traces) : 1;
    if (!traces) transpose = 0;
    if (n < 1 || T < 1) return 0;
    // From here on the cleanup list owns the record, so the early returns below leave its arrays
    // to profileFree.
    FitProfile *p = (FitProfile *)utilCleanupAdd((int32_t)sizeof(FitProfile), (int32_t)kitFourCC("VXPP"), cleanup,
                                                 profileFree);
    if (!p) return 1;
    p->xval = MEMNewDoubles(n, PSTR("xval"));
    if (!p->xval) return 1;
    if (transpose) {
        p->yval = MEMNewDoubles(n * T, PSTR("yval"));
        if (!p->yval) return 1;
        // Turns level-major input into trace-major: with n = 3 and T = 2, yval[1] (trace 0, level
        // 1) comes from values[2].
        for (int32_t t = 0; t < T; t++)
            for (int32_t i = 0; i < n; i++) p->yval[t * n + i] = values[i * T + t];
        values = p->yval;
    }
    // Puts each level at the middle of its unit cell: 0.5, 1.5, 2.5 on an axis from 0 to 3.
    for (int32_t i = 0; i < n; i++) p->xval[i] = i + 0.5;
    axisInit(&p->x.axis);
    p->x.axis.orig = 0, p->x.axis.width = n, p->x.axis.major = 1, p->x.axis.tick = 1, p->x.axis.nbin = n;
    p->x.saved.scaleType = 0, p->x.saved.orig = 0, p->x.saved.width = n;
    pstrCopy(yTitle, p->yTitle);
    pstrAppend(p->yTitle, dspStrListItem(plotLabels, 5));
    p->traces = traces, p->n = n, p->traceCount = traces ? T : 0, p->values = values, p->yAxis = yAxis;

    DspNode *frame = dspNewGFrame(Point{99, 198}, 3730, nullptr, nullptr);
    DspNode *nom = dspNewNomAxisLeaf(levels, nullptr, nullptr, Point{198, 20}, 'h', 'b');
    DspNode *yLeaf = dspNewAxisLeaf(yAxis, Point{99, 30}, 'v', 'r');
    if (!frame || !nom || !yLeaf) {
        dspDispose(frame), dspDispose(nom), dspDispose(yLeaf);
        return 1;
    }
    dspFrameLinkWidth(nom, frame);
    dspFrameLinkHeight(yLeaf, frame);
    dspAxisLeafAttach(yLeaf, frame, intptr_t(yLeaf), dspFrameAxisChanged, 1);
    for (int32_t t = 0; t < T; t++) {
        // Styles cycle with period 8: trace 0 gets 1029, trace 7 gets 5, and trace 8 repeats trace
        // 0.
        int32_t k = (t + 1) % 8;
        dspAppendChild(frame, dspNewLineLeaf(n, p->xval, values + t * n, &p->x.axis, yAxis, (uint32_t)(k * 1024 + 5)));
        if (traces) dspAppendChild(frame, dspNewThing((intptr_t)p, t, labelDraw, labelClick));
    }
    DspNode *column = dspNewVListAligned('C', dspNewBorderRect(0, 0, 0, 0, 31, frame), nom);
    dspAppendChild(column, dspNewStrLeaf(pstrSrcName(levels)));
    // The y title stands above the axis: turned, a response name with its
    // suffix runs longer than the frame is high.
    // The axis and the frame share their top edge.
    DspNode *body = dspNewVList(dspNewStrLeaf(p->yTitle), dspNewHList(yLeaf, column));
    *graph = dspNewPicSet(dspNewBorderRect(5, 5, 5, 5, 0, body));
    return *graph ? 0 : 1;
}

Boolean fitEffectProfileAllowed(const MdlEffect *e) {
    if (!e || (e->kind != 1 && e->kind != 3) || e->nestCount > 0 || e->columnCount > 2 || !e->lsMeans) return 0;
    for (int32_t c = 0; c < e->columnCount; c++)
        if (e->columns[c]->modelType == 0) return 0;
    return 1;
}

int32_t fitEffectProfileCmd(FitReport *r, MdlEffect *e) {
    if (!r || !fitEffectProfileAllowed(e)) return 0;
    FitRun *run = &r->run;
    // The responses are the last yCount columns, so this is the first of them: index 3 of 5
    // columns with two responses.
    StatVar *response = &run->columns[run->columnCount - run->yCount];
    PstrSource *first = (PstrSource *)&e->columns[0]->levelSource;
    PstrSource *second = e->columnCount > 1 ? (PstrSource *)&e->columns[1]->levelSource : nullptr;
    DspNode *graph = nullptr;
    if (fitProfilePlot(&response->axis, response->name, first, second, e->lsMeans, &e->cleanup, &graph, 0) == 1) {
        dspDispose(graph);
        alertNoMemory();
        return 0;
    }
    // A zero status with no graph means there was nothing to plot, so the report stays as it is.
    if (!graph) return 0;
    DspNode *reveal = dspNewReveal(1, 3730, dspNewStrLeaf(dspStrListItem(plotLabels, 6)), graph);
    dspPrependChild(e->detailNode, reveal);
    docRelayout(&r->doc, r->root);
    docInval(&r->doc);
    return 0;
}

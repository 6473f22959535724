// The ternary plot's entry and life: the report record, the rows read and
// scaled to parts of 1, their positions on the displayed triangle, the
// options menus, the row-state listener and close.
#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "graphs/services.h"
#include "graphs/ternary/tern.h"
#include "host/services.h"
#include "kit/menu.h"
#include "kit/resource.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"
#include "table/smdsubview.h"

namespace {
// Least sum of three components that ternReadRows divides by; a row of 0, 0, 0 falls below it and
// stays missing instead of dividing by zero.
constexpr double kZero = 1.110223024625157e-16;
// Bits of a menu item's state byte; stAsDefined is 10, the same bits as stKeepCheck and stEnabled
// together.
constexpr uint8_t stOn = 1, stEnabled = 2, stKeepCheck = 8, stAsDefined = 10;

// The cast holds only while the DocRecord is the first member of TernDocRec.
TernDocRec *docOf(DocRecord *d) { return reinterpret_cast<TernDocRec *>(d); }

void closeDoc(TernDocRec *d) {
    if (d->doc.window) docClose(&d->doc.window->header, 0);
    else docDispose(&d->doc);
}
}  // namespace

// Returns 1 when at least one row can be plotted, 0 when none can, and -1 when memory runs out. It
// frees the arrays of an earlier reading first, so it may be called again whenever the rows
// change.
int32_t ternReadRows(SmdTable *t, TernPlotRec *p) {
    int32_t n = smdGetRowCount(t);
    if (n <= 0) {
        p->rowCount = 0;  // the arrays no longer name any row
        return 0;
    }
    MEMFree(&p->xFract);
    MEMFree(&p->yFract);
    MEMFree(&p->parts);
    // Each array is asked for only if the one before it was obtained, so the test of parts below
    // covers all three. The 2 * n counts two bytes for each XyFract.
    p->xFract = (XyFract *)MEMNewAlert(2 * n, TAG("ternXFract"));
    p->yFract = p->xFract ? (XyFract *)MEMNewAlert(2 * n, TAG("ternYFract")) : nullptr;
    p->parts = p->yFract ? (TernABC *)MEMNewAlert(n * (int32_t)sizeof(TernABC), TAG("ternParts")) : nullptr;
    if (!p->parts) {
        MEMFree(&p->xFract);
        MEMFree(&p->yFract);
        return -1;
    }
    p->rowCount = n;
    const uint16_t *rs = smdGetRowStates(t);
    const double M = numMissingValue();
    int32_t plotted = 0;
    for (int32_t r = 0; r < n; r++) {
        // Every row keeps its own slot, missing until proved plottable, so an index into parts is
        // also the table's row number.
        TernABC *q = &p->parts[r];
        *q = TernABC{M, M, M, 0};
        // Only the excluded state leaves a row out here; a hidden row is still read.
        if (rs && (rs[r] & rsExcluded)) continue;
        double v[3];
        bool ok = true;
        for (int k = 0; k < 3; k++) {
            smdVarValue(t, p->comp[k].column, r, &v[k]);
            // Written as a negated comparison so that a NaN fails as well as a negative value.
            if (numIsMissing(v[k]) || !(v[k] >= 0)) ok = false;
        }
        // The row 5, 3, 2 has the sum 10 and becomes 0.5, 0.3, 0.2; a row with a bad value gets
        // the sum 0 and is skipped.
        double s = ok ? v[0] + v[1] + v[2] : 0;
        if (!ok || !(s >= kZero)) continue;
        *q = TernABC{v[0] / s, v[1] / s, v[2] / s, 0};
        plotted++;
    }
    return plotted > 0 ? 1 : 0;
}

// Turns the parts into x and y, then into fractions of the current scales. The origin and width of
// both scales must be set before this runs, and it must run again after the parts are read anew.
void ternPositions(TernPlotRec *p) {
    int32_t n = p->rowCount;
    if (n <= 0 || !p->parts) return;
    double *xs = (double *)MEMNewAlert(n * 8, TAG("tempTernPlotData"));
    double *ys = xs ? (double *)MEMNewAlert(n * 8, TAG("tempTernPlotData")) : nullptr;
    if (!ys) {
        MEMFree(&xs);
        return;
    }
    const double M = numMissingValue();
    for (int32_t r = 0; r < n; r++) {
        xs[r] = ys[r] = M;
        const TernABC &q = p->parts[r];
        // Testing a alone is enough, since ternReadRows sets the three parts of a row together or
        // leaves all three missing.
        if (!numIsMissing(q.a)) ternXY(q.a, q.b, q.c, &xs[r], &ys[r]);
    }
    xyFractFill(xs, n, p->xScale.scaleType, p->xScale.orig, p->xScale.width, p->xFract);
    xyFractFill(ys, n, p->yScale.scaleType, p->yScale.orig, p->yScale.width, p->yFract);
    MEMFree(&xs);
    MEMFree(&ys);
}

int32_t ternData(SmdTable *t, SmdVar **columns, TernPlotRec *p) {
    for (int k = 0; k < 3; k++) {
        p->comp[k].column = columns[k];
        p->comp[k].listener = smdVarAddListener(columns[k], intptr_t(columns[k]), smdVarInUseListener);
        // Listeners already added stay recorded in comp, where ternClose finds and removes them.
        if (!p->comp[k].listener) return 0;
    }
    // The view is reset before ternPositions, which measures the points against the scales.
    ternResetView(p);
    int32_t rc = ternReadRows(t, p);
    if (rc < 1) return rc;
    ternPositions(p);
    return 1;
}

// Accepts spacings above 0 up to and including 1 and returns 1. A missing value is refused
// silently, while one such as 1.5 also brings an alert; in both cases the old spacing stays.
int32_t ternSetSpacing(TernPlotRec *p, double v) {
    if (numIsMissing(v)) return 0;
    if (!(v > 0 && v <= 1)) {
        alertMessageIndex(39);
        return 0;
    }
    p->spacing = v;
    return 1;
}

// ---- menus --------------------------------------------------------------------------------

void ternOptionsStates(TernDocRec *d, uint8_t *s) {
    const TernPlotRec *p = &d->plot;
    int32_t n = 0;
    // Items 1 to 4 show flag bits 0 to 3 as check marks. Item states start at s[1], because s[0]
    // takes the count at the end: 8 without contours, 18 with them.
    for (int k = 0; k < 4; k++) s[++n] = uint8_t(((p->flags >> k) & 1) ? (stOn | stKeepCheck) : stKeepCheck);
    s[++n] = stAsDefined;
    s[++n] = stAsDefined;
    if (d->contours) {
        uint8_t c[16];
        contCurveStates(&d->contours->engine, c);
        // These ten states land at s[7] to s[16], so menu item 7 is the curve menu's item 2;
        // ternOptionsItem undoes the same shift of 5.
        for (int k = 2; k <= 11; k++) s[++n] = c[k];
    }
    s[++n] = stAsDefined;
    s[++n] = stEnabled;
    s[0] = uint8_t(n);
}

int32_t ternOptionsItem(TernDocRec *d, int16_t item, int16_t menu) {
    TernPlotRec *p = &d->plot;
    if (item <= 0) return 2;
    if (menu == 150) {
        static const double kSpacing[4] = {0.1, 0.2, 0.25, 0.5};
        if (item >= 1 && item <= 4) p->spacing = kSpacing[item - 1];
        else if (item == 5) {
            Str255 prompt, text;
            GetIndString(prompt, 130, 15);
            if (dlgAskText(0, prompt, PSTR(""), PSTR(""), PSTR(""), text)) {
                pstrTrim(text);
                // text[0] is the length byte. An empty answer becomes a missing value, which
                // ternSetSpacing turns down without an alert, leaving the spacing alone.
                double v = text[0] ? numFromText(text + 1, text[0]) : numMissingValue();
                ternSetSpacing(p, v);
            }
        }
        if (p->frame) dspInvalNode(p->frame);
        return 2;
    }
    if (menu == 49 && d->contours) return contCurveItem(&d->contours->engine, item, menu), 2;
    if (menu != 149 && menu != 156) return 2;
    if (item >= 1 && item <= 5) {
        p->flags ^= 1u << (item - 1);
        if (p->frame) dspInvalNode(p->frame);
        return 2;
    }
    // Starting at 1 makes any item past 5 lead to ternContours when the plot has no contours yet;
    // with contours, that happens only if contCurveItem returns 1.
    int32_t rc = 1;
    if (d->contours) rc = contCurveItem(&d->contours->engine, int16_t(item - 5), menu);
    if (rc == 1) ternContours(d->doc.table, d, nullptr);
    return 2;
}

namespace {
void menuHandler(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    // The item and menu change places here; both are int16_t, so the compiler would not notice a
    // wrong order.
    ternOptionsItem(docOf(report), item, menu);
}

int16_t optionsMenuId(const TernDocRec *d) { return d->contours ? 156 : 149; }

int32_t inPlotPopup(Point pt, const Rect *, intptr_t d1, intptr_t) {
    TernDocRec *d = reinterpret_cast<TernDocRec *>(d1);
    if (dspGetTool() != dspToolPointer || !(appEventModifiers() & optionKey)) return 1;
    uint8_t states[40];
    ternOptionsStates(d, states);
    int16_t id = optionsMenuId(d);
    MenuHandle sub = menuInsertById(150);
    int16_t chosenMenu = 0;
    int16_t item = menuPopUp(nullptr, id, states, pt, &chosenMenu);
    if (sub) menuDeleteById(150);
    // A choice that names no menu of its own is taken as coming from the main options menu.
    if (item > 0) ternOptionsItem(d, item, chosenMenu ? chosenMenu : id);
    return 2;
}
}  // namespace

int32_t ternPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    TernDocRec *d = docOf(report);
    // Loaded on first use and then shared by all ternary plots, as is the states array, which is
    // refilled at each call.
    static MenuHandle plain, withContours;
    if (!plain) plain = GetMenu(149);
    if (!withContours) withContours = GetMenu(156);
    static uint8_t states[40];
    ternOptionsStates(d, states);
    MenuHandle sub = menuInsertById(150);
    int32_t rc = docPlatformPopUp(report, pt, d->contours ? withContours : plain, nullptr, 6700, states, menuHandler,
                                  static_cast<DocCommandRecord *>(command));
    if (sub) menuDeleteById(150);
    return rc;
}

int32_t ternRowsChanged(intptr_t record, const int32_t *rows, const uint16_t *words, int32_t count) {
    TernDocRec *d = reinterpret_cast<TernDocRec *>(record);
    if (count < 0 || !d->doc.window) return 1;
    // Differing counts mean that parts and positions no longer match the table's rows, so nothing
    // is drawn until they have been read again.
    if (d->plot.rowCount != smdGetRowCount(d->doc.table)) return 1;
    WinObject *o = &d->doc.window->header;
    WindowPtr w = nullptr;
    GrafPtr previous = nullptr;
    RgnHandle clip = nullptr;
    Boolean black = dspBeginWindowDraw(o, &w, &previous, &clip);
    ternRedrawRows(d->doc.table, &d->plot, rows, words, count);
    dspEndWindowDraw(black, previous, clip);
    return 1;
}

// The points follow the table's rows: read again, then the window drawn
// anew. Rows inserted are announced before the table counts them, so the
// reading waits for the next idle turn.
static int32_t rereadRows(intptr_t record, intptr_t) {
    TernDocRec *d = reinterpret_cast<TernDocRec *>(record);
    // Removing the handler makes the idle reading happen once and lets a later insertion queue
    // another. A direct call from rowsMessage cancels a waiting one in the same way.
    if (d->rereadIdle) appRemoveIdleHandler(d->rereadIdle), d->rereadIdle = nullptr;
    TernPlotRec *p = &d->plot;
    ternReadRows(d->doc.table, p);
    ternPositions(p);
    docInval(&d->doc);
    return 0;
}

static int32_t rowsMessage(intptr_t record, intptr_t, int32_t code, void *) {
    TernDocRec *d = reinterpret_cast<TernDocRec *>(record);
    // With the 10 taken off, codes 7 and 12 wait for the idle turn, while 8, 9 and 13 read the
    // rows at once.
    switch (code + 10) {
        case 17:
        case 22:
            if (!d->rereadIdle) d->rereadIdle = appAddIdleHandler(record, 0, rereadRows);
            break;
        case 18:
        case 19:
        case 23: rereadRows(record, 0); break;
        default: break;
    }
    return 1;
}

// Also copes with a record whose setup stopped halfway, since the listeners, regions and contours
// are tested before release. The idle handler goes first, so that it cannot run on a record being
// taken apart.
void ternClose(DocRecord *doc) {
    TernDocRec *d = docOf(doc);
    TernPlotRec *p = &d->plot;
    sbSetText(PSTR("Tern CLOSE"));
    if (d->rereadIdle) appRemoveIdleHandler(d->rereadIdle), d->rereadIdle = nullptr;
    dspDispose(doc->root);
    doc->root = nullptr;
    if (d->contours) {
        contDataFree(&d->contours->data);
        contEngineFree(&d->contours->engine);
        MEMFree(&d->contours);
        p->engine = nullptr;
    }
    for (int k = 0; k < 3; k++)
        if (p->comp[k].listener) smdVarRemoveListener(p->comp[k].column, p->comp[k].listener), p->comp[k].listener = nullptr;
    MEMFree(&p->parts);
    MEMFree(&p->xFract);
    MEMFree(&p->yFract);
    if (p->triangle) DisposeRgn(p->triangle), p->triangle = nullptr;
    if (p->savedClip) DisposeRgn(p->savedClip), p->savedClip = nullptr;
    brushStopIfNode(&p->brush);
    if (d->rowListener) smdRemoveWindowListener(doc->table, d->rowListener), d->rowListener = nullptr;
    if (d->rowsListener) smdRemoveListeners(doc->table, d->rowsListener), d->rowsListener = nullptr;
    appNoop(nullptr);
}

// Returns 0 when the plot is shown, -1 when no row can be plotted, and 1 for refused roles or a
// failure. An options block asks for contours; without one the points are shown. out becomes 1 as
// soon as a record exists, even if the plot then fails.
int32_t ternStart(SmdTable *t, SmdRoles *roles, void *optionsBlock, int32_t *out) {
    tempGContParms *spec = reinterpret_cast<tempGContParms *>(optionsBlock);
    if (out) *out = 0;
    if (!roles || roles->xCount < 3) return 1;
    for (int k = 0; k < 3; k++)
        if (!roles->xList[k] || smdVarType(roles->xList[k]) != smdNumeric) {
            alertNoteText(PSTR("The three parts of a ternary plot must be numeric columns."), nullptr, nullptr, nullptr);
            return 1;
        }
    Str255 title;
    GetIndString(title, 134, spec ? 1 : 8);
    TernDocRec *d = docOf(docNew(title, (int32_t)sizeof(TernDocRec), ternClose, t, kitFourCC("vxtr")));
    if (!d) return 1;
    if (out) *out = 1;
    utilWatchCursor();
    TernPlotRec *p = &d->plot;
    p->table = t;
    p->doc = &d->doc;
    axisInit(&p->xScale);
    axisInit(&p->yScale);
    int32_t rc = ternData(t, roles->xList, p);
    if (rc > 0) {
        Rect content = *docContentRect(&d->doc);
        int32_t L2 = dspTextLineHeight(dspStyleTitles);
        // Four fifths of the content area, less two title lines in height: 500 high with lines of
        // 12 gives 476 * 4 / 5 = 380. Neither side goes below 120.
        int32_t h = ((content.bottom - content.top) - 2 * L2) * 4 / 5, w = (content.right - content.left) * 4 / 5;
        if (h < 120) h = 120;
        if (w < 120) w = 120;
        DspNode *plot = ternFrameNew(t, p, Point{int16_t(h), int16_t(w)});
        if (plot) {
            docSetRoot(&d->doc, plot);
            d->titleList = dspFirstChild(d->doc.root);
            d->extraList = dspNextSibling(plot);
            GetIndString(title, 134, spec ? 9 : 10);
            if (!smdIsByGroupView(t) && d->titleList) dspNewTitleItem(d->titleList, &content, 1, title);
            dspAppendChild(p->frame, dspNewThing(intptr_t(d), 0, nullptr, inPlotPopup));
        } else rc = 0;
    }
    if (rc > 0) {
        if (spec) {
            spec->zVar = roles->yCount > 0 ? roles->yList[0] : nullptr;
            rc = ternContours(t, d, spec);
        } else p->flags |= ternShowPoints;
    }
    if (rc < 1) {
        closeDoc(d);
        // Swaps the meanings: an error below 0 becomes 1, and 0, nothing to plot, becomes -1.
        return rc < 0 ? 1 : -1;
    }
    d->doc.clickHook = ternPopup;
    d->rowListener = smdAddWindowListener(t, intptr_t(d), ternRowsChanged);
    SmdListenerSpec rows = {};
    // Only entry 1 is filled; entry 0 stays zeroed, yet the count passed on must be 2 to reach
    // this one.
    rows.entry[1] = {intptr_t(d), 0, rowsMessage, 2};
    d->rowsListener = smdAddListeners(t, &rows, 2);
    sbSetText(PSTR("Tern Created"));
    d->doc.relayout = 1;
    docInvalFront();
    docShow(&d->doc, 1);
    docAdjustCursor();
    return 0;
}

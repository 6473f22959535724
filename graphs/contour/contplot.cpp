// The contour plot: its launch dialog, its report and the drawing of the
// contour curves or filled bands over the points.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/axis.h"
#include "display/axisleaf.h"
#include "display/color.h"
#include "display/dspnode.h"
#include "display/dsplist.h"
#include "display/dsptext.h"
#include "display/framexf.h"
#include "display/gframe.h"
#include "display/plotleaf.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "graphs/contour/conteng.h"
#include "graphs/services.h"
#include "display/dspoutline.h"
#include "foundation/dialogs.h"
#include "kit/sound.h"
#include "kit/quickdraw.h"
#include "kit/resource.h"
#include "kit/types.h"
#include "kit/menu.h"
#include "display/services.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "table/smdata.h"
#include "tables/dialogs.h"
#include "display/brush.h"
#include "display/marker.h"
#include "display/windraw.h"
#include "foundation/tbutil.h"
#include "kit/scrap.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdlisten.h"
#include "table/svdview.h"

namespace {
// The document record has to stay the first member: menuHandler, contPopup and contClose receive a
// DocRecord pointer and cast it to this type. The display nodes and handlers keep the record's
// address, or the address of a field in it, so it must not move while the plot exists.
struct ContPlotRec {
    DocRecord doc;
    ContDataStr data;
    GContStr engine;
    AxisRecord xAxis, yAxis;
    // The plot's own copy of the settings, which respecify edits in place and can put back.
    tempGContParms spec;
    Str255 title;  // the title leaf shows it in place
    uint8_t pointsShown;
    // The rows' markers: one fraction per table row, skipped where a row
    // has no point; made again on every draw, so they follow the axes.
    XyFract *xFract, *yFract;
    // The length of both fraction arrays, and 0 while they are not allocated. It can differ from
    // the table's row count until the next draw, so code that indexes the arrays checks against
    // this field.
    int32_t fractRows;
    BrushRec brush;
    // plotRect is in pixels and records where the points were last drawn or clicked. brushRect is
    // in fraction units, and brushHit makes it from plotRect.
    Rect plotRect, brushRect;
    HandlerRec *rowListener;
    HandlerRec *showIdle;
    // The plot owns this table from saveItem until idleShowTable hands it over, or until contClose
    // disposes of it.
    SmdTable *tableToShow;
    // Every drawing reads X, Y and Z again: while the plot exists they can
    // be neither deleted nor changed.
    SmdVar *inUseCol[3];
    // Each handler belongs to the column at the same index of inUseCol, and the two are needed
    // together to remove the listener.
    HandlerRec *inUse[3];
};

// Brings the in-use listeners into line with the data's present X, Y and Z. An unchanged column
// keeps its listener. For a changed one the old listener is removed through the remembered column,
// because p->data already names the new one.
void listenColumns(ContPlotRec *p) {
    SmdVar *cols[3] = {p->data.xVar, p->data.yVar, p->data.zVar};
    for (int k = 0; k < 3; k++) {
        if (p->inUseCol[k] == cols[k]) continue;
        if (p->inUse[k]) smdVarRemoveListener(p->inUseCol[k], p->inUse[k]);
        p->inUseCol[k] = cols[k];
        p->inUse[k] = cols[k] ? smdVarAddListener(cols[k], intptr_t(cols[k]), smdVarInUseListener) : nullptr;
    }
}

// For closing only: it leaves inUseCol as it was, so listenColumns would take the same columns as
// already listened to and add nothing.
void dropColumns(ContPlotRec *p) {
    for (int k = 0; k < 3; k++)
        if (p->inUse[k]) smdVarRemoveListener(p->inUseCol[k], p->inUse[k]), p->inUse[k] = nullptr;
}

// contStart can fail before the document has a window, and then there is just the record to
// dispose of.
void closeDoc(ContPlotRec *p) {
    if (p->doc.window) docClose(&p->doc.window->header, 0);
    else docDispose(&p->doc);
}

void drawCurves(const Rect *r, intptr_t d1, intptr_t) {
    const ContPlotRec *p = reinterpret_cast<const ContPlotRec *>(d1);
    contDrawCurves(&p->engine, p->engine.fill, r, &p->xAxis, &p->yAxis);
}

void drawMesh(const Rect *r, intptr_t d1, intptr_t) {
    const ContPlotRec *p = reinterpret_cast<const ContPlotRec *>(d1);
    contDrawMesh(&p->data, r, &p->xAxis, &p->yAxis);
}

void drawBoundary(const Rect *r, intptr_t d1, intptr_t) {
    const ContPlotRec *p = reinterpret_cast<const ContPlotRec *>(d1);
    drawGroupBegin();
    contDrawBoundary(&p->engine, r, &p->xAxis, &p->yAxis);
    drawGroupEnd();
}

// The fractions of a row's point; skipped unless the row is not excluded
// and has X, Y and Z.
static void pointFractOf(ContPlotRec *p, int32_t r, XyFract *xf, XyFract *yf) {
    SmdTable *t = p->doc.table;
    const ContDataStr &d = p->data;
    const uint16_t *rs = smdGetRowStates(t);
    double x, y, z;
    *xf = *yf = -32760;
    // Both fractions already hold the skip mark here, so each early return leaves the row without
    // a marker.
    if (rs && (rs[r] & rsExcluded)) return;
    smdVarValue(t, d.xVar, r, &x);
    smdVarValue(t, d.yVar, r, &y);
    smdVarValue(t, d.zVar, r, &z);
    if (numIsMissing(x) || numIsMissing(y) || numIsMissing(z)) return;
    *xf = xyFract(x, p->xAxis.scaleType, p->xAxis.orig, p->xAxis.width);
    *yf = xyFract(y, p->yAxis.scaleType, p->yAxis.orig, p->yAxis.width);
}

// Fractions of the rows that have a point: not excluded, X, Y and Z present.
void pointFracts(ContPlotRec *p) {
    SmdTable *t = p->doc.table;
    int32_t n = smdGetRowCount(t);
    // The arrays are made anew only when the row count changed. A fraction takes two bytes, hence
    // 2 * n.
    if (n != p->fractRows) {
        MEMFree(&p->xFract);
        MEMFree(&p->yFract);
        // Zeroing the count before allocating keeps it true if memory runs out, and makes the next
        // draw try again.
        p->fractRows = 0;
        if (n < 1) return;
        p->xFract = (XyFract *)MEMNewAlert(2 * n, TAG("contXFract"));
        p->yFract = p->xFract ? (XyFract *)MEMNewAlert(2 * n, TAG("contYFract")) : nullptr;
        // Either both arrays exist or neither does, so the other methods need to test xFract
        // alone.
        if (!p->yFract) {
            MEMFree(&p->xFract);
            return;
        }
        p->fractRows = n;
    }
    for (int32_t r = 0; r < n; r++) pointFractOf(p, r, &p->xFract[r], &p->yFract[r]);
}

// False when a row's point is no longer where the last drawing put it (rows
// moved or edited since): only a whole drawing shows such rows right.
static bool pointsAsDrawn(ContPlotRec *p) {
    // Each row is computed again with the present values, row states and axes and compared with
    // the stored fraction, without changing what is stored.
    if (!p->xFract || p->fractRows != smdGetRowCount(p->doc.table)) return false;
    for (int32_t r = 0; r < p->fractRows; r++) {
        XyFract x, y;
        pointFractOf(p, r, &x, &y);
        if (x != p->xFract[r] || y != p->yFract[r]) return false;
    }
    return true;
}

void drawPoints(const Rect *r, intptr_t d1, intptr_t) {
    ContPlotRec *p = reinterpret_cast<ContPlotRec *>(d1);
    // The fractions are refreshed before drawing, so edits, exclusions and new axis scales show
    // up, and later clicks test against what is on screen.
    pointFracts(p);
    if (!p->xFract) return;
    p->plotRect = *r;
    const uint16_t *rs = smdGetRowStates(p->doc.table);
    for (int32_t k = 0; k < p->fractRows; k++) {
        if (xyFractSkipped(p->xFract[k]) || xyFractSkipped(p->yFract[k])) continue;
        uint16_t st = rs ? rs[k] : 0;
        // A hidden row keeps its fractions, so rowsChanged can draw its marker again when the row
        // is no longer hidden.
        if (st & rsHidden) continue;
        Point q = fractToPoint(p->xFract[k], p->yFract[k], r);
        drawRowMarker(q, st);
        if (st & rsLabelled) dspDrawRowLabel(p->doc.table, q, k);
    }
    clrSetForeDefault();
}

// Tells whether a row's marker lies in the brush rectangle. The rectangle arrives in pixels and is
// turned into fractions once, on the call with first set. The later calls just compare integers,
// so first has to come before the other rows of a pass.
Boolean brushHit(int32_t row, const Rect *r, Boolean first, void *data) {
    ContPlotRec *p = static_cast<ContPlotRec *>(data);
    if (first) {
        Point tl{p->plotRect.top, p->plotRect.left}, br{p->plotRect.bottom, p->plotRect.right};
        Point a = pointToFract(Point{r->top, r->left}, tl, br), b = pointToFract(Point{r->bottom, r->right}, tl, br);
        // Fractions can run against pixels, so the smaller value is taken as top or left. If the
        // two corners give vertical fractions 900 and 200, top becomes 200 and bottom 900.
        p->brushRect = Rect{a.v < b.v ? a.v : b.v, a.h < b.h ? a.h : b.h, a.v < b.v ? b.v : a.v, a.h < b.h ? b.h : a.h};
    }
    if (row < 0 || row >= p->fractRows || !p->xFract) return false;
    int16_t x = p->xFract[row], y = p->yFract[row];
    if (xyFractSkipped(x) || xyFractSkipped(y)) return false;
    return x >= p->brushRect.left && x <= p->brushRect.right && y >= p->brushRect.top && y <= p->brushRect.bottom;
}

// Pointer, brush and lasso select rows by their markers.
int32_t clickPoints(Point pt, const Rect *r, intptr_t d1, intptr_t) {
    ContPlotRec *p = reinterpret_cast<ContPlotRec *>(d1);
    int32_t tool = dspGetTool();
    // A result of 0 means the click was not used here, and 2 means that it was.
    if (tool == dspToolCrossHair || !p->xFract) return 0;
    SmdTable *t = p->doc.table;
    p->plotRect = *r;
    if (tool == dspToolBrush) {
        // brushInit was given no node, since it ran before the frame existed, so the frame is
        // supplied here together with the current row count.
        brushSetNode(&p->brush, p->engine.plotFrame);
        brushSetRows(&p->brush, t, p->fractRows);
        brushTrack(&p->brush, pt);
        return 2;
    }
    // Another tool is in use now, so a brush left on this plot is ended first.
    brushStopIfNode(&p->brush);
    if (tool == dspToolLasso) {
        dspLassoRows(pt, r, t, p->fractRows, nullptr, p->xFract, p->yFract);
        return 2;
    }
    int16_t mods = appEventModifiers();
    RowPickBest best{0, 0, 32000};
    int32_t hit = dspNearestRow(pt, r, t, p->fractRows, nullptr, p->xFract, p->yFract, &best);
    // An option-click off every marker is the in-plot options menu's.
    if (hit < 0 && (mods & optionKey)) return 0;
    // A plain click starts a new selection, and off the markers it just clears the old one. With
    // shift or command held the selection stays and the clicked row is added or toggled.
    if (!(mods & (shiftKey | cmdKey))) rowStateDeselectAll(t, rsSelected);
    if (hit < 0) return 0;
    uint16_t *rs = smdGetRowStates(t);
    // The state word is read after the deselection above, so it is the row's present word. Command
    // toggles the selected bit, and otherwise the bit is set whatever it was.
    uint16_t st = rs ? rs[hit] : 0;
    rowStateSetOne(t, hit, uint16_t((mods & cmdKey) ? st ^ rsSelected : st | rsSelected));
    // An option-click on a marker also replaces the scrap with the row's label text. s[0] is the
    // length byte of the Pascal string, and the text starts at s + 1.
    if (mods & optionKey) {
        Str255 s;
        dspRowLabelText(t, hit, s);
        ZeroScrap();
        PutScrap(s[0], kitFourCC("TEXT"), s + 1);
    }
    return 2;
}

// Only the markers and labels of the rows whose state changed.
int32_t rowsChanged(intptr_t record, const int32_t *rows, const uint16_t *words, int32_t count) {
    ContPlotRec *p = reinterpret_cast<ContPlotRec *>(record);
    // Without a window, visible points or stored fractions there is nothing on screen to update in
    // place.
    if (count < 0 || !p->doc.window || !p->pointsShown || !p->xFract || !p->engine.plotFrame) return 1;
    // Painting over single markers relies on their old positions. If a row has moved since the
    // last drawing, the whole document is redrawn instead.
    if (!pointsAsDrawn(p)) {
        docInval(&p->doc);
        return 1;
    }
    WindowPtr w = nullptr;
    GrafPtr previous = nullptr;
    RgnHandle clip = nullptr;
    Boolean black = dspBeginWindowDraw(&p->doc.window->header, &w, &previous, &clip);
    Rect fr = dspNodeRect(p->engine.plotFrame);
    // Drawing is limited to the part of the frame within the current clip, so a marker or label
    // near the edge cannot paint over the axes. The earlier clip is put back before the window
    // drawing ends.
    RgnHandle saved = NewRgn(), box = NewRgn();
    GetClip(saved);
    RectRgn(box, &fr);
    SectRgn(box, saved, box);
    SetClip(box);
    const uint16_t *cur = smdGetRowStates(p->doc.table);
    for (int32_t k = 0; k < count; k++) {
        int32_t r = rows[k];
        if (r < 0 || r >= p->fractRows || xyFractSkipped(p->xFract[r]) || xyFractSkipped(p->yFract[r])) continue;
        // The table still holds the old words; the listener is given the new.
        uint16_t old = cur ? cur[r] : 0, now = words[k];
        if (old == now) continue;
        Point q = fractToPoint(p->xFract[r], p->yFract[r], &fr);
        // The old marker is handled first, by its old state word, and then the new one is drawn by
        // the new word. Each is left out if its word says hidden, so a row that becomes hidden
        // gets just the first call.
        if (!(old & rsHidden)) drawRowMarkerAlt(q, old);
        if (!(now & rsHidden)) drawRowMarker(q, now);
        // The exclusive or leaves the label bit set only where old and new differ, so an unchanged
        // label is not drawn a second time.
        if ((old ^ now) & rsLabelled) dspDrawRowLabelMode(p->doc.table, q, r, (now & rsLabelled) ? srcOr : 3);
    }
    clrSetForeDefault();
    SetClip(saved);
    DisposeRgn(saved);
    DisposeRgn(box);
    dspEndWindowDraw(black, previous, clip);
    return 1;
}

// Shows the table that saveItem left, then removes its own handler, so it runs once for each saved
// table. The drawing port is restored because showing a table may change it.
int32_t idleShowTable(intptr_t record, intptr_t) {
    ContPlotRec *p = reinterpret_cast<ContPlotRec *>(record);
    if (p->tableToShow) {
        GrafPtr port;
        GetPort(&port);
        // When the table cannot be shown nobody else has taken it, so it is disposed of here.
        if (!svdShowTable(p->tableToShow)) smdDispose(p->tableToShow);
        SetPort(port);
        p->tableToShow = nullptr;
    }
    if (p->showIdle) appRemoveIdleHandler(p->showIdle);
    p->showIdle = nullptr;
    return 0;
}

// Makes a table of the curves, the grid or the triangles for items 1, 2 and 3. It is not shown at
// once but left to idleShowTable, after the menu command has finished. Another item number, or a
// failed save, leaves nothing waiting.
void saveItem(ContPlotRec *p, int16_t item) {
    if (p->tableToShow) return;  // one waits to be shown already
    utilWatchCursor();
    SmdTable *t = nullptr;
    if (item == 1) t = contSaveCurves(&p->engine);
    else if (item == 2) t = contSaveGrid(&p->data);
    else if (item == 3) t = contSaveTriangles(&p->data);
    InitCursor();
    if (!t) return;
    p->tableToShow = t;
    p->showIdle = appAddIdleHandler(intptr_t(p), 0, idleShowTable);
}

constexpr uint8_t stOff = 0, stOn = 1, stEnabled = 2, stAsDefined = 10;

// Fills entries 0 to 13, so the caller's buffer needs at least 14 bytes; both callers give 16.
// Entry 1 follows pointsShown, and the curve engine reports its own states through
// contCurveStates.
void optionsStates(const ContPlotRec *p, uint8_t *s) {
    s[0] = 13;
    s[1] = p->pointsShown ? stOn : stOff;
    contCurveStates(&p->engine, s);
    s[12] = stAsDefined;
    s[13] = stEnabled;
}

// Declared ahead because respecify calls it and is itself defined first.
int32_t contCompute(ContPlotRec *p, int32_t respecify);

// Asks for new settings and computes the curves again. A cancelled dialog returns before
// contCompute frees the engine, so the curves stand and no second computation is needed.
void respecify(ContPlotRec *p) {
    tempGContParms saved = p->spec;
    int32_t rc = contCompute(p, 1);
    if (rc != 0) {
        // Nothing drawable came of it: the plot keeps what it had.
        if (rc > 0 && !p->engine.curves) {
            p->spec = saved;
            // The flag 0 computes from the restored settings without opening the dialog again.
            contCompute(p, 0);
        }
    }
    p->engine.fill = (p->spec.flags & contSpecFill) != 0;
    // The number of levels and their labels may have changed, so the legend is laid out again
    // before the frame is redrawn.
    contLegendRelayout(&p->engine);
    if (p->engine.plotFrame) dspInvalNode(p->engine.plotFrame);
}

// Common end of both pop-up menus. Menu 82 saves a table, and item 1 of menu 139 toggles the
// points here. The rest goes to contCurveItem, where a result of 1 for menu 139 means that the
// settings dialog is wanted.
void optionsItem(ContPlotRec *p, int16_t item, int16_t menu) {
    if (menu == 82) return saveItem(p, item);
    if (menu == 139 && item == 1) {
        p->pointsShown = uint8_t(!p->pointsShown);
        if (p->engine.plotFrame) dspInvalNode(p->engine.plotFrame);
        return;
    }
    if (contCurveItem(&p->engine, item, menu) == 1 && menu == 139) respecify(p);
}

void menuHandler(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    optionsItem(reinterpret_cast<ContPlotRec *>(report), item, menu);
}

int32_t contPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    // The menus are fetched on first use and then shared by every contour plot.
    static MenuHandle options, save;
    if (!options) options = GetMenu(139);
    if (!save) save = GetMenu(82);
    static uint8_t states[16];
    optionsStates(reinterpret_cast<ContPlotRec *>(report), states);
    return docPlatformPopUp(report, pt, options, save, 6600, states, menuHandler,
                            static_cast<DocCommandRecord *>(command));
}

// An option-click in the plot pops the options menu there.
int32_t inPlotPopup(Point pt, const Rect *, intptr_t d1, intptr_t) {
    ContPlotRec *p = reinterpret_cast<ContPlotRec *>(d1);
    // Returning 0 leaves the click unused. The brush tool is left out, so an option-click with it
    // does not open the menu.
    if (dspGetTool() == dspToolBrush || !(appEventModifiers() & optionKey)) return 0;
    uint8_t states[16];
    optionsStates(p, states);
    int16_t chosenMenu = 0;
    int16_t item = menuPopUp(nullptr, 139, states, pt, &chosenMenu);
    // When chosenMenu is still 0 the item is taken to be from the options menu itself.
    if (item > 0) optionsItem(p, item, chosenMenu ? chosenMenu : 139);
    return 2;
}

// Also runs for a plot that contStart gave up halfway, so handlers and tables are tested before
// they are released.
void contClose(DocRecord *doc) {
    ContPlotRec *p = reinterpret_cast<ContPlotRec *>(doc);
    dropColumns(p);
    contDataFree(&p->data);
    if (p->rowListener) smdRemoveWindowListener(doc->table, p->rowListener), p->rowListener = nullptr;
    brushStopIfNode(&p->brush);
    MEMFree(&p->xFract);
    MEMFree(&p->yFract);
    contEngineFree(&p->engine);
    // The idle handler holds the record's address, so it has to go before the record does. A table
    // still waiting to be shown has no other owner and is disposed of with the plot.
    if (p->showIdle) appRemoveIdleHandler(p->showIdle), p->showIdle = nullptr;
    if (p->tableToShow) smdDispose(p->tableToShow), p->tableToShow = nullptr;
}

// 0 done, 1 failed or cancelled, -1 too few usable points (said already).
int32_t contCompute(ContPlotRec *p, int32_t respecifyFlag) {
    // The dialog comes before anything is freed, so cancelling it leaves the present curves in
    // place.
    if (respecifyFlag && !contSpecDialog(p->doc.table, &p->spec)) return 1;
    ContDataStr *d = &p->data;
    // A copy taken before contCollectData runs, so the axis tests below see the flags as they were
    // on entry.
    uint32_t flags = d->flags;
    d->zVar = p->spec.zVar;
    listenColumns(p);
    contEngineFree(&p->engine);
    // The points are collected once and used again by later computations; a change of settings
    // needs only new levels and curves. Collecting starts with a missing zLow for automatic levels
    // and with the chosen low level otherwise.
    if (d->pointCount == 0) {
        d->zLow = p->spec.levelCount == 0 ? numMissingValue() : p->spec.lowLevel;
        int32_t n = contCollectData(d);
        // A negative count is a failure and gives 1. A count of 0 gives -1, so the caller can tell
        // too few points from an error.
        if (n < 1) return n < 0 ? 1 : -1;
    }
    if (flags & contFlagReadX) axisNiceScale(d->rowCount, d->xMin, d->xMax, &p->xAxis);
    if (flags & contFlagReadY) axisNiceScale(d->rowCount, d->yMin, d->yMax, &p->yAxis);
    if (p->spec.flags & contSpecTable) {
        if (!contLevelsFromTable(&p->engine, &p->spec)) return 1;
    } else {
        // A level count of 0 means automatic levels: the range is taken from the data before
        // contLevelsFromSpec reads it, which is why the points have to be collected first.
        if (p->spec.levelCount == 0) p->spec.lowLevel = d->zLow, p->spec.highLevel = d->zMax;
        if (!contLevelsFromSpec(&p->engine, &p->spec)) return 1;
    }
    p->engine.fill = (p->spec.flags & contSpecFill) != 0;
    return contEngine(&p->engine) ? 0 : 1;
}

const unsigned char *item134(int16_t index, StringPtr buf) {
    GetIndString(buf, 134, index);
    return buf;
}

bool numeric(SmdVar *v) { return v && smdVarType(v) == smdNumeric; }
}  // namespace

// Checks the columns, makes the document, computes the contours, then builds the display tree and
// shows it. Three X columns go to the ternary plot instead. Returns 0 on success, 1 on failure, or
// what contCompute returned. *out becomes 1 as soon as the record exists, even if a later step
// fails.
int32_t contStart(SmdTable *t, SmdRoles *roles, void *optionsBlock, int32_t *out) {
    if (out) *out = 0;
    if (roles && roles->xCount == 3) return ternStart(t, roles, optionsBlock, out);
    tempGContParms *spec = reinterpret_cast<tempGContParms *>(optionsBlock);
    if (!spec || !roles || roles->xCount < 2 || roles->yCount < 1) return 1;
    // The plot's X and Y are the first two columns in the X role, and its Z is the first column in
    // the Y role.
    spec->xVar = roles->xList[0], spec->yVar = roles->xList[1], spec->zVar = roles->yList[0];
    if (!numeric(spec->xVar) || !numeric(spec->yVar) || !numeric(spec->zVar)) {
        alertIndString(134, 4);
        return 1;
    }
    // For a grid, contGridTable builds a new table and points spec's columns at it. From here on t
    // is that table, so this has to come before the settings and columns are copied into the
    // record.
    if (spec->flags & contSpecGrid) {
        t = contGridTable(t, spec);
        if (!t) return 1;
    }
    Str255 titleText;
    ContPlotRec *p = reinterpret_cast<ContPlotRec *>(
        docNew(item134(1, titleText), (int32_t)sizeof(ContPlotRec), contClose, t, kitFourCC("vxct")));
    if (!p) return 1;
    if (out) *out = 1;
    p->engine.data = &p->data;
    p->spec = *spec;
    p->spec.chosen = 1;
    ContDataStr *d = &p->data;
    d->table = t;
    d->xVar = spec->xVar, d->yVar = spec->yVar;
    d->tolerance = 1e-10;
    d->jitterSeed = 1;
    d->flags |= contFlagReadX | contFlagReadY | contFlagDataChanged;
    brushInit(&p->brush, nullptr, t, smdGetRowCount(t), 16, 16, 0, brushHit, p);
    // The contours and axis scales are computed before the nodes are made, so nothing is built for
    // a plot without usable data.
    int32_t r = contCompute(p, 0);
    if (r != 0) {
        closeDoc(p);
        return r;
    }
    Point size{320, 320};
    GContStr *e = &p->engine;
    e->fill = (p->spec.flags & contSpecFill) != 0;
    e->contoursShown = e->legendShown = 1;
    // Each condition node keeps the address of a flag in the record. Flipping the flag and
    // invalidating the frame is therefore enough to show or hide a layer, as optionsItem does for
    // the points.
    DspNode *curves = dspNewIfNode(&e->contoursShown, dspNewThing((intptr_t)p, 0, drawCurves, nullptr));
    DspNode *frame = dspFrameSetBackground(1, dspNewGFrame(size, 6600, curves, nullptr));
    e->plotFrame = frame;
    if (frame) {
        dspAppendChild(frame, dspNewIfNode(&e->meshShown, dspNewThing((intptr_t)p, 0, drawMesh, nullptr)));
        dspAppendChild(frame, dspNewIfNode(&e->boundaryShown, dspNewThing((intptr_t)p, 0, drawBoundary, nullptr)));
        dspAppendChild(frame, dspNewIfNode(&p->pointsShown, dspNewThing((intptr_t)p, 0, drawPoints, clickPoints)));
        // This node draws nothing. It takes the option-clicks that clickPoints leaves unused.
        dspAppendChild(frame, dspNewThing((intptr_t)p, 0, nullptr, inPlotPopup));
    }
    DspNode *yAxis = dspNewAxisLeaf(&p->yAxis, Point{size.v, 40}, 'v', 'l');
    DspNode *xAxis = dspNewAxisLeaf(&p->xAxis, Point{size.h, 30}, 'h', 't');
    if (!frame || !yAxis || !xAxis) {
        closeDoc(p);
        return 1;
    }
    // The links tie the y axis to the frame's height and the frame to the x axis's width, so the
    // axes keep matching the plot area.
    dspFrameLinkHeight(yAxis, frame);
    dspFrameLinkWidth(frame, xAxis);
    DspNode *plot = dspNewHList(yAxis, dspNewVList(frame, xAxis));
    // The top Y label stands half a line above the frame: the title keeps clear of it.
    DspNode *title = dspNewBorderRect(0, 0, 0, int16_t(dspTextLineHeight(dspStyleText) / 2), 0,
                                      dspNewStrLeafTitle(item134(9, p->title)));
    // 320 for the frame plus 40 for the y axis gives the legend 360, the full width of the plot
    // above it.
    DspNode *legend = dspNewIfNode(&e->legendShown, contLegendNew(e, (int16_t)(size.h + 40)));
    // The plot and its legend journal as one picture.
    DspNode *root = dspNewBorderRect(5, 5, 5, 5, 0, dspNewVList(title, dspNewPicSet(dspNewVList(plot, legend))));
    if (!root) {
        closeDoc(p);
        return 1;
    }
    docSetRoot(&p->doc, root);
    p->doc.clickHook = contPopup;
    // Added when the tree is complete. Until docShow has made a window, rowsChanged returns at
    // once.
    p->rowListener = smdAddWindowListener(t, intptr_t(p), rowsChanged);
    docInval(&p->doc);
    docShow(&p->doc, 1);
    docAdjustCursor();
    return 0;
}

// Lets the user choose columns, levels, fill and an optional grid, and returns nonzero when a plot
// is to be made. The option block is passed out as soon as it is allocated, so the caller has it
// even after a cancel. The roles are filled in only on acceptance.
int32_t contLaunchDialog(SmdTable *t, SmdRoles *roles, void **optionsBlock) {
    if (smdGetColCount(t) < 3) {
        SysBeep(10);
        return 0;
    }
    smdRolesFree(roles);
    tempGContParms *spec = (tempGContParms *)MEMNewClearAlert((int32_t)sizeof(tempGContParms), PSTR("tempGContParms"));
    if (!spec) return 0;
    *optionsBlock = spec;
    const double M = numMissingValue();
    spec->flags = contSpecAuto | contSpecByHue;
    spec->firstColour = (uint32_t)clrChartToPalette(0);
    spec->lastColour = (uint32_t)clrChartToPalette(clrHueCount() - 1);
    // Missing values mean not chosen yet: contLevelsDialog then works out a range from Z, and
    // contGridDialog leaves its fields empty.
    spec->lowLevel = spec->highLevel = M;
    spec->xLow = spec->xHigh = spec->xStep = spec->yLow = spec->yHigh = spec->yStep = M;
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[3] = {};
    int16_t tab[8] = {0};
    // List 0 holds the table's columns, list 1 takes two or three X columns, and list 2 takes the
    // one Z. The rowMap entries of lists 1 and 2 are row numbers in list 0.
    tdlgInitGroup(&st, &g, lists, 3, tab, 5, 9, 8);
    st.helpTopic = 6599;
    lists[1].maxRows = 3;
    lists[1].minRows = 2;
    lists[2].maxRows = 1;
    lists[2].minRows = 1;
    DialogPtr d = dlgLaunchOpen(t, &st, 195, 0);
    if (!d) return 0;
    dlgRadioGroup(d, 16, 18, 16);
    bool hasRows = smdGetRowCount(t) > 0;
    dlgSetValue(d, 20, hasRows);
    dlgEnableItemIf(d, 18, appOtherTableWithRows(t) != 0);
    // Contouring Z's formula on a grid needs two X columns and a Z whose
    // formula uses both; without it the rows are contoured.
    auto formulaXY = [&]() -> bool {
        // Exactly two X columns are needed here, though the dialog accepts three. If Z is not
        // assigned yet, the first selected row of the column list stands in for it.
        if (svListRowCount(lists[1].list) != 2) return false;
        SmdVar *x = svListRowColumn(lists[0].list, lists[1].rowMap[0]);
        SmdVar *y = svListRowColumn(lists[0].list, lists[1].rowMap[1]);
        SmdVar *z = svListRowCount(lists[2].list) > 0 ? svListRowColumn(lists[0].list, lists[2].rowMap[0]) : nullptr;
        if (!z)
            for (int16_t r = 0; r < svListRowCount(lists[0].list) && !z; r++)
                if (svListIsSelected(lists[0].list, Cell{r, 0})) z = svListRowColumn(lists[0].list, r);
        // A side effect that the grid dialog uses: it shows the names of these two columns beside
        // its fields.
        spec->xVar = x, spec->yVar = y;
        return contZHasFormulaOf(z, x, y) != 0;
    };
    auto zColumn = [&]() -> SmdVar * {
        if (svListRowCount(lists[2].list) > 0) return svListRowColumn(lists[0].list, lists[2].rowMap[0]);
        for (int16_t r = 0; r < svListRowCount(lists[0].list); r++)
            if (svListIsSelected(lists[0].list, Cell{r, 0})) return svListRowColumn(lists[0].list, r);
        return nullptr;
    };
    // Runs after each step, as the column lists may have changed. Without a suitable formula the
    // grid button is disabled and item 20, which contours the table's rows, is locked; it is
    // switched on first if there are rows.
    auto refresh = [&]() {
        if (formulaXY()) {
            dlgEnableItem(d, 21);
            dlgEnableItemIf(d, 20, hasRows);
        } else {
            if (hasRows) dlgSetValue(d, 20, 1);
            dlgDisableItem(d, 20);
            dlgDisableItem(d, 21);
        }
    };
    refresh();
    st.flags = 0;
    Boolean ok = dlgStateShow(d, &st, 1);
    int16_t item = 0;
    bool accepted = false;
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 2) break;
        if (item == 16) dlgRadioGroup(d, 16, 18, 16);
        else if (item == 17) {
            SmdVar *z = zColumn();
            int32_t n = z ? contLevelsDialog(t, z, spec) : 0;
            if (!z) SysBeep(10);
            // The radio button moves only once levels were really set, so cancelling the inner
            // dialog leaves the earlier kind chosen. The level table below works the same way.
            if (n > 0) spec->levelCount = n, dlgRadioGroup(d, 16, 18, 17);
        } else if (item == 18) {
            Str255 prompt;
            GetIndString(prompt, 134, 11);
            SmdTable *chosen = spec->levelTable;
            if (dlgSelectTable(t, prompt, 6631, &chosen) && chosen) spec->levelTable = chosen, dlgRadioGroup(d, 16, 18, 18);
        } else if (item == 19 || item == 20) dlgToggleCheck(d, item);
        else if (item == 21) {
            // A grid that was set up takes the place of the table's rows, so item 20 is cleared.
            if (contGridDialog(spec)) dlgSetValue(d, 20, 0);
        } else if (item == 1) {
            // OK is accepted for the table's rows, or for a grid with both counts set. Otherwise
            // the dialog stays open, with an alert when the formula is unsuitable and a beep when
            // just the grid is missing.
            if (dlgGetValue(d, 20)) accepted = true;
            else if (spec->xGridCount > 0 && spec->yGridCount > 0) {
                spec->flags |= contSpecGrid;
                accepted = true;
            } else if (!formulaXY()) alertIndString(134, 7);
            else SysBeep(10);
            if (accepted) break;
        }
        refresh();
    }
    int32_t result = 0;
    if (ok && accepted) {
        int16_t nx = svListRowCount(lists[1].list), nz = svListRowCount(lists[2].list);
        // The lists are checked once more, since OK above did not look at how many columns were
        // assigned.
        if (nx >= 2 && nz == 1) {
            roles->xList = (SmdVar **)MEMNewClearAlert(nx * (int32_t)sizeof(SmdVar *), PSTR("xList"));
            roles->yList = (SmdVar **)MEMNewClearAlert((int32_t)sizeof(SmdVar *), PSTR("yList"));
            // The counts are set only when both arrays exist, so a failed allocation cannot leave
            // a count without its list.
            if (roles->xList && roles->yList) {
                for (int16_t i = 0; i < nx; i++) roles->xList[i] = svListRowColumn(lists[0].list, lists[1].rowMap[i]);
                roles->yList[0] = svListRowColumn(lists[0].list, lists[2].rowMap[0]);
                roles->xCount = nx, roles->yCount = 1;
                result = contReadChoice(d, spec, 16, 19);
            }
        }
    }
    dlgLaunchClose(d, &st);
    return result;
}

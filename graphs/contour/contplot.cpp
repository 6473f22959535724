// The contour plot: its launch dialog, its report and the drawing of the
// contour curves or filled bands over the points.
#include <cmath>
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

namespace {
struct ContPlotRec {
    DocRecord doc;
    ContDataStr data;
    GContStr engine;
    AxisRecord xAxis, yAxis;
    tempGContParms spec;
    Str255 title;  // the title leaf shows it in place
    uint8_t pointsShown;
};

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

void drawPoints(const Rect *r, intptr_t d1, intptr_t) {
    const ContPlotRec *p = reinterpret_cast<const ContPlotRec *>(d1);
    clrSetForeDefault();
    const ContDataStr &d = p->data;
    for (int32_t k = 0; k < d.pointCount; k++) {
        const ContPoint &pt = d.points[d.rowMap[k]];
        Point q = frameValueToPoint(r, pt.x, pt.y, &p->xAxis, &p->yAxis);
        Rect m{(int16_t)(q.v - 1), (int16_t)(q.h - 1), (int16_t)(q.v + 2), (int16_t)(q.h + 2)};
        PaintRect(&m);
    }
}

constexpr uint8_t stOff = 0, stOn = 1, stEnabled = 2, stAsDefined = 10;

void optionsStates(const ContPlotRec *p, uint8_t *s) {
    s[0] = 13;
    s[1] = p->pointsShown ? stOn : stOff;
    contCurveStates(&p->engine, s);
    s[12] = stAsDefined;
    s[13] = stEnabled;
}

void optionsItem(ContPlotRec *p, int16_t item, int16_t menu) {
    if (menu == 139 && item == 1) {
        p->pointsShown = uint8_t(!p->pointsShown);
        if (p->engine.plotFrame) dspInvalNode(p->engine.plotFrame);
        return;
    }
    if (contCurveItem(&p->engine, item, menu) == 1)
        alertNoteText(PSTR("Specifying the contours again is not built yet."), nullptr, nullptr, nullptr);
}

void menuHandler(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    optionsItem(reinterpret_cast<ContPlotRec *>(report), item, menu);
}

int32_t contPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    static MenuHandle options;
    if (!options) options = GetMenu(139);
    static uint8_t states[16];
    optionsStates(reinterpret_cast<ContPlotRec *>(report), states);
    return docPlatformPopUp(report, pt, options, nullptr, 6600, states, menuHandler,
                            static_cast<DocCommandRecord *>(command));
}

// An option-click in the plot pops the options menu there.
int32_t inPlotPopup(Point pt, const Rect *, intptr_t d1, intptr_t) {
    ContPlotRec *p = reinterpret_cast<ContPlotRec *>(d1);
    if (dspGetTool() == dspToolBrush || !(appEventModifiers() & optionKey)) return 0;
    uint8_t states[16];
    optionsStates(p, states);
    int16_t chosenMenu = 0;
    int16_t item = menuPopUp(nullptr, 139, states, pt, &chosenMenu);
    if (item > 0) optionsItem(p, item, chosenMenu ? chosenMenu : 139);
    return 2;
}

void contClose(DocRecord *doc) {
    ContPlotRec *p = reinterpret_cast<ContPlotRec *>(doc);
    contDataFree(&p->data);
    contEngineFree(&p->engine);
}

// 0 done, 1 failed, -1 too few usable points (said already).
int32_t contCompute(ContPlotRec *p) {
    ContDataStr *d = &p->data;
    uint32_t flags = d->flags;
    d->zVar = p->spec.zVar;
    contEngineFree(&p->engine);
    if (d->pointCount == 0) {
        d->zLow = p->spec.levelCount == 0 ? numMissingValue() : p->spec.lowLevel;
        int32_t n = contCollectData(d);
        if (n < 1) return n < 0 ? 1 : -1;
    }
    if (flags & contFlagReadX) axisNiceScale(d->rowCount, d->xMin, d->xMax, &p->xAxis);
    if (flags & contFlagReadY) axisNiceScale(d->rowCount, d->yMin, d->yMax, &p->yAxis);
    if (p->spec.levelCount == 0) p->spec.lowLevel = d->zLow, p->spec.highLevel = d->zMax;
    if (!contLevelsFromSpec(&p->engine, &p->spec)) return 1;
    return contEngine(&p->engine) ? 0 : 1;
}

const unsigned char *item134(int16_t index, StringPtr buf) {
    GetIndString(buf, 134, index);
    return buf;
}

bool numeric(SmdVar *v) { return v && smdVarType(v) == smdNumeric; }
}  // namespace

int32_t contStart(SmdTable *t, SmdRoles *roles, void *optionsBlock, int32_t *out) {
    if (out) *out = 0;
    if (roles && roles->xCount == 3) return ternStart(t, roles, optionsBlock, out);
    tempGContParms *spec = reinterpret_cast<tempGContParms *>(optionsBlock);
    if (!spec || !roles || roles->xCount < 2 || roles->yCount < 1) return 1;
    spec->xVar = roles->xList[0], spec->yVar = roles->xList[1], spec->zVar = roles->yList[0];
    if (!numeric(spec->xVar) || !numeric(spec->yVar) || !numeric(spec->zVar)) {
        alertIndString(134, 4);
        return 1;
    }
    if (spec->flags & contSpecGrid) {
        alertNoteText(PSTR("Contouring a formula on a grid is not built yet."), nullptr, nullptr, nullptr);
        return 1;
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
    int32_t r = contCompute(p);
    if (r != 0) {
        closeDoc(p);
        return r;
    }
    Point size{320, 320};
    GContStr *e = &p->engine;
    e->fill = (p->spec.flags & contSpecFill) != 0;
    e->contoursShown = e->legendShown = 1;
    DspNode *curves = dspNewIfNode(&e->contoursShown, dspNewThing((intptr_t)p, 0, drawCurves, nullptr));
    DspNode *frame = dspFrameSetBackground(1, dspNewGFrame(size, 6600, curves, nullptr));
    e->plotFrame = frame;
    if (frame) {
        dspAppendChild(frame, dspNewIfNode(&e->meshShown, dspNewThing((intptr_t)p, 0, drawMesh, nullptr)));
        dspAppendChild(frame, dspNewIfNode(&e->boundaryShown, dspNewThing((intptr_t)p, 0, drawBoundary, nullptr)));
        dspAppendChild(frame, dspNewIfNode(&p->pointsShown, dspNewThing((intptr_t)p, 0, drawPoints, nullptr)));
        dspAppendChild(frame, dspNewThing((intptr_t)p, 0, nullptr, inPlotPopup));
    }
    DspNode *yAxis = dspNewAxisLeaf(&p->yAxis, Point{size.v, 40}, 'v', 'l');
    DspNode *xAxis = dspNewAxisLeaf(&p->xAxis, Point{size.h, 30}, 'h', 't');
    if (!frame || !yAxis || !xAxis) {
        closeDoc(p);
        return 1;
    }
    dspFrameLinkHeight(yAxis, frame);
    dspFrameLinkWidth(frame, xAxis);
    DspNode *plot = dspNewHList(yAxis, dspNewVList(frame, xAxis));
    DspNode *title = dspNewStrLeafTitle(item134(9, p->title));
    DspNode *legend = dspNewIfNode(&e->legendShown, contLegendNew(e, (int16_t)(size.h + 40)));
    DspNode *root = dspNewBorderRect(5, 5, 5, 5, 0, dspNewVList(title, dspNewVList(plot, legend)));
    if (!root) {
        closeDoc(p);
        return 1;
    }
    docSetRoot(&p->doc, root);
    p->doc.clickHook = contPopup;
    docInval(&p->doc);
    docShow(&p->doc, 1);
    docAdjustCursor();
    return 0;
}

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
    spec->lowLevel = spec->highLevel = M;
    spec->xLow = spec->xHigh = spec->xStep = spec->yLow = spec->yHigh = spec->yStep = M;
    DlgState st;
    DlgListGroup g;
    DlgListEntry lists[3] = {};
    int16_t tab[8] = {0};
    tdlgInitGroup(&st, &g, lists, 3, tab, 5, 9, 8);
    st.helpTopic = 6599;
    lists[1].maxRows = 3;
    lists[1].minRows = 2;
    lists[2].maxRows = 1;
    lists[2].minRows = 1;
    DialogPtr d = dlgLaunchOpen(t, &st, 195, 0);
    if (!d) return 0;
    dlgRadioGroup(d, 16, 18, 16);
    dlgSetValue(d, 20, smdGetRowCount(t) > 0);
    dlgDisableItem(d, 20);
    st.flags = 0;
    Boolean ok = dlgStateShow(d, &st, 1);
    int16_t item = 0;
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        if (item == 16) dlgRadioGroup(d, 16, 18, 16);
        if (item == 17 || item == 18 || item == 21)
            alertNoteText(item == 17   ? PSTR("Specifying contour levels is not built yet.")
                          : item == 18 ? PSTR("Levels from a table are not built yet.")
                                       : PSTR("Contouring a formula on a grid is not built yet."),
                          nullptr, nullptr, nullptr);
        if (item == 19) dlgSetValue(d, 19, !dlgGetValue(d, 19));
    }
    int32_t result = 0;
    if (ok && item == 1) {
        int16_t nx = svListRowCount(lists[1].list), nz = svListRowCount(lists[2].list);
        if (nx >= 2 && nz == 1) {
            roles->xList = (SmdVar **)MEMNewClearAlert(nx * (int32_t)sizeof(SmdVar *), PSTR("xList"));
            roles->yList = (SmdVar **)MEMNewClearAlert((int32_t)sizeof(SmdVar *), PSTR("yList"));
            if (roles->xList && roles->yList) {
                for (int16_t i = 0; i < nx; i++) roles->xList[i] = svListRowColumn(lists[0].list, lists[1].rowMap[i]);
                roles->yList[0] = svListRowColumn(lists[0].list, lists[2].rowMap[0]);
                roles->xCount = nx, roles->yCount = 1;
                if (dlgGetValue(d, 19)) spec->flags |= contSpecFill;
                result = 1;
            }
        }
    }
    dlgLaunchClose(d, &st);
    return result;
}

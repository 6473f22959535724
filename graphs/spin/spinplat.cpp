// The Spinning Plot: the entry from Graph > Spinning Plot, its variables and
// their home coordinates, the axis letters, the title-bar menus and keys.
#include <cstring>

#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "graphs/services.h"
#include "graphs/spin/spinplat.h"
#include "host/services.h"
#include "foundation/tbutil.h"
#include "kit/resource.h"
#include "kit/sound.h"
#include "numeric/colvec.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/smdata.h"

struct SpinDoc {
    DocRecord doc;
    SpinPlot *spin;
};

SpinPlot *spinOf(DocRecord *report) { return report ? reinterpret_cast<SpinDoc *>(report)->spin : nullptr; }

static void copyName(unsigned char *to, const unsigned char *from, int32_t max) {
    int32_t n = from ? from[0] : 0;
    if (n > max) n = max;
    to[0] = uint8_t(n);
    if (n) memcpy(to + 1, from + 1, size_t(n));
}

SpinVar *spinNewVar(SpinPlot *p, SmdVar *column) {
    for (SpinVar *v = p->vars; v; v = v->next)
        if (v->kind == 'v' && v->column == column) return v;
    if (smdVarType(column) != smdNumeric) {
        // The table's own message for this (its list 24001, item 32) has no
        // text yet; say it here.
        alertNoteText(smdVarName(column), PSTR(" is not numeric: it cannot be spun."), nullptr, nullptr);
        return nullptr;
    }
    SpinVar *v = (SpinVar *)MEMNewClearAlert((int32_t)sizeof(SpinVar), PSTR("SpinVar"));
    if (!v) return nullptr;
    v->kind = 'v';
    v->column = column;
    v->index = -1;
    copyName(v->name, smdVarName(column), 31);
    copyName(v->shortName, smdVarName(column), 7);
    v->letter = ' ';
    v->home = (int16_t *)MEMNewClearAlert(p->rowCount > 0 ? p->rowCount * 2 : 2, PSTR("varHome"));
    if (!v->home) {
        MEMFree(&v);
        return nullptr;
    }
    spinVarAutoScale(p, v);
    SpinVar **tail = &p->vars;
    while (*tail) tail = &(*tail)->next;
    *tail = v;
    if (p->titleList) dspAppendChild(p->titleList, dspNewStrLeaf(v->name));
    return v;
}

void spinVarAutoScale(SpinPlot *p, SpinVar *v) {
    double *x = nullptr;
    vecFromColumn(p->table, v->column, &x);
    if (!x) return;
    SpinScaleStats st{};
    spinScaleStats(x, smdGetRowStates(p->table), p->rowCount, &st);
    MEMFree(&x);
    v->maximum = st.maximum;
    v->minimum = st.minimum;
    v->mean = st.mean;
    v->sd = st.sd;
    double centre, scale;
    spinAutoScale(&st, &centre, &scale);
    v->scale = -1; // always recompute the homes
    spinVarSetScale(p, v, centre, scale);
}

void spinVarSetScale(SpinPlot *p, SpinVar *v, double centre, double scale) {
    if (centre == v->centre && scale == v->scale && scale != 0) return;
    v->centre = centre;
    v->scale = scale;
    v->rayScale = v->sd * scale * 3;
    double *x = nullptr;
    vecFromColumn(p->table, v->column, &x);
    if (!x) return;
    spinHomeFromValues(x, smdGetRowStates(p->table), p->rowCount, centre, scale, v->home);
    MEMFree(&x);
}

void spinAutoAssignAxes(SpinPlot *p, int32_t changed) {
    static const int32_t letters[3] = {'X', 'Y', 'Z'};
    bool any = false;
    for (int a = 0; a < 3; a++) {
        if (p->axis[a]) continue;
        for (SpinVar *v = p->vars; v; v = v->next)
            if (v->letter == ' ') {
                v->letter = letters[a];
                p->axis[a] = v;
                any = true;
                break;
            }
    }
    if (any || changed) spinRebind(p);
}

void spinRebind(SpinPlot *p) {
    for (int a = 0; a < 3; a++) p->points.home[a] = p->axis[a] ? p->axis[a]->home : nullptr;
    if (p->frame) spinRecomputePoints(spinFrameOf(p->frame), nullptr);
}

void spinResetPoints(SpinPlot *p) {
    for (int a = 0; a < 3; a++) p->points.home[a] = p->axis[a] ? p->axis[a]->home : nullptr;
    spinResetSet(&p->points);
    if (p->frame) spinMatrixIdentity(spinFrameOf(p->frame));
}

void spinResetView(SpinPlot *p) { spinResetPoints(p); }

static void notBuilt(const unsigned char *what) { alertNoteText(what, PSTR(" is not built yet."), nullptr, nullptr); }

void spinMenuItem(DocRecord *report, int16_t menu, int16_t item, int16_t, intptr_t) {
    SpinPlot *p = spinOf(report);
    if (!p) return;
    if (menu == 2489) {
        switch (item) {
        case 1: notBuilt(PSTR("Adding variables")); break;
        case 2: break;
        default: notBuilt(PSTR("Principal Components")); break;
        }
        p->menuStates[7] = 4; // no components exist yet
    } else if (menu == 2490) {
        if (docRefuseIfLocked(report)) return;
        SysBeep(5);
        alertNoteText(PSTR("Do Principal Components first."), nullptr, nullptr, nullptr);
    }
    docAdjustCursor();
}

static int32_t spinPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    static MenuHandle analysis, save;
    if (!analysis) analysis = GetMenu(2489);
    if (!save) save = GetMenu(2490);
    SpinPlot *p = spinOf(report);
    if (!p) return 0;
    return docPlatformPopUp(report, pt, analysis, save, 5000, p->menuStates, spinMenuItem,
                            static_cast<DocCommandRecord *>(command));
}

int32_t spinKey(DocRecord *report, int16_t ch) {
    SpinPlot *p = spinOf(report);
    if (!p || !p->frame || ch < 28 || ch > 31) return 0;
    int16_t axis = ch <= 29 ? 2 : 1, direction = (ch == 28 || ch == 30) ? 1 : -1;
    SpinFrame *f = spinFrameOf(p->frame);
    spinSetStep(f, axis, direction, p->step.cosine, p->step.sine);
    spinApplyStep(f, &f->first);
    spinDrawFrame(p);
    return 1;
}

static void keyHook(DocRecord *report, int16_t ch, int16_t) { spinKey(report, ch); }

static void spinClose(DocRecord *report) {
    SpinPlot *p = spinOf(report);
    if (!p) return;
    dspDispose(report->root);
    report->root = nullptr;
    while (SpinVar *v = p->vars) {
        p->vars = v->next;
        MEMFree(&v->home);
        MEMFree(&v);
    }
    for (int a = 0; a < 3; a++) MEMFree(&p->points.cur[a]);
    MEMFree(&p);
    reinterpret_cast<SpinDoc *>(report)->spin = nullptr;
}

int32_t spinStart(SmdTable *t, SmdRoles *roles, int32_t *out) {
    sbSetText(PSTR("Spin Setup"));
    Str255 title;
    GetIndString(title, 24004, 15);
    DocRecord *r = docNew(title, (int32_t)sizeof(SpinDoc), spinClose, t, kitFourCC("vxsp"));
    if (!r) return 1;
    SpinPlot *p = (SpinPlot *)MEMNewClearAlert((int32_t)sizeof(SpinPlot), PSTR("SpinPlot"));
    if (!p) {
        docClose(&r->window->header, 0);
        return 1;
    }
    reinterpret_cast<SpinDoc *>(r)->spin = p;
    p->report = r;
    p->table = t;
    p->rowCount = smdGetRowCount(t);
    p->points.count = p->rowCount;
    r->clickHook = spinPopup;
    // Options 2, 5, 6 and 7 on; the analysis menu's item 2 left alone and
    // items 6 and 7 disabled.
    static const uint8_t options[14] = {12, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    memcpy(p->options, options, sizeof options);
    static const uint8_t states[8] = {7, 0, 10, 0, 0, 0, 4, 4};
    memcpy(p->menuStates, states, sizeof states);
    p->step = SpinStep{0, 0, 3, 0, 0};
    spinStepFromAngle(&p->step);
    for (int a = 0; a < 3; a++) {
        p->points.cur[a] = (int16_t *)MEMNewClearAlert(p->rowCount > 0 ? p->rowCount * 2 : 2, PSTR("spinX"));
        if (!p->points.cur[a]) {
            docClose(&r->window->header, 0);
            return 3;
        }
    }
    p->frame = dspNewFrame3D(p, Point{256, 256});
    GetIndString(p->heading, 24004, 1);
    p->titleList = dspNewVList(dspNewStrLeafTitle(p->heading), nullptr);
    p->panel = spinNewControlPanel(p);
    p->reportPage = dspNewVPage(nullptr, nullptr);
    if (!p->frame || !p->titleList || !p->panel || !p->reportPage) {
        docClose(&r->window->header, 0);
        return 3;
    }
    // The panel's buttons reach 96 pixels across, past its 82-pixel leaf:
    // the right margin keeps them inside the border.
    DspNode *left = dspNewVPage(dspNewBorderRect(5, 5, 19, 5, 143, p->panel),
                                dspNewBorderRect(4, 5, 0, 5, 143, p->titleList));
    DspNode *top = dspNewHPage(left, dspNewPicSet(dspNewBorderRect(5, 5, 5, 5, 143, p->frame)));
    docSetRoot(r, dspNewVPage(top, p->reportPage));
    utilWatchCursor();
    for (int32_t i = 0; roles && i < roles->xCount; i++) spinNewVar(p, roles->xList[i]);
    for (int32_t i = 0; roles && i < roles->yCount; i++) spinNewVar(p, roles->yList[i]);
    if (!p->vars) {
        docClose(&r->window->header, 0);
        return 3;
    }
    spinAutoAssignAxes(p, 0);
    spinResetPoints(p);
    sbSetText(PSTR("Spin Done"));
    r->keyHook = keyHook;
    r->relayout = 1;
    docInval(r);
    docShow(r, 50);
    docAdjustCursor();
    if (out) *out = 0;
    return 0;
}

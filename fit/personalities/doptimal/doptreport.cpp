// The DOptimal report: candidates coded from the fit's columns, the
// control panel whose buttons run the search in idle turns, the best
// design's efficiencies, and Select and Save, which mark its rows in the
// table (and so in every view of it).
#include <cmath>
#include <cstring>

#include "table/rowmap.h"
#include "fit/core/fitlocal.h"
#include "fit/personalities/doptimal/dopt.h"
#include "fit/personalities/services.h"
#include "display/ctlleaf.h"
#include "display/dsplist.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/editleaf.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/tbutil.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/textwin.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

static const unsigned char *kStateNames[] = {PSTR(" ------ Ready ------"), PSTR(" Initial"), PSTR(" AddPoints"),
                                             PSTR(" K-Exchange"), PSTR(" Report")};

static void setState(FitOpt *o) { o->stateName = kStateNames[o->state >= 0 && o->state <= 4 ? o->state : 0]; }

static void packLabels(unsigned char *out, int16_t first, int16_t last, int16_t extra) {
    int32_t at = 0;
    for (int16_t k = first; k <= last + (extra ? 1 : 0); k++) {
        const unsigned char *t = optText(k <= last ? k : extra);
        if (at + t[0] + 1 > 127) break;
        std::memcpy(out + at, t, (size_t)t[0] + 1);
        at += t[0] + 1;
    }
}

static void inval(FitOpt *o) {
    setState(o);
    if (o->report) docInval(&o->report->doc);
}

static void stop(FitOpt *o) {
    if (o->idle) {
        HandlerRec *h = o->idle;
        o->idle = nullptr;
        appRemoveIdleHandler(h);
    }
}

// One idle turn: a step of the search; Escape or a stop ends the job.
static int32_t idleGlue(intptr_t, intptr_t arg) {
    FitOpt *o = reinterpret_cast<FitOpt *>(arg);
    if (hostEscPressed()) {
        stop(o);
        return 0;
    }
    utilWatchCursor();
    int32_t rc = optStep(o);
    docAdjustCursor();
    if (rc >= 0) stop(o);
    inval(o);
    return 0;
}

// The open DOptimal reports, so that a button finds its search by the
// report's serial even while the window list is being rebuilt.
static FitOpt *gOpen[64];

static void remember(FitOpt *o, bool on) {
    for (FitOpt *&slot : gOpen)
        if (on ? slot == nullptr : slot == o) {
            slot = on ? o : nullptr;
            return;
        }
}

static FitOpt *optOfSerial(uint32_t serial) {
    for (FitOpt *o : gOpen)
        if (o && o->report && o->report->doc.serial == serial) return o;
    return nullptr;
}

void optSelectBest(FitOpt *o) {
    SmdTable *t = o->report ? o->report->doc.table : nullptr;
    if (!t) return;
    const int32_t *c = o->starts > 0 ? o->bestCount : o->count;
    // The design's rows are the run's; each is selected where it is now.
    const SmdRowMap *map = o->report->run.model.rowMap;
    if (map && !smdRowMapCheck(map)) return;
    for (int32_t r = 0; r < o->rows; r++) {
        int32_t at = map ? smdRowMapCurrent(map, r) : r < smdGetRowCount(t) ? r : -1;
        if (at < 0) continue;
        uint16_t w = smdGetRowStates(t)[at];
        bool want = c[r] > 0;
        if (((w & rsSelected) != 0) != want) rowStateSetOne(t, at, want ? (uint16_t)(w | rsSelected) : (uint16_t)(w & ~rsSelected));
    }
}

// The design's rows are the run's: each count and standard error is saved
// on the row it belongs to, wherever that row is now.
int32_t optSave(FitOpt *o) {
    SmdTable *t = o->report ? o->report->doc.table : nullptr;
    if (!t) return 2;
    FitModelInfo *m = &o->report->run.model;
    if (!fitRowsFollow(m)) return 2;
    double *counts = MEMNewDoublesMissing(2 * (o->rows > 0 ? o->rows : 1), PSTR("optSaved"));
    if (!counts) return alertMessageIndString(17, 33), 2;
    double *se = counts + (o->rows > 0 ? o->rows : 1);
    const int32_t *c = o->starts > 0 ? o->bestCount : o->count;
    for (int32_t r = 0; r < o->rows; r++) {
        counts[r] = c[r];
        se[r] = o->hBest[r] > 0 ? std::sqrt(o->hBest[r]) : 0;
    }
    SmdVar *a = smdVarNew(t, optText(14), 8, smdNumeric, 0, 0);
    if (!a || smdAddVar(t, a, -1) < 0) return MEMFree(&counts), alertMessageIndString(17, 33), 2;
    SmdVar *b = smdVarNew(t, optText(15), 8, smdNumeric, 0, 0);
    if (!b || smdAddVar(t, b, -1) < 0) return MEMFree(&counts), alertMessageIndString(17, 33), 2;
    int32_t rc = fitSaveRunValues(m, a, counts) || fitSaveRunValues(m, b, se);
    MEMFree(&counts);
    if (rc) return alertMessageIndString(17, 33), 2;
    optSelectBest(o);
    return 0;
}

static void countsColumn(FitOpt *o, int32_t kind) {
    SmdTable *t = o->report->doc.table;
    SmdVar **cols = nullptr;
    int32_t n = dlgSelectColumns(t, 1, 8, optText(kind ? 16 : 17), &cols);
    SmdVar *col = n > 0 && cols ? cols[0] : nullptr;
    MEMFree(&cols);
    if (!col) {
        optSetCounts(o, kind, nullptr);
        return;
    }
    double *v = MEMNewDoublesZero(o->rows + 1, PSTR("counts"));
    if (!v) return alertMessageIndString(17, 33), (void)0;
    StatVar sv{};
    sv.table = t;
    sv.column = col;
    const SmdRowMap *map = o->report->run.model.rowMap;
    for (int32_t r = 0; r < o->rows; r++) {
        int32_t at = map ? smdRowMapCurrent(map, r) : r < smdGetRowCount(t) ? r : -1;
        v[r] = at >= 0 ? fitCellValue(&sv, at) : 0;  // a row deleted since counts nothing
    }
    optSetCounts(o, kind, v);
    MEMFree(&v);
    inval(o);
}

int32_t fitOptButton(uintptr_t serial, int32_t code) {
    FitOpt *o = optOfSerial(serial);
    if (!o) return 0;
    switch (code) {
        case 1:
            if (o->state == optReady) o->state = optInitial;
            if (appModifierCode() & 4) {
                stop(o);
                optStep(o);
            } else if (!o->idle) {
                o->idle = appAddIdleHandler((intptr_t)o->report->doc.window, (intptr_t)o, idleGlue);
            }
            break;
        case 2: stop(o); break;
        case 3: optReset(o); break;
        case 4: optSave(o); break;
        case 5:
        case 6: countsColumn(o, code - 5); break;
        case 7: optSelectBest(o); break;
        default: break;
    }
    inval(o);
    return 0;
}

static int32_t popGlue(DocRecord *report, WinObject *, Point pt, void *command) {
    return docPlatformPopUp(report, pt, nullptr, nullptr, 8600, nullptr, nullptr,
                            static_cast<DocCommandRecord *>(command));
}

static int32_t candidates(FitOpt *o, FitModelInfo *m, int32_t total) {
    int32_t nc = m->columnCount;
    double *values = MEMNewDoublesZero(nc + 1, PSTR("vals"));
    int16_t *levels = (int16_t *)MEMNewZero(2 * nc + 2, PSTR("levs"));
    double *c = MEMNewDoublesZero(2 * nc + 2, PSTR("scale"));
    double *x = MEMNewDoublesZero(total + 2, PSTR("xrow"));
    if (!values || !levels || !c || !x) return MEMFree(&values), MEMFree(&levels), MEMFree(&c), MEMFree(&x), 1;
    double *f = c + nc;
    for (int32_t k = 0; k < nc; k++) {
        StatVar *v = &m->columns[k];
        double lo = v->min, hi = v->max, s;
        if (!o->noInt) c[k] = (lo + hi) / 2, s = (hi - lo) / 2;
        else c[k] = 0, s = std::fmax(std::fabs(lo), std::fabs(hi));
        f[k] = s > 0 && std::isfinite(s) ? 1 / s : 1;
    }
    int32_t skip = o->noInt ? m->effects[0].parmCount : 0;
    for (int32_t r = 0; r < o->rows; r++) {
        bool ok = true;
        for (int32_t k = 0; k < nc; k++) {
            StatVar *v = &m->columns[k];
            if (v->modelType != 0) {
                int32_t l = v->rowLevel ? v->rowLevel[r] : -1;
                levels[k] = (int16_t)l;
                ok &= l >= 0;
            } else {
                double d = fitCellValue(v, r);
                ok &= !numIsMissing(d);
                values[k] = (d - c[k]) * f[k];
            }
        }
        std::memset(x, 0, sizeof(double) * (size_t)(total + 2));
        int32_t res = ok ? mdlDesignAtSettings(m, x, values, levels) : 0;
        bool excluded = m->rowCodes && (m->rowCodes[r] & rsExcluded);
        std::memcpy(o->cand + (size_t)r * o->nx, x + skip, sizeof(double) * (size_t)o->nx);
        o->h[r] = res > 0 && !excluded ? 0 : -1;
    }
    MEMFree(&values), MEMFree(&levels), MEMFree(&c), MEMFree(&x);
    return 0;
}

static DspNode *panel(FitOpt *o) {
    uint32_t id = o->report->doc.serial;
    packLabels(o->settingLabels, 21, 24, 0);
    DspNode *settings = dspNewHTab(dspNewStvLeaf(-4, o->settingLabels, PSTR(""), 0),
                                   dspNewNumvEdit(4, o->settings, 6, 0, optText(20), 0, nullptr, 0));
    DspNode *buttons = dspNewHList(dspNewButLeaf(optText(1), 1, id, fitOptButton),
                                   dspNewButLeaf(optText(2), 2, id, fitOptButton));
    for (int32_t k = 3; k <= 6; k++)
        if (k != 4) dspAppendChild(buttons, dspNewButLeaf(optText((int16_t)k), k, id, fitOptButton));
    DspNode *status = dspNewHList(dspNewStrLeaf(optText(29)), dspNewNumLeaf(&o->points, 5, -2));
    dspAppendChild(status, dspNewNumLeaf(&o->starts, 5, -2));
    dspAppendChild(status, dspNewStrLeaf(o->stateName));
    DspNode *list = dspNewVList(settings, buttons);
    dspAppendChild(list, status);
    return dspNewReveal(1, 8601, dspNewStrLeafTitle(optText(7)), list);
}

static DspNode *results(FitOpt *o) {
    uint32_t id = o->report->doc.serial;
    packLabels(o->resultLabels, 26, 28, 30);
    DspNode *buttons = dspNewHList(dspNewButLeaf(optText(4), 4, id, fitOptButton),
                                   dspNewButLeaf(optText(35), 7, id, fitOptButton));
    DspNode *tab = dspNewHTab(dspNewStvLeaf(-4, o->resultLabels, PSTR(""), 0),
                              dspNewNumvLeaf(4, o->results, 7, 4, optText(25), 8610));
    DspNode *list = dspNewVList(buttons, tab);
    // The correlations of the estimates under the best design, the
    // parameter names down the side and across the top.
    const unsigned char *const *names = o->names + o->nameSkip;
    DspNode *matrix = dspNewHTab(dspNewStvLeaf(o->nx, names, optText(9), 8620), nullptr);
    for (int32_t j = 0; j < o->nx; j++)
        if (DspNode *c = dspNewNumvLeaf(o->nx, o->corrFull + j * o->nx, 7, 4, names[j] ? names[j] : PSTR(""), 8620))
            dspAppendChild(matrix, c);
    dspAppendChild(list, dspNewReveal(0, 8620, dspNewStrLeaf(optText(8)), matrix));
    return dspNewReveal(1, 8601, dspNewStrLeafTitle(optText(34)), list);
}

void optTraceStart(FitOpt *o, double D, double A, double G) {
    if (!o->trace) {
        o->trace = logNewTextWindow(optText(12), appClearWord, &o->trace, 0, 0);
        if (!o->trace) return;
        logAppendPString(o->trace, optText(13));
    }
    Str255 line, num;
    line[0] = 0;
    pstrAppendLong(line, o->starts + 1);
    pstrAppend(line, PSTR(" "));
    const double values[3] = {D, A, G};
    for (double v : values) {
        numFormatDouble(num, v, 8, 4);
        pstrTrim(num);
        pstrAppend(num, PSTR(" "));
        pstrAppend(line, num);
    }
    logAppendChar(o->trace, '\r');
    logAppendPString(o->trace, line);
}

int32_t fitOptRun(FitReport *r) {
    FitModelInfo *m = &r->run.model;
    int32_t p = 0;
    for (int32_t e = 0; e < m->xEffectCount; e++) {
        m->effects[e].firstParm = p;
        p += m->effects[e].parmCount;
    }
    int32_t skip = m->noIntercept ? m->effects[0].parmCount : 0;
    int32_t nx = p - skip;
    m->xParmCount = p;
    m->loadCount = m->xEffectCount;
    if (nx <= 0) return 2;
    FitOpt *o = (FitOpt *)MEMNewZero((int32_t)sizeof(FitOpt), PSTR("FitOpt"));
    if (!o) return 1;
    r->personality = o;
    o->report = r;
    remember(o, true);
    o->seed = 1;
    sbSetText(PSTR("Loading Data"));
    if (optAlloc(o, r->run.rowCount, nx, m->noIntercept)) return 1;
    o->names = (unsigned char **)MEMNewZero((p + 1) * (int32_t)sizeof(unsigned char *), PSTR("pn"));
    if (!o->names) return 1;
    for (int32_t e = m->noIntercept ? 1 : 0; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], o->names, m);
    o->nameSkip = skip;
    if (candidates(o, m, p)) return 1;
    setState(o);
    DspNode *root = dspNewVList(panel(o), results(o));
    if (!root) return 1;
    r->root = root;
    r->doc.clickHook = popGlue;
    sbSetText(PSTR("Init Done"));
    o->state = optInitial;
    setState(o);
    MEMCheckAll();
    return 0;
}

void fitOptClose(FitReport *r) {
    FitOpt *o = (FitOpt *)r->personality;
    if (!o) return;
    stop(o);
    remember(o, false);
    // The trace window outlives the report; it no longer points back here.
    if (TextWinRecord **tw = (TextWinRecord **)o->trace) (*tw)->owner = nullptr, (*tw)->ownerVariable = nullptr;
    optFree(o);
    MEMFree(&o->names);
    MEMFree(&r->personality);
}

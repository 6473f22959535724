// The nonlinear fit's launch dialog, its report window with the control
// panel (Go, Stop, Step, Reset, the option boxes, the status lines, the
// limits and the parameters), the idle job that runs one state of the
// engine per turn, the pop-up menu and the close.
#include <cstring>

#include "table/rowmap.h"
#include "table/smdlisten.h"
#include "fit/personalities/nonlinear/nlin.h"
#include "fit/personalities/services.h"
#include "display/axis.h"
#include "display/ctlleaf.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/editleaf.h"
#include "display/gframe.h"
#include "display/plotleaf.h"
#include "formula/services.h"
#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/lists.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/menu.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/scwind.h"
#include "shell/textwin.h"
#include "table/smdata.h"
#include "tables/services.h"

// Takes the column choices for a nonlinear fit, builds the report window around them and drives
// the engine from its buttons. The dialog fills the role record, and nlinLaunch turns that into a
// report with listeners, a row map, derivatives, work arrays and a display tree, then leaves it
// reset until a button is pressed. Go registers an idle handler that runs one engine step per call
// until the engine has no more to do; Step makes the same call once. Buttons find the report by
// document serial, while the check boxes and the idle handler carry its pointer. Closing stops the
// idle handler before releasing what a step reads.
static NlinReport *nlOf(DocRecord *d) { return reinterpret_cast<NlinReport *>(d); }

Boolean nlinEvalOn(void) { return scdatFormulaEvalOn() != 0; }

static void evalOffAlert(void) { alertMessage(PSTR("Formula evaluation must be turned on before proceeding")); }

// ---- launch dialog ----------------------------------------------------------------

enum : int16_t { kHelp = 3, kTableName = 6, kColumns = 7, kRemove = 13, kFirstAdd = 14, kShowFormulas = 19 };

// Reads the columns picked in list k and returns the first, or null when there are none. If the
// caller passes all, it must pass count too, and the array becomes the caller's to free; otherwise
// the array is freed here, after the first pointer has been copied out.
static SmdVar *firstOf(DlgListGroup *g, int32_t k, SmdVar ***all, int32_t *count) {
    void *a = nullptr;
    int32_t n = svListGetStack(g->lists[0].list, g->lists[k].list, g->lists[k].rowMap, &a, (int16_t)sizeof(SmdVar *));
    SmdVar **v = (SmdVar **)a;
    SmdVar *first = n > 0 && v ? v[0] : nullptr;
    if (all) {
        *all = v;
        *count = n > 0 ? n : 0;
    } else {
        MEMFree(&v);
    }
    return first;
}

// The role record carries the model list as its X list, the response as
// its Y list, and the loss column in its label slot.
int32_t nlinLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options) {
    smdRolesFreeLists(roles);
    DlgListEntry lists[6] = {};
    lists[0].excludeMask = 12;
    lists[1].maxRows = -1;
    // The minimum of one makes the model column a required role. The response, weight, frequency
    // and loss lists set no minimum and hold at most one column each.
    lists[1].minRows = 1;
    lists[1].roleMask = 1u << smdRoleX;
    lists[2].maxRows = 1;
    lists[2].roleMask = 1u << smdRoleY;
    lists[3].maxRows = 1;
    lists[3].roleMask = 1u << smdRoleWeight;
    lists[3].excludeMask = 4;
    lists[4].maxRows = 1;
    lists[4].roleMask = 1u << smdRoleFreq;
    lists[4].excludeMask = 4;
    // The loss list has no role mask of its own; its column is recognised by list position and
    // stored in roles->label below.
    lists[5].maxRows = 1;
    DlgState st = {};
    DlgListGroup g = {};
    DlgItemKey keys[6];
    int16_t tab[8] = {0};
    st.helpItem = kHelp;
    st.helpTopic = 7999;
    st.tabOrder = tab;
    st.listGroup = &g;
    st.keyCount = 6;
    st.keyTable = keys;
    st.flags = 1;
    g.removeItem = kRemove;
    g.firstListItem = kColumns;
    g.firstAddItem = kFirstAdd;
    g.listCount = 6;
    g.lists = lists;
    dlgFillItemTable(keys, 6, kRemove, '0');
    DialogPtr d = dlgLaunchOpen(t, &st, nlinDialogId, 0);
    if (!d) return 0;
    dlgSetText(d, kTableName, smdGetNameC(t));
    st.flags = 0;
    Boolean ok = dlgStateShow(d, &st, 0);
    int16_t item = 0;
    // If dlgStateShow failed, the loop is skipped and item stays 0, so the result is the same as
    // for a cancel.
    while (ok) {
        item = dlgStateStep(d, &st);
        if (item == 1 || item == 2) break;
        if (item == kShowFormulas) dlgToggleCheck(d, kShowFormulas);
    }
    ok = ok && item == 1;
    // The picks are read while the dialog is still open, because dlgLaunchClose ends the state
    // that the list group belongs to.
    if (ok) {
        options[0] = dlgGetValue(d, kShowFormulas) ? 1 : 0;
        SmdVar **models = nullptr;
        int32_t nm = 0;
        firstOf(&g, 1, &models, &nm);
        roles->xList = models;
        roles->xCount = nm;
        SmdVar **ys = nullptr;
        int32_t ny = 0;
        firstOf(&g, 2, &ys, &ny);
        roles->yList = ys;
        roles->yCount = ny;
        roles->weight = firstOf(&g, 3, nullptr, nullptr);
        roles->freq = firstOf(&g, 4, nullptr, nullptr);
        roles->label = firstOf(&g, 5, nullptr, nullptr);
    }
    dlgLaunchClose(d, &st);
    return ok ? 1 : 0;
}

// ---- formula pictures -----------------------------------------------------------------

static void drawPicture(const Rect *frame, intptr_t pic, intptr_t) {
    EraseRect(frame);
    if (pic) DrawPicture((PicHandle)pic, frame);
}

// Takes over the picture in every case, so callers never kill it: it is either kept in r->pics
// until nlinClose, or killed here when there is no formula list or 64 pictures are already held. A
// null picture adds no row, which lets buildFormulaPictures pass results straight in without
// testing them.
static DspNode *addFormulaPicture(NlinReport *r, PicHandle pic, ConstStr255Param label1, ConstStr255Param label2) {
    if (!pic) return nullptr;
    if (!r->formulaList || r->picCount >= 64) {
        KillPicture(pic);
        return nullptr;
    }
    r->pics[r->picCount++] = pic;
    Rect b = (*pic)->picFrame;
    // The frame is three quarters of the picture plus 4 each way, height first. A picture 100 high
    // and 200 wide gets a frame of 79 by 154.
    Point size = {(int16_t)((b.bottom - b.top) * 3 / 4 + 4), (int16_t)((b.right - b.left) * 3 / 4 + 4)};
    DspNode *thing = dspNewThing((intptr_t)pic, 0, drawPicture, nullptr);
    DspNode *frame = dspNewGFrame(size, 0, thing, nullptr);
    DspNode *row = dspNewHList(dspNewBorderRect(3, 3, 3, 3, 15, frame),
                               dspNewBorderRect(5, 4, 2, 2, 0, dspNewStrLeaf(label1)));
    if (label2) dspAppendChild(row, dspNewStrLeaf(label2));
    dspAppendChild(r->formulaList, row);
    return row;
}

// Must run after the derivatives are built and r->formulaList exists. The model's rows come first,
// then those of the loss function.
static void buildFormulaPictures(NlinReport *r) {
    if (r->modelRec) {
        addFormulaPicture(r, exprDrawPicture(r->modelRec, r->modelRec->nodes), PSTR("Model"), nullptr);
        for (int32_t k = 0; k < r->pm; k++)
            addFormulaPicture(r, exprDrawPicture(r->modelRec, r->d1[k]), r->names[k], nullptr);
    }
    if (r->useLoss) {
        addFormulaPicture(r, exprDrawPicture(r->lossRec, r->lossRec->nodes), PSTR("Loss Function"), nullptr);
        addFormulaPicture(r, exprDrawPicture(r->lossRec, r->lossD1), PSTR("1st Deriv"), nullptr);
        addFormulaPicture(r, exprDrawPicture(r->lossRec, r->lossD2), PSTR("2nd Deriv"), nullptr);
        // Loss parameters follow the model's in r->names, so with pm = 3 the first loss parameter
        // is names[3].
        for (int32_t j = 0; j < r->pl; j++)
            addFormulaPicture(r, exprDrawPicture(r->lossRec, r->lossDp[j]), r->names[r->pm + j], PSTR("Gradient"));
        for (int32_t j = 0; j < r->pl; j++)
            addFormulaPicture(r, exprDrawPicture(r->lossRec, r->lossDmp[j]), r->names[r->pm + j], PSTR("Model"));
    }
}

// ---- the control panel --------------------------------------------------------------------

static const unsigned char kBoxLabels[] =
    "\x14Second Deriv. Method\x11" "Continuous Update\x0dIteration Log\x16Loss is -LogLikelihood";
// Pascal strings laid end to end, each led by its length byte. A literal is split where the text
// starts with a hex digit, as in D Criterion, since the compiler would otherwise read that letter
// into the escape. The order is that of r->limits and r->currentShown.
static const unsigned char kLimitLabels[] =
    "\x09Iteration\x0aShortening\x0bO Criterion\x0b" "D Criterion\x0bG Criterion\x0c" "CL Criterion";
static unsigned char kNoLabels[64];

static int32_t buttonGlue(uintptr_t serial, int32_t code) { return nlinButton(serial, code); }

static int32_t checkGlue(intptr_t report, int32_t box, uint8_t value) { return nlinCheckChanged(report, box, value); }

// Tells buildPanel whether to offer the delta step field. Derivatives that are null are passed
// over, and the loss array itself may be absent.
static bool anyDelta(NlinReport *r) {
    for (int32_t k = 0; k < r->pm; k++)
        if (r->d1[k] && exprHasDelta(r->d1[k])) return true;
    for (int32_t j = 0; j < r->pl; j++)
        if (r->lossDp && r->lossDp[j] && exprHasDelta(r->lossDp[j])) return true;
    return false;
}

// Hands the leaves the addresses of the report's own arrays, so later changes need only an
// invalidation, as in nlinRedrawPanel, and not a rebuild. The names and parameter values must
// therefore be allocated first and must not move while the panel is up.
static DspNode *buildPanel(NlinReport *r) {
    uint32_t id = r->doc.serial;
    DspNode *left = dspNewVList(dspNewButLeaf(nlinText(160), 1, id, buttonGlue),
                                dspNewButLeaf(nlinText(161), 2, id, buttonGlue));
    DspNode *right = dspNewVList(dspNewButLeaf(nlinText(162), 3, id, buttonGlue),
                                 dspNewButLeaf(nlinText(163), 4, id, buttonGlue));
    // Kept so that buildSection can add the confidence limits button to this column once there is
    // a report.
    r->buttonList = left;
    DspNode *boxes = dspNewCheckLeaf(-4, r->boxes, kBoxLabels);
    dspCheckLeafSetProc(boxes, checkGlue, (intptr_t)r);
    DspNode *buttons = dspNewHList(left, right);
    dspAppendChild(buttons, dspNewBorderRect(20, 0, 0, 0, 0, boxes));
    DspNode *panel = dspNewVList(dspNewBorderRect(0, 5, 0, 0, 0, buttons), nullptr);

    // The leaf gets pointers to the four status buffers, so new text has to be copied into those
    // buffers; it will not follow a replaced pointer in other code.
    for (int32_t k = 0; k < 4; k++) r->statusPtr[k] = r->status[k];
    r->statusLeaf = dspNewStvLeaf(4, r->statusPtr, PSTR(""), 8005);
    dspAppendChild(panel, dspNewBorderRect(3, 3, 216, 2, 0, r->statusLeaf));

    DspNode *limits = dspNewHTab(dspNewStvLeaf(-6, kLimitLabels, PSTR(""), 8005), nullptr);
    r->valuesLeaf = dspNewNumvLeaf(6, r->currentShown, 12, 99, nlinText(170), 8005);
    dspAppendChild(limits, r->valuesLeaf);
    dspAppendChild(limits, dspNewNumvEdit(6, r->limits, 11, 99, nlinText(171), 8005, nullptr, 0));
    dspAppendChild(limits, dspNewNumvEdit(1, &r->alpha, 6, 3, nlinText(172), 8005, nullptr, 0));
    // exprDeltaStepAddr takes no report, so this field edits a step that is not held in the
    // report, unlike the limits and alpha beside it.
    if (anyDelta(r))
        dspAppendChild(limits, dspNewNumvEdit(1, exprDeltaStepAddr(), 10, 99, PSTR("\x01\xC6"), 8005, nullptr, 0));
    dspAppendChild(panel, dspNewBorderRect(3, 3, 2, 2, 0, limits));

    DspNode *parms = dspNewHTab(dspNewStvLeaf(r->p, r->namePtr, nlinText(177), 8006), nullptr);
    dspAppendChild(parms, dspNewNumvEdit(r->p, r->beta, 12, 99, nlinText(164), 8006, nullptr, 0));
    // kNoLabels is 64 bytes long, and the count is held to 63 to keep the label walk inside it.
    // With 70 parameters the first 63 get a lock box.
    int32_t p = r->p < 63 ? r->p : 63;
    dspAppendChild(parms, dspNewVList(dspNewStrLeaf(nlinText(159)), dspNewCheckLeaf(-p, r->lockFlags, kNoLabels)));
    dspAppendChild(parms, dspNewNumvLeaf(2, r->sseShow, 12, 99, nlinText(55), 8006));
    r->parmTable = parms;
    dspAppendChild(panel, dspNewBorderRect(3, 3, 2, 2, 0, parms));
    return dspNewReveal(1, 8002, dspNewStrLeafTitle(nlinText(158)), panel);
}

// The engine marks a criterion not computed since the reset with its
// sentinel; the panel shows it missing, never as a number.
void nlinShowCurrent(NlinReport *r) {
    // Only the shown copy is changed. r->current keeps nlinUnset, so code that tests for the
    // sentinel still finds it.
    for (int32_t k = 0; k < 6; k++) r->currentShown[k] = r->current[k] == nlinUnset ? numMissingValue() : r->current[k];
    if (r->valuesLeaf) dspInvalNode(r->valuesLeaf);
}

void nlinRedrawPanel(NlinReport *r) {
    if (r->statusLeaf) dspInvalNode(r->statusLeaf);
    nlinShowCurrent(r);
    if (r->parmTable) dspInvalNode(r->parmTable);
}

// ---- launch ------------------------------------------------------------------------------

static void closeReport(NlinReport *r) {
    DocRecord *d = &r->doc;
    if (d->window) docClose(&d->window->header, 0);
    else docDispose(d);
}

// Returns 0 and sets out to 1 when the report stands, 2 when no document could be made, 1 when
// memory ran out, or the code from nlinBuildDerivatives. Each failure after docNew closes the
// report itself, so the caller has no half-built one to clean up.
int32_t nlinLaunch(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options) {
    if (out) *out = 0;
    DocRecord *d = docNew(nlinText(149), (int32_t)sizeof(NlinReport), nlinClose, t, kitFourCC("vxnf"));
    if (!d) return 2;
    NlinReport *r = nlOf(d);
    docShow(d, 50);
    utilWatchCursor();
    r->table = t;
    // Only the first model column is fitted, though the dialog's model list can return several.
    r->model = roles && roles->xCount > 0 && roles->xList ? roles->xList[0] : nullptr;
    r->response = roles && roles->yCount > 0 && roles->yList ? roles->yList[0] : nullptr;
    r->weight = roles ? roles->weight : nullptr;
    r->freq = roles ? roles->freq : nullptr;
    r->loss = roles ? roles->label : nullptr;
    if (r->model) pstrCopyMax(smdVarName(r->model), r->modelName, 39);
    if (r->response) pstrCopyMax(smdVarName(r->response), r->responseName, 39);
    r->rowsAtLaunch = smdGetRowCount(t);
    // nlinClose rebuilds this array to pair each listener in r->inUse with its column, so the
    // order of the five roles has to stay the same in both places.
    SmdVar *roleColumns[5] = {r->response, r->model, r->weight, r->freq, r->loss};
    for (int32_t k = 0; k < 5; k++)
        if (roleColumns[k]) r->inUse[k] = smdVarAddListener(roleColumns[k], intptr_t(roleColumns[k]), smdVarInUseListener);
    r->rowMap = smdRowMapNew(t, r->rowsAtLaunch);
    if (!r->rowMap) {  // after the memory alert
        closeReport(r);
        return 1;
    }
    smdRowMapSetReport(r->rowMap, &r->doc);
    r->showFormulas = options && options[0] ? 1 : 0;
    if (r->showFormulas) r->formulaList = dspNewVList(nullptr, nullptr);
    int32_t rc = nlinBuildDerivatives(r);
    if (rc) {
        if (rc == 1) alertMessageIndex(1);
        closeReport(r);
        return rc;
    }
    // A weight whose formula refers to the model column changes as the parameters move, so it
    // cannot be treated as fixed data. The two flags record that.
    if (r->weight) {
        pstrCopyMax(smdVarName(r->weight), r->weightName, 39);
        ExprRecord *w = smdVarFormula(r->weight);
        if (w && r->model && exprColumnRefCount(w, r->model) > 0) {
            r->weightDependsModel = 1;
            r->reeval = 1;
        }
    }
    if (nlinAllocWork(r)) {
        alertMessageIndex(1);
        closeReport(r);
        return 1;
    }
    r->root = dspNewVList(nullptr, nullptr);
    DspNode *top = dspNewHList(buildPanel(r), nullptr);
    if (r->showFormulas) {
        buildFormulaPictures(r);
        dspAppendChild(top, dspNewReveal(0, 8007, dspNewStrLeafTitle(nlinText(157)),
                                         dspNewPicSet(dspNewBorderRect(1, 3, 1, 0, 0, r->formulaList))));
    }
    dspAppendChild(r->root, top);
    // In the order of kLimitLabels: 60 iterations, 15 shortenings, then the O, D, G and CL
    // criteria.
    const double limits[6] = {60, 15, 1e-7, 1e-7, 1e-6, 1e-5};
    std::memcpy(r->limits, limits, sizeof limits);
    r->alpha = 0.05;
    pstrCopy(nlinText(169), r->status[0]);
    nlinReset(r);
    // No limit search has run yet, so the CL criterion and the goal SSE start as missing.
    r->current[nlinCL] = numMissingValue();
    r->sseShow[1] = numMissingValue();
    r->state = nlinStateSSE;
    nlinShowCurrent(r);
    docSetRoot(d, r->root);
    d->clickHook = nlinPopup;
    docInval(d);
    docAdjustCursor();
    MEMCheckAll();
    if (out) *out = 1;
    // This does not fail the launch. The report stays open, and nlinButton tests again at each
    // press.
    if (!nlinEvalOn()) evalOffAlert();
    return 0;
}

// ---- buttons and the idle job ------------------------------------------------------------------

// Rows inserted, added, deleted or moved since the fit last started.
static bool rowsChanged(NlinReport *r) {
    return r->rowMap && (!smdRowMapSame(r->rowMap) || smdGetRowCount(r->table) != smdRowMapRows(r->rowMap));
}

// Puts the fit back at its start and shows the SSE there. A changed row map is replaced only once
// the new one exists, so if that fails the old map stays and the next Go sees the change again.
void nlinResetButton(NlinReport *r) {
    if (r->rowMap && rowsChanged(r)) {
        SmdRowMap *now = smdRowMapNew(r->table, -1);
        if (now) smdRowMapFree(r->rowMap), r->rowMap = now, smdRowMapSetReport(now, &r->doc);
    }
    nlinReset(r);
    if (r->modelRec) exprEvalNow(r->modelRec);
    nlinComputeSSE(r);
    // Until the fit converges again, nlinConfidenceLimits returns at once and nlinSaveLimits
    // refuses with an alert.
    r->reportMade = 0;
    nlinRedrawPanel(r);
}

// A serial whose document has closed finds nothing, and the closeProc test confirms the document
// is one of these reports before it is cast.
int32_t nlinButton(uintptr_t serial, int32_t message) {
    DocRecord *d = nullptr;
    if (docFindSerial(serial, kitFourCC("vxnf"), nullptr, &d) != 0 || !d || d->closeProc != nlinClose) return 0;
    NlinReport *r = nlOf(d);
    if (!nlinEvalOn()) {
        nlinStopIdle(r);
        evalOffAlert();
        return 0;
    }
    switch (message) {
        case 1:
            // Rows changed since the fit started: its report and limits are
            // of other rows, so Go fits the rows as they are from the start.
            if (rowsChanged(r)) nlinResetButton(r);
            nlinStartIdle(r);
            break;
        case 2: nlinStopIdle(r); break;
        // Any running job is stopped first, so Step always leaves the fit halted after the one
        // step it asks for.
        case 3:
            nlinStopIdle(r);
            nlinIdle(0, (intptr_t)r);
            break;
        case 4: nlinResetButton(r); break;
        // Sent by the button that buildSection adds, which exists only after a report has been
        // made.
        case 5:
            nlinConfidenceLimits(r);
            docInval(d);
            break;
        default: break;
    }
    return 0;
}

static int32_t idleGlue(intptr_t front, intptr_t report) { return nlinIdle(front, report); }

// A second Go while the fit runs finds r->idle set and does nothing, so one report never has two
// handlers stepping it.
void nlinStartIdle(NlinReport *r) {
    if (r->idle) return;
    r->idle = appAddIdleHandler((intptr_t)r->doc.window, (intptr_t)r, idleGlue);
}

void nlinStopIdle(NlinReport *r) {
    if (!r->idle) return;
    HandlerRec *h = r->idle;
    // Cleared before the removal, so a nested call returns at the test above and the handler is
    // not removed twice.
    r->idle = nullptr;
    appRemoveIdleHandler(h);
}

// Escape and the evaluation switch are tested before each step, so a stop takes effect between
// steps and not inside one. A result of 0 from nlinStep means there is no further work.
int32_t nlinIdle(intptr_t, intptr_t report) {
    NlinReport *r = reinterpret_cast<NlinReport *>(report);
    if (hostEscPressed()) {
        nlinStopIdle(r);
        return 0;
    }
    if (!nlinEvalOn()) {
        nlinStopIdle(r);
        evalOffAlert();
        return 0;
    }
    utilWatchCursor();
    if (nlinStep(r) == 0) nlinStopIdle(r);
    docAdjustCursor();
    return 0;
}

// Returns 0 only when the second derivatives could not be built. The other boxes need no action
// here, since their users read r->boxes when they run.
int32_t nlinCheckChanged(intptr_t report, int32_t box, uint8_t value) {
    NlinReport *r = reinterpret_cast<NlinReport *>(report);
    if (box == nlinBoxSecond) {
        if (value & 1) {
            if (nlinBuildSecondDerivs(r)) return 0;
        } else {
            nlinDropSecondDerivs(r);
        }
    }
    docInval(&r->doc);
    return 1;
}

// ---- pop-up menu and close -------------------------------------------------------------------

static void itemGlue(DocRecord *d, int16_t menu, int16_t item, int16_t, intptr_t) {
    nlinPopupItem(nlOf(d), menu, item);
}

int32_t nlinPopup(DocRecord *report, WinObject *, Point pt, void *command) {
    return docPlatformPopUp(report, pt, GetMenu(nlinMenuId), nullptr, 8000, nullptr, itemGlue,
                            static_cast<DocCommandRecord *>(command));
}

int32_t nlinPopupItem(NlinReport *r, int16_t menu, int16_t item) {
    if (menu != nlinMenuId) return 1;
    // The grid opens only when none is showing. nlinGridDialog frees r->gridSpec, which the edit
    // fields of an open grid still point to.
    if (item == 1 && !r->gridSection) nlinGridDialog(r);
    else if (item == 2 || item == 3) nlinSaveLimits(r, item);
    return 1;
}

// Releases what the report holds outside its own record, in an order that keeps users ahead of
// their data: the idle job first, then listeners and pictures, then the arrays.
void nlinClose(DocRecord *report) {
    NlinReport *r = nlOf(report);
    sbSetText(PSTR("Nlin Close"));
    nlinStopIdle(r);
    smdRowMapFree(r->rowMap);
    r->rowMap = nullptr;
    SmdVar *roleColumns[5] = {r->response, r->model, r->weight, r->freq, r->loss};
    // An empty slot is a role that was not chosen or a listener that was not obtained, so there is
    // nothing to remove.
    for (int32_t k = 0; k < 5; k++)
        if (r->inUse[k]) smdVarRemoveListener(roleColumns[k], r->inUse[k]), r->inUse[k] = nullptr;
    sbSetText(PSTR("Nlin Close 2"));
    if (r->logWindow) {
        // The log stays open; it no longer names this report's variable.
        if (TextWinRecord **tw = (TextWinRecord **)r->logWindow) (*tw)->ownerVariable = nullptr;
        r->logWindow = nullptr;
    }
    for (int32_t k = 0; k < r->picCount; k++) KillPicture(r->pics[k]);
    axisRemoveAllDependents(&r->xAxis);
    axisRemoveAllDependents(&r->yAxis);
    r->picCount = 0;
    nlinDisposeDerivatives(r);
    MEMFree(&r->beta);
    MEMFree(&r->names);
    MEMFree(&r->namePtr);
    MEMFree(&r->cross);
    MEMFree(&r->nlx);
    MEMFree(&r->flags);
    MEMFree(&r->corr);
    MEMFree(&r->xv);
    MEMFree(&r->yv);
    MEMFree(&r->curve);
    MEMFree(&r->gridSpec);
    MEMFree(&r->ciWork);
    sbSetText(PSTR("Nlin Close 2"));
}

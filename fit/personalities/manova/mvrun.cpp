// The MANOVA personality: one least-squares fit of the model to several
// continuous responses, its report (estimates, least-squares means,
// partial covariance and correlation, E and H), the panel where the user
// picks a response design M, and the outline each run design adds with
// its multivariate tests. Designs run are kept on a list until the report
// closes; the repeated-measures and compound dialogs make and run theirs.
#include <cmath>
#include <cstring>

#include "fit/core/fitlocal.h"
#include "fit/personalities/manova/manova.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/menu.h"
#include "kit/sound.h"
#include "numeric/matrix.h"
#include "shell/docs.h"
#include "shell/help.h"

// Carries one MANOVA report from fit to close. manovaFitRun has manovaCompute hang a Fitman record
// on the report and fill it in stages, then builds the panel and the result sections over that
// record's arrays. A choice in the panel leads to the editor or a dialog, and both end in
// manovaRunDesign, which tests the matrix, adds its outline and links it into fm->designs.
// fm->design holds just the matrix still being edited. Nodes and callbacks keep pointers into the
// record, so it has to last until manovaFitClose.
const unsigned char *manovaText(int16_t item) { return dspStrListItem(manovaList, item); }

// Items 69, 142, 146, 208 and 210 of the fit labels stand in our own list
// at 54 to 58 for as long as the shared list leaves them empty.
const unsigned char *manovaLabel3(int16_t item) {
    const unsigned char *t = dspStrListItem(3, item);
    if (t && t[0]) return t;
    switch (item) {
        case 69: return manovaText(54);
        case 142: return manovaText(55);
        case 146: return manovaText(56);
        case 208: return manovaText(57);
        case 210: return manovaText(58);
        default: return t;
    }
}

// The personality pointer is untyped, so the code in the upper bits of flags is checked before the
// cast; a report of another personality gives null.
Fitman *manovaOf(FitReport *r) {
    return r && (r->run.model.flags >> 4) == fitPersManova ? (Fitman *)r->personality : nullptr;
}

// Editor buttons carry the document's serial instead of a pointer, so a click is looked up afresh.
// Comparing closeProc confirms the document is a fit report before it is cast to one.
static Fitman *manovaOfSerial(uint32_t serial) {
    DocRecord *d = nullptr;
    if (docFindSerial(serial, kitFourCC("vxft"), nullptr, &d) != 0 || !d || d->closeProc != fitClose) return nullptr;
    return manovaOf((FitReport *)d);
}

// ---- The fit ----

// First parameters over all effects; a categorical response after the
// first is refused, and so is a first one whose levels would take more
// than its one slot in the design row.
static int32_t layoutParameters(FitModelInfo *m, int32_t *nx) {
    int32_t offset = 0;
    for (int32_t e = 0; e < m->effectCount; e++) {
        MdlEffect *f = &m->effects[e];
        f->firstParm = offset;
        // Reaching the first response fixes nx. An intercept of 1 parameter, an effect of 2 and
        // two responses of 1 each start at 0, 1, 3 and 4, so nx = 3.
        if (e == m->xEffectCount) *nx = offset;
        if (e >= m->xEffectCount && f->columnCount > 0 && f->columns[0]->modelType != 0) {
            if (e > m->xEffectCount || f->parmCount > 1) {
                alertMessage(PSTR("No Multiple Nominal Y's allowed."));
                return 2;
            }
        }
        offset += f->parmCount;
    }
    return 0;
}

int32_t manovaCompute(FitReport *rep, Fitman **out) {
    *out = nullptr;
    FitRun *run = &rep->run;
    FitModelInfo *m = &run->model;
    int32_t nx = 0, ny = m->effectCount - m->xEffectCount, result;
    if (ny < 1) return 2;
    if ((result = layoutParameters(m, &nx))) return result;
    m->xParmCount = nx;
    m->loadCount = m->effectCount;
    Fitman *fm = (Fitman *)MEMNewClear((int32_t)sizeof(Fitman), PSTR("fitman"));
    if (!fm) return 1;
    // Attached before the later steps can fail, so that manovaFitClose finds a half-filled record
    // and frees it.
    rep->personality = fm;
    *out = fm;
    fm->report = rep;
    fm->model = m;
    // -1 stands for no design chosen, because 0 is already the code of repeated measures.
    fm->designCode = -1;
    // The effect names list the X effects first, so the responses' names start at xEffectCount.
    fm->responseNames = m->effectNames ? m->effectNames + m->xEffectCount : nullptr;
    FitRecord *fit = &fm->fit;
    int32_t n = nx + ny;
    // The crossproducts of the nx design columns and ny responses share one packed triangle: n = 5
    // needs 15 elements.
    if ((result = fitCrossAlloc(fit, nx, ny, nx, n * (n + 1) / 2, m->table))) return result;
    fit->noInt = m->noIntercept;
    for (int32_t e = 0; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], fit->parmnames, m);
    if (!m->noIntercept && mdlCenter(m->xEffectCount, n, m->effects, &fit->center)) return 1;
    sbSetText(PSTR("Crossproducts"));
    if ((result = fitCollectCross(m, run->columnCount, run->columns, fit, run->weights, run->freqs, run->rowCount)))
        return result;
    sbSetText(PSTR("Y'Y"));
    // Taken now because fitSolve sweeps the crossproducts in place, after which the raw sums are
    // gone.
    fm->yy = MEMNewDoublesZero(ny * (ny + 1) / 2, PSTR("Y'Y"));
    if (!fm->yy) return 1;
    const double *c = fit->cross;
    double s1 = c[0];
    for (int32_t i = 0; i < ny; i++)
        for (int32_t j = 0; j <= i; j++) {
            int32_t a = nx + i, b = nx + j;
            // Subtracts the product of the two sums over the total weight, with column 0 as the
            // intercept. A response of 1, 2, 3 has square sum 14 and sum 6, giving 14 - 36 / 3 =
            // 2.
            fm->yy[symIndex(i, j)] = c[symIndex(a, b)] - c[symIndex(a, 0)] * c[symIndex(b, 0)] / s1;
        }
    sbSetText(PSTR("Means"));
    if ((result = fitCalcMeans(m, fit))) return result;
    sbSetText(PSTR("Manova Estimate"));
    if ((result = fitSolve(fit))) return result;
    // Singular parameters use up no degrees of freedom, so they are added back: 20 rows, 4
    // parameters and 1 singularity leave 17.
    fm->dfE = fit->nRows - nx + fit->nSing;
    sbSetText(PSTR("Manova Setup"));
    if ((result = manovaSetup(fm))) return result;
    // Has to follow manovaSetup, since the means are built from fm->beta, which is still null
    // before it. Effect 0 is passed over as the intercept.
    for (int32_t e = 1; e < m->xEffectCount; e++)
        if ((result = fitLsMeans(m, fit, &m->effects[e], fm->beta, 1))) return result;
    return 0;
}

// ---- Report sections ----

static DspNode *closedOutline(const unsigned char *title, DspNode *content) {
    return dspNewReveal(0, 8501, dspNewStrLeaf(title), content);
}

// ---- Profile plots ----

static int32_t responsesCount(PstrSource *s) { return ((ManovaResponses *)s)->fm->fit.ny; }
static const unsigned char *responsesName(PstrSource *) { return PSTR("Y Responses"); }
static void responsesItem(PstrSource *s, int32_t i, StringPtr buf) {
    Fitman *fm = ((ManovaResponses *)s)->fm;
    // Starts as an empty string, which is what an index out of range or a missing name yields.
    buf[0] = 0;
    if (fm->responseNames && i >= 0 && i < fm->fit.ny && fm->responseNames[i]) pstrCopy(fm->responseNames[i], buf);
}
static const PstrSourceProcs kResponseProcs = {responsesCount, responsesName, responsesItem};

// One axis for every profile plot, scaled once over the responses' range.
static void scaleProfileAxis(Fitman *fm) {
    AxisRecord *a = &fm->profileAxis;
    // A nonzero width marks an axis that is already scaled, so later calls leave it alone.
    if (a->width != 0) return;
    FitRun *run = &fm->report->run;
    double lo = 0, hi = 0;
    bool any = false;
    for (int32_t r = 0; r < fm->fit.ny && run->columns; r++) {
        int32_t c = run->columnCount - fm->fit.ny + r;
        if (c < 0) continue;
        const StatVar *v = &run->columns[c];
        // The negated comparison rejects a reversed range as well as bounds that do not compare.
        if (numIsMissing(v->min) || numIsMissing(v->max) || !(v->min <= v->max)) continue;
        // Until any is set, lo and hi hold placeholder zeros and must not take part: ranges 2 to 5
        // and 3 to 9 give 2 to 9, not 0 to 9.
        lo = any && lo < v->min ? lo : v->min;
        hi = any && hi > v->max ? hi : v->max;
        any = true;
    }
    if (!any) {  // no column range: the plotted means
        for (int32_t r = 0; r < fm->fit.ny; r++) {
            double m = fm->fit.means[fm->fit.nx + r];
            if (numIsMissing(m)) continue;
            lo = any && lo < m ? lo : m;
            hi = any && hi > m ? hi : m;
            any = true;
        }
    }
    if (!any) return;
    if (hi == lo) lo -= 1, hi += 1;  // a flat range still gets a scale
    axisNiceScale(100, lo, hi, a);
    a->dlgFlags |= 2;
}

// The profile plot of an effect's least-squares means across the
// responses, one line per level; the intercept's is the response means.
static DspNode *profilePlot(Fitman *fm, MdlEffect *f) {
    PstrSource *responses = &fm->profileSource.src;
    DspNode *graph = nullptr;
    int32_t r = 0;
    if (!f) {
        r = fitProfilePlot(&fm->profileAxis, manovaText(53), nullptr, responses, fm->fit.means + fm->fit.nx,
                           &fm->cleanup, &graph, 0);
    } else {
        // Lines per level make sense just for a single categorical column with least-squares
        // means; other effects get no plot, and their section shows the table alone.
        if (f->kind != 1 || f->columnCount != 1 || f->columns[0]->modelType == 0 || !f->lsMeans) return nullptr;
        r = fitProfilePlot(&fm->profileAxis, f->name, (PstrSource *)&f->columns[0]->levelSource, responses, f->lsMeans,
                           &f->cleanup, &graph, 1);
    }
    // Discards the partly built graph, so the section goes on without a plot.
    if (r == 1) {
        dspDispose(graph);
        return nullptr;
    }
    return graph;
}

static void reportSections(Fitman *fm) {
    FitRecord *fit = &fm->fit;
    FitModelInfo *m = fm->model;
    int32_t nx = fit->nx, ny = fit->ny;
    unsigned char *const *rn = fm->responseNames;
    DspNode *root = fm->root;
    dspAppendChild(root, closedOutline(dspStrListItem(3, 23),
                                       dspNewMtxLeaf(nx, ny, 'c', fm->beta, 10, 99, PSTR(""), fit->parmnames, rn, 8501)));
    // The plots built below call back through this source, so its procedures and record must be in
    // place first.
    fm->profileSource.src.procs = &kResponseProcs;
    fm->profileSource.fm = fm;
    scaleProfileAxis(fm);
    DspNode *means = dspNewVList(nullptr, nullptr);
    DspNode *icpt = dspNewVList(profilePlot(fm, nullptr), nullptr);
    // The response means form a single row, stored behind the nx design means.
    dspAppendChild(icpt, dspNewMtxLeaf(1, ny, 'r', fit->means + nx, 10, 99, PSTR(""), nullptr, rn, 8501));
    dspAppendChild(means, closedOutline(manovaText(52), icpt));
    for (int32_t e = 1; e < m->xEffectCount; e++) {
        MdlEffect *f = &m->effects[e];
        if (!f->lsMeans) continue;
        DspNode *body = dspNewVList(profilePlot(fm, f), nullptr);
        dspAppendChild(body, dspNewMtxLeaf(f->cellCount, ny, 'c', f->lsMeans, 10, 99, PSTR(""), f->levelNames, rn, 8501));
        dspAppendChild(means, closedOutline(f->name, body));
    }
    dspAppendChild(root, closedOutline(dspStrListItem(3, 30), means));
    DspNode *partial = dspNewVList(dspNewMtxLeaf(ny, ny, 's', fm->pcov, 10, 99, manovaText(3), rn, rn, 8501), nullptr);
    dspAppendChild(partial, dspNewMtxLeaf(ny, ny, 's', fm->pcorr, 10, 4, manovaText(4), rn, rn, 8501));
    dspAppendChild(root, closedOutline(manovaText(2), partial));
    DspNode *eh = dspNewVList(dspNewMtxLeaf(ny, ny, 's', fm->E, 10, 99, manovaText(6), rn, rn, 8501), nullptr);
    dspAppendChild(eh, dspNewMtxLeaf(ny, ny, 's', fm->wholeH, 10, 99, manovaText(7), rn, rn, 8501));
    // H holds one packed triangle per effect: with 3 responses np = 6, and effect 2 starts at
    // element 12.
    int32_t np = ny * (ny + 1) / 2;
    for (int32_t e = 0; e < m->xEffectCount; e++)
        dspAppendChild(eh, dspNewMtxLeaf(ny, ny, 's', fm->H + np * e, 10, 99, m->effects[e].name, rn, rn, 8501));
    dspAppendChild(root, closedOutline(manovaText(5), eh));
}

// ---- Design outlines ----

static int32_t testPopup(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t, int16_t, int32_t) {
    Fitman *fm = (Fitman *)ref1;
    ManovaTest *t = (ManovaTest *)ref2;
    int32_t r = 0;
    switch (item) {
        case 1: r = manovaCanonDetails(fm, t); break;
        case 2: r = manovaCentroidPlot(fm, t); break;
        case 3:
            // Saving scores adds columns to the table, so a locked document is turned away first;
            // the other items change just the report.
            if (docRefuseIfLocked(&fm->report->doc)) return 1;
            r = manovaSaveCanon(fm->report, t);
            break;
        case 4:
            // Only an effect with least-squares means has cells to contrast.
            if (!t->effect || !t->effect->lsMeans) return 1;
            r = fitContrast(fm->report, t->effect, t->design, t->outline);
            if (r == 2) return 1;
            break;
        default: return 1;
    }
    // Falls through to the relayout even after a memory failure, because the centroid plot may
    // have added its table before its graph failed.
    if (r == 1) alertNoMemory();
    if (fm->root) docRelayout(&fm->report->doc, fm->root);
    docInval(&fm->report->doc);
    return 1;
}

static int32_t designPopup(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t, int16_t, int32_t) {
    Fitman *fm = (Fitman *)ref1;
    MMatrix *d = (MMatrix *)ref2;
    // content stays null until the design's outline has been built, and custom tests append there.
    if (item != 1 || !d->content) return 1;
    if (fitCustomTest(fm->report, d, d->content) == 1) alertNoMemory();
    return 1;
}

void manovaDesignOutline(Fitman *fm, MMatrix *d) {
    FitModelInfo *m = fm->model;
    unsigned char *const *rn = fm->responseNames;
    DspNode *content = dspNewVList(dspNewPopupLeafStd(manovaDesignMenu, nullptr, (uintptr_t)fm, (uintptr_t)d, designPopup),
                                   nullptr);
    if (d->label[0]) dspAppendChild(content, dspNewStrLeaf(d->label));
    dspAppendChild(content, dspNewReveal(0, 8504, dspNewStrLeaf(manovaText(8)),
                                         dspNewMtxLeaf(d->k, d->ny, 'r', d->M, 10, 99, manovaText(9), nullptr, rn, 8504)));
    dspAppendChild(content,
                   dspNewReveal(0, 8504, dspNewStrLeaf(manovaText(10)),
                                dspNewMtxLeaf(fm->fit.nx, d->k, 'c', d->bm, 10, 99, PSTR(""), fm->fit.parmnames, nullptr,
                                              8504)));
    // The sphericity section appears just when the test left positive degrees of freedom.
    if (d->sphericityDf > 0) {
        static const unsigned char *labels[4];
        for (int32_t i = 0; i < 4; i++) labels[i] = manovaText((int16_t)(11 + i));
        // Reads four numbers starting at mauchly, so mauchly, chiSquare, sphericityDf and
        // sphericityProb must stay adjacent and in this order in MMatrix, matching the four
        // labels.
        DspNode *tab = dspNewHTab(dspNewStvLeaf(4, labels, PSTR(""), 8505),
                                  dspNewNumvLeaf(4, &d->mauchly, 9, 99, PSTR(""), 8505));
        dspAppendChild(content, dspNewReveal(1, 8505, dspNewStrLeaf(manovaText(15)), tab));
    }
    int32_t ne = m->xEffectCount;
    // The tests array has ne + 1 entries, and the extra one at index ne is shown first: with 3
    // effects the order is 3, 0, 1, 2.
    for (int32_t i = 0; i <= ne; i++) {
        ManovaTest *t = &d->tests[i == 0 ? ne : i - 1];
        // Set before display because the pop-up's actions append their results to this node.
        t->outline = dspNewVList(dspNewPopupLeafStd(manovaTestMenu, t->popupState, (uintptr_t)fm, (uintptr_t)t, testPopup),
                                 manovaTestTable(d, t));
        dspAppendChild(content, dspNewReveal(1, 8504, dspNewStrLeaf(t->name), t->outline));
    }
    d->content = content;
    d->outline = dspNewReveal(1, 8504, dspNewStrLeafTitle(d->name), content);
    dspAppendChild(fm->root, d->outline);
}

int32_t manovaRunDesign(Fitman *fm, MMatrix *d) {
    int32_t r = manovaTestDesign(fm, d);
    if (r == 1) alertNoMemory();
    // A design that could not be tested leaves here, before it gets an outline or a place on the
    // list.
    if (r) return r;
    // A record made by manovaCompute alone has no root, so designs can be tested without a
    // display.
    if (fm->root) manovaDesignOutline(fm, d);
    // From here the list owns the design and manovaFitClose frees it; the newest comes first.
    d->next = fm->designs;
    fm->designs = d;
    // A one-row design is already its own single column, so a separate test would repeat it.
    if (!fm->eachColumnAlso || d->k < 2) return 0;
    for (int32_t j = 0; j < d->k; j++) {
        MMatrix *c = nullptr;
        if (manovaDesignNew(d->ny, d->xEffects, d->code, 1, &c)) {
            alertNoMemory();
            return 1;
        }
        // Row j of the parent replaces whatever the new one-row design started with.
        memcpy(c->M, d->M + j * d->ny, sizeof(double) * (size_t)d->ny);
        pstrCopy(PSTR("Column"), c->label);
        Str255 num;
        NumToString(j + 1, num);
        pstrAppend(c->label, num);
        c->name = c->label;
        // Turned off while the single column runs, so the nested call does not split it again,
        // then put back for the following columns and later designs.
        uint8_t keep = fm->eachColumnAlso;
        fm->eachColumnAlso = 0;
        r = manovaRunDesign(fm, c);
        fm->eachColumnAlso = keep;
        if (r) {
            if (r != 0 && fm->designs != c) manovaDesignFree(c);
            return r;
        }
    }
    return 0;
}

// ---- The design panel ----

static const unsigned char *const kDesignChoices =
    PSTR("Click Here;Repeated Measures;Sum;Identity;Contrast;Polynomial;Helmert;Profile;Mean;Compound;Custom");

// Reduces each check byte to 0 or 1, since it may carry bits other than dspCheckOn.
static void syncFlags(Fitman *fm) {
    fm->univariateAlso = fm->checks[0] & dspCheckOn ? 1 : 0;
    fm->eachColumnAlso = fm->checks[1] & dspCheckOn ? 1 : 0;
}

// The edit cells point into the design's matrix, so they are removed from the panel before the
// design is freed.
static void clearEditor(Fitman *fm) {
    if (fm->editor) dspRemoveChild(fm->panel, fm->editor);
    fm->editor = fm->editorTable = nullptr;
    manovaDesignFree(fm->design);
    fm->design = nullptr;
    fm->designCode = -1;
}


static void showEditor(Fitman *fm) {
    MMatrix *d = fm->design;
    uint32_t id = fm->report->doc.serial;
    DspNode *tab = dspNewHTab(dspNewStvLeaf(d->ny, fm->responseNames, PSTR(""), 8502), nullptr);
    // The matrix is shown on its side: each row of M becomes an editable column of ny cells beside
    // the response names. The cells work on d->M directly, and no later step reads them back.
    for (int32_t i = 0; i < d->k; i++)
        dspAppendChild(tab, dspNewNumvEdit(d->ny, d->M + i * d->ny, 10, 99, PSTR(""), 8502, nullptr, 0));
    fm->editorTable = tab;
    DspNode *buttons = dspNewHList(dspNewButLeaf(manovaLabel3(208), 1, id, manovaEditorButton),
                                   dspNewButLeaf(manovaLabel3(210), 2, id, manovaEditorButton));
    dspAppendChild(buttons, dspNewButLeaf(manovaText(36), 3, id, manovaEditorButton));
    dspAppendChild(buttons, dspNewButLeaf(manovaText(37), 4, id, manovaEditorButton));
    fm->editor = dspNewVList(tab, buttons);
    if (d->code == mvDesignPoly) dspAppendChild(fm->editor, dspNewStrLeaf(manovaText(38)));
    if (d->code == mvDesignCustom) dspAppendChild(fm->editor, dspNewStrLeaf(manovaText(39)));
    dspAppendChild(fm->panel, fm->editor);
}

// Puts the pop-up back to its prompt, then lays the report out again because nodes were added or
// removed.
static void refresh(Fitman *fm) {
    fm->popupChoice = 0;
    if (fm->root) docRelayout(&fm->report->doc, fm->root);
    docInval(&fm->report->doc);
}

// 1 run, 2 help, 3 orthonormalise, 4 drop the last row.
int32_t manovaEditorButton(uintptr_t serial, int32_t code) {
    Fitman *fm = manovaOfSerial(serial);
    if (!fm) return 0;
    MMatrix *d = fm->design;
    switch (code) {
        case 1: {
            sbSetText(PSTR("Manova Tests"));
            if (!d) {
                SysBeep(5);
                return 0;
            }
            if (d->code == mvDesignPoly) manovaPolyDesign(d);
            const unsigned char *text = nullptr;
            d->label[0] = 0;
            if (fm->nameField && dspStrEditGetText(fm->nameField, &text) && text) {
                // The label is 40 bytes with a leading length byte, so 39 characters fit and a
                // longer name is cut.
                int32_t n = text[0] > 39 ? 39 : text[0];
                memcpy(d->label + 1, text + 1, (size_t)n);
                d->label[0] = (unsigned char)n;
            }
            // Reads the check boxes at run time, so a change made after the design was chosen
            // still counts.
            syncFlags(fm);
            // On success the list owns the design. Clearing the pointer here keeps clearEditor,
            // called next, from freeing a matrix the report is using.
            if (manovaRunDesign(fm, d) == 0) fm->design = nullptr;
            clearEditor(fm);
            refresh(fm);
            return 1;
        }
        case 2: helpToolClick(8502); return 1;
        case 3:
            if (!d) return 0;
            // Other designs are orthonormalised with centring, except Sum: a row of equal weights
            // would become all zeros if its mean were taken out.
            if (d->code == mvDesignPoly) manovaPolyDesign(d);
            else manovaOrthonormalize(d->M, d->k, d->ny, d->code != mvDesignSum);
            docInval(&fm->report->doc);
            return 1;
        case 4:
            // The last remaining row cannot be dropped, as a design needs at least one.
            if (!d || d->k < 2) {
                SysBeep(10);
                return 0;
            }
            // M is stored row by row, so lowering k drops the last row without moving data. That
            // row is the table's last column, which is why the last child goes with it.
            d->k--;
            dspRemoveChild(fm->editorTable, dspLastChild(fm->editorTable));
            refresh(fm);
            return 1;
        default: return 0;
    }
}

int32_t manovaChooseDesign(Fitman *fm, int32_t item) {
    if (item < 2 || item > 11) return 0;
    // Item 1 is the prompt and the rest follow the order of the design codes, so item 4 gives 2,
    // the identity. kDesignChoices and the enum must change together.
    int32_t code = item - 2;
    // Frees an unfinished design first, or the new one would overwrite the pointer to it.
    clearEditor(fm);
    syncFlags(fm);
    int32_t r = 0;
    if (code == mvDesignCompound) {
        r = manovaCompoundDialog(fm);
    } else if (code == mvDesignRepeated) {
        r = manovaRepeatedDialog(fm);
    } else {
        // A row count of 0 leaves it to manovaDesignNew to size the matrix from the code; compound
        // designs pass their own count.
        if (manovaDesignNew(fm->fit.ny, fm->model->xEffectCount, code, 0, &fm->design)) {
            alertNoMemory();
            return 1;
        }
        fm->designCode = code;
        showEditor(fm);
    }
    // The dialog designs leave no editor open, so the pop-up returns to its prompt; the others
    // keep showing the design being edited.
    if (code == mvDesignCompound || code == mvDesignRepeated) fm->popupChoice = 0;
    if (fm->root) docRelayout(&fm->report->doc, fm->root);
    docInval(&fm->report->doc);
    return r;
}

// The leaf passes the menu's code of the item picked; 0 when none was.
static void choiceGlue(uintptr_t ref1, uintptr_t, int32_t code) {
    // The item sits in the low 16 bits of the menu code, so the bits above it are masked off.
    int32_t item = code & 0xFFFF;
    if (item) manovaChooseDesign((Fitman *)ref1, item);
}

static DspNode *designPanel(Fitman *fm) {
    // Two Pascal strings back to back, with length bytes 0x15 = 21 and 0x20 = 32; a changed label
    // needs a new length. A label starting with a digit or a letter from A to F would be read as
    // part of the escape.
    static const unsigned char kChecks[] = "\x15Univariate Tests Also\x20Test Each Column Separately Also";
    fm->nameField = dspNewStrEditLeaf(140, PSTR(""));
    DspNode *list = dspNewVList(dspNewStrLeaf(manovaText(32)), nullptr);
    // An empty text draws nothing: the frame shows where the name is typed.
    dspAppendChild(list, dspNewHList(dspNewStrLeaf(manovaText(33)),
                                     dspNewBorderRect(2, 1, 2, 1, 31, fm->nameField)));
    dspAppendChild(list, dspNewHList(dspNewStrLeaf(manovaText(34)),
                                     dspNewPopoverLeaf(kDesignChoices, &fm->popupChoice, nullptr, choiceGlue,
                                                       (uintptr_t)fm, 0)));
    dspAppendChild(list, dspNewCheckLeaf(-2, fm->checks, kChecks));
    fm->panel = list;
    fm->panelBorder = dspNewBorderRect(4, 4, 4, 4, 0, list);
    return dspNewReveal(1, 8502, dspNewStrLeafTitle(manovaText(35)), fm->panelBorder);
}

// ---- The dialogs ----

static unsigned char *ownedText(const unsigned char *a, const unsigned char *suffix) {
    // 256 bytes hold the longest Pascal string, a length byte and 255 characters. The design needs
    // its own copy because the dialog's name is a local buffer.
    unsigned char *p = (unsigned char *)MEMNewClear(256, PSTR("prefix"));
    if (!p) return nullptr;
    pstrCopy(a, p);
    if (suffix) pstrAppend(p, suffix);
    return p;
}

int32_t manovaRepeatedMeasures(Fitman *fm, const unsigned char *name, uint8_t univariate) {
    fm->univariateAlso = univariate;
    // Sets the panel's check box as well, so the next syncFlags does not undo the choice made in
    // the dialog.
    fm->checks[0] = univariate ? dspCheckOn : 0;
    int32_t ny = fm->fit.ny, ne = fm->model->xEffectCount, result = 0;
    MMatrix *sum = nullptr, *con = nullptr;
    // The first design tests the effects on the sum of the responses, the between-subject part;
    // the second tests differences among the responses, the within-subject part.
    if (manovaDesignNew(ny, ne, mvDesignSum, 0, &sum)) return alertNoMemory(), 1;
    pstrCopy(PSTR("Sum"), sum->label);
    sum->name = manovaText(50);
    sum->wholeKind = 1;
    result |= manovaRunDesign(fm, sum);
    if (result) manovaDesignFree(sum);
    // A single response has no differences to test, so the sum stands alone.
    if (ny < 2) return result;
    if (manovaDesignNew(ny, ne, mvDesignContrast, 0, &con)) return alertNoMemory(), 1;
    pstrCopy(PSTR("Contrast"), con->label);
    con->name = manovaText(51);
    con->wholeKind = 2;
    // Gives names of the form factor*effect: a factor called Time yields the prefix Time*.
    con->prefix = ownedText(name, PSTR("*"));
    int32_t r2 = manovaRunDesign(fm, con);
    if (r2) manovaDesignFree(con);
    return result | r2;
}

// One weight of a contrast between level i and the last level: with last = 2, i = 0 gives 1, 0, -1
// and i = 1 gives 0, 1, -1.
static double fpm(int32_t x, int32_t i, int32_t last) { return x == i ? 1 : x == last ? -1 : 0; }

static void appendLabel(unsigned char *label, const unsigned char *text) {
    // Keeps the label within 39 characters: after 30 characters and a star, 8 more fit and the
    // rest is cut.
    int32_t room = 39 - label[0], n = text[0] < room ? text[0] : room;
    if (n > 0) memcpy(label + 1 + label[0], text + 1, (size_t)n), label[0] = (unsigned char)(label[0] + n);
}

int32_t manovaCompound(Fitman *fm, const unsigned char *nameA, const unsigned char *nameB, int32_t a, int32_t b,
                       uint8_t interaction, uint8_t univariate) {
    int32_t ny = fm->fit.ny, ne = fm->model->xEffectCount;
    // The two level counts must account for each response exactly once: 3 by 4 needs 12 responses.
    if (a < 2 || b < 2 || a * b != ny) return 2;
    fm->univariateAlso = univariate;
    fm->checks[0] = univariate ? dspCheckOn : 0;
    MMatrix *d[3] = {};
    // One row per degree of freedom of factor A, factor B and their interaction: a = 3 and b = 2
    // give 2, 1 and 2 rows, together ny - 1 = 5.
    int32_t rows[3] = {a - 1, b - 1, (a - 1) * (b - 1)}, count = interaction ? 3 : 2, result = 0;
    for (int32_t n = 0; n < count; n++) {
        // The designs are built before the first is run, so on failure the earlier ones are not on
        // the list yet and can be freed here.
        if (manovaDesignNew(ny, ne, mvDesignCompound, rows[n], &d[n])) {
            for (int32_t i = 0; i < n; i++) manovaDesignFree(d[i]);
            return alertNoMemory(), 1;
        }
        for (int32_t j = 0; j < b; j++)
            for (int32_t l = 0; l < a; l++) {
                // The first factor varies fastest, so the responses must be ordered that way: with
                // a = 3, level 1 of B and level 2 of A is response 5.
                int32_t y = j * a + l;
                for (int32_t i = 0; i < rows[n]; i++) {
                    // An interaction row is the product of a B contrast, i / (a - 1), and an A
                    // contrast, i % (a - 1). With a = 3 and b = 2, row 1 combines B weights 1, -1
                    // with A weights 0, 1, -1 into 0, 1, -1, 0, -1, 1.
                    double v = n == 0   ? fpm(l, i, a - 1)
                               : n == 1 ? fpm(j, i, b - 1)
                                        : fpm(j, i / (a - 1), b - 1) * fpm(l, i % (a - 1), a - 1);
                    d[n]->M[i * ny + y] = v;
                }
            }
    }
    appendLabel(d[0]->label, nameA);
    appendLabel(d[1]->label, nameB);
    if (interaction) {
        appendLabel(d[2]->label, nameA);
        appendLabel(d[2]->label, PSTR("*"));
        appendLabel(d[2]->label, nameB);
    }
    // The designs run independently, so a failure in one does not stop the next.
    for (int32_t n = 0; n < count; n++) {
        int32_t r = manovaRunDesign(fm, d[n]);
        if (r) manovaDesignFree(d[n]);
        result |= r;
    }
    return result;
}

static int32_t runDialog(DialogPtr dlg, int32_t (*okCheck)(DialogPtr, Fitman *), Fitman *fm) {
    InitCursor();
    ShowWindow(dlg);
    int16_t hit = 1;
    for (int32_t n = 0; n < 200; n++) {
        ModalDialog(dlgGetFilterProc(), &hit);
        if (hit == 2) break;
        if (hit == 1) {
            // OK closes the dialog once the check accepts the entries; otherwise it stays open for
            // correction.
            if (okCheck(dlg, fm)) break;
            continue;
        }
        if (hit >= 4) dlgToggleCheck(dlg, hit);
        hit = 2;
    }
    return hit;
}

static int32_t repeatedOk(DialogPtr, Fitman *) { return 1; }

int32_t manovaRepeatedDialog(Fitman *fm) {
    DialogPtr dlg = dlgGetNew(19943, nullptr, 0);
    if (!dlg) return 2;
    dlgSetValue(dlg, 4, fm->checks[0] & dspCheckOn ? 1 : 0);
    int32_t hit = runDialog(dlg, repeatedOk, fm);
    Str255 name;
    // The fields are read before DisposeDialog, as the items go away with the dialog, and are used
    // just when OK was hit.
    dlgGetText(dlg, 3, name);
    uint8_t uni = (uint8_t)dlgGetValue(dlg, 4);
    DisposeDialog(dlg);
    if (hit != 1) return 2;
    return manovaRepeatedMeasures(fm, name, uni);
}

static int32_t compoundOk(DialogPtr dlg, Fitman *fm) {
    int32_t a = 0, b = 0;
    dlgGetLong(dlg, 5, &a), dlgGetLong(dlg, 6, &b);
    // With 12 responses 3 by 4 is accepted, while 1 by 12 fails the minimum and 3 by 5 the
    // product.
    if (a >= 2 && b >= 2 && a * b == fm->fit.ny) return 1;
    Str255 n;
    NumToString(fm->fit.ny, n);
    alertMessage2(PSTR("Numbers must be >1, and product must be number of Y's,"), n);
    return 0;
}

int32_t manovaCompoundDialog(Fitman *fm) {
    DialogPtr dlg = dlgGetNew(19942, nullptr, 0);
    if (!dlg) return 2;
    dlgSetValue(dlg, 11, fm->checks[0] & dspCheckOn ? 1 : 0);
    int32_t hit = runDialog(dlg, compoundOk, fm);
    Str255 na, nb;
    int32_t a = 0, b = 0;
    dlgGetText(dlg, 3, na), dlgGetText(dlg, 4, nb);
    dlgGetLong(dlg, 5, &a), dlgGetLong(dlg, 6, &b);
    uint8_t inter = (uint8_t)dlgGetValue(dlg, 7), uni = (uint8_t)dlgGetValue(dlg, 11);
    DisposeDialog(dlg);
    if (hit != 1) return 2;
    // The counts are tested again in manovaCompound, which can also be called without the dialog.
    return manovaCompound(fm, na, nb, a, b, inter, uni);
}

// ---- Run and close ----

static void saveHandler(DocRecord *doc, int16_t menu, int16_t item, int16_t, intptr_t) {
    FitReport *r = (FitReport *)doc;
    Fitman *fm = manovaOf(r);
    if (!fm || menu != manovaSaveMenu) return;
    // The save items add columns to the table, so a locked document is refused before anything is
    // computed.
    if (docRefuseIfLocked(doc)) return;
    // Item 1 saves the discriminant columns. Items 2 and 3 become kinds 1 and 2, residuals and
    // predicted values.
    int32_t result = item == 1 ? manovaSaveDiscrim(fm->model, fm)
                     : item == 2 || item == 3 ? manovaSaveResidPred(r, item - 1, fm->responseNames, fm->beta)
                                              : 0;
    if (result == 1) alertNoMemory();
}

static int32_t clickHook(DocRecord *doc, WinObject *, Point pt, void *command) {
    static MenuHandle save;
    // The menu is loaded on the first click and shared by later reports, so it is not released
    // with any one of them.
    if (!save) save = GetMenu(manovaSaveMenu);
    Fitman *fm = manovaOf((FitReport *)doc);
    return docPlatformPopUp(doc, pt, save, nullptr, 8500, fm ? fm->reportPopup : nullptr, saveHandler,
                            static_cast<DocCommandRecord *>(command));
}

int32_t manovaFitRun(FitReport *rep) {
    Fitman *fm = nullptr;
    int32_t result = manovaCompute(rep, &fm);
    // No report is built after a failure; what was allocated stays attached to the report for
    // manovaFitClose.
    if (result) return result;
    fm->reportPopup[0] = 3;
    fm->root = dspNewVPage(dspNewStrLeafTitle(manovaText(1)), nullptr);
    dspAppendChild(fm->root, designPanel(fm));
    reportSections(fm);
    sbSetText(PSTR("define report"));
    rep->root = fm->root;
    docSetRoot(&rep->doc, fm->root);
    rep->doc.clickHook = clickHook;
    sbSetText(PSTR(""));
    return 0;
}

void manovaFitClose(FitReport *rep) {
    Fitman *fm = manovaOf(rep);
    if (!fm) return;
    fitCrossFree(&fm->fit);
    while (fm->designs) {
        // The link is read before the design that holds it is freed.
        MMatrix *n = fm->designs->next;
        manovaDesignFree(fm->designs);
        fm->designs = n;
    }
    // The design still in the editor is not on the list, so the loop above has not freed it.
    manovaDesignFree(fm->design);
    MEMFree(&fm->beta), MEMFree(&fm->pcov), MEMFree(&fm->pcorr), MEMFree(&fm->E), MEMFree(&fm->H);
    MEMFree(&fm->wholeH), MEMFree(&fm->testndf), MEMFree(&fm->yy);
    utilCleanupRun(&fm->cleanup);
    // The axis is stored inside the record, so its dependents are detached while that memory still
    // exists.
    axisRemoveAllDependents(&fm->profileAxis);
    // Comes last because the steps above reach their data through this record.
    MEMFree(&rep->personality);
}

// The Fit Model driver: every run starts in fitInitialize, which prepares
// the run, opens the report window and hands it to the personality by its
// code; fitClose is the report's close procedure.
#include "fit/core/fitlocal.h"
#include "analyses/univariate/services.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "host/services.h"
#include "display/services.h"
#include "table/rowmap.h"
#include "shell/scwind.h"

// Control runs from fitInitialize, which takes a given model or builds one from column roles,
// through preparation and the opening of the window, to the one routine that matches the model's
// personality. The report owns the prepared run once its window exists, and closing the window
// then releases it. Result 0 means no failure, 1 means memory ran out, and other values are
// refusals or failures.
static int32_t fitRun(MdlModel *model, SmdTable *table, FitReport **out);

static int32_t runPersonality(FitReport *r, int32_t code) {
    switch (code) {
        case fitPersStdLs: return fitStdLsRun(r);
        case fitPersNominal: return nomFitRun(r);
        case fitPersOrdinal: return ordFitRun(r);
        case fitPersStepwise: return fitStepRun(r);
        case fitPersScreening: return fitScreenRun(r);
        case fitPersDOptimal: return fitOptRun(r);
        case fitPersLogVar: return fitLogVarRun(r);
        case fitPersPropHaz: return fitPHRun(r);
        case fitPersSurvival: return fitLifeRun(r, r->run.distribution);
        case fitPersManova: return manovaFitRun(r);
        default: return 0;  // no personality: the report opens with what it has
    }
}

void fitClose(DocRecord *doc) {
    // The cast holds only while doc is the first member of FitReport.
    FitReport *r = (FitReport *)doc;
    sbSetText(PSTR("CLOSE doc"));
    // fitPrepare packs the personality above the low four option bits of flags, so shifting right
    // by 4 recovers it.
    if (r->run.model.effects) switch (r->run.model.flags >> 4) {
            case fitPersStdLs: fitStdLsClose(r); break;
            case fitPersNominal: nomFitClose(r); break;
            case fitPersOrdinal: ordFitClose(r); break;
            case fitPersLogVar: fitLogVarClose(r); break;
            case fitPersPropHaz: fitPHClose(r); break;
            case fitPersSurvival: fitLifeClose(r); break;
            case fitPersManova: manovaFitClose(r); break;
            default: break;
        }
    // These three closers stand outside the effects test above, so they run even when the run has
    // no effects.
    if ((r->run.model.flags >> 4) == fitPersStepwise) fitStepClose(r);
    if ((r->run.model.flags >> 4) == fitPersScreening) fitScreenClose(r);
    if ((r->run.model.flags >> 4) == fitPersDOptimal) fitOptClose(r);
    // Comes last because the closers above still read the run.
    fitRunFree(&r->run);
}

int32_t mdlModelFromRoles(SmdRoles *roles, SmdTable *table, MdlModel *m) {
    *m = MdlModel{};
    m->table = table;
    if (!roles) return 0;
    int32_t types = 0;
    // One bit per modeling type: responses of types 0 and 2 give 1 | 4 = 5, and 5 & 4 is not zero,
    // so the mix is refused. A single type leaves one bit and passes.
    for (int32_t y = 0; y < roles->yCount; y++) types |= 1 << smdVarModelType(roles->yList[y]);
    if (types & (types - 1)) {
        alertMessageIndString(fitLabelList, 239);
        return 2;
    }
    // Type 0 alone gives types 1: one response selects least squares, several select Manova.
    // Without responses types is 0 and no personality is set.
    m->personality = types == 4 ? fitPersNominal : types == 2 ? fitPersOrdinal
                     : types == 1 ? (roles->yCount == 1 ? fitPersStdLs : fitPersManova) : fitPersNone;
    m->weight = roles->weight;
    m->freq = roles->freq;
    // The spare slot keeps the request above zero bytes when there are no X columns.
    m->terms = (MdlTerm *)MEMNewClear((roles->xCount + 1) * (int32_t)sizeof(MdlTerm), PSTR("ModelEffects"));
    m->ys = (SmdVar **)MEMNewClear((roles->yCount + 1) * (int32_t)sizeof(SmdVar *), PSTR("ModelYEffects"));
    if (!m->terms || !m->ys) return mdlModelFree(m), 1;
    m->termCapacity = roles->xCount + 1;
    m->yCapacity = roles->yCount + 1;
    for (int32_t x = 0; x < roles->xCount; x++) {
        MdlTerm *t = &m->terms[m->termCount++];
        // Each X column becomes a main effect of its own; roles never produce crossed terms.
        t->columns[0] = roles->xList[x];
        t->columnCount = t->crossCount = 1;
    }
    for (int32_t y = 0; y < roles->yCount; y++) m->ys[m->yCount++] = roles->yList[y];
    return 0;
}

int32_t fitInitialize(MdlModel *given, SmdTable *table, SmdRoles *roles, FitReport **out) {
    *out = nullptr;
    MdlModel fromRoles{};
    MdlModel *model = given;
    if (!model) {
        int32_t r = mdlModelFromRoles(roles, table, &fromRoles);
        // Roles without a response return 0 with out still null, so callers must check out as well
        // as the result.
        if (r || fromRoles.yCount == 0) return mdlModelFree(&fromRoles), r;
        model = &fromRoles;
    }
    int32_t result = fitRun(model, table, out);
    // Still empty when the caller gave a model, which stays the caller's to free.
    mdlModelFree(&fromRoles);
    return result;
}

static int32_t fitRun(MdlModel *model, SmdTable *table, FitReport **out) {
    // The run is prepared before the window opens, so that a refused model
    // leaves nothing behind; it becomes the report's once the window exists.
    FitRun run;
    int32_t result;
    result = fitPrepare(model, table, &run);
    // A refusal here has shown its own message; a memory failure shows none.
    if (result) {
        // fitPrepare clears the run before anything else, so a run abandoned halfway holds nulls
        // where it never got to.
        fitRunFree(&run);
        return result;
    }
    FitReport *r = (FitReport *)docNew(dspStrListItem(3, 72), (int32_t)sizeof(FitReport), fitClose, table,
                                       kitFourCC("vxft"));
    if (!r) {
        fitRunFree(&run);
        return 1;
    }
    // The copy hands the run's memory to the report. From here the local run must not be freed, or
    // the same blocks would be freed twice.
    r->run = run;
    smdRowMapSetReport(r->run.model.rowMap, &r->doc);
    docShow(&r->doc, 0);
    result = runPersonality(r, model->personality);
    if (result) {
        if (result == 1) alertMessageIndString(fitMsgList, fitMsgNoMemory), MEMFailureAlert();
        else if (result != 3) alertMessageIndString(fitMsgList, fitMsgFailed);  // 3: declined, already said
        // The window's close procedure frees the run, so no fitRunFree is needed here.
        docClose(&r->doc.window->header, 0);
        return result;
    }
    sbSetText(PSTR("Fit Done"));
    // A root the personality has already installed is kept.
    if (!r->doc.root) docSetRoot(&r->doc, r->root);
    docInval(&r->doc);
    docAdjustCursor();
    docShow(&r->doc, 2);
    *out = r;
    return 0;
}

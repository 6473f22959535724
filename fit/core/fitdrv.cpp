// The Fit Model driver: every run starts in fitInitialize, which prepares
// the run, opens the report window and hands it to the personality by its
// code; fitClose is the report's close procedure. Personalities of later
// work say so in one alert.
#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "host/services.h"
#include "display/services.h"
#include "shell/scwind.h"

static int32_t pendingPersonality(int32_t code) {
    static const struct {
        int32_t code;
        const char *name;
    } names[] = {{fitPersScreening, "Screening"},       {fitPersStepwise, "Stepwise"},
                 {fitPersManova, "MANOVA"},             {fitPersLogVar, "Log Variance"},
                 {fitPersNominal, "Nominal Logistic"},  {fitPersOrdinal, "Ordinal Logistic"},
                 {fitPersPropHaz, "Proportional Hazards"}, {fitPersDOptimal, "DOptimal"},
                 {fitPersSurvival, "Parametric Survival"}};
    for (auto &n : names)
        if (n.code == code) {
            Str255 t;
            pstrCopyC(n.name, t);
            pstrAppend(t, PSTR(" is not built yet."));
            alertNoteText(t, nullptr, nullptr, nullptr);
            return 2;
        }
    return 0;
}

static int32_t runPersonality(FitReport *r, int32_t code) {
    switch (code) {
        case fitPersStdLs: return fitStdLsRun(r);
        default: return pendingPersonality(code);
    }
}

void fitClose(DocRecord *doc) {
    FitReport *r = (FitReport *)doc;
    sbSetText(PSTR("CLOSE doc"));
    if (r->run.model.effects && (r->run.model.flags >> 4) == fitPersStdLs) fitStdLsClose(r);
    fitRunFree(&r->run);
}

int32_t fitInitialize(MdlModel *model, SmdTable *table, FitReport **out) {
    *out = nullptr;
    if (!model) return 0;
    // The run is prepared before the window opens, so that a refused model
    // leaves nothing behind; it becomes the report's once the window exists.
    FitRun run;
    int32_t result = fitPrepare(model, table, &run);
    if (result == 0 && run.yCount < 1) {
        fitRunFree(&run);
        return 0;
    }
    // A refusal here has shown its own message; a memory failure shows none.
    if (result) {
        fitRunFree(&run);
        return result;
    }
    FitReport *r = (FitReport *)docNew(dspStrListItem(3, 72), (int32_t)sizeof(FitReport), fitClose, table,
                                       kitFourCC("vxft"));
    if (!r) {
        fitRunFree(&run);
        return 1;
    }
    r->run = run;
    docShow(&r->doc, 0);
    result = runPersonality(r, model->personality);
    if (result) {
        if (result == 1) alertMessageIndString(fitMsgList, fitMsgNoMemory), MEMFailureAlert();
        else alertMessageIndString(fitMsgList, fitMsgFailed);
        docClose(&r->doc.window->header, 0);
        return result;
    }
    sbSetText(PSTR("Fit Done"));
    if (!r->doc.root) docSetRoot(&r->doc, r->root);
    docInval(&r->doc);
    docAdjustCursor();
    docShow(&r->doc, 2);
    *out = r;
    return 0;
}

// The summary window's box buttons: more statistics for the summary, and
// its help.
#include "table/svdderived.h"
#include "tables/services.h"
#include "kit/menu.h"
#include "shell/help.h"
#include "shell/scwind.h"
#include "table/smdata.h"
#include "table/svdview.h"

// Answers a summary view's buttons: a negative box sets the derived item given in arg, while any
// other opens its pop-up, where box 1 shows help and the rest build further statistics into the
// same summary table.
int32_t svdSummaryPopupProc(WinObject *o, SvdView *v, int32_t box, intptr_t arg) {
    if (!v) return 0;
    if (box < 0) {
        svdSetDerivedItem(v, (int32_t)arg);
        return 1;
    }
    int16_t item = winBoxButtonPopUp(o, nullptr, box, (int16_t)arg, nullptr, nullptr);
    if (item <= 0) return 0;
    if (box == 1) {
        helpShowTopic(6050);
        return 1;
    }
    SmdTable *t = v->table;
    SummSpec spec = {};
    spec.source = smdGetSource(t);
    spec.summary = t;
    if (spec.source && summDialogBlank(&spec, 1)) summBuild(&spec);
    // Runs whether or not a summary was built.
    summSpecFree(&spec);
    return 1;
}

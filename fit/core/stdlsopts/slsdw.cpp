// The Durbin-Watson table of a Standard Least Squares report: the
// statistic, the residuals used and their lag-1 autocorrelation.
#include "display/services.h"
#include "fit/core/fitlocal.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/tbutil.h"
#include "kit/types.h"
#include "shell/docs.h"

enum : int16_t { slsLabels = 24048 };

struct SlsDurbinWatson {
    UtilCleanup link;
    double dw, count, autocorrelation, prob;
};

static void dwFree(UtilCleanup *rec) { MEMFreePtr(rec); }

int32_t fitStdLsDurbinWatson(FitReport *r) {
    FitRecord *fit = (FitRecord *)r->personality;
    if (!fit) return 2;
    int32_t key = (int32_t)kitFourCC("vxdw");
    if (utilCleanupFind(fit->cleanup, key)) return 0;
    int32_t result = fitSlsEnsureLeverages(&r->run, fit);
    if (result) return result;
    int32_t n = smdGetRowCount(fit->table), used = 0;
    const double *e = fit->leverage.resid;
    for (int32_t i = 0; i < n; i++) used += !numIsMissing(e[i]);
    if (used == 0) return 2;
    SlsDurbinWatson *d = (SlsDurbinWatson *)utilCleanupAdd((int32_t)sizeof(SlsDurbinWatson), key, &fit->cleanup, dwFree);
    if (!d) return 1;
    fitDurbinWatsonStats(e, n, &d->dw, &d->autocorrelation);
    d->count = used;
    d->prob = numMissingValue();  // the exact probability is not computed here
    DspNode *tab = dspNewHTab(dspNewNumvLeaf(1, &d->dw, 9, 99, dspStrListItem(slsLabels, 16), 0), nullptr);
    dspAppendChild(tab, dspNewNumvLeaf(1, &d->count, 7, 0, dspStrListItem(slsLabels, 17), 0));
    dspAppendChild(tab, dspNewNumvLeaf(1, &d->autocorrelation, 8, 4, dspStrListItem(slsLabels, 18), 0));
    dspAppendChild(tab, dspNewNumvLeaf(1, &d->prob, 8, 97, dspStrListItem(slsLabels, 19), 0));
    DspNode *o = dspNewReveal(1, 3460, dspNewStrLeaf(dspStrListItem(slsLabels, 16)), tab);
    dspAppendChild(r->leftColumn, dspNewIfNode(&r->optionStates[1 + 14], o));
    docRelayout(&r->doc, r->root);
    return 0;
}

// The iteration history: a ring of the last 30 iterations of a
// maximum-likelihood fit, drawn row by row into the current port while the
// fit runs, and handed to the report as a closed outline when it is done.
#include <cstring>

#include "display/services.h"
#include "fit/personalities/logistic/logistic.h"
#include "foundation/memblock.h"
#include "kit/quickdraw.h"

IterHistory *nomIterHistNew(const unsigned char *title) {
    IterHistory *h = (IterHistory *)MEMNewClear((int32_t)sizeof(IterHistory), PSTR("iter"));
    if (!h) return nullptr;
    h->pendingLabel = PSTR("Initial");
    h->iterColumn = dspNewNumvLeaf(0, h->iterNumbers, 3, -1, dspStrListItem(logLabelList, 222), 0);
    h->labelColumn = dspNewStvLeaf(0, h->labels, dspStrListItem(logLabelList, 223), 0);
    h->objectiveColumn = dspNewNumvLeaf(0, h->objective, 12, 98, title, 0);
    h->value2Column = dspNewNumvLeaf(0, h->value2, 10, 99, dspStrListItem(logLabelList, 224), 0);
    h->value3Column = dspNewNumvLeaf(0, h->value3, 10, 99, dspStrListItem(logLabelList, 225), 0);
    DspNode *spacer = dspNewStvLeaf(0, h->labels, PSTR(" "), 0);
    if (!h->iterColumn || !h->labelColumn || !h->objectiveColumn || !h->value2Column || !h->value3Column || !spacer) {
        DspNode *all[] = {h->iterColumn, h->labelColumn, h->objectiveColumn, h->value2Column, h->value3Column, spacer};
        for (DspNode *n : all)
            if (n) dspDispose(n);
        MEMFreePtr(h);
        return nullptr;
    }
    h->table = dspNewHTab(h->iterColumn, h->objectiveColumn);
    if (!h->table) {
        DspNode *all[] = {h->iterColumn, h->labelColumn, h->objectiveColumn, h->value2Column, h->value3Column, spacer};
        for (DspNode *n : all) dspDispose(n);
        MEMFreePtr(h);
        return nullptr;
    }
    dspAppendChild(h->table, spacer);
    dspAppendChild(h->table, h->labelColumn);
    dspAppendChild(h->table, h->value2Column);
    dspAppendChild(h->table, h->value3Column);
    // The table is drawn only into a report's own port; a fit run without a
    // window (tests, refits) keeps its rows without drawing them anywhere.
    return h;
}

void nomIterHistAdd(IterHistory *h, int32_t iteration, const unsigned char *label, double objective, double second,
                    double third) {
    if (!h) return;
    int32_t slot = h->count % iterRing;
    h->count++;
    h->iterNumbers[slot] = iteration;
    h->labels[slot] = h->pendingLabel;
    h->pendingLabel = label;
    h->objective[slot] = objective;
    h->value2[slot] = second;
    h->value3[slot] = third;
    int32_t rows = h->count < iterRing ? h->count : iterRing;
    DspNode *numv[] = {h->iterColumn, h->objectiveColumn, h->value2Column, h->value3Column};
    for (DspNode *n : numv) dspNumvSetCount(n, rows);
    dspStvSetCount(h->labelColumn, rows);
}

DspNode *nomIterHistNode(IterHistory *h) {
    if (!h || !h->table) return nullptr;
    DspNode *t = h->table;
    h->table = nullptr;
    return dspNewReveal(0, 4050, dspNewStrLeaf(dspStrListItem(logLabelList, 226)), t);
}

void nomIterHistFree(IterHistory **h) {
    if (!h || !*h) return;
    if ((*h)->table) dspDispose((*h)->table);
    MEMFree(h);
}


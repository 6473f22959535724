// What the program asks of a summary window: whether it is in summary mode,
// its window, and clearing a propagation guard left set. Kept apart from
// the drawing, so that callers below the shell link only this.
#include "table/svdderived.h"
#include "tables/services.h"
#include "table/smdata.h"
#include "table/svdview.h"

Boolean svdIsSummaryView(SvdView *v) { return v && summIsSummaryTable(v->table) && v->derivedItem == 1; }

WinObject *svdAuxRecord(SvdView *v) { return v ? v->object : nullptr; }

void svdSummarySyncReset(WinObject *, SmdTable *t) {
    if (!summIsSummaryTable(t)) return;
    SummaryInfo *si = (SummaryInfo *)smdGetByInfo(t);
    if (si && summSyncFlags(si)) summSetSyncFlags(si, 0);
}

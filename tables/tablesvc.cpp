// The Tables menu's small services that other subsystems call: the
// formula-evaluation switch, renaming a table, the summary window test and
// the group tables of a summary. Kept apart from the dispatcher, so that a
// caller of these does not link every command.
#include "tables/services.h"
#include "kit/quickdraw.h"
#include "shell/appstate.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdata.h"
#include "table/smdedit.h"
#include "table/smdsubview.h"
#include "table/svdview.h"

static int32_t formulaEval = 1;

int32_t scdatFormulaEvalOn(void) { return formulaEval; }

void scdatToggleFormulaEval(void) { formulaEval = formulaEval ? 0 : 1; }

Boolean summIsSummaryWindow(WinObject *o) {
    return o && winKindOf(o) == winKindTable && svdIsSummaryView((SvdView *)winDataOf(o));
}

int32_t scdatRenameTable(SmdTable *t, ConstStr255Param name) {
    if (!t) return 0;
    smdRename(t, name);
    // A renamed table is no longer tied to its file: the next save asks.
    if (!smdHasSource(t)) {
        smdGetFileSpec(t)->vRefNum = 0;
        smdSetFlags(t, 0);
    }
    return 0;
}

void scdatOpenGroupTables(WinObject *o) {
    SmdTable *t = appCurrentTable();
    if (!t) return;
    if (smdIsView(t)) t = smdGetSource(t);
    if (!t) return;
    int32_t n = smdByGroupBegin(t, o);
    if (CursHandle c = GetCursor(watchCursor)) SetCursor(*c);
    if (n <= 0) svdShowTable(t);
    for (int32_t i = 0; i < n; i++) {
        SmdTable *g = smdByGroupNext(t, 1);
        if (!g) break;
        svdShowTable(g);
    }
    InitCursor();
}

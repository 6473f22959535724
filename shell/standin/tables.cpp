// Stand-in for the table commands.
#include "shell/standin/standin.h"

// Records only the menu command in the trace; the other calls do nothing, and every window is
// reported as not a summary.
void scdatTablesMenu(WinObject *, int32_t) { standinTraceAdd("scdatTablesMenu"); }
void scdatOpenGroupTables(WinObject *) {}
void scdatRenameTable(SmdTable *, ConstStr255Param) {}
Boolean summIsSummaryWindow(WinObject *) { return 0; }

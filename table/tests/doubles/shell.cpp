// Test double of the application shell's services to the data table: the
// list of open tables, the program's file version and the summary-window
// test, for tests below the shell.
#include "table/smdata.h"
#include "table/smdfile.h"
#include "shell/appstate.h"
#include "shell/winobj.h"
#include "tables/services.h"

static SmdTable *openTables;
static SmdTable *currentTable;

void appTableListUpdate(SmdTable *t, int32_t operation) {
    if (operation == 1) {
        openTables = smdListPush(t, openTables);
        currentTable = t;
    } else if (operation == 2) {
        openTables = smdListRemove(openTables, t);
        if (currentTable == t) currentTable = nullptr;
    }
}

void appDisposeTableList(void) {
    SmdTable *t = openTables;
    openTables = nullptr;
    smdDisposeAllTables(t);
}

SmdTable *appCurrentTable(void) { return currentTable; }
void appSetCurrentTable(SmdTable *t) { currentTable = t; }

// The second byte of the program's version resource: its file version.
int32_t appVersMinor(int16_t id) { return 3; }

// A window handed here stands for the summary table it shows.
bool winIsLinkedSummary(void *window) { return summIsSummaryTable((SmdTable *)window); }

int32_t appTableCount(void) {
    int32_t n = 0;
    for (SmdTable *t = openTables; t; t = t->next) n++;
    return n;
}

bool appIsOpenTable(SmdTable *t) {
    for (SmdTable *p = openTables; p; p = p->next)
        if (p == t) return true;
    return false;
}

SmdTable *appFindTableByFile(int16_t vRefNum, ConstStr255Param name) {
    for (SmdTable *t = openTables; t; t = t->next)
        if (smdIsFromFile(t, vRefNum, name)) return t;
    return nullptr;
}

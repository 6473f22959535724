// Where the program puts a transport member's table. Its own module, so
// that only the program, which has the spreadsheet windows, links it.
#include "io/xptimport.h"
#include "table/services.h"
#include "table/smdata.h"
#include "table/svdview.h"

void xptShowMember(SmdTable *t, Boolean show, Boolean save) {
    if (save) svdSaveTable(t, 2);
    if (show) svdShowTable(t);
    else smdDispose(t);
}

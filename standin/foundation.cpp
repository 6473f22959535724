// Stand-in for the foundation's dialog helpers and file selection, not
// built yet: dialogs and files come straight from the kit.
#include "foundation/services.h"

#include "kit/dialog.h"
#include "kit/file.h"

// The dialog from its resource, without the helpers' placing and hiding.
WindowPtr dlgOpen(int16_t id, int16_t, GrafPtr *portSave, intptr_t refCon) {
    if (portSave) GetPort(portSave);
    DialogPtr d = GetNewDialog(id, nullptr, (WindowPtr)-1);
    if (d && refCon) SetWRefCon(d, refCon);
    return d;
}
// Hands the event to the Dialog Manager only.
void dlgModelessEvent(WindowPtr, EventRecord *e) {
    DialogPtr d = nullptr;
    int16_t item = 0;
    DialogSelect(e, &d, &item);
}
int32_t dlgEditCommand(WinObject *, int16_t) { return 0; }
// Asks nothing: cancelled.
Boolean dlgAskText(int16_t, ConstStr255Param, ConstStr255Param, ConstStr255Param, ConstStr255Param,
                   unsigned char *result) {
    result[0] = 0;
    return 0;
}
void dlgRefreshWindow(WindowPtr) {}
void svListColorLDEF(int16_t, Boolean, Rect *, Cell, int16_t, int16_t, ListHandle) {}

// The dialogs' choices are not kept.
void fileSetSelectKind(int16_t) {}
void fileSetSelectMode(int16_t) {}
void fileSetMemberName(const char *) {}
void fileSetSaveOption(int16_t) {}
int16_t fileGetSaveOption(void) { return 0; }
void fileExportOptionsApply(void) {}
void fileExportOptionsDialog(void) {}
// The data fork straight from the kit, without the selection's checks.
OSErr fileOpenFork(int16_t vRefNum, ConstStr255Param name, int16_t, int16_t *refNum) {
    return FSOpen(name, vRefNum, refNum);
}

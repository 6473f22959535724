// Stand-in for the dialog helpers: dialogs opened straight from the kit.
#include "kit/dialog.h"
#include "shell/standin/standin.h"

// Opens dialogs from their resources in front of all windows and hands modeless events to the
// Dialog Manager, ignoring the item hit; edit commands and text questions are answered with 0.
WindowPtr dlgOpen(int16_t id, int16_t, GrafPtr *portSave, intptr_t refCon) {
    if (portSave) GetPort(portSave);
    DialogPtr d = GetNewDialog(id, nullptr, (WindowPtr)-1);
    if (d && refCon) SetWRefCon(d, refCon);
    return d;
}

void dlgModelessEvent(WindowPtr, EventRecord *e) {
    DialogPtr d = nullptr;
    int16_t item = 0;
    DialogSelect(e, &d, &item);
}

int32_t dlgEditCommand(WinObject *, int16_t) { return 0; }

Boolean dlgAskText(int16_t, ConstStr255Param, ConstStr255Param, ConstStr255Param, ConstStr255Param,
                   unsigned char *result) {
    // A zero length byte leaves the caller an empty Pascal string.
    result[0] = 0;
    return 0;
}

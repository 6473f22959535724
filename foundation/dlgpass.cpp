// Handing other windows' events on while a dialog or the progress window
// holds the loop, so the windows behind keep redrawing. A module of its own:
// the progress window needs it without the rest of the dialog helpers.
#include "foundation/dialogs.h"

#include "kit/dialog.h"
#include "kit/window.h"
#include "shell/scwind.h"
#include "shell/winobj.h"

void dlgPassEvent(DialogPtr d, EventRecord *e) {
    WindowPtr w = (WindowPtr)e->message;
    if (!w || w == d) return;
    if (((WindowPeek)w)->windowKind != dialogKind) {
        winUpdate(w, winObjectOf(w));
    } else if (IsDialogEvent(e)) {
        DialogPtr other = nullptr;
        int16_t item = 0;
        DialogSelect(e, &other, &item);
    }
}

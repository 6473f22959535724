// Start-up of the formula engine.
#include "formula/services.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/winobj.h"

Boolean exprInit(void) {
    exprQueueClear();
    if (int32_t e = frmRegisterAll()) {
        alertErrorCode(e);
        return 0;
    }
    appAddIdleHandler(0, 0, exprEvalQueued);
    menuInsertById(31212);
    return calcRegisterClass();
}

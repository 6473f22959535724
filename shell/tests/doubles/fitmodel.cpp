// The Fit Model dialog for the shell's tests: a note alert stands for it.
#include "fit/core/services.h"
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"

int32_t mdlDialogLaunch(SmdTable *, WinObject *, int32_t) {
    alertNoteText(PSTR("Fit Model is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t fitStdLsPrefsDialog(void) { return 0; }
int32_t fitScreenPrefsDialog(void) { return 0; }
int32_t nomPrefsDialog(void) { return 0; }

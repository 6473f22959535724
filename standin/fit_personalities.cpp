// Stand-ins for the profilers and saves the Screening report's menus call.
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"

// Each says once that it is not built yet.
static int32_t notBuiltYet(const unsigned char *what) {
    Str255 t;
    pstrCopy(what, t);
    pstrAppend(t, PSTR(" is not built yet."));
    alertNoteText(t, nullptr, nullptr, nullptr);
    return 2;
}
int32_t manovaSaveResidPred(FitReport *, int32_t kind, unsigned char *const *, const double *) {
    return notBuiltYet(kind == 1 ? PSTR("Saving residuals") : PSTR("Saving predicted values"));
}

// Stand-in for the nonlinear fit: a note alert says it is not built yet.
#include "fit/personalities/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"

int32_t nlinLaunchDialog(SmdTable *, SmdRoles *, uint8_t *) {
    alertNoteText(PSTR("Nonlinear Fit is not built yet."), nullptr, nullptr, nullptr);
    return 0;
}
int32_t nlinLaunch(SmdTable *, SmdRoles *, int32_t *, uint8_t *) { return 0; }

// The profilers and the saves of the Screening report's menus say once that they are not built yet.
static int32_t notBuiltYet(const unsigned char *what) {
    Str255 t;
    pstrCopy(what, t);
    pstrAppend(t, PSTR(" is not built yet."));
    alertNoteText(t, nullptr, nullptr, nullptr);
    return 2;
}
int32_t profPredictionOpen(FitReport *) { return notBuiltYet(PSTR("The prediction profiler")); }
int32_t profContourOpen(FitReport *) { return notBuiltYet(PSTR("The contour profiler")); }
int32_t manovaSaveResidPred(FitReport *, int32_t kind, unsigned char *const *, const double *) {
    return notBuiltYet(kind == 1 ? PSTR("Saving residuals") : PSTR("Saving predicted values"));
}
int32_t desirGridOutput(FitScreen *) { return notBuiltYet(PSTR("The desirability grid output")); }

// Stand-ins for the profilers and the grid output the Screening report's menus call.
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
int32_t profPredictionOpen(FitReport *) { return notBuiltYet(PSTR("The prediction profiler")); }
int32_t profContourOpen(FitReport *) { return notBuiltYet(PSTR("The contour profiler")); }
int32_t desirGridOutput(FitScreen *) { return notBuiltYet(PSTR("The desirability grid output")); }

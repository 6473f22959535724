// The survival personalities of Fit Model, parametric survival regression
// and proportional hazards, wait for the model fitting core: each says so
// in one alert and makes no report.
#include "analyses/univariate/services.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"

int32_t fitLifeRun(FitDocument *, int32_t) {
    alertNoteText(PSTR("Parametric Survival is not built yet."), nullptr, nullptr, nullptr);
    return 3;
}
void fitLifeClose(FitDocument *) {}

int32_t fitPHRun(FitDocument *) {
    alertNoteText(PSTR("Proportional Hazards is not built yet."), nullptr, nullptr, nullptr);
    return 3;
}
void fitPHClose(FitDocument *) {}

// The nonlinear fit's launch dialog and entry.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

int32_t nlinLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options);
int32_t nlinLaunch(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options);

// Profilers and saves the Screening report calls.
struct FitReport;
struct FitScreen;
int32_t profPredictionOpen(FitReport *report);
int32_t profContourOpen(FitReport *report);
int32_t manovaSaveResidPred(FitReport *report, int32_t kind, unsigned char *const *responseNames,
                            const double *coefficients);
int32_t desirGridOutput(FitScreen *screen);

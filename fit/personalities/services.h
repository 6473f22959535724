// The nonlinear fit's launch dialog and entry.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

int32_t nlinLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options);
int32_t nlinLaunch(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options);

// Fit Model's Stepwise personality: its run on a prepared report (0, 1
// memory, 2 refused after its message, 3 cancelled) and its close.
struct FitReport;
int32_t fitStepRun(FitReport *report);
void fitStepClose(FitReport *report);

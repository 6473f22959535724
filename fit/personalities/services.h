// The nonlinear fit's launch dialog and entry.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

int32_t nlinLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options);
int32_t nlinLaunch(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options);

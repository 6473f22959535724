// The Fit Model dialog that the launcher opens.
#pragma once
#include <cstdint>

struct SmdTable;
struct WinObject;

int32_t mdlDialogLaunch(SmdTable *t, WinObject *front, int32_t survivalKind);

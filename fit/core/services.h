// Services of the model fitting core that other subsystems call: binding
// column names of stored formulas and models to a table's columns.
#pragma once
#include "table/smdata.h"

// A set of remembered name-to-column bindings (an opaque record).
void *mdlBindingsNew(void);
void mdlBindingsDispose(void *bindings);
SmdVar *mdlBindColumn(ConstStr255Param name, SmdTable *t, void *bindings);
void mdlBindingsAdd(ConstStr255Param name, SmdVar *column, void *bindings);

// The Fit Model dialog that the launcher opens.
struct WinObject;
int32_t mdlDialogLaunch(SmdTable *t, WinObject *front, int32_t survivalKind);

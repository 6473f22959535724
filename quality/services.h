// Entries and launch dialogs of the quality platforms that the launcher calls.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

int32_t paretoStart(SmdTable *t, SmdRoles *roles, int32_t *out);
int32_t shwLaunchDialog(SmdTable *t, SmdRoles *roles, void **optionsBlock);
int32_t shwStart(SmdTable *t, SmdRoles *roles, void *optionsBlock, int32_t *out);

// The variability chart's launch dialog and entry, which the control chart
// hands over to, and the CUSUM family's operations, which the control chart
// report dispatches to by its chart type.
struct ShwRecord;
struct SmdVar;
int32_t variLaunchDialog(SmdTable *t, SmdRoles *roles, void **optionsBlock);
int32_t variStart(SmdTable *t, SmdRoles *roles, int32_t model, double k, double tolerance, void **out);
int32_t cusumSize(int32_t processes);
int32_t cusumBuild(SmdTable *t, ShwRecord *r, SmdVar **columns, SmdTable *limits, const double *known, int32_t options);
int32_t cusumPopup(SmdTable *t, ShwRecord *r, int32_t item);
void cusumClose(ShwRecord *r);
int32_t cusumRowStates(ShwRecord *r, const int32_t *rows, const uint16_t *words, int32_t count);
int32_t cusumDataChanged(SmdTable *t, ShwRecord *r, int32_t code, void *data);

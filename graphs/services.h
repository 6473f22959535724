// Entries and launch dialogs of the graph platforms that the launcher calls.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

int32_t chartStart(SmdTable *t, SmdRoles *roles, void *options, int32_t *out);
int32_t plotLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options);
int32_t plotStart(SmdTable *t, SmdRoles *roles, uint8_t *options, int32_t *out);
int32_t spinStart(SmdTable *t, SmdRoles *roles, int32_t *out);
int32_t contLaunchDialog(SmdTable *t, SmdRoles *roles, void **optionsBlock);
int32_t contStart(SmdTable *t, SmdRoles *roles, void *optionsBlock, int32_t *out);
int32_t ternStart(SmdTable *t, SmdRoles *roles, void *optionsBlock, int32_t *out);

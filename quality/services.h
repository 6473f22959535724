// Entries and launch dialogs of the quality platforms that the launcher calls.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

int32_t paretoStart(SmdTable *t, SmdRoles *roles, int32_t *out);
int32_t shwLaunchDialog(SmdTable *t, SmdRoles *roles, void **optionsBlock);
int32_t shwStart(SmdTable *t, SmdRoles *roles, void *optionsBlock, int32_t *out);

// The Fit Y by X entry that the launcher calls.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

int32_t ybxStart(SmdTable *t, SmdRoles *roles, int32_t *out);

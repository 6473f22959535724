// Entries of the Distribution, Correlation, Cluster and Survival platforms
// that the launcher calls.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

// out receives 1 when a report was made (the report itself is reached
// through the document list), else 0.
int32_t distStart(SmdTable *t, SmdRoles *roles, int32_t *out);
// The Distribution preferences dialog of the Preferences' platform menu.
void distPrefsDialog(void);
int32_t corrStart(SmdTable *t, SmdRoles *roles, int32_t *out);
int32_t clusLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options);
int32_t clusKMeansStart(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options);
int32_t clusHierStart(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options);
int32_t survLaunchDialog(SmdTable *t, SmdRoles *roles);
int32_t survStart(SmdTable *t, SmdRoles *roles, int32_t *out);

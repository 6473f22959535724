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
// The Survival preferences dialog of the Preferences' platform menu.
void survPrefsDialog(void);

// The survival personalities of Fit Model: the fitting driver starts them
// (personality codes 21 and 10) and closes them.
struct FitDocument;
int32_t fitLifeRun(FitDocument *doc, int32_t dist);
void fitLifeClose(FitDocument *doc);
int32_t fitPHRun(FitDocument *doc);
void fitPHClose(FitDocument *doc);

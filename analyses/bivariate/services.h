// The Fit Y by X entry that the launcher calls, and the pair builders it
// dispatches to by the modeling types of Y and X.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;
struct StatVar;
struct YbyXReport;

int32_t ybxStart(SmdTable *t, SmdRoles *roles, int32_t *out);

// Pair builders: (report, X column, Y column, out pair record); the record
// begins with a YbyXPairHead. 0 done, positive a failure, negative a warning.
// One-way analysis: continuous Y by ordinal or nominal X.
int32_t onewayPair(YbyXReport *r, StatVar *x, StatVar *y, void **out);
void onewayFree(void *pair);
// The one-way preferences dialog (the preferences menu's Fit Y by X item); 0.
int32_t onewayPrefsDialog(void);
// Contingency analysis: ordinal or nominal Y by ordinal or nominal X.
int32_t continPair(YbyXReport *r, StatVar *x, StatVar *y, void **out);
void continFree(void *pair);
// The contingency preferences dialog (entry 3 of the Preferences menu).
int32_t continPrefsDialog(void);

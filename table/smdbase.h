// What every module of the data table builds on: the kit's types and
// managers, the foundation library, and the few services of other
// subsystems that the table calls (declared here with their owners' names).
#pragma once
#include <cstdint>

#include "kit/memory.h"
#include "kit/script.h"
#include "kit/types.h"
#include "foundation/alerts.h"
#include "foundation/blockops.h"
#include "foundation/byteorder.h"
#include "foundation/handlers.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/logic/filenames.h"
#include "host/services.h"

#define TAG(s) PSTR(s)

inline double smdMissingDouble(void) { return numMissingValue(); }

struct SmdTable;

// Application state (open-table list, program version).
void appTableListUpdate(SmdTable *t, int32_t operation);
void appDisposeTableList(void);
SmdTable *appCurrentTable(void);
int32_t appTableCount(void);
bool appIsOpenTable(SmdTable *t);
int32_t appVersMinor(int16_t id);
// Window layer: whether a window shows a summary table linked to its source.
bool winIsLinkedSummary(void *window);


// Binary searches of the numeric library: index, or -(insertion point + 1).
#include "numeric/sortties.h"

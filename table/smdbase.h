// What every module of the data table builds on: the kit's types and
// managers, the foundation library, and the headers of the other
// subsystems whose services the table calls.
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
#include "shell/appstate.h"
#include "shell/winobj.h"

#define TAG(s) PSTR(s)

inline double smdMissingDouble(void) { return numMissingValue(); }

// Binary searches of the numeric library: index, or -(insertion point + 1).
#include "numeric/sortties.h"

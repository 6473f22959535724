// What the numeric library calls of the shell's Log and trace switches, the
// alerts and the host's Escape polling, gathered in one place.
// TEMPORARY: the inline stand-ins below (the Trace Rows switch and the Log
// writers) do nothing until the shell provides them; each is then replaced
// by an include of the real header.
#pragma once
#include <cstdint>

#include "foundation/alerts.h"
#include "foundation/appcalls.h"
#include "host/services.h"
#include "kit/types.h"

static inline Boolean appTraceRowsOn(void) { return 0; }
static inline void logPrintf(const char *, ...) {}
static inline void logPString(ConstStr255Param) {}
static inline void logLongVector(const char *, const int32_t *, int32_t) {}
static inline void logVector(const char *, const double *, int32_t) {}
static inline void logSymMatrix(const char *, const double *, int32_t) {}

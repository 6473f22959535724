// Byte order of loaded resources: the standard types by their layouts
// (resource.h lists them), the program's own types by the host's callback.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/types.h"

// File order to native order, in place, for a resource just loaded.
void rsrcToNative(ResType type, int16_t id, uint8_t *data, size_t size);
// Native order back to file order, for a changed standard resource being
// written. Types the host converts are left as they are.
void rsrcToFile(ResType type, uint8_t *data, size_t size);

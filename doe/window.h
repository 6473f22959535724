// The design window and the design preferences.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct WinObject;
struct EventRecord;

int32_t doeOpenWindow(void);
void doeWindowItem(WinObject *o, EventRecord *e, int16_t ch);
int32_t doePrefs(int32_t code);

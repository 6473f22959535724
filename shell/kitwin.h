// The kit's and the host's Windows-only calls the shell makes, declared
// without windows.h (whose macros rename Toolbox calls such as SetPort).
#pragma once
#ifdef _WIN32
#include <cstdint>

#include "kit/window.h"

struct HWND__;
void ASI_SetFlags(uint16_t mask1, uint16_t value1, uint16_t mask2, uint16_t value2);
void ASI_SystemValue(int16_t op, int16_t which, int32_t value);
void ASI_MDIDefaultState(int16_t a, int16_t b);
HWND__ *ASI_GethWnd(WindowPtr window);
void hostRestoreIfIconic(HWND__ *w);
#endif

// The kit's own entry points (ASI_...), called by the host layer.
#pragma once
#include "kit/types.h"

// ---- resource byte order -------------------------------------------------
//
// The host converts the program's own resource types. typeList is one
// NUL-terminated string of four-character codes, each stored with its four
// bytes reversed (so that it reads as the code in little-endian memory);
// the position of a type in it is the typeIndex passed to the callback.
// The kit calls proc once for each resource of a listed type that it loads
// from a file, with the handle's data, before anyone else sees it. dataSize
// is the size of the data: a callback must not touch bytes at or beyond it,
// whatever counts the data holds. The result is not examined. Passing a
// null proc stops the calls. The list is copied.
typedef int16_t (*ASI_ResSwapProc)(int32_t dataSize, int16_t typeIndex, int16_t resID, Ptr data);
void ASI_SetResSwap(ASI_ResSwapProc proc, const char *typeList);

// The names InitResources opens from the program's folder; null keeps the
// default ("ASIPORT.RSR", "QOB.RSR").
void ASI_SetResFileNames(const char *kitFile, const char *programFile);

// In-place byte swaps of unaligned fields.
void ASI_ByteSwapWORD(void *word);
void ASI_ByteSwapLONG(void *longWord);
void ASI_ByteSwapRect(Rect *rect);

// A long task's poll (the host's Escape check and status text, the kit's
// drawing and its looks at the queue call it): once a second has passed
// since the program last waited for the user, the watch cursor shows, and
// the cursor it replaced comes back at the next wait; a cursor the program
// sets meanwhile (the arrow a job ends with) is the one that comes back.
void ASI_BusyPoll(void);
// Around a wait for the user outside the Event Manager (a system dialog's
// own loop): no watch shows while it lasts, nor for the time it took. The
// program's next WaitNextEvent ends one left open.
void ASI_UserWait(Boolean waiting);

#ifdef _WIN32
#include "kit/window.h"

// Windows-only entry points callers reach without windows.h (whose macros
// rename Toolbox calls such as SetPort); HWND is struct HWND__ *.
struct HWND__;
void ASI_SetFlags(uint16_t mask1, uint16_t value1, uint16_t mask2, uint16_t value2);
void ASI_SystemValue(int16_t op, int16_t which, int32_t value);
// Style bits (WS_MAXIMIZE) the next MDI child is made with; a is 1.
void ASI_MDIDefaultState(int16_t a, int32_t style);
HWND__ *ASI_GethWnd(WindowPtr window);
#endif

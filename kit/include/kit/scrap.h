// Scrap Manager: the desk scrap as a list of typed items in one handle, in
// the Toolbox's layout (type, 32-bit length, data padded to an even size).
//
// The scrap lives in memory; a backend that mirrors the platform clipboard
// is told after each change and may refill the scrap before it is read
// (kitSetScrapHooks).
#pragma once
#include "kit/types.h"

struct ScrapStuff {
    int32_t scrapSize;
    Handle scrapHandle;
    int16_t scrapCount;
    int16_t scrapState;  // > 0 in memory
    StringPtr scrapName;
};
typedef ScrapStuff *PScrapStuff;

enum : OSErr { noScrapErr = -100, noTypeErr = -102 };

PScrapStuff InfoScrap(void);
int32_t UnloadScrap(void);
int32_t LoadScrap(void);
int32_t ZeroScrap(void);
int32_t PutScrap(int32_t length, ResType theType, const void *source);
// Copies the first item of the type into hDest (when not nil) and returns
// its length, with *offset its data's offset in the scrap; noTypeErr when
// the scrap has none.
int32_t GetScrap(Handle hDest, ResType theType, int32_t *offset);

// The kit's: `changed` after ZeroScrap/PutScrap, `refresh` before reads.
typedef void (*KitScrapHook)(void);
void kitSetScrapHooks(KitScrapHook changed, KitScrapHook refresh);

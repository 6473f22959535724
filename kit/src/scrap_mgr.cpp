// The desk scrap in memory.
#include "kit/memory.h"
#include "kit/scrap.h"

#include <cstring>

// Keeps one scrap as a run of items in a single growing block. Each item is a big-endian type and
// length, then the data, padded to an even size. PutScrap appends, GetScrap scans from the front
// and ZeroScrap empties the block and raises scrapCount. The refresh hook runs before the scrap is
// looked at, the changed hook after it is altered.
static ScrapStuff gScrap;
static KitScrapHook gChanged, gRefresh;

void kitSetScrapHooks(KitScrapHook changed, KitScrapHook refresh) {
    gChanged = changed;
    gRefresh = refresh;
}

static bool ensureScrap(void) {
    if (!gScrap.scrapHandle) {
        gScrap.scrapHandle = NewEmptyHandle();
        gScrap.scrapState = 1;
    }
    return gScrap.scrapHandle != nil;
}

// Returns the live record, not a copy; its handle stays nil if it could not be allocated.
PScrapStuff InfoScrap(void) {
    if (gRefresh) gRefresh();
    ensureScrap();
    return &gScrap;
}

int32_t UnloadScrap(void) { return noErr; }
int32_t LoadScrap(void) { return ensureScrap() ? noErr : memFullErr; }

int32_t ZeroScrap(void) {
    if (!ensureScrap()) return memFullErr;
    EmptyHandle(gScrap.scrapHandle);  // an empty scrap holds no block
    gScrap.scrapSize = 0;
    gScrap.scrapCount++;
    if (gChanged) gChanged();
    return noErr;
}

static void putBE32(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

static uint32_t getBE32(const unsigned char *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// Appends without looking for an item of the same type, so GetScrap keeps finding the earlier one.
// Five bytes of data take 8 + 6 = 14.
int32_t PutScrap(int32_t length, ResType type, const void *source) {
    if (length < 0 || (length > 0 && !source)) return paramErr;
    if (!ensureScrap()) return memFullErr;
    int32_t padded = length + (length & 1);
    Size old = *gScrap.scrapHandle ? GetHandleSize(gScrap.scrapHandle) : 0;
    if ((int64_t)old + 8 + padded > 0x7FFFFFFF) return memFullErr;
    SetHandleSize(gScrap.scrapHandle, old + 8 + padded);
    if (MemError()) return memFullErr;
    // Taken after the resize, which may move the block.
    unsigned char *p = (unsigned char *)*gScrap.scrapHandle + old;
    putBE32(p, type);
    putBE32(p + 4, (uint32_t)length);
    if (length) memcpy(p + 8, source, (size_t)length);
    if (length & 1) p[8 + length] = 0;
    gScrap.scrapSize = (int32_t)GetHandleSize(gScrap.scrapHandle);
    if (gChanged) gChanged();
    return noErr;
}

// Returns the data length or an error code. With a nil hDest it only reports length and offset.
int32_t GetScrap(Handle hDest, ResType type, int32_t *offset) {
    if (gRefresh) gRefresh();
    if (!ensureScrap()) return noScrapErr;
    int32_t size = *gScrap.scrapHandle ? (int32_t)GetHandleSize(gScrap.scrapHandle) : 0, pos = 0;
    const unsigned char *base = (const unsigned char *)*gScrap.scrapHandle;
    while (pos + 8 <= size) {
        uint32_t t = getBE32(base + pos), len = getBE32(base + pos + 4);
        if (len > (uint32_t)(size - pos - 8)) return noScrapErr;  // damaged: an item runs past the scrap
        if (t == type) {
            if (offset) *offset = pos + 8;
            if (hDest) {
                SetHandleSize(hDest, (Size)len);
                if (MemError()) return memFullErr;
                // Dereferences the scrap handle again instead of using base, in case resizing
                // hDest moved the block.
                memcpy(*hDest, *gScrap.scrapHandle + pos + 8, len);
            }
            return (int32_t)len;
        }
        pos += 8 + (int32_t)(len + (len & 1));
    }
    return noTypeErr;
}

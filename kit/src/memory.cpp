// Memory Manager over the C heap.
//
// Every block, pointer or handle data, carries a header just before its bytes
// with its logical size, so GetPtrSize, GetHandleSize and RecoverHandle need
// no table. Master pointers come from chunks that are never returned, which
// keeps every live Handle stable; freed master pointers go on a free list.
#include "kit/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "poison.h"

#if defined(__linux__)
#include <sys/mman.h>
#define KIT_MAP_BIG_BLOCKS 1
#elif defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#define KIT_MAP_BIG_BLOCKS 1
#else
#define KIT_MAP_BIG_BLOCKS 0
#endif

namespace {

constexpr uint32_t kPtrMagic = 0x50545221u;     // "PTR!"
constexpr uint32_t kHandleMagic = 0x484E4421u;  // "HND!"
constexpr int32_t kDefaultZone = 1024 * 1024 * 1024;

struct alignas(16) BlockHeader {
    uint32_t magic;
    int32_t size;
    Handle master;      // owning handle, or null for a pointer block
    uint8_t flags;      // handle state bits (HGetState)
    uint32_t mapUnits;  // length of its own mapping in kMapUnit, or 0 on the heap
};

struct MasterSlot {
    Ptr ptr;        // the master pointer itself: must be first
    uint8_t flags;  // state of an empty handle, whose data block is gone
    bool inUse;
};

OSErr gMemErr = noErr;
int32_t gZoneLimit = kDefaultZone;
int64_t gInUse = 0;
// Never destroyed: master pointers must outlive every static destructor that
// might still dispose a handle.
std::vector<MasterSlot *> &gFreeSlots = *new std::vector<MasterSlot *>;
std::vector<MasterSlot *> &gChunks = *new std::vector<MasterSlot *>;

BlockHeader *headerOf(Ptr p) { return reinterpret_cast<BlockHeader *>(p) - 1; }

bool fits(int64_t extra) { return extra <= 0 || gInUse + extra <= gZoneLimit; }

// Big blocks (columns, sort keys, a million rows' ids) get a mapping of
// their own: touching fresh pages costs more than the work done with them
// (a fault a 4 KB page; on Linux a huge page at a time, which on some
// virtual machines still runs at a fiftieth of a memset's speed). A block of
// half a huge page or more counts as big (a million rows' 2-byte plot
// positions are just under one). Freed mappings are kept, up to
// kKeepBytes, and the next big block that fits takes one of them, so a
// report made again, or a temporary made again within one, reuses pages
// already touched. A sanitised build poisons a kept mapping until it is
// handed out again, so that a use after free is still reported.
constexpr size_t kMapUnit = size_t(2) << 20;
constexpr size_t kMapThreshold = kMapUnit / 2;

size_t mapLength(size_t total) { return (total + kMapUnit - 1) / kMapUnit * kMapUnit; }

#if KIT_MAP_BIG_BLOCKS && defined(__linux__)
void adviseHuge(void *at, size_t len) { madvise(at, len, MADV_HUGEPAGE); }

// A fresh zeroed mapping aligned to kMapUnit, so huge pages can back all of it.
void *freshMapping(size_t len) {
    void *raw = mmap(nullptr, len + kMapUnit, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    uintptr_t base = uintptr_t(raw);
    uintptr_t aligned = (base + kMapUnit - 1) & ~uintptr_t(kMapUnit - 1);
    if (aligned > base) munmap(raw, aligned - base);
    uintptr_t tail = aligned + len, end = base + len + kMapUnit;
    if (end > tail) munmap(reinterpret_cast<void *>(tail), end - tail);
    adviseHuge(reinterpret_cast<void *>(aligned), len);
    return reinterpret_cast<void *>(aligned);
}

void releaseMapping(void *at, size_t len) { munmap(at, len); }
#elif KIT_MAP_BIG_BLOCKS
// Windows gives a program no huge pages (they need a privilege it lacks),
// so fresh big blocks cost a fault a 4 KB page, and under Wine a dear one.
void *freshMapping(size_t len) { return VirtualAlloc(nullptr, len, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }
void releaseMapping(void *at, size_t) { VirtualFree(at, 0, MEM_RELEASE); }
#endif

#if KIT_MAP_BIG_BLOCKS
struct Kept {
    void *at;
    size_t len;
};
std::vector<Kept> &gKept = *new std::vector<Kept>;
size_t gKeptBytes = 0;
constexpr size_t kKeepBytes = size_t(256) << 20;

// A mapping of at least len bytes (at most twice that when kept), zeroed
// when asked or fresh; its length in *got.
void *mapBlock(size_t len, bool clear, size_t *got) {
    size_t best = gKept.size();
    for (size_t i = 0; i < gKept.size(); i++)
        if (gKept[i].len >= len && gKept[i].len / 2 <= len && (best == gKept.size() || gKept[i].len < gKept[best].len))
            best = i;
    if (best < gKept.size()) {
        Kept k = gKept[best];
        gKept.erase(gKept.begin() + long(best));
        gKeptBytes -= k.len;
        ASAN_UNPOISON_MEMORY_REGION(k.at, k.len);
        if (clear) std::memset(k.at, 0, len);
        *got = k.len;
        return k.at;
    }
    *got = len;
    return freshMapping(len);
}

void unmapBlock(void *at, size_t len) {
    if (len > kKeepBytes) {
        releaseMapping(at, len);
        return;
    }
    ASAN_POISON_MEMORY_REGION(at, len);
    gKept.push_back({at, len});
    gKeptBytes += len;
    while (gKeptBytes > kKeepBytes) {
        ASAN_UNPOISON_MEMORY_REGION(gKept.front().at, gKept.front().len);
        releaseMapping(gKept.front().at, gKept.front().len);
        gKeptBytes -= gKept.front().len;
        gKept.erase(gKept.begin());
    }
}

#if defined(__linux__)
// Grows or shrinks in place where the system can, moving pages, not bytes.
void *remapBlock(void *at, size_t oldLen, size_t newLen, size_t *got) {
    *got = newLen;
    void *p = mremap(at, oldLen, newLen, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) return nullptr;
    if (newLen > oldLen) adviseHuge(p, newLen);
    return p;
}
#else
// Shrinks in place; grows into another mapping (*got its length).
void *remapBlock(void *at, size_t oldLen, size_t newLen, size_t *got) {
    if (newLen <= oldLen) {
        *got = oldLen;
        return at;
    }
    void *p = mapBlock(newLen, false, got);
    if (!p) return nullptr;
    std::memcpy(p, at, oldLen);
    unmapBlock(at, oldLen);
    return p;
}
#endif
#else
void *mapBlock(size_t, bool, size_t *) { return nullptr; }
void unmapBlock(void *, size_t) {}
void *remapBlock(void *, size_t, size_t, size_t *) { return nullptr; }
#endif

bool mapsBig() { return KIT_MAP_BIG_BLOCKS != 0; }

Ptr allocBlock(Size n, bool clear, uint32_t magic, Handle master) {
    if (n < 0) {
        gMemErr = paramErr;
        return nullptr;
    }
    if (!fits(n)) {
        gMemErr = memFullErr;
        return nullptr;
    }
    // One spare byte keeps the data pointer of an empty block inside it.
    size_t total = sizeof(BlockHeader) + size_t(n) + 1;
    uint32_t units = 0;
    void *raw = nullptr;
    if (mapsBig() && total >= kMapThreshold) {
        size_t got = 0;
        raw = mapBlock(mapLength(total), clear, &got);
        if (raw) units = uint32_t(got / kMapUnit);
    }
    if (!raw) raw = clear ? std::calloc(1, total) : std::malloc(total);
    if (!raw) {
        gMemErr = memFullErr;
        return nullptr;
    }
    auto *hdr = static_cast<BlockHeader *>(raw);
    hdr->magic = magic;
    hdr->size = n;
    hdr->master = master;
    hdr->flags = 0;
    hdr->mapUnits = units;
    gInUse += n;
    gMemErr = noErr;
    return reinterpret_cast<Ptr>(hdr + 1);
}

void freeBlock(Ptr p) {
    BlockHeader *hdr = headerOf(p);
    gInUse -= hdr->size;
    hdr->magic = 0;
    if (hdr->mapUnits) unmapBlock(hdr, size_t(hdr->mapUnits) * kMapUnit);
    else std::free(hdr);
}

// Resizes a block in place or by moving it; returns the new data pointer.
Ptr resizeBlock(Ptr p, Size n) {
    BlockHeader *hdr = headerOf(p);
    int64_t extra = int64_t(n) - hdr->size;
    if (!fits(extra)) {
        gMemErr = memFullErr;
        return nullptr;
    }
    size_t total = sizeof(BlockHeader) + size_t(n) + 1;
    void *raw = nullptr;
    if (hdr->mapUnits) {
        size_t have = size_t(hdr->mapUnits) * kMapUnit, want = mapLength(total), got = have;
        raw = want == have ? hdr : remapBlock(hdr, have, want, &got);
        if (raw) static_cast<BlockHeader *>(raw)->mapUnits = uint32_t(got / kMapUnit);
    } else if (mapsBig() && total >= kMapThreshold) {
        size_t got = 0;
        raw = mapBlock(mapLength(total), false, &got);
        if (raw) {
            std::memcpy(raw, hdr, sizeof(BlockHeader) + size_t(hdr->size) + 1);
            static_cast<BlockHeader *>(raw)->mapUnits = uint32_t(got / kMapUnit);
            std::free(hdr);
        }
    }
    if (!raw) raw = hdr->mapUnits ? nullptr : std::realloc(hdr, total);
    if (!raw) {
        gMemErr = memFullErr;
        return nullptr;
    }
    hdr = static_cast<BlockHeader *>(raw);
    gInUse += extra;
    hdr->size = n;
    gMemErr = noErr;
    return reinterpret_cast<Ptr>(hdr + 1);
}

MasterSlot *slotOf(Handle h) { return reinterpret_cast<MasterSlot *>(h); }

Handle newMaster() {
    if (gFreeSlots.empty()) {
        constexpr int kChunk = 256;
        auto *chunk = new (std::nothrow) MasterSlot[kChunk];
        if (!chunk) return nullptr;
        gChunks.push_back(chunk);
        for (int i = kChunk - 1; i >= 0; --i) gFreeSlots.push_back(&chunk[i]);
    }
    MasterSlot *s = gFreeSlots.back();
    gFreeSlots.pop_back();
    s->ptr = nullptr;
    s->flags = 0;
    s->inUse = true;
    return reinterpret_cast<Handle>(s);
}

bool validHandle(Handle h) { return h && slotOf(h)->inUse; }

uint8_t &flagsOf(Handle h) { return *h ? headerOf(*h)->flags : slotOf(h)->flags; }

}  // namespace

Ptr NewPtr(Size n) { return allocBlock(n, false, kPtrMagic, nullptr); }
Ptr NewPtrClear(Size n) { return allocBlock(n, true, kPtrMagic, nullptr); }

static void (*gDisposeWatch)(Ptr, Size);
void kitSetDisposePtrWatch(void (*watch)(Ptr p, Size size)) { gDisposeWatch = watch; }

void DisposePtr(Ptr p) {
    if (!p || headerOf(p)->magic != kPtrMagic) {
        gMemErr = p ? memWZErr : noErr;
        return;
    }
    if (gDisposeWatch) gDisposeWatch(p, headerOf(p)->size);
    freeBlock(p);
    gMemErr = noErr;
}

Size GetPtrSize(Ptr p) {
    if (!p || headerOf(p)->magic != kPtrMagic) {
        gMemErr = memWZErr;
        return 0;
    }
    gMemErr = noErr;
    return headerOf(p)->size;
}

void SetPtrSize(Ptr p, Size n) {
    // A pointer block never moves: only shrinking, or growing within what
    // the allocator already gave, succeeds.
    if (!p || n < 0) {
        gMemErr = paramErr;
        return;
    }
    BlockHeader *hdr = headerOf(p);
    if (n <= hdr->size) {
        gInUse -= hdr->size - n;
        hdr->size = n;
        gMemErr = noErr;
        return;
    }
    gMemErr = memFullErr;
}

Handle NewEmptyHandle(void) {
    Handle h = newMaster();
    gMemErr = h ? noErr : memFullErr;
    return h;
}

static Handle newHandleImpl(Size n, bool clear) {
    Handle h = newMaster();
    if (!h) {
        gMemErr = memFullErr;
        return nullptr;
    }
    Ptr p = allocBlock(n, clear, kHandleMagic, h);
    if (!p) {
        OSErr err = gMemErr;
        slotOf(h)->inUse = false;
        gFreeSlots.push_back(slotOf(h));
        gMemErr = err;
        return nullptr;
    }
    *h = p;
    return h;
}

Handle NewHandle(Size n) { return newHandleImpl(n, false); }
Handle NewHandleClear(Size n) { return newHandleImpl(n, true); }

void DisposeHandle(Handle h) {
    if (!h) {
        gMemErr = noErr;
        return;
    }
    if (!validHandle(h)) {
        gMemErr = nilHandleErr;
        return;
    }
    if (*h) freeBlock(*h);
    MasterSlot *s = slotOf(h);
    s->ptr = nullptr;
    s->inUse = false;
    gFreeSlots.push_back(s);
    gMemErr = noErr;
}

Size GetHandleSize(Handle h) {
    if (!validHandle(h)) {
        gMemErr = nilHandleErr;
        return 0;
    }
    gMemErr = noErr;
    return *h ? headerOf(*h)->size : 0;
}

void SetHandleSize(Handle h, Size n) {
    if (!validHandle(h)) {
        gMemErr = nilHandleErr;
        return;
    }
    if (n < 0) {
        gMemErr = paramErr;
        return;
    }
    if (!*h) {
        uint8_t flags = slotOf(h)->flags;
        Ptr p = allocBlock(n, false, kHandleMagic, h);
        if (!p) return;
        headerOf(p)->flags = flags;
        *h = p;
        return;
    }
    Ptr p = resizeBlock(*h, n);
    if (p) *h = p;
}

Handle RecoverHandle(Ptr p) {
    if (!p || headerOf(p)->magic != kHandleMagic) {
        gMemErr = memWZErr;
        return nullptr;
    }
    gMemErr = noErr;
    return headerOf(p)->master;
}

void EmptyHandle(Handle h) {
    if (!validHandle(h)) {
        gMemErr = nilHandleErr;
        return;
    }
    if (*h) {
        if (headerOf(*h)->flags & uint8_t(kitHLockedBit)) {
            gMemErr = memLockedErr;
            return;
        }
        slotOf(h)->flags = headerOf(*h)->flags;
        freeBlock(*h);
        *h = nullptr;
    }
    gMemErr = noErr;
}

void ReallocateHandle(Handle h, Size n) {
    EmptyHandle(h);
    if (gMemErr == noErr) SetHandleSize(h, n);
}

static void setFlag(Handle h, uint8_t bit, bool on) {
    if (!validHandle(h)) {
        gMemErr = nilHandleErr;
        return;
    }
    uint8_t &f = flagsOf(h);
    f = on ? uint8_t(f | bit) : uint8_t(f & ~bit);
    gMemErr = noErr;
}

void HLock(Handle h) { setFlag(h, uint8_t(kitHLockedBit), true); }
void HUnlock(Handle h) { setFlag(h, uint8_t(kitHLockedBit), false); }
void HLockHi(Handle h) { HLock(h); }
void MoveHHi(Handle h) { gMemErr = validHandle(h) ? noErr : nilHandleErr; }
void HPurge(Handle h) { setFlag(h, kitHPurgeBit, true); }
void HNoPurge(Handle h) { setFlag(h, kitHPurgeBit, false); }
void HSetRBit(Handle h) { setFlag(h, kitHResourceBit, true); }
void HClrRBit(Handle h) { setFlag(h, kitHResourceBit, false); }
void HSetCBit(Handle h) { setFlag(h, kitHCBit, true); }
void HClrCBit(Handle h) { setFlag(h, kitHCBit, false); }
bool HGetCBit(Handle h) { return validHandle(h) && (flagsOf(h) & kitHCBit) != 0; }

SignedByte HGetState(Handle h) {
    if (!validHandle(h)) {
        gMemErr = nilHandleErr;
        return 0;
    }
    gMemErr = noErr;
    return SignedByte(flagsOf(h));
}

void HSetState(Handle h, SignedByte flags) {
    if (!validHandle(h)) {
        gMemErr = nilHandleErr;
        return;
    }
    // Only the Toolbox's three bits; the kit's own low bits are kept.
    flagsOf(h) = uint8_t((uint8_t(flags) & 0xE0) | (flagsOf(h) & 0x1F));
    gMemErr = noErr;
}

OSErr MemError(void) { return gMemErr; }

int32_t FreeMem(void) {
    int64_t left = int64_t(gZoneLimit) - gInUse;
    return left > 0 ? int32_t(left) : 0;
}
int32_t MaxMem(Size *grow) {
    if (grow) *grow = 0;
    return FreeMem();
}
int32_t MaxBlock(void) { return FreeMem(); }
int32_t CompactMem(Size) { return FreeMem(); }
void PurgeMem(Size) { gMemErr = noErr; }
void MaxApplZone(void) {}
void MoreMasters(void) {}
void SetApplLimit(Ptr) { gMemErr = noErr; }
void ASI_SetZoneLimit(int32_t bytes) { gZoneLimit = bytes > 0 ? bytes : kDefaultZone; }
int32_t ASI_ZoneInUse(void) { return int32_t(gInUse); }

Handle TempNewHandle(Size n, OSErr *resultCode) {
    Handle h = NewHandle(n);
    if (resultCode) *resultCode = gMemErr;
    return h;
}
void TempDisposeHandle(Handle h, OSErr *resultCode) {
    DisposeHandle(h);
    if (resultCode) *resultCode = gMemErr;
}
int32_t TempFreeMem(void) { return FreeMem(); }
Size TempMaxMem(Size *grow) { return MaxMem(grow); }

OSErr HandToHand(Handle *theHndl) {
    if (!theHndl || !validHandle(*theHndl)) return gMemErr = nilHandleErr;
    Handle src = *theHndl;
    Size n = GetHandleSize(src);
    Handle dst = NewHandle(n);
    if (!dst) return gMemErr;
    if (n) std::memcpy(*dst, *src, size_t(n));
    *theHndl = dst;
    return gMemErr = noErr;
}

OSErr PtrToHand(const void *srcPtr, Handle *dstHndl, int32_t size) {
    if (!dstHndl || size < 0) return gMemErr = paramErr;
    Handle h = NewHandle(size);
    if (!h) return gMemErr;
    if (size) std::memcpy(*h, srcPtr, size_t(size));
    *dstHndl = h;
    return gMemErr = noErr;
}

OSErr PtrToXHand(const void *srcPtr, Handle dstHndl, int32_t size) {
    if (!validHandle(dstHndl)) return gMemErr = nilHandleErr;
    SetHandleSize(dstHndl, size);
    if (gMemErr) return gMemErr;
    if (size) std::memmove(*dstHndl, srcPtr, size_t(size));
    return gMemErr = noErr;
}

OSErr PtrAndHand(const void *ptr1, Handle hand2, int32_t size) {
    if (!validHandle(hand2)) return gMemErr = nilHandleErr;
    if (size < 0) return gMemErr = paramErr;
    Size old = GetHandleSize(hand2);
    SetHandleSize(hand2, old + size);
    if (gMemErr) return gMemErr;
    if (size) std::memmove(*hand2 + old, ptr1, size_t(size));
    return gMemErr = noErr;
}

OSErr HandAndHand(Handle hand1, Handle hand2) {
    if (!validHandle(hand1) || !validHandle(hand2)) return gMemErr = nilHandleErr;
    Size n = GetHandleSize(hand1);
    Size old = GetHandleSize(hand2);
    SetHandleSize(hand2, old + n);
    if (gMemErr) return gMemErr;
    if (n) std::memmove(*hand2 + old, *hand1, size_t(n));  // hand1 may be hand2
    return gMemErr = noErr;
}

// Munger searches h from offset for ptr1/len1 and replaces it with ptr2/len2.
// A null ptr1 means "the len1 bytes at offset" (len1 < 0: to the end); a null
// ptr2 only searches. Returns the offset just past the replacement (or of the
// match when only searching), or a negative value when nothing matched.
int32_t Munger(Handle h, int32_t offset, const void *ptr1, int32_t len1, const void *ptr2, int32_t len2) {
    if (!validHandle(h) || offset < 0) {
        gMemErr = paramErr;
        return -1;
    }
    Size n = GetHandleSize(h);
    if (offset > n) return -1;
    int32_t at = offset;
    if (ptr1) {
        if (len1 < 0) len1 = 0;
        if (len1 > 0) {
            at = -1;
            for (int32_t i = offset; i + len1 <= n; ++i)
                if (std::memcmp(*h + i, ptr1, size_t(len1)) == 0) {
                    at = i;
                    break;
                }
            if (at < 0) return -1;
        }
    } else if (len1 < 0 || offset + len1 > n) {
        len1 = n - offset;
    }
    if (!ptr2) return at;
    if (len2 < 0) len2 = 0;
    int32_t delta = len2 - len1;
    if (delta > 0) {
        SetHandleSize(h, n + delta);
        if (gMemErr) return -1;
    }
    std::memmove(*h + at + len2, *h + at + len1, size_t(n - at - len1));
    if (len2) std::memmove(*h + at, ptr2, size_t(len2));
    if (delta < 0) SetHandleSize(h, n + delta);
    gMemErr = noErr;
    return at + len2;
}

void BlockMove(const void *src, void *dst, Size n) {
    if (n > 0) std::memmove(dst, src, size_t(n));
}
void BlockMoveData(const void *src, void *dst, Size n) { BlockMove(src, dst, n); }

StringHandle NewString(ConstStr255Param s) {
    Handle h = NewHandle(s[0] + 1);
    if (h) std::memcpy(*h, s, size_t(s[0]) + 1);
    return reinterpret_cast<StringHandle>(h);
}

void SetString(StringHandle sh, ConstStr255Param s) {
    Handle h = reinterpret_cast<Handle>(sh);
    SetHandleSize(h, s[0] + 1);
    if (gMemErr == noErr) std::memcpy(*h, s, size_t(s[0]) + 1);
}

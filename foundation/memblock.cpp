// Named memory blocks over the kit's Memory Manager.
//
// A pointer block is one allocation: header, the caller's data rounded up to
// an even length, then the end tag. A handle block is a handle holding the
// same kind of header, data and end tag. The ring heads are static blocks of
// size 0 so that the neighbour checks of a free also pass at the ring ends.
#include "foundation/memblock.h"

#include <cstdarg>
#include <cstring>

#include "foundation/alerts.h"
#include "shell/prefs.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "foundation/blockops.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"

// Hands out pointer and handle allocations framed by a header and an end tag, and links the live
// ones into two rings with running totals of the requested bytes. MEMNew and HNew create and link
// the blocks; the counted, cleared, alerting and growing variants of the pointer side all end in
// MEMNew. MEMFree and HFree check the tags of a block and of both its neighbours before unlinking
// it, then give the memory back by the route its flags record. The checks and the report walk the
// same rings. MEMInit has to run before the first allocation, because linking a block writes
// through the ring head's prev.
static_assert(sizeof(MemBlock) == memHeaderSize, "pointer block header size");
static_assert(sizeof(MemHandleBlock) == memHandleHeaderSize, "handle block header size");

enum : uint16_t { memTempTrap = 0xA88F };
enum : uint8_t { memShredByte = 127 };

static const unsigned char kEmptyName[1] = {0};

// The 8 bytes past the header leave room for the head's end tag, which follows the header directly
// because the head's size is 0.
alignas(16) static unsigned char gPtrHeadBuf[memHeaderSize + 8];
alignas(16) static unsigned char gHHeadBuf[memHandleHeaderSize + 8];
// Plays the part of a master pointer: its address serves as the Handle of the static head, so
// hBlock works on the head as on an allocated block.
static Ptr gHHeadMaster = (Ptr)gHHeadBuf;
// Sums of the sizes callers asked for; headers, padding and end tags are not counted.
static int32_t gPtrTotal, gHTotal;
static Boolean gTempAvailable, gTempTrapPresent;
// Only the pointer is kept, so a name passed to an allocator must outlive the call.
// MEMFailureAlert reads it later.
static const unsigned char *gLastFailedName = kEmptyName;

static MemBlock *ptrHead(void) { return (MemBlock *)gPtrHeadBuf; }
static Handle hHead(void) { return &gHHeadMaster; }

// Rounds up to even: 5 becomes 6, and 6 stays 6.
static int32_t evenSize(int32_t size) { return size + (size & 1); }

// memcpy moves the tag as plain bytes, so the raw data area is never accessed as an int16_t.
static void putTag(unsigned char *at, int16_t tag) { memcpy(at, &tag, sizeof tag); }
static int16_t getTag(const unsigned char *at) {
    int16_t t;
    memcpy(&t, at, sizeof t);
    return t;
}

static unsigned char *ptrData(MemBlock *b) { return (unsigned char *)b + memHeaderSize; }
// The position depends on the size field: with size 5 the tag sits 6 bytes past the start of the
// data. Whoever changes size must therefore write the tag again.
static unsigned char *ptrEndTag(MemBlock *b) { return ptrData(b) + evenSize(b->size); }
static MemHandleBlock *hBlock(Handle h) { return (MemHandleBlock *)*h; }
static unsigned char *hEndTag(Handle h) {
    return (unsigned char *)*h + memHandleHeaderSize + evenSize(hBlock(h)->size);
}

// The allocation length for a request, or -1 when it cannot be expressed
// in the Memory Manager's signed 32-bit sizes.
static int32_t allocLength(int64_t size, int32_t header) {
    // The sum is made in 64 bits so that it cannot wrap before the comparison. A size of 5 gives 5
    // + 1 + header + 2; a size of 2147483647 exceeds the limit and gives -1.
    int64_t len = size + (size & 1) + header + 2;
    return len > INT32_MAX ? -1 : (int32_t)len;
}

// count x size as a request size; -1 when the product does not fit.
static int32_t countBytes(int32_t count, int32_t elemSize) {
    // Widening before the multiplication keeps the product exact: 70000 x 40000 is 2800000000,
    // above the limit of 2147483647, so the result is -1.
    int64_t n = (int64_t)count * (int64_t)elemSize;
    if (count < 0 || elemSize < 0 || n > INT32_MAX) return -1;
    return (int32_t)n;
}

void MEMInit(void) {
    MemBlock *p = ptrHead();
    memset(gPtrHeadBuf, 0, sizeof gPtrHeadBuf);
    // An empty ring is a head that points at itself, which is what ends the walks and lets the
    // first block be linked without a special case.
    p->next = p->prev = p;
    p->name = PSTR("Global");
    p->startTag = memStartTag;
    putTag(ptrEndTag(p), memEndTag);
    gPtrTotal = 0;

    MemHandleBlock *h = (MemHandleBlock *)gHHeadBuf;
    memset(gHHeadBuf, 0, sizeof gHHeadBuf);
    gHHeadMaster = (Ptr)gHHeadBuf;
    h->next = h->prev = hHead();
    h->name = PSTR("HGlobal");
    h->startTag = memStartTag;
    putTag(hEndTag(hHead()), memEndTag);
    gHTotal = 0;

    gLastFailedName = kEmptyName;
    // The trap test must come before MEMTempAvailable, which combines its result with the
    // preference.
    gTempTrapPresent = utilTrapAvailable(memTempTrap);
    MEMTempAvailable();
}

// Reads the preference again and caches the answer. The allocators look only at the cached value,
// so a changed preference takes effect at the next call of this function.
Boolean MEMTempAvailable(void) {
    gTempAvailable = gTempTrapPresent && prefFlagBit1() != 0;
    return gTempAvailable;
}

// ---- checks -------------------------------------------------------------

static const unsigned char *nameOr(const unsigned char *name) { return name ? name : kEmptyName; }

// Returns 1 for an intact block, and 0 after an alert. An odd or null address is turned away
// before anything is read through it.
int32_t MEMCheck(MemBlock *b) {
    if (!b || ((uintptr_t)b & 1)) {
        alertBug(PSTR("MEMORY INVALID; bad address"));
        return 0;
    }
    // The order of the tests matters: the end tag is located through size, so it is read only once
    // the start tag matches and size is not negative.
    if (b->startTag != memStartTag || b->size < 0 || getTag(ptrEndTag(b)) != memEndTag) {
        alertReportBug(PSTR("MEMORY INVALID, id="), nameOr(b->name));
        return 0;
    }
    return 1;
}

// Builds the alert text as a Pascal string, so what must be shorter than 256 characters and, with
// the prefix, must fit a Str255. The constant 0 lets HCheck return the call directly.
static int32_t hTagFailure(const char *what, const unsigned char *name) {
    Str255 msg;
    pstrCopy(PSTR("MEMORY HANDLE INVALID; "), msg);
    Str255 w;
    size_t n = strlen(what);
    w[0] = (unsigned char)n;
    memcpy(w + 1, what, n);
    pstrAppend(msg, w);
    alertReportBug(msg, nameOr(name));
    name = nameOr(name);
    appDebugPrintf("\n text=%.*s\n", (int)name[0], (const char *)name + 1);
    return 0;
}

int32_t HCheck(Handle h) {
    if (!h || ((uintptr_t)h & 1)) {
        alertReportBug(PSTR("MEMORY INVALID; Bad handle"), kEmptyName);
        return 0;
    }
    // The master pointer gets its own test because a sound handle can still lead to a null or odd
    // block address.
    if (!*h || ((uintptr_t)*h & 1)) {
        alertReportBug(PSTR("MEMORY INVALID; Bad master pointer"), kEmptyName);
        return 0;
    }
    MemHandleBlock *b = hBlock(h);
    if (b->startTag != memStartTag) return hTagFailure("bad starttag, id=", b->name);
    // A negative size is reported as a bad end tag too, since no tag position can be computed from
    // it.
    if (b->size < 0 || getTag(hEndTag(h)) != memEndTag) return hTagFailure("bad endtag, id=", b->name);
    return 1;
}

// Stops at the first block that fails, so a damaged pointer block also leaves the handle ring
// unwalked.
void MEMCheckAll(void) {
    for (MemBlock *b = ptrHead()->next; b != ptrHead(); b = b->next)
        if (!MEMCheck(b)) return;  // the Debugger break of the original has no place here
    for (Handle h = hBlock(hHead())->next; h != hHead(); h = hBlock(h)->next)
        if (!HCheck(h)) return;
}

static void reportLine(int32_t size, const unsigned char *name) {
    name = nameOr(name);
    // The names are Pascal strings with a length byte and no terminator, hence the explicit
    // precision.
    appDebugPrintf(" %6ld [%.*s]\n", (long)size, (int)name[0], (const char *)name + 1);
}

void MEMReport(void) {
    appDebugPrintf("Non-relocatable allocations:\nMEMORY Report total=%ld\n", (long)gPtrTotal);
    for (MemBlock *b = ptrHead()->next; b != ptrHead(); b = b->next) {
        if (!MEMCheck(b)) break;  // a damaged block's links cannot be trusted
        reportLine(b->size, b->name);
    }
    appDebugPrintf("\nRelocatable allocations:\nMEMORY Report total=%ld\n", (long)gHTotal);
    // Runs even if the pointer listing broke off early, as the two rings share no links.
    for (Handle h = hBlock(hHead())->next; h != hHead(); h = hBlock(h)->next) {
        if (!HCheck(h)) break;
        reportLine(hBlock(h)->size, hBlock(h)->name);
    }
    appDebugPrintf("end of report\n");
}

void MEMFailureAlert(void) { alertMessage2(PSTR("while trying to allocate: "), gLastFailedName); }

// ---- pointer blocks -----------------------------------------------------

static MemBlock *tempBlock(int32_t len) {
    if (!gTempAvailable) return nullptr;
    OSErr err = noErr;
    Handle h = TempNewHandle(len, &err);
    if (err != noErr || !h) return nullptr;
    // Ring neighbours and the caller hold the block's bare address, so the handle must stay locked
    // for as long as the block lives.
    HLock(h);
    MemBlock *b = (MemBlock *)*h;
    b->flags = memFlagTemp;
    // MEMFree needs the handle to dispose of the block. The other header fields are left for
    // MEMNew to fill in.
    b->tempHandle = h;
    return b;
}

// Returns the data address, or null if size is below 1 or no memory is found. The contents are not
// cleared, and name is stored as a pointer, so it must outlive the block.
void *MEMNew(int32_t size, const unsigned char *name) {
    if (size > 512) sbCheckFreeMemory();
    if (size < 1) return nullptr;
    int32_t len = allocLength(size, memHeaderSize);
    MemBlock *b = nullptr;
    if (len > 0) {
        // A nonzero memory level puts temporary memory first and NewPtr second; at level 0 the
        // order is reversed. Either way the flags record which source supplied the block.
        if (hostMemoryLevel != 0) b = tempBlock(len);
        if (!b) {
            b = (MemBlock *)NewPtr(len);
            if (b) {
                b->flags = 0;
                b->tempHandle = nullptr;
            } else {
                b = tempBlock(len);
            }
        }
    }
    if (!b) {
        gLastFailedName = nameOr(name);
        return nullptr;
    }
    // Links the block in just before the head, at the tail of the ring, so walks meet the blocks
    // in order of allocation.
    MemBlock *head = ptrHead();
    b->next = head;
    b->prev = head->prev;
    head->prev->next = b;
    head->prev = b;
    b->name = name;
    b->size = size;
    b->startTag = memStartTag;
    gPtrTotal += size;
    // Must follow the assignment of size, from which the tag's position is computed.
    putTag(ptrEndTag(b), memEndTag);
    return ptrData(b);
}

void *MEMNewPtr(int32_t size, const unsigned char *name) { return MEMNew(size, name); }

void *MEMNewCount(int32_t count, int32_t elemSize, const unsigned char *name) {
    int32_t n = countBytes(count, elemSize);
    if (n < 0) {
        gLastFailedName = nameOr(name);
        return nullptr;
    }
    return MEMNew(n, name);
}

void *MEMNewArray(int32_t count, int32_t elemSize, const unsigned char *name) {
    void *p = MEMNewCount(count, elemSize, name);
    // The 32-bit product cannot overflow here, because a non-null p means that countBytes accepted
    // the same factors.
    if (p) blkFill(p, 0, count * elemSize);
    return p;
}

double *MEMNewDoubles(int32_t n, const unsigned char *name) {
    return (double *)MEMNewCount(n, (int32_t)sizeof(double), name);
}

double *MEMNewDoubleArray(int32_t n, const unsigned char *name) { return MEMNewDoubles(n, name); }

double *MEMNewDoublesZero(int32_t n, const unsigned char *name) {
    double *p = MEMNewDoubles(n, name);
    if (p) blkClearDoubles(p, n);
    return p;
}

double *MEMNewDoublesMissing(int32_t n, const unsigned char *name) {
    double *p = MEMNewDoubles(n, name);
    if (p) blkFillMissing(p, n);
    return p;
}

void *MEMNewZero(int32_t size, const unsigned char *name) {
    void *p = MEMNew(size, name);
    if (p) blkZeroLarge(p, size);
    return p;
}

void *MEMNewClear(int32_t size, const unsigned char *name) {
    void *p = MEMNew(size, name);
    if (p) blkFill(p, 0, size);
    return p;
}

// Passes the pointer through and alerts on null. A size below 1 also comes back as null from
// MEMNew, so the alerting variants raise the alert for it as well.
static void *alerted(void *p) {
    if (!p) alertNoMemory();
    return p;
}

void *MEMNewAlert(int32_t size, const unsigned char *name) { return alerted(MEMNew(size, name)); }
void *MEMNewPtrAlert(int32_t size, const unsigned char *name) { return alerted(MEMNew(size, name)); }
void *MEMNewClearAlert(int32_t size, const unsigned char *name) { return alerted(MEMNewClear(size, name)); }
void *MEMNewZeroAlert(int32_t size, const unsigned char *name) { return alerted(MEMNewZero(size, name)); }

void *MEMNewCountAlert(int32_t count, int32_t elemSize, const unsigned char *name) {
    return alerted(MEMNewCount(count, elemSize, name));
}

void *MEMNewArrayAlert(int32_t count, int32_t elemSize, const unsigned char *name) {
    return alerted(MEMNewArray(count, elemSize, name));
}

// Takes the address of the caller's pointer variable, not the pointer itself. The variable is set
// to null once the block is gone, which makes a second call through it do nothing; if a check
// fails it keeps its value.
void MEMFree(void *varAddr) {
    void **var = (void **)varAddr;
    if (!var || !*var) return;
    MemBlock *b = (MemBlock *)((unsigned char *)*var - memHeaderSize);
    if (!MEMCheck(b)) {
        // At an odd address the header is not read, so the report carries an empty name.
        const unsigned char *name = (!b || ((uintptr_t)b & 1)) ? kEmptyName : nameOr(b->name);
        alertReportBug(PSTR("MEMFree invalid, name="), name);
        return;
    }
    b->startTag = 0;
    // Both neighbours are checked before their links are rewritten, since unlinking stores through
    // them.
    if (!MEMCheck(b->prev) || !MEMCheck(b->next)) return;
    b->prev->next = b->next;
    b->next->prev = b->prev;
    gPtrTotal -= b->size;
    // A temporary block lies inside a handle, so it must go back through that handle; DisposePtr
    // is only for blocks from NewPtr.
    if (b->flags & memFlagTemp) {
        OSErr err;
        TempDisposeHandle(b->tempHandle, &err);
    } else {
        if (appShredFreedOn()) blkFill(b, memShredByte, b->size + memHeaderSize);
        DisposePtr((Ptr)b);
    }
    *var = nullptr;
}

// Clears only its local copy, so the caller's own pointer still holds the old address afterwards.
void MEMFreePtr(void *data) {
    void *copy = data;
    MEMFree(&copy);
}

void MEMFree5(void *a, void *b, void *c, void *d, void *e) {
    MEMFree(a);
    MEMFree(b);
    MEMFree(c);
    MEMFree(d);
    MEMFree(e);
}

// Each argument is the address of a pointer variable, and a null argument ends the list, so
// callers must finish with a null pointer. A variable that merely holds null is skipped and does
// not end it.
void MEMFreeList(void *first, ...) {
    va_list ap;
    va_start(ap, first);
    for (void *addr = first; addr; addr = va_arg(ap, void *)) MEMFree(addr);
    va_end(ap);
}

// Allocates the new array before releasing the old one, so on failure it returns 0 with *varAddr
// and its block untouched. With clear set, elements beyond the old ones are zero; otherwise they
// are left unset.
static int32_t memGrowWith(void *varAddr, int32_t oldCount, int32_t newCount, int32_t elemSize,
                           const unsigned char *name, Boolean clear) {
    void **var = (void **)varAddr;
    void *p = clear ? MEMNewArrayAlert(newCount, elemSize, name) : MEMNewCountAlert(newCount, elemSize, name);
    if (!p) return 0;
    // With oldCount 0 the old pointer is neither read nor freed, so the variable need not be
    // initialised.
    if (oldCount != 0) {
        // The smaller count bounds the copy: growing from 10 to 25 elements of 8 bytes copies 80
        // bytes, and shrinking from 25 to 10 copies 80 as well.
        int32_t keep = oldCount < newCount ? oldCount : newCount;
        blkCopy(p, *var, keep * elemSize);
        MEMFree(var);
    }
    *var = p;
    return 1;
}

int32_t MEMGrow(void *varAddr, int32_t oldCount, int32_t newCount, int32_t elemSize, const unsigned char *name) {
    return memGrowWith(varAddr, oldCount, newCount, elemSize, name, 1);
}

int32_t MEMGrowArray(void *varAddr, int32_t oldCount, int32_t newCount, int32_t elemSize, const unsigned char *name) {
    return memGrowWith(varAddr, oldCount, newCount, elemSize, name, 1);
}

// Differs from the other two only in leaving the added elements unset; all three alert when memory
// runs out.
int32_t MEMGrowAlert(void *varAddr, int32_t oldCount, int32_t newCount, int32_t elemSize, const unsigned char *name) {
    return memGrowWith(varAddr, oldCount, newCount, elemSize, name, 0);
}

// ---- handle blocks ------------------------------------------------------

Handle HNew(int32_t size, const unsigned char *name) {
    sbCheckFreeMemory();
    if (size < 1) return nullptr;
    int32_t len = allocLength(size, memHandleHeaderSize);
    if (len < 0) return nullptr;
    Handle h = nullptr;
    int32_t flags = 0;
    OSErr err = noErr;
    // Same choice of source as in MEMNew, but the handle is left unlocked, because the ring links
    // handle blocks by Handle and not by address.
    if (hostMemoryLevel != 0 && gTempAvailable) {
        h = TempNewHandle(len, &err);
        if (err != noErr) h = nullptr;
        flags = h ? memFlagTemp : 0;
    }
    if (!h) h = NewHandle(len);
    if (!h && gTempAvailable) {
        h = TempNewHandle(len, &err);
        if (err != noErr) h = nullptr;
        flags = memFlagTemp;
    }
    if (!h) return nullptr;
    MemHandleBlock *b = hBlock(h);
    Handle head = hHead();
    b->next = head;
    b->prev = hBlock(head)->prev;
    hBlock(hBlock(head)->prev)->next = h;
    hBlock(head)->prev = h;
    b->name = name;
    b->flags = flags;
    b->size = size;
    b->startTag = memStartTag;
    gHTotal += size;
    putTag(hEndTag(h), memEndTag);
    return h;
}

void HFree(Handle *hp) {
    if (!hp || !*hp) return;
    Handle h = *hp;
    if (!HCheck(h)) return;
    MemHandleBlock *b = hBlock(h);
    b->startTag = 0;
    if (!HCheck(b->prev) || !HCheck(b->next)) return;
    // The trace has to come before disposal, as it reads the name from the block's header.
    if (appTraceOn()) {
        const unsigned char *name = nameOr(b->name);
        appDebugPrintf("HFree[%.*s]\n", (int)name[0], (const char *)name + 1);
    }
    hBlock(b->prev)->next = b->next;
    hBlock(b->next)->prev = b->prev;
    gHTotal -= b->size;
    if (b->flags & memFlagTemp) {
        OSErr err;
        TempDisposeHandle(h, &err);
    } else {
        DisposeHandle(h);
    }
    *hp = nullptr;
}

// The address holds only while the block stays where it is; fetch it again after anything that may
// move memory, or lock the handle.
void *HData(Handle h) { return *h + memHandleHeaderSize; }
MemHandleBlock *HDeref(Handle h) { return hBlock(h); }
int32_t HSize(Handle h) { return hBlock(h)->size; }

// Resizes in place where it can, and otherwise moves the data to a new block and stores that
// handle in *hp. Other copies of the old handle are then stale. On memFullErr the old block
// remains as it was. Bytes gained by growing are not set here.
OSErr HSetSize(Handle *hp, int32_t newSize) {
    Handle h = *hp;
    MemHandleBlock *b = hBlock(h);
    int32_t oldSize = b->size;
    int32_t len = newSize < 0 ? -1 : allocLength(newSize, memHandleHeaderSize);
    if (len < 0) return memFullErr;
    // Temporary blocks skip SetHandleSize and go straight to the copy below.
    if (!(b->flags & memFlagTemp)) {
        SetHandleSize(h, len);
        if (MemError() == noErr) {
            // SetHandleSize may have moved the block, so its address is taken afresh before the
            // header is written.
            b = hBlock(h);
            gHTotal += newSize - oldSize;
            b->size = newSize;
            putTag(hEndTag(h), memEndTag);
            return noErr;
        }
    }
    Handle n = HNew(newSize, b->name);
    if (!n) return memFullErr;
    // Both data addresses are taken after HNew, whose allocation may move unlocked blocks. HNew
    // and HFree adjust gHTotal themselves, so this path does not.
    blkCopy(HData(n), HData(h), oldSize < newSize ? oldSize : newSize);
    HFree(hp);
    *hp = n;
    return noErr;
}

// Works on plain handles without header or ring entry, which must not be passed to HFree or HSize.
// A null h asks for a new handle. Null is returned on failure, but an existing h is not disposed
// of, so the caller should keep its copy until the result is known.
Handle memSizeHandle(Handle h, int32_t size) {
    if (!h) h = NewHandle(size);
    else SetHandleSize(h, size);
    if (MemError() != noErr) {
        alertNoMemory();
        return nullptr;
    }
    return h;
}

// Named memory blocks: the program's own allocator over the Memory Manager.
//
// Every pointer block carries the caller's name, a start tag and an end tag
// and sits on a ring; handle blocks have their own ring. The rings give a
// memory report by name, a check of every live block, and frees that refuse
// to release a block whose tags (or whose neighbours' tags) were overwritten.
// Names are Pascal string constants; they are not copied (use PSTR("...")).
//
// Both builds are 64-bit, so the link, name and handle fields of the headers
// are pointer-sized; the data begins right after the header record.
#pragma once
#include "kit/memory.h"
#include "kit/types.h"

enum : int16_t { memStartTag = 12345, memEndTag = 23456 };
enum : int32_t { memFlagTemp = 0x1 };

struct MemBlock {
    MemBlock *next;
    MemBlock *prev;
    const unsigned char *name;
    int32_t flags;
    Handle tempHandle;
    int32_t size;  // as asked for, before rounding
    int16_t startTag;
};

struct MemHandleBlock {
    Handle next;
    Handle prev;
    const unsigned char *name;
    int32_t flags;
    int32_t size;
    int16_t startTag;
};

// The caller's data begins this many bytes after the header.
enum : int32_t { memHeaderSize = 48, memHandleHeaderSize = 40 };

void MEMInit(void);
Boolean MEMTempAvailable(void);
int32_t MEMCheck(MemBlock *header);
int32_t HCheck(Handle h);
void MEMCheckAll(void);
void MEMReport(void);
void MEMFailureAlert(void);

void *MEMNew(int32_t size, const unsigned char *name);
void *MEMNewPtr(int32_t size, const unsigned char *name);
void *MEMNewCount(int32_t count, int32_t elemSize, const unsigned char *name);
void *MEMNewArray(int32_t count, int32_t elemSize, const unsigned char *name);
double *MEMNewDoubles(int32_t n, const unsigned char *name);
double *MEMNewDoubleArray(int32_t n, const unsigned char *name);
double *MEMNewDoublesZero(int32_t n, const unsigned char *name);
double *MEMNewDoublesMissing(int32_t n, const unsigned char *name);
void *MEMNewZero(int32_t size, const unsigned char *name);
void *MEMNewClear(int32_t size, const unsigned char *name);
void *MEMNewAlert(int32_t size, const unsigned char *name);
void *MEMNewPtrAlert(int32_t size, const unsigned char *name);
void *MEMNewClearAlert(int32_t size, const unsigned char *name);
void *MEMNewZeroAlert(int32_t size, const unsigned char *name);
void *MEMNewCountAlert(int32_t count, int32_t elemSize, const unsigned char *name);
void *MEMNewArrayAlert(int32_t count, int32_t elemSize, const unsigned char *name);

// The frees take the address of the caller's pointer variable (of any
// pointer type) and set it to null once the block is released.
void MEMFree(void *varAddr);
void MEMFreePtr(void *data);
void MEMFree5(void *a, void *b, void *c, void *d, void *e);
void MEMFreeList(void *first, ...);  // ended by a null address
int32_t MEMGrow(void *varAddr, int32_t oldCount, int32_t newCount, int32_t elemSize, const unsigned char *name);
int32_t MEMGrowArray(void *varAddr, int32_t oldCount, int32_t newCount, int32_t elemSize, const unsigned char *name);
int32_t MEMGrowAlert(void *varAddr, int32_t oldCount, int32_t newCount, int32_t elemSize, const unsigned char *name);

Handle HNew(int32_t size, const unsigned char *name);
void HFree(Handle *hp);
void *HData(Handle h);
MemHandleBlock *HDeref(Handle h);
int32_t HSize(Handle h);
OSErr HSetSize(Handle *hp, int32_t newSize);
Handle memSizeHandle(Handle h, int32_t size);

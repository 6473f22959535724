// Memory Manager: pointers and relocatable handles with master pointers.
//
// Master pointers live in blocks that are never freed or moved, so a Handle
// stays valid for as long as it is allocated. The zone has a limit
// (SetApplLimit) so that FreeMem reports a figure the program can act on and
// tests can make allocation fail on purpose.
#pragma once
#include "kit/types.h"

Ptr NewPtr(Size byteCount);
Ptr NewPtrClear(Size byteCount);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);
void SetPtrSize(Ptr p, Size newSize);

Handle NewHandle(Size byteCount);
Handle NewHandleClear(Size byteCount);
Handle NewEmptyHandle(void);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size newSize);
Handle RecoverHandle(Ptr p);
void EmptyHandle(Handle h);
void ReallocateHandle(Handle h, Size byteCount);

// Handle state bits as HGetState returns them.
enum : SignedByte { kitHLockedBit = (SignedByte)0x80, kitHPurgeBit = 0x40, kitHResourceBit = 0x20 };
// The kit's own mark for a picture handle that holds a Windows bitmap; it
// lives with the handle, so DisposeHandle clears it.
enum : uint8_t { kitHCBit = 0x01 };
void HLock(Handle h);
void HUnlock(Handle h);
void HLockHi(Handle h);
void MoveHHi(Handle h);
void HPurge(Handle h);
void HNoPurge(Handle h);
void HSetRBit(Handle h);
void HClrRBit(Handle h);
void HSetCBit(Handle h);
void HClrCBit(Handle h);
bool HGetCBit(Handle h);
SignedByte HGetState(Handle h);
void HSetState(Handle h, SignedByte flags);

OSErr MemError(void);
int32_t FreeMem(void);
int32_t MaxMem(Size *grow);
int32_t MaxBlock(void);
int32_t CompactMem(Size cbNeeded);
void PurgeMem(Size cbNeeded);
void MaxApplZone(void);
void MoreMasters(void);
void SetApplLimit(Ptr zoneLimit);
// The kit's zone limit in bytes; tests lower it to make allocations fail.
void ASI_SetZoneLimit(int32_t bytes);
int32_t ASI_ZoneInUse(void);
// For tests: called with every pointer block just before DisposePtr frees
// it (null stops the calls), so a test can see what was left in it.
void kitSetDisposePtrWatch(void (*watch)(Ptr p, Size size));

Handle TempNewHandle(Size byteCount, OSErr *resultCode);
void TempDisposeHandle(Handle h, OSErr *resultCode);
int32_t TempFreeMem(void);
Size TempMaxMem(Size *grow);

OSErr HandToHand(Handle *theHndl);
OSErr PtrToHand(const void *srcPtr, Handle *dstHndl, int32_t size);
OSErr PtrToXHand(const void *srcPtr, Handle dstHndl, int32_t size);
OSErr HandAndHand(Handle hand1, Handle hand2);
OSErr PtrAndHand(const void *ptr1, Handle hand2, int32_t size);
int32_t Munger(Handle h, int32_t offset, const void *ptr1, int32_t len1, const void *ptr2, int32_t len2);

void BlockMove(const void *srcPtr, void *destPtr, Size byteCount);
void BlockMoveData(const void *srcPtr, void *destPtr, Size byteCount);
StringHandle NewString(ConstStr255Param theString);
void SetString(StringHandle theString, ConstStr255Param strNew);

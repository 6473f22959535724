// Resource Manager: a chain of open resource files in the Macintosh format.
//
// Files on this platform have one fork; a resource file is a host file that
// holds a resource fork image (QOB.RSR, ASIPORT.RSR, the preferences file).
// A file's refnum is its File Manager refnum. Lookups search from the
// current file (UseResFile) down to the files opened before it; the Get1
// and Count1 forms see the current file only. Changes are kept in memory
// and written with UpdateResFile, WriteResource or CloseResFile, which
// rewrite the whole file.
//
// A file is read defensively: a truncated file, or one whose offsets,
// lengths or counts point outside it, is refused with mapReadErr (eofErr
// for an empty one), and nothing of it is used.
//
// In memory, the standard types are held in native byte order, with the
// same size and field offsets as in the file, so program code can read
// them through records:
//
//   'ALRT'  rect, items ID, stages, and the position when present
//   'DLOG'  rect, procID, refCon, items ID, position when present
//   'WIND'  rect, procID, refCon, position when present
//   'CNTL'  rect, value, max, min, procID, refCon
//   'MENU'  menuID, width, height, procID, enableFlags (32-bit); the title
//           and items are bytes
//   'MBAR'  the count and every menu ID
//   'STR#'  the count; the strings are bytes
//   'DITL'  the count (items - 1), each item's rect, and the 16-bit
//           resource ID of control, icon and picture items (help items:
//           each 16-bit field of the data)
//   'PICT'  picSize and picFrame; the opcodes stay as in the file
//   'PAT#'  the count; the patterns are bytes
//   'pltt'  every 16-bit field of the header and the entries
//   every other standard type ('STR ', 'TEXT', 'ICON', 'CURS' ...): as in
//           the file
//
// The program's own types are converted by the host's callback
// (ASI_SetResSwap, asi.h) when they are loaded. That conversion only runs
// from file order, so a changed resource of a listed type is written back
// as it is held; resources that were not changed are always written back
// from their file bytes.
#pragma once
#include "kit/file.h"
#include "kit/types.h"

enum : int16_t {
    resSysHeap = 64,
    resPurgeable = 32,
    resLocked = 16,
    resProtected = 8,
    resPreload = 4,
    resChanged = 2,
};
enum : int16_t { mapReadOnly = 128, mapCompact = 64, mapChanged = 32 };

int16_t CurResFile(void);
void UseResFile(int16_t refNum);
OSErr ResError(void);
void SetResLoad(Boolean load);

Handle GetResource(ResType theType, int16_t theID);
Handle Get1Resource(ResType theType, int16_t theID);
Handle GetNamedResource(ResType theType, ConstStr255Param name);
Handle Get1NamedResource(ResType theType, ConstStr255Param name);
Handle GetIndResource(ResType theType, int16_t index);
Handle Get1IndResource(ResType theType, int16_t index);
int16_t CountResources(ResType theType);
int16_t Count1Resources(ResType theType);
int16_t CountTypes(void);
int16_t Count1Types(void);
void GetIndType(ResType *theType, int16_t index);
void Get1IndType(ResType *theType, int16_t index);
void LoadResource(Handle theResource);

void GetResInfo(Handle theResource, int16_t *theID, ResType *theType, Str255 name);
void SetResInfo(Handle theResource, int16_t theID, ConstStr255Param name);
int16_t GetResAttrs(Handle theResource);
void SetResAttrs(Handle theResource, int16_t attrs);
int16_t HomeResFile(Handle theResource);
int32_t SizeResource(Handle theResource);
int32_t GetResourceSizeOnDisk(Handle theResource);
int32_t GetMaxResourceSize(Handle theResource);

// The handle becomes a resource of the current file (attribute resChanged).
void AddResource(Handle theData, ResType theType, int16_t theID, ConstStr255Param name);
// The handle stays allocated and becomes an ordinary handle.
void RemoveResource(Handle theResource);
void ChangedResource(Handle theResource);
void WriteResource(Handle theResource);
void UpdateResFile(int16_t refNum);
// Detach and Release keep a pending change: it is written with the file.
void DetachResource(Handle theResource);
void ReleaseResource(Handle theResource);
int16_t Unique1ID(ResType theType);
int16_t UniqueID(ResType theType);

void GetIndString(Str255 theString, int16_t strListID, int16_t index);
StringHandle GetString(int16_t stringID);

// Opening returns the refnum, or -1 with ResError set. A file already in
// the chain gives its refnum again.
int16_t OpenResFile(ConstStr255Param fileName);
int16_t OpenRFPerm(ConstStr255Param fileName, int16_t vRefNum, SignedByte permission);
int16_t HOpenResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, SignedByte permission);
int16_t FSpOpenResFile(const FSSpec *spec, SignedByte permission);
// Creates the file when missing and writes an empty map into it; dupFNErr
// when the file already holds data.
void CreateResFile(ConstStr255Param fileName);
void HCreateResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName);
void FSpCreateResFile(const FSSpec *spec, OSType creator, OSType fileType, ScriptCode scriptTag);
void CloseResFile(int16_t refNum);
int16_t GetResFileAttrs(int16_t refNum);
void SetResFileAttrs(int16_t refNum, int16_t attrs);

// Opens ASIPORT.RSR and then QOB.RSR from the program's folder (names set
// by ASI_SetResFileNames) and leaves QOB.RSR current. Returns QOB.RSR's
// refnum, or -1 with ResError set when either file cannot be opened.
int16_t InitResources(void);

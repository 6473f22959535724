// File Manager over the host file system.
//
// Volumes are the host's file-system roots: one volume "Root" (vRefNum -1)
// on Linux, one per drive letter on Windows (A: is -1, C: is -3, named by
// its letter). Directories get IDs as the kit meets them (2 is a volume's
// root); working directories (OpenWD) are refnums -32000 and up; vRefNum 0
// is the default directory (the process's current directory until HSetVol
// or SetVol changes it). Names are Mac Roman Pascal strings, leaf names or
// partial paths (":a:b", "::" for the parent); host names are UTF-8 (Linux)
// or UTF-16 (Windows). A name that cannot be a single host file name (one
// holding a path separator, ".", "..") is refused with bdNamErr.
//
// Files have one fork, the host file. Type and creator are kept by
// extension (table below); SetFInfo and Create remember other values for
// the rest of the run only.
//
//   extension                      type    creator
//   .QOB                           VXKD    'VXK '
//   .TXT .CSV .TAB .DAT .HTM .HTML .RTF  TEXT  ttxt
//   .RSR                           rsrc    RSED
//   anything else                  ????    ????
//
// A file is locked when its host read-only attribute is set (Linux: the
// owner write bit is clear). Opening a locked file for writing gives
// permErr; deleting or renaming it fLckdErr.
#pragma once
#include "kit/types.h"

struct FSSpec {
    int16_t vRefNum;
    int32_t parID;
    Str63 name;
};
typedef FSSpec *FSSpecPtr;

// Standard File reply, filled by the host's file dialogs.
struct SFReply {
    Boolean good;
    Boolean copy;
    OSType fType;
    int16_t vRefNum;
    int16_t version;
    Str63 fName;
};

struct FInfo {
    OSType fdType;
    OSType fdCreator;
    uint16_t fdFlags;
    Point fdLocation;
    int16_t fdFldr;
};

enum : SignedByte { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3, fsRdWrShPerm = 4 };
enum : int16_t { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };
enum : int32_t { fsRtParID = 1, fsRtDirID = 2 };
enum : int16_t { kOnSystemDisk = -32768 };
enum : Boolean { kDontCreateFolder = 0, kCreateFolder = 1 };
constexpr OSType kTemporaryFolderType = kitFourCC("temp");
constexpr OSType kPreferencesFolderType = kitFourCC("pref");
constexpr OSType kSystemFolderType = kitFourCC("macs");
enum : OSErr { tmwdoErr = -121, notAFileErr = -1302, diffVolErr = -1303 };
// A position or size past the 32-bit range the calls take.
enum : OSErr { fileBoundsErr = -1309 };

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec *spec);

OSErr FSOpen(ConstStr255Param fileName, int16_t vRefNum, int16_t *refNum);
OSErr HOpen(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, SignedByte permission, int16_t *refNum);
OSErr HOpenDF(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, SignedByte permission, int16_t *refNum);
OSErr FSpOpenDF(const FSSpec *spec, SignedByte permission, int16_t *refNum);
OSErr FSRead(int16_t refNum, int32_t *count, void *buffPtr);
OSErr FSWrite(int16_t refNum, int32_t *count, const void *buffPtr);
OSErr SetFPos(int16_t refNum, int16_t posMode, int32_t posOff);
OSErr GetFPos(int16_t refNum, int32_t *filePos);
OSErr GetEOF(int16_t refNum, int32_t *logEOF);
OSErr SetEOF(int16_t refNum, int32_t logEOF);
OSErr FSClose(int16_t refNum);
// Writes what was written to the file through to the disk.
OSErr FSFlushFork(int16_t forkRefNum);

// Exclusive: dupFNErr when anything of that name exists (a link included;
// no link is followed).
OSErr Create(ConstStr255Param fileName, int16_t vRefNum, OSType creator, OSType fileType);
OSErr HCreate(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, OSType creator, OSType fileType);
OSErr FSpCreate(const FSSpec *spec, OSType creator, OSType fileType, ScriptCode scriptTag);

// fBsyErr for an open file or a non-empty directory.
OSErr FSDelete(ConstStr255Param fileName, int16_t vRefNum);
OSErr HDelete(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName);
OSErr FSpDelete(const FSSpec *spec);

// Within one directory; dupFNErr when the new name exists.
OSErr Rename(ConstStr255Param oldName, int16_t vRefNum, ConstStr255Param newName);
OSErr HRename(int16_t vRefNum, int32_t dirID, ConstStr255Param oldName, ConstStr255Param newName);
OSErr FSpRename(const FSSpec *spec, ConstStr255Param newName);

// Exchanges the contents of two files of one volume. Each file always holds
// either its old or its new contents in full, never a mixture.
OSErr FSpExchangeFiles(const FSSpec *source, const FSSpec *dest);

OSErr GetFInfo(ConstStr255Param fileName, int16_t vRefNum, FInfo *fndrInfo);
OSErr SetFInfo(ConstStr255Param fileName, int16_t vRefNum, const FInfo *fndrInfo);
OSErr HGetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FInfo *fndrInfo);
OSErr HSetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, const FInfo *fndrInfo);
OSErr FSpGetFInfo(const FSSpec *spec, FInfo *fndrInfo);
OSErr FSpSetFInfo(const FSSpec *spec, const FInfo *fndrInfo);
OSErr FSpSetFLock(const FSSpec *spec);
OSErr FSpRstFLock(const FSSpec *spec);

// Temporary items: a private folder of the host's temporary directory
// (Linux: $TMPDIR or /tmp, a folder "qob-<uid>" of mode 0700 owned by the
// user; Windows: the user's temporary directory). Preferences: a folder
// "QOB" in $XDG_CONFIG_HOME or ~/.config (Linux), %APPDATA% (Windows).
// The system folder is the folder that holds the preferences folder.
OSErr FindFolder(int16_t vRefNum, OSType folderType, Boolean createFolder, int16_t *foundVRefNum, int32_t *foundDirID);

OSErr OpenWD(int16_t vRefNum, int32_t dirID, int32_t procID, int16_t *wdRefNum);
OSErr CloseWD(int16_t wdRefNum);
OSErr GetWDInfo(int16_t wdRefNum, int16_t *vRefNum, int32_t *dirID, int32_t *procID);
OSErr GetVol(StringPtr volName, int16_t *vRefNum);
OSErr SetVol(ConstStr255Param volName, int16_t vRefNum);
OSErr HGetVol(StringPtr volName, int16_t *vRefNum, int32_t *dirID);
OSErr HSetVol(ConstStr255Param volName, int16_t vRefNum, int32_t dirID);
OSErr FlushVol(ConstStr255Param volName, int16_t vRefNum);

// Parameter blocks, with the fields the program uses.
struct IOParam {
    OSErr ioResult;
    StringPtr ioNamePtr;
    int16_t ioVRefNum;
    int16_t ioRefNum;
    SignedByte ioVersNum;
    SignedByte ioPermssn;
    Ptr ioMisc;
    Ptr ioBuffer;
    int32_t ioReqCount;
    int32_t ioActCount;
    int16_t ioPosMode;
    int32_t ioPosOffset;
};
// Volume information. ioVolIndex > 0 asks for the n-th volume, 0 or less
// for the volume of ioVRefNum (0 the default volume; a working directory
// stands for its volume). The answer: ioVRefNum the volume, its name in
// ioNamePtr when not null, ioVAtrb 0 (the host's roots report no
// attributes) and ioVCrDate 0. nsvErr when there is no such volume.
struct VolumeParam {
    OSErr ioResult;
    StringPtr ioNamePtr;
    int16_t ioVRefNum;
    int16_t ioVolIndex;
    uint32_t ioVCrDate;
    uint16_t ioVAtrb;
};
union ParamBlockRec {
    IOParam ioParam;
    VolumeParam volumeParam;
};
typedef ParamBlockRec *ParmBlkPtr;
OSErr PBOpen(ParmBlkPtr paramBlock, Boolean async);
OSErr PBGetVInfoSync(ParmBlkPtr paramBlock);

struct FCBPBRec {
    OSErr ioResult;
    StringPtr ioNamePtr;  // receives the file name (Str63) when not null
    int16_t ioVRefNum;
    int16_t ioRefNum;
    int16_t ioFCBIndx;  // 0: by ioRefNum; n > 0: the n-th open file
    int32_t ioFCBFlNm;
    int16_t ioFCBFlags;  // 0x0100: open for writing
    int32_t ioFCBEOF;
    int32_t ioFCBPLen;
    int32_t ioFCBCrPs;
    int16_t ioFCBVRefNum;
    int32_t ioFCBParID;
};
typedef FCBPBRec *FCBPBPtr;
OSErr PBGetFCBInfo(FCBPBPtr paramBlock, Boolean async);

// Host paths (UTF-8 in both builds) to and from FSSpec records.
OSErr ASI_PathToFSSpec(const char *path, FSSpec *spec);
OSErr ASI_FSSpecToPath(const FSSpec *spec, char *path, int32_t pathSize);

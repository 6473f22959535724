// Safe save of a table's file: temporary file beside the target, exchange
// or rename into place. See safesave.h.
#include "foundation/safesave.h"

#include <cstring>

#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "foundation/services.h"
#include "kit/file.h"
#include "table/smdata.h"

enum { kMsgCreate = 1, kMsgOpen = 2, kMsgClose = 3, kMsgWrite = 5 };
static const int32_t kMaxTempTries = 10000;

// The template must make a leaf name with a number in it: anything else
// (a path, no "^I", too long) could name a file outside the target's
// folder or loop on one name.
static void tempTemplate(Str255 tmpl) {
    pstrGetIndStringMax(tmpl, 256, 128, 4);
    bool ok = tmpl[0] > 0 && tmpl[0] <= 50;
    bool number = false;
    for (int i = 1; ok && i <= tmpl[0]; i++) {
        if (tmpl[i] == ':') ok = false;
        if (i < tmpl[0] && tmpl[i] == '^' && tmpl[i + 1] == 'I') number = true;
    }
    if (!ok || !number) pstrCopy(PSTR("QOB Temp ^I"), tmpl);
}

OSErr fileCreateTemp(StringPtr nameOut, int16_t *volumeInOut, OSType creator, OSType type) {
    Str255 tmpl;
    tempTemplate(tmpl);
    OSErr e = dupFNErr;
    for (int32_t n = 1; n <= kMaxTempTries && e == dupFNErr; n++) {
        pstrCopy(tmpl, nameOut);
        pstrReplaceParamLong(nameOut, PSTR("^I"), n);
        e = HCreate(*volumeInOut, 0, nameOut, creator, type);
    }
    return e;
}


// The old contents into the temporary file, for a writer that updates the
// file in place.
static OSErr copyContents(const FSSpec &from, int16_t to) {
    int16_t in = 0;
    OSErr e = FSpOpenDF(&from, fsRdPerm, &in);
    if (e) return e;
    static char buf[32768];
    for (;;) {
        int32_t n = sizeof buf;
        OSErr r = FSRead(in, &n, buf);
        if (r && r != eofErr) e = r;
        if (!e && n > 0) e = FSWrite(to, &n, buf);
        if (e || r == eofErr || n == 0) break;
    }
    FSClose(in);
    if (!e) e = SetFPos(to, fsFromStart, 0);
    return e;
}

// Kept as a procedure so that the table code below the dialogs can save
// without linking them.
static FileSaveChooser gChooseFile;

void fileSafeSaveSetChooser(FileSaveChooser choose) { gChooseFile = choose; }

int16_t fileSafeSaveBegin(SmdTable *table) {
    FileSpecRec *s = &table->spec;
    if ((!s->vRefNum || !s->fileName[0]) && !(gChooseFile && gChooseFile(table))) return 0;
    bool native = (s->kind & smdFlagNative) != 0;
    OSType type = native ? kitFourCC("VXKD") : kitFourCC("TEXT");
    OSType creator = native ? kitFourCC("VXK ") : kitFourCC("ttxt");
    return fileSafeSaveBeginSpec(s, creator, type);
}

int16_t fileSafeSaveBeginSpec(FileSpecRec *s, OSType creator, OSType type) {
    s->kind &= uint16_t(~smdFlagTempFile);

    FSSpec target;
    FInfo info;
    OSErr e = FSMakeFSSpec(s->vRefNum, s->dirID, s->fileName, &target);
    bool exists = e == noErr;
    if (exists) e = FSpGetFInfo(&target, &info);  // a folder answers notAFileErr
    else if (e == fnfErr) e = noErr;
    int16_t wd = 0, ref = 0;
    Str255 temp;
    if (!e) e = OpenWD(target.vRefNum, target.parID, kitFourCC("VXKT"), &wd);
    if (!e) e = fileCreateTemp(temp, &wd, creator, type);
    if (e) {
        if (wd) CloseWD(wd);
        alertFileError(e, kMsgCreate, s->vRefNum, s->fileName);
        return 0;
    }
    bool inPlace = (s->kind & smdFlagInPlace) != 0;
    e = HOpen(wd, 0, temp, inPlace ? fsRdWrPerm : fsWrPerm, &ref);
    if (!e && inPlace && exists) e = copyContents(target, ref);
    if (e) {
        if (ref) FSClose(ref);
        HDelete(wd, 0, temp);
        CloseWD(wd);
        alertFileError(e, kMsgOpen, s->vRefNum, s->fileName);
        return 0;
    }
    CloseWD(wd);
    s->kind |= smdFlagTempFile;
    return ref;
}

// The temporary file into the target's place: exchanged with the old file
// (which then goes), or renamed when there is none.
static OSErr putInPlace(const FSSpec &temp, const FSSpec &target, bool exists) {
    if (!exists) return FSpRename(&temp, target.name);
    FInfo mine, theirs;
    OSErr e = FSpGetFInfo(&temp, &mine);
    if (!e) e = FSpGetFInfo(&target, &theirs);
    if (!e) e = FSpExchangeFiles(&temp, &target);
    if (e) return e;
    theirs.fdType = mine.fdType;
    theirs.fdCreator = mine.fdCreator;
    theirs.fdFlags = mine.fdFlags;
    theirs.fdLocation.v = mine.fdLocation.v;
    FSpSetFInfo(&target, &theirs);
    FSpDelete(&temp);  // the old contents; a failure leaves a stray copy only
    return noErr;
}

Boolean fileSafeSaveEnd(SmdTable *table, int16_t refNum, Boolean success) {
    return fileSafeSaveEndSpec(&table->spec, refNum, success);
}

Boolean fileSafeSaveEndSpec(FileSpecRec *s, int16_t refNum, Boolean success) {
    if (!refNum) {
        s->kind &= uint16_t(~smdFlagTempFile);
        return false;
    }
    Str63 name;
    FCBPBRec pb;
    std::memset(&pb, 0, sizeof pb);
    pb.ioRefNum = refNum;
    pb.ioNamePtr = name;
    OSErr e = PBGetFCBInfo(&pb, false);
    FSSpec temp;
    std::memset(&temp, 0, sizeof temp);
    if (!e) e = FSMakeFSSpec(pb.ioFCBVRefNum, pb.ioFCBParID, name, &temp);
    int16_t msg = kMsgClose;
    if (!e && success) {
        // The bytes must be on the disk before the old file goes.
        e = FSFlushFork(refNum);
        msg = kMsgWrite;
    }
    OSErr closed = FSClose(refNum);
    if (!e && closed) e = closed, msg = kMsgClose;
    if (!e && success) {
        FSSpec target;
        OSErr t = FSMakeFSSpec(s->vRefNum, s->dirID, s->fileName, &target);
        if (t == noErr || t == fnfErr) e = putInPlace(temp, target, t == noErr);
        else e = t;
        msg = kMsgWrite;
    }
    if (e || !success) FSpDelete(&temp);
    if (e) alertFileError(e, msg, s->vRefNum, s->fileName);
    else FlushVol(nullptr, s->vRefNum);
    s->kind &= uint16_t(~smdFlagTempFile);
    return !e && success;
}

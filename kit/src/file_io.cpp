// Open files: refnums, marks and the data fork calls. Each refnum keeps
// its own mark; the host file is read and written at explicit offsets.
#include <cstring>
#include <vector>

#include "file_internal.h"

namespace {

// Opens host files under small positive refnums and carries out reads, writes, seeks and size
// changes on them. The open calls resolve a name to a FileTarget and end in openTarget, which
// looks for a conflicting writer and fills a slot of gFiles; later calls find that slot again
// through fileOf. The mark lives in the slot, so two refnums on one file move independently. The
// recorded path identifies the file, so a rename or exchange on disk has to be followed by
// fileRenamedOpen or fileExchangedOpen.
struct OpenFile {
    bool inUse = false;
    HostFile host = 0;
    bool canWrite = false;
    // Matters only together with canWrite: a second writer gets in only if both it and the writer
    // already open asked for fsRdWrShPerm.
    bool shared = false;
    int64_t mark = 0;
    FileTarget target;
};

// Never deleted, so code that runs during static destruction can still use the table.
std::vector<OpenFile> &gFiles = *new std::vector<OpenFile>;

// A refnum is the slot index plus one, which keeps 0 free to mean no file. The pointer lasts only
// until gFiles grows, since push_back may move the slots.
OpenFile *fileOf(int16_t refNum) {
    if (refNum <= 0 || refNum > int16_t(gFiles.size())) return nullptr;
    OpenFile *f = &gFiles[size_t(refNum - 1)];
    return f->inUse ? f : nullptr;
}

int64_t eofOf(OpenFile *f) {
    int64_t size = 0;
    hostSize(f->host, &size);
    return size;
}

// On opWrErr *refNum is the refnum of the writer already open, not a new one; on the other errors
// it is 0.
OSErr openTarget(const FileTarget &t, SignedByte permission, int16_t *refNum) {
    if (!refNum) return paramErr;
    *refNum = 0;
    if (t.leaf.empty()) return notAFileErr;
    HostStat st = hostStat(t.path);
    if (!st.exists) return fnfErr;
    if (st.isDir) return notAFileErr;
    bool wantWrite = permission == fsWrPerm || permission == fsRdWrPerm || permission == fsRdWrShPerm;
    bool shared = permission == fsRdWrShPerm;
    if (wantWrite && st.locked) return permErr;
    // One writer per file, unless every writer asked to share.
    for (size_t i = 0; i < gFiles.size(); ++i) {
        OpenFile &o = gFiles[i];
        if (!o.inUse || !o.canWrite || o.target.path != t.path) continue;
        // A read-only request passes even while a writer is open. fsCurPerm conflicts like a write
        // request, because it would take write access if it could.
        if ((wantWrite || permission == fsCurPerm) && !(shared && o.shared)) {
            *refNum = int16_t(i + 1);
            return opWrErr;
        }
    }
    bool write = wantWrite || (permission == fsCurPerm && !st.locked);
    HostFile h;
    OSErr e = hostOpenFile(t.path, write, &h);
    // fsCurPerm settles for reading when the host refuses write access; an explicit write request
    // gets the error instead.
    if (e == permErr && permission == fsCurPerm) {
        write = false;
        e = hostOpenFile(t.path, false, &h);
    }
    if (e) return e;
    size_t slot = 0;
    while (slot < gFiles.size() && gFiles[slot].inUse) ++slot;
    // The lowest free slot is reused, so a closed refnum can come back for another file. The limit
    // keeps slot + 1 within int16_t.
    if (slot >= 32000) {
        hostClose(h);
        return tmfoErr;
    }
    if (slot == gFiles.size()) gFiles.push_back(OpenFile());
    OpenFile &o = gFiles[slot];
    o.inUse = true;
    o.host = h;
    o.canWrite = write;
    o.shared = shared;
    o.mark = 0;
    o.target = t;
    *refNum = int16_t(slot + 1);
    return noErr;
}

}  // namespace

bool fileIsOpen(const std::string &path) {
    for (const OpenFile &o : gFiles)
        if (o.inUse && o.target.path == path) return true;
    return false;
}

// Only the recorded path and leaf change; the host handle and the mark stay as they are, so
// reading and writing go on undisturbed.
void fileRenamedOpen(const std::string &from, const std::string &to, const std::string &newLeaf) {
    for (OpenFile &o : gFiles)
        if (o.inUse && o.target.path == from) {
            o.target.path = to;
            o.target.leaf = newLeaf;
        }
}

void fileExchangedOpen(const std::string &a, const std::string &b) {
    // The contents moved, and an open file follows its contents.
    for (OpenFile &o : gFiles) {
        if (!o.inUse) continue;
        // The else matters: with two separate tests an entry moved from a to b would be moved
        // straight back.
        if (o.target.path == a) o.target.path = b;
        else if (o.target.path == b) o.target.path = a;
    }
}

OSErr HOpen(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, SignedByte permission, int16_t *refNum) {
    FileTarget t;
    OSErr e = fileResolve(vRefNum, dirID, fileName, &t);
    if (e) {
        if (refNum) *refNum = 0;
        return e;
    }
    return openTarget(t, permission, refNum);
}

OSErr HOpenDF(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, SignedByte permission, int16_t *refNum) {
    return HOpen(vRefNum, dirID, fileName, permission, refNum);
}

// A dirID of 0 leaves the choice of directory to vRefNum: the default directory, a working
// directory or a volume's root.
OSErr FSOpen(ConstStr255Param fileName, int16_t vRefNum, int16_t *refNum) {
    return HOpen(vRefNum, 0, fileName, fsCurPerm, refNum);
}

OSErr FSpOpenDF(const FSSpec *spec, SignedByte permission, int16_t *refNum) {
    FileTarget t;
    OSErr e = fileResolveSpec(spec, &t);
    if (e) {
        if (refNum) *refNum = 0;
        return e;
    }
    return openTarget(t, permission, refNum);
}

OSErr PBOpen(ParmBlkPtr pb, Boolean) {
    if (!pb) return paramErr;
    IOParam &io = pb->ioParam;
    return io.ioResult = HOpen(io.ioVRefNum, 0, io.ioNamePtr, io.ioPermssn, &io.ioRefNum);
}

// *count is the wanted size on entry and the size read on return. With the mark at 90 in a
// 100-byte file, asking for 20 gives 10 bytes, a mark of 100 and eofErr.
OSErr FSRead(int16_t refNum, int32_t *count, void *buffPtr) {
    OpenFile *f = fileOf(refNum);
    if (!f) return rfNumErr;
    if (!count || *count < 0) return paramErr;
    int32_t want = *count;
    *count = 0;
    if (want == 0) return noErr;
    if (!buffPtr) return paramErr;
    // Positions are 32-bit: a read stops at the last one, so that no
    // caller's count of bytes read passes it.
    bool capped = f->mark + want > INT32_MAX;
    // With the mark 4 below INT32_MAX a request for 10 becomes 4, and fileBoundsErr is returned if
    // all 4 arrive. At INT32_MAX itself nothing is left to ask for, so the host is not called.
    if (capped) want = int32_t(INT32_MAX - f->mark);
    int32_t got = 0;
    OSErr e = want > 0 ? hostRead(f->host, f->mark, buffPtr, want, &got) : OSErr(noErr);
    // The mark moves before the error is looked at, so bytes that arrived ahead of a failure are
    // still counted.
    f->mark += got;
    *count = got;
    if (e) return e;
    if (got < want) return eofErr;
    return capped ? OSErr(fileBoundsErr) : OSErr(noErr);
}

OSErr FSWrite(int16_t refNum, int32_t *count, const void *buffPtr) {
    OpenFile *f = fileOf(refNum);
    if (!f) return rfNumErr;
    if (!count || *count < 0) return paramErr;
    int32_t want = *count;
    *count = 0;
    if (!f->canWrite) return wrPermErr;
    if (want == 0) return noErr;
    if (!buffPtr) return paramErr;
    // An oversized write is refused whole, before any byte goes out. The mark and *count change
    // only after the full write has succeeded.
    if (f->mark + want > INT32_MAX) return dskFulErr;  // sizes are 32-bit
    OSErr e = hostWrite(f->host, f->mark, buffPtr, want);
    if (e) return e;
    f->mark += want;
    *count = want;
    return noErr;
}

// In a 100-byte file, fsFromLEOF with -10 sets the mark to 90, while +5 asks for 105, stops at 100
// and returns eofErr. A negative target leaves the mark where it was.
OSErr SetFPos(int16_t refNum, int16_t posMode, int32_t posOff) {
    OpenFile *f = fileOf(refNum);
    if (!f) return rfNumErr;
    int64_t eof = eofOf(f), to;
    switch (posMode) {
        case fsAtMark: return noErr;
        case fsFromStart: to = posOff; break;
        case fsFromLEOF: to = eof + posOff; break;
        case fsFromMark: to = f->mark + posOff; break;
        default: return paramErr;
    }
    if (to < 0) return posErr;
    if (to > INT32_MAX) return fileBoundsErr;
    if (to > eof) {
        f->mark = eof;
        return eofErr;
    }
    f->mark = to;
    return noErr;
}

OSErr GetFPos(int16_t refNum, int32_t *filePos) {
    OpenFile *f = fileOf(refNum);
    if (!f) return rfNumErr;
    // The cast loses nothing, because the calls that move the mark keep it between 0 and
    // INT32_MAX.
    if (filePos) *filePos = int32_t(f->mark);
    return noErr;
}

OSErr GetEOF(int16_t refNum, int32_t *logEOF) {
    OpenFile *f = fileOf(refNum);
    if (!f) return rfNumErr;
    int64_t eof = eofOf(f);
    // The host file may be larger than 32 bits can tell, so the size is capped rather than wrapped
    // to a negative number.
    if (logEOF) *logEOF = eof > INT32_MAX ? INT32_MAX : int32_t(eof);
    return noErr;
}

OSErr SetEOF(int16_t refNum, int32_t logEOF) {
    OpenFile *f = fileOf(refNum);
    if (!f) return rfNumErr;
    if (logEOF < 0) return paramErr;
    if (!f->canWrite) return wrPermErr;
    OSErr e = hostTruncate(f->host, logEOF);
    if (e) return e;
    // Shortening the file pulls the mark back to the new end; lengthening it leaves the mark
    // alone.
    if (f->mark > logEOF) f->mark = logEOF;
    return noErr;
}

OSErr FSFlushFork(int16_t forkRefNum) {
    OpenFile *f = fileOf(forkRefNum);
    if (!f) return rfNumErr;
    return f->canWrite ? hostFlush(f->host) : OSErr(noErr);
}

OSErr fileReplaceContents(int16_t refNum, const void *bytes, int32_t count) {
    OpenFile *f = fileOf(refNum);
    if (!f) return rfNumErr;
    if (!f->canWrite) return wrPermErr;
    if (count < 0 || (count && !bytes)) return paramErr;
    std::string tmp;
    OSErr e = hostCreateSibling(f->target.path, &tmp);
    if (e) return e;
    HostFile h;
    e = hostOpenFile(tmp, true, &h);
    if (!e) {
        if (count) e = hostWrite(h, 0, bytes, count);
        // The flush comes before the swap, so that the old contents are given up only once the new
        // ones have been written out.
        if (!e) e = hostFlush(h);
        hostClose(h);
    }
    if (!e) {
        // The old file is closed first: Windows replaces no open file.
        hostClose(f->host);
        e = hostReplace(tmp, f->target.path);
        // The handle is gone whether or not the swap worked, so the file is reopened by path in
        // both cases, finding either the new contents or the old.
        OSErr reopened = hostOpenFile(f->target.path, true, &f->host);
        // With no handle left the refnum cannot go on: its slot is freed, and the swap's own error
        // is preferred over that of the reopening.
        if (reopened) {
            *f = OpenFile();
            return e ? e : reopened;
        }
    }
    // After a failure the leftover sibling is removed. After success a mark of 350 in a file that
    // now holds 200 bytes becomes 200.
    if (e) hostDelete(tmp, false);
    else if (f->mark > count) f->mark = count;
    return e;
}

OSErr FSClose(int16_t refNum) {
    OpenFile *f = fileOf(refNum);
    if (!f) return rfNumErr;
    hostClose(f->host);
    *f = OpenFile();
    return noErr;
}

OSErr PBGetFCBInfo(FCBPBPtr pb, Boolean) {
    if (!pb) return paramErr;
    OpenFile *f = nullptr;
    // A positive index counts open files from 1 and skips free slots: with slots 0 and 2 in use,
    // index 2 finds refnum 3. Zero or a negative index looks up ioRefNum instead.
    if (pb->ioFCBIndx > 0) {
        int n = 0;
        for (size_t i = 0; i < gFiles.size() && !f; ++i)
            if (gFiles[i].inUse && ++n == pb->ioFCBIndx) {
                f = &gFiles[i];
                pb->ioRefNum = int16_t(i + 1);
            }
        if (!f) return pb->ioResult = fnOpnErr;
    } else {
        f = fileOf(pb->ioRefNum);
        if (!f) return pb->ioResult = rfNumErr;
    }
    if (pb->ioNamePtr) {
        // A leaf can be up to 255 bytes long, but the name returned here is cut to 63.
        size_t n = f->target.leaf.size() > 63 ? 63 : f->target.leaf.size();
        pb->ioNamePtr[0] = uint8_t(n);
        std::memcpy(pb->ioNamePtr + 1, f->target.leaf.data(), n);
    }
    int64_t eof = eofOf(f);
    pb->ioVRefNum = f->target.vol;
    pb->ioFCBVRefNum = f->target.vol;
    pb->ioFCBParID = f->target.parID;
    pb->ioFCBFlNm = 0;
    pb->ioFCBFlags = f->canWrite ? 0x0100 : 0;
    pb->ioFCBEOF = eof > INT32_MAX ? INT32_MAX : int32_t(eof);
    pb->ioFCBPLen = pb->ioFCBEOF;
    pb->ioFCBCrPs = int32_t(f->mark);
    return pb->ioResult = noErr;
}

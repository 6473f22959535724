// The Resource Manager: open files, the chain, lookups and changes.
//
// Each open file is held as its parsed map with every resource's file bytes
// (files here are small). A resource's handle is made on first Get and
// registered in a table from handle to entry; whatever changed is turned
// back into file bytes when the file is written, so a file is always
// rewritten whole from one consistent image.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/asi.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "file_internal.h"
#include "rsrc_format.h"
#include "rsrc_swap.h"

namespace {

// Keeps open resource files in memory and serves lookups, edits and writes on them through
// handles. Opening runs through openWith to adoptFile, which parses the file into entries and
// makes it current. A Get walks from the current file to older ones, and loadEntry gives the entry
// it finds a handle, which gByHandle then leads back to that entry. Edits stay in the handle until
// captureChange copies them into the entry, and writeFile builds the new file from the entries.
// Most calls leave their result in gResErr.
constexpr int32_t kMaxFileSize = 64 * 1024 * 1024;

struct ResFile;

// One resource of one open file. bytes stays in file order while the block behind h is in native
// order, so data passes between them only through fillHandle and captureChange, which convert it.
// h can outlive its block if the program disposes of it, so check it with entryOf or isLive before
// use.
struct ResEntry {
    ResFile *file = nullptr;
    ResType type = 0;
    int16_t id = 0;
    uint8_t attrs = 0;
    bool hasName = false;
    std::string name;
    std::vector<uint8_t> bytes;  // file order
    Handle h = nullptr;
};

struct ResFile {
    int16_t refNum = 0;
    // This field decides whether the file may be written. The mapReadOnly bit in mapAttrs only
    // reports it, and SetResFileAttrs can change that bit without any effect here.
    bool readOnly = false;
    // Set when the entries differ from the file on disk; cleared only after writeFile succeeds.
    bool dirty = false;
    uint16_t mapAttrs = 0;
    std::string path;
    // Held by pointer so that an entry keeps its address when the vector grows or shrinks;
    // gByHandle stores raw pointers to entries.
    std::vector<std::unique_ptr<ResEntry>> entries;  // in map order
    std::vector<ResType> typeOrder;
};

// Result of the latest call that sets it. ResError reads it without clearing it.
OSErr gResErr = noErr;
// When false, a Get returns a handle with no data, which LoadResource can fill later.
bool gResLoad = true;
// Oldest first; lookups walk from the current file toward the front.
std::vector<std::unique_ptr<ResFile>> &gChain = *new std::vector<std::unique_ptr<ResFile>>;
int16_t gCurRefNum = 0;
// Allocated and never deleted, like the chain, so no destructor runs on it at program exit. Its
// pointers do not own the entries: forget a handle before its entry is freed.
std::unordered_map<Handle, ResEntry *> &gByHandle = *new std::unordered_map<Handle, ResEntry *>;
std::string gKitFile = "ASIPORT.RSR", gProgramFile = "QOB.RSR";

// Position in the chain, oldest file at 0, or -1 for a reference number that is not open here.
int chainIndex(int16_t refNum) {
    for (size_t i = 0; i < gChain.size(); ++i)
        if (gChain[i]->refNum == refNum) return int(i);
    return -1;
}

ResFile *currentFile() {
    int i = chainIndex(gCurRefNum);
    return i < 0 ? nullptr : gChain[size_t(i)].get();
}

// The files a Get sees: the current one and those opened before it.
std::vector<ResFile *> searchPath(bool oneOnly) {
    // With files A, B and C opened in that order and B current, the result is B, A; C is not seen.
    // oneOnly gives B alone, and no current file gives an empty list.
    std::vector<ResFile *> files;
    int i = chainIndex(gCurRefNum);
    for (; i >= 0; --i) {
        files.push_back(gChain[size_t(i)].get());
        if (oneOnly) break;
    }
    return files;
}

// The resource bit in the handle's state is what marks it as ours. Calls that give a handle up
// clear the bit, so a handle without it is no longer treated as a resource.
bool isLive(Handle h) { return h && (uint8_t(HGetState(h)) & uint8_t(kitHResourceBit)); }

// Finds the entry and cleans up on the way: a handle that lost its resource bit, or that the entry
// no longer points to, is dropped from the table and counts as unknown. gResErr is left alone so
// that callers can choose their own error.
ResEntry *entryOf(Handle h) {
    auto it = gByHandle.find(h);
    if (it == gByHandle.end()) return nullptr;
    if (!isLive(h) || it->second->h != h) {  // disposed behind our back
        if (it->second->h == h) it->second->h = nullptr;
        gByHandle.erase(it);
        return nullptr;
    }
    return it->second;
}

// The entry of a resource handle, or resNotFound.
ResEntry *knownEntry(Handle h) {
    ResEntry *e = entryOf(h);
    if (!e) gResErr = resNotFound;
    return e;
}

// The entry of a resource that may be changed, or resNotFound or resAttrErr.
ResEntry *changeableEntry(Handle h) {
    ResEntry *e = knownEntry(h);
    if (e && (e->attrs & resProtected)) {
        gResErr = resAttrErr;
        return nullptr;
    }
    return e;
}

// Cuts both links, table to entry and entry to handle. The block itself, its resource bit and its
// disposal are left to the caller.
void forgetHandle(ResEntry *e) {
    if (!e->h) return;
    gByHandle.erase(e->h);
    e->h = nullptr;
}

// Sizes the block before copying, and converts the copy in place so the entry's bytes stay in file
// order. An empty resource gets a size of 0 and no conversion. False means the memory could not be
// had.
bool fillHandle(ResEntry *e) {
    SetHandleSize(e->h, Size(e->bytes.size()));
    if (MemError()) return false;
    if (!e->bytes.empty()) {
        std::memcpy(*e->h, e->bytes.data(), e->bytes.size());
        rsrcToNative(e->type, e->id, reinterpret_cast<uint8_t *>(*e->h), e->bytes.size());
    }
    return true;
}

// Returns the same handle for as long as it is live, so repeated Gets share one block and see each
// other's edits. Otherwise it makes an empty handle, fills it if gResLoad is set, and only then
// applies the resource, lock and purge states.
Handle loadEntry(ResEntry *e) {
    if (e->h && isLive(e->h)) {
        if (!*e->h && gResLoad) fillHandle(e);
        gResErr = noErr;
        return e->h;
    }
    e->h = nullptr;
    Handle h = NewEmptyHandle();
    if (!h) {
        gResErr = memFullErr;
        return nullptr;
    }
    e->h = h;
    if (gResLoad && !fillHandle(e)) {
        // The handle is not registered yet at this point, so disposing of it and clearing e->h
        // undoes everything.
        DisposeHandle(h);
        e->h = nullptr;
        gResErr = memFullErr;
        return nullptr;
    }
    HSetRBit(h);
    if (e->attrs & resLocked) HLock(h);
    if (e->attrs & resPurgeable) HPurge(h);
    auto old = gByHandle.find(h);
    if (old != gByHandle.end()) old->second->h = nullptr;
    gByHandle[h] = e;
    gResErr = noErr;
    return h;
}

// A change held in a handle becomes the entry's file bytes.
void captureChange(ResEntry *e) {
    // Without a loaded block there is nothing to copy, so the entry keeps its earlier bytes.
    if (!(e->attrs & resChanged) || !e->h || !*e->h) return;
    Size n = GetHandleSize(e->h);
    e->bytes.assign(reinterpret_cast<uint8_t *>(*e->h), reinterpret_cast<uint8_t *>(*e->h) + n);
    // Converts the copy, not the handle's block, so the program can go on using its data in native
    // order.
    rsrcToFile(e->type, e->bytes.data(), e->bytes.size());
    e->attrs &= uint8_t(~resChanged);
    // The changed flag is now gone, so dirty has to carry the news that the file needs writing.
    e->file->dirty = true;
}

// Compares a stored name with a length-prefixed string, where b[0] is the length and the text
// starts at b[1]. The uint8_t cast matters because tolower must not be given a negative char.
bool sameName(const std::string &a, ConstStr255Param b) {
    if (a.size() != b[0]) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(b[i + 1])) return false;
    return true;
}

ResEntry *findIn(ResFile *f, ResType type, int16_t id) {
    for (auto &e : f->entries)
        if (e->type == type && e->id == id) return e.get();
    return nullptr;
}

// The first match wins, so a resource in a newer file hides one with the same type and ID in an
// older file.
Handle getById(ResType type, int16_t id, bool oneOnly) {
    for (ResFile *f : searchPath(oneOnly))
        if (ResEntry *e = findIn(f, type, id)) return loadEntry(e);
    gResErr = resNotFound;
    return nullptr;
}

Handle getByName(ResType type, ConstStr255Param name, bool oneOnly) {
    if (name)
        for (ResFile *f : searchPath(oneOnly))
            for (auto &e : f->entries)
                if (e->type == type && e->hasName && sameName(e->name, name)) return loadEntry(e.get());
    gResErr = resNotFound;
    return nullptr;
}

// Indexes start at 1 and run on across files: with two matches in the current file, index 3 is the
// first match in the next older one. Resources hidden from getById by a newer file are still
// counted, as countOf does.
Handle getByIndex(ResType type, int16_t index, bool oneOnly) {
    int n = 0;
    if (index > 0)
        for (ResFile *f : searchPath(oneOnly))
            for (auto &e : f->entries)
                if (e->type == type && ++n == index) return loadEntry(e.get());
    gResErr = resNotFound;
    return nullptr;
}

int16_t countOf(ResType type, bool oneOnly) {
    int n = 0;
    for (ResFile *f : searchPath(oneOnly))
        for (auto &e : f->entries)
            if (e->type == type) ++n;
    gResErr = noErr;
    // Clamped because a larger count would not fit the 16-bit result.
    return int16_t(n > 32767 ? 32767 : n);
}

// Each type appears once, in the order first met from the current file backward. indType relies on
// that order being the same from call to call. gResErr is not set here.
std::vector<ResType> typesOf(bool oneOnly) {
    std::vector<ResType> types;
    for (ResFile *f : searchPath(oneOnly))
        for (auto &e : f->entries) {
            bool seen = false;
            for (ResType t : types) seen |= t == e->type;
            if (!seen) types.push_back(e->type);
        }
    return types;
}

// Rebuilds the whole file from its entries, grouping them by type in order of first appearance as
// the format requires. The read-only check comes first, so nothing is captured for a file that
// cannot be written.
OSErr writeFile(ResFile *f) {
    if (f->readOnly) return wrPermErr;
    RsrcFileImage img;
    img.mapAttrs = f->mapAttrs & uint16_t(~(mapChanged | mapCompact));
    for (auto &e : f->entries) {
        // Must come before e->bytes is copied below, or the file would get the old contents.
        captureChange(e.get());
        RsrcFileType *t = nullptr;
        for (auto &it : img.types)
            if (it.type == e->type) t = &it;
        if (!t) {
            img.types.push_back(RsrcFileType());
            t = &img.types.back();
            t->type = e->type;
        }
        RsrcFileRef r;
        r.id = e->id;
        // The changed flag describes memory only and is kept out of the file.
        r.attrs = e->attrs & uint8_t(~resChanged);
        r.hasName = e->hasName;
        r.name = e->name;
        r.data = e->bytes;
        t->refs.push_back(std::move(r));
    }
    std::vector<uint8_t> bytes;
    if (!rsrcWriteFile(img, &bytes, nullptr)) return addResFailed;
    // Never in place: a full disk halfway through would leave neither map.
    OSErr err = fileReplaceContents(f->refNum, bytes.data(), int32_t(bytes.size()));
    // After a failure dirty stays set, so a later update or close tries again with the bytes
    // already captured.
    if (!err) f->dirty = false;
    return err;
}

// Reads the whole fork from its start whatever the current position. An empty fork succeeds with
// no bytes, which rsrcParseFile then turns into rsrcParseEmpty; a short read gives eofErr.
OSErr readFile(int16_t refNum, std::vector<uint8_t> *bytes) {
    int32_t eof = 0;
    OSErr err = GetEOF(refNum, &eof);
    if (err) return err;
    // A size limit checked before the buffer is allocated.
    if (eof > kMaxFileSize) return memFullErr;
    bytes->resize(size_t(eof));
    int32_t count = eof;
    err = SetFPos(refNum, fsFromStart, 0);
    if (!err && eof) err = FSRead(refNum, &count, bytes->data());
    if (!err && count != eof) err = eofErr;
    return err;
}

// Goes from the open file's control block to an FSSpec and from there to a path. Any failure gives
// an empty string, which adoptFile never matches with a file in the chain.
std::string pathOf(int16_t refNum) {
    FCBPBRec pb;
    std::memset(&pb, 0, sizeof pb);
    Str63 name;
    pb.ioRefNum = refNum;
    pb.ioNamePtr = name;
    if (PBGetFCBInfo(&pb, false)) return std::string();
    FSSpec spec;
    spec.vRefNum = pb.ioFCBVRefNum;
    spec.parID = pb.ioFCBParID;
    std::memcpy(spec.name, name, size_t(name[0]) + 1);
    char path[4096];
    return ASI_FSSpecToPath(&spec, path, sizeof path) ? std::string() : std::string(path);
}

// Takes over an open data fork as a resource file.
int16_t adoptFile(int16_t refNum, bool readOnly) {
    std::string path = pathOf(refNum);
    for (auto &f : gChain)
        if (!path.empty() && f->path == path) {
            // The file is in the chain already, so the second fork is closed and the first
            // reference number returned. The current file does not change in this case.
            FSClose(refNum);
            gResErr = noErr;
            return f->refNum;
        }
    std::vector<uint8_t> bytes;
    OSErr err = readFile(refNum, &bytes);
    RsrcFileImage img;
    if (!err) err = rsrcParseFile(bytes.data(), bytes.size(), &img);
    if (err) {
        // This function owns refNum from the start, so a file that cannot be read or parsed is
        // closed here and not by the caller.
        FSClose(refNum);
        gResErr = err;
        return -1;
    }
    auto f = std::make_unique<ResFile>();
    f->refNum = refNum;
    f->readOnly = readOnly;
    f->mapAttrs = img.mapAttrs;
    f->path = path;
    if (readOnly) f->mapAttrs |= mapReadOnly;
    for (auto &t : img.types)
        for (auto &r : t.refs) {
            auto e = std::make_unique<ResEntry>();
            e->file = f.get();
            e->type = t.type;
            e->id = r.id;
            e->attrs = r.attrs & uint8_t(~resChanged);
            e->hasName = r.hasName;
            e->name = std::move(r.name);
            e->bytes = std::move(r.data);
            f->entries.push_back(std::move(e));
        }
    // New files go to the end of the chain and become current, so their resources are found before
    // those of older files.
    gChain.push_back(std::move(f));
    gCurRefNum = refNum;
    gResErr = noErr;
    return refNum;
}

// Opens a file through either opener and hands it to adoptFile. fsCurPerm means the best access
// available: read and write first, then read only if that is refused with permErr. With any other
// permission a refusal is returned as the error.
int16_t openWith(OSErr (*opener)(const void *, SignedByte, int16_t *), const void *arg, SignedByte permission) {
    int16_t refNum = 0;
    bool readOnly = permission == fsRdPerm;
    SignedByte perm = permission == fsCurPerm ? SignedByte(fsRdWrPerm) : permission;
    OSErr err = opener(arg, perm, &refNum);
    if (err == permErr && permission == fsCurPerm) {
        readOnly = true;
        err = opener(arg, fsRdPerm, &refNum);
    }
    // If refNum now names a file in the chain, that file is returned as it is, without changing
    // the current file. Otherwise the error stands.
    if (err == opWrErr) {  // already open for writing: maybe by us
        for (auto &f : gChain)
            if (f->refNum == refNum) {
                gResErr = noErr;
                return refNum;
            }
    }
    if (err) {
        gResErr = err;
        return -1;
    }
    return adoptFile(refNum, readOnly);
}

// Carries the three arguments of HOpen through the single untyped pointer an opener takes, as an
// FSSpec does for openBySpec. It holds the name by pointer, so it must not outlive the call.
struct NameArgs {
    int16_t vRefNum;
    int32_t dirID;
    ConstStr255Param name;
};

OSErr openByName(const void *a, SignedByte perm, int16_t *refNum) {
    const NameArgs *n = static_cast<const NameArgs *>(a);
    return HOpen(n->vRefNum, n->dirID, n->name, perm, refNum);
}

OSErr openBySpec(const void *a, SignedByte perm, int16_t *refNum) {
    return FSpOpenDF(static_cast<const FSSpec *>(a), perm, refNum);
}

// The empty image comes to 286 bytes: 256 up to the data area, no data, then a map of 28 fixed
// bytes and a two-byte type count. It expects a newly opened file, positioned at its start.
OSErr writeEmptyMap(int16_t refNum) {
    std::vector<uint8_t> bytes;
    rsrcWriteFile(RsrcFileImage(), &bytes, nullptr);
    int32_t count = int32_t(bytes.size());
    OSErr err = FSWrite(refNum, &count, bytes.data());
    if (!err) err = SetEOF(refNum, count);
    return err;
}

// Creates the file if needed, then writes an empty map into an empty file.
OSErr createRes(OSErr created, OSErr (*opener)(const void *, SignedByte, int16_t *), const void *arg) {
    // An existing file is accepted here because it may still be empty, with no map yet.
    if (created && created != dupFNErr) return created;
    int16_t refNum = 0;
    OSErr err = opener(arg, fsRdWrPerm, &refNum);
    if (err) return err;
    int32_t eof = 0;
    err = GetEOF(refNum, &eof);
    // A file with contents is left untouched and reported as dupFNErr.
    if (!err) err = eof ? OSErr(dupFNErr) : writeEmptyMap(refNum);
    FSClose(refNum);
    return err;
}

}  // namespace

int16_t CurResFile(void) {
    gResErr = noErr;
    return gCurRefNum;
}

void UseResFile(int16_t refNum) {
    // With nothing open, 0 stays 0, is not found in the chain, and gives resFNotFound.
    if (refNum == 0 && !gChain.empty()) refNum = gChain.front()->refNum;  // the bottom of the chain
    if (chainIndex(refNum) < 0) {
        gResErr = resFNotFound;
        return;
    }
    gCurRefNum = refNum;
    gResErr = noErr;
}

OSErr ResError(void) { return gResErr; }
void SetResLoad(Boolean load) { gResLoad = load != 0; }

Handle GetResource(ResType t, int16_t id) { return getById(t, id, false); }
Handle Get1Resource(ResType t, int16_t id) { return getById(t, id, true); }
Handle GetNamedResource(ResType t, ConstStr255Param name) { return getByName(t, name, false); }
Handle Get1NamedResource(ResType t, ConstStr255Param name) { return getByName(t, name, true); }
Handle GetIndResource(ResType t, int16_t index) { return getByIndex(t, index, false); }
Handle Get1IndResource(ResType t, int16_t index) { return getByIndex(t, index, true); }
int16_t CountResources(ResType t) { return countOf(t, false); }
int16_t Count1Resources(ResType t) { return countOf(t, true); }
int16_t CountTypes(void) {
    gResErr = noErr;
    return int16_t(typesOf(false).size());
}
int16_t Count1Types(void) {
    gResErr = noErr;
    return int16_t(typesOf(true).size());
}

// The 1-based index is checked before the subtraction, so index 0 or one past the last type gives
// type 0 and resNotFound.
static void indType(ResType *theType, int16_t index, bool oneOnly) {
    std::vector<ResType> types = typesOf(oneOnly);
    if (index < 1 || size_t(index) > types.size()) {
        *theType = 0;
        gResErr = resNotFound;
        return;
    }
    *theType = types[size_t(index - 1)];
    gResErr = noErr;
}
void GetIndType(ResType *theType, int16_t index) { indType(theType, index, false); }
void Get1IndType(ResType *theType, int16_t index) { indType(theType, index, true); }

void LoadResource(Handle h) {
    ResEntry *e = knownEntry(h);
    if (!e) return;
    // Loads whatever SetResLoad says, since the program asks for the data explicitly. A block
    // already in memory is not reloaded, so edits in it survive.
    if (!*h && !fillHandle(e)) {
        gResErr = memFullErr;
        return;
    }
    gResErr = noErr;
}

void GetResInfo(Handle h, int16_t *theID, ResType *theType, Str255 name) {
    ResEntry *e = knownEntry(h);
    if (!e) return;
    if (theID) *theID = e->id;
    if (theType) *theType = e->type;
    if (name) {
        // Names come from a one-byte length, so they have at most 255 bytes and fit a Str255. A
        // resource without a name gives an empty string. Each output pointer may be null.
        name[0] = uint8_t(e->name.size());
        std::memcpy(name + 1, e->name.data(), e->name.size());
    }
    gResErr = noErr;
}

void SetResInfo(Handle h, int16_t theID, ConstStr255Param name) {
    ResEntry *e = changeableEntry(h);
    if (!e) return;
    ResEntry *other = findIn(e->file, e->type, theID);
    // Finding the entry itself is fine: it allows a new name under the same ID.
    if (other && other != e) {
        gResErr = addResFailed;
        return;
    }  // IDs stay unique in a file
    e->id = theID;
    // A null name leaves the old one in place, while an empty string replaces it.
    if (name) {
        e->hasName = true;
        e->name.assign(reinterpret_cast<const char *>(name + 1), name[0]);
    }
    // Only the map changes, so the file is marked dirty but the resource's data is not flagged as
    // changed.
    e->file->dirty = true;
    gResErr = noErr;
}

// 0 is also a valid set of attributes; only ResError tells it from a failure.
int16_t GetResAttrs(Handle h) {
    ResEntry *e = knownEntry(h);
    if (!e) return 0;
    gResErr = noErr;
    return e->attrs;
}

void SetResAttrs(Handle h, int16_t attrs) {
    // Uses knownEntry and not changeableEntry: otherwise a protected resource could never have its
    // protection taken off.
    ResEntry *e = knownEntry(h);
    if (!e) return;
    e->attrs = uint8_t(attrs);
    e->file->dirty = true;
    gResErr = noErr;
}

int16_t HomeResFile(Handle h) {
    ResEntry *e = knownEntry(h);
    if (!e) return -1;
    gResErr = noErr;
    return e->file->refNum;
}

int32_t SizeResource(Handle h) {
    ResEntry *e = knownEntry(h);
    if (!e) return -1;
    gResErr = noErr;
    // An edited block may have been resized, so its size counts until captureChange has copied it;
    // after that the entry's bytes give the answer.
    if ((e->attrs & resChanged) && *h) return GetHandleSize(h);
    return int32_t(e->bytes.size());
}
int32_t GetMaxResourceSize(Handle h) { return SizeResource(h); }

int32_t GetResourceSizeOnDisk(Handle h) {
    ResEntry *e = knownEntry(h);
    if (!e) return -1;
    gResErr = noErr;
    return int32_t(e->bytes.size());
}

void AddResource(Handle h, ResType type, int16_t id, ConstStr255Param name) {
    ResFile *f = currentFile();
    // The ID must be free in the current file only; the same type and ID in an older file is
    // allowed and becomes hidden. A handle that already is a resource is refused, so no block
    // belongs to two entries.
    if (!f || !h || entryOf(h) || f->readOnly || findIn(f, type, id)) {
        gResErr = addResFailed;
        return;
    }
    auto e = std::make_unique<ResEntry>();
    e->file = f;
    e->type = type;
    e->id = id;
    // The entry starts with no bytes, and this flag is what makes captureChange fetch them from
    // the handle at the next write.
    e->attrs = resChanged;
    if (name && name[0]) {
        e->hasName = true;
        e->name.assign(reinterpret_cast<const char *>(name + 1), name[0]);
    }
    e->h = h;
    // From here the handle belongs to the file, and CloseResFile will dispose of it.
    HSetRBit(h);
    gByHandle[h] = e.get();
    f->entries.push_back(std::move(e));
    f->dirty = true;
    gResErr = noErr;
}

// Takes the resource out of its file and gives the block back to the program, which must dispose
// of it. The file on disk changes at the next write.
void RemoveResource(Handle h) {
    ResEntry *e = entryOf(h);
    if (!e || (e->attrs & resProtected) || e->file->readOnly) {
        gResErr = rmvResFailed;
        return;
    }
    // Saved now because erasing the entry below frees e.
    ResFile *f = e->file;
    forgetHandle(e);
    HClrRBit(h);
    for (size_t i = 0; i < f->entries.size(); ++i)
        if (f->entries[i].get() == e) {
            f->entries.erase(f->entries.begin() + long(i));
            break;
        }
    f->dirty = true;
    gResErr = noErr;
}

// Only sets a flag. The data is read from the handle when the file is written, so edits made
// between this call and the write are included.
void ChangedResource(Handle h) {
    ResEntry *e = changeableEntry(h);
    if (!e) return;
    e->attrs |= resChanged;
    e->file->dirty = true;
    gResErr = noErr;
}

void WriteResource(Handle h) {
    ResEntry *e = knownEntry(h);
    if (!e) return;
    // Nothing to write, or protected: both count as success and leave the file alone.
    if (!(e->attrs & resChanged) || (e->attrs & resProtected)) {
        gResErr = noErr;
        return;
    }
    captureChange(e);
    // The file is rewritten whole, so pending changes to its other resources go out as well.
    gResErr = writeFile(e->file);
}

void UpdateResFile(int16_t refNum) {
    int i = chainIndex(refNum);
    if (i < 0) {
        gResErr = resFNotFound;
        return;
    }
    ResFile *f = gChain[size_t(i)].get();
    // An entry's changed flag counts as well as dirty; with neither set the file is not rewritten.
    bool changed = f->dirty;
    for (auto &e : f->entries) changed |= (e->attrs & resChanged) != 0;
    gResErr = changed ? writeFile(f) : OSErr(noErr);
}

void DetachResource(Handle h) {
    ResEntry *e = knownEntry(h);
    if (!e) return;
    // Before the link is cut, so that flagged edits stay with the entry and reach the file. The
    // next Get builds a new handle from those bytes.
    captureChange(e);
    forgetHandle(e);
    HClrRBit(h);
    gResErr = noErr;
}

void ReleaseResource(Handle h) {
    DetachResource(h);
    // If the handle was not a known resource, DetachResource has set an error and the block is
    // left alone.
    if (gResErr == noErr) DisposeHandle(h);
}

static bool idUsed(ResType type, int16_t id, bool oneOnly) {
    for (ResFile *f : searchPath(oneOnly))
        if (findIn(f, type, id)) return true;
    return false;
}

static int16_t uniqueId(ResType type, bool oneOnly) {
    // Deterministic: the first free ID from 128 up (below 128 is reserved).
    for (int id = 128; id <= 32767; ++id)
        if (!idUsed(type, int16_t(id), oneOnly)) {
            gResErr = noErr;
            return int16_t(id);
        }
    gResErr = addResFailed;
    return 0;
}
int16_t Unique1ID(ResType type) { return uniqueId(type, true); }
int16_t UniqueID(ResType type) { return uniqueId(type, false); }

// The data is a two-byte count followed by strings that each start with a length byte; index
// starts at 1. The result is emptied first, so every early return gives an empty string.
void GetIndString(Str255 theString, int16_t strListID, int16_t index) {
    theString[0] = 0;
    Handle h = GetResource(kitFourCC("STR#"), strListID);
    if (!h || !*h || index < 1) return;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(*h);
    size_t n = size_t(GetHandleSize(h));
    if (n < 2) return;
    uint16_t count;
    std::memcpy(&count, p, 2);  // held in native order
    if (index > count) return;
    size_t at = 2;
    // Steps over the strings before the wanted one. For "ab" and "c" the first starts at 2; index
    // 2 moves at to 2 + 1 + 2 = 5, and the string ends at 7, the size of the block.
    for (int i = 1; i < index; ++i) {
        if (at >= n) return;
        at += 1 + p[at];
    }
    // Both the length byte and the text it announces must lie inside the block.
    if (at >= n || at + 1 + p[at] > n) return;
    std::memcpy(theString, p + at, size_t(p[at]) + 1);
}

StringHandle GetString(int16_t stringID) {
    return reinterpret_cast<StringHandle>(GetResource(kitFourCC("STR "), stringID));
}

// Directory 0 is passed on with the volume reference, leaving HOpen to settle the folder.
int16_t OpenRFPerm(ConstStr255Param fileName, int16_t vRefNum, SignedByte permission) {
    NameArgs a{vRefNum, 0, fileName};
    return openWith(openByName, &a, permission);
}
int16_t OpenResFile(ConstStr255Param fileName) { return OpenRFPerm(fileName, 0, fsCurPerm); }
int16_t HOpenResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, SignedByte permission) {
    NameArgs a{vRefNum, dirID, fileName};
    return openWith(openByName, &a, permission);
}
int16_t FSpOpenResFile(const FSSpec *spec, SignedByte permission) {
    if (!spec) {
        gResErr = paramErr;
        return -1;
    }
    return openWith(openBySpec, spec, permission);
}

void HCreateResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName) {
    NameArgs a{vRefNum, dirID, fileName};
    OSErr created = HCreate(vRefNum, dirID, fileName, kitFourCC("????"), kitFourCC("????"));
    // A create that fails with dupFNErr is not final: createRes still looks into the existing
    // file.
    gResErr = createRes(created, openByName, &a);
}
void CreateResFile(ConstStr255Param fileName) { HCreateResFile(0, 0, fileName); }
void FSpCreateResFile(const FSSpec *spec, OSType creator, OSType fileType, ScriptCode scriptTag) {
    if (!spec) {
        gResErr = paramErr;
        return;
    }
    OSErr created = FSpCreate(spec, creator, fileType, scriptTag);
    gResErr = createRes(created, openBySpec, spec);
}

// Writes pending changes, disposes of the live handles, closes the fork and drops the file from
// the chain. A failed write does not stop the rest, so err is kept to the end and reported after
// the file is gone.
void CloseResFile(int16_t refNum) {
    int i = chainIndex(refNum);
    if (i < 0) {
        gResErr = resFNotFound;
        return;
    }
    ResFile *f = gChain[size_t(i)].get();
    OSErr err = noErr;
    bool changed = f->dirty;
    for (auto &e : f->entries) changed |= (e->attrs & resChanged) != 0;
    // Changes to a read-only file are dropped without an error.
    if (changed && !f->readOnly) err = writeFile(f);
    for (auto &e : f->entries)
        if (e->h && entryOf(e->h) == e.get()) {
            // Saved because forgetHandle clears e->h. The table entry has to go before the
            // ResEntry it points to is freed with the file.
            Handle h = e->h;
            forgetHandle(e.get());
            HClrRBit(h);
            DisposeHandle(h);
        }
    FSClose(f->refNum);
    gChain.erase(gChain.begin() + i);
    if (gCurRefNum == refNum) {
        if (gChain.empty()) gCurRefNum = 0;
        else gCurRefNum = gChain[size_t(i > 0 ? i - 1 : 0)]->refNum;
    }
    gResErr = err;
}

int16_t GetResFileAttrs(int16_t refNum) {
    int i = chainIndex(refNum);
    if (i < 0) {
        gResErr = resFNotFound;
        return 0;
    }
    ResFile *f = gChain[size_t(i)].get();
    gResErr = noErr;
    // mapChanged is worked out from dirty and not taken from the stored bits alone.
    return int16_t(f->mapAttrs | (f->dirty ? mapChanged : 0));
}

void SetResFileAttrs(int16_t refNum, int16_t attrs) {
    int i = chainIndex(refNum);
    if (i < 0) {
        gResErr = resFNotFound;
        return;
    }
    ResFile *f = gChain[size_t(i)].get();
    f->mapAttrs = uint16_t(attrs);
    // Setting mapChanged forces a rewrite at the next update or close. Leaving it out does not
    // clear dirty.
    if (attrs & mapChanged) f->dirty = true;
    gResErr = noErr;
}

// A null argument keeps the name already set. The names are used by InitResources, so a change
// must come before that call.
void ASI_SetResFileNames(const char *kitFile, const char *programFile) {
    if (kitFile) gKitFile = kitFile;
    if (programFile) gProgramFile = programFile;
}

// The kit file is opened first and the program file second, so the program file is current and its
// resources are found before the kit's. Returns the program file's reference number, or -1; if
// only the program file fails, the kit file stays open.
int16_t InitResources(void) {
    FSSpec spec;
    if (kitProgramDirSpec(gKitFile, &spec) || FSpOpenResFile(&spec, fsRdPerm) < 0) {
        if (!gResErr) gResErr = resFNotFound;
        return -1;
    }
    if (kitProgramDirSpec(gProgramFile, &spec)) {
        gResErr = fnfErr;
        return -1;
    }
    return FSpOpenResFile(&spec, fsRdPerm);
}

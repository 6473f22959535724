// Creating, deleting, renaming and exchanging files; Finder information.
#include <cctype>
#include <cstring>
#include <map>

#include "file_internal.h"
#include "os_macroman.h"

namespace {

// Implements the File Manager calls that create, delete, rename, exchange, lock and describe files
// in terms of host paths. The public calls resolve a volume, directory and name, or an FSSpec, to
// a FileTarget and, apart from the exchange, hand it to a shared worker; a failed resolve returns
// its error before the worker runs. Type and creator codes live in gInfo, a map keyed by host
// path, so creating, deleting and renaming must keep that map in step with the disk. A file with
// no entry there gets its codes from its extension.
struct TypeByExt {
    const char *ext;
    OSType type, creator;
};
// Extensions must be written in upper case, because infoByExtension raises the file's extension to
// upper case and then compares exactly.
const TypeByExt kTypes[] = {
    {"QOB", kitFourCC("VXKD"), kitFourCC("VXK ")},  {"TXT", kitFourCC("TEXT"), kitFourCC("ttxt")},
    {"CSV", kitFourCC("TEXT"), kitFourCC("ttxt")},  {"TAB", kitFourCC("TEXT"), kitFourCC("ttxt")},
    {"DAT", kitFourCC("TEXT"), kitFourCC("ttxt")},  {"HTM", kitFourCC("TEXT"), kitFourCC("ttxt")},
    {"HTML", kitFourCC("TEXT"), kitFourCC("ttxt")}, {"RTF", kitFourCC("TEXT"), kitFourCC("ttxt")},
    {"RSR", kitFourCC("rsrc"), kitFourCC("RSED")},
};

// Finder information set during this run, by host path.
std::map<std::string, FInfo> &gInfo = *new std::map<std::string, FInfo>;

FInfo infoByExtension(const std::string &leaf) {
    FInfo fi;
    std::memset(&fi, 0, sizeof fi);
    fi.fdType = fi.fdCreator = kitFourCC("????");
    size_t dot = leaf.find_last_of('.');
    if (dot == std::string::npos) return fi;
    std::string ext = leaf.substr(dot + 1);
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold for bytes above 0x7F.
    for (char &c : ext) c = char(std::toupper(uint8_t(c)));
    for (const TypeByExt &t : kTypes)
        if (ext == t.ext) {
            fi.fdType = t.type;
            fi.fdCreator = t.creator;
        }
    return fi;
}

// The map entry is written only after the host has created the file, so a failed create leaves
// gInfo unchanged. The caller's codes replace those the extension suggests, even when they
// disagree with it.
OSErr createTarget(const FileTarget &t, OSType creator, OSType fileType) {
    if (t.leaf.empty()) return bdNamErr;
    OSErr e = hostCreateExclusive(t.path);
    if (e) return e;
    FInfo fi = infoByExtension(t.leaf);
    fi.fdType = fileType;
    fi.fdCreator = creator;
    gInfo[t.path] = fi;
    return noErr;
}

OSErr deleteTarget(const FileTarget &t) {
    HostStat st = hostStat(t.path);
    if (!st.exists) return fnfErr;
    // The lock stops the deletion of files only; a locked directory goes on to the next checks.
    if (st.locked && !st.isDir) return fLckdErr;
    if (fileIsOpen(t.path)) return fBsyErr;
    OSErr e = hostDelete(t.path, st.isDir);
    // When the host refuses to delete a directory with either of these codes, the caller sees
    // fBsyErr; for a file the host's own code is passed on.
    if (e == dupFNErr || e == permErr) e = st.isDir ? OSErr(fBsyErr) : e;
    if (!e) gInfo.erase(t.path);
    return e;
}

// Builds an FSSpec from the target's own volume and parent plus the new name, then resolves it, so
// the new name gets its host path the same way as other names do.
OSErr renameTarget(const FileTarget &t, ConstStr255Param newName) {
    if (!newName || newName[0] == 0) return bdNamErr;
    FileTarget to;
    std::string leaf(reinterpret_cast<const char *>(newName + 1), newName[0]);
    if (leaf.find(':') != std::string::npos) return bdNamErr;  // a rename stays in its directory
    FSSpec dir;
    dir.vRefNum = t.vol;
    dir.parID = t.parID;
    dir.name[0] = newName[0];
    // The copy is capped at the 63 characters the name field holds; a longer name is then refused
    // before the spec is resolved.
    std::memcpy(dir.name + 1, newName + 1, newName[0] > 63 ? 63 : newName[0]);
    if (newName[0] > 63) return bdNamErr;
    OSErr e = fileResolveSpec(&dir, &to);
    if (e) return e;
    HostStat st = hostStat(t.path);
    if (!st.exists) return fnfErr;
    if (st.locked && !st.isDir) return fLckdErr;
    // Renaming to the same path succeeds without touching the host, but only after the existence
    // and lock checks, so a locked file still gives fLckdErr.
    if (to.path == t.path) return noErr;
    e = hostRenameNoReplace(t.path, to.path);
    if (e) return e;
    // Open files are told of the new path only once the host rename has succeeded.
    fileRenamedOpen(t.path, to.path, to.leaf);
    auto it = gInfo.find(t.path);
    // Without an entry to move, later lookups use the new name's extension: renaming a.txt to
    // a.rsr changes the reported type from TEXT to rsrc.
    if (it != gInfo.end()) {
        gInfo[to.path] = it->second;
        gInfo.erase(t.path);
    }
    return noErr;
}

OSErr getInfo(const FileTarget &t, FInfo *fi) {
    if (!fi) return paramErr;
    HostStat st = hostStat(t.path);
    if (!st.exists) return fnfErr;
    if (st.isDir || t.leaf.empty()) return notAFileErr;
    // A recorded entry wins over the extension, so codes given at creation or through setInfo are
    // what callers read back.
    auto it = gInfo.find(t.path);
    *fi = it != gInfo.end() ? it->second : infoByExtension(t.leaf);
    return noErr;
}

OSErr setInfo(const FileTarget &t, const FInfo *fi) {
    if (!fi) return paramErr;
    HostStat st = hostStat(t.path);
    if (!st.exists) return fnfErr;
    if (st.isDir || t.leaf.empty()) return notAFileErr;
    // Replaces the whole record in memory; nothing is written to the host here.
    gInfo[t.path] = *fi;
    return noErr;
}

template <class F>
OSErr byName(int16_t vRefNum, int32_t dirID, ConstStr255Param name, F f) {
    FileTarget t;
    OSErr e = fileResolve(vRefNum, dirID, name, &t);
    return e ? e : f(t);
}

template <class F>
OSErr bySpec(const FSSpec *spec, F f) {
    FileTarget t;
    OSErr e = fileResolveSpec(spec, &t);
    return e ? e : f(t);
}

}  // namespace

OSErr HCreate(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, OSType creator, OSType fileType) {
    return byName(vRefNum, dirID, fileName, [&](const FileTarget &t) { return createTarget(t, creator, fileType); });
}
OSErr Create(ConstStr255Param fileName, int16_t vRefNum, OSType creator, OSType fileType) {
    return HCreate(vRefNum, 0, fileName, creator, fileType);
}
// The script code is accepted for the call's signature and ignored.
OSErr FSpCreate(const FSSpec *spec, OSType creator, OSType fileType, ScriptCode) {
    return bySpec(spec, [&](const FileTarget &t) { return createTarget(t, creator, fileType); });
}

OSErr HDelete(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName) {
    return byName(vRefNum, dirID, fileName, deleteTarget);
}
OSErr FSDelete(ConstStr255Param fileName, int16_t vRefNum) { return HDelete(vRefNum, 0, fileName); }
OSErr FSpDelete(const FSSpec *spec) { return bySpec(spec, deleteTarget); }

OSErr HRename(int16_t vRefNum, int32_t dirID, ConstStr255Param oldName, ConstStr255Param newName) {
    return byName(vRefNum, dirID, oldName, [&](const FileTarget &t) { return renameTarget(t, newName); });
}
OSErr Rename(ConstStr255Param oldName, int16_t vRefNum, ConstStr255Param newName) {
    return HRename(vRefNum, 0, oldName, newName);
}
OSErr FSpRename(const FSSpec *spec, ConstStr255Param newName) {
    return bySpec(spec, [&](const FileTarget &t) { return renameTarget(t, newName); });
}

// Both files must exist, be unlocked and share a volume. gInfo is not touched, so each path keeps
// the type and creator recorded for it.
OSErr FSpExchangeFiles(const FSSpec *source, const FSSpec *dest) {
    FileTarget a, b;
    OSErr e = fileResolveSpec(source, &a);
    if (!e) e = fileResolveSpec(dest, &b);
    if (e) return e;
    HostStat sa = hostStat(a.path), sb = hostStat(b.path);
    if (!sa.exists || !sb.exists) return fnfErr;
    if (sa.isDir || sb.isDir) return notAFileErr;
    if (a.vol != b.vol) return diffVolErr;
    if (sa.locked || sb.locked) return fLckdErr;
    // Exchanging a file with itself is a successful no-op, reached only after the checks above.
    if (a.path == b.path) return noErr;
    e = hostExchange(a.path, b.path);
    if (e) return e;
    fileExchangedOpen(a.path, b.path);
    return noErr;
}

OSErr HGetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FInfo *fndrInfo) {
    return byName(vRefNum, dirID, fileName, [&](const FileTarget &t) { return getInfo(t, fndrInfo); });
}
OSErr HSetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, const FInfo *fndrInfo) {
    return byName(vRefNum, dirID, fileName, [&](const FileTarget &t) { return setInfo(t, fndrInfo); });
}
OSErr GetFInfo(ConstStr255Param fileName, int16_t vRefNum, FInfo *fndrInfo) {
    return HGetFInfo(vRefNum, 0, fileName, fndrInfo);
}
OSErr SetFInfo(ConstStr255Param fileName, int16_t vRefNum, const FInfo *fndrInfo) {
    return HSetFInfo(vRefNum, 0, fileName, fndrInfo);
}
OSErr FSpGetFInfo(const FSSpec *spec, FInfo *fndrInfo) {
    return bySpec(spec, [&](const FileTarget &t) { return getInfo(t, fndrInfo); });
}
OSErr FSpSetFInfo(const FSSpec *spec, const FInfo *fndrInfo) {
    return bySpec(spec, [&](const FileTarget &t) { return setInfo(t, fndrInfo); });
}

// Unlike getInfo and setInfo, this accepts directories; only existence is checked before the host
// is asked.
static OSErr setLock(const FileTarget &t, bool locked) {
    HostStat st = hostStat(t.path);
    if (!st.exists) return fnfErr;
    return hostSetLocked(t.path, locked);
}
OSErr FSpSetFLock(const FSSpec *spec) {
    return bySpec(spec, [](const FileTarget &t) { return setLock(t, true); });
}
OSErr FSpRstFLock(const FSSpec *spec) {
    return bySpec(spec, [](const FileTarget &t) { return setLock(t, false); });
}

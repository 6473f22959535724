// Volumes, directory IDs, working directories and the resolution of
// Toolbox names (vRefNum, dirID, partial path) to host paths.
#include <cctype>
#include <cstring>
#include <map>
#include <vector>

#include "file_internal.h"
#include "os_macroman.h"

namespace {

constexpr int16_t kFirstWD = -32000;
// Numbering starts above the fixed IDs fsRtParID and fsRtDirID, so a registered folder cannot be
// mistaken for a root.
constexpr int32_t kFirstDirID = 16;

// The index of a slot gives its refnum, so a closed entry is marked free and reused rather than
// erased, which would renumber those after it.
struct WorkingDir {
    int16_t vol;
    int32_t dirID;
    int32_t procID;
    bool inUse;
};

// gIdOf and gPathOf are inverses, written together in fileDirID and never pruned, so an ID goes on
// naming its path even if the folder is deleted. The key is the exact path string: two spellings
// of one folder get two IDs.
std::map<std::string, int32_t> &gIdOf = *new std::map<std::string, int32_t>;
std::map<int32_t, std::string> &gPathOf = *new std::map<int32_t, std::string>;
std::vector<WorkingDir> &gWDs = *new std::vector<WorkingDir>;
int32_t gNextDirID = kFirstDirID;
// Set once the default has been taken from the host's current directory, which ensureDefault does
// on first need.
bool gDefaultSet = false;
int16_t gDefVol = 0;
int32_t gDefDir = 0;

// A root is its own parent, which isRoot and the climbing in fileResolve rely on. "/a/b" gives
// "/a", "/a" gives "/", and "/" gives "/" again.
std::string parentPath(const std::string &p) {
    size_t s = p.find_last_of(kHostSep);
    if (s == std::string::npos) return p;
#ifdef _WIN32
    // Keeps the backslash of a drive root: "C:\" is the root, while "C:" would mean the drive's
    // current directory.
    if (s <= 2) return p.substr(0, 3);  // "C:\"
#else
    if (s == 0) return "/";
#endif
    return p.substr(0, s);
}

std::string leafName(const std::string &p) {
    size_t s = p.find_last_of(kHostSep);
    return s == std::string::npos ? p : p.substr(s + 1);
}

std::string rootOf(int16_t vol) {
#ifdef _WIN32
    // Volumes count down from -1 for drive A, so -3 gives 'C'.
    return std::string(1, char('A' - 1 - vol)) + ":\\";
#else
    (void)vol;
    return "/";
#endif
}

bool validVolume(int16_t vol) {
#ifdef _WIN32
    return vol <= -1 && vol >= -26;
#else
    return vol == -1;
#endif
}

std::string volumeName(int16_t vol) {
#ifdef _WIN32
    return std::string(1, char('A' - 1 - vol));
#else
    (void)vol;
    return "Root";
#endif
}

bool isRoot(const std::string &p) { return parentPath(p) == p; }

std::string join(const std::string &dir, const std::string &leaf) {
    // A root already ends in the separator, so adding another would give "//a", a different key in
    // gIdOf from "/a".
    if (!dir.empty() && dir.back() == kHostSep) return dir + leaf;
    return dir + kHostSep + leaf;
}

void ensureDefault() {
    if (gDefaultSet) return;
    std::string cwd = hostCurrentDir();
    gDefVol = fileVolumeOf(cwd);
    gDefDir = fileDirID(cwd);
    gDefaultSet = true;
}

// Working directory refnums run up from -32000. A volume number such as -1 gives index 31999, far
// past the table's limit of 1000, so the two ranges cannot be confused.
int wdIndex(int16_t vRefNum) {
    int i = int(vRefNum) - kFirstWD;
    if (i < 0 || i >= int(gWDs.size()) || !gWDs[size_t(i)].inUse) return -1;
    return i;
}

OSErr dirPath(int16_t vol, int32_t dirID, std::string *out) {
    // Every root shares fsRtDirID and is not in gPathOf, so here the volume decides. For other IDs
    // the path alone does, and vol is not consulted.
    if (dirID == fsRtDirID) {
        *out = rootOf(vol);
        return noErr;
    }
    auto it = gPathOf.find(dirID);
    if (it == gPathOf.end()) return dirNFErr;
    *out = it->second;
    return noErr;
}

// The volume and directory that a vRefNum and dirID stand for.
OSErr baseOf(int16_t vRefNum, int32_t dirID, int16_t *vol, int32_t *dir) {
    ensureDefault();
    // Both values select the default volume, but only 0 brings the default directory with it;
    // kOnSystemDisk starts at the root. A nonzero dirID overrides either.
    if (vRefNum == 0 || vRefNum == kOnSystemDisk) {
        *vol = gDefVol;
        *dir = dirID ? dirID : (vRefNum == 0 ? gDefDir : int32_t(fsRtDirID));
        return noErr;
    }
    int w = wdIndex(vRefNum);
    if (w >= 0) {
        *vol = gWDs[size_t(w)].vol;
        *dir = dirID ? dirID : gWDs[size_t(w)].dirID;
        return noErr;
    }
    if (!validVolume(vRefNum)) return nsvErr;
    *vol = vRefNum;
    *dir = dirID ? dirID : int32_t(fsRtDirID);
    return noErr;
}

// The volume, directory and path a vRefNum and dirID stand for.
OSErr basePath(int16_t vRefNum, int32_t dirID, int16_t *vol, int32_t *dir, std::string *path) {
    OSErr e = baseOf(vRefNum, dirID, vol, dir);
    return e ? e : dirPath(*vol, *dir, path);
}

// The same, for a directory that must exist.
OSErr existingDir(int16_t vRefNum, int32_t dirID, int16_t *vol, int32_t *dir, std::string *path) {
    OSErr e = basePath(vRefNum, dirID, vol, dir, path);
    if (e) return e;
    // A registered ID says nothing about the disk, so the folder is looked up again in case it has
    // gone.
    return hostStat(*path).isDir ? OSErr(noErr) : OSErr(dirNFErr);
}

// Refuses names that would leave the folder once joined into a path: "." and "..", a slash, or a
// zero byte that would end the host string early. Colons are already gone, since fileResolve
// splits at them.
bool validComponent(const std::string &mac) {
    if (mac.empty() || mac.size() > 255 || mac == "." || mac == "..") return false;
    for (unsigned char c : mac) {
        if (c == 0 || c == '/') return false;
#ifdef _WIN32
        if (c < 0x20 || std::strchr("\\:*?\"<>|", c)) return false;
#endif
    }
    return true;
}

// Compares byte by byte; in the default C locale only ASCII letters fold, so accented capitals
// stay distinct.
bool sameName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

std::string foldName(const std::string &mac) {
    std::string f = mac;
    for (char &c : f) c = char(std::tolower(uint8_t(c)));
    return f;
}

// Host names holding characters Mac Roman lacks go by a stand-in: the name
// with '?' in their place, numbered when another host name of the folder
// already has it. Keyed by the folder's ID and the folded stand-in.
std::map<std::pair<int32_t, std::string>, std::string> &gStandIns =
    *new std::map<std::pair<int32_t, std::string>, std::string>;

// The number goes before the extension: "a?.txt" with 2 gives "a? 2.txt". A dot in first place
// starts no extension, so ".a?" becomes ".a? 2".
std::string numbered(const std::string &mac, int n) {
    if (n == 1) return mac;
    size_t dot = mac.rfind('.');
    if (dot == std::string::npos || dot == 0) dot = mac.size();
    return mac.substr(0, dot) + " " + std::to_string(n) + mac.substr(dot);
}

// The Mac Roman name of the host name leaf inside the folder dir.
OSErr macLeafOf(const std::string &dir, const std::string &leaf, std::string *mac) {
    if (kitUtf8ToMacRoman(leaf, mac) && kitMacRomanToUtf8(*mac) == leaf) return noErr;
    std::string marked, missing;
    if (!kitUtf8ToMacRomanMarked(leaf, &marked, &missing)) return bdNamErr;
    int32_t id = fileDirID(dir);
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = numbered(marked, n);
        auto key = std::make_pair(id, foldName(candidate));
        auto it = gStandIns.find(key);
        if (it != gStandIns.end()) {
            if (it->second != leaf) continue;
            *mac = candidate;
            return noErr;
        }
        if (hostStat(join(dir, kitMacRomanToUtf8(candidate))).exists) continue;  // a real name wins
        gStandIns[key] = leaf;
        *mac = candidate;
        return noErr;
    }
    return bdNamErr;
}

// "Disk:a" gives "Disk" and "a", ":a" gives an empty part and "a", and "" gives one empty part.
// There is at least one part in every case, which fileResolve needs when it takes the last.
std::vector<std::string> splitColons(const std::string &s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t c = s.find(':', start);
        parts.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return parts;
}

// The host name of the Mac Roman name mac inside the folder dir: the name a
// stand-in stands for, else the name itself when the host can hold it.
bool hostLeafOf(const std::string &dir, const std::string &mac, std::string *leaf) {
    if (!gStandIns.empty()) {
        auto it = gStandIns.find(std::make_pair(fileDirID(dir), foldName(mac)));
        if (it != gStandIns.end()) {
            *leaf = it->second;
            return true;
        }
    }
    if (!validComponent(mac)) return false;
    *leaf = kitMacRomanToUtf8(mac);
    return true;
}

// Fills a target that is the directory at path.
OSErr describeDir(const std::string &path, FileTarget *out) {
    out->vol = fileVolumeOf(path);
    out->path = path;
    // A root has no parent folder, so it is described by fsRtParID and the volume's name;
    // fileResolveSpec recognises that pair on the way back.
    if (isRoot(path)) {
        out->parID = fsRtParID;
        out->leaf = volumeName(out->vol);
        return noErr;
    }
    out->parID = fileDirID(parentPath(path));
    out->leaf.clear();
    return macLeafOf(parentPath(path), leafName(path), &out->leaf);
}

}  // namespace

int16_t fileVolumeOf(const std::string &path) {
#ifdef _WIN32
    char c = path.empty() ? 'C' : char(std::toupper(uint8_t(path[0])));
    // A path that starts with no drive letter counts as being on C, which is volume -3.
    if (c < 'A' || c > 'Z') c = 'C';
    return int16_t(-1 - (c - 'A'));
#else
    (void)path;
    return -1;
#endif
}

// Registers a path without asking whether it exists, so callers that need a real folder check it
// themselves.
int32_t fileDirID(const std::string &path) {
    if (isRoot(path)) return fsRtDirID;
    auto it = gIdOf.find(path);
    if (it != gIdOf.end()) return it->second;
    int32_t id = gNextDirID++;
    gIdOf[path] = id;
    gPathOf[id] = path;
    return id;
}

// "Root:usr:lib" on POSIX splits into three parts: "Root" selects volume -1 and path "/", "usr" is
// walked to "/usr", and "lib" stays as the leaf, with parID the ID of "/usr". The leaf itself need
// not exist, so a name for a new file resolves as well.
OSErr fileResolve(int16_t vRefNum, int32_t dirID, ConstStr255Param name, FileTarget *out) {
    *out = FileTarget();
    // A null name acts like an empty one and stands for the base directory itself.
    std::string mac = name ? std::string(reinterpret_cast<const char *>(name + 1), name[0]) : std::string();
    int16_t vol;
    int32_t dir;
    std::string path;
    std::vector<std::string> parts = splitColons(mac);
    // Text before the first colon makes a full path, and vRefNum and dirID are then ignored. A
    // name without a colon is a leaf in the base directory.
    if (parts.size() > 1 && !parts[0].empty()) {
        // A full path: the first part names a volume.
        vol = 0;
        for (int16_t v = -1; v >= -26; --v)
            if (validVolume(v) && sameName(volumeName(v), parts[0])) vol = v;
        if (!vol) return nsvErr;
        path = rootOf(vol);
        parts.erase(parts.begin());
    } else {
        OSErr e = basePath(vRefNum, dirID, &vol, &dir, &path);
        if (e) return e;
        if (parts.size() > 1) parts.erase(parts.begin());  // the leading ':'
    }
    std::string leaf = parts.back();
    parts.pop_back();
    for (size_t i = 0; i < parts.size(); ++i) {
        // "::x" loses its leading empty part, and the one left over climbs once before "x" is
        // looked up. At a root the climb stays put.
        if (parts[i].empty()) {  // "::" climbs one level
            path = parentPath(path);
            continue;
        }
        std::string part;
        if (!hostLeafOf(path, parts[i], &part)) return bdNamErr;
        path = join(path, part);
        HostStat st = hostStat(path);
        if (!st.isDir) return dirNFErr;
    }
    // Covers the case where no folder was walked, so the base directory has not been checked yet.
    if (!hostStat(path).isDir) return dirNFErr;
    // A closing colon asks for the folder itself: ":a:" describes a within its parent instead of
    // something inside it.
    if (leaf.empty()) return describeDir(path, out);
    std::string hostLeaf;
    if (!hostLeafOf(path, leaf, &hostLeaf)) return bdNamErr;
    out->vol = fileVolumeOf(path);
    out->parID = fileDirID(path);
    out->leaf = leaf;
    out->path = join(path, hostLeaf);
    return noErr;
}

OSErr fileResolveSpec(const FSSpec *spec, FileTarget *out) {
    if (!spec) return paramErr;
    if (spec->parID == fsRtParID) {  // the volume itself
        // A lone colon splits into two empty parts; one is dropped and the other is the empty
        // leaf, so the volume's root is described.
        Str255 colon = {1, ':'};
        return fileResolve(spec->vRefNum, fsRtDirID, colon, out);
    }
    return fileResolve(spec->vRefNum, spec->parID, spec->name, out);
}

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec *spec) {
    FileTarget t;
    OSErr e = fileResolve(vRefNum, dirID, fileName, &t);
    if (e) return e;
    // The spec's name field takes at most 63 bytes, though a resolved leaf may have up to 255.
    if (t.leaf.size() > 63) return bdNamErr;
    spec->vRefNum = t.vol;
    spec->parID = t.parID;
    spec->name[0] = uint8_t(t.leaf.size());
    std::memcpy(spec->name + 1, t.leaf.data(), t.leaf.size());
    // The spec is complete even with fnfErr, so a caller can go on to create the file it names.
    return hostStat(t.path).exists ? noErr : fnfErr;
}

// "/a/./b/../c" keeps the parts "a" and "c", giving the folder "/a" and the leaf "c". The clean-up
// works on the text alone, so ".." after a link goes back to the folder holding the link, not to
// the parent of its target.
OSErr ASI_PathToFSSpec(const char *path, FSSpec *spec) {
    if (!path || !spec) return paramErr;
    std::string p = path;
#ifdef _WIN32
    for (char &c : p)
        if (c == '/') c = '\\';
    if (p.size() < 3 || p[1] != ':' || p[2] != '\\') return bdNamErr;
#else
    if (p.empty() || p[0] != '/') return bdNamErr;
#endif
    // Lexical clean-up: no empty, "." or ".." parts reach the Toolbox side.
    std::vector<std::string> parts;
    size_t start = p.find(kHostSep) + 1;
    std::string root = p.substr(0, start);
    while (start <= p.size()) {
        size_t s = p.find(kHostSep, start);
        std::string part = p.substr(start, s == std::string::npos ? std::string::npos : s - start);
        if (part == "..") {
            // At the root there is nothing to remove, so a surplus ".." is dropped.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") parts.push_back(part);
        if (s == std::string::npos) break;
        start = s + 1;
    }
    FileTarget t;
    std::string dir = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) dir = join(dir, parts[i]);
    if (parts.empty()) {
        describeDir(root, &t);
    } else {
        t.vol = fileVolumeOf(root);
        t.parID = fileDirID(dir);
        std::string back;
        // The leaf must lead back to exactly this host name. Otherwise the spec would silently
        // name another file, and bdNamErr is returned instead.
        if (macLeafOf(dir, parts.back(), &t.leaf) || !hostLeafOf(dir, t.leaf, &back) || back != parts.back())
            return bdNamErr;
        t.path = join(dir, parts.back());
    }
    if (t.leaf.size() > 63) return bdNamErr;
    spec->vRefNum = t.vol;
    spec->parID = t.parID;
    spec->name[0] = uint8_t(t.leaf.size());
    std::memcpy(spec->name + 1, t.leaf.data(), t.leaf.size());
    // The existence checks come after the spec is filled, so dirNFErr and fnfErr still leave a
    // usable spec; kitProgramDirSpec depends on that.
    if (!hostStat(dir).isDir) return dirNFErr;
    return hostStat(t.path).exists ? noErr : fnfErr;
}

OSErr ASI_FSSpecToPath(const FSSpec *spec, char *path, int32_t pathSize) {
    FileTarget t;
    OSErr e = fileResolveSpec(spec, &t);
    if (e) return e;
    // The buffer needs room for the terminating zero: a path of 10 bytes takes a pathSize of at
    // least 11.
    if (!path || pathSize <= int32_t(t.path.size())) return paramErr;
    std::memcpy(path, t.path.c_str(), t.path.size() + 1);
    return noErr;
}

// ---- working directories and the default directory --------------------

OSErr OpenWD(int16_t vRefNum, int32_t dirID, int32_t procID, int16_t *wdRefNum) {
    int16_t vol;
    int32_t dir;
    std::string path;
    // The same volume, directory and procID give back the refnum already open. No count of
    // openings is kept, so a single CloseWD ends it.
    OSErr e = existingDir(vRefNum, dirID, &vol, &dir, &path);
    if (e) return e;
    for (size_t i = 0; i < gWDs.size(); ++i)
        if (gWDs[i].inUse && gWDs[i].vol == vol && gWDs[i].dirID == dir && gWDs[i].procID == procID) {
            *wdRefNum = int16_t(kFirstWD + int(i));
            return noErr;
        }
    size_t i = 0;
    while (i < gWDs.size() && gWDs[i].inUse) ++i;
    // A thousand slots keep the refnums between -32000 and -31001, well away from the volume
    // numbers.
    if (i >= 1000) return tmwdoErr;
    if (i == gWDs.size()) gWDs.push_back(WorkingDir());
    gWDs[i] = WorkingDir{vol, dir, procID, true};
    *wdRefNum = int16_t(kFirstWD + int(i));
    return noErr;
}

OSErr CloseWD(int16_t wdRefNum) {
    int w = wdIndex(wdRefNum);
    if (w < 0) return validVolume(wdRefNum) ? noErr : nsvErr;  // closing a volume is a no-op
    gWDs[size_t(w)].inUse = false;
    return noErr;
}

// Volume numbers and 0 are accepted as well as working directories; for those procID is reported
// as 0.
OSErr GetWDInfo(int16_t wdRefNum, int16_t *vRefNum, int32_t *dirID, int32_t *procID) {
    int16_t vol;
    int32_t dir;
    OSErr e = baseOf(wdRefNum, 0, &vol, &dir);
    if (e) return e;
    int w = wdIndex(wdRefNum);
    if (vRefNum) *vRefNum = vol;
    if (dirID) *dirID = dir;
    if (procID) *procID = w >= 0 ? gWDs[size_t(w)].procID : 0;
    return noErr;
}

static void putName(StringPtr out, const std::string &mac) {
    if (!out) return;
    size_t n = mac.size() > 255 ? 255 : mac.size();
    out[0] = uint8_t(n);
    std::memcpy(out + 1, mac.data(), n);
}

OSErr HGetVol(StringPtr volName, int16_t *vRefNum, int32_t *dirID) {
    ensureDefault();
    putName(volName, volumeName(gDefVol));
    if (vRefNum) *vRefNum = gDefVol;
    if (dirID) *dirID = gDefDir;
    return noErr;
}

// Repeated calls give the same working directory refnum while the default stays put, because
// OpenWD finds its earlier entry with procID 0.
OSErr GetVol(StringPtr volName, int16_t *vRefNum) {
    ensureDefault();
    putName(volName, volumeName(gDefVol));
    if (vRefNum) {
        // A default directory other than the root is reported as a
        // working directory, as GetVol does.
        if (gDefDir == fsRtDirID) *vRefNum = gDefVol;
        else OpenWD(gDefVol, gDefDir, 0, vRefNum);
    }
    return noErr;
}

OSErr HSetVol(ConstStr255Param, int16_t vRefNum, int32_t dirID) {
    int16_t vol;
    int32_t dir;
    std::string path;
    OSErr e = existingDir(vRefNum, dirID, &vol, &dir, &path);
    if (e) return e;
    // existingDir has already gone through ensureDefault, so the host's current directory cannot
    // overwrite these values later. A failed lookup returns earlier and keeps the old default.
    gDefVol = vol;
    gDefDir = dir;
    return noErr;
}

// With a dirID of 0 a working directory refnum selects its own folder, and a volume number selects
// that volume's root.
OSErr SetVol(ConstStr255Param volName, int16_t vRefNum) { return HSetVol(volName, vRefNum, 0); }

OSErr FlushVol(ConstStr255Param, int16_t vRefNum) {
    int16_t vol;
    int32_t dir;
    return baseOf(vRefNum, 0, &vol, &dir);
}

OSErr PBGetVInfoSync(ParmBlkPtr pb) {
    VolumeParam &p = pb->volumeParam;
    int16_t vol = 0;
    int32_t dir;
    OSErr e = noErr;
    // A positive index walks the volumes: 1 is volume -1, and on POSIX no other index passes.
    // Otherwise ioVRefNum is resolved, and a working directory given there is replaced by its
    // volume.
    if (p.ioVolIndex > 0) {
        vol = int16_t(-p.ioVolIndex);
        if (p.ioVolIndex > 26 || !validVolume(vol) || !hostStat(rootOf(vol)).isDir) e = nsvErr;
    } else {
        e = baseOf(p.ioVRefNum, 0, &vol, &dir);
    }
    if (!e) {
        p.ioVRefNum = vol;
        putName(p.ioNamePtr, volumeName(vol));
        p.ioVAtrb = 0;
        p.ioVCrDate = 0;
    }
    p.ioResult = e;
    return e;
}

// ---- special folders ---------------------------------------------------

OSErr FindFolder(int16_t, OSType folderType, Boolean createFolder, int16_t *foundVRefNum, int32_t *foundDirID) {
    std::string path;
    bool priv = false;
    if (folderType == kTemporaryFolderType) {
        path = join(hostTempBase(), hostTempFolderName());
        priv = true;
    } else if (folderType == kPreferencesFolderType) {
        path = join(hostPrefsBase(), "QOB");
    } else if (folderType == kSystemFolderType) {
        path = hostPrefsBase();
    } else {
        return fnfErr;
    }
    HostStat st = hostStat(path);
    // The private folder goes through hostMakeDirs even when it exists, so its privacy is looked
    // at on each call. An existing ordinary folder is used as it is.
    if (!st.isDir || priv) {
        if (!createFolder && !st.exists) return fnfErr;
        OSErr e = hostMakeDirs(path, priv);
        if (e) return e;
    }
    if (foundVRefNum) *foundVRefNum = fileVolumeOf(path);
    if (foundDirID) *foundDirID = fileDirID(path);
    return noErr;
}

OSErr kitProgramDirSpec(const std::string &leaf, FSSpec *spec) {
    std::string path = join(hostProgramDir(), leaf);
    // A file or folder that is not there yet still yields a filled spec, so only a name that
    // cannot be expressed is reported.
    return ASI_PathToFSSpec(path.c_str(), spec) == bdNamErr ? OSErr(bdNamErr) : OSErr(noErr);
}

// Host file calls. Linux: POSIX with explicit offsets (pread/pwrite), so
// the File Manager's marks live in its own table. Windows: CreateFileW and
// friends, UTF-16 names converted from UTF-8.
#include "file_host.h"

#include "kit/file.h"
#include "kit/testdriver.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// The text before the last separator, without the separator itself: "/a/b" gives "/a", but "/a"
// and a bare "b" both give an empty string. Callers that need a folder name must handle the empty
// result themselves.
static std::string parentOf(const std::string &p) {
    size_t s = p.find_last_of(kHostSep);
    if (s == std::string::npos) return std::string();
    return p.substr(0, s);
}

static std::string leafOf(const std::string &p) {
    size_t s = p.find_last_of(kHostSep);
    return s == std::string::npos ? p : p.substr(s + 1);
}

// A sibling name no one else uses, for the copies of an exchange.
static std::string siblingTemp(const std::string &p, int n) {
    // For "/d/f" and 3 this is "/d/.f.qobx3". Staying in the same folder keeps the later rename on
    // one file system. The name is only a candidate: the exclusive create decides whether it is
    // free, and callers count n up until it is.
    return parentOf(p) + kHostSep + "." + leafOf(p) + ".qobx" + std::to_string(n);
}

static OSErr copyInto(const std::string &from, const std::string &tmp);

#ifdef _WIN32

// The first call only measures, the second fills. The length is passed explicitly, so no
// terminator is counted, and an empty or failed conversion gives n = 0 and an empty string.
static std::wstring wide(const std::string &s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    if (n) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &w[0], n);
    return w;
}

static std::string narrow(const std::wstring &w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    if (n) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// Reads the thread's last error, so it has to run before another Windows call can overwrite it.
// Codes not listed become ioErr.
static OSErr lastErr() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return fnfErr;
        case ERROR_PATH_NOT_FOUND: return dirNFErr;
        case ERROR_ACCESS_DENIED: return permErr;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return dupFNErr;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return dskFulErr;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_DIR_NOT_EMPTY: return fBsyErr;
        case ERROR_WRITE_PROTECT: return wPrErr;
        case ERROR_TOO_MANY_OPEN_FILES: return tmfoErr;
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE: return bdNamErr;
        default: return ioErr;
    }
}

HostStat hostStat(const std::string &path) {
    HostStat st;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &d)) return st;
    st.exists = true;
    st.isDir = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    st.locked = (d.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // The size comes in two 32-bit halves. The high one is widened before the shift, as shifting a
    // DWORD by 32 is undefined; high 1 and low 0 give 4294967296.
    st.size = (int64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    return st;
}

// Full sharing lets a file be opened again, renamed or deleted while one of our handles is still
// open on it.
static const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

OSErr hostOpenFile(const std::string &path, bool write, HostFile *f) {
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | (write ? GENERIC_WRITE : 0), kShareAll, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastErr();
    // Device names and pipes can be opened by CreateFileW too, but they have no size or position
    // to work with.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return notAFileErr;
    }
    *f = HostFile(h);
    return noErr;
}

OSErr hostCreateExclusive(const std::string &path) {
    if (OSErr e = hostInjectedFault(hostFaultCreate)) return e;
    // CREATE_NEW fails on a taken name, which lastErr turns into dupFNErr. The loops that look for
    // a free sibling name depend on exactly that code.
    HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastErr();
    CloseHandle(h);
    return noErr;
}

// Where the last read or write left the last file's pointer: a write that
// goes on from there (an export writes a row at a time) needs no seek,
// which under Wine doubles the cost of a small write.
static HANDLE gLastFile = INVALID_HANDLE_VALUE;
// Means something only while gLastFile holds a real handle; invalidating gLastFile is how the
// remembered position is dropped.
static int64_t gLastPos = -1;

// After 100 bytes written at 0 the remembered position is 100, so a write at 100 returns at once.
// Otherwise the memory is cleared before moving, so a failed seek leaves no false position behind;
// the caller records the new one with leftAt once its own call has worked.
static bool seekTo(HostFile f, int64_t pos) {
    if (HANDLE(f) == gLastFile && pos == gLastPos) return true;
    gLastFile = INVALID_HANDLE_VALUE;
    LARGE_INTEGER li;
    li.QuadPart = pos;
    return SetFilePointerEx(HANDLE(f), li, nullptr, FILE_BEGIN) != 0;
}

static void leftAt(HostFile f, int64_t pos) { gLastFile = HANDLE(f), gLastPos = pos; }

OSErr hostRead(HostFile f, int64_t pos, void *buf, int32_t n, int32_t *got) {
    *got = 0;
    if (!seekTo(f, pos)) return lastErr();
    DWORD done = 0;
    // Forgotten before the call, since a failed read may leave the pointer anywhere.
    gLastFile = INVALID_HANDLE_VALUE;
    if (!ReadFile(HANDLE(f), buf, DWORD(n), &done, nullptr)) return lastErr();
    // Advances by what was really read: 100 bytes asked at 950 of a 1000-byte file give 50 and
    // leave the pointer at 1000. At the end of the file the result is noErr with *got at 0.
    leftAt(f, pos + done);
    *got = int32_t(done);
    return noErr;
}

OSErr hostWrite(HostFile f, int64_t pos, const void *buf, int32_t n) {
    if (OSErr e = hostInjectedFault(hostFaultWrite)) return e;
    if (!seekTo(f, pos)) return lastErr();
    DWORD done = 0;
    gLastFile = INVALID_HANDLE_VALUE;
    if (!WriteFile(HANDLE(f), buf, DWORD(n), &done, nullptr)) return lastErr();
    leftAt(f, pos + done);
    // A short write that Windows calls a success is reported as a full disk. The bytes that did
    // fit remain in the file.
    return done == DWORD(n) ? OSErr(noErr) : OSErr(dskFulErr);
}

OSErr hostSize(HostFile f, int64_t *size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(HANDLE(f), &li)) return lastErr();
    *size = li.QuadPart;
    return noErr;
}

OSErr hostTruncate(HostFile f, int64_t size) {
    // SetEndOfFile cuts or extends at the current pointer, so the seek has to come first.
    if (!seekTo(f, size) || !SetEndOfFile(HANDLE(f))) return lastErr();
    leftAt(f, size);
    return noErr;
}

OSErr hostFlush(HostFile f) {
    if (OSErr e = hostInjectedFault(hostFaultFlush)) return e;
    return FlushFileBuffers(HANDLE(f)) ? OSErr(noErr) : lastErr();
}
void hostClose(HostFile f) {
    // A later file may get the same handle value.
    if (HANDLE(f) == gLastFile) gLastFile = INVALID_HANDLE_VALUE;
    CloseHandle(HANDLE(f));
}

// RemoveDirectoryW takes only an empty folder; one with contents comes back as fBsyErr.
OSErr hostDelete(const std::string &path, bool isDir) {
    BOOL ok = isDir ? RemoveDirectoryW(wide(path).c_str()) : DeleteFileW(wide(path).c_str());
    return ok ? OSErr(noErr) : lastErr();
}

OSErr hostRenameNoReplace(const std::string &from, const std::string &to) {
    // With no flags the move refuses an existing target, which comes back as dupFNErr.
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0) ? OSErr(noErr) : lastErr();
}

static OSErr replaceWith(const std::string &tmp, const std::string &target) {
    return MoveFileExW(wide(tmp).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? OSErr(noErr)
               : lastErr();
}

// Always false, which sends hostExchange to its copies. The error is left unset, and the caller
// does not read it in that case.
static bool trySwap(const std::string &, const std::string &, OSErr *) { return false; }

OSErr hostSetLocked(const std::string &path, bool locked) {
    std::wstring w = wide(path);
    DWORD a = GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return lastErr();
    a = locked ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~DWORD(FILE_ATTRIBUTE_READONLY));
    return SetFileAttributesW(w.c_str(), a) ? OSErr(noErr) : lastErr();
}

static OSErr makeOneDir(const std::string &path, bool) {
    if (CreateDirectoryW(wide(path).c_str(), nullptr)) return noErr;
    // A folder that is already there counts as success, so repeated calls are harmless; a file of
    // that name gives dupFNErr.
    if (GetLastError() == ERROR_ALREADY_EXISTS) return hostStat(path).isDir ? OSErr(noErr) : OSErr(dupFNErr);
    return lastErr();
}

std::string hostCurrentDir() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buf);
    // Zero is a failure, and a path that does not fit returns the needed size, which is above
    // MAX_PATH. Both take the fallback.
    if (n == 0 || n > MAX_PATH) return "C:\\";
    return narrow(std::wstring(buf, n));
}

static std::string envDir(const wchar_t *name) {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetEnvironmentVariableW(name, buf, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return std::string();
    return narrow(std::wstring(buf, n));
}

std::string hostProgramDir() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH + 1);
    // Unlike the other calls, this one cuts a long path short and returns the buffer size,
    // MAX_PATH + 1, so the same test catches it.
    if (n == 0 || n > MAX_PATH) return hostCurrentDir();
    std::string p = narrow(std::wstring(buf, n));
    std::string d = parentOf(p);
    // For "C:\app.exe" the parent is "C:", which means the current folder of that drive. The added
    // backslash makes it the root.
    return d.size() == 2 ? d + "\\" : d;
}

// GetTempPathW ends its result with a backslash, which is stripped so that callers can add their
// own separator. The limit of 3 characters keeps "C:\" whole.
std::string hostTempBase() {
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    std::string s = (n == 0 || n > MAX_PATH) ? hostCurrentDir() : narrow(std::wstring(buf, n));
    while (s.size() > 3 && s.back() == '\\') s.pop_back();
    return s;
}

std::string hostPrefsBase() {
    std::string s = envDir(L"APPDATA");
    return s.empty() ? hostCurrentDir() : s;
}

std::string hostTempFolderName() { return "QOB Temporary Items"; }

#else  // POSIX

// ENOENT also covers a missing parent folder, so POSIX gives fnfErr where Windows gives dirNFErr.
// ENOTDIR means that a part of the path is not a folder.
static OSErr errnoErr(int e) {
    switch (e) {
        case ENOENT: return fnfErr;
        case ENOTDIR: return dirNFErr;
        case EACCES:
        case EPERM: return permErr;
        case EEXIST: return dupFNErr;
        case ENOSPC:
        case EDQUOT: return dskFulErr;
        case EROFS: return vLckdErr;
        case EISDIR: return notAFileErr;
        case ENAMETOOLONG: return bdNamErr;
        case EMFILE:
        case ENFILE: return tmfoErr;
        case ENOTEMPTY:
        case EBUSY: return fBsyErr;
        default: return ioErr;
    }
}

HostStat hostStat(const std::string &path) {
    HostStat st;
    struct stat s;
    // lstat sees the link itself, so a dangling link still counts as an existing name. For a good
    // link the stat below overwrites s with the target's data.
    if (lstat(path.c_str(), &s) != 0) return st;
    st.exists = true;
    if (S_ISLNK(s.st_mode) && stat(path.c_str(), &s) != 0) return st;  // a dangling link
    st.isDir = S_ISDIR(s.st_mode);
    // Looks only at the owner's write bit, the one bit that hostSetLocked gives back when it
    // unlocks.
    st.locked = !(s.st_mode & S_IWUSR);
    st.size = s.st_size;
    return st;
}

OSErr hostOpenFile(const std::string &path, bool write, HostFile *f) {
    // Non-blocking first: a pipe with no writer would hold the open forever.
    int fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errnoErr(errno);
    struct stat s;
    // Tests the opened descriptor, not the path, so the answer is about the very file in hand. A
    // folder opens for reading without complaint and is turned away here.
    if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
        close(fd);
        return notAFileErr;
    }
    // Only O_NONBLOCK is cleared; the other status flags are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *f = fd;
    return noErr;
}

OSErr hostCreateExclusive(const std::string &path) {
    if (OSErr e = hostInjectedFault(hostFaultCreate)) return e;
    // O_EXCL makes the check and the creation one step, and a link at that name, even a dangling
    // one, counts as taken. The umask trims the 0666.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errnoErr(errno);
    close(fd);
    return noErr;
}

OSErr hostRead(HostFile f, int64_t pos, void *buf, int32_t n, int32_t *got) {
    *got = 0;
    // pread may return less than asked, so the loop goes on until n bytes or the end of the file.
    // A short *got with noErr therefore means the end; after an error *got tells how much arrived
    // before it.
    while (*got < n) {
        ssize_t r = pread(int(f), static_cast<char *>(buf) + *got, size_t(n - *got), off_t(pos + *got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errnoErr(errno);
        if (r == 0) break;
        *got += int32_t(r);
    }
    return noErr;
}

OSErr hostWrite(HostFile f, int64_t pos, const void *buf, int32_t n) {
    if (OSErr e = hostInjectedFault(hostFaultWrite)) return e;
    int32_t done = 0;
    // Continues after partial writes and interrupted calls. An error midway leaves the earlier
    // pieces in the file.
    while (done < n) {
        ssize_t r = pwrite(int(f), static_cast<const char *>(buf) + done, size_t(n - done), off_t(pos + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errnoErr(errno);
        done += int32_t(r);
    }
    return noErr;
}

OSErr hostSize(HostFile f, int64_t *size) {
    struct stat s;
    if (fstat(int(f), &s) != 0) return errnoErr(errno);
    *size = s.st_size;
    return noErr;
}

OSErr hostTruncate(HostFile f, int64_t size) {
    return ftruncate(int(f), off_t(size)) == 0 ? OSErr(noErr) : errnoErr(errno);
}
OSErr hostFlush(HostFile f) {
    if (OSErr e = hostInjectedFault(hostFaultFlush)) return e;
    return fsync(int(f)) == 0 ? OSErr(noErr) : errnoErr(errno);
}
void hostClose(HostFile f) { close(int(f)); }

OSErr hostDelete(const std::string &path, bool isDir) {
    // unlink removes a link itself, not its target, and rmdir takes only an empty folder.
    int r = isDir ? rmdir(path.c_str()) : unlink(path.c_str());
    return r == 0 ? OSErr(noErr) : errnoErr(errno);
}

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE 2
#endif

static int renameFlags(const std::string &a, const std::string &b, unsigned flags) {
    // Goes straight to the system call, so the C library needs no renameat2 wrapper. Failure is -1
    // with errno set, as with the wrapper.
    return int(syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), flags));
}

OSErr hostRenameNoReplace(const std::string &from, const std::string &to) {
    if (renameFlags(from, to, RENAME_NOREPLACE) == 0) return noErr;
    // These two mean that the flag or the call is not supported. Any other error, such as EEXIST
    // for a taken name, is the real answer and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return errnoErr(errno);
    // No no-replace rename on this file system: a hard link fails on an
    // existing name, and then the old name goes.
    if (link(from.c_str(), to.c_str()) != 0) return errnoErr(errno);
    unlink(from.c_str());
    return noErr;
}

static OSErr replaceWith(const std::string &tmp, const std::string &target) {
    return rename(tmp.c_str(), target.c_str()) == 0 ? OSErr(noErr) : errnoErr(errno);
}

// The result says whether *err is final. False means that no swap is possible here and the caller
// should use copies; true covers success as well as real failures.
static bool trySwap(const std::string &a, const std::string &b, OSErr *err) {
    // An injected fault is final too, otherwise the copies would hide it from a test.
    if ((*err = hostInjectedFault(hostFaultSwap)) != noErr) return true;
    if (renameFlags(a, b, RENAME_EXCHANGE) == 0) {
        *err = noErr;
        return true;
    }
    // EXDEV, two different file systems, is no obstacle to the copies, as each one is made beside
    // the file it will replace.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS) return false;
    *err = errnoErr(errno);
    return true;
}

OSErr hostSetLocked(const std::string &path, bool locked) {
    struct stat s;
    if (stat(path.c_str(), &s) != 0) return errnoErr(errno);
    // Locking takes write permission from everyone, unlocking returns it to the owner alone: 0664
    // becomes 0444 and then 0644.
    mode_t m = locked ? (s.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (s.st_mode | S_IWUSR);
    return chmod(path.c_str(), m & 07777) == 0 ? OSErr(noErr) : errnoErr(errno);
}

static OSErr makeOneDir(const std::string &path, bool privateDir) {
    // An existing name is not yet an error; the checks below decide whether what is there will do.
    if (mkdir(path.c_str(), privateDir ? 0700 : 0777) != 0 && errno != EEXIST) return errnoErr(errno);
    struct stat s;
    if (lstat(path.c_str(), &s) != 0) return errnoErr(errno);
    // As lstat does not follow links, a link to a folder fails here. Mode 0755 fails as well,
    // because 077 finds bits for group and others, while 0700 passes.
    if (privateDir) {
        // Someone else's folder or a link planted in a shared directory is
        // never used for our temporary files.
        if (!S_ISDIR(s.st_mode) || s.st_uid != geteuid() || (s.st_mode & 077)) return permErr;
        return noErr;
    }
    if (S_ISDIR(s.st_mode)) return noErr;
    // An ordinary folder may be reached through a link, so this time the link is followed.
    struct stat t;
    return (stat(path.c_str(), &t) == 0 && S_ISDIR(t.st_mode)) ? OSErr(noErr) : OSErr(dupFNErr);
}

std::string hostCurrentDir() {
    std::vector<char> buf(4096);
    if (!getcwd(buf.data(), buf.size())) return "/";
    return buf.data();
}

std::string hostProgramDir() {
    std::vector<char> buf(4096);
    // readlink adds no terminator, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return hostCurrentDir();
    std::string d = parentOf(std::string(buf.data(), size_t(n)));
    // A program directly under the root has an empty parent.
    return d.empty() ? "/" : d;
}

std::string hostTempBase() {
    const char *t = getenv("TMPDIR");
    // A relative TMPDIR is ignored, since its meaning would change with the current folder.
    std::string s = (t && t[0] == '/') ? t : "/tmp";
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string hostPrefsBase() {
    const char *x = getenv("XDG_CONFIG_HOME");
    if (x && x[0] == '/') return x;
    const char *h = getenv("HOME");
    if (h && h[0] == '/') return std::string(h) + "/.config";
    return hostCurrentDir();
}

// The user number gives each user a separate folder in a shared temporary directory, in line with
// the owner check in makeOneDir.
std::string hostTempFolderName() { return "qob-" + std::to_string(geteuid()); }

#endif

OSErr hostMakeDirs(const std::string &path, bool privateDir) {
    HostStat st = hostStat(path);
    // An existing private folder does not return here: it goes on to makeOneDir, which checks its
    // owner and mode.
    if (st.exists && !privateDir) return st.isDir ? OSErr(noErr) : OSErr(dupFNErr);
    std::string parent = parentOf(path);
    // Missing parents are made first, from the top down: with only "/a" present, "/a/b/c" makes
    // "/a/b" and then itself. An empty parent ends the recursion, and parents are made as ordinary
    // folders even for a private one.
    if (!parent.empty() && parent != path && !hostStat(parent).exists) {
        OSErr e = hostMakeDirs(parent, false);
        if (e) return e;
    }
    return makeOneDir(path, privateDir);
}

static OSErr copyInto(const std::string &from, const std::string &tmp) {
    HostFile in, out;
    OSErr e = hostOpenFile(from, false, &in);
    if (e) return e;
    // A taken name returns dupFNErr from here, before the delete at the end, so a file that
    // belongs to someone else is left alone.
    e = hostCreateExclusive(tmp);
    if (!e) e = hostOpenFile(tmp, true, &out);
    if (e) {
        hostClose(in);
        return e;
    }
    std::vector<char> buf(1 << 16);
    int64_t pos = 0;
    // A file of 150000 bytes goes in pieces of 65536, 65536 and 18928; the next read gets 0 and
    // ends the loop.
    for (;;) {
        int32_t got = 0;
        e = hostRead(in, pos, buf.data(), int32_t(buf.size()), &got);
        if (e || got == 0) break;
        e = hostWrite(out, pos, buf.data(), got);
        if (e) break;
        pos += got;
    }
    // The copy must be on disk before a rename puts it in the place of a real file.
    if (!e) e = hostFlush(out);
    hostClose(in);
    hostClose(out);
    if (e) hostDelete(tmp, false);
    return e;
}

OSErr hostReplace(const std::string &tmp, const std::string &target) {
    // Shares its countdown with trySwap on POSIX, so an exchange that falls back to copies there
    // counts twice.
    if (OSErr e = hostInjectedFault(hostFaultSwap)) return e;
    return replaceWith(tmp, target);
}

OSErr hostCreateSibling(const std::string &path, std::string *tmp) {
    OSErr e = dupFNErr;
    // Only a taken name moves on to the next number; any other error ends the search. On success
    // the empty file exists and is the caller's to fill, rename or delete. If all 1000 names are
    // taken the result is dupFNErr.
    for (int n = 0; n < 1000 && e == dupFNErr; ++n) {
        *tmp = siblingTemp(path, n);
        e = hostCreateExclusive(*tmp);
    }
    return e;
}

namespace {
// nth counts the calls left until the failure; zero or less means that nothing is armed.
struct Fault {
    int32_t nth = 0;
    OSErr err = noErr;
};
Fault gFaults[hostFaultCount];
}  // namespace

OSErr hostInjectedFault(HostFault kind) {
    Fault &f = gFaults[kind];
    // With nth at 3 two calls pass, the third returns err, and nth is then 0, so a fault strikes
    // once and later calls pass again.
    if (f.nth <= 0 || --f.nth > 0) return noErr;
    return f.err;
}

void TDFailFileCall(const char *kind, int32_t nth, OSErr err) {
    // The order must match the HostFault values, because k indexes both this table and gFaults. An
    // unknown or null kind arms nothing.
    static const char *const kNames[hostFaultCount] = {"create", "write", "flush", "exchange"};
    for (int k = 0; k < hostFaultCount; ++k)
        if (kind && std::strcmp(kind, kNames[k]) == 0) gFaults[k] = Fault{nth, err};
}

OSErr hostExchange(const std::string &a, const std::string &b) {
    OSErr e;
    if (trySwap(a, b, &e)) return e;
    // Full copies beside each file, then one replacing rename each. Should
    // the second rename fail, the first file gets its own contents back.
    std::string ta, tb;
    for (int n = 0; n < 1000; ++n) {
        ta = siblingTemp(a, n);
        e = copyInto(b, ta);
        if (e != dupFNErr) break;
    }
    // Neither file has been touched yet.
    if (e) return e;
    // Both copies are finished before the first rename, so a full disk shows up while a and b are
    // still intact.
    for (int n = 0; n < 1000; ++n) {
        tb = siblingTemp(b, n);
        e = copyInto(a, tb);
        if (e != dupFNErr) break;
    }
    if (e) {
        hostDelete(ta, false);
        return e;
    }
    // From here a holds b's contents and the name ta is gone; a's old contents live only in tb
    // until the next rename.
    e = hostReplace(ta, a);
    if (e) {
        hostDelete(ta, false);
        hostDelete(tb, false);
        return e;
    }
    // Calls replaceWith directly, so this second rename does not use up an injected fault. If it
    // fails, b is unchanged, tb is moved back over a, and the caller gets the error of this
    // rename.
    e = replaceWith(tb, b);
    if (e) replaceWith(tb, a);  // tb still holds a's old contents
    if (e) return e;
    return noErr;
}

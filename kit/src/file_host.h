// The host side of the File Manager: paths in, OSErr out. POSIX on Linux,
// the wide-character Win32 calls on Windows. Paths are UTF-8 with the
// host's separators; every name joined into a path has been checked by the
// caller (file_names.cpp).
#pragma once
#include <cstdint>
#include <string>

#include "kit/types.h"

#ifdef _WIN32
constexpr char kHostSep = '\\';
#else
constexpr char kHostSep = '/';
#endif

struct HostStat {
    bool exists = false;  // anything of that name, a dangling link included
    bool isDir = false;
    bool locked = false;
    int64_t size = 0;
};
HostStat hostStat(const std::string &path);

typedef intptr_t HostFile;
// Regular files only: a folder, pipe or device is notAFileErr, and a pipe
// never blocks the open.
OSErr hostOpenFile(const std::string &path, bool write, HostFile *f);
OSErr hostCreateExclusive(const std::string &path);
OSErr hostRead(HostFile f, int64_t pos, void *buf, int32_t n, int32_t *got);
OSErr hostWrite(HostFile f, int64_t pos, const void *buf, int32_t n);
OSErr hostSize(HostFile f, int64_t *size);
OSErr hostTruncate(HostFile f, int64_t size);
OSErr hostFlush(HostFile f);
void hostClose(HostFile f);

OSErr hostDelete(const std::string &path, bool isDir);
OSErr hostRenameNoReplace(const std::string &from, const std::string &to);
// Puts tmp in target's place in one step (target may exist).
OSErr hostReplace(const std::string &tmp, const std::string &target);
// Atomic where the host can swap two names in one step; otherwise each
// file is replaced in one step from a full copy written beside it.
OSErr hostExchange(const std::string &a, const std::string &b);
OSErr hostSetLocked(const std::string &path, bool locked);
// Creates the directory and its missing parents; a private one (the user's
// only, no link) for the temporary folder.
OSErr hostMakeDirs(const std::string &path, bool privateDir);

// A unique new sibling of path for a file written before it replaces path:
// created exclusively, its path in *tmp.
OSErr hostCreateSibling(const std::string &path, std::string *tmp);

// Faults that tests inject (TDFailFileCall): the error the next call of
// that kind is to fail with, or noErr.
enum HostFault { hostFaultCreate, hostFaultWrite, hostFaultFlush, hostFaultSwap, hostFaultCount };
OSErr hostInjectedFault(HostFault kind);

std::string hostCurrentDir();
std::string hostProgramDir();  // the folder of the running executable
std::string hostTempBase();    // folder that holds the temporary-items folder
std::string hostPrefsBase();   // folder that holds the preferences folder
std::string hostTempFolderName();

// Windows paths and Standard File replies: a path becomes a working
// directory reference for its folder and a Mac Roman file name; the file
// type comes from the extension through the table the host registered.
#include "session.h"

#include <cstring>
#include <string>
#include <vector>

#include "os_macroman.h"
#include "kit/file.h"

// The kit's File Manager keeps paths in UTF-8; the backend speaks the ANSI
// code page.
static bool ansiToUtf8(const char *ansi, std::string *out) {
    wchar_t wide[MAX_PATH];
    int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, MAX_PATH);
    if (n <= 0) return false;
    char utf8[MAX_PATH * 3];
    int m = WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (m <= 0) return false;
    out->assign(utf8);
    return true;
}

static bool utf8ToAnsi(const char *utf8, char *out, int32_t outSize) {
    wchar_t wide[MAX_PATH];
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, MAX_PATH);
    if (n <= 0) return false;
    BOOL lossy = FALSE;
    int m = WideCharToMultiByte(CP_ACP, 0, wide, -1, out, outSize, nullptr, &lossy);
    return m > 0 && !lossy;
}

// A reply's folder is a working directory of the kit's File Manager, so
// that the Toolbox calls made with the reply find the file.
static int16_t win32WorkingDir(const char *fullPath) {
    std::string utf8;
    if (!ansiToUtf8(fullPath, &utf8)) return 0;
    FSSpec spec;
    OSErr e = ASI_PathToFSSpec(utf8.c_str(), &spec);
    if (e != noErr && e != fnfErr) return 0;
    int16_t wd = 0;
    if (OpenWD(spec.vRefNum, spec.parID, 0, &wd) != noErr) return 0;
    return wd;
}

static OSType win32TypeForExtension(const char *name) {
    const char *dot = std::strrchr(name, '.');
    if (!dot || dot == name || std::strlen(dot + 1) != 3) return kitFourCC("TEXT");
    for (const HostKitFileType *t = win32Session.fileTypes; t; t++) {
        uint32_t code = uint32_t(uint8_t(t->type[0])) | uint32_t(uint8_t(t->type[1])) << 8 |
                        uint32_t(uint8_t(t->type[2])) << 16 | uint32_t(uint8_t(t->type[3])) << 24;
        if (code == 0) break;
        if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, t->extension, 3, dot + 1, 3) == CSTR_EQUAL) return code;
    }
    return kitFourCC("TEXT");
}

int16_t ASI_DosFSpec2MacSFReply(int16_t save, int16_t, int16_t, int16_t, int16_t, const char *path, SFReply *reply) {
    std::memset(reply, 0, sizeof *reply);
    if (!path || !*path) return 0;
    char full[MAX_PATH];
    char *namePart = nullptr;
    DWORD n = GetFullPathNameA(path, sizeof full, full, &namePart);
    if (n == 0 || n >= sizeof full || !namePart || !*namePart) return 0;
    std::string folder(full, size_t(namePart - full));
    char mac[256];
    int32_t len = ASI_AnsiToMacBuf(namePart, mac, int32_t(std::strlen(namePart)));
    if (len > 63) return 0;  // a Toolbox file name holds at most 63 characters
    DWORD attr = GetFileAttributesA(full);
    bool isFile = attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
    DWORD folderAttr = GetFileAttributesA(folder.c_str());
    bool folderOk = folderAttr != INVALID_FILE_ATTRIBUTES && (folderAttr & FILE_ATTRIBUTE_DIRECTORY);
    if (!(isFile || (save && folderOk))) return 0;
    reply->vRefNum = win32WorkingDir(full);
    if (reply->vRefNum == 0) return 0;
    reply->fName[0] = uint8_t(len);
    std::memcpy(reply->fName + 1, mac, size_t(len));
    reply->fType = win32TypeForExtension(namePart);
    reply->good = 1;
    return 1;
}

Boolean ASI_HFSpec(int16_t vRefNum, ConstStr255Param name, char *out, int32_t outSize) {
    if (!name || !out || outSize <= 0) return 0;
    FSSpec spec;
    OSErr e = FSMakeFSSpec(vRefNum, 0, name, &spec);
    if (e != noErr && e != fnfErr) return 0;
    char utf8[MAX_PATH * 3];
    if (ASI_FSSpecToPath(&spec, utf8, sizeof utf8) != noErr) return 0;
    return utf8ToAnsi(utf8, out, outSize) ? 1 : 0;
}

// Windows-1252 code points of 0x80-0x9F (0 where the code page has none).
static const uint16_t cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

static uint32_t ansiToUnicode(uint8_t c) {
    if (c >= 0x80 && c < 0xA0) return cp1252High[c - 0x80];
    return c;
}

static int unicodeToAnsi(uint32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return int(u);
    for (int i = 0; i < 32; i++) {
        if (cp1252High[i] == u) return 0x80 + i;
    }
    return -1;
}

int32_t ASI_MacToAnsiBuf(const char *in, char *out, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        int a = unicodeToAnsi(kitMacRomanToUnicode(uint8_t(in[i])));
        out[i] = char(a < 0 ? '?' : a);
    }
    return count < 0 ? 0 : count;
}

int32_t ASI_AnsiToMacBuf(const char *in, char *out, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        int m = kitUnicodeToMacRoman(ansiToUnicode(uint8_t(in[i])));
        out[i] = char(m < 0 ? '?' : m);
    }
    return count < 0 ? 0 : count;
}

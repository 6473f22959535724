// Windows paths and Standard File replies: a path becomes a working
// directory reference for its folder and a Mac Roman file name; the file
// type comes from the extension through the table the host registered.
#include "session.h"

#include <cstring>
#include <string>
#include <vector>

#include "os_macroman.h"
#include "kit/file.h"

std::wstring ASI_MacToWide(const char *mac, int32_t count) {
    if (!mac || count <= 0) return std::wstring();
    std::u16string u = kitMacRomanToUtf16(std::string(mac, size_t(count)));
    return std::wstring(u.begin(), u.end());
}

std::wstring ASI_PStrToWide(ConstStr255Param p) {
    return p ? ASI_MacToWide(reinterpret_cast<const char *>(p + 1), p[0]) : std::wstring();
}

std::string ASI_WideToMac(const wchar_t *wide, std::wstring *missing) {
    std::u16string u(wide ? reinterpret_cast<const char16_t *>(wide) : u"");
    std::u16string lacked;
    std::string mac = kitUtf16ToMacRoman(u, &lacked);
    if (missing) missing->assign(lacked.begin(), lacked.end());
    return mac;
}

std::wstring ASI_Utf8ToWide(const char *utf8) {
    std::u16string u = kitUtf8ToUtf16(utf8 ? utf8 : "");
    return std::wstring(u.begin(), u.end());
}

std::string ASI_Utf8FromWide(const wchar_t *wide) {
    return kitUtf16ToUtf8(std::u16string(wide ? reinterpret_cast<const char16_t *>(wide) : u""));
}

// A reply's folder is a working directory of the kit's File Manager, so
// that the Toolbox calls made with the reply find the file.
static int16_t win32WorkingDir(const FSSpec &spec) {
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
    std::wstring wide = ASI_Utf8ToWide(path);
    wchar_t full[MAX_PATH];
    wchar_t *namePart = nullptr;
    DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH, full, &namePart);
    if (n == 0 || n >= MAX_PATH || !namePart || !*namePart) return 0;
    std::wstring folder(full, size_t(namePart - full));
    DWORD attr = GetFileAttributesW(full);
    bool isFile = attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
    DWORD folderAttr = GetFileAttributesW(folder.c_str());
    bool folderOk = folderAttr != INVALID_FILE_ATTRIBUTES && (folderAttr & FILE_ATTRIBUTE_DIRECTORY);
    if (!(isFile || (save && folderOk))) return 0;
    FSSpec spec;
    OSErr e = ASI_PathToFSSpec(ASI_Utf8FromWide(full).c_str(), &spec);  // a Toolbox name holds at most 63 characters
    if (e != noErr && e != fnfErr) return 0;
    reply->vRefNum = win32WorkingDir(spec);
    if (reply->vRefNum == 0) return 0;
    std::memcpy(reply->fName, spec.name, size_t(spec.name[0]) + 1);
    reply->fType = win32TypeForExtension(ASI_Utf8FromWide(namePart).c_str());
    reply->good = 1;
    return 1;
}

Boolean ASI_HFSpec(int16_t vRefNum, ConstStr255Param name, char *out, int32_t outSize) {
    if (!name || !out || outSize <= 0) return 0;
    FSSpec spec;
    OSErr e = FSMakeFSSpec(vRefNum, 0, name, &spec);
    if (e != noErr && e != fnfErr) return 0;
    return ASI_FSSpecToPath(&spec, out, outSize) == noErr;
}

// The ANSI code page through Windows' own tables: a character the other
// side lacks becomes '?', never a look-alike.
int32_t ASI_MacToAnsiBuf(const char *in, char *out, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        wchar_t w = wchar_t(kitMacRomanToUnicode(uint8_t(in[i])));
        char a = '?';
        BOOL lossy = FALSE;
        if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &w, 1, &a, 1, nullptr, &lossy) != 1 || lossy) a = '?';
        out[i] = a;
    }
    return count < 0 ? 0 : count;
}

int32_t ASI_AnsiToMacBuf(const char *in, char *out, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        wchar_t w = 0;
        int m = -1;
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, in + i, 1, &w, 1) == 1) m = kitUnicodeToMacRoman(w);
        out[i] = char(m < 0 ? '?' : m);
    }
    return count < 0 ? 0 : count;
}

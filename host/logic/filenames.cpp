// File-name rules of the host's file dialogs and of opening files by path.
#include "host/logic/filenames.h"

#include <cctype>
#include <cstring>

// Works on names and paths as text and opens nothing. The Pascal-string routines cut a known
// extension, build a save dialog's default name from what is left, and pick a reply's type from
// the name's ending. The C-string routines trim a path, swap an extension and take paths one by
// one off a list. They share no state beyond the caller's buffers, several of which are changed in
// place.
static char fnUpper(char c) { return char(std::toupper((unsigned char)c)); }

// Only a dot followed by exactly three characters counts: "A.TXT" has length 5 and its dot at 2,
// so 5 - 2 + 1 is 4 and the length becomes 1. The old characters stay in the buffer behind the new
// length.
int16_t hostStripFileExtension(unsigned char *pname) {
    int len = pname[0];
    int dot = 0;
    for (int i = len; i >= 1; i--) {
        if (pname[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot == 0 || len - dot + 1 != 4) return 0;
    char ext[4] = {fnUpper(char(pname[dot + 1])), fnUpper(char(pname[dot + 2])), fnUpper(char(pname[dot + 3])), 0};
    static const char *const known[] = {"QOB", "TXT", "XPT", "RTF", "HTM"};
    for (const char *k : known) {
        if (std::strcmp(ext, k) == 0) {
            pname[0] = (unsigned char)(len - 4);
            return 4;
        }
    }
    return 0;
}

bool hostFileHasExtension(const char *cname, char *ext) {
    // This runs before the name is tested, so ext comes back upper-cased even when the answer is
    // false.
    for (char *e = ext; *e; e++) *e = fnUpper(*e);
    int len = int(std::strlen(cname));
    int dot = -1;
    for (int i = len - 1; i >= 1; i--) {
        if (cname[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot < 1 || len - dot - 1 != 3 || std::strlen(ext) != 3) return false;
    for (int i = 0; i < 3; i++) {
        if (fnUpper(cname[dot + 1 + i]) != ext[i]) return false;
    }
    return true;
}

void hostTrimFileName(char *path) {
    int len = int(std::strlen(path));
    while (len > 0 && path[len - 1] == ' ') path[--len] = 0;
    int slash = -1;
    for (int i = len - 1; i >= 1; i--) {
        if (path[i] == '\\') {
            slash = i;
            break;
        }
    }
    int start = slash + 1;
    int end = start;
    while (path[end] == ' ') end++;
    if (end > start) std::memmove(path + start, path + end, std::strlen(path + end) + 1);
}

void hostDefaultNameRule(unsigned char *pname, const char *ext, char *out, bool explorer, bool win32s) {
    hostStripFileExtension(pname);
    int n = pname[0];
    if (win32s && n > 8) n = 8;
    int extLen = int(std::strlen(ext));
    // Keeps room for the dot, the extension and the NUL in 256 bytes: with three letters n is at
    // most 251, and 251 + 1 + 3 + 1 is 256.
    if (n > 255 - 1 - extLen) n = 255 - 1 - extLen;
    if (n < 0) n = 0;
    for (int i = 0; i < n; i++) {
        char c = char(pname[i + 1]);
        // The explorer style changes only slashes; the other keeps just ASCII letters and digits,
        // so "My file-1" becomes "My_file_1".
        if (explorer) {
            if (c == '/') c = '_';
        } else if (!std::isalnum((unsigned char)c) || (unsigned char)c > 127) {
            c = '_';
        }
        out[i] = c;
    }
    out[n] = 0;
    if (extLen > 0 && n + 1 + extLen < 256) {
        out[n] = '.';
        std::memcpy(out + n + 1, ext, size_t(extLen) + 1);
    }
}

void hostReplaceExtensionRule(const char *text, const char *ext, bool win32s, char *out, int32_t outSize) {
    char buf[512];
    int len = int(std::strlen(text));
    if (len > 255) len = 255;
    if (len == 0) {
        std::strcpy(buf, "UNTITLED.");
    } else if (win32s && len > 8) {
        std::memcpy(buf, text, 8);
        buf[8] = '.';
        buf[9] = 0;
    } else {
        int dot = -1;
        for (int i = len - 1; i >= 1; i--) {
            if (text[i] == '.') {
                dot = i;
                break;
            }
        }
        if (dot >= 1) {
            std::memcpy(buf, text, size_t(dot) + 1);
            buf[dot + 1] = 0;
        } else {
            std::memcpy(buf, text, size_t(len));
            buf[len] = '.';
            buf[len + 1] = 0;
        }
    }
    int bl = int(std::strlen(buf));
    int el = int(std::strlen(ext));
    if (el > 254) el = 254;
    // A 255-character name without a dot arrives with bl 256; for "TXT" bl drops to 252, the dot
    // goes to index 251 and the total is 255.
    if (bl + el > 255) {
        // A name of 255 characters: it gives way, so that the dot and the
        // extension still fit.
        bl = 255 - el;
        buf[bl - 1] = '.';
    }
    std::memcpy(buf + bl, ext, size_t(el));
    buf[bl + el] = 0;
    if (outSize <= 0) return;
    int total = bl + el;
    if (total > outSize - 1) total = outSize - 1;
    std::memcpy(out, buf, size_t(total));
    out[total] = 0;
}

OSType hostReplyTypeFor(OSType fType, const unsigned char *pname) {
    if (fType == kitFourCC("VXKD")) return fType;
    int len = pname[0];
    if (len >= 4 && pname[len - 3] == '.' && fnUpper(char(pname[len - 2])) == 'Z' &&
        fnUpper(char(pname[len - 1])) == 'D' && pname[len] == '2')
        return kitFourCC("BDAT");
    return kitFourCC("TEXT");
}

// A blank ends a path when fewer than two characters follow it, or when
// the next two start a network path or a drive path.
static bool fnBlankEnds(const char *list, int32_t i) {
    const char *a = list + i + 1;
    if (a[0] == 0 || a[1] == 0) return true;
    if (a[0] == '\\' && a[1] == '\\') return true;
    return std::isalpha((unsigned char)a[0]) && a[1] == ':';
}

// Blanks inside a path survive: in "C:\My File.TXT D:\B.TXT" the first blank is followed by "Fi"
// and is kept, the second by "D:" and ends the path. A list that begins with an ending blank gives
// an empty path and true.
bool hostNextListPath(const char *list, int32_t *pos, char *out, int32_t outSize) {
    int32_t start = *pos;
    if (list[start] == 0) return false;
    int32_t i = start;
    while (list[i] != 0 && !(list[i] == ' ' && fnBlankEnds(list, i))) i++;
    int32_t len = i - start;
    *pos = list[i] == 0 ? i : i + 1;
    // *pos has already moved here, so a path that is too long is passed over although the result
    // is false.
    if (len >= outSize) return false;
    std::memcpy(out, list + start, size_t(len));
    out[len] = 0;
    if (len > 0 && out[len - 1] == '"') out[--len] = 0;
    if (len > 0 && out[0] == '"') std::memmove(out, out + 1, size_t(len));
    return true;
}

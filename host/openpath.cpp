// Opening files named by path: a dropped file or the hand-off list of a
// second start, with the file-kind rules of the Open Data Table dialog.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "host/hostglobals.h"
#include "host/logic/filenames.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/services.h"
#include "foundation/tbutil.h"
#include "io/services.h"
#include "kit/asi_win.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdata.h"

static void hostFillRecord(FileSpecRec *rec, const SFReply *reply) {
    std::memset(rec, 0, sizeof *rec);
    rec->vRefNum = reply->vRefNum;
    std::memcpy(rec->fileName, reply->fName, size_t(reply->fName[0]) + 1);
}

// A data set is read through the reader, not a file reference: sub-kind 3
// with reference -100.
static int16_t hostOpenDataSet(SFReply *reply, bool *probed) {
    FileSpecRec rec;
    hostFillRecord(&rec, reply);
    rec.kind = smdFlagNative;
    *probed = wvImpOpen(&rec, 1) == 0;
    if (!*probed) return 0;
    rec.subKind = 3;
    int16_t ok = svdOpenDocument(&rec, -100, 1, nullptr) != nullptr;
    wvImpClose();
    return ok;
}

int16_t hostOpenFileReply(SFReply *reply) {
    reply->fType = hostReplyTypeFor(reply->fType, reply->fName);
    if (reply->fType == kitFourCC("BDAT")) {
        bool probed = false;
        int16_t r = hostOpenDataSet(reply, &probed);
        if (probed) return r;
    }
    unsigned char text[80];
    const char open[] = "Open ";
    int n = reply->fName[0] > 63 ? 63 : reply->fName[0];
    text[0] = uint8_t(5 + n);
    std::memcpy(text + 1, open, 5);
    std::memcpy(text + 6, reply->fName + 1, size_t(n));
    sbSetText(text);
    int16_t ref = 0;
    OSErr err = fileOpenFork(reply->fName, reply->vRefNum, &ref, 1);
    if (err) {
        alertFileError(err, 2, reply->vRefNum, reply->fName);
        return 0;
    }
    FileSpecRec rec;
    hostFillRecord(&rec, reply);
    rec.kind = smdFlagNative;
    if (reply->fType == kitFourCC("TEXT")) {
        rec.kind = smdFlagText;
        if (!txtImpFileInfoFromPrefs(&rec)) {
            hostKitCloseFile(ref);
            return 0;
        }
    }
    svdOpenDocument(&rec, ref, 1, nullptr);
    hostKitCloseFile(ref);
    return 1;
}

// Why the program cannot use a file's name (its leaf, UTF-8), or null: the
// Toolbox side knows names of at most 63 characters, with no colon. No
// Windows name holds '?' or '*': where they come, a source in the code page
// put them for letters of another script.
const char *hostNameRefusal(const char *leaf) {
    if (!leaf || !*leaf) return nullptr;
    if (std::strpbrk(leaf, "?*")) return "its name holds characters of another script, which this program cannot read";
    if (std::strchr(leaf, ':')) return "its name holds a colon, which this program reads as a folder separator";
    int32_t letters = 0;
    for (const char *c = leaf; *c; c++) letters += (uint8_t(*c) & 0xC0) != 0x80;
    if (letters > 63) return "its name is longer than 63 characters";
    return nullptr;
}

void hostRefuseName(const wchar_t *name, const char *reason) {
    std::wstring text = L"The file \u201C";
    text += name ? name : L"";
    text += L"\u201D cannot be opened: ";
    for (const char *r = reason; *r; r++) text += wchar_t(static_cast<unsigned char>(*r));
    text += L".";
    MessageBoxW(hostFrameWnd ? hostFrameWnd : GetDesktopWindow(), text.c_str(), L"QOB ERROR", MB_ICONHAND | MB_OK);
}

void hostRefusePathName(const char *name, const char *reason) { hostRefuseName(ASI_Utf8ToWide(name).c_str(), reason); }

bool hostNoteLackedLetters(const char *leaf) {
    std::wstring wide = ASI_Utf8ToWide(leaf), lacked;
    std::string mac = ASI_WideToMac(wide.c_str(), &lacked);
    if (lacked.empty()) return false;
    std::wstring text = L"The name of the file \u201C" + wide + L"\u201D holds letters this program does not have (" +
                        lacked + L"). The file keeps its name; the program shows it as \u201C" +
                        ASI_MacToWide(mac.data(), int32_t(mac.size())) + L"\u201D.";
    MessageBoxW(hostFrameWnd ? hostFrameWnd : GetDesktopWindow(), text.c_str(), L"QOB: For Your Information",
                MB_ICONINFORMATION | MB_OK);
    return true;
}

// What keeps a path (UTF-8) from being opened as a file, before any
// conversion drops it: noErr, or the code whose text the alert shows; a
// name the program cannot use has had its own alert (refused set).
static OSErr hostPathProblem(const char *path, unsigned char *leaf, bool *refused) {
    leaf[0] = 0;
    *refused = false;
    wchar_t full[MAX_PATH];
    wchar_t *namePart = nullptr;
    DWORD n = GetFullPathNameW(ASI_Utf8ToWide(path).c_str(), MAX_PATH, full, &namePart);
    if (n == 0 || n >= MAX_PATH) return bdNamErr;
    std::string mac = ASI_WideToMac(namePart && *namePart ? namePart : full, nullptr);
    leaf[0] = uint8_t(mac.size() > 255 ? 255 : mac.size());
    std::memcpy(leaf + 1, mac.data(), leaf[0]);
    if (!namePart || !*namePart) return notAFileErr;
    // A network path comes from outside the program: never opened.
    if (full[0] == L'\\' && full[1] == L'\\') return bdNamErr;
    std::string name = ASI_Utf8FromWide(namePart);
    if (const char *why = hostNameRefusal(name.c_str())) {
        hostRefusePathName(name.c_str(), why);
        *refused = true;
        return bdNamErr;
    }
    DWORD attr = GetFileAttributesW(full);
    if (attr == INVALID_FILE_ATTRIBUTES) return fnfErr;
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return notAFileErr;
    return noErr;
}

static const char *hostLeafOfPath(const char *path) {
    const char *slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

int16_t hostOpenPath(const char *path) {
    if (!path || !*path) return 0;
    unsigned char leaf[256];
    bool refused = false;
    OSErr err = hostPathProblem(path, leaf, &refused);
    if (refused) return 0;
    SFReply reply;
    if (!err) {
        ASI_DosFSpec2MacSFReply(0, 0, 0, 1, 1, path, &reply);
        if (!reply.good) err = bdNamErr;
    }
    if (err) {
        alertFileError(err, 2, 0, leaf);
        return 0;
    }
    hostNoteLackedLetters(hostLeafOfPath(path));
    return hostOpenFileReply(&reply);
}

// A dropped file's name comes as Windows gives it, in UTF-16: too long a
// path is refused by its real name.
int16_t hostOpenDroppedPath(const wchar_t *path) {
    if (!path || !*path) return 0;
    const wchar_t *slash = std::wcsrchr(path, L'\\');
    const wchar_t *leaf = slash ? slash + 1 : path;
    if (std::wcslen(path) >= MAX_PATH) {
        hostRefuseName(leaf, "its path is longer than 259 characters");
        return 0;
    }
    return hostOpenPath(ASI_Utf8FromWide(path).c_str());
}

int16_t hostOpenFileList(const char *list) {
    if (!list || !*list) return 0;
    int32_t pos = 0;
    char path[MAX_PATH * 3];
    while (list[pos]) {
        if (!hostNextListPath(list, &pos, path, sizeof path)) return 0;
        if (!hostOpenPath(path)) return 0;
    }
    return 1;
}

// Opening files named by path: a dropped file or the hand-off list of a
// second start, with the file-kind rules of the Open Data Table dialog.
#include <cstdio>
#include <cstring>

#include "host/hostglobals.h"
#include "host/logic/filenames.h"
#include "host/upcalls.h"

void hostKitCloseFile(int16_t refNum);

static void hostFillRequest(SvdOpenRequest *q, const SFReply *reply, int16_t fileKind) {
    std::memset(q, 0, sizeof *q);
    q->vRefNum = reply->vRefNum;
    std::memcpy(q->name, reply->fName, size_t(reply->fName[0]) + 1);
    q->openKind = 1;
    q->fileKind = fileKind;
}

static int16_t hostOpenDataSet(SFReply *reply, bool *probed) {
    SvdOpenRequest q;
    hostFillRequest(&q, reply, 0);
    *probed = wvImpOpen(&q, 1) != 0;
    if (!*probed) return 0;
    q.fileKind = 3;
    wvImpClose();
    if (!wvImpOpen(&q, 0)) return 0;
    int16_t ok = svdOpenDocument(&q, -100, 1, 0) != 0;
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
    OSErr err = fileOpenFork(reply->vRefNum, reply->fName, 1, &ref);
    if (err) {
        alertFileError(err, 2, reply->vRefNum, reply->fName);
        return 0;
    }
    SvdOpenRequest q;
    hostFillRequest(&q, reply, 0);
    unsigned char info[hostTextFileInfoSize] = {};
    if (reply->fType == kitFourCC("TEXT")) {
        q.fileKind = 2;
        q.textInfo = info;
        txtImpFileInfoFromPrefs(info);
    }
    svdOpenDocument(&q, ref, 1, 0);
    hostKitCloseFile(ref);
    return 1;
}

// What keeps a path from being opened as a file, before any conversion
// drops it: noErr, or the code whose text the alert shows.
static OSErr hostPathProblem(const char *path, unsigned char *leaf) {
    leaf[0] = 0;
    char full[MAX_PATH];
    char *namePart = nullptr;
    DWORD n = GetFullPathNameA(path, sizeof full, full, &namePart);
    if (n == 0 || n >= sizeof full) return bdNamErr;
    const char *shown = namePart && *namePart ? namePart : full;
    char mac[256];
    int32_t len = ASI_AnsiToMacBuf(shown, mac, int32_t(std::strlen(shown) > 255 ? 255 : std::strlen(shown)));
    if (len < 0) len = 0;
    leaf[0] = uint8_t(len > 255 ? 255 : len);
    std::memcpy(leaf + 1, mac, leaf[0]);
    if (!namePart || !*namePart) return notAFileErr;
    // A network path comes from outside the program: never opened.
    if (full[0] == '\\' && full[1] == '\\') return bdNamErr;
    // Characters of another script arrive as '?'; ':' would make the name
    // a path; a Toolbox name holds at most 63 characters.
    if (std::strpbrk(namePart, ":?*") || len > 63) return bdNamErr;
    DWORD attr = GetFileAttributesA(full);
    if (attr == INVALID_FILE_ATTRIBUTES) return fnfErr;
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return notAFileErr;
    return noErr;
}

int16_t hostOpenPath(const char *path) {
    if (!path || !*path) return 0;
    unsigned char leaf[256];
    OSErr err = hostPathProblem(path, leaf);
    SFReply reply;
    if (!err) {
        ASI_DosFSpec2MacSFReply(0, 0, 0, 1, 1, path, &reply);
        if (!reply.good) err = bdNamErr;
    }
    if (err) {
        alertFileError(err, 2, 0, leaf);
        return 0;
    }
    return hostOpenFileReply(&reply);
}

int16_t hostOpenFileList(const char *list) {
    if (!list || !*list) return 0;
    int32_t pos = 0;
    char path[MAX_PATH];
    while (list[pos]) {
        if (!hostNextListPath(list, &pos, path, sizeof path)) return 0;
        if (!hostOpenPath(path)) return 0;
    }
    return 1;
}

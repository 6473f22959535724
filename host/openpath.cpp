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
    OSErr err = fileOpenFork(reply->fName, reply->vRefNum, &ref, 1);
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

int16_t hostOpenFileList(const char *list) {
    if (!list || !*list) return 0;
    int32_t pos = 0;
    char path[MAX_PATH];
    while (list[pos]) {
        if (!hostNextListPath(list, &pos, path, sizeof path)) return 0;
        // Paths of the hand-off come from outside the program: only an
        // existing local file is opened, never a network path.
        if (path[0] == '\\' && path[1] == '\\') return 0;
        DWORD attr = GetFileAttributesA(path);
        if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return 0;
        SFReply reply;
        ASI_DosFSpec2MacSFReply(0, 0, 0, 1, 1, path, &reply);
        if (!reply.good || !hostOpenFileReply(&reply)) return 0;
    }
    return 1;
}

// The query tool link. See clearaccess.h.
//
// Nothing from outside shapes the lines sent to the tool: the only text put
// into a command line is the full path of the result file, which this
// module names itself; a path holding a double quote or a control
// character is refused rather than sent.
#include "io/clearaccess.h"

#include <cstdio>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "io/textprefs.h"
#include "kit/dialog.h"
#include "shell/appstate.h"
#include "table/smdata.h"

namespace {

int32_t gNextNumber = 1;
ClearAccessOpenProc gOpen;
const int32_t kPathMax = 261, kDialogPath = 254, kErrorMax = 254;

void cToP(const char *c, Str255 p) { pstrCopyC(c ? c : "", p, 255); }

bool safeForCommandLine(const char *path) {
    for (const unsigned char *p = (const unsigned char *)path; *p; p++)
        if (*p == '"' || *p < 0x20) return false;
    return true;
}

void runQuery(const char *given) {
    char path[kPathMax + 1] = "";
    if (given) {
        if (std::strlen(given) > size_t(kPathMax)) return;
        std::strcpy(path, given);
    } else if (!hostClaFilePathDialog(path, kDialogPath)) {
        return;
    }
    path[kPathMax] = 0;
    FSSpec result;
    if (clearAccessMakeTempFile(&result)) return;
    hostClaClearLines();
    hostClaSet("displayQueryResults", "False");
    hostClaSet("ReturnColumnNames", "True");
    hostClaSend("Headers();");
    hostClaRunLines();
    if (!hostClaRunScript(path)) {
        char error[kErrorMax + 1] = "";
        hostClaGetErrorText(error, kErrorMax);
        error[kErrorMax] = 0;
        clearAccessAlert("ClearAccess reported the following error to QOB:", error);
        FSpDelete(&result);
        return;
    }
    char full[1024];
    if (ASI_FSSpecToPath(&result, full, sizeof full) != noErr || !safeForCommandLine(full)) {
        clearAccessAlert("Unable to open the ClearAccess temp file.", "");
        FSpDelete(&result);
        return;
    }
    char line[1100];
    std::snprintf(line, sizeof line, "SAVE SELECTION AS \"%s\" in format TAB;", full);
    hostClaSend(line);
    hostClaRunLines();
    clearAccessOpenResult(&result);
    FSpDelete(&result);
    hostClaClearLines();
}

}  // namespace

void clearAccessSetOpener(ClearAccessOpenProc open) { gOpen = open; }
void clearAccessResetCounter(void) { gNextNumber = 1; }

void clearAccessImport(int16_t command, const char *path) { clearAccessCommand(command, path); }

void clearAccessCommand(int16_t command, const char *path) {
    switch (command) {
        case claRunQuery: runQuery(path); break;
        case claOpenEditor:
            if (!hostClaEditDialog()) clearAccessAlert("Couldn't open ClearAccess Editor!", "");
            break;
        case claLaunchTool:
            if (!hostClaLaunch()) clearAccessAlert("Couldn't open ClearAccess!", "");
            break;
        default: break;
    }
}

OSErr clearAccessMakeTempFile(FSSpec *spec) {
    int16_t vRef = 0;
    int32_t dirID = 0;
    OSErr e = FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &vRef, &dirID);
    if (e) return e;
    for (int32_t tries = 0; tries < 10000; tries++) {
        char name[32];
        std::snprintf(name, sizeof name, "CLEAR%d.IMP", int(gNextNumber++));
        Str255 pname;
        cToP(name, pname);
        e = HCreate(vRef, dirID, pname, kitFourCC("MSWD"), kitFourCC("TEXT"));
        if (e == dupFNErr) continue;
        if (e) return e;
        return FSMakeFSSpec(vRef, dirID, pname, spec);
    }
    return dupFNErr;
}

void clearAccessOpenResult(const FSSpec *spec) {
    sbSetText(PSTR("Opening ClearAccess file"));
    FileSpecRec rec = {};
    rec.options = MEMNewClear(txtInfoSize, PSTR("textfileInfo"));
    if (!rec.options) return;
    uint8_t *info = static_cast<uint8_t *>(rec.options);
    info[0] = 1;  // one field delimiter, tab; blanks mode 0
    info[2] = '\t';
    info[6] = 1;  // one end of line, carriage return
    info[7] = '\r';
    int16_t wd = 0;
    if (OpenWD(spec->vRefNum, spec->parID, 0, &wd) == noErr && appFindTableByFile(wd, spec->name)) {
        MEMFree(&rec.options);
        return;
    }
    int16_t ref = 0;
    OSErr e = FSpOpenDF(spec, fsRdPerm, &ref);
    if (e) {
        alertFileError(e, 2, spec->vRefNum, spec->name);
        MEMFree(&rec.options);
        return;
    }
    if (!ref) {
        clearAccessAlert("Unable to open the ClearAccess temp file.", "");
        MEMFree(&rec.options);
        return;
    }
    rec.vRefNum = wd ? wd : spec->vRefNum;
    rec.dirID = wd ? 0 : spec->parID;
    pstrCopy(spec->name, rec.fileName);
    rec.kind = txtOptText | txtOptNames;
    if (gOpen) gOpen(&rec, ref, 1, nullptr);
    FSClose(ref);
    MEMFree(&rec.options);
    sbSetText(PSTR("ClearAccess file closed"));
}

void clearAccessAlert(const char *first, const char *second) {
    Str255 a, b;
    cToP(first, a);
    cToP(second, b);
    const unsigned char *texts[4] = {a, b, PSTR(""), PSTR("ClearAccess import aborted. Click on OK to proceed.")};
    Str255 shown[4];
    alertJoinTexts(texts, shown);
    ParamText(shown[0], shown[1], shown[2], shown[3]);
    alertShow(4, 12901, nullptr);
}

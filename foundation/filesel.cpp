// File selection and the file-dialog state.
#include "shell/services.h"
#include "foundation/filesel.h"

#include <cctype>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "io/services.h"
#include "kit/resource.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "table/smdfile.h"

// Picks the file for opening, importing or saving a table and keeps the state that other code
// reads and changes through small getters and setters. fileSelectOpen asks for a file only if the
// record has neither volume nor name, resetting gOption before the dialog; fileSelectSave uses
// gOption as it finds it after its dialogs. The fileOpt functions work through gEdited on a
// preferences record they do not own, and their setters have no effect while it is null.
static int32_t gOption;
static int16_t gOlderLayout;
static Str15 gMember;
static Boolean gTransport, gQuery;
static uint8_t *gEdited;
static int32_t gHook;

OSErr fileOpenFork(ConstStr255Param name, int16_t volume, int16_t *refOut, int16_t permission) {
    ParamBlockRec pb;
    std::memset(&pb, 0, sizeof pb);
    Str255 n;
    pstrCopy(name, n);
    pb.ioParam.ioNamePtr = n;
    pb.ioParam.ioVRefNum = volume;
    pb.ioParam.ioPermssn = (SignedByte)permission;
    OSErr e = PBOpen(&pb, 0);
    *refOut = e == noErr ? pb.ioParam.ioRefNum : (int16_t)0;
    return e;
}

// Moves the rectangle in the loaded resource itself, so a dialog made from it next appears there.
// rect is written only on success.
void filePlaceDialog(int16_t id, Rect *rect) {
    Handle h = GetResource(kitFourCC("DLOG"), id);
    if (!h || !*h || GetHandleSize(h) < 8) return;
    Rect r;
    std::memcpy(&r, *h, 8);
    hostCenterRect(0, &r.left, &r.top, &r.right, &r.bottom);
    std::memcpy(*h, &r, 8);
    *rect = r;
}

void fileSetControlValue(DialogPtr d, int16_t item, int16_t value) {
    int16_t t;
    Handle h;
    Rect r;
    GetDialogItem(d, item, &t, &h, &r);
    if ((t & ctrlItem) && h) SetControlValue((ControlHandle)h, value);
}

// ---- choosing a file to open or import ------------------------------------

static int16_t subKindOf(OSType type) {
    if (type == kitFourCC("VXKD") || type == kitFourCC("vXKD")) return 1;
    if (type == kitFourCC("TEXT")) return 2;
    if (type == kitFourCC("BDAT")) return 3;
    return 0;
}

// Builds the ten option bytes the record then points to: the length 8, the member name in capitals
// padded with blanks, and the low byte of gOption. The name abc becomes ABC and five blanks.
static Boolean transportOptions(FileSpecRec *rec) {
    uint8_t *o = (uint8_t *)MEMNewZeroAlert(10, PSTR("ZefXptSelect"));
    if (!o) return 0;
    o[0] = 8;
    for (int i = 0; i < 8; ++i) o[1 + i] = i < gMember[0] ? (uint8_t)std::toupper(gMember[1 + i]) : ' ';
    o[9] = (uint8_t)(gOption & 0xFF);
    rec->options = o;
    return 1;
}

static Boolean askOpen(FileSpecRec *rec) {
    SFReply reply;
    if (rec->kind == 1) {
        gOption = 0;
        palHideAll();
        int16_t got = hostGetOpenTableFile(&reply);
        palShowAll();
        if (!got || !reply.good) return 0;
        rec->subKind = subKindOf(reply.fType);
    } else {
        uint16_t mods = (uint16_t)appEventModifiers();
        if (!(mods & appOptionBit) && !gTransport) {
            if (mods & appShiftBit) return 0;
            gQuery = appEnvironment()->queryToolReady;
        }
        gOption = -1;
        ImportPref copy;
        Boolean text = !gTransport;
        if (text) {
            // The option functions edit this copy through gEdited while the dialog is up. It
            // replaces the preferences only after the user accepts, so Cancel changes nothing.
            copy = *txtImpGetPrefs();
            gEdited = (uint8_t *)&copy;
        }
        palHideAll();
        int16_t got = text ? hostGetImportTextFile(&reply) : hostGetTransportImportFile(&reply);
        palShowAll();
        // copy is a local, so the pointer to it must be cleared before the function returns.
        gEdited = nullptr;
        if (!got || !reply.good) return 0;
        if (text) txtImpSetPrefs(&copy);
        if (gQuery && reply.fType == kitFourCC("qery")) return 0;
        if (!text) {
            rec->kind = (uint16_t)(rec->kind + 0x10);
            if (!transportOptions(rec)) return 0;
        } else if (!txtImpFileInfoFromPrefs(rec)) {
            return 0;
        }
    }
    rec->vRefNum = reply.vRefNum;
    rec->dirID = 0;
    pstrCopy(reply.fName, rec->fileName);
    return 1;
}

// Returns 0 for no column names, no choice or no memory, and the caller then gives up the open. On
// success the block passes to the caller through columnsOut, the count first and then the column
// numbers: chosen values 2, 1, 4 mean two columns and take 12 bytes.
static Boolean chooseColumns(FileSpecRec *rec, int16_t ref, int32_t **columnsOut) {
    unsigned char *names = nullptr;
    int32_t width = 32;
    int32_t n = smdReadColumnNames(rec, ref, &names, &width);
    int16_t *chosen = nullptr;
    if (n > 0 && names) {
        DlgState st = {};
        Str255 title, prompt;
        GetIndString(title, 16684, 14);
        st.centerText = title;
        pstrCopy(PSTR("Columns of %0"), prompt);
        pstrReplaceParam(prompt, PSTR("%0"), rec->fileName);
        chosen = dlgChooseStrings(&st, names, n, width, prompt, nullptr, nullptr);
    }
    MEMFree(&names);
    if (!chosen) return 0;
    int32_t *block = (int32_t *)MEMNewZeroAlert((int32_t)((chosen[0] + 1) * sizeof(int32_t)), PSTR("tempColSubset"));
    if (block) {
        block[0] = chosen[0];
        for (int16_t i = 0; i < chosen[0]; ++i) block[1 + i] = chosen[1 + i];
    }
    MEMFree(&chosen);
    if (!block) return 0;
    if (columnsOut) *columnsOut = block;
    else MEMFree(&block);
    return 1;
}

// Returns the reference number of the open file, which the caller must close, or 0 if nothing was
// opened. It returns -1 when the chosen table is already open, with rec->table set, and -100 when
// wvImpOpen has taken the file in.
int16_t fileSelectOpen(FileSpecRec *rec, int32_t **columnsOut, Boolean transport) {
    gTransport = transport;
    Boolean fromDialog = 0;
    if (!rec->vRefNum && !rec->fileName[0]) {
        if (!askOpen(rec)) return 0;
        fromDialog = 1;
    }
    if (fromDialog) {
        if (SmdTable *t = appFindTableByFile(rec->vRefNum, rec->fileName)) {
            rec->table = t;
            return -1;
        }
    }
    if (rec->kind == 1 && rec->subKind != 1) {
        int16_t e = wvImpOpen(rec, rec->subKind != 3);
        if (e == 0) {
            rec->subKind = 3;
            return -100;
        }
        // Only -50 lets a file that is not of sub-kind 3 go on to be opened below; other errors
        // end here.
        if (e != -50 || rec->subKind == 3) return 0;
    }
    int16_t ref = 0;
    OSErr e = fileOpenFork(rec->fileName, rec->vRefNum, &ref, fsRdPerm);
    if (e != noErr) {
        alertFileError(e, 2, rec->vRefNum, rec->fileName);
        return 0;
    }
    // askOpen cleared gOption for a table, so a nonzero value was set since then and asks for a
    // column choice.
    if (rec->kind == 1 && gOption && fromDialog) {
        if (!chooseColumns(rec, ref, columnsOut)) {
            FSClose(ref);
            return 0;
        }
    }
    return ref;
}

// ---- choosing the file to save into ----------------------------------------

Boolean fileSelectSave(SmdTable *t) {
    // Loaded from the table before the dialog, so that fileSetSaveOption can change it and the
    // result is written back after the user accepts.
    gOlderLayout = smdGetSaveVersion(t) == 1;
    FileSpecRec *rec = smdGetFileSpec(t);
    SFReply reply;
    palHideAll();
    int16_t got = hostGetSaveTableFile(&reply, rec->fileName);
    palShowAll();
    if (!got || !reply.good) {
        // Without 0x80 a cancelled dialog ends the save; with it, the transport export dialog
        // comes next.
        if (!(gOption & 0x80)) return 0;
        palHideAll();
        got = hostGetTransportExportFile(&reply);
        palShowAll();
        if (!got || !reply.good) return 0;
    }
    smdSetSaveVersion(t, gOlderLayout ? 1 : appVersMinor(1));
    pstrCopy(reply.fName, rec->fileName);
    rec->vRefNum = reply.vRefNum;
    // With bit 0 set the record keeps its other kind bits; otherwise gOption replaces the whole
    // kind, as 0x22 from the text export options does.
    if (gOption & 0x0001) rec->kind = (uint16_t)(rec->kind | 0x0001);
    else rec->kind = (uint16_t)gOption;
    return 1;
}

// ---- the file-dialog state -------------------------------------------------

void fileSetSelectKind(int32_t value) { gOption = value; }
int32_t fileGetSelectKind(void) { return gOption; }
void fileSetSelectMode(int16_t on) {
    if (on) gOption |= 0x80;
    else gOption = 2 + 0x10;
}
void fileSetSaveOption(int16_t flag) { gOlderLayout = flag; }
int16_t fileGetSaveOption(void) { return gOlderLayout; }

void fileSetMemberName(const char *name) {
    size_t n = name ? std::strlen(name) : 0;
    if (n > 8) n = 8;
    gMember[0] = (unsigned char)n;
    if (n) std::memcpy(gMember + 1, name, n);
}

void fileSetSelectHook(int32_t value) { gHook = value; }
void fileOptSetEditedPrefs(uint8_t *prefs) { gEdited = prefs; }

// The record is held in the machine's byte order once loaded.
static uint16_t editedFlags(void) {
    uint16_t f = 0;
    if (gEdited) std::memcpy(&f, gEdited, 2);
    return f;
}
static void setEditedFlags(uint16_t f) {
    if (gEdited) std::memcpy(gEdited, &f, 2);
}

int16_t fileOptLabelMode(void) {
    uint16_t f = editedFlags();
    return (f & 0x20) ? 12 : (f & 0x40) ? 13 : 11;
}
Boolean fileOptIsLabelMode(int16_t mode) { return fileOptLabelMode() == mode; }

static uint16_t labelBit(int16_t mode) { return mode == 12 ? 0x20 : mode == 13 ? 0x40 : 0; }

void fileOptSetLabelMode(int16_t mode) {
    if (mode < 11 || mode > 13) return;
    int16_t cur = fileOptLabelMode();
    if (cur == mode) return;
    // Swaps only the label bits: going from mode 12 to 13 turns flags 0x24 into 0x44.
    setEditedFlags((uint16_t)((editedFlags() & ~labelBit(cur)) | labelBit(mode)));
}

// Covers bytes 3 to 7 of the record. Without a record, or with an index outside 0 to 4, it reads
// as 0 and the setter ignores the call.
int16_t fileOptGetByteA(int16_t i) { return gEdited && i >= 0 && i <= 4 ? gEdited[3 + i] : 0; }
void fileOptSetByteA(int16_t i, int16_t v) {
    if (gEdited && i >= 0 && i <= 4) gEdited[3 + i] = (uint8_t)v;
}
int16_t fileOptGetByteB(int16_t i) { return gEdited && i >= 0 && i <= 3 ? gEdited[9 + i] : 0; }
void fileOptSetByteB(int16_t i, int16_t v) {
    if (gEdited && i >= 0 && i <= 3) gEdited[9 + i] = (uint8_t)v;
}

// out needs nine bytes: a stored length above 8 is cut to 8 and a zero is added.
static void getName(int at, char *out) {
    out[0] = 0;
    if (!gEdited) return;
    int n = gEdited[at] > 8 ? 8 : gEdited[at];
    std::memcpy(out, gEdited + at + 1, (size_t)n);
    out[n] = 0;
}

// Bytes after a shorter new name keep their old content, so readers must go by the length byte.
static void setName(int at, const char *name) {
    if (!gEdited) return;
    size_t n = name ? std::strlen(name) : 0;
    if (n > 8) n = 8;
    gEdited[at] = (uint8_t)n;
    if (n) std::memcpy(gEdited + at + 1, name, n);
}

void fileOptGetNameA(char *out) { getName(16, out); }
void fileOptSetNameA(const char *name) { setName(16, name); }
void fileOptGetNameB(char *out) { getName(26, out); }
void fileOptSetNameB(const char *name) { setName(26, name); }
Boolean fileOptGetFlag(void) { return (editedFlags() & 0x4) != 0; }
void fileOptSetFlag(Boolean on) { setEditedFlags((uint16_t)(on ? editedFlags() | 0x4 : editedFlags() & ~0x4)); }

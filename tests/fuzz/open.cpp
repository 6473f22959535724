// Fuzz target: a file of arbitrary bytes opened as a user opens one (the
// native reader, and a file that is no native table imported as text or as
// transport), then every table it gave shown in a data table window and
// drawn, exported in each format, saved natively and opened again. A table
// that should not exist (a column whose type and cell width disagree, a
// row count past its storage) is caught by the checks here or by the
// sanitizers when a cell is drawn or written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "display/color.h"
#include "foundation/memblock.h"
#include "host/headless/headless.h"
#include "io/txtexport.h"
#include "io/xptexport.h"
#include "io/xptimport.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "kit/window.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdfile.h"
#include "table/svdview.h"

static FSSpec gIn, gOut;

static void answerModal(const char *kind) {
    if (std::strcmp(kind, "popup") == 0) return;
    TDAnswer(kind, 1);
}

static FSSpec tempFile(const std::string &dir, const char *leaf) {
    FSSpec spec;
    std::string path = dir + "/qob-fuzz-open-" + std::to_string((long)getpid()) + leaf;
    OSErr e = ASI_PathToFSSpec(path.c_str(), &spec);
    if (e == fnfErr) e = FSpCreate(&spec, kitFourCC("VXK "), kitFourCC("VXKD"), 0);
    if (e) __builtin_trap();
    return spec;
}

static void fuzzStart(void) {
    MEMInit();
    TDInstall();
    TDSetShowAlerts(false);
    InitResources();
    FSSpec spec;
    int16_t res = -1;
    if (ASI_PathToFSSpec(QOB_RSR_PATH, &spec) != noErr || (res = FSpOpenResFile(&spec, fsRdPerm)) < 0) __builtin_trap();
    const char *tmp = getenv("TMPDIR");
    std::string dir = tmp && tmp[0] == '/' ? tmp : "/tmp";
    headlessSetIniPath((dir + "/qob-fuzz-open-" + std::to_string((long)getpid()) + ".ini").c_str());
    headlessIniWrite("Preferences", "PrefDir", dir.c_str());
    prefLoadTextStyles();
    UseResFile(res);
    clrInitPalette();
    if (!winRegisterClasses()) __builtin_trap();
    UseResFile(res);
    if (!svdModuleInit()) __builtin_trap();
    xptSetShowProc(xptShowMember);  // as the program does: members in windows
    gIn = tempFile(dir, ".in");
    gOut = tempFile(dir, ".out");
}

// Every column is one the table can hold: its cells as wide as its type
// stores them, and as many as the rows.
static void checkTable(SmdTable *t) {
    if (t->rowCount < 0 || t->rowCount > t->rowCapacity || t->colCount < 0 || t->colCount > t->colCapacity)
        __builtin_trap();
    for (int32_t i = 0; i < t->colCount; i++) {
        SmdVar *v = t->vars[i];
        int32_t w = v->cellWidth;
        bool ok;
        if (v->sourceKind == 3)
            ok = w == 1 && (v->dataType == smdNumeric || v->dataType == smdInteger || v->dataType == smdCharacter);
        else if (v->dataType == smdNumeric) ok = w == 8;
        else if (v->dataType == smdInteger) ok = w == 1 || w == 2 || w == 4;
        else if (v->dataType == smdRowState) ok = w == 2;
        else if (v->dataType == smdCharacter) ok = w >= 1 && w <= 256;
        else ok = false;
        if (!ok) __builtin_trap();
        if (t->rowCapacity > 0 && (!v->data || GetHandleSize(v->data) < (int64_t)t->rowCapacity * w)) __builtin_trap();
    }
}

// The table in a window, drawn whole.
static void drawTable(SmdTable *t) {
    if (svdShowTable(t) != 1) return;
    WinObject *o = appWindowList();
    if (!o || !o->window) return;
    SetPort(o->window);
    InvalRect(&o->window->portRect);
    winUpdate(o->window, o);
}

static int16_t openOut(void) {
    int16_t ref = 0;
    if (FSpOpenDF(&gOut, fsRdWrPerm, &ref) || SetEOF(ref, 0)) __builtin_trap();
    return ref;
}

static void exportTable(SmdTable *t) {
    for (uint16_t kind : {(uint16_t)0x20, (uint16_t)0x40, (uint16_t)0x4000}) {
        int16_t ref = openOut();
        txtExpWriteTable(t, smdGetNameC(t), kind, ref);
        FSClose(ref);
    }
    int16_t ref = openOut();
    xptExport(t, smdGetNameC(t), ref);
    FSClose(ref);
    // What opened saves, unless the layout cannot hold it (said so), and
    // what was saved opens again.
    SmdMemFile f;
    SmdIo io;
    smdMemFileInit(&f, nullptr, 0, &io);
    if (smdataSaveIo(t, &io) == 0) {
        FileSpecRec rec = {};
        rec.kind = 1;
        SmdTable *back = smdataOpenIo(&rec, &io, nullptr, nullptr);
        if (!back) __builtin_trap();
        checkTable(back);
        if (smdGetColCount(back) != smdGetColCount(t) || smdGetRowCount(back) != smdGetRowCount(t)) __builtin_trap();
        smdDispose(back);
    }
    smdMemFileFree(&f);
}

static void closeWindows(void) {
    while (WinObject *o = appWindowList()) {
        if (o->cls->winCloseProc(o, winCloseDiscard) <= 0 && appWindowList() == o) winDispose(o);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        fuzzStart();
        started = true;
    }
    if (size > (1u << 16)) return 0;
    int16_t ref = 0;
    if (FSpOpenDF(&gIn, fsRdWrPerm, &ref)) __builtin_trap();
    int32_t n = (int32_t)size;
    if (SetEOF(ref, 0) || (n && FSWrite(ref, &n, data)) || SetFPos(ref, fsFromStart, 0)) __builtin_trap();
    TDReset();
    TDSetModalHook(answerModal);
    FileSpecRec rec = {};
    rec.kind = 1;
    rec.vRefNum = gIn.vRefNum;
    rec.dirID = gIn.parID;
    memcpy(rec.fileName, gIn.name, (size_t)gIn.name[0] + 1);
    // A file that starts as transport files do is opened as one (a user
    // picks those by their extension), every member.
    XptSelect sel = {};
    sel.flags = 1;
    if (size >= 13 && memcmp(data, "HEADER RECORD", 13) == 0) {
        rec.kind = 1 | smdFlagTransport;
        rec.options = &sel;
    }
    int32_t pos = 0;
    SmdTable *t = smdOpenFile(&rec, ref, nullptr, &pos);
    FSClose(ref);
    // The tables it gave: the one returned, and those the transport import
    // opened itself.
    for (SmdTable *x = appNextTable(nullptr); x; x = appNextTable(x)) {
        checkTable(x);
        drawTable(x);
        exportTable(x);
    }
    if (t && !appIsOpenTable(t)) __builtin_trap();
    closeWindows();
    appDisposeTableList();
    return 0;
}

// Fuzz target: clipboard text pasted into a data table window through the
// spreadsheet's Paste and Paste-append, with the region, the names line and
// the source steered by the first bytes: the text straight from the
// clipboard, or a private scrap of copied cells gone stale because another
// program put the text there after the export. Every modal is answered
// (OK first, Cancel when a dialog keeps asking), nothing is drawn; every
// cell is read back and the paste undone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "display/color.h"
#include "foundation/memblock.h"
#include "host/headless/headless.h"
#include "kit/resource.h"
#include "kit/scrap.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"
#include "table/svdview.h"

static int32_t gAnswers;

static void answerModal(const char *kind) {
    if (std::strcmp(kind, "popup") == 0) return;
    TDAnswer(kind, ++gAnswers > 40 ? 2 : 1);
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
    std::string ini = dir + "/qob-fuzz-paste-" + std::to_string((long)getpid()) + ".ini";
    headlessSetIniPath(ini.c_str());
    headlessIniWrite("Preferences", "PrefDir", dir.c_str());
    prefLoadTextStyles();
    UseResFile(res);
    clrInitPalette();
    if (!winRegisterClasses()) __builtin_trap();
    UseResFile(res);
    if (!svdModuleInit()) __builtin_trap();
    TDSetModalHook(answerModal);
}

// Numeric, character, 1-byte integer, coded and row-state columns.
static SmdTable *newTable(void) {
    SmdTable *t = smdNew(0, 4);
    if (!t) __builtin_trap();
    smdSetName(t, PSTR("fuzz"));
    smdAddVar(t, smdVarNew(t, PSTR("n"), 8, smdNumeric, 0, 0), -1);
    smdAddVar(t, smdVarNew(t, PSTR("s"), 9, smdCharacter, 2, 0), -1);
    smdAddVar(t, smdVarNew(t, PSTR("i"), 0, -1, 2, 0), -1);
    smdAddVar(t, smdVarNew(t, PSTR("k"), 8, smdNumeric, 2, 0), -1);
    SmdVar *rs = smdVarNew(t, PSTR("r"), 0, smdRowState, 3, 0);
    smdAddVar(t, rs, -1);
    smdVarSetRole(t, rs, smdRoleRowState);
    smdAppendRows(t, 4);
    for (int32_t r = 0; r < 4; ++r) {
        double x = r * 1.5, k = r % 2;
        smdVarSetValue(t, smdGetVar(t, 0), r, &x);
        smdVarSetCellFromText(t, smdGetVar(t, 1), r & 1 ? PSTR("odd") : PSTR("even"), r);
        double i = r * 10;
        smdVarSetValue(t, smdGetVar(t, 2), r, &i);
        smdVarSetValue(t, smdGetVar(t, 3), r, &k);
    }
    smdVarChangeStorage(t, smdGetVar(t, 3), 1);
    smdSetModified(t, 0);
    return t;
}

static void putText(const uint8_t *data, size_t size) {
    ZeroScrap();
    PutScrap((int32_t)size, kitFourCC("TEXT"), data);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        fuzzStart();
        started = true;
    }
    if (size < 3 || size > (1u << 12)) return 0;  // a wide text: thousands of new columns
    uint8_t how = data[0], cols = data[1], rows = data[2];
    data += 3;
    size -= 3;
    TDReset();
    TDSetModalHook(answerModal);
    gAnswers = 0;
    svdFreeScrap();
    SmdTable *t = newTable();
    if (svdShowTable(t) != 1) __builtin_trap();
    WinObject *o = appWindowList();
    SvdView *v = svdViewOf(o);
    if (!v) __builtin_trap();
    // Marked columns and selected rows: a bit each; none of either means
    // all of them (Paste) or the end of the table (Paste-append).
    svdClearColumnMarks(v, 0);
    for (int32_t c = 0; c <= v->lastShown && c < 5; ++c)
        if (cols & (1u << c)) svdToggleColumnMark(v, c);
    svdCountMarkedColumns(v);
    for (int32_t r = 0; r < 4; ++r)
        if (rows & (1u << r)) rowStateSetOne(t, r, rsSelected);
    if (how & 1) {  // a private scrap, exported, then replaced by the text
        svdRegionEdit(o, v, 4);
        svdatEditExport();
    }
    putText(data, size);
    EventRecord e = {};
    e.what = mouseDown;
    e.modifiers = (how & 2) ? optionKey : 0;  // the text's first line names the columns
    EventRecord *saved = appCurrentEvent();
    appSetEventRecord(&e);
    svdRegionEdit(o, v, (how & 4) ? 7 : 6);
    appSetEventRecord(saved);
    uint8_t buf[256];
    for (int32_t c = 0; c < smdGetColCount(t); c++)
        for (int32_t r = 0; r < smdGetRowCount(t); r++) smdVarValue(t, smdGetVar(t, c), r, buf);
    if (how & 8) svdEditMenu(o, 1);
    smdSetModified(t, 0);
    if (o->cls->winCloseProc(o, winCloseDiscard) <= 0 && appWindowList() == o) winDispose(o);
    return 0;
}

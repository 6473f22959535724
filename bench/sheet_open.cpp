// A table of 1,000,000 rows x 20 numeric columns in the spreadsheet window:
// the time from the open command to the first drawn grid, and a page-down
// redraw, each beside a plain read of the same file in the same run.
// Run from the folder that holds QOB.RSR (build/release/bin).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/color.h"
#include "foundation/filesel.h"
#include "foundation/memblock.h"
#include "host/headless/headless.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdfile.h"
#include "table/svdview.h"

#include "bench/stdio_io.h"


int main(int argc, char **argv) {
    TDInstall();
    MEMInit();
    InitResources();
    int16_t res = OpenResFile(PSTR("QOB.RSR"));
    if (res < 0) {
        fprintf(stderr, "QOB.RSR not found: run from the folder that holds it\n");
        return 1;
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp ? tmp : "/tmp");
    std::string path = argc > 1 ? argv[1] : dir + "/bench_sheet_open.QOB";
    headlessSetIniPath((dir + "/bench_sheet_open.INI").c_str());
    headlessIniWrite("Preferences", "PrefDir", dir.c_str());
    prefLoadTextStyles();
    UseResFile(res);
    clrInitPalette();
    if (!winRegisterClasses() || (UseResFile(res), !svdModuleInit())) return 1;

    const int32_t rows = 1000000, cols = 20;
    SmdTable *t = smdNew(cols, rows);
    for (int32_t c = 0; c < cols; c++) {
        SmdVar *v = smdVarNew(t, nullptr, 8, smdNumeric, 0, 0);
        if (!v) return 1;
        t->vars[t->colCount++] = v;
        double *d = (double *)*v->data;
        for (int32_t r = 0; r < rows; r++) d[r] = r * 0.25 + c;
    }
    t->rowCount = rows;
    FILE *f = fopen(path.c_str(), "w+b");
    if (!f) return 1;
    SmdIo fio = benchFileIo(f);
    if (smdataSaveIo(t, &fio) != 0) return 1;
    fclose(f);
    smdDispose(t);

    const int runs = 5;
    std::vector<double> plain, open, page;
    for (int run = 0; run < runs; ++run) {
        double t0 = benchNow();
        f = fopen(path.c_str(), "rb");
        std::vector<char> buf(1 << 20);
        size_t total = 0, n;
        while (f && (n = fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
        if (f) fclose(f);
        plain.push_back(benchNow() - t0);

        FSSpec spec;
        if (ASI_PathToFSSpec(path.c_str(), &spec) != noErr) return 1;
        int16_t wd = 0;
        OpenWD(spec.vRefNum, spec.parID, 0, &wd);
        FileSpecRec rec = {};
        rec.kind = 1;
        rec.vRefNum = wd;
        std::memcpy(rec.fileName, spec.name, size_t(spec.name[0]) + 1);
        t0 = benchNow();
        int32_t *list = nullptr;
        int16_t ref = fileSelectOpen(&rec, &list, 0);
        SmdTable *back = ref > 0 ? svdOpenDocument(&rec, ref, 1, list) : nullptr;
        if (ref > 0) FSClose(ref);
        MEMFree(&list);
        WinObject *o = appWindowList();
        if (!back || !o) return 1;
        winUpdateNow(o->window);
        open.push_back(benchNow() - t0);

        SvdView *v = svdViewOf(o);
        t0 = benchNow();
        svdScrollKey(o, v, 0, 12);
        winUpdateNow(o->window);
        page.push_back(benchNow() - t0);
        if (v->firstRow <= 0) return 1;
        o->cls->winCloseProc(o, winCloseDiscard);
        if (appWindowList() == o) winDispose(o);
        if (run == 0) printf("file: %.0f MB, %d rows x %d columns\n", total / 1e6, rows, cols);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double p = median(plain), o = median(open), g = median(page);
    printf("plain read of the file:        %8.1f ms\n", p * 1e3);
    printf("open to the first drawn grid:  %8.1f ms  (%.2fx the plain read; goal under 1000 ms)\n", o * 1e3, o / p);
    printf("page-down redraw:              %8.2f ms  (goal under 20 ms)\n", g * 1e3);
    remove(path.c_str());
    return 0;
}

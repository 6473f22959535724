// Writes and reads a native table file of 1,000,000 rows x 20 numeric
// columns, through memory and through a file on disk, and compares the
// rates with copying the same bytes in memory; then sets and gets
// 10,000,000 cells through smdVarSetValue / smdVarDValue.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/memblock.h"
#include "table/smdcell.h"
#include "table/smdfile.h"

#include "bench/stdio_io.h"


// Ratios to both copies: a read fills memory never touched, which the
// first copy does not pay for and the second does.
static double copySeconds, freshCopySeconds;
static void report(const char *what, double seconds, double bytes) {
    printf("%-28s %8.3f s %9.1f MB/s  %6.2fx memory copy  %5.2fx fresh copy\n", what, seconds, bytes / seconds / 1e6,
           seconds / copySeconds, seconds / freshCopySeconds);
}

int main(int argc, char **argv) {
    MEMInit();
    const int32_t rows = 1000000, cols = 20;
    SmdTable *t = smdNew(cols, rows);
    for (int32_t c = 0; c < cols; c++) {
        SmdVar *v = smdVarNew(t, nullptr, 8, smdNumeric, 0, 0);
        if (!v) return 1;
        t->vars[t->colCount++] = v;
        double *d = (double *)*v->data;
        for (int32_t r = 0; r < rows; r++) d[r] = r * 0.5 + c;
    }
    t->rowCount = rows;
    double bytes = (double)rows * cols * 8;

    // Baseline: copying the cells once in memory.
    std::vector<char> dst((size_t)bytes);
    double t0 = benchNow();
    for (int32_t c = 0; c < cols; c++) memcpy(dst.data() + (size_t)c * rows * 8, *t->vars[c]->data, (size_t)rows * 8);
    double copy = copySeconds = benchNow() - t0;
    printf("memory copy of %.0f MB: %.3f s, %.1f MB/s\n", bytes / 1e6, copy, bytes / copy / 1e6);
    // Reading must also bring fresh memory in, which on some machines costs
    // more than the copy itself: the same copy into memory never touched.
    t0 = benchNow();
    char *fresh = (char *)malloc((size_t)bytes);
    for (int32_t c = 0; fresh && c < cols; c++)
        memcpy(fresh + (size_t)c * rows * 8, *t->vars[c]->data, (size_t)rows * 8);
    double freshCopy = freshCopySeconds = benchNow() - t0;
    free(fresh);
    printf("copy into fresh memory: %.3f s, %.1f MB/s (ratios below are to the first copy; %.2fx of it)\n", freshCopy,
           bytes / freshCopy / 1e6, freshCopy / copy);

    SmdMemFile mf;
    SmdIo io;
    smdMemFileInit(&mf, nullptr, 0, &io);
    t0 = benchNow();
    if (smdataSaveIo(t, &io) != 0) return 1;
    report("write to memory", benchNow() - t0, bytes);
    FileSpecRec rec = {};
    rec.kind = 1;
    io.setPos(io.ctx, 0);
    t0 = benchNow();
    SmdTable *back = smdataOpenIo(&rec, &io, nullptr, nullptr);
    report("read from memory", benchNow() - t0, bytes);
    if (!back || back->rowCount != rows) return 1;
    smdDispose(back);
    smdMemFileFree(&mf);

    const char *path = argc > 1 ? argv[1] : "bench_table_io.QOB";
    FILE *f = fopen(path, "w+b");
    if (f) {
        SmdIo fio = benchFileIo(f);
        t0 = benchNow();
        int32_t ok = smdataSaveIo(t, &fio);
        fflush(f);
        report("write to file", benchNow() - t0, bytes);
        fseek(f, 0, SEEK_SET);
        t0 = benchNow();
        back = ok == 0 ? smdataOpenIo(&rec, &fio, nullptr, nullptr) : nullptr;
        report("read from file", benchNow() - t0, bytes);
        smdDispose(back);
        fclose(f);
        remove(path);
    }

    // Cells one at a time.
    const int32_t cells = 10000000;
    SmdVar *v = t->vars[0];
    t0 = benchNow();
    for (int32_t i = 0; i < cells; i++) {
        double x = i;
        smdVarSetValue(t, v, i % rows, &x);
    }
    double set = benchNow() - t0;
    double sum = 0;
    t0 = benchNow();
    for (int32_t i = 0; i < cells; i++) {
        double x;
        smdVarDValue(t, v, i % rows, &x);
        sum += x;
    }
    double get = benchNow() - t0;
    printf("smdVarSetValue: %.2f ns a cell\nsmdVarDValue:   %.2f ns a cell (sum %.0f)\n", set / cells * 1e9,
           get / cells * 1e9, sum);
    smdDispose(t);
    return 0;
}

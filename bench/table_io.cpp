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

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A stdio file as the table's byte stream.
static OSErr fRead(void *c, int32_t *n, void *b) {
    size_t got = fread(b, 1, (size_t)*n, (FILE *)c);
    OSErr e = (int32_t)got < *n ? eofErr : noErr;
    *n = (int32_t)got;
    return e;
}
static OSErr fWrite(void *c, int32_t *n, const void *b) {
    return fwrite(b, 1, (size_t)*n, (FILE *)c) == (size_t)*n ? noErr : dskFulErr;
}
static OSErr fSetPos(void *c, int32_t p) { return fseek((FILE *)c, p, SEEK_SET) ? posErr : noErr; }
static OSErr fGetPos(void *c, int32_t *p) {
    *p = (int32_t)ftell((FILE *)c);
    return noErr;
}
static OSErr fGetEof(void *c, int32_t *e) {
    long at = ftell((FILE *)c);
    fseek((FILE *)c, 0, SEEK_END);
    *e = (int32_t)ftell((FILE *)c);
    fseek((FILE *)c, at, SEEK_SET);
    return noErr;
}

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
    double t0 = now();
    for (int32_t c = 0; c < cols; c++) memcpy(dst.data() + (size_t)c * rows * 8, *t->vars[c]->data, (size_t)rows * 8);
    double copy = copySeconds = now() - t0;
    printf("memory copy of %.0f MB: %.3f s, %.1f MB/s\n", bytes / 1e6, copy, bytes / copy / 1e6);
    // Reading must also bring fresh memory in, which on some machines costs
    // more than the copy itself: the same copy into memory never touched.
    t0 = now();
    char *fresh = (char *)malloc((size_t)bytes);
    for (int32_t c = 0; fresh && c < cols; c++)
        memcpy(fresh + (size_t)c * rows * 8, *t->vars[c]->data, (size_t)rows * 8);
    double freshCopy = freshCopySeconds = now() - t0;
    free(fresh);
    printf("copy into fresh memory: %.3f s, %.1f MB/s (ratios below are to the first copy; %.2fx of it)\n", freshCopy,
           bytes / freshCopy / 1e6, freshCopy / copy);

    SmdMemFile mf;
    SmdIo io;
    smdMemFileInit(&mf, nullptr, 0, &io);
    t0 = now();
    if (smdataSaveIo(t, &io) != 0) return 1;
    report("write to memory", now() - t0, bytes);
    FileSpecRec rec = {};
    rec.kind = 1;
    io.setPos(io.ctx, 0);
    t0 = now();
    SmdTable *back = smdataOpenIo(&rec, &io, nullptr, nullptr);
    report("read from memory", now() - t0, bytes);
    if (!back || back->rowCount != rows) return 1;
    smdDispose(back);
    smdMemFileFree(&mf);

    const char *path = argc > 1 ? argv[1] : "bench_table_io.QOB";
    FILE *f = fopen(path, "w+b");
    if (f) {
        SmdIo fio = {f, fRead, fWrite, fSetPos, fGetPos, fGetEof, false};
        t0 = now();
        int32_t ok = smdataSaveIo(t, &fio);
        fflush(f);
        report("write to file", now() - t0, bytes);
        fseek(f, 0, SEEK_SET);
        t0 = now();
        back = ok == 0 ? smdataOpenIo(&rec, &fio, nullptr, nullptr) : nullptr;
        report("read from file", now() - t0, bytes);
        smdDispose(back);
        fclose(f);
        remove(path);
    }

    // Cells one at a time.
    const int32_t cells = 10000000;
    SmdVar *v = t->vars[0];
    t0 = now();
    for (int32_t i = 0; i < cells; i++) {
        double x = i;
        smdVarSetValue(t, v, i % rows, &x);
    }
    double set = now() - t0;
    double sum = 0;
    t0 = now();
    for (int32_t i = 0; i < cells; i++) {
        double x;
        smdVarDValue(t, v, i % rows, &x);
        sum += x;
    }
    double get = now() - t0;
    printf("smdVarSetValue: %.2f ns a cell\nsmdVarDValue:   %.2f ns a cell (sum %.0f)\n", set / cells * 1e9,
           get / cells * 1e9, sum);
    smdDispose(t);
    return 0;
}

// Delimited text import: a 100 MB numeric tab-delimited file read into a
// table, beside the plain read calls and the foundation's text reader
// alone on the same file in the same run (goal: within 2x of the reader).
// When Rscript with data.table is on the machine, fread on one thread is
// timed too, cold and warm (rbench.h), its processor time as ours (goal:
// the import faster than warm fread).
//
//   bench_text_import [megabytes]   (default 100; the file goes into /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "foundation/memblock.h"
#include "foundation/textreader.h"
#include "io/services.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "table/smdcell.h"

static const int32_t kBufferSize = 6144;  // the importer's own
static const int kCols = 10;

// Times are the thread's own processor time (user and system): on a shared
// machine the wall clock also counts the time other programs held the core.
static double cpuNow() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}
static double seconds(double t0) { return cpuNow() - t0; }

// Rows of integers and decimals, a heading line of names first.
static bool makeFile(const char *path, int64_t bytes, int64_t *rows) {
    FILE *f = fopen(path, "wb");
    if (!f) return false;
    for (int c = 0; c < kCols; ++c) fprintf(f, "%sc%d", c ? "\t" : "", c);
    fputc('\n', f);
    uint32_t x = 12345;
    int64_t written = 0;
    *rows = 0;
    std::string line;
    while (written < bytes) {
        line.clear();
        char cell[64];
        for (int c = 0; c < kCols; ++c) {
            x = x * 1103515245u + 12345u;
            uint32_t v = (x >> 8) % 1000000;
            if (c % 2) snprintf(cell, sizeof cell, "%u.%03u", v / 1000, v % 1000);
            else snprintf(cell, sizeof cell, "%u", v);
            if (c) line += '\t';
            line += cell;
        }
        line += '\n';
        fwrite(line.data(), 1, line.size(), f);
        written += (int64_t)line.size();
        ++*rows;
    }
    return fclose(f) == 0;
}

static double plainRead(const char *path) {
    std::vector<char> buf(kBufferSize);
    int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    double t0 = cpuNow();
    ssize_t n;
    uint64_t sum = 0;
    while ((n = read(fd, buf.data(), buf.size())) > 0) sum += (unsigned char)buf[(size_t)n - 1];
    double t = seconds(t0);
    close(fd);
    if (sum == 1) printf(" ");
    return t;
}

static const unsigned char kOptions[12] = {1, 0, '\t', 0, 0, 0, 2, '\r', '\n'};

static bool openFile(const char *path, FileSpecRec *rec, int16_t *ref) {
    FSSpec spec;
    if (ASI_PathToFSSpec(path, &spec) != noErr || FSpOpenDF(&spec, fsRdPerm, ref) != noErr) return false;
    memset(rec, 0, sizeof *rec);
    memcpy(rec->fileName, spec.name, (size_t)spec.name[0] + 1);
    return true;
}

static double readerRun(const char *path, int64_t *fields) {
    FileSpecRec rec;
    int16_t ref;
    if (!openFile(path, &rec, &ref)) return -1;
    std::vector<unsigned char> buf(kBufferSize), field(272);
    TextReader r;
    memset(&r, 0, sizeof r);
    r.refNum = ref;
    r.options = kOptions;
    r.buffer = buf.data();
    r.bufferSize = kBufferSize;
    r.field = field.data();
    r.fieldMax = 40;
    *fields = 0;
    double t0 = cpuNow();
    while (!(r.atEof && r.bytesLeft == 0)) {
        if (txtReadField(&r, 0) != 1) break;
        ++*fields;
    }
    double t = seconds(t0);
    FSClose(ref);
    return t;
}

static double importRun(const char *path, int64_t *rows, double *check) {
    FileSpecRec rec;
    int16_t ref;
    if (!openFile(path, &rec, &ref)) return -1;
    unsigned char info[12];
    memcpy(info, kOptions, 12);
    rec.options = info;
    rec.kind = 0x22;
    double t0 = cpuNow();
    SmdTable *t = txtImpReadFile(&rec, ref, nullptr, nullptr);
    double s = seconds(t0);
    FSClose(ref);
    if (!t) return -1;
    *rows = smdGetRowCount(t);
    smdVarValue(t, smdGetVar(t, 1), 0, check);
    smdDispose(t);
    return s;
}

// The table's columns as fresh memory written once, as the importer sizes
// them (a little over the rows the file holds): on a machine whose first
// touch of a page is dear, most of the import's time past the reader.
static double freshColumns(int64_t rows) {
    int64_t n = rows + rows / 16 + 1;
    double t0 = cpuNow();
    Handle h[kCols];
    for (int c = 0; c < kCols; ++c) {
        h[c] = NewHandle((Size)(n * 8));
        if (!h[c]) return -1;
        smdFillMissing(*h[c], (int32_t)n, smdNumeric, 8);
    }
    double t = seconds(t0);
    for (int c = 0; c < kCols; ++c) DisposeHandle(h[c]);
    return t;
}

// fread on one thread, when R and data.table are there (its processor
// time, as ours): the second run (warm), the first in *cold; -1 otherwise.
static double freadRun(const char *path, double *cold) {
    char cmd[512];
    snprintf(cmd, sizeof cmd,
             "%s -e 'suppressMessages(library(data.table)); setDTthreads(1); "
             "f <- function() { s <- system.time(fread(\"%s\")); s[[1]] + s[[2]] }; cat(f(), f())' 2>/dev/null",
             benchRscript().c_str(), path);
    FILE *p = popen(cmd, "r");
    if (!p) return -1;
    double t = -1;
    if (fscanf(p, "%lf %lf", cold, &t) != 2) t = -1;
    pclose(p);
    return t;
}

int main(int argc, char **argv) {
    int64_t mb = argc > 1 ? atoll(argv[1]) : 100;
    if (mb < 1) mb = 1;
    MEMInit();
    TDInstall();
    std::string rsr = std::string(argv[0]);
    rsr = rsr.substr(0, rsr.find_last_of('/') + 1) + "QOB.RSR";
    FSSpec spec;
    if (ASI_PathToFSSpec(rsr.c_str(), &spec) == noErr) FSpOpenResFile(&spec, fsRdPerm);
    char path[256];
    snprintf(path, sizeof path, "/tmp/qob-bench-import-%d.txt", (int)getpid());
    int64_t rows = 0;
    if (!makeFile(path, mb << 20, &rows)) {
        fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    plainRead(path);  // warm the page cache
    double best = 1e9, bestPlain = 1e9, bestReader = 1e9, bestFresh = 1e9, check = 0;
    int64_t fields = 0, got = 0;
    for (int i = 0; i < 5; ++i) {
        double p = plainRead(path), r = readerRun(path, &fields), t = importRun(path, &got, &check);
        if (p < 0 || r < 0 || t < 0) {
            fprintf(stderr, "cannot read %s\n", path);
            unlink(path);
            return 1;
        }
        double m = freshColumns(rows);
        bestFresh = m >= 0 && m < bestFresh ? m : bestFresh;
        bestPlain = p < bestPlain ? p : bestPlain;
        bestReader = r < bestReader ? r : bestReader;
        best = t < best ? t : best;
    }
    double freadCold = 0, fread = freadRun(path, &freadCold);
    double mib = (double)(mb << 20) / (1 << 20);
    unlink(path);
    printf("file            %.1f MiB, %lld rows of %d numbers\n", mib, (long long)rows, kCols);
    printf("read calls      %8.1f MiB/s  (%.3f s)\n", mib / bestPlain, bestPlain);
    printf("text reader     %8.1f MiB/s  (%.3f s, %lld fields)\n", mib / bestReader, bestReader, (long long)fields);
    printf("text import     %8.1f MiB/s  (%.3f s, %lld rows)\n", mib / best, best, (long long)got);
    printf("ratio           %.2f x text reader (goal: within 2x), %.2f x plain read\n", best / bestReader,
           best / bestPlain);
    printf("fresh columns   %.3f s to write once; the import less that: %.2f x text reader\n", bestFresh,
           (best - bestFresh) / bestReader);
    if (fread > 0)
        printf("fread, 1 thread %8.1f MiB/s  (%.3f s warm, %.3f s cold; import %.2f x warm, goal: under 1)\n",
               mib / fread, fread, freadCold, best / fread);
    else printf("fread           not timed (Rscript with data.table not found)\n");
    if (got != rows) {
        fprintf(stderr, "wrong count: %lld rows imported of %lld\n", (long long)got, (long long)rows);
        return 1;
    }
    return 0;
}

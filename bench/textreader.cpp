// Text reader throughput: every field of a 100 MB comma-delimited file,
// against plain read calls of the same file with the same buffer size.
//
//   bench_textreader [megabytes]   (default 100; the file goes into /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/textreader.h"
#include "kit/file.h"

// Writes a temporary file with a known number of rows, then five times reads it with plain read
// calls and field by field with txtReadField, keeping the best time of each. Both ways of reading
// use this buffer size, so the ratio shows what splitting into fields adds. The field and line
// counts of the last pass are checked against the rows written, and a mismatch makes the program
// exit with 1.
static const int32_t kBufferSize = 65536;

// Times are the thread's own processor time (user and system): on a shared
// machine the wall clock also counts the time other programs held the core.
static double cpuNow() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + ts.tv_nsec * 1e-9;
}
static double seconds(double t0) { return cpuNow() - t0; }

// Rows of ten columns: integers, decimals, a quoted name, a date.
static bool makeFile(const char *path, int64_t bytes, int64_t *rows) {
    FILE *f = fopen(path, "wb");
    if (!f) return false;
    std::string line;
    uint32_t x = 12345;
    int64_t written = 0;
    *rows = 0;
    // The row that reaches the size is still written whole, so the file can run over by part of a
    // row.
    while (written < bytes) {
        line.clear();
        char cell[64];
        for (int c = 0; c < 10; ++c) {
            x = x * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short cycles, so the lowest 8 are
            // dropped. For the first cell x becomes 3554416254, the shift gives 13884438 and v is
            // 84438.
            uint32_t v = (x >> 8) % 100000;
            // Each kind comes twice in a row of ten. For v = 12345 they are 12345, 123.45, "name
            // 381", 10/26/1945 and -345.5e6.
            switch (c % 5) {
                case 0: snprintf(cell, sizeof cell, "%u", v); break;
                case 1: snprintf(cell, sizeof cell, "%u.%02u", v / 100, v % 100); break;
                case 2: snprintf(cell, sizeof cell, "\"name %u\"", v % 997); break;
                case 3: snprintf(cell, sizeof cell, "%u/%u/19%02u", 1 + v % 12, 1 + v % 28, v % 100); break;
                default: snprintf(cell, sizeof cell, "-%u.5e%u", v % 1000, v % 9); break;
            }
            if (c) line += ',';
            line += cell;
        }
        line += "\r\n";
        fwrite(line.data(), 1, line.size(), f);
        written += (int64_t)line.size();
        ++*rows;
    }
    // fclose writes out what is still buffered, so a full disk may show up only here.
    return fclose(f) == 0;
}

static double plainRead(const char *path, int64_t *total) {
    std::vector<char> buf(kBufferSize);
    int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    double t0 = cpuNow();
    ssize_t n;
    *total = 0;
    uint64_t sum = 0;  // touch the bytes the way a scan would at least once
    while ((n = read(fd, buf.data(), buf.size())) > 0) {
        *total += n;
        sum += (unsigned char)buf[(size_t)n - 1];
    }
    double t = seconds(t0);
    close(fd);
    // Makes the result depend on sum, so the compiler cannot drop the loads that produced it.
    if (sum == 1) printf(" ");
    return t;
}

static double readerRun(const char *path, int64_t *fields, int64_t *lines) {
    FSSpec spec;
    int16_t ref;
    if (ASI_PathToFSSpec(path, &spec) != noErr || FSpOpenDF(&spec, fsRdPerm, &ref) != noErr) return -1;
    // The comma, '\r' and '\n' are the bytes makeFile puts between fields and after rows, so the
    // two must change together.
    static const unsigned char options[12] = {1, 0, ',', 0, 0, 0, 2, '\r', '\n'};
    std::vector<unsigned char> buf(kBufferSize), field(256);
    TextReader r;
    memset(&r, 0, sizeof r);
    r.refNum = ref;
    r.options = options;
    r.buffer = buf.data();
    r.bufferSize = kBufferSize;
    r.field = field.data();
    r.fieldMax = 255;
    *fields = *lines = 0;
    double t0 = cpuNow();
    // Reaching the end of the file is not enough to stop, as bytes already in the buffer may still
    // hold fields.
    while (!(r.atEof && r.bytesLeft == 0)) {
        // A result other than 1 ends the run without an error of its own; it is left to the count
        // check in main to notice missing fields.
        if (txtReadField(&r, 1) != 1) break;
        ++*fields;
        *lines += r.lineEnded;
    }
    double t = seconds(t0);
    FSClose(ref);
    return t;
}

int main(int argc, char **argv) {
    int64_t mb = argc > 1 ? atoll(argv[1]) : 100;
    if (mb < 1) mb = 1;
    char path[256];
    snprintf(path, sizeof path, "/tmp/qob-bench-textreader-%d.txt", (int)getpid());
    int64_t rows = 0;
    if (!makeFile(path, mb << 20, &rows)) {
        fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    int64_t total = 0, fields = 0, lines = 0;
    plainRead(path, &total);  // warm the page cache
    // Start values above any real time, so the first pass replaces them. The minimum is kept
    // because other activity on the machine can only add time.
    double best = 1e9, bestPlain = 1e9;
    for (int i = 0; i < 5; ++i) {
        double p = plainRead(path, &total), t = readerRun(path, &fields, &lines);
        if (p < 0 || t < 0) {
            fprintf(stderr, "cannot read %s\n", path);
            unlink(path);
            return 1;
        }
        bestPlain = p < bestPlain ? p : bestPlain;
        best = t < best ? t : best;
    }
    unlink(path);
    // Taken from the bytes read and not from mb, because the file is slightly larger than asked
    // for.
    double mib = (double)total / (1 << 20);
    printf("file            %.1f MiB, %lld rows\n", mib, (long long)rows);
    printf("read calls      %8.1f MiB/s  (%.3f s)\n", mib / bestPlain, bestPlain);
    printf("text reader     %8.1f MiB/s  (%.3f s, %lld fields, %lld lines)\n", mib / best, best, (long long)fields,
           (long long)lines);
    printf("ratio           %.2f x plain read (goal: within 3x)\n", best / bestPlain);
    if (fields != rows * 10 || lines != rows) {
        fprintf(stderr, "wrong count: %lld fields, %lld lines for %lld rows\n", (long long)fields, (long long)lines,
                (long long)rows);
        return 1;
    }
    return 0;
}

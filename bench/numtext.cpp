// Number text to double: numParseText on a spread of plain number fields,
// beside std::from_chars on the same fields and the split that finds them;
// then a 100 MB comma-delimited numeric file split by the text reader and
// every field converted, beside R's data.table::fread on one thread when
// Rscript with data.table is on the machine.
//
//   bench_numtext [megabytes]   (default 100; the file goes into /tmp)
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/rbench.h"
#include "foundation/numtext.h"
#include "foundation/textreader.h"
#include "kit/file.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Integers, money-like decimals, small signed decimals, exponent forms and
// full 17-digit doubles, as exported data holds them.
static void appendField(std::string &s, uint32_t *x, int kind) {
    char cell[40];
    *x = *x * 1103515245u + 12345u;
    uint32_t v = (*x >> 4) % 10000000;
    switch (kind % 6) {
        case 0: snprintf(cell, sizeof cell, "%u", v % 100000); break;
        case 1: snprintf(cell, sizeof cell, "%u.%02u", v / 100, v % 100); break;
        case 2: snprintf(cell, sizeof cell, "-0.%06u", v % 1000000); break;
        case 3: snprintf(cell, sizeof cell, "%u.%ue%d", v % 10, v % 1000, (int)(v % 21) - 10); break;
        case 4: snprintf(cell, sizeof cell, "%.17g", (double)v / 7.0); break;
        default: snprintf(cell, sizeof cell, "%u.%03u", v % 1000, v % 1000); break;
    }
    s += cell;
}

// kind < 0: every kind in turn.
static void perField(int reps, int kind, const char *what) {
    std::string text;
    uint32_t x = 99;
    const int n = 1000000;
    for (int i = 0; i < n; ++i) {
        appendField(text, &x, kind < 0 ? i : kind);
        text += ',';
    }
    const unsigned char *base = (const unsigned char *)text.data();
    std::vector<int32_t> start(n + 1);
    double split = 1e9, fc = 1e9, ours = 1e9, sum = 0;
    for (int r = 0; r < reps; ++r) {
        double t0 = now();
        int k = 0;
        start[0] = 0;
        for (size_t i = 0; i < text.size(); ++i)
            if (base[i] == ',') start[++k] = (int32_t)i + 1;
        double t1 = now();
        for (int i = 0; i < n; ++i) {
            double v = 0;
            std::from_chars((const char *)base + start[i], (const char *)base + start[i + 1] - 1, v);
            sum += v;
        }
        double t2 = now();
        for (int i = 0; i < n; ++i) {
            double v;
            numParseText(base + start[i], start[i + 1] - 1 - start[i], &v);
            sum += v;
        }
        double t3 = now();
        split = std::min(split, t1 - t0);
        fc = std::min(fc, t2 - t1);
        ours = std::min(ours, t3 - t2);
    }
    printf("%-18s split %5.1f ns   from_chars %5.1f ns   numParseText %5.1f ns a field (%.2f x from_chars)%s\n", what,
           split / n * 1e9, fc / n * 1e9, ours / n * 1e9, ours / fc, sum == 0.5 ? " " : "");
}

static bool makeFile(const char *path, int64_t bytes, int64_t *rows) {
    FILE *f = fopen(path, "wb");
    if (!f) return false;
    std::string line;
    uint32_t x = 12345;
    int64_t written = 0;
    *rows = 0;
    fputs("a,b,c,d,e,f,g,h,i,j\n", f);
    while (written < bytes) {
        line.clear();
        for (int c = 0; c < 10; ++c) {
            if (c) line += ',';
            appendField(line, &x, c);
        }
        line += '\n';
        fwrite(line.data(), 1, line.size(), f);
        written += (int64_t)line.size();
        ++*rows;
    }
    return fclose(f) == 0;
}

// Every field of every line, converted; the header line is split too.
static double splitAndConvert(const char *path, int64_t *fields, double *sum) {
    FSSpec spec;
    int16_t ref;
    if (ASI_PathToFSSpec(path, &spec) != noErr || FSpOpenDF(&spec, fsRdPerm, &ref) != noErr) return -1;
    static const unsigned char options[12] = {1, 0, ',', 0, 0, 0, 1, '\n'};
    std::vector<unsigned char> buf(65536), field(256);
    TextReader r;
    memset(&r, 0, sizeof r);
    r.refNum = ref;
    r.options = options;
    r.buffer = buf.data();
    r.bufferSize = (int32_t)buf.size();
    r.field = field.data();
    r.fieldMax = 255;
    *fields = 0;
    double t0 = now(), s = 0;
    while (!(r.atEof && r.bytesLeft == 0)) {
        if (txtReadField(&r, 1) != 1) break;
        double v;
        if (numParseText(r.field, r.fieldLength, &v) > 0) s += v;
        ++*fields;
    }
    double t = now() - t0;
    FSClose(ref);
    *sum = s;
    return t;
}

// fread's own time on one thread, warm (the best of the two runs after
// the first), the first run's in *cold; negative when R or data.table is
// not there.
static double freadSeconds(const char *path, double *cold) {
    if (system("Rscript -e 'suppressMessages(library(data.table))' >/dev/null 2>&1") != 0) return -1;
    std::string run = "system.time(fread(\"" + std::string(path) + "\", showProgress = FALSE))[[3]]";
    std::string cmd = benchRscript() + " -e 'suppressMessages(library(data.table)); setDTthreads(1); a <- " + run +
                      "; b <- Inf; for (i in 1:2) b <- min(b, " + run + "); cat(a, b)' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double t = -1;
    if (fscanf(p, "%lf %lf", cold, &t) != 2) t = -1;
    pclose(p);
    return t;
}

int main(int argc, char **argv) {
    static const char *kinds[] = {"integers",       "two decimals",     "small negatives",
                                  "exponent forms", "17-digit doubles", "three decimals"};
    for (int k = 0; k < 6; ++k) perField(5, k, kinds[k]);
    perField(5, -1, "all kinds mixed");
    printf("(goal: 15 ns a field on plain numbers)\n");
    int64_t mb = argc > 1 ? atoll(argv[1]) : 100;
    if (mb < 1) mb = 1;
    char path[256];
    snprintf(path, sizeof path, "/tmp/qob-bench-numtext-%d.csv", (int)getpid());
    int64_t rows = 0;
    if (!makeFile(path, mb << 20, &rows)) {
        fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    double best = 1e9, sum = 0;
    int64_t fields = 0;
    for (int i = 0; i < 3; ++i) {
        double t = splitAndConvert(path, &fields, &sum);
        if (t < 0) {
            fprintf(stderr, "cannot read %s\n", path);
            unlink(path);
            return 1;
        }
        best = t < best ? t : best;
    }
    printf("%lld MB file, %lld rows: split and converted in %.3f s (%.1f ns a field)\n", (long long)mb, (long long)rows,
           best, best / (double)fields * 1e9);
    double frCold = 0, fr = freadSeconds(path, &frCold);
    if (fr > 0)
        printf("data.table::fread, one thread: %.3f s warm (%.3f s cold; ratio to warm %.2f)\n", fr, frCold, best / fr);
    unlink(path);
    return fields == (rows + 1) * 10 ? 0 : 1;
}

// R's side of a benchmark. Rscript runs with glibc's heap kept (no mmap,
// no trim), and each timed R call goes through qobTime(expr), which runs
// it twice on the same data: cold, when R's heap is fresh and the first
// touch of a new page can cost as much as the work itself on this kind of
// machine (our memory layer asks for huge pages for its large blocks), and
// warm, with the pages of the first call kept. Both are printed; goals are
// read against the warm figure.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// A file in the temporary folder named for this process, so that runs side
// by side (another worktree's, say) never share one.
inline std::string benchTempPath(const std::string &leaf) {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/qob-" + std::to_string((long)getpid()) + "-" + leaf;
}

inline bool benchHaveR() { return std::system("Rscript --version > /dev/null 2>&1") == 0; }

// The command that starts Rscript with its heap kept.
inline std::string benchRscript() { return "MALLOC_MMAP_MAX_=0 MALLOC_TRIM_THRESHOLD_=1099511627776 Rscript"; }

// R code defining qobTime(expr): c(cold, warm) elapsed seconds. The cold
// run's assignments go into a frame of their own, which is dropped, so the
// warm run (after system.time's collection) reuses its memory rather than
// growing the heap beside it; the warm run's assignments stay in the
// caller's frame. No quotes, so it can go inside a shell's single-quoted
// -e argument.
inline const char *benchRTimer() {
    return "qobTime <- function(e) { e <- substitute(e); f <- parent.frame(); "
           "c(system.time(eval(e, new.env(parent = f)))[[3]], system.time(eval(e, f))[[3]]) }\n";
}

// "  <label>  cold  x s, warm  y s" aligned with the benches' columns.
inline void benchPrintR(const char *label, double cold, double warm) {
    std::printf("  %-37s %8.3f s warm (%.3f s cold)\n", label, warm, cold);
}

// Writes the script (after the timer's definition) to a temporary file,
// runs it, and reads the first `count` numbers it prints into out; true
// when all were read. The script and its output are removed either way.
inline bool benchRunScript(const std::string &script, const char *leaf, int count, double *out) {
    std::string base = benchTempPath(leaf), file = base + ".R", res = base + ".out";
    FILE *f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    std::fputs(benchRTimer(), f);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    std::string cmd = benchRscript() + " --vanilla '" + file + "' > '" + res + "' 2>/dev/null";
    bool ok = std::system(cmd.c_str()) == 0;
    FILE *g = ok ? std::fopen(res.c_str(), "r") : nullptr;
    for (int i = 0; g && ok && i < count; i++) ok = std::fscanf(g, "%lf", &out[i]) == 1;
    if (g) std::fclose(g);
    std::remove(file.c_str());
    std::remove(res.c_str());
    return ok && g;
}

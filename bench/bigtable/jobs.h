// The jobs of the large-table benchmark, the same code in both builds: the
// headless bench (bench/bigtable.cpp) and the Windows program's own
// (host/tests/program/bigbench_test.cpp) each run them on a table of
// 1,000,000 rows (x1..x4 continuous, g5 of 5 levels, g1000 of 1,000) and
// print one line a job, so that the two tables of figures compare line by
// line. Each job goes through the entry a menu command or a launch
// dialog's OK reaches, and is timed until every window has drawn and the
// program rests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BigBenchHost {
    // Whatever the build still has to show (Windows' own pending paints):
    // true while some is left.
    bool (*pending)(void);
    // Arms the answer "Go Ahead" for the next alert (as the user clicks it).
    void (*goAhead)(void);
    // A folder for the files the bench writes, ending in its separator.
    std::string folder;
    int32_t rows = 1000000;
    int rounds = 5;
    // Jobs whose titles hold one of these comma-separated texts only
    // (empty: all); the table is always opened.
    std::string only;
};

struct BigBenchResult {
    std::string job;
    std::vector<double> seconds;
};

std::vector<BigBenchResult> bigBenchRun(const BigBenchHost &host);
// One line a job: median, range and the rounds.
void bigBenchPrint(const std::vector<BigBenchResult> &results, const char *build);

// The large-table jobs (bench/bigtable/jobs.h) in the headless build: the
// whole program started as it starts, then each job on a table of
// 1,000,000 rows through the entry its menu command or dialog reaches,
// timed to rest. The Windows program runs the same code
// (host/tests/program/bigbench_test.cpp); the two tables compare line by
// line. Arguments: [job text [rows [rounds]]].
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bigtable/jobs.h"
#include "host/headless/headless.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/appmain.h"
#include "shell/prefs.h"
#include "display/color.h"

int main(int argc, char **argv) {
    BigBenchHost host;
    host.goAhead = [] { TDAnswerText("alert", "Go Ahead"); };
    if (argc > 1) host.only = argv[1];
    if (argc > 2) host.rows = std::atoi(argv[2]);
    if (argc > 3) host.rounds = std::atoi(argv[3]);
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp ? tmp : "/tmp") + "/qob-bigbench";
    (void)!std::system(("mkdir -p '" + dir + "'").c_str());
    host.folder = dir + "/";
    TDInstall();
    headlessSetIniPath((dir + "/QOB.INI").c_str());
    headlessIniWrite("Preferences", "PrefDir", dir.c_str());
    InitResources();
    if (!appStartUp()) {
        std::printf("the program did not start\n");
        return 1;
    }
    clrInitPalette();
    bigBenchPrint(bigBenchRun(host), "headless");
    return 0;
}

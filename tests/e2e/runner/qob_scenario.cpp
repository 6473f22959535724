// qob-scenario SCRIPT: starts the whole program headless, as it starts, and
// carries out the script one line at a time through the headless driver's
// event and menu paths.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/runner/runner.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qob-scenario SCRIPT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "qob-scenario: cannot read %s\n", argv[1]);
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    scenarioStart(argv[1]);
    for (size_t i = 0; i < lines.size(); ++i) scenarioLine(lines[i], (int)i + 1);
    scenarioFinish((int)lines.size());
    return 0;
}

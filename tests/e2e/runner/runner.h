// The scenario runner's lines, apart from its main so that a test program
// can run lines of its own (tests/e2e/runner/tests). The lines are
// described in tests/e2e/README.md. A line that cannot be carried out
// stops the process with "SCRIPT:LINE: message" on stderr and exit code 1.
#pragma once
#include <string>

// Installs the headless driver, gives the program a temporary INI file and
// preferences folder and starts it. script names the script in messages
// and is the folder files read are named from.
void scenarioStart(const std::string &script);
// Carries out one line of the script (a comment or blank line does nothing).
void scenarioLine(const std::string &text, int lineNumber);
// Stops the run unless every answer was used; removes the temporary folder.
void scenarioFinish(int lastLine);
// Stops the run with the message, as a refused line does.
[[noreturn]] void scenarioFail(const std::string &message);

// The window-procedure tests' record of the calls the host makes, and the
// answers their doubles give.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::string> &hostTestCalls(bool recording);
void hostTestRecord(const char *text);
// The object kind the shell's double reports for every window.
extern int16_t hostTestWindowKind;

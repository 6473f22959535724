// Shared fixture of the tests that drive the program's windows on the
// headless kit (the spreadsheet, its column commands, the calculator): the
// session's start and end, a folder for the files a test writes, small
// tables, modal dialogs answered by steps, and Pascal strings.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "kit/dialog.h"
#include "table/smdata.h"

// A folder of the test's own under the temporary folder, made when missing.
std::string wtTempDir(const char *name);

// The allocator, the program's resource file, preferences kept in dir (its
// QOB.INI started afresh), the text styles, the palette and the window
// classes; a fatal failure when one of them is missing.
void wtStartSession(const std::string &dir);
// Closes every window (discarding changes), frees the palette and closes
// the preferences file.
void wtEndSession(void);

struct WtColumn {
    const char *name;
    int32_t cellWidth;
    int32_t type;
    int32_t model = 0;
    int32_t format = 0;
};
// A table of that name with the columns in order and rows rows (missing
// values and empty texts).
SmdTable *wtTable(const char *name, int32_t rows, std::initializer_list<WtColumn> columns);

// What a test does while a modal dialog waits: each step runs once, in
// order, with the dialog in front; a pop-up menu takes the answer its step
// queued.
extern std::vector<std::function<void(DialogPtr)>> gSteps;
extern size_t gStep;
// Clears the steps and installs the hook that runs them.
void wtStepsBegin(void);
// Clicks a dialog item at its middle.
void clickItem(DialogPtr d, int16_t item, uint16_t mods = 0);

inline std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

struct P {
    Str255 s;
    explicit P(const std::string &t) {
        s[0] = uint8_t(t.size());
        std::memcpy(s + 1, t.data(), t.size());
    }
    operator const unsigned char *() const { return s; }
};

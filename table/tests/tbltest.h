// Shared fixture of the data table tests: the allocator started once, small
// table builders and a listener that records what it hears.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "table/rowstate.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "kit/testdriver.h"

inline std::string pstr(const unsigned char *s) { return std::string((const char *)s + 1, s[0]); }

struct PStr {
    Str255 s;
    explicit PStr(const std::string &t) {
        s[0] = (unsigned char)(t.size() > 255 ? 255 : t.size());
        memcpy(s + 1, t.data(), s[0]);
    }
    operator const unsigned char *() const { return s; }
};

inline double miss() { return smdMissingDouble(); }

// A table with a numeric column "x" holding values, rows = values.size().
SmdTable *tblNumeric(const std::vector<double> &values);
SmdVar *tblAddColumn(SmdTable *t, const char *name, int32_t type, int32_t width = 0, int32_t format = 0);
double tblGet(SmdTable *t, SmdVar *v, int32_t row);
std::string tblText(SmdTable *t, SmdVar *v, int32_t row);
void tblSetText(SmdTable *t, SmdVar *v, int32_t row, const char *text);

// Records (code, list) of every message a table's lists and owners hear.
struct Heard {
    std::vector<int32_t> codes;
    int32_t refuse = -1;  // a code to refuse
};
SmdListenerBundle *tblListen(SmdTable *t, Heard *h, int32_t ownerPriority = 1);
// True when every kept count equals the rows with its bit.
bool tblCountsExact(SmdTable *t);
// The bytes of the table saved to memory, at the version it is set to save.
std::vector<uint8_t> tblSaved(SmdTable *t);

// Runs f with `item` queued as the answer of the alert it may show: true
// when an alert was shown, with its name and text ("alert 4003 \"...\"")
// in *name. An answer left over is dropped.
bool tblAnswerAlert(int16_t item, const std::function<void()> &f, std::string *name = nullptr);

// Shared fixture of the import and export tests: files in a temporary
// folder opened through the kit, tables read back as text, alerts answered.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/services.h"
#include "kit/testdriver.h"
#include "table/smdcell.h"

typedef std::vector<uint8_t> Bytes;

inline std::string pstr(const unsigned char *s) { return s ? std::string((const char *)s + 1, s[0]) : std::string(); }
inline Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

struct PStr {
    Str255 s;
    explicit PStr(const std::string &t) {
        s[0] = (unsigned char)(t.size() > 255 ? 255 : t.size());
        memcpy(s + 1, t.data(), s[0]);
    }
    operator const unsigned char *() const { return s; }
};

// A file in the temporary folder holding the bytes, open for reading and
// writing; rec names it.
struct TempFile {
    std::string path;
    FileSpecRec rec = {};
    int16_t ref = 0;
    explicit TempFile(const std::string &leaf, const Bytes &bytes = Bytes());
    ~TempFile();
    Bytes contents();
};

Bytes fixture(const char *name);
// The table's cells as text: numbers with %.17g ("NA" for missing).
std::string cellText(SmdTable *t, int32_t col, int32_t row);
double cellNumber(SmdTable *t, int32_t col, int32_t row);
std::string colName(SmdTable *t, int32_t col);
// Imports the bytes with the delimiter record made from the import record.
SmdTable *importText(const Bytes &bytes, const ImportPref &prefs);
ImportPref defaultPrefs();
// Runs f answering alerts with item; the texts of the alerts shown.
std::vector<std::string> withAlerts(int16_t item, const std::function<void()> &f, int32_t answers = 4);
bool contains(const std::string &s, const char *part);

// The Distribution tests' fixture: a table of one column made from R's
// data files, the report run on it, and R's references (refs.txt, dens.txt).
#pragma once
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include "analyses/univariate/dist.h"
#include "analyses/univariate/services.h"
#include "display/tests/dspfixture.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

namespace disttest {
using namespace dsptest;

// Supplies the Distribution tests with a table, a report and R's expected numbers to hold the
// report against. A test fills the table through the fixture, starts the analysis with run() and
// compares what the report's columns hold with the references. The references sit in this map
// under the first word of their line, are read on the first lookup and are then shared by the
// tests of the process. The table must exist before the analysis starts, and the report is closed
// before the table is let go.
inline std::map<std::string, std::vector<std::string>> gRefs;

inline const std::vector<std::string> &ref(const std::string &key) {
    // Both files go into one map, so a key that occurs twice gathers the values of both lines. A
    // line "k 1 2" gives k the words 1 and 2; a key with no values after it is never entered and
    // fails the lookup below.
    if (gRefs.empty())
        for (const char *file : {"refs.txt", "dens.txt"}) {
            std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
            std::string line;
            while (std::getline(f, line)) {
                std::istringstream s(line);
                std::string k, w;
                s >> k;
                while (s >> w) gRefs[k].push_back(w);
            }
        }
    auto it = gRefs.find(key);
    EXPECT_NE(it, gRefs.end()) << key;
    // Static, because the function returns a reference and an unknown key must still give a list
    // that outlives the call.
    static const std::vector<std::string> none;
    return it == gRefs.end() ? none : it->second;
}
inline std::vector<double> refNum(const std::string &key) {
    std::vector<double> v;
    // NA becomes NAN, which expectClose() takes as a demand for a missing value.
    for (const std::string &w : ref(key)) v.push_back(w == "NA" ? NAN : std::stod(w));
    return v;
}

// The values of a one-column data file as R wrote it (an empty cell is missing).
inline std::vector<std::string> column(const std::string &file) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
    std::vector<std::string> v;
    std::string line;
    // The first line is the column's heading and is dropped.
    std::getline(f, line);
    while (std::getline(f, line)) v.push_back(line);
    return v;
}

inline int32_t keepProc(intptr_t, intptr_t, int32_t, void *) { return 1; }

struct Dist : DspTest {
    SmdTable *t = nullptr;
    SmdListenerBundle *own = nullptr;  // the test's hold on the table, as its window's would be
    SmdVar *y = nullptr;
    DistDoc *doc = nullptr;
    void SetUp() override {
        DspTest::SetUp();
        // The window class outlasts a single test, so it is registered only when no earlier test
        // has done so.
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        // Each test starts from the default preferences, whatever the one before left in the
        // working copy.
        std::memcpy(distPrefsWorking, distPrefsDefault, distPrefsSize);
    }
    void TearDown() override {
        // The report and table go while the base fixture is still set up.
        drop();
        DspTest::TearDown();
    }
    void hold() {
        SmdListenerSpec spec = {};
        spec.entry[0] = {0, 0, keepProc, 10};
        own = smdAddListeners(t, &spec, 1);
    }
    // Closes the report and lets the table go.
    void drop() {
        // The report goes first, since it was made from the table that the next line releases.
        if (doc) docClose(&doc->doc.window->header, 0), doc = nullptr;
        if (t) smdRemoveListeners(t, own);
        // Cleared pointers make a second call harmless: a test may call drop() itself and
        // TearDown() calls it again.
        t = nullptr, own = nullptr;
    }
    void numbers(const std::vector<double> &x) {
        t = smdNew(0, int32_t(x.size()));
        y = smdVarNew(t, PSTR("x"), 8, smdNumeric, 0, 0);
        smdAddVar(t, y, -1);
        smdSetRowCount(t, int32_t(x.size()));
        for (size_t i = 0; i < x.size(); i++) smdVarSetValue(t, y, int32_t(i), &x[i]);
        hold();
    }
    void numbersFrom(const std::string &file) {
        std::vector<double> x;
        // An empty cell is stored as the program's own missing value, not as NAN.
        for (const std::string &s : column(file)) x.push_back(s.empty() ? numMissingValue() : std::stod(s));
        numbers(x);
    }
    void levelsFrom(const std::string &file) {
        std::vector<std::string> v = column(file);
        t = smdNew(0, int32_t(v.size()));
        y = smdVarNew(t, PSTR("feed"), 16, smdCharacter, 2, 0);
        smdAddVar(t, y, -1);
        smdSetRowCount(t, int32_t(v.size()));
        for (size_t i = 0; i < v.size(); i++) {
            Str255 s;
            // The cell text is a Pascal string, the length in byte 0 and the characters after it:
            // "soy" becomes 3, s, o, y.
            s[0] = uint8_t(v[i].size());
            std::memcpy(s + 1, v[i].data(), v[i].size());
            smdVarSetCellFromText(t, y, s, int32_t(i));
        }
        hold();
    }
    SmdVar *addColumn(const char *name, const std::vector<double> &x) {
        Str255 s;
        s[0] = uint8_t(std::strlen(name));
        std::memcpy(s + 1, name, s[0]);
        SmdVar *v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (size_t i = 0; i < x.size(); i++) smdVarSetValue(t, v, int32_t(i), &x[i]);
        return v;
    }
    int32_t run() {
        SmdRoles roles{};
        roles.yCount = 1;
        roles.yList = &y;
        int32_t before = docCount(), out = 0;
        int32_t rc = distStart(t, &roles, &out);
        // docLast() is this run's report only if the count rose; otherwise it would be an older
        // document or none.
        if (docCount() > before) doc = reinterpret_cast<DistDoc *>(docLast());
        EXPECT_EQ(out != 0, doc != nullptr);
        return rc;
    }
    DistColumn *col() { return doc ? &doc->columns[0] : nullptr; }
};

// Runs f with every alert it raises answered by its first button; the
// number of alerts shown.
inline int32_t answeringAlerts(const std::function<void()> &f) {
    int32_t before = alertLast()->count;
    // Up to four alerts find an answer waiting; TDReset() below drops those not used, so they
    // cannot answer an alert of a later step.
    for (int i = 0; i < 4; i++) TDAnswer("alert", 1);
    f();
    TDReset();
    return alertLast()->count - before;
}

inline void expectClose(const double *got, const std::vector<double> &want, double tol, const char *what) {
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(testing::Message() << what << " entry " << i);
        // The allowance is absolute near zero and relative for large values: with tol 1e-6, a
        // wanted 0 allows 1e-6 and a wanted 99 allows 1e-4.
        if (std::isnan(want[i])) EXPECT_TRUE(numIsMissing(got[i])) << got[i];
        else EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i])));
    }
}

}  // namespace disttest

// The Multivariate tests' fixture: tables made from the tab-delimited data
// files R wrote, the report run on chosen columns, and R's references
// (data/refs.txt, written by data/refs.R).
#pragma once
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/univariate/multivariate/multivar.h"
#include "display/tests/dspfixture.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

namespace mvtest {
using namespace dsptest;

// Shared by the whole test program and filled by the first rref call; later calls only look up.
inline std::map<std::string, std::vector<double>> gRefs;

// Each line of the file is a key followed by its numbers, with NA read as NaN, the form
// expectClose takes for a missing value. An unknown key fails the test but does not stop it: the
// empty vector returned then trips the assertion in expectClose.
inline std::vector<double> rref(const std::string &key) {
    if (gRefs.empty()) {
        std::ifstream f(std::string(QOB_TEST_DATA) + "/refs.txt");
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream s(line);
            std::string k, w;
            s >> k;
            while (s >> w) gRefs[k].push_back(w == "NA" ? NAN : std::stod(w));
        }
    }
    auto it = gRefs.find(key);
    EXPECT_NE(it, gRefs.end()) << key;
    return it == gRefs.end() ? std::vector<double>() : it->second;
}

struct TabData {
    std::vector<std::string> names;
    std::vector<std::vector<double>> cols;
};

inline TabData readTab(const std::string &file) {
    TabData d;
    std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
    std::string line, cell;
    std::getline(f, line);
    std::istringstream h(line);
    while (std::getline(h, cell, '\t')) d.names.push_back(cell);
    d.cols.resize(d.names.size());
    while (std::getline(f, line)) {
        std::istringstream s(line);
        for (size_t j = 0; j < d.names.size(); j++) {
            // At the end of a short line getline leaves the previous cell in place. With three
            // names and the line "1, tab, 2", the third column would get 2 again instead of a
            // missing value.
            if (!std::getline(s, cell, '\t')) cell.clear();
            d.cols[j].push_back(cell.empty() ? numMissingValue() : std::stod(cell));
        }
    }
    return d;
}

inline int32_t keepProc(intptr_t, intptr_t, int32_t, void *) { return 1; }

// Writes a Pascal string: the length in byte 0, the text after it and no terminator, so "abc"
// becomes 3, a, b, c. The name must fit the 255 characters that one length byte can count.
inline void pname(const std::string &s, Str255 out) {
    out[0] = uint8_t(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

struct Mv : DspTest {
    SmdTable *t = nullptr;
    SmdListenerBundle *own = nullptr;
    std::vector<SmdVar *> vars;
    CorrDoc *doc = nullptr;
    void SetUp() override {
        DspTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        // Tests write into the working preferences, so each one starts again from the defaults.
        std::memcpy(corrPrefsWorking, corrPrefsDefault, corrPrefsSize);
    }
    void TearDown() override {
        drop();
        DspTest::TearDown();
    }
    // Tests also call this midway, before building another table. The pointers are cleared so that
    // the second call from TearDown finds nothing left to close.
    void drop() {
        if (doc) docClose(&doc->doc.window->header, 0), doc = nullptr;
        if (t) smdRemoveListeners(t, own);
        t = nullptr, own = nullptr;
        vars.clear();
    }
    SmdVar *addColumn(const std::string &name, const std::vector<double> &x) {
        Str255 s;
        pname(name, s);
        SmdVar *v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (size_t i = 0; i < x.size(); i++) smdVarSetValue(t, v, int32_t(i), &x[i]);
        vars.push_back(v);
        return v;
    }
    // The first column sets the row count, so the others should be as long. New columns are
    // appended to vars: a test that builds a second table without drop must clear vars itself, or
    // run would pass columns of the old table.
    void table(const TabData &d) {
        size_t n = d.cols.empty() ? 0 : d.cols[0].size();
        t = smdNew(0, int32_t(n));
        smdSetRowCount(t, int32_t(n));
        for (size_t j = 0; j < d.names.size(); j++) addColumn(d.names[j], d.cols[j]);
        SmdListenerSpec spec = {};
        spec.entry[0] = {0, 0, keepProc, 10};
        own = smdAddListeners(t, &spec, 1);
    }
    void tableFrom(const std::string &file) { table(readTab(file)); }
    // Runs the report on the given columns (all when empty).
    int32_t run(std::vector<SmdVar *> ys = {}, SmdVar *weight = nullptr, SmdVar *freq = nullptr) {
        if (ys.empty()) ys = vars;
        SmdRoles roles{};
        roles.yCount = int32_t(ys.size());
        roles.yList = ys.data();
        roles.weight = weight, roles.freq = freq;
        int32_t before = docCount(), out = 0;
        int32_t rc = corrStart(t, &roles, &out);
        // A report counts as opened only if the number of documents grew; otherwise docLast could
        // be an older one. The check below expects doc to be null before a run that opens nothing.
        if (docCount() > before) doc = reinterpret_cast<CorrDoc *>(docLast());
        EXPECT_EQ(out != 0, doc != nullptr);
        return rc;
    }
    std::vector<double> column(SmdVar *v) {
        std::vector<double> x;
        for (int32_t r = 0; r < smdGetRowCount(t); r++) {
            double d;
            smdVarValue(t, v, r, &d);
            x.push_back(d);
        }
        return x;
    }
};

// Runs f with every alert it raises answered by its first button; the
// number of alerts shown.
inline int32_t answeringAlerts(const std::function<void()> &f) {
    int32_t before = alertLast()->count;
    // Enough answers for four alerts in f.
    for (int i = 0; i < 4; i++) TDAnswer("alert", 1);
    f();
    TDReset();
    return alertLast()->count - before;
}

// The tolerance is absolute near 0 and relative for large values: with tol 1e-9, a reference of 99
// allows 1e-7. A tol of 0 asks for equality, as for counts. The length comes from want alone, so
// got must hold at least that many entries.
inline void expectClose(const double *got, const std::vector<double> &want, double tol, const char *what) {
    ASSERT_FALSE(want.empty()) << what;
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(testing::Message() << what << " entry " << i);
        if (std::isnan(want[i])) EXPECT_TRUE(numIsMissing(got[i])) << got[i];
        else EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i])));
    }
}

// The packed lower triangle of a full k x k matrix given by rows.
inline std::vector<double> packed(const std::vector<double> &full, int32_t k) {
    // Entry (i, j) with j <= i lands at i(i + 1)/2 + j: for k = 4 there are 10 values and (2, 1)
    // is at index 4. The upper triangle is ignored.
    std::vector<double> p;
    for (int32_t i = 0; i < k; i++)
        for (int32_t j = 0; j <= i; j++) p.push_back(full[size_t(i * k + j)]);
    return p;
}

}  // namespace mvtest

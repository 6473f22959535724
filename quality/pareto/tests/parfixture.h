// The Pareto tests' fixture: tables made in the test or read from the
// tab-delimited files R wrote beside refs.R, R's references from refs.txt,
// and a launch that keeps the report record.
#pragma once
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/tests/dspfixture.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "quality/pareto/pareto.h"
#include "shell/docs.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

namespace partest {
using namespace dsptest;

// Scans refs.txt afresh on each call; a line matches only when its first word equals the key, and
// the first match wins. The rest is split at white space, so a reference holding a blank comes
// back as several entries.
inline std::vector<std::string> ref(const std::string &key) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/refs.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string k, w;
        s >> k;
        if (k != key) continue;
        std::vector<std::string> v;
        while (s >> w) v.push_back(w);
        return v;
    }
    // A missing key fails the test without stopping it, so callers go on with an empty vector.
    ADD_FAILURE() << "no reference " << key;
    return {};
}
// Each entry must begin with a number, because std::stod throws on other text.
inline std::vector<double> refNum(const std::string &key) {
    std::vector<double> v;
    for (auto &w : ref(key)) v.push_back(std::stod(w));
    return v;
}

inline int32_t keepProc(intptr_t, intptr_t, int32_t, void *) { return 1; }

// The length goes into one byte, so s may hold at most 255 bytes, and out needs room for one more
// than s.
inline void pstr(const std::string &s, unsigned char *out) {
    out[0] = uint8_t(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

// A column is numeric when every non-empty cell reads as a number.
struct TableTest : DspTest {
    SmdTable *t = nullptr;
    SmdListenerBundle *own = nullptr;
    void SetUp() override {
        DspTest::SetUp();
        // The check keeps a repeated SetUp from registering the report class twice.
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    void TearDown() override {
        TDReset();
        // Documents close before the listener bundle goes; a test that made no table has neither
        // to undo.
        if (t) {
            while (docCount() > 0) docClose(&((DocRecord *)docLast())->window->header, 0);
            smdRemoveListeners(t, own);
        }
        DspTest::TearDown();
    }
    void load(const std::string &file) {
        std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
        std::string line;
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> cells;
        std::getline(f, line);
        std::stringstream s(line);
        std::string w;
        while (std::getline(s, w, '\t')) names.push_back(w);
        while (std::getline(f, line)) {
            std::vector<std::string> row;
            std::stringstream r(line);
            while (std::getline(r, w, '\t')) row.push_back(w);
            // getline yields no field after a final tab, so "a\t5\t" under three names gives two
            // cells. Padding with empty text makes the third a missing value and keeps make's
            // indexing in bounds.
            row.resize(names.size());
            cells.push_back(row);
        }
        make(names, cells);
    }
    // Every row needs a cell for each name, since r[c] is read unchecked.
    void make(const std::vector<std::string> &names, const std::vector<std::vector<std::string>> &cells) {
        int32_t n = int32_t(cells.size());
        t = smdNew(0, n);
        smdSetRowCount(t, n);
        for (size_t c = 0; c < names.size(); c++) {
            // A column with only empty cells stays numeric, with every value missing.
            bool numeric = true;
            for (auto &r : cells) {
                if (r[c].empty()) continue;
                char *end = nullptr;
                std::strtod(r[c].c_str(), &end);
                // strtod stops at the first character it can't use: "2.9" ends at the terminator,
                // while "0-39 km" stops at "-39 km" and makes the column character.
                if (*end) numeric = false;
            }
            Str255 nm;
            pstr(names[c], nm);
            SmdVar *v = numeric ? smdVarNew(t, nm, 8, smdNumeric, 0, 0) : smdVarNew(t, nm, 16, smdCharacter, 2, 0);
            smdAddVar(t, v, -1);
            for (int32_t r = 0; r < n; r++) {
                if (numeric) {
                    // Empty cells are caught first because std::stod throws on an empty string.
                    double x = cells[r][c].empty() ? numMissingValue() : std::stod(cells[r][c]);
                    smdVarSetValue(t, v, r, &x);
                } else {
                    Str255 s;
                    pstr(cells[r][c], s);
                    smdVarSetCellFromText(t, v, s, r);
                }
            }
        }
        SmdListenerSpec spec = {};
        spec.entry[0] = {0, 0, keepProc, 10};
        own = smdAddListeners(t, &spec, 1);
    }
    SmdVar *var(const char *name) {
        Str255 s;
        pstr(name, s);
        SmdVar *v = smdFindVar(t, s);
        EXPECT_NE(v, nullptr) << name;
        return v;
    }
};

struct Pareto : TableTest {
    // Null when the launch made no plot; labels and values dereference it, so tests check it
    // first.
    ParetoRecord *p = nullptr;
    DocRecord *report = nullptr;
    // Launches with the cause, the classifications (vertical first), and
    // the weight and frequency columns; every alert answered.
    void launch(SmdVar *cause, std::vector<SmdVar *> classes = {}, SmdVar *weight = nullptr,
                SmdVar *freq = nullptr) {
        SmdVar *ys[1] = {cause};
        SmdRoles r{};
        r.yCount = 1;
        r.yList = ys;
        // The roles point into locals of this call, so they hold only until launch returns.
        r.xCount = int32_t(classes.size());
        r.xList = classes.data();
        r.weight = weight;
        r.freq = freq;
        for (int i = 0; i < 4; i++) TDAnswer("alert", 1);
        int32_t before = docCount(), out = 0;
        // The result is 1 even when the plot is refused; tests tell a refusal by p being null.
        EXPECT_EQ(paretoStart(t, &r, &out), 1);
        TDReset();
        // Without the count check, a refused launch would pick up a document left by an earlier
        // one.
        report = docCount() > before ? docLast() : nullptr;
        p = paretoOf(report);
    }
    // The labels of the shown bars, in order.
    std::vector<std::string> labels() {
        std::vector<std::string> v;
        for (int32_t i = 0; i < p->nShown; i++) {
            Str255 s;
            paretoPositionLabel(p, i, s);
            v.push_back(S(s));
        }
        return v;
    }
    // The value of each shown bar in the display cell.
    std::vector<double> values(int32_t display = 0) {
        std::vector<double> v;
        const double *s = paretoDisplaySums(p, display);
        // Sums hold N, the total, then one value per cause in level order. With A 5, B 9, C 9 the
        // bar order is 1, 2, 0, so s[3], s[4], s[2] give 9, 9, 5.
        for (int32_t i = 0; i < p->nShown; i++) v.push_back(s[2 + p->causeOrder[i]]);
        return v;
    }
    // The text alone doesn't show which launch raised it; compare alertLast()->count before and
    // after for that.
    std::string lastAlert() { return S(alertLast()->text[0]); }
};

}  // namespace partest

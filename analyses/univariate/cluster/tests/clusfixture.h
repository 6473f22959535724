// The Cluster tests' fixture: tables made from R's data sets as R wrote
// them (tab-separated, a header line), the reports run on them through the
// platform's entries, and R's references read by key.
#pragma once
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/univariate/cluster/clust.h"
#include "analyses/univariate/services.h"
#include "display/tests/dspfixture.h"
#include "foundation/alerts.h"
#include "kit/testdriver.h"
#include "shell/docs.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

namespace clustest {
using namespace dsptest;

// Lines "key word word ..." of a reference file.
inline std::map<std::string, std::vector<std::string>> readRefs(const std::string &file) {
    std::map<std::string, std::vector<std::string>> refs;
    std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
    // EXPECT_TRUE does not stop the helper, so a file that can't be opened is recorded as a
    // failure and an empty map comes back.
    EXPECT_TRUE(f.good()) << file;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string a, b, w;
        s >> a >> b;
        // The first two words form the key: "average height 0.5 0.7" puts 0.5 and 0.7 under
        // "average.height". Lines that repeat a key append to the same list.
        std::vector<std::string> &v = refs[a + "." + b];
        while (s >> w) v.push_back(w);
    }
    return refs;
}
// An empty list gives an empty vector; a word that doesn't start with a number makes std::stod
// throw.
inline std::vector<double> nums(const std::vector<std::string> &v) {
    std::vector<double> out;
    for (const std::string &w : v) out.push_back(std::stod(w));
    return out;
}

struct Tab {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
};
inline Tab readTab(const std::string &file) {
    Tab t;
    std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
    EXPECT_TRUE(f.good()) << file;
    std::string line;
    // getline yields no cell after a trailing tab, so a row whose last cell is empty comes out
    // shorter than the header; table() fills the gap.
    auto split = [](const std::string &l) {
        std::vector<std::string> v;
        std::string cell;
        std::istringstream s(l);
        while (std::getline(s, cell, '\t')) v.push_back(cell);
        return v;
    };
    if (std::getline(f, line)) t.names = split(line);
    while (std::getline(f, line))
        if (!line.empty()) t.rows.push_back(split(line));
    return t;
}

inline int32_t keepProc(intptr_t, intptr_t, int32_t, void *) { return 1; }

inline void pname(const std::string &s, Str255 out) {
    // A Pascal string: the length goes in byte 0, so the text is cut at 255 bytes.
    out[0] = (uint8_t)(s.size() > 255 ? 255 : s.size());
    std::memcpy(out + 1, s.data(), out[0]);
}

// Holds one table and one report at a time. table() and the launchers overwrite the pointers
// without releasing anything, so a test that builds several calls drop() between them.
struct Clus : DspTest {
    SmdTable *t = nullptr;
    SmdListenerBundle *own = nullptr;
    std::vector<SmdVar *> cols;
    SmdVar *label = nullptr;
    DocRecord *doc = nullptr;
    void SetUp() override {
        DspTest::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
    }
    void TearDown() override {
        drop();
        DspTest::TearDown();
    }
    // The report closes before the table is let go, because its record points at the table.
    // Clearing the pointers makes a second call harmless, as when TearDown follows a test's own
    // drop().
    void drop() {
        if (doc) docClose(&doc->window->header, 0), doc = nullptr;
        if (t) smdRemoveListeners(t, own);
        t = nullptr, own = nullptr, cols.clear(), label = nullptr;
    }
    // A table of numeric columns; a column named in `text` holds strings.
    void table(const Tab &tab, const std::set<std::string> &text = {}) {
        int32_t n = (int32_t)tab.rows.size();
        t = smdNew(0, n);
        for (size_t j = 0; j < tab.names.size(); j++) {
            Str255 s;
            pname(tab.names[j], s);
            bool isText = text.count(tab.names[j]) != 0;
            SmdVar *v = smdVarNew(t, s, isText ? 24 : 8, isText ? smdCharacter : smdNumeric, isText ? 2 : 0, 0);
            smdAddVar(t, v, -1);
            // Text columns stay out of the Y list; with several, the last one becomes the label.
            if (isText) label = v;
            else cols.push_back(v);
        }
        smdSetRowCount(t, n);
        for (int32_t r = 0; r < n; r++)
            for (size_t j = 0; j < tab.names.size(); j++) {
                SmdVar *v = smdGetVar(t, (int32_t)j);
                // A row shorter than the header reads as empty cells, which become missing values
                // in numeric columns.
                const std::string &cell = j < tab.rows[r].size() ? tab.rows[r][j] : std::string();
                if (smdVarType(v) == smdCharacter) {
                    Str255 s;
                    pname(cell, s);
                    smdVarSetCellFromText(t, v, s, r);
                } else {
                    double x = cell.empty() || cell == "NA" ? numMissingValue() : std::stod(cell);
                    smdVarSetValue(t, v, r, &x);
                }
            }
        SmdListenerSpec spec = {};
        spec.entry[0] = {0, 0, keepProc, 10};
        own = smdAddListeners(t, &spec, 1);
    }
    // Needs at least one row, since the first sets the column count. std::to_string keeps six
    // decimals, so 0.1234567 arrives as 0.123457 and 1e-300 as 0; tests that need such values
    // build a Tab with 17 digits. NaN becomes an empty cell and so a missing value.
    void numbers(const std::vector<std::vector<double>> &rows) {
        Tab tab;
        for (size_t j = 0; j < rows[0].size(); j++) {
            std::string name = std::to_string(j + 1);
            tab.names.push_back(name.insert(0, 1, 'y'));
        }
        for (auto &r : rows) {
            std::vector<std::string> cells;
            for (double x : r) cells.push_back(std::isnan(x) ? std::string() : std::to_string(x));
            tab.rows.push_back(cells);
        }
        table(tab);
    }
    SmdRoles roles() {
        SmdRoles r{};
        r.yCount = (int32_t)cols.size();
        // Points into cols, so the roles hold only until cols changes.
        r.yList = cols.data();
        r.label = label;
        return r;
    }
    int32_t hier(int32_t method, int32_t standardise = 1) {
        uint8_t options[5] = {(uint8_t)method, (uint8_t)standardise, 1, 0, 0};
        SmdRoles r = roles();
        int32_t before = docCount(), out = 0;
        int32_t rc = clusHierStart(t, &r, &out, options);
        // doc is set only if the launch added a document; a refused launch leaves it null,
        // provided drop() cleared the previous one.
        if (docCount() > before) doc = docLast();
        EXPECT_EQ(out != 0, doc != nullptr);
        return rc;
    }
    // The cast relies on doc being the first member of ClusHierReport; use it only after hier().
    Clust *clust() { return doc ? reinterpret_cast<ClusHierReport *>(doc)->clust : nullptr; }
    int32_t kmeans(int32_t k, int32_t standardise = 1) {
        // The cluster count travels as two bytes, low first: k = 300 gives 44 and 1.
        uint8_t options[5] = {3, (uint8_t)standardise, 2, (uint8_t)(k % 256), (uint8_t)(k / 256)};
        SmdRoles r = roles();
        int32_t before = docCount(), out = 0;
        int32_t rc = clusKMeansStart(t, &r, &out, options);
        if (docCount() > before) doc = docLast();
        return rc;
    }
    // Valid only after kmeans(); nothing checks the report's kind.
    KMeansReport *km() { return reinterpret_cast<KMeansReport *>(doc); }
    uint16_t state(int32_t row) { return smdGetRowStates(t)[row]; }
};

// Runs f with every alert it raises answered by its first button; the
// number of alerts shown.
inline int32_t answeringAlerts(const std::function<void()> &f) {
    int32_t before = alertLast()->count;
    // Four answers are queued before f runs, so f should raise no more than four alerts; TDReset
    // then clears what the test driver still holds.
    for (int i = 0; i < 4; i++) TDAnswer("alert", 1);
    f();
    TDReset();
    return alertLast()->count - before;
}

}  // namespace clustest

// The engine tests' fixture: a data table built from columns of numbers or
// level texts, a model over it, and one Standard Least Squares computation.
#pragma once
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "display/tests/dspfixture.h"
#include "fit/core/services.h"
#include "foundation/numtext.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

namespace fittest {
using namespace dsptest;

inline std::string dataPath(const std::string &file) { return std::string(QOB_TEST_DATA) + "/" + file; }

inline void pcopy(const std::string &s, unsigned char *out) {
    out[0] = uint8_t(s.size() > 255 ? 255 : s.size());
    std::memcpy(out + 1, s.data(), out[0]);
}

// Tab-delimited text with a header line, as R's write.table writes it.
struct Tsv {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    explicit Tsv(const std::string &file) {
        std::ifstream f(dataPath(file));
        std::string line;
        auto split = [](const std::string &l) {
            std::vector<std::string> v;
            std::stringstream s(l);
            std::string w;
            while (std::getline(s, w, '\t')) v.push_back(w);
            return v;
        };
        if (std::getline(f, line)) names = split(line);
        while (std::getline(f, line))
            if (!line.empty()) rows.push_back(split(line));
    }
    std::vector<double> num(const std::string &name) const {
        std::vector<double> v;
        size_t c = col(name);
        for (auto &r : rows) v.push_back(r[c] == "NA" ? NAN : std::stod(r[c]));
        return v;
    }
    size_t col(const std::string &name) const {
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == name) return i;
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    // Key-value references: the first field names the row, the rest are numbers.
    std::map<std::string, std::vector<double>> refs() const {
        std::map<std::string, std::vector<double>> m;
        for (auto &r : rows) {
            std::vector<double> v;
            for (size_t i = 1; i < r.size(); i++) {
                std::string w = r[i];
                w.erase(0, w.find_first_not_of(' '));
                v.push_back(w == "NA" ? NAN : std::stod(w));
            }
            m[r[0]] = v;
        }
        return m;
    }
};

struct Fit : DspTest {
    SmdTable *t = nullptr;
    MdlModel model{};
    std::vector<MdlTerm> terms;
    std::vector<SmdVar *> ys;
    FitRun run{};
    FitRecord fit{};
    bool prepared = false;

    void TearDown() override {
        if (prepared) fitFree(&fit), fitRunFree(&run);
        DspTest::TearDown();
    }
    // Starts over with no table, model or fit (the old table stays with the program).
    void reset() {
        if (prepared) fitFree(&fit), fitRunFree(&run);
        prepared = false;
        fit = FitRecord{};
        run = FitRun{};
        model = MdlModel{};
        terms.clear();
        t = nullptr;
    }
    void table(int32_t rows) {
        t = smdNew(0, rows);
        smdSetRowCount(t, rows);
    }
    SmdVar *numbers(const std::string &name, const std::vector<double> &x) {
        if (!t) table(int32_t(x.size()));
        Str255 s;
        pcopy(name, s);
        SmdVar *v = smdVarNew(t, s, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (size_t i = 0; i < x.size(); i++) {
            double d = std::isnan(x[i]) ? numMissingValue() : x[i];
            smdVarSetValue(t, v, int32_t(i), &d);
        }
        return v;
    }
    // A nominal (type 2) or ordinal (type 1) column of level texts.
    SmdVar *levels(const std::string &name, const std::vector<std::string> &x, int32_t type = 2) {
        if (!t) table(int32_t(x.size()));
        Str255 s;
        pcopy(name, s);
        SmdVar *v = smdVarNew(t, s, 16, smdCharacter, type, 0);
        smdAddVar(t, v, -1);
        for (size_t i = 0; i < x.size(); i++) {
            Str255 c;
            pcopy(x[i], c);
            smdVarSetCellFromText(t, v, c, int32_t(i));
        }
        return v;
    }
    void term(std::vector<SmdVar *> crossed, std::vector<SmdVar *> nesting = {}) {
        MdlTerm m{};
        for (SmdVar *v : crossed) m.columns[m.columnCount++] = v;
        m.crossCount = m.columnCount;
        for (SmdVar *v : nesting) m.columns[m.columnCount++] = v;
        terms.push_back(m);
    }
    // Standard Least Squares of y on the terms made so far.
    void modelOf(SmdVar *y, int32_t options = 0) {
        ys = {y};
        model.table = t;
        model.options = options;
        model.personality = fitPersStdLs;
        model.yCount = 1;
        model.ys = ys.data();
        model.termCount = int32_t(terms.size());
        model.terms = terms.data();
    }
    int32_t prepare(SmdVar *y, int32_t options = 0) {
        modelOf(y, options);
        prepared = true;
        return fitPrepare(&model, t, &run);
    }
    int32_t compute(SmdVar *y, int32_t options = 0) {
        int32_t r = prepare(y, options);
        return r ? r : fitStdLsCompute(&run, &fit);
    }
    FitSummary &sum() { return fit.summary; }
    MdlEffect &effect(int32_t e) { return run.model.effects[e]; }
    std::string parmName(int32_t i) const {
        const unsigned char *p = fit.parmnames[i];
        return p ? std::string((const char *)p + 1, p[0]) : std::string();
    }
};

// Significant digits that a agrees with b (15 when equal).
inline double digits(double a, double b) {
    if (a == b) return 15;
    double d = std::fabs(a - b) / (b != 0 ? std::fabs(b) : 1);
    return d > 0 ? -std::log10(d) : 15;
}

}  // namespace fittest

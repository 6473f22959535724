// The Survival tests' common ground: R's data sets as tab-delimited text
// (tests/data/refs.R wrote them and refs.txt), read into columns, and R's
// references by key.
#pragma once
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analyses/univariate/survival/surv.h"
#include "foundation/numtext.h"

namespace survtest {

// Loads expected values and input tables from text files in the test data folder and compares
// computed doubles with them. References go into one shared map, filled on the first lookup and
// kept for later ones. Data files stay as text columns until a test asks for numbers or for level
// codes.
inline std::map<std::string, std::vector<double>> gRefs;

inline std::vector<double> refNum(const std::string &key) {
    // An empty map means not loaded yet, so if the file can't be opened each call tries again.
    if (gRefs.empty()) {
        std::ifstream f(std::string(QOB_TEST_DATA) + "/refs.txt");
        std::string line;
        while (std::getline(f, line)) {
            std::istringstream s(line);
            std::string k, w;
            s >> k;
            while (s >> w) gRefs[k].push_back(w == "NA" || w == "NaN" ? NAN : std::stod(w));
        }
    }
    auto it = gRefs.find(key);
    // An unknown key fails the test but still returns an empty vector, so callers that index the
    // result directly have nothing to read.
    EXPECT_NE(it, gRefs.end()) << key;
    return it == gRefs.end() ? std::vector<double>() : it->second;
}

// A data file: its header and its columns as text.
struct TabFile {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> cols;
    explicit TabFile(const std::string &file) {
        std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
        std::string line, w;
        std::getline(f, line);
        std::istringstream h(line);
        while (std::getline(h, w, '\t')) names.push_back(w);
        cols.resize(names.size());
        while (std::getline(f, line)) {
            std::istringstream s(line);
            for (size_t k = 0; k < names.size(); k++) {
                // On a row with too few fields getline leaves the string untouched, and the
                // previous field would be repeated here.
                w.clear();
                std::getline(s, w, '\t');
                cols[k].push_back(w);
            }
        }
    }
    std::vector<double> numbers(size_t k) const {
        std::vector<double> v;
        for (const std::string &s : cols[k]) v.push_back(s.empty() || s == "NA" ? numMissingValue() : std::stod(s));
        return v;
    }
    // Levels numbered in sorted order, as R sorts them.
    std::vector<int32_t> levels(size_t k, int32_t *count) const {
        std::map<std::string, int32_t> m;
        bool numeric = true;
        for (const std::string &s : cols[k]) {
            m[s] = 0;
            char *end = nullptr;
            std::strtod(s.c_str(), &end);
            // One empty or non-numeric cell, "NA" included, makes the whole column sort as text:
            // "10" then comes before "9", while an all-numeric column puts 9 first.
            if (s.empty() || *end) numeric = false;
        }
        std::vector<std::string> order;
        for (auto &e : m) order.push_back(e.first);
        if (numeric)
            std::sort(order.begin(), order.end(),
                      [](const std::string &a, const std::string &b) { return std::stod(a) < std::stod(b); });
        for (size_t i = 0; i < order.size(); i++) m[order[i]] = int32_t(i);
        std::vector<int32_t> v;
        for (const std::string &s : cols[k]) v.push_back(m[s]);
        *count = int32_t(order.size());
        return v;
    }
};

// The length comes from the references, so the caller's array must hold at least that many
// entries. The tolerance is near absolute for small values and relative for large ones: 1e-13 at
// 99 allows 1e-11.
inline void expectClose(const double *got, const std::vector<double> &want, double tol, const char *what) {
    ASSERT_FALSE(want.empty()) << what;
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(testing::Message() << what << " entry " << i);
        if (std::isnan(want[i])) EXPECT_TRUE(numIsMissing(got[i])) << got[i];
        else EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i])));
    }
}

}  // namespace survtest

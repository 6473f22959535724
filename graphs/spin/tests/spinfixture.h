// Reference values of the spin tests: "key v1 v2 ..." lines written by the
// scripts beside them (rotation.py, scale.R).
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace spintest {
inline std::vector<double> refNum(const std::string &file, const std::string &key) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string k;
        s >> k;
        if (k != key) continue;
        std::vector<double> v;
        double d;
        while (s >> d) v.push_back(d);
        return v;
    }
    ADD_FAILURE() << "no reference " << key << " in " << file;
    return {};
}
inline std::vector<int16_t> refShort(const std::string &file, const std::string &key) {
    std::vector<int16_t> v;
    for (double d : refNum(file, key)) v.push_back(int16_t(d));
    return v;
}
// Columns of a tab-delimited table with a header line.
inline std::vector<std::vector<double>> readColumns(const std::string &file) {
    std::ifstream f(std::string(QOB_TEST_DATA) + "/" + file);
    std::string line;
    std::getline(f, line);
    std::vector<std::vector<double>> cols;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string w;
        for (size_t c = 0; std::getline(s, w, '\t'); c++) {
            if (cols.size() <= c) cols.resize(c + 1);
            cols[c].push_back(std::stod(w));
        }
    }
    return cols;
}
} // namespace spintest

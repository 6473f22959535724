// A NIST StRD linear regression set as its file gives it: the data rows
// (y, then the predictors) and the certified values of its header.
#pragma once
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nisttest {

// The set's file, kept with the engine's tests.
inline std::string nistDataPath(const std::string &file) {
    return std::string(qobSourcePath("fit/core/engine/tests/data")) + "/" + file;
}

struct Nist {
    std::vector<std::vector<double>> data;  // y, then the predictors
    std::vector<double> est, sd;
    double rsd = NAN, rsq = NAN, ssReg = NAN, ssRes = NAN;
};

inline Nist readNist(const std::string &file) {
    Nist n;
    std::ifstream f(nistDataPath(file));
    std::string line;
    int no = 0;
    while (std::getline(f, line)) {
        no++;
        std::istringstream s(line);
        std::string w;
        s >> w;
        if (no >= 61) {
            std::vector<double> row;
            std::istringstream r(line);
            double v;
            while (r >> v) row.push_back(v);
            if (!row.empty()) n.data.push_back(row);
        } else if (w.size() >= 2 && w[0] == 'B' && isdigit((unsigned char)w[1])) {
            double e, d;
            s >> e >> d;
            n.est.push_back(e), n.sd.push_back(d);
        } else if (w == "Standard") {
            std::string dev;
            s >> dev >> n.rsd;
        } else if (w == "R-Squared") {
            s >> n.rsq;
        } else if (w == "Regression" && std::isnan(n.ssReg)) {
            double df;
            s >> df >> n.ssReg;
        } else if (w == "Residual" && line.find("Standard") == std::string::npos) {
            double df;
            if (s >> df >> n.ssRes) {}
        }
    }
    return n;
}

}  // namespace nisttest

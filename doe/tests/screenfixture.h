// The screening tests' common ground: the factor list set to its default
// names and ranges, the levels of a made table, and the products of its
// columns that find its defining words again.
#pragma once
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "doe/factors.h"
#include "doe/tests/doefixture.h"
#include "table/smdata.h"
#include "table/smdcell.h"

namespace doetest {

inline double num(SmdTable *t, SmdVar *v, int32_t row) {
    double x;
    smdVarValue(t, v, row, &x);
    return x;
}

inline SmdVar *col(SmdTable *t, const std::string &name) {
    for (int32_t i = 0; i < smdGetColCount(t); i++)
        if (dsptest::S(smdVarName(smdGetVar(t, i))) == name) return smdGetVar(t, i);
    return nullptr;
}

struct Screening : Doe {
    void SetUp() override {
        Doe::SetUp();
        doeFactorsInit();
        doeFactorsDefaultNames(0);
        doeFactorsDefaultRanges(1);
    }
    std::vector<std::string> alerts;
    int32_t make(const std::function<int32_t()> &f) {
        int32_t r = 0;
        std::string a = alertOf([&] { r = f(); });
        if (!a.empty()) alerts.push_back(a);
        return r;
    }
    // The factor levels of the first `runs` rows, n columns X1..Xn.
    std::vector<std::vector<int32_t>> levels(SmdTable *t, int32_t n, int32_t runs) {
        std::vector<std::vector<int32_t>> x(runs, std::vector<int32_t>(n));
        for (int32_t j = 0; j < n; j++) {
            SmdVar *v = col(t, "X" + std::to_string(j + 1));
            for (int32_t r = 0; r < runs; r++) x[r][j] = (int32_t)num(t, v, r);
        }
        return x;
    }
};

// Sum over the runs of the product of the columns in the mask.
inline int64_t product(const std::vector<std::vector<int32_t>> &x, const std::vector<int32_t> &cols) {
    int64_t s = 0;
    for (auto &row : x) {
        int32_t p = 1;
        for (int32_t c : cols) p *= row[c];
        s += p;
    }
    return s;
}

// The shortest defining word of a regular two-level design, up to `most`
// letters; 0 when none is that short.
inline int32_t shortestWord(const std::vector<std::vector<int32_t>> &x, int32_t n, int32_t most) {
    int64_t N = (int64_t)x.size();
    for (int32_t s = 1; s <= most && s <= n; s++) {
        std::vector<int32_t> c(s);
        for (int32_t i = 0; i < s; i++) c[i] = i;
        for (;;) {
            if (llabs(product(x, c)) == N) return s;
            int32_t i = s - 1;
            while (i >= 0 && c[i] == n - s + i) i--;
            if (i < 0) break;
            c[i]++;
            for (int32_t j = i + 1; j < s; j++) c[j] = c[j - 1] + 1;
        }
    }
    return 0;
}

}  // namespace doetest

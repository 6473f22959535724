// NIST's eleven one-way analysis of variance reference sets through Fit Y
// by X's one-way pair and through Fit Model's nominal effect. Each set's
// between and within sums of squares, F ratio, R square and root mean
// square error agree with the certified values to the digits the stored
// doubles allow (NIST's data are decimals: about 15 digits for SmLs01-03,
// 13 for SiRstv, 10 for SmLs04-06 and AtmWtAg, 4 for SmLs07-09), less one.
//
// data/nist holds AtmWtAg, SiRstv and SmLs04 as NIST gives them (group
// Ln, value). SmLs01-09 follow one construction (nine groups of 21, 201 or
// 2001 values; group 1 centred on .4, even groups on .3, the others on .5,
// each its centre then alternately .1 below and above; 1, 1000000 or
// 1000000000000 before the point), which reproduces all nine of NIST's
// files byte for byte; the test checks it against SmLs04.
//
// Fit Model's engine takes its crossproducts over SmLs02's 1,809 and
// SmLs03's 18,009 like squares: summed plainly, the rounding of each
// addition would cost it a digit and two there.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "analyses/bivariate/oneway/oneway.h"
#include "analyses/bivariate/services.h"
#include "fit/core/engine/tests/fitfixture.h"
#include "shell/docs.h"
#include "shell/winobj.h"

using namespace fittest;

namespace {

struct Set {
    const char *name;
    double between, within, F, rsq, rmse;  // NIST's certified values
    int32_t dfBetween, dfWithin;
    double digits;                          // what double precision reaches, less one
    int32_t groupSize;                      // generated sets: values a group
    const char *base;                       // generated sets: the digits before the point
    double fitModelDigits = 0;              // Fit Model's, where less than digits
};

const Set kSets[] = {
    {"SiRstv", 5.11462616000000E-02, 2.16636560000000E-01, 1.18046237440255E+00, 1.90999039051129E-01,
     1.04076068334656E-01, 4, 20, 12, 0, nullptr},
    {"SmLs01", 1.68, 1.8, 21, 4.82758620689655E-01, 0.1, 8, 180, 14, 21, "1"},
    {"SmLs02", 16.08, 18, 201, 4.71830985915493E-01, 0.1, 8, 1800, 14, 201, "1"},
    {"SmLs03", 160.08, 180, 2001, 4.70712773465067E-01, 0.1, 8, 18000, 14, 2001, "1"},
    {"AtmWtAg", 3.63834187500000E-09, 1.04951729166667E-08, 1.59467335677930E+01, 2.57426544538321E-01,
     1.51048314446410E-05, 1, 46, 9, 0, nullptr},
    {"SmLs04", 1.68, 1.8, 21, 4.82758620689655E-01, 0.1, 8, 180, 9, 21, "1000000"},
    {"SmLs05", 16.08, 18, 201, 4.71830985915493E-01, 0.1, 8, 1800, 9, 201, "1000000"},
    {"SmLs06", 160.08, 180, 2001, 4.70712773465067E-01, 0.1, 8, 18000, 9, 2001, "1000000"},
    {"SmLs07", 1.68, 1.8, 21, 4.82758620689655E-01, 0.1, 8, 180, 3, 21, "1000000000000"},
    {"SmLs08", 16.08, 18, 201, 4.71830985915493E-01, 0.1, 8, 1800, 3, 201, "1000000000000"},
    {"SmLs09", 160.08, 180, 2001, 4.70712773465067E-01, 0.1, 8, 18000, 3, 2001, "1000000000000"},
};

std::string generated(const Set &s) {
    std::string out = "group\ty\n";
    char line[64];
    for (int g = 1; g <= 9; g++) {
        int centre = g == 1 ? 4 : g % 2 == 0 ? 3 : 5;
        for (int i = 0; i < s.groupSize; i++) {
            int d = i == 0 ? centre : i % 2 == 1 ? centre - 1 : centre + 1;
            std::snprintf(line, sizeof line, "L%d\t%s.%d\n", g, s.base, d);
            out += line;
        }
    }
    return out;
}

std::string fileText(const std::string &name) {
    std::ifstream f(dataPath("nist/" + name + ".txt"), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Rows {
    std::vector<std::string> group;
    std::vector<double> y;
};

Rows parse(const std::string &text) {
    Rows r;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        r.group.push_back(line.substr(0, tab));
        r.y.push_back(std::strtod(line.c_str() + tab + 1, nullptr));
    }
    return r;
}

struct NistAnova : Fit {
    YbyXReport *rep = nullptr;
    void SetUp() override {
        Fit::SetUp();
        if (!winClassOfKind(winKindReport)) winRegisterReport();
        std::memcpy(onewayPrefsWorking, onewayPrefsDefault, onewayPrefsSize);
    }
    void TearDown() override {
        if (rep) docClose(&rep->doc.window->header, 0), rep = nullptr;
        Fit::TearDown();
    }
    PairIN *oneway(SmdVar *y, SmdVar *x) {
        SmdRoles roles{};
        roles.yCount = 1, roles.yList = &y;
        roles.xCount = 1, roles.xList = &x;
        int32_t before = docCount(), out = 0;
        EXPECT_EQ(ybxStart(t, &roles, &out), 0);
        if (docCount() > before) rep = reinterpret_cast<YbyXReport *>(docLast());
        return rep ? static_cast<PairIN *>(rep->pairs[0]) : nullptr;
    }
};

TEST_F(NistAnova, ConstructionReproducesTheGeneratedFiles) {
    EXPECT_EQ(generated(kSets[5]), fileText("SmLs04"));
}

TEST_F(NistAnova, OnewayAndFitModelReachTheCertifiedDigits) {
    for (const Set &s : kSets) {
        SCOPED_TRACE(s.name);
        reset();
        Rows rows = parse(s.base ? generated(s) : fileText(s.name));
        ASSERT_EQ(int32_t(rows.y.size()), s.dfBetween + s.dfWithin + 1);
        SmdVar *g = levels("group", rows.group);
        SmdVar *y = numbers("y", rows.y);
        // The table outlives the report closed below.
        SmdListenerSpec keep = {};
        keep.entry[0] = {0, 0, [](intptr_t, intptr_t, int32_t, void *) -> int32_t { return 1; }, 10};
        smdAddListeners(t, &keep, 1);

        PairIN *p = oneway(y, g);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->df[0], s.dfBetween);
        EXPECT_EQ(p->df[1], s.dfWithin);
        EXPECT_GE(digits(p->ss[0], s.between), s.digits) << "one-way between " << p->ss[0];
        EXPECT_GE(digits(p->ss[1], s.within), s.digits) << "one-way within " << p->ss[1];
        EXPECT_GE(digits(p->fRatio, s.F), s.digits) << "one-way F " << p->fRatio;
        EXPECT_GE(digits(p->fit[0], s.rsq), s.digits) << "one-way R square " << p->fit[0];
        EXPECT_GE(digits(p->fit[2], s.rmse), s.digits) << "one-way root mean square error " << p->fit[2];
        docClose(&rep->doc.window->header, 0), rep = nullptr;

        term({g});
        ASSERT_EQ(compute(y), 0);
        double want = s.fitModelDigits > 0 ? s.fitModelDigits : s.digits;
        EXPECT_EQ(sum().dfModel, s.dfBetween);
        EXPECT_EQ(sum().dfError, s.dfWithin);
        EXPECT_GE(digits(sum().ssModel, s.between), want) << "Fit Model between " << sum().ssModel;
        EXPECT_GE(digits(sum().ssError, s.within), want) << "Fit Model within " << sum().ssError;
        EXPECT_GE(digits(sum().fRatio, s.F), want) << "Fit Model F " << sum().fRatio;
        EXPECT_GE(digits(sum().rsquare, s.rsq), want) << "Fit Model R square " << sum().rsquare;
        EXPECT_GE(digits(sum().rmse, s.rmse), want) << "Fit Model root mean square error " << sum().rmse;
    }
}

// Where the decimals allow fewer digits, the figures are still those of
// the stored doubles: exact rational arithmetic on them (Python's
// fractions.Fraction of each float(value): sum((mean_g - mean)**2 * n_g),
// sum((y - mean_g)**2), and their mean squares' ratio) gives these, which
// the one-way pair reaches to 12 digits.
TEST_F(NistAnova, OnewayAgreesWithExactArithmeticOnTheStoredDoubles) {
    struct Exact {
        const char *name;
        double between, within, F;
    } exact[] = {
        {"SiRstv", 0.051146261599999521, 0.21663656000001649, 1.1804623744024467},
        {"AtmWtAg", 3.6383418747907132e-09, 1.049517291679747e-08, 15.946733566676926},
        {"SmLs04", 1.6800000001490116, 1.8000000000931322, 21.000000000776101},
        {"SmLs07", 1.6801562694014696, 1.8000978373345875, 21.00081188781877},
        {"SmLs08", 16.081914284204238, 18.00097824625708, 201.01300409594845},
        {"SmLs09", 160.09949443572512, 180.00978232919425, 2001.1349262209505},
    };
    for (const Exact &e : exact) {
        SCOPED_TRACE(e.name);
        const Set *s = nullptr;
        for (const Set &c : kSets)
            if (std::strcmp(c.name, e.name) == 0) s = &c;
        ASSERT_NE(s, nullptr);
        reset();
        Rows rows = parse(s->base ? generated(*s) : fileText(s->name));
        SmdVar *g = levels("group", rows.group);
        PairIN *p = oneway(numbers("y", rows.y), g);
        ASSERT_NE(p, nullptr);
        EXPECT_GE(digits(p->ss[0], e.between), 12) << p->ss[0];
        EXPECT_GE(digits(p->ss[1], e.within), 12) << p->ss[1];
        EXPECT_GE(digits(p->fRatio, e.F), 12) << p->fRatio;
        docClose(&rep->doc.window->header, 0), rep = nullptr;
    }
}

}  // namespace

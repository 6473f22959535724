// Writes the tables the Nonlinear Fit scenarios open: Puromycin's treated
// rows (data/puromycin.tsv, from R) with a model column whose formula has
// the parameters Vm = 200 and K = 0.05. Run on demand, with
// --gtest_also_run_disabled_tests --gtest_filter=ScenarioTables.*
#include <cstdio>

#include "fit/personalities/nonlinear/tests/nlinfixture.h"
#include "table/smdfile.h"

using namespace nlintest;

namespace {

struct ScenarioTables : Nlin {};

TEST_F(ScenarioTables, DISABLED_WritePuromycin) {
    std::ifstream f(dataPath("puromycin.tsv"));
    std::string line;
    std::getline(f, line);
    std::vector<double> conc, rate;
    double a, b;
    while (f >> a >> b) conc.push_back(a), rate.push_back(b);
    numbers("conc", conc);
    numbers("rate", rate);
    formula("model", "Vm*conc/(K+conc)", {{"Vm", 200}, {"K", 0.05}});
    smdSetName(t, PSTR("Puromycin"));
    SmdMemFile mem{};
    SmdIo io{};
    smdMemFileInit(&mem, nullptr, 0, &io);
    ASSERT_EQ(smdataSaveIo(t, &io), 0);
    std::string out = std::string(QOB_TEST_DATA) + "/../../../../../tests/e2e/scenarios/nonlinear_puromycin.QOB";
    FILE *file = std::fopen(out.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(mem.data, 1, (size_t)mem.size, file);
    std::fclose(file);
    smdMemFileFree(&mem);
    smdDispose(t);
    t = nullptr;
}

}  // namespace

// Triangulating 100,000 seeded distinct points: the contour engine's check,
// Delaunay triangulation and hull, timed beside scipy.spatial.Delaunay of
// the same points in the same run (when Python has SciPy), counts compared.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/numtext.h"
#include "graphs/contour/conteng.h"
#include "kit/testdriver.h"

namespace {
// SciPy's seconds around the Delaunay call and its simplex count.
bool scipyTime(const std::vector<double> &x, const std::vector<double> &y, double *seconds, long *simplices) {
    if (std::system("/usr/bin/python3 -c 'import scipy.spatial' > /dev/null 2>&1") != 0) return false;
    const char *dir = std::getenv("TMPDIR");
    std::string data = std::string(dir ? dir : "/tmp") + "/qob-bench-contour.bin";
    FILE *f = std::fopen(data.c_str(), "wb");
    if (!f) return false;
    std::fwrite(x.data(), 8, x.size(), f);
    std::fwrite(y.data(), 8, y.size(), f);
    std::fclose(f);
    std::string cmd = "/usr/bin/python3 -c 'import numpy as np, time; from scipy.spatial import Delaunay; n = " +
                      std::to_string(x.size()) + "; a = np.fromfile(\"" + data +
                      "\"); p = np.column_stack((a[:n], a[n:])); t0 = time.perf_counter(); d = Delaunay(p); "
                      "t1 = time.perf_counter(); print(t1 - t0, len(d.simplices))'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return false;
    bool ok = std::fscanf(p, "%lf %ld", seconds, simplices) == 2;
    pclose(p);
    std::remove(data.c_str());
    return ok;
}
}  // namespace

int main(int argc, char **argv) {
    // The count may be given, for a quick look at how the time grows.
    const int32_t n = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (n < 3 || n > 1000000) return 1;
    TDInstall();
    // Distinct cells of the 1e-5 lattice of the unit square, the extremes
    // present on both axes, so the engine's own scaling and truncation keep
    // every point distinct.
    std::mt19937_64 rng(20261216);
    std::uniform_int_distribution<int32_t> cell(0, 99999);
    if (n > 1000000) return 1;
    std::set<std::pair<int32_t, int32_t>> seen{{0, 0}, {99999, 99999}};
    while ((int32_t)seen.size() < n) seen.insert({cell(rng), cell(rng)});
    std::vector<double> x, y;
    for (auto &c : seen) x.push_back(c.first * 1e-5), y.push_back(c.second * 1e-5);
    std::shuffle(x.begin(), x.end(), std::mt19937_64(1));  // keep pairs: shuffle both alike
    std::shuffle(y.begin(), y.end(), std::mt19937_64(1));

    ContDataStr d{};
    d.tolerance = 1e-10;
    d.flags = contFlagDataChanged;
    d.zLow = numMissingValue();
    d.jitterSeed = 1;
    d.rowCount = n;
    d.points = (ContPoint *)calloc(n, sizeof(ContPoint));
    d.rowMap = (int32_t *)calloc(n, sizeof(int32_t));
    for (int32_t i = 0; i < n; i++) d.points[i] = ContPoint{x[i], x[i] * x[i] + y[i], y[i]};
    if (contCollectData(&d) != n) {
        std::printf("contour: the points were not gathered\n");
        return 1;
    }
    auto t0 = std::chrono::steady_clock::now();
    bool ok = contCheckData(&d) && contTriangulate(&d);
    auto t1 = std::chrono::steady_clock::now();
    if (!ok || d.pointCount != n) {
        std::printf("contour: check or triangulation failed (%d distinct of %d)\n", d.pointCount, n);
        return 1;
    }
    double ours = std::chrono::duration<double>(t1 - t0).count();
    std::printf("contour: %d points, %d triangles, %d hull vertices in %.3f s (check and triangulation)\n", n,
                d.triCount, d.hullLength - 1, ours);
    double theirs = 0;
    long simplices = 0;
    if (scipyTime(x, y, &theirs, &simplices)) {
        std::printf("scipy.spatial.Delaunay: %ld triangles in %.3f s\n", simplices, theirs);
        std::printf("ratio ours / scipy: %.2f (goal 0.33 or less); counts %s\n", ours / theirs,
                    simplices == d.triCount ? "equal" : "DIFFER");
    } else
        std::printf("scipy.spatial not available: no baseline\n");
    contDataFree(&d);
    return 0;
}

// Clustering: average linkage of 10,000 rows x 4 columns (the squared
// distances and the joins), and k-means of 1,000,000 rows x 10 columns with
// k = 10 from the program's seeds to convergence (Go); beside R in the same
// run on the same data: hclust(dist(X)^2, "average") with dist included,
// and kmeans(X, seeds, algorithm = "Lloyd"). R's times come from Rscript,
// run once per job on files this program writes; without Rscript the
// program's figures stand alone. Sizes: bench_cluster [rows] [kmrows].
// Timed on our side: the work blocks (the distance triangle among them)
// allocated, the distances and the joins; k-means from the seeds to
// convergence. On R's: dist, its square and hclust (each allocating its
// triangle), and kmeans from the same seeds, each cold and warm (rbench.h).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analyses/univariate/cluster/clust.h"
#include "bench/rbench.h"
#include "display/services.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A fixed stream of normal deviates (Box-Muller on a 64-bit LCG).
static double gauss(uint64_t *s) {
    auto u = [s] {
        *s = *s * 6364136223846793005ull + 1442695040888963407ull;
        return ((*s >> 11) + 0.5) / 9007199254740992.0;
    };
    double a = u(), b = u();
    return std::sqrt(-2 * std::log(a)) * std::cos(6.283185307179586 * b);
}

static bool writeMatrix(const std::string &path, const std::vector<double> &x, int32_t n, int32_t p) {
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < p; j++) std::fprintf(f, "%.17g%c", x[(size_t)i * p + j], j + 1 < p ? '\t' : '\n');
    return std::fclose(f) == 0;
}

// Runs the R script (fixed text; only our own temporary paths go in) and
// reads back the warm seconds it prints, the cold ones in *cold; negative
// when R is not there.
static double rSeconds(const std::string &script, double *cold) {
    std::string file = benchTempPath("qob_bench_cluster.R"), out = benchTempPath("qob_bench_cluster.out");
    FILE *f = std::fopen(file.c_str(), "w");
    if (!f) return -1;
    std::fputs(benchRTimer(), f);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    std::string cmd = benchRscript() + " '" + file + "' > '" + out + "' 2>/dev/null";
    double s = -1;
    if (std::system(cmd.c_str()) == 0) {
        FILE *r = std::fopen(out.c_str(), "r");
        if (r) {
            if (std::fscanf(r, "%lf %lf", cold, &s) != 2) s = -1;
            std::fclose(r);
        }
    }
    std::remove(file.c_str());
    std::remove(out.c_str());
    return s;
}

static void hierarchical(int32_t n) {
    const int32_t p = 4;
    uint64_t seed = 20261216;
    std::vector<double> x((size_t)n * p);
    for (double &v : x) v = gauss(&seed);
    Clust c{};
    c.m = n, c.p = p, c.method = clusAverage;
    // The triangle is allocated (and cleared) inside the timer, as dist() does.
    double t0 = now();
    if (clusHierAllocWork(&c)) {
        std::printf("average linkage %d rows: out of memory\n", n);
        return;
    }
    clusHierDistances(&c, x.data());
    double t1 = now();
    clusHierJoins(&c);
    double t2 = now();
    std::printf("average linkage, %d rows x %d: blocks and distances %.3f s, joins %.3f s, total %.3f s\n", n, p,
                t1 - t0, t2 - t1, t2 - t0);
    std::string data = benchTempPath("qob_bench_hier.tab");
    if (writeMatrix(data, x, n, p)) {
        double cold = 0, r = rSeconds("X <- as.matrix(read.table('" + data + "'))\n"
                                      "cat(qobTime(h <- hclust(dist(X)^2, 'average')), '\\n')\n",
                                      &cold);
        if (r > 0)
            std::printf("  R hclust(dist(X)^2, \"average\"): %.3f s warm (%.3f s cold); ratio to warm %.2f\n", r,
                        cold, (t2 - t0) / r);
        std::remove(data.c_str());
    }
    MEMFreeList(&c.dist, &c.nxtpt, &c.lstpt, &c.nxtcl, &c.count, &c.stepK, &c.stepL, &c.stepD, &c.kLab, &c.lLab, &c.rtp,
                &c.ptr, &c.numb, &c.dnum, &c.score, &c.cShow, &c.lab, &c.nnIdx, &c.nnDist, nullptr);
}

static int32_t keep(intptr_t, intptr_t, int32_t, void *) { return 1; }

static void kmeans(int32_t n) {
    const int32_t p = 10, k = 10;
    uint64_t seed = 7;
    std::vector<double> x((size_t)n * p);
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < p; j++) x[(size_t)i * p + j] = gauss(&seed) + 3 * (i % k == j);
    SmdTable *t = smdNew(0, n);
    smdSetRowCount(t, n);
    std::vector<SmdVar *> cols;
    for (int32_t j = 0; j < p; j++) {
        unsigned char name[4] = {2, 'y', (unsigned char)('0' + j), 0};
        SmdVar *v = smdVarNew(t, name, 8, smdNumeric, 0, 0);
        smdAddVar(t, v, -1);
        for (int32_t i = 0; i < n; i++) smdVarSetValue(t, v, i, &x[(size_t)i * p + j]);
        cols.push_back(v);
    }
    SmdListenerSpec spec = {};
    spec.entry[0] = {0, 0, keep, 10};
    smdAddListeners(t, &spec, 1);
    KMeansReport r{};
    r.doc.table = t;
    r.vList = cols.data();
    r.p = p, r.k = k, r.n = n;
    if (clusKMeansAlloc(&r) || clusKMeansScale(&r) || clusKMeansSeed(&r)) {
        std::printf("k-means: no start\n");
        return;
    }
    std::vector<double> seeds(r.Centers, r.Centers + (size_t)p * r.k);
    double t0 = now();
    int32_t passes = 0;
    do {
        clusKMeansStep(&r);
        passes++;
    } while (r.movement > 0 && passes < 1000);
    double t1 = now();
    std::printf("k-means, %d rows x %d, k = %d: %d passes, %.3f s\n", n, p, k, passes, t1 - t0);
    std::string data = benchTempPath("qob_bench_km.tab"), start = benchTempPath("qob_bench_km_seeds.tab");
    if (writeMatrix(data, x, n, p) && writeMatrix(start, seeds, r.k, p)) {
        double cold = 0, s = rSeconds("X <- as.matrix(read.table('" + data + "'))\nS <- as.matrix(read.table('" +
                                          start + "'))\ncat(qobTime(kmeans(X, S, algorithm = 'Lloyd', iter.max = 1000)), "
                                          "'\\n')\n",
                                      &cold);
        if (s > 0)
            std::printf("  R kmeans(Lloyd) from the same seeds: %.3f s warm (%.3f s cold); ratio to warm %.2f (goal 1)\n",
                        s, cold, (t1 - t0) / s);
    }
    std::remove(data.c_str());
    std::remove(start.c_str());
    clusKMeansFreeArrays(&r);
}

int main(int argc, char **argv) {
    int32_t rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    int32_t kmRows = argc > 2 ? std::atoi(argv[2]) : 1000000;
    TDInstall();
    InitResources();
    MEMInit();
    prefLoadTextStyles();
    dspInitClasses();
    if (rows > 1) hierarchical(rows);
    if (kmRows > 1) kmeans(kmRows);
    return 0;
}

// The minimum-aberration search for 2^(12-6) in 64 runs and 2^(12-5) in 128
// runs, resolution 4, words counted up to six letters, beside a plain
// enumeration of every set of generators (each a column of at least two
// basic letters) that keeps the smallest word-length pattern. Both should
// give the same pattern; goal: the search in a tenth of the enumeration's
// time or less. The search without its pruning is shown too, timed apart:
// each of the three has its own timer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "doe/search.h"
#include "foundation/memblock.h"
#include "kit/resource.h"
#include "kit/testdriver.h"

static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Words of the defining subgroup are kept as (basic letters, added letters);
// each generator doubles the subgroup. Patterns are counted per depth, so a
// complete set costs only the words its last generator adds.
struct Plain {
    int32_t m, longest;
    std::vector<int32_t> cand, xr, added;
    std::vector<std::vector<int64_t>> pattern;
    std::vector<int64_t> best;
    int64_t sets = 0;

    void walk(int32_t depth, size_t from) {
        if (depth == m) {
            sets++;
            if (best.empty() || std::lexicographical_compare(pattern[m].begin(), pattern[m].end(), best.begin(),
                                                              best.end()))
                best = pattern[m];
            return;
        }
        int32_t half = 1 << depth;
        for (size_t c = from; c + size_t(m - depth) <= cand.size(); c++) {
            std::vector<int64_t> &p = pattern[depth + 1];
            p = pattern[depth];
            for (int32_t s = 0; s < half; s++) {
                int32_t x = xr[s] ^ cand[c], a = added[s] + 1, len = __builtin_popcount(x) + a;
                xr[half + s] = x, added[half + s] = a;
                if (len <= longest) p[len - 3]++;
            }
            walk(depth + 1, c + 1);
        }
    }
};

static std::vector<int64_t> plainSearch(int32_t k, int32_t m, int32_t longest, int64_t *sets) {
    Plain p;
    p.m = m, p.longest = longest;
    for (int32_t v = 1; v < (1 << k); v++)
        if (__builtin_popcount(v) >= 2) p.cand.push_back(v);
    p.xr.assign(size_t(1) << m, 0);
    p.added.assign(size_t(1) << m, 0);
    p.pattern.assign(size_t(m) + 1, std::vector<int64_t>(size_t(longest - 2), 0));
    p.walk(0, 0);
    *sets = p.sets;
    return p.best;
}

static std::vector<int64_t> engineSearch(int32_t f, int32_t k, int32_t R, Boolean prune, int32_t *status) {
    DoeSearch rec{};
    doeInitSearch(&rec, nullptr, nullptr);
    rec.levels = 2, rec.factors = f, rec.runExponent = k, rec.resolution = R, rec.longestWord = -1;
    rec.pruneSeen = prune;
    // Pruned, the search runs to its end; unpruned it keeps the dialog's
    // one-minute limit and the best design found by then.
    if (prune) rec.timeLimit = 1 << 30;
    zgfinit(2, &rec.field);
    *status = doeBuildDesign(&rec);
    std::vector<int64_t> out;
    if (*status == 0) {
        int32_t *pat = doeWordLengths(&rec);
        if (pat) {
            for (int32_t len = 3; len <= R + 2; len++) out.push_back(pat[len - 1]);
            zpoolfree(&zScratchPool, pat);
        }
    }
    doeFreeSearch(&rec);
    zpoolfreeall(&zScratchPool);
    return out;
}

static void show(const char *what, const std::vector<int64_t> &p) {
    std::printf("  %s A3..A6:", what);
    for (int64_t a : p) std::printf(" %lld", (long long)a);
    std::printf("\n");
}

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    TDInstall();
    InitResources();
    MEMInit();
    struct Case {
        int32_t f, k;
    } cases[] = {{12, 6}, {12, 7}};
    const int32_t R = 4;
    int failed = 0;
    // The enumeration against published minimum-aberration patterns (Chen,
    // Sun and Wu 1993) first: 2^(7-2), 2^(8-3), 2^(8-4).
    struct Known {
        int32_t k, m;
        std::vector<int64_t> pattern;
    } known[] = {{5, 2, {0, 1, 2, 0}}, {5, 3, {0, 3, 4, 0}}, {4, 4, {0, 14, 0, 0}}};
    for (const Known &c : known) {
        int64_t sets = 0;
        bool same = plainSearch(c.k, c.m, R + 2, &sets) == c.pattern;
        std::printf("enumeration of 2^(%d-%d) gives the published pattern: %s\n", c.k + c.m, c.m, same ? "yes" : "NO");
        if (!same) failed = 1;
    }
    for (const Case &c : cases) {
        std::printf("2^(%d-%d) in %d runs, resolution %d\n", c.f, c.f - c.k, 1 << c.k, R);
        int32_t status = 0;
        double t0 = now();
        std::vector<int64_t> found = engineSearch(c.f, c.k, R, true, &status);
        double t1 = now();
        int32_t status2 = 0;
        double u0 = now();
        std::vector<int64_t> unpruned = engineSearch(c.f, c.k, R, false, &status2);
        double u1 = now();
        int64_t sets = 0;
        double p0 = now();
        std::vector<int64_t> plain = plainSearch(c.k, c.f - c.k, R + 2, &sets);
        double p1 = now();
        show("search     ", found);
        show("unpruned   ", unpruned);
        std::printf("  search without pruning, one-minute limit: %.3f s (status %d)\n", u1 - u0,
                    (int)status2);
        show("enumeration", plain);
        std::printf("  search %.3f s (status %d); enumeration of %lld generator sets %.3f s\n", t1 - t0, (int)status,
                    (long long)sets, p1 - p0);
        std::printf("  ratio %.4f (goal 0.1 or less); same pattern: %s\n", (t1 - t0) / (p1 - p0),
                    found == plain ? "yes" : "NO");
        if (found != plain) failed = 1;
    }
    return failed;
}

// The Tables menu's engines on large tables, each beside the same job done
// plainly in this program: sorting 1,000,000 rows by a numeric and a
// character key (std::stable_sort of a row index), a summary by a
// 1,000-level group (hash aggregation, then the groups in order), and a
// join of those rows with a 1,000-row table by key (hash join).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "tables/services.h"

// Fills one table from vectors that stay in memory, then twice gives the same data to the table
// engines and to plain loops over the vectors. Each job times the engine, then the plain version,
// prints both through report, and only then compares the results, so the checking is not in either
// time. A difference is printed but leaves the exit status at 0. Times are wall time from a steady
// clock, which does not jump when the system time is set.
static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The loop over passes in main counts with this global, so report can label its line without being
// handed the number: 0 prints first, 1 prints again.
static int gPass;

// Each job runs twice. Both pay for the fresh pages their large blocks
// touch where the C library returns freed blocks to the system at once;
// on a machine whose first touch of a page is slow that cost outweighs the
// work. Run with
//   GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4294967296:glibc.malloc.trim_threshold=4294967296
// to let the second run reuse the heap the first freed.
static void report(const char *what, double ours, double plain) {
    // The last figure is ours over plain: 0.5 s against 0.25 s prints 2.00x, and below 1 the
    // engine was faster.
    printf("%-34s %-6s %8.3f s   plain %8.3f s   %5.2fx\n", what, gPass ? "again" : "first", ours, plain, ours / plain);
}

static SmdVar *numericColumn(SmdTable *t, const char *name, const std::vector<double> &x) {
    // The name is passed as a Pascal string, its length in byte 0 and no terminator: "key" becomes
    // 3, 'k', 'e', 'y'.
    Str255 n;
    n[0] = (unsigned char)strlen(name);
    memcpy(n + 1, name, n[0]);
    SmdVar *v = smdVarNew(t, n, 8, smdNumeric, 0, 0);
    smdAddVar(t, v, -1);
    // Copies the raw doubles in one go, so the column's block must already hold x.size() * 8
    // bytes, 8,000,000 for a million rows; nothing here checks it.
    memcpy(*v->data, x.data(), x.size() * 8);
    return v;
}

static SmdVar *textColumn(SmdTable *t, const char *name, const std::vector<std::string> &s, int32_t width) {
    Str255 n;
    n[0] = (unsigned char)strlen(name);
    memcpy(n + 1, name, n[0]);
    SmdVar *v = smdVarNew(t, n, width, smdCharacter, -1, 0);
    smdAddVar(t, v, -1);
    uint8_t *c = (uint8_t *)*v->data;
    for (size_t r = 0; r < s.size(); r++) {
        // A cell is width bytes, a length byte and then the characters, so row 2 starts at byte 16
        // when width is 8. A string longer than width - 1 would run into the next cell; the names
        // here have 1 to 6 letters.
        c[r * width] = (uint8_t)s[r].size();
        memcpy(c + r * width + 1, s[r].data(), s[r].size());
    }
    return v;
}

// An argument names the one job to run: sort, summary or join.
int main(int argc, char **argv) {
    MEMInit();
    const char *only = argc > 1 ? argv[1] : nullptr;
    auto wanted = [&](const char *job) { return !only || !strcmp(only, job); };
    const int32_t rows = 1000000, levels = 1000;
    // The fixed seed gives the same data on each run. All columns draw from this one generator, so
    // adding or moving a draw changes the values after it.
    std::mt19937 rng(42);
    std::vector<double> key(rows), group(rows), x(rows);
    std::vector<std::string> name(rows);
    for (int32_t r = 0; r < rows; r++) {
        key[r] = (double)(rng() % 5000);
        group[r] = (double)(rng() % levels);
        x[r] = (double)(rng() % 100000) / 100.0;
        int len = 1 + (int)(rng() % 6);
        std::string s;
        for (int i = 0; i < len; i++) s += (char)('a' + rng() % 26);
        name[r] = s;
    }
    SmdTable *t = smdNew(4, rows);
    smdSetRowCount(t, rows);
    SmdVar *vk = numericColumn(t, "key", key);
    SmdVar *vn = textColumn(t, "name", name, 8);
    SmdVar *vg = numericColumn(t, "group", group);
    SmdVar *vx = numericColumn(t, "x", x);
    for (gPass = 0; gPass < 2; gPass++) {

        double t0, ours, plain;
        // ---- sort by key, then name
        if (wanted("sort")) {
            t0 = now();
            SmdVar *keys[] = {vk, vn};
            SmdTable *sorted = smdSortTable(t, PSTR("sorted"), keys, nullptr, 2, 0);
            ours = now() - t0;
            t0 = now();
            std::vector<int32_t> idx(rows);
            for (int32_t r = 0; r < rows; r++) idx[r] = r;
            std::stable_sort(idx.begin(), idx.end(), [&](int32_t a, int32_t b) {
                if (key[a] != key[b]) return key[a] < key[b];
                return name[a] < name[b];
            });
            // All four columns are gathered in sorted order, though only sx is compared below, so
            // the plain time covers moving whole rows and not just ordering them.
            std::vector<double> sx(rows), sk(rows), sg(rows);
            std::vector<std::string> sn(rows);
            for (int32_t r = 0; r < rows; r++) {
                sk[r] = key[idx[r]];
                sn[r] = name[idx[r]];
                sg[r] = group[idx[r]];
                sx[r] = x[idx[r]];
            }
            plain = now() - t0;
            report("sort 1,000,000 rows by two keys", ours, plain);
            int32_t differ = 0;
            // Samples every 997th row, 1,004 in all, of column 3, which is x. Rows equal in key
            // and name keep their original order under std::stable_sort, so a match also needs the
            // engine to order ties that way. A null result skips the loop and is caught by the
            // next test.
            for (int32_t r = 0; sorted && r < rows; r += 997) {
                double d;
                smdVarDValue(sorted, smdGetVar(sorted, 3), r, &d);
                if (d != sx[r]) differ++;
            }
            if (!sorted || differ) printf("  the sorted tables differ at %d sampled rows\n", differ);
            smdDispose(sorted);
        }

        // ---- summary: mean of x by group
        if (wanted("summary")) {
            t0 = now();
            SmdVar *groups[] = {vg};
            SmdTable *s = summNewTable(t, groups, nullptr, 1);
            SummSpec spec = {};
            spec.source = t;
            spec.summary = s;
            spec.statCount = 1;
            spec.statCols = (SmdVar **)MEMNewClear(sizeof(SmdVar *), PSTR("bench"));
            spec.statCodes = (int16_t *)MEMNewClear(2, PSTR("bench"));
            spec.statCols[0] = vx;
            spec.statCodes[0] = 7;
            // Without a summary table built stays 0, which also keeps the check further down from
            // asking a null table for its row count.
            int32_t built = s ? summBuild(&spec) : 0;
            summSpecFree(&spec);
            ours = now() - t0;
            t0 = now();
            std::unordered_map<double, std::pair<double, int32_t>> agg;
            for (int32_t r = 0; r < rows; r++) {
                // A group met for the first time starts with a zero sum and a zero count; first
                // adds up x and second counts the rows.
                auto &a = agg[group[r]];
                a.first += x[r];
                a.second++;
            }
            std::vector<std::pair<double, double>> means;
            for (auto &kv : agg) means.push_back({kv.first, kv.second.first / kv.second.second});
            // The map yields groups in no particular order, while the check pairs row g of the
            // summary with means[g], so the means must be in ascending group order.
            std::sort(means.begin(), means.end());
            plain = now() - t0;
            report("summary by a 1,000-level group", ours, plain);
            if (!built || smdGetRowCount(s) != (int32_t)means.size()) printf("  the summaries differ\n");
            else {
                int32_t differ = 0;
                for (int32_t g = 0; g < (int32_t)means.size(); g++) {
                    double k, m;
                    smdVarDValue(s, smdGetVar(s, 0), g, &k);
                    smdVarDValue(s, smdGetVar(s, 2), g, &m);
                    // Group values must be equal exactly, but a mean may be off by a billionth of
                    // its size, since adding the same doubles in another order can round
                    // differently. For a mean of 500 that is 0.0000005.
                    if (k != means[g].first || std::abs(m - means[g].second) > 1e-9 * std::abs(means[g].second))
                        differ++;
                }
                if (differ) printf("  the summaries differ in %d groups\n", differ);
            }
            smdDispose(s);
        }

        // ---- join with a 1,000-row table by group
        if (wanted("join")) {
            std::vector<double> k2(levels), v2(levels);
            // Keys 0 to 999 occur once each and cover all values of group, so each row of t has
            // exactly one partner and 1,000,000 rows are expected. Group 7 brings in v = 21.
            for (int32_t r = 0; r < levels; r++) k2[r] = r, v2[r] = r * 3.0;
            SmdTable *u = smdNew(2, levels);
            smdSetRowCount(u, levels);
            SmdVar *uk = numericColumn(u, "group", k2);
            numericColumn(u, "v", v2);
            SmdVar *ka[] = {vg}, *kb[] = {uk};
            JoinSpec js = {t, 1, ka, 0, u, 1, kb, 0};
            // The leading 6 equals the number of entries after it, as many as the columns of both
            // tables together, four in t and two in u.
            int16_t sel[] = {6, 1, 2, 3, 4, 5, 6};
            t0 = now();
            SmdTable *j = smdJoin(&js, sel, 2, PSTR("joined"));
            ours = now() - t0;
            t0 = now();
            std::unordered_map<double, int32_t> at;
            for (int32_t r = 0; r < levels; r++) at[k2[r]] = r;
            std::vector<double> jk, jg, jx, jv;
            std::vector<std::string> jn;
            jk.reserve(rows), jg.reserve(rows), jx.reserve(rows), jv.reserve(rows), jn.reserve(rows);
            for (int32_t r = 0; r < rows; r++) {
                auto it = at.find(group[r]);
                if (it == at.end()) continue;
                jk.push_back(key[r]);
                jn.push_back(name[r]);
                jg.push_back(group[r]);
                jx.push_back(x[r]);
                jv.push_back(v2[it->second]);
            }
            plain = now() - t0;
            report("join with a 1,000-row table", ours, plain);
            // Only the number of rows is compared here, not the cells.
            if (!j || smdGetRowCount(j) != (int32_t)jv.size()) printf("  the joined tables differ in rows\n");
            smdDispose(j);
            smdDispose(u);
        }
    }
    smdDispose(t);
    return 0;
}

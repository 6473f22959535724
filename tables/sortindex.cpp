// The sort index: rows of a table ordered by one or more key columns, with
// the runs of equal keys marked by countdowns, and the distinct values of a
// column built on it. The sort compares through pointers into the key
// columns' cells, so it copies no value and allocates nothing while it runs.
#include <cstring>

#include "tables/services.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdata.h"
#include "kit/sound.h"

ScdatSortEntry *scdatNewSortList(int32_t n) {
    return (ScdatSortEntry *)MEMNewClearAlert((n > 0 ? n : 1) * (int32_t)sizeof(ScdatSortEntry), TAG("smdSortSiList"));
}

// ---- comparators: a missing first value sorts first, even against a
// missing second one (the Shell sort never asks a cell against itself).

template <typename T>
static T loadAs(const void *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
static int32_t compareInts(const void *a, const void *b, T missing) {
    T x = loadAs<T>(a), y = loadAs<T>(b);
    if (x == missing) return -1;
    if (y == missing) return 1;
    return x < y ? -1 : x > y ? 1 : 0;
}

int32_t scdatCompareInt32(const void *a, const void *b) { return compareInts<int32_t>(a, b, smdMissing4); }
int32_t scdatCompareInt16(const void *a, const void *b) { return compareInts<int16_t>(a, b, smdMissing2); }
int32_t scdatCompareInt8(const void *a, const void *b) { return compareInts<int8_t>(a, b, smdMissing1); }
int32_t scdatCompareCodes(const void *a, const void *b) { return compareInts<uint8_t>(a, b, smdMissingCode); }

int32_t scdatCompareRowStates(const void *a, const void *b) {
    int16_t x = loadAs<int16_t>(a), y = loadAs<int16_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int32_t summCompareDoubles(const void *a, const void *b) {
    double x = loadAs<double>(a), y = loadAs<double>(b);
    if (numIsMissing(x)) return -1;
    if (numIsMissing(y)) return 1;
    return x < y ? -1 : x > y ? 1 : 0;
}

int32_t summComparePstr(const void *a, const void *b) {
    return pstrCompare((const unsigned char *)a, (const unsigned char *)b);
}

ScdatCompare scdatComparator(int32_t storage) {
    switch (storage) {
        case -4: return scdatCompareInt32;
        case -2: return scdatCompareInt16;
        case -1: return scdatCompareInt8;
        case 1: return summCompareDoubles;
        case 2: return summComparePstr;
        case 3: return scdatCompareRowStates;
        case 4: return scdatCompareCodes;
        default: return nullptr;
    }
}

// Equality that finds runs: two missing cells are equal.
static bool cellsEqual(int32_t storage, const void *a, const void *b) {
    switch (storage) {
        case -4: return loadAs<int32_t>(a) == loadAs<int32_t>(b);
        case -2:
        case 3: return loadAs<int16_t>(a) == loadAs<int16_t>(b);
        case -1: return loadAs<int8_t>(a) == loadAs<int8_t>(b);
        case 4: return loadAs<uint8_t>(a) == loadAs<uint8_t>(b);
        case 1: {
            double x = loadAs<double>(a), y = loadAs<double>(b);
            bool mx = numIsMissing(x), my = numIsMissing(y);
            return mx || my ? mx && my : x == y;
        }
        case 2: return pstrCompare((const unsigned char *)a, (const unsigned char *)b) == 0;
        default: return false;
    }
}

// ---- Shell sorts with the halving gap scheme

static void swapEntries(ScdatSortEntry *e, int32_t i, int32_t j) {
    ScdatSortEntry x = e[i];
    e[i] = e[j];
    e[j] = x;
}

void scdatShellSort(ScdatSortEntry *e, int32_t n, ScdatCompare cmp) {
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++)
            for (int32_t j = i - gap; j >= 0 && cmp(e[j].key, e[j + gap].key) > 0; j -= gap) swapEntries(e, j, j + gap);
}

void scdatShellSortDescending(ScdatSortEntry *e, int32_t n, ScdatCompare cmp) {
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++)
            for (int32_t j = i - gap; j >= 0 && cmp(e[j].key, e[j + gap].key) < 0; j -= gap) swapEntries(e, j, j + gap);
}

// Moves only the row words: the other words stay with their places.
void scdatSortTiesByRow(ScdatSortEntry *e, int32_t n) {
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++)
            for (int32_t j = i - gap; j >= 0 && e[j + gap].row < e[j].row; j -= gap) {
                intptr_t r = e[j].row;
                e[j].row = e[j + gap].row;
                e[j + gap].row = r;
            }
}

static void countdown(ScdatSortEntry *e, int32_t k) {
    for (int32_t i = 0; i < k; i++) e[i].count = k - i;
}

// Splits every run of the list by the current key's equality and sorts the
// sub-runs by the next key (or by row without one). -999 refuses the next
// key; 0 means no sub-run of two or more was found.
static int32_t sortRefine(SmdTable *t, ScdatSortEntry *e, int32_t n, int32_t storage, SmdVar *next, int16_t desc) {
    ScdatCompare cmp = nullptr;
    int32_t nextStorage = 99;
    if (next) {
        nextStorage = smdVarStorage(smdVarDataOwner(next));
        cmp = scdatComparator(nextStorage);
        if (!cmp) {
            SysBeep(10);
            return -999;
        }
    }
    bool any = false;
    int32_t i = 0;
    while (i < n) {
        if (!e[i].key) {
            i++;
            continue;
        }
        int32_t runEnd = i + e[i].count;
        if (runEnd > n) runEnd = n;
        while (i < runEnd) {
            const void *first = e[i].key;
            int32_t k = 1;
            while (i + k < runEnd && cellsEqual(storage, first, e[i + k].key)) k++;
            if (k == 1) {
                e[i].key = nullptr;
                e[i].count = 1;
            } else {
                any = true;
                if (next) {
                    for (int32_t j = i; j < i + k; j++) e[j].key = smdVarCellPtr(t, next, (int32_t)e[j].row);
                    if (desc) scdatShellSortDescending(e + i, k, cmp);
                    else scdatShellSort(e + i, k, cmp);
                } else scdatSortTiesByRow(e + i, k);
                countdown(e + i, k);
            }
            i += k;
        }
    }
    return any ? nextStorage : 0;
}

ScdatSortEntry *scdatSortRows(SmdTable *t, ScdatSortEntry *list, const int32_t *rows, int32_t n, int32_t keyCount,
                              SmdVar *const *keys, const int16_t *descending) {
    if (keyCount < 1 || !keys || !keys[0]) return nullptr;
    bool own = !list;
    if (own && !(list = scdatNewSortList(n))) return nullptr;
    SmdVar *cur = keys[0];
    ScdatCompare cmp = scdatComparator(smdVarStorage(smdVarDataOwner(cur)));
    if (!cmp || !smdVarCellPtr(t, cur, -1)) {
        SysBeep(10);
        if (own) MEMFree(&list);
        return nullptr;
    }
    for (int32_t i = 0; i < n; i++) {
        list[i].row = rows ? rows[i] : i;
        list[i].key = smdVarCellPtr(t, cur, (int32_t)list[i].row);
    }
    if (descending && descending[0]) scdatShellSortDescending(list, n, cmp);
    else scdatShellSort(list, n, cmp);
    countdown(list, n);
    int32_t storage = smdVarStorage(smdVarDataOwner(cur));
    for (int32_t k = 1; k < keyCount; k++) {
        SmdVar *next = keys[k];
        if (!next || !smdVarCellPtr(t, next, -1)) {
            SysBeep(10);
            break;
        }
        int32_t r = sortRefine(t, list, n, storage, next, descending ? descending[k] : 0);
        if (r == -999) break;
        smdVarCellPtr(t, cur, -2);
        cur = next;
        storage = r ? r : smdVarStorage(smdVarDataOwner(cur));
        if (r == 0) break;
    }
    sortRefine(t, list, n, storage, nullptr, 0);
    smdVarCellPtr(t, cur, -2);
    return list;
}

ScdatSortEntry *scdatSortIndex(SmdTable *t, SmdVar *const *keys, const int16_t *descending, int32_t keyCount,
                               ScdatSortEntry *list) {
    return scdatSortRows(t, list, nullptr, smdGetRowCount(t), keyCount, keys, descending);
}

int32_t scdatSortRowsGroups(SmdTable *t, ScdatSortEntry *list, const int32_t *rows, int32_t n, SmdVar *const *keys,
                            int32_t keyCount) {
    if (!scdatSortRows(t, list, rows, n, keyCount, keys, nullptr)) return 0;
    return scdatSortGroupCount(list, n);
}

int32_t *scdatSortListRows(ScdatSortEntry *list, int32_t n) {
    if (!list) return nullptr;
    int32_t *rows = (int32_t *)MEMNewAlert((n > 0 ? n : 1) * 4, TAG("SortIndex"));
    if (rows)
        for (int32_t i = 0; i < n; i++) rows[i] = (int32_t)list[i].row;
    MEMFree(&list);
    return rows;
}

int32_t *scdatSortRowIndex(SmdTable *t, SmdVar *const *keys, const int16_t *descending, int32_t keyCount) {
    return scdatSortListRows(scdatSortIndex(t, keys, descending, keyCount, nullptr), smdGetRowCount(t));
}

int32_t scdatSortGroupCount(const ScdatSortEntry *list, int32_t n) {
    int32_t groups = 0;
    for (int32_t i = 0; i < n; groups++) i += list[i].count > 0 ? list[i].count : 1;
    return groups;
}

int32_t scdatSortMaxGroup(const ScdatSortEntry *list, int32_t k) {
    int32_t best = 0, i = 0;
    for (int32_t g = 0; g < k; g++) {
        int32_t c = list[i].count > 0 ? list[i].count : 1;
        if (c > best) best = c;
        i += c;
    }
    return best;
}

// ---- distinct values

static bool groupAllExcluded(SmdTable *t, const ScdatSortEntry *e, int32_t c) {
    const uint16_t *states = smdGetRowStates(t);
    if (!states) return false;
    for (int32_t i = 0; i < c; i++)
        if (!(states[e[i].row] & rsExcluded)) return false;
    return true;
}

// Removes the entries of dropped groups (first entry's row negative).
static void compactList(ScdatSortEntry *e, int32_t n) {
    int32_t out = 0;
    for (int32_t i = 0; i < n;) {
        int32_t c = e[i].count > 0 ? e[i].count : 1;
        if (e[i].row >= 0) {
            memmove(e + out, e + i, (size_t)c * sizeof *e);
            out += c;
        }
        i += c;
    }
}

int32_t scdatDistinctValues(SmdTable *t, ScdatSortEntry *list, SmdVar *v, int32_t options, void **values,
                            int32_t **firstRows) {
    int32_t n = smdGetRowCount(t);
    if (values) *values = nullptr;
    if (firstRows) *firstRows = nullptr;
    if (n <= 0) return 0;
    bool own = !list;
    SmdVar *keys[1] = {v};
    ScdatSortEntry *e = scdatSortIndex(t, keys, nullptr, 1, list);
    if (!e) return 0;
    int32_t groups = scdatSortGroupCount(e, n), result = 0;
    int32_t *first = nullptr;
    uint8_t *out = nullptr;
    if (groups > 32767) {
        result = -1;
        goto done;
    }
    if (firstRows && !(first = (int32_t *)MEMNewAlert(groups * 4, TAG("sortRowIndex")))) goto done;
    {
        int32_t dropped = 0;
        if (options & 3) {
            for (int32_t i = 0, g = 0; i < n; g++) {
                int32_t c = e[i].count > 0 ? e[i].count : 1;
                bool drop = (g == 0 && smdIsMissing(t, v, (int32_t)e[i].row)) || groupAllExcluded(t, e + i, c);
                if (drop) {
                    e[i].row = -(e[i].row + 1);
                    dropped++;
                }
                i += c;
            }
        }
        int32_t kept = groups - dropped;
        if (kept <= 0) goto done;
        int32_t w = smdVarValueWidth(v, (options & 4) != 0);
        if (!(out = (uint8_t *)MEMNewClearAlert(kept * w, TAG("distinctValueTab")))) goto done;
        uint8_t buf[256];
        for (int32_t i = 0, k = 0; i < n;) {
            int32_t c = e[i].count > 0 ? e[i].count : 1;
            if (e[i].row >= 0) {
                int32_t r = (int32_t)e[i].row;
                if (options & 4) smdVarValue(t, v, r, buf);
                else smdVarDValue(t, v, r, buf);
                memcpy(out + (size_t)k * w, buf, (size_t)w);
                if (first) first[k] = r;
                k++;
            }
            i += c;
        }
        if (dropped) compactList(e, n);
        result = kept;
    }
done:
    if (result > 0) {
        if (values) *values = out;
        else MEMFree(&out);
        if (firstRows) *firstRows = first;
        else MEMFree(&first);
    } else {
        MEMFree(&out);
        MEMFree(&first);
    }
    if (own) MEMFree(&e);
    return result;
}

// Natural merge sort with tie groups, and the rest of the sorting kit.
// Nothing here keeps state between calls, so a compare procedure may sort
// again from inside a sort.
#include "numeric/sortties.h"

#include <cstring>

#include "foundation/blockops.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/alerts.h"
#include "host/services.h"
#include "shell/services.h"

// ---- zmsort -------------------------------------------------------------

static void joinGroup(int32_t *plink, int32_t *tlink, int32_t head, int32_t first, int32_t last) {
    // tlink[head] is the last member of head's group, so a whole chain is appended without walking
    // it. Only the entries of current heads count; those of rows already absorbed are stale or
    // never set.
    plink[tlink[head]] = first;
    tlink[head] = last;
}

// Cuts the input into strictly ascending runs of group heads in work, with run r spanning
// runs[r-1] to runs[r]. Each row is compared only with the last head written, so ties between
// neighbours are chained here and the other ties are left to the merges. n must be at least 1.
int32_t zmsortchk(const int32_t *order, int32_t *work, int32_t *runs, int32_t *plink, int32_t *tlink, int32_t n,
                  SortCompareProc compare, void *context) {
    int32_t cnt = 1, nr = 0, runStart = 0;
    work[0] = order[0];
    plink[order[0]] = -1;
    tlink[order[0]] = order[0];
    runs[0] = 0;
    for (int32_t t = 1; t < n; t++) {
        int32_t v = order[t], last = work[cnt - 1];
        int32_t c = compare(context, v, last);
        if (c == 0) {
            plink[v] = -1;
            joinGroup(plink, tlink, last, v, v);
            continue;
        }
        plink[v] = -1;
        tlink[v] = v;
        work[cnt++] = v;
        if (c < 0) {
            // A run holding a single head can still be turned round, so a smaller newcomer is
            // swapped in front of it instead of opening a run. Keys 5, 3, 4 give the run 3, 5 and
            // then a new run with 4, so runs becomes 0, 2, 3, 0. Each run but the last therefore
            // has at least two heads.
            if (cnt - 1 - runStart == 1) {
                work[cnt - 1] = last;
                work[cnt - 2] = v;
            } else {
                runs[++nr] = cnt - 1;
                runStart = cnt - 1;
            }
        }
    }
    runs[++nr] = cnt;
    // Zero can end the list because a real run end is at least 1. runs thus needs room for nr + 2
    // entries.
    runs[nr + 1] = 0;
    if (appTraceRowsOn()) logPString(PSTR("after zmsortchk"));
    return nr;
}

// Merges two neighbouring runs of heads and returns the new end of dst, which falls short of the
// input length by one for each pair of groups joined.
static int32_t mergeRuns(const int32_t *src, int32_t *dst, int32_t k, int32_t a, int32_t aEnd, int32_t b, int32_t bEnd,
                         int32_t *plink, int32_t *tlink, SortCompareProc compare, void *context) {
    while (a < aEnd && b < bEnd) {
        int32_t c = compare(context, src[a], src[b]);
        if (c < 0) {
            dst[k++] = src[a++];
        } else if (c > 0) {
            dst[k++] = src[b++];
        } else {
            // The left run came earlier in the input, so putting the right group behind the left
            // one keeps members in input order. The left head stays unwritten for now; the next
            // right head is strictly greater, so the following compare releases it.
            joinGroup(plink, tlink, src[a], src[b], tlink[src[b]]);
            b++;
        }
    }
    while (a < aEnd) dst[k++] = src[a++];
    while (b < bEnd) dst[k++] = src[b++];
    return k;
}

// Run ends are rewritten in place: the reading stays ahead of the writing.
Boolean zmsortSTEP(const int32_t *src, int32_t *dst, int32_t *runs, int32_t *plink, int32_t *tlink,
                   SortCompareProc compare, void *context) {
    int32_t idx = 0, w = 1, k = 0;
    while (runs[idx + 1] != 0) {
        int32_t lo = runs[idx], mid = runs[idx + 1], hi = runs[idx + 2];
        if (hi != 0) {
            k = mergeRuns(src, dst, k, lo, mid, mid, hi, plink, tlink, compare, context);
            idx += 2;
        } else {
            // A run without a partner must still be copied, since the next pass reads only from
            // dst.
            for (int32_t i = lo; i < mid; i++) dst[k++] = src[i];
            idx += 1;
        }
        // With no ties, ends 0, 2, 4, 5, 0 become 0, 4, 5, 0. Ties make the ends smaller, as k
        // counts the heads actually written.
        runs[w++] = k;
    }
    runs[w] = 0;
    if (appTraceRowsOn()) logPString(PSTR("after zmsortSTEP"));
    return w - 1 > 1;
}

int32_t zmsort(int32_t *order, int32_t *work, int32_t *runs, int32_t *plink, int32_t *tlink, int32_t n,
               SortCompareProc compare, void *context) {
    if (n < 1) return 0;
    if (appTraceRowsOn()) logPrintf(" IN ZMSORT n=%ld \n\n\n\n.....", (long)n);
    // A first entry of -1 asks for rows 0 to n-1; otherwise order must already list the rows to
    // sort.
    if (order[0] == -1)
        for (int32_t i = 0; i < n; i++) {
            order[i] = i;
            plink[i] = -1;
        }
    // The runs start out in work, and each pass then swaps the roles of work and order. After the
    // swap, from points to the newest result.
    int32_t nr = zmsortchk(order, work, runs, plink, tlink, n, compare, context);
    int32_t *from = work, *to = order;
    while (nr > 1) {
        bool more = zmsortSTEP(from, to, runs, plink, tlink, compare, context);
        int32_t *t = from;
        from = to;
        to = t;
        if (!more) break;
    }
    // With one run left, its end is the number of distinct keys. Only that many entries of order
    // are meaningful; the remaining rows are reached through plink.
    int32_t G = runs[1];
    if (from == work) memcpy(order, work, sizeof(int32_t) * G);
    return G;
}

int32_t sortGroupCount(const int32_t *order, const int32_t *plink, const int32_t *freq, int32_t g) {
    int32_t size = 0;
    // A negative link ends the chain. With freq each member adds its frequency, without it 1.
    for (int32_t i = order[g]; i >= 0; i = plink[i]) size += freq ? freq[i] : 1;
    return size;
}

int32_t sortGroupCounts(const int32_t *order, const int32_t *plink, int32_t *sizes, int32_t G, const int32_t *freq) {
    int32_t total = 0;
    for (int32_t g = 0; g < G; g++) {
        int32_t s = sortGroupCount(order, plink, freq, g);
        if (sizes) sizes[g] = s;
        total += s;
    }
    return total;
}

// ---- ranks and concordance ---------------------------------------------

int32_t sortMidRanks(const double *keys, const double *values, double *ranks, int32_t n, const int32_t *index,
                     double *tieSums) {
    // Over tie groups of t ranked rows, the four sums collect t(t-1) times 2t+5, 1, t-2 and t+1. A
    // pair adds 18, 2, 0 and 6.
    if (tieSums) tieSums[0] = tieSums[1] = tieSums[2] = tieSums[3] = 0.0;
    int32_t r = 0;
    for (int32_t i = 0; i < n;) {
        int32_t j = i;
        while (j + 1 < n && !(keys[index[j + 1]] > keys[index[j]])) j++;
        int32_t t = 0;
        // Rows with a missing value take up no rank and do not enlarge the tie; their entry in
        // ranks is left as it was.
        for (int32_t k = i; k <= j; k++) t += !numIsMissing(values[index[k]]);
        if (t > 1 && tieSums) {
            double td = t, q = td * (td - 1.0);
            tieSums[0] += (2.0 * td + 5.0) * q;
            tieSums[1] += q;
            tieSums[2] += (td - 2.0) * q;
            tieSums[3] += (td + 1.0) * q;
        }
        // The mean of ranks r+1 to r+t: with r = 2 and t = 3, ranks 3, 4 and 5 give 4.
        double rank = r + (t + 1) / 2.0;
        for (int32_t k = i; k <= j; k++)
            if (!numIsMissing(values[index[k]])) ranks[index[k]] = rank;
        r += t;
        i = j + 1;
    }
    return r;
}

static bool pairGreater(const double *x, const double *y, int32_t a, int32_t b) {
    return x[a] > x[b] || (x[a] == x[b] && y[a] > y[b]);
}

void sortIndexByPair(const double *x, const double *y, int32_t n, int32_t *index) {
    for (int32_t i = 0; i < n; i++) index[i] = i;
    // The last gap is 1, a plain insertion sort, which completes the order whatever the wider gaps
    // left. Rows equal in both x and y may end up in either order.
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++)
            for (int32_t j = i; j >= gap && pairGreater(x, y, index[j - gap], index[j]); j -= gap) {
                int32_t t = index[j];
                index[j] = index[j - gap];
                index[j - gap] = t;
            }
}

// Leaves in counts[row] one plus the number of rows before it in (x, y) order whose y is not
// greater, gathered during a merge sort by y. For y values 2, 1, 3 in that order the counts are 1,
// 1, 3.
void sortPairMerge(const double *x, const double *y, int32_t n, int32_t *byXY, int32_t *byY, int32_t *work,
                   int32_t *counts) {
    sortIndexByPair(x, y, n, byXY);
    for (int32_t i = 0; i < n; i++) {
        counts[i] = 1;
        byY[i] = byXY[i];
    }
    int32_t *src = byY, *dst = work;
    for (int32_t width = 1; width < n; width *= 2) {
        for (int32_t lo = 0; lo < n; lo += 2 * width) {
            int32_t mid = lo + width < n ? lo + width : n, hi = lo + 2 * width < n ? lo + 2 * width : n;
            int32_t a = lo, b = mid, k = lo, c = 0;
            while (a < mid && b < hi) {
                // On equal y the left row goes first, so that c already includes it when the right
                // row is reached. A strict compare would leave ties out of the counts.
                if (y[src[b]] >= y[src[a]]) {
                    dst[k++] = src[a++];
                    c++;
                } else {
                    counts[src[b]] += c;
                    dst[k++] = src[b++];
                }
            }
            while (b < hi) {
                counts[src[b]] += c;
                dst[k++] = src[b++];
            }
            while (a < mid) dst[k++] = src[a++];
        }
        int32_t *t = src;
        src = dst;
        dst = t;
    }
    // After an odd number of passes the result lies in work.
    if (src != byY) memcpy(byY, src, sizeof(int32_t) * n);
}

// ---- Shell sorts (descending) and unique counts --------------------------

void sortShellDesc(double *a, int32_t n) {
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++)
            for (int32_t j = i; j >= gap && a[j] > a[j - gap]; j -= gap) {
                double t = a[j];
                a[j] = a[j - gap];
                a[j - gap] = t;
            }
}

// Shell sort of an index, largest key first, for either key type.
template <typename Key>
static void shellIndexDesc(const Key *keys, int32_t *index, int32_t n) {
    for (int32_t gap = n / 2; gap > 0; gap /= 2)
        for (int32_t i = gap; i < n; i++)
            for (int32_t j = i; j >= gap && keys[index[j]] > keys[index[j - gap]]; j -= gap) {
                int32_t t = index[j];
                index[j] = index[j - gap];
                index[j - gap] = t;
            }
}

void sortShellIndexDesc(const double *keys, int32_t *index, int32_t n) { shellIndexDesc(keys, index, n); }

void sortIndexDesc(const double *keys, int32_t *index, int32_t n) {
    for (int32_t i = 0; i < n; i++) index[i] = i;
    sortShellIndexDesc(keys, index, n);
}

void sortShellIndexIntDesc(const int32_t *keys, int32_t *index, int32_t n) { shellIndexDesc(keys, index, n); }

// Equal values must be adjacent and n at least 1. Packs the distinct values to the front of a: 7,
// 7, 4 becomes 7, 4 with counts 2 and 1.
int32_t sortUniqueCounts(double *a, int32_t n, double *counts) {
    int32_t k = 0;
    counts[0] = 1.0;
    for (int32_t i = 1; i < n; i++) {
        if (!(a[i] < a[k] || a[i] > a[k])) {
            counts[k] += 1.0;
        } else {
            a[++k] = a[i];
            counts[k] = 1.0;
        }
    }
    return k + 1;
}

// ---- binary searches -------------------------------------------------------

template <class Cmp>
static int32_t binarySearch(int32_t count, Cmp cmp) {
    int32_t lo = 0, hi = count - 1, mid = 0, last = -1;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        last = cmp(mid);
        if (last == 0) return mid;
        if (last > 0) lo = mid + 1;
        else hi = mid - 1;
    }
    // The last probe settles the insertion point: behind it if the key was greater, otherwise at
    // it. Searching 25 in 10, 20, 30 returns -3, meaning insert at 2. The offset of one keeps a
    // miss at position 0 distinct from a hit there; an empty array gives -1.
    int32_t ins = last > 0 ? mid + 1 : mid;
    return -(ins + 1);
}

int32_t sortSearchPstr(ConstStr255Param key, const void *base, int32_t count, int32_t width) {
    const unsigned char *b = (const unsigned char *)base;
    return binarySearch(count, [&](int32_t i) { return pstrCompare(key, b + (int64_t)i * width); });
}

int32_t sortSearchDouble(double key, const double *a, int32_t count) {
    return binarySearch(count, [&](int32_t i) { return key > a[i] ? 1 : (key < a[i] ? -1 : 0); });
}

int32_t sortSearchByte(int32_t key, const unsigned char *a, int32_t count) {
    return binarySearch(count, [&](int32_t i) { return key > a[i] ? 1 : (key < a[i] ? -1 : 0); });
}

// The data table declares the search with a byte key; the same search.
int32_t sortSearchByte(uint8_t key, const unsigned char *a, int32_t count) {
    // The cast selects the int32_t overload; without it this function would call itself forever.
    return sortSearchByte((int32_t)key, a, count);
}

// ---- balanced tree -----------------------------------------------------------

static int32_t treeCompare(void *rec, void *node, int32_t keyKind, int32_t keyOffset, SortTreeCompareProc compare) {
    if (compare) return compare(rec, node, keyKind, keyOffset);
    const char *a = (const char *)rec + keyOffset, *b = (const char *)node + keyOffset;
    if (keyKind <= 0) {
        double x, y;
        memcpy(&x, a, sizeof x);
        memcpy(&y, b, sizeof y);
        // Two equal infinities subtract to NaN, which fails both tests and so correctly counts as
        // equal.
        double d = x - y;
        return d > 0 ? 1 : (d < 0 ? -1 : 0);
    }
    return blkCompare(a, b, keyKind);
}

// Returns a reference to the link, so callers can assign through it. With dir -1 or 1, one piece
// of code serves both mirror images.
static inline SortTreeNode *&child(SortTreeNode *p, int32_t dir) { return dir < 0 ? p->left : p->right; }

// The sides taken on the way down are remembered, so the balance update
// needs no second compare; an AVL tree of any size in memory is far less
// than 128 levels deep.
enum { treeMaxDepth = 128 };

// S already leaned to side a and that side has grown. If R leans the same way, one rotation lifts
// R; otherwise its inner child P is lifted above both. The caller must hang the returned node
// where S was.
static SortTreeNode *treeRebalance(SortTreeNode *S, int32_t a) {
    SortTreeNode *R = child(S, a);
    if (R->balance == a) {
        child(S, a) = child(R, -a);
        child(R, -a) = S;
        S->balance = R->balance = 0;
        return R;
    }
    SortTreeNode *P = child(R, -a);
    child(R, -a) = child(P, a);
    child(P, a) = R;
    child(S, a) = child(P, -a);
    child(P, -a) = S;
    // P's two subtrees are shared out between S and R, so whichever receives the shorter one leans
    // away from it. If P is the new record itself, both end level.
    S->balance = P->balance == a ? (int16_t)-a : 0;
    R->balance = P->balance == -a ? (int16_t)a : 0;
    P->balance = 0;
    return P;
}

// Finds or inserts: returns the record once linked, the existing node on an equal key, or null
// when the depth limit is hit. The record itself becomes the node, so it must stay in place while
// the tree is in use.
void *ztrebld(SortTreeNode **root, void *record, int32_t keyKind, int32_t keyOffset, SortTreeCompareProc compare) {
    SortTreeNode *rec = (SortTreeNode *)record;
    if (!*root) {
        rec->left = rec->right = nullptr;
        rec->balance = 0;
        *root = rec;
        return rec;
    }
    int32_t dirs[treeMaxDepth], depth = 0, sIdx = 0;
    SortTreeNode *T = nullptr, *S = *root, *P = *root;
    for (;;) {
        int32_t c = treeCompare(rec, P, keyKind, keyOffset, compare);
        if (c == 0) return P;
        if (depth >= treeMaxDepth) {
            alertBug(PSTR("ztrebld: invalid compare"));
            return nullptr;
        }
        int32_t dir = c < 0 ? -1 : 1;
        dirs[depth] = dir;
        SortTreeNode *Q = child(P, dir);
        if (!Q) {
            rec->left = rec->right = nullptr;
            rec->balance = 0;
            child(P, dir) = rec;
            break;
        }
        // S ends up as the deepest node on the path that was not level, or the root, and T as its
        // parent. Nothing above S can change height, so rebalancing stops there.
        if (Q->balance != 0) {
            T = P;
            S = Q;
            sIdx = depth + 1;
        }
        depth++;
        P = Q;
    }
    int32_t a = dirs[sIdx];
    P = child(S, a);
    // The nodes between S and the new record were level, so each now leans the way the path went.
    for (int32_t k = sIdx + 1; P != rec; k++) {
        P->balance = (int16_t)dirs[k];
        P = child(P, dirs[k]);
    }
    // S can be level only if it is the root and the whole path was level; the tree then grows by
    // one level.
    if (S->balance == 0) {
        S->balance = (int16_t)a;
        return rec;
    }
    // The new record filled the shorter side, so the height is unchanged.
    if (S->balance == -a) {
        S->balance = 0;
        return rec;
    }
    SortTreeNode *top = treeRebalance(S, a);
    if (!T) *root = top;
    else if (T->left == S) T->left = top;
    else T->right = top;
    return rec;
}

// Right rotations turn the tree into a right-linked vine in key order;
// the list then runs through each record's first word.
void sortTreeWalk(SortTreeNode **root) {
    // The temporary head gives the first node a predecessor, so replacing the root needs no
    // special case. No stack or recursion is used, and an empty tree stays empty.
    SortTreeNode head = {nullptr, *root, 0}, *tail = &head, *rest = *root;
    while (rest) {
        if (!rest->left) {
            tail = rest;
            rest = rest->right;
        } else {
            // The left child is lifted above rest and examined next; rest moves on only when
            // nothing smaller remains to its left.
            SortTreeNode *t = rest->left;
            rest->left = t->right;
            t->right = rest;
            rest = t;
            tail->right = t;
        }
    }
    *root = head.right;
    for (SortTreeNode *p = head.right; p; p = p->right) {
        // Both links now lead to the next record, so this is no longer a search tree and must not
        // be given to ztrebld again. The balance 5 lies outside the -1 to 1 that insertion stores.
        p->left = p->right;
        p->balance = 5;
    }
}

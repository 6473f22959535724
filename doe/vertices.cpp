// Extreme vertices of a constrained mixture region: from component bounds
// by walking the corners of the bounds with a slack component, and from
// general linear constraints by cutting the simplex one constraint at a
// time; both add the centroids of faces up to a chosen dimension.
#include <cmath>
#include <cstring>

#include "doe/designs.h"
#include "doe/families.h"
#include "doe/factors.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "numeric/matrix.h"
#include "shell/debug.h"
#include "shell/textwin.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

enum : int32_t { doeMaxComponents = 14, doeVertexRoom = 200 };

// --- from bounds ---

struct DoeVertexNode {
    DoeVertexNode *next;
    int32_t run;
    int32_t code;
    unsigned char pattern[16];
    double x[1];
};

static int32_t doeVertexCount = 0;

static int32_t doeVertexSave(int32_t n, double *x, int32_t code, DoeVertexNode **list, const char *pattern) {
    for (int32_t i = 0; i < n; i++)
        if (fabs(x[i]) < 1e-8) x[i] = 0;
    DoeVertexNode **at = list;
    for (; *at; at = &(*at)->next) {
        int32_t i = 0;
        while (i < n && fabs(x[i] - (*at)->x[i]) <= 1e-8) i++;
        if (i == n) return 0;
    }
    doeVertexCount++;
    DoeVertexNode *node =
        (DoeVertexNode *)MEMNewClear((int32_t)(sizeof(DoeVertexNode) + (n - 1) * sizeof(double)), PSTR("tsave"));
    sbPrintf("Outputing Run %d", doeVertexCount);
    if (!node) return 1;
    node->run = doeVertexCount, node->code = code;
    int32_t len = (int32_t)strlen(pattern);
    if (len > 15) len = 15;
    node->pattern[0] = (unsigned char)len;
    memcpy(node->pattern + 1, pattern, (size_t)len);
    memcpy(node->x, x, (size_t)n * sizeof(double));
    *at = node;
    return 1;
}

static bool doeNextSubset(int32_t *s, int32_t k, int32_t n) {
    int32_t p = k - 1;
    while (p >= 0 && s[p] == n - k + p) p--;
    if (p < 0) return false;
    s[p]++;
    for (int32_t i = p + 1; i < k; i++) s[i] = s[i - 1] + 1;
    return true;
}

static int32_t doeVertexCentroids(int32_t n, int32_t d, const double *lo, const double *hi, DoeVertexNode **list) {
    int32_t sub[doeMaxComponents];
    double sum[doeMaxComponents];
    char pattern[doeMaxComponents + 1];
    for (int32_t f = n - 2; f >= n - d && f >= 0; f--) {
        for (int32_t i = 0; i < f; i++) sub[i] = i;
        do {
            if (hostEscPressed()) return 0;
            for (int32_t s = 0; s < 1 << f; s++) {
                double held = 0;
                bool upper[doeMaxComponents];
                int32_t bits = s;
                for (int32_t j = f - 1; j >= 0; j--, bits >>= 1) {
                    upper[j] = bits & 1;
                    held += upper[j] ? hi[sub[j]] : lo[sub[j]];
                }
                if (held >= 1) continue;
                for (int32_t i = 0; i < n; i++) pattern[i] = '*', sum[i] = 0;
                pattern[n] = 0;
                for (int32_t j = 0; j < f; j++) pattern[sub[j]] = upper[j] ? '+' : '-';
                int32_t on = 0;
                for (DoeVertexNode *v = *list; v; v = v->next) {
                    if (v->code != 0) continue;
                    bool face = true;
                    for (int32_t j = 0; j < f && face; j++) {
                        int32_t c = sub[j];
                        face = upper[j] ? hi[c] - v->x[c] < 1e-8 : v->x[c] - lo[c] < 1e-8;
                    }
                    if (!face) continue;
                    on++;
                    for (int32_t i = 0; i < n; i++) sum[i] += v->x[i];
                }
                if (on > 1) {
                    for (int32_t i = 0; i < n; i++) sum[i] /= on;
                    doeVertexSave(n, sum, n - f - 1, list, pattern);
                }
            }
        } while (doeNextSubset(sub, f, n));
    }
    return 0;
}

static bool doeWithin(double x, double lo, double hi) { return x >= lo - 1e-8 && x <= hi + 1e-8; }

static void doeVertexWalk(int32_t n, int32_t d, const double *lo, const double *hi, int32_t slack,
                          DoeVertexNode **list) {
    double x[doeMaxComponents];
    char pattern[doeMaxComponents + 1];
    pattern[n] = 0;
    for (int32_t corner = 0; corner < 1 << (n - 1); corner++) {
        if (hostEscPressed()) return;
        int32_t c = corner;
        double sum = 0;
        pattern[slack] = 'S';
        for (int32_t i = n - 1; i >= 0; i--) {
            if (i == slack) continue;
            x[i] = c & 1 ? lo[i] : hi[i];
            pattern[i] = x[i] == lo[i] ? '-' : '+';
            sum += x[i];
            c >>= 1;
        }
        double v = 1 - sum, adjust = v < lo[slack] ? lo[slack] - v : v > hi[slack] ? hi[slack] - v : 0;
        x[slack] = v + adjust;
        if (adjust == 0) {
            doeVertexSave(n, x, 0, list, pattern);
            continue;
        }
        if (d <= 0) continue;
        for (int32_t j = 0; j < n; j++) {
            if (j == slack) continue;
            double keep = x[j];
            char mark = pattern[j];
            x[j] -= adjust, pattern[j] = 'D';
            if (doeWithin(x[j], lo[j], hi[j])) {
                double save[doeMaxComponents];
                memcpy(save, x, sizeof save);
                doeVertexSave(n, save, 0, list, pattern);
            }
            x[j] = keep, pattern[j] = mark;
        }
    }
}

int32_t doeExtremeVertices(int32_t n, int32_t d, const double *lo, const double *hi, Boolean randomise,
                           Boolean model) {
    if (n > doeMaxComponents) {
        alertMessage(doeString(65));
        return 2;
    }
    if (n < 1 || !lo || !hi) return 2;
    // Proportions add up to 1: bounds that leave no such point make no table.
    double lows = 0, highs = 0;
    for (int32_t i = 0; i < n; i++) lows += lo[i], highs += hi[i];
    if (lows > 1 + 1e-8 || highs < 1 - 1e-8) {
        alertMessage(doeString(70));
        return 2;
    }
    utilWatchCursor();
    sbSetText(PSTR("Output XV"));
    MEMCheckAll();
    if (d > n) d = n;
    doeFactorsInit();
    doeRaiseCounter();
    SmdTable *t = doeNewTable(d > 0 ? 67 : 66, n + 3, 0);
    if (!t) {
        doeLowerCounter();
        doeFinish();
        return 3;
    }
    int32_t slack = n - 1;
    if (d > 0) {
        slack = 0;
        double best = 0;
        for (int32_t i = 0; i < n; i++)
            if (hi[i] - lo[i] > best) best = hi[i] - lo[i], slack = i;
    }
    SmdVar *f[doeMaxComponents];
    for (int32_t i = 0; i < n; i++) {
        f[i] = doeFactorColumn(t, i);
        if (f[i]) smdVarSetName(t, f[i], doeFactorName(i));
    }
    SmdVar *code = doeColumn(t, doeString(57), smdNumeric, 0, 8);
    SmdVar *pat = doeColumn(t, doeString(22), smdCharacter, 2, n + 1);
    SmdVar *y = doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    doeVertexCount = 0;
    DoeVertexNode *list = nullptr;
    doeVertexWalk(n, d, lo, hi, slack, &list);
    MEMCheckAll();
    if (d > 1) doeVertexCentroids(n, d, lo, hi, &list);
    int32_t points = 0;
    for (DoeVertexNode *v = list; v; v = v->next) points++;
    int32_t *perm = randomise && points ? doePermutation(points) : nullptr;
    smdAppendRows(t, points);
    int32_t i = 0;
    while (list) {
        DoeVertexNode *v = list;
        int32_t row = perm ? perm[i] : i;
        for (int32_t c = 0; c < n; c++) doeFactorSetValue(t, f[c], c, row, v->x[c], 0);
        doeSetNumber(t, code, row, v->code);
        smdVarSetCellFromText(t, pat, v->pattern, row);
        list = v->next;
        MEMFreePtr(v);
        i++;
    }
    if (perm) MEMFreePtr(perm);
    doeShow(t);
    if (model) doeAttachModel(t, n, f, y, 1, 0, 1);
    doeFinish();
    return 0;
}

// Extreme vertices under general linear constraints: the simplex is cut by
// one constraint after another (a.x + a0 >= 0), new vertices found on the
// edges that a cut crosses; constraints that cut nothing or are implied by
// others are dropped; face centroids follow. The work is logged.
#include <cmath>
#include <cstdio>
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

enum : int32_t { doeXVRoom = 200 };

struct DoeXV {
    int32_t n, len;     // components, row length n + 1
    int32_t c, cap;     // constraints in force, room
    int32_t v;          // vertices
    double *theta;      // cap rows
    double *xvt;        // doeXVRoom points
    double *dk;         // value of constraint j at vertex i: dk[i * cap + j]
    uint8_t *flags;
    unsigned char *names;  // n names, 32 bytes apart, then an empty one
    Boolean trace;
};

static Handle doeXVLogWindow = nullptr;
Handle doeXVertLog(void) { return doeXVLogWindow; }

static void doeLogC(const char *s) {
    Str255 t;
    int32_t n = (int32_t)strlen(s);
    if (n > 255) n = 255;
    t[0] = (unsigned char)n;
    memcpy(t + 1, s, (size_t)n);
    logPString(t);
}

static void doeGeneral(StringPtr out, double x) {
    Str255 t;
    numFormatDouble(t, x, 12, 99);
    int32_t a = 1, b = t[0];
    while (a <= b && t[a] == ' ') a++;
    while (b >= a && t[b] == ' ') b--;
    out[0] = 0;
    for (int32_t i = a; i <= b; i++) out[++out[0]] = t[i];
}

void doeConstraintText(const double *row, int32_t n, const unsigned char *names, int32_t, StringPtr text) {
    double s = 1;
    for (int32_t i = 0; i < n; i++)
        if (row[i] != 0) {
            if (row[i] < 0) s = -1;
            break;
        }
    text[0] = 0;
    bool any = false;
    for (int32_t i = 0; i < n; i++) {
        if (row[i] == 0) continue;
        double b = row[i] * s;
        if (b > 0 && any) pstrAppend(text, PSTR("+"));
        if (b == -1) {
            pstrAppend(text, PSTR("-"));
        } else if (b != 1) {
            Str255 g;
            doeGeneral(g, b);
            pstrAppend(text, g);
            pstrAppend(text, PSTR("*"));
        }
        pstrAppend(text, names + 32 * i);
        any = true;
    }
    pstrAppend(text, s > 0 ? PSTR(">") : PSTR("<"));
    double rhs = -row[n] * s;
    if (rhs == 0) {
        pstrAppend(text, PSTR("0"));
    } else {
        Str255 g;
        doeGeneral(g, rhs);
        pstrAppend(text, g);
    }
}

static void doeLogConstraint(DoeXV *x, const char *label, int32_t number, const double *row) {
    if (!x->names) return;
    Str255 line, t;
    line[0] = 0;
    if (label) {
        int32_t n = (int32_t)strlen(label);
        memcpy(line + 1, label, (size_t)n);
        line[0] = (unsigned char)n;
    } else {
        pstrAppend(line, PSTR("Constraint"));
        if (number) pstrAppendLong(line, number);
    }
    pstrAppend(line, PSTR(": "));
    doeConstraintText(row, x->n, x->names, 3, t);
    pstrAppend(line, t);
    if (line[0] < 255) line[++line[0]] = 13;
    logPString(line);
}

static void doeLogVector(const char *title, int32_t number, const double *v, int32_t n) {
    Str255 line, g;
    line[0] = 0;
    int32_t len = (int32_t)strlen(title);
    memcpy(line + 1, title, (size_t)len);
    line[0] = (unsigned char)len;
    pstrAppendLong(line, number);
    for (int32_t i = 0; i < n && line[0] < 230; i++) {
        pstrAppend(line, PSTR(" "));
        doeGeneral(g, v[i]);
        pstrAppend(line, g);
    }
    if (line[0] < 255) line[++line[0]] = 13;
    logPString(line);
}

static double *doeRow(DoeXV *x, int32_t j) { return x->theta + j * x->len; }
static double &doeVal(DoeXV *x, int32_t i, int32_t j) { return x->dk[i * x->cap + j]; }

static double doeValueAt(DoeXV *x, int32_t j, const double *p) {
    const double *r = doeRow(x, j);
    return vecDot(r, p, x->n) + r[x->n];
}

static void doeValuesOf(DoeXV *x, int32_t i) {
    for (int32_t j = 0; j < x->c; j++) doeVal(x, i, j) = doeValueAt(x, j, x->xvt + i * x->n);
}

// Constraint j and its values go; the rest keep their order.
static void doeDropConstraint(DoeXV *x, int32_t j) {
    memmove(doeRow(x, j), doeRow(x, j + 1), (size_t)(x->c - j - 1) * x->len * sizeof(double));
    for (int32_t i = 0; i < x->v; i++)
        memmove(&doeVal(x, i, j), &doeVal(x, i, j + 1), (size_t)(x->c - j - 1) * sizeof(double));
    x->c--;
}

static bool doeActive(double v) { return fabs(v) <= 1e-6; }

static int32_t doeXVertCheck(DoeXV *x) {
    memset(x->flags, 0, (size_t)x->cap);
    bool any = false;
    for (int32_t j = 0; j < x->c; j++) {
        bool active = false;
        for (int32_t i = 0; i < x->v; i++) {
            double v = doeVal(x, i, j);
            if (v < -1e-6) {
                char t[64];
                snprintf(t, sizeof t, "\rInconsistent Constraint found at vertex %d", (int)(i + 1));
                doeLogC(t);
                doeLogConstraint(x, nullptr, j + 1, doeRow(x, j));
                return -1;
            }
            if (fabs(v) < 1e-6) active = true;
        }
        if (!active) {
            x->flags[j] = 1, any = true;
            doeLogConstraint(x, "Unnecessary Constraint", j + 1, doeRow(x, j));
        }
    }
    for (int32_t j = 0; j < x->c; j++) {
        if (x->flags[j]) continue;
        for (int32_t k = 0; k < x->c; k++) {
            // A flagged constraint implies nothing: two equal rows keep one.
            if (k == j || x->flags[k]) continue;
            bool covers = true;
            for (int32_t i = 0; i < x->v && covers; i++)
                if (doeActive(doeVal(x, i, j)) && !doeActive(doeVal(x, i, k))) covers = false;
            if (!covers) continue;
            char t[80];
            snprintf(t, sizeof t, "\rConstraint %d implies constraint %d\r", (int)(j + 1), (int)(k + 1));
            doeLogC(t);
            doeLogConstraint(x, nullptr, j + 1, doeRow(x, j));
            doeLogConstraint(x, nullptr, k + 1, doeRow(x, k));
            if (x->trace) {
                for (int32_t i = 0; i < x->v; i++) {
                    double two[2] = {doeVal(x, i, j), doeVal(x, i, k)};
                    doeLogVector(" DK", i + 1, two, 2);
                    doeLogVector("Vertex ", i + 1, x->xvt + i * x->n, x->n);
                }
            }
            x->flags[j] = 1, any = true;
            break;
        }
    }
    if (!any) return 0;
    for (int32_t j = x->c - 1; j >= 0; j--)
        if (x->flags[j]) doeDropConstraint(x, j);
    return 1;
}

static int32_t doeVertexKnown(const double *p, const double *pts, int32_t count, int32_t n) {
    for (int32_t i = 0; i < count; i++) {
        int32_t c = 0;
        while (c < n && fabs(p[c] - pts[i * n + c]) <= 1e-5) c++;
        if (c == n) return 1;
    }
    return 0;
}

static int32_t doeXVertNewVertex(DoeXV *x, int32_t p, int32_t q, int32_t z, double *work) {
    int32_t shared = 0;
    for (int32_t j = 0; j < x->c; j++)
        if (j != z && doeActive(doeVal(x, p, j)) && doeActive(doeVal(x, q, j))) shared++;
    if (shared < x->n - 2) return 0;
    double vp = doeVal(x, p, z), vq = doeVal(x, q, z), t = vp / (vp - vq);
    for (int32_t i = 0; i < x->n; i++) work[i] = (1 - t) * x->xvt[p * x->n + i] + t * x->xvt[q * x->n + i];
    if (doeVertexKnown(work, x->xvt, x->v, x->n)) return 0;
    if (x->v >= doeXVRoom) {
        alertMessage(PSTR("More vertices found that allocated memory for. Sorry."));
        return 1;
    }
    memcpy(x->xvt + x->v * x->n, work, (size_t)x->n * sizeof(double));
    if (x->trace) doeLogVector("New Vertex ", x->v + 1, work, x->n);
    x->v++;
    doeValuesOf(x, x->v - 1);
    return 0;
}

// Adds the rows one at a time; 0 done, 1 failed, -1 failed in a re-check.
static int32_t doeXVertCut(DoeXV *x, int32_t m, const double *rows, double *work) {
    doeLogC("\rExtreme Vertices Processing Log");
    doeLogC("\r\rSpecified Constraints\r");
    for (int32_t r = 0; r < m; r++) doeLogConstraint(x, nullptr, r + 1, rows + r * x->len);
    doeLogC("\r");
    for (int32_t i = 0; i < x->v; i++) doeValuesOf(x, i);
    if (doeXVertCheck(x) < 0) return -1;
    for (int32_t r = 0; r < m; r++) {
        const double *row = rows + r * x->len;
        int32_t z = x->c;
        memcpy(doeRow(x, z), row, (size_t)x->len * sizeof(double));
        x->c++;
        if (x->trace) doeLogConstraint(x, "NEW CONSTRAINT", z + 1, row);
        bool finite = true;
        for (int32_t i = 0; i < x->len; i++) finite = finite && std::isfinite(row[i]);
        bool some = false, cuts = false;
        for (int32_t i = 0; i < x->v; i++) {
            double v = doeValueAt(x, z, x->xvt + i * x->n);
            doeVal(x, i, z) = v;
            if (v >= 1e-6) some = true;
            if (v < -1e-6) cuts = true;
        }
        if (!some || !finite) {
            doeLogConstraint(x, "[M] Inconsistent Constraint", 0, row);
            x->c--;
            return 1;
        }
        if (!cuts) {
            doeLogConstraint(x, "[M] Unnecessary Constraint", 0, row);
            x->c--;
            continue;
        }
        int32_t before = x->v;
        for (int32_t p = 0; p < before; p++) {
            if (!(doeVal(x, p, z) < -1e-6)) continue;
            for (int32_t q = 0; q < before; q++)
                if (doeVal(x, q, z) > 1e-6 && doeXVertNewVertex(x, p, q, z, work)) return 1;
        }
        int32_t kept = 0;
        for (int32_t i = 0; i < x->v; i++) {
            if (doeVal(x, i, z) < -1e-6) {
                if (x->trace) doeLogVector("Delete Vertex ", i + 1, x->xvt + i * x->n, x->n);
                continue;
            }
            if (kept != i) {
                memcpy(x->xvt + kept * x->n, x->xvt + i * x->n, (size_t)x->n * sizeof(double));
                memcpy(&doeVal(x, kept, 0), &doeVal(x, i, 0), (size_t)x->c * sizeof(double));
            }
            kept++;
        }
        x->v = kept;
        if (doeXVertCheck(x) < 0) return -1;
    }
    doeLogC("\rResolved Constraints\r");
    for (int32_t j = 0; j < x->c; j++) doeLogConstraint(x, nullptr, j + 1, doeRow(x, j));
    if (x->trace) {
        doeLogC("\rVertices\r");
        for (int32_t i = 0; i < x->v; i++) doeLogVector("Vertex", i + 1, x->xvt + i * x->n, x->n);
        doeLogC("\rDK\r");
        for (int32_t i = 0; i < x->v; i++) doeLogVector("VertexDK", i + 1, &doeVal(x, i, 0), x->c);
    }
    return 0;
}

static void doeCommentAppend(unsigned char *c, ConstStr255Param s) {
    for (int32_t i = 1; i <= s[0] && c[0] < 19; i++) c[++c[0]] = s[i];
}

// Points added behind the vertices for faces of dimension t; false to stop.
static bool doeXVertCentroids(DoeXV *x, int32_t t, double *pts, int32_t *count, unsigned char (*comments)[20]) {
    int32_t n = x->n;
    if (t >= n - 1) return false;
    int32_t first = *count;
    if (t == 0) {
        if (*count >= doeXVRoom) return false;
        double *p = pts + *count * n;
        for (int32_t i = 0; i < n; i++) p[i] = 0;
        for (int32_t v = 0; v < x->v; v++)
            for (int32_t i = 0; i < n; i++) p[i] += x->xvt[v * n + i] / x->v;
        pstrCopy(PSTR("Center"), comments[*count]);
        (*count)++;
        return true;
    }
    int32_t k = n - t - 1, held[doeXVRoom];
    if (k > x->c || k < 1) return true;
    for (int32_t i = 0; i < k; i++) held[i] = i;
    for (;;) {
        if (*count >= doeXVRoom) return false;
        double *p = pts + *count * n;
        int32_t on = 0;
        for (int32_t i = 0; i < n; i++) p[i] = 0;
        for (int32_t v = 0; v < x->v; v++) {
            bool face = true;
            for (int32_t j = 0; j < k && face; j++) face = doeActive(doeVal(x, v, held[j]));
            if (!face) continue;
            on++;
            for (int32_t i = 0; i < n; i++) p[i] += x->xvt[v * n + i];
        }
        if (on >= t + 1) {
            for (int32_t i = 0; i < n; i++) p[i] /= on;
            if (!doeVertexKnown(p, pts + first * n, *count - first, n)) {
                unsigned char *c = comments[*count];
                c[0] = 0;
                Str255 s;
                s[0] = 0;
                pstrAppendLong(s, on);
                pstrAppend(s, PSTR("("));
                for (int32_t j = 0; j < k; j++) {
                    if (j) pstrAppend(s, PSTR(","));
                    pstrAppendLong(s, held[j] + 1);
                }
                pstrAppend(s, PSTR(")"));
                doeCommentAppend(c, s);
                (*count)++;
            }
        }
        int32_t q = k - 1;
        while (q >= 0 && held[q] == x->c - k + q) q--;
        if (q < 0) break;
        held[q]++;
        for (int32_t i = q + 1; i < k; i++) held[i] = held[i - 1] + 1;
    }
    return true;
}

int32_t doeXVertLinearRun(int32_t n, int32_t d, const double *lo, const double *hi, int32_t userCount,
                          const double *user, Boolean randomise, Boolean model) {
    if (n < 2 || n > doeMaxFactors || !lo || !hi || userCount < 0 || userCount > 64) return 2;
    if (d > n - 1) d = n - 1;
    int32_t len = n + 1, room = 2 * n + 30;
    double *bounds = (double *)MEMNewClear(room * len * 8, PSTR("theta2"));
    if (!bounds) return 1;
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        if (lo[i] > 0) bounds[m * len + i] = 1, bounds[m * len + n] = -lo[i], m++;
        if (hi[i] < 1) bounds[m * len + i] = -1, bounds[m * len + n] = hi[i], m++;
    }
    if (userCount > room - m) userCount = room - m;
    memcpy(bounds + m * len, user, (size_t)userCount * len * sizeof(double));
    m += userCount;
    utilWatchCursor();
    sbSetText(PSTR("XVert Process"));
    DoeXV x = {};
    x.n = n, x.len = len, x.cap = n + m + 1;
    x.theta = (double *)MEMNewClear(x.cap * len * 8, PSTR("theta"));
    x.xvt = (double *)MEMNewClear(doeXVRoom * n * 8, PSTR("xvt"));
    x.dk = (double *)MEMNewClear(doeXVRoom * x.cap * 8, PSTR("dk"));
    double *work = (double *)MEMNewClear(n * 8, PSTR("x"));
    x.flags = (uint8_t *)MEMNewClear(x.cap, PSTR("ncorr"));
    auto comments = (unsigned char(*)[20])MEMNewClear(doeXVRoom * 20, PSTR("comment"));
    int8_t *dimen = (int8_t *)MEMNewClear(doeXVRoom, PSTR("dimen"));
    x.names = (unsigned char *)MEMNewClear((n + 1) * 32, PSTR("factorNames"));
    auto freeAll = [&]() {
        void *blocks[] = {bounds, x.theta, x.xvt, x.dk, work, x.flags, comments, dimen, x.names};
        for (void *b : blocks)
            if (b) MEMFreePtr(b);
    };
    if (!x.theta || !x.xvt || !x.dk || !work || !x.flags || !comments || !dimen || !x.names) {
        freeAll();
        doeFinish();
        return 1;
    }
    doeFactorsInit();
    for (int32_t i = 0; i < n; i++) pstrCopy(doeFactorName(i), x.names + 32 * i);
    for (int32_t i = 0; i < n; i++) doeRow(&x, i)[i] = 1, x.xvt[i * n + i] = 1;
    x.c = n, x.v = n;
    x.trace = appTraceOn();
    Handle w = logOpenTextWindow(PSTR("Mixture Processing"));
    doeXVLogWindow = w;
    Handle previous = w ? logSetWindow(w) : nullptr;
    int32_t cut = w ? doeXVertCut(&x, m, bounds, work) : 1;
    if (w) logSetWindow(previous);
    if (cut) {
        freeAll();
        doeFinish();
        return w ? 2 : 1;
    }
    // Comments: the active constraints but the last in force.
    int32_t total = x.v;
    for (int32_t i = 0; i < x.v; i++) {
        unsigned char *c = comments[i];
        Str255 s;
        s[0] = 0;
        for (int32_t j = 0; j < x.c - 1; j++)
            if (fabs(doeVal(&x, i, j)) < 1e-6) {
                pstrAppendLong(s, j + 1);
                pstrAppend(s, PSTR(","));
            }
        if (s[0]) s[0]--;
        c[0] = 0;
        doeCommentAppend(c, s);
        dimen[i] = -1;
    }
    double *pts = x.xvt;
    for (int32_t t = 0; t <= d; t++) {
        int32_t before = total;
        bool go = doeXVertCentroids(&x, t, pts, &total, comments);
        for (int32_t i = before; i < total; i++) dimen[i] = (int8_t)t;
        if (!go) break;
    }
    sbSetText(PSTR("XVert Output"));
    SmdTable *t = smdNew(n + 3, total);
    if (!t) {
        freeAll();
        doeFinish();
        return 3;
    }
    Str255 name;
    pstrCopy(PSTR("LinXVDesign"), name);
    pstrAppendLong(name, doeRaiseCounter());
    smdSetName(t, name);
    SmdVar *f[doeMaxFactors];
    for (int32_t i = 0; i < n; i++) f[i] = doeFactorColumn(t, i);
    SmdVar *code = doeColumn(t, doeString(57), smdNumeric, 0, 8);
    SmdVar *comment = doeColumn(t, doeString(33), smdCharacter, 2, 16);
    SmdVar *y = doeColumn(t, PSTR("Y"), smdNumeric, 0, 8);
    int32_t *perm = randomise ? doePermutation(total) : nullptr;
    smdAppendRows(t, total);
    for (int32_t i = 0; i < total; i++) {
        int32_t row = perm ? perm[i] : i;
        for (int32_t c = 0; c < n; c++) doeFactorSetValue(t, f[c], c, row, pts[i * n + c], 0);
        doeSetNumber(t, code, row, dimen[i]);
        smdVarSetCellFromText(t, comment, comments[i], row);
    }
    doeShow(t);
    if (perm) MEMFreePtr(perm);
    if (model) doeAttachModel(t, n, f, y, 1, 0, 1);
    freeAll();
    doeFinish();
    return 0;
}

int32_t doeXVertLinear(int32_t n, int32_t d, const double *lo, const double *hi, Boolean randomise,
                       Boolean model) {
    sbSetText(PSTR("XVert linear"));
    if (n < 2 || n > doeMaxFactors || !lo || !hi) return 2;
    int32_t len = n + 1, bounds = 0;
    for (int32_t i = 0; i < n; i++) bounds += (lo[i] > 0) + (hi[i] < 1);
    int32_t room = 2 * n + 30 - bounds;
    if (room > 64) room = 64;
    double *rows = (double *)MEMNewClear(room * len * 8, PSTR("theta2"));
    if (!rows) return 1;
    int32_t count = doeConstraintDialog(n, room, rows);
    int32_t r = count < 0 ? 0 : doeXVertLinearRun(n, d, lo, hi, count, rows, randomise, model);
    MEMFreePtr(rows);
    sbSetText(PSTR(""));
    return r;
}

// The DOptimal point exchange: random start, sequential addition up to the
// wanted size, K-exchange passes, and an evaluation that keeps the best
// design over the starts. Every addition or removal is one rank-one update
// of M^-1 and of all prediction variances, so nothing is refactored while
// the search runs.
#include <cmath>
#include <cstring>

#include "fit/personalities/doptimal/dopt.h"
#include "display/services.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "host/services.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/sound.h"

static const double kBig = 1.7976931348623155e+308;

const unsigned char *optText(int16_t item) { return dspStrListItem(17, item); }

static void message(FitOpt *o, int16_t item) {
    o->lastMessage = item;
    alertMessageIndString(17, item);
}

int32_t optAlloc(FitOpt *o, int32_t rows, int32_t nx, int32_t noInt) {
    o->nx = nx;
    o->rows = rows;
    o->noInt = noInt;
    int32_t packed = nx * (nx + 1) / 2;
    o->cross = MEMNewDoublesZero(packed, PSTR("cross"));
    o->corr = MEMNewDoublesZero(packed, PSTR("corr"));
    o->corrFull = MEMNewDoublesMissing(nx * nx, PSTR("corrFull"));
    o->work = MEMNewDoublesZero(3 * nx, PSTR("work"));
    o->count = (int32_t *)MEMNewZero(rows * 4 + 4, PSTR("count"));
    o->bestCount = (int32_t *)MEMNewZero(rows * 4 + 4, PSTR("bestCount"));
    o->cand = MEMNewDoublesZero(rows * nx + 1, PSTR("x"));
    o->h = MEMNewDoublesZero(rows + 1, PSTR("h"));
    o->hBest = MEMNewDoublesZero(rows + 1, PSTR("h"));
    if (!o->cross || !o->corr || !o->corrFull || !o->work || !o->count || !o->bestCount || !o->cand || !o->h || !o->hBest) return 1;
    o->y = o->work + nx;
    o->sd = o->work + 2 * nx;
    o->settings[0] = 2.0 * nx;
    o->settings[1] = nx / 2 + 1;
    o->settings[2] = 3;
    o->settings[3] = 1;
    o->runs = 2 * nx;
    o->K = 3;
    o->state = optInitial;
    if (!o->seed) o->seed = 1;
    for (double &v : o->results) v = 0;
    return 0;
}

void optFree(FitOpt *o) {
    MEMFree(&o->cross);
    MEMFree(&o->corr);
    MEMFree(&o->corrFull);
    MEMFree(&o->work);
    MEMFree(&o->count);
    MEMFree(&o->bestCount);
    MEMFree(&o->cand);
    MEMFree(&o->h);
    MEMFree(&o->hBest);
    MEMFree(&o->include);
    MEMFree(&o->limit);
}

// The minimal standard generator, but every row is reachable: the draw
// uses the whole 31-bit state rather than its low 16 bits.
int32_t optDraw(FitOpt *o) {
    int64_t s = o->seed > 0 ? o->seed : 1;
    s = (s * 16807) % 2147483647;
    o->seed = (int32_t)s;
    return o->rows > 0 ? (int32_t)(s % o->rows) : 0;
}

static const double *xRow(FitOpt *o, int32_t r) { return o->cand + (size_t)r * o->nx; }

static void addRow(FitOpt *o, int32_t r, int32_t s) {
    int32_t nx = o->nx;
    o->count[r] += s;
    const double *x = xRow(o, r);
    // M + s x x': y = M^-1 x before the update, and every h moves by (x_i'y)^2 f.
    symMulMat(o->cross, x, o->y, nx, 1);
    double f = s / (s * vecDot(o->y, x, nx) + 1.0);
    symShermanMorrison(o->cross, x, (double)s, nx, o->work);
    for (int32_t i = 0; i < o->rows; i++) {
        if (o->h[i] < 0) continue;
        double d = vecDot(xRow(o, i), o->y, nx);
        o->h[i] -= d * d * f;
    }
    o->points += s;
}

static bool atLimit(FitOpt *o, int32_t r) { return o->limit && o->count[r] >= o->limit[r]; }

static int32_t bestCandidate(FitOpt *o) {
    int32_t best = -1;
    double hb = 0;
    for (int32_t r = 0; r < o->rows; r++)
        if (o->h[r] > hb && !atLimit(o, r)) hb = o->h[r], best = r;
    return best;
}

static int32_t initial(FitOpt *o) {
    int32_t nx = o->nx;
    double k = std::trunc(o->settings[2]);
    int32_t K = !(k >= 1) ? 1 : k > 10 ? 10 : (int32_t)k;
    if (K != o->settings[2]) {
        message(o, 10);
        o->settings[2] = K;
    }
    o->K = K;
    if (!(o->settings[0] >= nx)) {
        message(o, 11);
        o->settings[0] = nx;
    }
    o->runs = (int32_t)std::trunc(o->settings[0]);
    o->points = 0;
    std::memset(o->count, 0, sizeof(int32_t) * (size_t)o->rows);
    // A tiny ridge on M, so that M^-1 exists before nx points are in.
    double g = 200.0 * o->rows * (o->noInt ? 100.0 : 1.0);
    int32_t packed = nx * (nx + 1) / 2;
    std::memset(o->cross, 0, sizeof(double) * (size_t)packed);
    for (int32_t i = 0; i < nx; i++) o->cross[symIndex(i, i)] = g;
    for (int32_t r = 0; r < o->rows; r++)
        if (o->h[r] >= 0) o->h[r] = g * vecDot(xRow(o, r), xRow(o, r), nx);
    if (o->include)
        for (int32_t r = 0; r < o->rows; r++)
            for (int32_t c = 0; c < o->include[r]; c++) addRow(o, r, 1);
    double want = std::trunc(o->settings[1]);
    int32_t n = want > 0 ? (int32_t)std::fmin(want, (double)(o->runs - o->points)) : 0;
    for (int32_t i = 0; i < n && n < o->rows; i++) {
        int32_t r = optDraw(o);
        if (o->h[r] >= 0 && !atLimit(o, r)) addRow(o, r, 1);
        else n++;
    }
    return 0;
}

// 0 the state goes on, 1 size reached, 2 no point can be added.
static int32_t addPoints(FitOpt *o) {
    int32_t d = o->runs - o->points;
    if (d == 0) return 1;
    if (d > 0) {
        int32_t r = bestCandidate(o);
        if (r < 0) return 2;
        addRow(o, r, 1);
        return 0;
    }
    int32_t worst = -1;
    double hw = kBig;
    for (int32_t r = 0; r < o->rows; r++)
        if (o->count[r] > 0 && o->h[r] < hw) hw = o->h[r], worst = r;
    if (worst >= 0) addRow(o, worst, -1);
    return 0;
}

static void worstPoints(FitOpt *o, int32_t k) {
    for (int32_t i = 0; i < 10; i++) o->worst[i] = -1, o->worstH[i] = kBig;
    for (int32_t r = 0; r < o->rows; r++) {
        if (o->count[r] <= 0 || (o->include && o->count[r] <= o->include[r])) continue;
        double v = o->h[r];
        int32_t at = 0;
        while (at < k && !(o->worstH[at] > v)) at++;
        if (at >= k) continue;
        for (int32_t j = k - 1; j > at; j--) o->worst[j] = o->worst[j - 1], o->worstH[j] = o->worstH[j - 1];
        o->worst[at] = r;
        o->worstH[at] = v;
    }
}

// 1 when the pass made no exchange or met an empty entry.
static int32_t exchange(FitOpt *o) {
    worstPoints(o, o->K);
    bool changed = false;
    for (int32_t i = 0; i < o->K; i++) {
        int32_t r = o->worst[i];
        if (r < 0) return 1;
        addRow(o, r, -1);
        int32_t c = bestCandidate(o);
        if (c < 0 || o->h[c] - o->h[r] < 1e-12) c = r;
        addRow(o, c, 1);
        changed |= c != r;
    }
    return changed ? 0 : 1;
}

// 0 all starts done, 1 next start, 2 singular.
static int32_t evaluate(FitOpt *o) {
    int32_t nx = o->nx, packed = nx * (nx + 1) / 2;
    std::memset(o->cross, 0, sizeof(double) * (size_t)packed);
    for (int32_t r = 0; r < o->rows; r++)
        if (o->count[r] > 0) symRank1Update(xRow(o, r), nx, (double)o->count[r], o->cross);
    char flags[256];
    char *fl = nx < 256 ? flags : (char *)MEMNewZero(nx + 1, PSTR("flags"));
    if (!fl) return 2;
    std::memset(fl, '0', (size_t)nx);
    double logDet = 0;
    bool singular = false;
    for (int32_t k = 0; k < nx; k++) {
        double p = o->cross[symIndex(k, k)];
        if (!(p > 1e-12)) {
            singular = true;
            break;
        }
        logDet += std::log(p);
        symSweep(o->cross, k, nx, fl, o->work, 1e-12);
    }
    if (fl != flags) MEMFree(&fl);
    if (singular) {
        o->lastMessage = 31;
        alertMessage2(optText(31), optText(32));
        return 2;
    }
    double n = o->points;
    if (!(n > 0)) return 2;
    // The swept block holds the inverse up to sign.
    if (o->cross[0] < 0)
        for (int32_t i = 0; i < packed; i++) o->cross[i] = -o->cross[i];
    double D = 100.0 * std::exp(logDet / nx) / n;
    double A = 100.0 * nx / (n * symTrace(o->cross, nx));
    double hmax = 0, hsum = 0;
    int32_t used = 0;
    for (int32_t r = 0; r < o->rows; r++) {
        if (o->h[r] < 0) continue;
        o->h[r] = symQuadForm(xRow(o, r), o->cross, nx);
        hmax = std::fmax(hmax, o->h[r]);
        hsum += o->h[r];
        used++;
    }
    double G = hmax > 0 ? 100.0 * std::sqrt(nx / n) / std::sqrt(hmax) : 0;
    double se = used ? std::sqrt(hsum / used) : 0;
    if (o->settings[3] > 5) optTraceStart(o, D, A, G);
    if (D > o->results[0] || (std::fabs(D - o->results[0]) <= 1e-5 && A > o->results[1])) {
        std::memcpy(o->bestCount, o->count, sizeof(int32_t) * (size_t)o->rows);
        std::memcpy(o->hBest, o->h, sizeof(double) * (size_t)o->rows);
        o->results[0] = D, o->results[1] = A, o->results[2] = G, o->results[3] = se, o->results[4] = n;
        for (int32_t i = 0; i < nx; i++) o->sd[i] = std::sqrt(std::fmax(0.0, o->cross[symIndex(i, i)]));
        for (int32_t i = 0; i < nx; i++)
            for (int32_t j = 0; j <= i; j++) {
                double d = o->sd[i] * o->sd[j];
                o->corr[symIndex(i, j)] = d > 0 ? o->cross[symIndex(i, j)] / d : numMissingValue();
                if (o->corrFull) o->corrFull[i * nx + j] = o->corrFull[j * nx + i] = o->corr[symIndex(i, j)];
            }
    } else {
        std::memcpy(o->count, o->bestCount, sizeof(int32_t) * (size_t)o->rows);
    }
    o->starts++;
    return o->starts < o->settings[3] ? 1 : 0;
}

int32_t optStep(FitOpt *o) {
    switch (o->state) {
        case optReady: return 1;
        case optInitial:
            if (initial(o)) return o->state = optReady, 1;
            o->state = optAddPoints;
            return -1;
        case optAddPoints: {
            int32_t rc = addPoints(o);
            if (rc == 1) o->state = optExchange;
            if (rc == 2) return o->state = optReady, 2;
            return -1;
        }
        case optExchange:
            if (exchange(o)) o->state = optReport;
            return -1;
        case optReport: {
            int32_t rc = evaluate(o);
            if (rc == 0) {
                SysBeep(5);
                o->state = optReady;
                return 0;
            }
            if (rc == 2) return o->state = optReady, 2;
            o->state = optInitial;
            return -1;
        }
    }
    return 1;
}

int32_t optRunAll(FitOpt *o) {
    for (;;) {
        int32_t rc = optStep(o);
        if (rc >= 0) return rc;
    }
}

void optReset(FitOpt *o) {
    int32_t packed = o->nx * (o->nx + 1) / 2;
    std::memset(o->corr, 0, sizeof(double) * (size_t)packed);
    for (int32_t i = 0; i < o->nx * o->nx; i++) o->corrFull[i] = numMissingValue();
    for (double &v : o->results) v = 0;
    std::memset(o->bestCount, 0, sizeof(int32_t) * (size_t)o->rows);
    std::memset(o->hBest, 0, sizeof(double) * (size_t)o->rows);
    o->starts = 0;
}

int32_t optSetCounts(FitOpt *o, int32_t kind, const double *values) {
    int32_t **slot = kind ? &o->limit : &o->include;
    int32_t *total = kind ? &o->limitTotal : &o->includeTotal;
    if (!values) {
        MEMFree(slot);
        *total = 0;
        return 0;
    }
    if (!*slot) *slot = (int32_t *)MEMNewZero(o->rows * 4 + 4, PSTR("includ"));
    if (!*slot) {
        message(o, 33);
        return 2;
    }
    int32_t sum = 0;
    for (int32_t r = 0; r < o->rows; r++) {
        double v = values[r];
        int32_t c = (o->h[r] >= 0 && !numIsMissing(v) && v > 0) ? (int32_t)std::fmin(std::trunc(v), 1e9) : 0;
        (*slot)[r] = c;
        sum += c;
    }
    *total = sum;
    if ((kind && sum < o->settings[0]) || (!kind && sum > o->settings[0])) {
        message(o, kind ? 18 : 19);
        MEMFree(slot);
        *total = 0;
        return 2;
    }
    optReset(o);
    return 0;
}

// The joint test of linear functions of the parameters that contrasts and
// custom tests share, and the table through which a report button finds
// its panel: a button carries 32 bits, so it carries a number, and a
// panel freed before its button is pressed is simply not found.
#include <cmath>

#include "fit/core/stdlsopts/slsopts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"

enum : int32_t { slsPanelRoom = 64 };
static void *gPanels[slsPanelRoom];
static uint32_t gPanelIds[slsPanelRoom];
static uint32_t gNextPanelId = 1;

uint32_t slsPanelRegister(void *record) {
    for (int32_t i = 0; i < slsPanelRoom; i++)
        if (!gPanels[i]) {
            gPanels[i] = record;
            gPanelIds[i] = gNextPanelId++;
            return gPanelIds[i];
        }
    // A full table forgets the oldest panel: its buttons then do nothing.
    for (int32_t i = 1; i < slsPanelRoom; i++) gPanels[i - 1] = gPanels[i], gPanelIds[i - 1] = gPanelIds[i];
    gPanels[slsPanelRoom - 1] = record;
    gPanelIds[slsPanelRoom - 1] = gNextPanelId++;
    return gPanelIds[slsPanelRoom - 1];
}

void *slsPanelFind(uint32_t id) {
    for (int32_t i = 0; i < slsPanelRoom; i++)
        if (gPanels[i] && gPanelIds[i] == id) return gPanels[i];
    return nullptr;
}

void slsPanelForget(void *record) {
    for (int32_t i = 0; i < slsPanelRoom; i++)
        if (gPanels[i] == record) gPanels[i] = nullptr;
}

int32_t fitLinearTest(FitRecord *fit, int32_t m, double *const *rows, const uint8_t *usable, const double *scale,
                      double mse, double dfe, double *out, double *joint) {
    int32_t nx = fit->nx, n = m + 1;
    double miss = numMissingValue();
    double *S = MEMNewDoublesZero(symIndex(n, 0), PSTR("estimS"));
    double *work = MEMNewDoublesZero(n, PSTR("work"));
    char *flags = (char *)MEMNewClear(n + 1, PSTR("contDF"));
    if (!S || !work || !flags) {
        MEMFree(&S), MEMFree(&work), MEMFree(&flags);
        return -1;
    }
    const double *b = fit->summary.est;
    for (int32_t i = 0; i < m; i++) {
        flags[i] = '0';
        if (!usable[i]) continue;
        for (int32_t j = 0; j <= i; j++)
            if (usable[j]) S[symIndex(i, j)] = symBilinear(rows[i], rows[j], fit->cross, nx);
        S[symIndex(m, i)] = vecDot(rows[i], b, nx);
    }
    flags[m] = '0';
    bool errorOk = !numIsMissing(mse) && mse > 0;
    for (int32_t i = 0; i < m; i++) {
        double *o = out + 5 * i;
        if (!usable[i]) {
            for (int32_t k = 0; k < 5; k++) o[k] = miss;
            continue;
        }
        double v = S[symIndex(i, i)] * (errorOk ? mse : 0);
        o[0] = S[symIndex(m, i)];
        // No error mean square, or no variance: no standard error to test by.
        o[1] = v > 0 ? std::sqrt(v) : miss;
        o[2] = numIsMissing(o[1]) ? miss : o[0] / o[1];
        // A synthesised denominator has fractional degrees of freedom.
        bool whole = dfe == std::floor(dfe);
        double p = dfe >= 1 && o[1] > 0 ? (whole ? probTTwoSided(o[2] * o[2], (int32_t)dfe) : probF(o[2] * o[2], 1, dfe)) : miss;
        o[3] = p < 0 ? miss : p;
        o[4] = errorOk ? o[2] * o[2] * mse : miss;
    }
    int32_t singular = 0;
    for (int32_t i = 0; i < m; i++) {
        if (usable[i]) {
            double s = scale && scale[i] > 0 ? scale[i] : 1;
            symSweep(S, i, n, flags, work, 1e-12 * s);
        }
        if (flags[i] == '1') continue;
        singular++;
        for (int32_t j = 0; j < n; j++) S[symIndex(i, j)] = 0;
    }
    int32_t df = m - singular;
    joint[0] = -S[symIndex(m, m)];
    joint[1] = df;
    if (df > 0 && errorOk) {
        joint[2] = joint[0] / df / mse;
        double p = dfe > 0 ? probF(joint[2], df, dfe) : miss;
        joint[3] = p < 0 ? miss : p;
    } else {
        joint[2] = joint[3] = miss;
    }
    MEMFree(&S), MEMFree(&work), MEMFree(&flags);
    return singular;
}

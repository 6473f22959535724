// The home transform of a spinning-plot variable: its automatic scale and
// the 16-bit home coordinates of its rows.
#include <cfloat>
#include <cmath>

#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "graphs/spin/spin.h"

static bool usable(const double *v, const uint16_t *states, int32_t i) {
    return !(states && (states[i] & 0x0002)) && std::isfinite(v[i]);
}

// Two passes: the deviations are taken from the mean, so a column with a
// large offset keeps its digits.
void spinScaleStats(const double *v, const uint16_t *states, int32_t n, SpinScaleStats *out) {
    double mx = -DBL_MAX, mn = DBL_MAX, sum = 0;
    int32_t count = 0;
    for (int32_t i = 0; i < n; i++) {
        if (!usable(v, states, i)) continue;
        mx = fmax(mx, v[i]);
        mn = fmin(mn, v[i]);
        sum += v[i];
        count++;
    }
    double mean = count ? sum / count : 0, ss = 0;
    for (int32_t i = 0; count >= 2 && i < n; i++)
        if (usable(v, states, i)) ss += (v[i] - mean) * (v[i] - mean);
    out->maximum = mx;
    out->minimum = mn;
    out->mean = mean;
    out->count = count;
    out->sd = count < 2 ? 0 : numSafeSqrt(ss / (count - 1));
}

void spinAutoScale(const SpinScaleStats *st, double *centre, double *scale) {
    *centre = st->mean;
    if (st->count == 0) {
        *scale = 0;
        return;
    }
    double h = fmax(fabs(st->mean - st->minimum), fabs(st->maximum - st->mean));
    double r = fmax(h, 3 * st->sd);
    *scale = r > 1e-12 ? 1 / r : 0;
}

void spinHomeFromValues(const double *v, const uint16_t *states, int32_t n, double centre, double scale,
                        int16_t *home) {
    for (int32_t i = 0; i < n; i++) {
        home[i] = spinNotDrawn;
        if (!usable(v, states, i)) continue;
        double t = (v[i] - centre) * scale * 9459.0;
        if (t > -18918 && t < 18918) home[i] = int16_t(t);
    }
}

double spinUpperLimit(double centre, double scale) { return centre + numSafeDivide(1, scale); }
double spinScaleFromLimit(double centre, double upper) { return numSafeDivide(1, upper - centre); }

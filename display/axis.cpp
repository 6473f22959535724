// Axis record and scales: the nice scale that turns a data range into
// readable steps, its logarithmic variant, the scale from a user's range,
// and the dependants protocol (told before the new settings are stored, so
// a dependant can compare old and new).
#include "display/axis.h"

#include <cmath>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/dates.h"
#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"

// Computes the origin, width and tick steps of an axis and spreads changes to its dependants.
// axisApplySettings is the way in for a change: it works on a copy, scales it with axisNiceScale
// or axisScaleFromRange, notifies the dependants and then copies the result into the record.
// axisNiceScale picks the linear or the logarithmic method by scaleType. On a logarithmic axis the
// origin, width and steps are in decades, while the minimum and maximum passed in are plain
// values.
static const double axisEps = 1.053671212772351e-8;

// Wipes the whole record, the list of dependants included, so it belongs before the first
// axisAddDependent. The result is a linear axis of width 1 in four bins of 0.25.
AxisRecord *axisInit(AxisRecord *axis) {
    std::memset(axis, 0, sizeof *axis);
    axis->width = 1.0;
    axis->major = 0.25;
    axis->tick = 0.25;
    axis->nbin = 4;
    return axis;
}

static int32_t axisIntervals(int32_t *n) {
    // A negative count asks for exactly that many intervals. A positive one is a number of data
    // values: 100 gives the cube root of 200, about 5.8, so 6 intervals. Counts of 1 and 2 are
    // raised to 3 in the caller's variable too.
    if (*n < 0) return -*n;
    if (*n == 0) return 4;
    if (*n < 3) *n = 3;
    double c = std::ceil(std::pow(2.0 * *n, 0.3333333333333333));
    return c > 29 ? 29 : int32_t(c);
}

// The power of ten p with p <= raw < 10p; d counts the decimals its grid needs.
static double axisPowerOfTen(double raw, int32_t *d) {
    // A raw of 37 gives p 10 and d -1; 0.04 gives p 0.01 and d 2. raw must be positive and finite.
    double p = 1;
    *d = 0;
    while (raw / 10 >= p) p *= 10, (*d)--;
    while (raw < p) p /= 10, (*d)++;
    return p;
}

// Counts tick steps from lo to the first whole multiple of major.
static void axisFirstMajor(AxisRecord *a, double lo, double top) {
    // With lo 4, tick 2 and major 10 it steps over 4, 6 and 8, so nBefore is 3 and firstMajor 10.
    // nMinor is then 4; the 0.49999 rounds a quotient that came out slightly short.
    double x = lo;
    int32_t count = 0;
    while (x < top && !numIsWholeMultiple(x, a->major)) count++, x += a->tick;
    a->firstMajor = x;
    a->nBefore = count;
    a->nMinor = int32_t(a->major / a->tick + 0.49999) - 1;
}

static void axisSetFormat(AxisRecord *a, int32_t d) {
    // The record stores the decimals plus one, because 0 means automatic: two decimals become 3.
    // Negative d needs no decimals, and 99 falls outside both ranges and stays automatic. A floor
    // keeps the format from dropping below it.
    if (a->formatFloor == 0) {
        a->format = 0;
        if (d >= -19 && d <= -1) a->format = 1;
        if (d >= 0 && d <= 18) a->format = int8_t(d + 1);
    } else {
        int32_t f = d + 1 > a->formatFloor ? d + 1 : a->formatFloor;
        a->format = int8_t(f > 127 ? 127 : f);
    }
}

static int32_t axisNiceLinear(int32_t N, double minimum, double maximum, AxisRecord *a) {
    double range = maximum - minimum;
    int32_t d;
    double mult = 1;
    // A range that is missing or practically zero has no steps to choose, so it gets one bin of
    // width 1 starting at the minimum.
    if (!(std::fabs(range) > axisEps) || numIsMissing(range)) {
        a->orig = minimum;
        a->width = a->tick = a->major = 1;
        a->firstMajor = minimum;
        a->nbin = 1;
        a->nBefore = a->nMinor = 0;
        d = 99;
    } else {
        double eps = range * axisEps;
        double raw = range / N;
        double p = axisPowerOfTen(raw, &d);
        // For 0 to 37 in 5 intervals, raw is 7.4 and p is 1, so the step is 5 and the axis runs
        // from 0 to 40 in 8 bins. The 0.0001 lets a quotient just short of a multiplier still
        // reach it.
        double m = raw / p + 0.0001;
        static const double mults[] = {10, 5, 2.5, 2, 1};
        for (double c : mults)
            if (c <= m) {
                mult = c;
                break;
            }
        a->tick = mult * p;
        if (mult == 2.5) d++;
        a->orig = std::floor(minimum / a->tick) * a->tick;
        double top = std::ceil(maximum / a->tick) * a->tick;
        a->width = top - a->orig;
        a->nbin = int32_t((a->width + eps) / a->tick);
        a->major = a->tick;
        // Too many ticks to label them all: the small step stays as the tick and a rounder one
        // becomes major. Ticks of 5 in 16 bins get a major of 10. The rounder step needs one
        // decimal fewer.
        if (a->nbin > 15) {
            a->major = 10 * p, d--;
        } else if (a->nbin >= 7 && mult == 2.5) {
            a->major = 5 * p, d--;
        } else if (a->nbin >= 7 && mult != 1 && a->nbin > 9) {
            a->major = 10 * p, d--;
        }
        if (a->major == a->tick) {
            a->firstMajor = a->orig;
            a->nBefore = a->nMinor = 0;
        } else {
            axisFirstMajor(a, a->orig, top);
        }
    }
    axisSetFormat(a, d);
    return mult == 2 ? 4 : 5;
}

int32_t axisNiceScale(int32_t count, double minimum, double maximum, AxisRecord *axis) {
    int32_t n = count;
    int32_t N = axisIntervals(&n);
    // Clearing nbin first means that a logarithmic scale that fails leaves 0, the mark for no
    // usable scale.
    axis->nBefore = axis->nbin = axis->nMinor = 0;
    axis->dataMin = minimum;
    axis->dataMax = maximum;
    // Kept so that axisApplySettings can later rescale with the same hint.
    axis->nHint = n;
    if (axis->scaleType == 1) return axisNiceTicks(N, minimum, maximum, axis);
    return axisNiceLinear(N, minimum, maximum, axis);
}

int32_t axisNiceTicks(int32_t N, double minimum, double maximum, AxisRecord *a) {
    if (numIsMissing(minimum) || numIsMissing(maximum)) return 0;
    if (N < 1) N = 1;
    if (minimum <= 0 || maximum <= 0) {
        a->orig = a->width = numMissingValue();
        return 0;
    }
    double L = std::floor(std::log10(minimum)), H = std::ceil(std::log10(maximum)), R = H - L;
    // Few enough decades for one tick each: 3 to 20000 runs from decade 0 to 5, with width 5 and 5
    // bins.
    if (N >= R) {
        a->orig = L;
        a->width = R;
        a->tick = a->major = 1;
        a->nbin = int32_t(R);
        a->nBefore = a->nMinor = 0;
        return 1;
    }
    double eps = R * axisEps, raw = R / N;
    int32_t d;
    double p = axisPowerOfTen(raw, &d), m = raw / p + 0.0001, mult = 1;
    static const double mults[] = {10, 5, 3, 2, 1};
    for (double c : mults)
        if (c <= m) {
            mult = c;
            break;
        }
    a->tick = mult * p;
    L = std::floor(L / a->tick) * a->tick;
    H = std::ceil(H / a->tick) * a->tick;
    R = H - L;
    a->nbin = int32_t((R + eps) / a->tick);
    if (a->nbin <= N) {
        a->major = a->tick;
        a->nBefore = 0;
    } else {
        // For 1 to 1e12 and N 5, the 12 decades give a tick of 2 and 6 bins. That is more than 5,
        // so major becomes 4, with one minor tick between.
        a->major = std::ceil(double(a->nbin) / N) * a->tick;
        axisFirstMajor(a, L, H);
    }
    a->orig = L;
    a->width = R;
    return 1;
}

// Expects major, nMinor and dateUnit as the user entered them and converts them in place. Returns
// 0 on success, or the number of the message axisApplySettings shows: 1 for too many bins, 3 for
// none. The record is already altered on failure, so callers pass a copy.
int32_t axisScaleFromRange(AxisRecord *a, double minimum, double maximum) {
    if (a->scaleType != 1) {
        double s = a->major;
        if (a->dateUnit) s *= dateUnitSeconds(a->dateUnit);
        a->major = a->tick = s;
        if (a->nMinor) {
            double t = s / (a->nMinor + 1);
            if (t < 1.110223024625157e-16) a->nMinor = 0;
            else a->tick = t;
        }
    } else {
        minimum = std::log10(minimum);
        maximum = std::ceil(std::log10(maximum));
        double v = std::log10(a->major);
        int32_t k = int32_t(v);
        if (v != double(k) && k > 1) k--;
        if (k < 1) k = 1;
        a->major = a->tick = k;
        // Within a single decade the minor ticks are not whole decades, which the negative count
        // marks. At most 8 are kept, so 12 becomes -8.
        if (k == 1) {
            a->tick = 0;
            a->nMinor = -(a->nMinor < 8 ? a->nMinor : 8);
        } else if (a->nMinor) {
            int32_t t = k / (a->nMinor + 1);
            if (t < 1) {
                a->nMinor = 0;
            } else {
                a->tick = t;
                // Six decades with 2 minor ticks split evenly into steps of 2. With 3 they do not,
                // so the count is negated.
                if (k - (a->nMinor + 1) * t > 0) a->nMinor = -a->nMinor;
            }
        }
    }
    a->nBefore = 0;
    a->firstMajor = a->orig = minimum;
    a->width = maximum - minimum;
    // A NaN or absurd quotient must not reach the integer count.
    double q = a->width / a->major;
    if (!(q >= 0)) return 3;
    if (q > 1e6) return 1;
    int32_t nbin = int32_t(q);
    // A partial last step counts as a bin: width 25 with major 10 gives 3, and with 4 minor ticks
    // 15.
    if (nbin * a->major < a->width) nbin++;
    if (a->nMinor > 0) nbin *= a->nMinor + 1;
    a->nbin = nbin;
    if (nbin > 200) return 1;
    if (nbin == 0) return 3;
    return 0;
}

int32_t axisApplySettings(AxisRecord *axis, double minimum, double maximum, int32_t flags, int32_t keepSteps) {
    // Work on a copy lets a refused range return 0 with the axis untouched and no dependant told.
    AxisRecord work = *axis;
    if (flags & axisChangeScale) {
        if (!keepSteps) {
            axisNiceScale(work.nHint, minimum, maximum, &work);
        } else if (int32_t code = axisScaleFromRange(&work, minimum, maximum)) {
            alertIndString(139, int16_t(code));
            return 0;
        }
        flags |= 0x03;
    }
    axisNotify(axis, &work, flags);
    if (flags & axisChangeScale) axisCopySettings(axis, &work);
    return 1;
}

void axisNotify(AxisRecord *axis, const AxisRecord *settings, int32_t flags) {
    if (!axis) return;
    for (HandlerRec *r = axis->dependents, *next; r; r = next) {
        // Read before the call, so a dependant may remove its own record while being told.
        next = r->next;
        ((AxisDependentProc)r->proc)(r->arg1, r->arg2, flags, settings);
    }
}

HandlerRec *axisAddDependent(AxisRecord *axis, intptr_t arg1, intptr_t arg2, AxisDependentProc proc) {
    return hdlInstall(&axis->dependents, arg1, arg2, (HandlerProc)proc, 0);
}

void axisRemoveDependent(AxisRecord *axis, HandlerRec *dependent) {
    if (!axis || !dependent) return;
    if (!axis->dependents) alertBug(PSTR("Axis deintall when dependency list empty"));
    hdlDeinstall(&axis->dependents, dependent);
}

void axisRemoveAllDependents(AxisRecord *axis) {
    if (!axis) return;
    // Dependants get null settings here, so they must check for axisChangeGone before reading
    // them.
    axisNotify(axis, nullptr, axisChangeGone);
    while (HandlerRec *r = axis->dependents) hdlDeinstall(&axis->dependents, r);
}

// Leaves out scaleType, dateUnit, the data range and the dependants. A caller that changes the
// type or unit must store it in the record itself.
void axisCopySettings(AxisRecord *dst, const AxisRecord *src) {
    dst->orig = src->orig;
    dst->width = src->width;
    dst->major = src->major;
    dst->tick = src->tick;
    dst->firstMajor = src->firstMajor;
    dst->nBefore = src->nBefore;
    dst->nbin = src->nbin;
    dst->nMinor = src->nMinor;
    dst->format = src->format;
}

int32_t axisDecimals(const AxisRecord *axis) { return axis->format == 0 ? 99 : axis->format - 1; }

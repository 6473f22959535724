// The CUSUM's design, sigma estimate, cumulative sums and average run
// lengths.
//
// Run lengths solve the integral equation of a one-sided CUSUM on
// standardized normal steps by Nystrom's method on the 24-point
// Gauss-Legendre rule. The equation is solved for Q = 1 - P, the chance
// that a run started at z ends above h, whose right-hand side is an upper
// normal tail: 1 - P(0) taken as a difference loses every digit once run
// lengths pass about 1e12, and large h and k then gave negative run
// lengths. The normal distribution function is the library's, accurate in
// the far tails.
#include <cmath>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/ccconst.h"
#include "numeric/factor.h"
#include "numeric/normal.h"
#include "quality/cusum/cusum.h"

static bool missing(double x) { return numIsMissing(x); }

void cusumClearProcess(CusumProcess *p) {
    const double M = numMissingValue();
    // Lists the parameter doubles by address, so a double added to the record has to be added here
    // too. Pointers, counts, kind and flags are left alone. Call it before target, shift or sigma
    // are filled in, as it wipes them.
    double *f[] = {&p->alphaShown, &p->kSigmaShown, &p->betaShown, &p->h,    &p->k,        &p->target,
                   &p->sigma,      &p->shift,       &p->shiftData, &p->headStart, &p->hData, &p->kData,
                   &p->arlShift,   &p->arlInControl, &p->hUsed,    &p->kUsed};
    for (double *x : f) *x = M;
}

// The missing one of K sigma and alpha from the other.
static int32_t resolveKAlpha(CusumDesign *d) {
    // A given K sigma is kept, and alpha is derived only when it is missing; if both are given
    // neither changes. Alpha 0.05 gives K of about 1.96, and K of 3 gives alpha of about 0.0027.
    // An alpha of 1 has no usable K and returns 0.
    if (missing(d->kSigma)) {
        if (missing(d->alpha)) d->kSigma = 3.0;
        else if (!(d->alpha > 0 && d->alpha < 1)) return 0;
        else d->kSigma = quantileNormal(1 - d->alpha / 2);
    }
    if (missing(d->alpha)) d->alpha = 2 * (1 - probNormal(d->kSigma));
    return 1;
}

// The first failing check decides the message, so their order matters. Both records are changed on
// the way: the design gets h, k, alpha or K sigma filled in, the process its kind and a positive
// shift.
int32_t cusumCheckDesign(CusumDesign *d, CusumProcess *p) {
    bool twoSided = (d->options & cusumTwoSided) != 0, dataUnits = (d->options & cusumDataUnits) != 0;
    // A negative alpha is a way of typing h, and beta then carries k: alpha -5 with beta -0.5
    // means h = 5 and k = 0.5.
    if (!missing(d->alpha) && d->alpha < 0) {
        d->hGiven = true;
        d->hIn = -d->alpha;
        d->kIn = missing(d->beta) ? numMissingValue() : -d->beta;
    }
    if (!d->sampleColumn && d->subgroupSize < 1) return 7;
    // Data units need one standard error sigma/sqrt(n) for the whole chart, which subgroups of
    // varying size do not have.
    if (d->subgroupSize == 0 && dataUnits) return 39;
    if (missing(p->target)) return 42;
    // The shift in sigma units takes precedence, and the one in data units counts only when the
    // first is missing.
    double *field = !missing(p->shift) ? &p->shift : &p->shiftData;
    if (missing(*field) || !(std::fabs(*field) > cusumTiny)) return 38;
    // The sign must be read before the next line removes it: a shift of -1 becomes a lower scheme
    // with shift 1. A second call on the same process would see the positive value and choose the
    // upper scheme.
    p->kind = twoSided ? cusumKindTwoSided : *field < 0 ? cusumKindLower : cusumKindUpper;
    *field = std::fabs(*field);
    if (field == &p->shift) p->shiftData = numMissingValue();
    if (d->hGiven) {
        // Written as a negated comparison so that an h that is not a number fails too. A k of 0 is
        // allowed, an h of 0 is not.
        if (!(d->hIn > 0) || (!missing(d->kIn) && d->kIn < 0)) return 40;
        // Stored back as negatives, so checking the same design for the next process column
        // decodes the same h and k.
        d->alpha = -d->hIn;
        d->beta = missing(d->kIn) ? numMissingValue() : -d->kIn;
    } else if (!twoSided) return 36;
    else {
        if (!missing(d->alpha) && (d->alpha <= 0 || d->alpha > 1)) return 4;
        if (missing(d->alpha) && missing(d->kSigma)) return 35;
        if (!resolveKAlpha(d)) return 4;
        if (!missing(d->beta) && (d->beta < 0 || d->beta > 1)) return 41;
    }
    if (missing(p->headStart)) p->headStart = 0;
    return 0;
}

int32_t cusumResolveParams(const CusumDesign *d, CusumProcess *p, int32_t n) {
    // D means the shift was given in data units and still has to be standardized; U means the
    // chart itself is drawn in data units. Sigma and n are required only if one of them holds.
    bool D = missing(p->shift), U = (d->options & cusumDataUnits) != 0;
    double sm = numMissingValue();
    if (D || U) {
        if (n < 1 || missing(p->sigma) || !(p->sigma > cusumTiny)) return D ? 48 : 39;
        sm = p->sigma / std::sqrt(double(n));
    }
    // With sigma 4 and n = 4 the standard error is 2, so a shift of 3 in data units becomes 1.5.
    if (D) p->shift = p->shiftData / sm;
    else if (U) p->shiftData = p->shift * sm;
    double delta = p->shift;
    if (!(delta > cusumTiny) || !std::isfinite(delta)) return 38;
    // Without a given k the reference value is half the shift, so a shift of 1 gives k = 0.5.
    p->k = d->hGiven && !missing(d->kIn) ? d->kIn : delta / 2;
    // A design given by h carries a negative alpha and skips this, so no error probabilities are
    // shown for it.
    if (!missing(d->alpha) && d->alpha >= 0) {
        p->alphaShown = d->alpha;
        p->kSigmaShown = d->kSigma;
        p->betaShown = d->beta;
    }
    if (d->hGiven) p->h = d->hIn;
    else if (!missing(d->beta)) {
        // A missing beta acts like beta 0. With alpha 0.0027 and shift 1, h is ln(2/0.0027), about
        // 6.61; beta 0.1 lowers it to about 6.50.
        double ratio = (1 - d->beta) / (d->alpha / 2);
        if (!(ratio > 0)) return 41;
        p->h = std::log(ratio) / delta;
    } else p->h = std::log(2 / d->alpha) / delta;
    // Catches error rates too large for a scheme: alpha 1 with beta 0.6 gives a ratio of 0.8,
    // whose logarithm is negative.
    if (!std::isfinite(p->h) || !(p->h > 0)) return 40;
    // hUsed and kUsed are in the units the sums are plotted in, so cusumSums has to be given the
    // same data-units choice as here.
    if (U) {
        p->hData = p->h * sm;
        p->kData = p->k * sm;
        p->hUsed = p->hData;
        p->kUsed = p->kData;
    } else {
        p->hUsed = p->h;
        p->kUsed = p->k;
    }
    return 0;
}

int32_t cusumSubgroupStats(const double *values, int32_t n, double *mean, double *sd) {
    int32_t count = 0;
    // lo and hi detect equal values without relying on the squares, which rounding of the mean can
    // leave slightly above zero.
    double sum = 0, lo = HUGE_VAL, hi = -HUGE_VAL;
    *mean = *sd = numMissingValue();
    for (int32_t i = 0; i < n; i++)
        if (!missing(values[i])) sum += values[i], count++, lo = std::fmin(lo, values[i]), hi = std::fmax(hi, values[i]);
    if (count == 0) return 0;
    // A second pass takes squares about the mean: 2, missing, 4 gives mean 3, squares adding to 2,
    // a deviation of sqrt(2) and a count of 2.
    double m = sum / count, ss = 0;
    for (int32_t i = 0; i < n; i++)
        if (!missing(values[i])) ss += (values[i] - m) * (values[i] - m);
    *mean = m;
    if (count >= 2) {
        // Equal values have no spread; a fixed floor on the variance would
        // zero the spread of data measured in small units as well.
        double v = ss / (count - 1);
        *sd = hi > lo ? std::sqrt(v) : 0;
    }
    return count;
}

int32_t cusumSigmaFrom(const double *means, const double *sds, const uint16_t *counts, const uint8_t *usable,
                       int32_t cells, double *sigma) {
    *sigma = numMissingValue();
    // One usable subgroup with two or more values is enough to switch the method, and the
    // single-valued subgroups then contribute nothing.
    bool allSingle = true, any = false;
    for (int32_t i = 0; i < cells; i++) {
        if ((usable && !usable[i]) || counts[i] == 0) continue;
        any = true;
        if (counts[i] != 1) allSingle = false;
    }
    if (!any) return 37;
    double sum = 0;
    int32_t d = 0;
    if (allSingle) {
        double previous = numMissingValue();
        for (int32_t i = 0; i < cells; i++) {
            if ((usable && !usable[i]) || missing(means[i])) continue;
            // Previous is kept across subgroups that are left out, so the difference spans the
            // gap. Means 1, 3, 2 give (4 + 1)/(2 x 2) = 1.25 and a sigma of about 1.118.
            if (!missing(previous)) sum += (means[i] - previous) * (means[i] - previous), d++;
            previous = means[i];
        }
        if (d == 0) return 37;
        *sigma = std::sqrt(sum / (2.0 * d));
    } else {
        for (int32_t i = 0; i < cells; i++) {
            if ((usable && !usable[i]) || counts[i] < 2 || missing(sds[i])) continue;
            double c4 = 1;
            // A subgroup whose size has no usable c4 is left out, and d counts just those that
            // were added.
            if (probChartC4(counts[i], &c4) != 0 || !(c4 > 0)) continue;
            sum += sds[i] / c4;
            d++;
        }
        if (d == 0) return 37;
        *sigma = sum / d;
    }
    // Zero spread ends as 37 although sigma is already written by then, so a caller must go by the
    // return code.
    return *sigma >= cusumTiny ? 0 : 37;
}

// Returns the running sum so that a later call can continue from the next subgroup. The value
// handed in must be that sum, since out may hold a missing value at the last place.
double cusumSums(int32_t kind, bool dataUnits, const double *means, const uint16_t *counts, int32_t cells,
                 double target, double sigma, double kUsed, double s, double *out) {
    for (int32_t i = 0; i < cells; i++) {
        if (missing(means[i]) || counts[i] == 0) {
            out[i] = numMissingValue();
            continue;
        }
        double z = means[i] - target;
        // Each subgroup is scaled by its own count: mean 11, target 10, sigma 2 and four values
        // give z = 1.
        if (!dataUnits) z /= sigma / std::sqrt(double(counts[i]));
        switch (kind) {
            // The lower sum grows when z falls below -k: from 0 with k = 0.5, z = -2 gives 1.5.
            // The upper sum mirrors it, and both stop at 0, while the two-sided sum runs freely.
            case cusumKindLower: s = std::fmax(0.0, s - (z + kUsed)); break;
            case cusumKindUpper: s = std::fmax(0.0, s + (z - kUsed)); break;
            default: s += z; break;
        }
        out[i] = s;
    }
    return s;
}

// ---- run lengths --------------------------------------------------------------------------

// The 24-point Gauss-Legendre rule on [-1, 1]: positive abscissae and
// their weights (Abramowitz and Stegun, table 25.4).
static const double kAbscissa[12] = {0.0640568928626056, 0.191118867473616, 0.315042679696163, 0.433793507626045,
                                     0.54542147138884,   0.648093651936976, 0.740124191578554, 0.820001985973903,
                                     0.886415527004401,  0.938274552002733, 0.974728555971309, 0.995187219997021};
// Paired with the abscissae by index, so the two tables must keep the same order.
static const double kWeight[12] = {0.127938195346752,  0.125837456346828,  0.121670472927803,  0.115505668053726,
                                   0.107444270115966,  0.0976186521041141, 0.0861901615319533, 0.0733464814110804,
                                   0.0592985849154367, 0.0442774388174196, 0.0285313886289337, 0.0123412297999871};

// Unfolds the half table into 24 ascending nodes: i = 0 is the outermost negative one, 11 and 12
// lie on either side of zero, and 23 is the outermost positive one.
static void node(int32_t i, double *t, double *w) {
    int32_t j = i < 12 ? 11 - i : i - 12;
    *t = i < 12 ? -kAbscissa[j] : kAbscissa[j];
    *w = kWeight[j];
}

// The bare exponential without 1/sqrt(2 pi), which comes in through the constant c of the solver.
// Far tails return exactly 0.
static double kernel(double z) {
    double e = -z * z / 2;
    return e <= -708.3964185 ? 0 : std::exp(e);
}

double cusumNormalCdf(double x) { return probNormal(x); }

int32_t cusumArlSolve(double w, double h, double s, double *work, double *p0, double *n0, double *ps, double *ns) {
    // The work array is cut into the 24 x 24 matrix, the 24 nodes, the two right-hand sides side
    // by side, and from 648 on the solver's own space. A change of the rule's size must change
    // these offsets and the allocation in cusumArlCompute.
    double *A = work, *x = work + 576, *B = work + 600, *lu = work + 648;
    double weight[24];
    // Joins the density's 1/sqrt(2 pi) with the factor h/2 from stretching the rule from [-1, 1]
    // to [0, h].
    const double c = (h / 2) / 2.50662827463100050242;  // sqrt(2 pi)
    for (int32_t i = 0; i < 24; i++) {
        double t;
        node(i, &t, &weight[i]);
        x[i] = (1 + t) * h / 2;
    }
    for (int32_t i = 0; i < 24; i++) {
        // Row i is the identity less the weighted density of stepping from node i to node j, so
        // solving gives both functions at the nodes.
        for (int32_t j = 0; j < 24; j++) A[i * 24 + j] = (i == j) - weight[j] * c * kernel(x[j] - x[i] - w);
        // The chance of passing h in a single step from this node. The second right-hand side is
        // 1, for the step itself.
        B[2 * i] = cusumNormalCdf(x[i] + w - h);
        B[2 * i + 1] = 1;
    }
    if (matLuSolve(A, B, 24, 2, lu, 0) != 0) return 12;
    // Puts the node solutions, which the solver has left in B, back into the integral equation to
    // get both functions at any start, not just at a node.
    auto at = [&](double from, double *p, double *n) {
        double sp = 0, sn = 0;
        for (int32_t j = 0; j < 24; j++) {
            double e = kernel(x[j] - from - w);
            sp += weight[j] * B[2 * j] * e;
            sn += weight[j] * B[2 * j + 1] * e;
        }
        *p = cusumNormalCdf(from + w - h) + c * sp;
        *n = 1 + c * sn;
    };
    at(0, p0, n0);
    if (s != 0) at(s, ps, ns);
    else *ps = *p0, *ns = *n0;
    return 0;
}

int32_t cusumOneSided(double w, double h, double s, double *work, double *l, double *ls) {
    double q0, n0, qs, ns;
    if (cusumArlSolve(w, h, s, work, &q0, &n0, &qs, &ns) != 0) return 12;
    // A chance that is zero, negative or not a number would make the division below meaningless.
    // Each return to 0 restarts the scheme, so the run length is n0/q0: 2 steps a try and a chance
    // of 0.01 give 200. From a head start it is ns plus the chance 1 - qs of falling back to 0
    // times that length.
    if (!(q0 > 0)) return 12;
    *l = n0 / q0;
    *ls = s != 0 ? *l * (1 - qs) + ns : *l;
    // A run length below one step, or none at all, is no answer.
    if (!std::isfinite(*l) || !std::isfinite(*ls) || *l < 1 || *ls < 1) return 12;
    return 0;
}

// Reads h, k and shift as cusumResolveParams left them in sigma units, so that call has to come
// first. The work array is freed on each way out.
int32_t cusumArlCompute(CusumProcess *p, double s) {
    double *work = (double *)MEMNewArrayAlert(800, 8, PSTR("CusumArlWork"));
    if (!work) return -1;
    int32_t message = 0;
    double h = p->h, k = p->k, delta = std::fabs(p->shift);
    if (h > 10) message = 10;
    else if (k > 2) message = 11;
    if (message) {
        MEMFree(&work);
        return message;
    }
    p->arlShift = p->arlInControl = numMissingValue();
    // The head start may reach h/2 + k at most: with h = 5 and k = 0.5 the limit is 3.
    if (s > 0 && s > h / 2 + k) message = 8;
    else if (delta > 5) message = 9;
    if (message) {
        MEMFree(&work);
        return message;
    }
    double l, ls;
    if (p->kind == cusumKindTwoSided) {
        // The upper side steps with mean delta - k and the lower with -(delta + k). Their rates
        // add, so lengths of 10 and 1000 combine to about 9.9. The head-start formula reduces to
        // the same value when both head-start lengths equal the plain ones.
        double lu, lus, ll, lls;
        if (cusumOneSided(delta - k, h, s, work, &lu, &lus) || cusumOneSided(-(delta + k), h, s, work, &ll, &lls))
            message = 12;
        else if (s == 0) p->arlShift = 1 / (1 / lu + 1 / ll);
        else p->arlShift = (lus * ll + lu * lls - lu * ll) / (lu + ll);
    } else if (cusumOneSided(delta - k, h, s, work, &l, &ls)) message = 12;
    else p->arlShift = ls;
    // Without a shift both sides have the same step mean -k, so the combined length is half of one
    // side, or ls - l/2 with a head start: l = 400 and ls = 390 give 190. It is tried even when
    // the shifted length failed.
    if (cusumOneSided(-k, h, s, work, &l, &ls)) message = 12;
    else if (p->kind == cusumKindTwoSided) p->arlInControl = s == 0 ? l / 2 : ls - l / 2;
    else p->arlInControl = ls;
    MEMFree(&work);
    return message;
}

int32_t cusumArl(CusumProcess *p, double headStart) {
    int32_t message = cusumArlCompute(p, headStart);
    if (message < 0) return 0;  // the allocator said so
    if (message > 0) {
        alertIndString(24101, int16_t(message));
        return 0;
    }
    return 1;
}

// ---- the V-mask -----------------------------------------------------------------------------

bool cusumVMask(const double *sums, int32_t cellCount, int32_t anchor, double h, double k, CusumVMask *out) {
    if (cellCount < 1) return false;
    int32_t a = anchor < 0 || anchor >= cellCount ? cellCount - 1 : anchor;
    double s = sums[a];
    // On a missing level, h or k the output record is left untouched, so it must not be read after
    // false.
    if (missing(s) || missing(h) || missing(k)) return false;
    out->anchor = a;
    out->level = s;
    // With level 3 at anchor 4, h = 2 and k = 0.5 the lower arm runs from -1 to 1 and the upper
    // from 7 to 5. h and k must be in the units of the sums.
    out->lowerStart = s - (a * k + h);
    out->lowerEnd = s - h;
    out->upperStart = s + a * k + h;
    out->upperEnd = s + h;
    return true;
}

int32_t cusumVMaskAnchor(int32_t hit, int32_t anchor) { return hit >= 2 ? hit : anchor; }

int32_t cusumVMaskSignal(const double *sums, const CusumVMask *m, double k) {
    // Scans backwards, so the result is the crossing nearest to the anchor and not the earliest
    // one.
    for (int32_t i = m->anchor - 1; i >= 0; i--) {
        if (missing(sums[i])) continue;
        // The opening widens by k on each side for every subgroup back. With arms at 1 and 5 and k
        // = 0.5, a sum two back is inside from 0 to 6, the ends included. k must be the one the
        // mask was built with.
        double back = double(m->anchor - i) * k;
        if (sums[i] < m->lowerEnd - back || sums[i] > m->upperEnd + back) return i;
    }
    return -1;
}

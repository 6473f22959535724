// Control-chart numbers on plain arrays (see shwcalc.h).
#include "quality/control/shwcalc.h"

#include <cmath>
#include <cstring>

#include "foundation/numhelp.h"
#include "foundation/numtext.h"
#include "numeric/ccconst.h"
#include "numeric/distcentral.h"
#include "numeric/normal.h"
#include "numeric/range.h"

// Turns raw measurements into subgroup statistics, estimates of mean and sigma, and control
// limits, using only arrays the caller supplies and keeping no state between calls. The subgroup
// functions fill one entry of shwStatStride doubles per cell; the pooled sigma and grand mean read
// those entries back, and the limit functions take the resulting numbers. The missing value marks
// what could not be computed and, in several in-out arguments, what is still to be estimated. In
// the subgroup and attribute limits a positive k is a sigma multiple, while otherwise -k is the
// total tail probability. Status conventions differ: some functions return 0 for success, others
// 1.
static double missing() { return numMissingValue(); }

// Interpolates at position (n + 1) * p, counted from 1, in ascending data; n must be at least 1.
// For n = 4 and p = 0.25 the position is 1.25, giving 0.75 * x[0] + 0.25 * x[1]. Positions outside
// the data use the nearest end value.
double shwQuantileSorted(const double *x, double p, int32_t n) {
    double h = (n + 1) * p;
    int32_t k = (int32_t)h;
    double lower = k < 1 ? x[0] : x[k - 1];
    double upper = k >= n ? x[n - 1] : x[k];
    return (1 - (h - k)) * lower + (h - k) * upper;
}

// Returns the number of values present. The whole entry is first set to missing, so quartiles
// written earlier are lost, and a subgroup without values stays missing throughout.
int32_t shwSubgroupSpreadOf(const double *values, int32_t n, double *entry) {
    for (int32_t j = 0; j < shwStatStride; j++) entry[j] = missing();
    int32_t i = 0;
    while (i < n && numIsMissing(values[i])) i++;
    if (i == n) return 0;
    int32_t m = 0;
    double sum = 0, lo = values[i], hi = values[i];
    for (; i < n; i++) {
        double x = values[i];
        if (numIsMissing(x)) continue;
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
        sum += x;
        m++;
    }
    double mean = sum / m;
    entry[shwStatMax] = hi;
    entry[shwStatMin] = lo;
    entry[shwStatMean] = mean;
    // A single value has a mean but no spread: range and standard deviation stay missing rather
    // than 0, which keeps them apart from a subgroup of equal values.
    if (m >= 2) {
        double ss = 0;
        for (int32_t i = 0; i < n; i++)
            if (!numIsMissing(values[i])) ss += (values[i] - mean) * (values[i] - mean);
        double var = ss / (m - 1);
        entry[shwStatRange] = hi - lo;
        // Equal values have no spread; a fixed floor on the variance would
        // zero the spread of data measured in small units as well.
        entry[shwStatStd] = hi > lo ? sqrt(var) : 0;
    }
    return m;
}

// Sorts a copy, so work needs room for n doubles and the data keeps its order. Without any values
// the entry is left as it was.
void shwSubgroupQuartilesOf(const double *values, int32_t n, double *entry, double *work) {
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++)
        if (!numIsMissing(values[i])) work[m++] = values[i];
    if (m == 0) return;
    numShellSort(work, m);
    entry[shwStatUpperQuartile] = shwQuantileSorted(work, 0.75, m);
    entry[shwStatMedian] = shwQuantileSorted(work, 0.5, m);
    entry[shwStatLowerQuartile] = shwQuantileSorted(work, 0.25, m);
}

int32_t shwSubgroupStatsOf(const double *values, int32_t n, double *entry, double *work) {
    // The spread has to come first, because it clears the entry the quartiles are written into.
    int32_t m = shwSubgroupSpreadOf(values, n, entry);
    shwSubgroupQuartilesOf(values, n, entry, work);
    return m;
}

// Fills the centre, lower and upper limit of one chart for subgroup size n. The mask holds three
// bits per kind, starting with kind 1, so kind 2 uses bits 3 to 5; within a group they ask for
// centre, lower and upper. Entries whose bit is clear are given values and are returned unchanged.
int32_t shwSubLimits(int32_t kind, double *triple, double k, double kSigma, double sigma, int32_t n, uint32_t mask) {
    uint32_t bits = (mask >> (3 * (kind - 1))) & 7;
    double t[3] = {triple[0], triple[1], triple[2]};
    // Requested entries start as missing, so a failure below or a size under 1 leaves no stale
    // limit behind.
    for (int32_t j = 0; j < 3; j++)
        if (bits & (1u << j)) t[j] = missing();
    int32_t status = 0;
    bool prob = !(k > 0);
    // Half of the total probability goes to each tail: k = -0.0027 gives p = 0.00135.
    double p = prob ? -k / 2 : 0;
    if (n >= 1) switch (kind) {
            case shwKindMean: {
                // The mean's limits use kSigma in both modes, and the centre must come in through
                // triple. Sigma 2, n = 4 and kSigma 3 give a half width of 3.
                double w = kSigma * sigma / sqrt((double)n);
                t[1] = t[0] - w;
                t[2] = t[0] + w;
                break;
            }
            case shwKindRange: {
                double d2, f;
                // d2 and d3 exist for sizes 2 to 25 only.
                if (n < 2 || n > 25) {
                    status = 1;
                    break;
                }
                if (bits & 1) {
                    if ((status = probChartD2(n, &d2)) != 0) break;
                    t[0] = d2 * sigma;
                }
                if (!prob) {
                    if ((status = probChartRangeLower(n, k, &f)) != 0) break;
                    // The factors multiply the centre, so a given centre moves these limits too;
                    // the probability limits below scale with sigma instead.
                    t[1] = t[0] * f;
                    if ((status = probChartRangeUpper(n, k, &f)) != 0) break;
                    t[2] = t[0] * f;
                } else {
                    double one = 1, count = n, work[2];
                    double lo = quantileNormalRange(1, p, &one, &count, work);
                    // A missing lower quantile falls back to 0, the smallest possible range, while
                    // a missing upper one has no such bound and is reported as a failure.
                    t[1] = numIsMissing(lo) ? 0 : lo * sigma;
                    double hi = quantileNormalRange(1, 1 - p, &one, &count, work);
                    if (numIsMissing(hi)) {
                        status = 1;
                        break;
                    }
                    t[2] = hi * sigma;
                }
                break;
            }
            case shwKindStd: {
                double c4, f;
                if (bits & 1) {
                    if (!(n > 0) || (status = probChartC4(n, &c4)) != 0) {
                        status = status ? status : 1;
                        break;
                    }
                    t[0] = c4 * sigma;
                }
                if (!prob) {
                    if ((status = probChartStdLower(n, k, &f)) != 0) break;
                    t[1] = t[0] * f;
                    if ((status = probChartStdUpper(n, k, &f)) != 0) break;
                    t[2] = t[0] * f;
                } else {
                    double q;
                    if (n < 2 || (status = quantileGamma(p, n - 1, &q)) != 0) {
                        status = status ? status : 1;
                        break;
                    }
                    // (n - 1) s^2 / sigma^2 follows a chi-square distribution with n - 1 degrees
                    // of freedom; solving for s turns the quantile q into a limit.
                    t[1] = sigma * sqrt(q / (n - 1));
                    if ((status = quantileGamma(1 - p, n - 1, &q)) != 0) break;
                    t[2] = sigma * sqrt(q / (n - 1));
                }
                break;
            }
            default: break;
        }
    // Ranges and standard deviations cannot be negative, so a computed lower limit stops at 0. A
    // given one is not altered.
    if (kind != shwKindMean && (bits & 2) && !numIsMissing(t[1]) && t[1] < 0) t[1] = 0;
    for (int32_t j = 0; j < 3; j++)
        if (bits & (1u << j)) triple[j] = t[j];
    return status;
}

// Averages each cell's spread divided by the constant for its size (c4 or d2). Ranges of sizes 2,
// 2 and 5 give ((R1 + R2) / d2(2) + R3 / d2(5)) / 3. Sigma is written only on success.
int32_t shwSubPooledSigma(const double *stats, const int32_t *counts, const uint8_t *usable, int32_t cells,
                          int32_t useStd, double *sigma) {
    int32_t used = 0, runCount = -1;
    bool tooBig = false;
    double total = 0, run = 0;
    for (int32_t i = 0; i < cells; i++) {
        const double *e = stats + (size_t)i * shwStatStride;
        int32_t m = counts[i];
        if (numIsMissing(e[shwStatMax]) || m < 2 || (usable && !usable[i])) continue;
        if (!useStd && m > 25) {
            tooBig = true;
            continue;
        }
        // Neighbouring cells of equal size are summed first, so the constant is looked up once per
        // run; a change of size closes the run. The starting -1 keeps the first cell from closing
        // an empty one.
        if (m != runCount && runCount > 0) {
            double c;
            if ((useStd ? probChartC4(runCount, &c) : probChartD2(runCount, &c)) != 0 || !(c > 0)) return -1;
            total += run / c;
            run = 0;
        }
        runCount = m;
        run += e[useStd ? shwStatStd : shwStatRange];
        used++;
    }
    // 46 means the ranges were unusable because at least one otherwise eligible subgroup was too
    // large; 37 means none was eligible at all.
    if (used == 0) return tooBig ? 46 : 37;
    double c;
    if ((useStd ? probChartC4(runCount, &c) : probChartD2(runCount, &c)) != 0 || !(c > 0)) return -1;
    // The last run has no following size change to close it, so it is added here.
    total += run / c;
    *sigma = total / used;
    return 0;
}

int32_t shwSubGrandMean(const double *stats, const int32_t *counts, const uint8_t *usable, int32_t cells,
                        double *mean) {
    double sum = 0, n = 0;
    for (int32_t i = 0; i < cells; i++) {
        double m = stats[(size_t)i * shwStatStride + shwStatMean];
        if (numIsMissing(m) || counts[i] == 0 || (usable && !usable[i])) continue;
        // Weighting by count gives the mean of all observations: means 10 and 13 with counts 2 and
        // 4 give 72 / 6 = 12.
        sum += counts[i] * m;
        n += counts[i];
    }
    if (n < shwTiny) return 12;
    *mean = sum / n;
    return 0;
}

// Takes the range of w usable values ending at row i and returns the oldest row used, or -1 with a
// missing result when there are too few.
int32_t shwMovingRange(const double *values, const uint8_t *excluded, int32_t w, int32_t i, double *result) {
    *result = missing();
    if ((excluded && excluded[i]) || numIsMissing(values[i])) return -1;
    double lo = values[i], hi = values[i];
    int32_t taken = 1, r = i;
    while (taken < w) {
        if (--r < 0) return -1;
        // Excluded and missing rows are stepped over without counting towards w. For 5, missing, 8
        // with w = 2 the range at the last row is 3 and the returned row is 0.
        if ((excluded && excluded[r]) || numIsMissing(values[r])) continue;
        if (values[r] < lo) lo = values[r];
        if (values[r] > hi) hi = values[r];
        taken++;
    }
    *result = hi - lo;
    return r;
}

// Fills whichever of sigma and the limits are missing; chart 1 is the moving range, any other
// value the individuals. Returns 1 when done and 0 when a constant or the data is lacking. An
// average range computed from mr is stored even if a later step fails.
int32_t shwIndLimitsOf(int32_t chart, const double *values, const uint8_t *excluded, const double *mr, int32_t rows,
                       int32_t w, double kSigma, double *sigma, double *rBar, double *triple) {
    double d2, d3;
    if (probChartD2(w, &d2) != 0 || probChartD3(w, &d3) != 0) return 0;
    double s = *sigma, rb = *rBar;
    if (numIsMissing(s)) {
        if (numIsMissing(rb)) {
            double sum = 0;
            int32_t n = 0;
            for (int32_t i = 0; i < rows; i++)
                if (!numIsMissing(mr[i])) {
                    sum += mr[i];
                    n++;
                }
            if (n == 0) return 0;
            rb = *rBar = sum / n;
        }
        // Given limits aside, an average range of 1.128 with w = 2 makes sigma about 1. At kSigma
        // 3 the individuals then get centre +/- 3, and the range chart about 3.69 above and 0
        // below.
        s = rb / d2;
    } else if (numIsMissing(rb)) {
        // An average range derived from a given sigma serves only as the centre here and is not
        // handed back.
        rb = d2 * s;
    }
    double centre = triple[0];
    if (numIsMissing(centre)) {
        if (chart == 1) {
            centre = rb;
        } else {
            double sum = 0;
            int32_t n = 0;
            for (int32_t i = 0; i < rows; i++)
                if (!(excluded && excluded[i]) && !numIsMissing(values[i])) {
                    sum += values[i];
                    n++;
                }
            if (n == 0) return 0;
            centre = sum / n;
        }
    }
    triple[0] = centre;
    // A range varies with standard deviation d3 * sigma, not sigma itself.
    double width = chart == 1 ? kSigma * d3 * s : kSigma * s;
    if (numIsMissing(triple[2])) triple[2] = centre + width;
    if (numIsMissing(triple[1])) {
        triple[1] = centre - width;
        if (chart == 1 && triple[1] < 0) triple[1] = 0;
    }
    *sigma = s;
    return 1;
}

// Estimates only those of mu and sigma that come in missing. Method 1 uses differences between
// successive means; any other method averages the subgroup deviations, each divided by c4. Returns
// 12 when nothing usable is left, by which time mu may already have been written.
int32_t shwMaEstimateOf(const double *means, const double *sds, const int32_t *counts, const uint8_t *usable,
                        int32_t cells, int32_t method, double *mu, double *sigma) {
    bool muPending = numIsMissing(*mu), sigmaPending = numIsMissing(*sigma);
    double X = 0, S = 0, T = 0, prev = 0;
    int32_t N = 0;
    bool first = true;
    for (int32_t i = 0; i < cells; i++) {
        int32_t n = counts[i];
        if (n == 0 || (usable && !usable[i])) continue;
        if (muPending) X += means[i] * n;
        if (sigmaPending) {
            if (method != 1) {
                double c4;
                if (n >= 2 && !numIsMissing(sds[i]) && probChartC4(n, &c4) == 0 && c4 > 0) {
                    S += sds[i] / c4;
                    N++;
                }
            } else if (first) {
                prev = means[i];
                first = false;
            } else {
                // prev is the last usable mean, so a difference can span skipped cells.
                S += (means[i] - prev) * (means[i] - prev);
                N++;
                prev = means[i];
            }
        }
        T += n;
    }
    if (muPending) {
        if (T == 0) return 12;
        *mu = X / T;
    }
    if (sigmaPending) {
        if (N == 0) return 12;
        if (method == 1) {
            // The difference of two independent means has twice the variance of one, hence the 2.
            // Means 10, 12, 11 give S = 5, N = 2 and v = 1.25.
            double v = S / (2.0 * N);
            *sigma = v > 0 ? sqrt(v) : 0;
        } else {
            *sigma = S / N;
        }
    }
    return 0;
}

// Empty cells get a missing value and pass no weight on. There is no usable argument, so cells
// left out of the estimates still enter here.
void shwMaMovingOf(int32_t kind, const double *means, const int32_t *counts, int32_t cells, double weight, double mu,
                   double *out) {
    double z = mu;
    int32_t w = (int32_t)weight;
    for (int32_t i = 0; i < cells; i++) {
        if (counts[i] == 0) {
            out[i] = missing();
            continue;
        }
        if (kind == shwKindEwma) {
            // z starts at mu and carries over empty cells. With weight 0.2 and mu 10, means 15 and
            // 10 give 11 and then 10.8.
            z = weight * means[i] + (1 - weight) * z;
            out[i] = z;
            continue;
        }
        if (w < 1) {
            out[i] = missing();
            continue;
        }
        double sum = 0;
        int32_t m = 0;
        // Looks back over empty cells until w means are found; the first cells use what there is.
        // Means 3, 5, 7, 9 with w = 3 give 3, 4, 5, 7.
        for (int32_t j = i; j >= 0 && m < w; j--)
            if (counts[j] != 0) {
                sum += means[j];
                m++;
            }
        out[i] = sum / m;
    }
}

void shwMaLimitsOf(int32_t kind, const int32_t *counts, int32_t cells, double weight, double k, double mu, double sigma,
                   double *lower, double *upper) {
    int32_t lo = 32767, hi = 0;
    for (int32_t i = 0; i < cells; i++)
        if (counts[i] > 0) {
            if (counts[i] < lo) lo = counts[i];
            if (counts[i] > hi) hi = counts[i];
        }
    // With equal sizes the variance has a closed form; otherwise each cell sums over its
    // predecessors.
    bool equal = lo == hi;
    double n = hi, lambda = weight;
    int32_t w = (int32_t)weight, seen = 0;
    // The negated test also rejects a weight that is not a number; every limit then stays missing.
    bool bad = kind == shwKindEwma ? !(lambda > 0 && lambda <= 1) : w < 1;
    for (int32_t i = 0; i < cells; i++) {
        lower[i] = upper[i] = missing();
        if (counts[i] == 0 || bad) continue;
        seen++;
        double half;
        if (kind == shwKindMovingAverage) {
            int32_t m = 0;
            double inv = 0;
            for (int32_t j = i; j >= 0 && m < w; j--)
                if (counts[j] != 0) {
                    inv += 1.0 / counts[j];
                    m++;
                }
            // The average of m means has variance sigma^2 * inv / m^2. With equal sizes inv is m /
            // n, which reduces f to sqrt(n * m).
            double f = equal ? sqrt(n * m) : m / sqrt(inv);
            half = k * sigma / f;
        } else if (equal) {
            // Only filled cells count in seen, matching how the average advances. With weight 0.2
            // and n = 1 the first V is 0.2 * 0.36 / 1.8 = 0.04, the square of the weight.
            double V = lambda * (1 - pow(1 - lambda, 2.0 * seen)) / ((2 - lambda) * n);
            half = k * sigma * sqrt(V);
        } else {
            double V = 1.0 / counts[i], f = 1;
            for (int32_t j = i - 1; j >= 0; j--)
                if (counts[j] != 0) {
                    // The factor shrinks once per filled cell, so an empty cell does not age the
                    // earlier ones.
                    f *= (1 - lambda) * (1 - lambda);
                    V += f / counts[j];
                }
            half = k * sigma * lambda * sqrt(V);
        }
        lower[i] = mu - half;
        upper[i] = mu + half;
    }
}

// Tail of the continuous binomial or Poisson distribution at x; which 0 the
// lower tail (P(X < x) or P(X <= x)), 1 the upper (P(X >= x) or P(X > x)).
static int32_t attrTail(bool binomial, int32_t which, double x, double n, double p, double mu, double *tail) {
    if (binomial) {
        double I, d;
        // The incomplete beta function gives P(X >= x) at whole x and joins those points smoothly,
        // which is what makes the bisection below possible.
        if (probIncompleteBeta(p, x, n + 1 - x, &I, &d) != 0) return 1;
        *tail = which == 0 ? 1 - I : I;
        return 0;
    }
    double P, Q, d;
    if (probIncompleteGamma(mu, x + 1, &P, &Q, &d) != 0) return 2;
    *tail = which == 0 ? Q : P;
    return *tail < 0 ? 2 : 0;
}

// On entry triple[0] is the rate. For the Np and C kinds it is replaced by rate * n whatever the
// mask says, so the rate must be put back before another call with the same triple.
int32_t shwAttrLimitsOf(double *triple, uint32_t mask, int32_t kind, double k, double sd, double n, uint32_t *notes) {
    double rate = triple[0];
    bool binomial = kind == shwKindP || kind == shwKindNp;
    if (kind == shwKindNp || kind == shwKindC) triple[0] = rate * n;
    double centre = triple[0], mu = rate * n, lower = triple[1], upper = triple[2];
    // Scale s to the distribution's x.
    double xs = kind == shwKindC ? 1 : n;
    if (k > 0) {
        lower = centre - k * sd;
        upper = centre + k * sd;
    } else {
        // Each tail gets half of -k, and the search stops once the bracket's tail values differ by
        // at most a tenth of that, capped at 0.0005.
        double a = -k / 2, t = a / 10 < 0.0005 ? a / 10 : 0.0005;
        for (int32_t side = 0; side < 2; side++) {
            if (!(mask & (2u << side))) continue;
            // Lower: tail rises from 0 to 1 along s; upper: falls from 1 to 0.
            double lo = 0, hi = 1, tLo = side == 0 ? 0 : 1, tHi = side == 0 ? 1 : 0, mid = 0.5;
            // A Poisson count has no upper bound, so the bracket doubles until its tail passes a;
            // 19 is returned if that takes it to 1e12.
            if (!binomial) {
                for (;;) {
                    double tl;
                    if (attrTail(false, side, hi * xs, n, rate, mu, &tl) != 0) return 20;
                    tHi = tl;
                    if (side == 0 ? tl > a : tl < a) break;
                    hi *= 2;
                    if (hi >= 1e12) return 19;
                }
            }
            bool settled = false;
            for (int32_t round = 0; round < 50; round++) {
                mid = (lo + hi) / 2;
                double tm;
                int32_t st = attrTail(binomial, side, mid * xs, n, rate, mu, &tm);
                if (st == 2) return 20;
                if (st == 1) {
                    settled = true;
                    break;
                }
                if (side == 0 ? tm <= a : tm >= a) {
                    lo = mid;
                    tLo = tm;
                } else {
                    hi = mid;
                    tHi = tm;
                }
                if (fabs(tHi - tLo) <= t) {
                    settled = true;
                    break;
                }
            }
            double v = kind == shwKindNp ? mid * n : mid;
            if (!settled) {
                *notes |= side == 0 ? 1u : 2u;
                // The lower tail may exceed a even at zero: with mu = 2 it starts at about 0.135,
                // far above 0.00135. The search then cannot settle, the limit becomes 0 and bit 1
                // of the notes is set. An unsettled upper limit keeps its last midpoint and sets
                // bit 2.
                if (side == 0) v = 0;
            }
            if (side == 0) lower = v;
            else upper = v;
        }
        if (!(mask & 2)) lower = triple[1];
        if (!(mask & 4)) upper = triple[2];
    }
    // Computed limits are held to possible values: rate 0.02, sd 0.0198 and k = 3 give -0.039,
    // stored as 0.
    if ((mask & 2) && !(lower >= 0)) lower = 0;
    if ((mask & 4) && kind == shwKindP && upper > 1) upper = 1;
    if ((mask & 4) && kind == shwKindNp && upper > n) upper = n;
    if (mask & 2) triple[1] = lower;
    if (mask & 4) triple[2] = upper;
    return 0;
}

// A given kSigma wins over alpha; with neither, 3 is used and alpha becomes about 0.0027. Flag
// 0x8000 records that k was derived from alpha. An alpha outside 0 to 1 returns 0 with nothing
// changed.
int32_t shwResolveKAlphaOf(double *kSigma, double *alpha, uint32_t *flags) {
    if (numIsMissing(*kSigma)) {
        if (numIsMissing(*alpha)) {
            *kSigma = 3.0;
        } else {
            if (!(*alpha > 0 && *alpha < 1)) return 0;
            *kSigma = quantileNormal(1 - *alpha / 2);
            *flags |= 0x8000;
        }
    }
    if (numIsMissing(*alpha)) *alpha = 2 * (1 - probNormal(*kSigma));
    return 1;
}

// Unlike the function above, this leaves kSigma missing when alpha is valid and sets only the
// flag.
int32_t shwCheckAlphaOf(double *kSigma, double alpha, uint32_t *flags) {
    if (!numIsMissing(*kSigma)) return 1;
    if (!numIsMissing(alpha)) {
        if (!(alpha > 0 && alpha < 1)) return 0;
        *flags |= 0x8000;
        return 1;
    }
    *kSigma = 3.0;
    return 1;
}

// Covers rows from up to but not including to; an empty range counts as all excluded.
int32_t shwRowsAllExcluded(const uint16_t *states, int32_t from, int32_t to) {
    for (int32_t r = from; r < to; r++)
        if (!(states[r] & 0x0002)) return 0;
    return 1;
}

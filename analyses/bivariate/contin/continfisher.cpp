// Fisher's exact test of a 2 by 2 table. With all margins fixed the first
// cell x follows the hypergeometric distribution
//     P(j) = C(m, j) C(N - m, k - j) / C(N, k),  max(0, m + k - N) <= j <= min(m, k).
// Tails are summed from x away from the mode, where the terms fall, with the
// ratio of neighbouring terms; the tail toward the mode is one minus the
// other plus P(x). The two-tailed probability adds the far tail of terms no
// more likely than P(x) (within a relative 1e-7, so ties count).
#include <cmath>

#include "analyses/bivariate/contin/contin.h"
#include "numeric/gammafn.h"

static const double smallestLog = -708.3964185;

static double logChoose(double n, double r) {
    return probLogGamma(n + 1) - probLogGamma(r + 1) - probLogGamma(n - r + 1);
}

// probLogGamma's argument must be positive; every argument here is at least 1.
static double logP(double N, double m, double k, double j) {
    return logChoose(m, j) + logChoose(N - m, k - j) - logChoose(N, k);
}

// P(j - 1) / P(j) and P(j + 1) / P(j).
static double down(double N, double m, double k, double j) { return j * (N - m - k + j) / ((m - j + 1) * (k - j + 1)); }
static double up(double N, double m, double k, double j) { return (m - j) * (k - j) / ((j + 1) * (N - m - k + j + 1)); }

double continFisherTail(double P, double N, double m, double k, double x) {
    double lo = m + k - N > 0 ? m + k - N : 0, sum = P, term = P;
    for (double j = x; j > lo; j--) {
        term *= down(N, m, k, j);
        sum += term;
        if (term < 1e-8 * sum) break;
    }
    return sum;
}

// The same summed upward from x.
static double upperTail(double P, double N, double m, double k, double x) {
    double hi = m < k ? m : k, sum = P, term = P;
    for (double j = x; j < hi; j++) {
        term *= up(N, m, k, j);
        sum += term;
        if (term < 1e-8 * sum) break;
    }
    return sum;
}

static double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The far tail beyond the mode on the other side from x: terms at most
// limit, found from the mirror point of x, then summed outward.
static double farTail(double N, double m, double k, double x, double modeLo, double modeHi, double limit) {
    double lo = m + k - N > 0 ? m + k - N : 0, hi = m < k ? m : k;
    double j = modeLo + modeHi - x;
    bool above = x < modeLo;
    j = j < lo ? lo : j > hi ? hi : j;
    double lp = logP(N, m, k, j);
    if (lp < smallestLog) return 0;
    double P = std::exp(lp);
    if (above) {
        // inward while the next term toward the mode is still small enough
        while (j - 1 > modeHi && P * down(N, m, k, j) <= limit) P *= down(N, m, k, j), j--;
        while (P > limit && j < hi) P *= up(N, m, k, j), j++;
        if (P > limit) return 0;
        return upperTail(P, N, m, k, j);
    }
    while (j + 1 < modeLo && P * up(N, m, k, j) <= limit) P *= up(N, m, k, j), j++;
    while (P > limit && j > lo) P *= down(N, m, k, j), j--;
    if (P > limit) return 0;
    return continFisherTail(P, N, m, k, j);
}

double continFisherExact(double N, double m, double k, double x, double *right, double *twoTailed) {
    N = std::floor(N), m = std::floor(m), k = std::floor(k), x = std::floor(x);
    double lo = m + k - N > 0 ? m + k - N : 0, hi = m < k ? m : k;
    double none = -1;
    if (!(x >= lo && x <= hi) || !(N <= 1e12) || !(m >= 0 && k >= 0 && m <= N && k <= N)) {
        *right = *twoTailed = none;
        return none;
    }
    if (m == 0 || k == 0) {
        *right = *twoTailed = 1;
        return 1;
    }
    double lp = logP(N, m, k, x);
    if (lp < smallestLog) {
        bool aboveMean = x * N > k * m;
        *twoTailed = 0;
        *right = aboveMean ? 0 : 1;
        return aboveMean ? 1 : 0;
    }
    double P = std::exp(lp);
    double mode = (k + 1) * (m + 1) / (N + 2);
    double modeLo = std::floor(mode * 0.9999999), modeHi = std::floor(mode * 1.0000001);
    double left, rightTail;
    if (x <= modeLo) {
        left = continFisherTail(P, N, m, k, x);
        rightTail = 1 - left + P;
    } else {
        rightTail = upperTail(P, N, m, k, x);
        left = 1 - rightTail + P;
    }
    left = clamp01(left), rightTail = clamp01(rightTail);
    *right = rightTail;
    if (x == modeLo || x == modeHi) {
        *twoTailed = 1;
        return left;
    }
    double nearTail = x < modeLo ? left : rightTail;
    *twoTailed = clamp01(nearTail + farTail(N, m, k, x, modeLo, modeHi, P * 1.0000001));
    return left;
}

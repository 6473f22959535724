// d2 and d3 (mean and standard deviation of the range of n standard normal
// values) are tabled for n = 2 .. 25; c4 (the bias of the sample standard
// deviation) comes from the gamma function with its large-n approximation.
#include "numeric/ccconst.h"

#include <math.h>

#include "numeric/gammafn.h"
#include "numeric/probcommon.h"

static const double chartD2[24] = {1.1283791671, 1.6925687506, 2.058750746,  2.3259289473, 2.5344127212, 2.7043567512,
                                   2.8472006121, 2.9700263244, 3.0775054617, 3.1728727038, 3.2584552798, 3.3359803541,
                                   3.4067631082, 3.4718268899, 3.5319827861, 3.5878839618, 3.6400637579, 3.6889630232,
                                   3.7349501196, 3.7783358298, 3.8193846434, 3.8583234233, 3.8953481485, 3.9306292195};
static const double chartD3[24] = {0.8525024664, 0.8883680041, 0.8798082028, 0.8640819411, 0.8480396861, 0.8332053356,
                                   0.8198314898, 0.8078342745, 0.7970506735, 0.7873146205, 0.7784783412, 0.7704162021,
                                   0.7630230957, 0.7562114298, 0.7499080894, 0.744051784,  0.7385908534, 0.7334814955,
                                   0.7286863457, 0.7241733407, 0.7199148084, 0.7158867355, 0.7120681752, 0.7084407659};

static int32_t chartFail(double *v, int32_t status) {
    *v = numMissingValue();
    return status;
}

int32_t probChartD2(double n, double *d2) {
    if (n == 1) {
        *d2 = 1;
        return 0;
    }
    if (!(n >= 2) || !(n <= 25)) return chartFail(d2, 1);
    *d2 = chartD2[(int)trunc(n) - 2];
    return 0;
}

int32_t probChartD3(double n, double *d3) {
    if (!(n >= 2) || !(n < 26)) return chartFail(d3, 1);
    *d3 = chartD3[(int)trunc(n) - 2];
    return 0;
}

int32_t probChartC4(double n, double *c4) {
    if (n == 1) {
        *c4 = 1;
        return 0;
    }
    if (!(n > 0) || numIsMissing(n)) return chartFail(c4, 1);
    double g1, g2;
    if (probGamma(n / 2, &g1) || probGamma((n - 1) / 2, &g2)) *c4 = 4 * (n - 1) / (4 * n - 3);
    else *c4 = sqrt(2 / (n - 1)) * g1 / g2;
    return 0;
}

int32_t probChartRangeUpper(double n, double k, double *factor) {
    if (!(k > 0)) return chartFail(factor, 2);
    if (!(n >= 2) || !(n <= 25)) return chartFail(factor, 1);
    double d2, d3;
    if (probChartD2(trunc(n), &d2) || probChartD3(trunc(n), &d3)) return chartFail(factor, 1);
    *factor = 1 + k * d3 / d2;
    return 0;
}

int32_t probChartRangeLower(double n, double k, double *factor) {
    if (!(k > 0)) return chartFail(factor, 2);
    if (!(n >= 2) || !(n <= 25)) return chartFail(factor, 1);
    double U;
    if (probChartRangeUpper(n, k, &U)) return chartFail(factor, 3);
    *factor = numMaxDouble(0, 1 - (U - 1));
    return 0;
}

int32_t probChartStdUpper(double n, double k, double *factor) {
    if (!(k > 0)) return chartFail(factor, 2);
    double c4;
    if (!(n > 1) || probChartC4(n, &c4)) return chartFail(factor, 1);
    *factor = 1 + k * sqrt(1 - c4 * c4) / c4;
    return 0;
}

int32_t probChartStdLower(double n, double k, double *factor) {
    if (!(k > 0)) return chartFail(factor, 2);
    double c4;
    if (!(n > 1) || probChartC4(n, &c4)) return chartFail(factor, 1);
    double v = 1 - k * sqrt(1 - c4 * c4) / c4;
    *factor = v <= 0 ? 0 : v;
    return 0;
}

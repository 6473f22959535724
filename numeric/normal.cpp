// Error function by Cody's rational Chebyshev approximations (Math. Comp.
// 23, 1969; the double-precision sets of his CALERF), the normal
// distribution function built on erf/erfc so that the lower tail keeps its
// relative accuracy, and a two-range rational normal quantile.
#include "numeric/normal.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "numeric/probcommon.h"

static const double erfA[5] = {3.1611237438705655e00, 1.1386415415105016e02, 3.7748523768530202e02,
                               3.2093775891384695e03, 1.8577770618460315e-1};
static const double erfB[4] = {2.3601290952344121e01, 2.4402463793444417e02, 1.2826165260773723e03,
                               2.8442368334391706e03};
static const double erfC[9] = {5.6418849698867009e-1, 8.8831497943883759e00, 6.6119190637141630e01,
                               2.9863513819740013e02, 8.8195222124176909e02, 1.7120476126340706e03,
                               2.0510783778260715e03, 1.2303393547979973e03, 2.1531153547440383e-8};
static const double erfD[8] = {1.5744926110709835e01, 1.1769395089131250e02, 5.3718110186200986e02,
                               1.6213895745666902e03, 3.2907992357334596e03, 4.3626190901432472e03,
                               3.4393676741437216e03, 1.2303393548037495e03};
static const double erfP[6] = {3.0532663496123236e-1, 3.6034489994980444e-1, 1.2578172611122925e-1,
                               1.6083785148742277e-2, 6.5874916152983780e-4, 1.6315387137302098e-2};
static const double erfQ[5] = {2.5685201922898224e00, 1.8729528499234673e00, 5.2790510295142841e-1,
                               6.0518341312441319e-2, 2.3352049762686918e-3};

// erfc(y) for 0.46875 < y <= 4; exp(-y*y) is taken whole.
static double erfcMiddle(double y) {
    double xnum = erfC[8] * y, xden = y;
    for (int i = 0; i < 7; i++) {
        xnum = (xnum + erfC[i]) * y;
        xden = (xden + erfD[i]) * y;
    }
    return exp(-y * y) * (xnum + erfC[7]) / (xden + erfD[7]);
}

// erfc(y) for y > 4, 0 once exp(-y*y) leaves the normal doubles.
static double erfcOuter(double y) {
    double ysq = 1.0 / (y * y);
    double xnum = erfP[5] * ysq, xden = ysq;
    for (int i = 0; i < 4; i++) {
        xnum = (xnum + erfP[i]) * ysq;
        xden = (xden + erfQ[i]) * ysq;
    }
    double r = ysq * (xnum + erfP[4]) / (xden + erfQ[4]);
    if (-y * y < PROB_LOG_TINY) return 0.0;
    return exp(-y * y) / y * (0.5641895835477563 - r);
}

void probErfCore(double x, double *result, int flag) {
    double y = fabs(x);
    if (y <= 0.46875) {
        double ysq = y > 4.2e-16 ? x * x : 0.0;
        double xnum = erfA[4] * ysq, xden = ysq;
        for (int i = 0; i < 3; i++) {
            xnum = (xnum + erfA[i]) * ysq;
            xden = (xden + erfB[i]) * ysq;
        }
        double r = x * (xnum + erfA[3]) / (xden + erfB[3]);
        *result = flag ? 1.0 - r : r;
        return;
    }
    double r = y <= 4.0 ? erfcMiddle(y) : erfcOuter(y);
    if (flag == 0) {
        r = (0.5 - r) + 0.5;
        if (x < 0) r = -r;
    } else if (x < 0) {
        r = 2.0 - r;
    }
    *result = r;
}

double probErf(double x) {
    double r;
    probErfCore(x, &r, 0);
    return r;
}

double probErfc(double x) {
    double r;
    probErfCore(x, &r, 1);
    return r;
}

double probNormal(double x) {
    if (x > 9) return 1.0;
    if (!(x >= -38)) return 0.0;
    if (x <= 0) return ldexp(probErfc(-x * 0.7071067811865476), -1);
    return ldexp(probErf(x * 0.7071067811865476) + 1.0, -1);
}

// No table is kept; the pair exists for the callers that bracket the
// multiple-comparison searches with it.
double probNormalTable(double x) { return probNormal(x); }
void probNormalTableLoad(void) {}
void probNormalTableFree(void) {}

// Numerator and denominator side by side, one in each half of a vector:
// each half is the same Horner rule from the highest power, rounded as it
// would be alone, at half the instructions. The tail's denominator starts
// from a zero above its leading 1, which changes no bit.
typedef double NumPair __attribute__((vector_size(16)));

static const NumPair qnCentral[8] = {
    {0.00023850990628812184, 0.00023846672191006805}, {0.007748014532123519, 0.007472090148248392},
    {0.09433047102597236, 0.08675117268832777},       {0.5906175347671243, 0.5155497927835685},
    {2.0524292014826053, 1.6853868285749263},         {3.926527220876258, 3.0193046324086072},
    {3.827787912267809, 2.757985744718407},           {1.4756646266356057, 1.0}};
static const NumPair qnTail[9] = {{2.2366406817573622e-7, 0.0},
                                  {1.4756630668977935, 1.0},
                                  {2.9349133839409465, 2.152916059924272},
                                  {2.302486886454419, 1.8195065884540687},
                                  {0.9208235553699621, 0.7785719242838022},
                                  {0.1971184884114817, 0.1775558927085442},
                                  {0.021322238814693088, 0.020255719894916695},
                                  {0.0009933095513250212, 0.000977052221781334},
                                  {1.3896718225467155e-5, 1.389640654034189e-5}};

static inline NumPair pairHorner(const NumPair *c, int count, double x) {
    NumPair xx = {x, x}, v = c[0];
    for (int i = 1; i < count; i++) v = v * xx + c[i];
    return v;
}

// The sign is applied to the bits, not by a branch: p is on either side of
// one half at random in most callers, and a mispredicted branch costs more
// than the rest of the central evaluation.
double quantileNormal(double p) {
    if (!(p >= 1e-16 && p <= 0.999999999999999))
        return numIsMissing(p) || !(p >= 1e-16) ? -8.222082216130435 : 7.941345326170997;
    uint64_t lower = p <= 0.5, pb, rb, qb, mask = 0 - lower;
    double r = 1.0 - p, q;
    memcpy(&pb, &p, sizeof pb);
    memcpy(&rb, &r, sizeof rb);
    qb = (pb & mask) | (rb & ~mask);
    memcpy(&q, &qb, sizeof q);
    double s = sqrt(-2.0 * log(q)) - 1.1774100225154747;
    NumPair nd = q > 0.01 ? pairHorner(qnCentral, 8, s) : pairHorner(qnTail, 9, 1.0 / s);
    double z = s * nd[0] / nd[1];
    uint64_t bits;
    memcpy(&bits, &z, sizeof bits);
    bits ^= lower << 63;
    memcpy(&z, &bits, sizeof z);
    return z;
}

// Multiple-comparison probabilities averaged over the studentizing scale:
// P(q) = E[G(q sqrt(2Y/nu))], Y ~ Gamma(nu/2, 1), by the trapezoidal rule
// in ln Y (an infinite nu is the known-scale probability itself). The
// generalized Gauss-Laguerre rules stay available.
#pragma once

#include <stdint.h>

typedef struct ProbChiMixContext {
    int32_t mode;     // 1 rule (weights hold the Gamma density), 0 adaptive
    double *nodes;    // K nodes then K weights
    double *scratch;  // working space of the integrand
    void *params;     // record of the probability being computed
} ProbChiMixContext;

typedef struct ProbDunnettParams {
    int32_t kind;  // nonzero two-sided, 0 one-sided
    int32_t k;
    double lnGammaHalfNu;
    double a;
    const double *lambda;
    const double *thresholds;  // already multiplied by c = q sqrt(2)/sqrt(nu)
    const double *exponents;
    int32_t failed;  // an inner integral failed
} ProbDunnettParams;

typedef struct ProbTukeyKramerParams {
    int32_t k;
    double c;
    double lnGammaHalfNu;
    double a;
    const double *scales;
    const double *counts;
    int32_t failed;  // a range probability failed
} ProbTukeyKramerParams;

typedef struct ProbDunnettInnerRecord {
    int32_t kind;
    int32_t k;
    double u;
    double sigma;
    const double *thresholds;
    const double *lambda;
    const double *exponents;
} ProbDunnettInnerRecord;

typedef double (*ProbChiMixIntegrand)(double y, void *context);

int32_t probChiMixIntegrate(ProbChiMixIntegrand f, double nu, double centre, ProbChiMixContext *context, double *result,
                            int32_t limit);
void probLaguerreRule(int32_t K, double a, double *nodes, double *weights);
void probLaguerreWeights(int32_t K, double a, const double *nodes, double *weights);
double probDunnettIntegral(int32_t kind, int32_t k, double q, double nu, const double *lambda, const double *thresholds,
                           const double *exponents, double *work);
double probDunnettIntegrand(double y, void *context);
double probDunnettInner(int32_t kind, int32_t k, double u, const double *lambda, const double *thresholds,
                        const double *exponents);
double probDunnettInnerIntegrand(double z, void *record);
double probTukeyKramerIntegral(int32_t k, double q, double nu, const double *scales, const double *counts,
                               double *work);
double probTukeyKramerIntegrand(double y, void *context);

// Random numbers: one multiplicative congruential generator on a seed the
// caller owns, and the common distributions drawn from it.
#pragma once

#include <stdint.h>

typedef struct ProbBinomialCache {
    uint8_t valid;
    double p;
    double mean;
    double sd;
    double p0;     // q^n
    double ratio;  // p'/q
    double t;      // (n + 1) ratio
    int32_t n;
} ProbBinomialCache;

typedef struct ProbGammaCache {
    uint8_t valid;
    double a;
    double A;  // 1/sqrt(2a - 1)
    double B;  // a - ln 4
    double C;  // 1/A + a
    double f;
    double fLess1;
    double fInverse;
    double threshold;
    int32_t whole;
} ProbGammaCache;

typedef struct ProbPoissonCache {
    uint8_t valid;
    double mu;
    double cap;
    double expMinusMu;
    double expMMinusMu;
    double Fm;  // P(Y <= m), Y ~ Poisson(m)
    double pm;  // P(Y = m)
    double m;
    int32_t method;  // 0 inversion, 1 search from the mode, 2 normal
} ProbPoissonCache;

double probRandUniform(int32_t *seed);
double probRandExponential(int32_t *seed);
double probRandNormal(int32_t *seed);
double probRandCauchy(int32_t *seed);
double probRandBinomial(int32_t *seed, int32_t n, double p, ProbBinomialCache *cache);
double probRandNegBinomial(int32_t *seed, double p, int32_t r);
double probRandGeometric(int32_t *seed, double p);
double probRandGamma(int32_t *seed, double a, ProbGammaCache *cache);
double probRandPoisson(int32_t *seed, double mu, ProbPoissonCache *cache);
double probRandTriangular(int32_t *seed, double c);

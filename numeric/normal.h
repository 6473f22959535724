// Error function, the standard normal distribution function and its
// quantile: the innermost layer of every probability the program reports.
#pragma once

void probErfCore(double x, double *result, int flag);
double probErf(double x);
double probErfc(double x);
double probNormal(double x);
double probNormalTable(double x);
void probNormalTableLoad(void);
void probNormalTableFree(void);
double quantileNormal(double p);

// Control-chart constants d2, d3 and c4 and the limit factors of range and
// standard-deviation charts.
#pragma once

#include <stdint.h>

int32_t probChartD2(double n, double *d2);
int32_t probChartD3(double n, double *d3);
int32_t probChartC4(double n, double *c4);
int32_t probChartRangeUpper(double n, double k, double *factor);
int32_t probChartRangeLower(double n, double k, double *factor);
int32_t probChartStdUpper(double n, double k, double *factor);
int32_t probChartStdLower(double n, double k, double *factor);

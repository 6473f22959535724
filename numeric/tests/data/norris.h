// NIST StRD linear regression data set "Norris" (Norris, calibration of
// ozone monitors; 36 observations, y = B0 + B1 x). Data and certified
// values from https://www.itl.nist.gov/div898/strd/lls/data/LINKS/DATA/Norris.dat,
// transcribed from two independent public copies of that file (which
// agree digit for digit). Each row is {y, x}.
#pragma once

static const int norrisRows = 36;
static const double norrisData[36][2] = {
    {0.1, 0.2},     {338.8, 337.4}, {118.1, 118.2}, {888.0, 884.6}, {9.2, 10.1},    {228.1, 226.5},
    {668.5, 666.3}, {998.5, 996.3}, {449.1, 448.6}, {778.9, 777.0}, {559.2, 558.2}, {0.3, 0.4},
    {0.1, 0.6},     {778.1, 775.5}, {668.8, 666.9}, {339.3, 338.0}, {448.9, 447.5}, {10.8, 11.6},
    {557.7, 556.0}, {228.3, 228.1}, {998.0, 995.8}, {888.8, 887.6}, {119.6, 120.2}, {0.3, 0.3},
    {0.6, 0.3},     {557.6, 556.8}, {339.3, 339.1}, {888.0, 887.2}, {998.5, 999.0}, {778.9, 779.0},
    {10.2, 11.1},   {117.6, 118.3}, {228.9, 229.2}, {668.4, 669.1}, {449.2, 448.9}, {0.2, 0.5},
};
// Certified estimates B0, B1, their standard deviations, and the residual
// standard deviation (34 degrees of freedom).
static const double norrisBeta[2] = {-0.262323073774029, 1.00211681802045};
static const double norrisBetaSd[2] = {0.232818234301152, 0.429796848199937e-03};
static const double norrisResidualSd = 0.884796396144373;

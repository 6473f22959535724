// Proleptic Gregorian dates as days from 1970-01-01, shared by the date
// and time calls of the kit.
#pragma once
#include <cstdint>

int64_t daysFromCivil(int64_t y, int64_t m, int64_t d);
void civilFromDays(int64_t z, int64_t *y, int64_t *m, int64_t *d);
// Division rounding toward minus infinity.
int64_t floorDiv(int64_t a, int64_t b);

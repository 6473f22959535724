// Stable sorts of rows by double keys without a compare procedure: a radix
// sort of the keys' bit patterns, for the paths where zmsort's callback per
// comparison costs most of the time. The order is exactly zmsort's under the
// natural order of doubles: ascending keys, ties in the order the rows came,
// -0.0 and +0.0 one key, infinities at the ends. NaN keys are not allowed.
#pragma once
#include <cstdint>

// sorted[i] gets the i-th of rows[0..n) in key order (keys is indexed by
// row) and sortedKeys[i], when given, its key bit for bit. False when memory
// is short; nothing is written then.
bool sortRowsByDouble(const double *keys, const int32_t *rows, int32_t n, int32_t *sorted, double *sortedKeys);

// Sorts keys[0..n) in place and rows with them, needing no memory: keys
// ascending (-0.0 and +0.0 one key, each keeping its own bits), equal keys
// by ascending row. Given rows in ascending order, that is the stable order
// of the call above. Rows are distinct; NaN keys are not allowed.
void sortDoublesWithRows(double *keys, int32_t *rows, int32_t n);

// zmsort's result for doubles: the first G entries of order are the group
// heads in ascending key order and plink chains each head to the other
// members of its group in input order (-1 ends). order[0] == -1 asks for the
// rows 0..n-1. Returns G, or -1 when memory is short.
int32_t sortDoubleGroups(const double *keys, int32_t *order, int32_t *plink, int32_t n);

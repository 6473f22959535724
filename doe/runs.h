// The run order of design tables (random, by blocks, standard order) and
// the runs of the designs that need no search: Plackett-Burman designs from
// Hadamard matrices, with their foldover, and one-at-a-time designs.
#pragma once
#include <cstdint>

void doeRandomOrder(int32_t *array, int32_t count);
void doeShuffleBlocks(int32_t *array, int32_t blocks, int32_t size);
// Entry i of the 2^p runs holds i with its lowest p bits reversed.
void doeStandardOrder(int32_t *perm, int32_t p);
// Order of the matrix a Plackett-Burman entry of N runs and resolution R uses.
int32_t doePBOrder(int32_t runs, int32_t resolution);
// Coded level (+1 or -1) of factor j in run r, from the h x h matrix H.
int32_t doePBLevel(const int32_t *H, int32_t h, int32_t r, int32_t j);
// Run r (0..2k+1) of the one-at-a-time design of k factors: its pattern
// ('-', '+'), the two contrast coefficients of every factor and the sign.
void doeOneAtATimeRun(int32_t k, int32_t r, char *pattern, double *first, double *second, int32_t *sign);

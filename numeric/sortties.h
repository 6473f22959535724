// Sorting with tie groups and searches. zmsort is a natural merge sort of
// indices that gathers equal keys into tie groups: on return the first G
// entries of order are the group heads in ascending key order, and plink
// chains each head to the other members (in input order, -1 ends). Around
// it: group sizes, midranks with tie sums, concordance counts, Shell sorts
// (descending), binary searches (ascending arrays; an absent key gives
// -(insertion point + 1)) and a balanced tree with an in-order walk.
#pragma once
#include <cstdint>

#include "kit/types.h"

typedef int32_t (*SortCompareProc)(void *context, int32_t i, int32_t j);

int32_t zmsort(int32_t *order, int32_t *work, int32_t *runs, int32_t *plink, int32_t *tlink, int32_t n,
               SortCompareProc compare, void *context);
int32_t zmsortchk(const int32_t *order, int32_t *work, int32_t *runs, int32_t *plink, int32_t *tlink, int32_t n,
                  SortCompareProc compare, void *context);
Boolean zmsortSTEP(const int32_t *src, int32_t *dst, int32_t *runs, int32_t *plink, int32_t *tlink,
                   SortCompareProc compare, void *context);
int32_t sortGroupCount(const int32_t *order, const int32_t *plink, const int32_t *freq, int32_t g);
int32_t sortGroupCounts(const int32_t *order, const int32_t *plink, int32_t *sizes, int32_t G, const int32_t *freq);
int32_t sortMidRanks(const double *keys, const double *values, double *ranks, int32_t n, const int32_t *index,
                     double *tieSums);
void sortPairMerge(const double *x, const double *y, int32_t n, int32_t *byXY, int32_t *byY, int32_t *work,
                   int32_t *counts);
void sortIndexByPair(const double *x, const double *y, int32_t n, int32_t *index);
void sortShellDesc(double *a, int32_t n);
void sortShellIndexDesc(const double *keys, int32_t *index, int32_t n);
void sortIndexDesc(const double *keys, int32_t *index, int32_t n);
void sortShellIndexIntDesc(const int32_t *keys, int32_t *index, int32_t n);
int32_t sortUniqueCounts(double *a, int32_t n, double *counts);
int32_t sortSearchPstr(ConstStr255Param key, const void *base, int32_t count, int32_t width);
int32_t sortSearchDouble(double key, const double *a, int32_t count);
int32_t sortSearchByte(int32_t key, const unsigned char *a, int32_t count);
int32_t sortSearchByte(uint8_t key, const unsigned char *a, int32_t count);

// Every record put in the tree begins with this header.
struct SortTreeNode {
    SortTreeNode *left;
    SortTreeNode *right;
    int16_t balance;
};
typedef int32_t (*SortTreeCompareProc)(void *record, void *treeRecord, int32_t keyKind, int32_t keyOffset);

void *ztrebld(SortTreeNode **root, void *record, int32_t keyKind, int32_t keyOffset, SortTreeCompareProc compare);
void sortTreeWalk(SortTreeNode **root);

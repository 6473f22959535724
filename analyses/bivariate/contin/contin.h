// The contingency pair of Fit Y by X: an ordinal or nominal Y against an
// ordinal or nominal X. The pair record, its crosstab and tests, the exact
// test of 2 by 2 tables, the correspondence analysis, the stratified tests
// and the preference record that seeds each new pair.
#pragma once
#include <cstdint>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/axis.h"
#include "numeric/statvar.h"

struct DspNode;
struct ProgressRec;

enum : int16_t { continMenuId = 21660, continCellMenuId = 21662, continMarkerMenuId = 135 };
enum : int32_t { continPrefsSize = 15, continPrefsId = 204 };

// The nine cell lines, cell (x, y) at x * nY + y.
enum : int32_t {
    clCondProb = 0,
    clCumProb,
    clCount,
    clTotalPct,
    clColPct,
    clRowPct,
    clExpected,
    clDeviation,
    clCellChi,
    clLineCount
};

struct CmhRecord {
    StatVar strata;
    double *table;  // q * nX * nY, cell (h, x, y) at nY * nX * h + nY * x + y
    double chi[4], df[4], prob[4];
    DspNode *outline;
};

struct ContinPair {
    YbyXPairHead head;
    double *cells[clLineCount];  // one "xTab" block
    double *xMarg;                   // nX totals, then nX percents
    double *yMarg;                   // nY totals, percents, cumulative proportions, proportions
    double rsquareU;
    double N;
    uint8_t warn[3];
    double logLike[3];  // -LogLike: model, error, corrected total
    int32_t df[4];      // model, error, corrected total, then the integer count
    double chi[4];      // G2, Pearson, their probabilities
    double fisher[3];   // left, right, two-tailed; left -1 when not computed
    double kappa, kappaSe;
    unsigned char **xNames, *xStrings, **yNames, *yStrings;
    // correspondence analysis
    AxisRecord corrAxis;
    double *dim[3];
    double *singular, *inertia, *portion;
    int32_t xMarker, yMarker;
    double *corrBlock;  // "CorScore": all six arrays
    int32_t corrDims;   // k - 1 once made, else 0
    const unsigned char **spacer;
    CmhRecord *cmh;
    const double *colMargins[7], *rowMargins[7], *totals[7];
    uint8_t prefs[continPrefsSize];
    // one percent axis a pair: pairs of different reports never share dependants
    AxisRecord percentAxis;
    char **xLabels;  // the X level names as C strings for the crosstab's columns
    DspNode *page;   // the content VPAGE
};

extern uint8_t continPrefsWorking[continPrefsSize];
extern uint8_t continPrefsDefault[continPrefsSize];
// Loads the working copy and mends its count bytes, which a damaged file
// could make longer than the record.
void continPrefsLoad(void);

int32_t continCount(SmdTable *table, StatVar *x, StatVar *y, const double *weights, const int32_t *freqs,
                    ContinPair *p);
// The tests from the counts already in the pair (used by continCount).
void continStatistics(ContinPair *p);
int32_t continMenu(YbyXReport *r, ContinPair *p, int16_t item, int16_t menuId, int32_t flags, const double *value);
int32_t continCellMenu(YbyXReport *r, ContinPair *p, int16_t item);
void continFreeCounts(ContinPair *p);

double continFisherExact(double N, double m, double k, double x, double *right, double *twoTailed);
double continFisherTail(double P, double N, double m, double k, double x);

int32_t continCorresp(YbyXReport *r, ContinPair *p);
void continCorrespDraw(const Rect *frame, intptr_t client, intptr_t pair);
// Legend entries: a small frame each whose thing has the marker field and the pair.
void continCorrespLegendDraw(const Rect *r, intptr_t marker, intptr_t pair);
int32_t continCorrespLegendClick(Point pt, const Rect *r, intptr_t marker, intptr_t pair);
void continCorrespFree(ContinPair *p);

int32_t cmhTests(YbyXReport *r, ContinPair *p);
// Asks for nothing: the stratified tests by the given column.
int32_t cmhTestsBy(YbyXReport *r, ContinPair *p, SmdVar *column);
int32_t cmhStatistic(int32_t q, int32_t nX, int32_t nY, const double *table, int32_t ka, int32_t kb,
                     const double *A, const double *B, double *out, int32_t *swept);
double cmhStrideSum(const double *x, int32_t n, int32_t stride);
void cmhRemove(ContinPair *p);
void cmhFree(ContinPair *p);

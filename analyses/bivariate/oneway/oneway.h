// The one-way analysis pair of Fit Y by X: a continuous Y grouped by the
// levels of a nominal or ordinal X. One record per pair holds the group
// statistics, the analysis of variance, the plot positions and every
// sub-report that the analysis items build on request: means comparisons
// with their circles, rank tests, unequal-variance tests, the normal
// quantile panel and the matching-column fit.
#pragma once
#include <cstdint>

#include "analyses/bivariate/ybx/ybx.h"
#include "display/axis.h"
#include "display/framexf.h"
#include "kit/menu.h"

struct DspNode;
struct UtilCleanup;

enum : int32_t { onewayMaxLevels = 1024, onewayPrefsSize = 28 };
enum : int16_t {
    onewayPrefsId = 203,
    onewayAnalysisMenuId = 31814,
    onewayDisplayMenuId = 31815,
    onewaySaveMenuId = 31816,
    onewayPowerMenuId = 31257,
    onewayAlphaMenuId = 59
};

// The option record: byte 0 a marker, bytes 1..15 the analysis item states
// (count 14), bytes 16..27 the display item states (count 11).
extern uint8_t onewayPrefsWorking[onewayPrefsSize];
extern uint8_t onewayPrefsDefault[onewayPrefsSize];
// Loads the current copy and keeps its count bytes at their defaults, so a
// damaged stored record can never make a menu read past the record.
void onewayLoadPrefs(void);

struct OnewayCompare {
    double *radius;         // per level
    XyFract *radiusFract;   // per level, a length along the Y axis
    double *result;         // L x L (slots 0, 1), 2 L x L (slot 2), L (slot 3), sorted order
    DspNode *circlesFrame;  // the circles' graph frame
    DspNode *circlesPanel;  // frame and labels, appended to the plot row
    int8_t *styles;         // per level: 0 plain, 1 selected, 2 not different, 3 different
    double quantile;
    uint8_t shown;          // bit 0: display item 6 and the slot's analysis item both on
};

struct OnewayRankTest {
    int32_t zero;
    double *rankScoreSum;  // block of 4 L: score sum, count, score mean, standardised mean
    double *rankCount, *rankScoreMean, *rankStd0;
    double rankS, rankZ, rankProbZ;
    double rankChiSquare, rankDf, rankProbChi;
    DspNode *outline;
};

struct OnewayVarTest {
    int32_t zero;
    double *block;  // 7 L
    double *varStdDev, *varDev4, *varAbsDevMean, *varAbsDevMedian, *varAbsDevMedianSq, *varSumWgt, *varCount;
    double varF[4], varDfNum[4], varDfDen[4], varProb[4];
    double bartlettChiSquare, bartlettProb;
    double welchF, welchDfNum, welchDfDen, welchProb, welchT;
    Boolean smallGroups;
    DspNode *outline;
};

// The tie groups of the used rows' Y, kept by a pair so its three rank
// tests sort once: taken again only while the used rows and their values
// are the same.
struct OnewayRankOrder {
    int32_t used, groups;
    int32_t *rows;   // used rows in row order (used), then group heads (used), then links (n + 2)
    double *values;  // Y of the used rows in row order
};

struct PairIN {
    YbyXPairHead head;
    double fit[5];  // rSquare, rSquareAdj, rootMse, meanResponse, sumWgts
    int32_t nObs;
    double alpha, tQuantile;
    double ss[3];
    int32_t df[3];  // Model, Error, C. Total
    double ms[3];
    double fRatio, fProb;
    double tRatio;
    double tTest[4];  // meanDiff, stdErrDiff, lowerCl, upperCl
    unsigned char **levelNames;
    unsigned char *levelStrings;
    int32_t L;
    double *group;  // 8 L, the vectors below point into it
    double *sumWgt, *mean, *stdDev, *median, *stdErrOwn, *stdErrPooled, *count;
    // Each mean less the first used Y, to the last bit: differences of
    // means far from zero are taken from these.
    double *meanDev;
    // Means comparisons, shared by the four slots.
    unsigned char **sortedNames;
    double *sortedMeans;
    int32_t *sortIndex;
    double *meanDiffs;
    OnewayCompare compare[4];
    double *mcbQuantiles;
    int32_t selectedLevel, controlLevel;
    DspNode *comparisonsNode;
    unsigned char controlName[40];
    // Rank and unequal-variance tests.
    OnewayRankTest *rank[3];
    OnewayVarTest *varTest;
    // Plot positions.
    XyFract *cumWgtFract;  // L + 1
    XyFract *meanFract;    // L
    XyFract *yFract;       // per row
    XyFract *xFract;       // per row
    int16_t *xPos;         // L
    double *quantiles;     // 11 per level, probabilities 1 down to 0
    int16_t *quantFract;   // 11 per level
    // Normal quantile panel.
    XyFract *nqFract;  // 3R + 2L
    double *nqLines;   // 4 L: Y min, Y max, then two quantiles per level
    AxisBase nqScale;
    AxisRecord nqAxis;
    DspNode *nqPanel;
    // Matching-column fit.
    SmdVar *matchColumn;
    StatVar matchVar;
    unsigned char **matchLevelNames;
    unsigned char *matchLevelStrings;
    double *matchMeanZ, *matchMeanX;
    double *cellSum, *cellSumW, *cellSS, *cellFit;
    double *matchDelta, *matchEffects;
    DspNode *matchLinesNode, *matchReportNode;
    double matchSS[6], matchDf[6], matchMs[6], matchF[6], matchProb[6];
    double matchIterations;
    const unsigned char *matchRowLabels[6];
    XyFract *matchLineX, *matchLineY;
    // The rest.
    SmdTable *table;
    uint8_t prefs[onewayPrefsSize];
    DspNode *plotPicture, *plotFrame, *xAxisLeaf, *plotRow, *controlBar, *pairRoot, *summaryPage, *markersLeaf;
    UtilCleanup *powerCleanup;
    OnewayRankOrder rankOrder;
    int32_t rowCount;
    const double *y;        // the Y values per row
    const int32_t *x;       // the X level per row
};

inline uint8_t *onewayAnalysisState(PairIN *p, int32_t item) { return &p->prefs[1 + item]; }
inline uint8_t *onewayDisplayState(PairIN *p, int32_t item) { return &p->prefs[16 + item]; }
inline bool onewayOn(const uint8_t *b) { return (*b & 1) != 0; }

double onewayRootSumSquares(double a, double b);
// Each level's mean and median over the rows whose states are rs, as the
// launch takes them; missing for a level without rows. 0, or 1 when memory
// ran out (after its alert).
int32_t onewayCentresNow(YbyXReport *doc, PairIN *p, const uint16_t *rs, double *mean, double *median);

// Plot and display options.
void onewayDrawPlot(const Rect *frame, intptr_t report, intptr_t pair);
void onewayDrawDiamond(int32_t left, int32_t right, int32_t y, int32_t h, int32_t o);
int32_t onewayPlacePoints(PairIN *p, Boolean proportional, Boolean jitter);
int32_t onewayDisplayPopup(YbyXReport *doc, PairIN *p, int16_t item, int16_t menu, int16_t action, SmdVar *column);
void onewaySetProportional(PairIN *p, Boolean on);

// Analysis options.
int32_t onewayRunOptions(YbyXReport *doc, PairIN *p);
int32_t onewayAnalysisPopup(YbyXReport *doc, PairIN *p, int16_t item, int16_t menu, int16_t action, SmdVar *column);
int32_t onewaySetAlpha(YbyXReport *doc, PairIN *p, double alpha);
// The analysis pop-up's check procedure: the items' marks, and in the
// alpha submenu a check at the current alpha.
int32_t onewayAnalysisCheck(MenuHandle menu, uintptr_t ref1, uintptr_t ref2, unsigned char *states);
void onewayMarkAlpha(MenuHandle alphaMenu, double alpha);
int32_t onewayAnovaPopup(YbyXReport *doc, PairIN *p, int16_t item);
int32_t onewaySaveColumnPopup(YbyXReport *doc, PairIN *p, int16_t item);
extern Boolean onewayApplyingToAll;

// Means comparisons.
int32_t onewayCompareReport(YbyXReport *doc, PairIN *p, int32_t k);
int32_t onewayCompareMeans(YbyXReport *doc, PairIN *p, int32_t k);
void onewayMarkCircles(PairIN *p, int32_t level, Boolean withControl);
void onewayDrawCircles(const Rect *frame, intptr_t pair, intptr_t client);
int32_t onewayCirclesClick(Point pt, const Rect *frame, intptr_t pair, intptr_t client);
int32_t onewayPickCircle(PairIN *p, int32_t k, Point pt, const Rect *frame);
void onewayCompareFree(PairIN *p);
// Keeps each slot's circles shown exactly while display item 6 and its analysis item are on.
void onewayCircleFlags(PairIN *p);

// Rank tests.
void onewayRankOrderFree(OnewayRankOrder *o);
// order may be none: the rows are sorted afresh.
int32_t onewayRankTest(int32_t kind, const double *y, int32_t n, const uint16_t *rowStates, const int32_t *x,
                       const int32_t *freq, int32_t L, unsigned char **levelNames, DspNode *parent,
                       OnewayRankTest **out, const uint8_t *visible, OnewayRankOrder *order);
void onewayRankTestFree(OnewayRankTest *t);

// Unequal-variance tests.
int32_t onewayUnequalVar(const double *y, int32_t n, const uint16_t *rowStates, const int32_t *x,
                         const double *weights, const int32_t *freq, int32_t L, unsigned char **levelNames,
                         const double *mean, const double *median, const double *sumWgt, DspNode *parent,
                         OnewayVarTest **out, const uint8_t *visible);
void onewayUnequalVarFree(OnewayVarTest *t);

// Normal quantile panel.
int32_t onewayNormalQuantilePlot(YbyXReport *doc, PairIN *p);
void onewayNormalQuantileFree(PairIN *p);

// Matching-column fit.
int32_t onewayMatchingFit(YbyXReport *doc, PairIN *p);
void onewayMatchingFree(PairIN *p);
double onewayMatchDivide(double a, double b);

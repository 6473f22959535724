// The Distribution platform's records: the report (DistDoc), one record per
// analysed column (DistColumn, an analysis variable followed by the
// platform's fields), the preference record, and the entries the platform's
// modules call of one another.
#pragma once
#include <cstdint>

#include "analyses/univariate/services.h"
#include "display/services.h"
#include "foundation/tbutil.h"
#include "numeric/moments.h"
#include "numeric/statvar.h"
#include "shell/docs.h"
#include "table/smdlisten.h"

struct DistDoc;
struct StemLeafInfo;

enum : int32_t { distPrefsSize = 19, distPrefsId = 201 };
// Preference bytes: 1 count, 2..14 items 1..13 of the option menu, then the
// three outlines and the derived "any graph" byte.
enum : int32_t {
    distByteText = 2,
    distByteHist = 3,
    distByteMosaic = 4,
    distByteOutlierBox = 5,
    distByteQuantileBox = 6,
    distByteQuantilePlot = 7,
    distByteSave = 8,
    distByteHorizontal = 9,
    distByteNormalCurve = 10,
    distByteDensity = 11,
    distByteCountAxis = 12,
    distByteProbAxis = 13,
    distByteUniform = 14,
    distByteQuantOpen = 15,
    distByteMomOpen = 16,
    distByteFreqOpen = 17,
    distByteAnyGraph = 18
};
enum : int16_t { distMenuId = 28490, distSaveMenuId = 506 };

struct DistColumn {
    StatVar sv;
    DistDoc *doc;
    int32_t N;
    double nLevels;
    double quantiles[11];  // 100% first
    VecMoments moments;
    int32_t *index;  // "DistIndex": rows by value, ties but the last complemented
    int32_t nEntries;
    double *sortedValues;  // the values in index order (a block of the table's row count)
    // normal quantile plot
    XyFract *qF, *yF;
    AxisBase normScale;
    AxisRecord normAxis;
    double *qLimits;
    // normality test
    double normStat, normProb;
    int32_t normDone;
    UtilCleanup *blocks;  // 'vxmt', 'vxnd', 'vxfd'
    // capability: LSL, USL, target, sigma, CPL, CPU, CPK, CP, CPM, observed below/above, expected below/above
    double cap[13];
    double capY[2];
    double capLo[2], capHi[2];
    int32_t capBuilt;
    // outlier box, in the order the box leaf reads them
    double upperWhisker, lowerWhisker, shortHi, shortLo;
    int32_t nOutliers;
    int32_t *outRows;  // "outlist"
    XyFract *outVal;   // "outval": data positions, then heights in the box
    StemLeafInfo *stem;
    // level analysis
    unsigned char **levelNames;
    unsigned char *nameStrings;
    double totalD;
    double *prob, *cumProb, *seProb;  // one "varProb" block
    uint8_t freqFlags[5];
    HistRecord hist;
    HandlerRec *rowListener;
    // report nodes
    DspNode *histV, *histH, *graphV, *graphH, *frameV, *frameH, *textList;
    DspNode *momOutline, *momPopup, *momLabels, *momValues;
    // normal curve over the histogram: data values and densities on densAxis
    double *curveX, *curveY;
    int32_t curvePoints;
    DspNode *curveV, *curveH;
    AxisRecord densAxis;
    // limit lines of the capability analysis
    DspNode *capLines[4];
    const unsigned char *labels[12];
    uint8_t momPopupShown;  // the moments pop-up is offered once
    DspNode *nqpFrameV, *nqpFrameH;
};

// 'vxnd': the kernel density curve of one column.
struct DistDensity {
    UtilCleanup head;
    DistColumn *column;
    AxisRecord scale;  // linear from 0, the histogram's height as a density
    double s, sMin, sMax;
    double h, floor, span;
    double lo, hi;
    DspNode *bandLeaf;
    double grid[64], transform[64], density[64];
    uint8_t moved;  // the slider set h: a rebuild keeps it
};

struct DistDoc {
    DocRecord doc;
    int32_t rowCount;
    int32_t nColumns;
    DistColumn *columns;  // "varlist"
    SmdVar *freqColumn;
    SmdVar *weightColumn;
    SmdHeldColumns held;  // freqColumn and weightColumn, read again by every rebuild
    int32_t *freq;
    uint8_t prefs[distPrefsSize];
    SmdListenerBundle *changes;  // values, rows: the report is made again
    SmdListenerBundle *sorts;    // an owner's hold, for rows sorted in place
    HandlerRec *pendingRedo;     // the idle turn that makes it again
};

// Platform shell.
int32_t distMenuGlue(DocRecord *doc, WinObject *o, Point pt, void *command);
int32_t distMenuItem(DistDoc *doc, int16_t menu, int16_t item, int16_t mode);
void distClose(DocRecord *doc);
// The option menu's item states as the pop-up shows them for this report.
void distMenuStates(const DistDoc *d, uint8_t *states);
// Fills the working preferences from the stored record, else the defaults.
void distPrefsLoad(void);
void distRecomputeAnyGraph(uint8_t *prefs);
// Makes the report again from the table as it is now, in the same window,
// keeping the options and the tests that were added; distRedoLater asks for
// it at the next idle turn (listeners must not dispose themselves).
void distRecompute(DistDoc *doc);
void distRedoLater(DistDoc *doc);
int32_t distHistRowsListener(intptr_t column, const int32_t *rows, const uint16_t *states, int32_t count);
// The built-in defaults and the working copy of the preferences.
extern uint8_t distPrefsDefault[distPrefsSize];
extern uint8_t distPrefsWorking[distPrefsSize];

// Continuous columns.
int32_t distCompute(DistColumn *c, SmdTable *t, const double *weights, const int32_t *freqs);
double distSortedValue(DistColumn *c, int32_t i);
int32_t distSortedRow(DistColumn *c, int32_t i);
void distFreeCont(DistColumn *c);
void distReportCont(DistColumn *c, DspNode *parent);
int32_t distColumnPopup(DistDoc *doc, DistColumn *c, int32_t item, int32_t extra, int32_t mode, double *values);
void distMomentsPopup(DistDoc *doc, DistColumn *c, int32_t item);
// The platform's random seed (outlier jitter), 1 at start.
extern int32_t distSeed;

// Histogram record, axes and the normal curve.
int32_t distHistBins(DistColumn *c, const double *values, int32_t perAxisBin);
void distHistRescale(HistRecord *h);
int32_t distAxisChanged(DistColumn *c, intptr_t data, int32_t change, const AxisRecord *axis);
int32_t distUniformScaling(DistDoc *doc, Boolean on);
int32_t distNormalCurve(DistColumn *c);

// Level columns.
int32_t distComputeNominal(DistColumn *c, SmdTable *t, const double *weights, const int32_t *freqs);
void distReportNominal(DistColumn *c, DspNode *parent);
void distFreeNominal(DistColumn *c);
int32_t distNominalPopup(DistDoc *doc, DistColumn *c, int32_t item);
int32_t distFreqPopup(DistDoc *doc, DistColumn *c, int32_t item);
// 'vxfd': the test of hypothesised level probabilities.
struct DistProbBlock {
    UtilCleanup head;
    DistDoc *doc;
    DistColumn *column;
    DspNode *results, *instructions;
    int32_t L;
    double *prob;    // the hypotheses ("prob"), missing until given
    double *given;   // the hypotheses as typed when the test was done, for a rebuild
    DspNode *edit;   // their NumvEdit column, frozen when the test is done
    double stat[2];  // G2, X2
    double df[2];
    double p[2];
    uint8_t instructionsShown, frozen;
    uint32_t id;
    DistProbBlock *nextTest;
};
int32_t distTestProbs(DistDoc *doc, DistColumn *c);
int32_t distTestProbsDone(DistProbBlock *block, int32_t button);
// The hypothesised-probability test on L levels: prob holds the stated
// values (missing or negative: not stated) and is rescaled in place; the
// statistics are missing when a level that occurs has a zero hypothesis.
void distTestProbsCompute(int32_t L, const double *estimated, double *prob, double N, double *G2, double *X2,
                          double *df, double *pG2, double *pX2);

// Test of the mean and capability.
struct DistMeanTest {
    double mu0, mean, sigma, t, p, pAbove, pBelow, S, pS, pSAbove, pSBelow;
};
// 'vxmt': one block per test of the mean.
struct DistMeanBlock {
    UtilCleanup head;
    DistMeanTest test;
    const unsigned char *labels[10];
};
void distTestMeanCompute(DistColumn *c, double mu0, double sigma, Boolean signedRank, DistMeanTest *out);
int32_t distTestMean(DistDoc *doc, DistColumn *c, const double *values);
double distSignedRankCount(int32_t m, int32_t target, Boolean ties, const int32_t *ranks2, const int32_t *cum2);
double distMinPresent(double a, double b);
void distCapabilityCompute(DistColumn *c, double lsl, double usl, double target, double sigma);
int32_t distCapability(DistDoc *doc, DistColumn *c, const double *values);

// Normality.
typedef int32_t (*DistGroupNext)(void *context, double *value, double *weight);
struct DistGroupIter {
    DistDoc *doc;
    DistColumn *column;
    int32_t pos;
};
int32_t distSortedGroupNext(void *context, double *value, double *weight);
void distNormalityTest(int32_t n, double mean, double sd, double *a, void *context, DistGroupNext next,
                       double *statistic, double *p);
int32_t distTestNormality(DistDoc *doc, DistColumn *c);
void swilkCoefficients(int32_t n, int32_t h, double *a);
double swilkCorrection(int32_t i, int32_t n);
double swilkSmallTransform(double y, int32_t n);
double swilkNormalize(double W, int32_t n);

// Kernel density curve and the real FFT under it.
void distDensityAll(DistDoc *doc);
int32_t distDensityColumn(DistDoc *doc, DistColumn *c);
void distDensitySlider(DistDensity *block);
void distDensityInval(DistDensity *block);
void distDensitySetBandwidth(DistDensity *block, double h);
void distDensityRescale(DistColumn *c);
int32_t kdeBinFft(const double *x, const double *multipliers, const double *freqs, int32_t n, double lo, double hi,
                  double *grid, double *bins, int32_t M);
int32_t kdeSmooth(double h, double lo, double hi, const double *transform, double *out, int32_t M);
void rfftForward(double *a, int32_t M, int32_t m);
void rfftInverse(double *a, int32_t M, int32_t m);
void cfftRadix4(double *re, double *im, int32_t n, int32_t direction);
void rfftBitReverse(double *a, int32_t n, int32_t bits);

// Normal quantile plot.
void distNormalQuantilePlot(DistDoc *doc);
double distLillieforsCritical(int32_t n);
double distInterpolate(double x, double x0, double x1, double y0, double y1);

// Dialogs: each returns true when cancelled.
Boolean distTestMeanDialog(double *values);
Boolean distCapabilityDialog(double *values);

// Saved columns.
int32_t distSaveColumn(DistDoc *doc, DistColumn *c, int32_t item);

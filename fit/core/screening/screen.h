// The Screening personality's records, shared by its modules: the
// personality record with the engine's state for all responses, and the
// records of the factor profiling tools that hang on it.
#pragma once
#include "display/axis.h"
#include "display/barcell.h"
#include "fit/core/fitlocal.h"
#include "foundation/tbutil.h"

struct DspNode;
struct ScreenEffects;
struct FitBoxCox;
struct FitInterPlot;
struct FitCubePlot;

enum : int16_t { screenList = 6, screenProfMenu = 21055, screenBoxCoxMenu = 21056, screenEffectsMenu = 21058,
                 screenSaveMenu = 21059 };
enum : int32_t { screenPrefsId = 207, screenPrefsSize = 8 };

// What the prediction profiler keeps per fit column that the cube and
// interaction plots read: its current settings and its axis ranges.
struct ScreenProfiler {
    int32_t open;
    double *curValue;   // per fit column
    int16_t *curLevel;  // per fit column
    double *axisMin, *axisMax;
    double *respMin, *respMax;  // per response
};

struct FitScreen {
    FitRecord fit;  // the crossproducts of (X, Y1..Yr), swept once for every response
    int32_t responseCount;
    FitSummary *sums;
    FitPartialTests *tests;
    double *beta;  // p estimates per response, response after response
    FitModelInfo *model;
    DspNode *mainPage;
    unsigned char **responseNames;
    FitReport *report;
    UtilCleanup *cleanup;
    ScreenProfiler profiler;
    ScreenEffects *effects;
    FitBoxCox *boxCox;
    FitInterPlot *inter;
    FitCubePlot *cube;
    void *contour;
    uint8_t prefs[screenPrefsSize];  // bytes 1..7: the factor profiling menu's item states
};

const unsigned char *screenText(int16_t item);
inline FitScreen *screenOf(FitReport *r) { return r ? (FitScreen *)r->personality : nullptr; }
StatVar *screenResponse(FitScreen *s, int32_t j);
// x·beta at the profiler's settings with the given overrides already in values and levels.
double screenPredictAt(FitScreen *s, int32_t j, const double *values, const int16_t *levels);

void fitScreenEffectsFree(FitScreen *s);
void fitBoxCoxFree(FitBoxCox *b);
void fitInterPlotsFree(FitInterPlot *p);
void fitCubePlotsFree(FitCubePlot *c);

// One response's effect screening.
struct ScreenEffects {
    FitReport *report;
    unsigned char title[64];
    StatVar *response;
    double *transform;  // p x p: the Cholesky factor of X'X over the rmse, row i column j at i*p + j
    double *tRatios, *coded, *probs, *quantiles;
    int32_t *order;
    char *flags;
    double pse, rmse;
    int32_t errorDf, mode;  // mode 0 rmse, 1 pseudo standard error, 2 neither
    AxisRecord quantileAxis, tAxis;
    const unsigned char **labels;
    int32_t pointCount;
    double lineX[2], pseLineY[2], rmseLineY[2];
    double maxOffDiagonal, minDiagonal, maxDiagonal;
    DspNode *content;
    int32_t responseIndex, responseCount;
};

// A Bayes plot: its input form, then its result.
struct ScreenBayes {
    UtilCleanup link;
    int32_t n;
    double *block;  // estimates, priors, posteriors, each followed by a spare
    double K, scale, df, noneActive;
    int32_t converged;
    const unsigned char **names;
    const unsigned char *responseName;
    DspNode *outline, *content, *holder;
    uint8_t formShown, resultShown;  // the form until Run, the result after it
    DspBarCell bars;
    ScreenEffects *record;
    uint32_t id;  // its buttons find it by this
    ScreenBayes *nextBayes;
};
int32_t screenBayesRun(ScreenBayes *b);
// Lenth's pseudo standard error of m t ratios (work: m doubles); 0 when
// the trimmed run is empty.
double screenPseudoStdError(const double *t, int32_t m, double *work);

enum : int32_t { boxCoxLambdas = 21 };
struct FitBoxCox {
    FitReport *report;
    uint8_t *valid;       // per response: 0 not transformed, else 1 + the leading lambdas skipped
    double *meanLog;      // per response: the mean of ln y over the fit's rows
    double *sse;          // 21 per response
    double *cross;        // per response and lambda: X'Wz (nx), then z'Wz
    AxisRecord *sseAxes;  // per response
    AxisRecord lambdaAxis;
    double lambda[boxCoxLambdas];
    double *best;       // per response
    double *threshold;  // two per response, both the threshold SSE
    double lambdaEnds[2];
    unsigned char (*captions)[2][64];
    double *scale;  // per response and power: λ·ẏ^(λ-1), ẏ at λ = 0  // per response: the outline's title, the SSE axis caption
    int32_t responseCount, nx;
};

enum : int32_t { rsmMaxFactors = 8 };
struct FitRsm {
    UtilCleanup link;
    FitReport *report;
    const double *estimates;
    int32_t q, offset;
    StatVar *factors[rsmMaxFactors + 1];  // then the response
    int32_t columnIndex[rsmMaxFactors];
    double *block;  // Q packed q x q, b, xs, eigenvalues, constraint, eigenvectors q x q
    double *Q, *b, *xs, *values, *constraint, *vectors;
    double *eigenTable;  // per eigenvalue: the value then its vector
    const unsigned char **names;
    double predicted, d;
    int32_t useConstraint, m, singular, kind, outside;
    uint8_t checks[rsmMaxFactors + 1];
    double low[rsmMaxFactors + 1], high[rsmMaxFactors + 1], step[rsmMaxFactors + 1];
    DspNode *results, *contours;
    int32_t frameCount;
};
// The quadratic in the two ticked factors at each combination of the
// others: six coefficients (1, x, y, x², xy, y²) and the other factors'
// settings per frame, at most capacity frames; the count, or -1 refused
// after its message.
int32_t fitRsmContourFrames(FitRsm *r, double *coefficients, double *settings, int32_t capacity);

struct FitCubeFactor {
    unsigned char low[20], high[20];
    int32_t position;      // where this factor is drawn
    int32_t atPosition;    // the factor drawn at this position
    Rect labelRect;        // where the name of the factor at this position was drawn
};
struct FitCubePlot {
    FitReport *report;
    double *predictions;  // 2^k corners, the responses of one corner together
    FitCubeFactor factors[6];
    int32_t k, responseCount;
    StatVar *columns[6];
    int32_t columnIndex[6];
};
// The cube's drag: swaps the factors drawn at two positions.
void fitCubeSwap(FitCubePlot *c, int32_t a, int32_t b);

struct FitInterPlot {
    unsigned char title[64];
    int32_t m;
    int32_t columns[12];
    StatVar *factors[12];
    int32_t levels[12];
    double **pred;  // m(m+1)/2 pair vectors, pair (i, j) with j < i at symIndex(i, j)
    int32_t responseIndex, responseCount, columnCount;
    FitReport *report;
    FitScreen *screen;
    DspNode *node;
    int32_t stale;
};
int32_t fitInterPlotsCompute(FitInterPlot *p);
void fitInterPlotsRefresh(FitInterPlot *records);

// The Survival platform's records: the report (SurvRecord) with one
// SurvGroup per level of the grouping column and one for all rows, the
// product-limit computation, the tests across groups, the parametric and
// cause fits, and the entries the platform's modules call of one another.
#pragma once
#include <cstdint>

#include "analyses/univariate/services.h"
#include "display/services.h"
#include "foundation/pstring.h"
#include "numeric/statvar.h"
#include "shell/docs.h"
#include "table/rowmap.h"

enum : int32_t { survPrefsSize = 9, survPrefsId = 209 };
// Flag bytes: 1 count, 2..8 items 1..7 of the option menu.
enum : int32_t {
    survByteMarkers = 2,
    survByteCombined = 3,
    survByteSurvPlot = 4,
    survByteExpPlot = 5,
    survByteWeibPlot = 6,
    survByteLognPlot = 7,
    survByteCauses = 8
};
enum : int16_t {
    survMenuId = 2495,
    survSaveMenuId = 2496,
    survWeibMenuId = 2497,
    survExpMenuId = 2498,
    survLognMenuId = 2499,
    survCauseMenuId = 2494
};
enum : int32_t { survKindExp = 0, survKindWeibull = 1, survKindLognormal = 2 };

extern uint8_t survPrefsDefault[survPrefsSize];
extern uint8_t survPrefsWorking[survPrefsSize];

// One group: the used rows sorted by time, descending, and per distinct
// time d = 0 .. D + 1 (0 is time zero and holds no rows) the risk sets and
// estimates. Each group's arrays are blocks of its own.
struct SurvGroup {
    unsigned char name[64];
    int32_t nUsed;
    int32_t nTimes;
    int32_t *rowIndex;
    int32_t *runStart, *weight, *rowCount, *atRisk, *events, *censored;
    double *times, *logTimes, *survival, *failure, *stdErr, *negLogSurv, *logNegLogSurv, *normQuant, *area;
    double mean, meanStdErr;
    int32_t lastCensored;
    uint32_t survStyle, lineStyle;
    // fitted lines, exponential, Weibull, lognormal: x0, x1 then y0, y1
    double fitX[3][2], fitY[3][2];
    DspNode *fitLine[3];
    uint32_t fitStyle;
    int32_t *intBlock;  // "EvtIdx"
    double *dblBlock;   // "surv"
};

// What the product-limit computation reads of the table, one entry per row.
struct SurvInput {
    int32_t nRows;
    const double *time;     // the time column
    const double *censor;   // or none: every row an event
    const int32_t *freq;    // or none: 1 each
    const uint16_t *states; // or none
    const int32_t *rowLevel;  // or none (no grouping): level of each row, negative for none
    int32_t nGroups;
};

struct SurvFitSlot {
    double *estA;  // G estimates, G lower limits, G upper limits
    double *estB;
    unsigned char **messages;
};

struct SurvCauseEst {
    double scale, shape, events, censored, survZero, logLik;
};

struct SurvRecord {
    DocRecord doc;
    SmdVar *timeCol, *censorCol, *groupCol, *freqCol;
    unsigned char timeName[40];
    StatVar groupVar;
    int32_t nGroups;
    int32_t nRows;
    SmdRowMap *rowMap;  // the nRows launch rows followed to the table's rows now
    HandlerRec *inUse[3];  // time, censor and frequency columns: neither deleted nor changed while the report exists
    unsigned char censorName[40];
    SurvGroup *groups;
    DspNode *root;
    int32_t *freq;
    double *timeData;
    double *censor;
    StatAxisSaved timeSaved;
    AxisRecord timeAxis;
    StatAxisSaved survSaved;
    AxisRecord survAxis;
    AxisRecord logTimeAxis, negLogAxis, logLogAxis, quantAxis;
    // plots
    DspNode *survGraph, *expGraph, *weibGraph, *lognGraph;
    DspNode *survFrame, *expFrame, *weibFrame, *lognFrame;
    DspNode *expList, *weibList, *lognList;
    DspNode *expOutline, *weibOutline, *lognOutline;
    DspNode *expPopup, *weibPopup, *lognPopup;
    DspNode *survRow;
    DspNode *survLegend, *expLegend, *weibLegend, *lognLegend;
    DspNode *content;         // the root outline's list
    DspNode *markers;         // the row markers' leaf
    uint8_t popupShown[3];    // exponential, Weibull, lognormal fit pop-ups
    const unsigned char *testNames[2];
    unsigned char timeLine[256], censorLine[256];
    double refLogLog[13], refNegLog[13], refQuant[13];
    double chiSq[2], df[2], prob[2];
    int32_t tested;
    XyFract *xFract, *yFract;
    unsigned char **groupNames;
    // parametric fits: exponential, Weibull (mu, sigma), lognormal, Weibull (scale, shape)
    SurvFitSlot fits[4];
    double *eventCount;
    // competing causes
    StatVar causeVar;
    int32_t *causeLevel;  // nRows: the cause level of each launch row, -1 none
    int32_t causeChosen;
    int32_t nCauses;
    unsigned char **causeNames;
    StrPack *causePack;
    SurvCauseEst *causeEst;
    double *causeSurv;
    double *causeOutLLS;
    DspNode *omitList;
    unsigned char **causeMsg;
    DspNode *causeLines;
    uint8_t flags[survPrefsSize];
};

// ---- product-limit estimates and tests (survcalc.cpp) ----
int32_t survCollectGroup(const SurvInput *in, int32_t g, SurvGroup *grp, double *timeData);
void survGroupEstimates(SurvGroup *grp);
int32_t survTestGroups(const SurvGroup *groups, int32_t nGroups, double chiSq[2], double df[2], double prob[2]);
void survGroupFree(SurvGroup *grp);
double survRangeUpdate(double value, double *min, double *max);

// ---- one-sample maximum likelihood (survmle.cpp) ----
struct ProgressRec;
int32_t survMleFit(int32_t kind, int32_t withLimits, int32_t n, const double *times, const double *logTimes,
                   const int32_t *nFail, const int32_t *nCens, const double *transformed, double *out,
                   double *logLikOut, const unsigned char **messageOut, ProgressRec *progress, int32_t progressBase);
void survMleTrace(void *context, ConstStr255Param text);

// ---- parametric fits of the plots (survfit.cpp) ----
int32_t survFitPopup(SurvRecord *r, int16_t item, int16_t menu);
int32_t survFitDistribution(SurvRecord *r, int32_t kind);
void survFitsFree(SurvRecord *r);

// The table row a launch row is now, -1 once deleted; a group's first
// launch row still in the table, -1 when none is.
int32_t survTableRow(const SurvRecord *r, int32_t launchRow);
// The G level groups over the launch rows as they were at launch, with
// their estimates, for the options computed after the launch: every figure
// of the report comes from the rows its launch estimates came from, whatever
// was deleted or excluded since. None after the memory alert.
SurvGroup *survLaunchGroups(SurvRecord *r, int32_t G);
void survGroupsFree(SurvGroup **groups, int32_t G);
int32_t survGroupTableRow(const SurvRecord *r, const SurvGroup *grp);

// ---- competing causes (survcause.cpp) ----
// column none: the user is asked for the cause column.
int32_t survCompetingCauses(SurvRecord *r, SmdVar *column);
int32_t survCausePopup(SurvRecord *r, int16_t menu, int16_t item);
int32_t survOverallRisk(SurvRecord *r, const int16_t *omitted);
int16_t *survChooseCauses(int32_t n, unsigned char **names, ConstStr255Param prompt, ConstStr255Param title);
int32_t survSaveCauses(SurvRecord *r);
double survDistSurvival(int32_t kind, double t, const double *params, int32_t wantLog);
void survCausesFree(SurvRecord *r);

// ---- report, options, saved estimates (survreport.cpp) ----
int32_t survBuildReport(SurvRecord *r);
int32_t survMenuGlue(DocRecord *doc, WinObject *o, Point pt, void *command);
int32_t survMenuItem(SurvRecord *r, int16_t menu, int16_t item, int16_t mode);
void survLegendDraw(const Rect *rect, int32_t styleWord, int32_t);
int32_t survSaveEstimates(SurvRecord *r);
DspNode *survLegendRow(uint32_t style, const unsigned char *name);
DspNode *survTabTable(DspNode *first);
void survPrefsLoad(void);

// ---- platform (survplat.cpp) ----
void survClose(DocRecord *doc);
int32_t survGroupCount(const SurvRecord *r);  // level groups: 1 without grouping

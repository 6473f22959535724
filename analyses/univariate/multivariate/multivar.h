// The Multivariate platform's records: the report (CorrDoc) with its
// correlations, the records of the optional outlines (pairwise table,
// scatterplot matrix, rank measures, outlier distances, principal
// components) and the entries its modules call of one another. The
// PrinComp record itself is shared with the spinning plot and lives in
// the subsystem's services header.
#pragma once
#include <cstdint>

#include "analyses/univariate/services.h"
#include "display/services.h"
#include "numeric/statvar.h"
#include "shell/docs.h"
#include "table/rowmap.h"
#include "table/smdlisten.h"

enum : int32_t { corrPrefsSize = 10, corrPrefsId = 208 };
enum : int16_t {
    corrMenuId = 24881,
    corrScatterMenuId = 24882,
    corrFactorMenuId = 24883,
    corrOutlierMenuId = 24884,
    corrNonparMenuId = 24885,
    corrBasisDialogId = 17350,
    corrLabels = 5,  // string list 24005
    corrPcLabels = 4  // string list 24004
};

struct CorrDoc;

struct CorrPair {
    double *pcorr, *number, *sigProb;
    StatVar **names1, **names2;
    double *pMean, *pStd;
    DspNode *vlist, *table;
    DspBarCell bars;
};

struct CorrSplom {
    XyFract **vFracts;
    DspNode **ellipses;
    int16_t *ellipsePts;
    DspNode *hpage;
    DspNode **diag;
    uint32_t lineStyle;
    unsigned char states[3];
};

struct CorrNonpar {
    StatVar **names1, **names2;
    double *values;  // "kendall": rho, tau, hoeffD, rhoProb, tauProb, hoeffProb, P each
    double *rho, *tau, *hoeffD, *rhoProb, *tauProb, *hoeffProb;
    DspBarCell bars[3];
    DspNode *vlist;
    unsigned char states[4];
};

struct CorrOutlier {
    double *mahalDist;
    XyFract *rowPos, *mahalPos;
    AxisBase mahalSaved;
    AxisRecord mahalAxis;
    AxisBase rowSaved;
    AxisRecord rowAxis;
    double lineY[2], lineX[2];
    double *jackDist;
    XyFract *jackPos;
    AxisBase jackSaved;
    AxisRecord jackAxis;
    double *inv2;
    DspNode *vlist;
    unsigned char states[4];
    int32_t limitOk;
};

struct CorrFactor {
    DspNode *vlist;
    DspNode *rotNode;
    int32_t basis;
    PrinComp *pc;
    int32_t nvars;
    int32_t rotCount;
    unsigned char states[4];
    DspNode *outline;  // the REVEAL that holds vlist, taken out again when building fails
};

struct CorrDoc {
    DocRecord doc;
    int32_t nvars;
    int32_t nrows;
    SmdRowMap *rowMap;  // the report's rows followed to the table's rows now
    double **launchValues;  // per variable: its cells at launch, nrows each
    double *launchWeights;  // the weights at launch, or none
    int32_t *launchFreq;    // the frequencies at launch, or none
    StatVar *terms;  // "Terms"
    SmdVar *weightCol, *freqCol;
    SmdHeldColumns held;  // weightCol and freqCol
    unsigned char **names;
    DspNode *root;
    double *corr, *mean, *std, *data;
    double *inv, *pcorr;
    double sumWeights;
    int32_t nUsed, nOmitted;
    CorrSplom *splom;
    CorrPair *pair;
    CorrOutlier *outlier;
    CorrNonpar *nonpar;
    CorrFactor *factor;
    uint8_t prefs[corrPrefsSize];
};

extern uint8_t corrPrefsDefault[corrPrefsSize];
extern uint8_t corrPrefsWorking[corrPrefsSize];

// The label of list 24005 or 24004.
const unsigned char *corrLabel(int32_t item);
const unsigned char *corrPcLabel(int32_t item);

// Platform shell.
int32_t corrMenuGlue(DocRecord *doc, WinObject *o, Point pt, void *command);
int32_t corrMenuItem(CorrDoc *doc, int16_t menu, int16_t item, int16_t mode);
void corrClose(DocRecord *doc);
// Inverse and partial correlations from a packed correlation matrix (k
// doubles of work, a k-character flag string).
void corrInverse(const double *corr, int32_t k, double *inv, char *flags, double *work);
void corrPartial(const double *inv, int32_t k, double *pcorr);
// The outline a builder placed under the report's root, taken out again.
void corrRemoveOutline(CorrDoc *doc, DspNode *outline);

// The report's own rows as they were when it was made: nrows entries of
// the values, frequencies and row states its correlations came from, kept
// so that options chosen after a change of the table compute from the same
// rows. corrKeepLaunchRows takes the weight and frequency vectors (either
// may be none) and copies the variables' cells; 0, or 1 on memory.
int32_t corrKeepLaunchRows(CorrDoc *doc, double *weights, int32_t *freq);
void corrLaunchRowsFree(CorrDoc *doc);
void corrRowValues(CorrDoc *doc, SmdVar *v, double **out);
void corrRowFreq(CorrDoc *doc, SmdVar *v, int32_t **out);
uint16_t *corrRowStates(CorrDoc *doc);
double corrRowValue(CorrDoc *doc, SmdVar *v, int32_t row);

// Rank measures.
int32_t corrNonpar(CorrDoc *doc);
int32_t corrNonparMenuItem(uintptr_t doc, uintptr_t client, int16_t item, int16_t menuId, int16_t mode, int32_t);
void corrNonparFree(CorrDoc *doc);
int32_t corrNonparPair(int32_t nrows, int32_t count1, int32_t count2, const double *x, const double *y,
                       const int32_t *index1, const int32_t *index2, double *rank1, double *rank2, double *compact1,
                       double *compact2, int32_t *intWork, double *dblWork, double *outRho, double *outTau,
                       double *outD);
double corrFromSums(double n, double sx, double sy, double sxx, double syy, double sxy);
void rankConcordance(const double *R, const double *S, int32_t n, int32_t *intWork, double *dblWork, double *outS,
                     double *outD);
double hoeffdingProb(double b);

// Outlier distances.
int32_t corrOutlier(CorrDoc *doc);
int32_t corrOutlierMenuItem(uintptr_t doc, uintptr_t client, int16_t item, int16_t menuId, int16_t mode, int32_t);
int32_t corrMahalanobis(CorrDoc *doc);
int32_t corrJackknife(CorrDoc *doc);
double corrJackknifeRow(CorrDoc *doc, const double *x, const double *z, int32_t row, double *work);
int32_t corrSaveDistance(CorrDoc *doc, int32_t which);
void corrOutlierFree(CorrDoc *doc);

// Pairwise correlations and the scatterplot matrix.
int32_t corrPairwise(CorrDoc *doc);
void corrPairStats(CorrDoc *doc, int32_t p, double *r, double *mean1, double *mean2, double *std1, double *std2);
void corrPairwiseFree(CorrDoc *doc);
int32_t corrScatterMatrix(CorrDoc *doc);
int32_t corrScatterEllipses(CorrDoc *doc, CorrSplom *s);
int32_t corrScatterMenuItem(uintptr_t doc, uintptr_t client, int16_t item, int16_t menuId, int16_t mode, int32_t);
int32_t corrScatterDragDiag(Point p, const Rect *frame, intptr_t doc, intptr_t slot);
// Moves variable s of the matrix to place t (the drag's drop).
void corrScatterMove(CorrDoc *doc, int32_t s, int32_t t);
void corrScatterFree(CorrDoc *doc);

// Principal components.
int32_t corrPrinComp(CorrDoc *doc, int32_t basis);
int32_t corrAskBasis(int32_t initial);
int32_t corrFactorMenuItem(CorrDoc *doc, CorrFactor *f, int16_t item, int16_t menuId, int16_t mode,
                           const int32_t *preset);
int32_t corrSaveComponent(CorrDoc *doc, int32_t i, int32_t kind);
void corrPrinCompFree(CorrDoc *doc);

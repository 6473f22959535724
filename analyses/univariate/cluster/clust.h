// The Cluster platform's records and the calls its modules share: the
// hierarchical report (the join engine, the dendrogram, the label column
// and the cut) and the k-means control panel with its seeding and passes.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/brush.h"
#include "kit/types.h"
#include "shell/docs.h"
#include "table/rowmap.h"
#include "table/smdlisten.h"

struct DspNode;
struct SmdTable;
struct SmdVar;
struct SmdRoles;
struct StrPack;
struct HandlerRec;
struct RowStateCollect;

enum : int16_t {
    clusStrList = 19,  // report labels and prompts, STR# 24019
    clusMethodMenuId = 144,
    clusMenuId = 24890,
    clusSaveMenuId = 24891,
    clusDialogId = 184,
    clusPictureId = 132,
};

// Launch record bytes.
enum : int32_t { clusByteMethod = 0, clusByteStandardise = 1, clusByteKind = 2, clusByteCountLow = 3, clusByteCountHigh = 4 };
enum : int32_t { clusAverage = 1, clusCentroid = 2, clusWard = 3, clusSingle = 4, clusComplete = 5 };

// The drawing state of one position of the dendrogram.
struct ClusShow {
    int16_t v, h;
    uint16_t state;
};

struct Clust {
    DocRecord *report;
    SmdTable *table;
    int32_t method;
    int32_t p;
    int32_t n;
    int32_t m;
    int32_t *rTD;
    int32_t *dTR;
    double *dist;
    int32_t *nxtpt;
    int32_t *lstpt;
    int32_t *nxtcl;
    int32_t *count;
    int32_t *stepK;
    int32_t *stepL;
    double *stepD;
    const unsigned char **kLab, **lLab;
    int32_t *rtp;
    int32_t *ptr;
    int32_t *numb;
    double *dnum;
    int32_t *score;
    ClusShow *cShow;
    const unsigned char **lab;
    DspNode *treeLeaf, *labelLeaf;
    AxisRecord yRange, xRange;  // the distance plot: 0 to the largest join distance, 0 to m
    StrPack *strings;
    HandlerRec *listener;
    int32_t lineHeight;
    int32_t cut;
    BrushRec brush;
    int32_t bandFirst, bandLast;
    uint8_t colourFlag, markerFlag;
    double *xData;    // the clustered rows' values, while the engine runs
    int32_t labelWidth;
    int32_t joins;    // joins made (m - 1 unless cancelled)
    int32_t *nnIdx;   // per cluster L: its closest earlier cluster K
    double *nnDist;   // and d(K, L); what the closest-pair scan would find
    uint8_t plainScan;  // 1: the full scan of every pair at each join (tests)
    SmdRowMap *rowMap;  // the n launch rows followed to the table's rows now
    SmdVar **inUseCol;  // p Y columns: while the report exists they can be neither deleted nor changed
    HandlerRec **inUse;
};

struct ClusHierReport {
    DocRecord doc;
    DspNode *root;
    Clust *clust;
    uint8_t flag;
    SmdHeldColumns held;  // the label column
};

// ---- engine ------------------------------------------------------------------

inline int64_t clusTriIndex(int32_t i, int32_t j) {
    if (i < j) {
        int32_t t = i;
        i = j, j = t;
    }
    return (int64_t)i * (i + 1) / 2 + j;
}
double clusSqDistance(const double *a, const double *b, int32_t p);
int32_t clusHierEngine(DocRecord *report, SmdVar **columns, int32_t p, int32_t method, int32_t standardise,
                       DspNode *root, Clust **slot);
void clusHierFree(Clust *c);
// The table row a launch row is now (-1 once deleted), and the launch row
// of a table row (-1 for a row added since).
int32_t clusTableRow(const Clust *c, int32_t launchRow);
int32_t clusLaunchRow(Clust *c, int32_t row);
// The steps of the engine that need no table (exposed for the tests and the
// bench): centring and scaling by columns, the packed matrix, the joins.
void clusStandardise(double *x, int32_t m, int32_t p);
int32_t clusHierAllocWork(Clust *c);
int32_t clusHierDistances(Clust *c, const double *x);
int32_t clusHierJoins(Clust *c);
void clusHierClosestPair(const Clust *c, int32_t *K, int32_t *L, double *d);
void clusHierLeafOrder(Clust *c);

// ---- dendrogram, cut and labels -----------------------------------------------

void clusHierRootsAtCut(Clust *c, int32_t cut);
void clusHierNumberClusters(Clust *c);
void clusHierPaintRows(Clust *c, int32_t colour, int32_t marker, RowStateCollect *batch);
void clusDendroDraw(const Rect *r, int32_t v1, int32_t v2);
int32_t clusDendroClick(Point p, const Rect *r, int32_t v1, int32_t v2);
void clusLabelsDraw(const Rect *r, int32_t v1, int32_t v2);
int32_t clusLabelsClick(Point p, const Rect *r, int32_t v1, int32_t v2);
Boolean clusLabelsBrushHit(int32_t row, const Rect *r, Boolean first, void *data);
int32_t clusRowStateListener(intptr_t clust, const int32_t *rows, const uint16_t *words, int32_t count);
void clusRowStatesChanged(Clust *c, const int32_t *rows, const uint16_t *words, int32_t count);
void clusDendroDragCut(Clust *c, Point start, const Rect *r);
// The button leaves carry the record as two 32-bit halves.
Clust *clusFromHalves(int32_t v1, int32_t v2);
void clusToHalves(const Clust *c, int32_t *v1, int32_t *v2);
DspNode *clusNewTreeLeaf(Clust *c);
DspNode *clusNewLabelLeaf(Clust *c);
// The positions' vertical places and the joins' horizontal ones.
int16_t clusPosV(const Rect *r, int32_t m, int32_t p);
int16_t clusJoinH(const Rect *r, int32_t m, int32_t s);

// ---- hierarchical report -----------------------------------------------------

int32_t clusHierMenuGlue(DocRecord *report, WinObject *o, Point pt, void *command);
int32_t clusHierMenuItem(DocRecord *report, int16_t menu, int16_t item, int16_t flags);
void clusHierClose(DocRecord *report);
int32_t clusHierComposeReport(Clust *c, DspNode *root);

// ---- k-means -----------------------------------------------------------------

enum : int32_t { clusOptStandardise = 0, clusOptColour = 1, clusOptPooled = 2, clusOptOwn = 3 };

struct KMeansReport {
    DocRecord doc;
    DspNode *root;
    DspNode *body;
    unsigned char status[80];
    SmdVar **vList;
    SmdVar *freq;
    SmdVar *weight;
    int32_t p;
    int32_t n;
    int32_t usable;
    uint8_t options[4];
    double *xData;
    double weightSum, freqSum;
    double iterations;
    int32_t k;
    double *Centers, *Scales, *cMean, *cStd, *cRadius, *cSumWgt, *cSumFreq;
    int32_t *cNumber, *cSeq, *nearIdx;
    double *nearGap, *seedWgt, *prior;
    double movement;
    double *dist;
    int32_t *clID;
    uint8_t flag;
    int32_t seeds;  // seed count while seeding
    DspNode *statusLeaf;
    SmdRowMap *rowMap;  // the n launch rows followed to the table's rows now
    HandlerRec **inUse; // p + 2: in-use listeners on the Y, frequency and weight columns
    // What the seeds and scales were made from: a pass after launch rows
    // were deleted or the columns' cells changed starts again from them.
    int32_t kAsked;      // the count last asked for (a pass may drop clusters)
    uint64_t goneAtBuild;  // the launch rows deleted then, as a digest
    uint8_t cellsChanged;  // a Y, frequency or weight cell changed since
    SmdHeldColumns held;  // the label column
};

// The seed set while seeding: k + 1 slots of p coordinates.
struct ClusSeedSet {
    int32_t p, k;
    double *centres;
    int32_t *nearIdx;
    double *nearGap;
    double *seedWgt;
};

int32_t clusKMeansReadRow(SmdTable *t, int32_t p, SmdVar *const *columns, SmdVar *freq, SmdVar *weight, int32_t row,
                          double *x, double *w);
// clusKMeansReadRow of a launch row, at the table row it is now; 0 for a
// row deleted since.
int32_t clusKMeansReadLaunchRow(KMeansReport *r, int32_t row, double *x, double *w);
int32_t clusKMeansAlloc(KMeansReport *r);
int32_t clusKMeansScale(KMeansReport *r);
int32_t clusKMeansSeed(KMeansReport *r);
void clusKMeansSeedUpdate(const double *x, double w, ClusSeedSet *s, int32_t *count);
int32_t clusKMeansNearest(const double *x, const double *centres, int32_t p, int32_t k, const double *scales,
                          const double *offsets, int32_t perCluster, double *d2);
int32_t clusKMeansGo(KMeansReport *r);
int32_t clusKMeansStep(KMeansReport *r);
void clusKMeansDropCluster(KMeansReport *r, int32_t c);
void clusKMeansFreeArrays(KMeansReport *r);
int32_t clusKMeansButton(uintptr_t report, int32_t code);
int32_t clusKMeansMenuGlue(DocRecord *report, WinObject *o, Point pt, void *command);
int32_t clusKMeansMenuItem(DocRecord *report, int16_t menu, int16_t item, int16_t flags);
void clusKMeansClose(DocRecord *report);
int32_t clusKMeansReport(KMeansReport *r);
void clusKMeansRemoveReport(KMeansReport *r);

// Common messages: 1 out of memory, 7 another failure.
void clusCommonMessage(int16_t k);
const unsigned char *clusText(int16_t k);

// Fit Y by X: the report record, the common head of every pair, the
// bivariate pair with its fit list, and the mean and polynomial fits.
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/framexf.h"
#include "formula/nodes.h"
#include "fit/core/services.h"
#include "numeric/statvar.h"
#include "shell/docs.h"
#include "table/smdlisten.h"

struct DspNode;
struct SmdRowMap;

enum : int32_t { ybxMaxDegree = 8, ybxCurvePoints = 50 };

struct YbyXReport {
    DocRecord doc;
    int32_t xCount, yCount, rowCount;
    double *weights;   // per row, or none
    int32_t *freqs;    // per row, or none
    StatVar *columns;  // the X columns, then the Y columns
    double **values;   // per column: its value per row (continuous columns), or none
    void **pairs;      // entry xCount * y + x
    DspNode *root;
    SmdRowMap *rowMap;  // the launch rows followed to the table's rows
    uint16_t *states;   // scratch of ybxRowStates
    SmdHeldColumns held;  // the weight and frequency columns
};

// The row states of the report's rowCount launch rows as they were at
// launch: whatever the table did since (rows deleted, excluded, moved),
// what is added to the report later is made from the rows its launch
// figures came from. Owned by the report and refilled on each call; none
// after the memory alert, or after saying once that the rows changed in a
// way the report cannot follow (sorted in place). ybxNoStates is then the
// result for the caller to give: 1 memory, 3 said already.
const uint16_t *ybxRowStates(YbyXReport *r);
int32_t ybxNoStates(const YbyXReport *r);
// The levels of a column chosen after launch (group by, matching column,
// strata), coded on the table as it is now over the rows that took part at
// launch and given per launch row; statVarLevels' codes, or 3 after saying
// that the rows changed when a launch row that took part was deleted (its
// cell is gone).
int32_t ybxLaunchLevels(YbyXReport *r, StatVar *sv);
// 1 when a save can follow the table's rows; else 0, after saying once that
// they changed in a way the report cannot follow. Asked before a column is made.
int32_t ybxRowsFollow(YbyXReport *r);
// Writes launch-row values into a column through the row map: each value
// on its own row, rows added since launch missing. 0, or 1 on memory.
int32_t ybxPutLaunchValues(YbyXReport *r, SmdVar *column, const double *values);

struct YbyXPairHead {
    YbyXReport *report;
    StatVar *x, *y;
    DspNode *content, *extra;
    unsigned char title[80];
};

struct FitCurve {
    FitCurve *next;
    int32_t kind;  // 1 mean, 2 polynomial, 4 spline, 5 ellipse, 6 paired t, 7 density
    uint32_t style, style2;
    unsigned char states[10];  // pop-up item states; bytes 1..3 show line, fit and individual confidence
    unsigned char title[80];
    DspNode *outline, *legend;
    DspNode *swatch;  // the legend's line sample; its second value mirrors the show flags
};

struct PairII {
    YbyXPairHead head;
    int32_t fitCounter;
    FitCurve *fits;
    DspNode *graph, *frame, *legend, *page;
    XyFract xMinPos, xMaxPos;
    int32_t rowCount;
    XyFract *xPos, *yPos;
    DspNode *markers;
    StatVar group;  // table set exactly when grouped
    int32_t currentGroup;
    unsigned char menuStates[12];
};

struct FitCurveMean {
    FitCurve head;
    double stats[7];  // mean, std dev, std error, SSE, lower 95%, N, sum of weights
    XyFract xEnds[2];
    XyFract yPos[6];
    DspNode *lines[3];
};

struct FitCurvePoly {
    FitCurve head;
    unsigned char equation[256];
    int32_t degree, xTrans, yTrans;
    FitRecord fit;
    // The fit is made in z = (x - zCentre) / zScale, where the powers do not
    // cancel; its estimates and inverse there give the curve and its limits.
    double zCentre, zScale;
    double zEst[ybxMaxDegree + 1];
    double zInv[(ybxMaxDegree + 1) * (ybxMaxDegree + 2) / 2];
    double t;
    double yStats[4];  // transformed Y: SSE, RMSE, R square, sum of residuals on Y's own scale
    int32_t nPoints;
    double *curve;  // x, fit, lower fit, upper fit, lower indiv, upper indiv: nPoints each
    unsigned char names[ybxMaxDegree + 1][48];
    DspNode *lines[5];
    DspNode *page;  // the outline's content, which receives the residual plot
    // Predicted values and residuals live in fit.leverage (pred, resid), made on first need.
    AxisRecord residAxis;
    double zeroX[2], zeroY[2];
    DspNode *residFrame, *residPlot;
};

struct FitCurveSpline {
    FitCurve head;
    double lambda, rsquare, sse;
    double stats[2];  // R square and SSE as shown
    int32_t plotCount;
    double *plotX, *plotY;
    double *pred;  // per row, missing for rows not used
    DspNode *curve;
    int32_t knotCount;
    double *coefs;  // knots' x, then a, b, c, d: knotCount each
};

struct FitCurveEllipse {
    FitCurve head;
    unsigned char outlineTitle[80];
    const unsigned char *names[2];
    double level;
    double stats[7];  // mean X, mean Y, std dev X, std dev Y, correlation, its probability, sum of weights
    double sumWgt;
    int32_t count;
    XyFract xs[41], ys[41];
    DspNode *curve;
};

struct FitCurveTTest {
    FitCurve head;
    unsigned char diffLabel[256];
    double stats[4];  // mean difference, std error, t ratio, DF
    double probs[3];  // Prob > |t|, Prob > t, Prob < t
    double limits[2];  // upper and lower 95% of the mean difference
    double lines[4][4];  // y = x, the mean difference and its two limits: x0, x1, y0, y1
    uint32_t identStyle;
    DspNode *nodes[4];
};

// The nonparametric density: a 51 x 51 grid, node (i, j) at element i * ny + j.
struct FitCurveDen {
    FitCurve head;
    YbyXReport *report;
    PairII *pair;
    double x0, y0, dx, dy;
    int32_t nx, ny;
    double *density, *quantile;
    int32_t *index;  // nodes by decreasing density
    unsigned char denStates[4];  // count 3, then bandwidth controls, all contour levels, surface
    uint8_t *used;     // per launch row: 1 when the estimate was made from it
    int16_t *cluster;  // modal cluster of each node, 0 none
    double threshold;
    int32_t modeCount;
    double *modeX;  // modes + 1 X values, then modes + 1 Y values; entry 0 missing
    double *modeCounts;  // rows scored into each cluster, entry 0 rows of none
    double *xy;  // contour segment ends, two points a segment
    int32_t capacity, count;
    int32_t levelStart[20];
    DspNode *list, *contour, *modesTable, *sliderValues;
    const unsigned char *names[2];
    double bandwidth[2], slider[2], sliderMin[2], sliderMax[2];
    int32_t kx, ky, mx, my;  // the last estimate's kernel half-widths and FFT sizes
    // The 3-D surface: na x nb mesh points, every step-th node.
    int32_t na, nb, step;
    double view[9];
    double *xxm;  // projected x, projected y, heights: na * nb each
    int16_t *hh;  // pixel x, pixel y
    int32_t recompute;
    DspNode *surfFrame, *surfSwitch;
    Rect surfLast;
    double surfMax;
};

int32_t fitCurveDen(YbyXReport *r, PairII *p, const unsigned char *suffix);
// bandwidths: (hx, hy), or none to choose them and the slider's range.
int32_t denEstimate(FitCurveDen *f, const double *bandwidths);
int32_t denApplyBandwidth(FitCurveDen *f);
int32_t denSliderChanged(FitCurveDen *f);
void denFree(PairII *p, FitCurveDen *f);
void denFreeStorage(FitCurveDen *f);
double denNormalKernel(double u, double v);
void denBinLinear(double x, double y, double x0, double dx, int32_t nx, double y0, double dy, int32_t ny,
                  int32_t stride, double *c);
// Normalises the grid to integrate to 1 and fills the quantiles and the
// order; the threshold density.
double denQuantiles(double *grid, double *quantile, int32_t *index, int32_t n, double dx, double dy);
int32_t denContours(int32_t nx, double x0, double dx, int32_t ny, double y0, double dy, const double *q, double **xy,
                    int32_t *capacity, int32_t *count, int32_t *starts);
int32_t denContourCell(double x0, double x1, double y0, double y1, double z00, double z01, double z10, double z11,
                       double level, double **xy, int32_t *capacity, int32_t *count);
void denDrawContours(const Rect *r, FitCurveDen *f, PairII *p);
void denDrawLegendSwatch(const Rect *r);
int32_t denPopupItem(FitCurveDen *f, PairII *p, int16_t item, int16_t modifiers);
int32_t denModalClusters(FitCurveDen *f);
// The rotatable surface, every node (full) or every second one; 0 or 1 (memory).
int32_t denSurfaceBuild(FitCurveDen *f, Boolean full);
void denSurfaceDraw(const Rect *r, FitCurveDen *f);
int32_t denSurfaceClick(const Rect *r, FitCurveDen *f);
void denSurfaceFree(FitCurveDen *f);
// The grid as a new data table (not shown), or none when a column cannot be made.
SmdTable *denGridTable(double x0, double dx, int32_t nx, const unsigned char *xName, double y0, double dy,
                       int32_t ny, const unsigned char *yName, int32_t stride, const double *density,
                       const double *quantile, const int16_t *cluster);
int32_t denSaveGrid(double x0, double dx, int32_t nx, const unsigned char *xName, double y0, double dy, int32_t ny,
                    const unsigned char *yName, int32_t stride, const double *density, const double *quantile,
                    const int16_t *cluster);
// The mixed-radix transform: isn's sign is the exponent's, its size the index increment.
int32_t fftFactorize(int32_t n, int32_t *nfac);
int32_t fftMixedRadix(double *re, double *im, int32_t ntot, int32_t n, int32_t nspan, int32_t isn);
int32_t denFft2(int32_t m1, int32_t m2, double *re, double *im);
int32_t denFft2Inverse(int32_t m1, int32_t m2, double *re, double *im);
int32_t ybxFitPopupProc(uintptr_t ref1, uintptr_t ref2, int16_t item, int16_t menuId, int16_t modifiers, int32_t);

// Saved columns and the residual plot of a polynomial or transformed fit.
int32_t fitCurvePolyPredict(PairII *p, FitCurvePoly *f);
// item 6 predicted values (with the prediction formula), 7 residuals; 0 or 1.
int32_t fitCurvePolySave(PairII *p, FitCurvePoly *f, int16_t item);
int32_t fitCurvePolyResidPlot(PairII *p, FitCurvePoly *f);
// The node array wrapped in the transform's formula; unchanged for 0 or a code outside -5..5.
ExprNodes ybxTransformNode(ExprNodes a, int32_t code);
void fitCurvePolyFreeSaved(FitCurvePoly *f);

// Transform codes: 0 none, 1 Log, 2 Sqrt, 3 Square, 4 Recip, 5 Exp; -k the inverse of k.
double ybxTransform(double value, int32_t code, int32_t *invalid);

int32_t ybxBivariate(YbyXReport *r, StatVar *x, StatVar *y, void **out);
void ybxBivariateFree(PairII *p);
int32_t ybxFitMenu(YbyXReport *r, PairII *p, int16_t item, int16_t menuId, int32_t flags, const double *value);
int32_t ybxFitPopup(PairII *p, FitCurve *f, int16_t item, int16_t menuId);
void ybxFitFree(PairII *p, FitCurve *f);
DspNode *ybxLegendEntry(PairII *p, FitCurve *f);
// v1 the fit's main line style; v2 bit 0 line shown, bit 1 confidence curves shown.
void ybxFitLegendDraw(const Rect *r, int32_t v1, int32_t v2);
int32_t ybxGroupBy(YbyXReport *r, PairII *p, int32_t previous, SmdVar *column);
int32_t fitCurveMean(YbyXReport *r, PairII *p, const unsigned char *suffix);
int32_t fitCurvePoly(YbyXReport *r, PairII *p, int32_t code, const unsigned char *suffix);
// Dialog 901: the code 100 Y + 10 X + 1 of the chosen transforms, or -1 when cancelled.
int32_t ybxFitSpecialDialog(void);
// The five curve values at x: fit, upper and lower fit confidence, upper and lower individual confidence.
void fitCurvePolyValues(const FitCurvePoly *f, double x, double out[5]);
// The fit's linear predictor at a transformed X (before Y's transform is undone).
double fitCurvePolyLinear(const FitCurvePoly *f, double xt);
int32_t ybxAskSplineLambda(int16_t item, double *out);
int32_t fitCurveSpline(YbyXReport *r, PairII *p, double lambda, const unsigned char *suffix);
void fitCurveSplineCoefs(const double *x, int32_t n, const double *a, const double *c, double *b, double *d);
// Menu 7097 item 1: the knots and coefficients as a new data table; 0 or 1.
int32_t fitCurveSplinePopup(FitCurveSpline *f, void *, int16_t item);
SmdTable *fitCurveSplineTable(const FitCurveSpline *f);
// Fit pop-up item 6 predicted values, 7 residuals, as new columns; 0 or 1.
int32_t fitCurveSplineSave(PairII *p, FitCurveSpline *f, int16_t item);
int32_t ybxAskEllipseLevel(int16_t item, double *out);
int32_t fitCurveEllipse(YbyXReport *r, PairII *p, double level, const unsigned char *suffix);
int32_t fitCurveTTest(YbyXReport *r, PairII *p, const unsigned char *suffix);
// The storage a spline, ellipse or t test keeps beside its nodes.
void ybxFitsFreeStorage(FitCurve *f);
int32_t ybxMenuGlue(DocRecord *doc, WinObject *o, Point pt, void *command);
void ybxClose(DocRecord *doc);

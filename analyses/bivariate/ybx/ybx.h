// Fit Y by X: the report record, the common head of every pair, the
// bivariate pair with its fit list, and the mean and polynomial fits.
#pragma once
#include <cstdint>

#include "display/framexf.h"
#include "fit/core/services.h"
#include "numeric/statvar.h"
#include "shell/docs.h"

struct DspNode;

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
};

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
    double t;
    double yStats[4];  // transformed Y: SSE, RMSE, R square, sum of residuals on Y's own scale
    int32_t nPoints;
    double *curve;  // x, fit, lower fit, upper fit, lower indiv, upper indiv: nPoints each
    unsigned char names[ybxMaxDegree + 1][48];
    DspNode *lines[5];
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

// Transform codes: 0 none, 1 Log, 2 Sqrt, 3 Square, 4 Recip, 5 Exp; -k the inverse of k.
double ybxTransform(double value, int32_t code, int32_t *invalid);

int32_t ybxBivariate(YbyXReport *r, StatVar *x, StatVar *y, void **out);
void ybxBivariateFree(PairII *p);
int32_t ybxFitMenu(YbyXReport *r, PairII *p, int16_t item, int16_t menuId, int32_t flags, const double *value);
int32_t ybxFitPopup(PairII *p, FitCurve *f, int16_t item, int16_t menuId);
void ybxFitFree(PairII *p, FitCurve *f);
DspNode *ybxLegendEntry(PairII *p, FitCurve *f);
int32_t fitCurveMean(YbyXReport *r, PairII *p, const unsigned char *suffix);
int32_t fitCurvePoly(YbyXReport *r, PairII *p, int32_t code, const unsigned char *suffix);
// The five curve values at x: fit, upper and lower fit confidence, upper and lower individual confidence.
void fitCurvePolyValues(const FitCurvePoly *f, double x, double out[5]);
int32_t ybxAskSplineLambda(int16_t item, double *out);
int32_t fitCurveSpline(YbyXReport *r, PairII *p, double lambda, const unsigned char *suffix);
void fitCurveSplineCoefs(const double *x, int32_t n, const double *a, const double *c, double *b, double *d);
int32_t ybxAskEllipseLevel(int16_t item, double *out);
int32_t fitCurveEllipse(YbyXReport *r, PairII *p, double level, const unsigned char *suffix);
int32_t fitCurveTTest(YbyXReport *r, PairII *p, const unsigned char *suffix);
// The storage a spline, ellipse or t test keeps beside its nodes.
void ybxFitsFreeStorage(FitCurve *f);
int32_t ybxMenuGlue(DocRecord *doc, WinObject *o, Point pt, void *command);
void ybxClose(DocRecord *doc);

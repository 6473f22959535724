// The nonlinear fit's launch dialog and entry.
#pragma once
#include <cstdint>

#include "kit/quickdraw.h"

struct SmdTable;
struct SmdRoles;

int32_t nlinLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options);
int32_t nlinLaunch(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options);

// The logistic fits: the nominal and ordinal personalities of Fit Model,
// the iteration history of iterative maximum-likelihood fits and the
// likelihood effect-tests table the survival fits share.
struct FitReport;
struct FitModelInfo;
struct FitPartialTests;
struct DspNode;
struct IterHistory;

int32_t nomFitRun(FitReport *report);
int32_t ordFitRun(FitReport *report);
int32_t nomFitClose(FitReport *report);
int32_t ordFitClose(FitReport *report);
// An item of the options (nominal 8882, ordinal 6861) or save menus; mode
// 1 set, 2 clear, 3 toggle, 5 set at the run.
int32_t nomFitMenu(FitReport *report, int16_t menu, int16_t item, int16_t mode);
int32_t ordFitMenu(FitReport *report, int16_t menu, int16_t item, int16_t mode);
// The preference dialog of the options a nominal report opens with; 0.
int32_t nomPrefsDialog(void);

// The live table of the last 30 iterations (a ring).
IterHistory *nomIterHistNew(const unsigned char *title);
void nomIterHistAdd(IterHistory *h, int32_t iteration, const unsigned char *label, double objective, double second,
                    double third);
DspNode *nomIterHistNode(IterHistory *h);
void nomIterHistFree(IterHistory **h);

// The logistic fit of a Fit Y by X pair: ordinal or nominal Y by
// continuous X (the record begins with a YbyXPairHead).
struct YbyXReport;
struct StatVar;
int32_t svPairNI(YbyXReport *r, StatVar *x, StatVar *y, void **out);
void nomPairClose(void *pair);

// Mode 0 Wald tests, 1 and 2 likelihood-ratio tests; also stored at *slot.
DspNode *nomEffectTestsTable(FitPartialTests *tests, FitModelInfo *model, DspNode **slot, int32_t mode);

// Fit Model's log-variance personality: its run on a prepared report (0,
// 1 memory, 2 failed or refused after its message, 3 declined) and close.
int32_t fitLogVarRun(FitReport *report);
int32_t fitLogVarClose(FitReport *report);

// Fit Model's Stepwise personality: its run on a prepared report (0, 1
// memory, 2 refused after its message, 3 cancelled) and its close.
int32_t fitStepRun(FitReport *report);
void fitStepClose(FitReport *report);

// Profilers and saves the Screening report calls.
struct FitScreen;
int32_t profPredictionOpen(FitReport *report);
int32_t profContourOpen(FitReport *report);
int32_t manovaSaveResidPred(FitReport *report, int32_t kind, unsigned char *const *responseNames,
                            const double *coefficients);
int32_t desirGridOutput(FitScreen *screen);

// Fit Model's MANOVA personality: several continuous responses fitted at
// once and tested multivariately under response designs M (k rows of
// combinations of the ny responses). Run: 0, 1 memory, 2 refused.
struct MMatrix;
struct ManovaTest;
struct MdlEffect;
struct StrPack;
struct UtilCleanup;
int32_t manovaFitRun(FitReport *report);
void manovaFitClose(FitReport *report);
// The multivariate test of a hypothesis matrix H (packed ny x ny, dfH)
// against the error matrix E (packed, dfE) under design: Wilks, Pillai,
// Hotelling-Lawley and Roy with their F approximations, and the
// univariate rows when the design asks; names may be none. work holds at
// least 11k + k(k+1) doubles. 0, or 2 when the eigen step fails.
int32_t manovaTestHypothesis(MMatrix *design, StrPack *names, double *work, int32_t dfH, int32_t dfE, int32_t N,
                             const double *H, const double *E, ManovaTest *record, MdlEffect *effect);
DspNode *manovaTestTable(MMatrix *design, ManovaTest *record);
void manovaCanonFree(ManovaTest *record);
// The multivariate test of m linear functions of the parameters (rows of
// nx; unusable ones left out) of a MANOVA report under design: a new
// record (free with manovaLinearTestFree) and the count of functions
// that did not sweep, -1 memory, -2 refused.
int32_t manovaLinearTest(FitReport *report, MMatrix *design, int32_t m, double *const *rows, const uint8_t *usable,
                         const double *scale, MdlEffect *effect, ManovaTest **out);
void manovaLinearTestFree(ManovaTest *record);
// The cleanup list of a MANOVA report, none for other reports.
UtilCleanup **manovaCleanupList(FitReport *report);
// The generalised eigenproblem H v = lambda E v (both packed k x k,
// overwritten) through a Cholesky reduction of E: values largest first,
// vectorCount vectors (v'Ev = 1) at vectors + r k; work of 10k doubles.
// The count of singular pivots, or the eigen routine's code (below -29).
int32_t manovaGenEigen(int32_t k, double *H, double *E, double *values, int32_t vectorCount, double *vectors,
                       double *work, double tolerance);
// F approximation of a statistic ('W', 'P', 'H', 'R') with n = dfE + dfH +
// 1, q = dfH, p = k; returns the probability (missing when not computable).
double manovaApproxF(int32_t code, double statistic, double n, double q, double p, double *F, double *numDf,
                     double *denDf);

// Fit Model's DOptimal personality: its run on a prepared report (0, 1
// memory, 2 no parameters) and its close.
int32_t fitOptRun(FitReport *report);
void fitOptClose(FitReport *report);

// The surface mesh of the profilers and the bivariate density: a
// function sampled on a regular grid, projected through a 3 x 3 view and
// drawn as a wire frame or shaded quadrilaterals inside the cube's edges.
void profMeshRotate(double *view, int32_t a, int32_t b, double angle);
void profMeshResetView(double *view);
void profMeshGrid(const double *view, int32_t nu, int32_t nw, double *X, double *Y);
void profMeshAddHeights(const double *view, int32_t nu, int32_t nw, double *X, double *Y, double centre, double scale,
                        const double *heights, const double *centres);
void profMeshToPixels(int32_t nu, int32_t nw, const Rect *r, const double *X, const double *Y, int16_t *H, int16_t *V);
Point profMeshPixel(const Rect *r, double X, double Y);
int32_t profMeshNearestCorner(const double *view);
void profMeshDraw(const Rect *r, int32_t nu, int32_t nw, const int16_t *H, const int16_t *V, const double *view,
                  int32_t colour, const unsigned char *name1, const unsigned char *name2, const unsigned char *nameZ);
void profMeshDrawBox(const Rect *r, const double *view, int32_t pass, const unsigned char *name1,
                     const unsigned char *name2, const unsigned char *nameZ);
void profMeshDrawQuads(const Rect *r, int32_t nu, int32_t nw, const int16_t *H, const int16_t *V, int32_t colour,
                       const double *view);
void profMeshRotateDrag(int32_t nu, int32_t nw, const Rect *r, double *X, double *Y, int16_t *H, int16_t *V,
                        double *view, double centre, double scale, const double *heights);
int32_t profRectEqual(const Rect *a, const Rect *b);

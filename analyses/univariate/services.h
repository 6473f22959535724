// Entries of the Distribution, Correlation, Cluster and Survival platforms
// that the launcher calls.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

// out receives 1 when a report was made (the report itself is reached
// through the document list), else 0.
int32_t distStart(SmdTable *t, SmdRoles *roles, int32_t *out);
// The Distribution preferences dialog of the Preferences' platform menu.
void distPrefsDialog(void);
int32_t corrStart(SmdTable *t, SmdRoles *roles, int32_t *out);
int32_t clusLaunchDialog(SmdTable *t, SmdRoles *roles, uint8_t *options);
int32_t clusKMeansStart(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options);
int32_t clusHierStart(SmdTable *t, SmdRoles *roles, int32_t *out, uint8_t *options);
int32_t survLaunchDialog(SmdTable *t, SmdRoles *roles);
int32_t survStart(SmdTable *t, SmdRoles *roles, int32_t *out);
// The Survival preferences dialog of the Preferences' platform menu.
void survPrefsDialog(void);

// The survival personalities of Fit Model: the fitting driver starts them
// (personality codes 21 and 10) and closes them. The weight role is the
// censor column (non-zero: censored). fitLifeRun's dist: 0 Weibull, 1
// lognormal, 2 exponential, 3 normal. 0 done, 1 memory, 2 refused or not
// converged after its message, 3 declined or stopped.
struct FitReport;
int32_t fitLifeRun(FitReport *report, int32_t dist);
void fitLifeClose(FitReport *report);
int32_t fitPHRun(FitReport *report);
void fitPHClose(FitReport *report);

// The principal-components record of the Multivariate report and the
// spinning plot: the decomposed matrix's eigenvalues and vectors, score
// coefficients, row scores and, after a rotation, the rotated factors. The
// caller that creates one owns it and releases it with prinCompFree.
struct DspNode;
struct PrinComp {
    int32_t nvars;
    int32_t nrows;
    double *corr;  // packed; working values once decomposed
    double *data;
    double *mean, *std;
    double sumWeights;
    int32_t nUsed;
    int32_t nOmitted;
    double *eigval, *eigprt, *eigcum;
    double *eigvec;    // row i: eigenvector i
    double *eigscore;  // row i: score coefficients of component i
    int32_t scaleScores;
    int32_t basis;  // 0 correlations, 1 covariances, 2 uncentered crossproducts
    double **scores;
    int32_t rotCount;
    double *rfact;    // m rows of n loadings
    double *rot;      // m x m, row-major
    double *rScoreC;  // m rows of n coefficients
    double **rScore;
    double *Commun;
};
int32_t prinCompNew(const double *const *columns, int32_t n, const double *weights, const int32_t *freq,
                    const uint16_t *rowStates, int32_t nrows, int32_t scaleScores, int32_t basis, PrinComp **out);
int32_t prinCompFromCorr(const double *corr, int32_t n, const double *mean, const double *std, double sumWeights,
                         int32_t nrows, int32_t scaleScores, int32_t basis, PrinComp **out);
int32_t prinCompEigen(PrinComp *pc);
int32_t prinCompScores(PrinComp *pc, const double *const *columns, const uint16_t *rowStates, int32_t nrows);
void prinCompScoreCol(PrinComp *pc, int32_t i, double **out);
void prinCompEigenArrays(PrinComp *pc, double **eigvec, double **eigval, double **eigscore);
void prinCompMeanStd(PrinComp *pc, double **mean, double **std);
void prinCompFree(PrinComp **slot);
void prinCompReport(PrinComp *pc, const unsigned char *const *names, DspNode **out);
int32_t prinCompRotate(PrinComp *pc, int32_t m);
void prinCompRotScoreCol(PrinComp *pc, int32_t f, double **out);
void prinCompRotArrays(PrinComp *pc, double **rfact, double **rScoreC, double **rot);
void prinCompRotFree(PrinComp *pc);
void prinCompRotReport(PrinComp *pc, const unsigned char *const *names, DspNode **out);
int32_t rotOrthomax(double gamma, int32_t normalize, int32_t p, int32_t k, double *A, double *T, double *h, double *d);
// The Multivariate preferences dialog of the Preferences' platform menu.
void corrPrefsDialog(void);

// What the Standard Least Squares option modules share: the joint test of
// linear functions of the parameters (contrasts and custom tests), the
// power details record, and the small table that lets a report button
// (whose data is 32 bits wide) find the live panel it belongs to.
#pragma once
#include "fit/core/fitlocal.h"
#include "foundation/tbutil.h"

struct AxisRecord;

// The string list of the option labels.
enum : int16_t { slsLabels = 24048 };

// Registers a panel record and gives the number its buttons carry; the
// record's free forgets it, so a button of a panel gone finds nothing.
uint32_t slsPanelRegister(void *record);
void *slsPanelFind(uint32_t id);
void slsPanelForget(void *record);

// Tests m linear functions of the fit's first response jointly. rows: m
// parameter rows of nx; usable: m flags (0: the row is left out, its results
// missing); scale: a pivot tolerance scale per row (0 or none: 1). Per row
// out gets estimate, standard error, t ratio, probability and sum of
// squares (five doubles); joint gets SS, df, F and probability. Returns the
// number of rows that did not sweep, or -1 when memory failed.
int32_t fitLinearTest(FitRecord *fit, int32_t m, double *const *rows, const uint8_t *usable, const double *scale,
                      double mse, double dfe, double *out, double *joint);

// The power details record, one per panel.
struct FitPower {
    UtilCleanup link;
    DspNode *parent, *panel;
    const unsigned char *title;
    DocRecord *report;
    DspNode *results, *powerOutline, *plotPopup;
    int32_t df;
    double p, N, dfe, delta0;
    uint8_t options[4];  // power, LSN, LSV, adjusted power and limits: bit 0 ticked, 2 cannot be ticked
    int32_t counts[4];   // alpha, N, delta, sigma
    double ranges[4][3];  // the same order: From, To, By
    double K;
    int32_t powerRows;
    double *power;  // alpha, N, delta, sigma, power, (adjusted, lower, upper)
    int32_t lsnRows;
    double *lsn;  // alpha, sigma, delta, LSN
    int32_t lsvRows;
    double *lsv;  // alpha, sigma, N, LSV
    uint32_t id;
    UtilCleanup **owner;  // the cleanup list it hangs on
    unsigned char titleCopy[64];
    // The power plot: one curve of power over N per alpha, sigma and delta.
    int32_t curveCount;
    unsigned char sharedLabel[64];  // the parts of one value, under the plot
    unsigned char *curveLabels;     // 64 bytes per curve
    AxisRecord *powerAxis, *nAxis;
    double *labelXY;  // label x, then y, per curve
    const unsigned char **labelText;
    FitLabelSet labels;  // negative count: the curves' own labels
    DspNode *resultsList;
    DspNode *powerBody;  // holds the power table and the pop-up
    Boolean popupUnlinked;  // the pop-up leaf is then the record's own
};
// Item 1 of the power outline's pop-up: the power plot below the tables;
// 0 shown, 1 memory, 2 nothing to plot.
int32_t fitPowerPlot(FitPower *record);
enum : int32_t { fitPowerAlpha = 0, fitPowerN = 1, fitPowerDelta = 2, fitPowerSigma = 3 };

// The number of values of a range (0 when From is missing or there are
// more than 500); swaps From and To when To is below From.
int32_t fitPowerRangeCount(double *range);
// Button 1 Done, 2 Cancel, 3 Help: 0 done, 1 memory, 2 refused after an alert.
int32_t fitPowerCompute(FitPower *record, int32_t button);
// The newest record of its kind on a cleanup list.
FitPower *fitPowerFindLast(UtilCleanup *list);

// Labels of the option panels in the option label list.
enum : int16_t {
    slsTxtContrast = 20, slsTxtEstimate, slsTxtStdError, slsTxtTRatio, slsTxtProbT, slsTxtSS,
    slsTxtSumSquares, slsTxtNumDF, slsTxtFRatio, slsTxtProbF, slsTxtNewColumn, slsTxtDone, slsTxtHelp,
    slsTxtTestDetail, slsTxtContrastHint, slsTxtContrastNote, slsTxtRandomNote, slsTxtCustomTest,
    slsTxtAddColumn, slsTxtCustomHint, slsTxtCustomNote, slsTxtPower, slsTxtAlpha, slsTxtNumber,
    slsTxtSigma, slsTxtDelta, slsTxtAdjPower, slsTxtLowerCL, slsTxtUpperCL, slsTxtLsnTitle, slsTxtLsn,
    slsTxtLsvTitle, slsTxtLsv, slsTxtPowerDetails, slsTxtSolvePower, slsTxtSolveLsn, slsTxtSolveLsv,
    slsTxtSolveAdjusted, slsTxtPowerHint, slsTxtCancel, slsTxtPowerDone, slsTxtTest, slsTxtParameter,
    slsTxtMultivariate, slsTxtEmsTitle, slsTxtEmsNote, slsTxtVarTitle, slsTxtSynthesis, slsTxtDenMS, slsTxtDenDF,
    slsTxtDenText, slsTxtRandomTests, slsTxtNumMS, slsTxtNumDFShort, slsTxtDenominator, slsTxtVarNote,
    slsTxtPowerPlot
};

// One click on a plus (sign 1) or minus (sign -1) button of row r of a
// contrast column of k cells: each side keeps summing to 1 in magnitude,
// a cell weighted by its marks; a click on the other side takes a mark off.
void fitContrastMark(double *c, int32_t k, int32_t r, int32_t sign, int32_t *plus, int32_t *minus);
// The contrast over the effect's cells as a row of the model's parameters.
void fitContrastFold(FitModelInfo *model, FitRecord *fit, MdlEffect *effect, const double *c, double *row);
struct FitContrast;
FitContrast *fitContrastFindLast(UtilCleanup *list);
// The panel's buttons: 1 New Column, 2 the test, 3 Help; 0, 1 memory, 2 refused.
int32_t fitContrastButton(FitContrast *record, int32_t button);
// The marks of the column being edited (tests and scripts click through this).
void fitContrastClickRow(FitContrast *record, int32_t row, int32_t sign);
// Results of contrast i (estimate, SE, t, probability, SS) and the joint test.
const double *fitContrastResults(FitContrast *record, int32_t i);
const double *fitContrastJoint(FitContrast *record);
// The joint multivariate test of a MANOVA report's contrasts, none before.
struct ManovaTest;
const ManovaTest *fitContrastMultivariate(FitContrast *record);
struct FitCustomTest;
FitCustomTest *fitCustomTestFindLast(UtilCleanup *list);
int32_t fitCustomTestButton(FitCustomTest *record, int32_t button);
// The coefficients of column i (nparm of them), to be filled before Done.
double *fitCustomTestColumn(FitCustomTest *record, int32_t i);
const double *fitCustomTestResults(FitCustomTest *record, int32_t i);
const double *fitCustomTestJoint(FitCustomTest *record);
const ManovaTest *fitCustomTestMultivariate(FitCustomTest *record);

// Expected mean squares of a fit with random effects: per effect the
// coefficients of the variance components in its expected mean square,
// the components by the method of moments, and each effect's synthesised
// denominator with Satterthwaite's degrees of freedom.
struct FitEms {
    UtilCleanup link;
    int32_t nComp, nEff;
    double *ems;      // nEff x nEff: row e, the coefficient of effect j in e's expected mean square
    int32_t *rIndex;  // per effect its component or -1; then per component its effect or -1 (residual)
    const unsigned char **rname;
    double *emsInv;  // nComp x nComp, then compMS and varComp
    double **combin;  // per effect nComp coefficients of the component mean squares
    double *partMS, *msDen, *dfDen, *emsF, *emsProb;
    unsigned char **combName;
    unsigned char *combText;  // storage of combName
};
// 0 done (out set, or none when the model has no usable component), 1
// memory, 2 a singular coefficient matrix (after its message).
int32_t fitEmsCompute(FitRun *run, FitRecord *fit, FitEms **out);
FitEms *fitEmsFind(FitRecord *fit);
void fitEmsAppendTerm(unsigned char *text, double c, const unsigned char *name);
void fitEmsReport(FitReport *report, FitEms *ems);

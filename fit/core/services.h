// Services of the model fitting core that other subsystems call: the model
// as the user gave it and its coding into effects and parameters, the
// least-squares engine (crossproducts, sweep solve, summaries, effect tests,
// pure error, least-squares means, leverages), and the binding of column
// names of stored formulas and models to a table's columns.
//
// A fit runs in this order: mdlBuildTerms (or a caller's own effects), the
// layout of every effect, fitNew, mdlCenter, fitCollectCross, fitCalcMeans,
// fitSolveAndSummarize, fitEffectTests, fitPureError, fitLsMeans, and on
// demand fitLeverages. Routines return 0 on success, 1 when memory ran out
// and 2 (or another positive code) when the run was refused or cancelled.
#pragma once
#include <cstdint>

#include "numeric/statvar.h"
#include "shell/docs.h"
#include "table/smdata.h"
#include "table/smdlisten.h"

struct UtilCleanup;
struct StrPack;
struct DspNode;
struct SmdRowMap;

// Personality codes of a model.
enum : int32_t {
    fitPersNone = 0,
    fitPersStdLs = 1,
    fitPersScreening = 2,
    fitPersStepwise = 3,
    fitPersManova = 4,
    fitPersLogVar = 5,
    fitPersNominal = 7,
    fitPersOrdinal = 8,
    fitPersPropHaz = 10,
    fitPersDOptimal = 12,
    fitPersSurvival = 21
};

// Term attribute bits and model option bits.
enum : int32_t { mdlAttrRandom = 1, mdlAttrLogVar = 2, mdlAttrSurface = 4 };
enum : int32_t { mdlOptNoIntercept = 1, mdlOptNoPlots = 2 };
enum : int32_t { mdlMaxColumns = 5 };

// One effect of a model: its crossed columns first, then
// the columns it is nested in.
struct MdlTerm {
    int32_t leading;
    int32_t attributes;
    int32_t columnCount;
    int32_t crossCount;
    SmdVar *columns[mdlMaxColumns];
    unsigned char *suffix;  // appended to the effect's name, owned by the term
};

struct MdlModel {
    SmdTable *table;
    int32_t options;
    int32_t personality;
    int32_t kind;  // 0 standard, 1 and 2 survival, 3 design
    int32_t distribution;
    SmdVar *weight;
    SmdVar *freq;
    int32_t yCount, yCapacity;
    SmdVar **ys;
    int32_t termCount, termCapacity;
    MdlTerm *terms;
};

// One effect of a fit. Kinds: 0 intercept, 1 one categorical column, 2 one
// continuous column, 3 two or more columns.
struct MdlEffect {
    int32_t kind;
    int32_t columnCount;
    int32_t nestCount;  // nesting columns, listed first
    int32_t crossCount;
    int32_t attributes;
    StatVar *columns[mdlMaxColumns];
    int16_t termWord;
    unsigned char *suffix;
    int32_t firstParm;
    int32_t parmCount;
    int32_t cellCount;
    unsigned char *name;
    unsigned char **levelNames;  // cellCount names, in the order of mdlNextCell
    double *cellMeans;
    double *lsMeans;
    double *lsMeanErrors;
    unsigned char **lsMeanMarks;
    UtilCleanup *cleanup;
    DspNode *detailNode;
    int32_t nestCells;
    int16_t *nestMark[mdlMaxColumns];  // presence tables: largest, smallest, count, one mark per level
    int16_t *nestParm;                 // nestCells+1 parameter offsets
    int16_t levelCounts[mdlMaxColumns];
    unsigned char *levelText;  // storage of levelNames
};

// The fitted model's layout, the model argument of every engine routine.
struct FitModelInfo {
    int32_t xEffectCount;
    int32_t effectCount;
    MdlEffect *effects;
    int32_t rowListCount;
    int32_t *rowList;  // rows grouped by X values: -(row+1), the last of a group +(row+1)
    int32_t xParmCount;
    int32_t loadCount;
    StrPack *names;
    unsigned char **effectNames;
    SmdTable *table;
    int32_t randomCount;
    int32_t surfaceCount;
    int32_t noIntercept;
    int32_t flags;  // options + personality * 16
    int32_t logVarCount;
    const uint16_t *rowCodes;  // the row states the fit uses (excluded bit set on incomplete rows), or none
    StatVar *columns;  // the fit's columns; a column's index is its place here
    int32_t columnCount;
    double *columnMeans;  // per fit column: the weighted mean over the accumulated rows (continuous columns)
    int32_t rowCount;     // the table's rows when the run was prepared: rowCodes' length
    SmdRowMap *rowMap;    // those rows followed to the table's rows since
    double **values;      // per fit column: its value per row of the run (continuous columns), or none
};

struct FitSummary {
    double rsquare, rsquareAdj, rmse, yMean, sumWgt;
    double ssModel, ssError, ssTotal;
    int32_t dfModel, dfError, dfTotal;
    double msModel, msError, fRatio, fProb;
    double ssLof, ssPure, ssTotErr;
    double fLof, probLof;
    int32_t dfLof, dfPure, dfTotErr;
    double msLof, msPure, msTotErr, maxRsq;
    double *est, *se, *tRatio, *probT, *lower95, *upper95, *stdBeta, *vif, *levCoef;
    double *corrb;
    DspNode *estimatesTable, *estimatesOutline;
    UtilCleanup *cleanup;
    unsigned char estimateColumns[8];  // item-state string: count 6, then one byte per switchable column
};

struct FitLeverage {
    int32_t nEffects;
    double *pred, *resid, *h;
    double **levX, **levY;
    double press;
};

struct FitPartialTests {
    double *partSS;
    double *partTest;
    double *partProb;
    int32_t *partDF;
    int32_t *partNp;
    const unsigned char **notes;
    UtilCleanup *cleanup;
};

struct FitRecord {
    int32_t nx, ny, yIndex;
    SmdTable *table;
    int32_t noInt, noIntEffective;
    double *center;  // n offsets subtracted from every row before accumulation, or none
    double *x;       // the design row, also the sweep's work vector
    double *cross;   // packed crossproducts; swept by the solve
    double *corrSS;
    double *seqSSE;
    char *df;  // '1' for every swept pivot
    unsigned char **parmnames;
    const unsigned char **bias;
    double tCrit;
    int32_t nRows;
    double sumWgt;
    int32_t nSing;
    double **singLin;
    double *means;
    FitSummary summary;
    FitLeverage leverage;
    FitPartialTests tests;
    UtilCleanup *cleanup;
};

// What a Fit Model run prepares before its personality runs: the coded
// columns and effects, the usable rows and their grouping, weights and
// frequencies. A FitReport holds one; tests and callers without a window
// use it alone.
struct FitRun {
    FitModelInfo model;
    int32_t rowCount;
    int32_t columnCount;
    StatVar *columns;  // X columns in order of first use, then the Ys
    int32_t yCount;
    int32_t effectRoom;
    int32_t personality, distribution;
    uint16_t *rowCodes;  // row states with the excluded bit on every incomplete row
    SmdVar *weightColumn, *freqColumn;
    double *weights;
    int32_t *freqs;
    SmdHeldColumns held;  // weightColumn and freqColumn, read again by saves
};

// Codes model over table into run (columns, effects, row codes, levels,
// ranges, row groups, names, nesting, layout); 0, 1 memory, 2 refused
// after its message. fitRunFree frees what it made, also after a failure.
int32_t fitPrepare(MdlModel *model, SmdTable *table, FitRun *run);
void fitRunFree(FitRun *run);
// The least-squares computations of a Standard Least Squares run on a
// prepared run: parameter layout, crossproducts, cell means, solve and
// summaries, effect tests, pure error and least-squares means. fit is the
// caller's zeroed record; fitFree releases it.
int32_t fitStdLsCompute(FitRun *run, FitRecord *fit);

// Labels shared by every fit: the intercept's name and the parameter marks.
extern unsigned char fitLabelIntercept[20], fitLabelAliased[16], fitLabelBiased[16], fitLabel110[20],
    fitLabelRandom[20], fitLabelLostDf[16], fitLabel113[8], fitLabel114[12];
void fitLoadLabels(void);

// Model terms and parameters.
int32_t mdlOdometerNext(int32_t n, int16_t *digits, const int16_t *limits);
int32_t mdlNestCell(const MdlEffect *effect, const int16_t *levels);
int32_t mdlNextCell(MdlEffect *effect, int16_t *levels, int32_t parameterMode);
int32_t mdlCellReindex(const MdlEffect *effect, int32_t cell, int16_t *levels, int16_t *counts);
int32_t mdlLastLevel(int32_t position, const MdlEffect *effect, const int16_t *levels);
void mdlCountParms(MdlEffect *effect);
int32_t mdlNestTables(MdlEffect *effect, const int32_t *rowList, int32_t rowListCount);
int32_t mdlEffectLayout(MdlEffect *effect, FitModelInfo *model);
void mdlEffectNameText(const MdlEffect *effect, unsigned char *out);
int32_t mdlEffectName(MdlEffect *effect, FitModelInfo *model);
int32_t mdlLevelNames(MdlEffect *effect, FitModelInfo *model);
int32_t mdlEffectParmNames(MdlEffect *effect, unsigned char **names, FitModelInfo *model);
int32_t mdlEffectRelation(const MdlEffect *a, const MdlEffect *b);
int32_t mdlCenter(int32_t xEffectCount, int32_t length, const MdlEffect *effects, double **slot);
int32_t mdlDesignAtSettings(FitModelInfo *model, double *x, const double *values, const int16_t *levels);
void mdlEffectFree(MdlEffect *effect);

// Fit columns and design rows.
int32_t mdlBuildTerms(MdlModel *model, SmdTable *table, StatVar **columns, int32_t *columnCount, MdlEffect **effects,
                      int32_t *xEffectCount, int32_t *yCount, SmdVar **weight, SmdVar **freq, int32_t *personality,
                      int32_t *logVarCount, int32_t *distribution);
int32_t svFitLoad(FitModelInfo *model, double *x, int32_t row);
// The run's rows against the table's rows now (the model's row map): a
// column's values per row of the run, a fit column's as kept at launch and
// any other read where each row is now, missing for a row deleted since
// (none after the memory alert); 1 when
// saves can follow the rows, else 0 after saying so once; and a save of
// per-row values, each on its own row, rows added since left missing (0,
// or 1 on memory).
double *fitRunColumnValues(FitModelInfo *model, SmdVar *column);
int32_t fitRowsFollow(FitModelInfo *model);
int32_t fitSaveRunValues(FitModelInfo *model, SmdVar *column, const double *values);
// Frees what mdlBuildTerms made (effectCount: the room of the effect list).
void mdlTermsFree(StatVar **columns, int32_t columnCount, MdlEffect **effects, int32_t effectCount);

// The fit record and the crossproducts.
int32_t fitNew(FitRecord *fit, int32_t nx, int32_t ny, int32_t yIndex, int32_t crossSize, SmdTable *table);
int32_t fitCrossAlloc(FitRecord *fit, int32_t nx, int32_t ny, int32_t yIndex, int32_t crossSize, SmdTable *table);
int32_t fitEstimatesAlloc(FitSummary *summary, int32_t nx);
int32_t fitCollectCross(FitModelInfo *model, int32_t nColumns, StatVar *columns, FitRecord *fit,
                        const double *weights, const int32_t *freqs, int32_t nTableRows);
void fitCrossFree(FitRecord *fit);
void fitEstimatesFree(FitSummary *summary);
void fitLeverageDataFree(FitModelInfo *model, FitRecord *fit);
void fitFree(FitRecord *fit);

// Sweep solve and summaries.
int32_t fitSolve(FitRecord *fit);
int32_t fitSummaries(FitRecord *fit, FitSummary *summary);
int32_t fitSolveAndSummarize(FitRecord *fit);
// Parameter i's standard error, t, p, limits, VIF and standard beta from its
// estimate and inverseDiag, its diagonal of the inverse; needs summary's
// rmse, dfError and ssTotal and fit's df, tCrit and corrSS.
void fitParameterStats(const FitRecord *fit, FitSummary *summary, int32_t i, double inverseDiag);

// Cell means, least-squares means, estimability and leverages.
int32_t fitCalcMeans(FitModelInfo *model, FitRecord *fit);
int32_t fitLsMeans(FitModelInfo *model, FitRecord *fit, MdlEffect *effect, const double *est, double sigma);
void fitLsMeanRow(FitModelInfo *model, FitRecord *fit, const MdlEffect *effect, const int16_t *levels);
int32_t fitEstimabilityCheck(FitRecord *fit, const double *row);
int32_t fitLeverages(FitRecord *fit, FitModelInfo *model, const double *weights, const int32_t *freqs, const double *y);
// fitLeverages, handing each row it loads on to visit, with its design row x
// and z = C·x (loaded as svFitLoad gives it), so that a pass needing the same
// row and product takes them from this one.
typedef void (*FitLeverageRowProc)(void *context, int32_t row, int32_t loaded, const double *x, const double *z);
int32_t fitLeveragesVisit(FitRecord *fit, FitModelInfo *model, const double *weights, const int32_t *freqs,
                          const double *y, FitLeverageRowProc visit, void *context);

// Effect tests and pure error.
int32_t fitPartialTestsAlloc(FitPartialTests *tests, int32_t n);
void fitPartialTestsFree(FitPartialTests *tests);
int32_t fitTestWorkAlloc(FitModelInfo *model, FitRecord *fit);
void fitTestWorkFree(void);
int32_t fitEffectTest(int32_t e, FitModelInfo *model, FitRecord *fit, int32_t offset, const double *est);
// The response block of the latest fitEffectTest (the effect's hypothesis
// sums of squares and crossproducts of all ny responses, packed) and its
// test DF; 1 when no test work exists.
int32_t fitEffectTestResponses(double *out, int32_t ny, int32_t *dfn);
// Mode 105: F tests against the error mean square; any other: chi-square.
int32_t fitEffectTests(FitModelInfo *model, FitRecord *fit, int32_t offset, int32_t mode);
void fitPureError(FitSummary *summary, const int32_t *rowList, int32_t rowListCount, StatVar *yColumn,
                  const double *weights, const int32_t *freqs);

// The least-squares report tables (Fit Y by X builds its fits' tables
// with fitReportTables too).
void fitReportTables(FitSummary *summary, FitRecord *fit, DspNode *leftParent, DspNode *rightParent,
                     Boolean openSummary, Boolean openAnova, Boolean openLackOfFit, Boolean openEstimates);
void fitReportEffectTests(FitPartialTests *tests, FitModelInfo *model, DspNode *parent, Boolean open);
void fitEquationText(FitRecord *fit, FitModelInfo *model, DspNode *parent);
void fitReportEffectTestsAll(FitPartialTests *tests, FitModelInfo *model, DspNode *parent);
void fitReportLsMeans(FitRecord *fit, FitModelInfo *model);

// The Fit Model report: a document whose personality record, for
// Standard Least Squares, is its FitRecord.
struct FitReport {
    DocRecord doc;
    FitRun run;
    void *personality;
    void *personality2;
    DspNode *root, *leftColumn, *effectDetails, *wholeModelPage;
    uint8_t optionStates[17];
};

// The one entry of every Fit Model run: codes the model, opens the report
// window and runs the personality. 0 done (out gets the report), 1 memory,
// 2 or more refused or failed after its message.
// Without a model, roles give one main effect per X column, and the Ys
// choose the personality; a run without a Y opens nothing and gives 0.
int32_t fitInitialize(MdlModel *model, SmdTable *table, SmdRoles *roles, FitReport **out);
// The model of a role list: a term per X, the Ys, Weight and Freq, and the
// personality the Ys choose (7 nominal, 8 ordinal, 1 one continuous Y, 4
// more). 0, 1 memory, 2 when the Ys mix modeling types (after its message).
int32_t mdlModelFromRoles(SmdRoles *roles, SmdTable *table, MdlModel *out);
void fitClose(DocRecord *report);
int32_t fitStdLsRun(FitReport *report);
int32_t fitStdLsClose(FitReport *report);
void fitStdLsOptions(DocRecord *report, int16_t menu, int16_t item, int16_t mode, intptr_t arg);
// An item of the whole-model pop-up: 1 power details, 2 PRESS.
int32_t fitStdLsWholeModelItem(FitReport *report, int16_t item);

// Standard Least Squares options. fitStdLsSaveItem saves the columns of
// an item of the save menu: 0 done, 1 memory or a column not made, 2 an
// item not built (12 saves the prediction formula, 14 the standard
// error of prediction formula). fitSaveComputed adds the column(s) of one kind (1 pred,
// 2 resid, 3 and 4 lower then upper mean and individual limits, 5
// studentized residuals, 6 hats, 7-9 standard errors of the mean, residual
// and individual, 15 Cook's D) from the fit's leverages; -1 when a column
// cannot be made.
int32_t fitStdLsSaveItem(FitReport *report, int16_t item);
int32_t fitSaveComputed(FitRun *run, FitRecord *fit, int32_t kind);
// The prediction formula column (name given): the intercept (unless
// skipped) plus a term per X effect from the estimates, live on the
// model's table. 0 with the column in out; -1 when it cannot be made.
int32_t fitSaveFormula(FitModelInfo *model, FitRecord *fit, const unsigned char *name, const double *est,
                       int32_t skipIntercept, SmdVar **out);
// The standard error of prediction formula column (name given): the root
// of MSE times x'(X'X)^-1 x over continuous effects. 0 with the column in
// out; 2 refused after its message (a categorical effect); 3 cancelled at
// the question a long formula asks; -1 when it cannot be made.
int32_t fitSavePredSEFormula(FitModelInfo *model, FitRecord *fit, const unsigned char *name, SmdVar **out);
int32_t fitSlsEnsureLeverages(FitRun *run, FitRecord *fit);
// The Durbin-Watson statistic and lag-1 autocorrelation of residuals in
// row order (a missing one is skipped); 2 with fewer than two or no spread.
int32_t fitDurbinWatsonStats(const double *resid, int32_t n, double *dw, double *autocorrelation);
// Option item 14: the report's Durbin-Watson table (once); 0, 1 memory, 2 no residuals.
int32_t fitStdLsDurbinWatson(FitReport *report);
// P(DW <= dw) for the residuals of an m x p full-rank design X (row-major)
// by Imhof's integral; work holds fitDurbinWatsonWorkSize doubles. 0, 1 too
// few rows or a failed decomposition, 3 cancelled, 999 degenerate eigenvalues.
int32_t fitDurbinWatsonProb(double dw, const double *X, int32_t m, int32_t p, double *prob, double *work);
int32_t fitDurbinWatsonWorkSize(int32_t m, int32_t p);
// The table's pop-up: item 1 computes its exact probability (the result of
// fitDurbinWatsonProb; 2 no table or another item).
int32_t fitDurbinWatsonMenu(FitReport *report, int16_t item);
// The power of an F test at level alpha with noncentrality lambda.
double fitPowerF(double alpha, double lambda, double df1, double df2);
// The power details panel of a hypothesis in the parent outline (its record
// on cleanupList): ranges of alpha, sigma, delta and N give tables of power,
// least significant number and value. 0 shown, 1 memory.
int32_t fitPowerDialog(DocRecord *report, DspNode *parent, const unsigned char *title, double ssHyp, int32_t df,
                       double sse, double dfe, int32_t modelDf, double se, UtilCleanup **cleanupList);
// Option item 10: least significant value and number and adjusted power
// columns of the parameter estimates; 0 (also when they exist), 1 memory.
int32_t fitPowerColumns(FitReport *report);
// The contrast panel of an effect (kind 1 or 3) and the custom test panel;
// a response design asks for the multivariate tests. 0 shown, 1 memory, 2 refused.
int32_t fitContrast(FitReport *report, MdlEffect *effect, void *design, DspNode *parent);
// Whether the effect takes a contrast: categorical, with two cells or more.
Boolean fitContrastAllowed(const MdlEffect *effect);
int32_t fitCustomTest(FitReport *report, void *design, DspNode *parent);
// With random effects: expected mean squares and variance components, the
// least-squares means on each effect's synthesised denominator and the
// tables in place of the effect tests; 0 none, 1 memory, 3 shown.
int32_t fitStdLsRandomEffects(FitReport *report);
// Effect e's synthesised denominator mean square and its degrees of
// freedom: 0, or 2 when the fit has none.
int32_t fitEmsDenominator(FitRecord *fit, int32_t e, double *ms, double *df);

// Saved model text. mdlWriteText writes the text of a model into out (CR
// line ends) and returns its length, which may exceed capacity (then only
// capacity bytes were written). mdlReadText reads a text into a model
// whose table is set, binding names through mdlBindColumn: 2 for a syntax
// error before or between sections, else 0 (what was read stays).
struct TextStream;
int32_t mdlWriteText(const MdlModel *model, unsigned char *out, int32_t capacity);
int32_t mdlReadText(MdlModel *model, TextStream *stream, void *bindings);
int32_t mdlTextBrace(const unsigned char *token);
void mdlSyntaxAlert(const char *expected, const unsigned char *token);
void mdlSyntaxReset(void);
int32_t mdlArrayAppend(intptr_t value, intptr_t **array, int32_t *count, int32_t *capacity);
// The model's text to a file the user names, or (toWindow) to the "Text"
// window. mdlLoadText asks for a text file and reads it into the dialog's
// model and lists: the file dialog's result when cancelled, 2 for a syntax
// error before or between sections, else 0.
struct MdlDialog;
void mdlSaveText(const MdlModel *model, Boolean toWindow);
int32_t mdlLoadText(MdlModel *model, MdlDialog *dialog);
// Frees a model's terms (with their suffixes) and Ys.
void mdlModelFree(MdlModel *model);

// A set of remembered name-to-column bindings (an opaque record).
void *mdlBindingsNew(void);
void mdlBindingsDispose(void *bindings);
SmdVar *mdlBindColumn(ConstStr255Param name, SmdTable *t, void *bindings);
void mdlBindingsAdd(ConstStr255Param name, SmdVar *column, void *bindings);

// The Fit Model launch dialog (modeless; its record is the dialog's
// reference value). Kinds: 0 Fit Model, 1 and 2 survival, 3 design.
struct WinObject;
struct MdlDialog;
int32_t mdlDialogLaunch(SmdTable *t, WinObject *front, int32_t survivalKind);
int32_t mdlDialogOpen(SmdTable *t, WinObject *front, MdlDialog **out, int32_t kind);
MdlModel *mdlDialogModel(MdlDialog *dialog);
// Adds an effect of one column (flags: its leading word; bit 64 also sets
// the response-surface attribute) or, without a column, a copy of term.
MdlTerm *mdlDialogAddEffect(MdlDialog *dialog, SmdVar *column, const MdlTerm *term, int32_t flags);
// 1 added, 0 refused, -1 memory; row >= 0 also shows it in the Y list.
int32_t mdlDialogAddY(MdlDialog *dialog, SmdVar *column, int32_t row);
void mdlDialogSetPersonality(MdlDialog *dialog, int32_t code);
// 1 sets, 0 clears, -1 toggles No Intercept.
void mdlDialogSetNoInt(MdlDialog *dialog, int32_t value);
// Run: one fitInitialize on a copy of the dialog's model; out gets the
// report, or none.
int32_t mdlBuildAndRun(MdlDialog *dialog, FitReport **out);

// The Screening personality: several continuous responses fitted at once,
// and its factor profiling tools. fitScreenRun returns 0, 1 memory, 2
// refused after its message, 3 cancelled. fitProfilingMenu handles both
// of its menus (21055 tools, 21059 saves); mode 1 checks, 2 clears, 3
// toggles; it returns the action's code (1 after the memory alert).
int32_t fitScreenRun(FitReport *report);
int32_t fitScreenClose(FitReport *report);
int32_t fitProfilingMenu(FitReport *report, int16_t menu, int16_t item, int16_t mode);
int32_t fitNotImplemented(void);
// The tools: 0 done, 1 memory, 2 refused after a message (the interaction
// plots: no interaction, silently), 4 already built.
int32_t fitScreenEffects(FitReport *report);
int32_t fitBoxCox(FitReport *report);
int32_t fitCubePlots(FitReport *report);
int32_t fitInterPlots(FitReport *report);
// The effect screening report's pop-up items (1 Bayes, 2 Pareto, 3
// correlations, 4 transformation) on every response; 4 with no records.
int32_t screenPopupMenu(FitReport *report, void *record, int16_t item);
// out_i = sum over j >= i of L_ji beta_j, L packed lower triangular.
void screenOrthoTransform(const double *L, const double *beta, double *out, int32_t p);
// Box and Meyer's posterior probabilities that each of n contrasts is
// active; estimates are overwritten, work holds 7(n + 1) doubles. 0 done,
// 1 when the integral did not converge (posteriors and noneActive missing).
int32_t screenBayesPosterior(double K, double scale, double df, int32_t n, const double *priors, double *estimates,
                             double *posterior, double *noneActive, double *work);
// Pop-up item 1 of a Box-Cox outline saves the best transformations as
// formula columns: 0 done, 1 a column not made (after its message), 4 no record.
int32_t fitBoxCoxSavePopup(FitReport *report, void *record, int16_t item);
// The preference dialogs of what the Standard Least Squares and Screening
// reports open with.
int32_t fitStdLsPrefsDialog(void);
int32_t fitScreenPrefsDialog(void);
// The records those reports start with (17 and 8 bytes).
void fitStdLsPrefsLoad(uint8_t *out);
void fitScreenPrefsLoad(uint8_t *out);

// Canonical analysis of the response-surface part of a fitted model (the
// Standard Least Squares, Screening and ordinal logistic reports call it
// for a response or linear predictor): estimates are the fit's parameter
// estimates, offset is added to each effect's first parameter, constraint
// is the mixture relation of a no-intercept fit or none. 0 done, 1 memory,
// 2 refused after its message or nothing to analyse.
struct FitRsm;
int32_t fitResponseSurface(FitReport *report, const double *estimates, StatVar *response, int32_t offset,
                           const double *constraint, DspNode *parent);
int32_t fitRsmFactorIndex(const StatVar *column, StatVar *const *list, int32_t count);
int32_t fitRsmContourButton(FitRsm *record, int16_t button);
void fitRsmFree(FitRsm *record);

// Regression plots of a fit: the whole-model (actual by predicted), the
// residual and the effect leverage plots. An axis holder is the first
// fields of its axis (what the row positions were made against) followed
// by the axis itself. Confidence parameters are six doubles c0, c1, c2, a,
// b, m: at d = x - x0 the line is a + b·d and the curves a + b·d ±
// m·√(c0 + 2·c1·d + c2·d²) (0 where the radicand is not positive).
struct FitAxisHolder {
    StatAxisSaved saved;
    AxisRecord axis;
};
struct FitRegPlot {
    int16_t *xPos, *yPos, *endPos;  // row positions, 4096ths of the axis lengths
    int32_t count;
    double lineX[2], fitY[2], levelY[2];  // x start and end, the fitted and reference lines there
    double params[6], x0;
    int32_t hasParams;
    int32_t curveCount;
    double *curveX, *curveUpper, *curveLower;
    FitAxisHolder *xAxis, *yAxis;
    DspNode *frame, *graph;
    DspNode *parent, *shown;  // where the plot hangs (under its IFNODE), for its removal
};
// x, y and line ends are n doubles each (line ends and parameters may be
// absent); flags are the four display bytes: markers, fitted line,
// confidence curves, lines to the fit. The report links the markers to its
// table. 0 built, 1 memory.
int32_t fitRegressionPlot(const double *x, const double *y, const double *lineEnds, const double *params, int32_t n,
                          double x0, double level, FitAxisHolder *xAxis, FitAxisHolder *yAxis,
                          const unsigned char *xTitle, const unsigned char *yTitle, FitRegPlot *plot,
                          const uint8_t *flags, DocRecord *report, uint16_t helpId);
int32_t fitConfidenceCurvePoint(double x, double *out, const double *params, double x0);
void fitRegressionPlotFree(FitRegPlot *plot);
// F quantile with a one-entry cache of the last request.
int32_t fitCachedQuantileF(double p, double df1, double df2, double *out);
// The effect leverage coordinates of every row (the fit's levX and levY,
// after fitLeverages) and their axes (xax, yax: one holder per X effect).
// The continuous effect's points are its added-variable residuals plus the
// means; any other effect's x is the change of the fitted value that
// dropping it makes, plus the response mean. 0, 1 memory.
int32_t fitLeveragePoints(FitRecord *fit, FitModelInfo *model, StatVar *response, FitAxisHolder *xax,
                          FitAxisHolder *yax);
// The plots of a Standard Least Squares report, kept in its personality2.
struct FitPlots {
    int32_t effectCount;  // X effects, the intercept included
    FitRegPlot *plots;    // effect e at e, the whole model at effectCount, the residuals after it
    FitAxisHolder *xax, *yax;
    FitAxisHolder predAxis, residAxis;
    double *w;  // C·μ over the X parameters
    double q;   // μ'·C·μ
};
// 0 done, 1 memory or cancelled, or the code of fitLeverages.
int32_t fitLeveragePlots(FitReport *report);
void fitLeveragePlotsFree(FitReport *report);
// Save item: the leverage-plot pairs of every effect as two columns each.
int32_t fitSaveLeveragePairs(FitReport *report);

// Inverse prediction: the value of one regressor at which the model
// reaches target responses, with fiducial limits. kind 0 least squares, 1
// logistic (targets are probabilities, turned into logits; s² = 1). 0 the
// panel is shown, 1 memory, 2 fewer than two parameters.
struct FitInvPred;
int32_t fitInversePrediction(DocRecord *report, const unsigned char *responseName, UtilCleanup **cleanup,
                             DspNode *parent, int32_t n, unsigned char *const *parmNames, const double *settings,
                             const double *estimates, const double *cross, double s2, double dfError, int32_t kind);
// 1 Done, 2 Help; returns 0, or the alert's item when Done was refused.
int32_t fitInvPredButton(FitInvPred *record, int32_t button);
void fitInvPredFree(UtilCleanup *record);
// The record's fields tests and scripts set: settings (n), targets (8),
// confidence level; and its results (3 x 8: estimates, lower, upper) and count.
double *fitInvPredSettings(FitInvPred *record);
double *fitInvPredTargets(FitInvPred *record);
double *fitInvPredLevel(FitInvPred *record);
const double *fitInvPredResults(const FitInvPred *record, int32_t *count);

// Profile plots: values over the levels of one factor, one line per level
// of a second (the traces). 0, 1 memory.
struct PstrSource;
int32_t fitProfilePlot(AxisRecord *yAxis, const unsigned char *yTitle, PstrSource *traces, PstrSource *levels,
                       const double *values, UtilCleanup **cleanup, DspNode **graph, Boolean transpose);
// The effect pop-up's item: the least-squares means of a categorical effect
// of one or two columns by its levels. 0 (also when no plot is made).
int32_t fitEffectProfileCmd(FitReport *report, MdlEffect *effect);
// Whether the effect has a profile plot (what the command above draws).
Boolean fitEffectProfileAllowed(const MdlEffect *effect);

// Contour lines of z = c0 + c1·x + c2·y + c3·x² + c4·x·y + c5·y² over the axes
// of two columns, at the tick levels of a third's axis. 0, 1 memory, 3
// cancelled (no graph). frame may be absent.
int32_t fitContourTrace(const double *coefficients, UtilCleanup **cleanup, StatVar *xColumn, StatVar *yColumn,
                        StatVar *zColumn, DspNode **graph, DspNode **frame);
// The real roots of a·t² + b·t + c = 0 (missing when none): their count
// kind, 0 none, 1 one (both outputs), 2 two, larger first when a > 0.
int32_t fitQuadraticRoots(double a, double b, double c, double *out);
// A traced level's labels and paths, for tests: the contour record on the list.
struct FitContour;
FitContour *fitContourFind(UtilCleanup *cleanup);
int32_t fitContourPath(const FitContour *contour, int32_t root, const int16_t **x, const int16_t **y);
int32_t fitContourLabels(const FitContour *contour, const double **x, const double **y, const double **level);
// Labels a frame's THING draws at (x, y) on two axes: count levels, or,
// when count is negative, -count Pascal strings drawn as they stand.
struct AxisRecord;
struct Rect;
struct FitLabelSet {
    int32_t count;
    const double *x, *y;
    const double *levels;
    const unsigned char *const *strings;
    const AxisRecord *xAxis, *yAxis;
};
// The THING draw procedure; d1 is the label set.
void fitContourLabelsDraw(const Rect *frame, intptr_t labelSet, intptr_t);

// Fit Model's Stepwise personality: a regression of one continuous
// response on a pool of parameters that move in and out of the model by
// sweeps of one crossproduct matrix, by hand or by automatic steps, with
// the statistics of every parameter against the current model, the step
// history and Make Model.
#pragma once
#include <cstdint>

#include "fit/core/services.h"
#include "kit/types.h"

struct DspNode;
struct HandlerRec;
struct MdlEffect;
struct SmdVar;

// The level cuts of one categorical fit column: its levels in the order
// the cuts split (by mean response for a nominal column), and the L-1
// cuts, each splitting the positions [start, start+size) at point.
struct TermLev {
    int32_t L;
    int32_t *order, *position;
    int32_t *start, *point, *size, *parent;
    int32_t firstParm;  // the parameter of the column's main effect
};

// One parameter's source: its effect, name, dependencies (parameter
// indices ended by the first below 1) and, for a level cut, its cut.
struct StepSource {
    MdlEffect *effect;
    const unsigned char *name;
    int32_t *fore, *back;
    TermLev *lev;
    int32_t cut;
    SmdVar *saved;  // the cut's formula column once Make Model made it
};

enum : int16_t { stepStrList = 8 };  // STR# 24008

struct FitStep {
    FitReport *report;
    FitModelInfo *model;
    SmdTable *table;
    int32_t n;  // parameters, the intercept included; index n is the response
    int32_t noInt;
    double *x;       // design row, also the sweeps' work vector
    double *cross;   // packed (n+1)x(n+1), swept in place
    double *cross1;  // as it stood after the intercept sweep
    double *d0;      // starting diagonal
    char *df;        // swept flags
    const unsigned char **names;
    int32_t N;  // sum of the frequencies of the rows used
    double rsquare, rsquareAdj, ssModel, sse, sst, mse;
    int32_t dfe, dfTotal;
    int32_t notUsed;
    HandlerRec *idle;
    int32_t direction;  // 0 forward, 1 backward, 2 mixed
    int32_t phase;
    int32_t steps;
    int32_t lastRemoved;
    double probEnter, probLeave;
    int32_t rules;  // 0 Combine, 1 Restrict, 2 No Rules
    double cp, aic, p;
    int32_t removeCand, enterCand;
    double fullSSE, fullMSE;
    int32_t fullDFE;
    int32_t fruitless;
    double *est, *ss, *F, *prob;
    int32_t *nDF;
    uint8_t *lock, *entered;
    // Groups: the parameter, the dependents that move with it, then n.
    int32_t *group, groupCount, *prevGroup, prevCount;
    int32_t *foreDep, *backDep;  // n x n each
    StepSource *sources;
    TermLev *levs;      // one per fit column
    int32_t *levelList;
    double *cross2;     // scratch matrix of the group tests
    char *df2;
    bool plainOnly;     // only continuous regressors: no Rules pop-up
    // Step history.
    int32_t capacity;
    int32_t *hStep;
    const unsigned char **hParm, **hAct, **hBlank;
    double *hProb, *hSeq, *hRsq, *hCp, *hP;
    DspNode *hLeaves[9];
    DspNode *root;
    SmdVar *response;
    unsigned char responseName[40];
};

const unsigned char *stepText(int16_t k);
int32_t fitStepTests(FitStep *s);
int32_t fitStepToggle(FitStep *s, int32_t i);
void fitStepSummary(FitStep *s);
int32_t fitStepEnterAll(FitStep *s);
void fitStepRemoveAll(FitStep *s);
int32_t fitStepOnce(FitStep *s);
void fitStepGo(FitStep *s);
void fitStepStop(FitStep *s);
int32_t fitStepButton(uintptr_t serial, int32_t code);
int32_t fitStepEnteredClick(intptr_t step, int32_t i, uint8_t value);
int32_t fitStepLockClick(intptr_t step, int32_t i, uint8_t value);
void fitStepDirectionChanged(FitStep *s, int32_t direction);
void fitStepRulesChanged(FitStep *s, int32_t rules);
void fitStepGroup(FitStep *s, int32_t i);
int32_t fitStepGroupTest(FitStep *s, int32_t i);
int32_t fitStepMakeModel(FitStep *s);
// The formula column of a level cut (named after it, reused when the
// table has a column of that name): 0 with *out, 2 when the source is no
// level cut, -1 on failure.
int32_t fitStepSaveCutFormula(FitStep *s, int32_t parm, SmdVar **out);
void fitStepInval(FitStep *s);

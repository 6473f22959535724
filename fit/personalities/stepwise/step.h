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
    int32_t prevGroup;  // the last step's parameter (groups are single parameters here)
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
int32_t fitStepButton(uint32_t serial, int32_t code);
int32_t fitStepEnteredClick(intptr_t step, int32_t i, uint8_t value);
int32_t fitStepLockClick(intptr_t step, int32_t i, uint8_t value);
void fitStepDirectionChanged(FitStep *s, int32_t direction);
int32_t fitStepMakeModel(FitStep *s);
void fitStepInval(FitStep *s);

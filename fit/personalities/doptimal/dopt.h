// The DOptimal personality's search: a point exchange over candidate rows
// that one idle step at a time maximises det X'X of the chosen runs.
#pragma once
#include <cstdint>

#include "kit/types.h"

enum : int32_t { optReady = 0, optInitial = 1, optAddPoints = 2, optExchange = 3, optReport = 4 };

struct FitOpt {
    int32_t nx, rows;     // parameters, candidate rows
    int32_t noInt;
    double *cross;        // packed nx: M^-1 during the search, (X'X)^-1 after an evaluation
    double *work, *y;     // nx each
    double *sd;           // square roots of the best inverse's diagonal
    int32_t K, runs, points, starts;
    int32_t *count, *bestCount;
    int32_t *include, includeTotal;
    int32_t *limit, limitTotal;
    int32_t worst[10];
    double worstH[10];
    double *cand;         // rows x nx design rows
    double *h, *hBest;    // prediction variances; -1 marks an unusable row
    double settings[4];   // runs, random starting points, K, starts
    double results[5];    // D, A, G efficiency, average prediction SE, size
    double *corr;         // packed nx
    double *corrFull;     // nx x nx, a column a parameter, for the report
    Handle trace;         // the trace window's record, with more than 5 starts
    int32_t state;
    int32_t seed;         // the search's own generator state
    int32_t lastMessage;  // the last message item shown (0 none), for tests
    // The report's side, when the search belongs to a Fit Model report.
    struct FitReport *report;
    struct HandlerRec *idle;
    unsigned char **names;     // parameter names
    int32_t nameSkip;          // names of the design's nx parameters start here
    const unsigned char *stateName;
    unsigned char settingLabels[128], resultLabels[128];
};

// Allocates the arrays for rows x nx and sets the defaults; 0, or 1 when
// memory ran out (the record is then freed by optFree).
int32_t optAlloc(FitOpt *o, int32_t rows, int32_t nx, int32_t noInt);
void optFree(FitOpt *o);
// One step of the current state: 0 all starts done, 1 stop (or next start
// waits), 2 singular or stuck, -1 keep stepping.
int32_t optStep(FitOpt *o);
// Runs steps until the search stops; the step result.
int32_t optRunAll(FitOpt *o);
void optReset(FitOpt *o);
// Installs include (kind 0) or limit (kind 1) counts; 0 accepted, 2 refused after its message.
int32_t optSetCounts(FitOpt *o, int32_t kind, const double *values);
// A row draw from the generator: the full 31-bit state modulo rows.
int32_t optDraw(FitOpt *o);
const unsigned char *optText(int16_t item);
// The trace window's line of the start just evaluated (opened once, with
// its header, when more than 5 starts are asked for).
void optTraceStart(FitOpt *o, double D, double A, double G);

// Fit Model's DOptimal personality: its run on a prepared report (0, 1
// memory, 2 no parameters), its close, and the panel's buttons.
int32_t fitOptButton(uintptr_t serial, int32_t code);
void optSelectBest(FitOpt *o);
int32_t optSave(FitOpt *o);

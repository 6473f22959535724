// The design families beyond screening: full factorials with their own
// factor pages, response surface designs (Box-Behnken, central composite),
// mixed two- and three-level arrays and mixture designs (simplex centroid,
// simplex lattice, extreme vertices from bounds or linear constraints),
// each with its modeless dialog; the modal factor and constraint dialogs.
#pragma once
#include <cstdint>

#include "kit/types.h"
#include "kit/dialog.h"
#include "shell/winobj.h"

struct EventRecord;

// --- full factorial ---
enum : int32_t { doeFullPages = 10, doeFullLevels = 10 };

struct DoeFullFactor {
    unsigned char name[32];
    int32_t kind;           // 1 continuous, 2 categorical
    int32_t randomisation;  // 1 none, 2 whole levels, 3 complete
    int32_t longest;        // longest categorical level text
    unsigned char levels[doeFullLevels][32];
    double values[doeFullLevels];
};

struct DoeFullRecord {
    WinDlgRecord base;
    int32_t page;
    int32_t highest;
    DoeFullFactor pages[doeFullPages];
};

int32_t doeFullOpen(void);
void doeFullItem(WinObject *o, EventRecord *e, int16_t ch);
int32_t doeFullFactorial(DoeFullRecord *r);
void doeFullStore(DoeFullRecord *r);
void doeFullShow(DoeFullRecord *r);
void doeFullReset(DoeFullRecord *r);
int32_t doeFullClose(WindowPtr d, int16_t mode);
DialogPtr doeFullDialog(void);

// --- response surface ---
struct DoeSurfaceEntry {
    int32_t k, N, blocks, centres, F, axialCentres, factorialCentres, bibdBlocks, bibdSize;
    unsigned char name[6];
};

// The catalogue 'VXrs' 1001 read into entries; count out, null when missing.
DoeSurfaceEntry *doeSurfaceCatalogue(int32_t *count);
int32_t doeSurfaceOpen(void);
void doeSurfaceItem(WinObject *o, EventRecord *e, int16_t ch);
double doeAxialValue(int32_t choice, int32_t k, int32_t F, int32_t nf, int32_t B, int32_t na, int32_t nc, int32_t N);
DialogPtr doeSurfaceDialog(void);
int32_t doeBoxBehnken(int32_t k, int32_t B, int32_t N, int32_t c, int32_t s, int32_t b, Boolean randomise,
                      Boolean model);
int32_t doeCentralComposite(int32_t k, int32_t F, int32_t nf, int32_t B, int32_t na, int32_t nc, int32_t N,
                            Boolean inscribed, double alpha, Boolean randomise, Boolean model);

// --- mixed level ---
struct DoeMixedEntry {
    int32_t two, three, runs, resolution;
    unsigned char name[6];
};

DoeMixedEntry *doeMixedCatalogue(int32_t *count);
int32_t doeMixedOpen(void);
void doeMixedItem(WinObject *o, EventRecord *e, int16_t ch);
DialogPtr doeMixedDialog(void);
int32_t doeMixedLevel(int32_t a, int32_t b, int32_t runs, int32_t resolution, ConstStr255Param name,
                      Boolean randomise, Boolean model);
// The array a design name stands for: rows x (two + three) levels in the
// pool, null when none results; its two-level column count out.
int32_t *doeMixedArray(ConstStr255Param name, int32_t a, int32_t b, int32_t runs, int32_t resolution,
                       void **pool, int32_t *twoCols, int32_t *threeCols);

// --- mixtures ---
int32_t doeMixtureOpen(void);
void doeMixtureItem(WinObject *o, EventRecord *e, int16_t ch);
DialogPtr doeMixtureDialog(void);
int32_t doeSimplexCentroid(int32_t n, int32_t m, Boolean randomise, Boolean model);
int32_t doeSimplexLattice(int32_t n, int32_t d, Boolean randomise, Boolean model);
int32_t doeExtremeVertices(int32_t n, int32_t d, const double *lows, const double *highs, Boolean randomise,
                           Boolean model);
// Result 0 made or cancelled, 1 out of memory, 2 refused or failed (the log
// says why), 3 table not made.
int32_t doeXVertLinear(int32_t n, int32_t d, const double *lows, const double *highs, Boolean randomise,
                       Boolean model);
// The same after the constraint dialog: userCount rows of n + 1 doubles.
int32_t doeXVertLinearRun(int32_t n, int32_t d, const double *lows, const double *highs, int32_t userCount,
                          const double *user, Boolean randomise, Boolean model);
// The log window of the last linear-constraint run.
Handle doeXVertLog(void);

// --- the modal constraint dialog ---
// Rows of n + 1 doubles (coefficients, constant: a.x + a0 >= 0) into rows;
// the count entered, -1 for Cancel.
int32_t doeConstraintDialog(int32_t n, int32_t room, double *rows);
void doeConstraintText(const double *row, int32_t n, const unsigned char *names, int32_t kind, StringPtr text);

// The CUSUM family's numbers: the design (h and k from alpha, beta, K sigma
// or given directly), the sigma estimate from subgroups, the cumulative
// sums of the three kinds, and the average run lengths from the CUSUM's
// integral equation. Plain records and arrays, so the chart family, its
// report and the tests share one code path.
#pragma once
#include <cstdint>

#include "kit/menu.h"
#include "kit/types.h"

struct ShwChart;
struct HandlerRec;
struct SmdVar;

// Chart kinds: lower one-sided, upper one-sided, two-sided with a V-mask.
enum : int32_t { cusumKindLower = 65, cusumKindUpper = 66, cusumKindTwoSided = 67 };
// Bits of the option word.
enum : uint32_t { cusumTwoSided = 1, cusumDataUnits = 2 };

constexpr double cusumTiny = 1.110223024625157e-16;

struct CusumProcess {
    SmdVar *column;
    HandlerRec *columnListener;
    uint32_t arlFlags;
    double alphaShown, kSigmaShown, betaShown;
    double h, k;
    double target, sigma;
    double shift, shiftData;
    double headStart;
    double hData, kData;
    double arlShift, arlInControl;
    double hUsed, kUsed;
    int32_t minSize, maxSize;
    int32_t rowLimit;
    uint16_t *counts;
    double *stats;  // mean, standard deviation, cumulative sum per subgroup
    ShwChart *chart;
    int32_t kind;
    uint8_t arlCheck, arlShown;
};

// The launch's design numbers: alpha (or -h), beta (or -k), K sigma, and
// the subgroup size (0: subgroups of varying size from a sample column).
struct CusumDesign {
    uint32_t options;
    double alpha, beta, kSigma;
    int32_t subgroupSize;
    bool sampleColumn;
    bool hGiven;
    double hIn, kIn;  // h and k given directly, k missing when not
};

// Sets every parameter double of p to the missing value.
void cusumClearProcess(CusumProcess *p);
// Checks a process's design and fills its kind, alpha or K sigma: 0, or
// the message number of list 129.
int32_t cusumCheckDesign(CusumDesign *d, CusumProcess *p);
// h, k and the chart-unit values from the design and sigma; n is the
// subgroup size of the standard error. 0 or a message number.
int32_t cusumResolveParams(const CusumDesign *d, CusumProcess *p, int32_t n);
// Sigma from the subgroups: successive differences of the means when every
// subgroup holds one value, else the mean of s/c4(n). usable[i] 0 leaves a
// subgroup out (rows all excluded); null uses all. 0 or 37.
int32_t cusumSigmaFrom(const double *means, const double *sds, const uint16_t *counts, const uint8_t *usable,
                       int32_t cells, double *sigma);
// One subgroup's count, mean and standard deviation (missing values
// skipped; means and deviations missing when there is no value or one).
int32_t cusumSubgroupStats(const double *values, int32_t n, double *mean, double *sd);
// The cumulative sums of the subgroups from start, continuing S (the head
// start, or the sum before start): out[i] receives S after subgroup i. A
// subgroup without a mean leaves S unchanged.
double cusumSums(int32_t kind, bool dataUnits, const double *means, const uint16_t *counts, int32_t cells,
                 double target, double sigma, double kUsed, double s, double *out);

// Run lengths.
double cusumNormalCdf(double x);
// Q(0), N(0), Q(s), N(s) of one one-sided scheme with step mean w (Q the
// chance of ending above h, 1 - P); 0, or 12 when the system is singular.
int32_t cusumArlSolve(double w, double h, double s, double *work, double *p0, double *n0, double *ps, double *ns);
// The one-sided run length from the start and from the head start: 0 or 12.
int32_t cusumOneSided(double w, double h, double s, double *work, double *l, double *ls);
// Both run lengths of the process (kind, h, k, shift, head start in sigma
// units): 0, or the message number of list 24101 (8 to 12); the outputs
// stay missing where they failed.
int32_t cusumArlCompute(CusumProcess *p, double headStart);

// Both run lengths of the process, a failure shown as its message (list
// 24101): 1, or 0 after a message or when memory ran out.
int32_t cusumArl(CusumProcess *p, double headStart);

// The V-mask at anchor subgroup a (-1 or past the end: the last) over
// cellCount subgroups with cumulative sums s: the arms run from subgroup 0
// to a, falling by k a subgroup towards the left, open 2h at the anchor.
struct CusumVMask {
    int32_t anchor;
    double level;                    // S at the anchor
    double lowerStart, lowerEnd;     // at subgroup 0 and at the anchor
    double upperStart, upperEnd;
};
bool cusumVMask(const double *sums, int32_t cellCount, int32_t anchor, double h, double k, CusumVMask *out);
// The anchor after a hand-tool click on subgroup hit (-1 none): subgroups 0
// and 1 leave it where it was.
int32_t cusumVMaskAnchor(int32_t hit, int32_t anchor);
// The first subgroup whose sum the mask's arms leave between them, from
// the anchor back; -1 when every earlier sum lies inside.
int32_t cusumVMaskSignal(const double *sums, const CusumVMask *mask, double k);

// ---- the family in the control chart report ----------------------------------------------

struct ShwRecord;
struct SmdTable;
struct DspNode;

// The family's part of the report: the option word, the subgroup size as the
// parameter table shows it, the launch's design numbers and one block a
// process column, with the texts the parameter tables point at.
struct CusumFamily {
    uint32_t cusumOptions;
    double cusumShownSize;
    CusumDesign design;
    int32_t processCount;
    CusumProcess *procs;
    int32_t capacity;             // subgroups the statistics have room for
    unsigned char texts[24][64];  // items 1.. of list 24021 at 0..
};

CusumFamily *cusumOf(ShwRecord *r);
CusumProcess *cusumProcessOfChart(ShwRecord *r, const ShwChart *c);
int32_t cusumSetup(SmdTable *limits, ShwRecord *r, CusumFamily *f, const double *known, uint32_t options);
int32_t cusumEstimateSigma(ShwRecord *r, CusumProcess *p);
void cusumSubgroupSizes(ShwRecord *r, CusumProcess *p);
int32_t cusumComputeRows(ShwRecord *r, CusumProcess *p, int32_t first, int32_t end);
int32_t cusumGrowStats(ShwRecord *r, int32_t from, int32_t to);
int32_t cusumRecompute(ShwRecord *r, CusumProcess *p, int32_t first, int32_t end);
// Drops the subgroups from the one holding the row on: their statistics
// emptied. The new subgroup count, or -1 when the row is past them.
int32_t cusumTruncate(ShwRecord *r, int32_t row);
// The subgroups split again from the first row's (cut there first when
// asked); those before it keep their statistics.
int32_t cusumResplit(ShwRecord *r, int32_t first, int32_t rows, bool truncate);
int32_t cusumSaveLimits(SmdTable *t, ShwRecord *r);

// The chart block: the frame with the H line or V-mask beside the
// parameter table.
int32_t cusumBuildChart(ShwRecord *r, CusumProcess *p, int16_t width, int16_t height);
DspNode *cusumParamTable(ShwRecord *r, CusumProcess *p);
void cusumDrawHLine(const Rect *frame, ShwRecord *r, ShwChart *c);
void cusumVMaskDrawProc(const Rect *frame, ShwRecord *r, ShwChart *c);
void cusumDrawVMask(ShwRecord *r, ShwChart *c, int32_t anchor, uint32_t flags, const Rect *frame);
// A click of the two-sided leaf: 0 not hit, 2 handled.
int32_t cusumVMaskClick(ShwRecord *r, const Rect *frame, Point p, ShwChart *c);
int32_t cusumMenuAdjust(MenuHandle menu, DspNode *chartNode, ShwChart *c);
int32_t cusumMenuItem(DspNode *node, ShwChart *c, DspNode *frame, int32_t item, int32_t menu);
int32_t cusumArlItem(ShwRecord *r, CusumProcess *p, int32_t item);
// Chart flag of a shown V-mask.
enum : uint32_t { cusumVMaskShown = 0x40 };

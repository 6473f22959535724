// The variability chart's report record and the entry points its modules
// share: the launch, design checks, sums and report (variplat.cpp), the
// expected-mean-square models and Gage R&R numbers (varicalc.cpp), the
// charts (varichart.cpp) and the launch dialog (varidlg.cpp).
#pragma once
#include <cstdint>

#include "display/axis.h"
#include "display/nomaxis.h"
#include "numeric/statvar.h"
#include "quality/services.h"
#include "shell/docs.h"

struct SmdTable;
struct SmdVar;
struct HandlerRec;
struct DspNode;

enum : int32_t { variMaxEffects = 8 };

// One chart: its title, its axes, and where it stands among the charts.
struct GageChart {
    unsigned char title[80];
    AxisRecord yAxis;
    NomAxisRecord xAxis;
    int16_t chartCount;
    int16_t chartIndex;
    int32_t *outerIndex, *innerIndex;
    void *outerValues, *innerValues;
    int32_t outerCount, innerCount;  // distinct values the two arrays hold
};

// One filled cell of the plot table.
struct GageEntry {
    double mean, minimum, maximum;
};

struct VariDoc {
    DocRecord doc;
    DspNode *rootOutline;
    GageChart **charts;
    double ySum;
    double grandMean;
    double correctedTotal;
    double rawSumSquares;
    double df[variMaxEffects];
    double denomDf[variMaxEffects];
    double ss[variMaxEffects];
    double ms[variMaxEffects];
    double component[variMaxEffects];
    double fRatio[variMaxEffects];
    double prob[variMaxEffects];
    double percent[variMaxEffects];
    double root[variMaxEffects];
    double cumPercent[variMaxEffects];
    double cumComponent[variMaxEffects];
    double gage[8];
    double gageTolerance[5];
    double ratio[variMaxEffects];
    double k, tolerance;
    int32_t negative;
    // Work tables while variStart runs.
    double *cellSum;
    int32_t *cellCount;
    double *partSum, *opSum, *insSum;
    int32_t *partCount, *opCount, *insCount;
    int16_t *partIndex, *opIndex, *insIndex;
    StatVar opVar, partVar, insVar;
    SmdVar *yCol;
    HandlerRec *yInUse;  // the charts read Y again: while they exist it can be neither deleted nor changed
    int32_t parts, operators, instruments, trials, n, partsPerGroup, insPerCell;
    int32_t effects;
    uint8_t cellTicks, joinLines, rangeBars, groupMeans;
    uint8_t yScaled;     // yScale holds the Y column's axis for every chart
    AxisRecord yScale;
    int32_t model, factors;
    const unsigned char **slotNames;  // part, operator, instrument, "Error"
    const unsigned char **effectNames;
    const unsigned char **mainNames;
    unsigned char note1[256], note2[256];
    GageEntry *plot;
    int32_t plotCount;
    uint16_t built;
    int32_t chartCount;
    // Centred sums of squares of the factor sets, made by the sums pass:
    // cells about their means (the error sum) and the grand mean (total).
    double errorSS;
};

inline int32_t variEffectCount(int32_t model) {
    static const int32_t n[8] = {0, 2, 4, 3, 8, 4, 6, 5};
    return model >= 1 && model <= 7 ? n[model] : 0;
}
inline int32_t variMainEffectCount(int32_t model) {
    static const int32_t n[8] = {0, 1, 2, 1, 3, 1, 2, 2};
    return model >= 1 && model <= 7 ? n[model] : 0;
}
inline int32_t variFactorCount(int32_t model) { return model > 3 ? 3 : model > 1 ? 2 : 1; }
inline bool variNested(int32_t model) { return model == 3 || model >= 5; }

VariDoc *variOf(DocRecord *report);
void variClose(DocRecord *report);
int32_t variPopUp(DocRecord *report, WinObject *o, Point pt, void *command);
int32_t variMenuItem(VariDoc *d, int32_t menu, int32_t item);
void variAlert(ConstStr255Param text1, ConstStr255Param text2);

// The model routines: 0, 1 memory, 4 the components could not be solved.
int32_t variEmsOneFactor(VariDoc *d);
int32_t variEmsTwoCrossed(VariDoc *d);
int32_t variEmsTwoNested(VariDoc *d);
int32_t variEmsThreeCrossed(VariDoc *d);
int32_t variEmsThreeNested(VariDoc *d);
int32_t variEmsNestedCrossed(VariDoc *d);
int32_t variEmsCrossedNested(VariDoc *d);
int32_t variRunModel(VariDoc *d);
// Percent of total, square roots, cumulative columns and the note's flag.
void variSummarize(VariDoc *d);
// The Gage R&R spreads from the solved components of the crossed model.
void variGageValues(VariDoc *d);

int32_t variBuildReport(VariDoc *d, SmdTable *t);
int32_t variBuildChart(VariDoc *d, int32_t k, ConstStr255Param label, SmdTable *t, DspNode **out);
void variDrawChart(const Rect *frame, intptr_t record, intptr_t chart);
int32_t variChartClick(Point p, const Rect *frame, intptr_t record, intptr_t chart);

// The dialog's settings, remembered for the program's run.
struct VariSettings {
    int32_t modelIndex;
    int32_t gage;
    double k, tolerance;
};
VariSettings *variSettings(void);
// The model description of item 25 for an index and the Gage R&R option.
const char *variModelDescription(int32_t index, bool gage);

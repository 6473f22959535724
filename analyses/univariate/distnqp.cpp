// The normal quantile plot of a continuous column: each value against its
// normal score, with the Lilliefors 5% band around the fitted normal line,
// the centre line and tick marks at chosen probabilities. Built once per
// column; the option only shows or hides it afterwards.
#include <cmath>
#include <initializer_list>

#include "analyses/univariate/dist.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/normal.h"

// Plots the sorted values of a column against normal scores and surrounds the fitted line with a
// band of the Lilliefors width. For each column without a plot, distNormalQuantilePlot sets the
// score axis, turns scores and values into fractions of their axes, builds a frame per
// orientation, and then adds the band and the tick marks. The score axis comes first because the
// fractions are taken from its scale; the data scale comes from the histogram record, which must
// exist already.
double distInterpolate(double x, double x0, double x1, double y0, double y1) {
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
}

// Tabulated in thousandths for 4 to 19, interpolated up to 30 and approximated beyond: n = 10
// gives 0.258, n = 22 gives 0.19 - 0.017 * 2 / 5 = 0.1832 and n = 100 gives 0.0886. Below 4 the
// result is 1, which opens the band to its clamped limits.
double distLillieforsCritical(int32_t n) {
    static const int16_t table[16] = {381, 337, 319, 300, 285, 271, 258, 249, 242, 234, 227, 220, 213, 206, 200, 195};
    if (n < 4) return 1;
    if (n <= 19) return table[n - 4] / 1000.0;
    if (n <= 25) return distInterpolate(n, 20, 25, 0.19, 0.173);
    if (n <= 30) return distInterpolate(n, 25, 30, 0.173, 0.161);
    return 0.886 / std::sqrt(double(n));
}

static void scaleNormalAxis(DistColumn *c, int32_t rows) {
    // With unit weights the lowest score belongs to p = 1 / (N + 1), and the limits follow from
    // it: 739 values give 1 / 740, just inside -3, and 31573 values give 1 / 31574, about -4.
    int32_t r = rows < 740 ? 3 : rows < 31574 ? 4 : 5;
    AxisRecord *a = &c->normAxis;
    axisInit(a);
    axisNiceScale(100, -r, r, a);
    a->orig = -r, a->width = 2 * r, a->major = 1, a->tick = 1, a->firstMajor = -r, a->nbin = 6;
    a->skipFirst = 0;
    a->dlgFlags |= 0x02;
    c->normScale = AxisBase{a->scaleType, a->orig, a->width};
}

// Normal scores of the sorted entries, each its own rank position (ties
// are not grouped): p = (2c + w + 1)/(2(N + 1)).
static bool fillPositions(DistColumn *c, int32_t rows) {
    c->qF = (XyFract *)MEMNew(rows * (int32_t)sizeof(XyFract), PSTR("qF"));
    c->yF = (XyFract *)MEMNew(rows * (int32_t)sizeof(XyFract), PSTR("yF"));
    if (!c->qF || !c->yF) {
        // Both arrays go together, so that qF stays null and the column does not pass for one
        // whose plot is built.
        MEMFree(&c->qF);
        MEMFree(&c->yF);
        return false;
    }
    // The arrays are indexed by table row, and rows without a sorted entry must keep this mark
    // instead of holding stray memory.
    for (int32_t i = 0; i < rows; i++) c->qF[i] = c->yF[i] = xyFractNone;
    const int32_t *freq = c->doc->freq;
    const AxisBase &data = *c->hist.scaleCopy;
    double before = 0, N = c->N;
    for (int32_t e = 0; e < c->nEntries; e++) {
        int32_t row = distSortedRow(c, e);
        double w = freq ? freq[row] : 1;
        // An entry of weight w gets the mean position of the w ranks it covers. For weights 2 and
        // 1, N is 3 and the first entry has (0 + 2 + 1) / 8 = 0.375, midway between 1/4 and 2/4.
        // The result stays strictly between 0 and 1, so the score is finite.
        double p = (2 * before + w + 1) / (2 * (N + 1));
        before += w;
        c->qF[row] = xyFract(quantileNormal(p), c->normScale.scaleType, c->normScale.orig, c->normScale.width);
        c->yF[row] = xyFract(distSortedValue(c, e), data.scaleType, data.orig, data.width);
    }
    return true;
}

static const unsigned char *gTickLabels[11];
static double gTickValues[11];

static void loadTicks(void) {
    // The first label doubles as the sign that the shared tables are filled.
    if (gTickLabels[0]) return;
    static const double p[11] = {0.001, 0.01, 0.05, 0.10, 0.25, 0.50, 0.75, 0.90, 0.95, 0.99, 0.999};
    static const unsigned char *names[11] = {PSTR(".001"), PSTR(".01"), PSTR(".05"), PSTR(".10"),
                                             PSTR(".25"),  PSTR(".50"), PSTR(".75"), PSTR(".90"),
                                             PSTR(".95"),  PSTR(".99"), PSTR(".999")};
    for (int32_t k = 0; k < 11; k++) gTickValues[k] = quantileNormal(p[k]), gTickLabels[k] = names[k];
}

static DspNode *plotFrame(DistColumn *c, bool vertical) {
    DspNode *marks =
        vertical ? dspNewMarkFLeaf(c->doc->rowCount, c->qF, c->yF) : dspNewMarkFLeaf(c->doc->rowCount, c->yF, c->qF);
    if (marks) {
        if (vertical) dspMarkFSetVectors(marks, &c->normScale, &c->normAxis, c->hist.scaleCopy, &c->sv.axis);
        else dspMarkFSetVectors(marks, c->hist.scaleCopy, &c->sv.axis, &c->normScale, &c->normAxis);
        dspMarkFAttachTable(marks, &c->doc->doc);
    }
    return dspFrameSetBackground(1, dspNewGFrame(Point{198, 198}, 1160, marks, nullptr));
}

static void addBandLines(DistColumn *c, DspNode *frame, bool vertical) {
    // The 69 numbers of qLimits are laid out as 6 + 3 * 21: two scores of the centre line, the
    // data minimum and maximum, their two scores on the fitted line, then the upper band, the
    // lower band and the data values common to both bands. computeBands writes the same offsets.
    double *q = c->qLimits;
    const AxisRecord *na = &c->normAxis, *da = &c->sv.axis;
    struct Line {
        int32_t n;
        const double *quant, *data;
        uint32_t style;
    } lines[4] = {{21, q + 6, q + 48, 259}, {21, q + 27, q + 48, 259}, {2, q + 0, q + 2, 260}, {2, q + 4, q + 2, 3}};
    for (const Line &l : lines) {
        DspNode *leaf = vertical ? dspNewLineLeaf(l.n, l.quant, l.data, na, da, l.style)
                                 : dspNewLineLeaf(l.n, l.data, l.quant, da, na, l.style);
        dspAppendChild(frame, leaf);
    }
}

static void computeBands(DistColumn *c) {
    double *q = c->qLimits, mean = c->moments.mean, sd = c->moments.stdDev;
    double crit = distLillieforsCritical(c->N);
    q[0] = q[1] = 0;
    q[2] = c->sv.min, q[3] = c->sv.max;
    bool spread = !numIsMissing(sd) && sd > 0;
    double miss = numMissingValue();
    q[4] = spread ? (c->sv.min - mean) / sd : miss;
    q[5] = spread ? (c->sv.max - mean) / sd : miss;
    for (int32_t i = 0; i <= 20; i++) {
        double z = -2.5 + 0.25 * i, P = probNormal(z);
        // The clamps keep the probability inside 0 to 1, where the quantile is finite. At z = 0
        // with a critical value of 0.0886 the band runs from 0.4114 to 0.5886.
        double up = P + crit < 0.9999999999 ? P + crit : 0.9999999999;
        double down = P - crit > 1e-10 ? P - crit : 1e-10;
        q[6 + i] = quantileNormal(up);
        q[27 + i] = quantileNormal(down);
        q[48 + i] = spread ? sd * z + mean : miss;
    }
}

static void buildPlot(DistColumn *c) {
    uint8_t *on = &c->doc->prefs[distByteQuantilePlot];
    DspNode *label = dspNewStrLeaf(dspStrListItem(2, 40));
    c->nqpFrameV = plotFrame(c, true);
    DspNode *axisV = dspNewAxisLeaf(&c->normAxis, Point{198, 30}, 'h', 't');
    if (axisV && c->nqpFrameV) dspFrameLinkWidth(c->nqpFrameV, axisV);
    // The plot shares its data direction with the bar frame, so their heights are tied together
    // here and their widths in the horizontal form.
    if (c->nqpFrameV && c->frameV) dspFrameLinkHeight(c->frameV, c->nqpFrameV);
    DspNode *listV = dspNewVList(dspNewBorderRect(0, 5, 0, 5, 95, c->nqpFrameV), axisV);
    dspAppendChild(listV, label);
    if (c->graphV) dspAppendChild(c->graphV, dspNewIfNode(on, dspNewBorderRect(0, 0, 0, 1, 0, listV)));

    c->nqpFrameH = plotFrame(c, false);
    DspNode *axisH = dspNewAxisLeaf(&c->normAxis, Point{198, 30}, 'v', 'l');
    if (axisH && c->nqpFrameH) dspFrameLinkHeight(axisH, c->nqpFrameH);
    if (c->nqpFrameH && c->frameH) dspFrameLinkWidth(c->frameH, c->nqpFrameH);
    DspNode *listH = dspNewHList(dspNewBorderRect(5, 0, 5, 0, 31, c->nqpFrameH), axisH);
    dspAppendChild(listH, dspNewVStrLeaf(dspStrListItem(2, 40)));
    if (c->graphH) dspPrependChild(c->graphH, dspNewIfNode(on, dspNewBorderRect(0, 0, 1, 0, 0, listH)));
}

static void addTicks(DistColumn *c) {
    loadTicks();
    bool narrow = c->normAxis.width < 7;  // a range of 3: the outer two marks are left out
    // The score of 0.001 is about -3.09, just outside an axis that ends at -3.
    int32_t first = narrow ? 1 : 0, n = narrow ? 9 : 11;
    if (c->nqpFrameV)
        dspAppendChild(c->nqpFrameV, dspNewVMarkLeaf(n, gTickValues + first, &c->normAxis, gTickLabels + first));
    if (c->nqpFrameH)
        dspAppendChild(c->nqpFrameH, dspNewHMarkLeaf(n, gTickValues + first, &c->normAxis, gTickLabels + first));
}

void distNormalQuantilePlot(DistDoc *doc) {
    sbSetText(PSTR("Normal Quantile Plot"));
    int32_t rows = doc->rowCount;
    for (int32_t i = 0; i < doc->nColumns; i++) {
        DistColumn *c = &doc->columns[i];
        // A filled qF shows that the plot exists, so calling this again does not append a second
        // one.
        if (c->sv.modelType != 0 || !c->index || c->qF) continue;
        scaleNormalAxis(c, rows);
        if (!fillPositions(c, rows)) break;
        buildPlot(c);
        c->qLimits = MEMNewDoubles(69, PSTR("qLimits"));
        // Without memory for the limits the points and tick marks still appear, just without band
        // and lines.
        if (c->qLimits) {
            computeBands(c);
            for (DspNode *f : {c->nqpFrameV, c->nqpFrameH})
                if (f) addBandLines(c, f, f == c->nqpFrameV);
        }
        addTicks(c);
    }
    docInval(&doc->doc);
    docRelayout(&doc->doc, nullptr);
}

// The normal quantile panel beside the one-way plot: each row's Y against
// its normal quantile within its level, the points of a level joined, and
// the line a normal distribution with the level's mean and standard
// deviation would follow. It shares the plot's Y axis.
#include <cmath>

#include "analyses/bivariate/oneway/oneway.h"
#include "display/axisleaf.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/gframe.h"
#include "display/histleaf.h"
#include "display/plotleaf.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/normal.h"
#include "numeric/sortties.h"
#include "shell/docs.h"

// Builds a panel with its own horizontal quantile axis and the vertical scale of the one-way plot.
// onewayNormalQuantilePlot sets the axis, allocates, lets positions rank each level's rows, then
// adds the joined points, the markers, one straight line for each level with a usable spread, and
// the reference marks. The axis scale has to be set first, because positions converts quantiles to
// plot fractions with it. The arrays belong to the pair and are released by
// onewayNormalQuantileFree.
static void scaleAxis(PairIN *p) {
    // The half-width is chosen so that the most extreme quantile fits. Without frequencies, 739
    // rows in a single level put the end point at probability 1/740, about 0.00135, just inside 3
    // standard deviations.
    int32_t R = p->rowCount, r = R < 740 ? 3 : R < 31574 ? 4 : 5;
    AxisRecord *a = &p->nqAxis;
    axisInit(a);
    axisNiceScale(100, -r, r, a);
    // Replaces the limits axisNiceScale chose, so that the axis is symmetric about 0 with a step
    // of 1.
    a->orig = -r, a->width = 2 * r, a->major = 1, a->tick = 1, a->firstMajor = -r, a->nbin = 6;
    a->dlgFlags |= 0x02;
    p->nqScale = AxisBase{a->scaleType, a->orig, a->width};
}

// Fills the per-row positions and the line points (level by level, each
// ended by a break); returns the number of line points.
static int32_t positions(PairIN *p, int32_t *index, const int32_t *freq) {
    int32_t R = p->rowCount, L = p->L, points = 0;
    // One block holds three arrays: R row positions, then R + L line x values, then R + L line y
    // values. The extra L leaves room for one break after each level.
    XyFract *rowX = p->nqFract, *lineX = p->nqFract + R, *lineY = lineX + R + L;
    for (int32_t l = 0; l < L; l++) {
        int32_t m = 0;
        double n = 0;
        for (int32_t r = 0; r < R; r++)
            if (p->x[r] == l && !numIsMissing(p->y[r])) index[m++] = r, n += freq ? freq[r] : 1;
        // Largest first: sort the negated values' order by descending Y.
        sortShellIndexDesc(p->y, index, m);
        double c = 0;
        for (int32_t i = 0; i < m; i++) {
            int32_t r = index[i];
            c += freq ? freq[r] : 1;
            // Rows come largest first, so the sign is turned to give them the largest quantiles.
            // Three rows give 1/4, 2/4 and 3/4, hence 0.674, 0 and -0.674. Dividing by n + 1 keeps
            // the last probability below 1, where the quantile would be infinite.
            double z = -quantileNormal(c / (n + 1));
            rowX[r] = xyFract(z, p->nqScale.scaleType, p->nqScale.orig, p->nqScale.width);
            // The position is stored twice: by row number for the markers, which pair it with
            // yFract, and in sorted order for the joined line.
            lineX[points] = rowX[r], lineY[points++] = p->yFract[r];
        }
        lineX[points] = xyFractNone, lineY[points++] = xyFractNone;
    }
    return points;
}

// Standard normal quantiles of the probabilities in kRefLabels; the two arrays are read with the
// same offset and must stay in step.
static const double kRefQuant[11] = {-3.09023230616781, -2.32634787404084, -1.64485362695147, -1.2815515655446,
                                     -0.67448975019608, 0, 0.67448975019608, 1.2815515655446, 1.64485362695147,
                                     2.32634787404084, 3.09023230616781};
static const unsigned char *const kRefLabels[11] = {PSTR(".001"), PSTR(".01"), PSTR(".05"), PSTR(".10"),
                                                    PSTR(".25"),  PSTR(".50"), PSTR(".75"), PSTR(".90"),
                                                    PSTR(".95"),  PSTR(".99"), PSTR(".999")};

int32_t onewayNormalQuantilePlot(YbyXReport *doc, PairIN *p) {
    sbSetText(PSTR("Normal Quantile Plot"));
    int32_t R = p->rowCount, L = p->L;
    scaleAxis(p);
    p->nqFract = static_cast<XyFract *>(MEMNewCount(3 * R + 2 * L + 2, int32_t(sizeof(XyFract)), PSTR("qF")));
    p->nqLines = MEMNewDoubles(4 * L + 2, PSTR("qLines"));
    int32_t *index = static_cast<int32_t *>(MEMNewCount(R + 1, 4, PSTR("indx")));
    if (!p->nqFract || !p->nqLines || !index) {
        MEMFree(&index);
        onewayNormalQuantileFree(p);
        return 1;
    }
    // Rows that positions does not reach, with a missing Y or no level, keep this value and so
    // have no place in the panel.
    for (int32_t i = 0; i < 3 * R + 2 * L + 2; i++) p->nqFract[i] = xyFractNone;
    int32_t points = positions(p, index, doc->freqs);
    MEMFree(&index);
    StatVar *y = p->head.y;
    DspNode *frame = dspFrameSetBackground(1, dspNewGFrame(Point{198, 198}, 2296, nullptr, nullptr));
    if (!frame) return 1;
    static const uint32_t lineStyle = 0;
    XyFract *lineX = p->nqFract + R, *lineY = lineX + R + L;
    DspNode *joined = dspNewLineFLeaf(points, lineX, lineY, &lineStyle);
    dspAppendChild(frame, joined);
    DspNode *marks = dspNewMarkFLeaf(R, p->nqFract, p->yFract);
    if (marks) {
        dspMarkFSetVectors(marks, &p->nqScale, &p->nqAxis, reinterpret_cast<const AxisBase *>(&y->axisSaved),
                           &y->axis);
        dspMarkFAttachTable(marks, &doc->doc);
        dspAppendChild(frame, marks);
    }
    // The first two entries are the Y ends shared by the lines; each level then has two x values,
    // at 2 + 2 * l and 3 + 2 * l.
    double *q = p->nqLines;
    q[0] = y->min, q[1] = y->max;
    for (int32_t l = 0; l < L; l++) {
        double sd = p->stdDev[l], m = p->mean[l];
        // A level with no spread or no mean has no line, and the test also keeps the division by
        // sd away from zero.
        bool ok = !numIsMissing(sd) && sd > 0 && !numIsMissing(m);
        // The quantile at which the level's normal line meets the end of the Y range: with mean
        // 10, deviation 2 and Y from 4 to 18 the line runs from -3 to 4.
        q[2 + 2 * l] = ok ? (y->min - m) / sd : numMissingValue();
        q[3 + 2 * l] = ok ? (y->max - m) / sd : numMissingValue();
        if (ok) dspAppendChild(frame, dspNewLineLeaf(2, q + 2 + 2 * l, q, &p->nqAxis, &y->axis, 5));
    }
    // An axis from -3 to 3 cannot show the marks at 3.09 on either side, so the first and last are
    // dropped and 9 remain.
    int32_t first = p->nqAxis.width <= 6 ? 1 : 0, count = first ? 9 : 11;
    dspAppendChild(frame, dspNewVMarkLeaf(count, kRefQuant + first, &p->nqAxis, kRefLabels + first));
    DspNode *axis = dspNewAxisLeaf(&p->nqAxis, Point{198, 30}, 'h', 't');
    dspFrameLinkWidth(frame, axis);
    if (p->plotFrame) dspFrameLinkHeight(p->plotFrame, frame);
    DspNode *col = dspNewVList(dspNewBorderRect(0, 0, 0, 0, 95, frame), axis);
    dspAppendChild(col, dspNewStrLeaf(dspStrListItem(2, 40)));
    // A set nqPanel tells onewayRunOptions that the panel is built; from then on the menu state
    // shows or hides it.
    p->nqPanel = dspNewIfNode(onewayAnalysisState(p, 13), dspNewBorderRect(0, 0, 0, 1, 0, col));
    dspAppendChild(p->plotRow, p->nqPanel);
    docInval(&doc->doc);
    return 0;
}

void onewayNormalQuantileFree(PairIN *p) {
    MEMFree(&p->nqFract);
    MEMFree(&p->nqLines);
    axisRemoveAllDependents(&p->nqAxis);
}

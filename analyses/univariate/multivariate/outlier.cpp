// Outlier distances: each row's Mahalanobis distance from the mean of the Y
// columns under the report's correlations, and on request its jackknife
// distance (mean and covariance without that row, by rank-one updates of
// the inverse), plotted against the row number with the 95% reference
// line, and saved as columns.
#include <cmath>
#include <cstring>

#include "analyses/univariate/multivariate/multivar.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/matrix.h"
#include "numeric/sweep.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"

// Positions are coded against this copy of the scale, so it has to be taken after axisNiceScale
// and before the first xyFract call.
static void saveScale(AxisBase *saved, const AxisRecord *a) {
    saved->scaleType = a->scaleType, saved->orig = a->orig, saved->width = a->width;
}

// Worked in units of each column's standard deviation, about the report's
// means: the squares of values near the ends of the range of numbers would
// overflow or underflow. Removing the row from the crossproducts about the
// means is one rank-one update, (x - m)(x - m)' with weight -wW/W', the same
// as adding the means and taking out the row and the reduced means.
double corrJackknifeRow(CorrDoc *d, const double *x, const double *, int32_t row, double *work) {
    // Uses 4k doubles of work and the scratch matrix inv2. Take one column holding 0, 2, 4 without
    // weights and remove the 4: N = W = 3, the mean and deviation are both 2, and the steps below
    // use these numbers.
    int32_t k = d->nvars;
    double W = d->sumWeights, N = d->nUsed, w = 1;
    if (d->weightCol) {
        w = corrRowValue(d, d->weightCol, row);
        if (numIsMissing(w) || !(w > 0)) return numMissingValue();
    }
    if (d->freqCol) {
        double f = corrRowValue(d, d->freqCol, row);
        if (numIsMissing(f) || !(f > 0)) return numMissingValue();
        // Weight and frequency multiply into the amount by which the row counts in W.
        w *= f;
    }
    double W2 = W - w;
    // The reduced variance divides by N - 2, and the reduced mean by the weight that is left.
    if (!(N > 2) || !(W2 > 0) || !d->inv) return numMissingValue();
    double *dv = work, *z2 = work + k, *sc = work + 2 * k, *y = work + 3 * k;
    // In the example lever = 1 * 3 / 2 = 1.5.
    double lever = w * W / W2;
    for (int32_t j = 0; j < k; j++) {
        double s = d->std[j], u = s > 0 ? s : 1.0, sd = s > 0 ? 1.0 : 0.0;
        dv[j] = (x[j] - d->mean[j]) / u;
        double dm2 = -w * dv[j] / W2;  // the reduced mean less the mean
        // Here dv = 1 and dm2 = -0.5, so v = (2 - 1.5) / 1 = 0.5. That is the variance 2 of the
        // values 0 and 2, in units of the old deviation squared.
        double v = ((N - 1) * sd * sd - lever * dv[j] * dv[j]) / (N - 2);
        double s2 = v > 0 ? std::sqrt(v) : 0.0;
        // A column with no spread left is used unscaled, as in the Mahalanobis distance.
        sc[j] = s2 > 0 ? s2 : 1.0 / u;
        // The row's distance from the reduced mean in reduced deviations: (1 + 0.5) / 0.7071 =
        // 2.121 in the example.
        z2[j] = (dv[j] - dm2) / sc[j];
        if (!std::isfinite(z2[j])) return numMissingValue();
    }
    double *M = d->outlier->inv2;
    // The update changes the matrix in place, so every row starts from a fresh copy of the
    // report's inverse.
    std::memcpy(M, d->inv, sizeof(double) * size_t(k * (k + 1) / 2));
    // Turns the inverse correlation into the inverse of the crossproducts about the means, in
    // units of the deviations. The example gives 1 * 3 / 2 / 3 = 0.5, the inverse of the
    // crossproduct 2.
    for (int32_t i = 0; i < k * (k + 1) / 2; i++) M[i] *= N / (N - 1) / W;
    // The row leaves with its whole weight, as its mean and spread did above.
    symShermanMorrison(M, dv, -lever, k, y);
    // z2 was divided by sc, so the matrix has to be brought to the same units before the quadratic
    // form.
    symScaleOuter(M, sc, k, 0);
    // Goes back from crossproducts to a covariance with one row fewer. In the example the matrix
    // is now 1 and the factor 1 * 2 / 2 = 1, so q = 4.5 and the distance is 2.121, the same as (4
    // - 1) / 1.414.
    double q = symQuadForm(z2, M, k) * (N - 2) * W2 / (N - 1);
    // Rounding can leave a tiny negative form, which counts as distance 0.
    return q > 0 ? std::sqrt(q) : 0.0;
}

// Kind 2 is the jackknife distance, and any other kind the Mahalanobis distance. One missing cell
// makes the row's distance missing. xx holds k values of z, k of x, and then the work of
// corrJackknifeRow.
static double rowDistance(CorrDoc *d, int32_t kind, int32_t r, double *xx) {
    int32_t k = d->nvars;
    double *z = xx, *x = xx + k;
    for (int32_t j = 0; j < k; j++) {
        x[j] = corrRowValue(d, d->terms[j].column, r);
        if (numIsMissing(x[j])) return numMissingValue();
        // A constant column has no deviation to divide by, so its plain difference from the mean
        // is used.
        z[j] = d->std[j] > 0 ? (x[j] - d->mean[j]) / d->std[j] : x[j] - d->mean[j];
    }
    if (!d->inv) return numMissingValue();
    if (kind == 2) return corrJackknifeRow(d, x, z, r, xx + 2 * k);
    double q = symQuadForm(z, d->inv, k);
    return q > 0 ? std::sqrt(q) : 0.0;
}

static int32_t computeDistances(CorrDoc *d, int32_t kind, double *dist, double *maxDist) {
    int32_t k = d->nvars, n = d->nrows;
    // 2k doubles for z and x and 4k for the work of corrJackknifeRow.
    double *xx = MEMNewDoubles(6 * k, PSTR("xx"));
    if (!xx) return 1;
    ProgressRec *progress = nullptr;
    progressOpen(&progress, PSTR("Outlier Scoring"), n);
    // Rows not reached when the user stops the run stay missing.
    for (int32_t r = 0; r < d->nrows; r++) dist[r] = numMissingValue();
    *maxDist = 0;
    for (int32_t r = 0; r < n; r++) {
        // Progress is reported every tenth row, and a nonzero answer ends the run with code 3.
        if (r % 10 == 0 && progress && progressUpdate(progress, r, nullptr)) {
            progressClose(&progress);
            MEMFree(&xx);
            return 3;
        }
        dist[r] = rowDistance(d, kind, r, xx);
        if (!numIsMissing(dist[r]) && dist[r] > *maxDist) *maxDist = dist[r];
    }
    progressClose(&progress);
    MEMFree(&xx);
    return 0;
}

static DspNode *distancePlot(CorrDoc *d, XyFract *pos, AxisBase *saved, AxisRecord *axis, uint16_t help) {
    CorrOutlier *o = d->outlier;
    DspNode *vAxis = dspNewAxisLeaf(axis, Point{300, 40}, 'v', 'r');
    DspNode *hAxis = dspNewAxisLeaf(&o->rowAxis, Point{300, 30}, 'h', 't');
    DspNode *marks = dspNewMarkFLeaf(d->nrows, o->rowPos, pos);
    if (marks) {
        // The marks get the saved scales their positions were coded in as well as the live axes
        // they are drawn against.
        dspMarkFSetVectors(marks, &o->rowSaved, &o->rowAxis, saved, axis);
        dspMarkFAttachTable(marks, &d->doc);
    }
    // Without a usable limit the plot has no reference line.
    DspNode *line = o->limitOk ? dspNewLineLeaf(2, o->lineX, o->lineY, &o->rowAxis, axis, 261) : nullptr;
    DspNode *frame = dspFrameSetBackground(1, dspNewGFrame(Point{300, 300}, help, marks, line));
    // Linking the frame to its axes keeps their lengths equal when one is resized.
    if (frame && hAxis) dspFrameLinkWidth(frame, hAxis);
    if (frame && vAxis) dspFrameLinkHeight(frame, vAxis);
    DspNode *left = dspNewHListAligned('M', dspNewVStrLeaf(corrLabel(6)), dspNewBorderRect(2, 2, 0, 2, 0, vAxis));
    DspNode *right = dspNewVListAligned('C', dspNewBorderRect(2, 2, 2, 2, 63, frame),
                                        dspNewBorderRect(2, 0, 2, 2, 0, hAxis));
    dspAppendChild(right, dspNewStrLeaf(corrLabel(7)));
    return dspNewPicSet(dspNewBorderRect(5, 5, 5, 5, 0, dspNewHList(left, right)));
}

static int32_t corrDistancePlot(CorrDoc *d, double *dist, XyFract *pos, AxisBase *saved, AxisRecord *axis,
                                 int32_t kind, const unsigned char *title, unsigned char *state) {
    double maxDist = 0;
    int32_t rc = computeDistances(d, kind, dist, &maxDist);
    if (rc != 0) return rc;
    CorrOutlier *o = d->outlier;
    double F = 0, df2 = d->sumWeights - d->nvars - 1;
    // The limit needs positive degrees of freedom. Two columns with a weight sum of 20 have df2 =
    // 17 and F near 3.59, so the line lies at sqrt(2 * 3.59) = 2.68. Both plots share limitOk and
    // the line, which depend on the report and not on kind, so the second plot writes the same
    // values again.
    o->limitOk = df2 > 0 && quantileF(0.95, d->nvars, df2, &F) == 0 && F > 0;
    if (o->limitOk) {
        double limit = std::sqrt(d->nvars * F);
        o->lineY[0] = o->lineY[1] = limit;
        o->lineX[0] = 0, o->lineX[1] = d->nrows;
        // The axis has to reach the reference line even when every distance lies below it.
        if (limit > maxDist) maxDist = limit;
    }
    axisInit(axis);
    // With no positive distance and no limit, the top of the axis is taken as 1 so that it has
    // some length.
    axisNiceScale(d->nrows, 0, maxDist > 0 ? maxDist : 1, axis);
    axis->dlgFlags |= 2;
    saveScale(saved, axis);
    for (int32_t r = 0; r < d->nrows; r++)
        pos[r] = numIsMissing(dist[r]) ? XyFract(xyFractNone) : xyFract(dist[r], saved->scaleType, saved->orig, saved->width);
    uint16_t help = kind == 1 ? 5440 : 5450;
    DspNode *plot = distancePlot(d, pos, saved, axis, help);
    dspAppendChild(o->vlist, dspNewIfNode(state, dspNewReveal(1, help, dspNewStrLeafTitle(title), plot)));
    return 0;
}

// Leaves its arrays in the record on failure; corrOutlier then releases them with the record.
int32_t corrMahalanobis(CorrDoc *d) {
    CorrOutlier *o = d->outlier;
    int32_t n = d->nrows > 0 ? d->nrows : 1;
    o->mahalDist = MEMNewDoublesMissing(n, PSTR("Dist"));
    o->mahalPos = (XyFract *)MEMNewCount(n, (int32_t)sizeof(XyFract), PSTR("Dist"));
    if (!o->mahalDist || !o->mahalPos) return 1;
    return corrDistancePlot(d, o->mahalDist, o->mahalPos, &o->mahalSaved, &o->mahalAxis, 1, corrLabel(5),
                             &o->states[1]);
}

int32_t corrJackknife(CorrDoc *d) {
    sbSetText(PSTR("Jackknife Distance"));
    CorrOutlier *o = d->outlier;
    int32_t k = d->nvars, n = d->nrows > 0 ? d->nrows : 1;
    // inv2 lives just for this computation, so corrJackknifeRow can be called nowhere but inside
    // it.
    o->inv2 = MEMNewDoubles(k * (k + 1) / 2, PSTR("inv2"));
    o->jackDist = MEMNewDoublesMissing(n, PSTR("Dist2"));
    o->jackPos = (XyFract *)MEMNewCount(n, (int32_t)sizeof(XyFract), PSTR("Dist2"));
    if (!o->inv2 || !o->jackDist || !o->jackPos) {
        MEMFreeList(&o->inv2, &o->jackDist, &o->jackPos, nullptr);
        return 1;
    }
    int32_t rc = corrDistancePlot(d, o->jackDist, o->jackPos, &o->jackSaved, &o->jackAxis, 2, corrLabel(14),
                                   &o->states[2]);
    MEMFree(&o->inv2);
    docInval(&d->doc);
    sbSetText(PSTR(""));
    return rc;
}

// The jackknife plot starts hidden because it is computed on request.
static void resetStates(CorrOutlier *o) { o->states[0] = 3, o->states[1] = 1, o->states[2] = 0, o->states[3] = 0; }

int32_t corrOutlier(CorrDoc *d) {
    if (d->outlier) {
        resetStates(d->outlier);
        return 0;
    }
    sbSetText(PSTR("Outlier Distance"));
    CorrOutlier *o = (CorrOutlier *)MEMNewClear((int32_t)sizeof(CorrOutlier), PSTR("Outlier"));
    if (!o) return 1;
    // The record is attached before it is filled, because corrMahalanobis and the plot code reach
    // it through the report.
    d->outlier = o;
    int32_t n = d->nrows > 0 ? d->nrows : 1;
    o->rowPos = (XyFract *)MEMNewCount(n, (int32_t)sizeof(XyFract), PSTR("Dist"));
    if (!o->rowPos) {
        corrOutlierFree(d);
        return 1;
    }
    axisInit(&o->rowAxis);
    axisNiceScale(0, 0, d->nrows, &o->rowAxis);
    o->rowAxis.dlgFlags |= 2;
    saveScale(&o->rowSaved, &o->rowAxis);
    // Rows are numbered from 1 on the axis, while the arrays start at 0.
    for (int32_t r = 0; r < d->nrows; r++) o->rowPos[r] = xyFract(r + 1, o->rowSaved.scaleType, o->rowSaved.orig, o->rowSaved.width);
    resetStates(o);
    o->vlist = dspNewVList(nullptr, nullptr);
    // The plot is made before its outline goes into the report, so a
    // failure leaves no pop-up behind that names a released record.
    int32_t rc = corrMahalanobis(d);
    if (rc != 0) {
        dspDispose(o->vlist);  // the plots in it refer to the record
        o->vlist = nullptr;
        corrOutlierFree(d);
        return rc;
    }
    DspNode *popup =
        dspNewPopupLeaf(corrOutlierMenuId, o->states, uintptr_t(d), uintptr_t(o), corrOutlierMenuItem, dspPopupMarkProc);
    DspNode *content = dspNewHList(popup, o->vlist);
    dspAppendChild(d->root, dspNewIfNode(&d->prefs[8], dspNewReveal(1, 5450, dspNewStrLeaf(corrLabel(17)), content)));
    docRelayout(&d->doc, nullptr);
    return 0;
}

int32_t corrOutlierMenuItem(uintptr_t doc, uintptr_t, int16_t item, int16_t, int16_t mode, int32_t) {
    CorrDoc *d = reinterpret_cast<CorrDoc *>(doc);
    if (item < 1) return 2;
    if (!d->outlier) {
        int32_t rc = corrOutlier(d);
        if (rc != 0) return rc;
    }
    CorrOutlier *o = d->outlier;
    // Items 3 and 4 save the Mahalanobis and the jackknife distances, numbers 1 and 2 for
    // corrSaveDistance.
    if (item == 3 || item == 4) return corrSaveDistance(d, item - 2);
    if (item > 2) return 0;
    unsigned char *b = &o->states[item];
    unsigned char before = *b;
    menuToggleItemState(b, int16_t(mode & 3 ? mode & 3 : 3));
    // The first opening of the jackknife plot computes it. If that fails, the bit is cleared again
    // and the plot stays closed.
    if (item == 2 && (*b & 1) && !o->jackDist) {
        int32_t rc = corrJackknife(d);
        if (rc != 0) *b &= uint8_t(~1);
    }
    if (*b != before) {
        docRelayout(&d->doc, nullptr);
        docInval(&d->doc);
    }
    return 0;
}

// Works without the outline having been opened, by building what is needed first. A jackknife plot
// made on this path stays hidden, since its state byte is not changed.
int32_t corrSaveDistance(CorrDoc *d, int32_t which) {
    if (docRefuseIfLocked(&d->doc)) return 0;
    if (!d->outlier) {
        int32_t rc = corrOutlier(d);
        if (rc != 0) return rc;
    }
    CorrOutlier *o = d->outlier;
    if (which == 2 && !o->jackDist) {
        int32_t rc = corrJackknife(d);
        if (rc != 0) return rc;
    }
    const double *dist = which == 1 ? o->mahalDist : o->jackDist;
    SmdTable *t = d->doc.table;
    // Checked before the column is made, so a refusal leaves no empty column in the table.
    if (!smdRowMapCheck(d->rowMap)) return 2;
    SmdVar *v = smdVarNew(t, corrLabel(which == 1 ? 13 : 18), 8, smdNumeric, 0, 0);
    if (!v) return 1;
    if (smdAddVar(t, v, -1) < 0) {
        // A column the table did not take still belongs to this function.
        smdVarDispose(v);
        return 1;
    }
    // Distances are in launch row order, and the row map carries them to where those rows are now.
    smdRowMapPutDoubles(d->rowMap, v, dist);
    return 0;
}

void corrOutlierFree(CorrDoc *d) {
    CorrOutlier *o = d->outlier;
    if (!o) return;
    // The axes are members of the record, so their dependents are detached before its memory goes.
    axisRemoveAllDependents(&o->mahalAxis);
    axisRemoveAllDependents(&o->rowAxis);
    axisRemoveAllDependents(&o->jackAxis);
    MEMFreeList(&o->mahalDist, &o->rowPos, &o->mahalPos, &o->jackDist, &o->jackPos, &o->inv2, nullptr);
    MEMFree(&d->outlier);
}

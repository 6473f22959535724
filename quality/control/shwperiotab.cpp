// The periodogram of a process column: the table of ordinates, its two
// overlay plots and the white-noise test in a text window.
#include <cmath>
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "graphs/services.h"
#include "kit/quickdraw.h"
#include "numeric/colvec.h"
#include "quality/control/shwperio.h"
#include "shell/appstate.h"
#include "shell/docs.h"
#include "shell/textwin.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Takes one column from its values to a shown table, two plots and a test window. The longest
// gap-free stretch goes through the Fourier sums, the ordinates and the smoothing, all in one
// scratch block. The white-noise window opens before the table is made, so it stays even if the
// table then fails. The table is filled, shown and renamed before the plots are opened on it.
static void whiteNoiseWindow(ConstStr255Param name, double kappa, double ks) {
    Str255 title, line;
    pstrCopy(PSTR("White-Noise Test for "), title);
    pstrAppend(title, name);
    Handle w = logOpenTextWindow(title);
    if (!w) return;
    logAppendPString(w, title);
    logAppendChar(w, '\r');
    pstrCopy(PSTR("\rFisher's Kappa = "), line);
    pstrAppendDouble(line, kappa);
    logAppendPString(w, line);
    pstrCopy(PSTR("\rBartlett's Kolmogorov-Smirnov = "), line);
    pstrAppendDouble(line, ks);
    logAppendPString(w, line);
}

int32_t shwPeriodogram(SmdTable *table, SmdVar *column) {
    utilWatchCursor();
    bool keepZero = (appModifierCode() & 4) != 0;
    Str255 title, name;
    pstrCopy(smdVarName(column), name);
    pstrCopy(PSTR("Periodogram for "), title);
    pstrAppend(title, name);
    if (title[0] > 63) title[0] = 63;
    double *x = nullptr;
    vecFromColumn(table, column, &x);
    if (!x) return 1;
    int32_t start = 0, n = shwLongestStretch(x, smdGetRowCount(table), &start);
    if (n < 4) {
        MEMFree(&x);
        docAdjustCursor();
        return 2;
    }
    // The stretch moves to the front of the same buffer; the two areas can overlap, hence memmove.
    memmove(x, x + start, (size_t)n * sizeof(double));
    int32_t m = n / 2 + 1;
    double *scx = MEMNewDoubleArray(6 * m, TAG("scx"));
    if (!scx) {
        MEMFree(&x);
        return 1;
    }
    double *A = scx, *B = A + m, *P = B + m, *S = P + m, *F = S + m, *T = F + m, p0, kappa, ks;
    shwFourierSums(x, n, m, A, B);
    shwPeriodogramOf(A, B, n, m, keepZero, P, &p0);
    // A stretch of 4 or 5 values gives m 3, for which there is no test, so only the table and
    // plots appear.
    if (shwWhiteNoiseStats(P, m, n, p0, &kappa, &ks)) whiteNoiseWindow(name, kappa, ks);
    const double weights[] = {0.25, 0.5, 0.25};
    // The weights sum to 1, so before the scaling below a constant level stays as it is.
    shwSmoothSeries(P, m, weights, 3, S);
    for (int32_t k = 0; k < m; k++) S[k] /= 12.566370614359172;
    // Room for all seven columns.
    SmdTable *out = smdNew(7, m);
    static const char *names[7] = {"Period", "Cycles", "Freq", "Sine", "Cosine", "Periodogram", "Sm Periodogram"};
    SmdVar *cols[7] = {};
    bool ok = out != nullptr;
    for (int32_t c = 0; ok && c < 7; c++) {
        Str255 cn;
        cn[0] = (unsigned char)strlen(names[c]);
        memcpy(cn + 1, names[c], cn[0]);
        cols[c] = smdVarNew(out, cn, 8, smdNumeric, 0, 0);
        ok = cols[c] != nullptr;
    }
    // Columns not yet added are not the table's to dispose.
    int32_t added = 0;
    while (ok && added < 7 && smdAddVar(out, cols[added], -1) >= 0) added++;
    // Only the columns from added on are still loose; the earlier ones go with the table, and null
    // entries were never made.
    if (added < 7)
        for (int32_t c = added; c < 7; c++)
            if (cols[c]) smdVarDispose(cols[c]);
    ok = ok && added == 7;
    ok = ok && smdAppendRows(out, m);
    if (!ok) {
        if (out) smdDispose(out);
        MEMFree(&x);
        MEMFree(&scx);
        docAdjustCursor();
        return 1;
    }
    for (int32_t k = 0; k < m; k++) {
        F[k] = 2 * shwPi * k / n;
        T[k] = k == 0 ? numMissingValue() : (double)n / k;
        // With n 12 and k 3 the row starts with period 4, 0.25 cycles per value and the angle pi /
        // 2. Index 0 has no finite period, so that cell is missing.
        double row[7] = {T[k], (double)k / n, F[k], B[k] * 2 / n, A[k] * 2 / n, P[k], S[k]};
        for (int32_t c = 0; c < 7; c++) smdVarSetValue(out, cols[c], k, &row[c]);
    }
    // The port is saved around the showing of the table and put back whether or not that succeeds.
    GrafPtr port;
    GetPort(&port);
    int32_t shown = svdShowTable(out);
    SetPort(port);
    if (!shown) {
        // A table that could not be shown still belongs to this function, so it goes together with
        // the scratch memory.
        smdDispose(out);
        MEMFree(&x);
        MEMFree(&scx);
        docAdjustCursor();
        return 1;
    }
    smdRename(out, title);
    plotOpenFor(out, cols[0], cols[5]);
    plotOpenFor(out, cols[2], cols[5]);
    MEMFree(&x);
    MEMFree(&scx);
    docAdjustCursor();
    return 0;
}

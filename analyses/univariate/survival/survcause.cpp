// Competing causes: for each level group and cause a Weibull fit of that
// cause's times, the other causes counted as censored; the product of the
// cause-specific fitted survivals is the overall survival, drawn on the
// survival plot, optionally with chosen causes left out; the cause pop-up
// saves the estimates and the causes' log-log survival.
#include <cmath>
#include <cstring>

#include "analyses/univariate/survival/surv.h"
#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/launchdlg.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/quickdraw.h"
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Splits the failures of each level group by cause and combines the separate fits into one risk
// curve. survCompetingCauses picks the cause column, maps it onto the launch rows and allocates;
// then, for each group, causeCounts recounts the events cause by cause, survMleFit estimates them
// and causeReport lays out the table. survOverallRisk turns the stored estimates into curves, and
// survCausePopup calls it again when causes are left out. The results live on the SurvRecord, with
// cause k of group g at index g * n + k, and a non-null causeEst marks the analysis as run.
static const unsigned char *L(int32_t k) { return dspStrListItem(24018, k); }

// causeVar is released only while causeChosen says it was filled. The entries of causeNames point
// into causePack, so the array is freed without freeing its strings one by one.
void survCausesFree(SurvRecord *r) {
    if (r->causeChosen) statVarFree(&r->causeVar);
    r->causeChosen = 0;
    MEMFree(&r->causeLevel);
    strPackFree(&r->causePack);
    MEMFree(&r->causeNames);
    MEMFree(&r->causeEst);
    MEMFree(&r->causeSurv);
    MEMFree(&r->causeOutLLS);
    MEMFree(&r->causeMsg);
}

// The survival is exp(-(t / scale)^shape), so t = 10 with scale 10 and shape 2 gives log survival
// -1 and survival 0.368. Another kind or a missing parameter gives survival 1, log 0, which lets a
// cause without a fit drop out of the sum in survOverallRisk.
double survDistSurvival(int32_t kind, double t, const double *params, int32_t wantLog) {
    if (kind != 1 || numIsMissing(params[0]) || numIsMissing(params[1])) return wantLog ? 0 : 1;
    double h = std::pow(t / params[0], params[1]);
    return wantLog ? -h : std::exp(-h);
}

// Shows one field out of an array of records: values points at the field in the first record and
// the following values lie stride doubles apart. The callers here pass 6, the number of doubles
// allocated for each SurvCauseEst.
DspNode *survCauseNumvLeaf(int32_t n, const double *values, int16_t width, int16_t decimals,
                           const unsigned char *label, uint16_t help, int32_t stride) {
    DspNode *leaf = dspNewNumvLeaf(n, values, width, decimals, label, help);
    if (leaf) dspNumvSetCount(leaf, -stride);
    return leaf;
}

// The result is a counted array, as survOverallRisk reads it: the number chosen in element 0, then
// the zero-based cause indices. The caller frees it, and takes null as no choice made.
int16_t *survChooseCauses(int32_t n, unsigned char **names, ConstStr255Param prompt, ConstStr255Param title) {
    DlgState st = {};
    st.flags = 0;
    st.title = (unsigned char *)title;
    return dlgChooseStrings(&st, names, n, -255, prompt, prompt, PSTR("Selected"));
}

// Returns 0 when the cause column is ready, 2 when there is no usable column and 1 when memory
// runs out; a column passed in skips the dialog.
static int32_t chooseColumn(SurvRecord *r, SmdVar *v) {
    if (!v) {
        SmdVar **cols = nullptr;
        int32_t n = dlgSelectColumns(r->doc.table, 1, 8, L(59), &cols);
        v = n > 0 && cols ? cols[0] : nullptr;
        MEMFree(&cols);
    }
    if (!v) return 2;
    sbSetText(PSTR("Causes"));
    StatVar *sv = &r->causeVar;
    std::memset(sv, 0, sizeof *sv);
    pstrCopyMax(smdVarName(v), sv->name, 39);
    sv->modelType = 2;
    sv->table = r->doc.table;
    sv->column = v;
    // Set before the levels are read, so the flag already covers causeVar; the failure branch
    // below frees the variable and takes the flag back.
    r->causeChosen = 1;
    if (statVarLevels(r->doc.table, sv, nullptr) != 0 || sv->levelCount < 1) {
        statVarFree(sv);
        r->causeChosen = 0;
        return 2;
    }
    // The levels come over the table's rows now; the groups hold launch rows.
    MEMFree(&r->causeLevel);
    // At least one element is requested, so that an empty launch does not ask for zero bytes.
    r->causeLevel = (int32_t *)MEMNewCountAlert(r->nRows > 0 ? r->nRows : 1, 4, PSTR("causeLevel"));
    if (!r->causeLevel) return 1;
    for (int32_t i = 0; i < r->nRows; i++) {
        int32_t row = survTableRow(r, i);
        // A launch row without a current table row, or beyond the level array, gets -1, which
        // equals no cause index because those start at 0.
        r->causeLevel[i] = row >= 0 && row < sv->rowCount ? sv->rowLevel[row] : -1;
    }
    return 0;
}

// Sets nCauses, which allocCauses and the loops over causes depend on, so it has to run before
// them.
static int32_t causeNamesFill(SurvRecord *r) {
    int32_t n = r->nCauses = r->causeVar.levelCount;
    // The array has two halves: entries 0 to n - 1 name the causes, and from n + 1 on
    // survOverallRisk writes the names of the omitted ones. With 3 causes that is 7 entries, 0 to
    // 2 and 4 to 6, with entry 3 left null.
    r->causeNames = (unsigned char **)MEMNewClear((2 * n + 1) * (int32_t)sizeof(unsigned char *), PSTR("CauseName"));
    // Room for a name per cause plus the outline title that causeReport takes for each group.
    r->causePack = strPackNew(256, n + survGroupCount(r) + 1);
    if (!r->causeNames || !r->causePack) return 1;
    for (int32_t k = 0; k < n; k++) {
        unsigned char *s = strPackNext(r->causePack);
        if (!s) return 1;
        statVarLevelText(&r->causeVar, k, s);
        r->causeNames[k] = s;
    }
    return 0;
}

// Scratch space reused for every group and cause, indexed from 1 like the group's times. nCens
// points into the block of nFail, so freeing nFail releases both. Once set, anyZero stays set for
// the groups that follow.
struct CauseWork {
    int32_t *nFail, *nCens;
    double *y;
    bool anyZero;
};

// The cause level of a row of the launch; rows deleted since have none.
static int32_t causeOf(const SurvRecord *r, int32_t row) {
    return r->causeLevel && row >= 0 && row < r->nRows ? r->causeLevel[row] : -1;
}

// Cause k's counts in group g: events of other causes count as censored.
static void causeCounts(SurvRecord *r, SurvGroup *grp, int32_t k, CauseWork *w, SurvCauseEst *est) {
    double F = 0, C = 0, S = 1;
    for (int32_t d = 1; d <= grp->nTimes; d++) {
        // The counts start as the group's own, and each event of another cause is then moved from
        // failed to censored. With 3 events and 1 censored at a time, one event of another cause
        // leaves 2 and 2. The sum does not change, so the group's atRisk still holds.
        w->nCens[d] = grp->censored[d];
        w->nFail[d] = grp->events[d];
        for (int32_t i = grp->runStart[d]; i < grp->runStart[d] + grp->rowCount[d]; i++) {
            int32_t row = grp->rowIndex[i];
            // Censored rows are already in nCens; counting them here would add them twice.
            if (r->censor && r->censor[row] != 0) continue;
            if (causeOf(r, row) == k) continue;
            int32_t f = r->freq ? r->freq[row] : 1;
            w->nFail[d] -= f;
            w->nCens[d] += f;
        }
        F += w->nFail[d];
        C += w->nCens[d];
        // Product-limit step for this cause alone: 2 failures among 10 at risk multiply S by 0.8.
        if (grp->atRisk[d] > 0) S *= 1 - double(w->nFail[d]) / grp->atRisk[d];
        // log(-log S) exists only strictly between 0 and 1, so the times before the cause's first
        // event, and those after S reaches 0, get a missing value.
        w->y[d] = S > 0 && S < 1 ? std::log(-std::log(S)) : numMissingValue();
        // A second pass over the rows, because y[d] is known only after all rows of this time are
        // sorted into failed and censored. Each row is written for its own cause alone, so the
        // causes can share one causeOutLLS.
        for (int32_t i = grp->runStart[d]; i < grp->runStart[d] + grp->rowCount[d]; i++) {
            int32_t row = grp->rowIndex[i];
            if ((!r->censor || r->censor[row] == 0) && causeOf(r, row) == k) r->causeOutLLS[row] = w->y[d];
        }
    }
    est->events = F;
    est->censored = C;
    est->survZero = 1;
    // Events at time 0 have no logarithm, so their share is kept apart as a survival factor: 2
    // such failures among 20 observations give survZero 0.9.
    if (grp->nTimes >= 1 && grp->times[1] == 0 && w->nFail[1] > 0 && F + C > 0) {
        est->survZero = 1 - w->nFail[1] / (F + C);
        w->anyZero = true;
    }
}

// The pop-up delivers item before menu while survCausePopup expects menu first, so the two are
// swapped here.
static int32_t causePopupProc(uintptr_t rec, uintptr_t, int16_t item, int16_t menu, int16_t, int32_t) {
    return survCausePopup(reinterpret_cast<SurvRecord *>(rec), menu, item);
}

// Lays out one group's causes; its records are the n consecutive ones starting at g * n, which
// lets each column step through them with a stride of 6.
static void causeReport(SurvRecord *r, int32_t g, bool anyZero) {
    int32_t n = r->nCauses;
    unsigned char *title = strPackNext(r->causePack);
    if (!title) return;
    pstrCopy(L(60), title);
    pstrTrim(title);
    if (r->groupCol) {
        pstrAppend(title, L(61));
        pstrAppend(title, r->groups[g].name);
    }
    SurvCauseEst *e = &r->causeEst[g * n];
    DspNode *tab = survTabTable(dspNewStvLeaf(n, r->causeNames, r->causeVar.name, 8841));
    // Widths from the values would read the records' other fields too: fixed.
    DspNode *cols[7] = {survCauseNumvLeaf(n, &e->scale, 12, 99, L(34), 8841, 6),
                        survCauseNumvLeaf(n, &e->shape, 12, 99, L(35), 8841, 6),
                        dspNewStvLeaf(n, r->causeMsg + g * n, PSTR(""), 8841),
                        survCauseNumvLeaf(n, &e->events, 6, 0, L(11), 8841, 6),
                        survCauseNumvLeaf(n, &e->censored, 6, 0, L(12), 8841, 6),
                        anyZero ? survCauseNumvLeaf(n, &e->survZero, 9, 6, L(62), 8841, 6) : nullptr,
                        survCauseNumvLeaf(n, &e->logLik, 10, 99, L(64), 8841, 6)};
    // The column for survival at zero is null unless anyZero is set, and null columns are skipped.
    for (DspNode *c : cols)
        if (tab && c) dspAppendChild(tab, c);
    DspNode *body = dspNewVList(dspNewStrLeaf(L(31)), dspNewBorderRect(5, 1, 5, 1, 0, tab));
    DspNode *outline = dspNewReveal(1, 8841, dspNewStrLeaf(title), body);
    if (!outline) return;
    // Every group's outline carries the pop-up, but it acts on the whole record, so a choice made
    // in one group changes the curves of all of them.
    dspAppendChild(outline, dspNewPopupLeafStd(survCauseMenuId, nullptr, (uintptr_t)r, 0, causePopupProc));
    dspAppendChild(r->content, outline);
}

// The work arrays have one element more than the launch rows because times are counted from 1. On
// failure the blocks already obtained stay with their owners for the caller to release.
static int32_t allocCauses(SurvRecord *r, CauseWork *w) {
    int32_t n = r->nCauses, G = survGroupCount(r), rows = r->nRows + 1;
    w->nFail = (int32_t *)MEMNewZero(2 * rows * (int32_t)sizeof(int32_t), PSTR("nFail"));
    w->nCens = w->nFail ? w->nFail + rows : nullptr;
    w->y = MEMNewDoublesMissing(rows, PSTR("time"));
    if (!r->causeOutLLS) r->causeOutLLS = MEMNewDoublesMissing(rows, PSTR("causeOutLLS"));
    // Starting from missing values means a cause that is not fitted keeps a missing scale and
    // shape, which survDistSurvival reads as survival 1.
    r->causeEst = (SurvCauseEst *)MEMNewDoublesMissing(6 * n * G, PSTR("CauseEst"));
    r->causeMsg = (unsigned char **)MEMNewClear(n * G * (int32_t)sizeof(unsigned char *), PSTR("cMsg"));
    return w->nFail && w->y && r->causeOutLLS && r->causeEst && r->causeMsg ? 0 : 1;
}

// Returns 0 when the causes were run, -1 when estimates already exist, 2 when nothing was started
// and 1 when memory runs out.
int32_t survCompetingCauses(SurvRecord *r, SmdVar *column) {
    utilWatchCursor();
    if (r->causeEst) return -1;
    if (r->causeChosen) {
        alertMessage(L(66));
        return 2;
    }
    // The causes of the launch rows are read from the table: a row that
    // took part and was deleted since has none, and would count censored.
    if (smdRowMapUsedDeleted(r->rowMap)) return smdRowMapTellChanged(), 2;
    if (chooseColumn(r, column)) return 2;
    sbSetText(PSTR("Cause names"));
    CauseWork w = {};
    int32_t rc = causeNamesFill(r);
    sbSetText(PSTR("allocations"));
    if (rc == 0) rc = allocCauses(r, &w);
    int32_t n = r->nCauses, G = survGroupCount(r);
    SurvGroup *now = rc ? nullptr : survLaunchGroups(r, G);
    if (rc || !now) {
        survGroupsFree(&now, G);
        MEMFree(&w.nFail);
        MEMFree(&w.y);
        // A remaining causeEst would make the next call take the analysis as done.
        MEMFree(&r->causeEst);
        return 1;
    }
    ProgressRec *pr = nullptr;
    progressOpen(&pr, L(67), n * G);
    for (int32_t g = 0; g < G; g++) {
        if (hostEscPressed()) break;
        SurvGroup *grp = &now[g];
        bool stop = false;
        for (int32_t k = 0; k < n && !stop; k++) {
            sbPrintf("cause %ld of %ld", (long)k, (long)n);
            SurvCauseEst *e = &r->causeEst[g * n + k];
            causeCounts(r, grp, k, &w, e);
            r->causeMsg[g * n + k] = (unsigned char *)PSTR("");
            // Two parameters are not estimated from fewer than two events; the message stands in
            // the table instead, while the counts and survZero still show.
            if (e->events < 2) {
                r->causeMsg[g * n + k] = (unsigned char *)PSTR("<2 events");
                stop = pr && progressUpdate(pr, g * n + k + 1, nullptr) != 0;
                continue;
            }
            sbPrintf("NR for cause %ld", (long)k);
            survMleTrace(nullptr, r->causeNames[k]);
            double out[6], ll = numMissingValue();
            const unsigned char *msg = nullptr;
            // The arrays are passed from element 1 because the fit expects the first time at index
            // 0. The zero argument asks for no limits, so just out[0] and out[1] are used
            // afterwards.
            int32_t fit = survMleFit(survKindWeibull, 0, grp->nTimes, grp->times + 1, grp->logTimes + 1, w.nFail + 1,
                                     w.nCens + 1, w.y + 1, out, &ll, &msg, pr, g * n + k);
            if (msg) r->causeMsg[g * n + k] = (unsigned char *)msg;
            if (fit == -1) stop = true;
            if (fit == 0) {
                // The fit works with the location and sigma of ln t: out[0] = 2.3026 and out[1] =
                // 0.5 become scale 10 and shape 2.
                e->scale = std::exp(out[0]);
                e->shape = 1 / out[1];
                e->logLik = ll;
            }
        }
        // Runs after a stop as well, so the causes already fitted in this group are still
        // reported.
        causeReport(r, g, w.anyZero);
        if (stop) break;
    }
    survOverallRisk(r, nullptr);
    progressClose(&pr);
    survGroupsFree(&now, G);
    MEMFree(&w.nFail);
    MEMFree(&w.y);
    docAdjustCursor();
    return 0;
}

// Takes the counted array of survChooseCauses, or null for no omissions. The first call allocates
// the curves and adds the lines; later calls refill the same arrays, which the linked lines were
// given, and the caller asks for the redraw.
int32_t survOverallRisk(SurvRecord *r, const int16_t *omitted) {
    sbSetText(PSTR("Overall Risk"));
    int32_t n = r->nCauses, G = survGroupCount(r);
    bool first = !r->causeSurv;
    // Each group owns 96 doubles: the survivals from 0, the times from 32 and the line's style at
    // 48.
    if (first) r->causeSurv = MEMNewDoublesZero(96 * G, PSTR("causeSurv"));
    if (!r->causeSurv) return 1;
    int32_t nOmit = omitted ? omitted[0] : 0;
    if (nOmit < 0 || nOmit > n) nOmit = 0;
    unsigned char **omitNames = r->causeNames + n + 1;
    for (int32_t i = 0; i < nOmit; i++) {
        int32_t k = omitted[1 + i];
        omitNames[i] = k >= 0 && k < n ? r->causeNames[k] : (unsigned char *)PSTR("");
    }
    // With nothing omitted the list still shows one line, so its first entry takes a fixed text.
    if (nOmit == 0) omitNames[0] = (unsigned char *)L(69);
    if (nOmit > 0 && !r->omitList && r->survRow) {
        r->omitList = dspNewStvLeaf(nOmit, omitNames, L(65), 8841);
        if (r->omitList) dspAppendChild(r->survRow, dspNewBorderRect(8, 12, 2, 2, 0, r->omitList));
    } else if (r->omitList) {
        dspStvSetCount(r->omitList, nOmit > 0 ? nOmit : 1);
    }
    for (int32_t g = 0; g < G; g++) {
        if (hostEscPressed()) break;
        double *surv = r->causeSurv + 96 * g, *xs = surv + 32;
        // The step starts at a sixtieth of the axis and doubles after every fourth point. On an
        // axis from 0 to 60 the times are 0, 1, 2, 3, 4, 6, 8, 10, 12, 16, 20, 24, 28, 36, 44 and
        // 52.
        double x0 = r->timeAxis.orig, s = r->timeAxis.width / 60, x = x0;
        for (int32_t i = 0; i < 16; i++) {
            xs[i] = x;
            double Lsum = 0;
            for (int32_t k = 0; k < n; k++) {
                bool out = false;
                for (int32_t j = 0; j < nOmit; j++) out = out || omitted[1 + j] == k;
                if (out) continue;
                const SurvCauseEst *e = &r->causeEst[g * n + k];
                double p[2] = {e->scale, e->shape};
                // Adding logs multiplies the survivals: two causes at 0.9 and 0.8 give 0.72.
                Lsum += survDistSurvival(1, x, p, 1);
                // The share surviving time 0 is a further factor. When it is 0, a hugely negative
                // number replaces log(0) and the exponential below becomes 0.
                if (e->survZero != 1) Lsum += e->survZero > 0 ? std::log(e->survZero) : -1e300;
            }
            surv[i] = std::exp(Lsum);
            x += s;
            if (i == 3 || i == 7 || i == 11) s *= 2;
        }
        if (first && r->survFrame) {
            // The style is kept in the curve's own block, so the pointer given to the line lasts
            // as long as its points.
            uint32_t *style = reinterpret_cast<uint32_t *>(surv + 48);
            *style = uint32_t(g % 12 + 3 + 0x100);
            DspNode *line = dspNewLineLeafLinked(16, xs, surv, &r->timeAxis, &r->survAxis, style);
            if (line) dspAppendChild(r->survFrame, line);
        }
    }
    return 0;
}

// Builds a new table with a row for each group and cause, groups in the outer order; returns 1
// when the table or one of its columns cannot be made.
int32_t survSaveCauses(SurvRecord *r) {
    SmdTable *src = r->doc.table;
    int32_t n = r->nCauses, G = survGroupCount(r);
    SmdTable *t = smdNew(10, n * G);
    if (!t) return 1;
    Str255 name;
    pstrCopyMax(smdGetNameC(src), name, 200);
    pstrAppend(name, L(60));
    smdSetName(t, name);
    SmdVar *group = nullptr, *cause, *cols[6];
    bool ok = true;
    if (r->groupCol) {
        group = smdVarNew(t, smdVarName(r->groupCol), smdVarEntryWidth(r->groupCol), smdVarType(r->groupCol),
                          smdVarModelType(r->groupCol), 0);
        ok = group && smdAddVar(t, group, -1) != 0;
    }
    SmdVar *cv = r->causeVar.column;
    cause = ok ? smdVarNew(t, smdVarName(cv), smdVarEntryWidth(cv), smdVarType(cv), smdVarModelType(cv), 0) : nullptr;
    ok = ok && cause && smdAddVar(t, cause, -1) != 0;
    // The labels must follow the order of the fields in SurvCauseEst from scale on, because the
    // values are copied by position as e[j].
    static const int32_t items[6] = {34, 35, 11, 12, 62, 64};
    for (int32_t k = 0; k < 6 && ok; k++) {
        cols[k] = smdVarNew(t, L(items[k]), 8, smdNumeric, 0, 0);
        ok = cols[k] && smdAddVar(t, cols[k], -1) != 0;
    }
    if (!ok) {
        smdDispose(t);
        return 1;
    }
    smdAppendRows(t, n * G);
    int32_t row = 0;
    unsigned char cell[256];
    for (int32_t g = 0; g < G; g++)
        for (int32_t k = 0; k < n; k++, row++) {
            // The group's value is copied from one of its rows still in the table; without such a
            // row the cell is left unset.
            int32_t first = group ? survGroupTableRow(r, &r->groups[g]) : -1;
            if (first >= 0) {
                smdVarValue(src, r->groupCol, first, cell);
                smdVarSetValue(t, group, row, cell);
            }
            // the cause's level value: the first row of that level
            for (int32_t i = 0; i < r->nRows; i++)
                if (causeOf(r, i) == k && survTableRow(r, i) >= 0) {
                    smdVarValue(src, cv, survTableRow(r, i), cell);
                    smdVarSetValue(t, cause, row, cell);
                    break;
                }
            const double *e = &r->causeEst[g * n + k].scale;
            for (int32_t j = 0; j < 6; j++) smdVarSetValue(t, cols[j], row, &e[j]);
        }
    GrafPtr saved;
    GetPort(&saved);
    svdShowTable(t);
    SetPort(saved);
    return 0;
}

// Item 1 redraws the risk without the chosen causes, item 2 saves the estimates as a table, and
// item 3 adds the causes' log-log survival to the source table as a new column.
int32_t survCausePopup(SurvRecord *r, int16_t menu, int16_t item) {
    switch (item) {
        case 1: {
            int16_t *chosen = survChooseCauses(r->nCauses, r->causeNames, L(68), PSTR("Cause"));
            if (chosen) {
                if (survOverallRisk(r, chosen) == 0) docInval(&r->doc);
                MEMFree(&chosen);
            }
            return 0;
        }
        case 2: return survSaveCauses(r);
        case 3: {
            if (!r->causeOutLLS) return 3;
            // causeOutLLS is indexed by launch row, so the row map must pass its check before the
            // values are written back through it.
            if (!smdRowMapCheck(r->rowMap)) return 0;
            SmdTable *t = r->doc.table;
            SmdVar *v = smdVarNew(t, L(22), 8, smdNumeric, 0, 0);
            if (!v || smdAddVar(t, v, -1) == 0) return 1;
            smdRowMapPutDoubles(r->rowMap, v, r->causeOutLLS);
            return 0;
        }
        default: return 0;
    }
}

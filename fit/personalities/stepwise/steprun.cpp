// The Stepwise personality's set-up and report: the checks that refuse a
// model it cannot step, the crossproducts of the parameters and the
// response, the first fits (the full model for Cp, then the intercept
// alone), the control panel, the current estimates with their boxes and
// the step history; and the close.
#include <cmath>
#include <cstring>

#include "fit/personalities/services.h"
#include "fit/personalities/stepwise/step.h"
#include "display/ctlleaf.h"
#include "display/dsplist.h"
#include "display/dspnode.h"
#include "display/dspoutline.h"
#include "display/dsptext.h"
#include "display/editleaf.h"
#include "display/popleaf.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/matrix.h"
#include "numeric/sortties.h"
#include "numeric/statvar.h"
#include "numeric/sweep.h"
#include "fit/core/fitlocal.h"
#include "table/rowstate.h"
#include "shell/appstate.h"
#include "shell/docs.h"

// Sets up a stepwise regression and its report, all kept in one FitStep record. Refused models
// stop before anything is allocated; otherwise the parameters are numbered, categorical columns
// are cut, dependencies are listed, and the used rows are accumulated into one packed matrix whose
// last index is the response. That order matters: names and dependencies need the cuts, and the
// design rows need the cuts' level positions. Sweeping the matrix then gives the full fit and the
// starting fit, and the display leaves are handed pointers into the record's arrays. The close
// stops the stepping before it frees them.
const unsigned char *stepText(int16_t k) { return dspStrListItem(stepStrList, k); }

// A reference into the packed matrix, so callers can assign through it as well as read. With j = n
// it reaches the products with the response, and E(s, n, n) is the residual sum of squares of
// whatever is swept in at the time.
static inline double &E(FitStep *s, int32_t i, int32_t j) { return s->cross[symIndex(i, j)]; }

// ---- checks ---------------------------------------------------------------------------

// 0 when the model can be stepped, else 2 after its message (3 cancelled).
static int32_t checkModel(FitReport *r) {
    FitModelInfo *m = &r->run.model;
    // The response must be the single effect after the x effects: later code finds it both as
    // effects[effectCount - 1] and as index xEffectCount, and the two have to agree.
    if (r->run.yCount != 1 || m->effectCount != m->xEffectCount + 1) {
        alertBug(stepText(1));
        return 2;
    }
    for (int32_t i = 1; i < m->xEffectCount; i++) {
        MdlEffect *e = &m->effects[i];
        if (e->nestCount > 0) {
            alertMessage(PSTR("Sorry. Stepwise does not handle nested effects."));
            return 2;
        }
        // A term's cuts depend on those of the terms it contains, which
        // must therefore come first.
        for (int32_t j = i + 1; j < m->xEffectCount; j++) {
            // Parameters are numbered in effect order, and addFore fails when a dependency has a
            // higher index than its dependent. Listing A*B before A would cause just that, so the
            // pair is named to the user here instead of ending in a bug alert later.
            if (mdlEffectRelation(e, &m->effects[j]) != 2) continue;
            Str255 a, b, text;
            mdlEffectNameText(e, a);
            mdlEffectNameText(&m->effects[j], b);
            pstrCopy(a, text);
            pstrAppend(text, stepText(29));
            pstrAppend(text, b);
            alertMessage2(stepText(30), text);
            return 2;
        }
    }
    if (m->effects[m->effectCount - 1].columns[0]->modelType != 0) {
        alertMessage(stepText(2));
        return 2;
    }
    // The flags of all effects are gathered first, so the question is asked once however many
    // random effects there are. Declining it returns 3, which ends the run before a FitStep
    // exists.
    bool random = false;
    for (int32_t i = 0; i < m->effectCount; i++) random |= (m->effects[i].attributes & mdlAttrRandom) != 0;
    if (random && !alertGoAhead(stepText(3), PSTR(""))) return 3;
    return 0;
}

// ---- allocation and crossproducts --------------------------------------------------------

static int32_t allocate(FitStep *s) {
    // The matrix has n parameters plus the response and stores one triangle. With n = 3, n1 is 4
    // and packed is 4 * 5 / 2 = 10 doubles.
    int32_t n = s->n, n1 = n + 1, packed = n1 * (n1 + 1) / 2;
    s->x = MEMNewDoublesZero(n1, PSTR("x"));
    s->cross = MEMNewDoublesZero(packed, PSTR("cross"));
    s->cross1 = MEMNewDoublesZero(packed, PSTR("cross1"));
    s->cross2 = MEMNewDoublesZero(packed, PSTR("cross2"));
    s->df2 = (char *)MEMNewZero(n1 + 1, PSTR("df2"));
    s->d0 = MEMNewDoublesZero(n1, PSTR("d0"));
    s->df = (char *)MEMNewZero(n1 + 1, PSTR("df"));
    s->names = (const unsigned char **)MEMNewZero(n1 * (int32_t)sizeof(unsigned char *), PSTR("srcNam"));
    s->est = MEMNewDoublesMissing(4 * n, PSTR("beta"));
    s->nDF = (int32_t *)MEMNewZero(n1 * 4, PSTR("nDF"));
    s->lock = (uint8_t *)MEMNewZero(2 * n, PSTR("lock"));
    s->group = (int32_t *)MEMNewZero(2 * n1 * 4, PSTR("slist"));
    s->foreDep = (int32_t *)MEMNewZero(n * n * 4 + 4, PSTR("foreDep"));
    s->backDep = (int32_t *)MEMNewZero(n * n * 4 + 4, PSTR("backDep"));
    s->sources = (StepSource *)MEMNewZero(n1 * (int32_t)sizeof(StepSource), PSTR("sourceList"));
    s->capacity = 4 * n;
    s->hStep = (int32_t *)MEMNewZero(s->capacity * 4, PSTR("stepNum"));
    s->hParm = (const unsigned char **)MEMNewZero(s->capacity * (int32_t)sizeof(unsigned char *), PSTR("stpParm"));
    s->hAct = (const unsigned char **)MEMNewZero(s->capacity * (int32_t)sizeof(unsigned char *), PSTR("stpAct"));
    s->hBlank = (const unsigned char **)MEMNewZero(s->capacity * (int32_t)sizeof(unsigned char *), PSTR("stpBlank"));
    s->hProb = MEMNewDoublesMissing(5 * s->capacity, PSTR("stpProb"));
    // A failure here frees nothing. The blocks already obtained stay in the record, which
    // fitStepRun has attached to the report, so fitStepClose can still reach them.
    if (!s->x || !s->cross || !s->cross1 || !s->cross2 || !s->df2 || !s->d0 || !s->df || !s->names || !s->est ||
        !s->nDF || !s->lock || !s->group || !s->foreDep || !s->backDep || !s->sources || !s->hStep || !s->hParm ||
        !s->hAct || !s->hBlank || !s->hProb)
        return 1;
    for (int32_t k = 0; k < s->capacity; k++) s->hBlank[k] = PSTR("");
    // Several arrays are slices of one block: est holds 4 runs of n, lock 2 of n, group 2 of n + 1
    // and hProb 5 of capacity. The first pointer of each block owns it; the others must not be
    // freed, and a new slice needs the allocation above enlarged to match.
    s->ss = s->est + n;
    s->F = s->est + 2 * n;
    s->prob = s->est + 3 * n;
    s->entered = s->lock + n;
    s->prevGroup = s->group + n1;
    s->hSeq = s->hProb + s->capacity;
    s->hRsq = s->hProb + 2 * s->capacity;
    s->hCp = s->hProb + 3 * s->capacity;
    s->hP = s->hProb + 4 * s->capacity;
    // Each parameter gets its own row of n entries in the two dependency tables. Zeroed memory
    // already means an empty list, because an entry below 1 ends it. Index n, the response, has no
    // row and borrows row 0. A cut of -1 marks a source that is no level cut, since 0 is a real
    // cut number.
    for (int32_t i = 0; i < n1; i++) {
        s->sources[i].fore = s->foreDep + (i < n ? i * n : 0);
        s->sources[i].back = s->backDep + (i < n ? i * n : 0);
        s->sources[i].cut = -1;
    }
    return 0;
}

// Works by pointer difference, so v must point into the model's own columns array. The result also
// indexes levs, which runs parallel to it.
static int32_t columnIndex(FitStep *s, const StatVar *v) { return (int32_t)(v - s->model->columns); }

// The row's weight times its frequency; 0 when the row is excluded or its
// weight is missing.
static double rowWeight(FitStep *s, int32_t row) {
    FitRun *run = &s->report->run;
    const uint16_t *codes = s->model->rowCodes;
    if (codes && (codes[row] & rsExcluded)) return 0;
    double w = run->weights ? run->weights[row] : 1.0;
    if (numIsMissing(w)) return 0;
    // Negative products are passed on as they are. The callers skip a row with !(w > 0), which
    // covers zero, negative and NaN in one test.
    return w * (run->freqs ? run->freqs[row] : 1);
}

// ---- level cuts ------------------------------------------------------------------------------

// Splits the positions [start, start+size) of the level order where the
// two sides' means lie farthest from the group's, then each side again;
// the cuts are numbered in preorder from k.
static int32_t meanSplit(TermLev *t, const double *sum, const double *wt, int32_t k, int32_t start, int32_t size,
                         int32_t parent) {
    double S = 0, W = 0;
    for (int32_t i = start; i < start + size; i++) S += sum[i], W += wt[i];
    double m = S / W, best = -1.0, sl = 0, wl = 0;
    int32_t h = 0;
    // Stopping one short of size keeps at least one level on either side, so neither wl nor wr is
    // the weight of an empty side.
    for (int32_t i = 0; i < size - 1; i++) {
        sl += sum[start + i], wl += wt[start + i];
        double sr = S - sl, wr = W - wl;
        double a = sl / wl - m, b = sr / wr - m, score = a * a * wl + b * b * wr;
        // The strict comparison keeps the earliest split on a tie. Because best starts at -1, even
        // equal means with a score of 0 give h = 1; h stays 0 when no score compares greater, as
        // with NaN sums, and that is reported as a bug.
        if (score > best) best = score, h = i + 1;
    }
    if (h == 0) {
        alertBug(PSTR("meanSplit"));
        return 3;
    }
    t->start[k] = start, t->point[k] = start + h, t->size[k] = size, t->parent[k] = parent;
    int32_t rc = 0;
    if (h >= 2) rc = meanSplit(t, sum, wt, k + 1, start, h, k);
    // The left side has h levels and so uses the h - 1 numbers k + 1 to k + h - 1, which makes k +
    // h the first free number for the right side. A side with a single level needs no cut.
    if (!rc && size - h >= 2) rc = meanSplit(t, sum, wt, k + h, start + h, size - h, k);
    return rc;
}

static int32_t levelCuts(FitStep *s) {
    sbSetText(PSTR("Level Cuts"));
    FitModelInfo *m = s->model;
    int32_t C = 1, M = 1;
    for (int32_t e = 0; e < m->effectCount; e++) {
        C += m->effects[e].cellCount;
        if (m->effects[e].cellCount > M) M = m->effects[e].cellCount;
    }
    for (int32_t c = 0; c < m->columnCount; c++)
        if (m->columns[c].levelCount > M) M = m->columns[c].levelCount;
    int32_t cols = m->columnCount > 0 ? m->columnCount : 1;
    s->levs = (TermLev *)MEMNewZero(cols * (int32_t)sizeof(TermLev), PSTR("TermLev"));
    // Every categorical column's arrays come from the one block.
    int32_t need = 0;
    for (int32_t c = 0; c < m->columnCount; c++)
        if (m->columns[c].modelType != 0) need += 6 * m->columns[c].levelCount;
    // The block must hold at least need entries, six arrays of L for each categorical column, as
    // the at pointer below walks through it without a check.
    s->levelList = (int32_t *)MEMNewZero((need > 6 * C + M ? need : 6 * C + M) * 4, PSTR("levelList"));
    double *work = MEMNewDoublesZero(5 * M, PSTR("work"));
    if (!s->levs || !s->levelList || !work) {
        MEMFree(&work);
        return 1;
    }
    double *sum = work, *wt = work + M, *osum = work + 2 * M, *owt = work + 3 * M, *key = work + 4 * M;
    const StatVar *yv = m->effects[m->effectCount - 1].columns[0];
    int32_t *at = s->levelList, rc = 0;
    for (int32_t c = 0; c < m->columnCount && !rc; c++) {
        StatVar *v = &m->columns[c];
        // Skipped columns keep a zeroed TermLev, with L = 0 and null arrays. The firstParm of a
        // continuous one is still filled in later by sources.
        if (v->modelType == 0 || v == yv) continue;
        TermLev *t = &s->levs[c];
        int32_t L = v->levelCount;
        t->L = L;
        t->order = at, t->position = at + L, t->start = at + 2 * L, t->point = at + 3 * L;
        t->size = at + 4 * L, t->parent = at + 5 * L;
        at += 6 * L;
        for (int32_t l = 0; l < L; l++) sum[l] = wt[l] = 0;
        for (int32_t row = 0; row < s->report->run.rowCount; row++) {
            int32_t lv = v->rowLevel ? v->rowLevel[row] : -1;
            if (lv < 0 || lv >= L) continue;
            double w = rowWeight(s, row);
            if (!(w > 0)) continue;
            wt[lv] += w;
            sum[lv] += w * fitCellValue(const_cast<StatVar *>(yv), row);
        }
        // Each level needs positive weight from the rows in use, because the level means here and
        // the side means in meanSplit divide by it. One level without such rows refuses the whole
        // model.
        for (int32_t l = 0; l < L; l++) {
            if (wt[l] > 0) continue;
            alertMessage2(PSTR("Sum Weights<=0 for level of "), v->name);
            rc = 2;
            break;
        }
        if (rc) break;
        // The key is the negated mean, so a descending sort puts the lowest mean first: means 5,
        // 2, 9 give keys -5, -2, -9 and the order 1, 0, 2. Columns of the other categorical type
        // keep their natural level order, so their cuts part neighbouring levels only.
        for (int32_t l = 0; l < L; l++) t->order[l] = l, key[l] = -sum[l] / wt[l];
        if (v->modelType == 2) sortShellIndexDesc(key, t->order, L);
        // position is the inverse of order, taking a level to its place in the split order, and is
        // what designRow looks up. The sums and weights are permuted alike because meanSplit works
        // on positions, not on level numbers.
        for (int32_t k = 0; k < L; k++) {
            t->position[t->order[k]] = k;
            osum[k] = sum[t->order[k]];
            owt[k] = wt[t->order[k]];
        }
        if (L >= 2) rc = meanSplit(t, osum, owt, 0, 0, L, -1);
    }
    MEMFree(&work);
    return rc;
}

// ---- sources and dependencies ---------------------------------------------------------------

static void appendDep(int32_t *list, int32_t n, int32_t x) {
    int32_t k = 0;
    while (k < n && list[k] >= 1) {
        if (list[k] == x) return;
        k++;
    }
    if (k < n) list[k] = x;
}

// Keeps the list of p transitively closed by adding d and then all that d depends on. If 2 depends
// on 1, addFore(s, 3, 2) stores 2, walks the list of 2 and stores 1 as well. This relies on d's
// list being complete already, hence the demand that d be the lower index. The intercept and p
// itself are passed over without error.
static int32_t addFore(FitStep *s, int32_t p, int32_t d) {
    if (d == 0 || d == p) return 0;
    if (d > p) {
        alertBug(PSTR("is<js"));
        return 3;
    }
    appendDep(s->sources[p].fore, s->n, d);
    for (int32_t k = 0; k < s->n && s->sources[d].fore[k] >= 1; k++)
        if (int32_t rc = addFore(s, p, s->sources[d].fore[k])) return rc;
    return 0;
}

// The mirror of addFore: x joins the parameters that depend on d, followed by those already known
// to depend on x. Here the dependent x must not have the lower index.
static int32_t addBack(FitStep *s, int32_t d, int32_t x) {
    if (x < d) {
        alertBug(PSTR("is<js"));
        return 3;
    }
    appendDep(s->sources[d].back, s->n, x);
    for (int32_t k = 0; k < s->n && s->sources[x].back[k] >= 1; k++)
        if (int32_t rc = addBack(s, d, s->sources[x].back[k])) return rc;
    return 0;
}

// The cut's name: the column, then its group's levels in order joined by
// "&", with "-" at the cut point, in braces.
static int32_t cutName(FitStep *s, StatVar *v, TermLev *t, int32_t k, unsigned char **out) {
    // The string is taken from the model's name store and the sources keep pointers into it, so
    // fitStepClose does not free it. For order a, b, c with start 0, size 3 and point 2, a column
    // g gives g{a&b-c}. Level texts that would bring the length to 250 or more are left out, as a
    // Pascal string's length byte stops at 255.
    unsigned char *name = strPackNext(s->model->names);
    pstrCopyMax(v->name, name, 200);
    pstrAppend(name, PSTR("{"));
    for (int32_t r = t->start[k]; r < t->start[k] + t->size[k]; r++) {
        int32_t lv = t->order[r];
        if (lv < 0 || lv >= v->levelCount) {
            alertBug(PSTR("sourceMainName"));
            return 3;
        }
        if (r > t->start[k]) pstrAppend(name, r == t->point[k] ? PSTR("-") : PSTR("&"));
        Str255 text;
        statVarLevelText(v, lv, text);
        if (name[0] + text[0] < 250) pstrAppend(name, text);
    }
    pstrAppend(name, PSTR("}"));
    *out = name;
    return 0;
}

// The effect among 1..nX-1 with the columns of e less column q, in order.
static int32_t subTerm(FitModelInfo *m, const MdlEffect *e, int32_t q) {
    for (int32_t f = 1; f < m->xEffectCount; f++) {
        const MdlEffect *g = &m->effects[f];
        if (g->columnCount != e->columnCount - 1) continue;
        bool same = true;
        for (int32_t i = 0, j = 0; i < e->columnCount && same; i++) {
            if (i == q) continue;
            same = g->columns[j++] == e->columns[i];
        }
        if (same) return f;
    }
    return -1;
}

static int32_t crossedSources(FitStep *s, MdlEffect *e) {
    FitModelInfo *m = s->model;
    int32_t c = e->columnCount, subs[mdlMaxColumns], cols[mdlMaxColumns];
    int16_t digits[mdlMaxColumns], limits[mdlMaxColumns];
    // Every term one column smaller must be in the model, since the parameters of this one are
    // made to depend on them. The missing term is named in the message by removing column q from a
    // copy of the effect, which leaves the model's own effect untouched.
    for (int32_t q = 0; q < c; q++) {
        subs[q] = subTerm(m, e, q);
        if (subs[q] >= 0) continue;
        Str255 name;
        MdlEffect sub = *e;
        for (int32_t i = q; i + 1 < c; i++) sub.columns[i] = sub.columns[i + 1];
        sub.columnCount = sub.crossCount = c - 1;
        mdlEffectNameText(&sub, name);
        alertMessage2(name, stepText(28));
        return 3;
    }
    for (int32_t q = 0; q < c; q++) {
        cols[q] = columnIndex(s, e->columns[q]);
        int32_t L = e->columns[q]->modelType != 0 ? e->columns[q]->levelCount : 1;
        limits[q] = (int16_t)(L - 1);
        digits[q] = 0;
    }
    int32_t p = e->firstParm, n = s->n;
    do {
        if (p < 0 || p >= n) {
            alertBug(PSTR("Bad term [1]"));
            return 3;
        }
        StepSource *src = &s->sources[p];
        src->effect = e;
        unsigned char *name = strPackNext(m->names);
        name[0] = 0;
        for (int32_t q = 0; q < c; q++) {
            // Uses the firstParm that sources recorded for the column's main effect, so main
            // effects must have been handled before the terms that cross them.
            int32_t pq = s->levs[cols[q]].firstParm + digits[q];
            if (pq < 0 || pq >= n) {
                alertBug(PSTR("Bad term [1]"));
                return 3;
            }
            if (q) pstrAppend(name, PSTR("*"));
            const unsigned char *part = s->sources[pq].name ? s->sources[pq].name : PSTR("");
            if (name[0] + part[0] < 250) pstrAppend(name, part);
        }
        src->name = name;
        for (int32_t q = 0; q < c; q++) {
            // The parameter of the sub-term without column q at these digits.
            int32_t index = 0;
            for (int32_t i = 0; i < c; i++) {
                if (i == q || e->columns[i]->modelType == 0) continue;
                // Mixed-radix index with the last column fastest, the same layout designRow
                // builds. For a sub-term of a 3-level and a 4-level column the limits are 2 and 3;
                // digits 1 and 2 give (0 * 2 + 1) * 3 + 2 = 5, the last of its six parameters.
                // Continuous columns are skipped because they add no parameters.
                index = index * limits[i] + digits[i];
            }
            int32_t d = m->effects[subs[q]].firstParm + index;
            if (d < 0 || d >= n) {
                alertBug(PSTR("Bad term [2]"));
                return 3;
            }
            // A crossed parameter depends on the matching parameter of each sub-term and, through
            // addFore's closure, on what those depend on, including the parent cuts of its
            // columns.
            if (int32_t rc = addFore(s, p, d)) return rc;
        }
        p++;
    } while (mdlOdometerNext(c, digits, limits) >= 0);
    return 0;
}

static int32_t sources(FitStep *s, unsigned char **parmNames) {
    sbSetText(PSTR("Sources and Dependencies"));
    FitModelInfo *m = s->model;
    for (int32_t ei = 0; ei < m->xEffectCount; ei++) {
        MdlEffect *e = &m->effects[ei];
        int32_t o = e->firstParm;
        if (e->parmCount < 1) continue;
        s->sources[o].effect = e;
        if (e->kind == 0) {
            s->sources[o].name = parmNames[o] ? parmNames[o] : PSTR("");
        } else if (e->kind == 1 || e->kind == 2) {
            int32_t c = columnIndex(s, e->columns[0]);
            TermLev *t = &s->levs[c];
            // Recorded for continuous columns too, although they have no cuts, because
            // crossedSources looks up the parts of its names through it.
            t->firstParm = o;
            if (e->kind == 2) {
                s->sources[o].name = e->columns[0]->name;
                continue;
            }
            for (int32_t k = 0; k < t->L - 1 && k < e->parmCount; k++) {
                StepSource *src = &s->sources[o + k];
                src->effect = e, src->lev = t, src->cut = k;
                // Cuts are numbered in preorder, so a parent's number is below its child's and
                // addFore's order rule holds. The first cut has parent -1 and depends on nothing.
                if (t->parent[k] >= 0)
                    if (int32_t rc = addFore(s, o + k, o + t->parent[k])) return rc;
                unsigned char *name = nullptr;
                if (int32_t rc = cutName(s, e->columns[0], t, k, &name)) return rc;
                src->name = name;
            }
        } else if (int32_t rc = crossedSources(s, e)) {
            return rc;
        }
    }
    for (int32_t i = 0; i < s->n; i++) s->names[i] = s->sources[i].name ? s->sources[i].name : PSTR("");
    sbSetText(PSTR("Back-Dependencies"));
    s->lock[0] = s->entered[0] = 3;
    // Turns the finished forward lists round. If 2 depends on 1, and 3 on 2 and 1, the back list
    // of 1 becomes 2, 3 and that of 2 becomes 3. It has to wait until all the forward lists are
    // complete.
    for (int32_t p = 1; p < s->n; p++)
        for (int32_t k = 0; k < s->n && s->sources[p].fore[k] >= 1; k++) {
            int32_t d = s->sources[p].fore[k];
            if (int32_t rc = addBack(s, d, p)) return rc;
        }
    return 0;
}

// ---- crossproducts ----------------------------------------------------------------------------

// The value of cut k of a column for a row at level position r.
static double cutValue(const TermLev *t, int32_t k, int32_t r) {
    if (r < t->start[k] || r >= t->start[k] + t->size[k]) return 0;
    return r < t->point[k] ? 1.0 : -1.0;
}

// The row's parameters and response; false when a value is missing.
static bool designRow(FitStep *s, int32_t row) {
    FitModelInfo *m = s->model;
    double *x = s->x;
    // Clears the response's slot n as well. The sweeps use the same vector as work space, so
    // nothing may be expected to survive in it from one use to the next.
    for (int32_t i = 0; i <= s->n; i++) x[i] = 0;
    for (int32_t ei = 0; ei < m->effectCount; ei++) {
        MdlEffect *e = &m->effects[ei];
        int32_t o = ei == m->xEffectCount ? s->n : e->firstParm;
        if (e->kind == 0) {
            if (e->parmCount > 0) x[o] = 1;
        } else if (e->kind == 1) {
            StatVar *v = e->columns[0];
            TermLev *t = &s->levs[columnIndex(s, v)];
            int32_t lv = v->rowLevel ? v->rowLevel[row] : -1;
            // A row without a valid level keeps 0 for this column's cuts and stays in the fit; it
            // is a missing number that makes the row drop out.
            if (lv < 0 || lv >= t->L) continue;
            int32_t r = t->position[lv];
            for (int32_t k = 0; k < t->L - 1; k++) x[o + k] = cutValue(t, k, r);
        } else if (e->kind == 2) {
            double v = fitCellValue(e->columns[0], row);
            if (numIsMissing(v)) return false;
            x[o] = v;
        } else {
            // Columns from last to first: a categorical one multiplies the
            // block into one copy per cut, a continuous one scales it.
            int32_t b = 1;
            x[o] = 1;
            for (int32_t q = e->columnCount - 1; q >= 0; q--) {
                StatVar *v = e->columns[q];
                if (v->modelType == 0) {
                    double val = fitCellValue(v, row);
                    if (numIsMissing(val)) return false;
                    for (int32_t j = 0; j < b; j++) x[o + j] *= val;
                    continue;
                }
                TermLev *t = &s->levs[columnIndex(s, v)];
                int32_t d = t->L - 1, lv = v->rowLevel ? v->rowLevel[row] : -1;
                int32_t r = lv >= 0 && lv < t->L ? t->position[lv] : -1;
                // The block being copied is also copy 0, so j runs downwards and overwrites it
                // last; running upwards would scale the later copies by the first cut too. For a
                // 3-level column crossed with z, x[o] starts as z, then x[o + 1] becomes z times
                // cut 1, x[o] becomes z times cut 0, and b grows to 2.
                for (int32_t j = d - 1; j >= 0; j--) {
                    double cv = r >= 0 ? cutValue(t, j, r) : 0.0;
                    for (int32_t i = 0; i < b; i++) x[o + j * b + i] = x[o + i] * cv;
                }
                b *= d;
            }
        }
    }
    return true;
}

static int32_t crossproducts(FitStep *s) {
    FitRun *run = &s->report->run;
    sbSetText(PSTR("Crossproducts"));
    int32_t n1 = s->n + 1, used = 0, rows = run->rowCount;
    double *largest = MEMNewDoublesZero(n1, PSTR("largest values"));
    if (!largest) return 1;
    for (int32_t row = 0; row < rows; row++) {
        double w = rowWeight(s, row);
        if (!(w > 0)) continue;
        if (!designRow(s, row)) continue;
        // A row the update turns down counts neither in N nor in used, so both describe just the
        // rows that are in the matrix. N adds frequencies while used counts table rows.
        if (!symRank1Update(s->x, n1, w, s->cross)) continue;
        for (int32_t j = 0; j < n1; j++) largest[j] = std::fmax(largest[j], std::fabs(s->x[j]));
        s->N += run->freqs ? run->freqs[row] : 1;
        used++;
    }
    // A regressor whose sum of squares overflowed, or a column whose sum of
    // squares fell to nothing although it holds values, would show as
    // unenterable or fitted exactly: said once, and refused.
    int16_t lost = 0;
    // The constant is the smallest normal double. A column of values near 1e-170 has squares near
    // 1e-340, which underflow to 0, and largest tells it from a column that really is all zero.
    // Values near 1e200 overflow to infinity instead. With no rows used the loop is skipped, and
    // the total weight test below reports that.
    for (int32_t j = 1; j < n1 && !lost && used > 0; j++) {
        double d = E(s, j, j);
        if (j < s->n && !std::isfinite(d)) lost = fitMsgTooLarge;
        else if (d < 2.2250738585072014e-308 && largest[j] > 0) lost = fitMsgTooSmall;
    }
    MEMFree(&largest);
    if (lost) {
        alertMessageIndString(fitMsgList, lost);
        return 3;
    }
    if (!(E(s, 0, 0) > 0)) {
        alertMessageIndex(16);
        return 2;
    }
    s->notUsed = smdGetRowCount(s->table) - used;
    return 0;
}

static void firstFits(FitStep *s) {
    int32_t n = s->n, n1 = n + 1;
    // Must be read before the sweep changes these entries. For responses 1, 2, 3 with unit weights
    // the mean is 6 / 3 = 2 and sst is 14 - 6 * 2 = 2; without an intercept it stays at the raw
    // 14.
    double mean = E(s, n, 0) / E(s, 0, 0);
    s->sst = E(s, n, n) - (s->noInt ? 0.0 : E(s, n, 0) * mean);
    s->d0[0] = 1;
    // The flags are the characters '0' and not zero bytes. The array has one byte more than is set
    // here, which keeps its zero.
    std::memset(s->df, '0', (size_t)n1);
    if (!s->noInt) symSweep(s->cross, 0, n1, s->df, s->x, 1e-12);
    else
        for (int32_t i = 0; i < n; i++) E(s, i, 0) = 0;
    // Taken after the intercept sweep, so with an intercept these are sums of squares about the
    // mean, not raw ones.
    for (int32_t i = 1; i <= n; i++) s->d0[i] = E(s, i, i);
    s->nDF[0] = s->noInt ? 0 : 1;
    std::memcpy(s->cross1, s->cross, sizeof(double) * (size_t)(n1 * (n1 + 1) / 2));
    // The summary has to run between the two passes because it sets dfe, from which the second
    // pass's result is then taken off. fullSSE must be read before fitStepRemoveAll undoes the
    // fit. A full model with no error degrees of freedom left has a missing fullMSE, which avoids
    // a division by zero.
    fitStepEnterAll(s);
    fitStepSummary(s);
    int32_t more = fitStepEnterAll(s);
    s->fullDFE = s->dfe - more;
    s->fullSSE = E(s, n, n);
    s->fullMSE = s->fullDFE >= 1 ? s->fullSSE / s->fullDFE : numMissingValue();
    // Takes the model back to its starting state, and the second summary replaces the full model's
    // statistics, so the report opens on the starting fit. The full fit survives in the three full
    // fields.
    fitStepRemoveAll(s);
    fitStepSummary(s);
}

// ---- report ------------------------------------------------------------------------------

static const unsigned char kDirections[] = "\x16" "Forward;Backward;Mixed";

// The pop-up hands over a menu code (menu * 65536 + item); item 0 is a
// dismissed menu.
static void directionGlue(uintptr_t step, uintptr_t, int32_t code) {
    // The low 16 bits hold the item, counted from 1, while direction counts from 0: code 65538 is
    // menu 1, item 2, and so sets direction 1, Backward.
    int32_t item = code & 0xFFFF;
    if (item > 0) fitStepDirectionChanged(reinterpret_cast<FitStep *>(step), item - 1);
}

// A Pascal string whose first byte is its length, 25, to be changed along with the text. The items
// stand in the order of the values of rules, since rulesGlue stores the item number less 1.
static const unsigned char kRules[] = "\x19" "Combine;Restrict;No Rules";

static void rulesGlue(uintptr_t step, uintptr_t, int32_t code) {
    int32_t item = code & 0xFFFF;
    if (item > 0) fitStepRulesChanged(reinterpret_cast<FitStep *>(step), item - 1);
}

static DspNode *labelled(const unsigned char *label, DspNode *value) {
    return dspNewHList(dspNewBorderRect(0, 2, 4, 0, 0, dspNewStrLeaf(label)), value);
}

static DspNode *panel(FitStep *s) {
    // The buttons carry the document's serial number where the pop-ups carry the step's address,
    // so fitStepButton has to find the step from the serial.
    uint32_t id = s->report->doc.serial;
    // Prob to Enter and Prob to Leave lie side by side in the record: one
    // edit column of two rows beside their labels.
    static const unsigned char kProbLabels[] = "\x0dProb to Enter\x0dProb to Leave";
    DspNode *probs = dspNewHTab(dspNewStvLeaf(-2, kProbLabels, PSTR(""), 0),
                                dspNewNumvEdit(2, &s->probEnter, 6, 3, PSTR(""), 0, nullptr, 0));
    DspNode *list = dspNewVList(probs, nullptr);
    dspAppendChild(list, labelled(stepText(5), dspNewPopoverLeaf(kDirections, &s->direction, nullptr, directionGlue,
                                                                 (uintptr_t)s, 0)));
    // Continuous main effects give sources no dependencies to record, so with those alone the
    // rules would have nothing to act on.
    if (!s->plainOnly)
        dspAppendChild(list, labelled(stepText(12), dspNewPopoverLeaf(kRules, &s->rules, nullptr, rulesGlue,
                                                                      (uintptr_t)s, 0)));
    DspNode *all = dspNewVList(dspNewButLeaf(stepText(6), 5, id, fitStepButton),
                               dspNewButLeaf(stepText(7), 6, id, fitStepButton));
    DspNode *four = dspNewHList(dspNewButLeaf(stepText(8), 1, id, fitStepButton),
                                dspNewButLeaf(stepText(9), 2, id, fitStepButton));
    dspAppendChild(four, dspNewButLeaf(stepText(10), 3, id, fitStepButton));
    dspAppendChild(four, dspNewButLeaf(stepText(11), 4, id, fitStepButton));
    dspAppendChild(list, all);
    dspAppendChild(list, dspSetHelpId(8161, four));
    // Decided once, when the report is built; the line is left out altogether when every table row
    // was used.
    if (s->notUsed > 0)
        dspAppendChild(list, dspNewHList(dspNewNumLeaf(&s->notUsed, 6, -2), dspNewStrLeaf(dspStrListItem(5, 33))));
    return dspNewReveal(1, 8100, dspNewStrLeafTitle(stepText(4)), dspNewBorderRect(4, 4, 4, 4, 0, list));
}

static DspNode *oneRow(const void *v, int16_t width, int16_t decimals, const unsigned char *label) {
    return dspNewNumvLeaf(1, v, width, decimals, label, 0);
}

static DspNode *estimates(FitStep *s) {
    DspNode *fit = dspNewHTab(oneRow(&s->sse, 9, 99, dspStrListItem(3, 55)), oneRow(&s->dfe, 5, -2, dspStrListItem(3, 174)));
    dspAppendChild(fit, oneRow(&s->mse, 8, 99, dspStrListItem(3, 175)));
    dspAppendChild(fit, oneRow(&s->rsquare, 6, 4, dspStrListItem(3, 63)));
    dspAppendChild(fit, oneRow(&s->rsquareAdj, 6, 4, dspStrListItem(3, 64)));
    dspAppendChild(fit, oneRow(&s->cp, 8, 99, stepText(14)));
    dspAppendChild(fit, oneRow(&s->aic, 8, 99, stepText(15)));
    int32_t n = s->n;
    static unsigned char noLabels[256];
    DspNode *lock = dspNewCheckLeaf(-n, s->lock, noLabels);
    // The click procedures get the step as an integer and the row as the parameter index, so the
    // rows of both box columns must stay in the parameter order of the name and statistic columns
    // beside them.
    dspCheckLeafSetProc(lock, fitStepLockClick, (intptr_t)s);
    DspNode *entered = dspNewCheckLeaf(-n, s->entered, noLabels);
    dspCheckLeafSetProc(entered, fitStepEnteredClick, (intptr_t)s);
    DspNode *tab = dspNewHTab(dspNewVList(dspNewStrLeaf(stepText(16)), lock),
                              dspNewVList(dspNewStrLeaf(stepText(17)), entered));
    dspAppendChild(tab, dspNewStvLeaf(n, s->names, dspStrListItem(3, 177), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->est, 10, 99, dspStrListItem(3, 26), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->nDF, 4, -2, stepText(18), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->ss, 8, 99, dspStrListItem(3, 83), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->F, 8, 3, stepText(19), 0));
    dspAppendChild(tab, dspNewNumvLeaf(n, s->prob, 7, 4, stepText(20), 0));
    DspNode *body = dspNewVList(dspNewBorderRect(4, 2, 4, 6, 0, fit), tab);
    return dspNewReveal(1, 8110, dspNewStrLeafTitle(stepText(13)), body);
}

static DspNode *history(FitStep *s) {
    static const unsigned char blank[] = "\x01 ";
    // All nine columns start with no rows, as no step has been taken. They are kept in hLeaves so
    // that they can be reached once the arrays behind them have entries.
    s->hLeaves[0] = dspNewNumvLeaf(0, s->hStep, 4, -2, stepText(21), 0);
    s->hLeaves[1] = dspNewStvLeaf(0, s->hBlank, blank, 0);
    s->hLeaves[2] = dspNewStvLeaf(0, s->hParm, dspStrListItem(3, 177), 0);
    s->hLeaves[3] = dspNewStvLeaf(0, s->hAct, stepText(22), 0);
    s->hLeaves[4] = dspNewNumvLeaf(0, s->hProb, 7, 4, stepText(23), 0);
    s->hLeaves[5] = dspNewNumvLeaf(0, s->hSeq, 8, 99, stepText(24), 0);
    s->hLeaves[6] = dspNewNumvLeaf(0, s->hRsq, 6, 4, dspStrListItem(3, 63), 0);
    s->hLeaves[7] = dspNewNumvLeaf(0, s->hCp, 6, 99, stepText(14), 0);
    s->hLeaves[8] = dspNewNumvLeaf(0, s->hP, 4, 0, stepText(31), 0);
    DspNode *tab = dspNewHTab(s->hLeaves[0], s->hLeaves[1]);
    for (int k = 2; k < 9; k++) dspAppendChild(tab, s->hLeaves[k]);
    return dspNewReveal(1, 8130, dspNewStrLeafTitle(PSTR("Step History")), tab);
}

static int32_t popGlue(DocRecord *report, WinObject *, Point pt, void *command) {
    return docPlatformPopUp(report, pt, nullptr, nullptr, 8100, nullptr, nullptr,
                            static_cast<DocCommandRecord *>(command));
}

static int32_t build(FitReport *r, FitStep *s) {
    FitModelInfo *m = &r->run.model;
    int32_t p = 0;
    // Numbers the parameters by a running sum. An intercept, a 3-level column, a continuous column
    // and the response start at 0, 1, 3 and 4, so xParmCount is 4 and the response falls on index
    // n, the last row of the matrix.
    for (int32_t e = 0; e < m->effectCount; e++) {
        m->effects[e].firstParm = p;
        if (e == m->xEffectCount) m->xParmCount = p;
        p += m->effects[e].parmCount;
    }
    m->loadCount = m->effectCount;
    s->n = m->xParmCount;
    s->noInt = m->noIntercept;
    s->table = m->table;
    s->response = m->effects[m->effectCount - 1].columns[0]->column;
    // 39 characters and the length byte fill the 40-byte field exactly.
    pstrCopyMax(m->effects[m->effectCount - 1].columns[0]->name, s->responseName, 39);
    sbSetText(PSTR("Allocations"));
    if (allocate(s)) return 1;
    s->direction = 0;
    // -1 stands for no parameter here and in the two candidates below, because 0 is the
    // intercept's index.
    s->lastRemoved = -1;
    s->probEnter = 0.25;
    s->probLeave = 0.1;
    s->removeCand = s->enterCand = -1;
    s->rules = 0;
    s->plainOnly = true;
    for (int32_t e = 1; e < m->xEffectCount; e++) s->plainOnly &= m->effects[e].kind == 2;
    unsigned char **names = (unsigned char **)MEMNewZero((s->n + 1) * (int32_t)sizeof(unsigned char *), PSTR("pn"));
    if (!names) return 1;
    for (int32_t e = 0; e < m->xEffectCount; e++) mdlEffectParmNames(&m->effects[e], names, m);
    int32_t rc = levelCuts(s);
    if (!rc) rc = sources(s, names);
    // Frees just the array of pointers, and does so before rc is looked at so that a failure
    // doesn't leak it. The sources may still point at strings it listed, so those strings must
    // outlive it.
    MEMFree(&names);
    if (rc) return rc;
    rc = crossproducts(s);
    if (rc) return rc;
    MEMCheckAll();
    firstFits(s);
    DspNode *title = dspNewHList(dspNewStrLeaf(stepText(25)), dspNewStrLeaf(s->responseName));
    s->root = dspNewVList(title, panel(s));
    dspAppendChild(s->root, estimates(s));
    dspAppendChild(s->root, history(s));
    if (!s->root) return 1;
    r->root = s->root;
    // Runs after firstFits has gone back to the starting fit, so the parameters are tested against
    // that model and not the full one.
    fitStepTests(s);
    r->doc.clickHook = popGlue;
    return 0;
}

// Returns 0 on success, 1 when memory runs out, 2 for a refused model, and 3 for a cancel, a
// failed internal check or a column whose squares over- or underflow. The record is attached to
// the report before build runs, so whatever a failed build leaves behind can be released by
// fitStepClose.
int32_t fitStepRun(FitReport *r) {
    int32_t rc = checkModel(r);
    if (rc) return rc;
    FitStep *s = (FitStep *)MEMNewZero((int32_t)sizeof(FitStep), PSTR("FitStep"));
    if (!s) return 1;
    r->personality = s;
    s->report = r;
    s->model = &r->run.model;
    return build(r, s);
}

void fitStepClose(FitReport *r) {
    FitStep *s = (FitStep *)r->personality;
    if (!s) return;
    // Must come first, so that automatic stepping can't go on using arrays that are about to be
    // freed.
    fitStepStop(s);
    // Frees the owning pointers alone. ss, F, prob, entered, prevGroup and the later history
    // columns are slices of est, lock, group and hProb, and the arrays of each TermLev lie inside
    // levelList. A new block in FitStep needs a line here as well.
    MEMFree(&s->x);
    MEMFree(&s->cross);
    MEMFree(&s->cross1);
    MEMFree(&s->cross2);
    MEMFree(&s->df2);
    MEMFree(&s->group);
    MEMFree(&s->foreDep);
    MEMFree(&s->backDep);
    MEMFree(&s->sources);
    MEMFree(&s->levs);
    MEMFree(&s->levelList);
    MEMFree(&s->d0);
    MEMFree(&s->df);
    MEMFree(&s->names);
    MEMFree(&s->est);
    MEMFree(&s->nDF);
    MEMFree(&s->lock);
    MEMFree(&s->hStep);
    MEMFree(&s->hParm);
    MEMFree(&s->hAct);
    MEMFree(&s->hBlank);
    MEMFree(&s->hProb);
    // The record goes last, because s is the same block and the calls above still read their
    // pointers from it.
    MEMFree(&r->personality);
}

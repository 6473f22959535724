// Expected mean squares and random effects. A random effect's cell
// effects reach every other effect's estimates through the swept
// crossproducts: shifting the responses of one cell by 1 moves the
// estimates by C X'W z (z the cell's rows). The expected test sum of
// squares of effect e then carries, for random effect j, the sum over j's
// cells of g' (C_ee)^-1 g with g that move restricted to e's parameters;
// divided by e's df it is e's coefficient of j's variance component. The
// components follow by the method of moments, and each effect is tested
// against the combination of component mean squares that has the
// expectation of its own mean square less its own component.
#include <cmath>
#include <cstring>

#include "display/services.h"
#include "fit/core/stdlsopts/slsopts.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "numeric/distcentral.h"
#include "numeric/factor.h"
#include "numeric/matrix.h"

static const int32_t kEmsKey = (int32_t)kitFourCC("vxem");

static void emsFree(UtilCleanup *rec) {
    FitEms *m = (FitEms *)rec;
    if (m->combin)
        for (int32_t e = 0; e < m->nEff; e++) MEMFree(&m->combin[e]);
    MEMFree(&m->combin), MEMFree(&m->ems), MEMFree(&m->rIndex), MEMFree(&m->rname), MEMFree(&m->emsInv);
    MEMFree(&m->partMS), MEMFree(&m->combName), MEMFree(&m->combText);
    MEMFreePtr(rec);
}

FitEms *fitEmsFind(FitRecord *fit) { return fit ? (FitEms *)utilCleanupFind(fit->cleanup, kEmsKey) : nullptr; }

// Sums of the weighted design rows by cell of effect j: cells are told
// apart by the values of j's parameter block.
struct CellSums {
    int32_t count, room;
    double *keys;  // room x parmCount
    double *sums;  // room x nx
};

static int32_t cellOf(CellSums *c, const double *block, int32_t np) {
    for (int32_t i = 0; i < c->count; i++)
        if (memcmp(c->keys + (size_t)i * np, block, sizeof(double) * (size_t)np) == 0) return i;
    if (c->count >= c->room) return -1;
    memcpy(c->keys + (size_t)c->count * np, block, sizeof(double) * (size_t)np);
    return c->count++;
}

static int32_t collectCells(FitRun *run, FitRecord *fit, MdlEffect *j, CellSums *c) {
    int32_t nx = fit->nx, np = j->parmCount, R = run->rowCount;
    c->room = j->cellCount > 0 ? j->cellCount : 1;
    c->keys = MEMNewDoublesZero(c->room * (np > 0 ? np : 1), PSTR("emsKeys"));
    c->sums = MEMNewDoublesZero(c->room * nx, PSTR("emsSums"));
    if (!c->keys || !c->sums) return 1;
    for (int32_t r = 0; r < R; r++) {
        if (svFitLoad(&run->model, fit->x, r) <= 0) continue;
        double w = run->weights ? run->weights[r] : 1;
        if (numIsMissing(w) || !(w > 0)) continue;
        if (run->freqs) w *= run->freqs[r];
        int32_t k = cellOf(c, fit->x + j->firstParm, np);
        if (k < 0) continue;
        double *s = c->sums + (size_t)k * nx;
        for (int32_t i = 0; i < nx; i++) s[i] += w * fit->x[i];
    }
    return 0;
}

// Row-major inverse of the n x n matrix a (destroyed); 2 when singular.
static int32_t invert(double *a, double *inv, int32_t n) {
    int16_t *piv = (int16_t *)MEMNewClear(n * 2, PSTR("piv"));
    double *sc = MEMNewDoublesZero(n, PSTR("scl")), *e = MEMNewDoublesZero(n, PSTR("unit")), *x = MEMNewDoublesZero(n, PSTR("col"));
    int32_t st = piv && sc && e && x ? matLuDecompose(a, piv, sc, n) : 1;
    for (int32_t k = 0; st == 0 && k < n; k++) {
        for (int32_t i = 0; i < n; i++) e[i] = i == k;
        matLuBackSolve(n, a, e, x, piv);
        for (int32_t i = 0; i < n; i++) inv[i * n + k] = x[i];
    }
    MEMFree(&piv), MEMFree(&sc), MEMFree(&e), MEMFree(&x);
    return st;
}

// Coefficients of every random effect j in effect e's expected mean square.
static int32_t emsRow(FitRun *run, FitRecord *fit, FitEms *m, int32_t e, CellSums *cells) {
    FitModelInfo *model = &run->model;
    MdlEffect *f = &model->effects[e];
    int32_t nx = fit->nx, dfn = 0;
    int32_t *piv = (int32_t *)MEMNewClear((f->parmCount + 1) * 4, PSTR("coef"));
    if (!piv) return 1;
    for (int32_t p = f->firstParm; p < f->firstParm + f->parmCount; p++)
        if (fit->df[p] == '1') piv[dfn++] = p;
    double *A = MEMNewDoublesZero(dfn * dfn + 1, PSTR("ems A")), *Ai = MEMNewDoublesZero(dfn * dfn + 1, PSTR("ems Ai"));
    double *g = MEMNewDoublesZero(nx, PSTR("ems g"));
    int32_t status = piv && A && Ai && g ? 0 : 1;
    for (int32_t a = 0; status == 0 && a < dfn; a++)
        for (int32_t b = 0; b < dfn; b++) A[a * dfn + b] = fit->cross[symIndex(piv[a], piv[b])];
    if (status == 0 && dfn > 0 && invert(A, Ai, dfn) != 0) status = 2;
    for (int32_t j = 1; status == 0 && dfn > 0 && j < model->xEffectCount; j++) {
        MdlEffect *h = &model->effects[j];
        int32_t rel = mdlEffectRelation(f, h);
        if (!cells[j].sums || (h->kind != 1 && h->kind != 3) || (rel != 3 && rel != 4 && j != e)) continue;
        double total = 0;
        for (int32_t c = 0; c < cells[j].count; c++) {
            const double *s = cells[j].sums + (size_t)c * nx;
            for (int32_t a = 0; a < dfn; a++) {
                double v = 0;
                for (int32_t i = 0; i < nx; i++) v += fit->cross[symIndex(piv[a], i)] * s[i];
                g[a] = v;
            }
            for (int32_t a = 0; a < dfn; a++)
                for (int32_t b = 0; b < dfn; b++) total += g[a] * Ai[a * dfn + b] * g[b];
        }
        m->ems[e * m->nEff + j] = total / dfn;
    }
    MEMFree(&piv), MEMFree(&A), MEMFree(&Ai), MEMFree(&g);
    return status == 2 ? 0 : status;
}

void fitEmsAppendTerm(unsigned char *text, double c, const unsigned char *name) {
    if (std::fabs(c) < 1e-5) return;
    if (std::fabs(c - 1) < 1e-6) c = 1;
    Str255 t;
    pstrCopyMax(text, t, 255);
    if (c > 0 && t[0] > 2) pstrAppendMax(t, PSTR("+"), 255, 255);
    if (c != 1) {
        Str255 num;
        numFormatDouble(num, c, 6, 99);
        int32_t a = 1, b = num[0];
        while (a <= b && num[a] == ' ') a++;
        while (b >= a && num[b] == ' ') b--;
        unsigned char cut[12];
        int32_t len = b - a + 1 > 9 ? 9 : b - a + 1;
        cut[0] = (unsigned char)(len > 0 ? len : 0);
        if (len > 0) memcpy(cut + 1, num + a, (size_t)len);
        pstrAppendMax(t, cut, 255, 255);
        pstrAppendMax(t, PSTR("*"), 255, 255);
    }
    unsigned char nm[26];
    pstrCopyMax(name, nm, 24);
    pstrAppendMax(t, nm, 255, 255);
    if (t[0] > 85) t[0] = 85;
    memcpy(text, t, (size_t)t[0] + 1);
}

static int32_t emsTests(FitRun *run, FitRecord *fit, FitEms *m) {
    FitModelInfo *model = &run->model;
    FitPartialTests *t = &fit->tests;
    FitSummary *s = &fit->summary;
    int32_t nEff = m->nEff, nR = 0;
    int32_t *compOf = m->rIndex, *effOf = m->rIndex + nEff;
    for (int32_t e = 0; e < nEff; e++) {
        m->partMS[e] = e > 0 && t->partDF[e] > 0 ? t->partSS[e] / t->partDF[e] : 0;
        compOf[e] = -1;
        if (e > 0 && (model->effects[e].attributes & mdlAttrRandom) && t->partDF[e] > 0) {
            compOf[e] = nR;
            effOf[nR] = e;
            m->rname[nR++] = model->effectNames[e];
        }
    }
    if (s->dfError > 0) effOf[nR] = -1, m->rname[nR++] = PSTR("Residual");
    m->nComp = nR;
    if (nR == 0) return 3;
    double *A = MEMNewDoublesZero(nR * nR, PSTR("emsWork")), *compMS = m->emsInv + nR * nR, *varComp = compMS + nR;
    if (!A) return 1;
    for (int32_t i = 0; i < nR; i++) {
        int32_t ei = effOf[i];
        if (ei < 0) {
            compMS[i] = s->msError;
            A[i * nR + i] = 1;
            continue;
        }
        compMS[i] = m->partMS[ei];
        for (int32_t j = 0; j < nR; j++) A[i * nR + j] = effOf[j] < 0 ? 1 : m->ems[ei * nEff + effOf[j]];
    }
    if (invert(A, m->emsInv, nR) != 0) {
        MEMFree(&A);
        alertNoteText(dspStrListItem(3, 240)[0] ? dspStrListItem(3, 240)
                                                : PSTR("The expected mean squares give a singular matrix: no variance components."),
                      nullptr, nullptr, nullptr);
        return 2;
    }
    MEMFree(&A);
    const double *Ainv = m->emsInv;
    for (int32_t i = 0; i < nR; i++) {
        varComp[i] = 0;
        for (int32_t j = 0; j < nR; j++) varComp[i] += Ainv[i * nR + j] * compMS[j];
    }
    double miss = numMissingValue();
    for (int32_t e = 1; e < nEff; e++) {
        double *b = m->combin[e], *row = b + nR;  // the combination, then b
        for (int32_t j = 0; j < nR; j++) row[j] = effOf[j] < 0 ? 1 : effOf[j] == e ? 0 : m->ems[e * nEff + effOf[j]];
        double den = 0, sat = 0;
        for (int32_t i = 0; i < nR; i++) {
            b[i] = 0;
            for (int32_t j = 0; j < nR; j++) b[i] += row[j] * Ainv[j * nR + i];
            if (std::fabs(b[i]) < 1e-12) b[i] = 0;
        }
        for (int32_t i = 0; i < nR; i++) {
            double term = b[i] * compMS[i];
            den += term;
            double dfi = effOf[i] < 0 ? s->dfError : t->partDF[effOf[i]];
            if (dfi > 0) sat += term * term / dfi;
        }
        m->msDen[e] = den;
        m->dfDen[e] = sat > 0 ? den * den / sat : miss;
        unsigned char *text = m->combName[e];
        text[0] = 1, text[1] = ' ';
        for (int32_t i = 0; i < nR; i++) fitEmsAppendTerm(text, b[i], m->rname[i]);
        if (!(den > 0) || numIsMissing(m->dfDen[e])) {
            m->emsF[e] = m->emsProb[e] = miss;
            continue;
        }
        m->emsF[e] = m->partMS[e] / den;
        double p = t->partDF[e] > 0 ? probF(m->emsF[e], t->partDF[e], m->dfDen[e]) : miss;
        m->emsProb[e] = p < 0 ? miss : p;
    }
    return 0;
}

static FitEms *emsAlloc(FitRecord *fit, int32_t nEff, int32_t nComp) {
    FitEms *m = (FitEms *)utilCleanupAdd((int32_t)sizeof(FitEms), kEmsKey, &fit->cleanup, emsFree);
    if (!m) return nullptr;
    m->nEff = nEff, m->nComp = nComp;
    m->ems = MEMNewDoublesZero(nEff * nEff, PSTR("ems"));
    m->rIndex = (int32_t *)MEMNewClear((nComp + nEff) * 4, PSTR("rIndex"));
    m->rname = (const unsigned char **)MEMNewClear(nComp * (int32_t)sizeof(void *), PSTR("rname"));
    m->emsInv = MEMNewDoublesZero(nComp * (nComp + 2), PSTR("emsInv"));
    m->combin = (double **)MEMNewClear(nEff * (int32_t)sizeof(double *), PSTR("combin"));
    m->partMS = MEMNewDoublesZero(5 * nEff, PSTR("msDen"));
    m->combName = (unsigned char **)MEMNewClear(nEff * (int32_t)sizeof(void *), PSTR("Combname"));
    m->combText = (unsigned char *)MEMNewClear(nEff * 88, PSTR("Combtext"));
    if (!m->ems || !m->rIndex || !m->rname || !m->emsInv || !m->combin || !m->partMS || !m->combName || !m->combText)
        return nullptr;
    m->msDen = m->partMS + nEff, m->dfDen = m->msDen + nEff, m->emsF = m->dfDen + nEff, m->emsProb = m->emsF + nEff;
    for (int32_t e = 0; e < nEff; e++) {
        m->combin[e] = MEMNewDoublesZero(2 * nComp, PSTR("Combin"));
        if (!m->combin[e]) return nullptr;
        m->combName[e] = m->combText + 88 * e;
    }
    return m;
}

static void unlinkEms(FitRecord *fit, FitEms *m) {
    for (UtilCleanup **p = &fit->cleanup; *p; p = &(*p)->next)
        if (*p == &m->link) {
            *p = m->link.next;
            break;
        }
    emsFree(&m->link);
}

int32_t fitEmsCompute(FitRun *run, FitRecord *fit, FitEms **out) {
    *out = nullptr;
    FitModelInfo *model = &run->model;
    int32_t nEff = model->xEffectCount;
    if (model->randomCount < 1 || nEff < 2) return 0;
    FitEms *m = emsAlloc(fit, nEff, model->randomCount + 1);
    if (!m) return 1;
    sbSetText(PSTR("EMS"));
    CellSums *cells = (CellSums *)MEMNewClear(nEff * (int32_t)sizeof(CellSums), PSTR("emsCells"));
    int32_t status = cells ? 0 : 1;
    for (int32_t j = 1; status == 0 && j < nEff; j++) {
        MdlEffect *h = &model->effects[j];
        // Fixed effects too: the table shows their own coefficients.
        if (h->kind == 1 || h->kind == 3) status = collectCells(run, fit, h, &cells[j]);
    }
    for (int32_t e = 1; status == 0 && e < nEff; e++)
        if (fit->tests.partDF[e] > 0) status = emsRow(run, fit, m, e, cells);
    for (int32_t j = 0; cells && j < nEff; j++) MEMFree(&cells[j].keys), MEMFree(&cells[j].sums);
    MEMFree(&cells);
    if (status == 0) {
        sbSetText(PSTR("EMS Tests"));
        status = emsTests(run, fit, m);
    }
    sbSetText(PSTR(""));
    if (status == 3) {  // no components: the report falls back to the error mean square
        unlinkEms(fit, m);
        return 0;
    }
    if (status == 1) {
        unlinkEms(fit, m);
        return 1;
    }
    *out = m;
    return status;
}

// ---- report ----------------------------------------------------------------------------

static const unsigned char *lab(int16_t item) { return dspStrListItem(slsLabels, item); }

void fitEmsReport(FitReport *r, FitEms *m) {
    FitModelInfo *model = &r->run.model;
    FitRecord *fit = (FitRecord *)r->personality;
    FitPartialTests *t = &fit->tests;
    int32_t n = m->nEff, k = n - 1, nR = m->nComp;
    unsigned char **names = model->effectNames;
    const double *varComp = m->emsInv + nR * nR + nR;
    DspNode *mtx = dspNewMtxLeaf(n, n, 'r', m->ems, 7, 99, PSTR("EMS"), names, names, 0);
    dspAppendChild(r->leftColumn, dspNewReveal(0, 3072, dspNewStrLeaf(lab(slsTxtEmsTitle)),
                                               dspNewVList(mtx, dspNewStrLeaf(lab(slsTxtEmsNote)))));
    DspNode *vc = dspNewHTab(dspNewStvLeaf(nR, m->rname, dspStrListItem(3, 137), 0),
                             dspNewNumvLeaf(nR, varComp, 8, 99, dspStrListItem(3, 138), 0));
    dspAppendChild(r->leftColumn, dspNewReveal(0, 3073, dspNewStrLeaf(lab(slsTxtVarTitle)),
                                               dspNewVList(vc, dspNewStrLeaf(lab(slsTxtVarNote)))));
    DspNode *syn = dspNewHTab(dspNewStvLeaf(k, names + 1, dspStrListItem(3, 40), 0),
                              dspNewNumvLeaf(k, m->msDen + 1, 7, 99, lab(slsTxtDenMS), 0));
    dspAppendChild(syn, dspNewNumvLeaf(k, m->dfDen + 1, 6, 99, lab(slsTxtDenDF), 0));
    dspAppendChild(syn, dspNewStvLeaf(k, m->combName + 1, lab(slsTxtDenText), 0));
    dspAppendChild(r->leftColumn, dspNewReveal(0, 3074, dspNewStrLeaf(lab(slsTxtSynthesis)), syn));
    DspNode *tests = dspNewHTab(dspNewStvLeaf(k, names + 1, dspStrListItem(3, 9), 0),
                                dspNewNumvLeaf(k, t->partSS + 1, 7, 99, dspStrListItem(3, 83), 0));
    dspAppendChild(tests, dspNewNumvLeaf(k, m->partMS + 1, 7, 99, lab(slsTxtNumMS), 0));
    dspAppendChild(tests, dspNewNumvLeaf(k, t->partDF + 1, 3, -1, lab(slsTxtNumDFShort), 0));
    dspAppendChild(tests, dspNewNumvLeaf(k, m->emsF + 1, 8, 4, dspStrListItem(3, 13), 0));
    dspAppendChild(tests, dspNewNumvLeaf(k, m->emsProb + 1, 7, 97, dspStrListItem(3, 14), 0));
    dspAppendChild(r->leftColumn, dspNewReveal(1, 3074, dspNewStrLeaf(lab(slsTxtRandomTests)), tests));
    for (int32_t e = 1; e < n; e++) {
        MdlEffect *f = &model->effects[e];
        if (!f->detailNode) continue;
        DspNode *row = dspNewHTab(dspNewNumvLeaf(1, t->partSS + e, 10, 99, dspStrListItem(3, 11), 0),
                                  dspNewNumvLeaf(1, t->partDF + e, 3, -1, dspStrListItem(3, 10), 3410));
        dspAppendChild(row, dspNewNumvLeaf(1, m->emsF + e, 8, 4, dspStrListItem(3, 13), 3420));
        dspAppendChild(row, dspNewNumvLeaf(1, m->emsProb + e, 7, 97, dspStrListItem(3, 14), 3420));
        DspNode *box = dspNewVList(row, dspNewHList(dspNewStrLeaf(lab(slsTxtDenominator)), dspNewStrLeaf(m->combName[e])));
        dspPrependChild(f->detailNode,
                        dspNewReveal(1, 3400, dspNewStrLeaf(dspStrListItem(3, 16)), dspNewBorderRect(5, 5, 5, 5, 15, box)));
    }
}

int32_t fitStdLsRandomEffects(FitReport *r) {
    FitRecord *fit = (FitRecord *)r->personality;
    FitModelInfo *model = &r->run.model;
    if (!fit || model->randomCount < 1) return 0;
    FitEms *m = fitEmsFind(fit);
    if (!m) {
        int32_t status = fitEmsCompute(&r->run, fit, &m);
        if (status == 1) return 1;
        if (!m) return 0;
    }
    // Least-squares means on each effect's synthesised denominator; an
    // effect without a usable one shows missing errors, never zeros.
    for (int32_t e = 1; e < model->xEffectCount; e++) {
        double den = m->msDen[e];
        double sigma = den > 0 && !numIsMissing(den) ? std::sqrt(den) : numMissingValue();
        if (fitLsMeans(model, fit, &model->effects[e], fit->summary.est, sigma) == 1) return 1;
    }
    fitEmsReport(r, m);
    return 3;
}

int32_t fitEmsDenominator(FitRecord *fit, int32_t e, double *ms, double *df) {
    FitEms *m = fitEmsFind(fit);
    if (!m || e < 1 || e >= m->nEff || numIsMissing(m->dfDen[e])) return 2;
    *ms = m->msDen[e], *df = m->dfDen[e];
    return 0;
}

// The variability chart's random-effects models: sums of squares, degrees
// of freedom and mean squares, the variance components solved from the
// expected mean squares, F ratios with their probabilities (synthetic
// denominators on Satterthwaite's degrees of freedom), discrimination
// ratios and the Gage R&R spreads.
//
// Sums of squares are taken about the means (cell, margin and grand
// means), never as differences of raw sums of squares: data far from zero
// would otherwise lose the error sum to the common leading digits.
#include <cmath>
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "numeric/distcentral.h"
#include "numeric/factor.h"
#include "quality/variability/vari.h"

namespace {

// Each factor set's sum of squares about the grand mean, over its filled
// cells: A(S) - C of the notation.
struct VariSums {
    // A set's sum still contains the sums of its smaller sets: op includes o and p, so the models
    // subtract those to isolate an interaction (op - o - p) or a nested effect (op - o).
    double o, p, i, op, oi, pi, opi;
};

// Weights the squared distance of each cell mean from the grand mean by the cell's count; the
// count test keeps empty cells out of the division. Sums 3 and 7 with counts 2 and 2 about a mean
// of 2.5 give 2 x 1 + 2 x 1 = 4.
double centred(const double *sum, const int32_t *count, int32_t cells, double mean) {
    double s = 0;
    for (int32_t k = 0; k < cells; k++)
        if (count[k] > 0) {
            double d = sum[k] / count[k] - mean;
            s += count[k] * d * d;
        }
    return s;
}

// Margins of the cell table ((i x b) + o) x a + p.
int32_t margins(VariDoc *d, VariSums *s) {
    // A factor the model lacks counts as one level, so the same loops serve one, two and three
    // factors.
    int32_t a = d->parts, b = d->operators > 0 ? d->operators : 1, c = d->instruments > 0 ? d->instruments : 1;
    int32_t nOP = a * b, nOI = b * c, nPI = a * c, cells = a * b * c;
    // One block holds all six margin tables; its length must stay the sum of the sizes carved out
    // below. With a = 2, b = 3, c = 1 that is 6 + 3 + 2 + 2 + 3 + 1 = 17 entries.
    double *sum = (double *)MEMNewClearAlert((nOP + nOI + nPI + a + b + c) * 8, PSTR("variMargins"));
    int32_t *count = (int32_t *)MEMNewClearAlert((nOP + nOI + nPI + a + b + c) * 4, PSTR("variMargins"));
    if (!sum || !count) {
        MEMFree(&sum);
        MEMFree(&count);
        return 1;
    }
    // The sum and count tables are laid out in the same order, each starting where the one before
    // it ends.
    double *sOP = sum, *sOI = sOP + nOP, *sPI = sOI + nOI, *sP = sPI + nPI, *sO = sP + a, *sI = sO + b;
    int32_t *cOP = count, *cOI = cOP + nOP, *cPI = cOI + nOI, *cP = cPI + nPI, *cO = cP + a, *cI = cO + b;
    for (int32_t i = 0; i < c; i++)
        for (int32_t o = 0; o < b; o++)
            for (int32_t p = 0; p < a; p++) {
                // Parts run fastest, then operators, then instruments: with a = 3, b = 2, the cell
                // i = 1, o = 0, p = 2 is (1 x 2 + 0) x 3 + 2 = 8.
                int32_t k = (i * b + o) * a + p, n = d->cellCount[k];
                if (n <= 0) continue;
                double y = d->cellSum[k];
                sOP[o * a + p] += y, cOP[o * a + p] += n;
                sOI[i * b + o] += y, cOI[i * b + o] += n;
                sPI[i * a + p] += y, cPI[i * a + p] += n;
                sP[p] += y, cP[p] += n;
                sO[o] += y, cO[o] += n;
                sI[i] += y, cI[i] += n;
            }
    // The grand mean, cell sums and cell counts must be complete before a model runs; nothing here
    // recomputes them.
    double m = d->grandMean;
    s->p = centred(sP, cP, a, m);
    s->o = centred(sO, cO, b, m);
    s->i = centred(sI, cI, c, m);
    s->op = centred(sOP, cOP, nOP, m);
    s->oi = centred(sOI, cOI, nOI, m);
    s->pi = centred(sPI, cPI, nPI, m);
    s->opi = centred(d->cellSum, d->cellCount, cells, m);
    MEMFree(&sum);
    MEMFree(&count);
    return 0;
}

// Appends a C string to a Pascal string, whose first byte is the length; text beyond 255
// characters is dropped.
void appendC(unsigned char *s, const char *c) {
    while (*c && s[0] < 255) s[++s[0]] = (unsigned char)*c++;
}

// Joins names and separators into an effect name on the heap, such as O*P, P(O) or I[O,P]. If
// memory runs out the name is an empty string rather than null, and the model carries on.
const unsigned char *composite(const unsigned char *a, const char *sep1, const unsigned char *b, const char *sep2,
                               const unsigned char *c = nullptr, const char *sep3 = nullptr) {
    Str255 s;
    pstrCopy(a, s);
    appendC(s, sep1);
    pstrAppend(s, b);
    if (sep2) appendC(s, sep2);
    if (c) pstrAppend(s, c);
    if (sep3) appendC(s, sep3);
    unsigned char *block = (unsigned char *)MEMNewClearAlert(s[0] + 2, PSTR("effn"));
    if (block) std::memcpy(block, s, size_t(s[0]) + 1);
    return block ? block : PSTR("");
}


// A zero or non-finite denominator gives a missing ratio. A negative one, which a synthetic
// denominator can be, still divides.
double ratioF(double num, double den) { return std::fabs(den) > 0 && std::isfinite(den) ? num / den : numMissingValue(); }

double probOf(double f, double df1, double df2) {
    // The negated comparisons also catch NaN degrees of freedom, which a plain df <= 0 test would
    // let through.
    if (numIsMissing(f) || !(df1 > 0) || !(df2 > 0)) return numMissingValue();
    double p = probF(f, df1, df2);
    return p < 0 ? numMissingValue() : p;
}

// Satterthwaite's degrees of freedom of m1 + m2 - m3.
double satterthwaite(double m1, double f1, double m2, double f2, double m3, double f3) {
    // The subtracted mean square still adds its term to den, because the variances of independent
    // mean squares add. Mean squares 4, 3, 1 on 2, 3, 6 degrees of freedom give 6 x 6 / (8 + 3 +
    // 1/6), about 3.22.
    double dd = m1 + m2 - m3, den = m1 * m1 / f1 + m2 * m2 / f2 + m3 * m3 / f3;
    return den > 0 && f1 > 0 && f2 > 0 && f3 > 0 ? dd * dd / den : numMissingValue();
}

// Seeds component with the mean squares because solve takes it as the right-hand side and
// overwrites it; ms keeps the originals for the F ratios. An effect without degrees of freedom,
// such as a factor with one level, gets a missing mean square.
void meanSquares(VariDoc *d) {
    for (int32_t e = 0; e < d->effects; e++) {
        d->ms[e] = d->df[e] > 0 ? d->ss[e] / d->df[e] : numMissingValue();
        d->component[e] = d->ms[e];
    }
}

// Solves coefficient x components = mean squares in place; coefficient
// rows as the caller filled them (the error column set here).
int32_t solve(VariDoc *d, double *coeff) {
    int32_t n = d->effects;
    // Error variance enters every expected mean square exactly once, hence a last column of ones.
    for (int32_t e = 0; e < n; e++) coeff[e * n + n - 1] = 1;
    // A missing mean square cannot be solved for, so the system is given up before any factoring.
    for (int32_t e = 0; e < n; e++)
        if (numIsMissing(d->component[e])) return 4;
    void *work = MEMNewClearAlert(26 * n * 8, PSTR("work"));
    if (!work) return 1;
    int32_t rc = matLuSolve(coeff, d->component, n, 1, work, 0);
    if (rc == 0) {
        // A nearly singular system can solve without complaint yet yield infinities or NaN; those
        // count as unsolved too.
        for (int32_t e = 0; e < n; e++)
            if (!std::isfinite(d->component[e])) rc = 4;
    }
    MEMFree(&work);
    // Any solver failure becomes 4, so a result of 1 can only mean memory. The models rely on
    // this: they stop at 1, but after 4 they still fill in the F ratios and return the 4.
    return rc == 0 ? 0 : 4;
}

// The ratio of a main effect with L levels and sum of squares ss.
double discrimination(const VariDoc *d, double ss, int32_t levels) {
    // The error is the last effect in every model. With 20 rows, 2 levels, error mean square 2 and
    // ss 40, n is 10, t is 0.9 x 2 + 40 / 10 = 5.8, and the ratio is sqrt(2 x 5.8 / 2 - 1), about
    // 2.19.
    double e = d->ms[d->effects - 1];
    if (levels < 2 || !(e > 0) || numIsMissing(ss)) return numMissingValue();
    double n = double(d->n) / levels;
    double t = (n - 1) / n * e + ss / (n * (levels - 1));
    double arg = 2 * t / e - 1;
    return arg >= 0 ? std::sqrt(arg) : numMissingValue();
}

// Needs d->effects set first. The models write only the nonzero coefficients, so the block has to
// arrive zeroed.
double *newCoeff(VariDoc *d, const char *) {
    return (double *)MEMNewClearAlert(d->effects * d->effects * 8, PSTR("EMS coeff"));
}

// Marks every slot missing, so effects that get no F test, the error among them, stay missing. It
// must run before fOver and fSynthetic, whose results it would wipe.
void clearOut(VariDoc *d) {
    for (int32_t e = 0; e < variMaxEffects; e++) {
        d->fRatio[e] = d->prob[e] = numMissingValue();
        d->denomDf[e] = 0;
    }
}

// F of effect e over effect f's mean square.
void fOver(VariDoc *d, int32_t e, int32_t f) {
    // Uses ms, not component, which solve has overwritten by now.
    d->fRatio[e] = ratioF(d->ms[e], d->ms[f]);
    d->denomDf[e] = d->df[f];
    d->prob[e] = probOf(d->fRatio[e], d->df[e], d->df[f]);
}

// F of effect e over the synthetic m1 + m2 - m3.
void fSynthetic(VariDoc *d, int32_t e, int32_t m1, int32_t m2, int32_t m3) {
    double den = d->ms[m1] + d->ms[m2] - d->ms[m3];
    d->fRatio[e] = ratioF(d->ms[e], den);
    d->denomDf[e] = satterthwaite(d->ms[m1], d->df[m1], d->ms[m2], d->df[m2], d->ms[m3], d->df[m3]);
    d->prob[e] = probOf(d->fRatio[e], d->df[e], d->denomDf[e]);
}

}  // namespace

// All the models follow this order: names, margins, sums of squares and degrees of freedom, mean
// squares, coefficients, solution, F ratios, discrimination ratios. Row e of the coefficients is
// the expected mean square of effect e, so names, ss, df, rows and F indices must share one effect
// order.
int32_t variEmsOneFactor(VariDoc *d) {
    const unsigned char *P = d->slotNames[0];
    d->effects = 2;
    d->effectNames[0] = P, d->effectNames[1] = d->slotNames[3];
    d->mainNames[0] = P;
    VariSums s{};
    if (margins(d, &s)) return 1;
    double a = d->parts, r = d->trials;
    d->ss[0] = s.p, d->ss[1] = d->errorSS;
    d->df[0] = a - 1, d->df[1] = (r - 1) * a;
    meanSquares(d);
    double *m = newCoeff(d, "onefactor");
    if (!m) return 1;
    // The part mean square expects r x part + error, so mean squares 10 and 2 with r = 4 give a
    // part component of (10 - 2) / 4 = 2. It turns negative when the error mean square is the
    // larger.
    m[0 * 2 + 0] = r;
    int32_t rc = solve(d, m);
    MEMFree(&m);
    if (rc == 1) return 1;
    clearOut(d);
    fOver(d, 0, 1);
    d->ratio[0] = discrimination(d, s.p, d->parts);
    return rc;
}

int32_t variEmsTwoCrossed(VariDoc *d) {
    const unsigned char *P = d->slotNames[0], *O = d->slotNames[1];
    d->effects = 4;
    d->effectNames[0] = O, d->effectNames[1] = P;
    d->effectNames[2] = composite(O, "*", P, nullptr);
    d->effectNames[3] = d->slotNames[3];
    d->mainNames[0] = O, d->mainNames[1] = P;
    VariSums s{};
    if (margins(d, &s)) return 1;
    double a = d->parts, b = d->operators, r = d->trials;
    // Taking the margins out of op leaves the interaction; this split needs a balanced design,
    // with the same number of trials in every cell.
    d->ss[0] = s.o, d->ss[1] = s.p, d->ss[2] = s.op - s.o - s.p, d->ss[3] = d->errorSS;
    // The degrees of freedom add up to the observations less one: b = 3, a = 5, r = 2 give 2 + 4 +
    // 8 + 15 = 29.
    d->df[0] = b - 1, d->df[1] = a - 1, d->df[2] = (b - 1) * (a - 1), d->df[3] = (r - 1) * b * a;
    meanSquares(d);
    double *m = newCoeff(d, "twoCrossed");
    if (!m) return 1;
    // With a = 5, r = 2 the operator row reads 10 x operator + 2 x interaction + error.
    // Subtracting the interaction row leaves the operator component as (ms[0] - ms[2]) / 10.
    m[0 * 4 + 0] = r * a, m[0 * 4 + 2] = r;
    m[1 * 4 + 1] = r * b, m[1 * 4 + 2] = r;
    m[2 * 4 + 2] = r;
    int32_t rc = solve(d, m);
    MEMFree(&m);
    if (rc == 1) return 1;
    // Must follow solve, since it reads the components by their position in this model's effect
    // order.
    variGageValues(d);
    clearOut(d);
    // Both main effects are tested over the interaction, whose expected mean square differs from
    // theirs only by the component under test; the interaction itself is tested over error.
    fOver(d, 0, 2);
    fOver(d, 1, 2);
    fOver(d, 2, 3);
    d->ratio[0] = discrimination(d, s.o, d->operators);
    d->ratio[1] = discrimination(d, s.p, d->parts);
    return rc;
}

int32_t variEmsTwoNested(VariDoc *d) {
    const unsigned char *P = d->slotNames[0], *O = d->slotNames[1];
    d->effects = 3;
    d->effectNames[0] = O;
    d->effectNames[1] = composite(P, "(", O, ")");
    d->effectNames[2] = d->slotNames[3];
    d->mainNames[0] = O;
    VariSums s{};
    if (margins(d, &s)) return 1;
    double b = d->operators, m_ = d->partsPerGroup, r = d->trials;
    // Parts belong to one operator, so there is no separate part sum to remove: what op holds
    // beyond o is the variation of parts within operators.
    d->ss[0] = s.o, d->ss[1] = s.op - s.o, d->ss[2] = d->errorSS;
    // Four operators with 3 parts each and 3 trials give 3 + 8 + 24 = 35, one less than the 36
    // observations.
    d->df[0] = b - 1, d->df[1] = m_ * b - b, d->df[2] = (r - 1) * m_ * b;
    meanSquares(d);
    double *m = newCoeff(d, "twoNested");
    if (!m) return 1;
    m[0 * 3 + 0] = m_ * r, m[0 * 3 + 1] = r;
    m[1 * 3 + 1] = r;
    int32_t rc = solve(d, m);
    MEMFree(&m);
    if (rc == 1) return 1;
    clearOut(d);
    fOver(d, 0, 1);
    fOver(d, 1, 2);
    d->ratio[0] = discrimination(d, s.o, d->operators);
    return rc;
}

int32_t variEmsThreeCrossed(VariDoc *d) {
    const unsigned char *P = d->slotNames[0], *O = d->slotNames[1], *I = d->slotNames[2];
    d->effects = 8;
    const unsigned char **e = d->effectNames;
    e[0] = O, e[1] = P, e[2] = composite(O, "*", P, nullptr), e[3] = I;
    e[4] = composite(O, "*", I, nullptr), e[5] = composite(P, "*", I, nullptr);
    e[6] = composite(O, "*", P, "*", I, nullptr), e[7] = d->slotNames[3];
    d->mainNames[0] = O, d->mainNames[1] = P, d->mainNames[2] = I;
    VariSums s{};
    if (margins(d, &s)) return 1;
    double a = d->parts, b = d->operators, c = d->instruments, r = d->trials;
    d->ss[0] = s.o, d->ss[1] = s.p, d->ss[2] = s.op - s.o - s.p, d->ss[3] = s.i;
    d->ss[4] = s.oi - s.o - s.i, d->ss[5] = s.pi - s.p - s.i;
    // Inclusion and exclusion: the three pair sums each contain two main effects, so subtracting
    // them removes every main effect twice, and one of each is added back.
    d->ss[6] = s.opi - s.op - s.oi - s.pi + s.o + s.p + s.i;
    d->ss[7] = d->errorSS;
    d->df[0] = b - 1, d->df[1] = a - 1, d->df[2] = (b - 1) * (a - 1), d->df[3] = c - 1;
    d->df[4] = (c - 1) * (b - 1), d->df[5] = (c - 1) * (a - 1), d->df[6] = (c - 1) * (b - 1) * (a - 1);
    d->df[7] = (r - 1) * c * b * a;
    meanSquares(d);
    double *m = newCoeff(d, "threeCrossed");
    if (!m) return 1;
    auto at = [m](int32_t row, int32_t col) -> double & { return m[row * 8 + col]; };
    at(0, 0) = r * c * a, at(0, 2) = r * c, at(0, 4) = r * a, at(0, 6) = r;
    at(1, 1) = r * c * b, at(1, 2) = r * c, at(1, 5) = r * b, at(1, 6) = r;
    at(2, 2) = r * c, at(2, 6) = r;
    at(3, 3) = r * b * a, at(3, 4) = r * a, at(3, 5) = r * b, at(3, 6) = r;
    at(4, 4) = r * a, at(4, 6) = r;
    at(5, 5) = r * b, at(5, 6) = r;
    at(6, 6) = r;
    int32_t rc = solve(d, m);
    MEMFree(&m);
    if (rc == 1) return 1;
    clearOut(d);
    fSynthetic(d, 0, 4, 2, 6);
    fSynthetic(d, 1, 5, 2, 6);
    fSynthetic(d, 3, 5, 4, 6);
    fOver(d, 2, 6);
    fOver(d, 4, 6);
    fOver(d, 5, 6);
    fOver(d, 6, 7);
    // The ratios are indexed like mainNames, not like the effects: the instrument is effect 3 but
    // ratio 2.
    d->ratio[0] = discrimination(d, s.o, d->operators);
    d->ratio[1] = discrimination(d, s.p, d->parts);
    d->ratio[2] = discrimination(d, s.i, d->instruments);
    return rc;
}

int32_t variEmsThreeNested(VariDoc *d) {
    const unsigned char *P = d->slotNames[0], *O = d->slotNames[1], *I = d->slotNames[2];
    d->effects = 4;
    d->effectNames[0] = O;
    d->effectNames[1] = composite(P, "(", O, ")");
    d->effectNames[2] = composite(I, "[", O, ",", P, "]");
    d->effectNames[3] = d->slotNames[3];
    d->mainNames[0] = O;
    VariSums s{};
    if (margins(d, &s)) return 1;
    double b = d->operators, m_ = d->partsPerGroup, k = d->insPerCell, r = d->trials;
    // Each level of nesting is the step from one cell sum to the next finer one, so the first
    // three terms add up to s.opi.
    d->ss[0] = s.o, d->ss[1] = s.op - s.o, d->ss[2] = s.opi - s.op, d->ss[3] = d->errorSS;
    d->df[0] = b - 1, d->df[1] = (m_ - 1) * b, d->df[2] = (k - 1) * b * m_, d->df[3] = (r - 1) * b * k * m_;
    meanSquares(d);
    double *m = newCoeff(d, "threeNested");
    if (!m) return 1;
    m[0 * 4 + 0] = k * m_ * r, m[0 * 4 + 1] = k * r, m[0 * 4 + 2] = r;
    m[1 * 4 + 1] = k * r, m[1 * 4 + 2] = r;
    m[2 * 4 + 2] = r;
    int32_t rc = solve(d, m);
    MEMFree(&m);
    if (rc == 1) return 1;
    clearOut(d);
    // In a pure nesting every effect is tested over the one nested directly below it, and the last
    // over error.
    fOver(d, 0, 1);
    fOver(d, 1, 2);
    fOver(d, 2, 3);
    d->ratio[0] = discrimination(d, s.o, d->operators);
    return rc;
}

int32_t variEmsNestedCrossed(VariDoc *d) {
    const unsigned char *P = d->slotNames[0], *O = d->slotNames[1], *I = d->slotNames[2];
    d->effects = 6;
    const unsigned char **e = d->effectNames;
    e[0] = O, e[1] = composite(P, "(", O, ")"), e[2] = I;
    e[3] = composite(I, "*", O, nullptr);
    e[4] = composite(I, "*", P, "(", O, ")");
    e[5] = d->slotNames[3];
    d->mainNames[0] = O, d->mainNames[1] = I;
    VariSums s{};
    if (margins(d, &s)) return 1;
    double b = d->operators, m_ = d->partsPerGroup, c = d->instruments, r = d->trials;
    d->ss[0] = s.o, d->ss[1] = s.op - s.o, d->ss[2] = s.i, d->ss[3] = s.oi - s.o - s.i;
    // The part effect here is op - o, so removing o, op - o, i and oi - o - i from opi leaves opi
    // - op - oi + o.
    d->ss[4] = s.opi - s.op - s.oi + s.o, d->ss[5] = d->errorSS;
    d->df[0] = b - 1, d->df[1] = (m_ - 1) * b, d->df[2] = c - 1, d->df[3] = (c - 1) * (b - 1);
    d->df[4] = (m_ - 1) * (c - 1) * b, d->df[5] = (r - 1) * m_ * c * b;
    meanSquares(d);
    double *m = newCoeff(d, "threeNestedCrossed");
    if (!m) return 1;
    auto at = [m](int32_t row, int32_t col) -> double & { return m[row * 6 + col]; };
    at(0, 0) = m_ * r * c, at(0, 1) = r * c, at(0, 3) = m_ * r, at(0, 4) = r;
    at(1, 1) = r * c, at(1, 4) = r;
    at(2, 2) = m_ * r * b, at(2, 3) = m_ * r, at(2, 4) = r;
    at(3, 3) = m_ * r, at(3, 4) = r;
    at(4, 4) = r;
    int32_t rc = solve(d, m);
    MEMFree(&m);
    if (rc == 1) return 1;
    clearOut(d);
    // The operator row contains both P(O) and I*O, so its denominator is their mean squares less
    // that of I*P(O), which would otherwise be counted twice. The instrument needs only I*O.
    fSynthetic(d, 0, 3, 1, 4);
    fOver(d, 1, 4);
    fOver(d, 3, 4);
    fOver(d, 2, 3);
    fOver(d, 4, 5);
    d->ratio[0] = discrimination(d, s.o, d->operators);
    d->ratio[1] = discrimination(d, s.i, d->instruments);
    return rc;
}

int32_t variEmsCrossedNested(VariDoc *d) {
    const unsigned char *P = d->slotNames[0], *O = d->slotNames[1], *I = d->slotNames[2];
    d->effects = 5;
    const unsigned char **e = d->effectNames;
    e[0] = O, e[1] = P, e[2] = composite(O, "*", P, nullptr);
    e[3] = composite(I, "[", O, ",", P, "]");
    e[4] = d->slotNames[3];
    d->mainNames[0] = O, d->mainNames[1] = P;
    VariSums s{};
    if (margins(d, &s)) return 1;
    double a = d->parts, b = d->operators, k = d->insPerCell, r = d->trials;
    // Operator and part are crossed as in the two-factor model; the instruments, nested in the
    // cells, take what opi holds beyond op.
    d->ss[0] = s.o, d->ss[1] = s.p, d->ss[2] = s.op - s.o - s.p, d->ss[3] = s.opi - s.op, d->ss[4] = d->errorSS;
    d->df[0] = b - 1, d->df[1] = a - 1, d->df[2] = (b - 1) * (a - 1), d->df[3] = (k - 1) * a * b;
    d->df[4] = (r - 1) * a * k * b;
    meanSquares(d);
    double *m = newCoeff(d, "threeCrossed");
    if (!m) return 1;
    auto at = [m](int32_t row, int32_t col) -> double & { return m[row * 5 + col]; };
    at(0, 0) = a * k * r, at(0, 2) = k * r, at(0, 3) = r;
    at(1, 1) = k * r * b, at(1, 2) = k * r, at(1, 3) = r;
    at(2, 2) = k * r, at(2, 3) = r;
    at(3, 3) = r;
    int32_t rc = solve(d, m);
    MEMFree(&m);
    if (rc == 1) return 1;
    clearOut(d);
    // O*P is tested over the nested instruments, not over error, because its expected mean square
    // includes their component.
    fOver(d, 0, 2);
    fOver(d, 1, 2);
    fOver(d, 2, 3);
    fOver(d, 3, 4);
    d->ratio[0] = discrimination(d, s.o, d->operators);
    d->ratio[1] = discrimination(d, s.p, d->parts);
    return rc;
}

// An unknown model code gives -1 and leaves the record untouched. The effect counts the routines
// set agree with variEffectCount in vari.h; change the two together.
int32_t variRunModel(VariDoc *d) {
    switch (d->model) {
        case 1: return variEmsOneFactor(d);
        case 2: return variEmsTwoCrossed(d);
        case 3: return variEmsTwoNested(d);
        case 4: return variEmsThreeCrossed(d);
        case 5: return variEmsThreeNested(d);
        case 6: return variEmsNestedCrossed(d);
        case 7: return variEmsCrossedNested(d);
        default: return -1;
    }
}

// Negative components are left out of the total and show 0 percent, while root takes the square
// root of their size and negative is raised. Components 3, -1, 1 give percents 75, 0, 25 and
// cumulative percents 75, 75, 100.
void variSummarize(VariDoc *d) {
    double total = 0;
    d->negative = 0;
    for (int32_t e = 0; e < d->effects; e++)
        if (d->component[e] >= 0) total += d->component[e];
    double cum = 0, cumPct = 0;
    for (int32_t e = 0; e < d->effects; e++) {
        double v = d->component[e];
        d->percent[e] = total > 0 && v > 0 ? v / total * 100 : 0;
        d->root[e] = std::sqrt(std::fabs(v));
        if (v < 0) d->negative = 1;
        cum += v > 0 ? v : 0;
        cumPct += d->percent[e];
        d->cumComponent[e] = cum;
        d->cumPercent[e] = cumPct;
    }
    for (int32_t e = 0; e + 1 < d->effects; e++)
        if (!numIsMissing(d->prob[e]) && d->prob[e] < 0) d->prob[e] = numMissingValue();
}

static double spread(double component, double k) {
    // A negative or missing variance contributes no spread, which also keeps the square root real.
    if (numIsMissing(component) || component < 0) return 0;
    return std::sqrt(component) * k;
}

// Expects the component order operator, part, interaction, error. Spreads combine as square roots
// of summed squares: with k = 5.15, components 0.01, 1, -0.002 and 0.04 give repeat 1.03, repro
// 0.515, inter 0 and rr about 1.152.
void variGageValues(VariDoc *d) {
    double k = d->k;
    double repeat = spread(d->component[3], k), repro = spread(d->component[0], k);
    double inter = spread(d->component[2], k);
    double rr = std::sqrt(inter * inter + repeat * repeat + repro * repro);
    double part = spread(d->component[1], k);
    double total = std::sqrt(part * part + rr * rr);
    double g[8] = {repeat, repro, inter, rr, part, total, d->k, d->tolerance};
    std::memcpy(d->gage, g, sizeof g);
    // Only the first five spreads get a percent of tolerance; total does not. A spread of 1.03
    // against a tolerance of 0.4 is 257.5 percent, and a tolerance of zero or less makes the
    // percents missing.
    for (int32_t i = 0; i < 5; i++)
        d->gageTolerance[i] = d->tolerance > 0 ? g[i] * 100 / d->tolerance : numMissingValue();
}

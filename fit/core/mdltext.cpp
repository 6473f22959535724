// Saved model text: a model of Fit Model as keyword text (MODEL, Y,
// WEIGHT, FREQ, EFFECTS with crossing, nesting, attributes and the SURFACE
// and POLY macros, OPTIONS, PERSONALITY), written and read back. Names and
// suffixes are quoted with their quotes and backslashes escaped, so every
// name reads back as written. Syntax problems go through one alert with a
// counter, so that a bad text cannot flood the user.
#include <cstring>

#include "fit/core/fitlocal.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/textstream.h"
#include "shell/textwin.h"

static const char *const fitPersonalityNames[16] = {"OLS", "Screening", "Stepwise", "Manova", "LogVariance", "",
                                                    "Nominal", "Ordinal", "", "PH", "", "DOptimal",
                                                    "PropHaz", "Weibull", "LogNormal", "Exponential"};

// ---- writing --------------------------------------------------------------

struct TextOut {
    unsigned char *out;
    int32_t capacity, length;
};

static void put(TextOut *o, const char *s, int32_t n = -1) {
    if (n < 0) n = (int32_t)strlen(s);
    for (int32_t i = 0; i < n; i++) {
        if (o->length < o->capacity) o->out[o->length] = (unsigned char)s[i];
        o->length++;
    }
}

static void putQuoted(TextOut *o, const unsigned char *p) {
    put(o, " \"");
    for (int32_t i = 1; i <= p[0]; i++) {
        if (p[i] == '"' || p[i] == '\\') put(o, "\\");
        put(o, (const char *)p + i, 1);
    }
    put(o, "\"");
}

int32_t mdlWriteText(const MdlModel *m, unsigned char *out, int32_t capacity) {
    TextOut o = {out, capacity, 0};
    put(&o, "MODEL { ");
    if (m->weight) put(&o, "\r\tWEIGHT = "), putQuoted(&o, smdVarName(m->weight));
    if (m->freq) put(&o, "\r\tFREQ = "), putQuoted(&o, smdVarName(m->freq));
    if (m->yCount > 0) {
        put(&o, "\r\tY {");
        for (int32_t y = 0; y < m->yCount; y++) putQuoted(&o, smdVarName(m->ys[y]));
        put(&o, " }");
    }
    if (m->termCount > 0) {
        put(&o, "\r\tEFFECTS { ");
        for (int32_t t = 0; t < m->termCount; t++) {
            const MdlTerm *term = &m->terms[t];
            put(&o, "\r\t\t");
            for (int32_t j = 0; j < term->crossCount; j++) {
                if (j) put(&o, " *");
                putQuoted(&o, smdVarName(term->columns[j]));
            }
            if (term->columnCount > term->crossCount) {
                put(&o, "[");
                for (int32_t j = term->crossCount; j < term->columnCount; j++) {
                    if (j > term->crossCount) put(&o, " ,");
                    putQuoted(&o, smdVarName(term->columns[j]));
                }
                put(&o, "]");
            }
            bool suffix = term->suffix && term->suffix[0];
            if (term->attributes || suffix) {
                put(&o, " {");
                if (term->attributes & mdlAttrRandom) put(&o, " Random");
                if (term->attributes & mdlAttrLogVar) put(&o, " LogVariance");
                if (term->attributes & mdlAttrSurface) put(&o, " RS");
                if (suffix) putQuoted(&o, term->suffix);
                put(&o, " }");
            }
        }
        put(&o, " }");
    }
    if (m->options & (mdlOptNoIntercept | mdlOptNoPlots)) {
        put(&o, "\r\tOPTIONS {");
        if (m->options & mdlOptNoIntercept) put(&o, " NoInt");
        if (m->options & mdlOptNoPlots) put(&o, " NoPlots");
        put(&o, " }");
    }
    int32_t name = m->personality - 1 + ((m->kind == 1 || m->kind == 2) ? 12 : 0);
    if (m->personality > 0 && name >= 0 && name < 16) {
        put(&o, "\r\tPersonality { ");
        put(&o, fitPersonalityNames[name]);
        put(&o, " }");
    }
    put(&o, "\r}\r");
    return o.length;
}

// ---- reading --------------------------------------------------------------

static int32_t syntaxCount;

void mdlSyntaxReset(void) { syntaxCount = 0; }

void mdlSyntaxAlert(const char *expected, const unsigned char *token) {
    Str255 text, part;
    pstrCopy(PSTR("Syntax Problem. QOB was expecting ["), text);
    pstrCopyC(expected, part, 80);
    pstrAppendMax(text, part, 80, 200);
    pstrAppendMax(text, PSTR("] and but encountered the word ["), 255, 200);
    pstrAppendMax(text, token, 80, 200);
    pstrAppendMax(text, PSTR("]."), 255, 200);
    syntaxCount++;
    if (syntaxCount <= 5) alertMessage(text);
    else if (syntaxCount <= 20) logPrintf("%.*s", (int)text[0], (const char *)text + 1);
}

int32_t mdlTextBrace(const unsigned char *token) {
    if (token[0] == 1 && token[1] == '=') return 1;
    if ((token[0] == 1 && token[1] == '{') || pstrFuzzyEqual(token, PSTR("BEGIN"))) return 4096;
    if ((token[0] == 1 && token[1] == '}') || pstrFuzzyEqual(token, PSTR("END"))) return -1;
    return 0;
}

int32_t mdlArrayAppend(intptr_t value, intptr_t **array, int32_t *count, int32_t *capacity) {
    if (*count >= *capacity) {
        if (!MEMGrow(array, *capacity, *capacity + 5, (int32_t)sizeof(intptr_t), PSTR("xtnd"))) return 0;
        *capacity += 5;
    }
    (*array)[(*count)++] = value;
    return 1;
}

struct Reader {
    TextStream *s;
    TokenRec tok;
    MdlModel *m;
    void *bindings;
    bool keep;  // the current token is read again by the next call
};

static const unsigned char *next(Reader *r) {
    if (r->keep) {
        r->keep = false;
        return r->tok.text;
    }
    if (txtGetToken(r->s, &r->tok) == tokEnd || r->tok.kind == tokEnd) r->tok.text[0] = 0, r->tok.kind = tokEnd;
    return r->tok.text;
}
static bool is(Reader *r, const char *word) {
    Str255 w;
    pstrCopyC(word, w);
    return r->tok.kind != tokEnd && r->tok.kind != tokString && pstrFuzzyEqual(r->tok.text, w);
}
static bool punct(Reader *r, char c) { return r->tok.kind == tokPunct && r->tok.text[0] == 1 && r->tok.text[1] == c; }
static bool isName(Reader *r) { return r->tok.kind == tokWord || r->tok.kind == tokString; }

static SmdVar *bind(Reader *r) {
    if (!isName(r)) {
        mdlSyntaxAlert("variable name", r->tok.text);
        return nullptr;
    }
    SmdVar *v = mdlBindColumn(r->tok.text, r->m->table, r->bindings);
    // A name that binds to no column ends the reading, and says so.
    if (!v) mdlSyntaxAlert("a column of the table", r->tok.text);
    return v;
}

static MdlTerm *newTerm(Reader *r) {
    MdlModel *m = r->m;
    if (m->termCount >= m->termCapacity) {
        if (!MEMGrow(&m->terms, m->termCapacity, m->termCapacity + 5, (int32_t)sizeof(MdlTerm), PSTR("ModelEffects")))
            return nullptr;
        m->termCapacity += 5;
    }
    MdlTerm *t = &m->terms[m->termCount++];
    memset(t, 0, sizeof *t);
    return t;
}

static bool addCrossed(Reader *r, SmdVar *const *cols, int32_t n, int32_t attributes) {
    MdlTerm *t = newTerm(r);
    if (!t) return false;
    for (int32_t j = 0; j < n; j++) t->columns[j] = cols[j];
    t->columnCount = t->crossCount = n;
    t->attributes = attributes;
    return true;
}

// SURFACE(a, b, ...): main effects with the response-surface attribute, then ci*cj for j <= i.
static bool readSurface(Reader *r) {
    SmdVar *c[mdlMaxColumns];
    int32_t n = 0;
    for (;;) {
        next(r);
        if (n >= mdlMaxColumns || !(c[n] = bind(r))) return false;
        n++;
        next(r);
        if (punct(r, ')')) break;
        if (!punct(r, ',')) return mdlSyntaxAlert(",] [)", r->tok.text), false;
    }
    for (int32_t i = 0; i < n; i++)
        if (!addCrossed(r, &c[i], 1, mdlAttrSurface)) return false;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j <= i; j++) {
            SmdVar *pair[2] = {c[i], c[j]};
            if (!addCrossed(r, pair, 2, 0)) return false;
        }
    return true;
}

static bool readPoly(Reader *r) {
    next(r);
    SmdVar *c = bind(r);
    if (!c) return false;
    if (!punct(r, ',') && !punct((next(r), r), ',')) return mdlSyntaxAlert(",", r->tok.text), false;
    next(r);
    if (r->tok.kind != tokWhole && r->tok.kind != tokFraction) return mdlSyntaxAlert("degree number", r->tok.text), false;
    double d = txtTokenValue(&r->tok);
    next(r);
    if (!punct(r, ')')) return mdlSyntaxAlert(")", r->tok.text), false;
    int32_t degree = d > 5 ? 5 : d < 0 ? 0 : (int32_t)d;
    SmdVar *copies[mdlMaxColumns] = {c, c, c, c, c};
    for (int32_t k = 1; k <= degree; k++)
        if (!addCrossed(r, copies, k, 0)) return false;
    return true;
}

// One effect; the token after it is left current.
static bool readEffect(Reader *r) {
    if (is(r, "SURFACE") && (next(r), punct(r, '('))) return readSurface(r) && next(r);
    if (is(r, "POLY") && (next(r), punct(r, '('))) return readPoly(r) && next(r);
    MdlTerm t{};
    for (;;) {
        SmdVar *v = bind(r);
        if (!v) return false;
        if (t.columnCount < mdlMaxColumns) t.columns[t.columnCount++] = v;
        next(r);
        if (!punct(r, '*')) break;
        next(r);
    }
    t.crossCount = t.columnCount;
    if (punct(r, '[') || punct(r, '(')) {
        for (;;) {
            next(r);
            SmdVar *v = bind(r);
            if (!v) return false;
            if (t.columnCount < mdlMaxColumns) t.columns[t.columnCount++] = v;
            next(r);
            if (!punct(r, ',')) break;
        }
        if (!punct(r, ']') && !punct(r, ')')) return mdlSyntaxAlert("]] [)", r->tok.text), false;
        next(r);
    }
    if (punct(r, '{')) {
        for (next(r); !punct(r, '}'); next(r)) {
            if (is(r, "RANDOM") || is(r, "ERROR")) t.attributes |= mdlAttrRandom;
            else if (is(r, "LogVariance")) t.attributes |= mdlAttrLogVar;
            else if (is(r, "RS")) t.attributes |= mdlAttrSurface;
            else if (r->tok.kind == tokString && !t.suffix) {
                t.suffix = (unsigned char *)MEMNew(r->tok.text[0] + 1, PSTR("ECmt"));
                if (t.suffix) pstrCopy(r->tok.text, t.suffix);
            } else {
                MEMFree(&t.suffix);
                return mdlSyntaxAlert("RANDOM ERROR LOGVARIANCE RS", r->tok.text), false;
            }
        }
        next(r);
    }
    MdlTerm *slot = newTerm(r);
    if (!slot) return MEMFree(&t.suffix), false;
    *slot = t;
    return true;
}

// A section's opening: 1 for "=" (one item), 4096 for a brace; 0 reported.
static int32_t opening(Reader *r, const char *expected) {
    next(r);
    int32_t b = mdlTextBrace(r->tok.text);
    if (b == 1 || b == 4096) return b;
    mdlSyntaxAlert(expected, r->tok.text);
    return 0;
}

static bool readRole(Reader *r, SmdVar **slot) {
    int32_t b = opening(r, "=] [{");
    if (!b) return false;
    next(r);
    if (!(*slot = bind(r))) return false;
    if (b == 4096 && mdlTextBrace(next(r)) != -1) return mdlSyntaxAlert("}", r->tok.text), false;
    return true;
}

static bool readYs(Reader *r) {
    int32_t b = opening(r, "=] [{");
    if (!b) return false;
    MdlModel *m = r->m;
    for (next(r); b == 1 || mdlTextBrace(r->tok.text) != -1; next(r)) {
        SmdVar *v = bind(r);
        if (!v || !mdlArrayAppend((intptr_t)v, (intptr_t **)&m->ys, &m->yCount, &m->yCapacity)) return false;
        if (b == 1) break;
    }
    return true;
}

static bool readEffects(Reader *r) {
    int32_t b = opening(r, "=[ ]{");
    if (!b) return false;
    next(r);
    while (mdlTextBrace(r->tok.text) != -1 || b == 1) {
        if (!readEffect(r)) return false;
        if (b == 1) {
            r->keep = true;
            return true;
        }
    }
    return true;
}

static bool readOptions(Reader *r) {
    int32_t b = opening(r, "=] [{] [BEGIN");
    if (!b) return false;
    for (next(r); mdlTextBrace(r->tok.text) != -1; next(r)) {
        if (r->tok.kind == tokEnd) return mdlSyntaxAlert("option name] [}", r->tok.text), false;
        if (is(r, "NOINT")) r->m->options |= mdlOptNoIntercept;
        else if (is(r, "NOPLOTS") || is(r, "NOPLOT")) r->m->options |= mdlOptNoPlots;
        else return mdlSyntaxAlert("option name", r->tok.text), false;
        if (b == 1) return true;
    }
    return true;
}

static bool readPersonality(Reader *r) {
    int32_t b = opening(r, "=] [{] [BEGIN");
    if (!b) return false;
    next(r);
    for (int32_t i = 0; i < 16; i++) {
        if (!fitPersonalityNames[i][0] || !is(r, fitPersonalityNames[i])) continue;
        if (i < 12) r->m->personality = i + 1;
        else r->m->kind = 2, r->m->personality = i + 1 - 12;
        if (b == 4096 && mdlTextBrace(next(r)) != -1) return mdlSyntaxAlert("}", r->tok.text), false;
        return true;
    }
    mdlSyntaxAlert("personality name", r->tok.text);
    return false;
}

int32_t mdlReadText(MdlModel *m, TextStream *s, void *bindings) {
    Reader r = {s, {}, m, bindings, false};
    mdlSyntaxReset();
    next(&r);
    Str255 up;
    pstrCopy(r.tok.text, up);
    for (int32_t i = 1; i <= up[0]; i++)
        if (up[i] >= 'a' && up[i] <= 'z') up[i] = (unsigned char)(up[i] - 32);
    if (!pstrEqual(up, PSTR("MODEL"))) return mdlSyntaxAlert("MODEL", r.tok.text), 2;
    if (mdlTextBrace(next(&r)) != 4096) return mdlSyntaxAlert("{", r.tok.text), 2;
    for (next(&r); r.tok.kind != tokEnd && mdlTextBrace(r.tok.text) != -1; next(&r)) {
        bool ok;
        if (is(&r, "WEIGHT")) ok = readRole(&r, &m->weight);
        else if (is(&r, "FREQ")) ok = readRole(&r, &m->freq);
        else if (is(&r, "Y")) ok = readYs(&r);
        else if (is(&r, "EFFECTS")) ok = readEffects(&r);
        else if (is(&r, "OPTIONS")) ok = readOptions(&r);
        else if (is(&r, "PERSONALITY")) ok = readPersonality(&r);
        else return mdlSyntaxAlert("WEIGHT FREQ Y EFFECTS OPTIONS", r.tok.text), 2;
        if (!ok) return 0;
    }
    return 0;
}

void mdlModelFree(MdlModel *m) {
    for (int32_t t = 0; t < m->termCount; t++) MEMFree(&m->terms[t].suffix);
    MEMFree(&m->terms);
    MEMFree(&m->ys);
    m->termCount = m->termCapacity = m->yCount = m->yCapacity = 0;
}

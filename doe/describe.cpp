// What the engine made, in words: the one-line description, the
// resolution, the generator lines and the alias lines of a found design.
#include "display/services.h"
#include "doe/search.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"

// Turns a found design into text: a one-line summary, generator lines and alias lines, the fixed
// headings coming from string list doeStrings. A word is one coefficient per column, treatment
// factors first and block columns after them, and its value is the combination of those columns'
// values; two words with equal values are aliases. doeEnumWords builds words with their values,
// doeFindAlias groups them, and doeWordText spells them out. doeShortest searches the same values
// for the smallest confounded word, from which doeResolution works out the figure in the summary.
// The text is built in Pascal strings cut at fixed limits, so long lines lose their tail.
enum : int32_t { doeStrings = 24007 };

// Word lists larger than this are not listed (the alias order is cut).
enum : int32_t { doeMaxWords = 200000 };

static void doeAppend(StringPtr text, ConstStr255Param piece, int32_t limit) {
    pstrAppendMax(text, piece, 255, limit);
}

static void doeAppendC(StringPtr text, const char *s, int32_t limit) {
    Str255 p;
    int32_t n = 0;
    while (s[n] && n < 255) p[n + 1] = (unsigned char)s[n], n++;
    p[0] = (unsigned char)n;
    doeAppend(text, p, limit);
}

// Columns with coefficient 0 are skipped. Names are 32-byte Pascal strings, one per factor;
// without them factors get letters, which repeat after 26, and block columns count from B1. With
// three levels, digits 1, 0, 2 give "A+(2*C)".
void doeWordText(DoeSearch *rec, const int32_t *digits, int32_t n, DoeNames *names, StringPtr text) {
    int32_t f = rec->factors;
    text[0] = 0;
    bool any = false;
    for (int32_t i = 0; i < n; i++) {
        int32_t c = digits[i];
        if (c <= 0) continue;
        if (any) doeAppendC(text, rec->levels == 2 ? "*" : "+", 128);
        Str255 name = {0};
        if (i < f && names && names->names)
            pstrCopyMax(names->names + 32 * i, name, 31);
        else if (i < f)
            name[0] = 1, name[1] = (unsigned char)('A' + i % 26);
        else
            doeAppendC(name, "B", 31), pstrAppendLong(name, i - f + 1);
        if (c != 1) {
            doeAppendC(text, "(", 128);
            pstrAppendLongMax(text, c, 128);
            doeAppendC(text, "*", 128);
            doeAppend(text, name, 128);
            doeAppendC(text, ")", 128);
        } else {
            doeAppend(text, name, 128);
        }
        any = true;
    }
    // A word with no column in it still needs visible text, so it reads "0".
    if (!any) doeAppendC(text, "0", 128);
}

// Sums C(f, s) * (q - 1)^s over the sizes s, each chosen column taking any of its nonzero
// coefficients: 4 factors at 3 levels up to order 2 give 4*2 + 6*4 = 32. A total beyond 32 bits
// returns -1, which doeEnumWords refuses.
int32_t doeWordCount(DoeSearch *rec, int32_t order) {
    int64_t total = 0, f = rec->factors, q1 = rec->levels - 1;
    for (int64_t s = 1; s <= order && s <= f; s++) {
        int64_t c = 1, w = 1;
        // Multiplying before dividing keeps each step exact, since c is a whole binomial
        // coefficient after every pass.
        for (int64_t i = 0; i < s; i++) c = c * (f - i) / (i + 1), w *= q1;
        total += c * w;
        if (total > INT32_MAX) return -1;
    }
    return (int32_t)total;
}

// An order below 1 asks for the words of the block columns alone, with the zero word first. The
// list and its digits live in the caller's pool, so they last until that pool is freed. Too many
// words or a failed allocation returns null with a count of 0.
DoeWord *doeEnumWords(DoeSearch *rec, ZPool *pool, int32_t order, int32_t *count, int32_t *scratch) {
    int32_t f = rec->factors, b = rec->blockExponent, c = f + b, q = rec->levels;
    bool blocksOnly = order < 1;
    int32_t n;
    if (blocksOnly) {
        int32_t saveF = rec->factors;
        // doeWordCount reads the number of columns from rec, so the block count stands in for the
        // factors during this call and must be put back at once. The extra 1 is for the zero word.
        rec->factors = b;
        n = 1 + doeWordCount(rec, b);
        rec->factors = saveF;
    } else {
        n = doeWordCount(rec, order);
    }
    *count = 0;
    if (n < 0 || n > doeMaxWords) return nullptr;
    DoeWord *list = (DoeWord *)zpoolcalloc(pool, (n + 1) * (int32_t)sizeof(DoeWord));
    int32_t *packed = (int32_t *)zpoolcalloc(pool, (n + 1) * rec->wordsPerRow * 4);
    int32_t *pos = (int32_t *)zpoolcalloc(pool, (c + 1) * 4), *dig = (int32_t *)zpoolcalloc(pool, (c + 1) * 4);
    int32_t *values = (int32_t *)zpoolcalloc(pool, (c + 1) * 4);
    if (!list || !packed || !pos || !dig || !values) return nullptr;
    (void)scratch;
    for (int32_t j = 0; j < c; j++) values[j] = doeColumnValue(rec, j);
    int32_t m = 0;
    auto keep = [&]() {
        DoeWord *w = &list[m];
        w->digits = packed + m * rec->wordsPerRow;
        doePackWord(rec, dig, c, w->digits);
        int32_t v = 0;
        // At two levels adding columns is an exclusive or of their values. Otherwise each value is
        // split into base-q digits, lowest first, and combined through the field tables: at q = 3,
        // coefficient 2 on value 5 (digits 2, 1) gives digits 1, 2.
        if (q == 2) {
            for (int32_t j = 0; j < c; j++)
                if (dig[j]) v ^= values[j];
        } else {
            int32_t d[32] = {}, k = rec->runExponent;
            for (int32_t j = 0; j < c; j++) {
                if (!dig[j]) continue;
                int32_t cv = values[j];
                for (int32_t i = 0; i < k; i++, cv /= q)
                    d[i] = rec->field.add[d[i] * q + rec->field.mul[dig[j] * q + cv % q]];
            }
            v = zfromdigits(d, k, q);
        }
        w->value = v;
        m++;
    };
    DoeCombIter it;
    if (blocksOnly) {
        // Records the zero word while dig is still all zeros; doeLogAliases relies on it being
        // entry 0.
        keep();
        for (int32_t t = 1; t <= b; t++)
            for (doeCombStart(&it, q, t, 1, f, c, pos, dig); doeCombMore(&it); doeCombNext(&it)) keep();
    } else {
        for (int32_t s = 1; s <= order && s <= f; s++)
            for (doeCombStart(&it, q, s, 1, 0, f, pos, dig); doeCombMore(&it); doeCombNext(&it)) keep();
    }
    *count = m;
    return list;
}

static bool doeSameDigits(DoeSearch *rec, const DoeWord *a, const DoeWord *b) {
    for (int32_t w = 0; w < rec->wordsPerRow; w++)
        if (a->digits[w] != b->digits[w]) return false;
    return true;
}

// Looks for list words with the same value as word but other digits, and returns 1 if there are
// any. When names carries a scratch array, it serves as the flags of words already handled. buffer
// needs room for all columns and is overwritten when text is built.
int32_t doeFindAlias(DoeSearch *rec, const DoeWord *word, const DoeWord *list, int32_t n, int32_t *buffer,
                     DoeNames *names, StringPtr text) {
    int32_t *flags = names ? (int32_t *)names->scratch : nullptr;
    int32_t found = 0, c = rec->factors + rec->blockExponent;
    for (int32_t i = 0; i < n; i++) {
        if (flags && flags[i]) continue;
        if (list[i].value != word->value) continue;
        // Set before the digits are compared, so the word itself is marked as handled too.
        if (flags) flags[i] = 1;
        if (doeSameDigits(rec, &list[i], word)) continue;
        found = 1;
        if (names && text) {
            Str255 w;
            doeUnpackWord(rec, list[i].digits, c, buffer);
            doeWordText(rec, buffer, c, names, w);
            doeAppendC(text, " = ", 250);
            doeAppend(text, w, 250);
        }
    }
    return found;
}

// Column value of a word over the first n columns, values given.
static int32_t doeValueOf(DoeSearch *rec, const int32_t *dig, int32_t n, const int32_t *values) {
    int32_t q = rec->levels, v = 0;
    if (q == 2) {
        for (int32_t j = 0; j < n; j++)
            if (dig[j]) v ^= values[j];
        return v;
    }
    int32_t d[32] = {}, k = rec->runExponent;
    for (int32_t j = 0; j < n; j++) {
        if (!dig[j]) continue;
        int32_t cv = values[j];
        for (int32_t i = 0; i < k; i++, cv /= q) d[i] = rec->field.add[d[i] * q + rec->field.mul[dig[j] * q + cv % q]];
    }
    return zfromdigits(d, k, q);
}

// Smallest size of a normalised treatment word of value 0 (or in the block
// set) up to limit, -2 when none up to limit while f goes further, else -1.
static int32_t doeShortest(DoeSearch *rec, bool blockSet, int32_t limit) {
    int32_t f = rec->factors, b = rec->blockExponent, c = f + b, q = rec->levels;
    ZPool pool = nullptr;
    int32_t *pos = (int32_t *)zpoolcalloc(&pool, (c + 1) * 4), *dig = (int32_t *)zpoolcalloc(&pool, (c + 1) * 4);
    int32_t *values = (int32_t *)zpoolcalloc(&pool, (c + 1) * 4);
    uint8_t *in = (uint8_t *)zpoolcalloc(&pool, rec->runs + 1);
    int32_t result = -1;
    if (pos && dig && values && in) {
        for (int32_t j = 0; j < c; j++) values[j] = doeColumnValue(rec, j);
        DoeCombIter it;
        // The table in is indexed by value. For blocks it marks every value a nonzero block word
        // can take; otherwise only 0, the value of a word confounded with the constant.
        if (blockSet) {
            for (int32_t t = 1; t <= b; t++)
                for (doeCombStart(&it, q, t, 1, f, c, pos, dig); doeCombMore(&it); doeCombNext(&it))
                    in[doeValueOf(rec, dig, c, values)] = 1;
            for (int32_t j = 0; j < c; j++) dig[j] = 0;
        } else {
            in[0] = 1;
        }
        int32_t s;
        for (s = 1; s <= limit && s <= f && result < 0; s++)
            for (doeCombStart(&it, q, s, 0, 0, f, pos, dig); doeCombMore(&it); doeCombNext(&it))
                if (in[doeValueOf(rec, dig, f, values)]) {
                    result = s;
                    break;
                }
        // With nothing found, s is one past the last size tried. At limit 3, 5 factors leave s = 4
        // and give -2, while 3 factors also leave s = 4 but give -1, as no longer word exists.
        if (result < 0) result = f >= s ? -2 : -1;
    }
    zpoolfreeall(&pool);
    return result;
}

// Combines the shortest word of value 0 with twice the size of the shortest effect confounded with
// blocks, and takes the smaller: 5 and 2 give 4. Without more factors than the run exponent, the
// first search is skipped.
int32_t doeResolution(DoeSearch *rec) {
    int32_t f = rec->factors, k = rec->runExponent, b = rec->blockExponent;
    int32_t r = f > k ? doeShortest(rec, false, 6) : -1;
    int32_t o = b > 0 ? doeShortest(rec, true, 3) : -1;
    // Block words are searched only to size 3, so 2 * o is at most 6 and always below a resolution
    // known to exceed 6.
    if (r == -2) return o < 0 ? -2 : 2 * o;
    if (r == -1) return o < 0 ? o : 2 * o;
    return o < 0 ? r : (r < 2 * o ? r : 2 * o);
}

// Gives, for example, " has 16 factorial runs in 4 blocks of size 4, resolution=4." The leading
// space lets it follow a name.
void doeDescribeDesign(DoeSearch *rec, StringPtr text) {
    text[0] = 0;
    doeAppendC(text, " has ", 255);
    pstrAppendLong(text, rec->runs);
    doeAppendC(text, " factorial runs", 255);
    if (rec->blockExponent > 0) {
        doeAppendC(text, " in ", 255);
        pstrAppendLong(text, rec->blocks);
        doeAppendC(text, " block", 255);
        if (rec->blocks > 1) {
            doeAppendC(text, "s of size ", 255);
            pstrAppendLong(text, rec->runs / rec->blocks);
        }
        doeAppendC(text, ",", 255);
    }
    int32_t r = doeResolution(rec);
    if (r == -2)
        doeAppendC(text, " resolution>6", 255);
    else if (r == -1)
        doeAppendC(text, " full resolution", 255);
    else
        doeAppendC(text, " resolution=", 255), pstrAppendLong(text, r);
    doeAppendC(text, ".", 255);
}

static void doeLine(Handle window, ConstStr255Param s) { doeTextWindowLine(window, s); }

static void doeStringLine(Handle window, int32_t k) { doeLine(window, dspStrListItem(doeStrings, k)); }

void doeLogGenerators(DoeSearch *rec, DoeNames *names, Handle window) {
    if (!window) return;
    int32_t f = rec->factors, k = rec->runExponent, b = rec->blockExponent, c = f + b;
    int32_t *e = (int32_t *)MEMNewClear((c + k + 1) * 4, PSTR("e"));
    if (!e) return;
    Str255 line, w;
    if (f > k) {
        doeLine(window, PSTR(" "));
        doeStringLine(window, 51);
        // The first k columns are basic and have no generator. Each later one stores its generator
        // as a single number whose k base-q digits are the coefficients of the basic columns.
        for (int32_t j = k; j < f; j++) {
            line[0] = 0;
            if (names && names->names) doeAppend(line, names->names + 32 * j, 32);
            doeAppendC(line, " = ", 255);
            ztodigits(rec->generators[j - k], e, k, rec->levels);
            doeWordText(rec, e, k, names, w);
            doeAppend(line, w, 255);
            doeLine(window, line);
        }
    } else {
        doeStringLine(window, 52);
    }
    if (b > 0) {
        doeLine(window, PSTR(" "));
        doeStringLine(window, 53);
        // With fewer factors than k, the first block columns are themselves basic, so the lines
        // start at k. Numbering from f keeps the labels in step with doeWordText.
        for (int32_t j = f > k ? f : k; j < c; j++) {
            line[0] = 0;
            doeAppendC(line, "B", 255);
            pstrAppendLong(line, j - f + 1);
            doeAppendC(line, " = ", 255);
            ztodigits(rec->generators[j - k], e, k, rec->levels);
            doeWordText(rec, e, k, names, w);
            doeAppend(line, w, 255);
            doeLine(window, line);
        }
    }
    MEMFreePtr(e);
}

// Writes one line per alias class and returns 1 only when the lists cannot be built. termRows and
// comments are optional; *count is the index of the next free row and is advanced, not reset, so
// the caller sets it beforehand.
int32_t doeLogAliases(DoeSearch *rec, DoeNames *names, int32_t order, Handle window, int32_t *termRows,
                      int32_t *count, char **comments) {
    int32_t f = rec->factors, k = rec->runExponent, b = rec->blockExponent, c = f + b;
    if (f <= k && b == 0) {
        doeStringLine(window, 54);
        return 0;
    }
    doeLine(window, PSTR(" "));
    doeStringLine(window, 55);
    // By default, resolution 4 lists words up to size 2 and resolution 5 up to size 3.
    if (order < 0) order = (rec->resolution + 1) / 2;
    if (order > f) order = f;  // longer words do not exist; keeps the counts bounded
    Boolean saveTwo = rec->twoLevel;
    // Cleared while the words are handled, and restored on both ways out below.
    rec->twoLevel = 0;
    ZPool pool = nullptr;
    int32_t n = 0, nb = 0;
    DoeWord *list = doeEnumWords(rec, &pool, order, &n, nullptr);
    DoeWord *blocks = b > 0 ? doeEnumWords(rec, &pool, 0, &nb, nullptr) : nullptr;
    int32_t *flags = (int32_t *)zpoolcalloc(&pool, (n + 1) * 4);
    int32_t *digits = (int32_t *)zpoolcalloc(&pool, (c + 1) * 4);
    if (!list || !flags || !digits || (b > 0 && !blocks)) {
        rec->twoLevel = saveTwo;
        zpoolfreeall(&pool);
        return 1;
    }
    void *saveScratch = names ? names->scratch : nullptr;
    DoeNames local = {flags, names ? names->names : nullptr};
    // Words of value 0 are confounded with the constant, so they are flagged beforehand and get no
    // line.
    for (int32_t i = 0; i < n; i++)
        if (list[i].value == 0) flags[i] = 1;
    Str255 line, comment, w;
    // The list runs from short words to long, so a class is led by one of its shortest words.
    // doeFindAlias flags the rest: if A, B and C have values 1, 2 and 3, then A*B also has value 3
    // and appears on C's line only.
    for (int32_t i = 0; i < n; i++) {
        if (flags[i]) continue;
        doeUnpackWord(rec, list[i].digits, c, digits);
        // Must come before doeFindAlias, which reuses digits as its buffer.
        if (termRows)
            for (int32_t j = 0; j < f; j++) termRows[*count * f + j] = digits[j];
        doeWordText(rec, digits, c, &local, w);
        line[0] = 0;
        doeAppendC(line, " ", 255);
        doeAppend(line, w, 255);
        doeAppendC(line, " ", 255);
        comment[0] = 0;
        // Starts at 1 because entry 0 is the zero word, which stands for no block effect.
        for (int32_t j = 1; j < nb; j++)
            if (blocks[j].value == list[i].value) {
                doeAppend(comment, dspStrListItem(doeStrings, 56), 250);
                break;
            }
        doeFindAlias(rec, &list[i], list, n, digits, &local, comment);
        doeAppend(line, comment, 250);
        pstrRemoveAll(comment, PSTR(" "));
        if (comments && comment[0]) {
            // The copy keeps the length byte in front and has no terminating zero. It is left to
            // the caller to free.
            char *copy = (char *)MEMNew(comment[0] + 1, PSTR("cmnt"));
            if (copy) {
                for (int32_t j = 0; j <= comment[0]; j++) copy[j] = (char)comment[j];
                comments[*count] = copy;
            }
        }
        // Advances even when a line has no comment, so row i of termRows and comments[i] describe
        // the same line.
        if (termRows || comments) (*count)++;
        doeLine(window, line);
    }
    if (names) names->scratch = saveScratch;
    rec->twoLevel = saveTwo;
    zpoolfreeall(&pool);
    return 0;
}

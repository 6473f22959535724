// Pascal strings: copies, appends capped at 255, comparisons, trimming,
// placeholder substitution, width fitting, string resources, string packs
// and string sources.
#include "foundation/pstring.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/blockops.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "host/services.h"
#include "kit/memory.h"
#include "kit/sane.h"
#include "kit/script.h"
#include "kit/text.h"

#if __has_include("kit/resource.h")
#include "kit/resource.h"
#define PSTR_HAVE_RESOURCES 1
#endif

// The Script Manager version recorded at start-up; 0 until the shell sets
// it, which is the Roman single-byte behaviour.
static int32_t gScriptVersion;
// The version is compared in BCD form: pstrPadLeft and pstrBackToCharStart look at character bytes
// from 0x200 on, and pstrFitWidth hands truncation to the host from 0x700 on.
void pstrSetScriptVersion(int32_t version) { gScriptVersion = version; }

static int32_t minI(int32_t a, int32_t b) { return a < b ? a : b; }

void pstrCopy(ConstStr255Param src, StringPtr dst) { memmove(dst, src, (size_t)src[0] + 1); }

// The characters move before the length byte is written, so src and dst may be the same string. A
// negative n gives an empty result.
void pstrCopyMax(ConstStr255Param src, StringPtr dst, int32_t n) {
    int32_t len = minI(src[0], n < 0 ? 0 : n);
    memmove(dst + 1, src + 1, (size_t)len);
    dst[0] = (unsigned char)len;
}

// The block holds bare characters with no length byte, so its size is the length, cut at 255. A
// null or emptied handle gives an empty string.
void pstrFromHandle(Handle h, StringPtr dst) {
    int32_t n = h && *h ? minI(GetHandleSize(h), 255) : 0;
    if (n > 0) memmove(dst + 1, *h, (size_t)n);
    dst[0] = (unsigned char)(n < 0 ? 0 : n);
}

// n caps the bytes taken from src, while limit caps the whole of dst. With 250 characters in dst,
// 10 in src and a limit of 255, room is 5 and five are added. A dst already at or over the limit
// is left as it is, not shortened.
void pstrAppendMax(StringPtr dst, ConstStr255Param src, int32_t n, int32_t limit) {
    if (limit > 255) limit = 255;
    int32_t room = limit - dst[0];
    int32_t k = minI(minI(src[0], n), room);
    if (k <= 0) return;
    memmove(dst + 1 + dst[0], src + 1, (size_t)k);
    dst[0] = (unsigned char)(dst[0] + k);
}

void pstrAppend(StringPtr dst, ConstStr255Param src) { pstrAppendMax(dst, src, 255, 255); }

void pstrConcat(ConstStr255Param a, ConstStr255Param b, StringPtr result) {
    // Building in a temporary lets result be the same buffer as a or b.
    Str255 tmp;
    pstrCopy(a, tmp);
    pstrAppend(tmp, b);
    pstrCopy(tmp, result);
}

void pstrAppendLong(StringPtr dst, int32_t v) {
    Str255 t;
    numLongToText(t, v, 8);
    pstrTrim(t);
    pstrAppend(dst, t);
}

void pstrAppendLongMax(StringPtr dst, int32_t v, int32_t limit) {
    Str255 t;
    numLongToText(t, v, 8);
    pstrTrim(t);
    // Passing limit twice is harmless: the room left in dst is never more than limit, so the first
    // one never decides.
    pstrAppendMax(dst, t, limit, limit);
}

void pstrAppendLongDigits(StringPtr dst, int32_t v) {
    Str255 t;
    // The digits go straight in behind the length byte, and the returned count becomes that byte,
    // so no field width or trimming is involved.
    t[0] = (unsigned char)numLongDigits(t + 1, v);
    pstrAppend(dst, t);
}

static void appendDouble(StringPtr dst, double x, int32_t width) {
    Str255 t;
    numFormatDouble(t, x, width, numCodeGeneral);
    pstrTrim(t);
    pstrAppend(dst, t);
}

void pstrAppendDouble(StringPtr dst, double x) { appendDouble(dst, x, 12); }
void pstrAppendDouble7(StringPtr dst, double x) { appendDouble(dst, x, 7); }

// ---- comparison ---------------------------------------------------------

int32_t pstrCompare(ConstStr255Param a, ConstStr255Param b) {
    int32_t n = minI(a[0], b[0]);
    int32_t c = blkCompare(a + 1, b + 1, n);
    // From here on the common part is equal and only the tail of the longer string matters.
    if (c != 0 || a[0] == b[0]) return c;
    // The longer string against blanks: blanks are skipped, the first other
    // character decides.
    bool aLonger = a[0] > b[0];
    ConstStr255Param l = aLonger ? a : b;
    for (int32_t i = n + 1; i <= l[0]; ++i) {
        if (l[i] == ' ') continue;
        // "ab" equals "ab  ", is less than "ab c", and is greater than "ab" followed by a tab,
        // because a tab sorts below a blank.
        int32_t longerIsGreater = l[i] > ' ' ? 1 : -1;
        return aLonger ? longerIsGreater : -longerIsGreater;
    }
    return 0;
}

// Unlike pstrCompare, this counts trailing blanks: "ab" and "ab " differ here.
Boolean pstrEqual(ConstStr255Param a, ConstStr255Param b) { return a[0] == b[0] && memcmp(a + 1, b + 1, a[0]) == 0; }

// Zero maps to a blank because fuzzyRead returns 0 past the end, which lets an ended string match
// the other's trailing blanks. Only unaccented letters are folded.
static unsigned char fuzzyMap(unsigned char c) {
    if (c == '\t' || c == 0) return ' ';
    if (c >= 'a' && c <= 'z') return (unsigned char)(c - 'a' + 'A');
    if (c == pstrEnDash || c == pstrEmDash) return '-';
    if (c == pstrLeftDQuote || c == pstrRightDQuote) return '"';
    return c;
}

// The next character of s at *i (0 past the end), a blank run counting as
// one blank after a previous blank.
static unsigned char fuzzyRead(ConstStr255Param s, int32_t *i, unsigned char prev) {
    unsigned char c;
    // The index advances at least once per call, even past the end, and the caller relies on that
    // to see that a string is used up.
    do {
        c = *i <= s[0] ? s[*i] : 0;
        ++*i;
    } while (c == ' ' && prev == ' ' && *i <= s[0] + 1);
    return c;
}

Boolean pstrFuzzyEqual(ConstStr255Param a, ConstStr255Param b) {
    int32_t i = 1, j = 1;
    unsigned char pa = 0, pb = 0;
    for (;;) {
        unsigned char ca = fuzzyRead(a, &i, pa), cb = fuzzyRead(b, &j, pb);
        // An index goes beyond length + 1 only after a read past the end, so both strings must
        // have run out in this or an earlier round.
        if (i > a[0] + 1 && j > b[0] + 1) return 1;
        pa = ca;
        pb = cb;
        if (ca == cb) continue;
        // The mapped characters become the previous ones, so a tab matched against a blank also
        // starts a blank run. "AB" and "ab " are equal: the letters fold, then the end of the
        // first maps to a blank.
        pa = fuzzyMap(ca);
        pb = fuzzyMap(cb);
        if (pa != pb) return 0;
    }
}

Boolean pstrStartsWith(ConstStr255Param text, ConstStr255Param prefix) {
    // The length test comes first so that memcmp stays inside text. An empty prefix matches.
    return prefix[0] <= text[0] && memcmp(text + 1, prefix + 1, prefix[0]) == 0;
}

Boolean pstrEndsWith(ConstStr255Param text, ConstStr255Param suffix) {
    return suffix[0] <= text[0] && memcmp(text + 1 + text[0] - suffix[0], suffix + 1, suffix[0]) == 0;
}

// Offsets count from 0 although the characters start at byte 1, both for from and for the result.
// An empty pattern is found at from itself.
static int32_t findFrom(ConstStr255Param text, ConstStr255Param pattern, int32_t from) {
    for (int32_t i = from; i + pattern[0] <= text[0]; ++i)
        if (memcmp(text + 1 + i, pattern + 1, pattern[0]) == 0) return i;
    return -1;
}

Boolean pstrContains(ConstStr255Param text, ConstStr255Param pattern) { return findFrom(text, pattern, 0) >= 0; }

// Entries are Pascal strings stride bytes apart. The match uses pstrCompare, so trailing blanks
// are ignored, and the result is the index from 0 of the first match, or -1.
int32_t pstrFindInList(ConstStr255Param s, const void *array, int32_t count, int32_t stride) {
    const unsigned char *p = (const unsigned char *)array;
    for (int32_t i = 0; i < count; ++i, p += stride)
        if (pstrCompare(s, p) == 0) return i;
    return -1;
}

// ---- editing ------------------------------------------------------------

int32_t pstrTrim(StringPtr s) {
    int32_t len = s[0], start = 1;
    while (start <= len && s[start] == ' ') ++start;
    while (len >= start && s[len] == ' ') --len;
    // For an all-blank string start stops at len + 1, which makes n 0.
    int32_t n = len - start + 1;
    memmove(s + 1, s + start, (size_t)n);
    s[0] = (unsigned char)n;
    return n;
}

int32_t pstrTrimRightLen(const unsigned char *chars, int32_t len) {
    while (len > 0 && chars[len - 1] == ' ') --len;
    return len;
}

void pstrUpper(StringPtr s) {
    for (int32_t i = 1; i <= s[0]; ++i)
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = (unsigned char)(s[i] - 'a' + 'A');
}

void pstrRemoveAll(StringPtr s, ConstStr255Param pattern) {
    // An empty pattern would be found at the same place forever without shortening s.
    if (pattern[0] == 0) return;
    int32_t from = 0, at;
    while ((at = findFrom(s, pattern, from)) >= 0) {
        memmove(s + 1 + at, s + 1 + at + pattern[0], (size_t)(s[0] - at - pattern[0]));
        s[0] = (unsigned char)(s[0] - pattern[0]);
        // The search goes on where the text closed up and does not step back, so a match that
        // begins before the gap is not taken: removing "ab" from "aabb" leaves "ab".
        from = at;
    }
}

void pstrPadLeft(StringPtr s, int32_t width) {
    pstrTrim(s);
    if (width > 255) width = 255;
    if (width < 0) width = 0;
    static const unsigned char nbsp = pstrNbsp;
    // In a script where the no-break space code is part of a two-byte character it cannot serve as
    // padding, so s stays trimmed but unpadded.
    if (gScriptVersion >= 0x200 && CharByte(&nbsp, 0) != smSingleByte) return;
    int32_t len = s[0];
    if (len < width) {
        memmove(s + 1 + (width - len), s + 1, (size_t)len);
        memset(s + 1, pstrNbsp, (size_t)(width - len));
    }
    // This also cuts text that is too long: "1234" at width 3 becomes "123", while "42" at width 5
    // gets three no-break spaces in front.
    s[0] = (unsigned char)width;
}

// Writes what fits of src at *pos (up to width); false when the field is
// full.
static bool annotate(StringPtr result, int32_t *pos, int32_t width, const unsigned char *src, int32_t n) {
    int32_t k = minI(n, width - *pos);
    if (k > 0) {
        memcpy(result + 1 + *pos, src, (size_t)k);
        *pos += k;
    }
    return *pos < width;
}

int32_t pstrPadAnnotated(ConstStr255Param name, ConstStr255Param a, ConstStr255Param b, StringPtr result,
                         int32_t width) {
    if (width > 255) width = 255;
    if (width < 0) width = 0;
    // The whole field is blanked first, though the length set at the end counts only the text
    // written. The buffer needs width + 1 bytes, and name, a and b must not lie in it.
    memset(result + 1, ' ', (size_t)width);
    int32_t pos = 0;
    annotate(result, &pos, width, name + 1, name[0]);
    if ((a || b) && pos < width) {
        // Each piece is written only if the one before left room, so a narrow field cuts the text
        // off: "Age" with a = "n" gives "Age(n)" at width 6 and "Age(n" at width 5. The comma
        // needs both a and b.
        bool room = annotate(result, &pos, width, (const unsigned char *)"(", 1);
        if (room && a) room = annotate(result, &pos, width, a + 1, a[0]);
        if (room && a && b) room = annotate(result, &pos, width, (const unsigned char *)",", 1);
        if (room && b) room = annotate(result, &pos, width, b + 1, b[0]);
        if (room) annotate(result, &pos, width, (const unsigned char *)")", 1);
    }
    result[0] = (unsigned char)pos;
    return pos;
}

void pstrMunge(StringPtr s, ConstStr255Param pattern, const void *repl, int32_t replLen) {
    StringHandle h = NewString(s);
    if (!h) return;
    // The search starts at offset 1 to pass over the length byte, and Munger replaces the first
    // match only.
    Munger((Handle)h, 1, pattern + 1, pattern[0], repl, replLen);
    // Munger changes the block's size but not the length byte inside it, so the new length is
    // taken from the handle size, less that byte.
    int32_t n = minI(GetHandleSize((Handle)h) - 1, 255);
    if (n >= 0) {
        memmove(s + 1, *h + 1, (size_t)n);
        s[0] = (unsigned char)n;
    }
    DisposeHandle((Handle)h);
}

void pstrReplaceParam(StringPtr s, ConstStr255Param placeholder, ConstStr255Param text) {
    pstrMunge(s, placeholder, text + 1, text[0]);
}

void pstrReplaceParamLong(StringPtr s, ConstStr255Param placeholder, int32_t v) {
    Str255 t;
    NumToString(v, t);
    pstrReplaceParam(s, placeholder, t);
}

// ---- string resources ---------------------------------------------------

static void getIndString(StringPtr result, int16_t list, int16_t index) {
    // The result is emptied first, so a build without the resource header yields an empty string.
    result[0] = 0;
#ifdef PSTR_HAVE_RESOURCES
    GetIndString(result, list, index);
#else
    (void)list;
    (void)index;
#endif
}

void pstrIndStringParam(int16_t list, int16_t index, ConstStr255Param text, StringPtr result) {
    getIndString(result, list, index);
    pstrReplaceParam(result, PSTR("%"), text);
}

StringHandle pstrNewIndString(int16_t list, int16_t index, ConstStr255Param text) {
    Str255 s;
    // List 0 stands for list 16018. The caller owns the returned handle, which may be null when
    // memory is short.
    pstrIndStringParam(list == 0 ? 16018 : list, index, text, s);
    return NewString(s);
}

void pstrGetResString(ConstStr255Param text, int16_t list, int16_t index, StringPtr result) {
    // Index 0 means that text is itself the message; it is also used as it stands when the handle
    // cannot be made.
    StringHandle h = index != 0 ? pstrNewIndString(list, index, text) : nullptr;
    if (!h) {
        pstrCopy(text, result);
        return;
    }
    pstrCopy(*h, result);
    DisposeHandle((Handle)h);
}

void pstrGetIndStringMax(StringPtr result, int32_t bufSize, int16_t list, int16_t index) {
    Str255 s;
    getIndString(s, list, index);
    if (bufSize < 1) return;
    // bufSize counts the length byte, which leaves bufSize - 1 characters. The string is first
    // loaded into a full Str255 because it may be longer than the caller's buffer.
    pstrCopyMax(s, result, bufSize - 1);
}

int32_t pstrLoadTable(const void *table, int32_t count, int32_t *stride, Handle h) {
    const unsigned char *t = (const unsigned char *)table;
    // A lead row is put in front unless the table already has an empty or all-blank entry. An
    // empty table gets the lead row alone.
    int32_t extra = 1;
    for (int32_t i = 0; i < count && extra; ++i) {
        const unsigned char *e = t + (size_t)i * (size_t)*stride;
        if (pstrTrimRightLen(e + 1, e[0]) == 0 || e[0] == 0) extra = 0;
        else {
            int32_t k = 1;
            while (k <= e[0] && e[k] == ' ') ++k;
            if (k > e[0]) extra = 0;
        }
    }
    Str255 lead;
    getIndString(lead, 136, 15);
    pstrTrim(lead);
    // A row must hold the longer of the lead text and an old row: with an old stride of 32, a lead
    // of 9 characters gives 33 and one of 40 gives 41.
    int32_t newStride = (lead[0] > *stride ? lead[0] : *stride) + 1;
    int64_t bytes = (int64_t)(count + extra) * newStride;
    // The size is computed in 64 bits so that a huge table is refused rather than wrapped. On
    // failure *stride keeps its old value. The table must not lie in h, whose block is resized and
    // then cleared.
    if (bytes > INT32_MAX || !memSizeHandle(h, (int32_t)bytes)) return 0;
    unsigned char *d = (unsigned char *)*h;
    memset(d, 0, (size_t)bytes);
    if (extra) pstrCopyMax(lead, d, newStride - 1), d += newStride;
    for (int32_t i = 0; i < count; ++i, d += newStride) {
        const unsigned char *e = t + (size_t)i * (size_t)*stride;
        // The old stride also caps the copy, so a length byte too large for its row cannot pull in
        // the next entry.
        pstrCopyMax(e, d, minI(newStride - 1, *stride - 1));
    }
    *stride = newStride;
    return count + extra;
}

// ---- conversions --------------------------------------------------------

StringPtr pstrDup(ConstStr255Param s) {
    // The block is exactly as long as the string, so the copy cannot be lengthened in place. The
    // caller frees it and must expect null.
    StringPtr p = (StringPtr)MEMNewZeroAlert(s[0] + 1, PSTR("SaveString"));
    if (p) pstrCopy(s, p);
    return p;
}

StringPtr pstrFromC(char *buf) {
    // The conversion is done in place: the length byte takes the space of the NUL, so no extra
    // room is needed. Text beyond 255 characters is dropped.
    size_t n = strnlen(buf, 255);
    memmove(buf + 1, buf, n);
    buf[0] = (char)n;
    return (StringPtr)buf;
}

void pstrCopyC(const char *c, StringPtr out, int32_t max) {
    if (max > 255) max = 255;
    size_t n = c && max > 0 ? strnlen(c, (size_t)max) : 0;
    out[0] = (unsigned char)n;
    if (n) memcpy(out + 1, c, n);
}

char *pstrToC(StringPtr s) {
    // The length is saved first because the shift overwrites its byte; the NUL then lands where
    // the last character was.
    size_t n = s[0];
    memmove(s, s + 1, n);
    s[n] = 0;
    return (char *)s;
}

int32_t pstrToInt(ConstStr255Param s) {
    char buf[256];
    memcpy(buf, s + 1, s[0]);
    buf[s[0]] = 0;
    // strtol skips leading white space and stops at the first character that is no digit, so
    // "12ab" gives 12 and text without a number gives 0. The clamps below matter where long is
    // wider than 32 bits.
    long v = strtol(buf, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return (int32_t)v;
}

// ---- widths -------------------------------------------------------------

int16_t pstrMaxWordWidth(ConstStr255Param s) {
    int32_t best = 0;
    for (int32_t i = 1; i <= s[0];) {
        int32_t w = 0;
        // A run of letters and digits is measured as one word, and every other character alone:
        // "a-bc" yields the widths of "a", "-" and "bc".
        if (isalnum(s[i])) {
            while (i <= s[0] && isalnum(s[i])) w += CharWidth(s[i++]);
        } else {
            w = CharWidth(s[i++]);
        }
        if (w > best) best = w;
    }
    return (int16_t)best;
}

void pstrBackToCharStart(const unsigned char *chars, int16_t *len) {
    // If the first byte to be dropped is the second half of a two-byte character, a cut there
    // would keep its first half alone, so the length moves back.
    if (gScriptVersion < 0x200) return;
    while (*len >= 1 && CharByte(chars, *len) == smLastByte) --*len;
}

void pstrFitWidth(unsigned char *chars, int16_t *len, int16_t width) {
    if (gScriptVersion >= 0x700) {
        hostStubTruncText(width, (Ptr)chars, len, 0);
        return;
    }
    Str255 ellipsis;
    getIndString(ellipsis, 16018, 41);
    // mark is the length the text with its ellipsis may not exceed, which keeps every write inside
    // the original text.
    int32_t mark = *len;
    while (*len > 0 && TextWidth(chars, 0, *len) > width) {
        // With 10 single-byte characters and a 3-byte ellipsis, the first pass cuts to 7 and ends
        // at 10 again. Then mark is 9, so the next pass drops the old ellipsis and one more
        // character, ending at 9.
        while (*len > 0 && mark - *len < ellipsis[0]) {
            --*len;
            pstrBackToCharStart(chars, len);
        }
        // Once no character of the text is left the result is empty; the ellipsis is not shown by
        // itself.
        if (*len <= 0) {
            *len = 0;
            return;
        }
        memcpy(chars + *len, ellipsis + 1, ellipsis[0]);
        *len = (int16_t)(*len + ellipsis[0]);
        mark = *len - 1;
    }
}

// ---- string sources -----------------------------------------------------

static const unsigned char kEmpty[1] = {0};

int32_t pstrSrcCount(PstrSource *src) { return src && src->procs ? src->procs->count(src) : 0; }

// A missing source gives a shared empty string, so the result must be treated as read-only.
const unsigned char *pstrSrcName(PstrSource *src) { return src && src->procs ? src->procs->name(src) : kEmpty; }

void pstrSrcItem(PstrSource *src, int32_t index, StringPtr buf) {
    if (src && src->procs) src->procs->item(src, index, buf);
    else buf[0] = 0;
}

// ---- string packs -------------------------------------------------------

static unsigned char *packArea(StrPack *p) { return (unsigned char *)p + sizeof(StrPack); }

StrPack *strPackNew(int32_t slotSize, int32_t count) {
    if (slotSize < 1 || count < 1) return nullptr;
    int64_t len = (int64_t)count * slotSize + (int64_t)sizeof(StrPack);
    if (len > INT32_MAX) return nullptr;
    StrPack *p = (StrPack *)MEMNewPtr((int32_t)len, PSTR("strPack"));
    if (!p) return nullptr;
    p->next = nullptr;
    p->length = (int32_t)len;
    p->slotSize = slotSize;
    p->current = packArea(p);
    // An empty string opens the block, so that strPackNext can step over the current string from
    // the very first call.
    p->current[0] = 0;
    return p;
}

unsigned char *strPackNext(StrPack *pack) {
    // This fallback, returned without a pack or without memory, is a single length byte: it reads
    // as an empty string and has no room for characters.
    static unsigned char shared[1];
    shared[0] = 0;
    if (!pack) return shared;
    while (pack->next) pack = pack->next;
    // Strings are packed by their actual length, so the previous slot must be filled in before the
    // next one is requested.
    unsigned char *slot = pack->current + pack->current[0] + 1;
    int64_t left = (int64_t)((unsigned char *)pack + pack->length - slot);
    // A slot is given out only if more than slotSize bytes remain. With two slots of 32, the first
    // starts at offset 1; after a 20-character string the next starts at 22 with 42 left, and
    // after 10 more at 33 with 31 left, which opens a new block.
    if (left <= pack->slotSize) {
        StrPack *n = strPackNew(pack->slotSize, 10);
        if (!n) return shared;
        pack->next = n;
        pack = n;
        slot = packArea(n);
    }
    pack->current = slot;
    slot[0] = 0;
    return slot;
}

void strPackFree(StrPack **pack) {
    while (pack && *pack) {
        // The link is read before the block that holds it is freed. The caller's variable walks
        // down the chain and ends as null.
        StrPack *next = (*pack)->next;
        MEMFree(pack);
        *pack = next;
    }
}

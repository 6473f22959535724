// Pascal strings: a length byte and at most 255 characters of the Macintosh
// character set. Copies take the source first, appends the destination
// first. Nothing here ever makes a string longer than 255 characters.
#pragma once
#include <cstddef>

#include "kit/types.h"

// PSTR("text"): a Pascal string constant with static storage, for block
// names, placeholders and literal texts.
template <size_t N>
struct PstrLiteral {
    unsigned char s[N];
    constexpr PstrLiteral(const char (&c)[N]) : s{} {
        static_assert(N - 1 <= 255, "Pascal string literal too long");
        s[0] = (unsigned char)(N - 1);
        for (size_t i = 0; i + 1 < N; ++i) s[i + 1] = (unsigned char)c[i];
    }
};
template <PstrLiteral L>
constexpr const unsigned char *pstrLiteral() {
    return L.s;
}
#define PSTR(lit) (pstrLiteral<PstrLiteral(lit)>())

enum : unsigned char {
    pstrNbsp = 202,
    pstrEnDash = 208,
    pstrEmDash = 209,
    pstrLeftDQuote = 210,
    pstrRightDQuote = 211,
};

void pstrCopy(ConstStr255Param src, StringPtr dst);
void pstrCopyMax(ConstStr255Param src, StringPtr dst, int32_t n);
void pstrFromHandle(Handle h, StringPtr dst);
void pstrAppend(StringPtr dst, ConstStr255Param src);
void pstrAppendMax(StringPtr dst, ConstStr255Param src, int32_t n, int32_t limit);
void pstrConcat(ConstStr255Param a, ConstStr255Param b, StringPtr result);
void pstrAppendLong(StringPtr dst, int32_t v);
void pstrAppendLongMax(StringPtr dst, int32_t v, int32_t limit);
void pstrAppendLongDigits(StringPtr dst, int32_t v);
void pstrAppendDouble(StringPtr dst, double x);
void pstrAppendDouble7(StringPtr dst, double x);

int32_t pstrCompare(ConstStr255Param a, ConstStr255Param b);
Boolean pstrEqual(ConstStr255Param a, ConstStr255Param b);
Boolean pstrFuzzyEqual(ConstStr255Param a, ConstStr255Param b);
Boolean pstrStartsWith(ConstStr255Param text, ConstStr255Param prefix);
Boolean pstrEndsWith(ConstStr255Param text, ConstStr255Param suffix);
Boolean pstrContains(ConstStr255Param text, ConstStr255Param pattern);
int32_t pstrFindInList(ConstStr255Param s, const void *array, int32_t count, int32_t stride);

int32_t pstrTrim(StringPtr s);
int32_t pstrTrimRightLen(const unsigned char *chars, int32_t len);
void pstrUpper(StringPtr s);
void pstrRemoveAll(StringPtr s, ConstStr255Param pattern);
void pstrPadLeft(StringPtr s, int32_t width);
int32_t pstrPadAnnotated(ConstStr255Param name, ConstStr255Param a, ConstStr255Param b, StringPtr result,
                         int32_t width);

void pstrMunge(StringPtr s, ConstStr255Param pattern, const void *repl, int32_t replLen);
void pstrReplaceParam(StringPtr s, ConstStr255Param placeholder, ConstStr255Param text);
void pstrReplaceParamLong(StringPtr s, ConstStr255Param placeholder, int32_t v);

void pstrIndStringParam(int16_t list, int16_t index, ConstStr255Param text, StringPtr result);
StringHandle pstrNewIndString(int16_t list, int16_t index, ConstStr255Param text);
void pstrGetResString(ConstStr255Param text, int16_t list, int16_t index, StringPtr result);
void pstrGetIndStringMax(StringPtr result, int32_t bufSize, int16_t list, int16_t index);
int32_t pstrLoadTable(const void *table, int32_t count, int32_t *stride, Handle h);

StringPtr pstrDup(ConstStr255Param s);
StringPtr pstrFromC(char *buf);
// Copies a zero-terminated string (nullptr: empty), cut to max characters
// (at most 255).
void pstrCopyC(const char *c, StringPtr out, int32_t max = 255);
char *pstrToC(StringPtr s);
int32_t pstrToInt(ConstStr255Param s);

// The Script Manager version the shell records at start-up (0 until then:
// the single-byte Roman behaviour).
void pstrSetScriptVersion(int32_t version);
int16_t pstrMaxWordWidth(ConstStr255Param s);
void pstrBackToCharStart(const unsigned char *chars, int16_t *len);
void pstrFitWidth(unsigned char *chars, int16_t *len, int16_t width);

// A string source: any record whose first field points to these procedures.
struct PstrSource;
struct PstrSourceProcs {
    int32_t (*count)(PstrSource *src);
    const unsigned char *(*name)(PstrSource *src);
    void (*item)(PstrSource *src, int32_t index, StringPtr buf);
};
struct PstrSource {
    const PstrSourceProcs *procs;
};
int32_t pstrSrcCount(PstrSource *src);
const unsigned char *pstrSrcName(PstrSource *src);
void pstrSrcItem(PstrSource *src, int32_t index, StringPtr buf);

// A chain of blocks holding many short strings back to back.
struct StrPack {
    StrPack *next;
    int32_t length;    // count x slot size + the header
    int32_t slotSize;  // most bytes one string may take, length byte included
    unsigned char *current;
};
StrPack *strPackNew(int32_t slotSize, int32_t count);
unsigned char *strPackNext(StrPack *pack);
void strPackFree(StrPack **pack);

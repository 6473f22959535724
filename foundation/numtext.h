// Number text and missing values.
//
// Every number the program shows is formatted here by a format code and a
// field width, and every number typed is parsed here. Conversion goes
// through the kit's decimal records (kit/sane.h), never through printf, so
// the text is the same in every build and locale.
//
// Format codes: 97 p-value ("<.0001" below 0.0001), 98 and 99 general
// best-fit formats, 100-110 dates and times, any other code that many
// decimals. A number that does not fit its field shows "...".
#pragma once
#include <cstdint>
#include <cstring>

#include "kit/sane.h"
#include "kit/types.h"

// The double stored for a missing number; any NaN or infinity counts as one.
constexpr uint64_t numMissingBits = 0xFFFFD10000000000ull;
inline double numMissingValue(void) {
    double d;
    uint64_t b = numMissingBits;
    memcpy(&d, &b, sizeof d);
    return d;
}

enum : int32_t {
    numCodePValue = 97,
    numCodeGeneral3 = 98,
    numCodeGeneral = 99,
    numCodeDateFirst = 100,
    numCodeDateLast = 110,
};
// Field widths are capped so that the length byte, the field and the NUL
// that follows it fit a 256-byte string buffer.
enum : int32_t { numMaxWidth = 254 };

// Inline: every evaluated value passes through it.
inline Boolean numIsMissing(double x) {
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return ((b >> 52) & 0x7FF) == 0x7FF;
}
Boolean numAnyMissing(const double *a, int32_t n);
void numMissingText(StringPtr buf);
void numMissingExportText(StringPtr buf);

// The decimal point character shown and accepted ("." unless the
// international settings say otherwise; set at start-up by dateInitCache).
unsigned char numDecimalPoint(void);
void numSetDecimalPoint(unsigned char c);

int32_t numFormatDouble(StringPtr dst, double x, int32_t width, int32_t code);
int32_t numFormatDoubleHalves(StringPtr dst, uint32_t low, uint32_t high, int32_t width, int32_t code);
int32_t numFormatShort(StringPtr dst, double x, int32_t width, int32_t code);
int32_t numFormatFixed(decform *f, double x, decimal *d, int32_t width, int32_t decimals);
int32_t numFormatGeneral(decform *f, double x, decimal *d, int32_t width, int32_t step);
void numDecimalFloat(decform *f, double x, decimal *d);
void numToDecimalRec(const decform *f, double x, decimal *d);
void numShrinkToWidth(StringPtr s, int32_t width);

void numFormatLong(StringPtr dst, int32_t v, int32_t width);
void numLongToText(StringPtr dst, int32_t v, int32_t width);
void numFormatLongTrim(StringPtr dst, int32_t v, int32_t width);
int32_t numLongDigits(unsigned char *dst, int32_t v);

// 1 whole number, 2 number with a fraction, 3 date or time, -1 not a
// number, -2 neither number nor date; *result is missing unless parsed.
int32_t numParseText(const unsigned char *chars, int32_t len, double *result);
double numFromText(const unsigned char *chars, int32_t len);
Boolean numIsIntegerText(const unsigned char *chars, int32_t len);
double numFromTextC(const unsigned char *chars, int32_t len);
double numFromPString(ConstStr255Param s);

// Numeric edit fields: before a keystroke the field's text, clip and
// selection are saved and drawing is clipped away; after it the new text is
// kept when it is (or could still become) a number, else the saved text
// comes back.
struct TERec;
struct Region;
struct NumTESaved {
    Handle text;    // copy of the field's text
    Region **clip;  // the clip region that was in force
    int16_t selStart;
    int16_t selEnd;
};
// 0, or the Memory Manager error when the copy fails.
OSErr numTEFieldSave(TERec **field, NumTESaved *saved);
// 0 accepted, -50 refused; saved and decimal may be null.
OSErr numParseTEField(TERec **field, NumTESaved *saved, decimal *dec);

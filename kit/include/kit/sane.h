// Decimal conversion in the SANE manner: doubles to and from the decimal
// record (sign, exponent, up to 20 digit characters) and decimal strings.
//
// Everything rides on std::to_chars and std::from_chars, so the text is the
// same in both builds whatever the C runtime's printf does. Strings here are
// NUL-terminated C strings; indexes into them start at 0.
//
// The digit string of a decimal record holds significant digits without a
// point; the value is digits x 10^exp. Its first character may instead be
// "0" (zero), "N" (not a number), "I" (infinity) or "?" (no such style).
#pragma once
#include "kit/types.h"

enum { SIGDIGLEN = 20, DECSTROUTLEN = 80 };
enum { FLOATDECIMAL = 0, FIXEDDECIMAL = 1 };

struct decimal {
    int8_t sgn;  // 0 positive, 1 negative
    int8_t unused;
    int16_t exp;  // power of ten of the last digit
    struct {
        unsigned char length;
        unsigned char text[SIGDIGLEN];
        unsigned char unused;
    } sig;
};

struct decform {
    int8_t style;  // FLOATDECIMAL or FIXEDDECIMAL
    int8_t unused;
    int16_t digits;  // significant digits (float) or fraction digits (fixed)
};

typedef char DecStr[DECSTROUTLEN + 1];

// Double to decimal record, rounded to the form's digits (at most 19 kept).
void num2dec(const decform *f, double x, decimal *d);
double dec2num(const decimal *d);
// Record to text: fixed "-123.45", float "-1.2345e+2"; INF, NAN, "?".
void dec2str(const decform *f, const decimal *d, char *s);
// Scans the longest number at s[*ix] (blanks, sign, digits with at most one
// point, an exponent after "e" or "E", or INF/NAN) and moves *ix past it.
// *vp is set when the text from the starting index to its end is a number
// or could still become one by typing more (the test of numeric fields).
void str2dec(const char *s, int16_t *ix, decimal *d, int16_t *vp);
void num2str(const decform *f, double x, char *s);
double str2num(const char *s);

// The Binary-Decimal package: 32-bit integers to and from Pascal strings.
void NumToString(int32_t theNum, Str255 theString);
// An optional sign and the digits up to the first non-digit; wraps modulo
// 2^32 as the Toolbox does on overflow.
void StringToNum(ConstStr255Param theString, int32_t *theNum);

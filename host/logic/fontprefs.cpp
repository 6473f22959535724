// The [Fonts] keys and their values. See fontprefs.h.
#include "host/logic/fontprefs.h"

#include <cstdio>
#include <cstring>

// Stores each text style as one "face,size,style" value in the INI profile and turns style names
// into bits and back. Reading fills in the defaults first and lets the parser overwrite them only
// when the whole value is well formed. Writing joins the three texts without checking them, so
// callers must pass parts that the parser will accept again.
static const char kSection[] = "Fonts";
static const char kDefault[] = "Arial,9,Regular";

const char *iniFontKeyName(int16_t kind) {
    if (kind == 1) return "Headings";
    if (kind == 2) return "Titles";
    return "Text";
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool iniParseFontPref(const char *value, char *face, char *size, char *style) {
    const char *comma = std::strchr(value, ',');
    if (!comma || comma == value) return false;
    const char *s = comma + 1;
    int digits = 0;
    while (isDigit(s[digits])) digits++;
    if (digits < 1 || digits > 2 || s[digits] != ',') return false;
    const char *rest = s + digits + 1;
    size_t faceLen = size_t(comma - value), restLen = std::strlen(rest);
    // The last check comes before the first copy, which is what leaves the outputs untouched on
    // failure.
    if (restLen == 0 || faceLen >= size_t(iniFontValueSize) || restLen >= size_t(iniFontValueSize)) return false;
    std::memcpy(face, value, faceLen);
    face[faceLen] = 0;
    std::memcpy(size, s, size_t(digits));
    size[digits] = 0;
    std::memcpy(style, rest, restLen + 1);
    return true;
}

void iniRulesReadFontPref(const HostProfile *p, int16_t kind, char *face, char *size, char *style) {
    std::strcpy(face, "Arial");
    std::strcpy(size, "9");
    std::strcpy(style, "Regular");
    char value[iniFontValueSize];
    p->getString(kSection, iniFontKeyName(kind), kDefault, value, sizeof value);
    // The result can be ignored: a failed parse leaves the defaults set above.
    iniParseFontPref(value, face, size, style);
}

void iniRulesWriteFontPref(const HostProfile *p, int16_t kind, const char *face, const char *size, const char *style) {
    char value[3 * 256 + 3];
    std::snprintf(value, sizeof value, "%s,%s,%s", face, size, style);
    p->putString(kSection, iniFontKeyName(kind), value);
}

// Compared in this order; "Bold Italic" never matches "Bold" since the
// whole name must be equal.
static const struct {
    const char *name;
    // Bold is 1 and italic is 2, so "Bold Italic" is their sum, 3.
    int16_t bits;
} kStyles[] = {{"Regular", 0}, {"Italic", 2}, {"Bold", 1}, {"Bold Italic", 3}};

int16_t iniFontStyleBits(const char *name) {
    for (const auto &s : kStyles)
        if (std::strcmp(name, s.name) == 0) return s.bits;
    return 0;
}

const char *iniFontStyleName(int16_t bits) {
    for (const auto &s : kStyles)
        if (s.bits == bits) return s.name;
    return "Regular";
}

// Accepts the same one or two digits as the value parser, so "9" and "12" pass, while "", "9.5"
// and "100" do not; "0" passes too.
bool iniFontSizeTextOk(const char *text) {
    size_t n = std::strlen(text);
    if (n < 1 || n > 2) return false;
    for (size_t i = 0; i < n; i++)
        if (!isDigit(text[i])) return false;
    return true;
}

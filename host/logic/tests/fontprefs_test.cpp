/*
 * Checks how a font preference is stored as one "face,size,style" text and read back. The rules
 * reach storage only through the three functions of a HostProfile, which here work on the map
 * gIni. The map outlives a single test, so each test that uses it clears it first. The last test
 * needs no profile: it covers the style names, their bits and the check of a typed size.
 */
#include "host/logic/fontprefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

static std::map<std::string, std::string> gIni;
// Ignores gIni and returns the default, so an integer stored in the map cannot be read through
// this profile.
static int32_t memGetInt(const char *, const char *, int32_t def) { return def; }
// Gives def for a missing key, copies at most size - 1 bytes, terminates the text and returns the
// length copied. The size must be at least 1, since the terminator is written in any case.
static int32_t memGetString(const char *s, const char *k, const char *def, char *buf, int32_t size) {
    auto it = gIni.find(std::string(s) + "/" + k);
    std::string v = it == gIni.end() ? def : it->second;
    int32_t n = int32_t(v.size()) < size - 1 ? int32_t(v.size()) : size - 1;
    std::memcpy(buf, v.data(), size_t(n));
    buf[n] = 0;
    return n;
}
static void memPut(const char *s, const char *k, const char *v) { gIni[std::string(s) + "/" + k] = v; }
static const HostProfile memProfile = {memGetInt, memGetString, memPut};

TEST(FontPrefs, ReadsWellFormedValuesAndFallsBackOnTheRest) {
    struct Case {
        const char *value;  // nullptr: key missing
        const char *face, *size, *style;
    } cases[] = {
        {"Courier New,12,Bold", "Courier New", "12", "Bold"},
        {"Times New Roman,7,Bold Italic", "Times New Roman", "7", "Bold Italic"},
        {nullptr, "Arial", "9", "Regular"},
        {"Arial,100,Regular", "Arial", "9", "Regular"},  // three digits
        {",9,Regular", "Arial", "9", "Regular"},         // empty face
        {"Arial,9,", "Arial", "9", "Regular"},           // empty style
        {"Arial,,Bold", "Arial", "9", "Regular"},        // no digits
        {"Arial,1x,Bold", "Arial", "9", "Regular"},
        {"Arial", "Arial", "9", "Regular"},
        // 48 characters fit the value buffer; the rest is cut and the cut
        // value still parses.
        {"Face,10,Regular and then a very long style text that goes on", "Face", "10",
         "Regular and then a very long style text "},
    };
    for (const Case &c : cases) {
        gIni.clear();
        // A null value leaves the key out of the map, so the defaults Arial, 9 and Regular come
        // from the rule itself. One bad part discards the whole value: "Arial,,Bold" does not keep
        // its Bold.
        if (c.value) gIni["Fonts/Headings"] = c.value;
        char face[iniFontValueSize], size[iniFontValueSize], style[iniFontValueSize];
        iniRulesReadFontPref(&memProfile, 1, face, size, style);
        EXPECT_STREQ(face, c.face) << (c.value ? c.value : "(missing)");
        EXPECT_STREQ(size, c.size) << (c.value ? c.value : "(missing)");
        EXPECT_STREQ(style, c.style) << (c.value ? c.value : "(missing)");
    }
}

TEST(FontPrefs, WritesUnderTheKindsKeyAndReadsBack) {
    gIni.clear();
    iniRulesWriteFontPref(&memProfile, 2, "Times New Roman", "10", "Italic");
    EXPECT_EQ(gIni["Fonts/Titles"], "Times New Roman,10,Italic");
    iniRulesWriteFontPref(&memProfile, 7, "Courier New", "12", "Bold");  // not 1 or 2: Text
    EXPECT_EQ(gIni["Fonts/Text"], "Courier New,12,Bold");
    // Looking up a missing key with [] would add it to the map. Two entries therefore also prove
    // that the writes went to exactly these two keys.
    EXPECT_EQ(gIni.size(), 2u);
    char face[iniFontValueSize], size[iniFontValueSize], style[iniFontValueSize];
    iniRulesReadFontPref(&memProfile, 2, face, size, style);
    EXPECT_STREQ(face, "Times New Roman");
    EXPECT_STREQ(style, "Italic");
    // Kind -3 shares the Text key with kind 7, so it reads back what was written for 7 above.
    iniRulesReadFontPref(&memProfile, -3, face, size, style);
    EXPECT_STREQ(face, "Courier New");
}

TEST(FontPrefs, StyleBitsAndTypedSizes) {
    const struct {
        const char *name;
        int16_t bits;
    } styles[] = {{"Regular", 0}, {"Bold", 1},  {"Italic", 2}, {"Bold Italic", 3},
                  {"bold", 0},    {"Bold ", 0}, {"", 0},       {"Italic Bold", 0}};
    // Names must match exactly. Another letter case, a trailing blank or the reversed "Italic
    // Bold" gives 0, the same as Regular. "Bold Italic" is 1 + 2 = 3.
    for (const auto &s : styles) EXPECT_EQ(iniFontStyleBits(s.name), s.bits) << s.name;
    for (int16_t b = 0; b < 4; b++) EXPECT_EQ(iniFontStyleBits(iniFontStyleName(b)), b);
    // One or two digits pass. An empty text, a third digit or a letter fails, in line with the
    // sizes the reader above accepts.
    EXPECT_TRUE(iniFontSizeTextOk("7"));
    EXPECT_TRUE(iniFontSizeTextOk("40"));
    EXPECT_FALSE(iniFontSizeTextOk("123"));
    EXPECT_FALSE(iniFontSizeTextOk("1a"));
    EXPECT_FALSE(iniFontSizeTextOk(""));
}

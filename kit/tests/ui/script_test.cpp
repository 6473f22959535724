// International utilities: comparison, case, calendar and date texts.
#include "kit/memory.h"
#include "kit/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks text comparison, case changes, calendar arithmetic, and dates and times written to and
// read from text. Dates pass through three forms: text, a record of fields, and seconds since the
// start of 1904, and the tests convert between neighbouring forms. Length-prefixed arguments are
// built in a ring of eight static buffers, so a pointer stays good only until the eighth later
// call, and a string must not exceed 255 characters.
static const unsigned char *P(const char *s) {
    static unsigned char buf[8][256];
    static int k;
    unsigned char *b = buf[k++ & 7];
    b[0] = (unsigned char)strlen(s);
    memcpy(b + 1, s, b[0]);
    return b;
}

static std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

TEST(Script, RelStringAndEqualString) {
    // "\x8E" is e-acute, "\x83" E-acute in Mac Roman.
    EXPECT_EQ(RelString(P("abc"), P("abd"), true, true), -1);
    // A string that is the start of a longer one sorts before it.
    EXPECT_EQ(RelString(P("abc"), P("ab"), true, true), 1);
    EXPECT_EQ(RelString(P("ABC"), P("abc"), false, true), 0);
    EXPECT_NE(RelString(P("ABC"), P("abc"), true, true), 0);
    // The third argument makes case count and the fourth makes marks count; with marks off,
    // e-acute equals e.
    EXPECT_EQ(RelString(P("caf\x8E"), P("cafe"), true, false), 0);
    EXPECT_NE(RelString(P("caf\x8E"), P("cafe"), true, true), 0);
    EXPECT_TRUE(EqualString(P("CAF\x83"), P("caf\x8E"), false, true));
    EXPECT_TRUE(EqualString(P("Caf\x8E"), P("CAFE"), false, false));
    EXPECT_FALSE(EqualString(P("Name"), P("name"), true, true));
    EXPECT_FALSE(EqualString(P("Name"), P("Names"), false, false));
}

TEST(Script, CaseConversion) {
    Str255 s;
    // The nine bytes cover the length byte and seven characters, with one to spare.
    memcpy(s, P("na\x8Fve \x9A"), 9);
    UprString(s, true);
    EXPECT_EQ(S(s), "NA\xE9VE \x85");  // E-grave, O-umlaut keep their marks
    memcpy(s, P("na\x8Fve \x9A"), 9);
    UpperString(s, false);
    EXPECT_EQ(S(s), "NAEVE O");
    char t[] = "Mixed \x80\x8A";
    LowerText(t, (int16_t)strlen(t));
    EXPECT_STREQ(t, "mixed \x8A\x8A");
    UpperText(t, (int16_t)strlen(t));
    EXPECT_STREQ(t, "MIXED \x80\x80");
    // In Mac Roman 0x96 is n-tilde, while 0xD2 is an opening double quote.
    EXPECT_TRUE(kitMacIsLetter(0x96));
    EXPECT_FALSE(kitMacIsLetter(0xD2));
}

TEST(Script, InternationalOrder) {
    EXPECT_EQ(IUCompString(P("apple"), P("Banana")), -1);  // alphabetic, not by code
    EXPECT_EQ(IUCompString(P("Apple"), P("apple")), -1);   // upper case first on a tie
    // The literal is split because c is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(IUCompString(P("\x8E"
                             "clair"),
                           P("eclair")),
              1);
    EXPECT_EQ(IUCompString(P("\x8E"
                             "clair"),
                           P("ecluse")),
              -1);  // marks only break ties
    EXPECT_EQ(IUCompString(P("same"), P("same")), 0);
    // This call takes plain text with separate lengths, not length-prefixed strings.
    EXPECT_EQ(IUMagString("abc", "abcd", 3, 4), -1);
    // Here 0 means equal and 1 different, the reverse of EqualString.
    EXPECT_EQ(IUEqualString(P("same"), P("Same")), 1);
    EXPECT_EQ(IUEqualString(P("same"), P("same")), 0);
}

TEST(Script, Itl0Defaults) {
    Handle h = GetIntlResource(0);
    ASSERT_NE(h, nullptr);
    ASSERT_GE(GetHandleSize(h), (Size)sizeof(Intl0Rec));
    EXPECT_EQ((*h)[0], '.');
    EXPECT_EQ((*h)[7], mdy);
    // Repeated calls return the same handle, so its callers share it.
    EXPECT_EQ(GetIntlResource(0), h);
    EXPECT_EQ(GetIntlResource(5), nullptr);
    EXPECT_EQ(GetScript(smRoman, smScriptMonoFondSize) >> 16, 4);
}

// Packs seconds as sign and magnitude: the top bit of hi is the sign and the other 63 bits hold
// the size. -1 becomes hi 0x80000000 and lo 1, not all ones; secs undoes this.
static LongDateTime L(int64_t s) {
    uint64_t m = s < 0 ? (uint64_t)-s : (uint64_t)s;
    return LongDateTime{(uint32_t)(m >> 32) | (s < 0 ? 0x80000000u : 0u), (uint32_t)m};
}

static int64_t secs(const LongDateTime &t) {
    int64_t m = (int64_t)(((uint64_t)(t.hi & 0x7FFFFFFF) << 32) | t.lo);
    return (t.hi & 0x80000000u) ? -m : m;
}

TEST(Script, Calendar) {
    LongDateRec r;
    LongDateTime t = L(0);
    LongSecondsToDate(&t, &r);
    EXPECT_EQ(r.year, 1904);
    EXPECT_EQ(r.month, 1);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.dayOfWeek, 6);  // a Friday
    // 2000-01-01 is 3029529600 seconds after the 1904 epoch (96 years, 24 leap days).
    t = L(3029529600LL + 13 * 3600 + 5 * 60 + 9);
    LongSecondsToDate(&t, &r);
    EXPECT_EQ(r.year, 2000);
    EXPECT_EQ(r.month, 1);
    EXPECT_EQ(r.day, 1);
    EXPECT_EQ(r.hour, 13);
    EXPECT_EQ(r.minute, 5);
    EXPECT_EQ(r.second, 9);
    EXPECT_EQ(r.dayOfWeek, 7);  // a Saturday
    EXPECT_EQ(r.dayOfYear, 1);
    // Before the epoch: 31 December 1903 23:59:59.
    t = L(-1);
    // Second -1 belongs to the day before the epoch, so the split into days has to round down.
    // Rounding toward zero would land on 1 January 1904.
    LongSecondsToDate(&t, &r);
    EXPECT_EQ(r.year, 1903);
    EXPECT_EQ(r.month, 12);
    EXPECT_EQ(r.day, 31);
    EXPECT_EQ(r.second, 59);
    LongDateTime back;
    LongDateToSeconds(&r, &back);
    EXPECT_EQ(secs(back), -1);
}

TEST(Script, CalendarCarries) {
    LongDateRec r{};
    r.year = 1999;
    r.month = 13;
    r.day = 1;
    LongDateTime t;
    // Month 13 of 1999 carries into January 2000.
    LongDateToSeconds(&r, &t);
    LongSecondsToDate(&t, &r);
    EXPECT_EQ(r.year, 2000);
    EXPECT_EQ(r.month, 1);
    // Starts again from zeros, so that no field filled in by the last conversion carries over.
    r = LongDateRec{};
    r.year = 2000, r.month = 3, r.day = 0;
    // Day 0 of March is the last day of February, the 29th because 2000 is a leap year.
    LongDateToSeconds(&r, &t);
    LongSecondsToDate(&t, &r);
    EXPECT_EQ(r.month, 2);
    EXPECT_EQ(r.day, 29);
    r = LongDateRec{};
    r.year = 2001, r.month = 2, r.day = 31;  // 31 February is 3 March
    // February 2001 has 28 days, so day 31 runs 31 - 28 = 3 days into March.
    LongDateToSeconds(&r, &t);
    LongSecondsToDate(&t, &r);
    EXPECT_EQ(r.month, 3);
    EXPECT_EQ(r.day, 3);
}

TEST(Script, DateAndTimeTexts) {
    // 25 December 1995 was a Monday; 1995-12-25 is day 33596 after 1904-01-01.
    int64_t day = 33596LL * 86400;
    LongDateTime t = L(day + 9 * 3600 + 7 * 60 + 3);
    struct Case {
        int form;
        const char *text;
    } cases[] = {{0, "12/25/1995"},        {1, "Monday, December 25, 1995"},
                 {2, "Mon, Dec 25, 1995"}, {3, "December 25, 1995"},
                 {6, "1995-12-25"},        {9, "25 Dec 1995"}};
    Str255 s;
    for (auto &c : cases) {
        IULDateString(&t, (DateForm)c.form, s, nil);
        EXPECT_EQ(S(s), c.text) << c.form;
    }
    IULTimeString(&t, true, s, nil);
    EXPECT_EQ(S(s), "09:07:03");
    // The time is about 2.9 billion seconds, past the signed 32-bit limit, so the cast must be to
    // an unsigned type.
    IUTimeString((uint32_t)(day + 15 * 3600 + 30 * 60), false, s);
    EXPECT_EQ(S(s), "15:30");
    IUDateString((uint32_t)day, shortDate, s);
    EXPECT_EQ(S(s), "12/25/1995");
    // The longest long date fits the 29 characters the formats allow:
    // 1997-09-24 (day 34235) was a Wednesday.
    t = L(34235LL * 86400);
    IULDateString(&t, longDate, s, nil);
    EXPECT_EQ(S(s), "Wednesday, September 24, 1997");
    EXPECT_EQ(s[0], 29);
}

TEST(Script, StringToDateForms) {
    // status is a set of flags and used the number of characters taken. A time after the date is
    // left unread: 12/25/1995 10:30 uses 10 characters and sets leftOverChars. Two-digit years are
    // given a century, 03 becoming 2003 and 45 becoming 1945.
    struct Case {
        const char *text;
        uint16_t status;
        int y, m, d, used;
    } cases[] = {
        {"12/25/1995", 0, 1995, 12, 25, 10},
        {"1/2/03", 0, 2003, 1, 2, 6},
        {"1/2/45", 0, 1945, 1, 2, 6},
        {"12-25-1995", sepNoIntlSep, 1995, 12, 25, 10},
        {"12/25-1995", sepNoIntlSep | sepNotConsistent, 1995, 12, 25, 10},
        {"Dec 25, 1995", longDateFound, 1995, 12, 25, 12},
        {"Monday, December 25, 1995", longDateFound, 1995, 12, 25, 25},
        {"25 December 1995", longDateFound, 1995, 12, 25, 16},
        {"12/25/1995 10:30", leftOverChars, 1995, 12, 25, 10},
    };
    for (auto &c : cases) {
        LongDateRec r{};
        int32_t used = -1;
        StringToDateStatus st = StringToDate(c.text, (int32_t)strlen(c.text), nullptr, &used, &r);
        EXPECT_EQ(st, c.status) << c.text;
        EXPECT_EQ(r.year, c.y) << c.text;
        EXPECT_EQ(r.month, c.m) << c.text;
        EXPECT_EQ(r.day, c.d) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    // A time, a lone number and plain words are not dates. 2/30/1995 is refused too, although
    // LongDateToSeconds would carry such a day into the next month.
    const char *bad[] = {"", "hello", "10:30", "2/30/1995", "13/1/1995", "12"};
    for (const char *b : bad) {
        LongDateRec r{};
        int32_t used;
        EXPECT_TRUE(StringToDate(b, (int32_t)strlen(b), nullptr, &used, &r) & fatalDateTime) << b;
    }
}

TEST(Script, StringToTimeForms) {
    // Hours come back on the 24-hour clock: 12 AM is 0, 12 PM stays 12, and other PM hours gain
    // 12, so 1:05 pm gives 13. An hour without minutes is accepted with its PM.
    struct Case {
        const char *text;
        uint16_t status;
        int h, m, s;
    } cases[] = {
        {"10:30", 0, 10, 30, 0},
        {"23:59:59", 0, 23, 59, 59},
        {"12:15 AM", 0, 0, 15, 0},
        {"1:05 pm", 0, 13, 5, 0},
        {"12:00 PM", 0, 12, 0, 0},
        {"7 PM", 0, 19, 0, 0},
        {"10:30 12/25/1995", leftOverChars, 10, 30, 0},
    };
    for (auto &c : cases) {
        LongDateRec r{};
        int32_t used;
        EXPECT_EQ(StringToTime(c.text, (int32_t)strlen(c.text), nullptr, &used, &r), c.status) << c.text;
        EXPECT_EQ(r.hour, c.h) << c.text;
        EXPECT_EQ(r.minute, c.m) << c.text;
        EXPECT_EQ(r.second, c.s) << c.text;
    }
    // 24:00 and 10:61 are out of range, and hour 13 cannot be combined with PM.
    const char *bad[] = {"", "12/25/1995", "24:00", "10:61", "13:00 PM", "word"};
    for (const char *b : bad) {
        LongDateRec r{};
        int32_t used;
        // Only the fatal bits are tested, so other flags may be set as well.
        EXPECT_TRUE(StringToTime(b, (int32_t)strlen(b), nullptr, &used, &r) & fatalDateTime) << b;
    }
}

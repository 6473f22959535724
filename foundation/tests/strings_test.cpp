// Pascal strings: caps, comparisons, trimming, substitution, packs.
#include <gtest/gtest.h>

#include <string>

#include "foundation/memblock.h"
#include "foundation/pstring.h"

namespace {

std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

// The text must be at most 255 characters: beyond that the length byte would wrap while the copy
// still took the full size. No terminator is written.
void set(Str255 s, const std::string &t) {
    s[0] = (unsigned char)t.size();
    memcpy(s + 1, t.data(), t.size());
}

TEST(Pstring, AppendsStopAt255) {
    Str255 s, ten;
    set(s, std::string(250, 'a'));
    set(ten, "0123456789");
    // 250 characters leave room for five of the ten digits. The second append meets a full string,
    // and the length stays at 255.
    pstrAppend(s, ten);
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(S(s).substr(250), "01234");
    pstrAppend(s, ten);
    EXPECT_EQ(s[0], 255);
    set(s, "ab");
    // The result ends at four characters in all, so just two digits follow "ab".
    pstrAppendMax(s, ten, 5, 4);
    EXPECT_EQ(S(s), "ab01");
    Str255 r;
    set(s, std::string(200, 'x'));
    pstrConcat(s, s, r);
    EXPECT_EQ(r[0], 255);
}

TEST(Pstring, CompareTreatsTrailingBlanksAsPadding) {
    struct {
        const char *a, *b;
        int want;
    } cases[] = {
        {"abc", "abc   ", 0}, {"abc", "abd", -1}, {"ab", "ab\x01", 1}, {"abc", "abcd", -1},
        {"abc", "abc\t", 1},  {"b", "a", 1},      {"", "", 0},
    };
    // The shorter string counts as filled up with blanks (32), so "ab" ranks above "ab" plus byte
    // 1 and "abc" above "abc" plus a tab (9), but "abc" ranks below "abcd".
    for (auto &c : cases) {
        Str255 a, b;
        set(a, c.a);
        set(b, c.b);
        EXPECT_EQ(pstrCompare(a, b), c.want) << c.a << " vs " << c.b;
        EXPECT_EQ(pstrCompare(b, a), -c.want) << c.b << " vs " << c.a;
    }
}

// Case is ignored, a run of blanks or a tab matches one blank, and a trailing blank drops out, but
// a leading one counts. Byte 208 matches a hyphen, and 0xD2 and 0xD3 match the straight double
// quote, while 0xD4 does not match an apostrophe.
TEST(Pstring, FuzzyEquality) {
    struct {
        std::string a, b;
        bool eq;
    } cases[] = {
        {"Mean  Std\tDev", "MEAN STD DEV", true},
        {std::string(1, (char)208), "-", true},
        {"\xd2q\xd3", "\"Q\"", true},
        {" a", "a", false},
        {"a ", "a", true},
        {"\xd4", "'", false},
        {"abc", "abd", false},
    };
    for (auto &c : cases) {
        Str255 a, b;
        set(a, c.a);
        set(b, c.b);
        EXPECT_EQ((bool)pstrFuzzyEqual(a, b), c.eq) << c.a << " vs " << c.b;
    }
}

TEST(Pstring, TrimRemovePadAnnotate) {
    Str255 s;
    set(s, "    ");
    EXPECT_EQ(pstrTrim(s), 0);
    set(s, "aXbXXc");
    pstrRemoveAll(s, PSTR("X"));
    EXPECT_EQ(S(s), "abc");
    set(s, "aXbXXc");
    pstrRemoveAll(s, PSTR("XX"));
    EXPECT_EQ(S(s), "aXbc");
    set(s, " 12 ");
    // The blanks at both ends go first, leaving "12"; three bytes of 0xCA then fill the width of
    // five.
    pstrPadLeft(s, 5);
    // The literal is split because the hex escape would otherwise take in the digits after it.
    EXPECT_EQ(S(s), "\xca\xca\xca"
                    "12");
    Str255 r;
    pstrPadAnnotated(PSTR("Height"), PSTR("cm"), nullptr, r, 20);
    EXPECT_EQ(S(r), "Height(cm)");
    pstrPadAnnotated(PSTR("Height"), PSTR("cm"), nullptr, r, 8);
    EXPECT_EQ(S(r), "Height(c");
    EXPECT_EQ(pstrPadAnnotated(PSTR("W"), PSTR("a"), PSTR("b"), r, 255), 6);
    EXPECT_EQ(S(r), "W(a,b)");
}

TEST(Pstring, ParamsAndNumbers) {
    Str255 s;
    set(s, "x=%0, y=%0");
    // One call replaces just the first match, so the second mark is still there for the next call.
    pstrReplaceParam(s, PSTR("%0"), PSTR("1"));
    EXPECT_EQ(S(s), "x=1, y=%0");
    pstrReplaceParamLong(s, PSTR("%0"), -42);
    EXPECT_EQ(S(s), "x=1, y=-42");
    set(s, "");
    // Nine digits are too wide for this call and become three dots, while the eight characters of
    // -1234567 fit. pstrAppendLongDigits writes all ten digits.
    pstrAppendLong(s, 123456789);
    EXPECT_EQ(S(s), "...");
    set(s, "");
    pstrAppendLong(s, -1234567);
    EXPECT_EQ(S(s), "-1234567");
    set(s, "v");
    pstrAppendLongDigits(s, 1234567890);
    EXPECT_EQ(S(s), "v1234567890");
    set(s, "");
    pstrAppendDouble(s, 1.5);
    EXPECT_EQ(S(s), "1.5");
}

TEST(Pstring, PrefixSuffixContainsFind) {
    EXPECT_TRUE(pstrStartsWith(PSTR("abcdef"), PSTR("abc")));
    EXPECT_FALSE(pstrStartsWith(PSTR("ab"), PSTR("abc")));
    EXPECT_TRUE(pstrEndsWith(PSTR("abcdef"), PSTR("def")));
    EXPECT_FALSE(pstrEndsWith(PSTR("ef"), PSTR("def")));
    EXPECT_TRUE(pstrContains(PSTR("abcdef"), PSTR("cde")));
    EXPECT_FALSE(pstrContains(PSTR("abcdef"), PSTR("ce")));
    unsigned char list[3][8] = {{2, 'n', 'o'}, {3, 'y', 'e', 's'}, {1, 'x'}};
    // The rows lie 8 bytes apart, as the last argument says. Trailing blanks of the key do not
    // count, and the result is a zero-based row or -1.
    EXPECT_EQ(pstrFindInList(PSTR("yes  "), list, 3, 8), 1);
    EXPECT_EQ(pstrFindInList(PSTR("maybe"), list, 3, 8), -1);
    EXPECT_EQ(pstrToInt(PSTR("  -17abc")), -17);
    EXPECT_EQ(pstrToInt(PSTR("abc")), 0);
}

TEST(Pstring, CConversionsAndDup) {
    char buf[300];
    strcpy(buf, "hello");
    StringPtr p = pstrFromC(buf);
    EXPECT_EQ(S(p), "hello");
    EXPECT_STREQ(pstrToC(p), "hello");
    memset(buf, 'z', 299);
    buf[299] = 0;
    EXPECT_EQ(pstrFromC(buf)[0], 255);
    memset(buf, 'y', 299);
    buf[299] = 0;
    Str255 out;
    pstrCopyC(buf, out);
    EXPECT_EQ(out[0], 255);
    pstrCopyC("a name", out, 4);
    EXPECT_EQ(S(out), "a na");
    pstrCopyC(nullptr, out);
    EXPECT_EQ(out[0], 0);
    StringPtr d = pstrDup(PSTR("copy"));
    ASSERT_TRUE(d);
    EXPECT_EQ(S(d), "copy");
    MEMFree(&d);
}

TEST(Pstring, PackChainsWhenSlotWouldNotFit) {
    StrPack *pack = strPackNew(256, 2);
    ASSERT_TRUE(pack);
    unsigned char *first = strPackNext(pack);
    EXPECT_EQ(first, (unsigned char *)pack + sizeof(StrPack) + 1);
    EXPECT_EQ(pack->next, nullptr);
    set(first, std::string(200, 'a'));
    // The next slot begins right behind the text just written: a length byte and 200 characters,
    // hence 201. A slot must therefore be filled before the next one is asked for.
    unsigned char *second = strPackNext(pack);
    EXPECT_EQ(second, first + 201);
    EXPECT_EQ(pack->next, nullptr) << "310 bytes remain, more than a slot";
    set(second, std::string(60, 'b'));
    unsigned char *third = strPackNext(pack);
    ASSERT_NE(pack->next, nullptr) << "250 bytes remain, not more than a slot";
    EXPECT_EQ(third, (unsigned char *)pack->next + sizeof(StrPack)) << "a chained pack's first slot";
    EXPECT_EQ(S(first), std::string(200, 'a'));
    strPackFree(&pack);
    EXPECT_EQ(pack, nullptr);
    // Without a pack the caller still gets a readable empty string, not a null pointer.
    EXPECT_EQ(strPackNext(nullptr)[0], 0);
}

// The source must stay the first member: the procedures below get a pointer to it and cast that
// back to the whole struct.
struct Names {
    PstrSource src;
    int n;
};
int32_t namesCount(PstrSource *s) { return ((Names *)s)->n; }
const unsigned char *namesName(PstrSource *) { return PSTR("names"); }
void namesItem(PstrSource *, int32_t i, StringPtr buf) { set(buf, "item" + std::to_string(i)); }
const PstrSourceProcs namesProcs = {namesCount, namesName, namesItem};

TEST(Pstring, SourcesAndNullSources) {
    Names n = {{&namesProcs}, 3};
    EXPECT_EQ(pstrSrcCount(&n.src), 3);
    EXPECT_EQ(S(pstrSrcName(&n.src)), "names");
    Str255 b;
    pstrSrcItem(&n.src, 2, b);
    EXPECT_EQ(S(b), "item2");
    EXPECT_EQ(pstrSrcCount(nullptr), 0);
    EXPECT_EQ(pstrSrcName(nullptr)[0], 0);
    // The buffer still holds "item2" here, so a length of 0 shows that a null source clears it.
    pstrSrcItem(nullptr, 0, b);
    EXPECT_EQ(b[0], 0);
}

}  // namespace

#include "host/logic/aboutrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every character 6 pixels wide.
static int32_t fixedWidth(void *, const char *, int32_t n) { return n * 6; }
static void collect(void *ctx, const char *s, int32_t n) {
    static_cast<std::vector<std::string> *>(ctx)->push_back(std::string(s, size_t(n)));
}

TEST(AboutRules, WrapsAtBlanksBelowTheLimit) {
    struct Case {
        const char *text;
        int32_t limit;
        std::vector<std::string> lines;
    } cases[] = {
        {"one two three", 100, {"one two three"}},              // 78 < 100
        {"one two three", 78, {"one two", "three"}},            // the whole is not below 78
        {"one two three", 20, {"one", "two", "three"}},         // "three" wider than 20 stands alone
        {"abcdefghijklmnop q", 30, {"abcdefghijklmnop", "q"}},  // a long word on its own line
        {"  lead  and   gaps ", 50, {"lead", "and", "gaps"}},  // "lead  and" is 54 wide
        {"", 50, {}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got;
        EXPECT_EQ(aboutWrapText(c.text, c.limit, fixedWidth, nullptr, collect, &got), int32_t(c.lines.size()));
        EXPECT_EQ(got, c.lines) << c.text << " / " << c.limit;
    }
}

TEST(AboutRules, BalloonSplitFigureColoursAndDivision) {
    std::string m = "Whew! I didn't think I'd make it that time!";   // 43 characters, middle 21
    EXPECT_EQ(aboutBalloonSplit(m.c_str(), int32_t(m.size())), 24);  // the blank after "I'd"
    EXPECT_EQ(aboutBalloonSplit("abcdef gh", 9), 6);
    EXPECT_EQ(aboutBalloonSplit("ab cdefgh", 9), 4);  // no blank from the middle on: the middle
    // k = whole part of r / 32767 * 9.
    struct Case {
        int32_t r;
        uint32_t colour;
    } cases[] = {{0, 0x0000FF},     {3640, 0x0000FF},  {3641, 0x00FF00},  {14563, 0xFF00FF},
                 {29127, 0xFF0000}, {29126, 0x008000}, {29000, 0x008000}, {32767, 0xFF0000}};
    for (const Case &c : cases) EXPECT_EQ(aboutFigureColor(c.r), c.colour) << c.r;
    EXPECT_FALSE(aboutHasFdivFlaw([](double a, double b) { return a / b; }));
    // The flawed divider's quotient 1.33373906..., which leaves 256.
    EXPECT_TRUE(aboutHasFdivFlaw([](double, double) { return 1.333739068902038; }));
}

/*
 * Checks the rules that take file names apart and build new ones: stripping and testing
 * extensions, making default names, trimming blanks and splitting a list of paths. Some rules take
 * a Pascal string, with its length in byte 0, so setP and getP convert between that form and C
 * text. Others work on C strings, either in place or into a buffer whose size is passed along. The
 * tests share no state.
 */
#include "host/logic/filenames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Byte 0 holds the length, so s may have at most 255 characters and p needs strlen(s) + 1 bytes.
// No terminator is copied: p must not be read as a C string.
static void setP(unsigned char *p, const char *s) {
    p[0] = (unsigned char)strlen(s);
    memcpy(p + 1, s, p[0]);
}
static std::string getP(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

TEST(FileNames, StripExtension) {
    struct Case {
        const char *in, *out;
        int result;
    } cases[] = {
        {"Big.Table.txt", "Big.Table", 4},
        {"Table.TXTX", "Table.TXTX", 0},
        {"a.qob", "a", 4},
        {"x.Rtf", "x", 4},
        {"x.doc", "x.doc", 0},
        {"Fit.htm", "Fit", 4},  // an HTML export's caption
        {"Fit.html", "Fit.html", 0},
        {"noext", "noext", 0},
        {".XPT", "", 4},
        {"", "", 0},
    };
    // The result counts the characters removed, dot included: "Big.Table.txt" loses ".txt" and
    // gives 4. A 0 means the name stays as it was, as with the four-letter "Table.TXTX".
    for (const Case &c : cases) {
        unsigned char p[256];
        setP(p, c.in);
        EXPECT_EQ(hostStripFileExtension(p), c.result) << c.in;
        EXPECT_EQ(getP(p), c.out);
    }
}

TEST(FileNames, HasExtensionAndReplyType) {
    // A writable array, because the call turns the extension into capitals in place. The calls
    // after the first therefore already pass "ZD2".
    char ext[] = "zd2";
    EXPECT_TRUE(hostFileHasExtension("C:\\d\\data.zd2", ext));
    EXPECT_STREQ(ext, "ZD2");
    EXPECT_FALSE(hostFileHasExtension("data.ZD2x", ext));
    EXPECT_FALSE(hostFileHasExtension("data.z2", ext));
    EXPECT_FALSE(hostFileHasExtension(".zd2", ext));
    unsigned char p[256];
    setP(p, "data.zd2");
    EXPECT_EQ(hostReplyTypeFor(kitFourCC("????"), p), kitFourCC("BDAT"));
    setP(p, "data.ZD2x");
    EXPECT_EQ(hostReplyTypeFor(0, p), kitFourCC("TEXT"));
    setP(p, "table.QOB");
    EXPECT_EQ(hostReplyTypeFor(kitFourCC("VXKD"), p), kitFourCC("VXKD"));
}

TEST(FileNames, DefaultNames) {
    struct Case {
        const char *name;
        bool explorer, win32s;
        const char *out;
    } cases[] = {
        {"My data-1.old", false, false, "My_data_1_old.qob"},
        {"My data/1", true, false, "My data_1.qob"},
        {"Experiment7", true, true, "Experime.qob"},
        {"Report.QOB", true, false, "Report.qob"},
    };
    // Without explorer, the space, hyphen and inner dot become underscores. With it, "My data/1"
    // keeps its space and only the slash is replaced. With win32s the base is cut to 8 characters:
    // "Experiment7" becomes "Experime".
    for (const Case &c : cases) {
        unsigned char p[256];
        char out[256];
        setP(p, c.name);
        hostDefaultNameRule(p, "qob", out, c.explorer, c.win32s);
        EXPECT_STREQ(out, c.out) << c.name;
    }
    // The longest name a Pascal string can hold. The result must stop at 255 characters, which
    // with the terminator fills the 256 bytes of out exactly.
    unsigned char p[256];
    char out[256];
    memset(p + 1, 'a', 255);
    p[0] = 255;
    hostDefaultNameRule(p, "txt", out, true, false);
    EXPECT_EQ(strlen(out), 255u);
}

TEST(FileNames, ReplaceExtension) {
    char out[81];
    hostReplaceExtensionRule("Report.QOB", "TXT", false, out, sizeof out);
    EXPECT_STREQ(out, "Report.TXT");
    hostReplaceExtensionRule("", "TXT", false, out, sizeof out);
    EXPECT_STREQ(out, "UNTITLED.TXT");
    hostReplaceExtensionRule("Report", "TXT", false, out, sizeof out);
    EXPECT_STREQ(out, "Report.TXT");
    hostReplaceExtensionRule("Experiment7.qob", "XPT", true, out, sizeof out);
    EXPECT_STREQ(out, "Experime.XPT");
    // A dot in first place does not start an extension here, so the new one is added behind the
    // whole name. hostStripFileExtension differs: it reduces ".XPT" to an empty name.
    hostReplaceExtensionRule(".hidden", "QOB", false, out, sizeof out);
    EXPECT_STREQ(out, ".hidden.QOB");
    // A name as long as a box holds, without a dot or with one at its end:
    // the name gives way to the extension.
    char big[600];
    // 251 letters and ".TXT" make 255 characters. The buffer has 600 bytes, so the limit comes
    // from the rule and not from the size passed in.
    for (const std::string &name : {std::string(300, 'a'), std::string(254, 'a') + "."}) {
        hostReplaceExtensionRule(name.c_str(), "TXT", false, big, sizeof big);
        EXPECT_EQ(std::string(big), std::string(251, 'a') + ".TXT");
    }
}

TEST(FileNames, Trim) {
    // Blanks go at the end of the text and also between the last backslash and the name, while the
    // folder part stays. The text is edited in place and so must be writable.
    char a[] = "C:\\data\\  name.qob  ";
    hostTrimFileName(a);
    EXPECT_STREQ(a, "C:\\data\\name.qob");
    char b[] = "  name.qob";
    hostTrimFileName(b);
    EXPECT_STREQ(b, "name.qob");
    char c[] = "   ";
    hostTrimFileName(c);
    EXPECT_STREQ(c, "");
}

TEST(FileNames, SplitsHandOffList) {
    struct Case {
        const char *list;
        std::vector<std::string> paths;
    } cases[] = {
        {"C:\\My Data\\table one.qob D:\\x.txt", {"C:\\My Data\\table one.qob", "D:\\x.txt"}},
        {"a.qob b.qob", {"a.qob b.qob"}},
        {"\"C:\\Program Files\\data.qob\"", {"C:\\Program Files\\data.qob"}},
        {"C:\\a.qob ", {"C:\\a.qob"}},
        {"C:\\a.qob \\\\srv\\share\\b.qob", {"C:\\a.qob", "\\\\srv\\share\\b.qob"}},
        {"", {}},
    };
    // A blank separates two paths only where a new drive or a "\\\\" start follows it. That keeps
    // "table one.qob" whole, and leaves "a.qob b.qob" as a single entry.
    for (const Case &c : cases) {
        std::vector<std::string> got;
        // The call moves pos on past each path it returns, so pos must start at 0 for a new list.
        int32_t pos = 0;
        char out[256];
        while (hostNextListPath(c.list, &pos, out, sizeof out)) got.push_back(out);
        EXPECT_EQ(got, c.paths) << c.list;
    }
    std::string longPath(300, 'x');
    int32_t pos = 0;
    char out[256];
    // A path that does not fit in out gives false and not a shortened path, so a loop like the one
    // above ends there.
    EXPECT_FALSE(hostNextListPath(longPath.c_str(), &pos, out, sizeof out));
}

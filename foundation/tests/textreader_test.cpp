// The text reader: fields by delimiter and blank-run mode, line ends split
// across refills, quote stripping, read errors.
#include <gtest/gtest.h>

#include "foundation/tests/scratch.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "foundation/textreader.h"
#include "host/headless/headless.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "kit/testdriver.h"

namespace {

// Options: delimiters, blank mode, end-of-line characters.
struct Options {
    unsigned char b[12];
    Options(const char *delims, int mode, const char *eols = "\r\n") {
        memset(b, 0, sizeof b);
        b[0] = (unsigned char)strlen(delims);
        b[1] = (unsigned char)mode;
        memcpy(b + 2, delims, strlen(delims));
        b[6] = (unsigned char)strlen(eols);
        memcpy(b + 7, eols, strlen(eols));
    }
};

// Serves a text in pieces of `piece` bytes through the read procedure.
struct Source {
    std::string text;
    size_t at = 0;
    size_t piece = 1 << 20;
    int32_t failAfter = -1;  // pieces before an I/O error
};

int32_t sourceRead(TextReader *r, intptr_t arg) {
    Source *src = (Source *)arg;
    if (src->failAfter == 0) return ioErr;
    if (src->failAfter > 0) --src->failAfter;
    size_t n = std::min(src->piece, src->text.size() - src->at);
    memcpy(r->buffer, src->text.data() + src->at, n);
    src->at += n;
    r->current = r->buffer;
    r->bytesLeft = (int32_t)n;
    return src->at >= src->text.size() ? eofErr : noErr;
}

struct Reader {
    TextReader r;
    unsigned char buf[64];
    unsigned char field[300];
    Source src;
    Reader(const std::string &text, const Options &o, size_t piece = 1 << 20, int32_t fieldMax = 255) {
        memset(&r, 0, sizeof r);
        src.text = text;
        src.piece = std::min(piece, sizeof buf);
        r.readProc = sourceRead;
        r.argument = (intptr_t)&src;
        r.options = o.b;
        r.buffer = buf;
        r.bufferSize = sizeof buf;
        r.field = field;
        r.fieldMax = fieldMax;
        memcpy(r.fileName,
               "\x04"
               "data",
               5);
    }
    std::string field_() const { return std::string((const char *)field, (size_t)r.fieldLength); }
};

// Fields of the whole text; a line end shows as "|" after its field.
std::string fields(Reader &rd, bool strip = false) {
    std::string out;
    for (int i = 0; i < 200; ++i) {
        if (rd.r.atEof && rd.r.bytesLeft == 0) break;
        EXPECT_EQ(txtReadField(&rd.r, strip), 1);
        out += "[" + rd.field_() + "]";
        if (rd.r.lineEnded) out += "|";
    }
    return out;
}

TEST(TextReader, FieldTable) {
    struct {
        const char *text;
        const char *delims;
        int mode;
        const char *want;
        bool strip;
    } cases[] = {
        {"a, b,,c", ",", 0, "[a][b][][c]|", false},
        {"12  34", "", 2, "[12][34]|", false},
        {"12  34", "", 0, "[12  34]|", false},
        {"12 34\rab cd", "", 3, "[12][34]|[ab cd]|", false},
        {"x y", "", 1, "[x][y]|", false},
        {"a\tb\r\nc\td\r\n", "\t", 0, "[a][b]|[c][d]|", false},
        {"a,\r\n", ",", 0, "[a][]|", false},
        // Stripping quotes, a double quote begins a quoted field: delimiters
        // and line ends inside it stay, "" is one quote, text after the
        // closing quote joins the field; single quotes only go at both ends.
        {"\"x\",\",'y',\"", ",", 0, "[x][,'y',]|", true},
        {"\"a\"\"b\",\"\"\"\",\"\"", ",", 0, "[a\"b][\"][]|", true},
        {"\"p\rq\",r\rs", ",", 0, "[p\rq][r]|[s]|", true},
        {" \"u v\"w ,'z'", ",", 0, "[u vw][z]|", true},
        {"\"a,b\"", ",", 0, "[\"a][b\"]|", false},
        {"\"x\",'y\"", ",", 0, "[\"x\"]['y\"]|", false},
        {"p q  \r\n\r\n\r\nr", ",", 0, "[p q]|[r]|", false},
    };
    for (auto &c : cases) {
        // A read procedure's pieces may split CR LF: only a file read is
        // refilled to find the LF, so those texts come in one piece.
        bool crlf = strstr(c.text, "\r\n") != nullptr;
        for (size_t piece : {size_t(1), size_t(3), size_t(64)}) {
            if (crlf && piece != 64) continue;
            Options o(c.delims, c.mode);
            Reader rd(c.text, o, piece);
            EXPECT_EQ(fields(rd, c.strip), c.want) << c.text << " in pieces of " << piece;
        }
    }
}

// A quote the text never closes: the field holds the rest and the reader
// says so with 2, in every piece size.
TEST(TextReader, UnclosedQuoteTakesTheRest) {
    for (size_t piece : {size_t(1), size_t(3), size_t(64)}) {
        Options o(",", 0);
        Reader rd("a,\"b,c\rd", o, piece);
        EXPECT_EQ(txtReadField(&rd.r, 1), 1);
        EXPECT_EQ(rd.field_(), "a");
        EXPECT_EQ(txtReadField(&rd.r, 1), 2) << piece;
        EXPECT_EQ(rd.field_(), "b,c\rd") << piece;
        EXPECT_TRUE(rd.r.lineEnded);
    }
}

// Longer fields, so that runs of ordinary characters cross 16-byte blocks
// and piece boundaries at every offset: the fields must not depend on how
// the text was cut into pieces.
TEST(TextReader, FieldsDoNotDependOnPieceBoundaries) {
    struct {
        const char *text;
        const char *delims;
        int mode;
        const char *eols;
        const char *want;
    } cases[] = {
        {"0123456789abcdefghij,klmnopqrstuvwxyz0123456789,\"quoted text spanning\"\rlast line, no end", ",", 0, "\r",
         "[0123456789abcdefghij][klmnopqrstuvwxyz0123456789][quoted text spanning]|[last line][no end]|"},
        {"aaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbb  ccc\nx", "", 2, "\n", "[aaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbb][ccc]|[x]|"},
        {"aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbb\tccccccccccccccccc\n", "\t", 1, "\n",
         "[aaaaaaaaaaaaaaaaaaaa][bbbbbbbbbbbbbbbbbbbbbbb][ccccccccccccccccc]|"},
        {"1234567890.5  2e5 abcdefghijklmnopq rs", "", 3, "\n", "[1234567890.5][2e5][abcdefghijklmnopq rs]|"},
        {"fields,,,with,empty,,ones,and-one-long-one-here", ",", 0, "\n",
         "[fields][][][with][empty][][ones][and-one-long-one-here]|"},
    };
    for (auto &c : cases)
        for (size_t piece = 1; piece <= 64; ++piece) {
            Options o(c.delims, c.mode, c.eols);
            Reader rd(c.text, o, piece);
            EXPECT_EQ(fields(rd, true), c.want) << c.text << " in pieces of " << piece;
        }
}

TEST(TextReader, LongFieldIsCutAndTheRestDropped) {
    for (size_t piece : {size_t(1), size_t(7), size_t(16), size_t(17), size_t(64)}) {
        Options o(",", 0);
        Reader rd(std::string(100, 'x') + ",y", o, piece, 10);
        EXPECT_EQ(fields(rd), "[xxxxxxxxxx][y]|") << piece;
        Reader cut(std::string(30, 'a') + " " + std::string(30, 'b') + ",z", o, piece, 20);
        EXPECT_EQ(fields(cut), "[" + std::string(20, 'a') + "][z]|") << piece;
    }
}

TEST(TextReader, SkipsAndLines) {
    Options o(",", 0, "\r");
    Reader rd("", o, 3);
    rd.src.text = std::string("\r\n \t\0x1,2\r\nnext\r", 16);
    EXPECT_EQ(txtSkipToData(&rd.r), 1);
    EXPECT_EQ(*rd.r.current, 'x');
    EXPECT_EQ(txtSkipLine(&rd.r), 1);  // CR and its LF
    EXPECT_EQ(rd.r.lineEnded, 1);
    EXPECT_EQ(txtReadField(&rd.r, 0), 1);
    EXPECT_EQ(rd.field_(), "next");
    EXPECT_EQ(txtSkipToData(&rd.r), 0);
    EXPECT_EQ(txtFillBuffer(&rd.r), 0);  // harmless past the end
    EXPECT_EQ(txtReadField(&rd.r, 0), 1);
    EXPECT_EQ(rd.r.fieldLength, 0);
    EXPECT_STREQ(headlessStatusText(), "End of file");

    Reader b("   x", o);
    EXPECT_EQ(txtSkipBlanks(&b.r), 3);
    Reader c(" \r\n\t\r\nq", o);
    EXPECT_EQ(txtSkipBlankLines(&c.r), 1);
}

TEST(TextReader, ReadErrorIsReportedOnceAsFileError) {
    Options o(",", 0);
    Reader rd("aaaa,bbbb", o, 4);
    rd.src.failAfter = 1;
    OpenResFile(PSTR("QOB.RSR"));  // the alert's resources
    TDInstall();
    TDAnswer("alert", 1);
    int before = alertLast()->count;
    EXPECT_EQ(txtReadField(&rd.r, 0), txtReadError);
    EXPECT_EQ(TDPendingAnswers(), 0);
    EXPECT_EQ(alertLast()->count, before + 1);
    EXPECT_EQ(alertLast()->alertId, alertFileErrorId);
    char text[256];
    ASSERT_TRUE(TDLastModalItemText(2, text, sizeof text));
    EXPECT_EQ(std::string(text).rfind("Could not read the file \"data\"", 0), 0u) << text;
}

// Text past 2 GB: the reader stops with the file-error alert that says so
// before its count of bytes read would pass the 32-bit range.
TEST(TextReader, TextPast2GBIsAReadErrorNotAnOverflow) {
    Options o(",", 0);
    Reader rd("aaaa,bbbb,cccc", o, 4);
    rd.r.filePos = INT32_MAX - 9;  // as after reading that much of a file
    OpenResFile(PSTR("QOB.RSR"));
    TDInstall();
    TDAnswer("alert", 1);
    int before = alertLast()->count;
    EXPECT_EQ(txtReadField(&rd.r, 0), 1);  // aaaa,
    EXPECT_EQ(rd.field_(), "aaaa");
    EXPECT_EQ(txtReadField(&rd.r, 0), txtReadError);
    EXPECT_EQ(rd.r.filePos, INT32_MAX - 1);
    EXPECT_EQ(alertLast()->count, before + 1);
    EXPECT_EQ(alertLast()->alertId, alertFileErrorId);
    char text[256];
    ASSERT_TRUE(TDLastModalItemText(2, text, sizeof text));
    EXPECT_NE(std::string(text).find("larger than 2 GB"), std::string::npos) << text;
}

// A larger buffer, so that fields are read from the kept mask of the bytes
// ahead: fields of every length up to past the field maximum, crossing the
// mask's words and windows and the pieces the text comes in.
struct BigReader {
    TextReader r;
    std::vector<unsigned char> buf, field;
    Source src;
    BigReader(const std::string &text, const Options &o, size_t piece, int32_t fieldMax)
        : buf(1024), field((size_t)fieldMax + 16) {
        memset(&r, 0, sizeof r);
        src.text = text;
        src.piece = std::min(piece, buf.size());
        r.readProc = sourceRead;
        r.argument = (intptr_t)&src;
        r.options = o.b;
        r.buffer = buf.data();
        r.bufferSize = (int32_t)buf.size();
        r.field = field.data();
        r.fieldMax = fieldMax;
    }
    std::string read(Boolean strip = 0) {
        EXPECT_EQ(txtReadField(&r, strip), 1);
        return std::string((const char *)field.data(), (size_t)r.fieldLength);
    }
};

TEST(TextReader, FieldsOfEveryLengthAcrossBuffers) {
    // Field i has length i % 301, lines of seven fields; quoted every fifth.
    std::string text;
    std::vector<std::string> want;
    const int32_t fieldMax = 280;
    for (int i = 0; i < 700; ++i) {
        std::string f(i % 301, (char)('a' + i % 26));
        if (i % 5 == 0 && f.size() >= 2) f.front() = f.back() = '"';
        text += f;
        text += i % 7 == 6 ? "\n" : ",";  // a CR LF split between pieces would be two ends
        // A quoted field is its text between the quotes, cut to the maximum.
        bool quoted = f.size() >= 2 && f.front() == '"';
        want.push_back((quoted ? f.substr(1, f.size() - 2) : f).substr(0, fieldMax));
    }
    Options o(",", 0, "\n");
    for (size_t piece : {size_t(100), size_t(333), size_t(1024)}) {
        BigReader rd(text, o, piece, fieldMax);
        for (int i = 0; i < 700; ++i) {
            ASSERT_EQ(rd.read(1), want[(size_t)i]) << "field " << i << " in pieces of " << piece;
            ASSERT_EQ(rd.r.lineEnded, i % 7 == 6) << "field " << i;
        }
        EXPECT_TRUE(rd.r.atEof && rd.r.bytesLeft == 0);
    }
}

// The position and the data may change between fields in other ways than by
// reading fields: skips, a caller moving the position, a caller putting new
// data in the buffer, changed options. Each read must see what is there now.
TEST(TextReader, FieldsAfterTheReaderWasMovedOrRefilled) {
    Options o(",", 0, "\n");
    {
        BigReader rd("a,b,c\nd,ee,f\n   g,h\n", o, 1024, 64);
        ASSERT_EQ(txtSkipToData(&rd.r), 1);  // the first field too read from a mask
        EXPECT_EQ(rd.read(), "a");
        EXPECT_EQ(txtSkipLine(&rd.r), 1);
        EXPECT_EQ(rd.read(), "d");
        EXPECT_EQ(txtSkipLine(&rd.r), 1);
        EXPECT_EQ(txtSkipBlanks(&rd.r), 3);
        EXPECT_EQ(rd.read(), "g");
        EXPECT_EQ(rd.read(), "h");
    }
    {
        // Pushed back by the caller: the same field again, then on.
        BigReader rd("one,two,three\n", o, 1024, 64);
        ASSERT_EQ(txtSkipToData(&rd.r), 1);  // the first field too read from a mask
        EXPECT_EQ(rd.read(), "one");
        EXPECT_EQ(rd.read(), "two");
        rd.r.current -= 4;
        rd.r.bytesLeft += 4;
        EXPECT_EQ(rd.read(), "two");
        rd.r.current += 2;  // skipped forward into a field
        rd.r.bytesLeft -= 2;
        EXPECT_EQ(rd.read(), "ree");
    }
    {
        // New data put in place by the caller, as a read procedure would,
        // at the very position and count the reader left: the delimiters
        // are elsewhere now.
        BigReader rd("b,bbbb,c,d\n", o, 1024, 64);
        ASSERT_EQ(txtSkipToData(&rd.r), 1);  // the first field too read from a mask
        EXPECT_EQ(rd.read(), "b");
        int32_t at = (int32_t)(rd.r.current - rd.r.buffer);
        memcpy(rd.r.buffer + at, "xx,yyyyy\n", 9);
        rd.r.filePos += 9;
        EXPECT_EQ(rd.read(), "xx");
        EXPECT_EQ(rd.read(), "yyyyy");
    }
    {
        // The options changed in place between fields.
        Options semi(",", 0, "\n");
        BigReader rd("p,q;r,s;t\n", semi, 1024, 64);
        ASSERT_EQ(txtSkipToData(&rd.r), 1);  // the first field too read from a mask
        EXPECT_EQ(rd.read(), "p");
        semi.b[2] = ';';
        EXPECT_EQ(rd.read(), "q");
        EXPECT_EQ(rd.read(), "r,s");
    }
}

// The file case: a carriage return as the last byte of one read and its line
// feed at the start of the next count as one end of line.
TEST(TextReader, FileCrLfSplitAcrossReads) {
    auto path = fndScratch("crlf.txt");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "abc\r\ndef\rghi\r\n";  // CRs at offsets 3 and 8
    }
    FSSpec spec;
    ASSERT_EQ(ASI_PathToFSSpec(path.string().c_str(), &spec), noErr);
    int16_t ref;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    Options o(",", 0);
    TextReader r;
    memset(&r, 0, sizeof r);
    unsigned char buf[4], field[16];
    r.refNum = ref;
    r.options = o.b;
    r.buffer = buf;
    r.bufferSize = 4;
    r.field = field;
    r.fieldMax = 16;
    std::string got;
    while (!(r.atEof && r.bytesLeft == 0)) {
        ASSERT_EQ(txtReadField(&r, 0), 1);
        got += "[" + std::string((const char *)field, (size_t)r.fieldLength) + "]";
    }
    EXPECT_EQ(got, "[abc][def][ghi]");
    EXPECT_EQ(r.filePos, 14);
    ASSERT_EQ(SetFPos(ref, fsFromStart, 0), noErr);
    memset(&r, 0, sizeof r);
    r.refNum = ref;
    r.options = o.b;
    r.buffer = buf;
    r.bufferSize = 4;
    EXPECT_EQ(txtSkipLine(&r), 1);
    // "abc\r" filled the buffer; its LF came with the refill and was taken.
    EXPECT_EQ(r.bytesLeft, 3);
    EXPECT_EQ(*r.current, 'd');
    EXPECT_EQ(r.filePos, 8);
    FSClose(ref);
}

// A file read with buffers of every size from 1 to 40 bytes: CR LF, LF and
// CR line ends, a quoted field and a last line without its end.
TEST(TextReader, FileFieldsForEveryBufferSize) {
    auto path = fndScratch("sizes.txt");
    const std::string text = "first field,second\r\nthird-field-is-long-enough-for-blocks,\"quoted text\"\n"
                             "fourth\rlast line, no end";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    FSSpec spec;
    ASSERT_EQ(ASI_PathToFSSpec(path.string().c_str(), &spec), noErr);
    int16_t ref;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    Options o(",", 0);
    for (int32_t size = 1; size <= 40; ++size) {
        ASSERT_EQ(SetFPos(ref, fsFromStart, 0), noErr);
        TextReader r;
        memset(&r, 0, sizeof r);
        std::vector<unsigned char> buf((size_t)size);
        unsigned char field[64];
        r.refNum = ref;
        r.options = o.b;
        r.buffer = buf.data();
        r.bufferSize = size;
        r.field = field;
        r.fieldMax = sizeof field;
        std::string got;
        for (int i = 0; i < 20 && !(r.atEof && r.bytesLeft == 0); ++i) {
            ASSERT_EQ(txtReadField(&r, 1), 1);
            got += "[" + std::string((const char *)field, (size_t)r.fieldLength) + "]";
            if (r.lineEnded) got += "|";
        }
        EXPECT_EQ(got, "[first field][second]|[third-field-is-long-enough-for-blocks][quoted text]|[fourth]|"
                       "[last line][no end]|")
            << "buffer of " << size;
        EXPECT_EQ(r.filePos, (int32_t)text.size());
    }
    FSClose(ref);
}


// A file read through a buffer of the given size.
struct FileReader {
    TextReader r;
    std::vector<unsigned char> buf, field;
    int16_t ref = 0;
    FileReader(const std::filesystem::path &path, const Options &o, int32_t size, int32_t fieldMax)
        : buf((size_t)size), field((size_t)fieldMax + 16) {
        FSSpec spec;
        EXPECT_EQ(ASI_PathToFSSpec(path.string().c_str(), &spec), noErr);
        EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
        memset(&r, 0, sizeof r);
        r.refNum = ref;
        r.options = o.b;
        r.buffer = buf.data();
        r.bufferSize = size;
        r.field = field.data();
        r.fieldMax = fieldMax;
    }
    ~FileReader() { FSClose(ref); }
    bool done() const { return r.atEof && r.bytesLeft == 0; }
    std::string text() const { return std::string((const char *)field.data(), (size_t)r.fieldLength); }
};

// The same file read through a large buffer, where most fields come from
// the kept mask in one block, and through a buffer of one byte, where every
// field is scanned in full: the two agree field by field and line end by
// line end, for every options set.
TEST(TextReader, BlockAndByteReadsAgreeOnAwkwardText) {
    const std::string longField(1500, 'L');  // longer than the large buffer
    const std::string texts[] = {
        "\"quoted\",\"with \"\"doubled\"\" quotes\",'single',\"\",\"\"\"\"\n",
        "crlf,1\r\ncr,2\rlf,3\nmixed,4\r\n\r\nlast,no end",
        ",,empty,,fields,\n,\n\n,x,",
        "a  b, c ,d  ,  e\tf\t\tg\n 12 34  56 \n1.5 2.5\tx y\r",
        "short," + longField + ",after\n" + longField + "\nend",
        std::string("nul\0byte,two\0\0three", 19),
        // Empty lines whose line ends run up to and past the end of the
        // large buffer, from a field 5 and one 21 bytes before it.
        [] {
            std::string t;
            for (int i = 0; i < 203; ++i) t += "x,y\r\n";
            return t + "ab,c\r\n\r\n\r\nz\n";
        }(),
        [] {
            std::string t;
            for (int i = 0; i < 200; ++i) t += "x,y\r\n";
            t += "p,q";
            for (int i = 0; i < 12; ++i) t += "\r\n";
            return t + "z\n";
        }(),
    };
    struct {
        const char *delims, *eols;
        int mode;
    } options[] = {{",", "\r\n", 0}, {",\t", "\r\n", 1}, {"\t", "\n", 2}, {"", "\r\n", 3}, {",", "\r", 0}};
    auto path = fndScratch("awkward.txt");
    for (const std::string &text : texts) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        for (auto &o : options)
            for (Boolean strip : {0, 1}) {
                Options opts(o.delims, o.mode, o.eols);
                FileReader block(path, opts, 1024, 280), bytes(path, opts, 1, 280);
                int i = 0;
                for (; i < 1000 && !bytes.done(); ++i) {
                    SCOPED_TRACE(testing::Message() << "field " << i << " of text " << (&text - texts) << ", delims \""
                                                    << o.delims << "\" mode " << o.mode << " strip " << (int)strip);
                    ASSERT_EQ(txtReadField(&bytes.r, strip), 1);
                    ASSERT_EQ(txtReadField(&block.r, strip), 1);
                    ASSERT_EQ(block.text(), bytes.text());
                    ASSERT_EQ(block.r.lineEnded, bytes.r.lineEnded);
                }
                EXPECT_GT(i, 0);
                EXPECT_TRUE(block.done());
            }
    }
}

}  // namespace

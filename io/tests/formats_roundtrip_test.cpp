// Every format the program writes, round-tripped: tables made from a seed
// (every data and modeling type, formats, missing values, empty and long
// strings, texts holding TABs, quotes and line ends, dates, formulas,
// notes, roles, column properties, row states; no, one and many rows and
// columns) are saved in each format, opened again and compared cell for
// cell with what the format carries.
//
// QOB_ROUNDTRIP_SEED=N replays the one seed a failure printed;
// QOB_ROUNDTRIP_SEEDS=N makes N tables (200 by default);
// QOB_ROUNDTRIP_DUMP=PATH keeps the last text file written there.
#include "io/tests/iotest.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <random>
#include <unordered_map>

#include "foundation/dates.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "formula/record.h"
#include "io/txtexport.h"
#include "io/xptimport.h"
#include "io/xptexport.h"
#include "kit/memory.h"
#include "kit/text.h"
#include "table/rowstate.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdfile.h"
#include "table/smdretype.h"
#include "tests/support/srcpath.h"

namespace formatsroundtriptest {

namespace {

// The stored formula 2.5 (as the native file tests hold it).
const uint8_t kBlob[] = {0,   9,   0, 0, 0,  0, 0, 0,  0,    0, 'E', 'x', 'p', 'r', 3, 0,   0x80,
                         0,   0,   0, 0, 32, 0, 0, 0,  0,    0, 0,   0,   0,   0,   1, '#', ' ',
                         ' ', ' ', 0, 0, 0,  0, 0, 42, 0x40, 4, 0,   0,   0,   0,   0, 0};

const double kMiss = numMissingValue();

uint64_t bitsOf(double d) {
    uint64_t b;
    memcpy(&b, &d, 8);
    return b;
}

// ---- the tables

enum Kind { kGeneral, kFixed, kDate, kInteger, kText, kState, kCodedNum, kCodedText, kChecked, kFormula, kKinds };

struct Gen {
    std::mt19937_64 rng;
    explicit Gen(uint64_t seed) : rng(seed) {}
    int32_t upTo(int32_t n) { return (int32_t)(rng() % (uint64_t)(n + 1)); }  // 0..n
    bool oneIn(int32_t n) { return rng() % (uint64_t)n == 0; }

    // Letters, digits, punctuation and every Mac Roman character above
    // ASCII; no TAB, CR, LF or NUL here (addSplittingTexts brings the first three).
    // Names and notes hold no double quote: the description header quotes
    // them with it and has no escape.
    bool quotes = true;
    unsigned char letter() {
        static const char extra[] = " ,;.'-+/:<>&\"";
        switch (upTo(5)) {
            case 0: return (unsigned char)(0x80 + upTo(0x7F));
            case 1: return (unsigned char)extra[upTo((int32_t)sizeof extra - (quotes ? 2 : 3))];
            case 2: return (unsigned char)('0' + upTo(9));
            default: return (unsigned char)('a' + upTo(25) - (oneIn(2) ? 32 : 0));
        }
    }
    std::string text(int32_t maxLen) {
        int32_t n = oneIn(6) ? 0 : oneIn(6) ? maxLen : upTo(maxLen);
        std::string s;
        for (int32_t i = 0; i < n; i++) s += (char)letter();
        return s;
    }
    // A name that keeps no blank at either end, as text fields cannot.
    std::string unquoted(int32_t maxLen) {
        quotes = false;
        std::string s = text(maxLen);
        quotes = true;
        return s;
    }
    std::string name(int32_t i) {
        std::string s = unquoted(24);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        while (!s.empty() && s[0] == ' ') s.erase(0, 1);
        if (s.empty() || oneIn(4)) s = "c" + std::to_string(i);
        return s.substr(0, 31);
    }
    double number() {
        switch (upTo(9)) {
            case 0: return kMiss;
            case 1: return (double)(int64_t)(rng() % 2000001) - 1000000;
            case 2: return std::ldexp((double)(rng() >> 11), -53) * 1e-300;
            case 3: return -std::ldexp((double)(rng() >> 11), upTo(2000) - 1074);
            case 4: return 0.0;
            default: {
                double m = std::ldexp((double)(rng() >> 11), -53);
                return (oneIn(2) ? -m : m) * std::pow(10.0, upTo(40) - 20);
            }
        }
    }
};

// Whole days for formats that show only the date, whole seconds for the
// others (1904 to about 2040).
double dateValue(Gen &g, int32_t code) {
    if (g.oneIn(8)) return kMiss;
    double days = (double)g.upTo(50000);
    return code == 101 || code == 102 || code == 103 || code == 104 ? days * 86400 : days * 86400 + g.upTo(86399);
}

void setText(SmdTable *t, SmdVar *v, int32_t row, const std::string &s) {
    PStr p(s);
    smdVarSetValue(t, v, row, p.s);
}

SmdVar *addColumn(SmdTable *t, Gen &g, int32_t index, int32_t rows) {
    Kind kind = (Kind)g.upTo(kKinds - 1);
    std::string name = g.name(index);
    SmdVar *v = nullptr;
    int32_t model = g.upTo(2);
    switch (kind) {
        case kGeneral:
        case kChecked:
        case kFormula: v = smdVarNew(t, PStr(name), 8, smdNumeric, 0, ((8 + g.upTo(12)) << 8) | 99); break;
        case kFixed: v = smdVarNew(t, PStr(name), 8, smdNumeric, 0, ((12 + g.upTo(8)) << 8) | g.upTo(6)); break;
        case kDate: {
            static const int32_t codes[] = {101, 102, 103, 104, 105, 106};
            int32_t code = codes[g.upTo(5)];
            v = smdVarNew(t, PStr(name), 8, smdNumeric, 0, (dateWidthForFormat(code) << 8) | code);
            break;
        }
        case kInteger: v = smdVarNew(t, PStr(name), 0, -(1 << g.upTo(2)), 0, (12 << 8) | 0); break;
        case kText:
        case kCodedText: {
            int32_t width = g.oneIn(4) ? 255 : 1 + g.upTo(40);
            v = smdVarNew(t, PStr(name), width + 1, smdCharacter, 0, width << 8);
            if (model == 0) model = 2;
            break;
        }
        case kState: v = smdVarNew(t, PStr(name), 2, smdRowState, 3, 8 << 8); break;
        case kCodedNum: v = smdVarNew(t, PStr(name), 8, smdNumeric, 0, (10 << 8) | 99); break;
        default: break;
    }
    if (!v || smdAddVar(t, v, -1) < 0) return nullptr;
    if (kind != kState) smdVarSetModelType(t, v, model);
    int32_t fw = smdVarFieldWidth(v), code = smdVarDecimals(v);
    for (int32_t r = 0; r < rows; r++) {
        switch (kind) {
            case kGeneral:
            case kChecked:
            case kFormula: {
                double d = g.number();
                smdVarSetValue(t, v, r, &d);
                break;
            }
            case kFixed: {
                // As many digits as the width shows: text carries what the
                // format shows, and a number too wide for it shows rounded.
                int32_t digits = fw - code - 2 < 15 ? fw - code - 2 : 15;
                int64_t top = (int64_t)std::pow(10.0, digits);
                double d = g.oneIn(8) ? kMiss
                                      : (double)((int64_t)(g.rng() % (uint64_t)(2 * top - 1)) - (top - 1)) /
                                            std::pow(10.0, code);
                smdVarSetValue(t, v, r, &d);
                break;
            }
            case kDate: {
                double d = dateValue(g, code);
                smdVarSetValue(t, v, r, &d);
                break;
            }
            case kInteger: {
                int32_t w = v->cellWidth;
                int64_t top = w == 1 ? 126 : w == 2 ? 32766 : 2147483646;
                double d = g.oneIn(8) ? kMiss : (double)((int64_t)(g.rng() % (uint64_t)(2 * top + 1)) - top);
                smdVarSetValue(t, v, r, &d);
                break;
            }
            case kText: setText(t, v, r, g.text(fw)); break;
            case kCodedText: setText(t, v, r, r && g.oneIn(5) ? std::string() : "v" + std::to_string(g.upTo(6))); break;
            case kState: {
                uint16_t w = (uint16_t)g.rng();
                smdVarSetValue(t, v, r, &w);
                break;
            }
            case kCodedNum: {
                double d = r && g.oneIn(5) ? kMiss : 0.25 * g.upTo(8) - 1;
                smdVarSetValue(t, v, r, &d);
                break;
            }
            default: break;
        }
    }
    // A value table needs a value to hold.
    if ((kind == kCodedNum || kind == kCodedText) && rows > 0) smdVarChangeStorage(t, v, 1);
    if (kind == kChecked) {
        smdValueCheckRec k = {-1e6, 1e6, -1e6, 1e6, (int16_t)(1 + g.upTo(3))};
        smdVarSetValueCheck(t, v, &k, 1);
    }
    if (kind == kFormula) {
        Handle blob;
        PtrToHand(kBlob, &blob, sizeof kBlob);
        exprLoadStored(t, v, blob);
    }
    if (g.oneIn(3)) smdVarSetNotes(t, v, PStr(g.unquoted(g.oneIn(3) ? 254 : 30)));
    if (g.oneIn(4)) smdVarSetLaunchFlag(t, v, true);
    if (g.oneIn(6)) smdVarSetLockRaw(t, v, 1);
    return v;
}

// rows and columns: 0, 1 or many.
SmdTable *makeTable(uint64_t seed) {
    Gen g(seed);
    int32_t rows = g.oneIn(6) ? 0 : g.oneIn(5) ? 1 : 2 + g.upTo(38);
    int32_t cols = g.oneIn(12) ? 0 : g.oneIn(5) ? 1 : 2 + g.upTo(10);
    SmdTable *t = smdNew(cols, rows > 0 ? rows : 200);
    smdSetRowCount(t, rows);
    for (int32_t i = 0; i < cols; i++) addColumn(t, g, i, rows);
    // Every bit of the row-state word: selected, excluded, hidden,
    // labelled, markers, colours and the bit carried along.
    for (int32_t r = 0; r < rows; r++)
        if (!g.oneIn(3)) rowStateSetOne(t, r, (uint16_t)g.rng());
    if (g.oneIn(2)) smdSetNotes(t, PStr(g.unquoted(g.oneIn(3) ? 255 : 40)));
    std::vector<SmdVar *> numeric, any;
    for (int32_t i = 0; i < smdGetColCount(t); i++) {
        SmdVar *v = smdGetVar(t, i);
        if (smdVarType(v) == smdNumeric && !smdVarIsCoded(v) && !smdVarHasFormula(v)) numeric.push_back(v);
        if (smdVarType(v) != smdRowState) any.push_back(v);
    }
    if (!numeric.empty() && g.oneIn(2)) smdVarSetRole(t, numeric[g.upTo((int32_t)numeric.size() - 1)], smdRoleWeight);
    if (!numeric.empty() && g.oneIn(2)) smdVarSetRole(t, numeric[g.upTo((int32_t)numeric.size() - 1)], smdRoleFreq);
    if (!any.empty() && g.oneIn(2)) smdVarSetRole(t, any[g.upTo((int32_t)any.size() - 1)], smdRoleLabel);
    if (g.oneIn(5)) smdSetLocked(t, 1);
    smdSetName(t, PStr("S" + std::to_string(seed % 10000000)));  // a transport member name as it is
    return t;
}

// Texts that split a line of text unless written between quotes: TABs,
// line ends of every kind, double quotes (alone and doubled), single
// quotes at both ends, blanks at the edges. Put into some cells of the
// plain character columns after the table is made, so that the tables of
// the committed fuzz seeds stay as they were.
void addSplittingTexts(SmdTable *t, uint64_t seed) {
    Gen g(seed * 0x9E3779B97F4A7C15ull + 1);
    static const char *const pieces[] = {"\t", "\r", "\n", "\r\n", "\"", "\"\"", "'", " ", "a", "b c", ",", "x\ty"};
    for (int32_t c = 0; c < smdGetColCount(t); c++) {
        SmdVar *v = smdGetVar(t, c);
        if (smdVarType(v) != smdCharacter || smdVarIsCoded(v)) continue;
        int32_t width = smdVarFieldWidth(v);
        for (int32_t r = 0; r < smdGetRowCount(t); r++) {
            if (!g.oneIn(3)) continue;
            std::string s;
            int32_t n = 1 + g.upTo(5);
            for (int32_t i = 0; i < n; i++) s += pieces[g.upTo((int32_t)(sizeof pieces / sizeof *pieces) - 1)];
            if (g.oneIn(4)) s = "'" + s + "'";
            if (g.oneIn(6)) s = std::string((size_t)(width > 4 ? 4 : 0), ' ') + s;
            setText(t, v, r, s.substr(0, (size_t)width));
        }
    }
}

// ---- reading a cell

std::string textCell(SmdTable *t, SmdVar *v, int32_t r) {
    Str255 s;
    smdVarValue(t, v, r, s);
    return pstr(s);
}
double numberCell(SmdTable *t, SmdVar *v, int32_t r) {
    if (smdVarType(v) == smdRowState) {
        uint16_t w = 0;
        smdVarValue(t, v, r, &w);
        return w;
    }
    double d;
    smdVarValue(t, v, r, &d);
    return d;
}
bool sameNumber(double a, double b) { return numIsMissing(a) ? numIsMissing(b) : bitsOf(a) == bitsOf(b); }
std::string notesOf(SmdVar *v) { return pstr(smdVarGetNotes(v)); }

// ---- the native file, both layouts: everything comes back

Bytes saveNative(SmdTable *t, int32_t version) {
    smdSetSaveVersion(t, version);
    SmdMemFile f;
    SmdIo io;
    smdMemFileInit(&f, nullptr, 0, &io);
    // A table without columns is no table of this format: the writer
    // refuses it and says so.
    int32_t result = 0;
    auto seen = withAlerts(1, [&] { result = smdataSaveIo(t, &io); });
    EXPECT_EQ(result, smdGetColCount(t) ? 0 : -1);
    EXPECT_EQ(seen.size(), smdGetColCount(t) ? 0u : 1u);
    if (!smdGetColCount(t)) {
        EXPECT_EQ(f.size, 0) << "nothing written";
    }
    Bytes out(f.data, f.data + f.size);
    smdMemFileFree(&f);
    return out;
}

SmdTable *openNative(const Bytes &bytes, FileSpecRec *rec) {
    rec->kind = 1;
    SmdMemFile f;
    SmdIo io;
    smdMemFileInit(&f, bytes.data(), (int32_t)bytes.size(), &io);
    SmdTable *t = nullptr;
    auto seen = withAlerts(1, [&] { t = smdataOpenIo(rec, &io, nullptr, nullptr); });
    EXPECT_TRUE(seen.empty()) << seen[0];
    smdMemFileFree(&f);
    return t;
}

void expectNative(SmdTable *a, SmdTable *b, bool old) {
    ASSERT_EQ(smdGetColCount(b), smdGetColCount(a));
    ASSERT_EQ(smdGetRowCount(b), smdGetRowCount(a));
    EXPECT_EQ(smdIsModified(b), 0);
    EXPECT_EQ(smdIsLocked(b), smdIsLocked(a));
    EXPECT_EQ(pstr(smdGetNotes(b)), pstr(smdGetNotes(a)));
    for (int32_t r = 0; r < smdGetRowCount(a); r++) ASSERT_EQ(b->rowStates[r], a->rowStates[r]) << "row " << r;
    EXPECT_EQ(smdGetSelCount(b), smdGetSelCount(a));
    EXPECT_EQ(smdGetExcludedCount(b), smdGetExcludedCount(a));
    EXPECT_EQ(smdGetHiddenCount(b), smdGetHiddenCount(a));
    EXPECT_EQ(smdGetLabelledCount(b), smdGetLabelledCount(a));
    EXPECT_EQ(smdVarIndex(b, b->weightVar), smdVarIndex(a, a->weightVar));
    EXPECT_EQ(smdVarIndex(b, b->freqVar), smdVarIndex(a, a->freqVar));
    EXPECT_EQ(smdVarIndex(b, b->labelVar), smdVarIndex(a, a->labelVar));
    for (int32_t i = 0; i < smdGetColCount(a); i++) {
        SmdVar *x = smdGetVar(a, i), *y = smdGetVar(b, i);
        SCOPED_TRACE("column " + std::to_string(i) + " " + pstr(smdVarName(x)));
        EXPECT_EQ(pstr(smdVarName(y)), pstr(smdVarName(x)));
        EXPECT_EQ(smdVarType(y), smdVarType(x));
        // The old layout stores every number as an extended real.
        if (!(old && x->dataType == smdInteger && !smdVarIsCoded(x))) {
            EXPECT_EQ(y->dataType, x->dataType);
            EXPECT_EQ(y->cellWidth, x->cellWidth);
        }
        EXPECT_EQ(smdVarFormat(y), smdVarFormat(x));
        EXPECT_EQ(smdVarModelType(y), smdVarModelType(x));
        EXPECT_EQ(y->sourceKind, x->sourceKind);
        EXPECT_EQ(y->flags, x->flags);
        EXPECT_EQ(y->lock, x->lock);
        EXPECT_EQ(notesOf(y), notesOf(x));
        EXPECT_EQ(smdVarCodeCount(y), smdVarCodeCount(x));
        if (smdVarIsCoded(x) && smdVarCodeCount(x) > 0)
            EXPECT_EQ(0, memcmp(*smdVarValueTable(y), *smdVarValueTable(x),
                                (size_t)smdVarCodeCount(x) * x->src.codes.width));
        if (smdVarHasValueCheck(x)) EXPECT_EQ(0, memcmp(&y->src.check, &x->src.check, 32));
        if (smdVarHasFormula(x)) {
            Handle hx = exprSaveForColumn(x), hy = exprSaveForColumn(y);
            ASSERT_TRUE(hx && hy);
            EXPECT_EQ(GetHandleSize(hy), GetHandleSize(hx));
            EXPECT_EQ(0, memcmp(*hx, *hy, (size_t)GetHandleSize(hx)));
            DisposeHandle(hx);
            DisposeHandle(hy);
        }
        for (int32_t r = 0; r < smdGetRowCount(a); r++) {
            if (smdVarType(x) == smdCharacter) ASSERT_EQ(textCell(b, y, r), textCell(a, x, r)) << "row " << r;
            else ASSERT_TRUE(sameNumber(numberCell(b, y, r), numberCell(a, x, r))) << "row " << r;
        }
    }
}

void checkNative(SmdTable *a, int32_t version) {
    SCOPED_TRACE(version == 1 ? "native file, old layout" : "native file");
    Bytes bytes = saveNative(a, version);
    if (smdGetColCount(a) == 0) return;
    FileSpecRec rec = {};
    SmdTable *b = openNative(bytes, &rec);
    ASSERT_NE(b, nullptr);
    expectNative(a, b, version == 1);
    // What was read saves to the same bytes.
    if (version != 1) EXPECT_EQ(saveNative(b, version), bytes);
    smdDispose(b);
}

// ---- delimited text: names, and every cell as the text it was written as

// A field of a text file: its text, and whether it was written between
// double quotes (then whole, blanks and all).
struct Field {
    std::string text;
    bool quoted = false;
};

// The lines and fields of a file as the reader takes them apart with TAB
// alone between fields, no blank rule, strip quotes and CR or LF ending
// lines: a field that begins with a double quote runs to the closing one
// over TABs and line ends, "" in it one quote; any other field loses its
// blanks at both ends. Blanks and line ends before the first line and
// lines of nothing go (an empty first field stays; a line of blanks is a
// row). `raw`: every line and each field's text as
// written, for comparing with another export of the same cells.
std::vector<std::vector<Field>> splitText(const Bytes &b, bool raw = false) {
    const bool keepEmpty = raw;
    std::vector<std::vector<Field>> lines;
    size_t i = 0;
    if (!keepEmpty)
        while (i < b.size() && (b[i] == ' ' || b[i] == '\r' || b[i] == '\n')) i++;
    std::vector<Field> line;
    size_t lineStart = i;
    while (i <= b.size()) {
        if (line.empty()) lineStart = i;
        Field f;
        size_t k = i;
        while (!raw && k < b.size() && b[k] == ' ') k++;
        if (k < b.size() && b[k] == '"') {
            f.quoted = true;
            for (i = k + 1; i < b.size(); i++) {
                if (b[i] == '"' && i + 1 < b.size() && b[i + 1] == '"') f.text += '"', i++;
                else if (b[i] == '"') break;
                else f.text += (char)b[i];
            }
            i++;  // past the closing quote: a delimiter or a line end follows
            EXPECT_TRUE(i >= b.size() || b[i] == '\t' || b[i] == '\r' || b[i] == '\n') << "text after a quote";
        } else {
            while (i < b.size() && b[i] != '\t' && b[i] != '\r' && b[i] != '\n') f.text += (char)b[i++];
            while (!raw && !f.text.empty() && f.text.back() == ' ') f.text.pop_back();
            size_t lead = 0;
            while (!raw && lead < f.text.size() && f.text[lead] == ' ') lead++;
            f.text.erase(0, lead);
        }
        line.push_back(f);
        if (i < b.size() && b[i] == '\t') {
            i++;
            continue;
        }
        // Only a line of nothing at all goes: one of blanks is a row.
        bool empty = line.size() == 1 && !line[0].quoted && i == lineStart;
        bool end = i >= b.size();
        if (!end && b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n') i++;
        i++;
        if (keepEmpty ? !(end && empty) : !empty) lines.push_back(line);
        line.clear();
        if (end) break;
    }
    return lines;
}

// The type the first data line's field gives a column.
bool numericField(const std::string &f) {
    if (f.empty()) return false;
    double d;
    int32_t k = numParseText((const unsigned char *)f.data(), (int32_t)f.size(), &d);
    return k == 1 || k == 2 || k == -1;
}
double fieldNumber(const std::string &f, int32_t max) {
    std::string s = f.substr(0, (size_t)max);
    double d = kMiss;
    int32_t k = s.empty() ? -1 : numParseText((const unsigned char *)s.data(), (int32_t)s.size(), &d);
    return k == 1 || k == 2 || k == 3 ? d : kMiss;
}

// What the writer must have written for a cell that the text carries whole:
// a number of the general format reads back to the same double, a missing
// number as the missing text, a character value as itself.
void expectWritten(SmdTable *a, SmdVar *x, int32_t r, const Field &written) {
    const std::string &field = written.text;
    if (smdVarType(x) == smdCharacter) {
        std::string s = textCell(a, x, r);
        if (!written.quoted) {
            while (!s.empty() && s.back() == ' ') s.pop_back();
            size_t k = 0;
            while (k < s.size() && s[k] == ' ') k++;
            s.erase(0, k);
        }
        EXPECT_EQ(field, s) << "row " << r;
        return;
    }
    EXPECT_FALSE(written.quoted) << "row " << r << ": a number needs no quotes";
    double d = numberCell(a, x, r);
    if (numIsMissing(d)) {
        EXPECT_EQ(field, ".") << "row " << r;
    } else if (smdVarType(x) == smdRowState) {
        EXPECT_EQ(field, std::to_string((uint16_t)d)) << "row " << r;
    } else if (smdVarDecimals(x) == numCodeGeneral) {
        EXPECT_EQ(bitsOf(strtod(field.c_str(), nullptr)), bitsOf(d == 0 ? 0.0 : d)) << "row " << r << ": " << field;
    } else if (smdVarDecimals(x) < numCodeDateFirst) {
        // Written to the format's decimals.
        EXPECT_EQ(strtod(field.c_str(), nullptr), d) << "row " << r << ": " << field;
    }
}

// ---- character sets

// The program's character of a Unicode character, -1 when it has none.
int32_t macRomanOf(uint32_t u) {
    if (u < 0x80) return (int32_t)u;
    for (int32_t c = 0x80; c < 0x100; c++)
        if (ASI_MacRomanToUnicode((uint8_t)c) == u) return c;
    return -1;
}

// A text file as the program's characters: it must be UTF-8, beginning
// with the byte-order mark exactly when it holds more than ASCII (a page
// says its character set in its markup and has no mark).
Bytes fromUtf8File(const Bytes &file, bool page = false) {
    bool mark = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF;
    bool high = false;
    Bytes out;
    for (size_t i = mark ? 3 : 0; i < file.size();) {
        uint8_t c = file[i];
        if (c < 0x80) {
            out.push_back(c);
            i++;
            continue;
        }
        high = true;
        int32_t len = c >= 0xE0 ? 3 : 2;
        uint32_t u = c & (len == 2 ? 0x1F : 0x0F);
        for (int32_t k = 1; k < len; k++) {
            EXPECT_LT(i + k, file.size());
            EXPECT_EQ(file[i + k] & 0xC0, 0x80) << "not UTF-8 at byte " << i;
            u = u << 6 | (file[i + k] & 0x3F);
        }
        int32_t m = macRomanOf(u);
        EXPECT_GE(m, 0) << "U+" << std::hex << u << " is none of the program's characters";
        out.push_back((uint8_t)m);
        i += (size_t)len;
    }
    EXPECT_EQ(mark, high && !page) << "the byte-order mark goes with letters outside ASCII";
    return out;
}

// The code points of Windows-1252's 0x80-0x9F (Unicode's CP1252.TXT; its
// 0xA0-0xFF are Latin-1's). 0 where it has none.
const uint32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
bool inWindows1252(uint32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return true;
    for (uint32_t c : kCp1252High)
        if (c && c == u) return true;
    return false;
}

// A text as it comes back from a transport file: what Windows-1252 lacks
// is "?".
std::string throughWindows1252(const std::string &s) {
    std::string out = s;
    for (char &c : out)
        if (!inWindows1252(ASI_MacRomanToUnicode((uint8_t)c))) c = '?';
    return out;
}

Bytes exportText(SmdTable *t, uint16_t kind, const char *leaf) {
    TempFile f(leaf);
    EXPECT_EQ(txtExpWriteTable(t, smdGetNameC(t), kind, f.ref), 0);
    return f.contents();
}

std::string gImportAlert;  // what the last import showed, for the failure message

SmdTable *importBytes(const Bytes &bytes, uint16_t options) {
    ImportPref p = defaultPrefs();
    p.options = options | txtOptStrip;
    p.tab = 1;
    p.comma = 0;
    p.blankSingle = 0;
    p.blankRuns = 0;
    SmdTable *t = nullptr;
    auto seen = withAlerts(1, [&] { t = importText(bytes, p); });
    gImportAlert = seen.empty() ? "" : seen[0];
    return t;
}

// kind 0: rows only; 0x20: a heading line; 0x40: a table description header.
void checkText(SmdTable *a, uint16_t kind) {
    SCOPED_TRACE(kind == 0x20 ? "text with names" : kind == 0x40 ? "text with a description header" : "text");
    int32_t cols = smdGetColCount(a), rows = smdGetRowCount(a);
    Bytes file = exportText(a, kind, "roundtrip_text.txt");
    SmdTable *b = importBytes(file, kind);
    Bytes bytes = fromUtf8File(file);
    const std::string written(bytes.begin(), bytes.end());
    if (getenv("QOB_ROUNDTRIP_DUMP")) {
        FILE *d = fopen(getenv("QOB_ROUNDTRIP_DUMP"), "wb");
        if (d) fwrite(file.data(), 1, file.size(), d), fclose(d);
    }
    if (kind == 0x40) {
        // The header declares the columns and rows; the cells follow it.
        size_t end = written.find("\rEND\r");
        ASSERT_NE(end, std::string::npos);
        bytes.erase(bytes.begin(), bytes.begin() + (long)end + 5);
    }
    auto lines = splitText(bytes);
    size_t first = kind == 0x20 ? 1 : 0;
    if (kind == 0x20 && cols > 0) {
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines[0].size(), (size_t)cols);
        for (int32_t c = 0; c < cols; c++) EXPECT_EQ(lines[0][c].text, pstr(smdVarName(smdGetVar(a, c))));
    }
    // A line whose only field is empty is no line to the reader.
    bool linesWhole = cols > 1 || lines.size() - first == (size_t)rows;
    if (linesWhole && kind != 0x40) {
        for (size_t l = first; l < lines.size(); l++)
            for (int32_t c = 0; c < cols && c < (int32_t)lines[l].size(); c++)
                expectWritten(a, smdGetVar(a, c), (int32_t)(l - first), lines[l][c]);
    }
    // Names or a header and no line after them (no rows, or one empty row
    // of one column): the reader reads one line of nothing, a row of
    // missing values.
    bool emptyRow = cols > 0 && kind != 0 && lines.size() <= first;
    if (emptyRow) lines.push_back(std::vector<Field>((size_t)cols));
    if (cols == 0) {
        // Lines of nothing: no table of these columns to compare.
        if (b) smdDispose(b);
        return;
    }
    if (lines.size() <= first) {
        // No cell to read: the text holds no table.
        EXPECT_EQ(b, nullptr) << (b ? std::to_string(smdGetRowCount(b)) + " rows " + std::to_string(smdGetColCount(b)) + " cols" : "");
        if (b) smdDispose(b);
        return;
    }
    ASSERT_NE(b, nullptr) << gImportAlert << "\n" << written.substr(0, 3000);
    ASSERT_EQ(smdGetColCount(b), cols);
    ASSERT_EQ((size_t)smdGetRowCount(b), lines.size() - first);
    EXPECT_EQ(smdIsModified(b), 0);
    for (int32_t c = 0; c < cols; c++) {
        SmdVar *x = smdGetVar(a, c), *y = smdGetVar(b, c);
        SCOPED_TRACE("column " + std::to_string(c) + " " + pstr(smdVarName(x)));
        int32_t type;
        if (kind == 0x40) {
            // The header carries the type, format, modeling type and notes.
            type = smdVarType(x);
            EXPECT_EQ(smdVarType(y), type);
            EXPECT_EQ(pstr(smdVarName(y)), pstr(smdVarName(x)));
            EXPECT_EQ(notesOf(y), notesOf(x));
            if (type != smdRowState) EXPECT_EQ(smdVarModelType(y), smdVarModelType(x));
            if (type == smdNumeric && smdVarDecimals(x) < 98) EXPECT_EQ(smdVarFormat(y), smdVarFormat(x));
        } else {
            type = numericField(lines[first][c].text) ? smdNumeric : smdCharacter;
            if (emptyRow) type = smdVarType(y);  // no field decided it
            ASSERT_EQ(smdVarType(y), type);
            if (kind == 0x20) EXPECT_EQ(pstr(smdVarName(y)), pstr(smdVarName(x)));
        }
        for (size_t l = first; l < lines.size(); l++) {
            int32_t r = (int32_t)(l - first);
            std::string f = c < (int32_t)lines[l].size() ? lines[l][c].text : std::string();
            if (type == smdCharacter) {
                ASSERT_EQ(textCell(b, y, r), f.substr(0, 255)) << "row " << r;
            } else if (type == smdRowState) {
                if (!emptyRow) ASSERT_EQ(numberCell(b, y, r), numberCell(a, x, r)) << "row " << r;
            } else {
                ASSERT_TRUE(sameNumber(numberCell(b, y, r), fieldNumber(f, 40)))
                    << "row " << r << ": " << f << " read as " << numberCell(b, y, r);
            }
        }
    }
    if (kind == 0x40) {
        EXPECT_EQ(pstr(smdGetNotes(b)), pstr(smdGetNotes(a)));
        EXPECT_EQ(smdIsLocked(b) != 0, smdIsLocked(a) != 0);
    }
    smdDispose(b);
}

// ---- text saved again by a Windows program in its own code page

// The program's text file as a Windows editor saves it "as ANSI": no
// byte-order mark, each character Windows-1252's byte, "?" for one it lacks.
Bytes toWindows1252(const Bytes &utf8File) {
    Bytes mac = fromUtf8File(utf8File), out;
    for (uint8_t c : mac) {
        uint32_t u = ASI_MacRomanToUnicode(c);
        int32_t b = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) b = (int32_t)u;
        for (int32_t i = 0; i < 32; i++)
            if (kCp1252High[i] && kCp1252High[i] == u) b = 0x80 + i;
        out.push_back((uint8_t)b);
    }
    return out;
}

// Whether bytes holding more than ASCII are valid UTF-8 as a whole, which
// the reader then takes them for.
bool readsAsUtf8(const Bytes &b) {
    bool high = false;
    for (size_t i = 0; i < b.size(); i++) {
        if (b[i] < 0x80) continue;
        high = true;
        size_t len = b[i] >= 0xC2 && b[i] <= 0xDF ? 2 : b[i] >= 0xE0 && b[i] <= 0xEF ? 3 : b[i] >= 0xF0 && b[i] <= 0xF4 ? 4 : 0;
        if (!len || i + len > b.size()) return false;
        for (size_t k = 1; k < len; k++)
            if ((b[i + k] & 0xC0) != 0x80) return false;
        i += len - 1;
    }
    return high;
}

// The Windows-1252 file reads as the UTF-8 one does, each text through
// Windows-1252.
void checkWindows1252Text(SmdTable *a, uint16_t kind) {
    SCOPED_TRACE(kind == 0x20 ? "Windows-1252 text with names" : "Windows-1252 text with a description header");
    Bytes utf8 = exportText(a, kind, "roundtrip_text.txt");
    Bytes ansi = toWindows1252(utf8);
    if (readsAsUtf8(ansi)) return;  // rare: taken for UTF-8, as it may be
    SmdTable *b = importBytes(utf8, kind);
    SmdTable *c = importBytes(ansi, kind);
    EXPECT_EQ(gImportAlert.find("no equivalent"), std::string::npos) << gImportAlert;
    ASSERT_EQ(b == nullptr, c == nullptr) << gImportAlert;
    if (!b) return;
    ASSERT_EQ(smdGetColCount(c), smdGetColCount(b));
    ASSERT_EQ(smdGetRowCount(c), smdGetRowCount(b));
    for (int32_t k = 0; k < smdGetColCount(b); k++) {
        SmdVar *x = smdGetVar(b, k), *y = smdGetVar(c, k);
        SCOPED_TRACE("column " + std::to_string(k));
        EXPECT_EQ(pstr(smdVarName(y)), throughWindows1252(pstr(smdVarName(x))));
        EXPECT_EQ(notesOf(y), throughWindows1252(notesOf(x)));
        ASSERT_EQ(smdVarType(y), smdVarType(x));
        for (int32_t r = 0; r < smdGetRowCount(b); r++) {
            if (smdVarType(x) == smdCharacter) ASSERT_EQ(textCell(c, y, r), throughWindows1252(textCell(b, x, r))) << "row " << r;
            else ASSERT_TRUE(sameNumber(numberCell(c, y, r), numberCell(b, x, r))) << "row " << r;
        }
    }
    if (kind == 0x40) EXPECT_EQ(pstr(smdGetNotes(c)), throughWindows1252(pstr(smdGetNotes(b))));
    smdDispose(b);
    smdDispose(c);
}

// ---- HTML: the program reads none; its cells are the text export's

std::string unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s.compare(i, 4, "&lt;") == 0) out += '<', i += 3;
        else if (s.compare(i, 4, "&gt;") == 0) out += '>', i += 3;
        else if (s.compare(i, 5, "&amp;") == 0) out += '&', i += 4;
        else out += s[i];
    }
    return out;
}

void checkHtml(SmdTable *a) {
    SCOPED_TRACE("HTML");
    int32_t cols = smdGetColCount(a), rows = smdGetRowCount(a);
    // Both are UTF-8; the page says so and holds no byte-order mark.
    Bytes text = fromUtf8File(exportText(a, 0, "roundtrip_cells.txt"));
    Bytes page = exportText(a, 0x4000, "roundtrip.htm");
    Bytes html = fromUtf8File(page, true);
    const std::string kMeta = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">";
    std::string h(html.begin(), html.end());
    ASSERT_EQ(h.rfind(kMeta + "\r\n<TABLE BORDER><CAPTION>", 0), 0u) << h.substr(0, 200);
    size_t body = h.find("</CAPTION>\r\n");
    ASSERT_NE(body, std::string::npos);
    // The cells as the text export wrote them (quotes taken off), a row a
    // line, however many line ends a cell holds.
    std::string want = "<TR><TH><TH>";
    for (int32_t c = 0; c < cols; c++) want += (c ? "<TH>" : "") + pstr(smdVarName(smdGetVar(a, c)));
    want += "\r\n";
    auto lines = splitText(text, true);
    ASSERT_EQ(lines.size(), (size_t)rows);
    for (int32_t r = 0; r < rows; r++) {
        want += "<TR><TH ALIGN=RIGHT>" + std::to_string(r + 1) + "<TD>";
        for (size_t c = 0; c < lines[(size_t)r].size(); c++) want += (c ? "<TD>" : "") + lines[(size_t)r][c].text;
        want += "\r\n";
    }
    want += "</TABLE>";
    EXPECT_EQ(unescape(h.substr(body + 12)), want);
}

// ---- transport: names of at most eight letters, numbers, text, labels

std::vector<SmdTable *> gShown;
void keepShown(SmdTable *t, Boolean, Boolean) { gShown.push_back(t); }

// A double the IBM layout holds exactly: its binary exponent fits the
// hexadecimal one's range (zero comes back without its sign).
bool ibmExact(double d) {
    if (d == 0) return true;
    int e;
    frexp(d, &e);
    return e - 1 >= -260 && e - 1 <= 251;
}

void checkTransport(SmdTable *a) {
    SCOPED_TRACE("transport");
    int32_t cols = smdGetColCount(a), rows = smdGetRowCount(a);
    TempFile f("roundtrip.xpt");
    int32_t result = -9;
    withAlerts(1, [&] { result = xptExport(a, smdGetNameC(a), f.ref); }, 8);
    ASSERT_EQ(result, 0);
    XptSelect sel = {};
    sel.flags = 1;
    f.rec.options = &sel;
    gShown.clear();
    xptSetShowProc(keepShown);
    int32_t r = 0;
    auto seen = withAlerts(1, [&] { r = xptImport(&f.rec, f.ref); }, 8);
    f.rec.options = nullptr;
    xptSetShowProc(nullptr);
    if (cols == 0) {
        for (SmdTable *t : gShown) smdDispose(t);
        gShown.clear();
        return;
    }
    ASSERT_EQ(gShown.size(), 1u) << (seen.empty() ? "" : seen[0]);
    SmdTable *b = gShown[0];
    gShown.clear();
    ASSERT_EQ(smdGetColCount(b), cols);
    // Observations of blanks alone at the end cannot be told from the
    // blanks that fill the last record: the format drops them.
    int32_t blankTail = 0;
    for (int32_t row = rows - 1; row >= 0; row--, blankTail++) {
        bool blank = true;
        for (int32_t c = 0; c < cols && blank; c++) {
            SmdVar *x = smdGetVar(a, c);
            blank = smdVarType(x) == smdCharacter &&
                    textCell(a, x, row).substr(0, (size_t)smdVarFieldWidth(x)).find_first_not_of(' ') == std::string::npos;
        }
        if (!blank) break;
    }
    ASSERT_LE(smdGetRowCount(b), rows);
    ASSERT_GE(smdGetRowCount(b), rows - blankTail)
        << "type " << smdVarTypeCode(smdGetVar(a, 0)) << " width " << smdVarFieldWidth(smdGetVar(a, 0));
    rows = smdGetRowCount(b);
    for (int32_t c = 0; c < cols; c++) {
        SmdVar *x = smdGetVar(a, c), *y = smdGetVar(b, c);
        SCOPED_TRACE("column " + std::to_string(c) + " " + pstr(smdVarName(x)));
        std::string name = pstr(smdVarName(y));
        EXPECT_TRUE(!name.empty() && name.size() <= 8) << name;
        bool text = smdVarType(x) == smdCharacter;
        ASSERT_EQ(smdVarType(y), text ? smdCharacter : smdNumeric);
        std::string label = notesOf(x);
        if (!label.empty()) EXPECT_EQ(notesOf(y), throughWindows1252(label.substr(0, 40)).substr(0, notesOf(y).size()));
        for (int32_t row = 0; row < rows; row++) {
            if (text) {
                // Cut to the column's width; blanks at the end go.
                std::string s = throughWindows1252(textCell(a, x, row).substr(0, (size_t)smdVarFieldWidth(x)));
                while (!s.empty() && s.back() == ' ') s.pop_back();
                ASSERT_EQ(textCell(b, y, row), s) << "row " << row;
                continue;
            }
            double d = numberCell(a, x, row);
            if (smdVarType(x) == smdRowState) d = (int16_t)(uint16_t)d;
            if (!numIsMissing(d) && !ibmExact(d)) continue;  // beyond the IBM range
            ASSERT_TRUE(sameNumber(numberCell(b, y, row), d == 0 ? 0.0 : d))
                << "row " << row << ": " << numberCell(b, y, row) << " for " << d;
        }
    }
    smdDispose(b);
}

uint64_t envNumber(const char *name, uint64_t fallback) {
    const char *s = getenv(name);
    return s && *s ? strtoull(s, nullptr, 10) : fallback;
}

}  // namespace

TEST(FormatsRoundTrip, EveryFormatGivesBackWhatItCarries) {
    txtPrefsReset();
    TDSetShowAlerts(false);  // answered, not drawn: drawing costs more than the round trip
    uint64_t one = envNumber("QOB_ROUNDTRIP_SEED", 0);
    uint64_t first = one ? one : 1, count = one ? 1 : envNumber("QOB_ROUNDTRIP_SEEDS", 200);
    for (uint64_t seed = first; seed < first + count; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (QOB_ROUNDTRIP_SEED=" + std::to_string(seed) +
                     " replays it)");
        SmdTable *a = makeTable(seed);
        ASSERT_NE(a, nullptr);
        addSplittingTexts(a, seed);
        SCOPED_TRACE(std::to_string(smdGetRowCount(a)) + " rows, " + std::to_string(smdGetColCount(a)) + " columns");
        checkNative(a, smdCurrentFileVersion());
        checkNative(a, 1);
        checkText(a, 0x20);
        checkText(a, 0);
        checkText(a, 0x40);
        checkWindows1252Text(a, 0x20);
        checkWindows1252Text(a, 0x40);
        checkHtml(a);
        checkTransport(a);
        smdDispose(a);
        if (HasFailure()) {
            printf("round trip failed for seed %llu: QOB_ROUNDTRIP_SEED=%llu replays it\n", (unsigned long long)seed,
                   (unsigned long long)seed);
            break;
        }
    }
    TDSetShowAlerts(true);
}

// The fuzz stage starts from files the program wrote itself, row states and
// all: seeds of the tables above in each format the readers take. With
// QOB_WRITE_FUZZ_SEEDS set this writes them into the checkout; every run
// reads the committed ones back whole.
namespace {
struct FuzzSeed {
    const char *path;  // in the checkout
    uint64_t seed;
    int32_t format;  // 0 native, 1 old layout, text kinds 0x20, 0x40, 0x100 (plain), 2 transport
};
const FuzzSeed kFuzzSeeds[] = {
    {"table/fuzz/seeds/written-3.QOB", 3, 0},         {"table/fuzz/seeds/written-9.QOB", 9, 0},
    {"table/fuzz/seeds/written-9-old.QOB", 9, 1},     {"table/fuzz/seeds/written-12.QOB", 12, 0},
    {"io/fuzz/seeds/text/written-3-names.txt", 3, 0x20}, {"io/fuzz/seeds/text/written-9-header.txt", 9, 0x40},
    {"io/fuzz/seeds/text/written-12-plain.txt", 12, 0x100}, {"io/fuzz/seeds/transport/written-3.xpt", 3, 2},
    {"io/fuzz/seeds/transport/written-9.xpt", 9, 2},
};

Bytes fuzzSeedBytes(const FuzzSeed &s) {
    SmdTable *t = makeTable(s.seed);
    Bytes out;
    if (s.format == 0 || s.format == 1) {
        out = saveNative(t, s.format == 1 ? 1 : smdCurrentFileVersion());
    } else if (s.format == 2) {
        TempFile f("seed.xpt");
        withAlerts(1, [&] { EXPECT_EQ(xptExport(t, smdGetNameC(t), f.ref), 0); }, 8);
        out = f.contents();
    } else {
        // The text target takes its options from the first byte: TAB alone
        // between fields, no blank rule, and the names or header bits.
        out = exportText(t, (uint16_t)(s.format & 0xFF), "seed.txt");
        out.insert(out.begin(), (uint8_t)(s.format & 0x60));
    }
    smdDispose(t);
    return out;
}
}  // namespace

TEST(FormatsRoundTrip, FuzzSeedsAreFilesTheProgramWrote) {
    txtPrefsReset();
    TDSetShowAlerts(false);
    bool write = getenv("QOB_WRITE_FUZZ_SEEDS") != nullptr;
    for (const FuzzSeed &s : kFuzzSeeds) {
        SCOPED_TRACE(s.path);
        std::string path = qobSourcePath(s.path);
        if (write) {
            Bytes b = fuzzSeedBytes(s);
            std::ofstream(path, std::ios::binary).write((const char *)b.data(), (std::streamsize)b.size());
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good());
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SmdTable *t = nullptr;
        if (s.format == 0 || s.format == 1) {
            FileSpecRec rec = {};
            t = openNative(bytes, &rec);
            ASSERT_NE(t, nullptr);
            EXPECT_GT(smdGetSelCount(t) + smdGetExcludedCount(t) + smdGetHiddenCount(t), 0);
        } else if (s.format == 2) {
            TempFile f("seed.xpt", bytes);
            XptSelect sel = {};
            sel.flags = 1;
            f.rec.options = &sel;
            gShown.clear();
            xptSetShowProc(keepShown);
            auto seen = withAlerts(1, [&] { xptImport(&f.rec, f.ref); }, 8);
            f.rec.options = nullptr;
            xptSetShowProc(nullptr);
            EXPECT_TRUE(seen.empty()) << seen[0];
            ASSERT_EQ(gShown.size(), 1u);
            t = gShown[0];
            gShown.clear();
        } else {
            ASSERT_FALSE(bytes.empty());
            EXPECT_EQ(bytes[0], s.format & 0x60);
            t = importBytes(Bytes(bytes.begin() + 1, bytes.end()), (uint16_t)(s.format & 0x60));
            EXPECT_EQ(gImportAlert, "");
            ASSERT_NE(t, nullptr);
        }
        EXPECT_GT(smdGetRowCount(t), 1);
        EXPECT_GT(smdGetColCount(t), 1);
        smdDispose(t);
    }
    TDSetShowAlerts(true);
}

// ---- the native layout's limits

namespace {

// A wide table without the cost of checking each new name against every
// other (names unique by making): numbers, texts, row states, coded
// numbers and, for ints > 0, that many 2-byte integer columns first.
SmdTable *wideTable(int32_t cols, int32_t ints, int32_t rows) {
    SmdTable *t = smdNew(cols, rows);
    smdSetRowCount(t, rows);
    for (int32_t i = 0; i < cols; i++) {
        int32_t kind = i < ints ? -1 : i % 4;
        std::string name = "c" + std::to_string(i);
        SmdVar *v = kind == -1 ? smdVarNew(nullptr, PStr(name), 0, -2, 0, 6 << 8)
                    : kind == 1 ? smdVarNew(nullptr, PStr(name), 6, smdCharacter, 2, 5 << 8)
                    : kind == 2 ? smdVarNew(nullptr, PStr(name), 2, smdRowState, 3, 8 << 8)
                                : smdVarNew(nullptr, PStr(name), 8, smdNumeric, 0, (10 << 8) | 99);
        v->data = smdNewFilledHandle(t, v->cellWidth, smdVarStorage(v));
        EXPECT_GE(smdAddVar(t, v, -1), 0);
        for (int32_t r = 0; r < rows; r++) {
            double d = (double)(i * rows + r);
            uint16_t w = (uint16_t)(i + r);
            if (kind == 1) setText(t, v, r, "t" + std::to_string(i % 1000 + r));
            else if (kind == 2) smdVarSetValue(t, v, r, &w);
            else if (kind == 3) d = r % 2 ? 0.5 : kMiss, smdVarSetValue(t, v, r, &d);
            else smdVarSetValue(t, v, r, &d);
        }
        if (kind == 3) {
            EXPECT_NE(smdVarChangeStorage(t, v, 1), 0);
        }
    }
    smdSetName(t, PStr("wide"));
    return t;
}

// The save is refused with a message, and nothing is written.
void expectRefused(SmdTable *t, int32_t version, const char *why) {
    smdSetSaveVersion(t, version);
    SmdMemFile f;
    SmdIo io;
    smdMemFileInit(&f, nullptr, 0, &io);
    int32_t result = 0;
    auto seen = withAlerts(1, [&] { result = smdataSaveIo(t, &io); });
    EXPECT_EQ(result, -1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(contains(seen[0], "The table was not saved") && contains(seen[0], why)) << seen[0];
    EXPECT_EQ(f.size, 0) << "nothing written";
    smdMemFileFree(&f);
}

// A file of 64 KiB pages, each page kept once however often its bytes
// repeat: a 2 GB file of repeating cells in a few pages of memory. The page
// being written is kept apart until the writing moves on.
struct PagedFile {
    enum : int32_t { kPage = 65536 };
    std::vector<std::vector<uint8_t>> pool;  // distinct pages
    std::unordered_map<uint64_t, int32_t> byHash;
    std::vector<int32_t> pages;  // page -> pool index
    std::vector<uint8_t> cur;    // the page being written
    int64_t curPage = -1;
    int32_t size = 0, pos = 0;

    // A sample of the page's words: pages that share it are compared whole.
    static uint64_t hashOf(const uint8_t *p) {
        uint64_t h = 1469598103934665603ull;
        for (int32_t i = 0; i < kPage; i += 256) {
            uint64_t w;
            memcpy(&w, p + i, 8);
            h = (h ^ w) * 1099511628211ull;
        }
        return h;
    }
    int32_t intern(const std::vector<uint8_t> &page) {
        uint64_t h = hashOf(page.data());
        auto it = byHash.find(h);
        if (it != byHash.end() && memcmp(pool[(size_t)it->second].data(), page.data(), kPage) == 0) return it->second;
        pool.push_back(page);
        return byHash[h] = (int32_t)pool.size() - 1;
    }
    void flush() {
        if (curPage < 0) return;
        while ((int64_t)pages.size() <= curPage) pages.push_back(intern(std::vector<uint8_t>(kPage, 0)));
        pages[(size_t)curPage] = intern(cur);
        curPage = -1;
    }
    uint8_t *page(int64_t p) {
        if (p == curPage) return cur.data();
        flush();
        cur = p < (int64_t)pages.size() ? pool[(size_t)pages[(size_t)p]] : std::vector<uint8_t>(kPage, 0);
        curPage = p;
        return cur.data();
    }
    static OSErr write(void *ctx, int32_t *count, const void *buf) {
        PagedFile *f = (PagedFile *)ctx;
        if ((int64_t)f->pos + *count > INT32_MAX) return *count = 0, dskFulErr;
        const uint8_t *b = (const uint8_t *)buf;
        for (int32_t done = 0; done < *count;) {
            int64_t at = (int64_t)f->pos + done;
            int32_t off = (int32_t)(at % kPage), n = std::min(*count - done, kPage - off);
            memcpy(f->page(at / kPage) + off, b + done, (size_t)n);
            done += n;
        }
        f->pos += *count;
        f->size = std::max(f->size, f->pos);
        return noErr;
    }
    static OSErr read(void *ctx, int32_t *count, void *buf) {
        PagedFile *f = (PagedFile *)ctx;
        int32_t want = std::min(*count, f->size - f->pos);
        uint8_t *b = (uint8_t *)buf;
        for (int32_t done = 0; done < want;) {
            int64_t at = (int64_t)f->pos + done, p = at / kPage;
            int32_t off = (int32_t)(at % kPage), n = std::min(want - done, kPage - off);
            const uint8_t *src = p == f->curPage ? f->cur.data() : f->pool[(size_t)f->pages[(size_t)p]].data();
            memcpy(b + done, src + off, (size_t)n);
            done += n;
        }
        f->pos += want;
        OSErr e = want < *count ? eofErr : noErr;
        *count = want;
        return e;
    }
    static OSErr setPos(void *ctx, int32_t pos) {
        PagedFile *f = (PagedFile *)ctx;
        if (pos < 0 || pos > f->size) return posErr;
        f->pos = pos;
        return noErr;
    }
    static OSErr getPos(void *ctx, int32_t *pos) { return *pos = ((PagedFile *)ctx)->pos, noErr; }
    static OSErr getEof(void *ctx, int32_t *eof) { return *eof = ((PagedFile *)ctx)->size, noErr; }
    SmdIo io() { return {this, read, write, setPos, getPos, getEof, false}; }
};

}  // namespace

// The most columns a native file holds (its offset table's length is 16
// bits: 16,383 entries, one of them the count of integer-stored columns
// when there are any) round-trip whole; one more is refused before a byte
// is written.
TEST(FormatsRoundTrip, NativeFilesAtTheMostColumns) {
    TDSetShowAlerts(false);
    struct Case {
        int32_t cols, ints, version;
        const char *refused;  // nullptr: round-trips
    } cases[] = {
        {16383, 0, 3, nullptr},
        {16384, 0, 3, "at most 16,383 columns"},
        {16382, 1, 3, nullptr},
        {16383, 1, 3, "16,382 columns when a column stores integers"},
        {16383, 1, 1, nullptr},  // the old layout stores integers as numbers
        {16384, 0, 1, "at most 16,383 columns"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " columns, " + std::to_string(c.ints) + " of integers, version " +
                     std::to_string(c.version));
        SmdTable *a = wideTable(c.cols, c.ints, 2);
        if (c.refused) expectRefused(a, c.version, c.refused);
        else checkNative(a, c.version);
        smdDispose(a);
    }
    TDSetShowAlerts(true);
}

// The most rows: a file's positions are 32-bit, so it ends at 2 GB. The old
// layout writes each row of a coded text column as its 256-byte entry, so
// 8,388,606 rows of one byte in memory make a file of 2,147,483,480 bytes
// ((2^31 - 1 - 344) / 256 rows after 344 bytes of header and column head),
// which opens again row for row; one row more is refused unwritten.
TEST(FormatsRoundTrip, NativeFilesAtTheMostRows) {
    TDSetShowAlerts(false);
    const int32_t most = (INT32_MAX - 344) / 256;
    SmdTable *a = smdNew(1, 2);
    smdSetRowCount(a, 1);
    SmdVar *v = smdVarNew(a, PStr("word"), 256, smdCharacter, 2, 255 << 8);
    smdAddVar(a, v, -1);
    setText(a, v, 0, "first");
    ASSERT_NE(smdVarChangeStorage(a, v, 1), 0);
    ASSERT_EQ(v->src.codes.width, 256);
    ASSERT_EQ(smdEnsureRows(a, most + 1), 1);
    smdSetRowCount(a, most + 1);
    expectRefused(a, 1, "larger than 2 GB");
    smdSetRowCount(a, most);
    uint8_t *codes = (uint8_t *)*v->data;
    memset(codes, 0, (size_t)most);
    codes[most - 1] = smdMissingCode;  // the last row empty
    PagedFile f;
    SmdIo io = f.io();
    smdSetSaveVersion(a, 1);
    ASSERT_EQ(smdataSaveIo(a, &io), 0);
    EXPECT_EQ(f.size, 344 + (int64_t)most * 256);
    f.flush();
    EXPECT_LE(f.pool.size(), 8u);
    FileSpecRec rec = {};
    rec.kind = 1;
    SmdTable *b = nullptr;
    auto seen = withAlerts(1, [&] { b = smdataOpenIo(&rec, &io, nullptr, nullptr); });
    EXPECT_TRUE(seen.empty());
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(smdGetRowCount(b), most);
    SmdVar *w = smdGetVar(b, 0);
    ASSERT_TRUE(smdVarIsCoded(w));
    const uint8_t *back = (const uint8_t *)*w->data;
    EXPECT_EQ(std::count(back, back + most - 1, 0), most - 1);
    EXPECT_EQ(back[most - 1], smdMissingCode);
    EXPECT_EQ(textCell(b, w, most - 2), "first");
    smdDispose(b);
    smdDispose(a);
    TDSetShowAlerts(true);
}

}  // namespace formatsroundtriptest

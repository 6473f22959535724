// The resource text language: lexer, parser, template encoders, and the
// dumper that turns any resource back into canonical text.
//
// Each standard template has a compile function (statements to bytes) and
// a dump function (bytes to statements). A dump is compiled again before it
// is printed; whatever does not come back byte for byte is dumped raw, so a
// dump always compiles to the file it came from.
#include "rtxt.h"

#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "../kit/src/os_macroman.h"

namespace {

// ---- lexer ---------------------------------------------------------------

enum TokKind { tEnd, tWord, tNum, tStr, tType, tHex, tLBrace, tRBrace };

struct Tok {
    TokKind k = tEnd;
    std::string s;  // word text, or string/hex bytes in Mac Roman
    int64_t n = 0;  // number, or four-character code
    int line = 0;
};

// Thrown by the lexer and the parser alike and caught in rtxtCompile, which puts the file name and
// this line in front of the message.
struct CompileError : std::runtime_error {
    int line;
    CompileError(int l, const std::string &m) : std::runtime_error(m), line(l) {}
};

// Gives -1 for a character that is no hex digit; callers use the sign to find the end of a number
// or to reject a bad digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text up to the closing quote q; escapes give raw Mac Roman
// bytes, everything else is UTF-8 converted to Mac Roman.
std::string lexQuoted(const std::string &src, size_t &i, char q, int &line) {
    // Plain characters gather in utf8Run and are converted together, since a UTF-8 character may
    // span several bytes. Each escape flushes the run first, so its raw byte lands after the text
    // before it and is not itself taken for UTF-8.
    std::string utf8Run, out;
    auto flush = [&]() {
        std::string mac;
        if (!kitUtf8ToMacRoman(utf8Run, &mac)) throw CompileError(line, "character not in Mac Roman");
        out += mac;
        utf8Run.clear();
    };
    ++i;
    for (;;) {
        // A quoted text must close on its own line, which is why line is only read here and not
        // counted up.
        if (i >= src.size() || src[i] == '\n') throw CompileError(line, "unterminated quoted text");
        char c = src[i++];
        if (c == q) break;
        if (c != '\\') {
            utf8Run += c;
            continue;
        }
        if (i >= src.size()) throw CompileError(line, "unterminated quoted text");
        char e = src[i++];
        flush();
        switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'x': {
                // Takes exactly two digits, so \x41B is the byte 0x41 followed by the letter B.
                int a = i < src.size() ? hexDigit(src[i]) : -1;
                int b = i + 1 < src.size() ? hexDigit(src[i + 1]) : -1;
                if (a < 0 || b < 0) throw CompileError(line, "\\x needs two hex digits");
                out += char(a * 16 + b);
                i += 2;
                break;
            }
            default: throw CompileError(line, std::string("unknown escape \\") + e);
        }
    }
    flush();
    return out;
}

// Turns the whole source into tokens before any parsing. Blanks, line ends and comments from # to
// the end of the line yield no token.
std::vector<Tok> lex(const std::string &src) {
    std::vector<Tok> toks;
    int line = 1;
    size_t i = 0;
    while (i < src.size()) {
        char c = src[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < src.size() && src[i] != '\n') ++i;
            continue;
        }
        Tok t;
        t.line = line;
        if (c == '{' || c == '}') {
            t.k = c == '{' ? tLBrace : tRBrace;
            ++i;
        } else if (c == '"') {
            t.k = tStr;
            t.s = lexQuoted(src, i, '"', line);
        } else if (c == '\'') {
            t.k = tType;
            std::string s = lexQuoted(src, i, '\'', line);
            // The length is counted after conversion, so an accented letter of two UTF-8 bytes
            // counts as one character. The four bytes are packed with the first one highest:
            // 'MENU' becomes 0x4D454E55.
            if (s.size() != 4) throw CompileError(line, "a type is four characters");
            t.n = (int64_t(uint8_t(s[0])) << 24) | (uint8_t(s[1]) << 16) | (uint8_t(s[2]) << 8) | uint8_t(s[3]);
        } else if (c == '$' && i + 1 < src.size() && src[i + 1] == '"') {
            t.k = tHex;
            i += 2;
            // half holds the first digit of a pair until the second arrives and is -1 between
            // pairs, so blanks may stand even inside a pair. For 4D it is 4, and then 4 * 16 + 13
            // gives 0x4D. A line end is no hex digit, so the text has to close on its line.
            int half = -1;
            for (;;) {
                if (i >= src.size()) throw CompileError(line, "unterminated hex text");
                char h = src[i++];
                if (h == '"') break;
                if (h == ' ' || h == '\t') continue;
                int d = hexDigit(h);
                if (d < 0) throw CompileError(line, "bad hex digit");
                if (half < 0) half = d;
                else {
                    t.s += char(half * 16 + d);
                    half = -1;
                }
            }
            if (half >= 0) throw CompileError(line, "odd number of hex digits");
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            t.k = tNum;
            bool neg = c == '-';
            if (neg) ++i;
            uint64_t v = 0;
            // start marks where the digits must begin and moves past a 0x prefix, so a lone minus
            // sign and a bare 0x both fail the i == start test below.
            size_t start = i;
            if (i + 1 < src.size() && src[i] == '0' && (src[i + 1] == 'x' || src[i + 1] == 'X')) {
                i += 2;
                start = i;
                while (i < src.size() && hexDigit(src[i]) >= 0) {
                    v = v * 16 + uint64_t(hexDigit(src[i++]));
                    // Tested after each digit, so v stays below 2^36 and cannot wrap, however long
                    // the number is.
                    if (v > 0xFFFFFFFFull) throw CompileError(line, "number too large");
                }
            } else {
                while (i < src.size() && src[i] >= '0' && src[i] <= '9') {
                    v = v * 10 + uint64_t(src[i++] - '0');
                    if (v > 0xFFFFFFFFull) throw CompileError(line, "number too large");
                }
            }
            if (i == start) throw CompileError(line, "bad number");
            // The sign applies to hex as well: -0x10 is -16. Whether the value fits its field is
            // left to Parser::num.
            t.n = neg ? -int64_t(v) : int64_t(v);
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            t.k = tWord;
            while (i < src.size() && (isalnum(uint8_t(src[i])) || src[i] == '_')) t.s += src[i++];
        } else {
            throw CompileError(line, std::string("unexpected character '") + c + "'");
        }
        toks.push_back(t);
    }
    // Parser reads toks[at] without a bounds check. This closing token keeps the index valid,
    // because a token is stepped over only after its kind has been tested; an empty source gets it
    // too.
    Tok end;
    end.line = line;
    toks.push_back(end);
    return toks;
}

// ---- parser helpers ----------------------------------------------------

struct Parser {
    std::vector<Tok> toks;
    size_t at = 0;

    const Tok &peek() const { return toks[at]; }
    [[noreturn]] void fail(const std::string &m) const { throw CompileError(peek().line, m); }
    bool isWord(const char *w) const { return peek().k == tWord && peek().s == w; }
    // Steps forward only on a match, so optional words can be tried one after another; on false
    // nothing is consumed.
    bool word(const char *w) {
        if (!isWord(w)) return false;
        ++at;
        return true;
    }
    std::string anyWord(const char *what) {
        if (peek().k != tWord) fail(std::string("expected ") + what);
        return toks[at++].s;
    }
    // Both bounds are allowed values. The checks come before the step forward, so fail reports the
    // line of the offending token.
    int64_t num(int64_t lo, int64_t hi, const char *what) {
        if (peek().k != tNum) fail(std::string("expected a number for ") + what);
        int64_t v = toks[at].n;
        if (v < lo || v > hi) fail(std::string(what) + " out of range");
        ++at;
        return v;
    }
    std::string str(size_t maxLen, const char *what) {
        if (peek().k != tStr) fail(std::string("expected a string for ") + what);
        if (toks[at].s.size() > maxLen) fail(std::string(what) + " too long");
        return toks[at++].s;
    }
    // Checks nothing itself: the caller must have seen tHex at the current position.
    std::string hex() { return toks[at++].s; }
    // A character given as "c" or as its code.
    int64_t charOrNum(const char *what) {
        // A string gives its single Mac Roman byte, so "A" and 65 mean the same.
        if (peek().k == tStr) {
            if (peek().s.size() != 1) fail(std::string(what) + " is one character");
            return uint8_t(toks[at++].s[0]);
        }
        return num(0, 255, what);
    }
    void expect(TokKind k, const char *what) {
        if (peek().k != k) fail(std::string("expected ") + what);
        ++at;
    }
};

// Collects a resource's bytes, high byte first. Values are cut to the width written, so a negative
// number and its unsigned twin come out alike: -2 and 65534 both become FF FE through u16. Range
// checks are the caller's duty.
struct Buf {
    std::vector<uint8_t> b;
    void u8(int64_t v) { b.push_back(uint8_t(v)); }
    void u16(int64_t v) {
        u8(v >> 8);
        u8(v);
    }
    void u32(int64_t v) {
        u16(v >> 16);
        u16(v);
    }
    void bytes(const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }
    // The length has one byte, so callers pass only text that was read with a limit of 255.
    void pstr(const std::string &s) {
        u8(int64_t(s.size()));
        bytes(s);
    }
    // Pads with zeros to a multiple of n, counted from the start of the resource. n must not be
    // zero; the align field admits 1 to 16.
    void align(size_t n) {
        while (b.size() % n) u8(0);
    }
};

// A range from kS16 to kU16, or from kS32 to kU32, lets a field be written either signed or
// unsigned.
constexpr int64_t kS16 = -32768, kU16 = 65535, kS32 = -2147483648LL, kU32 = 4294967295LL;

struct RectV {
    int64_t t = 0, l = 0, b = 0, r = 0;
};
RectV parseRect(Parser &p) {
    RectV r;
    r.t = p.num(kS16, 32767, "rect top");
    r.l = p.num(kS16, 32767, "rect left");
    r.b = p.num(kS16, 32767, "rect bottom");
    r.r = p.num(kS16, 32767, "rect right");
    return r;
}
void putRect(Buf &o, const RectV &r) {
    o.u16(r.t);
    o.u16(r.l);
    o.u16(r.b);
    o.u16(r.r);
}

// ---- templates: compile ------------------------------------------------

typedef std::vector<uint8_t> (*CompileFn)(Parser &, int16_t id);

// The general field language, used for a type without a template and for a resource marked raw.
// Fields are written in the order they stand, with no padding unless align asks for it. The
// closing brace is left for compileResource.
std::vector<uint8_t> compileFields(Parser &p, int16_t) {
    Buf o;
    while (p.peek().k != tRBrace) {
        if (p.peek().k == tHex) {
            o.bytes(p.hex());
            continue;
        }
        std::string w = p.anyWord("a field");
        if (w == "int8") o.u8(p.num(-128, 255, "int8"));
        else if (w == "int16") o.u16(p.num(kS16, kU16, "int16"));
        else if (w == "int32") o.u32(p.num(kS32, kU32, "int32"));
        else if (w == "pstring") o.pstr(p.str(255, "pstring"));
        else if (w == "cstring") {
            // The terminating zero is added here; chars writes its text without one.
            o.bytes(p.str(1u << 24, "cstring"));
            o.u8(0);
        } else if (w == "chars") o.bytes(p.str(1u << 24, "chars"));
        else if (w == "ostype") {
            if (p.peek().k != tType) p.fail("expected a type");
            o.u32(p.toks[p.at++].n);
        } else if (w == "rect") putRect(o, parseRect(p));
        else if (w == "point") {
            o.u16(p.num(kS16, 32767, "v"));
            o.u16(p.num(kS16, 32767, "h"));
        } else if (w == "align") o.align(size_t(p.num(1, 16, "align")));
        else p.fail("unknown field '" + w + "'");
    }
    return o.b;
}

std::vector<uint8_t> compileStr(Parser &p, int16_t) {
    Buf o;
    o.pstr(p.str(255, "the string"));
    return o.b;
}

std::vector<uint8_t> compileStrList(Parser &p, int16_t) {
    std::vector<std::string> items;
    while (p.peek().k != tRBrace) items.push_back(p.str(255, "a list item"));
    // Keeps the count within a signed 16-bit word.
    if (items.size() > 32767) p.fail("too many strings");
    Buf o;
    o.u16(int64_t(items.size()));
    for (auto &s : items) o.pstr(s);
    return o.b;
}

struct MenuItem {
    std::string text;
    int64_t icon = 0, key = 0, mark = 0, style = 0;
    bool disabled = false;
};

std::vector<uint8_t> compileMenu(Parser &p, int16_t id) {
    // flags starts at -1, a value enableflags cannot give, to show that the flags still have to be
    // derived from the disabled words.
    int64_t menuId = id, proc = 0, width = 0, height = 0, flags = -1;
    bool menuDisabled = false;
    std::string title;
    std::vector<MenuItem> items;
    while (p.peek().k != tRBrace) {
        std::string w = p.anyWord("a MENU statement");
        if (w == "id") menuId = p.num(kS16, 32767, "id");
        else if (w == "proc") proc = p.num(kS16, 32767, "proc");
        else if (w == "width") width = p.num(kS16, 32767, "width");
        else if (w == "height") height = p.num(kS16, 32767, "height");
        else if (w == "enableflags") flags = p.num(0, kU32, "enableflags");
        else if (w == "disabled") menuDisabled = true;
        else if (w == "title") title = p.str(255, "title");
        else if (w == "item") {
            MenuItem it;
            it.text = p.str(255, "item text");
            // In the bytes a zero length ends the item list, so an item with empty text would cut
            // off the ones after it.
            if (it.text.empty()) p.fail("a menu item needs text");
            // Options may follow the text in any order; the first token that is none of them ends
            // the item.
            for (;;) {
                if (p.word("icon")) it.icon = p.num(0, 255, "icon");
                else if (p.word("key")) it.key = p.charOrNum("key");
                else if (p.word("mark")) it.mark = p.charOrNum("mark");
                else if (p.word("style")) it.style = p.num(0, 255, "style");
                else if (p.word("submenu")) {
                    // A submenu has no bytes of its own: key 0x1B flags it and mark carries its
                    // ID, so a key or mark given later on the same item replaces these values.
                    it.key = 0x1B;
                    it.mark = p.num(0, 255, "submenu");
                } else if (p.word("disabled")) it.disabled = true;
                else break;
            }
            items.push_back(it);
        } else p.fail("unknown MENU statement '" + w + "'");
    }
    // Without enableflags all bits start set and each disabled clears one: bit 0 for the menu, bit
    // i + 1 for item i. If only the second item is disabled, i is 1, bit 2 is cleared and the
    // flags are 0xFFFFFFFB. Only the first 31 items have a bit. An explicit enableflags wins over
    // the disabled words.
    if (flags < 0) {
        uint32_t f = 0xFFFFFFFFu;
        if (menuDisabled) f &= ~1u;
        for (size_t i = 0; i < items.size() && i < 31; ++i)
            if (items[i].disabled) f &= ~(1u << (i + 1));
        flags = f;
    }
    Buf o;
    o.u16(menuId);
    o.u16(width);
    o.u16(height);
    o.u16(proc);
    // A filler word; dumpMenu accepts only zero here.
    o.u16(0);
    o.u32(flags);
    o.pstr(title);
    for (auto &it : items) {
        o.pstr(it.text);
        o.u8(it.icon);
        o.u8(it.key);
        o.u8(it.mark);
        o.u8(it.style);
    }
    // The zero length that ends the item list, needed even when the menu has no items.
    o.u8(0);
    return o.b;
}

// WIND, DLOG and CNTL share their statements; which ones apply is checked.
struct WindowLike {
    RectV rect;
    bool hasRect = false, visible = false, goaway = false, hasItems = false, hasPos = false;
    // value carries both the CNTL value and the ALRT stages; no template allows both words.
    int64_t proc = 0, refcon = 0, items = 0, pos = 0, value = 0, min = 0, max = 0;
    std::string title;
};

// The allowed set is tested before the branches, so a statement foreign to the template is refused
// by name. Statements may come in any order, and a repeated one replaces the earlier value. A word
// added to a caller's set also needs a branch here, or it would be accepted and ignored.
WindowLike parseWindowLike(Parser &p, const std::set<std::string> &allowed, const char *tname) {
    WindowLike w;
    while (p.peek().k != tRBrace) {
        std::string s = p.anyWord("a statement");
        if (!allowed.count(s)) p.fail(std::string("unknown ") + tname + " statement '" + s + "'");
        if (s == "rect") {
            w.rect = parseRect(p);
            w.hasRect = true;
        } else if (s == "proc") w.proc = p.num(kS16, 32767, "proc");
        else if (s == "visible") w.visible = true;
        else if (s == "goaway") w.goaway = true;
        else if (s == "refcon") w.refcon = p.num(kS32, kU32, "refcon");
        else if (s == "items") {
            w.items = p.num(kS16, 32767, "items");
            w.hasItems = true;
        } else if (s == "title") w.title = p.str(255, "title");
        else if (s == "position") {
            w.pos = p.num(0, kU16, "position");
            w.hasPos = true;
        } else if (s == "stages") w.value = p.num(0, kU16, "stages");
        else if (s == "value") w.value = p.num(kS16, 32767, "value");
        else if (s == "min") w.min = p.num(kS16, 32767, "min");
        else if (s == "max") w.max = p.num(kS16, 32767, "max");
    }
    if (!w.hasRect) p.fail(std::string(tname) + " needs a rect");
    return w;
}

std::vector<uint8_t> compileWindow(Parser &p, bool dialog) {
    std::set<std::string> ok{"rect", "proc", "visible", "goaway", "refcon", "title", "position"};
    if (dialog) ok.insert("items");
    WindowLike w = parseWindowLike(p, ok, dialog ? "DLOG" : "WIND");
    if (dialog && !w.hasItems) p.fail("DLOG needs items");
    Buf o;
    putRect(o, w.rect);
    o.u16(w.proc);
    // Each flag is a byte followed by a zero byte, and dumpWindow turns down a resource where that
    // second byte is not zero.
    o.u8(w.visible);
    o.u8(0);
    o.u8(w.goaway);
    o.u8(0);
    o.u32(w.refcon);
    if (dialog) o.u16(w.items);
    o.pstr(w.title);
    // The position is an optional tail that starts on an even offset. A DLOG titled "Hi" has 20
    // bytes before the title and 23 after it, so one zero is added and the word stands at offset
    // 24.
    if (w.hasPos) {
        o.align(2);
        o.u16(w.pos);
    }
    return o.b;
}
std::vector<uint8_t> compileDlog(Parser &p, int16_t) { return compileWindow(p, true); }
std::vector<uint8_t> compileWind(Parser &p, int16_t) { return compileWindow(p, false); }

std::vector<uint8_t> compileAlrt(Parser &p, int16_t) {
    WindowLike w = parseWindowLike(p, {"rect", "items", "stages", "position"}, "ALRT");
    if (!w.hasItems) p.fail("ALRT needs items");
    Buf o;
    putRect(o, w.rect);
    o.u16(w.items);
    o.u16(w.value);
    // Twelve bytes come before the position, so no padding is needed as it is in compileWindow.
    if (w.hasPos) o.u16(w.pos);
    return o.b;
}

// Apart from rect, a statement left out counts as zero or as an empty title. dumpCntl relies on
// this when it omits values that are zero.
std::vector<uint8_t> compileCntl(Parser &p, int16_t) {
    WindowLike w = parseWindowLike(p, {"rect", "value", "visible", "max", "min", "proc", "refcon", "title"}, "CNTL");
    Buf o;
    putRect(o, w.rect);
    o.u16(w.value);
    o.u8(w.visible);
    o.u8(0);
    o.u16(w.max);
    o.u16(w.min);
    o.u16(w.proc);
    o.u32(w.refcon);
    o.pstr(w.title);
    return o.b;
}

// Dialog item kinds and their words.
enum ItemForm { fText, fId, fNone };
struct ItemKind {
    const char *word;
    uint8_t kind;
    ItemForm form;
};
const ItemKind kItemKinds[] = {
    {"user", 0, fNone},   {"button", 4, fText}, {"checkbox", 5, fText}, {"radio", 6, fText},  {"control", 7, fId},
    {"static", 8, fText}, {"edit", 16, fText},  {"icon", 32, fId},      {"picture", 64, fId},
};

std::vector<uint8_t> compileDitl(Parser &p, int16_t) {
    Buf o;
    int64_t n = 0;
    // Holds the place of the count, which is known only after the last item.
    o.u16(0);
    while (p.peek().k != tRBrace) {
        std::string w = p.anyWord("a dialog item");
        // k stays null for the generic word item, which gives its kind as a number and its data as
        // hex.
        const ItemKind *k = nullptr;
        for (auto &c : kItemKinds)
            if (w == c.word) k = &c;
        int64_t kindByte = 0;
        if (!k && w != "item") p.fail("unknown dialog item '" + w + "'");
        if (!k) kindByte = p.num(0, 255, "item kind");
        RectV r = parseRect(p);
        bool disabled = p.word("disabled");
        std::string data;
        if (!k) {
            if (p.peek().k != tHex) p.fail("expected the item's data as hex");
            data = p.hex();
            if (data.size() > 255) p.fail("item data too long");
        } else if (k->form == fText) {
            data = p.str(255, "item text");
        } else if (k->form == fId) {
            int64_t v = p.num(kS16, 32767, "item resource ID");
            // High byte first, in the order Buf::u16 uses: ID 300 becomes 01 2C.
            data = {char(v >> 8), char(v)};
        }
        // The top bit of the kind byte means disabled, so a disabled static item gets 8 | 0x80 =
        // 0x88.
        if (k) kindByte = k->kind | (disabled ? 0x80 : 0);
        else if (disabled) kindByte |= 0x80;
        o.u32(0);
        putRect(o, r);
        o.u8(kindByte);
        o.u8(int64_t(data.size()));
        o.bytes(data);
        // The count word and the 14 fixed bytes of an item are even in length, so a zero is added
        // only after data of odd length. The length byte does not count it.
        o.align(2);
        ++n;
    }
    if (n > 32767) p.fail("too many items");
    // The stored word is the count minus one: three items give 2, and none gives -1, stored as FF
    // FF, which dumpDitl turns back into zero.
    o.b[0] = uint8_t((n - 1) >> 8);
    o.b[1] = uint8_t(n - 1);
    return o.b;
}

std::vector<uint8_t> compileMbar(Parser &p, int16_t) {
    std::vector<int64_t> ids;
    // The IDs end at the first token that is no number; compileResource refuses it unless it is
    // the closing brace.
    if (!p.word("menus")) p.fail("expected menus");
    while (p.peek().k == tNum) ids.push_back(p.num(kS16, 32767, "menu ID"));
    Buf o;
    o.u16(int64_t(ids.size()));
    for (auto v : ids) o.u16(v);
    return o.b;
}

std::vector<uint8_t> compileErrList(Parser &p, int16_t) {
    std::vector<int64_t> v;
    while (p.peek().k != tRBrace) {
        if (!p.word("range")) p.fail("expected range");
        v.push_back(p.num(kS16, 32767, "lowest code"));
        v.push_back(p.num(kS16, 32767, "highest code"));
        v.push_back(p.num(kS16, 32767, "string list"));
    }
    Buf o;
    // v holds three numbers for each range, so the count is a third of its size.
    o.u16(int64_t(v.size() / 3));
    for (auto x : v) o.u16(x);
    return o.b;
}

// ---- templates: dump ---------------------------------------------------

struct Reader {
    // Refers to the caller's vector without copying it, so the vector must outlive the Reader.
    const std::vector<uint8_t> &b;
    size_t at = 0;
    bool bad = false;
    explicit Reader(const std::vector<uint8_t> &v) : b(v) {}
    // Once bad is set, later reads fail too and give zero or an empty string, so a dump can read a
    // whole record and test bad or done afterwards. at does not pass the end, so the subtraction
    // cannot wrap.
    bool has(size_t n) const { return !bad && n <= b.size() - at; }
    int64_t u8() {
        if (!has(1)) {
            bad = true;
            return 0;
        }
        return b[at++];
    }
    int64_t u16() {
        // The high byte is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated, and each read moves at.
        int64_t h = u8();
        return (h << 8) | u8();
    }
    int64_t s16() { return int16_t(uint16_t(u16())); }
    int64_t s32() {
        int64_t h = u16();
        return int32_t(uint32_t((h << 16) | u16()));
    }
    int64_t u32() {
        int64_t h = u16();
        return (h << 16) | u16();
    }
    std::string bytes(size_t n) {
        if (!has(n)) {
            bad = true;
            return std::string();
        }
        std::string s(b.begin() + long(at), b.begin() + long(at + n));
        at += n;
        return s;
    }
    std::string pstr() { return bytes(size_t(u8())); }
    // Also false when bytes are left over, which is how a dump notices data that its text would
    // lose.
    bool done() const { return !bad && at == b.size(); }
};

// Writes text that lexQuoted reads back. Only the quote character in use is escaped, so an
// apostrophe stays plain inside double quotes. Control bytes without a letter escape, 0x7F and
// 0xF0 go out as \x with two digits, the rest as UTF-8.
std::string quote(const std::string &mac, char q = '"') {
    std::string o(1, q);
    for (unsigned char c : mac) {
        if (c == uint8_t(q) || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c == '\r') o += "\\r";
        else if (c == '\n') o += "\\n";
        else if (c == '\t') o += "\\t";
        else if (c < 0x20 || c == 0x7F || c == 0xF0) {
            char h[8];
            snprintf(h, sizeof h, "\\x%02X", c);
            o += h;
        } else kitAppendUtf8(o, kitMacRomanToUnicode(c));
    }
    return o + char(q);
}

// Gives a form that charOrNum accepts: 0x4B becomes "K", while a space, a double quote, a
// backslash or a byte outside printable ASCII becomes its decimal code, such as 32 for the space.
std::string charText(int64_t c) {
    if (c > 0x20 && c < 0x7F && c != '"' && c != '\\') return quote(std::string(1, char(c)));
    return std::to_string(c);
}

std::string hexNum(int64_t v, int digits) {
    char h[16];
    snprintf(h, sizeof h, "0x%0*llX", digits, (unsigned long long)v);
    return h;
}

std::string rectText(Reader &r) {
    // Separate declarations fix the order of the four reads; called inside the one expression
    // below, they could run in another order.
    int64_t t = r.s16(), l = r.s16(), b = r.s16(), rr = r.s16();
    return std::to_string(t) + " " + std::to_string(l) + " " + std::to_string(b) + " " + std::to_string(rr);
}

// nullopt means that the template has no words for these bytes; dumpResource then writes them as
// hex.
typedef std::optional<std::string> (*DumpFn)(const std::vector<uint8_t> &, int16_t id);

std::optional<std::string> dumpStr(const std::vector<uint8_t> &b, int16_t) {
    Reader r(b);
    std::string s = r.pstr();
    if (!r.done()) return std::nullopt;
    return "    " + quote(s) + "\n";
}

std::optional<std::string> dumpStrList(const std::vector<uint8_t> &b, int16_t) {
    Reader r(b);
    int64_t n = r.u16();
    std::string out;
    // Testing r.bad ends the loop at the first failed read, so a large count over short data does
    // not run to its end.
    for (int64_t i = 0; i < n && !r.bad; ++i) out += "    " + quote(r.pstr()) + "\n";
    if (!r.done()) return std::nullopt;
    return out;
}

std::optional<std::string> dumpMenu(const std::vector<uint8_t> &b, int16_t id) {
    Reader r(b);
    int64_t menuId = r.s16(), width = r.s16(), height = r.s16(), proc = r.s16(), filler = r.u16();
    uint32_t flags = uint32_t(r.u32());
    std::string title = r.pstr();
    std::vector<MenuItem> items;
    for (;;) {
        int64_t n = r.u8();
        // A failed read gives 0 as well but leaves bad set, so the done test below rejects a list
        // that lacks its end byte.
        if (r.bad || n == 0) break;
        MenuItem it;
        it.text = r.bytes(size_t(n));
        it.icon = r.u8();
        it.key = r.u8();
        it.mark = r.u8();
        it.style = r.u8();
        items.push_back(it);
    }
    if (!r.done() || filler != 0) return std::nullopt;
    // Per-item "disabled" words when the flags are what they would give.
    uint32_t derived = 0xFFFFFFFFu & ~((flags & 1u) ? 0u : 1u);
    // Clears the bits that disabled words would clear. With two items, flags of 0xFFFFFFFB come
    // out equal and are told by the words. Flags of 0x00000007 leave derived at 0xFFFFFFFF,
    // because the clear bits belong to no item, so the number itself is written as enableflags.
    for (size_t i = 0; i < items.size() && i < 31; ++i)
        if (!(flags & (1u << (i + 1)))) derived &= ~(1u << (i + 1));
    bool perItem = derived == flags;
    std::string o;
    // Values that compileMenu assumes by itself are left out, among them a menu ID equal to the
    // resource ID.
    if (menuId != id) o += "    id " + std::to_string(menuId) + "\n";
    if (proc) o += "    proc " + std::to_string(proc) + "\n";
    if (width) o += "    width " + std::to_string(width) + "\n";
    if (height) o += "    height " + std::to_string(height) + "\n";
    if (!perItem) o += "    enableflags " + hexNum(flags, 8) + "\n";
    else if (!(flags & 1u)) o += "    disabled\n";
    o += "    title " + quote(title) + "\n";
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem &it = items[i];
        o += "    item " + quote(it.text);
        if (it.icon) o += " icon " + std::to_string(it.icon);
        // Here mark is the submenu's ID, so it is written as a number, even when zero, and not
        // repeated as a mark.
        if (it.key == 0x1B) o += " submenu " + std::to_string(it.mark);
        else {
            if (it.key) o += " key " + charText(it.key);
            if (it.mark) o += " mark " + charText(it.mark);
        }
        if (it.style) o += " style " + std::to_string(it.style);
        if (perItem && i < 31 && !(flags & (1u << (i + 1)))) o += " disabled";
        o += "\n";
    }
    return o;
}

std::optional<std::string> dumpWindow(const std::vector<uint8_t> &b, bool dialog) {
    Reader r(b);
    std::string o = "    rect " + rectText(r) + "\n";
    int64_t proc = r.s16(), vis = r.u8(), f1 = r.u8(), go = r.u8(), f2 = r.u8(), refcon = r.s32();
    int64_t items = dialog ? r.s16() : 0;
    std::string title = r.pstr();
    // The words visible and goaway can only produce 1 and the filler bytes are written as 0, so
    // other values cannot be told in words.
    if (r.bad || vis > 1 || go > 1 || f1 || f2) return std::nullopt;
    if (proc) o += "    proc " + std::to_string(proc) + "\n";
    if (vis) o += "    visible\n";
    if (go) o += "    goaway\n";
    if (refcon) o += "    refcon " + std::to_string(refcon) + "\n";
    if (dialog) o += "    items " + std::to_string(items) + "\n";
    o += "    title " + quote(title) + "\n";
    // What follows the title can only be a pad byte and the position, as compileWindow writes
    // them. A pad byte that is not zero or a tail of another length gives nullopt.
    if (!r.done()) {
        if (r.at % 2 && r.u8() != 0) return std::nullopt;
        o += "    position " + hexNum(r.u16(), 4) + "\n";
        if (!r.done()) return std::nullopt;
    }
    return o;
}
std::optional<std::string> dumpDlog(const std::vector<uint8_t> &b, int16_t) { return dumpWindow(b, true); }
std::optional<std::string> dumpWind(const std::vector<uint8_t> &b, int16_t) { return dumpWindow(b, false); }

std::optional<std::string> dumpAlrt(const std::vector<uint8_t> &b, int16_t) {
    Reader r(b);
    std::string o = "    rect " + rectText(r) + "\n";
    o += "    items " + std::to_string(r.s16()) + "\n";
    o += "    stages " + hexNum(r.u16(), 4) + "\n";
    // Even a single extra byte enters this branch; u16 then fails and done turns the dump down.
    if (r.has(1)) o += "    position " + hexNum(r.u16(), 4) + "\n";
    if (!r.done()) return std::nullopt;
    return o;
}

std::optional<std::string> dumpCntl(const std::vector<uint8_t> &b, int16_t) {
    Reader r(b);
    std::string o = "    rect " + rectText(r) + "\n";
    int64_t value = r.s16(), vis = r.u8(), f = r.u8(), max = r.s16(), min = r.s16(), proc = r.s16();
    int64_t refcon = r.s32();
    std::string title = r.pstr();
    if (!r.done() || vis > 1 || f) return std::nullopt;
    if (value) o += "    value " + std::to_string(value) + "\n";
    if (vis) o += "    visible\n";
    if (max) o += "    max " + std::to_string(max) + "\n";
    if (min) o += "    min " + std::to_string(min) + "\n";
    if (proc) o += "    proc " + std::to_string(proc) + "\n";
    if (refcon) o += "    refcon " + std::to_string(refcon) + "\n";
    o += "    title " + quote(title) + "\n";
    return o;
}

std::string hexLines(const std::string &bytes, const char *indent) {
    std::string o;
    // Sixteen bytes to a line, in groups of four: 20 bytes give a line of 16 and one of 4.
    // compileFields appends successive hex texts, so the split does not change the data.
    for (size_t i = 0; i < bytes.size(); i += 16) {
        o += indent;
        o += "$\"";
        for (size_t k = i; k < bytes.size() && k < i + 16; ++k) {
            char h[4];
            snprintf(h, sizeof h, "%02X", uint8_t(bytes[k]));
            if (k > i && (k - i) % 4 == 0) o += ' ';
            o += h;
        }
        o += "\"\n";
    }
    return o;
}

std::optional<std::string> dumpDitl(const std::vector<uint8_t> &b, int16_t) {
    Reader r(b);
    int64_t n = r.s16() + 1;
    std::string o;
    for (int64_t i = 0; i < n && !r.bad; ++i) {
        if (r.u32() != 0) return std::nullopt;
        std::string rect = rectText(r);
        int64_t kind = r.u8(), len = r.u8();
        std::string data = r.bytes(size_t(len));
        // Skips the zero after data of odd length. If the last item lacks it, u8 sets bad and the
        // next line rejects the resource.
        if (r.at % 2 && r.u8() != 0) return std::nullopt;
        if (r.bad) return std::nullopt;
        const ItemKind *k = nullptr;
        for (auto &c : kItemKinds)
            if ((kind & 0x7F) == c.kind) k = &c;
        // A known kind whose word cannot express data of this length falls back to the generic
        // item with hex data.
        if (k && k->form == fId && len != 2) k = nullptr;
        if (k && k->form == fNone && len != 0) k = nullptr;
        std::string dis = (kind & 0x80) ? " disabled" : "";
        if (!k) {
            o += "    item " + hexNum(kind & 0x7F, 2) + " " + rect + dis + " $\"";
            std::string h;
            for (unsigned char c : data) {
                char x[4];
                snprintf(x, sizeof x, "%02X", c);
                h += x;
            }
            o += h + "\"\n";
        } else if (k->form == fText) {
            o += std::string("    ") + k->word + " " + rect + dis + " " + quote(data) + "\n";
        } else if (k->form == fId) {
            int64_t v = int16_t(uint16_t((uint8_t(data[0]) << 8) | uint8_t(data[1])));
            o += std::string("    ") + k->word + " " + rect + dis + " " + std::to_string(v) + "\n";
        } else {
            o += std::string("    ") + k->word + " " + rect + dis + "\n";
        }
    }
    if (!r.done()) return std::nullopt;
    return o;
}

std::optional<std::string> dumpMbar(const std::vector<uint8_t> &b, int16_t) {
    Reader r(b);
    int64_t n = r.u16();
    std::string o = "    menus";
    // The loop condition stops at the first ID that is missing, and done then rejects the count.
    for (int64_t i = 0; i < n && !r.bad; ++i) o += " " + std::to_string(r.s16());
    if (!r.done()) return std::nullopt;
    return o + "\n";
}

std::optional<std::string> dumpErrList(const std::vector<uint8_t> &b, int16_t) {
    Reader r(b);
    int64_t n = r.u16();
    std::string o;
    for (int64_t i = 0; i < n && !r.bad; ++i) {
        int64_t lo = r.s16(), hi = r.s16(), list = r.s16();
        o += "    range " + std::to_string(lo) + " " + std::to_string(hi) + " " + std::to_string(list) + "\n";
    }
    if (!r.done()) return std::nullopt;
    return o;
}

// Pairs the two directions for one type. Compiling what dump prints should give the dumped bytes
// again; dumpResource checks this for each resource, so halves that disagree lead to raw output
// and not to altered data.
struct Template {
    uint32_t type;
    CompileFn compile;
    DumpFn dump;
};

// The reference to an array of five admits four characters and the closing zero, so a literal of
// another length does not compile.
constexpr uint32_t fourcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

const Template kTemplates[] = {
    {fourcc("STR "), compileStr, dumpStr},   {fourcc("STR#"), compileStrList, dumpStrList},
    {fourcc("MENU"), compileMenu, dumpMenu}, {fourcc("DLOG"), compileDlog, dumpDlog},
    {fourcc("WIND"), compileWind, dumpWind}, {fourcc("ALRT"), compileAlrt, dumpAlrt},
    {fourcc("CNTL"), compileCntl, dumpCntl}, {fourcc("DITL"), compileDitl, dumpDitl},
    {fourcc("MBAR"), compileMbar, dumpMbar}, {fourcc("ERR#"), compileErrList, dumpErrList},
};

// Null is an ordinary result: the type is then compiled by compileFields and dumped as hex.
const Template *templateOf(uint32_t type) {
    for (auto &t : kTemplates)
        if (t.type == type) return &t;
    return nullptr;
}

// ---- resources ---------------------------------------------------------

struct AttrWord {
    const char *word;
    uint8_t bit;
};
const AttrWord kAttrWords[] = {
    {"sysheap", rsrcAttrSysHeap},     {"purgeable", rsrcAttrPurgeable}, {"locked", rsrcAttrLocked},
    {"protected", rsrcAttrProtected}, {"preload", rsrcAttrPreload},     {"changed", rsrcAttrChanged},
};

// Groups resources by type, in the order in which the types first appear. An ID may recur under
// another type but not within its own. Resources already in img from an earlier source are
// compared as well.
void addResource(RsrcFileImage *img, uint32_t type, RsrcFileRef ref, int line) {
    for (auto &t : img->types) {
        if (t.type != type) continue;
        for (auto &r : t.refs)
            if (r.id == ref.id)
                throw CompileError(
                    line,
                    "duplicate resource " +
                        quote(std::string{char(type >> 24), char(type >> 16), char(type >> 8), char(type)}, '\'') +
                        " " + std::to_string(ref.id));
        t.refs.push_back(std::move(ref));
        return;
    }
    RsrcFileType t;
    t.type = type;
    t.refs.push_back(std::move(ref));
    img->types.push_back(std::move(t));
}

void compileResource(Parser &p, RsrcFileImage *img) {
    // Kept for addResource, which runs after the closing brace, so that a duplicate is reported at
    // the line where its resource statement begins.
    int line = p.peek().line;
    if (!p.word("resource")) p.fail("expected 'resource'");
    if (p.peek().k != tType) p.fail("expected a resource type such as 'MENU'");
    uint32_t type = uint32_t(p.toks[p.at++].n);
    RsrcFileRef ref;
    ref.id = int16_t(p.num(kS16, 32767, "resource ID"));
    if (p.peek().k == tStr) {
        ref.name = p.str(255, "name");
        ref.hasName = true;
    }
    bool raw = false;
    for (;;) {
        if (p.peek().k != tWord) break;
        std::string w = p.peek().s;
        bool known = false;
        for (auto &a : kAttrWords)
            if (w == a.word) {
                ref.attrs |= a.bit;
                known = true;
            }
        if (w == "attrs") {
            ++p.at;
            // Replaces the bits gathered so far, while attribute words that follow still add
            // theirs.
            ref.attrs = uint8_t(p.num(0, 255, "attrs"));
            continue;
        }
        if (w == "raw") {
            raw = known = true;
        }
        if (!known) p.fail("unknown attribute '" + w + "'");
        ++p.at;
    }
    p.expect(tLBrace, "'{'");
    // raw passes over the template, so the body is read by compileFields even for a type that has
    // one.
    const Template *t = raw ? nullptr : templateOf(type);
    ref.data = t ? t->compile(p, ref.id) : compileFields(p, ref.id);
    // Some templates return without looking for the brace, such as compileStr after its one
    // string, so leftover tokens are caught here.
    p.expect(tRBrace, "'}'");
    addResource(img, type, std::move(ref), line);
}

std::string headerText(uint32_t type, const RsrcFileRef &r, bool raw) {
    std::string o = "resource " +
                    quote(std::string{char(type >> 24), char(type >> 16), char(type >> 8), char(type)}, '\'') + " " +
                    std::to_string(r.id);
    if (r.hasName) o += " " + quote(r.name);
    // Collects the bits that have a word. If the resource has a bit outside them, the whole byte
    // is written as attrs, because the words alone would lose that bit.
    uint8_t named = 0;
    for (auto &a : kAttrWords) named |= a.bit;
    if (r.attrs & ~named) o += " attrs " + hexNum(r.attrs, 2);
    else
        for (auto &a : kAttrWords)
            if (r.attrs & a.bit) o += std::string(" ") + a.word;
    if (raw) o += " raw";
    return o + " {\n";
}

std::string dumpResource(uint32_t type, const RsrcFileRef &r) {
    const Template *t = templateOf(type);
    if (t) {
        std::optional<std::string> body = t->dump(r.data, r.id);
        if (body) {
            std::string text = headerText(type, r, false) + *body + "}\n";
            RsrcFileImage check;
            std::string err;
            // The text is used only if it compiles to a single resource with identical data. This
            // catches what a dump function lets through: a DITL of just FF FE reads as no items,
            // but no items compile to FF FF, so it goes raw.
            if (rtxtCompile(text, "", &check, &err) && check.types.size() == 1 && check.types[0].refs.size() == 1 &&
                check.types[0].refs[0].data == r.data)
                return text;
        }
    }
    std::string bytes(r.data.begin(), r.data.end());
    // The word raw is needed only where a template exists, to keep it from reading the hex.
    return headerText(type, r, t != nullptr) + hexLines(bytes, "    ") + "}\n";
}

}  // namespace

// Resources are added to img as they are parsed, so after an error those before it remain and the
// caller has to drop the image, as main in qobrc.cpp does. err may be null, and is left untouched
// on success.
bool rtxtCompile(const std::string &text, const std::string &fileName, RsrcFileImage *img, std::string *err) {
    try {
        Parser p;
        p.toks = lex(text);
        while (p.peek().k != tEnd) compileResource(p, img);
        return true;
    } catch (const CompileError &e) {
        if (err) *err = fileName + ":" + std::to_string(e.line) + ": " + e.what();
        return false;
    }
}

std::string rtxtDump(const RsrcFileImage &img) {
    std::string out;
    for (const RsrcFileType &t : img.types)
        for (const RsrcFileRef &r : t.refs) {
            if (!out.empty()) out += "\n";
            out += dumpResource(t.type, r);
        }
    return out;
}

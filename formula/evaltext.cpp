// Values of the text functions, the date and time functions and the
// row-state functions.
#include "formula/eval.h"
#include "formula/services.h"
#include "foundation/dates.h"
#include "foundation/numtext.h"
#include "kit/os.h"
#include "kit/script.h"
#include <cmath>
#include <cstring>

// Computes text, date and row-state functions from arguments that are already evaluated, leaving
// each result in the function's own node. Text functions first copy an argument into the node and
// then edit that copy in place, so the argument keeps its text. Positions are one-based in
// formulas and zero-based in the code, and a missing value usually gives a missing result or
// counts as 0 through whole. Row states are 16-bit words whose bit fields one group of functions
// builds and another reads. exprTextHandlers maps codes to evaluators, and evaluators shared by
// several codes look at the node's code again to tell them apart.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }

static ExprNode *argN(ExprNode *node, int32_t k) { return exprNodeArg(node, k); }
// An absent argument reads the same as a missing number.
static double num(ExprNode *node, int32_t k) {
    ExprNode *a = argN(node, k);
    return a ? a->value.d : numMissingValue();
}
// Integer arguments are truncated toward zero; missing counts as 0.
static int32_t whole(double d) {
    if (numIsMissing(d)) return 0;
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. The limit also leaves room for the subtraction of 1 that callers do.
    if (d > 2e9) return 2000000000;
    if (d < -2e9) return -2000000000;
    return (int32_t)d;
}
static int32_t textLen(Handle h) { return h ? (int32_t)GetHandleSize(h) : 0; }
// The type is checked first because the value of a numeric node is not a text handle; such a node
// counts as length 0.
static int32_t len(ExprNode *n) { return n && n->resultType == exprTypeCharacter ? textLen(n->value.text) : 0; }

// The node's text becomes the argument's; later edits work on the copy.
static int32_t copyText(ExprNode *node, int32_t k) {
    ExprNode *a = argN(node, k);
    if (!a) return paramErr;
    return exprNodeTakeNode(node, a);
}

// Keeps the characters [from, from + n) of the node's text.
static void keepRange(ExprNode *node, int32_t from, int32_t n) {
    // Out-of-range bounds are pulled in, and a negative n means everything up to the end. From
    // "abcdef", from = 2 and n = 3 keep "cde".
    Handle h = node->value.text;
    int32_t L = textLen(h);
    if (!h) return;
    if (from < 0) from = 0;
    if (from > L) from = L;
    if (n < 0 || n > L - from) n = L - from;
    // The kept bytes move to the front before the handle shrinks; shrinking first would cut off
    // the part being kept.
    memmove(*h, *h + from, (size_t)n);
    SetHandleSize(h, n);
}

// A right side that is not text leaves the left side alone as the result.
static int32_t evalConcat(ExprNode *node) {
    if (int32_t e = copyText(node, 0)) return e;
    ExprNode *b = argN(node, 1);
    if (!b || !b->value.text || b->resultType != exprTypeCharacter) return 0;
    // HandAndHand needs an existing destination, so a left side without a handle takes a fresh
    // copy of the right text instead.
    if (!node->value.text) return exprNodeSetText(node, *b->value.text, textLen(b->value.text));
    return HandAndHand(b->value.text, node->value.text);
}

// Start 3 and count 2 on "abcdef" give s = 2 and c = 2, hence "cd". A start of 0 or missing acts
// like 1, and a missing count gives empty text.
static int32_t evalSubstr(ExprNode *node) {
    if (int32_t e = copyText(node, 0)) return e;
    int32_t L = textLen(node->value.text);
    int32_t s = whole(num(node, 1)) - 1;
    if (s < 0) s = 0;
    int32_t c = whole(num(node, 2));
    if (c > L - s) c = L - s;
    // A start past the end makes c negative, which keepRange would take as "the rest of the text".
    if (c < 0) c = 0;
    keepRange(node, s, c);
    return 0;
}

// Finds, replaces or cuts text in a private copy. The node's result type, read at the start,
// decides whether the outcome is a position or the edited text.
static int32_t evalMunger(ExprNode *node) {
    bool asNumber = node->resultType == exprTypeNumeric;
    ExprNode *text = argN(node, 0), *find = argN(node, 2), *repl = argN(node, 3);
    if (!text || !find || !repl) return paramErr;
    Handle h = nullptr;
    if (text->value.text && text->resultType == exprTypeCharacter) {
        h = text->value.text;
        if (OSErr e = HandToHand(&h)) return e;
    }
    int32_t L = textLen(h);
    int32_t s = whole(num(node, 1)) - 1;
    if (s < 0) s = 0;
    if (s > L) s = L;
    Handle findText = find->resultType == exprTypeCharacter ? find->value.text : nullptr;
    // With search text, n is its length; otherwise the argument is a number of characters to act
    // on.
    int32_t n = findText ? textLen(findText) : whole(find->value.d);
    Handle replText =
        repl->descriptor->code != kCodeMissing && repl->resultType == exprTypeCharacter ? repl->value.text : nullptr;
    int32_t result = 0;
    // With neither search nor replacement text this is a plain cut. "abcdef" from position 2 with
    // n = 3 gives s = 1 and keeps "bcd"; a negative n keeps all the rest. The result is then text
    // whatever type the node had.
    if (!findText && !replText) {
        if (h) {
            memmove(*h, *h + s, (size_t)(L - s));
            int32_t keep = L - s;
            if (n >= 0 && n < L - s) keep = n;
            SetHandleSize(h, keep);
        }
        asNumber = false;
    } else if (h) {
        // Munger only searches when the replacement pointer is null, and replaces n characters at
        // s when the search pointer is null. It returns a negative offset if nothing is found.
        result = Munger(h, s, findText ? *findText : nullptr, n, replText ? *replText : nullptr,
                        replText ? textLen(replText) : 0);
        if (!replText && findText == nullptr) result = -1;
    } else {
        result = -1;
    }
    if (asNumber) {
        // The working copy is released here because the node receives only the number, one-based,
        // or 0 for not found.
        if (h) DisposeHandle(h);
        node->value.d = result < 0 ? 0 : result + 1.0;
        return 0;
    }
    // The old value is cleared before the node takes over h, which the node owns from here on.
    exprNodeClearValue(node);
    node->resultType = exprTypeCharacter;
    node->value.text = h;
    return 0;
}

static bool isDelim(char c, Handle delims) { return delims && memchr(*delims, c, (size_t)textLen(delims)) != nullptr; }

// Words skip runs of delimiters, while items end at every single one. In "a,,b" split at commas,
// word 2 is "b", but item 2 is empty and item 3 is "b".
static int32_t evalWordItem(ExprNode *node) {
    bool item = node->descriptor->code == C("item");
    int32_t n = whole(num(node, 0));
    if (int32_t e = copyText(node, 1)) return e;
    ExprNode *d = argN(node, 2);
    Handle delims = d && d->resultType == exprTypeCharacter ? d->value.text : nullptr;
    Handle h = node->value.text;
    int32_t L = textLen(h);
    if (!textLen(delims)) {
        if (h) SetHandleSize(h, 0);
        return 0;
    }
    // Starting w at -1 for items makes the first step w + 1 = 0, so item 1 begins at the first
    // character; later steps jump over the previous item and its one delimiter.
    int32_t pos = 0, w = item ? -1 : 0;
    for (int32_t k = 0; k < n; k++) {
        pos += item ? w + 1 : w;
        if (!item)
            while (pos < L && isDelim((*h)[pos], delims)) pos++;
        w = 0;
        while (pos + w < L && !isDelim((*h)[pos + w], delims)) w++;
    }
    if (!item && n <= 0) {
        if (h) SetHandleSize(h, 0);
        return 0;
    }
    // Items past the last one step over the end: item 2 of "a" reaches pos 2 in a text of length
    // 1.
    if (pos > L) {
        if (h) SetHandleSize(h, 0);
        return 0;
    }
    keepRange(node, pos, w);
    return 0;
}

// Gives the one-based position, so "l" in "hello" is 3, and 0 when absent. If either text is empty
// the result is missing, not 0.
static int32_t evalContains(ExprNode *node) {
    ExprNode *a = argN(node, 0), *b = argN(node, 1);
    if (!len(a) || !len(b)) {
        node->value.d = numMissingValue();
        return 0;
    }
    int32_t r = Munger(a->value.text, 0, *b->value.text, len(b), nullptr, 0);
    node->value.d = r < 0 ? 0 : r + 1.0;
    return 0;
}

static int32_t evalLength(ExprNode *node) {
    node->value.d = len(argN(node, 0));
    return 0;
}

static int32_t evalCase(ExprNode *node) {
    if (int32_t e = copyText(node, 0)) return e;
    Handle h = node->value.text;
    int32_t L = textLen(h);
    // LowerText and UpperText take a 16-bit length, so long text is converted in blocks: 40000
    // bytes go as 32767 and then 7233.
    for (int32_t at = 0; at < L; at += 32767) {
        int16_t n = (int16_t)(L - at > 32767 ? 32767 : L - at);
        if (node->descriptor->code == C("abcd")) LowerText(*h + at, n);
        else UpperText(*h + at, n);
    }
    return 0;
}

// Only spaces at the end are removed; leading ones stay.
static int32_t evalTrim(ExprNode *node) {
    if (int32_t e = copyText(node, 0)) return e;
    Handle h = node->value.text;
    int32_t L = textLen(h);
    while (L > 0 && (*h)[L - 1] == ' ') L--;
    if (h) SetHandleSize(h, L);
    return 0;
}

static int32_t evalTextToNumber(ExprNode *node) {
    ExprNode *a = argN(node, 0);
    int32_t L = len(a);
    // Only the first 255 bytes are parsed, which is what the buffer is sized for. Empty or
    // non-text input stays missing.
    if (L > 255) L = 255;
    double d = numMissingValue();
    if (L) {
        unsigned char buf[256];
        memcpy(buf, *a->value.text, (size_t)L);
        d = node->descriptor->code == C("numd") ? dateParseText(buf, L) : numFromText(buf, L);
    }
    exprNodeSetNumber(node, d);
    return 0;
}

// Drops the leading padding that the formatters add. For "  42", n = 4 and from stops at 3,
// leaving 2 characters; an all-blank string leaves 0.
static int32_t setPascal(ExprNode *node, const unsigned char *s) {
    int32_t from = 1, n = s[0];
    while (from <= n && s[from] == ' ') from++;
    return exprNodeSetText(node, s + from, n - from + 1);
}

static int32_t evalNumberToText(ExprNode *node) {
    ExprNode *a = argN(node, 0);
    int32_t width = 17, code = 99;
    if (int32_t f = exprNodeColumnFormat(a)) {
        // A column's format packs the width above the low byte and the code in it: 0x0A02 means
        // width 10 and code 2. Codes of 100 and up, or a zero width, fall back to 17 and 99.
        if ((f & 0xFF) < 100 && (f >> 8) > 0) {
            width = f >> 8;
            code = f & 0xFF;
        }
    }
    Str255 s;
    numFormatDouble(s, a ? a->value.d : numMissingValue(), width, code);
    return setPascal(node, s);
}

static int32_t evalDateText(ExprNode *node) {
    uint32_t c = node->descriptor->code;
    int32_t code = c == C("chds") ? 101 : c == C("chdl") ? 102 : 103;
    Str255 s;
    dateFormatValue(s, num(node, 0), 31, code);
    return setPascal(node, s);
}

static int32_t evalDate(ExprNode *node) {
    // Day, month, year: stored formulas keep their arguments in this order.
    double d = num(node, 0), m = num(node, 1), y = num(node, 2);
    if (numIsMissing(d) || numIsMissing(m) || numIsMissing(y)) return exprNodeSetNumber(node, numMissingValue()), 0;
    // dateFromParts takes the month first, so the stored order 15, 3, 1999 is passed as 3, 15,
    // 1999.
    exprNodeSetNumber(node, dateFromParts(whole(m), whole(d), whole(y), 0, 0, 0));
    return 0;
}

static int32_t evalDatePart(ExprNode *node) {
    double v = num(node, 0);
    LongDateRec r = {};
    if (numIsMissing(v)) return exprNodeSetNumber(node, numMissingValue()), 0;
    dateFromSeconds(v, &r);
    double x;
    switch (node->descriptor->code) {
        case C("day "): x = r.day; break;
        case C("mon "): x = r.month; break;
        case C("year"): x = r.year; break;
        case C("dow "): x = r.dayOfWeek; break;
        // Zero is not a valid day of the year, so it is reported as missing; the week below gets
        // the same treatment.
        case C("doy "): x = r.dayOfYear ? r.dayOfYear : numMissingValue(); break;
        default: x = r.weekOfYear ? r.weekOfYear : numMissingValue(); break;
    }
    exprNodeSetNumber(node, x);
    return 0;
}

// The result includes the time of day, counted in seconds like the values evalDatePart takes
// apart.
static int32_t evalToday(ExprNode *node) {
    UInt32 secs = 0;
    GetDateTime(&secs);
    node->value.d = (double)secs;
    return 0;
}

static int32_t evalDuration(ExprNode *node) {
    double unit;
    switch (node->descriptor->code) {
        case C("amin"): unit = 60; break;
        case C("anhr"): unit = 3600; break;
        case C("aday"): unit = 86400; break;
        case C("awee"): unit = 604800; break;
        // A year is 365.25 days of 86400 seconds.
        default: unit = 31557600; break;
    }
    exprNodeSetNumber(node, num(node, 0) * unit);
    return 0;
}

// ---- row states

static const uint16_t kHues[12] = {0x0300, 0x0600, 0x0900, 0x0C00, 0x0400, 0x0700,
                                   0x0A00, 0x0D00, 0x0500, 0x0800, 0x0B00, 0x0E00};
static const uint16_t kShades[5] = {0x3000, 0x1000, 0x0000, 0x2000, 0x4000};

// Shared by text and row-state literals: the value is already in the node, so it is only marked
// constant.
static int32_t evalLiteralState(ExprNode *node) {
    node->flags |= exprNodeConstant;
    return 0;
}

// Bits are joined, not overridden, so two colours merge: 0x0100 and 0x0200 give 0x0300. Without
// children the state is 0.
static int32_t evalCombine(ExprNode *node) {
    uint16_t w = 0;
    for (ExprNode *c = exprEvalFirstChild(node); c; c = exprEvalNextSibling(c)) w |= c->value.state;
    exprNodeSetState(node, w);
    return 0;
}

static int32_t evalStateMaker(ExprNode *node) {
    double d = num(node, 0);
    bool m = numIsMissing(d);
    int32_t k = whole(d);
    // Tests the untruncated number, so 0.5 sets a flag even though k is 0. Missing sets none.
    bool flag = !m && d != 0;
    uint16_t w = 0;
    switch (node->descriptor->code) {
        // A negative hue counts from the end of the table.
        case C("hue "): w = m ? 0 : kHues[((k % 12) + 12) % 12]; break;
        // Shades outside -2 to 2 take the nearest end, and adding 2 turns that range into table
        // indexes 0 to 4.
        case C("shad"): w = m ? 0 : kShades[(k < -2 ? -2 : k > 2 ? 2 : k) + 2]; break;
        // Seven bits are kept, so 130 wraps to 2; the mark below keeps four, so 18 also wraps to
        // 2.
        case C("colr"): w = m ? 0 : (uint16_t)((k * 256) & 0x7F00); break;
        case C("mark"): w = m ? 0 : (uint16_t)((k * 16) & 0x00F0); break;
        case C("excl"): w = flag ? 0x0002 : 0; break;
        case C("labl"): w = flag ? 0x0008 : 0; break;
        case C("hide"): w = flag ? 0x0004 : 0; break;
        default: w = flag ? 0x0001 : 0; break;
    }
    exprNodeSetState(node, w);
    return 0;
}

static int32_t evalStateOf(ExprNode *node) {
    ExprNode *a = argN(node, 0);
    uint16_t w = a ? a->value.state : 0;
    double x;
    switch (node->descriptor->code) {
        // Hue and shade share this field and are read back as one number: 0x1300 gives 19.
        case C("clof"): x = (w & 0x7F00) / 256; break;
        case C("mkof"): x = (w & 0x00F0) / 16; break;
        case C("excd"): x = (w & 0x0002) ? 1 : 0; break;
        case C("lbld"): x = (w & 0x0008) ? 1 : 0; break;
        case C("hidn"): x = (w & 0x0004) ? 1 : 0; break;
        default: x = (w & 0x0001) ? 1 : 0; break;
    }
    node->value.d = x;
    return 0;
}

// Sets only frmEvaluate, and returns 0 without touching h for codes it does not handle, so a
// caller can tell that no evaluator was assigned.
Boolean exprTextHandlers(uint32_t code, FrmHandlers *h) {
    FrmStepProc p = nullptr;
    switch (code) {
        case kCodeText:
        case kCodeRowState: p = evalLiteralState; break;
        case C("||  "): p = evalConcat; break;
        case C("subs"): p = evalSubstr; break;
        case C("mung"): p = evalMunger; break;
        case C("word"):
        case C("item"): p = evalWordItem; break;
        case C("cont"): p = evalContains; break;
        case C("leng"): p = evalLength; break;
        case C("abcd"):
        case C("ABCD"): p = evalCase; break;
        case C("trim"): p = evalTrim; break;
        case C("num "):
        case C("numd"): p = evalTextToNumber; break;
        case C("char"): p = evalNumberToText; break;
        case C("chds"):
        case C("chdl"):
        case C("chda"): p = evalDateText; break;
        case C("date"): p = evalDate; break;
        case C("day "):
        case C("mon "):
        case C("year"):
        case C("dow "):
        case C("doy "):
        case C("woy "): p = evalDatePart; break;
        case C("tday"): p = evalToday; break;
        case C("amin"):
        case C("anhr"):
        case C("aday"):
        case C("awee"):
        case C("ayea"): p = evalDuration; break;
        case 0xC7C82020: p = evalCombine; break;
        case C("hue "):
        case C("shad"):
        case C("colr"):
        case C("mark"):
        case C("excl"):
        case C("labl"):
        case C("hide"):
        case C("sel "): p = evalStateMaker; break;
        case C("clof"):
        case C("mkof"):
        case C("excd"):
        case C("lbld"):
        case C("hidn"):
        case C("seld"): p = evalStateOf; break;
        default: return 0;
    }
    h->frmEvaluate = p;
    return 1;
}

// The table description header: writer and reader.
#include "io/txtdesc.h"

#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "io/txtbuffer.h"
#include "io/txtimport.h"
#include "kit/file.h"
#include "table/smdedit.h"

// Writes a table's description as keywords and reads such a header back into a new table. Both
// directions load the same numbered word list, so the item numbers in the code tie writer, reader
// and list order together. Reading goes byte by byte through peekByte and takeByte:
// readTableKeywords handles the table level and hands a column to addColumn, then to readColumn. A
// failure is recorded in the reader and passed up as false or 0 to txtImpReadDescription, which
// shows the message and disposes of the partial table.
enum { kwCount = 28, kwMax = 30 };
enum {
    errFirstWord = 7,
    errUnknown = 8,
    errInteger = 9,
    errOrder = 12,
    errLong = 13,
    errSyntax = 14,
    errTooMany = 15,
    errEndOfFile = 16,
    errColumns = 17
};

// Indexed by list item, so entry 0 is unused. Items 19 to 21 are the data types, 22 to 24 the
// model types, 25 the format prefix, 26 and 27 the lock values, and 28 the quote characters.
struct Keywords {
    Str255 word[kwCount + 1];  // without a trailing "="
    bool takesValue[kwCount + 1];
    unsigned char open, close;
};

static void loadKeywords(Keywords *k) {
    for (int32_t i = 1; i <= kwCount; i++) {
        pstrGetIndStringMax(k->word[i], 256, txtDescList, (int16_t)i);
        if (k->word[i][0] > kwMax) k->word[i][0] = kwMax;
        // A trailing "=" in the list is what marks a keyword as taking a value. It is cut off
        // here, so a four-character "abc=" is kept as "abc" with the flag set, and putKeyword adds
        // it again.
        k->takesValue[i] = k->word[i][0] > 0 && k->word[i][k->word[i][0]] == '=';
        if (k->takesValue[i]) k->word[i][0]--;
    }
    // A one-character item 28 serves as both opening and closing quote, and an empty one falls
    // back to the plain double quote.
    k->open = k->word[28][0] >= 1 ? k->word[28][1] : '"';
    k->close = k->word[28][0] >= 2 ? k->word[28][2] : k->open;
}

// ---- writing ----------------------------------------------------------------

static void putKeyword(TxtOut *o, const Keywords *k, int32_t item) {
    Str255 s;
    pstrCopyMax(k->word[item], s, 31);
    if (k->takesValue[item] && s[0] < 31) s[++s[0]] = '=';
    txtOutPString(o, s);
}

static void putQuoted(TxtOut *o, const Keywords *k, ConstStr255Param text, int32_t max) {
    txtOutByte(o, k->open);
    // The limit counts the program's characters, before txtOutBytes turns them into UTF-8, so the
    // file may hold more bytes than max.
    txtOutBytes(o, text + 1, text[0] < max ? text[0] : max);
    txtOutByte(o, k->close);
}

static void putNumber(TxtOut *o, int32_t v) {
    Str255 s;
    s[0] = 0;
    pstrAppendLong(s, v);
    txtOutPString(o, s);
}

static void putLine(TxtOut *o, int32_t tabs) {
    txtOutByte(o, '\r');
    for (int32_t i = 0; i < tabs; i++) txtOutByte(o, '\t');
}

static void writeColumn(TxtOut *o, const Keywords *k, SmdVar *v) {
    putLine(o, 1);
    putKeyword(o, k, 9);
    txtOutByte(o, ' ');
    putKeyword(o, k, 10);
    putLine(o, 2);
    putKeyword(o, k, 12);
    putQuoted(o, k, smdVarName(v), 31);
    int32_t type = smdVarType(v);
    putLine(o, 2);
    putKeyword(o, k, 13);
    // A type other than character or row state is written with item 19.
    txtOutPString(o, k->word[type == smdCharacter ? 20 : type == smdRowState ? 21 : 19]);
    int32_t width = smdVarFieldWidth(v), code = smdVarDecimals(v);
    if (type == smdNumeric) {
        putLine(o, 2);
        putKeyword(o, k, 15);
        // A code of 98 or more is written as the prefix, the width and a bare dot. Width 10 with
        // code 2 gives "10.2", with code 99 the prefix and "10.", which readFormat turns back into
        // 99.
        if (code >= 98) txtOutPString(o, k->word[25]);
        putNumber(o, width);
        txtOutByte(o, '.');
        if (code < 98) putNumber(o, code);
    } else if (type == smdCharacter) {
        putLine(o, 2);
        putKeyword(o, k, 14);
        putNumber(o, width);
    }
    int32_t model = smdVarModelType(v);
    // A model type outside 0 to 2, such as the -1 that addColumn sets, has no word and is left
    // out.
    if (model >= 0 && model <= 2) {
        putLine(o, 2);
        putKeyword(o, k, 16);
        txtOutPString(o, k->word[22 + model]);
    }
    unsigned char *notes = smdVarGetNotes(v);
    if (notes && notes[0]) {
        putLine(o, 2);
        putKeyword(o, k, 18);
        putQuoted(o, k, notes, 255);
    }
    putLine(o, 1);
    putKeyword(o, k, 11);
}

int32_t txtExpWriteDescription(SmdTable *t, ConstStr255Param name, int16_t refNum, unsigned char *buffer) {
    Keywords *k = (Keywords *)MEMNewClearAlert((int32_t)sizeof(Keywords), PSTR("descKeywords"));
    if (!k) return memFullErr;
    loadKeywords(k);
    // The buffer belongs to the caller and must hold txtOutSize bytes.
    TxtOut o = {refNum, buffer, 0, 0};
    putKeyword(&o, k, 1);
    txtOutByte(&o, ' ');
    putKeyword(&o, k, 2);
    putLine(&o, 1);
    putKeyword(&o, k, 4);
    putQuoted(&o, k, name ? name : PSTR(""), 63);
    putLine(&o, 1);
    putKeyword(&o, k, 5);
    putNumber(&o, smdGetRowCount(t));
    putLine(&o, 1);
    putKeyword(&o, k, 6);
    putNumber(&o, smdGetColCount(t));
    if (smdIsLocked(t)) {
        putLine(&o, 1);
        putKeyword(&o, k, 7);
        txtOutPString(&o, k->word[26]);
    }
    unsigned char *notes = smdGetNotes(t);
    if (notes && notes[0]) {
        putLine(&o, 1);
        putKeyword(&o, k, 8);
        putQuoted(&o, k, notes, 255);
    }
    for (int32_t i = 0; i < smdGetColCount(t); i++) writeColumn(&o, k, smdGetVar(t, i));
    putLine(&o, 0);
    putKeyword(&o, k, 3);
    txtOutByte(&o, '\r');
    txtOutByte(&o, '\r');
    // The put calls above return nothing; the first write error stays in o and comes out here,
    // together with the last unwritten bytes.
    int32_t err = txtOutFlush(&o);
    MEMFree(&k);
    return err;
}

// ---- reading ----------------------------------------------------------------

struct DescReader {
    TextReader *r;
    Keywords k;
    int32_t error;  // keyword error (shown at the end), or -1 read error
    bool hasEq;     // the keyword just read was followed by "="
    // Null until makeTable runs. The reader owns it until a successful read passes it to the
    // caller.
    SmdTable *t;
    SmdVar *column;  // the column being described
    int32_t declaredCols;
    // Tells a declared count of 0 from no count at all.
    bool colsDeclared;
    int32_t declaredRows;
    Str255 tableName;
    bool named;
    Str255 notes;
    bool locked;
};

// Set by the last read that found a name and cleared at the start of each read.
static Str255 gDescName;
const unsigned char *txtImpDescriptionName(void) { return gDescName; }

// The next byte without taking it: 1, 0 at the end, or the read error.
static int32_t peekByte(DescReader *d, unsigned char *c) {
    TextReader *r = d->r;
    if (r->bytesLeft <= 0) {
        int32_t n = txtFillBuffer(r);
        if (n < 0) {
            // The final alert is shown only for positive codes, so -1 leaves a read error without
            // a message from here.
            d->error = -1;
            return n;
        }
        if (n == 0) return 0;
    }
    *c = *r->current;
    return 1;
}

static void takeByte(TextReader *r) {
    // Needs a peekByte that returned 1 just before, since nothing here checks that a byte is left.
    r->current++;
    r->bytesLeft--;
}

static bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static void skipSpace(DescReader *d) {
    unsigned char c;
    while (peekByte(d, &c) > 0 && isSpace(c)) takeByte(d->r);
}

static bool fail(DescReader *d, int32_t code) {
    // The first code is kept, so a later failure on the way out cannot hide the cause. The false
    // result lets callers return it directly.
    if (!d->error) d->error = code;
    return false;
}

// A word up to a blank, tab, line end or (when stopAtEq) "="; at most 30
// characters. Then, with stopAtEq, an "=" after blanks and line ends.
static bool readWord(DescReader *d, StringPtr out, bool stopAtEq) {
    skipSpace(d);
    out[0] = 0;
    unsigned char c;
    int32_t got;
    while ((got = peekByte(d, &c)) > 0 && !isSpace(c) && !(stopAtEq && c == '=')) {
        // The check comes before the store, so a word of exactly 30 characters passes and the 31st
        // is refused.
        if (out[0] >= kwMax) return fail(d, errLong);
        out[++out[0]] = c;
        takeByte(d->r);
    }
    if (got < 0) return false;
    d->hasEq = false;
    if (stopAtEq) {
        // Looking ahead lets the "=" stand apart from its keyword, even on the next line. If there
        // is none, only blanks have been consumed.
        skipSpace(d);
        if (peekByte(d, &c) > 0 && c == '=') {
            takeByte(d->r);
            d->hasEq = true;
        }
    }
    // The look-ahead may itself have hit a read error, which shows only in d->error.
    return d->error == 0;
}

// A value: quoted (may hold blanks and line ends) or up to a blank. A
// UTF-8 file's value is read whole, then made the program's characters.
static bool readValue(DescReader *d, StringPtr out, int32_t max) {
    // Each of the program's characters takes at most three bytes in UTF-8, so 255 of them fit.
    // This holds only while max is 255 or less.
    unsigned char c, raw[3 * 255];
    int32_t n = 0, room = 3 * max;
    out[0] = 0;
    while (peekByte(d, &c) > 0 && (c == ' ' || c == '\t')) takeByte(d->r);
    if (d->error) return false;
    if (peekByte(d, &c) > 0 && c == d->k.open) {
        takeByte(d->r);
        for (;;) {
            int32_t got = peekByte(d, &c);
            if (got < 0) return false;
            // An open quote must be closed; an unquoted value may simply end with the file.
            if (got == 0) return fail(d, errEndOfFile);
            takeByte(d->r);
            // Tested before the room check, so a value that fills the room exactly can still be
            // closed.
            if (c == d->k.close) break;
            if (n >= room) return fail(d, errLong);
            raw[n++] = c;
        }
    } else {
        while (peekByte(d, &c) > 0 && !isSpace(c)) {
            if (n >= room) return fail(d, errLong);
            raw[n++] = c;
            takeByte(d->r);
        }
        if (d->error) return false;
    }
    n = txtImpFileText(raw, n);
    // The earlier checks count file bytes, this one characters. With max 30, 40 plain letters pass
    // the room of 90 and are refused here.
    if (n > max) return fail(d, errLong);
    out[0] = (unsigned char)n;
    memcpy(out + 1, raw, (size_t)n);
    return true;
}

static bool parseInteger(ConstStr255Param s, int32_t from, int32_t to, int32_t *out) {
    int64_t v = 0;
    bool neg = from <= to && s[from] == '-';
    if (neg) from++;
    // Catches an empty range and a lone minus sign.
    if (from > to) return false;
    for (int32_t i = from; i <= to; i++) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // Capping after each digit keeps the 64-bit value from overflowing however long the text
        // is: "99999999999" gives 2147483647.
        if (v > INT32_MAX) v = INT32_MAX;
    }
    *out = (int32_t)(neg ? -v : v);
    return true;
}

static bool readInteger(DescReader *d, int32_t *out) {
    Str255 s;
    if (!readValue(d, s, kwMax)) return false;
    if (!parseInteger(s, 1, s[0], out)) return fail(d, errInteger);
    return true;
}

// The item among first..last that the word names, or 0.
static int32_t lookup(const DescReader *d, ConstStr255Param word, int32_t first, int32_t last) {
    // The range decides which item a word means when two items share the same text, as items 3 and
    // 11 may. Empty list entries never match.
    for (int32_t i = first; i <= last; i++)
        if (d->k.word[i][0] && pstrCompare(word, d->k.word[i]) == 0 && word[0] == d->k.word[i][0]) return i;
    return 0;
}

// The next keyword of the range with its "=" checked; 0 after an error.
static int32_t readKeyword(DescReader *d, int32_t first, int32_t last) {
    Str255 w;
    if (!readWord(d, w, true)) return 0;
    int32_t item = lookup(d, w, first, last);
    // An empty word, as read at the end of the file, matches nothing and also ends here.
    if (!item) return fail(d, errUnknown), 0;
    // Wrong both ways: a value keyword without "=" and a plain keyword followed by one.
    if (d->hasEq != d->k.takesValue[item]) return fail(d, errSyntax), 0;
    return item;
}

static bool makeTable(DescReader *d) {
    // The table is made at the first need, so that a column count read earlier can size it.
    if (d->t) return true;
    d->t = smdNew(d->colsDeclared && d->declaredCols > 0 ? d->declaredCols : 0, 0);
    return d->t != nullptr;
}

static bool appendNotes(DescReader *d, StringPtr notes) {
    Str255 s;
    if (!readValue(d, s, 255)) return false;
    // Repeated notes are joined with nothing between them and cut at 255: with 200 held and 100
    // read, 55 are added.
    int32_t n = s[0] < 255 - notes[0] ? s[0] : 255 - notes[0];
    memcpy(notes + 1 + notes[0], s + 1, (size_t)n);
    notes[0] = (unsigned char)(notes[0] + n);
    return true;
}

static bool addColumn(DescReader *d) {
    if (!makeTable(d)) return false;
    // After a declared count of 0, the first described column already fails.
    if (d->colsDeclared && smdGetColCount(d->t) >= d->declaredCols) return fail(d, errTooMany);
    SmdVar *v = smdVarNew(d->t, nullptr, 0, smdCharacter, 2, 0);
    if (!v) return false;
    if (smdAddVar(d->t, v, -1) < 0) {
        // The table did not take the column, so it is still ours to dispose of. Only a full table
        // gets a message; other failures return false without a code.
        smdVarDispose(v);
        return smdGetColCount(d->t) >= txtImpMostColumns ? fail(d, errColumns) : false;
    }
    v->dataType = 0;  // typed by the import
    // Outside 0 to 2, so it means that no model type was given.
    v->modelType = -1;
    v->fieldWidth = 0;
    v->decimals = 0;
    d->column = v;
    return true;
}

static bool readFormat(DescReader *d, SmdVar *v) {
    Str255 s;
    if (!readValue(d, s, kwMax)) return false;
    int32_t from = 1;
    const unsigned char *prefix = d->k.word[25];
    bool prefixed = prefix[0] && s[0] >= prefix[0] && memcmp(s + 1, prefix + 1, prefix[0]) == 0;
    if (prefixed) {
        from += prefix[0];
        // The writer treats 98 and up as the prefixed format, so this value survives an export and
        // import.
        v->decimals = 99;
    }
    // Without a dot this stops one past the end, and the whole rest is the width.
    int32_t dot = from;
    while (dot <= s[0] && s[dot] != '.') dot++;
    int32_t width;
    // For "10.2" the dot is at 3, so characters 1 to 2 give width 10 and character 4 gives 2
    // decimals. "40.20" is cut to 30 and 15.
    if (!parseInteger(s, from, dot - 1, &width) || width < 0) return fail(d, errSyntax);
    v->fieldWidth = (uint8_t)(width > 30 ? 30 : width);
    // A dot at the very end, as in "10.", leaves the decimals as they were. Digits after it are
    // refused when the prefix is present.
    if (dot < s[0]) {
        int32_t dec;
        if (prefixed || !parseInteger(s, dot + 1, s[0], &dec) || dec < 0) return fail(d, errSyntax);
        v->decimals = (uint8_t)(dec > 15 ? 15 : dec);
    }
    return true;
}

// The keywords of one column; true when the column ended, with *endAll when
// its end was also the header's.
static bool readColumn(DescReader *d, bool *endAll) {
    SmdVar *v = d->column;
    bool begun = false;
    *endAll = false;
    Str255 s, notes;
    notes[0] = 0;
    for (;;) {
        int32_t item = readKeyword(d, 10, 18);
        if (!item) return false;
        switch (item) {
            case 10:
                // The begin word may come once, but it need not be the first keyword of the
                // column.
                if (begun) return fail(d, errOrder);
                begun = true;
                break;
            case 11:
                if (!begun) {
                    // A column without a begin word has no end of its own. If both levels use the
                    // same end word, this one closes the whole header; otherwise it is out of
                    // order.
                    if (pstrEqual(d->k.word[11], d->k.word[3])) {
                        *endAll = true;
                        break;
                    }
                    return fail(d, errOrder);
                }
                break;
            case 12:
                if (!readValue(d, s, kwMax)) return false;
                smdVarSetName(d->t, v, s);
                break;
            case 13: {
                if (!readValue(d, s, kwMax)) return false;
                int32_t t = lookup(d, s, 19, 21);
                if (!t) return fail(d, errUnknown);
                // Items 19 to 21 become types 1 to 3.
                v->dataType = (int8_t)(t - 18);
                break;
            }
            case 14: {
                int32_t w;
                if (!readInteger(d, &w)) return false;
                // Held to 0 to 255 because the field is one byte; a plain cast would turn 300 into
                // 44.
                v->fieldWidth = (uint8_t)(w > 255 ? 255 : w < 0 ? 0 : w);
                break;
            }
            case 15:
                if (!readFormat(d, v)) return false;
                break;
            case 16: {
                if (!readValue(d, s, kwMax)) return false;
                int32_t m = lookup(d, s, 22, 24);
                if (!m) return fail(d, errUnknown);
                // Items 22 to 24 become 0 to 2, the reverse of the writer's 22 + model.
                v->modelType = (int8_t)(m - 22);
                break;
            }
            case 17:
                if (!readValue(d, s, kwMax)) return false;
                if (!pstrEqual(s, d->k.word[27])) return fail(d, errSyntax);
                smdVarSetLockRaw(d->t, v, 1);
                break;
            case 18:
                if (!appendNotes(d, notes)) return false;
                // The local text grows with each notes keyword, so every call passes all the notes
                // read so far.
                if (!smdVarSetNotes(d->t, v, notes)) return false;
                break;
        }
        // The breaks above leave only the switch, so both kinds of column end return here.
        if (item == 11) return true;
    }
}

static bool readTableKeywords(DescReader *d) {
    Str255 s;
    bool begun = false, first = true;
    for (;;) {
        // The range takes in item 10 as well, which at this level is accepted and has no effect.
        int32_t item = readKeyword(d, 2, 10);
        if (!item) return false;
        bool wasFirst = first;
        first = false;
        switch (item) {
            case 2:
                // The begin word counts only as the very first keyword, since without it the loop
                // ends after one keyword.
                if (!wasFirst) return fail(d, errOrder);
                begun = true;
                break;
            case 3:
                if (!begun) return fail(d, errOrder);
                return true;
            case 4:
                if (!readValue(d, s, 63)) return false;
                pstrCopy(s, d->tableName);
                d->named = true;
                break;
            case 5:
                if (!readInteger(d, &d->declaredRows)) return false;
                if (d->declaredRows < 0) return fail(d, errInteger);
                break;
            case 6:
                // No table holds more columns than the column list can.
                if (!readInteger(d, &d->declaredCols)) return false;
                if (d->declaredCols < 0) return fail(d, errInteger);
                if (d->declaredCols > 32767 - 10) return fail(d, errColumns);
                d->colsDeclared = true;
                break;
            case 7:
                if (!readValue(d, s, kwMax)) return false;
                if (!pstrEqual(s, d->k.word[26])) return fail(d, errUnknown);
                d->locked = true;
                break;
            case 8:
                if (!appendNotes(d, d->notes)) return false;
                break;
            case 9: {
                if (!addColumn(d)) return false;
                bool endAll = false;
                if (!readColumn(d, &endAll)) return false;
                // The column used up the header's end word, so reading on would take the data for
                // keywords.
                if (endAll) return true;
                break;
            }
            default: break;  // a column begin at table level
        }
        if (!begun) return true;  // without a begin, one keyword is the header
    }
}

int32_t txtImpReadDescription(SmdTable **table, TextReader *r) {
    *table = nullptr;
    gDescName[0] = 0;
    // The cleared block matters: no table, no error, no names and no declared counts are all zero.
    DescReader *d = (DescReader *)MEMNewClearAlert((int32_t)sizeof(DescReader), PSTR("descReader"));
    if (!d) return -1;
    d->r = r;
    loadKeywords(&d->k);
    Str255 w;
    bool ok = false;
    skipSpace(d);
    // The first word ends at a blank only.
    unsigned char c;
    // Read by hand rather than with readWord, so an "=" stays in the word and nothing after it is
    // skipped.
    w[0] = 0;
    while (peekByte(d, &c) > 0 && !isSpace(c)) {
        if (w[0] >= kwMax) {
            fail(d, errLong);
            break;
        }
        w[++w[0]] = c;
        takeByte(r);
    }
    if (!d->error && !pstrEqual(w, d->k.word[1])) fail(d, errFirstWord);
    if (!d->error) ok = readTableKeywords(d);
    // A header without columns has not made a table yet.
    if (ok) ok = makeTable(d);
    if (ok) {
        if (d->named) {
            smdSetName(d->t, d->tableName);
            pstrCopy(d->tableName, gDescName);
        }
        if (d->notes[0]) ok = smdSetNotes(d->t, d->notes) != 0;
        // A count larger than the columns described is made up with untyped ones: 5 declared and 3
        // described adds 2. A failure there fails the whole read.
        if (d->locked) smdSetLocked(d->t, 1);
        while (ok && d->colsDeclared && smdGetColCount(d->t) < d->declaredCols) ok = addColumn(d);
    }
    // Without a declared row count the result is 0, which still means success; -1 is kept for
    // failure.
    int32_t result = d->declaredRows > 0 ? d->declaredRows : 0;
    if (!ok) {
        if (d->error > 0) alertIndString(4253, (int16_t)d->error);
        smdDispose(d->t);
        result = -1;
    } else {
        *table = d->t;
    }
    MEMFree(&d);
    return result;
}

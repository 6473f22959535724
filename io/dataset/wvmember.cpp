// The member's structure (the paged layout's subheaders or the short
// layout's fixed records), the two format tables, and the variable
// descriptors that WVvinfo and WVvbind hand out.
#include <cstdio>
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "io/dataset/wvstate.h"

// ---- format tables

struct WvFormatEntry {
    // The name is eight characters padded with blanks, because wvFormatFind compares exactly
    // eight; the ninth byte holds the NUL.
    char name[9];
    // The defaults replace a zero width or zero decimals in wvFormatResolve; the limits then clamp
    // the result.
    int16_t minWidth, maxWidth, maxDecimals, defWidth, defDecimals, kind;
};

// Rows must stay in ascending byte order, since wvFormatFind searches by halves. The blank row
// must stay first: it serves unknown names. A row's index is also the high part of the format
// code, so an inserted row changes the codes of those after it.
static const WvFormatEntry numericTable[] = {
    {"        ", 1, 32, 31, 12, 99, 1},  {"BEST    ", 1, 32, 31, 12, 0, 1},    {"COMMA   ", 2, 32, 31, 6, 0, 1},
    {"D       ", 1, 32, 16, 12, 3, 1},   {"DATE    ", 5, 9, 8, 7, 0, 256},     {"DATETIME", 7, 40, 39, 16, 0, 1024},
    {"DAY     ", 2, 32, 31, 2, 0, 256},  {"DDMMYY  ", 2, 10, 9, 8, 0, 256},    {"DOLLAR  ", 2, 32, 31, 6, 0, 2},
    {"DOWNAME ", 1, 32, 31, 9, 0, 256},  {"DTAMPM  ", 7, 40, 39, 17, 0, 1024}, {"E       ", 7, 32, 31, 12, 0, 1},
    {"F       ", 1, 32, 32, 1, 0, 1},    {"FRACT   ", 4, 32, 0, 10, 0, 1},     {"FREE    ", 1, 32, 0, 12, 99, 1},
    {"HEX     ", 1, 16, 0, 8, 0, 1},     {"HHMM    ", 2, 20, 19, 5, 0, 512},   {"HOUR    ", 2, 20, 19, 2, 0, 512},
    {"K       ", 2, 32, 0, 12, 0, 1},    {"KB      ", 3, 32, 0, 12, 0, 1},     {"MMDDYY  ", 2, 10, 9, 8, 0, 256},
    {"MMSS    ", 2, 20, 19, 5, 0, 512},  {"MMYY    ", 5, 32, 31, 7, 0, 256},   {"MONNAME ", 1, 32, 31, 9, 0, 256},
    {"MONTH   ", 1, 32, 31, 2, 0, 256},  {"MONYY   ", 5, 7, 6, 5, 0, 256},     {"PERCENT ", 4, 32, 2, 6, 0, 1},
    {"QTR     ", 1, 32, 31, 1, 0, 256},  {"SSN     ", 11, 11, 0, 11, 0, 1},    {"TIME    ", 2, 20, 19, 8, 0, 512},
    {"WEEKDATE", 3, 37, 36, 29, 0, 256}, {"WORDDATE", 3, 32, 31, 18, 0, 256},  {"WORDF   ", 5, 200, 0, 10, 0, 1},
    {"WORDS   ", 5, 200, 0, 10, 0, 1},   {"YEAR    ", 2, 32, 31, 4, 0, 256},   {"YYMM    ", 5, 32, 31, 7, 0, 256},
    {"YYMMDD  ", 2, 10, 9, 8, 0, 256},   {"YYMON   ", 5, 32, 31, 7, 0, 256},   {"YYQ     ", 4, 6, 5, 4, 0, 256},
    {"Z       ", 1, 32, 32, 1, 0, 1},
};
// The same ordering rule holds here, but the indexes are separate: F is row 12 of the numeric
// table and row 2 of this one, so a code means nothing without the variable's type.
static const WvFormatEntry characterTable[] = {
    {"        ", 1, 200, 0, 1, 0, 16}, {"CHAR    ", 1, 200, 0, 8, 0, 16}, {"F       ", 1, 200, 0, 8, 0, 16},
    {"FREE    ", 1, 200, 0, 0, 0, 16}, {"FREEC   ", 1, 200, 0, 0, 0, 16}, {"HEX     ", 1, 200, 0, 2, 0, 16},
    {"VARYING ", 1, 200, 0, 8, 0, 16},
};
// These counts bound the search and size the lists of WVfinfo; the assertions below stop the build
// when a row is added without changing them.
static const int32_t numericCount = 40, characterCount = 7;
static_assert(sizeof numericTable / sizeof numericTable[0] == 40, "numeric formats");
static_assert(sizeof characterTable / sizeof characterTable[0] == 7, "character formats");

// Length of text without its trailing blanks (and NULs).
static int32_t trimmed(const char *s, int32_t n) {
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == 0)) n--;
    return n;
}

// The text's trimmed characters and a NUL into dst; their count.
static int32_t putText(char *dst, const char *src, int32_t n) {
    // A text without trailing blanks keeps all n characters, so dst needs room for n + 1 bytes.
    n = trimmed(src, n);
    memcpy(dst, src, (size_t)n);
    dst[n] = 0;
    return n;
}

// Compares as if the shorter text were padded with blanks, giving -1, 0 or 1. A null text counts
// as empty and a length of -1 means the text ends with a NUL. "F" with length 1 therefore equals
// "F       " with length 8.
int32_t wvPadCompare(const char *a, int32_t la, const char *b, int32_t lb) {
    if (!a) a = "", la = 0;
    if (!b) b = "", lb = 0;
    if (la == -1) la = (int32_t)strlen(a);
    if (lb == -1) lb = (int32_t)strlen(b);
    int32_t n = la < lb ? la : lb;
    for (int32_t i = 0; i < n; i++)
        if (a[i] != b[i]) return (uint8_t)a[i] < (uint8_t)b[i] ? -1 : 1;
    // The common part is equal, so the longer text's tail is weighed against blanks. For "DATE"
    // and "DATETIME" the tail is "TIME", 'T' is above a blank and sign is -1, so the result is -1.
    const char *rest = la > lb ? a : b;
    int32_t restLength = la > lb ? la : lb, sign = la > lb ? 1 : -1;
    for (int32_t i = n; i < restLength; i++)
        if (rest[i] != ' ') return (uint8_t)rest[i] < ' ' ? -sign : sign;
    return 0;
}

// Returns the zero-based row, or -1 when the name is not in the table. An empty name equals the
// blank row through the padding and gives 0.
int32_t wvFormatFind(const char *name, int32_t length, int32_t table) {
    const WvFormatEntry *t = table == 1 ? numericTable : characterTable;
    // The bounds are one-based, hence the middle - 1 both for the row compared and for the result.
    int32_t low = 1, high = table == 1 ? numericCount : characterCount;
    while (low <= high) {
        int32_t middle = (low + high) / 2;
        int32_t c = wvPadCompare(name, length, t[middle - 1].name, 8);
        if (c < 0) high = middle - 1;
        else if (c > 0) low = middle + 1;
        else return middle - 1;
    }
    return -1;
}

// Writes exactly 16 characters, padded with blanks and without a NUL, so callers pass the length
// on. Numeric DOLLAR with width 10 and 2 decimals gives "DOLLAR10.2"; character CHAR with width 8
// gives "$CHAR8.".
void wvFormatText(int32_t type, const char *name, int32_t length, int32_t width, int32_t decimals, char *out) {
    memset(out, ' ', 16);
    // With no name, width or decimals the text stays blank, which putText later trims to length 0
    // instead of showing a lone point.
    if ((length <= 0 || name[0] == ' ') && width == 0 && decimals == 0) return;
    char text[64];
    // The precision limits the name to length characters, so it needs no NUL of its own.
    int32_t n = snprintf(text, sizeof text, "%s%.*s", type == 1 ? "" : "$", length < 0 ? 0 : (int)length, name);
    if (width) n += snprintf(text + n, sizeof text - (size_t)n, "%d", (int)width);
    // The point overwrites the NUL that snprintf left, so from here n alone tells where the text
    // ends.
    text[n++] = '.';
    if (decimals) n += snprintf(text + n, sizeof text - (size_t)n, "%d", (int)decimals);
    memcpy(out, text, (size_t)(n > 16 ? 16 : n));
}

// Width, decimals and justification go in as wishes, with 0 for none, and come back settled.
// Numeric COMMA with width 0 and 2 decimals finds row 2, takes width 6 and yields the code 2 *
// 65536 + 6 * 256 + 2 = 132610.
void wvFormatResolve(int32_t type, const char *name, int32_t nameLength, int32_t varLength, int32_t *width,
                     int32_t *decimals, int32_t *justification, int32_t defaultDecimals, int32_t *code,
                     int32_t *displayWidth, int32_t *kind) {
    int32_t table = type == 1 ? 1 : 2;
    const WvFormatEntry *t = table == 1 ? numericTable : characterTable;
    // The caller's default comes before the table's own, so it wins over defDecimals, but it is
    // still subject to the clamp below.
    if (table == 1 && *decimals == 0 && defaultDecimals) *decimals = defaultDecimals;
    int32_t i = wvFormatFind(name, nameLength, table);
    // An unknown name is no error: it falls back to the blank row and takes its limits and kind.
    if (i < 0) i = wvFormatFind("", 0, table);
    const WvFormatEntry &e = t[i];
    int32_t w = *width;
    // A character variable defaults to its own length, not to defWidth; a length of 300 is then
    // cut to the row's maximum of 200.
    if (w == 0) w = table == 2 ? varLength : e.defWidth;
    if (w > e.maxWidth) w = e.maxWidth;
    if (w < e.minWidth) w = e.minWidth;
    int32_t d = *decimals;
    if (d == 0) d = e.defDecimals;
    // Values of 99 and above pass unclamped, so the 99 that the blank and FREE numeric rows give
    // as default reaches the caller although their maximum is lower.
    if (d < 99) {
        if (d > e.maxDecimals) d = e.maxDecimals;
        if (d < 0) d = 0;
    }
    *width = w;
    *decimals = d;
    *code = i * 65536 + w * 256 + d;
    *displayWidth = w;
    *kind = e.kind;
    // The values are those WVvbind sets for its modes: 1 for right, the numeric default, and 2 for
    // left, the character default.
    if (*justification == 0) *justification = table == 1 ? 1 : 2;
}

// ---- paged layout

static const int32_t wvMaxVars = 32767;

// Replaces the variable array with a cleared one and restarts varsFound, so variables parsed
// earlier are lost. The count is checked before it enters the size multiplication.
static int32_t varsNew(WvFileState *s, int32_t count) {
    if (count < 0 || count > wvMaxVars) return wvErrNotDataSet;
    MEMFree(&s->vars);
    // With no variables one entry is still allocated, so a null array means failure and nothing
    // else.
    s->vars = (WvSourceVar *)MEMNewClear((int32_t)sizeof(WvSourceVar) * (count ? count : 1), PSTR("wvSourceVars"));
    s->varCount = count;
    s->varsFound = 0;
    return s->vars ? 0 : wvErrMemory;
}

static WvPagePointer pagePointerAt(const WvFileState *s, const uint8_t *p) {
    return WvPagePointer{wvGet32(s, p), wvGet16(s, p + 4)};
}

// After the 16-byte page header, eight records and their one byte of deletion bits take 8n + 1
// bytes; what is left, less one more map byte, holds r single records. With 4096-byte pages and n
// = 50, g is 4080 / 401 = 10, 70 bytes remain, r is 69 / 50 = 1, and the page takes 81 records.
static void recordsPerPage(WvFileState *s) {
    int64_t P = s->pageSize, n = s->obsLength, g, r = 0;
    if (n <= 0) {
        g = (P - 16) / 9;
    } else {
        g = (P - 16) / (8 * n + 1);
        r = (P - 16 - g * (8 * n + 1) - 1) / n;
        // With n = 1 and no bytes left over, the division gives -1.
        if (r < 0) r = 0;
    }
    int64_t rpp = 8 * g + r;
    s->recordsPerPage = (int32_t)(rpp > 32767 ? 32767 : rpp);
}

// Takes the layout letter, page pointers and counts from the header subheader. The letter decides
// the reader chosen in wvMemberParsePaged; any other letter is refused before a field is stored.
static int32_t headerSubheader(WvFileState *s, const uint8_t *h) {
    switch (h[121]) {
        case 'L': s->flags |= wvFlagLayoutL; break;
        case 'R': s->flags |= wvFlagLayoutR; break;
        case 'V': s->flags |= wvFlagLayoutV; break;
        default: return wvErrUnsupported;
    }
    // The pointers stand 8 bytes apart although six bytes are read of each. Number 1 ends the
    // metadata, and number 2 is where wvObsLocatePaged starts counting.
    for (int32_t i = 0; i < 4; i++) s->pointers[i] = pagePointerAt(s, h + 40 + 8 * i);
    s->obsLength = wvGet32(s, h + 20);
    s->obsCount = wvGet32(s, h + 24);
    s->secondCount = wvGet32(s, h + 28);
    s->mixedObs = wvGet32(s, h + 36);
    s->align = h[131];
    // The length must be known to lie between 1 and the page size before it sizes the scratch
    // buffer and the page capacity below.
    if (s->obsLength < 1 || s->obsLength > s->pageSize || s->obsCount < 0 || s->mixedObs < 0) return wvErrNotDataSet;
    // Only this layout may hold compressed records, which are expanded into one observation's
    // worth of scratch. With neither tag, expand is left unset here, and wvObsReadPointer refuses
    // compressed records if it is null.
    if (h[121] == 'V') {
        MEMFree(&s->scratch);
        s->scratch = (uint8_t *)MEMNewClear(s->obsLength, PSTR("wvScratch"));
        if (!s->scratch) return wvErrMemory;
        s->scratchSize = s->obsLength;
        if (!memcmp(h + 112, "YZRCMP1 ", 8)) s->expand = wvExpandCmp1;
        else if (!memcmp(h + 112, "YZRCMP2 ", 8)) s->expand = wvExpandCmp2;
    }
    recordsPerPage(s);
    return 0;
}

static void copyName(char *dst, const uint8_t *src, int32_t n) { memcpy(dst, src, (size_t)n); }

// Fills the next free entry, so variables are numbered in the order their subheaders are met. The
// caller must have checked that varsFound is below varCount.
static void nameSubheader(WvFileState *s, const uint8_t *h) {
    WvSourceVar *v = &s->vars[s->varsFound++];
    copyName(v->name, h + 4, 8);
    v->type = h[12];
    v->justification = h[18];
    copyName(v->label, h + 20, 40);
    v->offset = wvGet32(s, h + 64);
    v->length = wvGet16(s, h + 68);
    copyName(v->formatName, h + 72, 8);
    v->formatWidth = wvGet16(s, h + 80);
    v->formatDecimals = wvGet16(s, h + 82);
    copyName(v->informatName, h + 84, 8);
    v->informatWidth = wvGet16(s, h + 92);
    v->informatDecimals = wvGet16(s, h + 94);
}

// One metadata page's subheaders; *done when every variable is in.
static int32_t parsePage(WvFileState *s, const uint8_t *page, bool *seenHeader, bool *seenMember) {
    // The cast takes the count as unsigned, so a large one cannot turn negative and slip past the
    // size check.
    int32_t count = (uint16_t)wvGet16(s, page + 8);
    // The 12-byte entries start at byte 16; once the whole table is known to fit, the loop can
    // read any entry without leaving the page.
    if (16 + 12 * (int64_t)count > s->pageSize) return wvErrNotDataSet;
    for (int32_t k = 0; k < count; k++) {
        const uint8_t *ptr = page + 16 + 12 * k;
        int32_t offset = wvGet32(s, ptr), length = wvGet32(s, ptr + 4);
        // An entry of length zero ends the table even when count promises more.
        if (length == 0) break;
        // At least four bytes must remain for the tag comparison; each kind of subheader then
        // checks its own larger need.
        if (offset < 16 || offset > s->pageSize - 4) return wvErrNotDataSet;
        const uint8_t *h = page + offset;
        int32_t room = s->pageSize - offset;
        if (!memcmp(h, "YZRH", 4)) {
            // headerSubheader reads as far as byte 131, so 132 bytes must be present.
            if (room < 132) return wvErrNotDataSet;
            int32_t r = headerSubheader(s, h);
            if (r) return r;
            *seenHeader = true;
        } else if (!memcmp(h, "XOEH", 4)) {
            if (room < 80) return wvErrNotDataSet;
            // The variable array is created here, which is why a NAME subheader met earlier is
            // refused.
            int32_t r = varsNew(s, wvGet32(s, h + 8));
            if (r) return r;
            memcpy(s->label, h + 32, 40);
            memcpy(s->setType, h + 72, 8);
            *seenMember = true;
        } else if (!memcmp(h, "NAME", 4)) {
            if (room < 112 || !*seenMember) return wvErrNotDataSet;
            if (s->varsFound < s->varCount) nameSubheader(s, h);
            // Once the last expected variable is in, the remaining entries of this page are passed
            // over.
            if (s->varsFound == s->varCount) break;
        }
    }
    return 0;
}

// Every variable's value must lie inside the stored observation.
static int32_t checkVars(const WvFileState *s) {
    for (int32_t i = 0; i < s->varCount; i++) {
        const WvSourceVar &v = s->vars[i];
        // The sum is 64-bit, so a huge offset cannot wrap round and appear to lie inside the
        // observation.
        if ((v.type != 1 && v.type != 2) || v.length < 1 || v.offset < 0 || (int64_t)v.offset + v.length > s->obsLength)
            return wvErrNotDataSet;
    }
    return 0;
}

// Reads metadata pages from page 1 until the header, the member and all variables are in, since
// subheaders may spread over several pages. Both subheaders and the full variable count are
// required; otherwise the member is refused.
int32_t wvMemberParsePaged(WvFileState *s) {
    bool seenHeader = false, seenMember = false;
    for (int32_t p = 1;; p++) {
        const uint8_t *page;
        int32_t r = wvPageGet(s, p, &page);
        // A file that ends inside its metadata is reported as no data set, not as a normal end of
        // file.
        if (r) return r == wvEndOfFile ? wvErrNotDataSet : r;
        if ((r = parsePage(s, page, &seenHeader, &seenMember)) != 0) return r;
        if (seenHeader && seenMember && s->varsFound == s->varCount) break;
        // pointers[1] is filled by headerSubheader and names the last page worth searching.
        if (p + 1 > s->pointers[1].page) break;
    }
    if (!seenHeader || !seenMember || s->varsFound != s->varCount) return wvErrNotDataSet;
    s->locate = wvObsLocatePaged;
    // The L layout finds records by arithmetic on their length; R and V go through the page's slot
    // pointers.
    s->readObs = (s->flags & wvFlagLayoutL) ? wvObsReadLinear : wvObsReadPointer;
    return checkVars(s);
}

// ---- short layout

static WvPagePointer positionPointer(const WvFileState *s, int64_t position) {
    // Pages count from 1, while the slot is here a byte offset from 0. With 1024-byte pages,
    // position 2100 is page 3, offset 52.
    return WvPagePointer{(int32_t)(position / s->pageSize + 1), (int32_t)(position % s->pageSize)};
}

// Keeps scratch and scratchSize in step: after a failed allocation the size is 0.
static int32_t scratchNew(WvFileState *s, int32_t size) {
    MEMFree(&s->scratch);
    s->scratch = (uint8_t *)MEMNewClear(size, PSTR("wvScratch"));
    s->scratchSize = s->scratch ? size : 0;
    return s->scratch ? 0 : wvErrMemory;
}

// The counterpart of nameSubheader for the short layout, with other positions and an offset of 16
// bits instead of 32.
static void shortVar(WvFileState *s, WvSourceVar *v, const uint8_t *r) {
    v->type = (uint8_t)wvGet16(s, r);
    v->length = wvGet16(s, r + 4);
    copyName(v->name, r + 8, 8);
    copyName(v->label, r + 16, 40);
    copyName(v->formatName, r + 56, 8);
    v->formatWidth = wvGet16(s, r + 64);
    v->formatDecimals = wvGet16(s, r + 66);
    v->justification = (uint8_t)wvGet16(s, r + 68);
    copyName(v->informatName, r + 72, 8);
    v->informatWidth = wvGet16(s, r + 80);
    v->informatDecimals = wvGet16(s, r + 82);
    v->offset = wvGet16(s, r + 84);
}

// The 92-byte header lies at position 120 and the variable records of 106 bytes follow at 212.
// Pieces are read with wvSpanRead, as they may cross a page border.
int32_t wvMemberParseFixed(WvFileState *s) {
    int32_t r = scratchNew(s, 256);
    if (r) return r;
    const uint8_t *h;
    if ((r = wvSpanRead(s, positionPointer(s, 120), &h, 92)) != 0) return r == wvEndOfFile ? wvErrNotDataSet : r;
    int32_t vars = wvGet16(s, h), obsLength = wvGet16(s, h + 2), obsCount = wvGet32(s, h + 4);
    // The header's base is relative to the dataBase already in the state. The sum replaces it
    // below, so a second run on the same state would add the base twice.
    int64_t base = (int64_t)s->dataBase + wvGet32(s, h + 8);
    memcpy(s->label, h + 20, 40);
    memset(s->setType, ' ', 8);
    if (vars < 0 || obsLength < 1 || obsCount < 0 || base < 0 || base > INT32_MAX) return wvErrNotDataSet;
    s->obsLength = obsLength;
    s->obsCount = obsCount;
    s->secondCount = 0;
    s->dataBase = (int32_t)base;
    // Every field has been taken from h before the buffer is replaced. The new one must hold a
    // whole observation and still serve the 106-byte records.
    if ((r = scratchNew(s, obsLength > 256 ? obsLength : 256)) != 0) return r;
    if ((r = varsNew(s, vars)) != 0) return r;
    for (int32_t i = 0; i < vars; i++) {
        const uint8_t *rec;
        // The third variable, i = 2, is read at 212 + 212 = 424.
        if ((r = wvSpanRead(s, positionPointer(s, 212 + 106 * (int64_t)i), &rec, 106)) != 0)
            return r == wvEndOfFile ? wvErrNotDataSet : r;
        shortVar(s, &s->vars[i], rec);
        s->varsFound++;
    }
    s->locate = wvObsLocateFixed;
    s->readObs = wvObsReadFixed;
    return checkVars(s);
}

// ---- the descriptors of the interface

static bool wanted(const WvVarList *l, int32_t v) { return !l->selection || (l->selection[v / 8] & (0x80 >> (v % 8))); }

// Storage mode excludes the left, right and null modes. When no output form is given, formatted is
// added to the caller's own list, so later calls see it.
static int32_t checkMode(WvVarList *l) {
    if ((l->mode & wvModeStorage) && (l->mode & (wvModeLeft | wvModeRight | wvModeNull))) return wvErrMode;
    if (!(l->mode & (wvModeFormatted | wvModeStorage | wvModeDouble))) l->mode |= wvModeFormatted;
    return 0;
}

static void fillDesc(const WvSourceVar &v, int32_t index, WvVarDesc *d) {
    // Clearing first leaves the code, the bound offset and the format texts at zero until WVvbind
    // computes them.
    memset(d, 0, sizeof *d);
    d->type = v.type;
    d->index = index;
    d->storedOffset = v.offset;
    d->length = v.length;
    d->formatNameLength = putText(d->formatName, v.formatName, 8);
    d->formatWidth = v.formatWidth;
    d->formatDecimals = v.formatDecimals;
    d->justification = v.justification;
    d->informatNameLength = putText(d->informatName, v.informatName, 8);
    d->informatWidth = v.informatWidth;
    d->informatDecimals = v.informatDecimals;
    // A label that starts with a blank counts as missing for display, and the variable's name
    // takes its place.
    d->displayLength = v.label[0] != ' ' ? putText(d->display, v.label, 40) : putText(d->display, v.name, 8);
    d->nameLength = putText(d->name, v.name, 8);
    d->labelLength = putText(d->label, v.label, 40);
}

// Builds fresh descriptors for the selected variables and binds them at once. The old array is
// freed, so pointers into it, such as sort keys' descriptors, must not be kept across the call.
WV_EXPORT int32_t WVvinfo(WvDataSet *ds, WvVarList *list) {
    int32_t r = checkMode(list);
    if (r) return r;
    WvFileState *s = ds->state;
    int32_t count = 0;
    // Variables count from 1 because the selection bits do: variable 1 is bit 0x40 of byte 0, and
    // bit 0x80 there is never tested. No selection means all variables.
    for (int32_t v = 1; v <= s->varCount; v++) count += wanted(list, v);
    MEMFree(&list->desc);
    list->count = 0;
    list->desc = (WvVarDesc *)MEMNewClear((int32_t)sizeof(WvVarDesc) * (count ? count : 1), PSTR("wvVarDesc"));
    if (!list->desc) return wvErrMemory;
    list->count = count;
    for (int32_t v = 1, k = 0; v <= s->varCount; v++)
        if (wanted(list, v)) fillDesc(s->vars[v - 1], v - 1, &list->desc[k++]);
    return WVvbind(ds, list);
}

// Settles formats and lays out the bound record for existing descriptors, so a caller can change a
// format and bind again. Settled widths are written back and count as explicit the next time. The
// selection must still match the one the descriptors were made with, as k merely counts wanted
// variables.
WV_EXPORT int32_t WVvbind(WvDataSet *ds, WvVarList *list) {
    int32_t r = checkMode(list);
    if (r) return r;
    WvFileState *s = ds->state;
    // The first 8 bytes are kept for the observation number that fillRecord puts at the front.
    int64_t offset = 8;
    for (int32_t v = 1, k = 0; v <= s->varCount && k < list->count; v++) {
        if (!wanted(list, v)) continue;
        WvVarDesc *d = &list->desc[k++];
        if (list->mode & wvModeLeft) d->justification = 2;
        else if (list->mode & wvModeRight) d->justification = 1;
        int32_t width = d->formatWidth, decimals = d->formatDecimals, just = d->justification;
        int32_t code = 0, displayWidth = 0, kind = 0;
        wvFormatResolve(d->type, d->formatName, d->formatNameLength, d->length, &width, &decimals, &just,
                        list->defaultDecimals, &code, &displayWidth, &kind);
        d->formatCode = code;
        d->displayWidth = displayWidth;
        d->formatKind = kind;
        d->formatWidth = width;
        d->formatDecimals = decimals;
        d->justification = just;
        // A number is always bound as an 8-byte double, however few bytes the file stores.
        d->boundWidth = d->type == 1 ? 8 : d->length;
        int32_t storage = d->type == 1 ? 8 : d->length;
        if (list->mode & wvModeFormatted) d->printWidth = d->displayWidth;
        else if (list->mode & (wvModeStorage | wvModeStorage2)) d->printWidth = storage;
        else d->printWidth = 2 * storage;
        // Every value starts on a multiple of 8. A 5-character text at 8 ends at 13, so a number
        // after it goes to 16 and the record size becomes 24.
        offset = (offset + 7) / 8 * 8;
        d->boundOffset = (int32_t)offset;
        char text[16];
        // The format text is made from the settled width and decimals, the informat text below
        // from the values as stored.
        wvFormatText(d->type, d->formatName, d->formatNameLength, d->formatWidth, d->formatDecimals, text);
        d->formatTextLength = putText(d->formatText, text, 16);
        wvFormatText(d->type, d->informatName, d->informatNameLength, d->informatWidth, d->informatDecimals, text);
        d->informatTextLength = putText(d->informatText, text, 16);
        offset += d->boundWidth;
        // Checking after each variable keeps the next offset and the final record size within 32
        // bits.
        if (offset > INT32_MAX / 2) return wvErrMemory;
    }
    // Rounding the size keeps the values of every following record at multiples of 8 as well.
    list->recordSize = (int32_t)((offset + 7) / 8 * 8);
    return 0;
}

// The name lists are built on the first call and kept in the state; later calls hand out the same
// arrays, which callers must not free.
WV_EXPORT int32_t WVfinfo(WvDataSet *ds, WvFormatLists *lists) {
    WvFileState *s = ds->state;
    if (!s->numericFormats) {
        WvFormatName *n = (WvFormatName *)MEMNewClear(numericCount * 14, PSTR("wvNumFormats"));
        WvFormatName *c = (WvFormatName *)MEMNewClear(characterCount * 14, PSTR("wvCharFormats"));
        // When either allocation fails both are released and the state stays untouched, so a later
        // call can try again.
        if (!n || !c) {
            MEMFree(&n);
            MEMFree(&c);
            return wvErrMemory;
        }
        for (int32_t i = 0; i < numericCount; i++) n[i].length = putText(n[i].name, numericTable[i].name, 8);
        for (int32_t i = 0; i < characterCount; i++) c[i].length = putText(c[i].name, characterTable[i].name, 8);
        // Stored only after both lists are complete, because numericFormats alone is tested to
        // decide whether they exist.
        s->numericFormats = n;
        s->characterFormats = c;
    }
    lists->numericCount = numericCount;
    lists->numeric = s->numericFormats;
    lists->characterCount = characterCount;
    lists->character = s->characterFormats;
    return 0;
}

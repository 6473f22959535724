// The native data table file: reader, writer, stored property records, the
// 80-bit extended conversions of the pre-version-3 layout, and the open
// dispatch that hands other files to the importers and data sets to the
// data-set reader.
//
// Reading treats the file as outside input: each count, length and offset is
// checked against what is left of the file and against the table being
// built; a record longer than its use is read in part and the rest skipped.
// Writing never swaps the table's own memory: cells pass through a buffer in
// file order, so a failed save leaves the table as it was.
#include "table/smdfile.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdlisten.h"
#include "table/rowstate.h"
#include "formula/services.h"
#include "io/services.h"
#include "table/smdata.h"
#include "shell/appstate.h"
#include "foundation/progress.h"
#include "kit/dialog.h"
#include "kit/sound.h"
#if __has_include("kit/file.h")
#include "kit/file.h"
// Selects the real file functions further down. Without it fileIo refuses each file reference and
// smdVolumeNameOnly answers false, while the functions that take an SmdIo stay compiled and
// usable.
#define SMD_HAVE_FILE_MANAGER 1
#endif
#include <cmath>
#include <cstring>

// The reader treats each version up to this one as the old layout, so version 0 is included; the
// writer uses the old layout only when saveVersion is exactly this value.
enum { kOld = 1 };
static const double kMissing = smdMissingDouble();

// The floor of 2 keeps a save that did not ask for the old layout from being stamped with version
// 1. The same number is the reader's ceiling: readHeader takes a file with a higher version as not
// native.
int32_t smdCurrentFileVersion(void) {
    int32_t v = appVersMinor(1);
    return v >= 2 ? v : 2;
}

// ---- extended reals

void smdExtendedToDouble(const uint8_t *ext, double *out) {
    // The ten bytes come least significant first: 0 to 7 hold the significand, 8 and 9 the sign
    // and exponent. Data in file order must be reversed before this call, as the callers do with
    // blkCopyReversed.
    uint64_t sig = 0;
    for (int32_t i = 7; i >= 0; i--) sig = (sig << 8) | ext[i];
    uint16_t se = (uint16_t)(ext[8] | (ext[9] << 8));
    int32_t exp = se & 0x7FFF;
    // An exponent of all ones marks infinities and NaNs. They all become the missing value,
    // including the pattern smdDoubleToExtended writes for a missing number.
    if (exp == 0x7FFF) {
        *out = kMissing;
        return;
    }
    // The significand carries its integer bit, which leaves 63 bits of fraction. For 1.0 sig is
    // 2^63 and exp is 16383, so the result is 2^63 scaled by 2^-63. The sign is applied
    // afterwards, so a negative zero keeps its sign.
    double d = sig == 0 ? 0.0 : ldexp((double)sig, exp - 16383 - 63);
    *out = (se & 0x8000) ? -d : d;
}

// The inverse of smdExtendedToDouble, with the same least-significant-first byte order;
// writeOldCells reverses the ten bytes before they go to the file.
void smdDoubleToExtended(double x, uint8_t *ext) {
    uint64_t sig;
    uint16_t se;
    if (numIsMissing(x)) {
        // The exponent bits of se are all ones here, which is what makes smdExtendedToDouble read
        // the value back as missing.
        sig = 0xD100000000000000ull;
        se = 0xFFFF;
    } else if (x == 0) {
        sig = 0;
        // A comparison with zero cannot tell -0 from 0, so the sign bit is asked for directly.
        se = std::signbit(x) ? 0x8000 : 0;
    } else {
        int e;
        // frexp gives m from 0.5 up to but not including 1, so m scaled by 2^64 fits in 64 bits
        // and has its top bit set. For 1.0 m is 0.5 and e is 1: sig is 2^63 and the exponent 1 +
        // 16382 = 16383.
        double m = frexp(fabs(x), &e);
        sig = (uint64_t)ldexp(m, 64);
        se = (uint16_t)((e + 16382) | (x < 0 ? 0x8000 : 0));
    }
    for (int32_t i = 0; i < 8; i++) ext[i] = (uint8_t)(sig >> (8 * i));
    ext[8] = (uint8_t)se;
    ext[9] = (uint8_t)(se >> 8);
}

// Bulk byte-order reversal of a column's cells: the per-value helpers cost
// a call per byte, and a column is read and written in one piece.
static void swapDoubles(void *p, int32_t n) {
    // Each value goes through a local by memcpy because the address need not be a multiple of 8:
    // putSwapped passes places inside the sink's buffer that follow records of odd length.
    uint8_t *b = (uint8_t *)p;
    for (int32_t i = 0; i < n; i++, b += 8) {
        uint64_t x;
        memcpy(&x, b, 8);
        x = __builtin_bswap64(x);
        memcpy(b, &x, 8);
    }
}
static void swapShorts(void *p, int32_t n) {
    uint8_t *b = (uint8_t *)p;
    for (int32_t i = 0; i < n; i++, b += 2) {
        uint8_t x = b[0];
        b[0] = b[1];
        b[1] = x;
    }
}

// ---- reading: a cursor over the open file

struct Src {
    const SmdIo *io;
    // pos follows the file's own position, so range checks need no call to the file. The checks
    // keep it between 0 and eof, which lets them compare with eof - pos without overflow.
    int32_t pos, eof;
    OSErr err;    // File Manager error (file-error alert)
    // The value -1 also occurs: it fails the read, but reportFailure has no message to show for
    // it, as after an allocation whose alert is already up.
    int32_t msg;  // reader message of list 24010, 0 none
    // Not an error to the user: reportFailure turns it into rec->kind = 2, which openByKind takes
    // as the sign to try the other importers.
    bool notNative;
};

// Errors stick: once err or msg is set, later reads and seeks fail without touching the file.
// Callers can therefore chain steps with && and look at the cause once at the end, where the first
// failure is still recorded.
static bool srcRead(Src &s, void *buf, int32_t n) {
    if (s.err || s.msg) return false;
    if (n < 0 || n > s.eof - s.pos) {
        s.err = eofErr;
        return false;
    }
    int32_t count = n;
    // An empty read succeeds without a call to the file. A count shorter than asked for is an
    // end-of-file error even when the call itself reported none.
    OSErr e = n ? s.io->read(s.io->ctx, &count, buf) : (OSErr)noErr;
    // Advanced by what was really read, also on failure, to stay in step with the file.
    s.pos += count;
    if (e != noErr || count != n) {
        s.err = e ? e : (OSErr)eofErr;
        return false;
    }
    return true;
}

// A seek to exactly eof is allowed, so a skip over the last record succeeds. pos changes only
// after the file has accepted the move.
static bool srcSeek(Src &s, int32_t pos) {
    if (s.err || s.msg) return false;
    if (pos < 0 || pos > s.eof) {
        s.err = posErr;
        return false;
    }
    OSErr e = s.io->setPos(s.io->ctx, pos);
    if (e) {
        s.err = e;
        return false;
    }
    s.pos = pos;
    return true;
}

// The length is 64 bits wide so that a difference computed by the caller is checked before it is
// narrowed. An error already recorded is kept rather than replaced by eofErr.
static bool srcSkip(Src &s, int64_t n) {
    if (n < 0 || n > s.eof - s.pos) {
        if (!s.err && !s.msg) s.err = eofErr;
        return false;
    }
    return srcSeek(s, s.pos + (int32_t)n);
}

// On failure v is left as it was, so the result must be tested before v is used.
static bool rd16(Src &s, uint16_t &v) {
    uint8_t b[2];
    if (!srcRead(s, b, 2)) return false;
    v = (uint16_t)blkGetSwapped16(b);
    return true;
}
static bool rd32(Src &s, int32_t &v) {
    uint8_t b[4];
    if (!srcRead(s, b, 4)) return false;
    v = blkGetSwapped32(b);
    return true;
}

// A record's length must fit in what is left of the file.
static bool recordLength(Src &s, int32_t len) {
    // A length equal to what is left is accepted: the record may end the file. A read error
    // recorded earlier keeps its place as the cause.
    if (len < 0 || len > s.eof - s.pos) {
        if (!s.err) s.msg = smdMsgBadRecord;
        return false;
    }
    return true;
}

// The names of the columns made so far, hashed: a name the file gives
// that none of them has needs no search of the table (which costs a pass
// over every column, for each column of a wide file).
struct NameIndex {
    int32_t *slots;  // column index + 1, 0 empty
    // Slot count less one. The count is a power of two, so masking a hash gives a valid slot and a
    // step past the last one wraps to 0.
    int32_t mask;
};

// The loop starts at 0 and so takes in the length byte as well as the characters. It hashes exact
// bytes, which suits the case- and diacritic-sensitive comparison in nameIndexHas.
static uint32_t nameHash(const unsigned char *name) {
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i <= name[0]; i++) h = (h ^ name[i]) * 16777619u;
    return h;
}

// The slot count is the smallest power of two that is at least 16 and twice the columns: 5 columns
// get 16 slots, 10 get 32. The index is thus at most half full, and probing meets an empty slot
// and ends.
static bool nameIndexInit(NameIndex &x, int32_t cols) {
    int32_t n = 16;
    while (n < 2 * cols) n *= 2;
    x.slots = (int32_t *)MEMNewArrayAlert(n, 4, TAG("smdataNames"));
    x.mask = n - 1;
    return x.slots != nullptr;
}

static bool nameIndexHas(const NameIndex &x, SmdTable *t, const unsigned char *name) {
    // Names are never removed, so the first empty slot on the probe path proves the name absent.
    for (uint32_t i = nameHash(name) & x.mask;; i = (i + 1) & x.mask) {
        int32_t k = x.slots[i] - 1;
        if (k < 0) return false;
        if (EqualString(t->vars[k]->name, name, true, true)) return true;
    }
}

// Hashes the name the column ended up with, which can differ from the one in the file after it was
// made unique. The column must already be in t->vars.
static void nameIndexAdd(NameIndex &x, SmdTable *t, int32_t k) {
    uint32_t i = nameHash(t->vars[k]->name) & x.mask;
    while (x.slots[i]) i = (i + 1) & x.mask;
    x.slots[i] = k + 1;
}

// All that one open carries from step to step. smdataOpenIo zeroes it, passes it through the
// header, the property list, the offset table and the columns, and frees the arrays it owns
// whether or not the read succeeds.
struct Reader {
    Src s;
    NameIndex names;
    FileSpecRec *rec;
    SmdTable *t;
    bool old;
    // rows is the count the header promises, not what was read; rowsRead below holds the largest
    // number of rows any column delivered and becomes the table's row count.
    int32_t version, rows, fileCols;
    // File column indexes for the weight, frequency and label roles, from records 13, 14 and 15 in
    // that order; -1 stands for none.
    int32_t roleIndex[3];
    // Filled only when a subset is read; a full read takes the columns as they follow one another.
    int32_t *offsets;
    // A count followed by that many zero-based column indexes of the file, or null for all
    // columns.
    const int32_t *subset;
    // Receives the file position of the property list when it holds a record this reader does not
    // use itself, so that the record can be fetched later.
    int32_t *propPos;
    int32_t rowsRead;
    ProgressRec *progress;
    int32_t done;  // cells read, for the progress window
    bool cancelled;
};

// Progress counts cells; a file of many cells counts in a 32-bit total.
static int32_t cellCount(int64_t rows, int64_t cols) {
    // The parameters are 64-bit, so the product does not wrap: 100,000 rows by 50,000 columns is
    // 5,000,000,000 and is reported as INT32_MAX.
    int64_t n = rows * cols;
    return n > INT32_MAX ? INT32_MAX : (int32_t)n;
}

// rowsDone counts rows within the current column, on top of the cells of the finished ones. Once
// set, cancelled is not cleared, so callers further out can still see it.
static bool readCancelled(Reader &r, int32_t rowsDone) {
    if (progressUpdate(r.progress, cellCount(r.done + (int64_t)rowsDone, 1), nullptr)) r.cancelled = true;
    return r.cancelled;
}

static bool readTableNotes(Reader &r, int32_t len) {
    // The notes become a Pascal string, whose length byte stops at 255. Of a record of 300 bytes,
    // 255 are kept and 45 skipped, which leaves the position at the next record.
    int32_t keep = len > 255 ? 255 : len;
    Str255 text;
    text[0] = (uint8_t)keep;
    if (!srcRead(r.s, text + 1, keep) || !srcSkip(r.s, len - keep)) return false;
    if (keep && !smdSetNotes(r.t, text)) return false;
    return true;
}

static bool readRowStates(Reader &r, int32_t len) {
    // Two bytes a row, and no more rows than the table has. With 100 rows and a record of 250
    // bytes, 200 are read and 50 skipped; an odd last byte is skipped too.
    int32_t keep = len / 2 < r.rows ? len / 2 : r.rows;
    if (keep > 0) {
        if (!srcRead(r.s, r.t->rowStates, keep * 2)) return false;
        swapShorts(r.t->rowStates, keep);
    }
    if (!srcSkip(r.s, len - keep * 2)) return false;
    rowStateRecount(r.t, -1);
    return true;
}

// Walks a list made of a 16-bit count, a 32-bit total length and then records of tag, length and
// payload. Each branch has to consume exactly len bytes, or the next tag would be read from the
// middle of a payload.
static bool readTableProps(Reader &r) {
    int32_t listPos = r.s.pos, skip;
    uint16_t n;
    if (!rd16(r.s, n) || !rd32(r.s, skip)) return false;
    bool reported = false;
    for (uint16_t i = 0; i < n; i++) {
        uint16_t tag;
        int32_t len;
        if (!rd16(r.s, tag) || !rd32(r.s, len) || !recordLength(r.s, len)) return false;
        bool ok = true;
        // writeTableProps begins each list with an empty record that is included in the count. It
        // must pass here, or its tag would count as one the reader does not know.
        if (len == 0) continue;
        switch (tag) {
            case 1: ok = readTableNotes(r, len); break;
            case 2: ok = readRowStates(r, len); break;
            case 13:
            case 14:
            case 15: {
                uint16_t idx = 0;
                ok = len >= 2 && rd16(r.s, idx) && srcSkip(r.s, len - 2);
                // The cast makes 0xFFFF come out as -1, which finishTable takes as no role.
                if (ok) r.roleIndex[tag - 13] = (int16_t)idx;
                break;
            }
            default:
                // The position given is that of the whole list, not of this record, because
                // smdatReadPropCountIo reads the count and length from there. It is set once, for
                // the first record of this sort.
                if (!reported && r.propPos) *r.propPos = listPos;
                reported = true;
                ok = srcSkip(r.s, len);
        }
        if (!ok) {
            // Some refusals record no cause, such as a role record of one byte. Without a message
            // here the open would fail with no alert.
            if (!r.s.err && !r.s.msg) r.s.msg = smdMsgBadRecord;
            return false;
        }
    }
    return true;
}

// The table's length is given in bytes: none, one offset per column, or one entry more for the
// count of integer columns. With 3 columns that is 0, 12 or 16; another length means the file is
// not a native table.
static bool readOffsetTable(Reader &r) {
    uint16_t len;
    if (!rd16(r.s, len)) return false;
    int32_t cols = r.fileCols;
    if (len != 0 && len != 4 * cols && len != 4 * (cols + 1)) {
        r.s.notNative = true;
        return false;
    }
    if (!r.subset) return srcSkip(r.s, len);
    if (len == 0) {
        r.subset = nullptr;
        return true;
    }
    int32_t n = len / 4;
    r.offsets = (int32_t *)MEMNewAlert(n * 4, TAG("vect"));
    if (!r.offsets) return false;
    for (int32_t i = 0; i < n; i++)
        if (!rd32(r.s, r.offsets[i])) return false;
    // The writer adds the extra entry only when there is at least one integer column, so a value
    // below 1 is damage.
    if (n == cols + 1 && r.offsets[cols] < 1) {
        r.s.msg = smdMsgSecondSource;
        return false;
    }
    // Only the wanted offsets are checked. Each must lie past this table, where the position now
    // stands, and before the end of the file. Doing it for all of them first means a bad one fails
    // the read before a column is made.
    for (int32_t i = 0; i < r.subset[0]; i++) {
        int32_t k = r.subset[1 + i];
        if (k < 0 || k >= cols || r.offsets[k] < r.s.pos || r.offsets[k] >= r.s.eof) {
            r.s.msg = smdMsgSecondSource;
            return false;
        }
    }
    return true;
}

// What one column block says before its cells.
struct ColInfo {
    Str31 name;
    int8_t type;
    uint8_t model, fw, dec;
    int16_t cellWidth, lock, flags;
    // Differs from cellWidth where the old layout stores more than memory does: an old number
    // takes 10 bytes in the file and 8 in the table.
    int32_t fileWidth;  // bytes per cell in the file
    // Where the values come from: 0 plain cells, 1 a stored formula, 2 a value check, 3 a value
    // table with one-byte codes.
    int16_t sourceKind;
    // Owned by this struct until makeColumn hands them to the column and sets them to null;
    // freeColInfo disposes whatever is left.
    Handle blob, table;
    int32_t codeCount, entryWidth;
    smdValueCheckRec check;
    Str255 notes;
};

// The record is a 16-bit count and then entries of one width: 8 bytes for numbers, or a length
// byte and fw characters for text.
static bool readValueTable(Reader &r, ColInfo &c, int32_t len) {
    uint16_t k;
    if (len < 2 || !rd16(r.s, k)) {
        if (!r.s.err) r.s.msg = smdMsgBadRecord;
        return false;
    }
    bool numeric = c.type == smdNumeric || c.type == smdInteger;
    int32_t width = numeric ? 8 : c.fw + 1;
    // Numbers must fill the record exactly, so 5 of them need a length of 2 + 40 = 42, while text
    // may be followed by spare bytes that are skipped. More than 127 entries are refused in either
    // case.
    int64_t need = (int64_t)k * width;
    if ((numeric && need != len - 2) || (!numeric && need > len - 2) || k > 127) {
        r.s.msg = smdMsgBadRecord;  // the file's damage, not a fault of ours
        return false;
    }
    c.table = NewHandle((Size)(need > 0 ? need : 0));
    if (!c.table) {
        alertNoMemory();
        r.s.msg = -1;
        return false;
    }
    if (!srcRead(r.s, *c.table, (int32_t)need) || !srcSkip(r.s, len - 2 - need)) return false;
    uint8_t *e = (uint8_t *)*c.table;
    for (int32_t i = 0; i < k; i++, e += width) {
        if (numeric) {
            double d = blkGetSwappedDouble(e);
            memcpy(e, &d, 8);
        } else if (e[0] > width - 1) {
            // Keeps an entry's length byte within its slot, so that later use of the text does not
            // run into the next entry.
            e[0] = (uint8_t)(width - 1);
        }
    }
    // Recorded only once the entries are in. If the read fails before this, the handle still sits
    // in c.table and freeColInfo disposes it.
    c.codeCount = k;
    c.entryWidth = width;
    c.sourceKind = 3;
    return true;
}

static bool readColumnProp(Reader &r, ColInfo &c, uint16_t tag, int32_t len) {
    // Formula, value table and value check exclude one another. Refusing the second one also keeps
    // a handle already held in c from being overwritten and lost.
    if ((tag == 2 || tag == 4 || tag == 5) && c.sourceKind) {
        r.s.msg = smdMsgSecondSource;
        return false;
    }
    switch (tag) {
        case 1: {
            int32_t keep = len > 254 ? 254 : len;
            c.notes[0] = (uint8_t)keep;
            return srcRead(r.s, c.notes + 1, keep) && srcSkip(r.s, len - keep);
        }
        case 2:
            // The formula stays in its stored form for now; finishTable has it loaded once all
            // columns are there.
            c.blob = NewHandle(len);
            if (!c.blob) {
                alertNoMemory();
                r.s.msg = -1;
                return false;
            }
            c.sourceKind = 1;
            return srcRead(r.s, *c.blob, len);
        case 4: return readValueTable(r, c, len);
        case 5: {
            uint8_t b[18];
            if (len < 18) {
                r.s.msg = smdMsgBadRecord;
                return false;
            }
            if (!srcRead(r.s, b, 18) || !srcSkip(r.s, len - 18)) return false;
            double lo = blkGetSwappedDouble(b), hi = blkGetSwappedDouble(b + 8);
            // The file keeps one pair of bounds, which writeColumnHead takes from effLow and
            // effHigh, so that pair fills both pairs of the record.
            c.check = {lo, hi, lo, hi, blkGetSwapped16(b + 16)};
            c.sourceKind = 2;
            return true;
        }
        case 6: {
            uint16_t f = 0;
            if (len >= 2 && !rd16(r.s, f)) return false;
            c.flags = (int16_t)f;
            return srcSkip(r.s, len >= 2 ? len - 2 : len);
        }
        // An unknown tag is stepped over, so a column with records this reader does not know still
        // opens.
        default: return srcSkip(r.s, len);
    }
}

// Type and width as the table will hold them; false for a width no
// storage can take.
static bool settleColumnType(Reader &r, ColInfo &c) {
    // An old number must be 10 bytes wide in the file, and from here on has 8 in memory. fileWidth
    // keeps the 10, which readCells needs to choose the converting path.
    if (r.old && c.type == smdNumeric) {
        if (c.cellWidth != 10) return false;  // extended reals, coded or not
        c.fileWidth = 10;
        c.cellWidth = 8;
    }
    // No other data type is written: read as text, its cells would show
    // their raw bytes, so the column is damaged.
    if (c.type != smdNumeric && c.type != smdCharacter && c.type != smdRowState && c.type != smdInteger) return false;
    // A value table without entries counts as none, and the column is judged by the plain rules
    // below. The handle is cleared after its disposal because freeColInfo would otherwise dispose
    // it again.
    if (c.sourceKind == 3 && c.codeCount == 0) {
        if (c.table) DisposeHandle(c.table);
        c.table = nullptr;
        c.sourceKind = 0;
    }
    if (c.sourceKind == 3) {
        // Codes index a table of numbers or texts, one byte a row; the old
        // layout keeps each row's value or entry instead.
        if (c.type == smdRowState || (c.type == smdInteger && r.old)) return false;
        // In the newer layout a coded cell is its one-byte code. In the old one a text cell
        // repeats the entry, so its width must be the entry's; either way the table holds one byte
        // a row.
        if (!r.old && c.cellWidth != 1) return false;
        if (r.old && c.type == smdCharacter && c.cellWidth != c.entryWidth) return false;
        if (r.old && c.type == smdCharacter) c.fileWidth = c.entryWidth;
        c.cellWidth = 1;
        if (!r.old) c.fileWidth = 1;
        return true;
    }
    if (c.type == smdNumeric) c.cellWidth = 8;
    if (c.type == smdInteger && r.old) return false;  // the old layout has no integer storage
    if (c.type == smdInteger && c.cellWidth != 1 && c.cellWidth != 2 && c.cellWidth != 4) return false;
    if (c.type == smdRowState && c.cellWidth != 2) return false;
    // 256 is a length byte and the 255 characters it can count at most.
    if (c.type == smdCharacter && (c.cellWidth < 1 || c.cellWidth > 256)) return false;
    // Only a number can get here with a width of 0 in its head, the other types having been
    // refused above; it takes the 8 bytes just set.
    if (c.fileWidth == 0) c.fileWidth = c.cellWidth;
    return true;
}

// Reads the fixed 40 bytes (name, type, model, format, width and lock) and then the property
// records, leaving the position at the first cell. An error without a message tells readColumns to
// stop and keep the earlier columns.
static bool readColumnHead(Reader &r, ColInfo &c) {
    uint8_t h[40];
    if (!srcRead(r.s, h, 40)) return false;
    memcpy(c.name, h, 32);
    if (c.name[0] > 31) c.name[0] = 31;
    c.type = (int8_t)h[32];
    c.model = h[33];
    c.fw = h[34];
    c.dec = h[35];
    c.cellWidth = blkGetSwapped16(h + 36);
    c.lock = blkGetSwapped16(h + 38);
    c.fileWidth = (r.old && c.type == smdNumeric) ? 10 : c.cellWidth;
    sbSetText(c.name);
    uint16_t p;
    if (!rd16(r.s, p)) return false;
    int32_t sum;
    // The writer leaves the total out when there are no records. Reading it regardless would
    // swallow the first 4 bytes of the cells.
    if (p > 0 && !rd32(r.s, sum)) return false;
    for (uint16_t i = 0; i < p; i++) {
        uint16_t tag;
        int32_t len;
        if (!rd16(r.s, tag) || !rd32(r.s, len)) return false;
        // Unlike in the table's own list, an empty record is damage here.
        if (len < 1) {
            r.s.msg = smdMsgBadRecord;
            return false;
        }
        if (!recordLength(r.s, len) || !readColumnProp(r, c, tag, len)) return false;
    }
    // This waits until the records are read, because a value table among them changes both the
    // width in memory and the width in the file.
    c.fileWidth = (r.old && c.type == smdNumeric) ? 10 : c.cellWidth;
    if (!settleColumnType(r, c)) {
        r.s.msg = smdMsgBadRecord;
        return false;
    }
    return true;
}

static SmdVar *makeColumn(Reader &r, ColInfo &c, int32_t position) {
    // Integer storage is passed as a negative width: a 2-byte integer column is created with type
    // -2.
    int32_t type = c.type == smdInteger ? -c.cellWidth : c.type;
    int32_t width = c.sourceKind == 3 ? 1 : c.cellWidth;
    int32_t model = c.model > 3 ? 0 : c.model;
    // The cells come from the file: make the handle without filling it, and
    // fill only what a short file leaves unread (readCells).
    int32_t cap = r.t->rowCapacity;
    r.t->rowCapacity = -1;
    // Only a name taken (or none) needs the table's own making unique.
    bool plain = c.name[0] && !nameIndexHas(r.names, r.t, c.name);
    // The width and decimals share one number: a field width of 10 with 2 decimals gives 10 * 256
    // + 2 = 2562.
    SmdVar *v = smdVarNew(plain ? nullptr : r.t, c.name, width, type, model, (c.fw << 8) | c.dec);
    // Put back before the result is tested, so no way out leaves the table with a capacity of -1.
    r.t->rowCapacity = cap;
    if (!v) return nullptr;
    // A block's size is 32-bit: a column past it is one memory cannot hold.
    int64_t bytes = (int64_t)cap * width;
    // With 8-byte cells, 300,000,000 rows would take 2,400,000,000 bytes, which is over the limit;
    // that case ends in the same memory alert as a failed allocation.
    v->data = bytes <= INT32_MAX ? NewHandle((Size)bytes) : nullptr;
    if (!v->data) {
        smdVarDispose(v);
        alertNoMemory();
        return nullptr;
    }
    // Only the spare rows past the file's own are filled. The first r.rows are left for readCells,
    // which fills those a short file does not supply.
    if (r.rows < cap)
        smdFillMissing((uint8_t *)*v->data + (size_t)r.rows * width, cap - r.rows,
                       c.sourceKind == 3 ? smdCodedStorage : smdVarStorage(v), width);
    v->cellWidth = (int16_t)width;
    v->fieldWidth = c.fw;
    v->decimals = c.dec;
    v->lock = c.lock;
    v->index = (int16_t)position;
    v->flags = c.flags;
    if (c.notes[0]) smdVarSetNotes(nullptr, v, c.notes);
    if (v->dataType == smdRowState) v->role = smdRoleRowState;
    if (c.sourceKind == 3) {
        smdVarSetValueTable(r.t, v, c.table, c.codeCount, c.entryWidth);
        // The column has the handle now; clearing it here keeps freeColInfo from disposing it. The
        // formula's handle below is treated the same way.
        c.table = nullptr;
        if (v->data && r.rows < r.t->rowCapacity)
            smdFillMissing((uint8_t *)*v->data + r.rows, r.t->rowCapacity - r.rows, smdCodedStorage, 1);
    } else if (c.sourceKind == 2) {
        v->sourceKind = 2;
        v->src.check = c.check;
    } else if (c.sourceKind == 1) {
        smdVarSetFormulaBlob(r.t, v, c.blob);
        c.blob = nullptr;
    }
    // A damaged file may describe more columns than its header counts.
    if (r.t->colCount >= r.t->colCapacity) {
        smdVarDispose(v);
        r.s.msg = smdMsgBadRecord;
        return nullptr;
    }
    // The column joins the table only when it is complete, so the early returns above dispose it
    // themselves, while later failures leave it to the disposal of the table.
    r.t->vars[r.t->colCount++] = v;
    // Comes after the column is stored, since nameIndexAdd reads the name through t->vars.
    nameIndexAdd(r.names, r.t, r.t->colCount - 1);
    return v;
}

// Turns an old cell, which holds the value itself, back into a code by looking it up in the
// column's table: with entries 1, 2 and 5 a cell of 5 becomes code 2. A missing number, an empty
// text or a value not in the table gets the missing code.
static void oldCodedCell(SmdVar *v, const uint8_t *cell, int32_t fileWidth, uint8_t *code) {
    const uint8_t *tab = (const uint8_t *)*v->src.codes.table;
    int32_t n = v->src.codes.count, k;
    if (smdVarType(v) == smdNumeric) {
        uint8_t ext[10];
        blkCopyReversed(10, cell, ext);
        double d;
        smdExtendedToDouble(ext, &d);
        k = numIsMissing(d) ? -1 : sortSearchDouble(d, (const double *)tab, n);
    } else {
        Str255 s;
        // The text is cut to what the cell can hold, so the copy stays inside the bytes just read
        // from the file.
        s[0] = cell[0] < fileWidth ? cell[0] : (uint8_t)(fileWidth - 1);
        memcpy(s + 1, cell + 1, s[0]);
        k = s[0] == 0 ? -1 : sortSearchPstr(s, tab, n, v->src.codes.width);
    }
    *code = (uint8_t)(k >= 0 && k < 255 ? k : smdMissingCode);
}

// Old layout: one cell at a time, converted as it comes.
static int32_t readOldCells(Reader &r, SmdVar *v, int32_t fileWidth) {
    // Large enough for the widest cell settleColumnType lets through: 256 bytes of text, or an
    // entry of at most 255 + 1.
    uint8_t cell[256];
    bool ext = v->dataType == smdNumeric && v->sourceKind != 3 && v->cellWidth == 8;
    for (int32_t row = 0; row < r.rows; row++) {
        // Asks about a cancel every 500 rows, first at row 499. Rows not yet read are filled as
        // missing, so the column holds no leftover memory, and the count returned is the number of
        // rows converted.
        if (row % 500 == 499 && readCancelled(r, row)) {
            smdFillMissing((uint8_t *)*v->data + (size_t)row * v->cellWidth, r.rows - row,
                           v->sourceKind == 3 ? smdCodedStorage : smdVarStorage(v), v->cellWidth);
            return row;
        }
        // Ends like a cancel, but with the cause kept in r.s.err, which stops readColumns and
        // leads to the file alert.
        if (!srcRead(r.s, cell, fileWidth)) {
            smdFillMissing((uint8_t *)*v->data + (size_t)row * v->cellWidth, r.rows - row,
                           v->sourceKind == 3 ? smdCodedStorage : smdVarStorage(v), v->cellWidth);
            return row;
        }
        uint8_t *dst = (uint8_t *)*v->data + (size_t)row * v->cellWidth;
        if (v->sourceKind == 3) oldCodedCell(v, cell, fileWidth, dst);
        else if (ext) {
            uint8_t e[10];
            // The file has the most significant byte first, and smdExtendedToDouble wants it last.
            blkCopyReversed(10, cell, e);
            double d;
            smdExtendedToDouble(e, &d);
            memcpy(dst, &d, 8);
        } else if (v->dataType == smdRowState) {
            uint16_t w = (uint16_t)blkGetSwapped16(cell);
            memcpy(dst, &w, 2);
        } else {
            memcpy(dst, cell, (size_t)v->cellWidth);
        }
    }
    return r.rows;
}

// Returns how many rows came from the file, or -1 when the cells could not be locked. All rows up
// to r.rows hold something afterwards: those not read are set to missing.
static int32_t readCells(Reader &r, SmdVar *v, int32_t fileWidth) {
    if (r.rows == 0) return 0;
    if (!smdVarLockData(r.t, v)) {
        return -1;
    }
    int32_t got;
    // In the old layout only plain text can be read in one piece. Numbers, codes and row states
    // need converting cell by cell.
    if (r.old && (fileWidth != v->cellWidth || v->sourceKind == 3 || smdVarType(v) == smdNumeric ||
                  v->dataType == smdRowState)) {
        got = readOldCells(r, v, fileWidth);
    } else {
        int64_t want = (int64_t)r.rows * v->cellWidth, avail = r.s.eof - r.s.pos;
        // Asks for no more than the file still has, so a file cut short gives its leading rows. Of
        // 1000 rows of 8 bytes with 6004 bytes left, 750 whole rows are kept and the other 250
        // become missing.
        int32_t n = (int32_t)(want < avail ? want : avail);
        int32_t count = n;
        // Goes past srcRead on purpose: that refuses a request that runs over the end, while here
        // the part that arrived is wanted.
        OSErr e = r.s.io->read(r.s.io->ctx, &count, *v->data);
        r.s.pos += count;
        got = count / v->cellWidth;
        if (e) r.s.err = e;
        else if (count < want) r.s.err = eofErr;
        // Codes are single bytes and have no order to reverse. Integer cells are taken as they
        // stand, and writeCells puts them out the same way, so the two must be changed together.
        if (v->sourceKind != 3) {
            if (v->dataType == smdNumeric) swapDoubles(*v->data, got);
            else if (v->dataType == smdRowState) swapShorts(*v->data, got);
        }
        if (got < r.rows) smdVarFillMissing(v, got, r.rows);
    }
    if (v->dataType == smdCharacter && v->sourceKind != 3) {
        uint8_t *c = (uint8_t *)*v->data;
        // A length byte larger than its cell would make later text access run into the next row,
        // so each one read is cut to the cell.
        for (int32_t row = 0; row < got; row++, c += v->cellWidth)
            if (c[0] > v->cellWidth - 1) c[0] = (uint8_t)(v->cellWidth - 1);
    }
    smdVarUnlockData(r.t, v);
    return got;
}

// Works after makeColumn too: the handles it passed on are null by then, and only those still
// owned here are disposed.
static void freeColInfo(ColInfo &c) {
    if (c.blob) DisposeHandle(c.blob);
    if (c.table) DisposeHandle(c.table);
    c.blob = c.table = nullptr;
}

// Columns in file or subset order. Damaged metadata fails the read; a file
// that ends early keeps the columns and rows read so far.
static bool readColumns(Reader &r) {
    int32_t n = r.subset ? r.subset[0] : r.fileCols;
    for (int32_t i = 0; i < n; i++) {
        // A seek that fails ends the loop but keeps the columns already read.
        if (r.subset && !srcSeek(r.s, r.offsets[r.subset[1 + i]])) break;
        // Zeroed anew for each column, since null handles and a sourceKind of 0 mean that no such
        // record has been seen yet.
        ColInfo c = {};
        bool ok = readColumnHead(r, c);
        SmdVar *v = ok ? makeColumn(r, c, r.t->colCount) : nullptr;
        int32_t fileWidth = c.fileWidth;
        freeColInfo(c);
        // A message means damage and fails the whole open; a plain read error or an early end
        // stops here and keeps what came before.
        if (!ok) {
            if (r.s.msg) return false;
            break;
        }
        // A column that could not be made fails the open. Where no message says why, -1 marks it.
        if (!v) {
            if (!r.s.msg) r.s.msg = -1;
            return false;
        }
        int32_t got = readCells(r, v, fileWidth);
        if (got < 0) {
            SysBeep(30);
            break;
        }
        // The longest column sets the table's row count. If the third of three columns breaks off
        // at row 750 of 1000, the table keeps 1000 rows and that column is missing from row 750
        // on.
        if (got > r.rowsRead) r.rowsRead = got;
        if (r.cancelled || got < r.rows || r.s.err) break;
        r.done += r.rows;
        if (i + 1 < n && readCancelled(r, 0)) break;  // after the last column nothing is left to stop
    }
    return r.t->colCount > 0 && !r.s.msg;
}

// Roles and stored records once every column exists.
static void finishTable(Reader &r) {
    SmdTable *t = r.t;
    t->modified = 0;  // setting the notes while reading is no change
    t->rowCount = r.rowsRead;
    // readRowStates may have filled states up to the header's row count, so those beyond the rows
    // really read are cleared before the states are counted again.
    if (t->rowStates && t->rowCapacity > t->rowCount)
        blkZero(t->rowStates + t->rowCount, (t->rowCapacity - t->rowCount) * 2);
    rowStateRecount(t, -1);
    // A table that lacks part of its file is marked as changed, and attachFile then leaves it
    // without a link to that file.
    if (t->colCount < r.fileCols && !r.subset) t->modified |= 1;
    if (r.s.err || r.cancelled) t->modified |= 1;
    for (int32_t k = 0; k < 3; k++) {
        int32_t idx = r.roleIndex[k], pos = -1;
        if (idx < 0) continue;
        // Role indexes count the file's columns, so with a subset they are translated to places in
        // it: if columns 7 and 4 were asked for, a role on column 4 goes to place 1. For a column
        // outside the subset pos stays -1.
        if (r.subset) {
            for (int32_t i = 0; i < r.subset[0]; i++)
                if (r.subset[1 + i] == idx) pos = i;
        } else pos = idx;
        SmdVar *v = smdGetVar(t, pos);
        // Weight and frequency need a numeric column; the label may be of another type, but not a
        // row state.
        if (!v || (k < 2 && smdVarType(v) != smdNumeric) || smdVarType(v) == smdRowState) continue;
        if (k == 0) smdSetWeightVar(t, v);
        else if (k == 1) smdSetFreqVar(t, v);
        else smdSetLabelVar(t, v);
    }
    for (int32_t i = 0; i < t->colCount; i++) {
        SmdVar *v = t->vars[i];
        if (v->sourceKind == 1 && v->src.formula.blob && !v->src.formula.record) {
            Handle h = v->src.formula.blob;
            // Cleared before the call, so the column no longer refers to the handle given to
            // exprLoadStored.
            v->src.formula.blob = nullptr;
            exprLoadStored(t, v, h);
        }
    }
}

// Ties the table to the file it came from. finishTable and the stationery mark must come first,
// because a table marked as modified is left untied.
static void attachFile(Reader &r) {
    SmdTable *t = r.t;
    if (t->modified) return;
    if (smdVolumeNameOnly(r.rec->vRefNum)) {
        pstrCopy(r.rec->fileName, t->spec.fileName);
        return;
    }
    FileSpecRec spec = *r.rec;
    // These pointers serve this one open, so the copy kept with the table goes without them.
    spec.table = nullptr;
    spec.options = nullptr;
    spec.getData = nullptr;
    spec.releaseData = nullptr;
    spec.getValue = nullptr;
    spec.cellPtr = nullptr;
    spec.kind = (uint16_t)((spec.kind & ~0xFF00) | smdFlagNative);
    // A version-0 file is of the old layout; saving it so keeps it readable.
    spec.saveVersion = r.version <= 1 ? 1 : r.version;
    t->spec = spec;
}

// Reads the fixed first 16 bytes and creates the table. Failures before the table is made mostly
// mean the file is something else, and are passed on as notNative rather than as damage.
static bool readHeader(Reader &r) {
    int32_t sig, rows;
    uint16_t cols, lock;
    if (!rd32(r.s, sig)) return false;
    // Only the low 12 bits are tested; the 0x0000FFFF that smdataSaveIo writes passes.
    if ((sig & 0xFFF) != 0xFFF) {
        r.s.notNative = true;
        return false;
    }
    if (!rd32(r.s, r.version)) return false;
    if (r.version > smdCurrentFileVersion()) {
        r.s.notNative = true;
        return false;
    }
    r.old = r.version <= kOld;
    if (!rd32(r.s, rows) || !rd16(r.s, cols) || !rd16(r.s, lock)) return false;
    // A row count the file cannot hold, or no columns: not a table of ours.
    if ((int16_t)cols <= 0 || rows < 0 || rows > r.s.eof) {
        r.s.notNative = true;
        return false;
    }
    r.rows = rows;
    // The count is taken as signed 16-bit, so one above 32767 came out negative and was refused
    // above.
    r.fileCols = (int16_t)cols;
    int32_t n = r.subset ? r.subset[0] : r.fileCols;
    if (n <= 0) return false;
    progressOpen(&r.progress, TAG("Reading data..."), cellCount(rows, n));
    // A table without rows still gets room for 200. The column capacity n is the limit makeColumn
    // checks against.
    r.t = smdNew(n, rows > 0 ? rows : 200);
    if (!r.t || !nameIndexInit(r.names, n)) {
        r.s.msg = -1;
        return false;
    }
    r.t->lock = lock;
    r.t->rowCount = rows;
    return true;
}

// Picks the one response to a failed read. A file of another kind gets no alert, only the changed
// kind; otherwise a reader message goes before a file error, and a message of -1 with no file
// error shows nothing.
static void reportFailure(Reader &r) {
    if (r.s.notNative) {
        r.rec->kind = 2;
        return;
    }
    // The kit gives a file past the 32-bit positions the last of them as
    // its size, so a file that size may be longer: what looks damaged in it
    // is then the part no position reaches, and the file-size alert says so.
    bool tooLarge = r.s.eof >= INT32_MAX && (r.s.msg > 0 || r.s.err);
    if (tooLarge) alertFileError(fileBoundsErr, 4, r.rec->vRefNum, r.rec->fileName);
    else if (r.s.msg > 0) alertIndString(24010, (int16_t)r.s.msg);
    else if (r.s.err) alertFileError(r.s.err, 4, r.rec->vRefNum, r.rec->fileName);
}

// A failed open disposes the table it began, which leaves no table
// current: the one that was current before stays so.
static void keepCurrentTable(SmdTable *before) {
    // Acts only if nothing is current now and the earlier table is still open, so a table made
    // current in the meantime is not displaced.
    if (before && !appCurrentTable() && appIsOpenTable(before)) appSetCurrentTable(before);
}

// Reads a native table through io. Each step starts where the one before left the position, so
// their order is the file's order. Null is returned on failure, but a file that breaks off within
// its columns still opens with what was read, after an alert.
SmdTable *smdataOpenIo(FileSpecRec *rec, const SmdIo *io, const int32_t *subset, int32_t *propPos) {
    sbSetText(TAG("Opening data table"));
    SmdTable *before = appCurrentTable();
    Reader r = {};
    r.s.io = io;
    r.rec = rec;
    r.subset = subset && subset[0] > 0 ? subset : nullptr;
    r.propPos = propPos;
    // 0 is a valid column index, so an unset role has to be -1.
    r.roleIndex[0] = r.roleIndex[1] = r.roleIndex[2] = -1;
    if (propPos) *propPos = 0;
    OSErr sizeErr = io->getEof(io->ctx, &r.s.eof);
    if (sizeErr) r.s.err = sizeErr;  // the file-error alert says why
    bool ok = sizeErr == noErr && srcSeek(r.s, 0);
    if (ok && r.s.eof <= 0) {
        r.s.msg = smdMsgEmptyFile;
        ok = false;
    }
    ok = ok && readHeader(r) && readTableProps(r) && readOffsetTable(r);
    if (ok) {
        r.t->rowCount = r.rows;
        ok = readColumns(r);
    }
    MEMFree(&r.offsets);
    MEMFree(&r.names.slots);
    progressClose(&r.progress);
    // Bytes after the last column: the header counts fewer columns than the
    // file holds, or the file is damaged. Either way the table it describes
    // is not the file's: nothing opens.
    if (ok && !r.s.err && !r.cancelled && !r.subset && r.s.pos < r.s.eof) {
        r.s.msg = smdMsgBadRecord;
        ok = false;
    }
    if (!ok) {
        reportFailure(r);
        smdDispose(r.t);
        keepCurrentTable(before);
        // The position would refer to a table that did not open.
        if (propPos) *propPos = 0;
        return nullptr;
    }
    if (r.s.err) alertFileError(r.s.err, 4, rec->vRefNum, rec->fileName);
    finishTable(r);
    // Marked before attachFile, so a table opened from stationery gets no link to it and a save
    // cannot take the stationery file for its own.
    if (io->stationery) r.t->modified |= 1;
    attachFile(r);
    rec->saveVersion = r.version;
    return r.t;
}

// Makes an empty table with one numeric column and room for 10 columns and 200 rows. The column is
// put into vars directly.
SmdTable *smdNewDefault(void) {
    SmdTable *t = smdNew(10, 200);
    if (!t) return nullptr;
    SmdVar *v = smdVarNew(t, nullptr, 8, smdNumeric, 0, 0);
    if (!v) {
        smdDispose(t);
        return nullptr;
    }
    v->index = 0;
    t->vars[t->colCount++] = v;
    return t;
}

// ---- ZEF data sets through the data-set reader

struct DataSetRead {
    SmdTable *t;
    // One pointer per column to its cells, usable only while the columns stay locked.
    uint8_t **cells;
    int32_t obs;
    ProgressRec *progress;
};

// A column from the reader's 40-byte header; none when the header names a
// type or width the table cannot hold.
static SmdVar *dataSetColumn(SmdTable *t, int32_t index) {
    uint8_t h[40];
    Str255 label;
    label[0] = 0;
    if (wvReadColumnInfo(index, h, label) != 0) return nullptr;
    Str31 name;
    memcpy(name, h, 32);
    if (name[0] > 31) name[0] = 31;
    // The header has the layout of a native column head: type at byte 32, model at 33, format at
    // 34 and 35, width at 36 and lock at 38.
    int32_t type = (int8_t)h[32], width = blkGetSwapped16(h + 36);
    if (type == smdNumeric) width = 8;
    else if (type != smdCharacter || width < 1 || width > 256) return nullptr;
    int32_t cap = t->rowCapacity;
    t->rowCapacity = -1;  // the cells below, where a failure is known to be memory's
    SmdVar *v = smdVarNew(t, name, width, type, h[33] > 3 ? 0 : h[33], (h[34] << 8) | h[35]);
    // Put back at once, since smdNewFilledHandle below is given the table and must find its real
    // capacity.
    t->rowCapacity = cap;
    if (!v) return nullptr;
    v->data = smdNewFilledHandle(t, v->cellWidth, smdVarStorage(v));
    if (!v->data) {
        smdVarDispose(v);
        alertNoMemory();
        return nullptr;
    }
    v->lock = blkGetSwapped16(h + 38);
    v->index = (int16_t)index;
    if (label[0]) smdVarSetNotes(t, v, label);
    // Until this succeeds the column belongs to this function, which disposes it on failure;
    // afterwards it goes with the table.
    if (smdAddVar(t, v, -1) < 0) {
        smdVarDispose(v);
        return nullptr;
    }
    return v;
}

// -50 a failure, -128 a cancel, 0 done.
static int32_t dataSetRead(DataSetRead &d, int16_t vars) {
    // A row runs across all columns, so each column must exist and be locked before the first row
    // is read. smdOpenDataSet does the unlocking, also after a failure.
    for (int32_t i = 0; i < vars; i++) {
        SmdVar *v = dataSetColumn(d.t, i);
        if (!v || !smdVarLockData(d.t, v)) return -50;
        d.cells[i] = (uint8_t *)*v->data;
    }
    for (int32_t row = 0; row < d.obs; row++) {
        if (wvReadRow(d.cells) != 0) return -50;
        if (progressUpdate(d.progress, row + 1, nullptr)) return -128;
    }
    return 0;
}

SmdTable *smdOpenDataSet(FileSpecRec *rec) {
    sbSetText(TAG("Opening ZEF dataset"));
    Str255 name, label;
    int32_t obs = 0;
    int16_t vars = 0;
    wvReadDataSetInfo(name, label, &obs, &vars);
    if (vars <= 0 || obs < 0) return nullptr;
    SmdTable *before = appCurrentTable();
    DataSetRead d = {};
    d.obs = obs;
    progressOpen(&d.progress, TAG("Reading data..."), obs);
    d.t = smdNew(vars, obs > 0 ? obs : 200);
    d.cells = d.t ? (uint8_t **)MEMNewClearAlert(vars * (int32_t)sizeof(uint8_t *), TAG("wvDataPtrs")) : nullptr;
    int32_t code = d.cells ? 0 : -50;
    if (d.t) {
        smdSetName(d.t, name);
        smdSetNotes(d.t, label);
    }
    rec->saveVersion = 3;
    if (!code) code = dataSetRead(d, vars);
    // Runs after success and failure alike, before the table is returned or disposed, because
    // dataSetRead leaves the columns locked.
    for (int32_t i = 0; d.t && i < d.t->colCount; i++) smdVarUnlockData(d.t, d.t->vars[i]);
    MEMFree(&d.cells);
    progressClose(&d.progress);
    if (code) {
        smdDispose(d.t);
        keepCurrentTable(before);
        return nullptr;
    }
    d.t->rowCount = obs;
    // Cleared last, so that what setting the name, the notes and the columns did to the mark does
    // not count as a change.
    d.t->modified = 0;
    return d.t;
}

// ---- the open dispatch

// The not-a-native-table question: 1 import it as text, 0 cancelled.
static bool askImportAsText(FileSpecRec *rec) {
    ParamText(rec->fileName, TAG(""), TAG(""), TAG(""));
    return alertShow(3, 4003, nullptr) != 2;
}

// What a file that is not a native table begins with: a transport library
// (1), a flow-cytometry file (2), or anything else (0). Open reads those two
// with their own importers rather than offering their bytes as text.
static int32_t foreignKind(int16_t refNum) {
    uint8_t head[80];
    int32_t n = sizeof head;
    if (refNum < 0 || SetFPos(refNum, fsFromStart, 0) != noErr) return 0;
    OSErr e = FSRead(refNum, &n, head);
    // A file shorter than 80 bytes ends with eofErr, and the n bytes it gave are still tested. The
    // position goes back to the start because an importer reads the file next.
    if ((e != noErr && e != eofErr) || SetFPos(refNum, fsFromStart, 0) != noErr) return 0;
    if (n == 80 && xptIsHeader(head, "LIBRARY ")) return 1;
    // Matches beginnings such as FCS3.1: a digit from 1 to 9 and a point must follow the letters.
    if (n >= 10 && std::memcmp(head, "FCS", 3) == 0 && head[3] >= '1' && head[3] <= '9' && head[4] == '.') return 2;
    return 0;
}

static SmdTable *openByKind(FileSpecRec *rec, int16_t refNum, const int32_t *subset, int32_t *propPos);

// Wraps openByKind so that each of its many null returns goes through the same restoring of the
// current table.
SmdTable *smdOpenFile(FileSpecRec *rec, int16_t refNum, const int32_t *subset, int32_t *propPos) {
    SmdTable *before = appCurrentTable();
    SmdTable *t = openByKind(rec, refNum, subset, propPos);
    if (!t) keepCurrentTable(before);
    return t;
}

// Chooses the reader by rec->kind and falls back from native to transport, cytometry or text. Null
// does not always mean failure: the transport import gives no table back here even when it has
// run.
static SmdTable *openByKind(FileSpecRec *rec, int16_t refNum, const int32_t *subset, int32_t *propPos) {
    if (propPos) *propPos = 0;
    if (rec->kind == 0) return smdNewDefault();
    bool cameNative = false;
    if ((rec->kind & 0x7F) == 1) {
        if (rec->subKind == 3 && refNum == -100) return smdOpenDataSet(rec);
        SmdTable *t = smdataOpen(rec, refNum, subset, propPos);
        // A kind of 2, set by reportFailure, is the only thing that leads on to the importers.
        // After any other failure the native reader has had its say and the result stands.
        if (t || rec->kind != 2) return t;
        int32_t foreign = foreignKind(refNum);
        if (foreign == 1) {
            rec->kind = 2 | smdFlagTransport;
            xptImport(rec, refNum);
            // The kind was changed for the import only; the record goes back to naming a native
            // file.
            rec->kind = 1;
            return nullptr;
        }
        if (foreign == 2) {
            t = fcsImport(rec, refNum);
            if (!t) rec->kind = 1;
            return t;
        }
        // With subKind 2 the text import goes ahead without asking.
        if (rec->subKind != 2 && !askImportAsText(rec)) {
            rec->kind = 1;
            return nullptr;
        }
        if (!txtImpFileInfoFromPrefs(rec)) {
            rec->kind = 1;
            return nullptr;
        }
        cameNative = true;
    }
    if (rec->kind & smdFlagTransport) {
        xptImport(rec, refNum);
        return nullptr;
    }
    // The import's own alert (more columns than a table holds, no data)
    // says why; only a silent failure gets the reader's word.
    int32_t alerts = alertLast()->count;
    SmdTable *t = txtImpReadFile(rec, refNum, nullptr, nullptr);
    if (!t && cameNative) {
        // Undoes the 2 left by the failed native read. The count of alerts taken before the import
        // shows whether the import has already explained itself.
        rec->kind = 1;
        if (alertLast()->count == alerts) alertIndString(24010, smdMsgImportFailed);
    }
    return t;
}

// ---- names only

int32_t smdReadColumnNamesIo(FileSpecRec *rec, const SmdIo *io, unsigned char **names, int32_t *width) {
    // Gets the names without building a table: it steps over the header and the property list,
    // reads the offset table, then seeks to each column head and takes its first 32 bytes. Returns
    // the column count, or 0 if there are no names to give.
    Src s = {};
    s.io = io;
    *names = nullptr;
    int32_t sig, len32;
    uint16_t cols, lock, n, len;
    if (io->getEof(io->ctx, &s.eof) || !srcSeek(s, 0) || !rd32(s, sig) || (sig & 0xFFF) != 0xFFF || !srcSkip(s, 8) ||
        !rd16(s, cols) || !rd16(s, lock) || !rd16(s, n))
        goto fail;
    // The total length in the list's head lets the whole list be passed in one step.
    if (n && (!rd32(s, len32) || !srcSkip(s, len32))) goto fail;
    if (!rd16(s, len)) goto fail;
    if ((int16_t)cols <= 0 || (len != 0 && len != 4 * cols && len != 4 * (cols + 1))) {
        alertIndString(4253, 27);
        return 0;
    }
    if (len == 0) return 0;
    {
        int32_t *offs = (int32_t *)MEMNewAlert(len, TAG("varPosVect"));
        // One slot of 32 bytes per column, zeroed. On success the block goes to the caller through
        // names; on failure it is freed here and names stays null.
        unsigned char *out = (unsigned char *)MEMNewClearAlert(cols * 32, TAG("tempVarNames"));
        bool ok = offs && out;
        // Reads the extra entry too when there is one, though only the first cols entries are
        // offsets.
        for (int32_t i = 0; ok && i < len / 4; i++) ok = rd32(s, offs[i]);
        for (int32_t i = 0; ok && i < cols; i++) {
            ok = srcSeek(s, offs[i]) && srcRead(s, out + i * 32, 32);
            if (ok && out[i * 32] > 31) out[i * 32] = 31;
        }
        MEMFree(&offs);
        if (!ok) {
            MEMFree(&out);
            goto fail;
        }
        *names = out;
        *width = 32;
        return cols;
    }
fail:
    // Bytes that are simply not a native header set no error, so that case ends without an alert.
    if (s.err) alertFileError(s.err, 4, rec->vRefNum, rec->fileName);
    return 0;
}

// ---- stored property records

int32_t smdatReadPropCountIo(FileSpecRec *rec, const SmdIo *io, int32_t position) {
    // Takes the position smdataOpenIo left in propPos. After the count and length are read the
    // file stands at the first record, which is where smdatRetrieveFromFileIo begins.
    Src s = {};
    s.io = io;
    uint16_t n;
    int32_t len;
    if (io->getEof(io->ctx, &s.eof) || !srcSeek(s, position) || !rd16(s, n) || !rd32(s, len)) {
        alertFileError(s.err ? s.err : (OSErr)ioErr, 4, rec->vRefNum, rec->fileName);
        return 0;
    }
    return n;
}

// Searches up to count records from the file's present position for prop's tag. The result is the
// number of records left including the one found: with 5 records and a match on the third it is 3,
// so 2 more can be searched from there. 0 means no match, -1 failure.
int32_t smdatRetrieveFromFileIo(FileSpecRec *rec, const SmdIo *io, int32_t count, SmdFileProp *prop) {
    Src s = {};
    s.io = io;
    if (io->getEof(io->ctx, &s.eof) || io->getPos(io->ctx, &s.pos)) return -1;
    for (int32_t left = count; left > 0; left--) {
        uint16_t tag;
        int32_t len;
        if (!rd16(s, tag) || !rd32(s, len)) break;
        if (len < 0 || len > s.eof - s.pos) {
            s.err = eofErr;
            break;
        }
        if ((int16_t)tag != prop->tag) {
            if (!srcSkip(s, len)) break;
            continue;
        }
        // A payload already there is reused when its length is the same and replaced otherwise. An
        // empty record still gets one byte, so a null payload here can only mean that memory ran
        // out.
        if (prop->payload && (int32_t)prop->length != len) MEMFree(&prop->payload);
        if (!prop->payload) prop->payload = MEMNewAlert(len > 0 ? len : 1, TAG("smdatRetrieveFromFile"));
        if (!prop->payload) return -1;
        prop->length = (uint32_t)len;
        if (!srcRead(s, prop->payload, len)) break;
        return left;
    }
    if (s.err) {
        alertFileError(s.err, 4, rec->vRefNum, rec->fileName);
        return -1;
    }
    return 0;
}

// Checks a stored record before it is used: a head of 14 bytes, 4 bytes for each of n + m entries,
// and n + m 16-bit column indexes from byte 14 on. With n = 2 and m = 1 it needs 26 bytes and
// tests the indexes at 14, 16 and 18.
int32_t smdWindowRecordValid(const uint8_t *p, uint32_t length, int32_t colCount) {
    if (!p || length < 14) return 0;
    int32_t n = (uint16_t)blkGetSwapped16(p + 2), m = (uint16_t)blkGetSwapped16(p + 4);
    if ((int64_t)14 + 4 * ((int64_t)n + m) > length) return 0;
    for (int32_t i = 0; i < n + m; i++)
        if ((uint16_t)blkGetSwapped16(p + 14 + 2 * i) >= colCount) return 0;
    return 1;
}

// A table with no file name matches no file. The comparison ignores case and diacritics.
bool smdIsFromFile(SmdTable *t, int16_t vRefNum, ConstStr255Param name) {
    return t->spec.vRefNum == vRefNum && t->spec.fileName[0] && EqualString(t->spec.fileName, name, false, false);
}

#ifdef SMD_HAVE_FILE_MANAGER
bool smdVolumeNameOnly(int16_t vRefNum) {
    ParamBlockRec pb = {};
    Str255 name;
    pb.volumeParam.ioNamePtr = name;
    pb.volumeParam.ioVRefNum = vRefNum;
    // A volume that cannot be queried is treated like one with the attribute set, so attachFile
    // keeps only the file's name.
    return PBGetVInfoSync(&pb) != noErr || (pb.volumeParam.ioVAtrb & 0x0010);
}
#else
bool smdVolumeNameOnly(int16_t vRefNum) { return false; }
#endif

// ---- writing

struct Sink {
    const SmdIo *io;
    // Sticks like the reader's: after the first error the put functions do nothing, and
    // smdataSaveIo looks at it once at the end.
    OSErr err;
    ProgressRec *progress;
    int32_t done;  // cells written, for the progress window
    bool cancelled;
    uint8_t buf[65536];
    int32_t used;
};

static void sinkFlush(Sink &k) {
    if (k.err || k.used == 0) return;
    int32_t n = k.used;
    k.err = k.io->write(k.io->ctx, &n, k.buf);
    // A write that took fewer bytes without an error is reported as a full disk.
    if (!k.err && n != k.used) k.err = dskFulErr;
    k.used = 0;
}

static void put(Sink &k, const void *p, int32_t n) {
    const uint8_t *b = (const uint8_t *)p;
    // putSwapped can leave the buffer exactly full. The first pass then copies nothing and only
    // flushes, and the next one goes on with an empty buffer.
    while (n > 0 && !k.err) {
        int32_t room = (int32_t)sizeof(k.buf) - k.used, c = n < room ? n : room;
        memcpy(k.buf + k.used, b, (size_t)c);
        k.used += c;
        b += c;
        n -= c;
        if (k.used == (int32_t)sizeof(k.buf)) sinkFlush(k);
    }
}
static void put16(Sink &k, int32_t v) {
    uint8_t b[2];
    blkPutSwapped16(b, (int16_t)v);
    put(k, b, 2);
}
static void put32(Sink &k, int32_t v) {
    uint8_t b[4];
    blkPutSwapped32(b, v);
    put(k, b, 4);
}
static void putRecordHead(Sink &k, int32_t tag, int32_t len) {
    put16(k, tag);
    put32(k, len);
}
static int32_t sinkPos(Sink &k) {
    int32_t pos = 0;
    // The file's position does not include bytes still in the buffer, so they have to go out
    // before it is asked for.
    sinkFlush(k);
    if (!k.err) k.err = k.io->getPos(k.io->ctx, &pos);
    return pos;
}
// Overwrites n bytes written earlier and returns to the end. Used for counts and offsets that are
// known only after what follows them has been written.
static void sinkPatch(Sink &k, int32_t pos, const void *p, int32_t n) {
    int32_t end = sinkPos(k);
    if (k.err) return;
    k.err = k.io->setPos(k.io->ctx, pos);
    put(k, p, n);
    sinkFlush(k);
    if (!k.err) k.err = k.io->setPos(k.io->ctx, end);
}

// count values of unit bytes (2 or 8), each reversed on its way into the
// buffer; the table's own memory is never swapped.
static void putSwapped(Sink &k, const uint8_t *src, int32_t count, int32_t unit) {
    while (count > 0 && !k.err) {
        // Only whole values go into the buffer: with 3 bytes free and a unit of 8 room is 0, so
        // the buffer is flushed first and no value is split before its bytes are reversed.
        int32_t room = ((int32_t)sizeof(k.buf) - k.used) / unit;
        if (room == 0) {
            sinkFlush(k);
            continue;
        }
        int32_t n = count < room ? count : room;
        uint8_t *dst = k.buf + k.used;
        memcpy(dst, src, (size_t)n * unit);
        if (unit == 8) swapDoubles(dst, n);
        else swapShorts(dst, n);
        k.used += n * unit;
        src += (size_t)n * unit;
        count -= n;
    }
}

// What a save writes besides the cells and column heads, gathered before
// the first byte: a table the layout cannot hold is refused with nothing
// written, and the owners' records count in the file's size.
struct SavePlan {
    bool old;
    // ints counts the columns with integer storage; entries is the length of the offset table, one
    // per column and one more when ints is not 0.
    int32_t ints, entries;
    int32_t ownerCount;
    SmdFileProp *owners;  // the owners' records, in the owner list's order
    Handle *formulas;     // per column: the stored formula to write
    uint8_t *owned;       // per column: the writer disposes it once written
};

static bool anyRowState(SmdTable *t) {
    for (int32_t r = 0; t->rowStates && r < t->rowCount; r++)
        if (t->rowStates[r] != 0) return true;
    return false;
}

// The list's count and length are written as zeros and patched at the end. What is written here
// must match savedSize term by term, or the size check would judge another file than the one
// produced.
static void writeTableProps(Sink &k, SmdTable *t, const SavePlan &plan) {
    // Starts at 1 for the empty record that opens each list.
    int32_t listPos = sinkPos(k), count = 1, start;
    put16(k, 0);
    put32(k, 0);
    start = sinkPos(k);
    putRecordHead(k, 0, 0);
    if (t->notes && (*t->notes)[0]) {
        putRecordHead(k, 1, (*t->notes)[0]);
        put(k, *t->notes + 1, (*t->notes)[0]);
        count++;
    }
    if (anyRowState(t)) {
        putRecordHead(k, 2, 2 * t->rowCount);
        putSwapped(k, (const uint8_t *)t->rowStates, t->rowCount, 2);
        count++;
    }
    // The order fixes the tags 13, 14 and 15, and the reader's roleIndex uses the same one.
    SmdVar *roles[3] = {t->weightVar, t->freqVar, t->labelVar};
    for (int32_t i = 0; i < 3; i++) {
        int32_t idx = smdVarIndex(t, roles[i]);
        if (idx < 0) continue;
        putRecordHead(k, 13 + i, 2);
        put16(k, idx);
        count++;
    }
    for (int32_t i = 0; i < plan.ownerCount && !k.err; i++) {
        const SmdFileProp &prop = plan.owners[i];
        if (!prop.payload) continue;
        putRecordHead(k, (uint16_t)prop.tag, (int32_t)prop.length);
        put(k, prop.payload, (int32_t)prop.length);
        count++;
    }
    int32_t end = sinkPos(k);
    uint8_t head[6];
    blkPutSwapped16(head, (int16_t)count);
    // The length covers the records only, from just past this 6-byte head.
    blkPutSwapped32(head + 2, end - start);
    sinkPatch(k, listPos, head, 6);
}

// A coded integer column does not count, since its cells are one-byte codes.
static bool integerStored(SmdVar *v) { return v->dataType == smdInteger && v->sourceKind != 3; }

// Bytes per cell in the file: the old layout keeps numbers as extended
// reals and coded text as its entries.
static int32_t fileCellWidth(SmdVar *v, bool old) {
    if (old && smdVarType(v) == smdNumeric) return 10;
    if (old && v->sourceKind == 3 && v->dataType == smdCharacter) return v->src.codes.width;
    return v->cellWidth;
}

// The column's property records: their count and the sum of their payloads.
static void columnProps(SmdVar *v, Handle formula, int32_t *count, int64_t *sum) {
    // Must agree with what writeColumnHead writes. The sum leaves out the 6-byte record heads:
    // notes of 10 bytes and a table of 3 numbers give a count of 2 and a sum of 10 + 26 = 36.
    int32_t p = 0;
    int64_t n = 0, notes = v->notes ? (*v->notes)[0] : 0;
    if (notes) p++, n += notes;
    if (formula) p++, n += GetHandleSize(formula);
    else if (v->sourceKind == 2) p++, n += 18;
    else if (v->sourceKind == 3) p++, n += (int64_t)v->src.codes.count * v->src.codes.width + 2;
    if (v->flags) p++, n += 2;
    *count = p;
    *sum = n;
}

static void writeColumnHead(Sink &k, SmdVar *v, bool old, Handle formula) {
    uint8_t h[40];
    memcpy(h, v->name, 32);
    int8_t type = v->dataType;
    // The old layout has no integer storage, so a column with numeric values is declared as
    // numeric and its cells go out as extended reals.
    if (old && smdVarType(v) == smdNumeric) type = smdNumeric;
    h[32] = (uint8_t)type;
    h[33] = (uint8_t)v->modelType;
    h[34] = v->fieldWidth;
    h[35] = v->decimals;
    blkPutSwapped16(h + 36, (int16_t)fileCellWidth(v, old));
    blkPutSwapped16(h + 38, v->lock);
    put(k, h, 40);
    int32_t p, notes = v->notes ? (*v->notes)[0] : 0;
    int64_t sum;
    columnProps(v, formula, &p, &sum);
    int32_t tableBytes = v->sourceKind == 3 ? v->src.codes.count * v->src.codes.width : 0;
    put16(k, p);
    // Without records the total is left out as well, as readColumnHead expects.
    if (p == 0) return;
    put32(k, (int32_t)sum);
    if (notes) {
        putRecordHead(k, 1, notes);
        put(k, *v->notes + 1, notes);
    }
    if (formula) {
        putRecordHead(k, 2, GetHandleSize(formula));
        put(k, *formula, GetHandleSize(formula));
    } else if (v->sourceKind == 2) {
        uint8_t b[18];
        blkPutSwappedDouble(b, v->src.check.effLow);
        blkPutSwappedDouble(b + 8, v->src.check.effHigh);
        blkPutSwapped16(b + 16, v->src.check.kind);
        putRecordHead(k, 5, 18);
        put(k, b, 18);
    } else if (v->sourceKind == 3) {
        putRecordHead(k, 4, tableBytes + 2);
        put16(k, v->src.codes.count);
        if (smdVarType(v) == smdNumeric) putSwapped(k, (const uint8_t *)*v->src.codes.table, v->src.codes.count, 8);
        else put(k, *v->src.codes.table, tableBytes);
    }
    if (v->flags) {
        putRecordHead(k, 6, 2);
        put16(k, (uint16_t)v->flags);
    }
}

static bool writeCancelled(Sink &k, int32_t cellsDone) {
    if (progressUpdate(k.progress, cellCount(k.done + (int64_t)cellsDone, 1), nullptr)) k.cancelled = true;
    return k.cancelled;
}

static void writeOldCells(Sink &k, SmdTable *t, SmdVar *v) {
    uint8_t buf[256], out[256];
    for (int32_t r = 0; r < t->rowCount && !k.err; r++) {
        if (r % 500 == 499 && writeCancelled(k, r)) return;
        if (v->sourceKind == 3 && v->dataType == smdCharacter) {
            int32_t w = v->src.codes.width, code = ((uint8_t *)*v->data)[r];
            // A code outside the table is written as zeros, that is, as an empty text, which
            // oldCodedCell turns back into the missing code.
            memset(out, 0, (size_t)w);
            if (code < v->src.codes.count) memcpy(out, (uint8_t *)*v->src.codes.table + (size_t)code * w, (size_t)w);
            put(k, out, w);
        } else if (smdVarType(v) == smdNumeric) {
            // Goes through smdVarValue because the column may hold codes or integers; the value
            // comes back as a double in the first 8 bytes of buf.
            smdVarValue(t, v, r, buf);
            double d;
            memcpy(&d, buf, 8);
            uint8_t e[10];
            smdDoubleToExtended(d, e);
            blkCopyReversed(10, e, out);
            put(k, out, 10);
        } else if (v->dataType == smdRowState) {
            putSwapped(k, (const uint8_t *)*v->data + (size_t)r * 2, 1, 2);
        } else {
            put(k, (const uint8_t *)*v->data + (size_t)r * v->cellWidth, v->cellWidth);
        }
    }
}

static void writeCells(Sink &k, SmdTable *t, SmdVar *v, bool old) {
    if (old) {
        writeOldCells(k, t, v);
        return;
    }
    const uint8_t *c = (const uint8_t *)*v->data;
    // Only plain numbers and row states are reversed. Codes, text and integer cells go out as they
    // are, which is what readCells expects.
    if (v->sourceKind != 3 && v->dataType == smdNumeric) putSwapped(k, c, t->rowCount, 8);
    else if (v->sourceKind != 3 && v->dataType == smdRowState) putSwapped(k, c, t->rowCount, 2);
    else put(k, c, t->rowCount * v->cellWidth);
}

// The formula's stored form: the one placed at the save message, or a new
// one from the formula record.
static Handle formulaToWrite(SmdVar *v, bool &owned) {
    owned = false;
    if (v->sourceKind != 1) return nullptr;
    if (v->src.formula.blob) {
        // With a formula record present the blob is there just for this save and is disposed
        // afterwards. Without one it is the column's only copy of the formula and stays with the
        // column.
        owned = v->src.formula.record != nullptr;
        return v->src.formula.blob;
    }
    owned = true;
    return v->src.formula.record ? exprSaveForColumn(v) : nullptr;
}

// The bytes the whole file takes in the plan's layout.
static int64_t savedSize(SmdTable *t, const SavePlan &plan) {
    // Adds up what the writer will put out, in 64 bits so that a size over the limit shows as such
    // instead of wrapping.
    int64_t n = 16 + 6 + 6;  // header, list head, the empty record
    if (t->notes && (*t->notes)[0]) n += 6 + (*t->notes)[0];
    if (anyRowState(t)) n += 6 + 2 * (int64_t)t->rowCount;
    SmdVar *roles[3] = {t->weightVar, t->freqVar, t->labelVar};
    for (int32_t i = 0; i < 3; i++)
        if (smdVarIndex(t, roles[i]) >= 0) n += 8;
    for (int32_t i = 0; i < plan.ownerCount; i++)
        if (plan.owners[i].payload) n += 6 + (int64_t)plan.owners[i].length;
    n += 2 + 4 * (int64_t)plan.entries;
    for (int32_t i = 0; i < t->colCount; i++) {
        SmdVar *v = t->vars[i];
        int32_t p;
        int64_t sum;
        columnProps(v, plan.formulas[i], &p, &sum);
        // 42 is the 40-byte head and the 16-bit record count. A column without records and with
        // 100 rows of 8 bytes takes 42 + 800 = 842 bytes.
        n += 42 + (p ? 4 + 6 * (int64_t)p + sum : 0) + (int64_t)t->rowCount * fileCellWidth(v, plan.old);
    }
    return n;
}

// The message of list 24010 that says why the layout cannot hold the
// table, 0 when it can: the offset table's length is 16 bits, and every
// offset and length a 32-bit position.
static int32_t saveRefusal(SmdTable *t, const SavePlan &plan) {
    if (t->colCount < 1) return smdMsgNoColumns;
    // 16,383 entries take 65,532 bytes and fit; 16,384 take 65,536 and do not. The integer message
    // is chosen when such columns are present, since they cost the extra entry.
    if (4 * plan.entries > 0xFFFF) return plan.ints ? smdMsgTooManyIntColumns : smdMsgTooManyColumns;
    if (savedSize(t, plan) > INT32_MAX) return smdMsgTooLarge;
    return 0;
}

// Also takes a plan that makePlan left half built, because makePlan zeroes it first. It needs the
// table's columns in the order they had when the plan was made.
static void freePlan(SmdTable *t, SavePlan &plan) {
    for (int32_t i = 0; i < plan.ownerCount; i++) MEMFree(&plan.owners[i].payload);
    for (int32_t i = 0; plan.formulas && i < t->colCount; i++) {
        Handle f = plan.formulas[i];
        if (!f || !plan.owned[i]) continue;
        SmdVar *v = t->vars[i];
        // The column must not keep pointing to a handle that is disposed on the next line.
        if (f == v->src.formula.blob) v->src.formula.blob = nullptr;
        DisposeHandle(f);
    }
    MEMFree(&plan.owners);
    MEMFree(&plan.formulas);
    MEMFree(&plan.owned);
}

// The owners' records and the stored formulas; false when memory ran out
// (the allocator has said so).
static bool makePlan(SmdTable *t, bool old, SavePlan &plan) {
    plan = {};
    plan.old = old;
    for (int32_t i = 0; !old && i < t->colCount; i++) plan.ints += integerStored(t->vars[i]);
    plan.entries = t->colCount + (plan.ints ? 1 : 0);
    int32_t n = 0;
    for (HandlerRec *h = t->owners.first; h; h = h->next) n++;
    // One element more than needed, so the request is not for zero bytes when there are no owners.
    plan.owners = (SmdFileProp *)MEMNewClearAlert((n + 1) * (int32_t)sizeof(SmdFileProp), TAG("smdataSaveOwners"));
    plan.formulas = (Handle *)MEMNewClearAlert((t->colCount + 1) * (int32_t)sizeof(Handle), TAG("smdataSaveFormulas"));
    plan.owned = (uint8_t *)MEMNewClearAlert(t->colCount + 1, TAG("smdataSaveFormulas"));
    if (!plan.owners || !plan.formulas || !plan.owned) return false;
    // The owners are asked before the formulas are gathered, since formulaToWrite uses the stored
    // form placed in a column at this message. A slot is counted before its call, so freePlan
    // covers its payload too.
    for (HandlerRec *h = t->owners.first; h; h = h->next) {
        SmdFileProp *pp = &plan.owners[plan.ownerCount++];
        if (!((SmdListenerProc)h->proc)(h->arg1, h->arg2, 5, &pp)) MEMFree(&plan.owners[plan.ownerCount - 1].payload);
    }
    for (int32_t i = 0; i < t->colCount; i++) {
        bool owned;
        plan.formulas[i] = formulaToWrite(t->vars[i], owned);
        plan.owned[i] = owned;
    }
    return true;
}

// Notes each column's offset as its head begins; smdataSaveIo patches them into the table
// afterwards. False means a cancel or cells that could not be locked, while a write error is left
// in k.err.
static bool writeColumns(Sink &k, SmdTable *t, const SavePlan &plan, int32_t *offs) {
    for (int32_t i = 0; i < t->colCount && !k.err; i++) {
        SmdVar *v = t->vars[i];
        offs[i] = sinkPos(k);
        sbSetText(v->name);
        writeColumnHead(k, v, plan.old, plan.formulas[i]);
        if (t->rowCount > 0) {
            if (!smdVarLockData(t, v)) return false;
            writeCells(k, t, v, plan.old);
            smdVarUnlockData(t, v);
        }
        k.done += t->rowCount;
        // No question after the last column, when there is nothing left to stop.
        if (k.cancelled || (i + 1 < t->colCount && writeCancelled(k, 0))) return false;
    }
    return true;
}

int32_t smdataSaveIo(SmdTable *t, const SmdIo *io) {
    sbSetText(TAG("Saving Data"));
    bool old = t->spec.saveVersion == kOld;
    int32_t version = old ? kOld : smdCurrentFileVersion();
    // A file of an in-between version keeps it: with a current version of 5, a saveVersion of 3
    // stays 3, while 0 or 9 gives 5.
    if (!old && t->spec.saveVersion >= 2 && t->spec.saveVersion < version) version = t->spec.saveVersion;
    SavePlan plan;
    if (!makePlan(t, old, plan)) {
        freePlan(t, plan);
        return -1;
    }
    // Comes before the first byte is written, so a refusal leaves the file's contents alone.
    if (int32_t why = saveRefusal(t, plan)) {
        freePlan(t, plan);
        alertIndString(24010, (int16_t)why);
        return -1;
    }
    Sink *k = (Sink *)MEMNewClearAlert(sizeof(Sink), TAG("smdataSaveBuf"));
    int32_t *offs = (int32_t *)MEMNewClearAlert(plan.entries * 4, TAG("temp"));
    uint8_t *b = (uint8_t *)MEMNewAlert(plan.entries * 4, TAG("temp"));
    if (!k || !offs || !b) {
        MEMFree(&k);
        MEMFree(&offs);
        MEMFree(&b);
        freePlan(t, plan);
        return -1;
    }
    k->io = io;
    int32_t total = cellCount(t->rowCount, t->colCount);
    // One more than the cells to write, so the last update stays short of the total while offsets
    // and buffer are still to be written.
    progressOpen(&k->progress, TAG("Writing data..."), total < INT32_MAX ? total + 1 : total);
    put32(*k, 0x0000FFFF);
    put32(*k, version);
    put32(*k, t->rowCount);
    put16(*k, t->colCount);
    put16(*k, t->lock);
    writeTableProps(*k, t, plan);
    put16(*k, 4 * plan.entries);
    int32_t tablePos = sinkPos(*k);
    // Holds the place of the offsets, which are patched in only after all columns have been
    // written without a cancel or an error.
    for (int32_t i = 0; i < plan.entries; i++) put32(*k, 0);
    bool complete = writeColumns(*k, t, plan, offs);
    if (complete && !k->err) {
        for (int32_t i = 0; i < t->colCount; i++) blkPutSwapped32(b + 4 * i, offs[i]);
        // The entry after the last column carries the number of integer columns, the value
        // readOffsetTable requires to be at least 1.
        if (plan.ints) blkPutSwapped32(b + 4 * t->colCount, plan.ints);
        sinkPatch(*k, tablePos, b, plan.entries * 4);
    }
    sinkFlush(*k);
    // Taken after the last flush, which can fail itself, and before the sink is freed.
    OSErr err = k->err;
    progressClose(&k->progress);
    freePlan(t, plan);
    MEMFree(&offs);
    MEMFree(&b);
    MEMFree(&k);
    if (err) {
        alertFileError(err, 5, t->spec.vRefNum, t->spec.fileName);
        return -1;
    }
    if (!complete) return -1;
    // The modified mark stays: only the safe save knows when the new file
    // is in place (smdSaveSafely).
    sbSetText(TAG("Data Saved"));
    return 0;
}

// ---- the File Manager: the open file behind a file reference

#ifdef SMD_HAVE_FILE_MANAGER
static OSErr fmRead(void *ctx, int32_t *count, void *buf) { return FSRead((int16_t)(intptr_t)ctx, count, buf); }
// The file reference travels inside the ctx pointer itself, so there is nothing to allocate or
// free behind an SmdIo; each of these functions casts it back.
static OSErr fmWrite(void *ctx, int32_t *count, const void *buf) { return FSWrite((int16_t)(intptr_t)ctx, count, buf); }
static OSErr fmSetPos(void *ctx, int32_t pos) { return SetFPos((int16_t)(intptr_t)ctx, fsFromStart, pos); }
static OSErr fmGetPos(void *ctx, int32_t *pos) { return GetFPos((int16_t)(intptr_t)ctx, pos); }
static OSErr fmGetEof(void *ctx, int32_t *eof) { return GetEOF((int16_t)(intptr_t)ctx, eof); }

static bool fileIo(int16_t refNum, const FileSpecRec *rec, SmdIo *io) {
    *io = {(void *)(intptr_t)refNum, fmRead, fmWrite, fmSetPos, fmGetPos, fmGetEof, false};
    FInfo info;
    // Only an open passes rec. Saves and the smaller reads pass null, and stationery stays false
    // for them.
    if (rec && GetFInfo(rec->fileName, rec->vRefNum, &info) == noErr && (info.fdFlags & 0x0800)) io->stationery = true;
    return true;
}
#else
// Without the kit's File Manager no file reference can be read or written.
static bool fileIo(int16_t refNum, const FileSpecRec *rec, SmdIo *io) { return false; }
#endif

SmdTable *smdataOpen(FileSpecRec *rec, int16_t refNum, const int32_t *subset, int32_t *propPos) {
    // A negative reference means there is no file to read, and the table already in rec is the
    // answer.
    if (refNum < 0) return rec->table;
    SmdIo io;
    return fileIo(refNum, rec, &io) ? smdataOpenIo(rec, &io, subset, propPos) : nullptr;
}

int32_t smdataSave(SmdTable *t, int16_t refNum) {
    SmdIo io;
    // Cutting the file below relies on smdataSaveIo leaving the position at the end of the table:
    // sinkPatch returns there after the offsets are written.
    if (!fileIo(refNum, nullptr, &io) || smdataSaveIo(t, &io) < 0) return -1;
    // Nothing of an older, longer file may stay behind the table.
    int32_t end = 0;
    OSErr e = GetFPos(refNum, &end);
    if (!e) e = SetEOF(refNum, end);
    if (e) {
        alertFileError(e, 5, t->spec.vRefNum, t->spec.fileName);
        return -1;
    }
    return 0;
}

int32_t smdReadColumnNames(FileSpecRec *rec, int16_t refNum, unsigned char **names, int32_t *width) {
    SmdIo io;
    *names = nullptr;
    return fileIo(refNum, nullptr, &io) ? smdReadColumnNamesIo(rec, &io, names, width) : 0;
}

int32_t smdatReadPropCount(FileSpecRec *rec, int16_t refNum, int32_t position) {
    SmdIo io;
    return fileIo(refNum, nullptr, &io) ? smdatReadPropCountIo(rec, &io, position) : 0;
}

int32_t smdatRetrieveFromFile(FileSpecRec *rec, int16_t refNum, int32_t count, SmdFileProp *prop) {
    SmdIo io;
    return fileIo(refNum, nullptr, &io) ? smdatRetrieveFromFileIo(rec, &io, count, prop) : -1;
}

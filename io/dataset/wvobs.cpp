// Observations: where each lies in the pages, deleted ones, the two
// record expanders, the hosts' number forms, filling bound records, and
// sorting them.
#include <cstring>

#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "io/dataset/wvstate.h"

// ---- numbers

static uint64_t leBits(const uint8_t *b) {
    // Assembling the value by shifts makes the result independent of the host's byte order.
    uint64_t u = 0;
    for (int32_t i = 7; i >= 0; i--) u = (u << 8) | b[i];
    return u;
}

static double fromBits(uint64_t u) {
    double d;
    memcpy(&d, &u, 8);
    return d;
}

// Builds a NaN whose bits 40 to 47 hold the negated character code. Lower-case letters are folded
// and '_' is kept as '-'. 'A' is 65, negated 0xBF, so the bits are 0xFFFFBF0000000000.
double wvMissingValue(char c) {
    if (c == '_') c = '-';
    else if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return fromBits(0xFFFF000000000000ull | ((uint64_t)(uint8_t)(-c) << 40));
}

// The eight bytes are four little-endian 16-bit words, the most significant word first. 1.0 is
// stored as 80 40 and six zeros: hi becomes 0x40800000, its exponent 129 plus 894 is 1023, and the
// result is the IEEE 1.0.
double wvVaxToIeee(const uint8_t *p) {
    uint32_t w[4];
    for (int32_t k = 0; k < 4; k++) w[k] = p[2 * k] | ((uint32_t)p[2 * k + 1] << 8);
    uint32_t hi = (w[0] << 16) | w[1], lo = (w[2] << 16) | w[3];
    if ((hi & 0x7FFFFFFF) == 0 && lo == 0) return 0.0;
    // The 28 highest patterns are missing values; the low byte of lo is moved to bits 40 to 47,
    // where wvMissingValue keeps its code.
    if (hi == 0xFFFFFFFF && lo >= 0xFFFFFFE4) return fromBits((uint64_t)((lo << 8) | 0xFFFF0000u) << 32);
    // The VAX exponent is biased by 128 with a fraction below 1, the IEEE one by 1023 with a
    // leading 1, hence 1023 - 129 = 894.
    uint32_t e = ((hi & 0x7F800000) >> 23) + 894;
    // The VAX fraction has three bits more than the IEEE one; they are dropped, not rounded.
    uint32_t low = (hi << 29) | (lo >> 3);
    uint32_t high = ((hi & 0x007FFFF8) >> 3) | (hi & 0x80000000) | (e << 20);
    return fromBits(((uint64_t)high << 32) | low);
}

static double vaxShortValue(const uint8_t *b, int32_t w) {
    uint32_t word = b[0] | (w > 1 ? (uint32_t)b[1] << 8 : 0);
    // Sign set with exponent zero is no VAX number, so short fields use it for missing values. The
    // low byte picks the code: 0x7F gives '_', 0x7D gives 'A', and values below 0x64 give '.'.
    if (((word >> 7) & 0x1FF) == 0x100) {
        static const char codes[] = "_.ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        int32_t at = 127 - (b[0] & 0x7F);
        return wvMissingValue(at >= 0 && at <= 27 ? codes[at] : '.');
    }
    uint8_t t[8] = {};
    memcpy(t, b, (size_t)(w - w % 2));
    // The second byte of a word is the more significant one, so an odd last byte belongs there:
    // with w = 3, b[2] goes to t[3] and t[2] stays zero.
    if (w % 2) t[w] = b[w - 1];
    return wvVaxToIeee(t);
}

// Turns a stored number of 1 to 8 bytes into a double. The bytes are first brought to
// little-endian order, so the steps after it need not know the file's order.
double wvNumericValue(const WvFileState *s, const uint8_t *p, int32_t w) {
    uint8_t b[8] = {};
    if (w > 8) w = 8;
    bool reverse = (s->flags & wvFlagBigEndian) != 0;
    for (int32_t i = 0; i < w; i++) b[i] = reverse ? p[w - 1 - i] : p[i];
    if (s->flags & wvFlagVax) return w == 8 ? wvVaxToIeee(b) : vaxShortValue(b, w);
    if (w == 8) return fromBits(leBits(b));
    uint8_t t[8] = {};
    // A shortened number has lost its least significant bytes, so the stored ones go to the top.
    // The bytes 00 F0 3F land in t[5] to t[7] and give 1.0.
    memcpy(t + 8 - w, b, (size_t)w);
    return fromBits(leBits(t));
}

// ---- expanders

int32_t wvExpandCmp1(int32_t, uint8_t *out, const uint8_t *in, int32_t outSize, int32_t inSize) {
    // The result is the number of bytes written, or -1 when input is cut off, left over or would
    // overfill the output. A short output is no error; the caller clears the buffer first.
    int32_t o = 0, i = 0;
    while (o < outSize && i < inSize) {
        uint8_t b = in[i++];
        // 0x19 introduces a run, and the next byte c selects it: 0 a literal 0x19, 1 to 129 that
        // many blanks, 130 to 193 c - 127 zeros, and above that c - 191 copies of a further byte.
        // 19 05 gives five blanks; 19 C8 41 gives nine 'A'.
        if (b != 0x19) {
            out[o++] = b;
            continue;
        }
        if (i >= inSize) return -1;
        int32_t c = in[i++], n;
        uint8_t fill;
        if (c == 0) n = 1, fill = 0x19;
        else if (c <= 129) n = c, fill = ' ';
        else if (c <= 193) n = c - 127, fill = 0;
        else {
            if (i >= inSize) return -1;
            n = c - 191, fill = in[i++];
        }
        if (n > outSize - o) return -1;
        memset(out + o, fill, (size_t)n);
        o += n;
    }
    // Input left over means that the output filled up too early, which counts as damaged data.
    return i == inSize ? o : -1;
}

int32_t wvExpandCmp2(int32_t, uint8_t *out, const uint8_t *in, int32_t outSize, int32_t inSize) {
    int32_t o = 0, i = 0;
    while (o < outSize && i < inSize) {
        // Each control byte settles how many input bytes to take, how many output bytes n to make,
        // and whether they are copied from src or filled. The checks and the writing are then
        // shared below.
        int32_t c = in[i], take, n, fill = -1;  // fill -1: copy n bytes from the input
        const uint8_t *src = nullptr;
        if (c <= 0x7F) {
            if (i + 1 >= inSize) return -1;
            // The low six bits and the next byte form a 14-bit number. Below 0x40 it is the length
            // of a long literal: 01 10 gives 272 + 64 = 336 bytes to copy.
            int32_t L = (c & 0x3F) * 256 + in[i + 1];
            if (c <= 0x3F) {
                take = 2, n = L + 64, src = in + i + 2;
            } else if ((L & 0x3000) == 0x3000) {
                // From 0x40 on, the bits 0x3000 of L select the fill byte and only the low twelve
                // count. 60 03 gives L = 0x2003, hence 20 blanks.
                take = 2, n = (L & 0xFFF) + 17, fill = 0;
            } else if (L & 0x1000) {
                take = 2, n = (L & 0xFFF) + 17, fill = 0x40;
            } else if (L & 0x2000) {
                take = 2, n = (L & 0xFFF) + 17, fill = ' ';
            } else {
                if (i + 2 >= inSize) return -1;
                int32_t f = in[i + 2];
                if (f == ' ' || f == 0x40 || f == 0) take = 2, n = L + 17, fill = f;
                else take = 3, n = L + 18, fill = f;
            }
        } else if (c == 0x80) {
            if (i + 1 >= inSize) return -1;
            take = 2, n = 1, fill = in[i + 1];
        } else if (c <= 0xBF) {
            // Short literals of 2 to 64 bytes; a single one has the separate code 0x80 above.
            take = 1, n = (c & 0x7F) + 1, src = in + i + 1;
        } else if (c <= 0xCF) {
            if (i + 1 >= inSize) return -1;
            // A run of 3 to 18 copies of the byte that follows.
            take = 2, n = (c & 0x0F) + 3, fill = in[i + 1];
        } else {
            // Runs of 2 to 17 whose fill byte lies in the control byte itself, so no more input is
            // taken.
            take = 1, n = (c & 0x0F) + 2, fill = c <= 0xDF ? 0x40 : c <= 0xEF ? ' ' : 0;
        }
        if (src) {
            // A literal must lie wholly in the input that remains after its control bytes.
            if (n > inSize - i - take) return -1;
            take += n;
        }
        if (n > outSize - o) return -1;
        if (src) memcpy(out + o, src, (size_t)n);
        else memset(out + o, fill, (size_t)n);
        o += n;
        i += take;
    }
    return i == inSize ? o : -1;
}

// ---- locating and reading

int32_t wvObsLocatePaged(WvFileState *s, int32_t n, WvPagePointer *p) {
    // The first mixedObs observations share a page with metadata, and the rest fill pages of R
    // each. With 10 mixed, R = 40 and n = 60, k is 50: two pages past the mixed one, slot 10. The
    // floor of 1 for R prevents a division by zero.
    int64_t k = (int64_t)n - s->mixedObs, R = s->recordsPerPage > 0 ? s->recordsPerPage : 1;
    if (k <= 0) {
        p->page = s->pointers[2].page;
        p->slot = (int16_t)(s->pointers[2].slot + n - 1);
    } else {
        int64_t page = s->pointers[2].page + (k - 1) / R + 1;
        p->page = page > INT32_MAX ? -1 : (int32_t)page;
        p->slot = (int32_t)(k - ((k - 1) / R) * R);
    }
    return 0;
}

int32_t wvObsLocateFixed(WvFileState *s, int32_t n, WvPagePointer *p) {
    // Observations are packed without regard to pages and the slot is a byte offset. With length
    // 100, base 500 and 512-byte pages, observation 3 starts at 700, which is page 2, offset 188.
    int64_t offset = (int64_t)s->obsLength * (n - 1) + s->dataBase;
    p->page = offset / s->pageSize + 1 > INT32_MAX ? -1 : (int32_t)(offset / s->pageSize + 1);
    p->slot = (int32_t)(offset % s->pageSize);
    return 0;
}

// The first record of each group of eight has the highest bit of its map byte.
static bool deletedBit(const uint8_t *map, int32_t i) { return (map[i / 8] & (0x80 >> (i % 8))) != 0; }

// Records and bit map of the mixed page, worked out once per load.
static int32_t mixedOffsets(WvFileState *s, const uint8_t *page) {
    // A negative value means not yet worked out; wvObsReadLinear resets it when it moves to
    // another page.
    if (s->mixedRecords >= 0) return 0;
    int32_t last = s->pointers[1].slot;
    int32_t count = (uint16_t)wvGet16(s, page + 8);
    if (last < 0 || last >= count) return wvErrRecordId;
    // Records start after the pointers up to last, moved on by align - 1: last = 9 and align = 5
    // give 16 + 120 + 4 = 140.
    int32_t records = 16 + 12 * (last + 1) + s->align - 1;
    // The bit map ends where the subheader of pointer last begins. With that at 3000 and 20 mixed
    // observations, three bytes are needed and the map starts at 2997.
    int32_t mapEnd = wvGet32(s, page + 16 + 12 * last);
    int32_t mapSize = (s->mixedObs + 7) / 8;
    if (records < 16 || mapEnd > s->pageSize || mapEnd - mapSize < 0 ||
        (int64_t)records + (int64_t)s->obsLength * s->mixedObs > s->pageSize)
        return wvErrRecordId;
    s->mixedRecords = records;
    s->mixedBitmap = mapEnd - mapSize;
    return 0;
}

// On success *obs points into the loaded page, not to a copy, so it must be used before another
// page is fetched. Deleted records and the end of the data have their own codes, which WVoread
// tells apart from errors.
int32_t wvObsReadLinear(WvFileState *s, int32_t n, const uint8_t **obs) {
    if (n < 1) return wvErrRecordId;
    if (n > s->obsCount) return wvEndOfFile;
    WvPagePointer p;
    s->locate(s, n, &p);
    const uint8_t *page;
    // The cached mixed offsets belong to one loaded page, so they are dropped before a different
    // one is fetched.
    if (p.page != s->currentPage) s->mixedRecords = s->mixedBitmap = -1;
    int32_t r = wvPageGet(s, p.page, &page);
    if (r) return r;
    int32_t i = p.slot - 1, kind = (uint16_t)wvGet16(s, page + 10), records, map, limit;
    if (kind & 0x100) {
        int32_t perPage = s->recordsPerPage;
        int32_t groups = perPage / 8, mapSize = groups + (perPage % 8 ? 1 : 0);
        // On a full page the records follow the header and the map fills the last bytes: 81
        // records need 10 + 1 map bytes.
        records = 16, map = s->pageSize - mapSize, limit = perPage;
    } else if (kind & 0x200) {
        if (s->pointers[1].slot >= p.slot) return wvErrRecordId;
        // Slots on the mixed page count the metadata pointers first. With pointers[1].slot at 9,
        // slot 11 becomes record index 0.
        i -= s->pointers[1].slot + 1;
        if ((r = mixedOffsets(s, page)) != 0) return r;
        records = s->mixedRecords, map = s->mixedBitmap, limit = s->mixedObs;
    } else {
        return wvErrRecordId;
    }
    // Index, map byte and the record's end are all checked here, before the map or the record is
    // touched.
    if (i < 0 || i >= limit || map < 0 || map + i / 8 >= s->pageSize ||
        records + (int64_t)s->obsLength * (i + 1) > s->pageSize)
        return wvErrRecordId;
    if (deletedBit(page + map, i)) return wvDeleted;
    *obs = page + records + (int64_t)s->obsLength * i;
    return 0;
}

// The pointer of slot k (1-based) of the page; null when the page has none.
static const uint8_t *slotPointer(const WvFileState *s, const uint8_t *page, int32_t k) {
    int32_t count = (uint16_t)wvGet16(s, page + 8);
    // 16 + 12 * k is the end of entry k, so an entry that would run past the page is refused too.
    if (k < 1 || k > count || 16 + 12 * (int64_t)k > s->pageSize) return nullptr;
    return page + 16 + 12 * (k - 1);
}

// Reads through slot pointers, as records here may be moved or compressed. The low two bits of the
// pointer's byte 8 tell the state: 1 is deleted, 3 is moved elsewhere.
int32_t wvObsReadPointer(WvFileState *s, int32_t n, const uint8_t **obs) {
    if (n < 1) return wvErrRecordId;
    if (n > s->obsCount) return wvEndOfFile;
    WvPagePointer p;
    s->locate(s, n, &p);
    const uint8_t *page;
    int32_t r = wvPageGet(s, p.page, &page);
    if (r) return r;
    const uint8_t *ptr = slotPointer(s, page, p.slot);
    if (!ptr) return wvErrRecordId;
    if ((ptr[8] & 3) == 1) return wvDeleted;
    if ((ptr[8] & 3) == 3) {
        // For a moved record the offset and length fields hold the page and slot of its new place
        // instead.
        int32_t target = wvGet32(s, ptr), slot = wvGet32(s, ptr + 4) & 0xFFFF;
        if ((r = wvPageGet(s, target, &page)) != 0) return r;
        if (!(ptr = slotPointer(s, page, slot))) return wvErrRecordId;
        if ((ptr[8] & 3) == 1) return wvDeleted;
        // Just one move is followed, so pointers that refer to each other cannot cause an endless
        // loop.
        if ((ptr[8] & 3) == 3) return wvErrRecordId;
    }
    int32_t offset = wvGet32(s, ptr), length = wvGet32(s, ptr + 4);
    if ((s->flags & wvFlagLayoutV) && (ptr[8] & 0x4)) {
        if (!s->expand || offset < 0 || length < 0 || (int64_t)offset + length > s->pageSize) return wvErrDecompress;
        // The expander may produce fewer bytes than a whole observation; without the clearing, the
        // tail would show the previous record. Since scratch is shared, *obs holds only until the
        // next expansion.
        memset(s->scratch, 0, (size_t)s->obsLength);
        if (s->expand(1, s->scratch, page + offset, s->obsLength, length) < 0) return wvErrDecompress;
        *obs = s->scratch;
        return 0;
    }
    // An uncompressed record is taken at the full observation length, whatever length its pointer
    // gives.
    if (offset < 0 || (int64_t)offset + s->obsLength > s->pageSize) return wvErrRecordId;
    *obs = page + offset;
    return 0;
}

int32_t wvObsReadFixed(WvFileState *s, int32_t n, const uint8_t **obs) {
    if (n < 1) return wvErrRecordId;
    if (n > s->obsCount) return wvEndOfFile;
    WvPagePointer p;
    s->locate(s, n, &p);
    if (p.page < 0) return wvErrPosition;
    int32_t r = wvSpanRead(s, p, obs, s->obsLength);
    if (r) return r;
    // The first byte of the stored observation is its deletion mark; nonzero means deleted.
    return (*obs)[0] != 0 ? wvDeleted : 0;
}

// ---- bound records

static int32_t fillRecord(const WvFileState *s, const WvVarList *l, int32_t n, const uint8_t *obs, uint8_t *rec) {
    // The observation number takes the first 4 bytes; values start at 8 at the earliest.
    memcpy(rec, &n, 4);
    for (int32_t k = 0; k < l->count; k++) {
        const WvVarDesc &d = l->desc[k];
        // The descriptors sit in the caller's list, so both the stored and the bound place are
        // checked for every record.
        if (d.storedOffset < 0 || d.length < 1 || (int64_t)d.storedOffset + d.length > s->obsLength ||
            d.boundOffset < 8 || (int64_t)d.boundOffset + d.boundWidth > l->recordSize)
            return wvErrRecordId;
        const uint8_t *v = obs + d.storedOffset;
        if (d.type == 1) {
            double x = wvNumericValue(s, v, d.length);
            memcpy(rec + d.boundOffset, &x, 8);
        } else {
            memcpy(rec + d.boundOffset, v, (size_t)(d.boundWidth < d.length ? d.boundWidth : d.length));
        }
    }
    return 0;
}

// Sorting a window needs every observation, not just those in it. They are read and sorted once
// into a hidden buffer, which later windows of the same buf copy from.
static int32_t chainedRead(WvDataSet *ds, WvObsBuf *buf) {
    // An existing chain is reused as it is, so after a change of keys or variables WVofree must
    // come first.
    if (buf->chained) return 0;
    WvObsBuf *c = (WvObsBuf *)MEMNewClear(sizeof(WvObsBuf), PSTR("wvChainedBuf"));
    if (!c) return wvErrMemory;
    c->first = 1;
    // With room for all observations, the nested WVoread finds no need for a chain of its own, and
    // the recursion stops there.
    c->count = ds->state->obsCount;
    c->list = buf->list;
    c->spare = buf->spare;
    c->sort = buf->sort;
    int32_t r = WVoread(ds, c);
    if (r) {
        WVofree(c);
        MEMFree(&c);
        return r;
    }
    buf->chained = c;
    return 0;
}

// Fills buf with up to count records from first on, passing over deleted ones. When an error
// interrupts the reading, read stays 0 although data may be allocated; WVofree or the next WVoread
// releases it.
WV_EXPORT int32_t WVoread(WvDataSet *ds, WvObsBuf *buf) {
    WvFileState *s = ds->state;
    MEMFree(&buf->data);
    buf->firstRead = buf->read = 0;
    if (!buf->list) return wvErrRecordId;
    int32_t r;
    if (buf->sort && s->obsCount > buf->count && (r = chainedRead(ds, buf)) != 0) return r;
    int32_t size = buf->list->recordSize, count = buf->count > 0 ? buf->count : 0;
    // Both limits are checked before the multiplication below, which is done in 32 bits.
    if (size < 8 || (int64_t)count * size > INT32_MAX) return wvErrMemory;
    buf->data = (uint8_t *)MEMNewClear(count ? count * size : size, PSTR("wvObsData"));
    if (!buf->data) return wvErrMemory;
    int32_t N = s->obsCount < count ? s->obsCount : count, filled = 0;
    const WvObsBuf *chain = buf->chained;
    if (buf->first < 1 && (chain || N > 0)) return wvErrRecordId;
    // The number runs on past deleted observations, so it can exceed first + N - 1; being 64-bit,
    // it cannot overflow.
    for (int64_t number = buf->first; filled < N; number++) {
        uint8_t *rec = buf->data + (int64_t)filled * size;
        if (chain) {
            // In a chain the number is a position in the sorted order, with deleted records
            // already left out.
            if (chain->read < number) break;
            memcpy(rec, chain->data + (number - 1) * size, (size_t)size);
        } else {
            if (number > s->obsCount) break;
            const uint8_t *obs;
            r = s->readObs(s, (int32_t)number, &obs);
            if (r == wvDeleted) continue;
            if (r == wvEndOfFile) break;
            if (r || (r = fillRecord(s, buf->list, (int32_t)number, obs, rec)) != 0) return r;
        }
        // With first = 1 and observations 1 to 3 deleted, this becomes 4.
        if (buf->firstRead == 0) buf->firstRead = (int32_t)number;
        filled++;
    }
    buf->read = filled;
    // Records copied from a chain are in order already and must not be sorted again as a window.
    return buf->sort && !chain ? WVosort(ds, buf) : 0;
}

// ---- sorting

void wvSortableDouble(uint8_t *bytes) {
    // Makes the byte order of the result equal the numeric order, so memcmp can compare: negatives
    // are inverted, others get the top bit, and the bytes are stored highest first. Minus zero
    // ends up equal to zero. Missing values come below all numbers, in the order '_', '.', 'A' to
    // 'Z'.
    uint64_t u = leBits(bytes);
    if ((u >> 63) && u != 0x8000000000000000ull) u = ~u;
    else u |= 0x8000000000000000ull;
    for (int32_t i = 0; i < 8; i++) bytes[i] = (uint8_t)(u >> (56 - 8 * i));
}

struct WvSortKey {
    const WvVarDesc *desc;
    int32_t direction;
};

// pivot and swap each hold one record of size bytes; WVosort owns them and the keys.
struct WvSortContext {
    uint8_t *data;
    int32_t size;
    const WvSortKey *keys;
    int32_t keyCount;
    uint8_t *pivot, *swap;
};

static int32_t wvSortCompare(const WvSortContext *c, const uint8_t *a, const uint8_t *b) {
    for (int32_t k = 0; k < c->keyCount; k++) {
        const WvVarDesc &d = *c->keys[k].desc;
        int32_t r;
        if (d.type == 1) {
            uint8_t x[8], y[8];
            memcpy(x, a + d.boundOffset, 8);
            memcpy(y, b + d.boundOffset, 8);
            wvSortableDouble(x);
            wvSortableDouble(y);
            r = memcmp(x, y, 8);
        } else {
            r = memcmp(a + d.boundOffset, b + d.boundOffset, (size_t)d.boundWidth);
        }
        // memcmp promises only the sign, so it is reduced to 1 or -1 before the direction turns
        // it. Equal keys go on to the next key.
        if (r) return (r < 0 ? -1 : 1) * c->keys[k].direction;
    }
    return 0;
}

static uint8_t *recordAt(const WvSortContext *c, int32_t i) { return c->data + (int64_t)(i - 1) * c->size; }

// Records low..high (1-based); the smaller side recurses, so the depth
// stays logarithmic whatever the keys.
static void wvSortRecords(WvSortContext *c, int32_t low, int32_t high) {
    while (low < high) {
        // The pivot is copied because the exchanges below may move the record it came from.
        memcpy(c->pivot, recordAt(c, (int32_t)(((int64_t)low + high) / 2)), (size_t)c->size);
        int32_t i = low, j = high;
        while (i <= j) {
            while (wvSortCompare(c, recordAt(c, i), c->pivot) < 0) i++;
            while (wvSortCompare(c, c->pivot, recordAt(c, j)) < 0) j--;
            // Both scans stop at records equal to the pivot, which keeps them inside the range and
            // divides long runs of duplicates evenly.
            if (i <= j) {
                memcpy(c->swap, recordAt(c, i), (size_t)c->size);
                memcpy(recordAt(c, i), recordAt(c, j), (size_t)c->size);
                memcpy(recordAt(c, j), c->swap, (size_t)c->size);
                i++, j--;
            }
        }
        if (j - low < high - i) {
            if (low < j) wvSortRecords(c, low, j);
            low = i;
        } else {
            if (i < high) wvSortRecords(c, i, high);
            high = j;
        }
    }
}

// Sorts the records in buf in place, and returns 0 without work when there is no order, data or
// list. The order of records with equal keys is not kept.
WV_EXPORT int32_t WVosort(WvDataSet *, WvObsBuf *buf) {
    const WvSortSpec *spec = buf->sort;
    if (!spec || !buf->data || !buf->list) return 0;
    WvVarList *list = spec->list ? spec->list : buf->list;
    // Keys are one-based variable positions whose sign gives the direction: -2 sorts by the second
    // descriptor, descending.
    if (spec->keyCount < 0 || spec->keyCount > list->count || (spec->keyCount && !spec->keys)) return wvErrRecordId;
    for (int32_t k = 0; k < spec->keyCount; k++) {
        int32_t key = spec->keys[k];
        if (key == 0 || key > list->count || -key > list->count) return wvErrRecordId;
        const WvVarDesc &d = list->desc[(key > 0 ? key : -key) - 1];
        // The keys may come from a list other than the one that shaped the records, so each must
        // fit in the record size of buf.
        if (d.boundOffset < 8 || (int64_t)d.boundOffset + (d.type == 1 ? 8 : d.boundWidth) > buf->list->recordSize)
            return wvErrRecordId;
    }
    // One extra entry keeps the allocation from being empty when there are no keys.
    WvSortKey *keys = (WvSortKey *)MEMNewClear((int32_t)sizeof(WvSortKey) * (spec->keyCount + 1), PSTR("wvSortKeys"));
    if (!keys) return wvErrMemory;
    WvSortContext c = {buf->data, buf->list->recordSize, keys, spec->keyCount, nullptr, nullptr};
    c.pivot = (uint8_t *)MEMNewClear(c.size, PSTR("wvSortPivot"));
    c.swap = (uint8_t *)MEMNewClear(c.size, PSTR("wvSortSwap"));
    int32_t r = 0;
    if (!c.pivot || !c.swap) {
        r = wvErrMemory;
    } else {
        for (int32_t k = 0; k < spec->keyCount; k++) {
            int32_t key = spec->keys[k];
            WvVarDesc *d = &list->desc[(key > 0 ? key : -key) - 1];
            // The direction is also left in the descriptor, where the owner of the list can see
            // it.
            d->sortDirection = key > 0 ? 1 : -1;
            keys[k] = WvSortKey{d, d->sortDirection};
        }
        // Only the records actually read are sorted; with none, the range 1 to 0 ends the loop at
        // once.
        wvSortRecords(&c, 1, buf->read);
    }
    MEMFree(&c.pivot);
    MEMFree(&c.swap);
    MEMFree(&keys);
    return r;
}

// The chained buffer's own data must go before the buffer itself. buf stays with the caller and
// can be filled again, with a new chain if one is needed.
WV_EXPORT int32_t WVofree(WvObsBuf *buf) {
    int32_t r = 0;
    if (buf->chained) {
        r = WVofree(buf->chained);
        MEMFree(&buf->chained);
    }
    MEMFree(&buf->data);
    return r;
}

// Data-set files built byte by byte from the reader's layouts, for the
// tests and the fuzz seeds: a header page of one host family, then either
// the paged layout (metadata page with its subheaders, observations in the
// L, R or V record layout) or the short layout.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wvb {

// Assembles whole data-set files in memory, so that a test can state variables and rows and get
// the bytes to feed the reader. build picks shortLayout or paged; both start from header, encode
// rows with record and place fields through Writer, which grows its buffer and applies the byte
// order. Positions are worked out before the fields are written, so obsLength, perPage and the
// pointer table must agree with what record and the subheaders really take up. ieee and chars make
// the stored values for an Obs.
typedef std::vector<uint8_t> Bytes;

// unixBig is the one family written most significant byte first; the others are little-endian.
enum Family { unixBig, unixLittle, windows, dos, vmsAxp, vmsVax };

struct Var {
    std::string name, label, format, informat;
    uint8_t type = 1;  // 1 numeric, 2 character
    // The bytes the variable takes in each record. record pads or cuts the given value to this
    // length.
    int16_t length = 8;
    int16_t formatWidth = 0, formatDecimals = 0;
    uint8_t justification = 0;
};

// One observation: each variable's stored bytes (in the file's order), or
// deleted.
struct Obs {
    // May be shorter than the variable list: record fills the missing values with blanks for
    // character variables and zeros for numeric ones.
    std::vector<Bytes> values;
    bool deleted = false;
};

struct Spec {
    Family family = windows;
    char layout = 'L';    // 'L', 'R', 'V', or 'S' for the short layout
    int compression = 0;  // V: 1 or 2, the record codes given in compressed
    int32_t pageSize = 1024;
    // These records, their bit map and the subheaders share one page that is cut to pageSize, so
    // they must fit in it together.
    int32_t mixedObs = 0;  // L: observations on the metadata page
    std::string member = "CLASS", label = "Class data";
    std::vector<Var> vars;
    std::vector<Obs> obs;
    // Matched to obs by index. An empty or absent entry means that the record is stored
    // uncompressed.
    std::vector<Bytes> compressed;  // V: the compressed form of each record
    uint8_t status = 0;             // unix status byte
    bool protect = false;
};

// Each write first extends the buffer with zeros as far as it needs, so fields can be set in any
// order and gaps read as zero.
struct Writer {
    Bytes b;
    bool big = false;
    void at(size_t n) {
        if (b.size() < n) b.resize(n, 0);
    }
    void u8(size_t o, uint8_t v) { at(o + 1), b[o] = v; }
    void u16(size_t o, uint32_t v) {
        at(o + 2);
        // 0x0102 is stored as 01 02 when big is set and as 02 01 otherwise.
        for (int i = 0; i < 2; i++) b[o + i] = (uint8_t)(v >> (8 * (big ? 1 - i : i)));
    }
    void u32(size_t o, uint32_t v) {
        at(o + 4);
        for (int i = 0; i < 4; i++) b[o + i] = (uint8_t)(v >> (8 * (big ? 3 - i : i)));
    }
    void text(size_t o, const std::string &s, size_t n) {
        at(o + n);
        // Pads with blanks and cuts at n, so an empty string blanks the whole field.
        for (size_t i = 0; i < n; i++) b[o + i] = i < s.size() ? (uint8_t)s[i] : ' ';
    }
    void bytes(size_t o, const Bytes &v) {
        at(o + v.size());
        memcpy(b.data() + o, v.data(), v.size());
    }
};

// Variables of 8 and 12 bytes give 20 in the paged layout and 21 in the short one.
inline int32_t obsLength(const Spec &s) {
    int32_t n = s.layout == 'S' ? 1 : 0;  // the short layout's status byte
    for (const Var &v : s.vars) n += v.length;
    return n;
}

inline int32_t headerSize(const Spec &s) {
    switch (s.family) {
        case dos: return 0;
        case windows: return 1024;
        case vmsAxp:
        case vmsVax: return 1536;
        default: return 1152;
    }
}

inline Bytes header(const Spec &s) {
    Writer w;
    w.big = s.family == unixBig;
    w.at(1024);
    // The VMS families carry no mark at offset 0 and are told apart by the system name at offset
    // 40.
    if (s.family != vmsAxp && s.family != vmsVax) w.text(0, "ZEF", 3);
    int32_t hs = headerSize(s);
    switch (s.family) {
        case unixBig:
        case unixLittle:
            w.text(32, "SunOS", 8);
            w.text(16, s.member, 8);
            w.text(24, "DATA", 8);
            w.u8(106, s.status);
            w.u8(110, s.family == unixLittle ? 1 : 0);
            w.u32(112, (uint32_t)s.pageSize);
            w.u32(128, (uint32_t)hs);
            w.u32(120, 1000);
            if (s.protect) w.u32(132, 0x12345678);
            break;
        case windows:
            w.text(8, "6.08.00", 8);
            w.text(16, "WIN_NT", 8);
            w.text(64, s.member, 8);
            w.u32(92, (uint32_t)s.pageSize);
            w.u32(256, (uint32_t)hs);
            if (s.protect) w.u32(128, 0x12345678);
            break;
        case dos:
            w.text(16, "IBMPC", 8);
            w.text(24, "DOS", 8);
            w.text(48, s.member, 8);
            w.text(56, "DATA", 8);
            w.u16(64, 0);
            break;
        case vmsAxp:
        case vmsVax:
            w.text(40, s.family == vmsAxp ? "VMS_AXP" : "VMS", 8);
            w.text(8, s.member, 8);
            w.text(16, "DATA", 8);
            w.u32(120, (uint32_t)s.pageSize);
            w.u32(512, (uint32_t)hs);
            break;
    }
    w.b.resize((size_t)(s.family == dos ? 0 : hs), 0);
    // DOS has no header page of its own, so the caller gets nothing back and shortLayout writes
    // these fields itself.
    if (s.family == dos) w.b.clear();
    return w.b;
}

// o is where the subheader starts on the page, offset where the variable starts within a record.
// The last blank field ends at o + 112, the length that paged enters in its pointer table.
inline void nameSubheader(Writer &w, size_t o, const Var &v, int32_t offset) {
    w.text(o, "NAME", 4);
    w.text(o + 4, v.name, 8);
    w.u8(o + 12, v.type);
    w.u8(o + 18, v.justification);
    w.text(o + 20, v.label, 40);
    w.u32(o + 64, (uint32_t)offset);
    w.u16(o + 68, (uint16_t)v.length);
    w.text(o + 72, v.format, 8);
    w.u16(o + 80, (uint16_t)v.formatWidth);
    w.u16(o + 82, (uint16_t)v.formatDecimals);
    w.text(o + 84, v.informat, 8);
    w.text(o + 96, "", 16);
}

inline Bytes record(const Spec &s, const Obs &o) {
    Bytes r;
    // Only the short layout marks deletion inside the record. The paged layouts keep it in a bit
    // map or in the record's pointer entry.
    if (s.layout == 'S') r.push_back(o.deleted ? 1 : 0);
    for (size_t k = 0; k < s.vars.size(); k++) {
        Bytes v = k < o.values.size() ? o.values[k] : Bytes();
        v.resize((size_t)s.vars[k].length, s.vars[k].type == 2 ? ' ' : 0);
        r.insert(r.end(), v.begin(), v.end());
    }
    return r;
}

// Records per page of the paged layout, as the reader works them out.
inline int32_t perPage(const Spec &s) {
    // Eight records need 8n bytes plus one byte of bit map, and g counts such groups after the
    // 16-byte page head. With P = 1024 and n = 20, g is 1008 / 161 = 6.
    int64_t P = s.pageSize, n = obsLength(s), g = (P - 16) / (8 * n + 1);
    // Records left over need one more map byte, hence the extra -1: (1008 - 966 - 1) / 20 = 2, so
    // the page holds 50. The quotient can fall below zero when nothing is left, and is then taken
    // as 0.
    int64_t r = (P - 16 - g * (8 * n + 1) - 1) / n;
    return (int32_t)(8 * g + (r < 0 ? 0 : r));
}

inline Bytes paged(const Spec &s) {
    Bytes file = header(s);
    const int32_t P = s.pageSize, n = obsLength(s), nv = (int32_t)s.vars.size();
    // One pointer each for the header subheader and the data set's, then one per variable.
    const int32_t pointers = 2 + nv, last = pointers - 1;
    const int32_t m = s.layout == 'L' ? s.mixedObs : 0;
    Writer w;
    w.big = s.family == unixBig;
    w.at((size_t)P);
    w.u16(8, (uint32_t)pointers);
    w.u16(10, s.layout == 'L' && m ? 0x200 : 0);
    // Mixed page: pointer table, records, bit map, then the subheaders with
    // the last pointer's first.
    int32_t align = 1, records = 16 + 12 * pointers + align - 1;
    // With two variables, 20-byte records and m = 3, the records start at 64, the map lies at 124
    // and the subheaders begin at 125.
    int32_t mapSize = (m + 7) / 8, data = records + n * m + mapSize;
    std::vector<int32_t> at(pointers);
    std::vector<int32_t> len = {132, 80};
    for (int32_t i = 0; i < nv; i++) len.push_back(112);
    int32_t pos = data;
    // In that example at[3] is 125, at[0] 237, at[1] 369 and at[2] 449. The table order and the
    // order on the page differ, so subheaders must be found through at.
    at[last] = pos, pos += len[last];
    for (int32_t i = 0; i < last; i++) at[i] = pos, pos += len[i];
    for (int32_t i = 0; i < pointers; i++) {
        w.u32(16 + 12 * i, (uint32_t)at[i]);
        w.u32(20 + 12 * i, (uint32_t)len[i]);
    }
    size_t h = (size_t)at[0];
    w.text(h, "YZRH", 4);
    w.u32(h + 20, (uint32_t)n);
    w.u32(h + 24, (uint32_t)s.obs.size());
    w.u32(h + 28, 7);
    w.u32(h + 36, (uint32_t)m);
    w.u32(h + 48, 1), w.u16(h + 52, (uint32_t)last);
    w.u32(h + 56, 1), w.u16(h + 60, (uint32_t)(s.layout == 'L' ? last + 2 : 1));
    w.text(h + 112, s.compression == 1 ? "YZRCMP1" : s.compression == 2 ? "YZRCMP2" : "", 8);
    w.u8(h + 121, (uint8_t)s.layout);
    w.u8(h + 131, (uint8_t)align);
    size_t x = (size_t)at[1];
    w.text(x, "XOEH", 4);
    w.u32(x + 8, (uint32_t)nv);
    w.text(x + 32, s.label, 40);
    w.text(x + 72, "", 8);
    // off is the running sum of the lengths before this variable: lengths 8 and 12 give offsets 0
    // and 8, matching the order in which record joins the values.
    for (int32_t i = 0, off = 0; i < nv; off += s.vars[i].length, i++)
        nameSubheader(w, (size_t)at[2 + i], s.vars[i], off);
    for (int32_t i = 0; i < m && i < (int32_t)s.obs.size(); i++) {
        w.bytes((size_t)(records + n * i), record(s, s.obs[i]));
        // The map is read from the top bit down, so record 9 is 0x40 in its second byte.
        if (s.obs[i].deleted) w.b[(size_t)(records + n * m + i / 8)] |= (uint8_t)(0x80 >> (i % 8));
    }
    w.b.resize((size_t)P);
    file.insert(file.end(), w.b.begin(), w.b.end());
    const int32_t R = perPage(s);
    // Starts after the observations already placed on the metadata page, so that none is stored
    // twice.
    for (size_t first = (size_t)m; first < s.obs.size(); first += (size_t)R) {
        Writer d;
        d.big = w.big;
        d.at((size_t)P);
        d.u16(10, 0x100);
        size_t count = std::min((size_t)R, s.obs.size() - first);
        if (s.layout == 'L') {
            // The map is sized by the page's capacity and not by count, so a partly filled last
            // page keeps it in the same place: 50 records need 7 bytes, at 1017 of a 1024-byte
            // page.
            int32_t map = P - (R / 8 + (R % 8 ? 1 : 0));
            for (size_t i = 0; i < count; i++) {
                d.bytes(16 + (size_t)n * i, record(s, s.obs[first + i]));
                if (s.obs[first + i].deleted) d.b[(size_t)map + i / 8] |= (uint8_t)(0x80 >> (i % 8));
            }
        } else {
            d.u16(8, (uint32_t)count);
            // Records follow the 16-byte page head and a 12-byte pointer each, so with three
            // records the first starts at 52.
            size_t pos2 = 16 + 12 * count;
            for (size_t i = 0; i < count; i++) {
                size_t k = first + i;
                Bytes r = s.layout == 'V' && k < s.compressed.size() && !s.compressed[k].empty() ? s.compressed[k]
                                                                                                 : record(s, s.obs[k]);
                bool packed = s.layout == 'V' && k < s.compressed.size() && !s.compressed[k].empty();
                d.u32(16 + 12 * i, (uint32_t)pos2);
                // The length actually stored, which for a compressed record differs from
                // obsLength.
                d.u32(20 + 12 * i, (uint32_t)r.size());
                // Bit 0 marks a deleted record and bit 2 a compressed one, so a record that is
                // both gets 5.
                d.u8(24 + 12 * i, (uint8_t)((s.obs[k].deleted ? 1 : 0) | (packed ? 4 : 0)));
                d.bytes(pos2, r);
                pos2 += r.size();
            }
        }
        d.b.resize((size_t)P);
        file.insert(file.end(), d.b.begin(), d.b.end());
    }
    return file;
}

inline Bytes shortLayout(const Spec &s) {
    Writer w;
    w.big = s.family == unixBig;
    Bytes head = header(s);
    if (s.family == dos) {
        // The DOS header's own fields lie in the same bytes as page 1.
        w.text(0, "ZEF", 3);
        w.text(16, "IBMPC", 8);
        w.text(24, "DOS", 8);
        w.text(48, s.member, 8);
        w.text(56, "DATA", 8);
        w.u16(64, 0);
    } else {
        w.b = head;
    }
    // Offsets below count from here: the end of the header page, or the start of the file for DOS.
    size_t base = s.family == dos ? 0 : head.size();
    const int32_t nv = (int32_t)s.vars.size(), n = obsLength(s);
    size_t m = base + 120;
    w.u16(m, (uint32_t)nv);
    w.u16(m + 2, (uint32_t)n);
    // Relative to base, like the value stored in the file. Two variables give 212 + 212 = 424.
    int32_t dataAt = 212 + 106 * nv;
    w.u32(m + 4, (uint32_t)s.obs.size());
    w.u32(m + 8, (uint32_t)dataAt);
    w.text(m + 20, s.label, 40);
    // Offsets start at 1 because each record opens with its status byte: lengths 8 and 12 give 1
    // and 9.
    for (int32_t i = 0, off = 1; i < nv; off += s.vars[i].length, i++) {
        size_t r = base + 212 + 106 * (size_t)i;
        const Var &v = s.vars[i];
        w.u16(r, v.type);
        w.u16(r + 4, (uint32_t)v.length);
        w.text(r + 8, v.name, 8);
        w.text(r + 16, v.label, 40);
        w.text(r + 56, v.format, 8);
        w.u16(r + 64, (uint32_t)v.formatWidth);
        w.u16(r + 66, (uint32_t)v.formatDecimals);
        w.u16(r + 68, v.justification);
        w.text(r + 72, v.informat, 8);
        w.u16(r + 84, (uint32_t)off);
    }
    for (size_t k = 0; k < s.obs.size(); k++) w.bytes(base + (size_t)dataAt + (size_t)n * k, record(s, s.obs[k]));
    return w.b;
}

inline Bytes build(const Spec &s) { return s.layout == 'S' ? shortLayout(s) : paged(s); }

// Stored numbers: an IEEE double's bits in the file's byte order, its top
// w bytes for a shortened field.
inline Bytes ieee(uint64_t bits, bool big, int w = 8) {
    Bytes b(8);
    for (int i = 0; i < 8; i++) b[(size_t)i] = (uint8_t)(bits >> (8 * (big ? 7 - i : i)));
    // The bytes dropped are the low-order ones, which lie at the end in big-endian order and at
    // the front in little-endian. 1.0 cut to three bytes is 3F F0 00 or 00 F0 3F.
    return big ? Bytes(b.begin(), b.begin() + w) : Bytes(b.end() - w, b.end());
}

inline Bytes chars(const std::string &s) { return Bytes(s.begin(), s.end()); }

}  // namespace wvb

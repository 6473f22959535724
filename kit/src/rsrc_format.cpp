// Resource file parsing and writing; see rsrc_format.h for the layout.
#include "rsrc_format.h"

#include <algorithm>
#include <set>

namespace {

// Converts between the bytes of a resource file and an RsrcFileImage held in memory. rsrcParseFile
// reads the header, wraps the data area and the map in Spans, and walks the types and their
// references, with parseName and parseData fetching what a reference points to. rsrcWriteFile goes
// the other way: it fills separate buffers for data, type list, reference lists and names, since
// the offsets in one depend on the sizes of others, and joins them at the end. No state is kept
// between calls.
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kDataStart = 256;  // header plus the reserved system and application bytes
constexpr uint32_t kMapFixed = 28;    // header copy, next map, file ref, attributes, two offsets
constexpr uint32_t kTypeEntry = 8;
constexpr uint32_t kRefEntry = 12;

// Built from single bytes, so neither the host's byte order nor the alignment of p matters.
uint16_t be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be24(const uint8_t *p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
uint32_t be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void put16(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
void put24(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back(uint8_t(x >> 16));
    put16(v, x);
}
void put32(std::vector<uint8_t> &v, uint32_t x) {
    put16(v, x >> 16);
    put16(v, x);
}
// Overwrites bytes that are already there, where put32 appends; at + 3 must be a valid index.
void set32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}
void set16(std::vector<uint8_t> &v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 8);
    v[at + 1] = uint8_t(x);
}

// A window of the file: every read is checked against it.
struct Span {
    const uint8_t *base;
    uint64_t len;
    // Comparing n with what is left after off avoids the sum off + n, which could wrap. With len
    // 30 and off 28, n 2 passes and n 3 fails; off 30 passes only with n 0.
    bool has(uint64_t off, uint64_t n) const { return off <= len && n <= len - off; }
};

bool parseName(const Span &map, uint64_t nameList, uint16_t nameOff, RsrcFileRef *ref) {
    // 0xFFFF marks a reference without a name. An offset to a zero length byte is something else:
    // it sets hasName with an empty string.
    if (nameOff == 0xFFFF) return true;
    uint64_t at = nameList + nameOff;
    if (!map.has(at, 1)) return false;
    uint8_t n = map.base[at];
    if (!map.has(at + 1, n)) return false;
    ref->hasName = true;
    ref->name.assign(reinterpret_cast<const char *>(map.base + at + 1), n);
    return true;
}

// The offset counts from the start of the data area. The length prefix is checked before it is
// read, and then the bytes it announces.
bool parseData(const Span &data, uint32_t off, RsrcFileRef *ref) {
    if (!data.has(off, 4)) return false;
    uint32_t n = be32(data.base + off);
    if (!data.has(uint64_t(off) + 4, n)) return false;
    ref->data.assign(data.base + off + 4, data.base + off + 4 + n);
    return true;
}

}  // namespace

// The image is cleared first but filled as parsing goes, so after rsrcParseBad it may hold the
// types read so far; only the result code tells whether it is complete.
int16_t rsrcParseFile(const uint8_t *bytes, size_t size, RsrcFileImage *out) {
    *out = RsrcFileImage();
    if (size == 0) return rsrcParseEmpty;
    if (size < kHeaderSize) return rsrcParseBad;
    Span file{bytes, size};
    uint32_t dataOff = be32(bytes), mapOff = be32(bytes + 4);
    uint32_t dataLen = be32(bytes + 8), mapLen = be32(bytes + 12);
    if (!file.has(dataOff, dataLen) || !file.has(mapOff, mapLen)) return rsrcParseBad;
    // 28 fixed bytes and the two-byte type count make 30 the smallest map. This check also covers
    // the direct reads at map offsets 22 to 27 below.
    if (mapLen < kMapFixed + 2) return rsrcParseBad;
    Span data{bytes + dataOff, dataLen};
    Span map{bytes + mapOff, mapLen};
    uint16_t typeListOff = be16(map.base + 24), nameListOff = be16(map.base + 26);
    if (!map.has(typeListOff, 2) || nameListOff > mapLen) return rsrcParseBad;
    out->mapAttrs = be16(map.base + 22);
    // The count is stored less one, so a stored 2 means three types. An empty map stores 0xFFFF:
    // adding 1 gives 0x10000, and the mask turns that into 0.
    uint32_t ntypes = (be16(map.base + typeListOff) + 1u) & 0xFFFFu;
    if (!map.has(uint64_t(typeListOff) + 2, uint64_t(ntypes) * kTypeEntry)) return rsrcParseBad;
    std::set<uint32_t> seenTypes;
    for (uint32_t t = 0; t < ntypes; ++t) {
        const uint8_t *te = map.base + typeListOff + 2 + t * kTypeEntry;
        RsrcFileType type;
        type.type = be32(te);
        if (!seenTypes.insert(type.type).second) return rsrcParseBad;
        // Also stored less one, but without the mask: a listed type has at least one reference, so
        // 0xFFFF means 65536 here.
        uint32_t nrefs = be16(te + 4) + 1u;
        // Reference list offsets count from the type count word, not from the start of the map.
        uint64_t refList = uint64_t(typeListOff) + be16(te + 6);
        if (!map.has(refList, uint64_t(nrefs) * kRefEntry)) return rsrcParseBad;
        std::set<int16_t> seenIds;
        for (uint32_t r = 0; r < nrefs; ++r) {
            // An entry holds the ID at 0, the name offset at 2, the attributes at 4 and a 24-bit
            // data offset at 5; its last four bytes are not read.
            const uint8_t *re = map.base + refList + r * kRefEntry;
            RsrcFileRef ref;
            ref.id = int16_t(be16(re));
            if (!seenIds.insert(ref.id).second) return rsrcParseBad;
            ref.attrs = re[4];
            if (!parseName(map, nameListOff, be16(re + 2), &ref)) return rsrcParseBad;
            if (!parseData(data, be24(re + 5), &ref)) return rsrcParseBad;
            type.refs.push_back(std::move(ref));
        }
        out->types.push_back(std::move(type));
    }
    return rsrcParseOK;
}

// Every failure returns before out is touched, so the caller's buffer keeps its old contents. why
// may be null.
bool rsrcWriteFile(const RsrcFileImage &img, std::vector<uint8_t> *out, std::string *why) {
    auto fail = [&](const char *m) {
        if (why) *why = m;
        return false;
    };
    if (img.types.size() > 0xFFFF) return fail("too many types");
    std::vector<uint8_t> dataArea, names, refLists;
    std::vector<uint8_t> typeList;
    put16(typeList, uint32_t(img.types.size()) - 1);
    // Offsets are first worked out as if every type were kept, because the number of empty ones is
    // known only after the loop.
    size_t refBase = 2 + img.types.size() * kTypeEntry;
    std::set<uint32_t> seenTypes;
    for (const RsrcFileType &t : img.types) {
        if (!seenTypes.insert(t.type).second) return fail("duplicate type");
        if (t.refs.empty()) continue;  // a type with no resources is left out
        if (t.refs.size() > 0x10000) return fail("too many resources of one type");
        size_t off = refBase + refLists.size();
        if (off > 0xFFFF) return fail("map too large");
        put32(typeList, t.type);
        put16(typeList, uint32_t(t.refs.size()) - 1);
        put16(typeList, uint32_t(off));
        std::set<int16_t> seenIds;
        for (const RsrcFileRef &r : t.refs) {
            if (!seenIds.insert(r.id).second) return fail("duplicate resource ID");
            put16(refLists, uint16_t(r.id));
            if (r.hasName) {
                if (r.name.size() > 255) return fail("name longer than 255 bytes");
                // A name starting at 0xFFFF would read back as no name, so 0xFFFE is the last
                // usable start.
                if (names.size() >= 0xFFFF) return fail("name list too large");
                put16(refLists, uint32_t(names.size()));
                names.push_back(uint8_t(r.name.size()));
                names.insert(names.end(), r.name.begin(), r.name.end());
            } else {
                put16(refLists, 0xFFFF);
            }
            refLists.push_back(r.attrs);
            // The first test keeps the subtraction from wrapping. The start of each resource has
            // to fit the 24-bit field written next.
            if (dataArea.size() > 0xFFFFFF || r.data.size() > 0xFFFFFF - dataArea.size())
                return fail("data area of 16 MB or more");
            put24(refLists, uint32_t(dataArea.size()));
            // Fills the entry up to its twelve bytes.
            put32(refLists, 0);
            put32(dataArea, uint32_t(r.data.size()));
            dataArea.insert(dataArea.end(), r.data.begin(), r.data.end());
        }
    }
    // Types left out above shrink the type list: fix its count and offsets.
    size_t ntypes = (typeList.size() - 2) / kTypeEntry;
    // With three types of which one is empty, refBase was 26 and the first offset 26. Two entries
    // remain, shrink is 8, and the offset becomes 18, which is 2 + 2 * 8.
    size_t shrink = (img.types.size() - ntypes) * kTypeEntry;
    // With no types left this stores 0xFFFF, which the parser reads as zero types.
    set16(typeList, 0, uint32_t(ntypes) - 1);
    for (size_t i = 0; i < ntypes; ++i) {
        size_t at = 2 + i * kTypeEntry + 6;
        set16(typeList, at, uint32_t(((typeList[at] << 8) | typeList[at + 1]) - shrink));
    }
    size_t nameListOff = kMapFixed + typeList.size() + refLists.size();
    if (nameListOff > 0xFFFF) return fail("map too large");

    uint32_t dataLen = uint32_t(dataArea.size());
    uint32_t mapOff = kDataStart + dataLen;
    uint32_t mapLen = uint32_t(nameListOff + names.size());
    std::vector<uint8_t> &f = *out;
    f.assign(kDataStart, 0);
    set32(f, 0, kDataStart);
    set32(f, 4, mapOff);
    set32(f, 8, dataLen);
    set32(f, 12, mapLen);
    f.insert(f.end(), dataArea.begin(), dataArea.end());
    // Copied out first because a vector must not be given a range of its own elements to insert.
    std::vector<uint8_t> header(f.begin(), f.begin() + kHeaderSize);
    f.insert(f.end(), header.begin(), header.end());
    put32(f, 0);  // next map handle
    put16(f, 0);  // file reference
    put16(f, img.mapAttrs);
    put16(f, kMapFixed);
    put16(f, uint32_t(nameListOff));
    f.insert(f.end(), typeList.begin(), typeList.end());
    f.insert(f.end(), refLists.begin(), refLists.end());
    f.insert(f.end(), names.begin(), names.end());
    return true;
}

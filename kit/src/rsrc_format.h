// The resource file format: parsing and writing whole files.
//
// A resource file is a header (offsets and lengths of the data and the map),
// the data area (each resource a 32-bit length and its bytes), and the map
// (a copy of the header, attributes, the type list, one reference list per
// type, and the name list). Every number is big-endian. The Resource Manager
// and the resource compiler both go through this module, so a file the
// compiler writes is read back exactly as the kit would write it.
//
// The parser trusts nothing: every offset, length and count is checked
// against the file before it is followed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RsrcFileRef {
    int16_t id = 0;
    uint8_t attrs = 0;
    bool hasName = false;
    std::string name;           // Mac Roman bytes, at most 255
    std::vector<uint8_t> data;  // as stored in the file
};

struct RsrcFileType {
    uint32_t type = 0;
    std::vector<RsrcFileRef> refs;
};

struct RsrcFileImage {
    uint16_t mapAttrs = 0;
    std::vector<RsrcFileType> types;
};

// Result codes of rsrcParseFile (the Resource Manager's values).
enum : int16_t { rsrcParseOK = 0, rsrcParseEmpty = -39 /* eofErr */, rsrcParseBad = -199 /* mapReadErr */ };

// Parses a whole file. An empty file gives rsrcParseEmpty; anything that
// is not a well-formed resource file gives rsrcParseBad.
int16_t rsrcParseFile(const uint8_t *bytes, size_t size, RsrcFileImage *out);

// Writes the image: header, data in type-list order, map, names. Fails
// (false, with a reason) when the image cannot be expressed in the format:
// data area of 16 MB or more, map or name list beyond their 16-bit offsets,
// a name longer than 255 bytes, or a duplicate type or ID.
bool rsrcWriteFile(const RsrcFileImage &img, std::vector<uint8_t> *out, std::string *why);

// Attribute bits of a resource reference and of the map.
enum : uint8_t {
    rsrcAttrSysHeap = 0x40,
    rsrcAttrPurgeable = 0x20,
    rsrcAttrLocked = 0x10,
    rsrcAttrProtected = 0x08,
    rsrcAttrPreload = 0x04,
    rsrcAttrChanged = 0x02,
};

// Fonts: the mapping from font names and numbers to the Liberation families,
// loading the .ttf files from the fonts folder, integer metrics from the
// fonts' tables, and a cache of 1-bit glyph images.
//
// Widths are round(advance * size / unitsPerEm) per character, ascent and
// descent are rounded up and leading rounded, all in integer arithmetic so
// that both builds measure alike.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC  // the font library's names stay inside the kit
#include <stb_truetype.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "os_macroman.h"
#include "qd_internal.h"

// Rows are searched from the top, so the first match wins. The family indexes gFiles and the name
// tables in fontFile without a check there, so a new row must use 0, 1 or 2.
struct FontName {
    int16_t num;
    const char *name;
    int16_t family;  // 0 sans, 1 serif, 2 mono
};
static const FontName kFonts[] = {
    {0, "Chicago", 0},
    {1, "Geneva", 0},
    {2, "New York", 1},
    {3, "Geneva", 0},
    {4, "Monaco", 2},
    {5, "Venice", 1},
    {6, "London", 1},
    {7, "Athens", 1},
    {8, "San Francisco", 0},
    {9, "Toronto", 0},
    {11, "Cairo", 0},
    {12, "Los Angeles", 0},
    {20, "Times", 1},
    {21, "Helvetica", 0},
    {22, "Courier", 2},
    {23, "Symbol", 1},
    {24, "Mobile", 0},
    {1001, "Arial", 0},
    {1002, "Times New Roman", 1},
    {1003, "Courier New", 2},
    {1004, "MS Sans Serif", 0},
    {1005, "MS Serif", 1},
    {1006, "System", 0},
    {1007, "Tahoma", 0},
    {1008, "Verdana", 0},
    {1009, "Lucida Console", 2},
    {1010, "Fixedsys", 2},
    {1011, "Terminal", 2},
    {1012, "Small Fonts", 0},
    {1013, "Georgia", 1},
    {1014, "Liberation Sans", 0},
    {1015, "Liberation Serif", 1},
    {1016, "Liberation Mono", 2},
    {1017, "Arial Narrow", 0},
    {1018, "Helv", 0},
    {1019, "Tms Rmn", 1},
    {1020, "Courier 10 Pitch", 2},
    {1021, "Sans Serif", 0},
};

// applFont is turned into geneva before the search. A number that is in no row counts as sans, so
// callers get a usable family for any input.
static int16_t familyOf(int16_t num) {
    if (num == applFont) num = geneva;
    for (const FontName &f : kFonts)
        if (f.num == num) return f.family;
    return 0;
}

int16_t ASI_FontFamilyClass(int16_t fontNum) { return familyOf(fontNum); }

// p is a Pascal string: p[0] is the length and the text follows it. Lengths must agree first, then
// letters are compared with a-z folded to capitals, so "GENEVA" matches "Geneva".
static bool sameName(const unsigned char *p, const char *name) {
    size_t n = std::strlen(name);
    if (p[0] != n) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char a = p[1 + i], b = static_cast<unsigned char>(name[i]);
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
        if (a != b) return false;
    }
    return true;
}

// An unknown or null name gives 0, which is also Chicago's number, so the caller cannot tell the
// two apart from the result alone.
void GetFNum(ConstStr255Param name, int16_t *familyID) {
    if (!familyID) return;
    *familyID = 0;
    if (!name) return;
    // Geneva stands in the table twice, and skipping the applFont row makes the name resolve to
    // the font's own number instead of the alias.
    for (const FontName &f : kFonts)
        if (f.num != applFont && sameName(name, f.name)) {
            *familyID = f.num;
            return;
        }
}

void GetFontName(int16_t familyID, Str255 name) {
    if (!name) return;
    name[0] = 0;
    if (familyID == applFont) familyID = geneva;
    for (const FontName &f : kFonts)
        if (f.num == familyID) {
            size_t n = std::strlen(f.name);
            name[0] = static_cast<unsigned char>(n);
            std::memcpy(name + 1, f.name, n);
            return;
        }
}

// ---- the files

static std::string gFolder;

static std::string exeFolder() {
    char buf[4096];
#ifdef _WIN32
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return ".";
#else
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
#endif
    std::string s(buf, size_t(n));
    size_t cut = s.find_last_of("/\\");
    return cut == std::string::npos ? "." : s.substr(0, cut);
}

// info keeps pointers into data, so data must not be changed or freed while info is in use. Each
// FontFile sits on the heap and only its unique_ptr is moved, which leaves both where they were.
struct FontFile {
    std::vector<uint8_t> data;
    stbtt_fontinfo info;
    int32_t upem = 2048;
    bool ok = false;
};
static std::unique_ptr<FontFile> gFiles[3][4];  // family x (bold | italic << 1)
static bool gLoaded[3][4];

static void clearFonts();

// Files and glyph images already held come from the previous folder, so they are dropped here;
// pointers obtained from qdGlyph before this call are then invalid.
void ASI_SetFontFolder(const char *path) {
    gFolder = path ? path : "";
    clearFonts();
}

// The default, a fonts folder next to the program, is worked out at the first call that finds
// gFolder empty. The returned pointer belongs to gFolder and lasts until the folder is set again.
const char *ASI_GetFontFolder(void) {
    if (gFolder.empty()) gFolder = exeFolder() + "/fonts";
    return gFolder.c_str();
}

static bool readFile(const std::string &path, std::vector<uint8_t> &out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return !out.empty();
}

static FontFile *fontFile(int16_t family, Style face) {
    int style = ((face & bold) ? 1 : 0) | ((face & italic) ? 2 : 0);
    if (gLoaded[family][style]) return gFiles[family][style].get();
    gLoaded[family][style] = true;
    static const char *fam[3] = {"Sans", "Serif", "Mono"};
    static const char *sty[4] = {"Regular", "Bold", "Italic", "BoldItalic"};
    auto f = std::make_unique<FontFile>();
    std::string path = std::string(ASI_GetFontFolder()) + "/Liberation" + fam[family] + "-" + sty[style] + ".ttf";
    if (readFile(path, f->data) &&
        stbtt_InitFont(&f->info, f->data.data(), stbtt_GetFontOffsetForIndex(f->data.data(), 0))) {
        // Bytes 18 and 19 of the head table hold unitsPerEm, high byte first: 0x08 0x00 gives
        // 2048. Zero is refused because scaled and scaledUp divide by it.
        f->upem = (f->data[size_t(f->info.head) + 18] << 8) | f->data[size_t(f->info.head) + 19];
        f->ok = f->upem > 0;
    }
    if (!f->ok) {
        // A missing style falls back to the family's regular face.
        gFiles[family][style] = nullptr;
        return style ? fontFile(family, 0) : nullptr;
    }
    gFiles[family][style] = std::move(f);
    return gFiles[family][style].get();
}

// ---- characters

uint32_t ASI_MacRomanToUnicode(uint8_t ch) { return kitMacRomanToUnicode(ch); }
int32_t ASI_UnicodeToMacRoman(uint32_t u) { return kitUnicodeToMacRoman(u); }

// The Symbol font's letters are Greek.
static uint32_t symbolCode(uint8_t ch) {
    static const uint16_t lc[26] = {0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9,
                                    0x3D5, 0x3BA, 0x3BB, 0x3BC, 0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1,
                                    0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
    static const uint16_t uc[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                    0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                    0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
    // The tables are indexed by the letter's place in the alphabet: 'q' is 16 and gives 0x3B8.
    // Digits, punctuation and the rest go through the Mac Roman table.
    if (ch >= 'a' && ch <= 'z') return lc[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z') return uc[ch - 'A'];
    return kitMacRomanToUnicode(ch);
}

// The system font's check mark (18) and diamond (19) sit among the control
// characters, where the TrueType fonts have no glyph: drawn as the nearest
// letters those fonts hold.
static uint32_t systemMarkCode(uint8_t ch) {
    if (ch == 0x12) return 0x221A;
    if (ch == 0x13) return 0x2666;
    return kitMacRomanToUnicode(ch);
}

static uint32_t codeFor(int16_t font, uint8_t ch) { return font == symbol ? symbolCode(ch) : systemMarkCode(ch); }

static int16_t sizeOf(int16_t size) { return size <= 0 ? 12 : size; }

// Rounds to nearest with halves away from zero; doubling both sides keeps the half exact in
// integers. For 1139 units at size 12 and 2048 units per em, (27336 + 2048) / 4096 gives 7.
static int32_t scaled(int32_t units, int32_t size, int32_t upem) {
    int64_t v = int64_t(units) * size;
    return int32_t(v >= 0 ? (2 * v + upem) / (2 * upem) : -((-2 * v + upem) / (2 * upem)));
}
// Rounds towards plus infinity. For 434 units at size 12 and 2048 per em, (5208 + 2047) / 2048
// gives 3; for a negative product the division's own truncation already rounds up.
static int32_t scaledUp(int32_t units, int32_t size, int32_t upem) {
    int64_t v = int64_t(units) * size;
    return int32_t(v >= 0 ? (v + upem - 1) / upem : -((-v) / upem));
}

// Without a font file each character is half the size wide. A character the font lacks has glyph
// index 0 and takes that glyph's advance. Condense and extend shift the result by one pixel, and
// it is kept from going below 0.
int32_t qdCharWidth(int16_t font, Style face, int16_t size, uint8_t ch) {
    size = sizeOf(size);
    FontFile *f = fontFile(familyOf(font), face);
    int32_t w;
    if (!f) {
        w = size / 2;
    } else {
        int adv = 0, lsb = 0;
        int g = stbtt_FindGlyphIndex(&f->info, int(codeFor(font, ch)));
        stbtt_GetGlyphHMetrics(&f->info, g, &adv, &lsb);
        w = scaled(adv, size, f->upem);
    }
    if (face & condense) w -= 1;
    if (face & extend) w += 1;
    return w < 0 ? 0 : w;
}

void qdFontInfo(int16_t font, Style face, int16_t size, FontInfo *info) {
    size = sizeOf(size);
    FontFile *f = fontFile(familyOf(font), face);
    if (!f) {
        info->ascent = int16_t(size * 3 / 4);
        info->descent = int16_t(size / 4);
        info->widMax = int16_t(size);
        info->leading = 0;
        return;
    }
    int asc, desc, gap;
    stbtt_GetFontVMetrics(&f->info, &asc, &desc, &gap);
    const uint8_t *hhea = f->data.data() + f->info.hhea;
    int32_t advMax = (hhea[10] << 8) | hhea[11];
    info->ascent = int16_t(scaledUp(asc, size, f->upem));
    info->descent = int16_t(scaledUp(-desc, size, f->upem));
    info->leading = int16_t(scaled(gap, size, f->upem));
    info->widMax = int16_t(scaled(advMax, size, f->upem) + ((face & extend) ? 1 : 0));
}

// ---- glyph images: the coverage, and the 1-bit image for the modes where
// a blend has no meaning

// Coverage of at least one half sets a pixel. A stroke thinner than a pixel
// that straddles two rows or columns (the bars of 't' and 'f' at report
// sizes) reaches half in neither, so the stronger of the two is set too.
static std::vector<uint8_t> glyphBits(const std::vector<uint8_t> &cov, int32_t w, int32_t h) {
    std::vector<uint8_t> bits(cov.size());
    auto at = [&](int32_t x, int32_t y) -> int32_t {
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : cov[size_t(y) * size_t(w) + size_t(x)];
    };
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            int32_t c = at(x, y);
            // The mix of >= and > settles ties. Take two rows of 100 with 0 around them, away from
            // the bar's ends: the upper fails 100 > 100, the lower passes 100 >= 100 and 100 > 0,
            // so one row is set. Below 64 a pixel stays clear.
            bool thin = c >= 64 && ((c >= at(x, y - 1) && c > at(x, y + 1)) || (c >= at(x - 1, y) && c > at(x + 1, y)));
            bits[size_t(y) * size_t(w) + size_t(x)] = c >= 128 || thin;
        }
    return bits;
}

// The order compares raw bytes, so it is no numeric order and padding would take part; qdGlyph
// zeroes the whole key before filling it.
struct GlyphKey {
    int16_t family, size;
    uint8_t style, ch;
    int16_t font;
    bool operator<(const GlyphKey &o) const { return std::memcmp(this, &o, sizeof *this) < 0; }
};
static std::map<GlyphKey, QDGlyph> gGlyphs;

// gLoaded must be cleared with gFiles, else fontFile would return the emptied pointers instead of
// reading the files again.
static void clearFonts() {
    gGlyphs.clear();
    for (auto &row : gFiles)
        for (auto &f : row) f.reset();
    std::memset(gLoaded, 0, sizeof gLoaded);
}

// Looks up the image by key and draws it on the first request. The pointer goes to a map entry,
// which stays put as others are added and lives until clearFonts. Results without pixels are
// cached too.
const QDGlyph *qdGlyph(int16_t font, Style face, int16_t size, uint8_t ch) {
    size = sizeOf(size);
    GlyphKey key;
    std::memset(&key, 0, sizeof key);
    key.family = familyOf(font);
    key.size = size;
    key.style = uint8_t(face & (bold | italic));
    key.ch = ch;
    // Symbol needs its own keys because it shares a family with other serif fonts but maps
    // characters differently.
    key.font = font == symbol ? symbol : 0;
    auto it = gGlyphs.find(key);
    if (it != gGlyphs.end()) return &it->second;
    QDGlyph g{0, 0, 0, 0, {}};
    FontFile *f = fontFile(key.family, face);
    // Above 512, or with no file, the entry keeps zero width and height and no pixels.
    if (f && size <= 512) {
        float scale = stbtt_ScaleForMappingEmToPixels(&f->info, float(size));
        int gi = stbtt_FindGlyphIndex(&f->info, int(codeFor(font, ch)));
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&f->info, gi, scale, scale, &x0, &y0, &x1, &y1);
        if (x1 > x0 && y1 > y0) {
            g.left = x0;
            g.top = y0;
            g.width = x1 - x0;
            g.height = y1 - y0;
            std::vector<uint8_t> cov(size_t(g.width) * size_t(g.height));
            stbtt_MakeGlyphBitmap(&f->info, cov.data(), g.width, g.height, g.width, scale, scale, gi);
            g.bits = glyphBits(cov, g.width, g.height);
            g.cov = std::move(cov);
        }
    }
    return &(gGlyphs[key] = std::move(g));
}

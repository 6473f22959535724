// Colours and the program palette.
#include "display/color.h"

#include <cstring>

#include "foundation/pstring.h"
#include "host/services.h"
#include "shell/services.h"

// Turns a colour number into a foreground colour in steps: clrChartPosition gives a palette
// position, entryOfPosition the palette entry, and gDrawTable the entry to draw on the present
// device. clrSetFore runs this path, first letting checkDevice rebuild the table when the device's
// colour table has changed. gLastIndex remembers the last colour so that a repeated request is
// skipped; code that sets the foreground another way has to reset it. On a colour port
// clrInitPalette must have run before entries can be set, except while printing. The range
// functions at the end do their arithmetic on positions and convert back with clrPaletteEntry.
static const int8_t kBandShade[5] = {2, 1, 3, 0, 4};
// This table and kBandShade are searched backwards by clrPaletteEntry, so no value may appear
// twice in either.
static const int8_t kColumnHue[12] = {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12};
// Rows are for j = 0, 1, 2 and 15, columns for the band.
static const int8_t kGreyPos[4][5] = {{0, 1, 3, 0, 4}, {2, 1, 3, 0, 4}, {4, 1, 3, 0, 4}, {0, 0, 1, 0, 2}};
// Positions run from black to white, but the palette keeps white in entry 0 and black in entry 1,
// so the greys need this mapping. From position 5 on, position and entry are the same.
static const int8_t kGreyEntry[5] = {1, 4, 3, 2, 0};
static const int16_t kClassic[16] = {blackColor,  blackColor, whiteColor,   redColor,    greenColor, blueColor,
                                     redColor,    greenColor, blueColor,    yellowColor, cyanColor,  magentaColor,
                                     yellowColor, cyanColor,  magentaColor, blackColor};
static const uint16_t kFixedGrey[6] = {0, 0xEEEE, 0xCCCC, 0xAAAA, 0x8888, 0x7777};

static Boolean gWhiteBack = 1;
static Boolean gGreyBack = 0;
static int32_t gLastIndex = -1;
static int32_t gDeviceSeed = 0;
static Boolean gSeedKnown = 0;
// A locked handle: the kit's palette calls take real handles only.
static PaletteHandle gPalCopy = nullptr;
static uint8_t gDrawTable[80];
static Boolean gTableInit = 0;

static int32_t reduce(int32_t n) { return n >= 80 ? n % 80 : n; }

int32_t clrChartPosition(int32_t n) {
    if (n == -2) return 0;
    if (n < 0) return 4;
    n = reduce(n);
    int32_t band = n / 16, j = n % 16;
    // Colour 20 is band 1, j 4: hue 5, shade 1, so position 5 * 5 + 1 = 26.
    if (j >= 3 && j <= 14) return 5 * kColumnHue[j - 3] + kBandShade[band];
    return kGreyPos[j == 15 ? 3 : j][band];
}

static int16_t entryOfPosition(int32_t p) { return p < 5 ? kGreyEntry[p < 0 ? 0 : p] : int16_t(p); }

static void initTable(void) {
    if (gTableInit) return;
    for (int32_t i = 0; i < 80; i++) gDrawTable[i] = uint8_t(entryOfPosition(clrChartPosition(i)));
    gTableInit = 1;
}

int16_t clrDrawEntry(int32_t i) {
    initTable();
    return gDrawTable[reduce(i < 0 ? 0 : i)];
}

// The inverse of clrChartPosition: position 26 gives back 20, and 64 gives 16 * 4 + 3 + 11 = 78.
// Several grey numbers share one position, so a grey may come back as a different number with the
// same position.
int32_t clrPaletteEntry(int32_t p) {
    static const int32_t kGreyNumber[5] = {0, 16, 1, 32, 2};
    if (p < 0) p = 0;
    if (p > 64) p = 64;
    if (p < 5) return kGreyNumber[p];
    int32_t hue = p / 5, shade = p % 5, band = 0, col = 0;
    for (int32_t b = 0; b < 5; b++)
        if (kBandShade[b] == shade) band = b;
    for (int32_t c = 0; c < 12; c++)
        if (kColumnHue[c] == hue) col = c;
    return 16 * band + 3 + col;
}

int32_t clrChartEntry(int32_t p) { return p < 5 ? -1 : clrPaletteEntry(p); }

int32_t clrChartToPalette(int32_t cell) {
    // Cells wrap both ways: -1 becomes 59, which is colour 78.
    cell %= 60;
    if (cell < 0) cell += 60;
    return 16 * (cell / 12) + 3 + cell % 12;
}

int32_t clrHueCount(void) { return 12; }

// ---- the palette copy --------------------------------------------------------------

void clrInitPalette(void) {
    if (gPalCopy) return;
    PaletteHandle p = GetNewPalette(clrPaletteId);
    if (!p) return;
    int32_t have = (*p)->pmEntries < int32_t(clrPaletteEntries) ? int32_t((*p)->pmEntries) : int32_t(clrPaletteEntries);
    const int32_t size = int32_t(offsetof(Palette, pmInfo) + clrPaletteEntries * sizeof(ColorInfo));
    gPalCopy = reinterpret_cast<PaletteHandle>(NewHandleClear(size));
    if (gPalCopy) {
        HLock(reinterpret_cast<Handle>(gPalCopy));
        // Only the entries that were loaded are copied. The count is then set to match, so that
        // setForeEntry refuses the zeroed remainder.
        std::memcpy(*gPalCopy, *p, offsetof(Palette, pmInfo) + size_t(have) * sizeof(ColorInfo));
        (*gPalCopy)->pmEntries = int16_t(have);
    }
    DisposePalette(p);
    gSeedKnown = 0;  // the drawing table is read back through the copy
    hostSetSysFlags(hostFlagPaletteLoaded);
}

void clrFreePalette(void) {
    if (gPalCopy) DisposeHandle(reinterpret_cast<Handle>(gPalCopy));
    gPalCopy = nullptr;
}

PaletteHandle clrPaletteCopy(void) { return gPalCopy; }

static void setForeEntry(int16_t entry) {
    // Without a palette copy, or for an entry outside it, the foreground stays as it was.
    if (!gPalCopy || entry < 0 || entry >= (*gPalCopy)->pmEntries) return;
    RGBColor c;
    GetEntryColor(gPalCopy, entry, &c);
    RGBForeColor(&c);
}

// Set from outside clrSetFore, the colour is no longer the one it last set.
void clrSetForeEntry(int16_t entry) {
    setForeEntry(entry);
    gLastIndex = -1;
}

// ---- foreground --------------------------------------------------------------------

static void checkDevice(GrafPtr port) {
    Rect g = port->portRect;
    GrafPtr save;
    GetPort(&save);
    // LocalToGlobal works in the current port, so the port is made current while its corners are
    // converted.
    SetPort(port);
    Point tl = {g.top, g.left}, br = {g.bottom, g.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    SetPort(save);
    Rect gr = {tl.v, tl.h, br.v, br.h};
    GDHandle dev = GetMaxDevice(&gr);
    if (!dev || !*dev || !(*dev)->gdPMap || !*(*dev)->gdPMap) return;
    CTabHandle ct = (*(*dev)->gdPMap)->pmTable;
    int32_t seed = ct && *ct ? (*ct)->ctSeed : 0;
    // The seed of a colour table changes with its contents, so an equal seed means that gDrawTable
    // still fits the device.
    if (gSeedKnown && seed == gDeviceSeed) return;
    GDHandle saveDev = GetGDevice();
    SetGDevice(dev);
    // The rebuild sets colours through clrSetForeEntry; going through clrSetFore would lead back
    // into this check.
    clrBuildColorTable();
    SetGDevice(saveDev);
    gDeviceSeed = seed;
    gSeedKnown = 1;
    gLastIndex = -1;
}

void clrSetFore(int32_t n) {
    GrafPtr port;
    GetPort(&port);
    Boolean colour = IsColorPort(port);
    // Has to come before the comparison with gLastIndex, which a rebuild resets.
    if (colour) checkDevice(port);
    n = reduce(n);
    int32_t i;
    // Index 0 is black and 2 is white. Numbers 0 and 2 mean ink and background, so they swap on a
    // black background, while -2 and -1 stay black and white on either.
    switch (n) {
        case -2: i = 0; break;
        case -1: i = 2; break;
        case 0: i = gWhiteBack ? 0 : 2; break;
        case 2: i = gWhiteBack ? 2 : 0; break;
        default: i = n < 0 ? 0 : n; break;
    }
    if (i == gLastIndex) return;
    gLastIndex = i;
    if (!colour) {
        ForeColor(kClassic[i % 16]);
        return;
    }
    int16_t e = clrDrawEntry(i);
    // Number 2 asks for the background itself, and -1 and -2 ask for white and black outright, so
    // these are exempt from the swap below.
    if (n != 2) {
        // Ink that the device can show only as the background is drawn as ink.
        if (gWhiteBack && e == 0 && n != -1) e = 1;
        if (!gWhiteBack && e == 1 && n != -2) e = 0;
    }
    // Printing reads the colour from a palette loaded for this one call, so it does not depend on
    // the kept copy.
    if (prtIsPrinting()) {
        PaletteHandle p = GetNewPalette(clrPaletteId);
        if (!p) return;
        RGBColor c;
        GetEntryColor(p, e, &c);
        RGBForeColor(&c);
        DisposePalette(p);
        return;
    }
    setForeEntry(e);
}

void clrSetForeDefault(void) { clrSetFore(0); }

static void setGrey(uint16_t g, Boolean fore) {
    RGBColor c = {g, g, g};
    if (fore) RGBForeColor(&c);
    else RGBBackColor(&c);
}

void clrSetForeShade(int16_t shade) {
    if (shade == 0) {
        if (!gWhiteBack) ForeColor(blackColor);
        else setGrey(gGreyBack ? 0xCCCC : 0xFFFF, 1);
    } else if (shade >= 1 && shade <= 5) {
        setGrey(kFixedGrey[shade], 1);
    } else if (shade == 6) {
        // Clears the memory first, since clrSetFore would otherwise skip ink it believes is
        // already set.
        gLastIndex = -1;
        clrSetForeDefault();
    }
    gLastIndex = -1;
}

void clrRestoreBack(void) {
    if (gWhiteBack && gGreyBack) setGrey(0xCCCC, 0);
    else BackColor(gWhiteBack ? whiteColor : blackColor);
}

void clrSetWhiteBack(void) {
    gWhiteBack = 1;
    BackColor(whiteColor);
    ForeColor(blackColor);
    // Black is index 0, the one clrSetFore picks for ink on white, so the memory agrees with the
    // port. The black background below uses index 2 likewise.
    gLastIndex = 0;
}

void clrSetBlackBack(void) {
    gWhiteBack = 0;
    BackColor(blackColor);
    ForeColor(whiteColor);
    gLastIndex = 2;
}

Boolean clrIsWhiteBack(void) { return gWhiteBack; }
void clrSetUseRgbBack(Boolean grey) { gGreyBack = grey; }

void clrBuildColorTable(void) {
    sbSetText(PSTR("Build Color Table"));
    initTable();
    RGBColor save;
    GetForeColor(&save);
    for (int32_t n = 0; n < 80; n++) {
        // Black and white keep their fixed entries; the other colours are set and read back to see
        // what they come out as.
        if (n == 0 || n == 2) continue;
        int32_t p = clrChartPosition(n);
        int16_t e = entryOfPosition(p);
        clrSetForeEntry(e);
        RGBColor c;
        GetForeColor(&c);
        // A colour that reads back as pure white or black is stored as entry 0 or 1, which lets
        // clrSetFore notice ink that would vanish into the background.
        if (c.red == 65535 && c.green == 65535 && c.blue == 65535) e = 0;
        else if (c.red == 0 && c.green == 0 && c.blue == 0) e = 1;
        gDrawTable[n] = uint8_t(e);
    }
    RGBForeColor(&save);
    sbSetText(PSTR("Color Table Done"));
}

// ---- shade steps and ramps -----------------------------------------------------------

int32_t clrShadeStep(int32_t n, int32_t step) {
    int32_t p = clrChartPosition(n);
    // Greys move one place by the sign of step, whatever its size, and stop at black and white.
    // They return a palette entry; hues below return a position, which from 5 on is the same
    // number.
    if (p < 5) {
        int32_t e = kGreyEntry[p];
        // Greys run 1 (black), 4, 3, 2, 0 (white) from dark to light.
        static const int8_t kOrder[5] = {1, 4, 3, 2, 0};
        int32_t k = 0;
        while (kOrder[k] != e) k++;
        if (step > 0 && k < 4) k++;
        if (step < 0 && k > 0) k--;
        return kOrder[k];
    }
    int32_t s = p % 5;
    // Steps of up to two stay within the hue: colour 3 is position 7, shade 2, so step 2 gives 9
    // and a further step stays there. Larger steps are added without a limit.
    switch (step) {
        case -2: return s == 0 ? p : s == 1 ? p - 1 : p - 2;
        case -1: return s == 0 ? p : p - 1;
        case 0: return p;
        case 1: return s == 4 ? p : p + 1;
        case 2: return s == 4 ? p : s == 3 ? p + 1 : p + 2;
        default: return p + step;
    }
}

int32_t clrDistance(int32_t a, int32_t *b, int32_t direction) {
    int32_t pa = clrChartPosition(a), pb = clrChartPosition(*b);
    int32_t ua, ub, mod;
    if (direction == 3 || direction == -3) {
        ua = pa;
        ub = pb;
        mod = 60;
    } else {
        ua = pa / 5;
        ub = pb / 5;
        mod = 12;
        // When hues are compared, the last colour is moved to the first one's shade and handed
        // back through b: with a = 3 and b = 20, b becomes 4.
        if (pb % 5 != pa % 5 && ub >= 1) *b = clrPaletteEntry(5 * ub + pa % 5);
    }
    int32_t d = direction > 0 ? ub - ua : ua - ub;
    // Counts both ends and goes round the circle: from colour 3 (hue 1) to 4 (hue 5) is 5 hues
    // forwards, or -4 + 12 + 1 = 9 backwards.
    if (d < 0) d += mod;
    return d + 1;
}

int32_t clrNextInRange(int32_t x, int32_t a, int32_t b, int32_t direction) {
    int32_t px = clrChartPosition(x);
    int32_t q, qa, qb, mod;
    if (direction == 3 || direction == -3) {
        q = px - 5;
        qa = clrChartPosition(a) - 5;
        qb = clrChartPosition(b) - 5;
        mod = 60;
    } else if (direction == 1 || direction == -1) {
        q = px / 5 - 1;
        qa = clrChartPosition(a) / 5 - 1;
        qb = clrChartPosition(b) / 5 - 1;
        mod = 12;
    } else {
        return clrPaletteEntry(px);
    }
    int32_t r;
    // For a range that does not pass the end of the circle, the step goes back to the first colour
    // after the last. With a = 3 and b = 9, hues 1 to 3, colour 6 leads to 9 and 9 leads to 3.
    if (direction > 0) {
        if (qb < qa) qb += mod;
        r = q + 1;
        if (qb < r) r = qa;
    } else {
        if (qb > qa) {
            qa += mod;
            q += mod;
        }
        r = q - 1;
        if (qb > r) r = qa;
    }
    if (r >= mod) r -= mod;
    // A hue step keeps the shade of x, not that of the range ends.
    int32_t pos = mod == 60 ? r + 5 : 5 * (r + 1) + px % 5;
    return clrPaletteEntry(pos);
}

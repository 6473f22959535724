// The data-set reader's private state of one open file and the routines
// its modules share: page access, the host's number forms, the member
// layouts and the observation readers.
#pragma once
#include "io/dataset/wvreader.h"

enum : int32_t {
    wvFlagExtension = 0x1,
    wvFlagShort = 0x100,
    wvFlagLayoutL = 0x200,
    wvFlagLayoutR = 0x400,
    wvFlagLayoutV = 0x800,
    wvFlagOpened = 0x1000,
    wvFlagEncoded = 0x10000,
    wvFlagBigEndian = 0x100000,
    wvFlagIeee = 0x200000,
    wvFlagVax = 0x400000,
};

struct WvPagePointer {
    int32_t page;
    int32_t slot;  // slot number, or byte offset in the short layout
};

// A variable as its subheader (or short record) describes it, with the
// multi-byte fields already in the machine's order.
struct WvSourceVar {
    char name[8];
    uint8_t type;  // 1 numeric, 2 character
    uint8_t justification;
    char label[40];
    int32_t offset;
    int16_t length;
    char formatName[8];
    int16_t formatWidth, formatDecimals;
    char informatName[8];
    int16_t informatWidth, informatDecimals;
};

struct WvFileState;
typedef int32_t (*WvLocateProc)(WvFileState *s, int32_t n, WvPagePointer *p);
typedef int32_t (*WvReadProc)(WvFileState *s, int32_t n, const uint8_t **obs);
typedef int32_t (*WvExpandProc)(int32_t mode, uint8_t *out, const uint8_t *in, int32_t outSize, int32_t inSize);

struct WvFileState {
    const char *path;
    int16_t ref;
    int32_t flags;
    char memberName[8], memberType[8];
    int32_t pageSize, headerSize, dataBase;
    int32_t fileSize;
    int32_t currentPage;
    uint8_t *page;  // the one page buffer
    int32_t bufferPage;
    int32_t filePos;
    WvSourceVar *vars;
    int32_t varsFound;
    int32_t obsCount, secondCount, obsLength, varCount;
    WvLocateProc locate;
    WvReadProc readObs;
    WvExpandProc expand;
    WvPasswordProc password;
    int32_t recordsPerPage, mixedObs;
    WvPagePointer pointers[4];
    char label[40], setType[8];
    double created, modified;
    uint8_t digest[3][4];
    uint8_t digestPresent[3];
    int32_t mixedRecords, mixedBitmap;  // -1 until worked out for the page
    uint8_t align;
    uint8_t *scratch;
    int32_t scratchSize;
    WvFormatName *numericFormats, *characterFormats;
};

// Byte-order readers of the file's integers.
int16_t wvGet16(const WvFileState *s, const uint8_t *p);
int32_t wvGet32(const WvFileState *s, const uint8_t *p);
// A stored 8-byte number as a machine double.
double wvGetDouble(const WvFileState *s, const uint8_t *p);

int32_t wvFileOpen(const char *path, WvFileState **state, WvPasswordProc password);
int32_t wvFileClose(WvFileState *s);
int32_t wvPageGet(WvFileState *s, int32_t page, const uint8_t **bytes);
int32_t wvSpanRead(WvFileState *s, WvPagePointer p, const uint8_t **out, int32_t count);
int32_t wvHostHeaderParse(WvFileState *s, const uint8_t *header);
void wvSetConversions(WvFileState *s, int32_t byteOrder, int32_t numberKind);

int32_t wvMemberParsePaged(WvFileState *s);
int32_t wvMemberParseFixed(WvFileState *s);
int32_t wvFormatFind(const char *name, int32_t length, int32_t table);
int32_t wvPadCompare(const char *a, int32_t la, const char *b, int32_t lb);
void wvFormatText(int32_t type, const char *name, int32_t length, int32_t width, int32_t decimals, char *out);
void wvFormatResolve(int32_t type, const char *name, int32_t nameLength, int32_t varLength, int32_t *width,
                     int32_t *decimals, int32_t *justification, int32_t defaultDecimals, int32_t *code,
                     int32_t *displayWidth, int32_t *kind);

int32_t wvObsLocatePaged(WvFileState *s, int32_t n, WvPagePointer *p);
int32_t wvObsLocateFixed(WvFileState *s, int32_t n, WvPagePointer *p);
int32_t wvObsReadLinear(WvFileState *s, int32_t n, const uint8_t **obs);
int32_t wvObsReadPointer(WvFileState *s, int32_t n, const uint8_t **obs);
int32_t wvObsReadFixed(WvFileState *s, int32_t n, const uint8_t **obs);
int32_t wvExpandCmp1(int32_t mode, uint8_t *out, const uint8_t *in, int32_t outSize, int32_t inSize);
int32_t wvExpandCmp2(int32_t mode, uint8_t *out, const uint8_t *in, int32_t outSize, int32_t inSize);
// A numeric field of w bytes (at most 8, read as stored) as a machine double.
double wvNumericValue(const WvFileState *s, const uint8_t *p, int32_t w);
double wvVaxToIeee(const uint8_t *p);
double wvMissingValue(char c);
void wvSortableDouble(uint8_t *bytes);

// The data-set reader's exported interface: the records that cross it and
// the twelve WV entry points. Another program may load these from the
// executable, so the records keep their byte layout (packed where the
// layout has no pointer) and the entry points have C names.
#pragma once
#include <cstdint>

#ifdef _WIN32
#define WV_EXPORT extern "C" __declspec(dllexport)
#else
#define WV_EXPORT extern "C"
#endif

struct WvFileState;

// Cleared by the caller before WVopen.
struct WvDataSet {
    int32_t reserved[13];
    WvFileState *state;
    int32_t flags;
};

#pragma pack(push, 1)
struct WvFormatName {
    char name[10];
    int32_t length;
};

struct WvMemberInfo {
    char name[10];
    int32_t nameLength;
    char type[10];
    int32_t typeLength;
    int32_t obsCount;
    int32_t secondCount;
    int32_t obsLength;
    int32_t varCount;
    char label[42];
    int32_t labelLength;
    char setType[10];
    int32_t setTypeLength;
};

struct WvVarDesc {
    char display[42];
    int32_t displayLength;
    int32_t index;
    char name[10];
    int32_t nameLength;
    int32_t type;
    int32_t formatKind;
    int32_t length;
    int32_t printWidth;
    int32_t boundWidth;
    int32_t formatCode;
    int32_t displayWidth;
    char formatText[18];
    int32_t formatTextLength;
    char reserved[8];
    char informatText[18];
    int32_t informatTextLength;
    int32_t boundOffset;
    int32_t storedOffset;
    int16_t sortDirection;
    char label[42];
    int32_t labelLength;
    char formatName[10];
    int32_t formatNameLength;
    int32_t formatWidth;
    int32_t formatDecimals;
    int32_t justification;
    char informatName[10];
    int32_t informatNameLength;
    int32_t informatWidth;
    int32_t informatDecimals;
};

struct WvPasswordField {
    char text[258];
    int32_t length;
};

struct WvPasswordRequest {
    int16_t wanted;   // 0x1 field 1, 0x2 field 2, 0x4 field 3
    int16_t options;  // 0x1 the first of the two prompts for field 2
    WvPasswordField field[3];
};
#pragma pack(pop)

static_assert(sizeof(WvFormatName) == 14, "format list entry");
static_assert(sizeof(WvMemberInfo) == 104, "member information");
static_assert(sizeof(WvVarDesc) == 248, "variable descriptor");
static_assert(sizeof(WvPasswordRequest) == 790, "password request");

struct WvFormatLists {
    int32_t numericCount;
    WvFormatName *numeric;
    int32_t characterCount;
    WvFormatName *character;
};

enum : int32_t {
    wvModeFormatted = 0x1,
    wvModeStorage = 0x2,
    wvModeDouble = 0x4,
    wvModeStorage2 = 0x8,
    wvModeLeft = 0x100000,
    wvModeRight = 0x200000,
    wvModeNull = 0x1000000,
};

struct WvVarList {
    const uint8_t *selection;  // bit 0x80 >> (v mod 8) of byte v div 8; null: all
    int32_t mode;
    int32_t defaultDecimals;
    int32_t recordSize;
    int32_t count;
    WvVarDesc *desc;
};

struct WvSortSpec {
    WvVarList *list;
    int32_t keyCount;
    const int32_t *keys;  // k: descriptor |k| (1-based), descending when negative
};

struct WvObsBuf {
    int32_t first;
    int32_t count;
    WvVarList *list;
    int32_t spare;
    WvSortSpec *sort;
    uint8_t *data;
    int32_t firstRead;
    int32_t read;
    WvObsBuf *chained;
};

// 0 when the fields were filled, else a code of at least 10000.
typedef int32_t (*WvPasswordProc)(WvPasswordRequest *request);

enum : int32_t {
    wvDeleted = -2,
    wvEndOfFile = -1,
    wvOk = 0,
    wvErrExtension = 1,
    wvErrMemory = 2,
    wvErrUnsupported = 5,
    wvErrRecordId = 7,
    wvErrDecompress = 8,
    wvErrNoBuffer = 9,
    wvErrNotDataSet = 11,
    wvErrEncrypted = 12,
    wvErrPartitioned = 13,
    wvErrPosition = 17,
    wvErrShortPage = 18,
    wvErrMode = 19,
    wvErrPassword = 30,
    wvErrNoMessage = 32,
    wvSystemBase = 10000,
};

WV_EXPORT int32_t WVopen(const char *path, WvDataSet *ds, WvPasswordProc password);
WV_EXPORT int32_t WVfinfo(WvDataSet *ds, WvFormatLists *lists);
WV_EXPORT int32_t WVdinfo(WvDataSet *ds, WvMemberInfo *info);
WV_EXPORT int32_t WVvinfo(WvDataSet *ds, WvVarList *list);
WV_EXPORT int32_t WVvbind(WvDataSet *ds, WvVarList *list);
WV_EXPORT int32_t WVoread(WvDataSet *ds, WvObsBuf *buf);
WV_EXPORT int32_t WVosort(WvDataSet *ds, WvObsBuf *buf);
WV_EXPORT int32_t WVbyord(void);
WV_EXPORT int32_t WVofree(WvObsBuf *buf);
WV_EXPORT int32_t WVvfree(WvVarList *list);
WV_EXPORT int32_t WVdclose(WvDataSet *ds);
WV_EXPORT const char *WVerror(WvDataSet *ds, int32_t code, int32_t *length);

// The journal written as a document through an export translator: the
// journal's records sent section by section (header, footer, body) as
// messages with a parameter block, into a file that replaces the target
// only when the whole document was written (safe save).
#pragma once
#include <cstdint>

#include "display/jrnfile.h"
#include "kit/file.h"

struct FileSpecRec;

enum : uint8_t {
    jrnMsgBegin = 0,
    jrnMsgHeader = 3,
    jrnMsgFooter = 6,
    jrnMsgBody = 8,
    jrnMsgData = 9,
    jrnMsgHeaderEnd = 12,
    jrnMsgFooterEnd = 15,
    jrnMsgBodyEnd = 17,
    jrnMsgEnd = 18,
    jrnMsgWantItems = 255
};
enum : uint8_t { jrnDataPicture = 4, jrnDataSeparator = 12, jrnDataPictureEnd = 13 };

struct JrnTabEntry {
    uint8_t kind;  // 0 left, 2 right-aligned
    uint8_t fill;
    int32_t position;  // 16.16; -1 past the ruler's stops
};

struct JrnExportBlock {
    uint8_t message;
    int16_t *result;
    int16_t *outputFile;
    uint32_t *dataLength;
    Handle data;
    int16_t *face;
    int16_t *size;  // quarter points
    int16_t *font;
    uint8_t *flag9;
    int16_t *justification;
    int32_t *paragraph;  // nine 16.16 values
    JrnTabEntry *tabs;   // 20
    PicHandle picture;
    Rect pictureRect;
    int16_t section;
    int16_t flag16;
    int32_t margins[4];
    int32_t value18;
    int16_t flags19[2];
    uint8_t flag19c;
    uint8_t flags20[2];
    Handle printRecord;
    Point positions[3];
    uint8_t flags23[2];
    int16_t resolution[2];
    SFReply reply;
    const void *translator;  // the translator's description record
};

typedef void (*JrnTranslatorProc)(JrnExportBlock *block);

// Sends the journal to the translator into the target file (safe save:
// the old file stays unless everything was written). 0 or the first error.
OSErr jrnExportTo(JrnDocHandle doc, JrnTranslatorProc translator, const void *description, FileSpecRec *target,
                  OSType creator, OSType fileType);

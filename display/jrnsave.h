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
    uint8_t decimal;   // the decimal character of a decimal stop
    uint8_t spare;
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

// An export translator's description record: the one-entry list the
// translator glue keeps. The journal creates its document with the
// creator and file type given here.
struct XtndTranslatorList {
    int16_t count;
    OSType kind;
    int16_t flag;
    OSType creator;
    OSType fileType;
    Str31 name;
    JrnTranslatorProc entry;
    uint8_t room[32];
};

// The journal's export choice: the translator picked, the file chosen and
// the name offered.
struct XtndReply {
    const XtndTranslatorList *translator;
    SFReply reply;
    const unsigned char *documentName;
};

// The translator glue, installed by the import and export subsystem at
// start-up; without it the journal has no translators.
struct JrnTranslatorGlue {
    Boolean (*init)(void);
    Boolean (*exportDialog)(XtndReply *reply);
    OSErr (*openTranslator)(const XtndTranslatorList *list, JrnTranslatorProc *entry);
    OSErr (*closeTranslator)(void);
};
void jrnSetTranslatorGlue(const JrnTranslatorGlue *glue);
const JrnTranslatorGlue *jrnTranslatorGlue(void);

// Sends the journal to the translator into the target file (safe save:
// the old file stays unless everything was written). 0 or the first error.
OSErr jrnExportTo(JrnDocHandle doc, JrnTranslatorProc translator, const void *description, FileSpecRec *target,
                  OSType creator, OSType fileType);

struct WinObject;
// The journal window's Save (saveAs 0) and Save As: 0 saved, 1 not saved
// (cancelled, or the failure was shown).
int32_t jrnSave(WinObject *o, Boolean saveAs);

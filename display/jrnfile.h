// The journal file: report output collected as records in a little-endian
// temporary file, with an index per section (body, header, footer) of where
// each record lies and how tall it is. Only the index lives in memory; the
// window and the saver read records back through it. There is at most one
// journal at a time.
#pragma once
#include <cstdint>

#include "kit/file.h"
#include "kit/quickdraw.h"

struct WinObject;

enum : int16_t { jrnSectionBody = 0, jrnSectionHeader = 1, jrnSectionFooter = 2 };
enum : int32_t { jrnPageBlockSize = 310, jrnRulerSize = 38, jrnMaxTabs = 12 };
enum : int16_t { jrnDefaultLeft = 9, jrnDefaultRight = 477, jrnDocWidth = 486 };

struct JrnItem {
    int16_t height;  // 0 ruler; > 0 text of that height; < 0 picture (-5 separator)
    uint32_t offset;
    uint32_t size;
};

struct JrnRuler {
    int16_t left, right;
    int32_t justification;  // 0 left, 1 centred, 2 right, 3 (drawn as left)
    uint8_t tabCount;
    int16_t firstLine;
    int16_t tabs[jrnMaxTabs];  // > 0 left stop; < 0 right-aligned at the magnitude
};

struct JrnRun {
    uint32_t start;
    uint8_t size;
    uint8_t face;
    int16_t font;
};

struct JrnStyledText {
    Handle text;
    Handle runs;  // JrnRun entries
};

struct JrnDoc {
    int16_t error;
    uint8_t changed;
    uint8_t saved;
    FSSpec target;
    FSSpec temp;
    int16_t refNum;
    int32_t section;
    Handle items[3];  // JrnItem arrays: body, header, footer
    uint8_t pageBlock[jrnPageBlockSize];
};
typedef JrnDoc **JrnDocHandle;

extern JrnDocHandle jrnDoc;

JrnRuler jrnDefaultRuler(void);

Boolean jrnOpen(void);
OSErr jrnCreateTempFile(FSSpec *spec, int32_t *number, int16_t listId, int16_t firstIndex, int16_t otherIndex,
                        OSType creator, OSType fileType);
JrnDocHandle jrnDocOpen(const FSSpec *spec);
OSErr jrnWriteHeader(JrnDocHandle doc);
void jrnClose(void);
void jrnDocClose(JrnDocHandle doc);
Boolean jrnIsOpen(void);

OSErr jrnBeginHeader(JrnDocHandle doc);
OSErr jrnBeginFooter(JrnDocHandle doc);
OSErr jrnBeginBody(JrnDocHandle doc);
void jrnSetPageNumberPos(JrnDocHandle doc, Point pt);
Point jrnPageNumberPos(JrnDocHandle doc, int16_t section, int16_t which);
int16_t jrnSectionCount(JrnDocHandle doc, int16_t section);
JrnItem jrnSectionItem(JrnDocHandle doc, int16_t section, int32_t index);
OSErr jrnAddItem(JrnDocHandle doc, int16_t kind, uint32_t size);
OSErr jrnWriteRuler(JrnDocHandle doc, const JrnRuler *ruler);
OSErr jrnWriteTextItem(JrnDocHandle doc, JrnStyledText *text);
OSErr jrnWritePictureItem(JrnDocHandle doc, PicHandle pic, const Rect *r);
OSErr jrnWriteSeparator(JrnDocHandle doc);
int16_t jrnSetLastHeight(int32_t height);
OSErr jrnTextNew(JrnStyledText *t);
OSErr jrnTextAddBytes(JrnStyledText *t, const void *bytes, int32_t length);
OSErr jrnTextAddPstr(JrnStyledText *t, ConstStr255Param s);
OSErr jrnTextAddRun(JrnStyledText *t, JrnRun run);
void jrnTextDispose(JrnStyledText *t);

OSErr jrnReadRecordHead(uint32_t offset, JrnRuler *ruler);
OSErr jrnReadText(uint32_t offset, Handle *text, int32_t *length, Handle *runs);
OSErr jrnReadPicture(uint32_t offset, uint32_t size, Rect *r, PicHandle *pic, Boolean *separator);
Boolean jrnIsSeparator(const uint8_t frameBytes[8]);

OSErr jrnPasteStyledScrap(JrnDocHandle doc, JrnStyledText *pending, Handle scrap);

// Ruler bytes, for the reader and the tests.
void jrnRulerToBytes(const JrnRuler *r, uint8_t out[jrnRulerSize]);
void jrnRulerFromBytes(const uint8_t in[jrnRulerSize], JrnRuler *r);

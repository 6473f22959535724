// Text import and export preferences: the two records kept in the
// preferences file ('IMPF' 200, 'EXPT' 200), the 12-byte delimiter record
// the text reader takes (built from the import record for each file), and
// the rule that turns a typed delimiter into one byte.
#pragma once
#include <cstdint>

#include "table/smdata.h"

struct ImportPref {
    uint16_t options;  // kind-word bits: 0x1 native later, 0x4 strip quotes, 0x20 names, 0x40 header
    uint8_t reserved1;
    uint8_t tab;
    uint8_t blankSingle;
    uint8_t blankRuns;
    uint8_t comma;
    uint8_t otherField;
    uint8_t reserved2;
    uint8_t cr;
    uint8_t lf;
    uint8_t semicolon;
    uint8_t otherLine;
    uint8_t reserved3[3];
    unsigned char otherFieldText[10];  // Pascal string, at most 8 characters
    unsigned char otherLineText[10];
};
static_assert(sizeof(ImportPref) == 36, "stored record");

struct ExportPref {
    unsigned char fieldDelim[20];  // Pascal string, at most 19 characters
    unsigned char lineEnd[20];
    int16_t before;  // 1 nothing, 2 column names, 3 description header
};
static_assert(sizeof(ExportPref) == 42, "stored record");

// The delimiter record of one text file (block "textfileInfo").
enum : int32_t { txtInfoSize = 12 };
enum : uint16_t { txtOptNative = 0x1, txtOptText = 0x2, txtOptStrip = 0x4, txtOptNames = 0x20, txtOptHeader = 0x40 };

ImportPref *txtImpGetPrefs(void);
void txtImpSetPrefs(const ImportPref *p);
void txtImpLoadPrefs(void);
// The record's kind word and delimiter block from the import preferences;
// false when the block cannot be allocated.
Boolean txtImpFileInfoFromPrefs(FileSpecRec *rec);
// Fills a 12-byte delimiter record from an import record.
void txtImpInfoFromRecord(const ImportPref *p, uint8_t *info);
ExportPref *txtExpGetPrefs(void);
void txtExpLoadPrefs(void);
// At quit: writes back each record that was loaded in this run.
void txtPrefsSave(void);
// 1 with *out the byte (0 for an empty text), or 0 after the message
// (item `message` of the stop list).
int32_t txtImpParseDelimiter(ConstStr255Param text, uint8_t *out, int16_t message);
// Forgets the loaded records (tests).
void txtPrefsReset(void);

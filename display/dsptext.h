// Text styles and text leaves: the metrics of the three report text styles
// (Text, Headings, Titles), the style record of text leaves, and the leaves
// that make up most of a report: a string (STRLEAF), a string on its side
// (VSTRLEAF), a column of strings (STVLEAF), a number (NUMLEAF) and a column
// of numbers (NUMVLEAF). Columns break across pages, repeating their label,
// and stop at 1000 rows. Also the report labels of the string lists.
#pragma once
#include "display/dspnode.h"

enum : int16_t { dspStyleText = 0, dspStyleHeadings = 1, dspStyleTitles = 2, dspStyleCustom = 3 };
enum : int32_t { dspColumnRowCap = 1000 };

struct DspStyleRec {
    int16_t kind, size, font, face, colour, lineHeight, baseline;
};

struct DspColumnPages {
    int16_t labelHeight, lineHeight, firstRows, rowsPerPage, lastRows, fullPages;
};

struct DspStrLeaf {
    DspNode hdr;
    const unsigned char *string;
    DspStyleRec style;
    uint8_t mode;  // 'c' centred in text; VSTRLEAF: non-zero reads downward
    uint8_t owns;
};

struct DspStvLeaf {
    DspNode hdr;
    const unsigned char *label;
    const void *strings;  // array of count string pointers, or one packed block
    int32_t count;
    uint8_t packed, rightAlign, frame, owns;
    DspColumnPages pages;
};

struct DspNumLeaf {
    DspNode hdr;
    const void *value;  // a double, or an int32 for format codes -1 and -2
    int16_t width;
    int16_t decimals;
    double held;
};

struct DspNumvLeaf {
    DspNode hdr;
    const unsigned char *label;
    const void *values;  // doubles, or int32s for format codes -1 and -2
    int32_t count;
    int32_t stride;
    int16_t width;
    int16_t decimals;
    uint8_t autoDecimals, frame, owns;
    DspColumnPages pages;
};

void dspComputeTextMetrics(void);
void dspRefreshTextMetrics(void);
void dspSetTextStyle(int16_t style);
int32_t dspTextLineHeight(int16_t style);
int32_t dspStyleLineHeight(int16_t style);
const FontInfo &dspTextFontInfo(int16_t style);
void dspStyleFontInfo(int16_t style, FontInfo *out);
void dspStyleRecApply(const DspStyleRec *rec);
void dspStyleRecMeasure(DspStyleRec *rec);
void dspRestoreTextStyle(void);
Boolean dspSquareOutlines(void);

DspNode *dspNewStrLeaf(const unsigned char *s);
DspNode *dspNewStrLeafTitle(const unsigned char *s);
DspNode *dspNewStrLeafHeading(const unsigned char *s);
DspNode *dspNewStrLeafCentered(const unsigned char *s);
DspNode *dspStrLeafSetMode(DspNode *node, uint8_t mode);
DspNode *dspNewVStrLeaf(const unsigned char *s);
DspNode *dspNewStvLeaf(int32_t count, const void *strings, const unsigned char *label, uint16_t helpId);
void dspStvSetCount(DspNode *node, int32_t n);
DspNode *dspStvRightAlign(DspNode *node);
void dspStvDrawRow(DspNode *node, int32_t i);
DspNode *dspNewNumLeaf(const void *value, int16_t width, int16_t decimals);
DspNode *dspNewNumvLeaf(int32_t count, const void *values, int16_t width, int16_t decimals, const unsigned char *label,
                        uint16_t helpId);
// A NUMVLEAF record in a node of another class (one whose instance starts
// with a DspNumvLeaf).
DspNode *dspNewNumvLeafOf(DspClass *cls, int32_t count, const void *values, int16_t width, int16_t decimals,
                          const unsigned char *label, uint16_t helpId);
void dspNumvSetCount(DspNode *node, int32_t n);
void dspNumvSetValues(DspNode *node, const void *values);
void dspNumvDrawRow(DspNode *node, int32_t i);
void dspNumFormatItem(StringPtr text, const void *values, int32_t i, int16_t width, int16_t decimals, int32_t stride);
int16_t dspNumFormatDialog(int16_t *width, int16_t *decimals);
const unsigned char *dspStrListItem(int32_t n, int32_t k);
Boolean dspIsStrLeaf(const DspNode *node);
Boolean dspIsStvLeaf(const DspNode *node);
int16_t dspColumnPagesCompute(DspColumnPages *rec, int16_t top, int32_t n, Boolean hasLabel);

void dspTextRegisterClasses(void);

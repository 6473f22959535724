// The stem-and-leaf plot's record: a header and one line record per stem
// line, highest first, with each table row's place in the plot.
#pragma once
#include <cstdint>

#include "analyses/univariate/dist.h"
#include "display/brush.h"
#include "shell/prefs.h"

struct StemLeafDigit {
    int16_t digit;
    uint8_t ch;  // '0' + digit
    int32_t count;
};

struct StemLeafLine {
    double stem;  // while building: the scaled value where the line starts; then the stem label
    int16_t leafCount;
    int32_t *slots;  // the rows of the line's leaves, ascending ("slotsStemLeaf")
    int16_t distinct;
    StemLeafDigit *digits;  // runs of equal digits ("leavesStemLeaf")
};

struct StemLeafInfo {
    DistDoc *doc;
    DistColumn *column;
    int32_t n;
    int16_t unit;  // a leaf digit counts 10^unit
    int16_t lineCount;
    int16_t maxLeaves;
    double lowStem, highStem;
    int16_t step;  // 10 one line per stem, 5 two lines per stem, 20 one line per two stems
    DspNode *leaf;
    int32_t *rowMap;  // per row: line << 16 | slot, or -1 ("StemLeafMap")
    int32_t rows;
    HandlerRec *rowListener, *styleListener;
    Point brush;        // the brush's size, kept between drags
    BrushRec brushRec;  // its leaves are the brush's rows, in line order
    Str255 note;
    StemLeafLine *lines;
    int32_t id;
    StemLeafInfo *nextPlot;
};

int32_t stemLeafStart(DistDoc *doc, DistColumn *c);
StemLeafInfo *stemLeafCompute(DistColumn *c);
Point stemLeafSize(StemLeafInfo *info);
int16_t stemLeafStemWidth(StemLeafInfo *info);
int16_t stemLeafLeafWidth(StemLeafInfo *info);
void stemLeafDraw(DspNode *leaf, DistColumn *c, StemLeafInfo *info);
int32_t stemLeafClick(Point where, const Rect *rect, StemLeafInfo *info);
// The lasso's choice: every unselected row whose leaf cell, inset by a third
// of a cell, touches the region.
void stemLeafSelectInRegion(StemLeafInfo *info, const Rect *rect, RgnHandle rgn);
int32_t stemLeafRowsChanged(StemLeafInfo *info, const int32_t *rows, const uint16_t *states, int32_t count);
int32_t stemLeafStyleChanged(DistDoc *doc, StemLeafInfo *info, const PrefStyleChange *change);
void stemLeafFree(StemLeafInfo **slot);

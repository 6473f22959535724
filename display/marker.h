// Patterns, small icons and row markers: the stored pen patterns, 'SICN'
// and colour icon drawing, the nine marker shapes in three sizes and the
// row-state cell of row headers.
#pragma once
#include <cstdint>

#include "kit/quickdraw.h"

enum : int16_t { drawSicnDefault = 17107, drawSicnRowState = 257 };

const Pattern *drawPattern4(void);
const Pattern *drawPattern24(void);
const Pattern *drawPattern3(void);
const Pattern *drawPattern1(void);
const Pattern *drawPattern20(void);
void drawPenPat4(void);
void drawPenPat24(void);
void drawPenPat3(void);
void drawPenPat1(void);
void drawPenPat20(void);
void drawPenPatRes21780(void);
void drawPenPatRes24647(void);
void drawSetPenPatByCode(int16_t code);
void drawSetHiliteFlag(Boolean on);

void drawSicn(int16_t h, int16_t v, int16_t resId, int16_t item, int16_t mode);
void drawSicnAt(Point p, int16_t resId, int16_t item, Boolean invert);
void drawSicnState(Point p, int16_t resId, int16_t item, int16_t look);
void drawStateIcon(Point p, int16_t state);

void drawMarkerSmall(Point p, int16_t shape);
void drawMarkerMedium(Point p, int16_t shape);
void drawMarkerLarge(Point p, int16_t shape);
void drawRowMarker(Point p, uint16_t rowState);
void drawRowMarkerAlt(Point p, uint16_t rowState);
void drawRowStateCell(const Rect *r, uint16_t rowState, Boolean force, Boolean inverted);
void drawSetLargeMarkers(Boolean on);

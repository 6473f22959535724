// Formula layout: every node sizes itself (measure), moves its children to
// their places (place) and draws (draw) through three handler slots of its
// descriptor, in the current port's text state. The drivers here are the
// only way one handler reaches another node; the size ladder serves the
// smaller text of scripts, limits and subscripts.
#pragma once
#include "formula/nodes.h"
#include "formula/registry.h"
#include "kit/quickdraw.h"

// The fonts a formula is drawn with (the calculator window's, or the
// defaults of an off-screen picture).
struct ExprDisplayFonts {
    int16_t displayFont, displaySize;
    int16_t literalFont;
    Boolean useLiteralFont;
    int16_t nameFont;
    Boolean useNameFont;
    int16_t symbolFont;
    Boolean useSymbolFont;
    Boolean outline;   // the display font scales: steps are 3/4 and 4/3
    uint8_t faces[3];  // column names, parameters, local variables
};
// The fonts of the formula being laid out or drawn (set by
// calcBeginFormulaDrawing); defaults before any.
ExprDisplayFonts *exprDisplayFonts(void);
void exprDefaultDisplayFonts(ExprDisplayFonts *f);

Point exprMeasureNode(ExprNode *node);  // v: height, h: width
void exprPlaceNode(ExprNode *node, int16_t dh, int16_t dv);
void exprDrawNode(ExprNode *node);
void exprSetDrawClipTest(Boolean on);
void exprLayout(ExprNodes nodes);

void exprMeasureText(ExprNode *node, ConstStr255Param s);
void exprDrawText(ExprNode *node, ConstStr255Param s);
void exprMeasureName(ExprNode *node);
void exprDrawName(ExprNode *node);
void exprPlaceNothing(ExprNode *node);
int16_t frmNameWidth(int16_t list, int16_t index);
void frmDrawName(int16_t list, int16_t index);
int16_t exprNameWidth(int16_t list, int16_t index);

Boolean exprFontSmaller(ExprRecord *rec);
Boolean exprFontLarger(ExprRecord *rec);
void exprFontNearestReal(ExprRecord *rec);
int16_t exprFontSizeForAscent(int16_t target);
// Whether a size of the current font is real; tests may stand a font with
// gaps in the ladder in for the kit's scalable fonts (null restores it).
typedef bool (*ExprRealFontProc)(int16_t font, int16_t size);
void exprSetRealFontProc(ExprRealFontProc proc);

// Geometry helpers shared by the display families.
inline int16_t exprNodeHeight(const ExprNode *n) { return (int16_t)(n->rect[2] - n->rect[0]); }
inline int16_t exprNodeWidth(const ExprNode *n) { return (int16_t)(n->rect[3] - n->rect[1]); }
// Sets the rectangle to (0, 0, height, width) and the baseline.
void exprSetSize(ExprNode *node, int16_t height, int16_t width, int16_t baseline);
// Places a child with its left at x and its baseline on the node's.
void exprPlaceOnBaseline(ExprNode *node, ExprNode *child, int16_t x);

// The display handlers of one function, by its code (registration calls it).
void exprDisplayHandlers(uint32_t code, FrmHandlers *h);

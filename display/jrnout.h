// Journal output: one set of calls that writes report text either into the
// journal (styled paragraphs, table lines with tab stops centred on a page
// 468 pixels wide, pictures, separators) or into plain text for the
// clipboard. Callers set the destination, begin, put lines, and end.
#pragma once
#include <cstdint>

#include "kit/quickdraw.h"

enum : uint8_t { jrnToJournal = 'j', jrnToText = 't' };

void jrnSetOutput(uint8_t destination);
uint8_t jrnGetOutput(void);
Boolean jrnBeginOutput(Boolean separator);
Boolean jrnBeginOutputSep(void);
OSErr jrnEndOutput(void);
void jrnPut(ConstStr255Param s, int16_t style);
void jrnPutText(ConstStr255Param s);
void jrnPutHeading(ConstStr255Param s);
void jrnPutTitle(ConstStr255Param s);
void jrnPutTab(void);
void jrnNewLine(void);
void jrnEndLine(void);
void jrnTabsReset(void);
void jrnTabAdd(int16_t start, int16_t end, Boolean numberColumn);
void jrnTabsFinish(void);
void jrnAddPicture(PicHandle pic);
void jrnAddSeparator(void);
int16_t jrnPageWidth(void);
void jrnFlushText(void);
void jrnResetLine(void);
void jrnTextBegin(void);
void jrnTextAppend(ConstStr255Param s);
OSErr jrnTextToScrap(void);
Handle jrnTextHandle(void);
int32_t jrnSkipNbsp(const unsigned char **s);
// A new journal starts with no style, at a line start, without leading tab.
void jrnOutputReset(void);

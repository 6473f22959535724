// The old stored formula of pre-version-3 table files: a linked tree of
// big-endian entries with child and sibling offsets, function numbers in
// place of codes, and 80-bit extended numbers. Local variables and
// functions without a number cannot be written in it.
#pragma once
#include "formula/stored.h"

enum { exprOldNumberCount = 110, exprOldParmEntrySize = 76 };

ExprNodes exprFromOldFormat(ExprRecord *rec, Handle blob, const ExprBlobHeader *header);
Handle exprToOldFormat(ExprNodes nodes, int32_t first);
ExprNodes exprOldReadChain(const uint8_t *area, int32_t offset);
int32_t exprOldWriteNode(ExprNode *node, uint8_t *area, int32_t offset);
int32_t exprOldReadList(ExprRecord *rec, Handle *map, Handle blob, int32_t offset);
int32_t exprOldWriteList(ExprRecord *rec, Handle blob);
int32_t exprOldEntrySize(uint32_t code);
int32_t exprOldSubtreeSize(ExprNodes nodes, int32_t first);
ExprRecord *exprOldCurrentRecord(void);
void exprOldSetCurrentRecord(ExprRecord *rec);
// 80-bit extended numbers as the old format stores them, big-endian.
double exprOldGetExtended(const uint8_t *src);
void exprOldPutExtended(uint8_t *dst, double x);
// The code of an old function number (0 for none), and the number of a code (-1).
uint32_t exprOldCodeOf(int32_t number);
int32_t exprOldNumberOf(uint32_t code);

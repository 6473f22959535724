// The stored formula: one self-contained big-endian block of kind 'Expr'
// holding a node table, each node's stored bytes and the record's parameter
// and variable lists; kept in data table files and on the clipboard. The
// reader checks every count, offset and length against the block.
#pragma once
#include "formula/record.h"

enum : int32_t { exprFormatVersion = 0x03008000, exprOldFormatVersion = 0x02018000 };
enum { exprBlobHeaderSize = 32, exprNodeEntrySize = 10, exprListEntrySize = 74 };

// What a block's header says (zeros and kind 'Expr' for a block without one).
struct ExprBlobHeader {
    uint32_t kind;
    int32_t version;
    int32_t nodeTableOffset;
    int32_t parmListOffset;
    int32_t varListOffset;
    int32_t nodeCount;
    Boolean hasHeader;
};

// The mark exprExpand gives when the user declined a newer formula.
inline ExprNodes exprDeclined(void) { return (ExprNodes)(intptr_t)1; }

Handle exprCompress(ExprNodes nodes, int32_t first);
ExprNodes exprExpand(ExprRecord *rec, Handle blob);
int32_t exprBlobSize(ExprNodes nodes, int32_t first, int32_t *count, int32_t *tableEnd);
int32_t exprWriteNodes(ExprNode *first, Handle blob, int32_t dataStart);
ExprNodes exprReadNodes(ExprRecord *rec, const uint8_t *start, int32_t size, const ExprBlobHeader *header);
int32_t exprWriteList(ExprRecord *rec, uint32_t kind, Handle blob);
OSErr exprPutListText(Handle blob, int32_t listStart, int32_t at, Handle text);
int32_t exprReadList(ExprRecord *rec, uint32_t kind, Handle *map, Handle blob, int32_t offset);
void exprBlobReadHeader(Handle blob, ExprBlobHeader *header);

// While a block is read: the bindings of column names, and the maps from
// stored list indexes to the record's (count 0 without a list).
void *exprReadBindings(void);
int32_t exprReadMapIndex(uint32_t kind, int32_t stored);
// The end of the block being read, for handlers that read variable lengths.
const uint8_t *exprReadLimit(void);
void exprReadSetContext(void *bindings, Handle parmMap, Handle varMap, const uint8_t *limit);

// Formula node arrays: a formula is one flat array of nodes in prefix order,
// each carrying its depth; the children of a node are the following nodes
// one level deeper. A header the size of one node starts the array, so it
// is found from any node by stepping back. Payload bytes live in a second
// handle. Every splice may move either block: keep indexes, not pointers.
#pragma once
#include <cstdint>
#include "kit/memory.h"
#include "kit/types.h"

struct FrmDescriptor;
struct ExprRecord;

typedef Handle ExprNodes;

// Result types of nodes and descriptors.
enum : uint32_t { exprTypeAny = 0, exprTypeNumeric = 1, exprTypeCharacter = 2, exprTypeRowState = 3 };
// Node flag: the value is constant.
enum : uint32_t { exprNodeConstant = 0x01 };

union ExprValueBytes {
    double d;
    uint16_t state;
    Handle text;  // character nodes own it
    uint8_t raw[8];
};

struct ExprNode {
    FrmDescriptor *descriptor;  // never 0
    int16_t depth;
    uint32_t payloadOffset;
    uint32_t flags;
    uint32_t resultType;
    ExprValueBytes value;
    int16_t rect[4];  // top, left, bottom, right
    int16_t baseline;
};

struct ExprNodesHeader {
    union {
        struct {
            void *marker;  // 0: a node's descriptor is never 0
            ExprNodes self;
            ExprRecord *owner;
            Handle payload;
            int16_t count;
        } h;
        ExprNode asNode;  // the header takes the place of one node
    };
};
static_assert(sizeof(ExprNodesHeader) == sizeof(ExprNode), "header and node share one size");

// The most nodes one array holds (the count is 16-bit).
enum { exprMaxNodes = 32767 };

inline ExprNodesHeader *exprHeaderOf(ExprNodes nodes) { return (ExprNodesHeader *)*nodes; }
inline int16_t exprNodesCount(ExprNodes nodes) { return nodes ? exprHeaderOf(nodes)->h.count : 0; }

ExprNodes exprNodesNew(void);
void exprNodesDispose(ExprNodes nodes);
ExprNodes exprNewRoot(FrmDescriptor *d, ExprNodes nodes);

ExprNode *exprNodeAt(ExprNodes nodes, int32_t i);
ExprNode *exprNodeAtPtr(ExprNodesHeader *header, int32_t i);
ExprNodesHeader *exprNodeHeader(ExprNode *node, int32_t *index);
ExprNodes exprNodeArray(ExprNode *node);
ExprRecord *exprNodeOwner(ExprNode *node);
ExprNodes exprNodeArrayOf(ExprNode *node, int32_t *index);
ExprRecord *exprNodeFormula(ExprNode *node);
uint8_t *exprNodePayload(ExprNode *node);
ExprNode *exprNodeNext(ExprNode *node);
ExprNode *exprNodePrev(ExprNode *node);
ExprNode *exprNodeParent(ExprNode *node);
ExprNode *exprNodeFirstChild(ExprNode *node);
ExprNode *exprNodeFirstChildAt(ExprNodesHeader *header, ExprNode *node, int32_t *index);
ExprNode *exprFirstChildAt(ExprNodesHeader *header, ExprNode *node, int32_t *index);
ExprNode *exprNodeNextSibling(ExprNode *node);
ExprNode *exprNodeNextSiblingAt(ExprNodesHeader *header, ExprNode *node, int32_t *index);
ExprNode *exprNextSiblingAt(ExprNodesHeader *header, ExprNode *node, int32_t *index);
ExprNode *exprNodePrevSibling(ExprNode *node);
int32_t exprNodeSubtreeSize(ExprNode *node);
int32_t exprSubtreeSize(ExprNode *node);
int32_t exprNodeChildCount(ExprNode *node);
uint32_t exprNodeCode(ExprNode *node);

OSErr exprNodesReplace(ExprNodes nodes, int32_t first, int32_t n, ExprNodes source, int32_t depthAdd);
OSErr exprNodesSplice(ExprNodes *nodes, int32_t first, int32_t n, ExprNodes source, int32_t depthAdd);
OSErr exprNodesReplaceRun(ExprNodes *nodes, int32_t first, int32_t n, ExprNodes source, int32_t depthAdd);
ExprNodes exprNodesCopy(ExprNodes nodes, int32_t first, int32_t n);
ExprNodes exprNodesCopyRun(ExprNodes nodes, int32_t first, int32_t n);
ExprNodes exprNodesJoin(ExprNodes a, ExprNodes b);
ExprNodes exprNodesJoinOpt(ExprNodes a, ExprNodes b);

void exprRunAddHooks(ExprNodes nodes, int32_t first, int32_t n);
void exprRunRemoveHooks(ExprNodes nodes, int32_t first, int32_t n);
ExprRecord *exprRemovingRecord(void);
ExprRecord *exprCurrentRecord(void);

OSErr exprHandleSplice(Handle h, int32_t offset, int32_t oldLength, const void *source, int32_t newLength);
OSErr exprHandleSpliceRetry(Handle h, int32_t offset, int32_t oldLength, const void *source, int32_t newLength);
void exprNodesShiftPayload(ExprNodes nodes, int32_t first, int32_t n, int32_t delta);
void exprNodesShiftDepth(ExprNodes nodes, int32_t first, int32_t n, int32_t delta);

void exprNothing(void);
void exprNothingEnd(void);
void exprNothingToo(void);

int32_t exprNodeColumnFormat(ExprNode *node);

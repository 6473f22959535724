// Column, row-state, parameter and variable nodes, and the stored bytes of
// literals and index letters in both formats.
#include "formula/handlers.h"
#include "formula/services.h"
#include "fit/core/services.h"
#include "foundation/byteorder.h"
#include "table/smdfile.h"
#include <cstring>

// Keeps a record's reference counts in step with its formula tree and turns leaf nodes into stored
// bytes and back. The add and remove hooks of a reference test the same conditions, so a count
// raised by one is lowered by the other. In the current format, savers append to a growing handle
// and loaders fill an existing node, binding column names and mapping list indexes on the way. In
// the old format, fixed entries are turned into new node arrays. A reference that cannot be
// resolved becomes a missing value, so the read can go on.
static uint32_t columnType(SmdVar *v) {
    int32_t t = v ? smdVarType(v) : 0;
    return t == 2 ? exprTypeCharacter : t == 3 ? exprTypeRowState : t ? exprTypeNumeric : exprTypeAny;
}

static void becomeMissing(ExprNode *node) {
    node->descriptor = frmLookup(kCodeMissing);
    node->resultType = 0;
}

// The children of an assignment run target, value, target, value and then a result. k ends as the
// node's own position and n as the number of children. With five children, positions 0 and 2 are
// targets; 4 is even too, but it is the result, and k < n - 1 rules it out.
Boolean exprIsTargetOfAssign(ExprNode *node) {
    ExprNode *parent = exprNodeParent(node);
    if (exprNodeCode(parent) != kCodeAssign) return 0;
    int32_t k = 0, n = 0;
    bool seen = false;
    for (ExprNode *c = exprNodeFirstChild(parent); c; c = exprNodeNextSibling(c), n++) {
        if (c == node) seen = true;
        if (!seen) k++;
    }
    return k % 2 == 0 && k < n - 1;
}

void exprColumnRefOnAdd(ExprNode *node) {
    ExprRecord *rec = exprNodeOwner(node);
    SmdVar *v = exprColumnOfNode(node);
    node->resultType = columnType(v);
    // A column that is merely assigned to is not read by the formula, so it must not count as a
    // reference.
    if (!rec || exprIsTargetOfAssign(node)) return;
    exprColumnRefAdd(rec, v, 1);
    // A subscript on another column can reach another row's cell. One on the record's own column
    // is left out of this count.
    if (exprNodeFirstChild(node) && v != rec->column) rec->crossRowCount++;
}

// Undoes exprColumnRefOnAdd by repeating its tests, so the node's parent, siblings, subscript and
// payload must still be in place when this runs, or the counts drift.
void exprColumnRefOnRemove(ExprNode *node) {
    ExprRecord *rec = exprCurrentRecord();
    SmdVar *v = exprColumnOfNode(node);
    node->resultType = 0;
    if (!rec || exprIsTargetOfAssign(node)) return;
    exprColumnRefDrop(rec, v, 1);
    if (exprNodeFirstChild(node) && v != rec->column) rec->crossRowCount--;
}

void exprRowStateRefOnAdd(ExprNode *node) {
    ExprRecord *rec = exprNodeOwner(node);
    if (!rec) return;
    exprRowStateRefAdd(rec, 1);
    // A subscripted row state is in both counts: the total above and this one.
    if (exprNodeFirstChild(node)) rec->subscriptedRowStateRefs++;
}

void exprRowStateRefOnRemove(ExprNode *node) {
    ExprRecord *rec = exprCurrentRecord();
    if (!rec) return;
    exprRowStateRefDrop(rec, 1);
    if (exprNodeFirstChild(node)) rec->subscriptedRowStateRefs--;
}

// An unknown node type takes the expected one: references of a detached
// array have no column type yet.
ExprNode *exprRefTypeCheck(ExprNode *node, uint32_t expected) {
    if (!node->resultType) node->resultType = expected;
    // An expected type of 0 accepts whatever the reference holds. The node returned is the one
    // that does not fit, and null means a pass. A subscript has to be numeric whatever the type of
    // the column.
    if (expected && expected != node->resultType) return node;
    ExprNode *sub = exprNodeFirstChild(node);
    return sub ? exprTypeCheckNode(sub, exprTypeNumeric) : nullptr;
}

ExprNode *exprListRefTypeCheck(ExprNode *node, uint32_t expected) {
    ExprRecord *rec = exprNodeOwner(node);
    int32_t kind = exprParmKind(rec, exprNodeCode(node), exprListIndexOfNode(node));
    // The type is set afresh at each check, so a change in the list entry's kind is picked up;
    // kind 0 takes the expected type.
    node->resultType = kind ? (uint32_t)kind : expected;
    return expected && node->resultType != expected ? node : nullptr;
}

OSErr exprReplaceColumnRefs(ExprRecord *rec, SmdVar *oldColumn, SmdVar *newColumn) {
    // The count is read again on each pass because a splice can shorten the array. After a splice
    // the loop goes on with the next node, so references inside a kept subscript are reached too.
    for (int32_t i = 0; i < exprNodesCount(rec->nodes); i++) {
        ExprNode *x = exprNodeAt(rec->nodes, i);
        if (exprNodeCode(x) != kCodeColumn || exprColumnOfNode(x) != oldColumn) continue;
        // Both values are taken before the splice changes the array. Without a new column the
        // whole subtree goes: a reference with a two-node subscript has size 3 and leaves one
        // placeholder.
        int32_t depth = x->depth, size = newColumn ? 1 : exprNodeSubtreeSize(x);
        // A new column replaces the node alone, so its subscript stays below it.
        ExprNodes with = newColumn ? exprMakeColumnRef(newColumn) : exprNewPlaceholder();
        if (!with) return memFullErr;
        if (OSErr e = exprNodesSplice(&rec->nodes, i, size, with, depth)) return e;
    }
    exprRecordMarkChanged(rec, 1);
    if (!newColumn) rec->selection = -1;
    return noErr;
}

// ---- stored bytes, current format

static OSErr append(Handle acc, const void *p, int32_t n) { return PtrAndHand(p, acc, n); }

// A Pascal string padded with a zero byte to an even length.
static OSErr appendPadded(Handle acc, const uint8_t *text, int32_t len) {
    // The zeroed buffer supplies the pad byte: length 4 gives n = 5 and writes 6 bytes, length 3
    // writes 4. The longest case, 255, gives 256 and still fits, so callers must clip to 255
    // first.
    uint8_t buf[258] = {};
    buf[0] = (uint8_t)len;
    if (len) memcpy(buf + 1, text, (size_t)len);
    int32_t n = 1 + len;
    return append(acc, buf, n + (n & 1));
}

int32_t exprNumberSave(ExprNode *node, Handle acc) {
    uint8_t b[8];
    blkPutSwappedDouble(b, node->value.d);
    return append(acc, b, 8);
}

int32_t exprNumberLoad(ExprNode *node, uint8_t *, const uint8_t *stored) {
    node->value.d = blkGetSwappedDouble(stored);
    node->flags |= exprNodeConstant;
    return 0;
}

int32_t exprTextSave(ExprNode *node, Handle acc) {
    Handle t = node->value.text;
    int32_t len = t ? (int32_t)GetHandleSize(t) : 0;
    // The length is stored in one byte, so 300 bytes of text keep their first 255.
    if (len > 255) len = 255;
    return appendPadded(acc, t ? (const uint8_t *)*t : nullptr, len);
}

int32_t exprTextLoad(ExprNode *node, uint8_t *, const uint8_t *stored) {
    Handle h = nullptr;
    // The node gets its own handle with a copy of the text; the length byte bounds the copy, so a
    // pad byte is left out.
    if (PtrToHand(stored + 1, &h, stored[0]) != noErr) return memFullErr;
    node->value.text = h;
    node->flags |= exprNodeConstant;
    return 0;
}

int32_t exprRowStateSave(ExprNode *node, Handle acc) {
    uint8_t b[2];
    blkPutSwapped16(b, (int16_t)node->value.state);
    return append(acc, b, 2);
}

int32_t exprRowStateLoad(ExprNode *node, uint8_t *, const uint8_t *stored) {
    node->value.state = (uint16_t)blkGetSwapped16(stored);
    node->flags |= exprNodeConstant;
    return 0;
}

int32_t exprIndexLetterSave(ExprNode *node, Handle acc) {
    uint8_t b[2];
    // The letter is widened with its sign: 0x6A is stored as 0x006A and 0xB5 as 0xFFB5. The loader
    // takes just the low byte, so both come back unchanged.
    blkPutSwapped16(b, (int16_t)(int8_t)exprNodePayload(node)[0]);
    return append(acc, b, 2);
}

int32_t exprIndexLetterLoad(ExprNode *, uint8_t *payload, const uint8_t *stored) {
    payload[0] = stored[1];
    return 0;
}

int32_t exprColumnRefSave(ExprNode *node, Handle acc) {
    SmdVar *v = exprColumnOfNode(node);
    const unsigned char *name = v ? smdVarName(v) : PSTR("");
    // With its length byte, a name of 31 characters fills the 32 bytes that the function table
    // gives as the saved size of a column reference.
    return appendPadded(acc, name + 1, name[0] > 31 ? 31 : name[0]);
}

// Binds a stored name to a column of the record's table; none leaves the
// name unbound for the rest of the read.
static SmdVar *bindName(ExprRecord *rec, ConstStr255Param name) {
    if (!rec || !rec->table) return nullptr;
    void *bindings = exprReadBindings();
    SmdVar *v = mdlBindColumn(name, rec->table, bindings);
    if (!v) mdlBindingsAdd(name, nullptr, bindings);
    return v;
}

int32_t exprColumnRefLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored) {
    Str255 name;
    int32_t len = stored[0] > 31 ? 31 : stored[0];
    name[0] = (uint8_t)len;
    memcpy(name + 1, stored + 1, (size_t)len);
    SmdVar *v = bindName(exprNodeOwner(node), name);
    if (!v) {
        becomeMissing(node);  // its payload bytes stay behind as a gap
        return 0;
    }
    memcpy(payload, &v, sizeof v);
    return 0;
}

int32_t exprListRefSave(ExprNode *node, Handle acc) {
    uint8_t b[2];
    blkPutSwapped16(b, (int16_t)exprListIndexOfNode(node));
    return append(acc, b, 2);
}

static int32_t listRefLoad(uint32_t kind, ExprNode *node, uint8_t *payload, const uint8_t *stored) {
    // The stored index counts within the list as it was saved; the map turns it into a position in
    // the list now in use.
    int32_t at = exprReadMapIndex(kind, blkGetSwapped16(stored));
    if (at < 0) {
        becomeMissing(node);  // an index the block's list does not hold
        return 0;
    }
    int16_t i = (int16_t)at;
    memcpy(payload, &i, 2);
    return 0;
}

int32_t exprParmRefLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored) {
    return listRefLoad(kCodeParm, node, payload, stored);
}
int32_t exprVarRefLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored) {
    return listRefLoad(kCodeVar, node, payload, stored);
}

// ---- stored bytes, old format (entry head of 10 bytes, then these)

ExprNodes exprIndexLetterFromOld(const uint8_t *entry, ExprNodes children) {
    // The children are handed over to these converters, so a leaf, which has no place for them,
    // must dispose of them.
    exprNodesDispose(children);
    return exprMakeIndex((uint8_t)blkGetSwapped16(entry + 10));
}

ExprNodes exprBigOperatorFromOld(const uint8_t *entry, ExprNodes children) {
    uint32_t code = exprOldCodeOf(blkGetSwapped16(entry));
    ExprNodes n = exprNewRoot(frmLookup(code), children);
    // The letter goes into the first payload byte, where exprIndexLetterSave and
    // exprIndexLetterToOld look for it.
    if (n) exprNodePayload(exprNodeAt(n, 0))[0] = (uint8_t)blkGetSwapped16(entry + 10);
    return n;
}

ExprNodes exprNumberFromOld(const uint8_t *entry, ExprNodes children) {
    exprNodesDispose(children);
    return exprMakeNumber(exprOldGetExtended(entry + 10));
}

ExprNodes exprTextFromOld(const uint8_t *entry, ExprNodes children) {
    exprNodesDispose(children);
    return exprMakeStringBytes(entry + 11, entry[10]);
}

ExprNodes exprRowStateFromOld(const uint8_t *entry, ExprNodes children) {
    exprNodesDispose(children);
    return exprMakeRowState((uint16_t)blkGetSwapped16(entry + 10));
}

ExprNodes exprColumnRefFromOld(const uint8_t *entry, ExprNodes children) {
    ExprRecord *rec = exprOldCurrentRecord();
    int16_t number = blkGetSwapped16(entry + 10);
    SmdVar *v = nullptr;
    // Zero or more is a column number in the table. A negative number means that a name follows,
    // with its length at offset 12 and its characters from 13.
    if (number >= 0) {
        v = rec && rec->table ? smdGetVar(rec->table, number) : nullptr;
    } else {
        Str255 name;
        int32_t len = entry[12] > 31 ? 31 : entry[12];
        name[0] = (uint8_t)len;
        memcpy(name + 1, entry + 13, (size_t)len);
        v = bindName(rec, name);
    }
    if (!v) {
        // The subscript goes with the lost column, since the placeholder takes no children.
        exprNodesDispose(children);
        return exprNewPlaceholder();
    }
    return exprMakeColumnRefOver(v, children);
}

ExprNodes exprParmFromOld(const uint8_t *entry, ExprNodes children) {
    exprNodesDispose(children);
    int32_t at = exprReadMapIndex(kCodeParm, blkGetSwapped16(entry + 10));
    return at < 0 ? exprNewPlaceholder() : exprMakeParm((int16_t)at);
}

int32_t exprIndexLetterToOld(ExprNode *node, uint8_t *entry) {
    blkPutSwapped16(entry + 10, (int16_t)(int8_t)exprNodePayload(node)[0]);
    return 0;
}

int32_t exprRowStateToOld(ExprNode *node, uint8_t *entry) {
    blkPutSwapped16(entry + 10, (int16_t)node->value.state);
    return 0;
}

int32_t exprNumberToOld(ExprNode *node, uint8_t *entry) {
    exprOldPutExtended(entry + 10, node->value.d);
    return 0;
}

int32_t exprTextToOld(ExprNode *node, uint8_t *entry) {
    Handle t = node->value.text;
    int32_t len = t ? (int32_t)GetHandleSize(t) : 0;
    if (len > 255) len = 255;
    entry[10] = (uint8_t)len;
    // The entry must have room for 10 + 1 + 255 = 266 bytes at the longest text.
    if (len) memcpy(entry + 11, *t, (size_t)len);
    return 0;
}

int32_t exprColumnRefToOld(ExprNode *node, uint8_t *entry) {
    SmdVar *v = exprColumnOfNode(node);
    const unsigned char *name = v ? smdVarName(v) : PSTR("");
    int32_t len = name[0] > 31 ? 31 : name[0];
    // Writing -1 makes exprColumnRefFromOld take the name, so the reference does not depend on the
    // column's number in the table.
    blkPutSwapped16(entry + 10, -1);
    entry[12] = (uint8_t)len;
    memcpy(entry + 13, name + 1, (size_t)len);
    return 0;
}

int32_t exprParmToOld(ExprNode *node, uint8_t *entry) {
    blkPutSwapped16(entry + 10, (int16_t)exprListIndexOfNode(node));
    return 0;
}

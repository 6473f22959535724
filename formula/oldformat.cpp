// Reader and writer of the old stored formula. The reader bounds every
// offset by the node area and stops at a nesting limit and at more entries
// than the area can hold, so damaged or cyclic links end the read.
#include "formula/oldformat.h"
#include "formula/services.h"
#include "fit/core/services.h"
#include "foundation/byteorder.h"
#include "table/smdfile.h"
#include "kit/dialog.h"
#include <cstring>

// Converts formulas between node arrays and the old linked form, both ways. Reading takes the
// parameter list first, because its index map goes into the read context; then readOne and
// exprOldReadChain call each other down the child links and along the sibling links. Writing
// measures the subtree, lays its entries out in prefix order, fills in links on the way and
// appends the parameter list last. Limits and alert flags are file-level state that the two
// conversion functions set before a walk starts.
static constexpr uint32_t C(const char (&c)[5]) { return frmCode(c); }

// The position in this table is the stored function number, so reordering or inserting entries
// would change what stored formulas mean: number 9 is kCodeMissing, 15 is kCodeAdd.
static const uint32_t kNumbers[exprOldNumberCount] = {
    C("ceil"),  kCodeColumn,  kCodeNumber,   C("cos "),  kCodeE,    C("flor"),   C("i   "),  C("ln  "),
    kCodeSub,   kCodeMissing, C("mod "),     kCodeMul,   C("n   "), kCodeParens, kCodePi,    kCodeAdd,
    C("^   "),  kCodeDiv,     0xC3202020,    C("sin "),  C("stak"), C("tan "),   C("mean"),  C("std "),
    C("N   "),  kCodeNegate,  0x7C78207C,    kCodeIf,    C("<   "), 0xB2202020,  C("=   "),  0xAD202020,
    0xB3202020, C(">   "),    C("not "),     C("and "),  C("or  "), 0xB278B220,  0xB2783C20, 0x3C78B220,
    C("<x< "),  C("log "),    C("max "),     C("min "),  C("?uni"), C("?nor"),   kCodeText,  C("mung"),
    C("trim"),  C("leng"),    kCodeRowState, 0xC7C82020, C("colr"), C("mark"),   C("excl"),  C("labl"),
    C("hide"),  C("sel "),    C("clof"),     C("mkof"),  C("excd"), C("lbld"),   C("hidn"),  C("seld"),
    kCodeSum,   kCodeProduct, kCodeIndex,    C("%   "),  C("char"), C("num "),   C("||  "),  C("?shf"),
    C("asin"),  C("acos"),    C("atan"),     C("sinh"),  C("cosh"), C("tanh"),   C("asnh"),  C("acsh"),
    C("atnh"),  kCodeMatch,   kCodeChoose,   kCodeParm,  C("nrmd"), C("nrmq"),   C("chsd"),  C("chsq"),
    C("stTd"),  C("stTq"),    C("Fdst"),     C("Fqua"),  C("date"), C("day "),   C("mon "),  C("year"),
    C("dow "),  C("chds"),    C("numd"),     C("tday"),  C("of  "), C("doy "),   C("woy "),  C("coun"),
    C("hue "),  kCodeDelta,   C("chdl"),     C("chda"),  kCodeRow,  C("ln0 ")};

// Deepest nesting the reader follows; deeper blocks are refused.
enum { kMaxNesting = 400 };

static ExprRecord *gCurrent;
// Limits of the current read: bytes from the first entry to the blob's end, entries still allowed,
// and child levels now open.
static int32_t gAreaSize, gEntriesLeft, gNesting;
static bool gUnknownShown;

double exprOldGetExtended(const uint8_t *src) {
    uint8_t little[10];
    blkCopyReversed(10, src, little);
    double d;
    smdExtendedToDouble(little, &d);
    return d;
}

void exprOldPutExtended(uint8_t *dst, double x) {
    uint8_t little[10];
    smdDoubleToExtended(x, little);
    blkCopyReversed(10, little, dst);
}

ExprRecord *exprOldCurrentRecord(void) { return gCurrent; }
void exprOldSetCurrentRecord(ExprRecord *rec) { gCurrent = rec; }

uint32_t exprOldCodeOf(int32_t number) { return number >= 0 && number < exprOldNumberCount ? kNumbers[number] : 0; }

int32_t exprOldNumberOf(uint32_t code) {
    for (int32_t i = 0; i < exprOldNumberCount; i++)
        if (kNumbers[i] == code) return i;
    return -1;
}

// Sizes in bytes. The smallest, 10, covers the function number at 0 (2 bytes), the child offset at
// 2 and the sibling offset at 6 (4 bytes each).
int32_t exprOldEntrySize(uint32_t code) {
    switch (code) {
        case kCodeSum:
        case kCodeProduct:
        case kCodeIndex:
        case kCodeRowState: return 12;
        case kCodeNumber: return 20;
        case kCodeColumn:
        case kCodeParm: return 44;
        case kCodeText: return 266;
        default: return 10;
    }
}

static int32_t even(int32_t n) { return n + (n & 1); }

// Counts a full entry for each node, even one that will be dropped in writing, so the sum is an
// upper bound. The index must be valid.
int32_t exprOldSubtreeSize(ExprNodes nodes, int32_t first) {
    int32_t n = exprNodeSubtreeSize(exprNodeAt(nodes, first)), sum = 0;
    for (int32_t i = 0; i < n; i++) sum += even(exprOldEntrySize(exprNodeAt(nodes, first + i)->descriptor->code));
    return sum;
}

// ---- reading

static void unknownFunction(void) {
    if (gUnknownShown) return;
    gUnknownShown = true;
    alertShow(2, 143, nullptr);
}

static ExprNodes readOne(const uint8_t *area, int32_t offset);

// The entry at offset and its following siblings, as a forest.
ExprNodes exprOldReadChain(const uint8_t *area, int32_t offset) {
    ExprNodes chain = nullptr;
    // Offset 0 ends a chain. The root sits at 0, so no link can lead back to it; other cycles run
    // until the entry budget is spent.
    while (offset) {
        ExprNodes one = readOne(area, offset);
        if (!one) {
            exprNodesDispose(chain);
            return nullptr;
        }
        chain = chain ? exprNodesJoin(chain, one) : one;
        if (!chain) return nullptr;
        offset = blkGetSwapped32(area + offset + 6);
        if (offset < 0 || offset > gAreaSize - 10 || (offset & 1)) {
            exprNodesDispose(chain);
            return nullptr;
        }
    }
    return chain;
}

static ExprNodes readOne(const uint8_t *area, int32_t offset) {
    // An entry costs one from the budget on every visit, so links that loop end in a failed read.
    if (offset < 0 || offset > gAreaSize - 10 || --gEntriesLeft < 0) return nullptr;
    const uint8_t *e = area + offset;
    int32_t number = (uint16_t)blkGetSwapped16(e);
    uint32_t code = exprOldCodeOf(number);
    FrmDescriptor *d = code ? frmLookup(code) : nullptr;
    if (!d) {
        unknownFunction();
        d = frmLookup(kCodeMissing);
    }
    // The first check covered just the common 10 bytes; now the entry's own size is known, and
    // frmFromOld is handed the whole entry.
    if (offset + exprOldEntrySize(d->code) > gAreaSize) return nullptr;
    ExprNodes children = nullptr;
    int32_t child = blkGetSwapped32(e + 2);
    if (child) {
        if (++gNesting > kMaxNesting || child < 0 || child > gAreaSize - 10 || (child & 1)) return nullptr;
        children = exprOldReadChain(area, child);
        gNesting--;
        if (!children) return nullptr;
    }
    // The children were read all the same, so damage below a missing function still fails the
    // read; after that they give way to a bare placeholder.
    if (d->code == kCodeMissing) {
        exprNodesDispose(children);
        return exprNewPlaceholder();
    }
    ExprNodes n = d->h.frmFromOld ? d->h.frmFromOld(e, children) : exprNewRoot(d, children);
    // Checked on the finished node rather than on d, since frmFromOld may return a node with
    // another descriptor.
    if (n && !frmChildCountFits(exprNodeAt(n, 0)->descriptor, exprNodeChildCount(exprNodeAt(n, 0)))) {
        exprNodesDispose(n);
        return nullptr;
    }
    return n;
}

// Returns 1 on success, 0 on damaged data or lack of memory. The map gives, for each stored entry,
// its index in the record's list, which can differ when the record already has parameters.
int32_t exprOldReadList(ExprRecord *rec, Handle *map, Handle blob, int32_t offset) {
    int32_t size = (int32_t)GetHandleSize(blob);
    if (offset < 0 || offset > size - 2) return 0;
    int32_t count = (uint16_t)blkGetSwapped16(*blob + offset);
    // The list takes 2 + 76 * count bytes, 230 for three entries. The sum is 64-bit, so a large
    // offset can't overflow it.
    if (count < 1 || (int64_t)offset + 2 + (int64_t)exprOldParmEntrySize * count > size) return 0;
    *map = NewHandleClear(4 * count);
    if (!*map) return 0;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t *e = (const uint8_t *)*blob + offset + 2 + exprOldParmEntrySize * i;
        Str255 name;
        // The length byte is at 12 and the name at 13, so 63 characters end exactly at the entry's
        // 76 bytes.
        int32_t len = e[12] > 63 ? 63 : e[12];
        name[0] = (uint8_t)len;
        memcpy(name + 1, e + 13, (size_t)len);
        int32_t at = exprParmFind(rec, kCodeParm, name);
        // A parameter the record already has keeps its value; the stored value is used just for a
        // name that is new.
        if (at < 0) {
            uint8_t kind = e[0];
            if (kind < 1 || kind > 3) return 0;
            at = exprParmAdd(rec, kCodeParm, name);
            if (at < 0) return 0;
            // Adding allocates and may move the blob, so the entry pointer is worked out again.
            e = (const uint8_t *)*blob + offset + 2 + exprOldParmEntrySize * i;
            if (kind == 1) {
                double d = exprOldGetExtended(e + 2);
                exprParmSetValue(rec, kCodeParm, at, 1, &d, 8);
            } else if (kind == 3) {
                int16_t s = blkGetSwapped16(e + 2);
                exprParmSetValue(rec, kCodeParm, at, 3, &s, 2);
            } else {
                int32_t textAt = blkGetSwapped32(e + 2), textLen = blkGetSwapped32(e + 6);
                if (textAt < 0 || textLen < 0 || (int64_t)offset + textAt + textLen > size) return 0;
                if (textLen) {
                    if (exprParmSetValue(rec, kCodeParm, at, 2, *blob + offset + textAt, textLen)) return 0;
                } else {
                    exprParmSetKind(rec, kCodeParm, at, 2);
                }
            }
        }
        ((int32_t *)**map)[i] = at;
    }
    return 1;
}

ExprNodes exprFromOldFormat(ExprRecord *rec, Handle blob, const ExprBlobHeader *h) {
    Handle map = nullptr;
    if (h->parmListOffset && !exprOldReadList(rec, &map, blob, h->parmListOffset)) return nullptr;
    exprOldSetCurrentRecord(rec);
    exprStatus(PSTR("Convert "), rec);
    Str255 title;
    exprTitle(rec, title);
    ParamText(title, PSTR(""), PSTR(""), PSTR(""));
    int32_t size = (int32_t)GetHandleSize(blob), start = h->hasHeader ? h->nodeTableOffset : 0;
    ExprNodes nodes = nullptr;
    if (start >= 0 && start <= size - 10) {
        void *bindings = mdlBindingsNew();
        // Locked because readOne keeps raw pointers into the blob while nodes are being allocated.
        HLock(blob);
        exprReadSetContext(bindings, map, nullptr, (const uint8_t *)*blob + size);
        gAreaSize = size - start;
        // Entries take at least 10 bytes, so an area of 205 bytes has room for 20; a read needing
        // more must be following some link twice.
        gEntriesLeft = gAreaSize / 10;
        gNesting = 0;
        gUnknownShown = false;
        nodes = readOne((const uint8_t *)*blob + start, 0);
        exprReadSetContext(nullptr, nullptr, nullptr, nullptr);
        HUnlock(blob);
        mdlBindingsDispose(bindings);
    }
    ResetAlertStage();
    exprOldSetCurrentRecord(nullptr);
    if (map) DisposeHandle(map);
    return nodes;
}

// ---- writing

static bool gDroppedShown;

// Writes the subtree at offset and returns the offset just past it, or 0 on failure; a real end is
// at least 10, so the two can't be confused. The area must be as large as exprOldSubtreeSize says.
int32_t exprOldWriteNode(ExprNode *node, uint8_t *area, int32_t offset) {
    uint32_t code = node->descriptor->code;
    int32_t number = exprOldNumberOf(code);
    bool dropped = number < 0;
    // A function without an old number becomes a kCodeMissing entry, and its children are left
    // out.
    if (dropped) {
        if (!gDroppedShown) alertShow(2, 159, nullptr);
        gDroppedShown = true;
        number = exprOldNumberOf(kCodeMissing);
    }
    uint8_t *e = area + offset;
    blkPutSwapped16(e, (int16_t)number);
    blkPutSwapped32(e + 2, 0);
    blkPutSwapped32(e + 6, 0);
    if (!dropped && node->descriptor->h.frmToOld && node->descriptor->h.frmToOld(node, e)) return 0;
    int32_t next = offset + even(exprOldEntrySize(dropped ? kCodeMissing : code));
    if (dropped) return next;
    int32_t prev = -1;
    int32_t index;
    ExprNodesHeader *hd = exprNodeHeader(node, &index);
    // The first child's offset goes into the parent at +2, a later one's into the previous sibling
    // at +6. A 10-byte root at 0 with two 10-byte leaves gets 10 at byte 2 and 20 at byte 16, and
    // the result is 30.
    for (ExprNode *c = exprNodeFirstChildAt(hd, node, &index); c; c = exprNodeNextSiblingAt(hd, c, &index)) {
        blkPutSwapped32(area + (prev < 0 ? offset + 2 : prev + 6), next);
        prev = next;
        int32_t keep = index;
        next = exprOldWriteNode(c, area, next);
        if (!next) return 0;
        index = keep;
    }
    return next;
}

int32_t exprOldWriteList(ExprRecord *rec, Handle blob) {
    int32_t count = exprParmCount(rec, kCodeParm), listStart = (int32_t)GetHandleSize(blob);
    SetHandleSize(blob, listStart + 2 + exprOldParmEntrySize * count);
    if (OSErr e = MemError()) return e;
    memset(*blob + listStart, 0, (size_t)(2 + exprOldParmEntrySize * count));
    blkPutSwapped16(*blob + listStart, (int16_t)count);
    for (int32_t i = 0; i < count; i++) {
        ExprParmEntry entry;
        // A plain copy that shares its text handle with the record, so the handle must not be
        // disposed here.
        exprParmGetEntry(rec, kCodeParm, i, &entry);
        int32_t at = listStart + 2 + exprOldParmEntrySize * i;
        uint8_t *e = (uint8_t *)*blob + at;
        e[0] = (uint8_t)entry.kind;
        int32_t len = entry.name[0] > 63 ? 63 : entry.name[0];
        e[12] = (uint8_t)len;
        memcpy(e + 13, entry.name + 1, (size_t)len);
        if (entry.kind == 1) exprOldPutExtended(e + 2, entry.value.d);
        else if (entry.kind == 3) blkPutSwapped16(e + 2, (int16_t)entry.value.state);
        else if (entry.kind == 2 && entry.value.text) {
            OSErr err = exprPutListText(blob, listStart, at, entry.value.text);
            if (err) return err;
        }
    }
    return noErr;
}

Handle exprToOldFormat(ExprNodes nodes, int32_t first) {
    ExprNode *root = exprNodeAt(nodes, first);
    if (!root) return nullptr;
    ExprRecord *rec = exprHeaderOf(nodes)->h.owner;
    exprStatus(PSTR("Convert "), rec);
    Str255 title;
    exprTitle(rec, title);
    ParamText(title, PSTR(""), PSTR(""), PSTR(""));
    int32_t area = exprOldSubtreeSize(nodes, first);
    Handle blob = NewHandleClear(32 + area);
    if (!blob) return nullptr;
    gDroppedShown = false;
    HLock(nodes);
    int32_t end = exprOldWriteNode(exprNodeAt(nodes, first), (uint8_t *)*blob + 32, 0);
    HUnlock(nodes);
    ResetAlertStage();
    if (!end) {
        DisposeHandle(blob);
        return nullptr;
    }
    // Gives back the space counted for dropped subtrees but not used.
    SetHandleSize(blob, 32 + end);
    uint8_t *p = (uint8_t *)*blob;
    blkPutSwapped16(p, 9);
    blkPutSwapped32(p + 10, (int32_t)exprKindExpr);
    blkPutSwapped32(p + 14, exprOldFormatVersion);
    blkPutSwapped32(p + 18, 32);
    if (rec && exprParmHasList(rec, kCodeParm)) {
        // Stored before the list is written, while the blob's size is still the offset where the
        // list will begin.
        blkPutSwapped32(*blob + 22, (int32_t)GetHandleSize(blob));
        if (exprOldWriteList(rec, blob) != noErr) {
            DisposeHandle(blob);
            return nullptr;
        }
    }
    return blob;
}

// Writer and reader of the stored formula.
#include "formula/stored.h"
#include "formula/services.h"
#include "fit/core/services.h"
#include "foundation/byteorder.h"
#include "kit/dialog.h"
#include <cstring>

// Turns a subtree of a formula into a self-contained block of bytes and back into a node array.
// The block holds a header, a table with one entry per node, the data written by the nodes' save
// handlers, and then the parameter and variable lists, all reached by offsets. Reading goes the
// other way round: the lists are merged into the record first, which yields maps from stored to
// present indices, and only then are the nodes built and their load handlers run. The variables
// here carry bindings, maps and the end of the block during that one step and are null outside it.
static void *gBindings;
// One int32 per stored list entry, giving its index in the record. The maps are borrowed:
// exprExpand makes them and disposes them.
static Handle gParmMap, gVarMap;
// One past the last byte of the block being read.
static const uint8_t *gLimit;

void *exprReadBindings(void) { return gBindings; }
const uint8_t *exprReadLimit(void) { return gLimit; }

void exprReadSetContext(void *bindings, Handle parmMap, Handle varMap, const uint8_t *limit) {
    gBindings = bindings;
    gParmMap = parmMap;
    gVarMap = varMap;
    gLimit = limit;
}

// Any kind but the parameter code is looked up in the variable map. A map of 12 bytes has entries
// 0 to 2, so a stored index of 3 gives -1, as does a missing map.
int32_t exprReadMapIndex(uint32_t kind, int32_t stored) {
    Handle m = kind == kCodeParm ? gParmMap : gVarMap;
    if (!m || stored < 0 || stored >= (int32_t)(GetHandleSize(m) / 4)) return -1;
    return ((int32_t *)*m)[stored];
}

// ---- writing

int32_t exprBlobSize(ExprNodes nodes, int32_t first, int32_t *count, int32_t *tableEnd) {
    ExprNode *root = exprNodeAt(nodes, first);
    int32_t n = exprNodeSubtreeSize(root), sum = 0;
    for (int32_t i = 0; i < n; i++) sum += exprNodeAt(nodes, first + i)->descriptor->savedSize;
    *count = n;
    *tableEnd = exprBlobHeaderSize + exprNodeEntrySize * n;
    // Header, table and the descriptors' savedSize summed: the room set aside, while the handlers
    // decide how much is really written.
    return *tableEnd + sum;
}

int32_t exprWriteNodes(ExprNode *first, Handle blob, int32_t dataStart) {
    int32_t index;
    ExprNodesHeader *hd = exprNodeHeader(first, &index);
    ExprNodes nodes = hd->h.self;
    int32_t n = exprNodeSubtreeSize(first);
    // Depths are stored relative to the first node, so a subtree taken from depth 3 starts at 0,
    // as exprReadNodes requires.
    int16_t d0 = first->depth;
    Handle acc = NewHandle(0);
    if (!acc) return memFullErr;
    for (int32_t i = 0; i < n; i++) {
        ExprNode *node = exprNodeAt(nodes, index + i);
        // The entry's address is worked out anew for each node, since the blob is not locked while
        // save handlers run.
        uint8_t *e = (uint8_t *)*blob + exprBlobHeaderSize + exprNodeEntrySize * i;
        blkPutSwapped32(e, (int32_t)node->descriptor->code);
        blkPutSwapped16(e + 4, (int16_t)(node->depth - d0));
        // The gathered data is appended to the blob at the end, so dataStart must equal the blob's
        // size by then. With a table ending at 100 and 12 bytes gathered so far, this node's data
        // is at 112.
        blkPutSwapped32(e + 6, dataStart + (int32_t)GetHandleSize(acc));
        if (FrmSaveProc save = node->descriptor->h.frmSave) {
            if (int32_t r = save(node, acc)) {
                DisposeHandle(acc);
                return r;
            }
        }
    }
    OSErr e = HandAndHand(acc, blob);
    DisposeHandle(acc);
    return e;
}

static void putListEntryName(uint8_t *e, ConstStr255Param name) {
    // Names are cut to 63 characters; the length is byte 10 of the entry and the characters follow
    // it.
    int32_t len = name[0] > 63 ? 63 : name[0];
    e[10] = (uint8_t)len;
    memcpy(e + 11, name + 1, (size_t)len);
}

// A text parameter's characters go after the list; its entry holds their
// offset from the list's start and their length. On failure the list is
// cut back to its start.
OSErr exprPutListText(Handle blob, int32_t listStart, int32_t at, Handle text) {
    int32_t len = (int32_t)GetHandleSize(text), textAt = (int32_t)GetHandleSize(blob);
    // Growing the blob can move memory, and the text is passed as a bare pointer, so it is locked
    // meanwhile.
    HLock(text);
    OSErr err = PtrAndHand(*text, blob, len);
    HUnlock(text);
    if (err) {
        SetHandleSize(blob, listStart);
        return err;
    }
    // Taken only after the append, which may have moved the blob. With the list at 200 and the
    // blob 500 bytes long before the append, the stored offset is 300.
    uint8_t *e = (uint8_t *)*blob + at;
    blkPutSwapped32(e + 2, textAt - listStart);
    blkPutSwapped32(e + 6, len);
    return noErr;
}

int32_t exprWriteList(ExprRecord *rec, uint32_t kind, Handle blob) {
    int32_t count = exprParmCount(rec, kind);
    int32_t listStart = (int32_t)GetHandleSize(blob);
    SetHandleSize(blob, listStart + 2 + exprListEntrySize * count);
    if (OSErr e = MemError()) return e;
    // The added bytes are undefined after the resize; clearing them gives unused value and name
    // bytes a fixed content of 0.
    memset(*blob + listStart, 0, (size_t)(2 + exprListEntrySize * count));
    blkPutSwapped16(*blob + listStart, (int16_t)count);
    for (int32_t i = 0; i < count; i++) {
        ExprParmEntry entry;
        exprParmGetEntry(rec, kind, i, &entry);
        int32_t at = listStart + 2 + exprListEntrySize * i;
        // Derived from the offset in each round, because writing a text of an earlier entry may
        // have moved the blob.
        uint8_t *e = (uint8_t *)*blob + at;
        e[0] = (uint8_t)entry.kind;
        putListEntryName(e, entry.name);
        if (kind == kCodeVar) {
            // A variable stores its flags where a parameter stores its value, without the lowest
            // flag bit; its value is not stored.
            blkPutSwapped32(e + 2, (int32_t)(entry.flags & ~1u));
            continue;
        }
        if (entry.kind == 1) blkPutSwappedDouble(e + 2, entry.value.d);
        else if (entry.kind == 3) blkPutSwapped16(e + 2, (int16_t)entry.value.state);
        else if (entry.kind == 2 && entry.value.text) {
            OSErr err = exprPutListText(blob, listStart, at, entry.value.text);
            if (err) return err;
        }
    }
    return noErr;
}

Handle exprCompress(ExprNodes nodes, int32_t first) {
    ExprNode *root = exprNodeAt(nodes, first);
    if (!root) return nullptr;
    ExprRecord *rec = exprHeaderOf(nodes)->h.owner;
    exprStatus(PSTR("Compress "), rec);
    int32_t n, tableEnd;
    int32_t bound = exprBlobSize(nodes, first, &n, &tableEnd);
    Handle blob = NewHandleClear(bound);
    if (!blob) return nullptr;
    // Cut back to header and table, because exprWriteNodes appends its data at the blob's end and
    // the offsets it stores count from tableEnd.
    SetHandleSize(blob, tableEnd);
    uint8_t *p = (uint8_t *)*blob;
    blkPutSwapped16(p, 9);
    blkPutSwapped32(p + 10, (int32_t)exprKindExpr);
    blkPutSwapped32(p + 14, exprFormatVersion);
    blkPutSwapped32(p + 18, exprBlobHeaderSize);
    blkPutSwapped16(p + 30, (int16_t)n);
    if (exprWriteNodes(exprNodeAt(nodes, first), blob, tableEnd) != noErr) {
        DisposeHandle(blob);
        return nullptr;
    }
    static const uint32_t kinds[2] = {kCodeParm, kCodeVar};
    for (int32_t k = 0; k < 2; k++) {
        if (!rec || !exprParmHasList(rec, kinds[k])) continue;
        // The parameter list's offset goes to byte 22 and the variable list's to byte 26. A list
        // that is not written leaves 0 there, which exprExpand reads as no list.
        blkPutSwapped32(*blob + 22 + 4 * k, (int32_t)GetHandleSize(blob));
        if (exprWriteList(rec, kinds[k], blob) != noErr) {
            DisposeHandle(blob);
            return nullptr;
        }
    }
    return blob;
}

// ---- reading

void exprBlobReadHeader(Handle blob, ExprBlobHeader *h) {
    memset(h, 0, sizeof *h);
    // The kind is preset and the version left at 0, so a blob without the leading 9 still passes
    // the kind test in exprExpand and goes to the old-format reader.
    h->kind = exprKindExpr;
    int32_t size = (int32_t)GetHandleSize(blob);
    const uint8_t *p = (const uint8_t *)*blob;
    if (size <= exprBlobHeaderSize || blkGetSwapped16(p) != 9) return;
    h->hasHeader = 1;
    h->kind = (uint32_t)blkGetSwapped32(p + 10);
    h->version = blkGetSwapped32(p + 14);
    h->nodeTableOffset = blkGetSwapped32(p + 18);
    h->parmListOffset = blkGetSwapped32(p + 22);
    h->varListOffset = blkGetSwapped32(p + 26);
    // Read as unsigned, so that counts above 32767 do not turn negative.
    h->nodeCount = (uint16_t)blkGetSwapped16(p + 30);
}

int32_t exprReadList(ExprRecord *rec, uint32_t kind, Handle *map, Handle blob, int32_t offset) {
    int32_t size = (int32_t)GetHandleSize(blob);
    if (offset < 0 || offset > size - 2) return 0;
    const uint8_t *list = (const uint8_t *)*blob + offset;
    int32_t count = (uint16_t)blkGetSwapped16(list);
    // The sum is formed in 64 bits so that a large offset cannot wrap round and pass the test. A
    // count of 0 is refused as well.
    if (count < 1 || (int64_t)offset + 2 + (int64_t)exprListEntrySize * count > size) return 0;
    *map = NewHandleClear(4 * count);
    if (!*map) return 0;
    for (int32_t i = 0; i < count; i++) {
        // Adding entries to the record may move the blob, so the address is formed again from the
        // offset.
        const uint8_t *e = (const uint8_t *)*blob + offset + 2 + exprListEntrySize * i;
        Str255 name;
        int32_t len = e[10] > 63 ? 63 : e[10];
        name[0] = (uint8_t)len;
        memcpy(name + 1, e + 11, (size_t)len);
        int32_t at = exprParmFind(rec, kind, name);
        // Only a name new to the record is added with its stored value. A name already there keeps
        // the record's present value, and just its index goes into the map.
        if (at < 0) {
            at = exprParmAdd(rec, kind, name);
            // The map made so far stays with the caller, who disposes it on failure too.
            if (at < 0) return 0;
            uint8_t k = e[0];
            if (kind == kCodeVar) {
                exprParmSetKind(rec, kind, at, k);
                exprParmSetFlags(rec, kind, at, (uint32_t)blkGetSwapped32(e + 2) & ~1u);
            } else if (k == 1) {
                double d = blkGetSwappedDouble(e + 2);
                exprParmSetValue(rec, kind, at, 1, &d, 8);
            } else if (k == 2) {
                int32_t textAt = blkGetSwapped32(e + 2), textLen = blkGetSwapped32(e + 6);
                if (textAt < 0 || textLen < 0 || (int64_t)offset + textAt + textLen > size) return 0;
                if (textLen && exprParmSetValue(rec, kind, at, 2, *blob + offset + textAt, textLen)) return 0;
                // An empty text sets only the kind, since there are no characters to pass.
                if (!textLen) exprParmSetKind(rec, kind, at, 2);
            } else if (k == 3) {
                int16_t s = blkGetSwapped16(e + 2);
                exprParmSetValue(rec, kind, at, 3, &s, 2);
            } else {
                exprParmSetKind(rec, kind, at, k);
            }
        }
        ((int32_t *)**map)[i] = at;
    }
    return 1;
}

// Bytes a node's load handler reads at p, or -1 when they run past the end.
static int32_t storedBytes(const FrmDescriptor *d, const uint8_t *p, const uint8_t *limit) {
    if (!d->h.frmLoad || !d->savedSize) return 0;
    // A savedSize of 32 or more marks a string with a length byte in front: a first byte of 5
    // means 6 bytes are read. That byte is looked at only after p is known to lie before the
    // limit.
    if (d->savedSize >= 32) return p < limit && p + 1 + p[0] <= limit ? 1 + p[0] : -1;
    return p + d->savedSize <= limit ? d->savedSize : -1;
}

// Drops the children of missing values (unknown codes, unbound columns) and
// checks every node's child count against its descriptor.
static bool settleTree(ExprNodes *nodes) {
    // This pass must finish before child counts are checked, because a node that became a missing
    // value still carries its old arguments. With two single-node arguments its subtree is 3, and
    // nodes i+1 and i+2 go.
    for (int32_t i = 0; i < exprNodesCount(*nodes); i++) {
        ExprNode *x = exprNodeAt(*nodes, i);
        if (x->descriptor->code != kCodeMissing) continue;
        int32_t sub = exprNodeSubtreeSize(x);
        if (sub > 1 && exprNodesReplace(*nodes, i + 1, sub - 1, nullptr, 0) != noErr) return false;
    }
    for (int32_t i = 0; i < exprNodesCount(*nodes); i++) {
        ExprNode *x = exprNodeAt(*nodes, i);
        if (!frmChildCountFits(x->descriptor, exprNodeChildCount(x))) return false;
    }
    return true;
}

// Before any payload exists or any load ran, the nodes own nothing and
// their remove hooks must not look at payloads.
static void discardUnloaded(ExprNodes nodes) {
    exprHeaderOf(nodes)->h.owner = nullptr;
    exprHeaderOf(nodes)->h.count = 0;
    exprNodesDispose(nodes);
}

ExprNodes exprReadNodes(ExprRecord *rec, const uint8_t *start, int32_t size, const ExprBlobHeader *h) {
    int32_t n = h->nodeCount, table = h->nodeTableOffset;
    if (n < 1 || table < exprBlobHeaderSize || (int64_t)table + (int64_t)exprNodeEntrySize * n > size) return nullptr;
    FrmDescriptor *miss = frmLookup(kCodeMissing);
    ExprNodes nodes = exprNodesNew();
    if (!nodes || !miss) {
        exprNodesDispose(nodes);
        return nullptr;
    }
    // One slot more than there are nodes, since the array's header fills the first.
    SetHandleSize(nodes, (Size)sizeof(ExprNode) * (n + 1));
    if (MemError()) {
        exprNodesDispose(nodes);
        return nullptr;
    }
    memset(*nodes + sizeof(ExprNode), 0, sizeof(ExprNode) * (size_t)n);
    // The record is the owner only while the load handlers run; the finished array is returned
    // without one.
    exprHeaderOf(nodes)->h.owner = rec;
    bool unknown = false;
    uint32_t payloadTotal = 0;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *e = start + table + exprNodeEntrySize * i;
        FrmDescriptor *d = frmLookup((uint32_t)blkGetSwapped32(e));
        if (!d) {
            d = miss;
            unknown = true;
        }
        int16_t depth = blkGetSwapped16(e + 4);
        ExprNode *x = (ExprNode *)*nodes + 1 + i;
        // The virtual depth of -1 before the first node forces that node to depth 0; each later
        // one may be at most one deeper than its predecessor. Depths 0, 1, 2, 1 pass, while 0, 2
        // is refused.
        int16_t before = i ? x[-1].depth : -1;
        if (depth < 0 || depth > before + 1) {  // keeps prefix order and depth <= index
            discardUnloaded(nodes);
            return nullptr;
        }
        x->descriptor = d;
        x->depth = depth;
        // Payloads lie end to end in node order: sizes 8, 0 and 4 give offsets 0, 8 and 8 and a
        // total of 12.
        x->payloadOffset = payloadTotal;
        x->resultType = d->resultType;
        payloadTotal += d->payloadSize;
        exprHeaderOf(nodes)->h.count = (int16_t)(i + 1);
    }
    Handle pay = exprHeaderOf(nodes)->h.payload;
    SetHandleSize(pay, (Size)payloadTotal);
    if (MemError() != noErr) {
        discardUnloaded(nodes);
        return nullptr;
    }
    memset(*pay, 0, payloadTotal);
    bool ok = true;
    // One alert covers the whole formula, however many codes were unknown.
    if (unknown) {
        ParamText(PSTR(""), PSTR(""), PSTR(""), PSTR(""));
        alertShow(2, 143, nullptr);
    }
    for (int32_t i = 0; ok && i < n; i++) {
        ExprNode *x = exprNodeAt(nodes, i);
        uint32_t dataAt = (uint32_t)blkGetSwapped32(start + table + exprNodeEntrySize * i + 6);
        // An offset past the end is held at the end, so no pointer outside the blob is formed. As
        // unsigned values negative offsets are past the end too, and they fail only for nodes that
        // have data to load.
        const uint8_t *p = dataAt <= (uint32_t)size ? start + dataAt : start + size;
        int32_t need = storedBytes(x->descriptor, p, start + size);
        if (need < 0 || (need > 0 && dataAt > (uint32_t)size)) ok = false;
        else if (need > 0 && x->descriptor->h.frmLoad(x, exprNodePayload(x), p) != 0) ok = false;
    }
    exprHeaderOf(nodes)->h.owner = nullptr;
    if (!ok || !settleTree(&nodes)) {
        exprNodesDispose(nodes);
        return nullptr;
    }
    return nodes;
}

ExprNodes exprExpand(ExprRecord *rec, Handle blob) {
    Str255 title;
    exprTitle(rec, title);
    ParamText(title, PSTR(""), PSTR(""), PSTR(""));
    ExprBlobHeader h;
    exprBlobReadHeader(blob, &h);
    if (h.kind != exprKindExpr) return nullptr;
    if (h.version > exprFormatVersion) {
        // Item 2 of the alert gives up; any other answer goes on and reads the newer format like
        // the current one.
        if (alertShow(2, 140, nullptr) == 2) return exprDeclined();
        ParamText(title, PSTR(""), PSTR(""), PSTR(""));
    } else if (h.version < 0x02018001) {
        return exprFromOldFormat(rec, blob, &h);
    }
    exprStatus(PSTR("Expand "), rec);
    Handle parmMap = nullptr, varMap = nullptr;
    bool ok = true;
    // The lists are read before the nodes because the maps they yield must be in place when the
    // load handlers run.
    if (h.parmListOffset) ok = exprReadList(rec, kCodeParm, &parmMap, blob, h.parmListOffset);
    if (ok && h.varListOffset) ok = exprReadList(rec, kCodeVar, &varMap, blob, h.varListOffset);
    ExprNodes nodes = nullptr;
    if (ok) {
        void *bindings = mdlBindingsNew();
        // The reader and the context hold bare pointers into the blob across allocations, so it
        // stays locked until both are done.
        HLock(blob);
        int32_t size = (int32_t)GetHandleSize(blob);
        exprReadSetContext(bindings, parmMap, varMap, (const uint8_t *)*blob + size);
        nodes = exprReadNodes(rec, (const uint8_t *)*blob, size, &h);
        // Cleared before the blob is unlocked and the maps and bindings are disposed, so the
        // context never points at something already gone.
        exprReadSetContext(nullptr, nullptr, nullptr, nullptr);
        HUnlock(blob);
        mdlBindingsDispose(bindings);
    }
    ResetAlertStage();
    if (parmMap) DisposeHandle(parmMap);
    if (varMap) DisposeHandle(varMap);
    return nodes;
}

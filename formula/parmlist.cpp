// Parameter and variable lists.
#include "formula/parmlist.h"
#include "formula/services.h"
#include <cstring>

// Keeps a record's parameters and variables in two lists, each one handle with a 16-bit count and
// then fixed-size entries. Calls name a list by kind and an entry by index; listVar and entryAt
// turn these into pointers and reject bad ones. Such pointers last until memory moves, so setters
// look the entry up again after allocating. A text value is a handle of its own, which plain
// copies of an entry share. Formula nodes store entry indexes in their payload, so deleting an
// entry also walks the nodes.
enum { kListHead = 8 };  // the count, padded so entries stay aligned

static Handle *listVar(ExprRecord *rec, uint32_t kind) {
    if (!rec) return nullptr;
    return kind == kCodeParm ? &rec->parmList : kind == kCodeVar ? &rec->varList : nullptr;
}

static ExprParmEntry *entryAt(ExprRecord *rec, uint32_t kind, int32_t i) {
    Handle *l = listVar(rec, kind);
    if (!l || !*l || i < 0 || i >= exprParmCount(rec, kind)) return nullptr;
    return (ExprParmEntry *)(**l + kListHead) + i;
}

Handle exprParmList(ExprRecord *rec, uint32_t kind) {
    Handle *l = listVar(rec, kind);
    return l ? *l : nullptr;
}

// The list being replaced is not disposed; that is left to the caller.
void exprParmSetList(ExprRecord *rec, uint32_t kind, Handle list) {
    if (Handle *l = listVar(rec, kind)) *l = list;
}

int32_t exprParmHasList(ExprRecord *rec, uint32_t kind) { return exprParmList(rec, kind) != nullptr; }

int32_t exprParmCount(ExprRecord *rec, uint32_t kind) {
    Handle l = exprParmList(rec, kind);
    return l ? *(uint16_t *)*l : 0;
}

int32_t exprParmFind(ExprRecord *rec, uint32_t kind, ConstStr255Param name) {
    for (int32_t i = 0; i < exprParmCount(rec, kind); i++)
        if (pstrFuzzyEqual(entryAt(rec, kind, i)->name, name)) return i;
    return -1;
}

int32_t exprParmAdd(ExprRecord *rec, uint32_t kind, ConstStr255Param name) {
    Handle *l = listVar(rec, kind);
    if (!l || exprParmFind(rec, kind, name) >= 0) return -1;
    int32_t n = exprParmCount(rec, kind);
    if (n >= 65535) return -1;
    if (!*l && !(*l = NewHandleClear(kListHead))) return -1;
    ExprParmEntry e = {};
    pstrCopyMax(name, e.name, 63);
    // Appending can move the list, so the count is written afterwards through the handle, and not
    // at all on failure. A list made for this first entry is then disposed, so that no empty one
    // stays behind.
    if (PtrAndHand(&e, *l, (int32_t)sizeof e) != noErr) {
        if (n == 0) {
            DisposeHandle(*l);
            *l = nullptr;
        }
        return -1;
    }
    *(uint16_t *)**l = (uint16_t)(n + 1);
    exprRecordMarkChanged(rec, 0);
    return n;
}

// The length matters for text alone: kind 1 reads 8 bytes, kind 3 reads 2. Null data with kind 2
// clears the text. If allocating a text fails, the entry keeps its old kind.
OSErr exprParmSetValue(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t valueKind, const void *data,
                       int32_t length) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    if (!e) return paramErr;
    if (valueKind != 2 && e->kind == 2 && e->value.text) {
        DisposeHandle(e->value.text);
        e->value.text = nullptr;
    }
    if (valueKind == 1) memcpy(&e->value.d, data, 8);
    else if (valueKind == 3) memcpy(&e->value.state, data, 2);
    else if (valueKind == 2) {
        Handle t = e->kind == 2 ? e->value.text : nullptr;
        if (!data) {
            if (t) DisposeHandle(t);
            t = nullptr;
        } else if (t) {
            SetHandleSize(t, length);
            if (OSErr err = MemError()) return err;
            memcpy(*t, data, (size_t)length);
        } else {
            if (OSErr err = PtrToHand(data, &t, length)) return err;
        }
        e = entryAt(rec, kind, i);
        e->value.text = t;
    }
    e->kind = valueKind;
    exprRecordMarkChanged(rec, 0);
    return noErr;
}

// For text, size gets the full length even when less is copied: 300 bytes with a maximum of 255
// copies 255 and reports 300. Kinds 1 and 3 ignore the maximum, so the buffer needs at least 8
// bytes.
void exprParmGetValue(ExprRecord *rec, uint32_t kind, int32_t i, void *buffer, int32_t maximum, int32_t *size) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    if (!e) return;
    *size = 0;
    if (e->kind == 1) {
        memcpy(buffer, &e->value.d, 8);
        *size = 8;
    } else if (e->kind == 3) {
        // Widened with its sign: a stored 0xFFFF comes out as a 4-byte -1.
        int32_t v = (int16_t)e->value.state;
        memcpy(buffer, &v, 4);
        *size = 4;
    } else if (e->kind == 2 && e->value.text) {
        int32_t len = (int32_t)GetHandleSize(e->value.text);
        memcpy(buffer, *e->value.text, (size_t)(len < maximum ? len : maximum));
        *size = len;
    }
}

// Duplicates text instead of sharing the handle. The target must be initialised, since a text it
// already holds is reused or disposed.
OSErr exprCopyTypedValue(const ExprValue *src, ExprValue *dst) {
    if (src->type > 3) return paramErr;
    Handle keep = dst->type == 2 ? dst->value.text : nullptr;
    if (src->type != 2) {
        if (keep) DisposeHandle(keep);
        *dst = *src;
        return noErr;
    }
    Handle from = src->value.text;
    if (!from) {
        if (keep) DisposeHandle(keep);
        dst->type = 2;
        dst->value.text = nullptr;
        return noErr;
    }
    int32_t len = (int32_t)GetHandleSize(from);
    if (keep) {
        SetHandleSize(keep, len);
        if (OSErr e = MemError()) return e;
        memcpy(*keep, *from, (size_t)len);
    } else {
        keep = from;
        if (OSErr e = HandToHand(&keep)) return e;
    }
    dst->type = 2;
    dst->value.text = keep;
    return noErr;
}

OSErr exprParmStoreValue(ExprRecord *rec, uint32_t kind, int32_t i, const ExprValue *value) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    if (!e) return paramErr;
    // Allocating may move the list, so the copy works on a local value. It starts with the entry's
    // own text handle, which can then be reused or disposed, and goes back into the entry once
    // that is looked up again.
    ExprValue v = {e->kind, e->value};
    OSErr err = exprCopyTypedValue(value, &v);
    e = entryAt(rec, kind, i);
    if (!err) {
        e->kind = v.type;
        e->value = v.value;
    }
    return err;
}

// Hands out the entry's own text handle, not a copy; the record still owns it.
OSErr exprParmLoadValue(ExprRecord *rec, uint32_t kind, int32_t i, ExprValue *value) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    if (!e) return paramErr;
    value->type = e->kind;
    value->value = e->value;
    return noErr;
}

OSErr exprParmPutEntry(ExprRecord *rec, uint32_t kind, int32_t i, const ExprParmEntry *entry) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    if (!e) return paramErr;
    *e = *entry;
    return noErr;
}

OSErr exprParmGetEntry(ExprRecord *rec, uint32_t kind, int32_t i, ExprParmEntry *entry) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    if (!e) return paramErr;
    *entry = *e;
    return noErr;
}

void exprParmName(ExprRecord *rec, uint32_t kind, int32_t i, StringPtr buffer) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    buffer[0] = 0;
    if (e) pstrCopyMax(e->name, buffer, 63);
}

int32_t exprParmKind(ExprRecord *rec, uint32_t kind, int32_t i) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    return e ? (int32_t)e->kind : 0;
}

// Leaves the value bytes alone, so they must already suit the new kind, like the null text of a
// fresh entry.
OSErr exprParmSetKind(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t valueKind) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    if (!e) return paramErr;
    e->kind = valueKind;
    return noErr;
}

uint32_t exprParmFlags(ExprRecord *rec, uint32_t kind, int32_t i) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    return e ? e->flags : 0;
}

OSErr exprParmSetFlags(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t bits) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    if (!e) return paramErr;
    e->flags = bits;
    return noErr;
}

OSErr exprParmOrFlags(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t bits) {
    return exprParmSetFlags(rec, kind, i, exprParmFlags(rec, kind, i) | bits) ? paramErr : noErr;
}

OSErr exprParmClearFlags(ExprRecord *rec, uint32_t kind, int32_t i, uint32_t bits) {
    return exprParmSetFlags(rec, kind, i, exprParmFlags(rec, kind, i) & ~bits) ? paramErr : noErr;
}

// Raises the counter until the name is free and leaves it at the number used: template p^X with
// counter 1, and p1 and p2 taken, gives p3 and counter 3. A template without ^X comes back
// unchanged and unchecked.
void exprParmUniqueName(ExprRecord *rec, uint32_t kind, ConstStr255Param templ, int32_t *counter, StringPtr buffer) {
    for (;;) {
        pstrCopy(templ, buffer);
        pstrReplaceParamLong(buffer, PSTR("^X"), *counter);
        if (pstrEqual(buffer, templ)) return;
        if (buffer[0] > 63) buffer[0] = 63;
        if (exprParmFind(rec, kind, buffer) < 0) return;
        ++*counter;
    }
}

int32_t exprListIndexOfNode(ExprNode *node) {
    uint8_t *p = exprNodePayload(node);
    int16_t i;
    memcpy(&i, p, 2);
    return i;
}

int32_t exprParmRefCount(ExprNodes nodes, uint32_t kind, int32_t i) {
    int32_t k = 0;
    for (int32_t j = 0; j < exprNodesCount(nodes); j++) {
        ExprNode *x = exprNodeAt(nodes, j);
        if (x->descriptor->code == kind && exprListIndexOfNode(x) == i) k++;
    }
    return k;
}

OSErr exprParmDelete(ExprRecord *rec, uint32_t kind, int32_t i) {
    ExprParmEntry *e = entryAt(rec, kind, i);
    if (!e) return paramErr;
    if (e->kind == 2 && e->value.text) DisposeHandle(e->value.text);
    Handle *l = listVar(rec, kind);
    int32_t n = exprParmCount(rec, kind);
    // The empty replacement must be a non-null pointer: that makes Munger cut the bytes out, while
    // null would change nothing.
    Munger(*l, kListHead + (int32_t)sizeof(ExprParmEntry) * i, nullptr, (int32_t)sizeof(ExprParmEntry), "", 0);
    *(uint16_t *)**l = (uint16_t)(n - 1);
    // Nodes have to follow the shifted entries: after entry 1 of four is deleted, index 3 becomes
    // 2, index 0 stays, and a node with index 1 gives way to a placeholder.
    for (int32_t j = 0; j < exprNodesCount(rec->nodes); j++) {
        ExprNode *x = exprNodeAt(rec->nodes, j);
        if (x->descriptor->code != kind) continue;
        int32_t at = exprListIndexOfNode(x);
        if (at > i) {
            int16_t lower = (int16_t)(at - 1);
            memcpy(exprNodePayload(x), &lower, 2);
        } else if (at == i) {
            ExprNodes m = exprNewPlaceholder();
            if (!m) return memFullErr;
            // Read before the splice, which may move the array and leave x dangling.
            int16_t depth = x->depth;
            if (OSErr err = exprNodesSplice(&rec->nodes, j, 1, m, depth)) return err;
        }
    }
    exprRecordMarkChanged(rec, 0);
    // No empty list is kept, so exprParmHasList turns false with the last entry.
    if (n - 1 == 0) {
        DisposeHandle(*l);
        *l = nullptr;
    }
    return noErr;
}

void exprParmDisposeList(ExprRecord *rec, uint32_t kind) {
    Handle *l = listVar(rec, kind);
    if (!l || !*l) return;
    // Texts go first, because their handles are lost once the list is disposed.
    for (int32_t i = 0; i < exprParmCount(rec, kind); i++) {
        ExprParmEntry *e = entryAt(rec, kind, i);
        if (e->kind == 2 && e->value.text) DisposeHandle(e->value.text);
    }
    DisposeHandle(*l);
    *l = nullptr;
}

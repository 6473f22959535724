// Retyping columns and making columns like others. Every conversion builds
// its new handle or value table completely before it touches the column.
#include "table/smdretype.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "formula/services.h"
#include "table/smdata.h"
#include "tables/services.h"
#include "kit/sound.h"
#include <cstring>

static const double kMissing = smdMissingDouble();

// Bytes per cell for a storage code, 0 for an unknown one. Negative codes are integers of that
// many bytes. Text takes its field width from the second byte of the format plus one for the
// length, so 0x0A00 gives 11.
static int32_t widthFor(int32_t target, int32_t format) {
    switch (target) {
        case -4: return 4;
        case -2: return 2;
        case -1: return 1;
        case 1: return 8;
        case 2: return ((format >> 8) & 0xFF) + 1;
        case 3: return 2;
    }
    return 0;
}

// Numeric result stored by the target; out of range stays missing.
static void storeNumber(double x, int32_t target, uint8_t *cell) {
    if (target == smdNumeric) {
        memcpy(cell, &x, 8);
        return;
    }
    // Integer targets are the negated cell width, so -2 asks for a value that fits two bytes.
    int32_t w = -target, n = smdIntFromDouble(x, w);
    if (w == 1) *(int8_t *)cell = (int8_t)n;
    else if (w == 2) {
        int16_t s = (int16_t)n;
        memcpy(cell, &s, 2);
    } else memcpy(cell, &n, 4);
}

// The cell arrives already filled with the missing value of the target, so each return without a
// write leaves it missing. fw is the field width of the new format, not of the old one.
static void convertCell(SmdVar *v, const uint8_t *val, int32_t from, int32_t target, int32_t format, uint8_t *cell) {
    int32_t fw = (format >> 8) & 0xFF;
    double d;
    uint16_t w;
    if (from == smdNumeric) {
        memcpy(&d, val, 8);
        if (numIsMissing(d)) return;
        if (target == smdCharacter) {
            Str255 s;
            numFormatDouble(s, d, fw, v->decimals);
            pstrTrim(s);
            // The cell has fw + 1 bytes; longer text would run into the next row.
            if (s[0] > fw) s[0] = (uint8_t)fw;
            memcpy(cell, s, (size_t)s[0] + 1);
        } else if (target == smdRowState) {
            // Converting a double outside the int32 range is undefined in C++, so such a number
            // becomes 0; otherwise the low 16 bits are kept.
            w = (d > -2147483648.0 && d < 2147483648.0) ? (uint16_t)(int32_t)d : 0;
            memcpy(cell, &w, 2);
        } else storeNumber(d, target, cell);
    } else if (from == smdCharacter) {
        if (val[0] == 0) return;
        if (target == smdRowState) {
            if (numParseText(val + 1, val[0], &d) == 1 && d > -2147483648.0 && d < 2147483648.0) {
                // Keeps the low 12 bits: the text 4097 (0x1001) becomes 1.
                w = (uint16_t)((int32_t)d & 0x0FFF);
                memcpy(cell, &w, 2);
            }
        } else if (target != smdCharacter) {
            storeNumber(numFromText(val + 1, val[0]), target, cell);
        }
    } else if (from == smdRowState) {
        memcpy(&w, val, 2);
        // Row state 0 counts as no value and stays missing in the target instead of becoming the
        // number 0.
        if (w == 0) return;
        if (target == smdCharacter) {
            Str255 s;
            numFormatLongTrim(s, (int16_t)w, fw);
            if (s[0] > fw) s[0] = (uint8_t)fw;
            memcpy(cell, s, (size_t)s[0] + 1);
        } else if (target != smdRowState) {
            storeNumber((int16_t)w, target, cell);
        }
    }
}

// Gives the column a new type and format, returning 1 when done. A failure returns 0 before the
// column is touched. Integer, numeric, character and row state targets all go through one loop
// that reads each old value and converts it into a new handle.
int32_t smdVarRetype(SmdTable *t, SmdVar *v, int32_t format, int32_t target) {
    int32_t from = smdVarType(v);
    // A column of codes keeps its codes when it becomes numeric or character; only its value table
    // is converted.
    if (v->sourceKind == 3 && (target == 1 || target == 2)) {
        if (!smdVarRetypeCodes(t, v, format, target)) return 0;
        // Just a numeric column takes the whole format; the others keep only the field width byte.
        smdVarSetFormat(v, target == 1 ? format : (format & 0xFF00));
        return 1;
    }
    int32_t width = widthFor(target, format);
    if (width == 0) {
        SysBeep(10);  // no such storage
        return 0;
    }
    int32_t storage = target;
    Handle h = smdNewFilledHandle(t, width, storage);
    if (!h) {
        alertNoMemory();
        return 0;
    }
    for (int32_t r = 0; r < t->rowCount; r++) {
        uint8_t val[256];
        smdVarValue(t, v, r, val);
        // The handle is dereferenced anew for each row, since its block may move when memory is
        // allocated.
        convertCell(v, val, from, target, format, (uint8_t *)*h + (size_t)r * width);
    }
    // The new cells hold values, not codes, so the value table goes, but only after the loop has
    // read the column in its old form.
    if (v->sourceKind == 3 || v->sourceKind == -3) smdVarSetValueTable(t, v, nullptr, 0, 0);
    smdVarInstallData(t, v, target, h, width, false);
    smdVarSetFormat(v, target == 1 ? format : (format & 0xFF00));
    return 1;
}

// Converts the value table between numbers and text, sorts it anew and renumbers the row codes to
// match. With the texts 10, 9 and x as codes 0, 1 and 2, the numeric table is 9, 10 and the map is
// 1, 0, -1: code 0 becomes 1, and code 2 becomes missing. An empty table, or a type the column
// already has, returns 1 with nothing changed.
int32_t smdVarRetypeCodes(SmdTable *t, SmdVar *v, int32_t format, int32_t target) {
    int32_t n = v->src.codes.count;
    bool numeric = smdVarType(v) == smdNumeric;
    if (n == 0 || (numeric && target != 2) || (!numeric && target != 1)) return 1;
    int32_t oldW = v->src.codes.width, newW = target == 1 ? 8 : ((format >> 8) & 0xFF) + 1;
    uint8_t *block = (uint8_t *)MEMNewClearAlert(n * newW, TAG("retypeCodes"));
    ScdatSortEntry *e = scdatNewSortList(n);
    int32_t *map = (int32_t *)MEMNewAlert(n * 4, TAG("retypeTempMap"));
    Handle table = nullptr;
    if (!block || !e || !map) goto fail;
    {
        // The inner block keeps these variables out of scope at fail; C++ does not let a goto jump
        // past an initialization into its scope.
        int32_t kept = 0;
        for (int32_t i = 0; i < n; i++) {
            map[i] = -1;
            const uint8_t *old = (const uint8_t *)*v->src.codes.table + (size_t)i * oldW;
            // Placed by kept, not i, so a dropped value leaves no gap.
            uint8_t *slot = block + (size_t)kept * newW;
            if (target == 1) {
                int32_t len = old[0] < oldW ? old[0] : oldW - 1;
                double d = numFromText(old + 1, len);
                // Text that is no number gets no entry; its map stays -1 and its rows turn
                // missing.
                if (numIsMissing(d)) continue;
                memcpy(slot, &d, 8);
            } else {
                double d;
                memcpy(&d, old, 8);
                Str255 s;
                numFormatDouble(s, d, newW - 1, v->decimals);
                pstrTrim(s);
                if (s[0] > newW - 1) s[0] = (uint8_t)(newW - 1);
                memcpy(slot, s, (size_t)s[0] + 1);
            }
            e[kept].key = slot;
            // The old code travels with the entry through the sort, so the map can be built from
            // the sorted order.
            e[kept].aux = i;
            kept++;
        }
        scdatShellSort(e, kept, target == 1 ? summCompareDoubles : summComparePstr);
        // Asks for at least one byte, even when no value was kept.
        table = NewHandle(kept * newW > 0 ? kept * newW : 1);
        if (!table) goto fail;
        for (int32_t j = 0; j < kept; j++) {
            memcpy((uint8_t *)*table + (size_t)j * newW, e[j].key, (size_t)newW);
            map[e[j].aux] = j;
        }
        // The last step that can fail. The cells are rewritten only after it, so a failure leaves
        // codes and value table matching.
        Handle data = smdVarLockData(t, v);
        if (!data) goto fail;
        for (int32_t r = 0; r < t->rowCount; r++) {
            // The test against n comes first because a cell may hold the missing code, which lies
            // outside the map.
            uint8_t *c = (uint8_t *)*data + r;
            *c = (uint8_t)(*c < n && map[*c] >= 0 ? map[*c] : smdMissingCode);
        }
        smdVarUnlockData(t, v);
        // The table now goes to the column, so the success path frees only the working blocks.
        smdVarSetValueTable(t, v, table, kept, newW);
        smdVarSetType(t, v, target);
    }
    MEMFree(&block);
    MEMFree(&e);
    MEMFree(&map);
    return 1;
fail:
    if (table) DisposeHandle(table);
    MEMFree(&block);
    MEMFree(&e);
    MEMFree(&map);
    return 0;
}

// Changes the width of a text cell, length byte included, so 256 holds the longest Pascal string.
// With oldOut the caller receives the old handle and must dispose it, and the new cells stay empty
// of the old text; without it the text is copied and cut. The early returns do not set oldOut.
int32_t smdVarSetCellWidth(SmdTable *t, SmdVar *v, int32_t width, Handle *oldOut) {
    if (width < 1 || width > 256) return 0;
    if (t->rowCapacity <= 0 || !v->data) {
        v->cellWidth = (int16_t)width;
        return 1;
    }
    if (width == v->cellWidth && t->rowCount == 0) return 1;
    Handle h = smdNewFilledHandle(t, width, smdCharacter);
    if (!h) {
        alertNoMemory();
        return 0;
    }
    if (oldOut) *oldOut = v->data;
    else {
        for (int32_t r = 0; r < t->rowCount; r++) {
            const uint8_t *src = (const uint8_t *)*v->data + (size_t)r * v->cellWidth;
            uint8_t *dst = (uint8_t *)*h + (size_t)r * width;
            int32_t len = src[0];
            // Limited by both widths: a length of 12 going from width 21 to 9 is cut to 8, leaving
            // room for the length byte.
            if (len > v->cellWidth - 1) len = v->cellWidth - 1;
            if (len > width - 1) len = width - 1;
            memcpy(dst + 1, src + 1, (size_t)len);
            dst[0] = (uint8_t)len;
        }
        DisposeHandle(v->data);
    }
    v->data = h;
    v->cellWidth = (int16_t)width;
    return 1;
}

static void stopWithName(int16_t list, int16_t index, SmdVar *v) {
    Str255 msg;
    pstrGetIndStringMax(msg, 256, list, index);
    pstrReplaceParam(msg, TAG("%"), v->name);
    alertStopText(msg, TAG(""), TAG(""), TAG(""));
}

// Target 0 removes codes or a value check, 1 turns the column into codes with a value table, and 2
// attaches a value check built from the data. A column already in the wanted form returns 1 at
// once.
int32_t smdVarChangeStorage(SmdTable *t, SmdVar *v, int32_t target) {
    if (target == 0) {
        if (v->sourceKind == 3) return smdVarUncode(t, v, 0, 0);
        if (v->sourceKind == 2 || v->sourceKind == -2) smdVarSetValueCheck(t, v, nullptr, 0);
        return 1;
    }
    if (target == 1) {
        if (v->sourceKind == 3) return 1;
        void *values = nullptr;
        int32_t n = smdVarBuildCodes(t, v, &values);
        if (n < 0) return 0;
        if (n == 0) {
            stopWithName(15837, 13, v);
            return 0;
        }
        int32_t width = smdVarType(v) == smdNumeric ? 8 : v->cellWidth;
        int32_t r = smdVarRecode(t, v, values, n, width, nullptr);
        MEMFree(&values);
        return r >= 0;
    }
    if (target == 2) {
        if (v->sourceKind == 2) return 1;
        smdValueCheckRec rec;
        int32_t r = smdValueCheckFromData(t, v, &rec);
        // Both alerts still end in a return of 1, so with target 2 a caller cannot tell from the
        // result whether a check was set.
        if (r == 0) alertIndString(15837, 12);
        else if (r == -2) stopWithName(15837, 13, v);  // the message names the column
        else smdVarSetValueCheck(t, v, &rec, 1);
        return 1;
    }
    return 0;
}

// Makes a column in dst with the type, format, value table or check, notes and role of v, and its
// formula on request. The row values are not copied. On null nothing was added to dst.
SmdVar *smdVarDuplicate(SmdTable *src, SmdVar *v, SmdTable *dst, bool deriveName, bool copyFormula) {
    Str255 name;
    if (deriveName) smdVarDerivedName(src, v, name);
    else pstrCopy(v->name, name);
    SmdVar *n = smdVarNew(dst, name, v->cellWidth, v->dataType < 0 ? -v->cellWidth : v->dataType, v->modelType,
                          smdVarFormat(v));
    if (!n) return nullptr;
    if ((v->sourceKind == 3 || v->sourceKind == -3) && v->src.codes.table) {
        Handle h = v->src.codes.table;
        // HandToHand replaces h with a copy of its block, so the two columns never share a value
        // table.
        if (HandToHand(&h) != noErr) {
            smdVarDispose(n);
            return nullptr;
        }
        // Set only after the copy succeeded; on the path above the new column is disposed while it
        // still has no value table.
        n->sourceKind = v->sourceKind;
        n->src.codes.table = h;
        n->src.codes.count = v->src.codes.count;
        n->src.codes.width = v->src.codes.width;
        // The one-byte code cell must not cut the field width: the file's
        // value table is read back at that width.
        n->fieldWidth = v->fieldWidth;
        // The cells are filled again under the new source kind, because a code cell marks missing
        // differently from a plain one.
        if (n->data) smdFillMissing(*n->data, dst->rowCapacity, smdVarStorage(n), n->cellWidth);
    } else if (v->sourceKind == 2 || v->sourceKind == -2) {
        n->sourceKind = v->sourceKind;
        n->src.check = v->src.check;
    }
    if (smdAddVar(dst, n, -1) < 0) {
        smdVarDispose(n);
        return nullptr;
    }
    // The result is not looked at: a copy whose formula could not be carried over is still
    // returned.
    if (copyFormula) smdVarCopyFormula(src, v, dst, n);
    smdVarSetNotes(dst, n, smdVarGetNotes(v));
    if (v->role == smdRoleWeight || v->role == smdRoleFreq || v->role == smdRoleLabel) {
        SmdVar **f = v->role == smdRoleWeight ? &dst->weightVar
                     : v->role == smdRoleFreq ? &dst->freqVar
                                              : &dst->labelVar;
        // A table has one weight, one frequency and one label column. If dst already has one, it
        // stays and the copy gets no role.
        if (!*f) {
            *f = n;
            n->role = v->role;
        }
    } else if (v->role) {
        n->role = v->role;
    }
    return n;
}

SmdVar *smdVarDuplicateAt(SmdTable *src, int32_t index, SmdTable *dst, bool deriveName, bool copyFormula) {
    SmdVar *v = smdGetVar(src, index);
    return v ? smdVarDuplicate(src, v, dst, deriveName, copyFormula) : nullptr;
}

// Makes an empty column for the plain values of v, without value table, check, formula or role. A
// column coded over 8-byte numbers therefore gets 8-byte numeric cells, not one-byte codes.
SmdVar *smdVarCloneInto(SmdTable *src, SmdVar *v, SmdTable *dst) {
    int32_t width = v->sourceKind == 3 ? v->src.codes.width : v->cellWidth;
    int32_t type = v->dataType < 0 ? -v->cellWidth : v->dataType;
    if (v->sourceKind == 3 && smdVarType(v) == smdNumeric) type = smdNumeric;
    SmdVar *n = smdVarNew(dst, v->name, width, type, v->modelType, smdVarFormat(v));
    if (!n) return nullptr;
    if (smdAddVar(dst, n, -1) < 0) {
        smdVarDispose(n);
        return nullptr;
    }
    smdVarSetNotes(dst, n, smdVarGetNotes(v));
    return n;
}

// Carries the formula over in its stored form, loading it against dst. Having no formula counts as
// success and leaves the target unlocked by this call.
int32_t smdVarCopyFormula(SmdTable *src, SmdVar *v, SmdTable *dst, SmdVar *target) {
    if (!smdVarFormula(v)) return 1;
    Handle h = exprSaveForColumn(v);
    if (!h) return 0;
    exprLoadStored(dst, target, h);
    target->lock = 1;
    return 1;
}

// Fills the column and table names into a string list pattern. out needs 256 bytes, although the
// result is cut to 31 characters.
void smdVarDerivedName(SmdTable *t, SmdVar *v, unsigned char *out) {
    pstrGetIndStringMax(out, 256, 16018, 54);
    pstrReplaceParam(out, TAG("%0"), v->name);
    pstrReplaceParam(out, TAG("%1"), smdGetNameC(t));
    if (out[0] > 31) out[0] = 31;
}

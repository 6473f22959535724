// Table and column records: creation, disposal, names, notes, flags, roles
// and the field accessors that the rest of the program goes through.
#include "table/smdata.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "formula/services.h"
#include "tables/services.h"

#include <cstring>

#include "kit/sane.h"

// Makes and disposes table and column records and gives the rest of the program access to their
// fields. A table owns its array of columns, its row-state vector and its notes; a disposed column
// goes to a pool list, from which smdVarNew takes records before it allocates. A column's
// sourceKind says which member of its src is in use, so the formula and code functions test or set
// it before they touch src. Live formula records have to be disposed before their columns, since
// smdVarDispose frees the stored form but not the record.
static SmdVar *varPool;  // disposed column records, reused by smdVarNew

// ---- creation and disposal

SmdTable *smdNew(int32_t colCapacity, int32_t rowCapacity) {
    // With no capacity given, room for 10 columns is made. A row capacity of 0 or less makes no
    // state vector, and a negative one also tells smdVarNew to make columns without data.
    if (colCapacity <= 0) colCapacity = 10;
    SmdTable *t = (SmdTable *)MEMNewClearAlert(sizeof(SmdTable), TAG("smdata"));
    if (!t) return nullptr;
    t->vars = (SmdVar **)MEMNewClearAlert(colCapacity * (int32_t)sizeof(SmdVar *), TAG("smVarsList"));
    if (!t->vars) {
        MEMFree(&t);
        return nullptr;
    }
    if (rowCapacity > 0) {
        t->rowStates = (uint16_t *)MEMNewArrayAlert(rowCapacity, 2, TAG("smRowcodes"));
        if (!t->rowStates) {
            MEMFree(&t->vars);
            MEMFree(&t);
            return nullptr;
        }
    }
    // The field has 16 bits, so a larger capacity is recorded as 32767.
    t->colCapacity = (int16_t)(colCapacity > 32767 ? 32767 : colCapacity);
    t->rowCapacity = rowCapacity;
    // Comes last, so a table that could not be completed does not reach the application's list.
    appTableListUpdate(t, 1);
    return t;
}

// Frees what the table owns. The source table in spec.table is left alone, and the column records
// go back to the pool rather than to the memory manager.
void smdDispose(SmdTable *t) {
    if (!t) return;
    appTableListUpdate(t, 2);
    // Formula records listen to the table; they go first, while it is whole.
    for (int32_t i = 0; i < t->colCount; i++)
        if (ExprRecord *rec = smdVarFormula(t->vars[i])) exprDispose(rec);
    for (int32_t i = 0; i < t->colCount; i++) smdVarDispose(t->vars[i]);
    MEMFree(&t->vars);
    MEMFree(&t->rowStates);
    MEMFree(&t->notes);
    MEMFree(&t);
}

void smdDisposeAllTables(SmdTable *first) {
    while (first) {
        // Taken before the dispose, which frees the record that holds the link.
        SmdTable *next = first->next;
        smdDispose(first);
        first = next;
    }
}

void smdFreeVarPool(void) {
    appDisposeTableList();
    while (varPool) {
        SmdVar *v = varPool;
        varPool = v->poolLink;
        MEMFree(&v);
    }
}

// Answers the new head, which the caller has to store; smdListRemove works the same way.
SmdTable *smdListPush(SmdTable *t, SmdTable *head) {
    t->next = head;
    return t;
}

// A table that is not in the list leaves it as it was. The removed table keeps its own next link.
SmdTable *smdListRemove(SmdTable *head, SmdTable *t) {
    if (head == t) return t->next;
    for (SmdTable *p = head; p; p = p->next)
        if (p->next == t) {
            p->next = t->next;
            break;
        }
    return head;
}

SmdTable *smdNextTable(SmdTable *t) { return t ? t->next : nullptr; }

// ---- columns

static bool nameTaken(SmdTable *t, const unsigned char *name) { return t && smdFindVar(t, name) != nullptr; }

// Clashing names get a '2' appended, then the last character counts up.
static void makeUnique(SmdTable *t, unsigned char *name) {
    // A free name is left as it is. With "Height" and "Height2" taken, "Height" becomes "Height2"
    // and then "Height3". At 31 characters there is no room to append, so the last character is
    // raised instead.
    if (!nameTaken(t, name)) return;
    if (name[0] < 31) {
        name[++name[0]] = '2';
    } else {
        name[31]++;
    }
    while (nameTaken(t, name)) name[name[0]]++;
}

// Fills in what the caller left open, through the references. The format packs the field width in
// its high byte and the decimals in its low byte, so width 8 with 99 decimals is 0x0863. A
// negative model type asks for the default of the data type.
static void setDefaults(SmdVar *v, int32_t &cellWidth, int32_t &dataType, int32_t &modelType, int32_t &format) {
    int32_t fw = (format >> 8) & 0xFF, dec = format & 0xFF;
    if (modelType < 0) modelType = dataType == smdCharacter ? 2 : dataType == smdRowState ? 3 : 0;
    switch (dataType) {
        case smdNumeric:
            if (cellWidth == 0) cellWidth = 8;
            if (format == 0) fw = 8, dec = 99;
            else if (fw == 0) fw = 8;
            break;
        case smdCharacter:
            // A character cell holds a length byte and its text, so it is one byte wider than the
            // field: a field width of 20 gives a cell of 21. The field width is then derived back
            // from the cell, so a given cell width wins.
            if (cellWidth == 0) cellWidth = fw ? fw + 1 : 8;
            fw = cellWidth - 1;
            if (modelType == 0) modelType = 2;
            break;
        case smdRowState:
            if (cellWidth == 0) cellWidth = 2;
            modelType = 3;
            v->role = smdRoleRowState;
            fw = 8;
            break;
        default:
            // A negative data type carries the integer's width: -2 gives a cell of 2 bytes and,
            // without a format, a field of 6. The type is then reduced to smdInteger, so from here
            // on cellWidth alone holds the size.
            if (cellWidth == 0) cellWidth = -dataType;
            if (format == 0) fw = cellWidth == 1 ? 4 : cellWidth == 2 ? 6 : 12;
            dec = 0;
            dataType = smdInteger;
            break;
    }
    format = (fw << 8) | dec;
}

// Answers a column that is not yet in the table's array; the table serves for the name check and
// the size of the data. It may be null, and then the name is not checked and no data is made.
SmdVar *smdVarNew(SmdTable *t, ConstStr255Param name, int32_t cellWidth, int32_t dataType, int32_t modelType,
                  int32_t format) {
    SmdVar *v = varPool;
    if (v) {
        varPool = v->poolLink;
        // A pooled record still has its old fields, among them the pool link and pointers to
        // blocks freed with the earlier column.
        blkZero(v, sizeof(SmdVar));
    } else {
        v = (SmdVar *)MEMNewClearAlert(sizeof(SmdVar), TAG("smdVar"));
        if (!v) return nullptr;
    }
    setDefaults(v, cellWidth, dataType, modelType, format);
    v->dataType = (int8_t)dataType;
    v->modelType = (int8_t)modelType;
    v->cellWidth = (int16_t)cellWidth;
    v->fieldWidth = (uint8_t)(format >> 8);
    v->decimals = (uint8_t)format;
    // The whole name field is padded with blanks before the name is copied in, so nothing but
    // blanks follows a short name.
    blkFill(v->name, ' ', sizeof(v->name));
    Str255 nm;
    if (name && name[0]) {
        pstrCopyMax(name, nm, 31);
    } else {
        nm[0] = 0;
        smdVarDefaultName(t, nm);
    }
    makeUnique(t, nm);
    blkCopy(v->name, nm, nm[0] + 1);
    if (t && t->rowCapacity >= 0) {
        // The storage code is read from the data type and cell width, so those fields must be set
        // before this call.
        v->data = smdNewFilledHandle(t, cellWidth, smdVarStorage(v));
        if (!v->data) {
            // The record goes back to the pool; it holds no notes, data or source yet, so nothing
            // else has to be freed.
            v->poolLink = varPool;
            varPool = v;
            return nullptr;
        }
    }
    return v;
}

// A template whose number never shows (no "%1", or one cut off by the name
// length) would try the same taken name for ever: the number then goes at
// the end, after the template cut to make room for it.
static void uniqueTrial(ConstStr255Param templ, int32_t counter, Boolean numberAtEnd, unsigned char *trial) {
    pstrCopy(templ, trial);
    if (!numberAtEnd) {
        pstrReplaceParamLong(trial, TAG("%1"), counter);
    } else {
        pstrReplaceParam(trial, TAG("%1"), TAG(""));
        Str255 digits;
        NumToString(counter, digits);
        // Room for the template once a blank and the digits are set aside: for counter 12 it is 31
        // - 1 - 2 = 28, so the longest result has exactly 31 characters.
        int32_t room = smdMaxVarNameLen() - 1 - digits[0];
        if (trial[0] > room) trial[0] = (unsigned char)room;
        if (trial[0]) trial[++trial[0]] = ' ';
        memcpy(trial + trial[0] + 1, digits + 1, digits[0]);
        trial[0] = (unsigned char)(trial[0] + digits[0]);
    }
    if (trial[0] > smdMaxVarNameLen()) trial[0] = (unsigned char)smdMaxVarNameLen();
}

// Uses the name as a template, or a stock one from the string list when it is empty, and writes
// the free name over it. Numbers are tried from counter + 1 on, and the one that was used is
// answered.
int32_t smdUniqueVarName(SmdTable *t, unsigned char *name, int32_t counter) {
    Str255 templ, trial, next;
    if (name[0]) pstrCopy(name, templ);
    else pstrGetIndStringMax(templ, 256, 16018, 1);
    uniqueTrial(templ, counter + 1, 0, trial);
    uniqueTrial(templ, counter + 2, 0, next);
    // Two trials with different numbers that come out alike show that the number is not visible,
    // so counting on could not reach a free name.
    Boolean numberAtEnd = trial[0] == next[0] && !memcmp(trial + 1, next + 1, trial[0]);
    for (;;) {
        counter++;
        uniqueTrial(templ, counter, numberAtEnd, trial);
        if (!nameTaken(t, trial)) break;
    }
    pstrCopy(trial, name);
    return counter;
}

// Starts from the column count, so a table with 4 columns tries number 5 first. The buffer is also
// input: the caller sets its length to 0 to get the stock template.
int32_t smdVarDefaultName(SmdTable *t, unsigned char *name) { return smdUniqueVarName(t, name, t ? t->colCount : 0); }

// Does not take the column out of its table's array, and pointers to it must be dropped, since
// smdVarNew may hand out the same record for another column.
void smdVarDispose(SmdVar *v) {
    if (!v) return;
    MEMFree(&v->notes);
    if (v->data) DisposeHandle(v->data);
    v->data = nullptr;
    // Both 3 and -3 own a value table, so testing for coded columns alone would leave one behind.
    if ((v->sourceKind == 3 || v->sourceKind == -3) && v->src.codes.table) DisposeHandle(v->src.codes.table);
    if (v->sourceKind == 1 && v->src.formula.blob) DisposeHandle(v->src.formula.blob);
    // Each pass removes the first listener, until the list is empty, and keeps the change count in
    // step.
    while (v->listeners.first) {
        hdlDeinstall(&v->listeners.first, v->listeners.first);
        v->listeners.changeCount--;
    }
    v->poolLink = varPool;
    varPool = v;
}

// ---- table accessors

unsigned char *smdGetNameC(SmdTable *t) {
    pstrCopy(t->spec.fileName, t->spec.nameBuf);
    hostStripFileExtension(t->spec.nameBuf);
    return t->spec.nameBuf;
}

// Cuts the name to 62 characters and replaces colons, which separate folders in classic Mac OS
// paths. "a:b" becomes "a_b".
int32_t smdCopyFileName(ConstStr255Param src, unsigned char *dst) {
    int32_t n = src[0] > 62 ? 62 : src[0];
    for (int32_t i = 1; i <= n; i++) dst[i] = src[i] == ':' ? '_' : src[i];
    dst[0] = (unsigned char)n;
    return n;
}

void smdSetName(SmdTable *t, ConstStr255Param name) { smdCopyFileName(name, t->spec.fileName); }
int32_t smdMaxTitleLen(void) { return 255; }
int32_t smdMaxVarNameLen(void) { return 31; }
unsigned char *smdGetNotes(SmdTable *t) { return t->notes ? *t->notes : nullptr; }

// Notes blocks hold length + 1 bytes; a text of the same length reuses it.
static int32_t setNotesBlock(Str255 **notes, ConstStr255Param text, int32_t maxLen, const unsigned char *tag) {
    int32_t len = text ? text[0] : 0;
    if (len > maxLen) len = maxLen;
    if (len == 0) {
        MEMFree(notes);
        return 1;
    }
    // A block of another length is given up before the new one is made, so when this answers 0 the
    // old notes are gone as well.
    if (*notes && (**notes)[0] != len) MEMFree(notes);
    if (!*notes) {
        *notes = (Str255 *)MEMNewAlert(len + 1, tag);
        if (!*notes) return 0;
    }
    blkCopy(**notes + 1, text + 1, len);
    (**notes)[0] = (unsigned char)len;
    return 1;
}

int32_t smdSetNotes(SmdTable *t, ConstStr255Param text) {
    // Putting no notes where there are none is no change, so the table is not marked as modified.
    if ((!text || !text[0]) && !t->notes) return 1;
    int32_t r = setNotesBlock(&t->notes, text, 255, TAG("smdataNotes"));
    t->modified |= 1;
    return r;
}

uint16_t smdGetFlags(SmdTable *t) { return t->spec.kind; }
void smdSetFlags(SmdTable *t, uint16_t flags) { t->spec.kind = flags; }
// The sign picks the action: 3 sets bit 3 (0x0008) and -3 clears it. As 0 counts as positive, it
// sets bit 0.
uint16_t smdSetFlagBit(SmdTable *t, int32_t n) {
    if (n >= 0) t->spec.kind |= (uint16_t)(1u << n);
    else t->spec.kind &= (uint16_t) ~(1u << -n);
    return t->spec.kind;
}
bool smdIsNativeFile(SmdTable *t) { return t->spec.kind & smdFlagNative; }
bool smdIsView(SmdTable *t) { return t->spec.kind & smdFlagView; }
bool smdHasLinkFlag(SmdTable *t) { return t && (t->spec.kind & smdFlagLinked); }
FileSpecRec *smdGetFileSpec(SmdTable *t) { return &t->spec; }
// Replaces the whole record, and with it the kind flags, the source table, the by-info and the
// data callbacks, which all live in spec.
void smdSetFileBlock(SmdTable *t, const FileSpecRec *rec) { t->spec = *rec; }
SmdTable *smdGetSource(SmdTable *t) { return t->spec.table; }
void smdSetSource(SmdTable *t, SmdTable *src) { t->spec.table = src; }
bool smdHasSource(SmdTable *t) { return t->spec.table != nullptr; }
void *smdGetByInfo(SmdTable *t) { return t->spec.options; }
void smdSetByInfo(SmdTable *t, void *info) { t->spec.options = info; }
void smdSetDataCallbacks(SmdTable *t, SmdGetDataProc g, SmdReleaseDataProc r, SmdGetValueProc v, SmdCellPtrProc c) {
    t->spec.getData = g;
    t->spec.releaseData = r;
    t->spec.getValue = v;
    t->spec.cellPtr = c;
}
int32_t smdGetSaveVersion(SmdTable *t) { return t->spec.saveVersion; }
void smdSetSaveVersion(SmdTable *t, int32_t v) { t->spec.saveVersion = v; }
bool smdIsLocked(SmdTable *t) { return t->lock != 0; }
void smdSetLocked(SmdTable *t, uint16_t lock) { t->lock = lock; }

// A view has the rights of its source, followed down through further views, and its own lock is
// not asked; a view without a source has none.
int32_t smdRowEditRights(SmdTable *t) {
    if (smdIsView(t)) return t->spec.table ? smdRowEditRights(t->spec.table) : 0;
    if ((int16_t)t->spec.kind >= 256) return 0;
    return t->lock == 0 ? 7 : 0;
}
int32_t smdColumnEditRights(SmdTable *t) { return t->lock == 0 ? 3 : 0; }
uint8_t smdIsModified(SmdTable *t) { return t->modified; }
uint8_t smdSetModified(SmdTable *t, uint8_t m) { return t->modified = m; }
int32_t smdGetRowCount(SmdTable *t) { return t->rowCount; }
// Room is made before the count changes, so on failure the table keeps its old count.
int32_t smdSetRowCount(SmdTable *t, int32_t n) {
    if (smdGrowRows(t, n) == 0) return 0;
    t->rowCount = n;
    return 1;
}
int32_t smdGetRowCapacity(SmdTable *t) { return t->rowCapacity; }
void smdSetRowCapacity(SmdTable *t, int32_t n) { t->rowCapacity = n; }
int32_t smdGetColCount(SmdTable *t) { return t->colCount; }
int32_t smdGetColCapacity(SmdTable *t) { return t->colCapacity; }
SmdVar **smdGetVars(SmdTable *t) { return t->vars; }
// An index outside the columns gives null, so callers can pass on the -1 of a failed search.
SmdVar *smdGetVar(SmdTable *t, int32_t i) { return i >= 0 && i < t->colCount ? t->vars[i] : nullptr; }

int32_t smdPtrIndex(int32_t n, void *const *array, const void *value) {
    for (int32_t i = 0; i < n; i++)
        if (array[i] == value) return i;
    return -1;
}
// The null test keeps a missing column from being searched for in the array.
int32_t smdVarIndex(SmdTable *t, SmdVar *v) { return v ? smdPtrIndex(t->colCount, (void *const *)t->vars, v) : -1; }
bool smdPtrListHas(int32_t n, void *const *array, const void *value) { return smdPtrIndex(n, array, value) >= 0; }

// Upper and lower case and diacritics count as different here; smdFindVarNoCase relaxes the case
// alone.
int32_t smdVarIndexByName(SmdTable *t, ConstStr255Param name) {
    for (int32_t i = 0; i < t->colCount; i++)
        if (EqualString(t->vars[i]->name, name, true, true)) return i;
    return -1;
}
SmdVar *smdFindVar(SmdTable *t, ConstStr255Param name) {
    int32_t i = smdVarIndexByName(t, name);
    return i < 0 ? nullptr : t->vars[i];
}
SmdVar *smdFindVarNoCase(SmdTable *t, ConstStr255Param name) {
    for (int32_t i = 0; i < t->colCount; i++)
        if (EqualString(t->vars[i]->name, name, false, true)) return t->vars[i];
    return nullptr;
}
SmdVar *smdFindVarPadded(SmdTable *t, ConstStr255Param name) {
    for (int32_t i = 0; i < t->colCount; i++)
        if (pstrCompare(t->vars[i]->name, name) == 0) return t->vars[i];
    return nullptr;
}

SmdVar *smdGetWeightVar(SmdTable *t) { return t->weightVar; }
SmdVar *smdGetFreqVar(SmdTable *t) { return t->freqVar; }
SmdVar *smdGetLabelVar(SmdTable *t) { return t->labelVar; }
// Writes the role of the new column only; a null column empties the table's pointer and leaves the
// role bytes alone. The frequency and label setters work alike.
void smdSetWeightVar(SmdTable *t, SmdVar *v) {
    t->weightVar = v;
    if (v) v->role = smdRoleWeight;
}
void smdSetFreqVar(SmdTable *t, SmdVar *v) {
    t->freqVar = v;
    if (v) v->role = smdRoleFreq;
}
void smdSetLabelVar(SmdTable *t, SmdVar *v) {
    t->labelVar = v;
    if (v) v->role = smdRoleLabel;
}

// Counts first and then fills a block of exactly that size, in column order. The caller frees it.
// On 0 (no such column) and -1 (no memory) the list pointer is not written, so it should be null
// beforehand.
int32_t smdRoleList(SmdTable *t, int32_t role, SmdVar ***list) {
    int32_t n = 0;
    for (int32_t i = 0; i < t->colCount; i++) n += t->vars[i]->role == role;
    if (n == 0) return 0;
    SmdVar **l = (SmdVar **)MEMNewAlert(n * (int32_t)sizeof(SmdVar *), TAG("RolesList"));
    if (!l) return -1;
    for (int32_t i = 0, k = 0; i < t->colCount; i++)
        if (t->vars[i]->role == role) l[k++] = t->vars[i];
    *list = l;
    return n;
}

int32_t smdGetRoles(SmdTable *t, SmdRoles *r) {
    // Gives the list pointers a null start, which the cleanup below relies on when a list was not
    // made.
    blkZero(r, sizeof(*r));
    r->xCount = smdRoleList(t, smdRoleX, &r->xList);
    r->yCount = smdRoleList(t, smdRoleY, &r->yList);
    r->weight = t->weightVar;
    r->freq = t->freqVar;
    r->label = t->labelVar;
    if (r->xCount < 0 || r->yCount < 0) {
        smdRolesFree(r);
        return 0;
    }
    return 1;
}

// Keeps the counts, whereas smdRolesFree also sets them to 0.
void smdRolesFreeLists(SmdRoles *r) {
    MEMFree(&r->xList);
    MEMFree(&r->yList);
}
void smdRolesFree(SmdRoles *r) {
    smdRolesFreeLists(r);
    r->xCount = r->yCount = 0;
}

// Without all, both counts are -1 while smdApplyRoles runs. They are put back afterwards, so the
// caller's record still matches its lists.
int32_t smdApplyRolesMasked(SmdTable *t, SmdRoles *r, bool all) {
    if (all) return smdApplyRoles(t, r);
    int32_t x = r->xCount, y = r->yCount;
    r->xCount = r->yCount = -1;
    int32_t res = smdApplyRoles(t, r);
    r->xCount = x;
    r->yCount = y;
    return res;
}

uint16_t *smdGetRowStates(SmdTable *t) { return t->rowStates; }
// Swaps the pointer alone: the old vector is not freed, and the kept counts stay as they were
// until rowStateRecount is called.
void smdSetRowStates(SmdTable *t, uint16_t *states) { t->rowStates = states; }
HandlerRec *smdGetWindowListeners(SmdTable *t) { return t->rowStateListeners; }
int32_t smdIsOwner(SmdTable *t, int32_t priority) { return hdlCountPriority(t->owners.first, priority); }
// Owners or row-state listeners are enough, whatever their priority.
bool smdHasDependents(SmdTable *t) { return t->owners.changeCount > 0 || t->rowStateListeners; }

// ---- column accessors

unsigned char *smdVarName(SmdVar *v) { return v->name; }
// Unlike smdVarNew, this does not look for a clash with another column; smdUniqueVarName can
// supply a free name first.
void smdVarSetName(SmdTable *t, SmdVar *v, ConstStr255Param name) {
    blkFill(v->name, ' ', sizeof(v->name));
    pstrCopyMax(name, v->name, 31);
    if (t) t->modified |= 1;
}
// Integers of any width answer 1 here, while smdVarTypeCode answers the negative width, such as -2
// for a 2-byte column.
int32_t smdVarType(SmdVar *v) { return v->dataType < 0 ? 1 : v->dataType; }
int32_t smdVarTypeCode(SmdVar *v) { return v->dataType < 0 ? -v->cellWidth : v->dataType; }
int32_t smdVarIntWidth(SmdVar *v) { return v->dataType < 0 ? v->cellWidth : 0; }
int32_t smdVarStorage(SmdVar *v) {
    if (v->sourceKind == 3) return smdCodedStorage;
    return v->dataType < 0 ? -v->cellWidth : v->dataType;
}
// A negative type is stored as -1, so its width is lost here and cellWidth keeps its old value.
// Character and row-state columns also get the model type that fits them.
void smdVarSetType(SmdTable *t, SmdVar *v, int32_t type) {
    v->dataType = (int8_t)(type < 0 ? -1 : type);
    if (type == smdCharacter || type == smdRowState) smdVarSetModelType(t, v, type == smdCharacter ? 2 : 3);
}
int32_t smdVarModelType(SmdVar *v) { return v->modelType; }
int32_t smdVarWidth(SmdVar *v) { return v->cellWidth; }
// The cell width is the size in storage. Decoded, a coded column has the width of its value
// table's entries and a numeric one 8 bytes.
int32_t smdVarValueWidth(SmdVar *v, bool decoded) {
    if (decoded && v->sourceKind == 3) return v->src.codes.width;
    if (decoded && smdVarType(v) == smdNumeric) return 8;
    return v->cellWidth;
}
int32_t smdVarEntryWidth(SmdVar *v) { return v->sourceKind == 3 ? v->src.codes.width : v->cellWidth; }
int32_t smdVarFormat(SmdVar *v) { return (v->fieldWidth << 8) | v->decimals; }
void smdVarSetFormat(SmdVar *v, int32_t format) {
    v->fieldWidth = (uint8_t)(format >> 8);
    v->decimals = (uint8_t)format;
}
int32_t smdVarFieldWidth(SmdVar *v) { return v->fieldWidth; }
int32_t smdVarDecimals(SmdVar *v) { return v->decimals; }
int32_t smdVarRole(SmdVar *v) { return v->role; }
void smdVarSetRoleByte(SmdVar *v, int32_t role) { v->role = (int8_t)role; }
unsigned char *smdVarGetNotes(SmdVar *v) { return v->notes ? *v->notes : nullptr; }
// Notes of a column are cut to 254 characters, one fewer than a table's. The table may be null,
// and then nothing is marked as modified.
int32_t smdVarSetNotes(SmdTable *t, SmdVar *v, ConstStr255Param text) {
    if ((!text || !text[0]) && !v->notes) return 1;
    int32_t r = setNotesBlock(&v->notes, text, 254, TAG("smdVarNotes"));
    if (t) t->modified |= 1;
    return r;
}
Handle smdVarDataHandle(SmdVar *v) { return v->data; }
void smdVarSetDataHandle(SmdVar *v, Handle h) { v->data = h; }
SmdVar *smdVarSelf(SmdVar *v) { return v; }
bool smdVarHasListeners(SmdVar *v) { return v->listeners.first != nullptr; }
SmdVar *smdVarSource(SmdVar *v) { return v->sourceVar; }
void smdVarSetSource(SmdTable *t, SmdVar *v, SmdVar *src) { v->sourceVar = src; }
bool smdVarHasSource(SmdVar *v) { return v->sourceVar != nullptr; }
// Follows the source links until a column has data of its own, which may be v itself. The guard
// ends the walk after 64 columns, so links that form a ring cannot hang it.
SmdVar *smdVarDataOwner(SmdVar *v) {
    for (int32_t guard = 0; v && guard < 64; guard++, v = v->sourceVar)
        if (v->data) return v;
    return nullptr;
}
bool smdVarIsLocked(SmdVar *v) { return v->lock != 0; }
// Answers 1 when the lock changed. Unlocking is refused for a formula column and for one without
// data of its own.
int32_t smdVarSetLockRaw(SmdTable *t, SmdVar *v, int32_t lock) {
    if (v->lock == lock) return 0;
    if (lock == 0 && (v->sourceKind == 1 || !v->data)) return 0;
    v->lock = (int16_t)lock;
    return 1;
}
bool smdVarPassesAll(SmdVar *v) { return v->flags & 1; }
// Sets the bit that smdVarPassesAll reads. The table is marked as modified only when the bit
// really changes.
void smdVarSetLaunchFlag(SmdTable *t, SmdVar *v, bool on) {
    int16_t f = (int16_t)(on ? v->flags | 1 : v->flags & ~1);
    if (f == v->flags) return;
    v->flags = f;
    if (t) t->modified |= 1;
}
// The mask has one bit per type from bit 1 and one per model type from bit 8; either match is
// enough. A character column (type 2) of model type 2 passes with 0x0004 or 0x0400. A column with
// the launch flag passes any mask.
bool smdVarMatchesMask(SmdVar *v, int32_t mask) {
    int32_t type = smdVarType(v);
    if (smdVarPassesAll(v)) return true;
    if (type >= 1 && type <= 3 && (mask & (1 << type))) return true;
    return v->modelType >= 0 && v->modelType <= 3 && (mask & (1 << (8 + v->modelType)));
}
bool smdVarNotGroupCol(SmdTable *t, SmdVar *v) { return !summIsGroupCol(t, v); }

// ---- source kinds

bool smdVarHasFormula(SmdVar *v) { return v->sourceKind == 1; }
ExprRecord *smdVarFormula(SmdVar *v) { return v->sourceKind == 1 ? v->src.formula.record : nullptr; }
// A formula column can hold a live record, a stored blob or both. Taking the record away keeps
// kind 1 as long as a blob is left.
void smdVarSetFormula(SmdTable *t, SmdVar *v, ExprRecord *rec) {
    if (rec) {
        // Under another kind these bytes may belong to something else, so the blob is cleared
        // before the kind says that it is valid.
        if (v->sourceKind != 1) v->src.formula.blob = nullptr;
        v->sourceKind = 1;
        v->src.formula.record = rec;
    } else if (v->sourceKind == 1) {
        v->src.formula.record = nullptr;
        if (!v->src.formula.blob) v->sourceKind = 0;
    }
}
void smdVarSetFormulaBlob(SmdTable *t, SmdVar *v, Handle h) {
    if (v->sourceKind != 1) v->src.formula.record = nullptr;
    v->sourceKind = 1;
    v->src.formula.blob = h;
}
// The handle passes to the caller, and the column forgets it. With no live record left, the column
// has no formula any more.
Handle smdVarTakeFormulaBlob(SmdVar *v) {
    if (v->sourceKind != 1) return nullptr;
    Handle h = v->src.formula.blob;
    v->src.formula.blob = nullptr;
    if (!v->src.formula.record) v->sourceKind = 0;
    return h;
}
// With a live record it answers 1 and a new handle, or 0 when saving failed. Otherwise it answers
// the source kind with a null handle, so 1 without a handle means that just the stored blob is
// there.
int32_t smdVarSaveFormula(SmdTable *t, SmdVar *v, Handle *out) {
    *out = nullptr;
    if (v->sourceKind != 1 || !v->src.formula.record) return v->sourceKind;
    *out = exprSaveForColumn(v);
    return *out ? 1 : 0;
}
// Takes a handle and a kind as smdVarSaveFormula gives them. For kinds other than 1, src is not
// touched and must still hold what belongs to that kind.
void smdVarRestoreFormula(SmdVar *v, Handle h, int32_t kind) {
    v->sourceKind = (int16_t)kind;
    if (kind == 1) {
        v->src.formula.record = nullptr;
        v->src.formula.blob = h;
    }
}
void smdVarReloadFormula(SmdTable *t, SmdVar *v) {
    if (v->sourceKind != 1 || !v->src.formula.blob) return;
    Handle h = v->src.formula.blob;
    // The column lets go of the handle before passing it on, so it is not still holding it while
    // the formula is loaded.
    v->src.formula.blob = nullptr;
    exprLoadStored(t, v, h);
}
int32_t smdVarFormulaRefersTo(SmdVar *v, SmdVar **list, int32_t n) {
    ExprRecord *f = smdVarFormula(v);
    if (!f) return 0;
    for (int32_t i = 0; i < n; i++)
        if (exprColumnRefCount(f, list[i]) > 0) return i;
    return -1;
}
bool smdVarIsCoded(SmdVar *v) { return v->sourceKind == 3; }
bool smdVarHasValueCheck(SmdVar *v) { return v->sourceKind == 2; }
// Reports the kinds from 2 up; a formula (1) and the negative kinds read as 0, so ask
// smdVarHasFormula for the former.
int32_t smdVarSourceKind(SmdVar *v) { return v->sourceKind >= 2 ? v->sourceKind : 0; }
smdValueCheckRec *smdVarValueCheck(SmdVar *v) { return v->sourceKind == 2 ? &v->src.check : nullptr; }
// Kind -3 still has its table and code width, though the column does not count as coded and its
// code count reads 0.
Handle smdVarValueTable(SmdVar *v) { return v->sourceKind == 3 || v->sourceKind == -3 ? v->src.codes.table : nullptr; }
int32_t smdVarCodeCount(SmdVar *v) { return v->sourceKind == 3 ? v->src.codes.count : 0; }
void smdVarSetCodeCount(SmdVar *v, int32_t n) {
    if (v->sourceKind == 3) v->src.codes.count = (int16_t)n;
}
int32_t smdVarCodeWidth(SmdVar *v) { return v->sourceKind == 3 || v->sourceKind == -3 ? v->src.codes.width : 0; }

// The data table record and the column record.
//
// A table is the program's document: typed columns of equal length, one
// row-state word per row, a name, notes, three table-wide role columns, a
// lock, a modified mark and the listener lists of everything that depends on
// it. Everything reaches the data through the smd* operations of this folder.
// The head of SmdTable after `next` is the open-file record, so that a file
// read or save can copy the whole record over it in one move.
#pragma once
#include "table/smdbase.h"

struct SmdTable;
struct SmdVar;
struct ExprRecord;

typedef Handle (*SmdGetDataProc)(SmdTable *t, SmdVar *v);
typedef Handle (*SmdReleaseDataProc)(SmdTable *t, SmdVar *v, Handle h);
typedef void (*SmdGetValueProc)(SmdTable *t, SmdVar *v, int32_t row, void *out);
typedef void *(*SmdCellPtrProc)(SmdTable *t, SmdVar *v, int32_t row);

// The open-file record that file selection fills and every table keeps.
struct FileSpecRec {
    int16_t vRefNum;
    int32_t dirID;
    Str255 fileName;
    uint16_t kind;    // file kind word; the table's flag word
    int16_t subKind;  // import sub-kind
    SmdTable *table;  // already-read table; a table's source table
    void *options;    // importer options; a table's by-info
    int32_t saveVersion;
    SmdGetDataProc getData;
    SmdReleaseDataProc releaseData;
    SmdGetValueProc getValue;
    SmdCellPtrProc cellPtr;
    Str255 nameBuf;
};

// Flag word bits of a table.
enum : uint16_t {
    smdFlagNative = 0x0001,
    smdFlagText = 0x0002,
    smdFlagTransport = 0x0010,
    smdFlagInPlace = 0x0080,
    smdFlagSummary = 0x0100,
    smdFlagByGroup = 0x0200,
    smdFlagView = 0x0400,
    smdFlagLinked = 0x0800,
    smdFlagTempFile = 0x8000,
};

struct SmdTable {
    SmdTable *next;
    FileSpecRec spec;
    Str255 *notes;  // Pascal string block "smdataNotes", or none
    uint16_t lock;
    int32_t rowCount;
    int32_t rowCapacity;
    int16_t colCount;
    int16_t colCapacity;
    SmdVar **vars;
    SmdVar *weightVar;
    SmdVar *freqVar;
    SmdVar *labelVar;
    HandlerList owners;  // change count is the owner count
    HandlerRec *lists[3];
    HandlerRec *rowStateListeners;
    uint16_t *rowStates;
    int32_t selCount, excludedCount, hiddenCount, labelledCount;
    uint8_t modified;
    uint8_t keptForReports;  // its window closed, left open for the reports on it
};

// Range check held by value-checked columns.
struct smdValueCheckRec {
    double low, high;        // as entered
    double effLow, effHigh;  // what the test compares with
    int16_t kind;
};

struct SmdVar {
    Str31 name;
    int8_t dataType;   // 1 numeric, 2 character, 3 row state, -1 integer storage
    int8_t modelType;  // 0 continuous, 1 ordinal, 2 nominal, 3 row state
    uint8_t fieldWidth;
    uint8_t decimals;
    int16_t cellWidth;
    int16_t lock;
    Str255 *notes;       // "smdVarNotes"
    int16_t sourceKind;  // 0 plain, 1 formula, 2 check, 3 coded, -2 suspended, -3 empty table
    union {
        struct {
            ExprRecord *record;
            Handle blob;
        } formula;
        smdValueCheckRec check;
        struct {
            Handle table;
            int16_t count;
            int16_t width;
        } codes;
    } src;
    int16_t index;
    Handle data;
    HandlerList listeners;
    SmdVar *poolLink;
    int8_t role;
    int16_t flags;
    SmdVar *sourceVar;
};

struct SmdRoles {
    int32_t xCount;
    SmdVar **xList;
    int32_t yCount;
    SmdVar **yList;
    SmdVar *weight;
    SmdVar *freq;
    SmdVar *label;
};

// Data types, storage codes and roles.
enum {
    smdNumeric = 1,
    smdCharacter = 2,
    smdRowState = 3,
    smdInteger = -1,
    smdCodedStorage = 4,
    smdRoleX = 1,
    smdRoleY = 2,
    smdRoleWeight = 3,
    smdRoleFreq = 4,
    smdRoleLabel = 5,
    smdRoleRowState = 6,
};

// Creation and disposal.
SmdTable *smdNew(int32_t colCapacity, int32_t rowCapacity);
void smdDispose(SmdTable *t);
void smdDisposeAllTables(SmdTable *first);
void smdFreeVarPool(void);
SmdTable *smdListPush(SmdTable *t, SmdTable *head);
SmdTable *smdListRemove(SmdTable *head, SmdTable *t);
SmdTable *smdNextTable(SmdTable *t);
SmdVar *smdVarNew(SmdTable *t, ConstStr255Param name, int32_t cellWidth, int32_t dataType, int32_t modelType,
                  int32_t format);
int32_t smdVarDefaultName(SmdTable *t, unsigned char *name);
int32_t smdUniqueVarName(SmdTable *t, unsigned char *name, int32_t counter);
void smdVarDispose(SmdVar *v);

// Table accessors.
unsigned char *smdGetNameC(SmdTable *t);
void smdSetName(SmdTable *t, ConstStr255Param name);
int32_t smdCopyFileName(ConstStr255Param src, unsigned char *dst);
int32_t smdMaxTitleLen(void);
int32_t smdMaxVarNameLen(void);
unsigned char *smdGetNotes(SmdTable *t);
int32_t smdSetNotes(SmdTable *t, ConstStr255Param text);
uint16_t smdGetFlags(SmdTable *t);
void smdSetFlags(SmdTable *t, uint16_t flags);
uint16_t smdSetFlagBit(SmdTable *t, int32_t n);
bool smdIsNativeFile(SmdTable *t);
bool smdIsView(SmdTable *t);
bool smdHasLinkFlag(SmdTable *t);
FileSpecRec *smdGetFileSpec(SmdTable *t);
void smdSetFileBlock(SmdTable *t, const FileSpecRec *rec);
SmdTable *smdGetSource(SmdTable *t);
void smdSetSource(SmdTable *t, SmdTable *src);
bool smdHasSource(SmdTable *t);
void *smdGetByInfo(SmdTable *t);
void smdSetByInfo(SmdTable *t, void *info);
void smdSetDataCallbacks(SmdTable *t, SmdGetDataProc g, SmdReleaseDataProc r, SmdGetValueProc v, SmdCellPtrProc c);
int32_t smdGetSaveVersion(SmdTable *t);
void smdSetSaveVersion(SmdTable *t, int32_t v);
bool smdIsLocked(SmdTable *t);
void smdSetLocked(SmdTable *t, uint16_t lock);
int32_t smdRowEditRights(SmdTable *t);
int32_t smdColumnEditRights(SmdTable *t);
uint8_t smdIsModified(SmdTable *t);
uint8_t smdSetModified(SmdTable *t, uint8_t m);
int32_t smdGetRowCount(SmdTable *t);
int32_t smdSetRowCount(SmdTable *t, int32_t n);
int32_t smdGetRowCapacity(SmdTable *t);
void smdSetRowCapacity(SmdTable *t, int32_t n);
int32_t smdGetColCount(SmdTable *t);
int32_t smdGetColCapacity(SmdTable *t);
SmdVar **smdGetVars(SmdTable *t);
SmdVar *smdGetVar(SmdTable *t, int32_t i);
int32_t smdPtrIndex(int32_t n, void *const *array, const void *value);
int32_t smdVarIndex(SmdTable *t, SmdVar *v);
int32_t smdVarIndexByName(SmdTable *t, ConstStr255Param name);
SmdVar *smdFindVar(SmdTable *t, ConstStr255Param name);
SmdVar *smdFindVarNoCase(SmdTable *t, ConstStr255Param name);
SmdVar *smdFindVarPadded(SmdTable *t, ConstStr255Param name);
bool smdPtrListHas(int32_t n, void *const *array, const void *value);
SmdVar *smdGetWeightVar(SmdTable *t);
SmdVar *smdGetFreqVar(SmdTable *t);
SmdVar *smdGetLabelVar(SmdTable *t);
void smdSetWeightVar(SmdTable *t, SmdVar *v);
void smdSetFreqVar(SmdTable *t, SmdVar *v);
void smdSetLabelVar(SmdTable *t, SmdVar *v);
int32_t smdGetRoles(SmdTable *t, SmdRoles *r);
int32_t smdRoleList(SmdTable *t, int32_t role, SmdVar ***list);
void smdRolesFreeLists(SmdRoles *r);
void smdRolesFree(SmdRoles *r);
int32_t smdApplyRolesMasked(SmdTable *t, SmdRoles *r, bool all);
uint16_t *smdGetRowStates(SmdTable *t);
void smdSetRowStates(SmdTable *t, uint16_t *states);
HandlerRec *smdGetWindowListeners(SmdTable *t);
int32_t smdIsOwner(SmdTable *t, int32_t priority);
bool smdHasDependents(SmdTable *t);

// Column accessors.
unsigned char *smdVarName(SmdVar *v);
void smdVarSetName(SmdTable *t, SmdVar *v, ConstStr255Param name);
int32_t smdVarType(SmdVar *v);
int32_t smdVarTypeCode(SmdVar *v);
int32_t smdVarIntWidth(SmdVar *v);
int32_t smdVarStorage(SmdVar *v);
void smdVarSetType(SmdTable *t, SmdVar *v, int32_t type);
int32_t smdVarModelType(SmdVar *v);
int32_t smdVarWidth(SmdVar *v);
int32_t smdVarValueWidth(SmdVar *v, bool decoded);
int32_t smdVarEntryWidth(SmdVar *v);
int32_t smdVarFormat(SmdVar *v);
void smdVarSetFormat(SmdVar *v, int32_t format);
int32_t smdVarFieldWidth(SmdVar *v);
int32_t smdVarDecimals(SmdVar *v);
int32_t smdVarRole(SmdVar *v);
void smdVarSetRoleByte(SmdVar *v, int32_t role);
unsigned char *smdVarGetNotes(SmdVar *v);
int32_t smdVarSetNotes(SmdTable *t, SmdVar *v, ConstStr255Param text);
Handle smdVarDataHandle(SmdVar *v);
void smdVarSetDataHandle(SmdVar *v, Handle h);
SmdVar *smdVarSelf(SmdVar *v);
bool smdVarHasListeners(SmdVar *v);
SmdVar *smdVarSource(SmdVar *v);
void smdVarSetSource(SmdTable *t, SmdVar *v, SmdVar *src);
bool smdVarHasSource(SmdVar *v);
SmdVar *smdVarDataOwner(SmdVar *v);
bool smdVarIsLocked(SmdVar *v);
int32_t smdVarSetLockRaw(SmdTable *t, SmdVar *v, int32_t lock);
bool smdVarPassesAll(SmdVar *v);
void smdVarSetLaunchFlag(SmdTable *t, SmdVar *v, bool on);
bool smdVarMatchesMask(SmdVar *v, int32_t mask);
bool smdVarNotGroupCol(SmdTable *t, SmdVar *v);

// Source kinds.
bool smdVarHasFormula(SmdVar *v);
ExprRecord *smdVarFormula(SmdVar *v);
void smdVarSetFormula(SmdTable *t, SmdVar *v, ExprRecord *rec);
void smdVarSetFormulaBlob(SmdTable *t, SmdVar *v, Handle h);
Handle smdVarTakeFormulaBlob(SmdVar *v);
int32_t smdVarSaveFormula(SmdTable *t, SmdVar *v, Handle *out);
void smdVarRestoreFormula(SmdVar *v, Handle h, int32_t kind);
void smdVarReloadFormula(SmdTable *t, SmdVar *v);
int32_t smdVarFormulaRefersTo(SmdVar *v, SmdVar **list, int32_t n);
bool smdVarIsCoded(SmdVar *v);
bool smdVarHasValueCheck(SmdVar *v);
int32_t smdVarSourceKind(SmdVar *v);
smdValueCheckRec *smdVarValueCheck(SmdVar *v);
Handle smdVarValueTable(SmdVar *v);
int32_t smdVarCodeCount(SmdVar *v);
void smdVarSetCodeCount(SmdVar *v, int32_t n);
int32_t smdVarCodeWidth(SmdVar *v);

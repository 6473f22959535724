// Live subset views: tables that show chosen columns and rows of a source
// table through it, with row states and changes flowing both ways; and the
// by-group subset tables of a linked summary table.
#pragma once
#include "table/smdata.h"
#include "table/smdlisten.h"

struct SmdSubView {
    int32_t flags;    // 0x1 passing own changes to the source, 0x2 applying the source's
    int32_t *rows;    // view row -> source row; rows the view deleted wait at its tail
    int32_t *map;     // source row -> view row, -1 when not shown
    int32_t rowsLen;  // entries of rows: the view's rows, then the deleted ones
    int32_t mapLen;   // entries of map
    HandlerRec *srcStateNode;
    HandlerRec *viewStateNode;
    SmdListenerBundle *srcBundle;
    SmdListenerBundle *viewBundle;
};

struct SmdByGroupPair {
    SmdTable *view;
    SmdListenerBundle *bundle;
};

SmdTable *smdNewSubView(SmdTable *src, int32_t n, SmdVar **vars, const int32_t *rowList, ConstStr255Param title);
int32_t smdSubViewSrcRow(SmdTable *view, int32_t row);
int32_t smdCountLinkedVars(SmdTable *t);
SmdVar *smdFindLinkedVar(SmdTable *view, SmdVar *srcVar);
void smdSubViewDetach(SmdTable *view, SmdSubView *rec);
Handle smdSubViewGetData(SmdTable *t, SmdVar *v);
Handle smdSubViewReleaseData(SmdTable *t, SmdVar *v, Handle h);
void smdSubViewGetValue(SmdTable *t, SmdVar *v, int32_t row, void *out);
void *smdSubViewCellPtr(SmdTable *t, SmdVar *v, int32_t row);

int32_t smdByGroupsInit(SmdTable *summary, bool all);
int32_t smdByGroupBegin(SmdTable *summary, void *window);
SmdTable *smdByGroupNext(SmdTable *summary, int32_t flag);
SmdTable *smdByGroupTableFor(SmdTable *t, int32_t i);
SmdTable *smdByGroupView(SmdTable *summary, int32_t i);
int32_t smdByGroupSubsetOwner(intptr_t summary, intptr_t view, int32_t code, void *data);
void smdByGroupsFree(SmdTable *summary);
bool smdIsByGroupView(SmdTable *t);
int32_t smdRolesToSubset(SmdTable *summary, const SmdRoles *roles, SmdTable *view, SmdRoles *out);

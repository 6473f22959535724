// Retyping columns (rewriting their cells in another storage) and copying them.
#pragma once
#include "table/smdata.h"

// The copying calls take the source table and the destination table separately, so a column can be
// built in a table other than its own; the subset views make their linked columns this way,
// through smdVarDuplicate with both flags false.
int32_t smdVarRetype(SmdTable *t, SmdVar *v, int32_t format, int32_t target);
int32_t smdVarRetypeCodes(SmdTable *t, SmdVar *v, int32_t format, int32_t target);
int32_t smdVarSetCellWidth(SmdTable *t, SmdVar *v, int32_t width, Handle *oldOut);
int32_t smdVarChangeStorage(SmdTable *t, SmdVar *v, int32_t target);
SmdVar *smdVarDuplicate(SmdTable *src, SmdVar *v, SmdTable *dst, bool deriveName, bool copyFormula);
SmdVar *smdVarDuplicateAt(SmdTable *src, int32_t index, SmdTable *dst, bool deriveName, bool copyFormula);
SmdVar *smdVarCloneInto(SmdTable *src, SmdVar *v, SmdTable *dst);
int32_t smdVarCopyFormula(SmdTable *src, SmdVar *v, SmdTable *dst, SmdVar *target);
void smdVarDerivedName(SmdTable *t, SmdVar *v, unsigned char *out);

// Handlers of the descriptor slots that the registry fills for the
// operators, literals and references: insertion defaults, type rules, usage
// hooks and the stored bytes of both formats.
#pragma once
#include "formula/registry.h"

// Insertion defaults (the calculator calls them when the user picks a function).
int32_t exprOperatorInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprLogInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprRoundInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprMungInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprSubsInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprWordInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprItemInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprCountInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprIfInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprMatchInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprChooseInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprRangeInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprAssignInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprDateInsert(ExprRecord *rec, FrmDescriptor *d);
int32_t exprTodayInsert(ExprRecord *rec, FrmDescriptor *d);

// Type rules.
ExprNode *exprSubsTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprWordTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprContainsTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprMungTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprCompareTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprConditionalTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprAssignTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprMissingTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprStateOfTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprStateMakerTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprCountTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprTextToNumberTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprNumberToTextTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprSameTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprRefTypeCheck(ExprNode *node, uint32_t expected);
ExprNode *exprListRefTypeCheck(ExprNode *node, uint32_t expected);

// Usage hooks.
void exprAggregateOnAdd(ExprNode *node);
void exprAggregateOnRemove(ExprNode *node);
void exprRowCountOnAdd(ExprNode *node);
void exprRowCountOnRemove(ExprNode *node);
void exprPiOnAdd(ExprNode *node);
void exprEOnAdd(ExprNode *node);
void exprColumnRefOnAdd(ExprNode *node);
void exprColumnRefOnRemove(ExprNode *node);
void exprRowStateRefOnAdd(ExprNode *node);
void exprRowStateRefOnRemove(ExprNode *node);
Boolean exprIsTargetOfAssign(ExprNode *node);

// Stored bytes (current format).
int32_t exprNumberSave(ExprNode *node, Handle acc);
int32_t exprNumberLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored);
int32_t exprTextSave(ExprNode *node, Handle acc);
int32_t exprTextLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored);
int32_t exprRowStateSave(ExprNode *node, Handle acc);
int32_t exprRowStateLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored);
int32_t exprIndexLetterSave(ExprNode *node, Handle acc);
int32_t exprIndexLetterLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored);
int32_t exprColumnRefSave(ExprNode *node, Handle acc);
int32_t exprColumnRefLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored);
int32_t exprListRefSave(ExprNode *node, Handle acc);
int32_t exprParmRefLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored);
int32_t exprVarRefLoad(ExprNode *node, uint8_t *payload, const uint8_t *stored);

// Stored bytes (old format).
ExprNodes exprIndexLetterFromOld(const uint8_t *entry, ExprNodes children);
ExprNodes exprBigOperatorFromOld(const uint8_t *entry, ExprNodes children);
ExprNodes exprNumberFromOld(const uint8_t *entry, ExprNodes children);
ExprNodes exprTextFromOld(const uint8_t *entry, ExprNodes children);
ExprNodes exprRowStateFromOld(const uint8_t *entry, ExprNodes children);
ExprNodes exprColumnRefFromOld(const uint8_t *entry, ExprNodes children);
ExprNodes exprParmFromOld(const uint8_t *entry, ExprNodes children);
int32_t exprIndexLetterToOld(ExprNode *node, uint8_t *entry);
int32_t exprRowStateToOld(ExprNode *node, uint8_t *entry);
int32_t exprNumberToOld(ExprNode *node, uint8_t *entry);
int32_t exprTextToOld(ExprNode *node, uint8_t *entry);
int32_t exprColumnRefToOld(ExprNode *node, uint8_t *entry);
int32_t exprParmToOld(ExprNode *node, uint8_t *entry);

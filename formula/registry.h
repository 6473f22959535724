// The function registry: one descriptor per formula function, keyed by its
// four-character code in an unbalanced binary search tree built once at
// start-up. A descriptor says what the engine knows of a function without
// running it and holds the sixteen handlers that act on its nodes.
#pragma once
#include "formula/nodes.h"

typedef int32_t (*FrmInsertProc)(ExprRecord *rec, FrmDescriptor *d);
typedef void (*FrmNodeProc)(ExprNode *node);
typedef ExprNode *(*FrmTypeCheckProc)(ExprNode *node, uint32_t expected);
typedef int32_t (*FrmSaveProc)(ExprNode *node, Handle accumulator);
typedef int32_t (*FrmLoadProc)(ExprNode *node, uint8_t *payload, const uint8_t *stored);
typedef ExprNodes (*FrmFromOldProc)(const uint8_t *entry, ExprNodes children);
typedef int32_t (*FrmToOldProc)(ExprNode *node, uint8_t *entry);
typedef int32_t (*FrmStepProc)(ExprNode *node);
typedef ExprNodes (*FrmDeriveProc)(ExprNodes tree, ExprNodes extra, void *variable, uint32_t kind);
typedef int32_t (*FrmAssignProc)(ExprNode *node, void *typedValue);

struct FrmHandlers {
    FrmInsertProc frmInsert;
    FrmNodeProc frmOnAdd;
    FrmNodeProc frmOnRemove;
    FrmNodeProc frmMeasure;
    FrmNodeProc frmPlace;
    FrmNodeProc frmDraw;
    FrmTypeCheckProc frmTypeCheck;
    FrmSaveProc frmSave;
    FrmLoadProc frmLoad;
    FrmFromOldProc frmFromOld;
    FrmToOldProc frmToOld;
    FrmStepProc frmPrepare;
    FrmStepProc frmEvaluate;
    FrmStepProc frmFinish;
    FrmDeriveProc frmDerive;
    FrmAssignProc frmAssign;
};

struct FrmDescriptor {
    FrmDescriptor *lower;
    FrmDescriptor *higher;
    uint16_t payloadSize;
    uint32_t flags;
    uint32_t resultType;
    uint32_t code;
    uint32_t precedence;
    uint16_t savedSize;
    uint16_t fixedArgs;
    uint16_t groupArgs;
    uint16_t trailingArgs;
    FrmHandlers h;
    uint16_t nameList;  // 27398 when the function has a name string, else 0
    uint16_t nameIndex;
};

// Descriptor flags.
enum : uint32_t {
    frmOwnArguments = 0x01,
    frmNoParentheses = 0x02,
    frmGroupEditable = 0x04,
    frmChainCommutative = 0x08,
    frmChainOrdered = 0x10,
    frmTakesSubscript = 0x20,
    frmSymbolName = 0x40,
};
// Descriptor sizes of the two forms: without and with a name string.
enum { frmSizeUnnamed = 98, frmSizeNamed = 102, frmNameList = 27398 };

// Four-character codes, most significant byte first.
constexpr uint32_t frmCode(const char (&c)[5]) {
    return ((uint32_t)(uint8_t)c[0] << 24) | ((uint32_t)(uint8_t)c[1] << 16) | ((uint32_t)(uint8_t)c[2] << 8) |
           (uint32_t)(uint8_t)c[3];
}
constexpr uint32_t frmCodeBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return ((uint32_t)a << 24) | ((uint32_t)b << 16) | ((uint32_t)c << 8) | d;
}
enum : uint32_t {
    kCodeMissing = frmCode("miss"),
    kCodeColumn = frmCode("col "),
    kCodeNumber = frmCode("#   "),
    kCodeText = 0xD2D32020,      // “”
    kCodeRowState = 0xA8202020,  // ®
    kCodeParm = frmCode("parm"),
    kCodeVar = frmCode("var "),
    kCodeIndex = frmCode("j   "),
    kCodeSum = 0xB7202020,      // ∑
    kCodeProduct = 0xB8202020,  // ∏
    kCodeRow = frmCode("row "),
    kCodeParens = frmCode("()  "),
    kCodeNegate = 0xD0202020,  // – unary minus
    kCodeAssign = frmCodeBytes('|', 0xC7, '=', ' '),
    kCodeIf = frmCode("if  "),
    kCodeMatch = frmCode("matc"),
    kCodeChoose = frmCode("choo"),
    kCodeAdd = frmCode("+   "),
    kCodeSub = frmCode("-   "),
    kCodeMul = frmCode("*   "),
    kCodeDiv = frmCode("/   "),
    kCodeDelta = 0xC6202020,  // ∆
    kCodePi = 0xB9202020,     // π
    kCodeE = frmCode("e   "),
};

FrmDescriptor *frmNew(int32_t size, uint16_t payloadSize, uint32_t flags, uint32_t resultType, uint32_t code,
                      uint32_t precedence, uint16_t savedSize, uint16_t fixed, uint16_t group, uint16_t trailing,
                      const FrmHandlers *handlers);
int32_t frmRegister1(void);
int32_t frmRegister2(void);
Boolean frmFind(uint32_t code, FrmDescriptor **node, int16_t *side);
FrmDescriptor *frmLookup(uint32_t code);
FrmDescriptor *frmRoot(void);
// Registers every function once (both registrars); 0 or -108.
int32_t frmRegisterAll(void);
// Whether n children fit the descriptor's fixed + k × group + trailing.
Boolean frmChildCountFits(const FrmDescriptor *d, int32_t n);

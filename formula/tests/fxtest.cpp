/*
 * Starts the toolbox, the resource file and the formula registry once for the whole test program,
 * and gives the tests their helpers. Some build tables and handles, others flatten node arrays
 * into values that can be compared, and the rest run code that may show alerts or leave records on
 * the evaluation queue.
 */
#include "formula/tests/fxtest.h"
#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "kit/resource.h"

namespace {
struct FormulaEnv : ::testing::Environment {
    void SetUp() override {
        MEMInit();
        TDInstall();
        OpenResFile(PSTR("QOB.RSR"));
        ASSERT_EQ(frmRegisterAll(), 0);
        calcInstall();
    }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new FormulaEnv);
}  // namespace

std::vector<std::pair<uint32_t, int>> fxShape(ExprNodes nodes) {
    std::vector<std::pair<uint32_t, int>> out;
    for (int32_t i = 0; i < exprNodesCount(nodes); i++) {
        ExprNode *x = exprNodeAt(nodes, i);
        out.push_back({x->descriptor->code, x->depth});
    }
    return out;
}

bool fxPayloadsPacked(ExprNodes nodes) {
    uint32_t at = 0;
    for (int32_t i = 0; i < exprNodesCount(nodes); i++) {
        ExprNode *x = exprNodeAt(nodes, i);
        if (x->payloadOffset != at) return false;
        at += x->descriptor->payloadSize;
    }
    // The sum must also reach the handle's full size, so leftover bytes after the last payload
    // count as not packed.
    return at == (uint32_t)GetHandleSize(exprHeaderOf(nodes)->h.payload);
}

std::vector<uint8_t> fxBytes(Handle h) {
    if (!h) return {};
    return std::vector<uint8_t>((uint8_t *)*h, (uint8_t *)*h + GetHandleSize(h));
}

Handle fxHandle(const std::vector<uint8_t> &bytes) {
    Handle h = nullptr;
    PtrToHand(bytes.data(), &h, (int32_t)bytes.size());
    return h;
}

SmdVar *fxAddColumn(SmdTable *t, const char *name, int32_t type) {
    SmdVar *v = smdVarNew(t, FxPStr(name), 0, type, -1, 0);
    if (v) smdAddVar(t, v, -1);
    return v;
}

SmdTable *fxTable(int32_t rows, std::initializer_list<const char *> names) {
    SmdTable *t = smdNew(0, rows);
    smdSetRowCount(t, rows);
    for (const char *n : names) fxAddColumn(t, n, smdNumeric);
    return t;
}

std::string fxAnswerAlerts(std::initializer_list<int16_t> items, const std::function<void()> &f) {
    // The counter tells whether f showed anything; without it the text of an earlier alert could
    // be returned. Of several alerts only the last one's text comes back.
    int32_t before = alertLast()->count;
    for (int16_t i : items) TDAnswer("alert", i);
    f();
    bool shown = alertLast()->count != before;
    // Unused answers are dropped, or they would answer an alert of a later test.
    if (TDPendingAnswers()) TDReset();
    char text[512] = "";
    int16_t hit = 0;
    return shown && TDLastModal(text, sizeof text, &hit) ? text : "";
}

void fxDrainQueue(void) {
    while (exprQueueHead()) exprDequeue(exprQueueHead());
}

void fxAttachUnchecked(ExprRecord *rec, ExprNodes nodes) {
    rec->nodes = nodes;
    exprHeaderOf(nodes)->h.owner = rec;
    exprRunAddHooks(nodes, 0, exprNodesCount(nodes));
}

// Shared fixture of the formula tests: the allocator, the resource file and
// the registry started once, and small helpers over node arrays.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "formula/services.h"
#include "table/smdedit.h"
#include "kit/testdriver.h"

struct FxPStr {
    Str255 s;
    explicit FxPStr(const std::string &t) {
        s[0] = (unsigned char)(t.size() > 255 ? 255 : t.size());
        memcpy(s + 1, t.data(), s[0]);
    }
    operator const unsigned char *() const { return s; }
};

// (code, depth) of every node, in order.
std::vector<std::pair<uint32_t, int>> fxShape(ExprNodes nodes);
// True when every payload offset is the sum of the payload sizes before it.
bool fxPayloadsPacked(ExprNodes nodes);
std::vector<uint8_t> fxBytes(Handle h);
Handle fxHandle(const std::vector<uint8_t> &bytes);
SmdVar *fxAddColumn(SmdTable *t, const char *name, int32_t type);
// A table of `rows` rows with numeric columns of the given names.
SmdTable *fxTable(int32_t rows, std::initializer_list<const char *> names);
// Runs f with answers queued for the alerts it may show; the names of the
// alerts shown ("alert 143 ...") in order of the last one.
std::string fxAnswerAlerts(std::initializer_list<int16_t> items, const std::function<void()> &f);
// Installs a formula as attaching does, without the queue request (and so
// without its correctness pass and type check).
void fxAttachUnchecked(ExprRecord *rec, ExprNodes nodes);
// Takes every record off the evaluation queue.
void fxDrainQueue(void);

// Every string-list item and alert the program's code names with constant
// arguments exists in QOB.RSR and is not empty: the call sites are read
// from the source tree, so a new call to a missing text fails here before
// a user meets an empty alert.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/memory.h"
#include "kit/resource.h"
#include "kit/testdriver.h"

namespace {

namespace fs = std::filesystem;

// How a fetching function names its text: the list's argument (-1 when the
// function fixes the list), the index's argument, and how a list number is
// read (0 for 4253 and below 100 for 24000 + n, or as given).
enum ListRule { listAsGiven, listAlertId, listAlertDefault };
struct Fetcher {
    const char *name;
    int listArg, indexArg;
    int16_t fixedList;
    ListRule rule;
};
const Fetcher kFetchers[] = {
    {"pstrGetIndStringMax", 2, 3, 0, listAsGiven},    {"GetIndString", 1, 2, 0, listAsGiven},
    {"getIndString", 1, 2, 0, listAsGiven},           {"pstrIndStringParam", 0, 1, 0, listAsGiven},
    {"pstrNewIndString", 0, 1, 0, listAsGiven},       {"pstrGetResString", 1, 2, 0, listAsGiven},
    {"stopWithName", 0, 1, 0, listAsGiven},           {"alertIndString", 0, 1, 0, listAlertDefault},
    {"alertIndString2", 0, 1, 0, listAlertDefault},   {"alertIndStringError", 0, 1, 0, listAlertDefault},
    {"alertNoteIndString", 0, 1, 0, listAlertId},     {"alertMessageIndString", 0, 1, 0, listAlertId},
    {"alertMessageIndex", -1, 0, 24001, listAsGiven}, {"alertMessageIndex2", -1, 0, 24001, listAsGiven},
    {"alertGoAheadIndex", -1, 0, 24001, listAsGiven}, {"alertBugIndex", -1, 0, 24010, listAsGiven},
};
// Alerts by ID: alertShow(kind, ID, filter) and the Toolbox calls.
struct AlertCall {
    const char *name;
    int idArg;
};
const AlertCall kAlertCalls[] = {
    {"alertShow", 1}, {"Alert", 0}, {"StopAlert", 0}, {"NoteAlert", 0}, {"CautionAlert", 0}};

// Named constants the call sites use for lists and alerts.
const std::map<std::string, int32_t> kNames = {
    {"alertListDefault", 4253}, {"alertListMessages", 24001}, {"alertListInternal", 24010},
    {"alertBugId", 12897},      {"alertMessageId", 12898},    {"alertOkCancelId", 12899},
    {"alertTextId", 30923},     {"alertNumberId", 606},       {"alertFileErrorId", 1023}};

// Texts that are empty on purpose: exports write a missing value as an
// empty field.
const std::set<std::pair<int32_t, int32_t>> kMeantEmpty = {{16018, 56}};

struct Site {
    std::string where;
    int32_t list, index;  // index 0 for an alert
};

// The value of an argument that is a constant: a number or a known name,
// perhaps behind a cast.
bool constantOf(std::string a, int32_t *out) {
    while (!a.empty() && std::isspace((unsigned char)a.front())) a.erase(0, 1);
    while (!a.empty() && std::isspace((unsigned char)a.back())) a.pop_back();
    if (a.rfind("(int16_t)", 0) == 0) a.erase(0, 9);
    auto named = kNames.find(a);
    if (named != kNames.end()) return *out = named->second, true;
    if (a.empty() || !(std::isdigit((unsigned char)a[0]) || a[0] == '-')) return false;
    size_t used = 0;
    long v = std::stol(a, &used, 10);
    if (used != a.size()) return false;
    *out = (int32_t)v;
    return true;
}

// The arguments of the call whose '(' is at `open`, split at top-level
// commas; false when the text ends first.
bool argsAt(const std::string &text, size_t open, std::vector<std::string> *args) {
    int depth = 0;
    std::string cur;
    for (size_t i = open; i < text.size(); i++) {
        char c = text[i];
        if (c == '(') {
            if (depth++ == 0) continue;
        } else if (c == ')') {
            if (--depth == 0) {
                args->push_back(cur);
                return true;
            }
        } else if (c == ',' && depth == 1) {
            args->push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    return false;
}

// Every call of `name` in text: its arguments and its line.
template <typename F>
void eachCall(const std::string &text, const char *name, F f) {
    std::string n(name);
    for (size_t at = text.find(n); at != std::string::npos; at = text.find(n, at + 1)) {
        bool wordStart = at == 0 || !(std::isalnum((unsigned char)text[at - 1]) || text[at - 1] == '_');
        size_t open = at + n.size();
        while (open < text.size() && text[open] == ' ') open++;
        if (!wordStart || open >= text.size() || text[open] != '(') continue;
        std::vector<std::string> args;
        if (!argsAt(text, open, &args)) continue;
        f(args, 1 + std::count(text.begin(), text.begin() + (long)at, '\n'));
    }
}

int32_t listFor(const Fetcher &f, int32_t list) {
    if (f.rule == listAlertDefault && list == 0) return 4253;
    if (f.rule != listAsGiven && list < 100) return 24000 + list;
    return list;
}

std::vector<Site> usedTexts(void) {
    std::vector<Site> sites;
    const fs::path root(QOB_SOURCE_DIR);
    for (const char *dir : {"foundation", "shell", "table", "host", "numeric", "kit/src", "display", "formula",
                            "analyses", "fit", "graphs", "quality", "tables", "io", "doe"}) {
        if (!fs::exists(root / dir)) continue;
        for (const auto &e : fs::recursive_directory_iterator(root / dir)) {
            std::string p = e.path().generic_string();
            if (e.path().extension() != ".cpp" || p.find("/tests/") != std::string::npos ||
                p.find("standin") != std::string::npos)
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            const std::string text = ss.str();
            std::string rel = fs::relative(e.path(), root).generic_string();
            for (const Fetcher &f : kFetchers) {
                eachCall(text, f.name, [&](const std::vector<std::string> &a, long line) {
                    int32_t list = f.fixedList, index;
                    if (f.listArg >= 0 && ((size_t)f.listArg >= a.size() || !constantOf(a[f.listArg], &list))) return;
                    if ((size_t)f.indexArg >= a.size() || !constantOf(a[f.indexArg], &index)) return;
                    sites.push_back({rel + ":" + std::to_string(line), listFor(f, list), index});
                });
            }
            for (const AlertCall &c : kAlertCalls) {
                eachCall(text, c.name, [&](const std::vector<std::string> &a, long line) {
                    int32_t id;
                    if ((size_t)c.idArg < a.size() && constantOf(a[c.idArg], &id))
                        sites.push_back({rel + ":" + std::to_string(line), id, 0});
                });
            }
        }
    }
    return sites;
}

std::string indString(int16_t list, int16_t index) {
    Str255 s;
    s[0] = 0;
    GetIndString(s, list, index);
    return std::string((const char *)s + 1, s[0]);
}

// An alert whose item list exists and holds at least one item (the kit
// hands ALRT records over in native byte order).
bool alertComplete(int16_t id) {
    Handle a = Get1Resource(kitFourCC("ALRT"), id);
    if (!a || GetHandleSize(a) < 12) return false;
    int16_t items;
    memcpy(&items, *a + 8, 2);
    Handle d = Get1Resource(kitFourCC("DITL"), items);
    return d && GetHandleSize(d) >= 2;
}

TEST(UsedTexts, EveryNamedTextExistsAndIsNotEmpty) {
    TDInstall();
    int16_t ref = OpenResFile((const unsigned char *)"\x07QOB.RSR");
    ASSERT_GT(ref, 0) << "QOB.RSR beside the test";
    UseResFile(ref);
    std::vector<Site> sites = usedTexts();
    ASSERT_GT(sites.size(), 20u) << "the scan found too few call sites to be reading the tree";
    std::set<std::string> seen;
    for (const Site &s : sites) {
        std::string key = std::to_string(s.list) + "/" + std::to_string(s.index);
        if (!seen.insert(key).second) continue;
        if (s.index == 0) {
            EXPECT_TRUE(alertComplete((int16_t)s.list)) << "alert " << s.list << " at " << s.where;
        } else if (!kMeantEmpty.count({s.list, s.index})) {
            EXPECT_FALSE(indString((int16_t)s.list, (int16_t)s.index).empty())
                << "STR# " << s.list << " item " << s.index << " at " << s.where;
        }
    }
    CloseResFile(ref);
}

}  // namespace

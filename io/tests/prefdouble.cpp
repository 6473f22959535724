// Double of the preferences file for the tests: records kept in memory.
#include <map>
#include <utility>

#include "kit/memory.h"
#include "shell/prefs.h"

std::map<std::pair<ResType, int16_t>, Handle> gTestPrefs;

void prefPutResource(ResType type, int16_t id, Handle h, ConstStr255Param) {
    auto &slot = gTestPrefs[{type, id}];
    if (slot) DisposeHandle(slot);
    slot = h;
}

Handle prefGetResource(ResType type, int16_t id) {
    auto it = gTestPrefs.find({type, id});
    if (it == gTestPrefs.end() || !it->second) return nullptr;
    return it->second;  // the caller releases it as a resource, which leaves it
}

// The text styles: text Geneva 10 plain, headings Helvetica 12 bold,
// titles Helvetica 14 bold.
void prefGetTextStyle(int16_t n, PrefTextStyle *out) {
    static const PrefTextStyle styles[3] = {{3, 10, 0, 0}, {21, 12, 1, 0}, {21, 14, 1, 0}};
    *out = styles[n >= 0 && n <= 2 ? n : 0];
}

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

/*
 * Joins a relative path to the checkout's or the build's root and keeps the joined text in a
 * locked static map, so a repeated call returns the same pointer.
 */
#include "tests/support/srcpath.h"

#include <map>
#include <mutex>
#include <string>

namespace {

const char *joined(const char *root, const char *rel) {
    static std::mutex lock;
    static std::map<std::string, std::string> paths;  // nodes never move
    std::lock_guard<std::mutex> hold(lock);
    std::string key = std::string(root) + '\n' + rel;
    auto it = paths.find(key);
    // An empty rel gives the bare root, with no slash after it.
    if (it == paths.end()) it = paths.emplace(key, *rel ? std::string(root) + "/" + rel : std::string(root)).first;
    return it->second.c_str();
}

}  // namespace

const char *qobSourcePath(const char *rel) { return joined(QOB_SOURCE_ROOT, rel); }
const char *qobBuildPath(const char *rel) { return joined(QOB_BUILD_ROOT, rel); }

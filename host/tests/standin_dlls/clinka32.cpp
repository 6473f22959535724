// A query-tool link of our own for the tests. It writes down every call;
// a script whose path holds "fail" fails with an error text; the line
// "SAVE SELECTION AS "<path>" in format TAB;" run by claRunLines writes a
// small TAB result there (two columns, two rows, lines ending in CR).
#include <string>
#include <vector>

#include "record.h"

static HMODULE gSelf;
static std::vector<std::string> gLines;
static std::string gError;

BOOL WINAPI DllMain(HINSTANCE self, DWORD why, LPVOID) {
    if (why == DLL_PROCESS_ATTACH) gSelf = self;
    return TRUE;
}

#define CLA_EXPORT extern "C" __declspec(dllexport)

CLA_EXPORT int32_t claLibInitialize(void) {
    standinRecord(gSelf, "initialize%s%s");
    return 1;
}
CLA_EXPORT int32_t claLibTerminate(void) {
    standinRecord(gSelf, "terminate%s%s");
    return 1;
}
CLA_EXPORT int32_t claClearLines(void) {
    gLines.clear();
    standinRecord(gSelf, "clear%s%s");
    return 1;
}
CLA_EXPORT int32_t claSet(const char *name, const char *value) {
    standinRecord(gSelf, "set %s=%s", name, value);
    return 1;
}
CLA_EXPORT int32_t claSend(const char *line) {
    standinRecord(gSelf, "send %s%s", line);
    gLines.push_back(line ? line : "");
    return 1;
}

static bool writeResult(const std::string &line) {
    const std::string head = "SAVE SELECTION AS \"", tail = "\" in format TAB;";
    if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::string path = line.substr(head.size(), line.size() - head.size() - tail.size());
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fputs("region\tsales\rnorth\t12.5\rsouth\t7\r", f);
    std::fclose(f);
    standinRecord(gSelf, "wrote %s%s", path.c_str());
    return true;
}

CLA_EXPORT int32_t claRunLines(void) {
    standinRecord(gSelf, "run%s%s");
    for (const std::string &l : gLines) writeResult(l);
    gLines.clear();
    return 1;
}
CLA_EXPORT int32_t claRunScript(const char *path) {
    standinRecord(gSelf, "script %s%s", path);
    if (path && std::strstr(path, "fail")) {
        gError = "Table SALES not found";
        return 0;
    }
    return 1;
}
CLA_EXPORT int32_t claGetErrorText(char *buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    std::snprintf(buffer, size_t(size), "%s", gError.c_str());
    return 1;
}
CLA_EXPORT int32_t claFilePathDialog(char *buffer, int32_t size) {
    standinRecord(gSelf, "path dialog%s%s");
    if (!buffer || size <= 0) return 0;
    std::snprintf(buffer, size_t(size), "%s", "C:\\queries\\by region.qry");
    return 1;
}
CLA_EXPORT int32_t claEditDialog(void) {
    standinRecord(gSelf, "editor%s%s");
    return 0;
}
CLA_EXPORT int32_t claLaunch(void) {
    standinRecord(gSelf, "launch%s%s");
    return 1;
}

// What the stand-in libraries write down: one line per call, appended to
// the file named by QOB_STANDIN_LOG (a Windows path), or to standin.log in
// the library's own folder.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline void standinPath(char *path, DWORD size, HMODULE self) {
    DWORD n = GetEnvironmentVariableA("QOB_STANDIN_LOG", path, size);
    if (n > 0 && n < size) return;
    n = GetModuleFileNameA(self, path, size);
    char *slash = n > 0 && n < size ? std::strrchr(path, '\\') : nullptr;
    if (slash && size_t(slash - path) + 13 < size) std::strcpy(slash + 1, "standin.log");
    else std::strcpy(path, "standin.log");
}

inline void standinRecord(HMODULE self, const char *fmt, const char *a = "", const char *b = "") {
    char path[MAX_PATH];
    standinPath(path, sizeof path, self);
    if (FILE *f = std::fopen(path, "ab")) {
        std::fprintf(f, fmt, a ? a : "(none)", b ? b : "(none)");
        std::fputc('\n', f);
        std::fclose(f);
    }
}

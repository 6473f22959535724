// A stdio file as a table's byte stream, and a wall clock, for the
// benchmarks that write and read native table files.
#pragma once
#include <chrono>
#include <cstdio>

#include "table/smdfile.h"

inline double benchNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline OSErr benchRead(void *c, int32_t *n, void *b) {
    size_t got = fread(b, 1, (size_t)*n, (FILE *)c);
    OSErr e = (int32_t)got < *n ? eofErr : noErr;
    *n = (int32_t)got;
    return e;
}
inline OSErr benchWrite(void *c, int32_t *n, const void *b) {
    return fwrite(b, 1, (size_t)*n, (FILE *)c) == (size_t)*n ? noErr : dskFulErr;
}
inline OSErr benchSetPos(void *c, int32_t p) { return fseek((FILE *)c, p, SEEK_SET) ? posErr : noErr; }
inline OSErr benchGetPos(void *c, int32_t *p) {
    *p = (int32_t)ftell((FILE *)c);
    return noErr;
}
inline OSErr benchGetEof(void *c, int32_t *e) {
    long at = ftell((FILE *)c);
    fseek((FILE *)c, 0, SEEK_END);
    *e = (int32_t)ftell((FILE *)c);
    fseek((FILE *)c, at, SEEK_SET);
    return noErr;
}
inline SmdIo benchFileIo(FILE *f) {
    return SmdIo{f, benchRead, benchWrite, benchSetPos, benchGetPos, benchGetEof, false};
}

// Byte order of the program's own resource types: the kit calls
// hostSwapResource for each listed type it loads, and the resource's
// multi-byte fields are turned from file order into native order in place.
#pragma once
#include <cstdint>

// The program's resource types in list order (position 0 is 'METH').
extern const char hostResourceTypeList[69];

// size is the resource's length in bytes: a layout that would run past it
// is swapped only as far as it fits. Always returns 1.
int32_t hostSwapResource(int32_t size, int16_t position, int16_t id, char *data);
void hostSwapMethList(char *data, int32_t size);
void hostSwapPhList(char *data, int32_t size);
void hostSwapErrList(char *data, int32_t size);
void hostSwapFmtList(char *data, int32_t size);
void hostSwapMwrtList(char *data, int32_t size);

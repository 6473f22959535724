// What the platform stand-ins did, for the tests: the last entry called,
// its table and roles.
#pragma once
#include <cstdint>

struct SmdTable;
struct SmdRoles;

struct StandinPlatformCall {
    const char *entry;
    SmdTable *table;
    int32_t xCount, yCount;
    int32_t calls;
};
StandinPlatformCall *standinPlatformCall(void);
// The report of a stand-in entry, titled by its platform.
int32_t standinPlatformReport(const char *entry, const unsigned char *title, uint32_t kind, SmdTable *t,
                              SmdRoles *roles);

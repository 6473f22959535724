// Test controls of the headless host: what the status bar shows, keys
// waiting for Escape polling, message boxes shown, and the INI file.
#pragma once
#include <cstdint>

#include "kit/file.h"

// The status-bar message as the frame would show it (NUL-terminated).
const char *headlessStatusText(void);
// Queues a key-down of the frame window (virtual key code; 27 is Escape).
void headlessQueueKey(int32_t virtualKey);
int32_t headlessQueuedKeys(void);
void headlessClearKeys(void);
// Times alert 607 (memory critically low) would have been shown.
int32_t headlessLowMemoryAlerts(void);
// The text of the last hostErrorBox or hostInfoBox, and how many were shown.
const char *headlessLastBoxText(void);
int32_t headlessBoxCount(void);
// The INI file: a path of our choosing (default "QOB.INI" in the current
// directory), read and written as sections of key=value lines.
void headlessSetIniPath(const char *path);
bool headlessIniRead(const char *section, const char *key, char *value, int32_t size);
bool headlessIniWrite(const char *section, const char *key, const char *value);
// Puts the system flags word back to 0 and the gauge to level 0.
void headlessResetFlags(void);
// The query tool's link library as a test supplies it: each entry point
// may be null (the call then answers 0, as with no library bound).
struct HeadlessQueryTool {
    int32_t (*clearLines)(void);
    int32_t (*set)(const char *name, const char *value);
    int32_t (*send)(const char *line);
    int32_t (*runLines)(void);
    int32_t (*runScript)(const char *path);
    int32_t (*editDialog)(void);
    int32_t (*launch)(void);
    int32_t (*filePathDialog)(char *buffer, int32_t size);
    int32_t (*getErrorText)(char *buffer, int32_t size);
};
void headlessSetQueryTool(const HeadlessQueryTool *tool);
// The file dialogs' answer (TDAnswerFile) as a Standard File reply: 1 when
// a file was named; with byExtension a .QOB name is typed a native table.
int16_t headlessAnswerFile(SFReply *reply, bool mustExist, bool byExtension);

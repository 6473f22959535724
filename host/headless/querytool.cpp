// The query tool's link library in the native build: absent, unless a test
// supplies one.
#include "host/headless/headless.h"
#include "host/services.h"

// Each hostCla call is passed to the matching function of one table, which headlessSetQueryTool
// installs. With no table, or with that entry null, the call answers 0, so a test may fill in only
// the entries it needs. Only the pointer is kept, so the table must outlive its use.
static const HeadlessQueryTool *gTool;

void headlessSetQueryTool(const HeadlessQueryTool *tool) { gTool = tool; }

int32_t hostClaClearLines(void) { return gTool && gTool->clearLines ? gTool->clearLines() : 0; }
int32_t hostClaSet(const char *name, const char *value) { return gTool && gTool->set ? gTool->set(name, value) : 0; }
int32_t hostClaSend(const char *line) { return gTool && gTool->send ? gTool->send(line) : 0; }
int32_t hostClaRunLines(void) { return gTool && gTool->runLines ? gTool->runLines() : 0; }
int32_t hostClaRunScript(const char *path) { return gTool && gTool->runScript ? gTool->runScript(path) : 0; }
int32_t hostClaEditDialog(void) { return gTool && gTool->editDialog ? gTool->editDialog() : 0; }
int32_t hostClaLaunch(void) { return gTool && gTool->launch ? gTool->launch() : 0; }
// Without a tool the buffer is left untouched, so look at the result first.
int32_t hostClaFilePathDialog(char *buffer, int32_t size) {
    return gTool && gTool->filePathDialog ? gTool->filePathDialog(buffer, size) : 0;
}
int32_t hostClaGetErrorText(char *buffer, int32_t size) {
    return gTool && gTool->getErrorText ? gTool->getErrorText(buffer, size) : 0;
}

// Help topics and the help-link file. The help-link file is opened at
// start-up by name, or through the alias stored in the preferences file;
// since that file is the user's to change, a resolved alias is followed
// only when it names the help-link file itself.
#include "shell/help.h"

#include "foundation/pstring.h"
#include "kit/file.h"
#include "kit/resource.h"
#include "shell/appmain.h"
#include "host/logic/filenames.h"
#include "host/services.h"
#include "shell/prefs.h"
#include "display/services.h"
#include "formula/services.h"
#include "foundation/services.h"
#include "io/services.h"
#include "kit/system.h"
#include "shell/services.h"
#include "table/services.h"
#include "tables/services.h"
#include "shell/winobj.h"

static int16_t gHelpRef = -1;

int32_t helpShowTopic(int32_t topic) { return hostShowHelpTopic(topic); }
int32_t helpOpenTopic(int32_t topic) { return helpShowTopic(topic); }

int32_t helpToolClick(int32_t topic) {
    if (topic == 0) return 1;
    helpShowTopic(topic);
    return 2;
}

int32_t helpToolClickOffset(int32_t topic, int32_t line) {
    if (topic > 10000) topic = topic - 10000 + line;
    return helpToolClick(topic);
}

int32_t helpAvailable(void) { return 1; }
void helpNothing(void) {}
int16_t helpFileRef(void) { return gHelpRef; }

void helpCloseFile(void) {
    if (gHelpRef != -1) CloseResFile(gHelpRef);
    gHelpRef = -1;
    UseResFile(appEnvironment()->programResFile);
}

static Boolean helpSameName(ConstStr255Param a, ConstStr255Param b) {
    Str255 x, y;
    pstrCopy(a, x);
    pstrCopy(b, y);
    pstrUpper(x);
    pstrUpper(y);
    return pstrEqual(x, y);
}

static void helpStoreAlias(const FSSpec *spec, ConstStr255Param name) {
    AliasHandle alias = nullptr;
    if (NewAlias(nullptr, spec, &alias) == noErr && alias) prefPutAlias(alias, 129, name);
}

int16_t appOpenHelpFile(ConstStr255Param name, int16_t vRefNum) {
    int16_t ref = OpenRFPerm(name, vRefNum, fsRdPerm);
    UseResFile(appEnvironment()->programResFile);
    if (ref == -1) return -1;
    gHelpRef = ref;
    if (appEnvironment()->aliasAttr & 1) {
        FSSpec spec;
        if (FSMakeFSSpec(vRefNum, 0, name, &spec) == noErr) helpStoreAlias(&spec, name);
    }
    return ref;
}

// The stored alias: followed only to a file of the help-link file's name;
// one that does not resolve, or names another file, is removed.
static void helpOpenByAlias(Handle alias, ConstStr255Param name) {
    FSSpec target;
    Boolean changed = 0;
    if (ResolveAlias(nullptr, (AliasHandle)alias, &target, &changed) != noErr || !helpSameName(target.name, name)) {
        prefPutAlias(nullptr, 129, name);
        return;
    }
    int16_t ref = FSpOpenResFile(&target, fsRdPerm);
    UseResFile(appEnvironment()->programResFile);
    if (ref == -1) return;
    gHelpRef = ref;
    if (changed) helpStoreAlias(&target, name);
}

Boolean winRegisterHelp(void) {
    Str255 name;
    GetIndString(name, 128, 1);
    if (name[0] == 0) return 1;
    Handle alias = prefGetAlias(129);
    if (alias) helpOpenByAlias(alias, name);
    else appOpenHelpFile(name, 0);
    return 1;
}

// Headless stand-in for the host services: the status text is kept in its
// buffer, Escape polling takes keys a test queued, message boxes are
// recorded, the free-memory gauge reads the kit's FreeMem and the INI file
// is a plain text file of sections and key=value lines.
#include "host/headless/headless.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "host/services.h"
#include "kit/dialog.h"
#include "kit/file.h"
#include "kit/memory.h"
#include "kit/testdriver.h"

static uint32_t gSysFlags;
static char gStatusText[100];
static std::deque<int32_t> gKeys;
static int32_t gLowMemoryAlerts;
static int32_t gLastKilobytes;
static std::string gBoxText;
static int32_t gBoxCount;
static std::string gIniPath = "QOB.INI";

int16_t hostMemoryLevel;

void hostSetSysFlags(uint32_t bits) { gSysFlags |= bits; }
void hostClearSysFlags(uint32_t bits) { gSysFlags &= ~bits; }
int16_t hostTestSysFlags(uint32_t bits) { return (gSysFlags & bits) != 0; }
Boolean hostIsWin32s(void) { return hostTestSysFlags(hostFlagWin32s); }
Boolean hostIsJapaneseLocale(void) { return hostTestSysFlags(hostFlagJapanese); }
Boolean hostOnWin32s(void) { return hostTestSysFlags(hostFlagWin32s); }
Boolean hostHasFullWin32(void) { return hostTestSysFlags(hostFlagFullWin32); }
Boolean hostUseMacButtonOrder(void) { return hostTestSysFlags(hostFlagMacButtonOrder); }
Boolean hostRotatedTextAllowed(void) { return hostTestSysFlags(0x20000); }

static void sbCopy(const char *text, size_t len, size_t max) {
    if (len > max) len = max;
    memcpy(gStatusText, text, len);
    gStatusText[len] = 0;
}

void sbSetText(ConstStr255Param text) { sbCopy((const char *)text + 1, text[0], 79); }

void sbPrintf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(gStatusText, sizeof gStatusText, format, ap);
    va_end(ap);
}

// The stand-in never waits: a test has no one to read the message.
void sbSetCTextWait(const char *text, int16_t n) { sbCopy(text, strlen(text), 79); }

int16_t sbCheckFreeMemory(void) {
    int32_t amount = FreeMem();
    int16_t level = amount > 131072 ? 0 : amount > 32768 ? 1 : 2;
    if (level == 2 && hostMemoryLevel != 2) ++gLowMemoryAlerts;
    hostMemoryLevel = level;
    int32_t kb = amount >> 10;
    if (kb != gLastKilobytes) {
        gLastKilobytes = kb;
        if (level != 0) gSysFlags |= hostFlagLowMemory;
        else gSysFlags &= ~(uint32_t)hostFlagLowMemory;
    }
    return level == 2;
}

int16_t sbRefreshMemoryIndicator(void *window) {
    sbCheckFreeMemory();
    return 1;
}

// Like the frame's queue: the first waiting key is consumed whatever it is.
int16_t hostEscPressed(void) {
    if (gKeys.empty()) return 0;
    int32_t key = gKeys.front();
    gKeys.pop_front();
    return key == 27;
}

int32_t hostErrorBox(const char *text) {
    gBoxText = text;
    ++gBoxCount;
    return 1;
}

int32_t hostInfoBox(const char *text) { return hostErrorBox(text); }

void hostSetDialogItemText(Handle item, ConstStr255Param text) { SetDialogItemText(item, text); }

// The headless frame's client area is 1024 by 768 at the origin.
void hostCenterRect(int16_t windowKind, int16_t *left, int16_t *top, int16_t *right, int16_t *bottom) {
    const int32_t areaW = 1024, areaH = 768;
    int32_t w = *right - *left, h = *bottom - *top;
    int32_t l = 0, t = 26;
    if (areaH > h && w < areaW) {
        l = (areaW - w) / 2;
        t = (areaH - h) / 2;
        if (t < 26) t = 26;
    }
    *left = (int16_t)l;
    *top = (int16_t)t;
    *right = (int16_t)(l + w);
    *bottom = (int16_t)(t + h);
}

int16_t hostStubTruncText(int16_t width, Ptr text, int16_t *length, int16_t truncWhere) { return -1; }

Boolean iniUseWin95Dialogs(void) {
    char v[16];
    if (!headlessIniRead("Preferences", "UseWin95Dialogs", v, sizeof v)) return 1;
    return strcmp(v, "1") == 0;
}

// The file dialogs: the test driver's answer is a path (or Cancel); the
// reply names the file by a working directory of its folder, as the Windows
// side does. For the data table dialogs a file whose extension is .QOB is a
// native table; any other file is text.
int16_t headlessAnswerFile(SFReply *reply, bool mustExist, bool byExtension) {
    memset(reply, 0, sizeof *reply);
    char path[1024];
    bool cancelled = true;
    if (!TDTakeFileAnswer(path, (int32_t)sizeof path, &cancelled) || cancelled) return 0;
    FSSpec spec;
    OSErr e = ASI_PathToFSSpec(path, &spec);
    if (e != noErr && (mustExist || e != fnfErr)) return 0;
    int16_t wd = 0;
    if (OpenWD(spec.vRefNum, spec.parID, 0, &wd) != noErr) return 0;
    size_t n = strlen(path);
    bool native = byExtension && n > 4 && path[n - 4] == '.';
    for (size_t i = 0; native && i < 3; ++i) native = (path[n - 3 + i] | 0x20) == "qob"[i];
    reply->good = 1;
    reply->fType = native ? kitFourCC("VXKD") : kitFourCC("TEXT");
    reply->vRefNum = wd;
    memcpy(reply->fName, spec.name, (size_t)spec.name[0] + 1);
    return 1;
}

int16_t hostGetTextFile(int16_t isOpen, const char *title, ConstStr255Param name, SFReply *reply) {
    return headlessAnswerFile(reply, false, false);
}

// No serial port here: a stored capture record starts nothing.
void commStartFromTool(SmdTable *, SmdVar *, Handle) {}
Boolean commIsCaptureAllowed(void) { return 0; }
int16_t commConfigureCapture(SmdTable *, SmdVar *) { return -1; }
void commEditSettings(SmdTable *, SmdVar *) {}
PicHandle commGetToolIcon(void) { return nullptr; }
Boolean commColumnCaptures(SmdVar *) { return 0; }
void commStopColumnCapture(SmdVar *) {}

int16_t hostGetImportFcsFile(SFReply *reply) {
    if (!hostGetTextFile(1, "Import FACS File", nullptr, reply)) return 0;
    reply->fType = kitFourCC("FCS ");
    return 1;
}

int16_t hostGetOpenTableFile(SFReply *reply) { return headlessAnswerFile(reply, true, true); }
int16_t hostGetImportTextFile(SFReply *reply) { return headlessAnswerFile(reply, true, true); }
int16_t hostGetTransportImportFile(SFReply *reply) { return headlessAnswerFile(reply, true, true); }
int16_t hostGetTransportExportFile(SFReply *reply) { return headlessAnswerFile(reply, false, true); }
int16_t hostGetSaveJournalFile(SFReply *reply, ConstStr255Param) { return headlessAnswerFile(reply, false, false); }
Boolean hostIsSystemDialogUp(void) { return 0; }

// Window colours: white paper and black ink, navy highlight with white text.
int16_t hostGetBackColor(int16_t selected, uint16_t *r, uint16_t *g, uint16_t *b) {
    *r = *g = selected ? 0 : 0xFFFF;
    *b = selected ? 0x8000 : 0xFFFF;
    return 1;
}
int16_t hostGetTextColor(int16_t selected, uint16_t *r, uint16_t *g, uint16_t *b) {
    *r = *g = *b = selected ? 0xFFFF : 0;
    return 1;
}

// ---- INI file ---------------------------------------------------------

typedef std::map<std::string, std::map<std::string, std::string>> IniData;

static IniData iniLoad(void) {
    IniData data;
    std::ifstream in(gIniPath);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line[0] == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos) data[section][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return data;
}

bool headlessIniRead(const char *section, const char *key, char *value, int32_t size) {
    IniData data = iniLoad();
    auto s = data.find(section);
    if (s == data.end()) return false;
    auto k = s->second.find(key);
    if (k == s->second.end() || size < 1) return false;
    snprintf(value, (size_t)size, "%s", k->second.c_str());
    return true;
}

bool headlessIniWrite(const char *section, const char *key, const char *value) {
    IniData data = iniLoad();
    data[section][key] = value;
    std::ofstream out(gIniPath, std::ios::trunc);
    for (auto &s : data) {
        out << '[' << s.first << "]\r\n";
        for (auto &k : s.second) out << k.first << '=' << k.second << "\r\n";
    }
    return (bool)out;
}

void headlessSetIniPath(const char *path) { gIniPath = path; }

const char *headlessStatusText(void) { return gStatusText; }
void headlessQueueKey(int32_t virtualKey) { gKeys.push_back(virtualKey); }
int32_t headlessQueuedKeys(void) { return (int32_t)gKeys.size(); }
void headlessClearKeys(void) { gKeys.clear(); }
int32_t headlessLowMemoryAlerts(void) { return gLowMemoryAlerts; }
const char *headlessLastBoxText(void) { return gBoxText.c_str(); }
int32_t headlessBoxCount(void) { return gBoxCount; }

void headlessResetFlags(void) {
    gSysFlags = 0;
    hostMemoryLevel = 0;
    gLastKilobytes = 0;
}

// Stand-in for the host services that no host module defines yet.
#include "kit/sound.h"
#include "shell/hostcalls.h"
#include "shell/standin/standin.h"

// Answers host calls with fixed results, adding some of them to the trace, and supplies font
// preferences as Pascal strings without reading or storing settings.
int16_t hostInstallStatusBarHandler(void) {
    standinTraceAdd("hostInstallStatusBarHandler");
    return 0;
}
int16_t hostInstallToolBarHandler(void) {
    standinTraceAdd("hostInstallToolBarHandler");
    return 0;
}
void tbSyncWithFrontWindow(void) {}
void commResetQueues(void) { standinTraceAdd("commResetQueues"); }
int16_t hostClaLibInitialize(void) { return 0; }
Boolean hostClaLibBound(void) { return 0; }
void hostMailSend(void) {}
void hostMailLogoff(void) {}
void hostMailUnload(void) {}
void hostRemoveMemoryTask(void) { standinTraceAdd("hostRemoveMemoryTask"); }
// Differs from the 3 at which winNewScrolling gives up, so window creation goes on.
int16_t hostCheckGdiMemory(void) { return -1; }

// Converts a C string to a Pascal string. There is no bound check: the text must be at most 255
// bytes and dst must hold one more.
static void copyText(unsigned char *dst, const char *s) {
    int n = 0;
    while (s[n]) {
        dst[n + 1] = (unsigned char)s[n];
        n++;
    }
    dst[0] = (unsigned char)n;
}

void iniReadFontPref(int16_t style, unsigned char *face, unsigned char *size, unsigned char *styleName) {
    copyText(face, "Arial");
    copyText(size, style == 2 ? "12" : "10");
    copyText(styleName, style == 0 ? "Regular" : "Bold");
}

int16_t iniFontStyleCode(ConstStr255Param name) {
    static const char *names[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
    for (int16_t i = 0; i < 4; i++) {
        const char *n = names[i];
        int len = 0;
        while (n[len]) len++;
        // Comparing lengths first keeps "Bold" from matching "Bold Italic". Case counts, and an
        // unknown name gives 0, the same as "Regular".
        if (name[0] != len) continue;
        bool same = true;
        for (int k = 0; k < len; k++) same = same && name[k + 1] == (unsigned char)n[k];
        if (same) return i;
    }
    return 0;
}

void iniWriteFontPrefs(int16_t, int16_t, int16_t, int16_t) {}
void hostPlaySound(int16_t) { standinTraceAdd("hostPlaySound"); }

// Line output to files and to the "Text" window.
#include "foundation/textout.h"

#include "shell/prefs.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "table/smdata.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/file.h"

// The window's record; its close clears this variable through appClearWord.
static Handle gTextWindow;

// The window is made on the first call and reused; once closing it has zeroed the variable, the
// next call makes a new one.
int16_t txtWriteWindow(ConstStr255Param s) {
    if (!gTextWindow) gTextWindow = logNewTextWindow(PSTR("Text"), appClearWord, &gTextWindow, 0, 0);
    if (!gTextWindow) return 1;
    logAppendPString(gTextWindow, s);
    return 0;
}

OSErr txtWriteLine(int16_t file, ConstStr255Param s) {
    if (file == txtToWindow) {
        txtWriteWindow(s);
        return noErr;
    }
    // Sized for the worst case: 255 carriage returns, each gaining a line feed, come to 510 bytes.
    unsigned char buf[2 * 255];
    int32_t n = 0;
    for (int32_t i = 1; i <= s[0]; ++i) {
        buf[n++] = s[i];
        if (s[i] == '\r') buf[n++] = '\n';
    }
    if (n == 0) return noErr;
    return FSWrite(file, &n, buf);
}

OSErr txtWriteQuotedName(int16_t file, SmdVar *column) {
    Str255 s;
    pstrCopy(PSTR(" \""), s);
    const unsigned char *name = smdVarName(column);
    int32_t n = name ? name[0] : 0;
    // The blank and opening quote take 2 of a Str255's 255 characters and the closing quote 1,
    // which leaves 252; a longer name is cut.
    if (n > 252) n = 252;
    for (int32_t i = 1; i <= n; ++i) s[++s[0]] = name[i] == '"' ? ' ' : name[i];
    s[++s[0]] = '"';
    return txtWriteLine(file, s);
}

// Adds no separator or line end, so successive values run together unless the caller writes
// something between them.
OSErr txtWriteLong(int16_t file, int32_t v) {
    Str255 s;
    numLongToText(s, v, 8);
    pstrTrim(s);
    return txtWriteLine(file, s);
}

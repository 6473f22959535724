// Journal output.
//
// Clipboard text always ends its lines with CR LF and never gets the
// journal's leading tab, also while a journal is open: other programs read
// a bare CR as no line end at all.
#include "display/jrnout.h"

#include <cstring>

#include "display/jrnfile.h"
#include "display/jrnwin.h"
#include "foundation/pstring.h"
#include "kit/memory.h"
#include "kit/scrap.h"
#include "kit/text.h"
#include "shell/appstate.h"
#include "shell/prefs.h"

// Sends report text either to the journal or to a handle that becomes clipboard text, as gOutput
// selects. Output runs from jrnBeginOutput through the put and line calls to jrnEndOutput. For the
// journal, text gathers in gPending until jrnFlushText writes it as one item with the height
// summed line by line. A table's stops are built in gRuler by jrnTabsReset, jrnTabAdd for the
// columns from left to right, and jrnTabsFinish, which centres and writes them.
enum : int16_t { kPageWidth = 468, kMaxTableStops = 10 };

static uint8_t gOutput = 0;
static JrnRuler gRuler;
// The right end of the last column added; 0 means that no column has been added yet.
static int16_t gLastEnd = 0;
static JrnStyledText gPending = {};
static Boolean gHavePending = 0;
// -1 makes the next text add a run and measure its font again, even if its style is the same as
// before.
static int16_t gStyle = -1;
static int32_t gParagraphHeight = 0;
static int16_t gLineAsc = 0, gLineDesc = 0, gLineLead = 0;
static int16_t gStyleAsc = 0, gStyleDesc = 0, gStyleLead = 0;
static Boolean gAtLineStart = 1;
static Boolean gLeadingTab = 0;
static Handle gCollected = nullptr;

static Boolean journalUp(void) { return jrnDoc != nullptr; }

void jrnOutputReset(void) {
    gStyle = -1;
    gAtLineStart = 1;
    gLeadingTab = 0;
    gLastEnd = 0;
    gRuler = jrnDefaultRuler();
    gRuler.tabCount = 0;
    if (gHavePending) jrnTextDispose(&gPending);
    gHavePending = 0;
    gParagraphHeight = 0;
    gLineAsc = gLineDesc = gLineLead = 0;
}

void jrnSetOutput(uint8_t d) { gOutput = d; }
uint8_t jrnGetOutput(void) { return gOutput; }
int16_t jrnPageWidth(void) { return kPageWidth; }

// Moves *s to the first character kept, so it no longer points at a length byte. A string of 5
// with 2 leading blanks returns 3.
int32_t jrnSkipNbsp(const unsigned char **s) {
    const unsigned char *p = *s;
    int32_t n = p[0], i = 1;
    while (i <= n && p[i] == pstrNbsp) i++;
    *s = p + i;
    return n - (i - 1);
}

// ---- clipboard text ------------------------------------------------------------------

void jrnTextBegin(void) {
    if (gCollected) DisposeHandle(gCollected);
    gCollected = NewHandle(0);
}

static void textAppendBytes(const void *p, int32_t n) {
    if (!gCollected) jrnTextBegin();
    if (gCollected && n > 0) PtrAndHand(p, gCollected, n);
}

void jrnTextAppend(ConstStr255Param s) {
    const unsigned char *p = s;
    int32_t n = jrnSkipNbsp(&p);
    textAppendBytes(p, n);
}

Handle jrnTextHandle(void) { return gCollected; }

OSErr jrnTextToScrap(void) {
    ZeroScrap();
    int32_t n = gCollected ? GetHandleSize(gCollected) : 0;
    if (gCollected) HLock(gCollected);
    // The handle is locked because PutScrap gets a bare pointer into it. If the call fails, the
    // text is kept until the next jrnTextBegin.
    OSErr e = PutScrap(n, kitFourCC("TEXT"), gCollected ? *gCollected : nullptr);
    if (gCollected) HUnlock(gCollected);
    if (!e && gCollected) {
        DisposeHandle(gCollected);
        gCollected = nullptr;
    }
    return e;
}

// ---- paragraphs ------------------------------------------------------------------------

void jrnFlushText(void) {
    if (!gHavePending || !journalUp()) return;
    jrnWriteTextItem(jrnDoc, &gPending);
    gHavePending = 0;
    // The height goes to the last body item, so it must follow the write. Text in which no line
    // was ended has height 0 and gets 16.
    jrnSetLastHeight(gParagraphHeight < 1 ? 16 : gParagraphHeight);
}

void jrnResetLine(void) {
    jrnFlushText();
    jrnTextNew(&gPending);
    gHavePending = 1;
    gStyle = -1;
    gLineAsc = gLineDesc = gLineLead = 0;
    gParagraphHeight = 0;
}

static void writeRuler(const JrnRuler &r) {
    if (journalUp()) jrnWriteRuler(jrnDoc, &r);
}

// The default ruler without stops: centred for titles and pictures and
// what follows a picture, left for the text after a title, which would
// otherwise stay centred too.
static JrnRuler plainRuler(int32_t justification) {
    JrnRuler r = jrnDefaultRuler();
    r.tabCount = 0;
    r.tabs[0] = 0;
    r.justification = justification;
    return r;
}
static JrnRuler centredRuler(void) { return plainRuler(1); }

// Adds the run to gPending as well as measuring, so it must come before the text. The line keeps
// its largest values: ascents 9 and 12 give 12.
static Boolean measureStyle(int16_t style) {
    PrefTextStyle ps;
    prefGetTextStyle(style, &ps);
    FMInput in = {ps.font, ps.size, Style(ps.face), false, 0, {1, 1}, {1, 1}};
    FMOutPtr out = FMSwapFont(&in);
    if (!out) return 0;
    JrnRun run = {0, uint8_t(ps.size), ps.face, ps.font};
    jrnTextAddRun(&gPending, run);
    gStyleAsc = out->ascent;
    gStyleDesc = out->descent;
    gStyleLead = out->leading;
    if (gStyleAsc > gLineAsc) gLineAsc = gStyleAsc;
    if (gStyleDesc > gLineDesc) gLineDesc = gStyleDesc;
    if (gStyleLead > gLineLead) gLineLead = gStyleLead;
    return 1;
}

static void styledPut(ConstStr255Param s, int16_t style) {
    if (!journalUp()) return;
    Boolean title = style == 2;
    // Going into or out of a title starts a new paragraph with its own ruler; text and headings
    // can share one. After jrnTabsFinish a paragraph is already pending, so the first cell keeps
    // the table's stops.
    if ((title && gStyle != 2) || (!title && gStyle == 2) || !gHavePending) {
        jrnResetLine();
        gRuler = title ? centredRuler() : plainRuler(0);
        writeRuler(gRuler);
    }
    if (style < 0) style = 0;
    if (style != gStyle) {
        gStyle = style;
        if (!measureStyle(style)) return;
    }
    const unsigned char *p = s;
    int32_t n = jrnSkipNbsp(&p);
    jrnTextAddBytes(&gPending, p, n);
    gAtLineStart = 0;
}

void jrnPut(ConstStr255Param s, int16_t style) {
    if (gOutput == jrnToJournal) styledPut(s, style);
    else if (gOutput == jrnToText) jrnTextAppend(s);
}

static void putWithLeadingTab(ConstStr255Param s, int16_t style) {
    // A number in the first column needs a tab to reach its right-aligned stop. styledPut clears
    // gAtLineStart, so the tab is put once a line.
    if (gOutput == jrnToJournal && journalUp() && gLeadingTab && gAtLineStart) jrnPut(PSTR("\t"), style);
    jrnPut(s, style);
}

void jrnPutText(ConstStr255Param s) { putWithLeadingTab(s, 0); }
void jrnPutHeading(ConstStr255Param s) { putWithLeadingTab(s, 1); }
void jrnPutTitle(ConstStr255Param s) { jrnPut(s, 2); }

// A title's ruler has no stops, so two spaces take the place of a tab there.
void jrnPutTab(void) { jrnPut(gStyle == 2 && gOutput == jrnToJournal ? PSTR("  ") : PSTR("\t"), gStyle); }

void jrnNewLine(void) {
    if (gOutput == jrnToText) {
        textAppendBytes("\r\n", 2);
        gAtLineStart = 1;
        return;
    }
    if (gOutput != jrnToJournal || !journalUp()) return;
    if (gHavePending && gPending.text) {
        int32_t n = GetHandleSize(gPending.text);
        while (n > 0 && (*gPending.text)[n - 1] == '\t') n--;
        SetHandleSize(gPending.text, n);
    }
    // Starting the paragraph here keeps styledPut from writing a plain ruler, so an empty line
    // stays under the ruler in force.
    if (!gHavePending) jrnResetLine();
    styledPut(PSTR("\r"), gStyle);
    gAtLineStart = 1;
    gParagraphHeight += gLineAsc + gLineDesc + gLineLead;
    // The next line starts from the current style's metrics, so a taller style used earlier does
    // not stretch it.
    gLineAsc = gStyleAsc;
    gLineDesc = gStyleDesc;
    gLineLead = gStyleLead;
}

void jrnEndLine(void) {
    jrnNewLine();
    gLeadingTab = 0;
    if (gOutput == jrnToJournal && journalUp()) {
        jrnFlushText();
        gStyle = -1;
    }
}

// ---- table rulers ----------------------------------------------------------------------

void jrnTabsReset(void) {
    gRuler = jrnDefaultRuler();
    gRuler.tabCount = 0;
    gRuler.tabs[0] = 0;
    gLastEnd = 0;
}

void jrnTabAdd(int16_t start, int16_t end, Boolean numberColumn) {
    // Columns past the tenth stop are ignored, and gLastEnd stays put with them.
    if (gRuler.tabCount >= kMaxTableStops) return;
    if (gLastEnd == 0) gLeadingTab = numberColumn;
    // A text column at 0 begins at the margin and needs no stop.
    if (start > 0 || numberColumn) {
        int16_t stop;
        if (numberColumn) {
            stop = int16_t(-end);
        } else {
            stop = start;
            Boolean prevRight = gRuler.tabCount > 0 && gRuler.tabs[gRuler.tabCount - 1] < 0;
            // Text after a right-aligned column keeps a gap of 5: with that column ending at 100,
            // a start of 102 becomes 105.
            if (prevRight && stop < gLastEnd + 5) stop = int16_t(gLastEnd + 5);
        }
        gRuler.tabs[gRuler.tabCount++] = stop;
    }
    gLastEnd = end;
}

void jrnTabsFinish(void) {
    if (gOutput != jrnToJournal || !journalUp()) return;
    // Earlier text must be written first, or it would fall under the new ruler.
    jrnResetLine();
    // Centres the table between the margins. One ending at 300 gives (9 + 477 - 300) / 2 = 93, so
    // a stop at 100 moves to 193 and one at -200 to -293. A table too wide starts at the left
    // margin.
    int32_t sum = gRuler.left + gRuler.right - gLastEnd;
    int32_t offset = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
    if (offset < gRuler.left) offset = gRuler.left;
    gRuler.left = int16_t(offset);
    gRuler.firstLine = int16_t(offset);
    for (int i = 0; i < gRuler.tabCount; i++)
        gRuler.tabs[i] = int16_t(gRuler.tabs[i] > 0 ? gRuler.tabs[i] + offset : gRuler.tabs[i] - offset);
    writeRuler(gRuler);
}

// ---- pictures and separators ---------------------------------------------------------

void jrnAddPicture(PicHandle pic) {
    if (gOutput == jrnToJournal && journalUp() && pic && *pic) {
        jrnResetLine();
        Rect f = (*pic)->picFrame;
        int32_t W = f.right - f.left, H = f.bottom - f.top;
        Rect r;
        if (W <= kPageWidth) {
            int16_t dx = int16_t((kPageWidth - W) / 2);
            r = Rect{0, dx, int16_t(H), int16_t(dx + W)};
        } else {
            H = H * kPageWidth / W;
            r = Rect{0, 0, int16_t(H), kPageWidth};
        }
        // What follows a picture (an outline's title) stays under its centred
        // ruler, as every later title does under its table's centred stops.
        gRuler = centredRuler();
        writeRuler(gRuler);
        if (!jrnWritePictureItem(jrnDoc, pic, &r)) jrnSetLastHeight(-H);
    }
    if (pic) KillPicture(pic);
}

void jrnAddSeparator(void) {
    if (!journalUp()) return;
    if (!jrnWriteSeparator(jrnDoc)) jrnSetLastHeight(-5);
}

// ---- begin and end ---------------------------------------------------------------------

Boolean jrnBeginOutput(Boolean separator) {
    if (gOutput == jrnToJournal) {
        if (!jrnOpen()) return 0;
        if (journalUp()) {
            jrnAddEditText(0);
            // The header and footer have their own indexes, so a new journal has an empty body and
            // gets no separator.
            if (separator && jrnSectionCount(jrnDoc, jrnSectionBody) > 0 && !(appModifierCode() & 1)) jrnAddSeparator();
            gStyle = -1;
        }
    } else if (gOutput == jrnToText) {
        jrnTextBegin();
    }
    gAtLineStart = 1;
    return 1;
}

Boolean jrnBeginOutputSep(void) { return jrnBeginOutput(1); }

OSErr jrnEndOutput(void) {
    if (gOutput == jrnToJournal) {
        if (journalUp()) {
            // The last text must be in the file and index before the window is refreshed.
            jrnFlushText();
            jrnWinRefresh();
        }
        return noErr;
    }
    if (gOutput == jrnToText) return jrnTextToScrap();
    return noErr;
}

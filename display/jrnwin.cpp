// The journal window.
#include "display/jrnwin.h"

#include <cstring>

#include "display/draw.h"
#include "display/jrnout.h"
#include "display/marker.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "foundation/tbutil.h"
#include "kit/control.h"
#include "kit/dialog.h"
#include "kit/memory.h"
#include "kit/print.h"
#include "kit/resource.h"
#include "kit/sane.h"
#include "kit/scrap.h"
#include "kit/text.h"
#include "kit/textedit.h"
#include "shell/appstate.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/services.h"
#include "shell/winobj.h"

// Shows the journal as a stack of stored records with one TextEdit field below them for new text.
// jrnAddEditText turns the field's contents into records, and jrnWinRefresh then measures again,
// moves the field down and scrolls to the end. Records are drawn by jrnDrawItems for both the
// screen and the printer, with gDrawingToScreen choosing whether hidden items are skipped. Drawing
// and typing happen between scrolledOrigin and resetOrigin, which make document coordinates the
// port's own. The window and its state are shared file variables, so there is one journal window
// at a time, and gWindow is null while it is closed.
enum : int16_t { kBarWidth = 16, kTooLongAlert = 164, kSaveAlert = 258, kTitleList = 128, kTitleItem = 3 };
// Coordinates are 16 bits wide, so a document of 32767 still fits and one of 32768 is refused by
// placeEdit.
enum : int32_t { kMaxDoc = 32767 };

static WindowPtr gWindow = nullptr;
static WinObject *gObject = nullptr;
static TEHandle gEdit = nullptr;
static Point gScroll = {0, 0};
static Rect gContent;
// Records plus edit field, as last measured by placeEdit. It keeps its old value when the journal
// is too long.
static int32_t gDocHeight = 0;
// Measured once, when the window is made; page layout reads them while printing.
static int32_t gHeaderHeight = 0, gFooterHeight = 0;
static int32_t gPage = 0;
static THPrint gPrint = nullptr;
// Whether the current page lies in the range to be printed. Pages outside it are still laid out,
// but not drawn.
static Boolean gPagePrinted = 0;
static Boolean gDrawingToScreen = 1;

Boolean jrnIsJournalWindow(WindowPtr w) { return gWindow && w == gWindow; }
WinObject *jrnWindowObject(void) { return gObject; }
Point jrnScrollPosition(void) { return gScroll; }
int32_t jrnDocumentHeight(void) { return gDocHeight; }

namespace {
// The journal window as the current port for the length of a call.
struct PortGuard {
    GrafPtr save;
    PortGuard() { save = drawSetPort(gWindow); }
    ~PortGuard() { SetPort(save); }
};
}  // namespace

// Shifts the origin so that records and the edit field can be drawn at their document positions.
// The clip has to shift with it: scrolled down by 100, a content area from 0 to 300 is clipped as
// 100 to 400. Undo it with resetOrigin before touching controls, which live in window coordinates.
static void scrolledOrigin(void) {
    SetOrigin(gScroll.h, gScroll.v);
    Rect c = gContent;
    OffsetRec(&c, gScroll.h, gScroll.v);
    ClipRect(&c);
}

static void resetOrigin(void) {
    SetOrigin(0, 0);
    ClipRect(&gWindow->portRect);
}

// Leaves out the strips on the right and at the bottom that the scroll bars cover.
static void contentRect(void) {
    gContent = gWindow->portRect;
    gContent.right = int16_t(gContent.right - kBarWidth);
    gContent.bottom = int16_t(gContent.bottom - kBarWidth);
}

static int32_t sectionHeight(int16_t section) {
    int32_t h = 0, n = jrnSectionCount(jrnDoc, section);
    for (int32_t i = 0; i < n; i++) {
        // Pictures are stored with a negative height, so the sum takes absolute values; rulers add
        // 0.
        int16_t x = jrnSectionItem(jrnDoc, section, i).height;
        h += x < 0 ? -x : x;
    }
    return h;
}

int32_t jrnItemsHeight(void) { return jrnDoc ? sectionHeight(jrnSectionBody) : 0; }

int32_t jrnEditHeight(void) {
    if (!gEdit) return 0;
    TERec *te = *gEdit;
    // An empty field still takes one line. A return at the end adds one more, for the empty line
    // the caret stands on: "a" and a return with nLines 1 and line height 12 give 24.
    int32_t lines = te->nLines > 0 ? te->nLines : 1;
    if (te->teLength > 0 && (*te->hText)[te->teLength - 1] == '\r') lines++;
    return int32_t(te->lineHeight) * lines;
}

// ---- scroll bars ----------------------------------------------------------------------

static ControlHandle vBar(void) { return gObject ? winVScrollBar(gObject) : nullptr; }
static ControlHandle hBar(void) { return gObject ? winHScrollBar(gObject) : nullptr; }

// dh and dv say how far the pixels move, so the scroll position changes by the opposite amount.
// The uncovered strip is made invalid and redrawn at once, which lets the contents follow while a
// control is held down.
static void scrollBy(int16_t dh, int16_t dv) {
    if (!dh && !dv) return;
    gScroll.h = int16_t(gScroll.h - dh);
    gScroll.v = int16_t(gScroll.v - dv);
    RgnHandle pending = NewRgn();
    ScrollRect(&gContent, dh, dv, pending);
    InvalRgn(pending);
    DisposeRgn(pending);
    if (gObject) winUpdateObject(gObject);
}

static void setScrollMax(void) {
    // The maximum is the part that does not fit: height 900 in a content area ending at 300 gives
    // 600.
    int32_t hMax = jrnDocWidth - gContent.right, vMax = gDocHeight - gContent.bottom;
    if (hMax < 1) {
        hMax = 0;
        // When everything fits the bar gets a maximum of 0, so a remaining offset is scrolled back
        // to 0 here; partStep would refuse to do it later.
        scrollBy(gScroll.h, 0);
    }
    if (vMax < 1) {
        vMax = 0;
        scrollBy(0, gScroll.v);
    }
    if (ControlHandle h = hBar()) SetControlMaximum(h, int16_t(hMax));
    if (ControlHandle v = vBar()) SetControlMaximum(v, int16_t(vMax));
}

// Moves the control's value and leaves the scrolling to the caller. The return value 0 means there
// is nothing to scroll, or no known part.
static Boolean partStep(ControlHandle c, int16_t part) {
    if (!c || GetControlMaximum(c) == GetControlMinimum(c)) return 0;
    Rect r = (*c)->contrlRect;
    // The longer side of the bar is its length, so one routine serves both bars; a page step is
    // that whole length.
    int16_t len = int16_t(r.bottom - r.top > r.right - r.left ? r.bottom - r.top : r.right - r.left);
    int16_t step;
    switch (part) {
        case inUpButton: step = -10; break;
        case inDownButton: step = 10; break;
        case inPageUp: step = int16_t(-len); break;
        case inPageDown: step = len; break;
        // The thumb's value has been set already, by tracking or by a caller, so nothing is added,
        // but the result is still 1 and the caller scrolls to it.
        case inThumb: step = 0; break;
        default: return 0;
    }
    // No range check is needed, since SetControlValue keeps the value between minimum and maximum.
    SetControlValue(c, int16_t(GetControlValue(c) + step));
    return 1;
}

static void vAction(ControlHandle c, int16_t part) {
    if (!partStep(c, part)) return;
    // The distance is the old position less the new value: from 100 to 110 gives -10, which moves
    // the contents up and leaves gScroll.v at 110.
    scrollBy(0, int16_t(gScroll.v - GetControlValue(c)));
}

static void hAction(ControlHandle c, int16_t part) {
    if (!partStep(c, part)) return;
    scrollBy(int16_t(gScroll.h - GetControlValue(c)), 0);
}

static void placeScrollBars(void) {
    if (ControlHandle v = vBar()) {
        // The bar starts one pixel outside the window and ends one pixel past the content area, so
        // its frame overlaps the window's edge and the other bar's frame.
        MoveControl(v, gContent.right, -1);
        SizeControl(v, kBarWidth + 1, int16_t(gContent.bottom + 2));
    }
    if (ControlHandle h = hBar()) {
        MoveControl(h, -1, gContent.bottom);
        SizeControl(h, int16_t(gContent.right + 2), kBarWidth + 1);
    }
}

// ---- edit field ------------------------------------------------------------------------

static void placeEdit(void) {
    if (!gEdit) return;
    // The field starts where the records end. If the journal is too long the function returns
    // early, and the field, the document height and the scroll ranges stay as they were.
    int32_t H = jrnItemsHeight();
    if (H >= kMaxDoc + 1) {
        Alert(kTooLongAlert, nullptr);
        return;
    }
    int32_t total = H + jrnEditHeight();
    if (total >= kMaxDoc + 1) {
        Alert(kTooLongAlert, nullptr);
        return;
    }
    (*gEdit)->destRect = Rect{int16_t(H), jrnDefaultLeft, 32767, jrnDefaultRight};
    (*gEdit)->viewRect = Rect{int16_t(H), 0, 32767, jrnDocWidth};
    gDocHeight = total;
    setScrollMax();
}

void jrnNewWindow(void) {
    // Needs an open document, and does nothing when the window already exists.
    if (!jrnDoc || gWindow) return;
    Str255 title;
    GetIndString(title, kTitleList, kTitleItem);
    if (!title[0]) pstrCopy(PSTR("Journal"), title);
    Scwind *sc = winNewScrolling(nullptr, winClassOfKind(winKindJournal), title, 0, 0, nullptr);
    if (!sc) return;
    gObject = &sc->header;
    gWindow = gObject->window;
    PortGuard g;
    // The font is set before TENew, because a new edit record takes its font and size from the
    // current port.
    prefUseTextFont();
    Rect zero = {0, 0, 0, 0};
    gEdit = TENew(&zero, &zero);
    gScroll = Point{0, 0};
    // Must come before placeEdit, which reaches setScrollMax and reads gContent there.
    contentRect();
    placeEdit();
    gHeaderHeight = sectionHeight(jrnSectionHeader);
    gFooterHeight = sectionHeight(jrnSectionFooter);
    if (ControlHandle h = hBar()) SetControlAction(h, hAction);
    if (ControlHandle v = vBar()) SetControlAction(v, vAction);
    placeScrollBars();
    palHideAll();
    ShowWindow(gWindow);
}

void jrnWinRefresh(void) {
    if (!gWindow) return;
    PortGuard g;
    Rect r = gContent;
    // Worked out before placeEdit replaces gDocHeight. With height 500, an edit field of 24 and a
    // scroll of 300, the area to redraw starts at 176; a result above the content area leaves the
    // whole area to be redrawn.
    int32_t top = gDocHeight - jrnEditHeight() - gScroll.v;
    if (top > r.top) r.top = int16_t(top < 32767 ? top : 32767);
    InvalRect(&r);
    placeEdit();
    if (ControlHandle v = vBar()) {
        // The value goes to the end first; vAction with the thumb part then scrolls by the
        // difference, so the edit field comes into view.
        SetControlValue(v, GetControlMaximum(v));
        vAction(v, inThumb);
    }
}

// Writes the typed text as a ruler record followed by a text record, then empties the field. An
// empty field writes nothing, so callers can use it freely before adding another item to keep the
// order right.
void jrnAddEditText(Boolean tenTabs) {
    if (!gEdit || !jrnDoc) return;
    TERec *te = *gEdit;
    if (te->teLength <= 0) return;
    JrnRuler r = jrnDefaultRuler();
    r.tabCount = 0;
    r.tabs[0] = 0;
    if (tenTabs) {
        r.tabCount = 10;
        // Stops every 72 pixels: 72, 144 and so on up to 720.
        for (int i = 0; i < 10; i++) r.tabs[i] = int16_t(72 * (i + 1));
    }
    jrnWriteRuler(jrnDoc, &r);
    JrnStyledText t = {};
    jrnTextNew(&t);
    JrnRun run = {0, uint8_t(te->txSize), uint8_t(te->txFace), te->txFont};
    jrnTextAddRun(&t, run);
    jrnTextAddBytes(&t, *te->hText, te->teLength);
    // Lines that TextEdit wrapped at a blank become lines of their own.
    te = *gEdit;
    // Needed because drawTextItem breaks lines at returns alone. If "one two" wrapped after the
    // blank, lineStarts[1] is 4 and the blank at 3 becomes a return; the length does not change.
    for (int32_t i = 1; i < te->nLines; i++) {
        int32_t p = te->lineStarts[i];
        if (p > 0 && p <= te->teLength && (*t.text)[p - 1] == ' ') (*t.text)[p - 1] = '\r';
    }
    int32_t lines = te->nLines > 0 ? te->nLines : 1;
    int32_t h = int32_t(te->lineHeight) * lines;
    // The height is recorded after a successful write, as the positions of the records below and
    // of the edit field are sums of these heights.
    if (!jrnWriteTextItem(jrnDoc, &t)) jrnSetLastHeight(h);
    jrnTextDispose(&t);
    // The text is emptied in place, and TECalText then rebuilds the line starts to match.
    SetHandleSize((*gEdit)->hText, 0);
    (*gEdit)->teLength = 0;
    TECalText(gEdit);
}

void jrnAppendEditText(const void *bytes, int32_t length, Boolean tenTabs) {
    if (!gEdit) return;
    {
        PortGuard g;
        // A selection past the end lands at the end of the text, so the new bytes follow whatever
        // is already typed and both go into the same record.
        TESetSelect(32767, 32767, gEdit);
        TEInsert(bytes, length, gEdit);
    }
    jrnAddEditText(tenTabs);
    jrnWinRefresh();
}

// ---- drawing -----------------------------------------------------------------------------

static Rect visibleBox(void) {
    // Off the screen the box is as large as coordinates allow, so nothing is left out for being
    // hidden.
    if (!gDrawingToScreen) return Rect{-32767, -32767, 32767, 32767};
    GrafPtr port;
    GetPort(&port);
    return port->visRgn && *port->visRgn ? (*port->visRgn)->rgnBBox : Rect{-32767, -32767, 32767, 32767};
}

static Boolean meetsVisible(const Rect &r) {
    if (!gDrawingToScreen) return 1;
    GrafPtr port;
    GetPort(&port);
    return RectInRgn(&r, port->visRgn);
}

namespace {
enum CmdKind : uint8_t { cmdStyle, cmdText, cmdTab };
// For a style, a is the run's index; for text, a is the first byte and b the length; a tab uses
// neither.
struct Cmd {
    CmdKind kind;
    int32_t a, b;
};
// One line's commands, held back until the line is complete: the baseline depends on the tallest
// run, which may come last. Commands beyond 256 are dropped.
struct JLine {
    Cmd cmds[256];
    int32_t n = 0;
    int16_t asc = 0, desc = 0, lead = 0;
    void add(CmdKind k, int32_t a, int32_t b) {
        if (n < 256) cmds[n++] = Cmd{k, a, b};
    }
    void raise(const FontInfo &fi) {
        if (fi.ascent > asc) asc = fi.ascent;
        if (fi.descent > desc) desc = fi.descent;
        if (fi.leading > lead) lead = fi.leading;
    }
};
}  // namespace

static void setRunStyle(const JrnRun &r) {
    TextFont(r.font);
    TextSize(r.size);
    TextFace(Style(r.face));
}

static void drawLine(JLine &line, const JrnRuler &ruler, const char *text, const JrnRun *runs, int32_t *penV,
                     Boolean drawing) {
    // Height and pen movement are the same whether or not the line is drawn, so a page that is
    // only laid out breaks at the same places as a printed one.
    int32_t h = line.asc + line.desc + line.lead;
    Rect r = {int16_t(*penV), ruler.left, int16_t(*penV + h), ruler.right};
    if (drawing && meetsVisible(r)) {
        int32_t x = ruler.left, y = *penV + line.asc;
        Boolean afterTab = 0, rightStop = 0;
        for (int32_t i = 0; i < line.n; i++) {
            const Cmd &c = line.cmds[i];
            if (c.kind == cmdStyle) {
                setRunStyle(runs[c.a]);
            } else if (c.kind == cmdText) {
                int16_t w = TextWidth(text, int16_t(c.a), int16_t(c.b));
                int32_t at = x;
                // Text after a right stop ends at the stop: stop 300 and width 40 start it at 260.
                if (afterTab && rightStop) at = x - w;
                else if (!afterTab && ruler.justification == 1) at = (ruler.left + ruler.right - w) / 2;
                else if (!afterTab && ruler.justification == 2) at = x - w;
                MoveT(int16_t(at), int16_t(y));
                DrawTex(text, int16_t(c.a), int16_t(c.b));
                // After a right stop x stays at the stop, where that text ended; otherwise it
                // moves past the text just drawn.
                x = afterTab && rightStop ? x : at + w;
                afterTab = 0;
            } else {
                int32_t next = -1;
                rightStop = 0;
                for (int k = 0; k < ruler.tabCount; k++) {
                    // A negative stop is a right-aligned one at its absolute value. The search
                    // takes the first entry beyond x, so the stops have to be in ascending order.
                    int32_t m = ruler.tabs[k] < 0 ? -ruler.tabs[k] : ruler.tabs[k];
                    if (m > x) {
                        next = m;
                        rightStop = ruler.tabs[k] < 0;
                        break;
                    }
                }
                // Past the last stop a tab goes to the next multiple of 72, moving at least one
                // pixel: 100 goes to 144, and 144 to 216.
                x = next >= 0 ? next : x + 72 - (x % 72);
                afterTab = 1;
            }
        }
    }
    line.n = 0;
    *penV += h;
}

// A text record laid out in lines broken only at returns.
static Boolean drawTextItem(const JrnRuler &ruler, int32_t top, uint32_t offset, int32_t pageBottom, int32_t *resume,
                            Boolean drawing) {
    Handle th = nullptr, rh = nullptr;
    int32_t len = 0;
    if (jrnReadText(offset, &th, &len, &rh)) return 0;
    // Both blocks stay locked while text and runs point into them, as drawing calls may move
    // memory.
    HLock(th);
    HLock(rh);
    const char *text = *th;
    const JrnRun *runs = reinterpret_cast<const JrnRun *>(*rh);
    int32_t nRuns = GetHandleSize(rh) / int32_t(sizeof(JrnRun));
    Rect vis = visibleBox();
    int32_t penV = top;
    JLine line;
    Boolean full = 0, stop = 0;
    // A text split between pages continues at the byte after the last line drawn; a value outside
    // 1 to len starts from the beginning.
    int32_t pos = *resume > 0 && *resume <= len ? *resume : 0;
    for (int32_t i = 0; i < nRuns && !stop; i++) {
        int32_t end = i + 1 < nRuns ? int32_t(runs[i + 1].start) : len;
        if (end > len) end = len;
        setRunStyle(runs[i]);
        FontInfo fi;
        GetFontInfo(&fi);
        // A line may span several runs, and each one can only raise its height.
        line.raise(fi);
        line.add(cmdStyle, i, 0);
        int32_t piece = pos;
        for (; pos < end; pos++) {
            char ch = text[pos];
            if (ch != '\t' && ch != '\r') continue;
            if (pos > piece) line.add(cmdText, piece, pos - piece);
            piece = pos + 1;
            if (ch == '\t') {
                line.add(cmdTab, 0, 0);
                continue;
            }
            // The test comes before the line is drawn. When it does not fit, resume still points
            // at its first byte, so the next page begins with it. A pageBottom of 0 means no
            // limit.
            if (pageBottom > 0 && penV + line.asc + line.desc + line.lead > pageBottom) {
                full = stop = 1;
                break;
            }
            drawLine(line, ruler, text, runs, &penV, drawing);
            *resume = pos + 1;
            // The rest of the text lies below the visible area; stopping here is not reported as a
            // full page.
            if (gDrawingToScreen && vis.bottom < penV) {
                stop = 1;
                break;
            }
            // The next line starts with this run's metrics alone, and needs the style command
            // again because drawLine has emptied the list.
            line.asc = fi.ascent;
            line.desc = fi.descent;
            line.lead = fi.leading;
            line.add(cmdStyle, i, 0);
        }
        // The end of a run without a return stays in the line and is continued by the next run.
        if (!stop && pos > piece) line.add(cmdText, piece, pos - piece);
    }
    if (!stop) drawLine(line, ruler, text, runs, &penV, drawing);
    DisposeHandle(th);
    DisposeHandle(rh);
    return full;
}

// 0 drawn or skipped, 1 did not fit, 2 separator.
static int16_t drawPictureItem(const JrnRuler &ruler, int32_t top, uint32_t offset, uint32_t size, int32_t pageBottom,
                               Boolean mayMove, Boolean drawing) {
    Rect r;
    PicHandle pic = nullptr;
    Boolean sep = 0;
    if (jrnReadPicture(offset, size, &r, &pic, &sep)) return 0;
    OffsetRec(&r, ruler.left, int16_t(top));
    // Hidden pictures are dropped without drawing. An empty rectangle skips this test, since it
    // could not meet the visible region.
    if (gDrawingToScreen && !EmptyRect(&r) && !meetsVisible(r)) {
        if (pic) KillPicture(pic);
        return 0;
    }
    // On the screen a separator is a line across the document; in print nothing is drawn and the
    // result 2 makes the caller end the page.
    if (sep) {
        if (gDrawingToScreen && drawing) {
            drawPenPat4();
            MoveT(0, int16_t(top + 2));
            LineT(jrnDocWidth, int16_t(top + 2));
            PenNormal();
        }
        return 2;
    }
    if (!pic) return 0;
    int16_t result = 0;
    // A picture that crosses the page's end first asks to be moved to the next page. If it has
    // been moved already, its rectangle is cut at the page's end and the picture is drawn to fit
    // that.
    if (pageBottom > 0 && pageBottom < r.bottom) {
        if (mayMove) result = 1;
        else r.bottom = int16_t(pageBottom);
    }
    if (result == 0 && drawing) drawPictureFit(pic, &r);
    KillPicture(pic);
    return result;
}

static Boolean drawItemsFrom(int16_t section, int32_t *index, int32_t count, int32_t top, int32_t pageBottom,
                             int32_t *resume, uint32_t *rulerOffset, Boolean printing, Boolean drawing);

// Sets the drawing mode for one call and puts it back whichever way drawItemsFrom returns. index,
// resume and rulerOffset carry the position from page to page, so a caller printing several pages
// passes the same variables again. The result 1 means the page is full.
Boolean jrnDrawItems(int16_t section, int32_t *index, int32_t count, int32_t top, int32_t pageBottom, int32_t *resume,
                     uint32_t *rulerOffset, Boolean printing, Boolean drawing) {
    Boolean screenBefore = gDrawingToScreen;
    gDrawingToScreen = !printing;
    Boolean full = drawItemsFrom(section, index, count, top, pageBottom, resume, rulerOffset, printing, drawing);
    gDrawingToScreen = screenBefore;
    return full;
}

static Boolean drawItemsFrom(int16_t section, int32_t *index, int32_t count, int32_t top, int32_t pageBottom,
                             int32_t *resume, uint32_t *rulerOffset, Boolean printing, Boolean drawing) {
    Boolean mayMove = 1;
    // A negative index marks a picture already moved to a new page: -7 means item 7, which may not
    // be moved again. The loop step gives the permission back for later items.
    if (*index < 0) {
        *index = -*index;
        mayMove = 0;
    }
    Rect vis = visibleBox();
    int32_t y = top;
    for (; *index < count; (*index)++, mayMove = 1) {
        if (gDrawingToScreen && y >= vis.bottom) break;
        JrnItem it = jrnSectionItem(jrnDoc, section, *index);
        // A ruler takes no space; its offset is kept, and the record is read when a later item is
        // really drawn.
        if (it.height == 0) {
            *rulerOffset = it.offset;
            continue;
        }
        int32_t h = it.height < 0 ? -it.height : it.height;
        JrnRuler ruler = jrnDefaultRuler();
        if (gDrawingToScreen) {
            Rect ir = {int16_t(y), ruler.left, int16_t(y + h), ruler.right};
            // Items outside the visible area are passed over by their recorded height, without
            // reading their records.
            if (y + h <= vis.top || !meetsVisible(ir)) {
                y += h;
                continue;
            }
        }
        // Offset 0 means no ruler has been met yet, and the default ruler stays.
        if (*rulerOffset) jrnReadRecordHead(*rulerOffset, &ruler);
        if (it.height > 0) {
            // The index is left on this item, so the next page goes on with it from resume.
            if (drawTextItem(ruler, y, it.offset, pageBottom, resume, drawing)) return 1;
            *resume = 0;
        } else {
            int16_t r = drawPictureItem(ruler, y, it.offset, it.size, pageBottom, mayMove, drawing);
            if (printing && r == 1) {
                *index = -*index;
                return 1;
            }
            // The index moves past the separator first, or the next page would stop at it again.
            if (printing && r == 2) {
                (*index)++;
                return 1;
            }
        }
        y += h;
    }
    return 0;
}

// ---- class procedures ------------------------------------------------------------------

void jrnWinUpdate(WinObject *o) {
    if (!gWindow) return;
    PortGuard g;
    // A grown or maximised window still clips to its old size until told.
    ClipRect(&gWindow->portRect);
    EraseRgn(gWindow->visRgn);
    // Controls are drawn before the origin is shifted, as their positions are relative to the
    // window.
    DrawControls(gWindow);
    DrawGrowIcon(gWindow);
    scrolledOrigin();
    gDrawingToScreen = 1;
    int32_t index = 0, resume = 0;
    uint32_t ruler = 0;
    jrnDrawItems(jrnSectionBody, &index, jrnSectionCount(jrnDoc, jrnSectionBody), 0, 0, &resume, &ruler, 0, 1);
    if (gEdit) TEUpdate(&(*gEdit)->viewRect, gEdit);
    resetOrigin();
}

void jrnWinKey(WinObject *o, EventRecord *e, int16_t ch) {
    if (!gWindow) return;
    ControlHandle v = vBar();
    switch (ch) {
        // Home, End, Page Up and Page Down arrive as characters 1, 4, 11 and 12 and scroll without
        // reaching the edit field.
        case 1:
            if (v) SetControlValue(v, GetControlMinimum(v)), vAction(v, inThumb);
            return;
        case 4:
            if (v) SetControlValue(v, GetControlMaximum(v)), vAction(v, inThumb);
            return;
        case 11:
            if (v) vAction(v, inPageUp);
            return;
        case 12:
            if (v) vAction(v, inPageDown);
            return;
        case 3:
            // Enter with this modifier bit closes the typed text with a separator; otherwise it is
            // passed on as a return.
            if (appModifierCode() & 1) {
                jrnAddEditText(0);
                jrnAddSeparator();
                jrnWinRefresh();
                return;
            }
            ch = 13;
            break;
        default: break;
    }
    int32_t before = jrnEditHeight();
    {
        PortGuard g;
        scrolledOrigin();
        if (gEdit) TEKey(char(ch), gEdit);
        resetOrigin();
    }
    // TextEdit has drawn the typed character itself, so measuring and scrolling again is needed
    // only when the number of lines changed.
    if (jrnEditHeight() != before) jrnWinRefresh();
}

void jrnWinClick(WinObject *o, Point pt) {
    if (!gWindow) return;
    PortGuard g;
    GlobalToLocal(&pt);
    ControlHandle c = nullptr;
    int16_t part = FindControl(pt, gWindow, &c);
    if (c) {
        ControlActionProcPtr act = c == vBar() ? vAction : hAction;
        // The thumb is tracked without an action, and the contents jump when it is released. The
        // other parts scroll through the action while the button is held.
        if (part == inThumb) {
            if (TrackControl(c, pt, nullptr) == inThumb) act(c, inThumb);
        } else if (part >= inUpButton && part <= inPageDown) {
            TrackControl(c, pt, act);
        }
        return;
    }
    scrolledOrigin();
    // The click is taken into document coordinates to match the field's rectangles; clicks on the
    // records above the field are ignored.
    Point d = {int16_t(pt.v + gScroll.v), int16_t(pt.h + gScroll.h)};
    if (gEdit && PtInRec(d, &(*gEdit)->viewRect)) TEClick(d, (appModifierCode() & 1) != 0, gEdit);
    resetOrigin();
}

void jrnWinIdle(WinObject *o, Point *pt) {
    if (!gWindow || !gEdit) return;
    PortGuard g;
    scrolledOrigin();
    TEIdle(gEdit);
    resetOrigin();
    if (pt) {
        Point d = {int16_t(pt->v + gScroll.v), int16_t(pt->h + gScroll.h)};
        // Two tests are needed: the view rectangle reaches down to 32767, so the pointer must also
        // be inside the content area, which is in window coordinates.
        if (PtInRec(d, &(*gEdit)->viewRect) && PtInRec(*pt, &gContent)) utilSetCursorId(1);
        else utilArrowCursor();
    }
}

void jrnWinActivate(WinObject *o, EventRecord *e) {
    if (!gWindow) return;
    // A call without an event counts as activation.
    Boolean on = e ? (e->modifiers & activeFlag) != 0 : 1;
    PortGuard g;
    winScrollActivate(o, on);
    if (gEdit) {
        if (on) TEActivate(gEdit);
        else TEDeactivate(gEdit);
    }
    if (on) InvalRect(&gWindow->portRect);
    if (on && jrnDoc && !(*jrnDoc)->changed) DisableItem(menuHandleAt(1), 6);
}

void jrnWinGrow(WinObject *o, Point pt) {
    if (!gWindow) return;
    PortGuard g;
    RgnHandle gray = GetGrayRgn();
    // For GrowWindow top and left hold the smallest height and width, here 64, and bottom and
    // right the largest.
    Rect limit = {kBarWidth + 48, kBarWidth + 48, 32767, 32767};
    if (gray && *gray) {
        limit.bottom = int16_t((*gray)->rgnBBox.bottom - (*gray)->rgnBBox.top);
        limit.right = int16_t((*gray)->rgnBBox.right - (*gray)->rgnBBox.left);
    }
    int32_t size = GrowWindow(gWindow, pt, &limit);
    if (!size) return;
    Rect old = gContent;
    // GrowWindow returns the height in the high word and the width in the low one: 0x012C0190 is
    // 300 high and 400 wide.
    SizeWindow(gWindow, int16_t(size & 0xFFFF), int16_t(size >> 16), 1);
    ClipRect(&gWindow->portRect);
    InvalRect(&gWindow->portRect);
    contentRect();
    placeScrollBars();
    Rect common;
    // The part of the content area common to both sizes is still correct on the screen and is
    // taken out of the redraw.
    if (SectRec(&old, &gContent, &common)) ValidRect(&common);
    setScrollMax();
}

void jrnWinZoom(WinObject *o, int16_t part) {
    if (!gWindow) return;
    PortGuard g;
    // The wanted size holds the whole document plus the bars; a Point takes its vertical part
    // first.
    Point want = {int16_t(gDocHeight + kBarWidth), int16_t(int32_t(jrnDocWidth) + kBarWidth)};
    if (winZoom(o, part == inZoomOut, want)) {
        ClipRect(&gWindow->portRect);
        contentRect();
        placeScrollBars();
        setScrollMax();
    }
}

int32_t jrnWinEdit(WinObject *o, int16_t item) {
    if (!gWindow) return 0;
    // Item 6 takes from the scrap: styled text is tried first, then a picture, and plain text is
    // left to TextEdit. The first two write the typed text beforehand, so that the pasted item
    // comes after it.
    if (item == 6) {
        int32_t off = 0;
        Handle scrap = NewHandle(0);
        if (scrap && GetScrap(scrap, kitFourCC("MWRT"), &off) > 0) {
            jrnAddEditText(0);
            JrnStyledText t = {};
            jrnTextNew(&t);
            jrnPasteStyledScrap(jrnDoc, &t, scrap);
            jrnWriteTextItem(jrnDoc, &t);
            jrnTextDispose(&t);
            DisposeHandle(scrap);
            jrnWinRefresh();
            return 0;
        }
        if (scrap && GetScrap(scrap, kitFourCC("PICT"), &off) > 0) {
            jrnAddEditText(0);
            // The output destination may be plain text at this moment, so it is switched to the
            // journal for the picture and then put back.
            uint8_t prev = jrnGetOutput();
            jrnSetOutput(jrnToJournal);
            jrnAddPicture(reinterpret_cast<PicHandle>(scrap));
            jrnSetOutput(prev);
            jrnWinRefresh();
            return 0;
        }
        if (scrap) DisposeHandle(scrap);
    }
    {
        PortGuard g;
        scrolledOrigin();
        if (gEdit) utilTEEditCommand(gEdit, item);
        resetOrigin();
    }
    jrnWinRefresh();
    return 0;
}

// ---- printing ----------------------------------------------------------------------------

static OSErr pageBegin(TPPrPort port, const Rect *page) {
    // Pages outside the range are counted too, so the printed number is the page's place in the
    // whole journal.
    gPage++;
    gPagePrinted = !gPrint || ((*gPrint)->prJob.iFstPage <= gPage && gPage <= (*gPrint)->prJob.iLstPage);
    if (!gPagePrinted) return noErr;
    PrOpenPage(port, nullptr);
    if (PrError()) return PrError();
    ClipRect(page);
    int32_t index = 0, resume = 0;
    uint32_t ruler = 0;
    jrnDrawItems(jrnSectionHeader, &index, jrnSectionCount(jrnDoc, jrnSectionHeader), page->top,
                 page->top + gHeaderHeight, &resume, &ruler, 1, 1);
    index = resume = 0;
    ruler = 0;
    int32_t footTop = page->bottom - gFooterHeight;
    jrnDrawItems(jrnSectionFooter, &index, jrnSectionCount(jrnDoc, jrnSectionFooter), footTop, page->bottom, &resume,
                 &ruler, 1, 1);
    // A negative horizontal position means no page number. Otherwise the number is centred on it:
    // position 234 and width 12 start the text at 228.
    Point pos = jrnPageNumberPos(jrnDoc, jrnSectionFooter, 0);
    if (pos.h >= 0) {
        Str255 num;
        NumToString(gPage, num);
        int16_t w = StringWidth(num);
        MoveT(int16_t(pos.h - (w >> 1)), int16_t(footTop + pos.v));
        DrawString(num);
    }
    return noErr;
}

static Boolean pageEnd(TPPrPort port) {
    // A page that was not opened has nothing to close and lets the layout go on.
    if (!gPagePrinted) return 1;
    PrClosePage(port);
    return PrError() == noErr;
}

void jrnWinPrint(WinObject *o, GrafPtr port, const Rect *page) {
    if (!jrnDoc) return;
    jrnAddEditText(0);
    jrnWinRefresh();
    gPage = 0;
    gPrint = prtRecord();
    Boolean screen = gDrawingToScreen;
    gDrawingToScreen = 0;
    TPPrPort pp = reinterpret_cast<TPPrPort>(port);
    // These three are set once and not per page, so each page starts where the one before it
    // ended, with the ruler still in force.
    int32_t index = 0, resume = 0;
    uint32_t ruler = 0;
    int32_t count = jrnSectionCount(jrnDoc, jrnSectionBody);
    if (!pageBegin(pp, page)) {
        for (;;) {
            Boolean full = jrnDrawItems(jrnSectionBody, &index, count, page->top + gHeaderHeight,
                                        page->bottom - gFooterHeight, &resume, &ruler, 1, gPagePrinted);
            // The body ended on this page, which is closed after the loop.
            if (!full) break;
            if (!pageEnd(pp) || pageBegin(pp, page)) break;
        }
        if (gPagePrinted) PrClosePage(pp);
    }
    gDrawingToScreen = screen;
}

int32_t jrnWinClose(WinObject *o, int16_t mode) {
    if (!gWindow) return 1;
    WinClass *cls = winClassOfKind(winKindJournal);
    if (jrnDoc && (*jrnDoc)->changed && cls && cls->winSaveProc) {
        Str255 title;
        GetWTitle(gWindow, title);
        ParamText(title, PSTR(""), PSTR(""), PSTR(""));
        int16_t answer = CautionAlert(kSaveAlert, nullptr);  // a question that can lose work
        if (answer == 1) {
            // A save that failed or was cancelled keeps the window open, so the work is not lost.
            // Answer 2 closes without saving, and any other answer cancels the close.
            if (cls->winSaveProc(o, 0) != 0) return 0;
        } else if (answer != 2) {
            return 0;
        }
    }
    if (gEdit) TEDispose(gEdit);
    gEdit = nullptr;
    jrnClose();
    // The shared pointers are cleared before the window goes, so the window procedures, which test
    // gWindow first, return at once if they are called during the disposal.
    WinObject *obj = gObject;
    gWindow = nullptr;
    gObject = nullptr;
    winDispose(obj ? obj : o);
    palShowAll();
    gScroll = Point{0, 0};
    gDocHeight = 0;
    return 1;
}

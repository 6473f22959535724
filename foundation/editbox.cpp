// The in-place edit box.
#include "foundation/editbox.h"

#include <cstring>

#include "display/services.h"
#include "foundation/tbutil.h"
#include "kit/scrap.h"
#include "kit/text.h"
#include "kit/window.h"
#include "shell/appstate.h"
#include "shell/prefs.h"

// Keeps one text edit box at a time in a single static record, where a null te means that no box
// is open. Opening a box, or attaching a different record, first closes the box before it; from
// then on keys, clicks inside it, idle calls and edit commands go to the TextEdit record held
// here. Closing hands the result to the done procedure. The own field tells whether the TextEdit
// record was made here and must be disposed of, or belongs to the caller.
static struct {
    TEHandle te;
    void *owner;
    EditBoxDoneProc done;
    int16_t flags;
    GrafPtr port;
    Boolean own;
    int16_t endKey;
} gBox;

static void viewOf(const Rect *r, Rect *view) {
    *view = *r;
    // The view is one pixel larger on each side than the text rectangle, and the drawn frame lies
    // one pixel beyond that.
    InsetRect(view, -1, -1);
}

void utilEditBoxOpen(void *owner, ConstStr255Param text, const Rect *rect, int16_t alignment, int16_t style,
                     int16_t flags, EditBoxDoneProc doneProc) {
    utilEditBoxClose();
    GrafPtr port;
    GetPort(&port);
    dspSetTextStyle(style);
    Rect view;
    viewOf(rect, &view);
    TEHandle te = TENew(rect, &view);
    if (!te) return;
    gBox = {te, owner, doneProc, flags, port, 1, 0};
    TEAutoView(1, te);
    TESetText(text + 1, text[0], te);
    TESetSelect(0, 32767, te);
    TESetAlignment(alignment, te);
    TEActivate(te);
    utilEditBoxDraw();
}

// Takes over a record the caller made. Since own is 0, closing does not dispose of it and passes
// the done procedure a null text and rectangle.
void utilEditBoxAttach(void *owner, TEHandle te, int16_t, int16_t, EditBoxDoneProc doneProc) {
    if (!te || te == gBox.te) return;
    utilEditBoxClose();
    GrafPtr port;
    GetPort(&port);
    gBox = {te, owner, doneProc, editBoxMultiLine, port, 0, 0};
    prefUseTextFont();
    TEAutoView(1, te);
    TEActivate(te);
    utilEditBoxDraw();
}

void *utilEditBoxOwner(void) { return gBox.te ? gBox.owner : nullptr; }

int16_t utilEditBoxClose(void) {
    if (!gBox.te) return 0;
    GrafPtr old;
    GetPort(&old);
    SetPort(gBox.port);
    TEHandle te = gBox.te;
    // Copied to locals because done may open another box, which overwrites gBox.
    void *owner = gBox.owner;
    EditBoxDoneProc done = gBox.done;
    if (gBox.own) {
        int16_t len = (*te)->teLength > 255 ? (int16_t)255 : (*te)->teLength;
        Rect dest = (*te)->destRect, view = (*te)->viewRect;
        unsigned char text[256];
        std::memcpy(text, *(*te)->hText, (size_t)len);
        TEDispose(te);
        // The text is copied out before the record is disposed of, and te is cleared before done
        // runs so that a close made from inside done returns at once.
        gBox.te = nullptr;
        if (done) done(owner, text, len, &dest);
        InsetRect(&view, -1, -1);
        InvalRect(&view);
    } else {
        gBox.te = nullptr;
        if (done) done(owner, nullptr, 0, nullptr);
    }
    SetPort(old);
    return 0;
}

void utilEditBoxFinish(void) {
    if (gBox.te) utilEditBoxClose();
}

void utilEditBoxCloseIn(GrafPtr port) {
    if (gBox.te && gBox.port == port) utilEditBoxClose();
}

Boolean utilEditBoxKey(int16_t ch) {
    if (!gBox.te) return 0;
    // In a single-line box these keys end the edit. endKey is set only while the box closes, so
    // utilEditBoxEndKey answers the done procedure and reads 0 afterwards.
    if ((ch == 13 || ch == 9 || ch == 3) && !(gBox.flags & editBoxMultiLine)) {
        gBox.endKey = ch;
        utilEditBoxClose();
        gBox.endKey = 0;
        return 1;
    }
    TEKey(ch, gBox.te);
    return 1;
}

int16_t utilEditBoxEndKey(void) { return gBox.endKey; }

Boolean utilEditBoxClick(Point point) {
    if (!gBox.te || !PtInRect(point, &(*gBox.te)->viewRect)) return 0;
    TEClick(point, (appModifierCode() & 1) != 0, gBox.te);
    return 1;
}

Boolean utilEditBoxIdle(const Point *mouse) {
    if (!gBox.te) return 0;
    TEIdle(gBox.te);
    if (mouse && PtInRect(*mouse, &(*gBox.te)->viewRect)) {
        utilSetCursorId(1);
        return 1;
    }
    return 0;
}

Boolean utilEditBoxCommand(int16_t item) {
    if (!gBox.te) return 0;
    switch (item) {
        case 3:
            // TextEdit cuts into its own private scrap, so the desk scrap is emptied first and
            // then filled from it.
            ZeroScrap();
            TECut(gBox.te);
            TEToScrap();
            break;
        case 4:
            ZeroScrap();
            TECopy(gBox.te);
            TEToScrap();
            break;
        case 6:
            TEFromScrap();
            TEPaste(gBox.te);
            break;
        case 8: TEDelete(gBox.te); break;
        default: break;
    }
    return 1;
}

void utilEditBoxDraw(void) {
    if (!gBox.te) return;
    GrafPtr port;
    GetPort(&port);
    if (port != gBox.port) return;
    Rect view = (*gBox.te)->viewRect;
    clrSetWhiteBack();
    EraseRect(&view);
    TEUpdate(&view, gBox.te);
    if (prefFlagBit11()) {
        clrSetForeShade(1);
        MoveT(view.left, (int16_t)(view.bottom - 1));
        LineT(view.left, view.top);
        LineT((int16_t)(view.right - 1), view.top);
        clrSetForeShade(3);
        MoveT((int16_t)(view.left + 1), (int16_t)(view.bottom - 1));
        LineT((int16_t)(view.right - 1), (int16_t)(view.bottom - 1));
        LineT((int16_t)(view.right - 1), (int16_t)(view.top + 1));
        clrSetForeDefault();
    }
    clrRestoreBack();
    InsetRect(&view, -1, -1);
    FrameRect(&view);
}

Boolean utilEditBoxSetFont(int16_t style) {
    if (!gBox.te) return 0;
    GrafPtr old;
    GetPort(&old);
    SetPort(gBox.port);
    dspSetTextStyle(style);
    FontInfo fi;
    GetFontInfo(&fi);
    TERec &r = **gBox.te;
    // TextEdit lays out lines from its own copies of the font values, so the port's new ones are
    // copied over and TECalText breaks the lines again. Ascent 9, descent 3 and leading 1 give a
    // line height of 13.
    r.lineHeight = (int16_t)(fi.ascent + fi.descent + fi.leading);
    r.fontAscent = fi.ascent;
    r.txFont = gBox.port->txFont;
    r.txFace = gBox.port->txFace;
    r.txSize = gBox.port->txSize;
    TECalText(gBox.te);
    InvalRect(&r.viewRect);
    if (style != 0) dspSetTextStyle(0);
    if (old != gBox.port) SetPort(old);
    return 1;
}

Boolean utilEditBoxSetAlign(int16_t alignment) {
    if (!gBox.te) return 0;
    TESetAlignment(alignment, gBox.te);
    TECalText(gBox.te);
    InvalRect(&(*gBox.te)->viewRect);
    return 1;
}

int32_t utilTETextHeight(TEHandle te) { return (int32_t)(*te)->lineHeight * (*te)->nLines; }

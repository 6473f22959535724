// Search and replace in the cells of the front data table window. A match
// is shown by opening the cell's edit field with the matched characters
// selected, so a replacement is an ordinary edit of that cell. One set of
// options and texts serves every window for the whole run.
#include <cstring>
#include <initializer_list>

#include "foundation/alerts.h"
#include "foundation/dialogs.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/script.h"
#include "kit/sound.h"
#include "kit/textedit.h"
#include "shell/appstate.h"
#include "shell/winobj.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

// Searches the cells of a table view as text, one cell at a time, and replaces matches either
// through the edit field or straight in the table. svdSearch takes a command, or gets one from the
// dialog, and hands it to findNext, replaceOne or replaceAll. Both findNext and replaceAll go
// through scan, which walks the cells with stepOn and tests their text with matchIn. The options,
// the place of the last match and the undo data live in gSearch, so they outlast a call.
// replaceOne works on whatever is selected in the open edit field, and svdUndoReplace puts back
// the text it saved.
struct SearchPos {
    int32_t row, col, offset;
};

static struct {
    Boolean matchCase, wholeCell;
    int16_t direction;  // 0 across each row, 1 down each column
    Str255 find, replace;
    // first is the match where a run of finds began, which tells findNext when it has come round;
    // last is the latest match. A row of -1 means there is none.
    SearchPos first, last;
    // Set when a search has reached the end: the next findNext clears it and starts again at the
    // first cell.
    Boolean wrap;
    // The last single replacement, for its undo.
    SearchPos undoCell;
    // The whole text of the cell before the replacement; the two selection offsets count
    // characters in this text.
    Str255 undoText;
    int16_t undoSelStart, undoSelEnd;
} gSearch = {0, 0, 0, {0}, {0}, {-1, -1, -1}, {-1, -1, -1}, 0, {-1, -1, -1}, {0}, 0, 0};

// Ends the run of finds but leaves wrap alone, which findNext sets and clears for itself.
static void clearMatches(void) { gSearch.first = gSearch.last = SearchPos{-1, -1, -1}; }

// Gives the zero-based offset of the first match, or -1; an empty needle never matches. Each
// stretch of the needle's length is copied into a Pascal string of its own, because RelString
// compares whole strings. With "xaby" and "ab", the pieces "xa" and then "ab" are tried and the
// result is 1.
int32_t pstrFindText(unsigned char *haystack, ConstStr255Param needle, int32_t caseSensitive) {
    int32_t n = needle[0], h = haystack[0];
    if (n == 0 || n > h) return -1;
    Str255 piece;
    piece[0] = (unsigned char)n;
    for (int32_t i = 0; i + n <= h; ++i) {
        std::memcpy(piece + 1, haystack + 1 + i, (size_t)n);
        if (RelString(piece, needle, caseSensitive != 0, 0) == 0) return i;
    }
    return -1;
}

Boolean svdSearchHasText(void) { return gSearch.find[0] != 0; }

// ---- the dialog -----------------------------------------------------------------------

enum {
    sdFind = 1,
    sdCancel = 2,
    sdClose = 3,
    sdReplace = 4,
    sdReplaceAll = 5,
    sdFindText = 7,
    sdReplaceText = 8,
    sdCase = 9,
    sdWhole = 10,
    sdAcross = 14,
    sdDown = 15
};

// Returns a command number that svdSearch understands: 1 for Find, 3 for Replace, 5 for Replace
// All. Cancel, Close and a dialog that cannot open give -1, but Close still stores the texts and
// options, while Cancel leaves gSearch as it was.
int32_t svdSearchDialog(void) {
    DlgState st = {};
    DlgItemKey keys[2] = {{'1', sdCase}, {'2', sdWhole}};
    st.keyTable = keys;
    st.keyCount = 2;
    DialogPtr d = dlgOpenModal(2946, 0, &st);
    if (!d) return -1;
    Str255 s;
    pstrGetIndStringMax(s, 256, 141, 1);
    if (s[0]) SetWTitle(d, s);
    dlgSetText(d, sdFindText, gSearch.find);
    dlgSetText(d, sdReplaceText, gSearch.replace);
    dlgSetValue(d, sdCase, gSearch.matchCase);
    dlgSetValue(d, sdWhole, gSearch.wholeCell);
    dlgRadioGroup(d, sdAcross, sdAcross + 1, gSearch.direction ? sdDown : sdAcross);
    dlgSelectText(d, sdFindText, nullptr);
    ShowWindow(d);
    int32_t result = -1;
    for (;;) {
        Str255 text;
        dlgGetText(d, sdFindText, text);
        // Done before every step, since typing may have emptied or filled the find text since the
        // last one.
        for (int16_t i : {sdFind, sdReplace, sdReplaceAll}) dlgEnableItemIf(d, i, text[0] != 0);
        int16_t item = dlgModalStep(d, &st);
        if (item == sdCancel) break;
        if (item == sdCase || item == sdWhole) {
            dlgToggleCheck(d, item);
            continue;
        }
        if (item == sdAcross || item == sdDown) {
            dlgRadioGroup(d, sdAcross, sdAcross + 1, item);
            continue;
        }
        if (item != sdFind && item != sdReplace && item != sdReplaceAll && item != sdClose) continue;
        dlgGetText(d, sdFindText, text);
        // The text is read and tested again because it may have changed during the step. Only
        // Close may store an empty find text.
        if (item != sdClose && text[0] == 0) continue;
        pstrCopy(text, gSearch.find);
        dlgGetText(d, sdReplaceText, gSearch.replace);
        gSearch.matchCase = dlgGetValue(d, sdCase) != 0;
        gSearch.wholeCell = dlgGetValue(d, sdWhole) != 0;
        gSearch.direction = dlgGetValue(d, sdDown) ? 1 : 0;
        result = item == sdFind ? 1 : item == sdReplace ? 3 : item == sdReplaceAll ? 5 : -1;
        break;
    }
    dlgCloseModal(d, &st);
    return result;
}

// ---- cells ---------------------------------------------------------------------------------

static Boolean searchable(SvdView *v, int32_t col) {
    // A column number without a descriptor is skipped here, so scan never asks cellText for a
    // column that is not there.
    SvdVarDesc *d = svdColumnAt(v, col);
    return d && smdVarType(d->column) != smdRowState;
}

static Boolean columnLocked(SvdView *v, int32_t col) {
    SvdVarDesc *d = svdColumnAt(v, col);
    // A missing column counts as locked, so neither kind of replacement goes on to write to it.
    return !d || smdIsLocked(v->table) || smdVarIsLocked(d->column) || smdVarHasFormula(d->column) ||
           smdVarType(d->column) == smdRowState;
}

static void cellText(SvdView *v, int32_t row, int32_t col, unsigned char *out) {
    // Needs a column that exists; callers come here only after searchable or scan has accepted it.
    smdCellText(v->table, svdColumnAt(v, col)->column, row, out, 1);
}

// One cell on in the chosen direction; false past the end of the table.
static Boolean stepOn(SvdView *v, SearchPos *p) {
    // lastShown is an index, so the count is one more. With 3 rows and 2 columns, going down,
    // (2,0) steps to (0,1), and (2,1) steps to (0,2) and returns false. The position is then past
    // the end and must be reset before it is used again.
    int32_t rows = smdGetRowCount(v->table), cols = v->lastShown + 1;
    if (gSearch.direction) {
        if (++p->row < rows) return 1;
        p->row = 0;
        return ++p->col < cols;
    }
    if (++p->col < cols) return 1;
    p->col = 0;
    return ++p->row < rows;
}

static Boolean isLastCell(SvdView *v, const SearchPos *p) {
    // Steps a copy, so the caller's position stays where it is.
    SearchPos q = *p;
    return !stepOn(v, &q);
}

// The first match at or after the offset of the cell.
static int32_t matchIn(ConstStr255Param text, int32_t from) {
    if (gSearch.wholeCell) {
        // A whole cell can match only from its start, so a search that resumes inside the cell
        // finds nothing more there.
        if (from > 0) return -1;
        return RelString(text, gSearch.find, gSearch.matchCase, 0) == 0 ? 0 : -1;
    }
    // Also keeps the length of the rest from going negative. The offset found in the rest is moved
    // back to the full text: in "abcabc" from 3, "bc" is at 1 in "abc", so the result is 4.
    if (from >= text[0]) return -1;
    Str255 rest;
    rest[0] = (unsigned char)(text[0] - from);
    std::memcpy(rest + 1, text + 1 + from, rest[0]);
    int32_t at = pstrFindText(rest, gSearch.find, gSearch.matchCase);
    return at < 0 ? -1 : at + from;
}

// Scans from the position (only after `from` in its cell) to the end.
static Boolean scan(SvdView *v, SearchPos *p, int32_t from) {
    // Without rows or shown columns there is not even a first cell to read.
    if (smdGetRowCount(v->table) <= 0 || v->lastShown < 0) return 0;
    for (;;) {
        if (searchable(v, p->col)) {
            Str255 text;
            cellText(v, p->row, p->col, text);
            int32_t at = matchIn(text, from);
            if (at >= 0) {
                p->offset = at;
                return 1;
            }
        }
        // The offset applies only to the cell the scan began in; later cells are searched from
        // their first character.
        from = 0;
        if (!stepOn(v, p)) return 0;
    }
}

static int32_t matchLength(SvdView *v, const SearchPos *p) {
    // A part match is as long as the find text; a whole-cell match is measured on the cell itself.
    if (!gSearch.wholeCell) return gSearch.find[0];
    Str255 text;
    cellText(v, p->row, p->col, text);
    return text[0];
}

static void showMatch(WinObject *o, SvdView *v, const SearchPos *p, int32_t length) {
    // The cell must be opened first, since the selection is made in the edit field's text.
    svdEditCellAt(o, v, p->row, p->col, 1);
    TESetSelect(p->offset, p->offset + length, v->edit);
}

static Boolean hasEditCell(SvdView *v) { return v->editState && v->curRow >= 0 && v->curCol >= 0; }

static Boolean sameCell(const SearchPos &a, const SearchPos &b) { return a.row == b.row && a.col == b.col; }

// Find and Find Again; true when a match is shown.
static Boolean findNext(WinObject *o, SvdView *v, Boolean interactive) {
    SearchPos p = {0, 0, 0};
    int32_t from = 0;
    Boolean editing = hasEditCell(v);
    // Read before svdEndEdit, which closes the field that holds the selection.
    int32_t selEnd = editing ? (*v->edit)->selEnd : 0, length0 = editing ? (*v->edit)->teLength : 0;
    if (editing) p = SearchPos{v->curRow, v->curCol, 0};
    // If the pending edit cannot be ended, the search stops here with its state unchanged.
    if (!svdEndEdit(v)) return 0;
    if (!editing) {
        // With no cell open there is no place to go on from, so a new run starts at the top.
        clearMatches();
        gSearch.wrap = 1;
    } else if (!sameCell(p, gSearch.last)) {
        // Another cell has been opened since the last match, so the old starting point no longer
        // holds.
        clearMatches();
    }
    if (gSearch.wrap) {
        gSearch.wrap = 0;
        p = SearchPos{0, 0, 0};
    } else if (selEnd < length0) {
        // Goes on after the selection in the same cell: in "abab" with the first "ab" selected,
        // selEnd is 2 and length0 is 4, so the second "ab" is found next.
        from = selEnd;
    } else if (!stepOn(v, &p)) {
        p = SearchPos{0, 0, 0};
    }
    if (!scan(v, &p, from)) {
        // The search does not wrap by itself: this call fails with a beep, and the next one starts
        // at the first cell.
        gSearch.wrap = 1;
        SysBeep(1);
        return 0;
    }
    int32_t length = matchLength(v, &p);
    // Worked out before first can be set below; otherwise the opening match of a run would count
    // as having come round.
    Boolean backAtFirst = gSearch.first.row >= 0 && sameCell(p, gSearch.first) && p.offset == gSearch.first.offset;
    showMatch(o, v, &p, length);
    Str255 text;
    cellText(v, p.row, p.col, text);
    // Nothing can follow a match that ends the last cell's text, so the next search may wrap at
    // once instead of failing first.
    if (isLastCell(v, &p) && p.offset + length >= text[0]) {
        gSearch.wrap = 1;
        if (interactive) SysBeep(1);
    }
    if (backAtFirst) SysBeep(1);
    if (interactive) {
        // first is kept through the whole run, while last moves with each match.
        if (gSearch.first.row < 0) gSearch.first = p;
        gSearch.last = p;
    }
    return 1;
}

// ---- replacing ------------------------------------------------------------------------------

// The text with its characters [start, end) replaced by the replace text.
static void rebuild(ConstStr255Param text, int32_t start, int32_t end, unsigned char *out) {
    // Needs 0 <= start <= end <= the text's length. The result is held to 255 characters by
    // cutting the replacement first and then the tail. With 250 characters, start 240, end 245 and
    // a replacement of 12, n is 252 and only 3 of the 5 tail characters are kept.
    int32_t tail = text[0] - end;
    int32_t n = start + gSearch.replace[0];
    if (n > 255) n = 255;
    out[0] = 0;
    std::memcpy(out + 1, text + 1, (size_t)start);
    std::memcpy(out + 1 + start, gSearch.replace + 1, (size_t)(n - start));
    if (n + tail > 255) tail = 255 - n;
    std::memcpy(out + 1 + n, text + 1 + end, (size_t)(tail > 0 ? tail : 0));
    out[0] = (unsigned char)(n + (tail > 0 ? tail : 0));
}

// Replaces the selection without comparing it with the find text; with a bare caret it inserts.
static Boolean replaceOne(WinObject *o, SvdView *v) {
    if (!hasEditCell(v)) {
        SysBeep(1);
        return 0;
    }
    SearchPos here = {v->curRow, v->curCol, 0};
    if (!sameCell(here, gSearch.last)) clearMatches();
    if (columnLocked(v, v->curCol)) {
        SysBeep(1);
        return 0;
    }
    TEPtr te = *v->edit;
    Str255 old;
    // A Pascal string holds 255 characters, so the selection offsets below are held to the same
    // limit.
    int32_t n = te->teLength > 255 ? 255 : te->teLength;
    old[0] = (unsigned char)n;
    std::memcpy(old + 1, *TEGetText(v->edit), (size_t)n);
    int32_t start = te->selStart < n ? te->selStart : n, end = te->selEnd < n ? te->selEnd : n;
    Str255 now;
    rebuild(old, start, end, now);
    gSearch.undoCell = here;
    pstrCopy(old, gSearch.undoText);
    gSearch.undoSelStart = (int16_t)start;
    gSearch.undoSelEnd = (int16_t)end;
    TESetText(now + 1, now[0], v->edit);
    v->editState = 3;
    if (!svdCommitEdit(v, 0)) return 0;
    // The caret goes after the new text, so that a following findNext does not search the
    // replacement. Otherwise replacing "a" by "aa" would find its own result.
    int32_t caret = start + gSearch.replace[0];
    svdEditCellAt(o, v, here.row, here.col, 1);
    // The reopened field may hold a shorter text than the one committed.
    if (caret > (*v->edit)->teLength) caret = (*v->edit)->teLength;
    TESetSelect(caret, caret, v->edit);
    // Marks this cell as the latest match, so findNext carries on with the run instead of starting
    // a new one.
    gSearch.last = SearchPos{here.row, here.col, (int32_t)start};
    v->undoCode = 27;
    return 1;
}

// Every match in the unlocked columns, cell by cell in the search order.
static void replaceAll(WinObject *o, SvdView *v) {
    ParamText(smdGetNameC(v->table), PSTR(""), PSTR(""), PSTR(""));
    // A modified table gets a different alert; in both, answer 2 gives up before anything is
    // touched.
    int16_t answer = smdIsModified(v->table) ? alertShow(3, 401, nullptr) : alertShow(1, 400, nullptr);
    if (answer == 2) return;
    if (!svdEndEdit(v)) return;
    clearMatches();
    int32_t replaced = 0;
    SearchPos p = {0, 0, 0};
    SmdTable *t = v->table;
    while (scan(v, &p, p.offset)) {
        if (columnLocked(v, p.col)) {
            // Leaves the whole cell, so the next one must be searched from its start.
            p.offset = 0;
            if (!stepOn(v, &p)) break;
            continue;
        }
        Str255 text, now;
        cellText(v, p.row, p.col, text);
        int32_t length = matchLength(v, &p);
        rebuild(text, p.offset, p.offset + length, now);
        SmdVar *col = svdColumnAt(v, p.col)->column;
        // Like the caret in replaceOne, this goes past the inserted text, so a replacement that
        // contains the find text is not replaced again.
        int32_t next = p.offset + gSearch.replace[0];
        // A text that the column does not accept is not stored or counted.
        if (smdCheckCellText(t, col, p.row, now) == 0) {
            smdVarSetCellText(t, col, p.row, now);
            replaced++;
        }
        Str255 after;
        cellText(v, p.row, p.col, after);
        // A whole-cell match or one at the end of the text leaves the cell.
        if (gSearch.wholeCell || next >= after[0] || gSearch.find[0] == 0) {
            p.offset = 0;
            if (!stepOn(v, &p)) break;
        } else {
            p.offset = next;
        }
    }
    // The single undo holds one cell only, so it is withdrawn after a replacement across the
    // table.
    v->undoCode = 0;
    gSearch.wrap = 1;
    if (!replaced) SysBeep(1);
    (void)o;
}

void svdUndoReplace(WinObject *o, SvdView *v) {
    SearchPos c = gSearch.undoCell;
    if (!o || !v || c.row < 0 || c.col > v->lastShown || c.row >= smdGetRowCount(v->table)) {
        v->undoCode = 0;
        return;
    }
    if (!svdEndEdit(v)) return;
    svdEditCellAt(o, v, c.row, c.col, 1);
    TESetText(gSearch.undoText + 1, gSearch.undoText[0], v->edit);
    v->editState = 3;
    // A refused commit keeps undoCell and undoCode, so the undo can be tried again.
    if (!svdCommitEdit(v, 0)) return;
    svdEditCellAt(o, v, c.row, c.col, 1);
    // These offsets fit the restored text, so the user sees the same selection as before the
    // replacement.
    TESetSelect(gSearch.undoSelStart, gSearch.undoSelEnd, v->edit);
    SvdVarDesc *d = svdColumnAt(v, c.col);
    if (d) smdVarChanged(v->table, d->column, c.row, c.row + 1);
    // The undo works once; there is no redo.
    gSearch.undoCell = SearchPos{-1, -1, -1};
    v->undoCode = 0;
}

void svdSearch(WinObject *o, int32_t item) {
    SvdView *v = svdViewOf(o);
    if (!v) {
        // A window without a table view passes the command on to the program's target window.
        WinObject *t = appTargetObject();
        v = svdViewOf(t);
        o = t;
    }
    if (!v) return;
    SetPort(o->window);
    if (item == 1) {
        // The dialog's result replaces the command. Find is handled here because the switch below
        // has no case 1.
        item = svdSearchDialog();
        if (item < 0) return;
        if (item == 1) {
            findNext(o, v, 1);
            return;
        }
    }
    switch (item) {
        case 2: findNext(o, v, 1); break;
        case 3: replaceOne(o, v); break;
        case 4:
            // Moves on only when the replacement went through, so a refused one leaves the user at
            // its cell.
            if (replaceOne(o, v)) findNext(o, v, 1);
            break;
        case 5: replaceAll(o, v); break;
        default: break;
    }
}

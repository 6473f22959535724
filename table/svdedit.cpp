// Selection and cell editing: clicks on cells, headers and the corner, the
// row selection (through the table's row states, so every view sees it)
// and the per-view column marks, the single in-place edit field with its
// commit or refusal, the keys of the data table window and the in-cell
// Edit commands with their own undo.
#include <cstdio>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/menu.h"
#include "kit/text.h"
#include "kit/scrap.h"
#include "kit/sound.h"
#include "shell/appstate.h"
#include "shell/prefs.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/svdview.h"

enum { kEnter = 3, kTab = 9, kReturn = 13, kLeft = 28, kRight = 29, kUp = 30, kDown = 31, kHome = 1, kEnd = 4 };

struct SvdLastClick {
    int32_t row, col;
    Point pt;
    int32_t result;
};
static SvdLastClick gLast = {-9, -9, {0, 0}, 0};

// ---- the edit field ---------------------------------------------------------

Boolean svdCanEditCell(SvdView *v) {
    if (smdIsLocked(v->table) || v->curCol < 0) return 0;
    SvdVarDesc *d = svdColumnAt(v, v->curCol);
    return d && (v->curRow == -1 || d->lockState == 0);
}

void svdDeactivateField(SvdView *v) {
    if (v->edit && v->fieldActive) TEDeactivate(v->edit);
    v->fieldActive = 0;
}

static void loadCellText(SvdView *v) {
    SvdVarDesc *d = svdColumnAt(v, v->curCol);
    if (!d) return;
    Str255 s;
    if (v->curRow < 0) pstrCopy(smdVarName(d->column), s);
    else smdCellText(v->table, d->column, v->curRow, s, 1);
    TESetText(s + 1, s[0], v->edit);
    TESetSelect(0, s[0], v->edit);
}

void svdReloadField(SvdView *v) {
    if (!v->editState) return;
    loadCellText(v);
    if (v->editState > 1) v->editState = 3;
    TECalText(v->edit);
}

void svdPlaceEditField(SvdView *v) {
    if (!v->edit || !v->editState || v->curCol < 0 || !v->object) return;
    SvdVarDesc *d = svdColumnAt(v, v->curCol);
    if (!d) return;
    Boolean visible = v->curCol >= v->firstCol && v->curCol <= v->lastCol &&
                      (v->curRow == -1 || (v->curRow >= v->firstRow && v->curRow <= v->lastRow));
    if (!visible) return;
    SetPort(v->object->window);
    if (v->placedRow == v->curRow && v->placedCol == v->curCol) {
        if (!v->fieldActive) TEActivate(v->edit);
        v->fieldActive = 1;
        return;
    }
    svdDeactivateField(v);
    TEPtr te = *v->edit;
    Rect cell, text;
    svdCellRect(&cell, v, d, v->curRow);
    text = cell;
    svdCellTextRect(v, &text, v->curRow < 0);
    Rect *c = winContentRect(v->object);
    if (text.left <= v->rowHeaderWidth) text.left = int16_t(v->rowHeaderWidth + 1);
    if (text.right > c->right - 1) text.right = int16_t(c->right - 1);
    // Only a spot the field leaves needs drawing again: invalidating the
    // spot it is placed on, as an update places it again, asks for
    // another update, and that one for another.
    if (te->viewRect.right > te->viewRect.left && !EqualRect(&te->viewRect, &text)) InvalRect(&te->viewRect);
    te->destRect = cell;
    te->viewRect = text;
    te->destRect.top = text.top;
    te->destRect.left = int16_t(cell.left + 4);
    te->destRect.right = int16_t(cell.right - 4);
    v->placedRow = v->curRow;
    v->placedCol = v->curCol;
    int32_t limit = 40;
    if (v->curRow < 0) limit = 31;
    else if (smdVarType(d->column) == smdCharacter) limit = smdVarFieldWidth(d->column);
    v->editLimit = uint8_t(limit > 255 ? 255 : limit);
    if (v->curRow < 0) {
        prefUseHeadingFont();
        te->lineHeight = v->headLineHeight;
        te->fontAscent = v->headAscent;
        TESetAlignment(1, v->edit);
    } else {
        prefUseTextFont();
        te->lineHeight = v->textLineHeight;
        te->fontAscent = v->textAscent;
        TESetAlignment(d->just < 0 ? -1 : 0, v->edit);
    }
    GrafPtr port = v->object->window;
    te->txFont = port->txFont;
    te->txFace = port->txFace;
    te->txSize = port->txSize;
    if (v->editState == 1) loadCellText(v);
    TECalText(v->edit);
    EraseRect(&text);
    TEUpdate(&text, v->edit);
    TEActivate(v->edit);
    v->fieldActive = 1;
}

static void fieldText(SvdView *v, StringPtr s) {
    Handle h = TEGetText(v->edit);
    int32_t n = (*v->edit)->teLength;
    if (n > 255) n = 255;
    s[0] = uint8_t(n);
    if (h && n) std::memcpy(s + 1, *h, size_t(n));
}

Boolean svdCommitEdit(SvdView *v, int32_t mode) {
    if (v->editState < 3) return 1;
    SvdVarDesc *d = svdColumnAt(v, v->curCol);
    if (!d) return 1;
    SmdTable *t = v->table;
    Str255 s;
    fieldText(v, s);
    int32_t msg = smdCheckCellText(t, d->column, v->curRow, s);
    if (d->isNew && msg == 23) {
        ParamText(s, smdVarName(d->column), PSTR(""), PSTR(""));
        int16_t answer = alertShow(3, 213, nullptr);
        msg = -1;
        if (answer == 2) {
            s[0] = 0;
            TESetText(s + 1, 0, v->edit);
            msg = 0;
        } else if (answer == 3) {
            int32_t w = smdVarFieldWidth(d->column) > s[0] ? smdVarFieldWidth(d->column) : s[0];
            v->quiet = 0;
            if (smdVarChangeType(t, d->column, smdCharacter, w << 8) > 0 || smdVarType(d->column) == smdCharacter) {
                d->just = 0;
                msg = smdCheckCellText(t, d->column, v->curRow, s);
            }
        }
        d->isNew = 0;
    } else if (msg == 0) {
        d->isNew = 0;
    }
    if (msg != 0) {
        if (msg > 0) alertIndString(4253, int16_t(msg));
        if (mode == 1) {
            loadCellText(v);
            v->editState = 1;
        } else {
            TESetSelect(0, (*v->edit)->teLength, v->edit);
        }
        TEPtr te = *v->edit;
        InvalRect(&te->viewRect);
        return 0;
    }
    v->quiet = 0;
    smdVarSetCellText(t, d->column, v->curRow, s);
    v->editState = 1;
    return 1;
}

Boolean svdEndEdit(SvdView *v) {
    if (!v->editState) return 1;
    if (!svdCommitEdit(v, 0)) return 0;
    v->editState = 0;
    svdDeactivateField(v);
    TEPtr te = *v->edit;
    if (v->object && te->viewRect.right > te->viewRect.left) {
        SetPort(v->object->window);
        InvalRect(&te->viewRect);
    }
    te->viewRect = Rect{0, 0, 0, 0};
    v->placedRow = v->placedCol = -1;
    return 1;
}

// ---- marks and row selection ----------------------------------------------------

void svdCountMarkedColumns(SvdView *v) {
    int32_t first = -1, last = -1, count = 0;
    for (int32_t i = 0; i <= v->lastShown; ++i)
        if (v->shown[i]->marked) {
            if (first < 0) first = i;
            last = i;
            count++;
        }
    if (count != v->markedCount && v->object && winBoxButtonCount(v->object) == 0) svdInvalSelectionCount(v);
    v->firstMarked = first;
    v->lastMarked = last;
    v->markedCount = count;
}

void svdToggleColumnMark(SvdView *v, int32_t index) {
    SvdVarDesc *d = svdColumnAt(v, index);
    if (!d) return;
    d->marked = d->marked ? 0 : 1;
    svdInvalColumn(v, index);
}

void svdClearColumnMarks(SvdView *v, int32_t) {
    for (int32_t i = 0; i <= v->lastShown; ++i)
        if (v->shown[i]->marked) {
            v->shown[i]->marked = 0;
            svdInvalColumn(v, i);
        }
    svdCountMarkedColumns(v);
}

void svdDeselectAll(SvdView *v) {
    svdClearColumnMarks(v, 0);
    if (smdGetSelCount(v->table) > 0) rowStateDeselectAll(v->table, rsSelected);
}

void svdSelectCell(WinObject *o, SvdView *v) {
    v->placedRow = v->placedCol = -1;
    svdDeselectAll(v);
    if (!v->editState) v->editState = 1;
    svdShowCell(o, v->curRow, v->curCol);
    svdPlaceEditField(v);
}

void svdEditCellAt(WinObject *o, SvdView *v, int32_t row, int32_t col, int32_t state) {
    v->curRow = row;
    v->curCol = col;
    v->editState = uint8_t(state);
    svdSelectCell(o, v);
}

void svdColumnClick(WinObject *o, int32_t col, int16_t modifiers, const Point *pt) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    Boolean shift = (modifiers & shiftKey) != 0, cmd = (modifiers & cmdKey) != 0;
    int32_t anchor = col, a = col, b = col;
    if (!shift && !cmd) {
        svdClearColumnMarks(v, -1);
        if (col < 0) return;
        svdToggleColumnMark(v, col);
    } else if (col >= 0 && shift && v->markedCount > 0) {
        Boolean after = v->firstMarked <= col;
        a = after ? v->firstMarked : col;
        b = after ? col : v->lastMarked;
        anchor = after ? a : b;
        for (int32_t i = 0; i <= v->lastShown; ++i) {
            int16_t want = i >= a && i <= b;
            if (v->shown[i]->marked != want) svdToggleColumnMark(v, i);
        }
    } else if (col >= 0) {
        svdToggleColumnMark(v, col);
    }
    if (col >= 0 && pt) svdTrackColumnSelect(o, v, anchor, a, b);
    svdCountMarkedColumns(v);
}

void svdRowHeaderClick(WinObject *o, int32_t row, int16_t modifiers) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    SmdTable *t = v->table;
    int32_t n = smdGetRowCount(t);
    if (row >= n) row = -1;
    if (row < 0) modifiers = 0;
    Boolean shift = (modifiers & shiftKey) != 0, cmd = (modifiers & cmdKey) != 0;
    uint16_t *states = smdGetRowStates(t);
    if (modifiers & optionKey) {
        if (row >= 0) {
            v->curRow = row;
            svdShowCell(o, row, -1);
        }
        return;
    }
    int32_t anchor = row, a = row, b = row;
    if (!shift && !cmd) {
        rowStateDeselectAll(t, rsSelected);
        if (row >= 0) rowStateSetOne(t, row, uint16_t(smdGetRowStates(t)[row] | rsSelected));
    } else if (row >= 0 && shift && smdGetSelCount(t) > 0) {
        int32_t f = rowStateFirstSelected(t), l = rowStateLastSelected(t);
        a = row >= f ? f : row;
        b = row >= f ? row : l;
        anchor = row >= f ? f : l;
        rowStateDeselectAll(t, rsSelected);
        rowStateSetRange(t, rsSelected, a, b);
    } else if (row >= 0) {
        rowStateSetOne(t, row, uint16_t(states[row] ^ rsSelected));
    }
    if (row >= 0) svdTrackRowSelect(o, v, anchor, a, b);
}

// ---- clicks -------------------------------------------------------------------------

void svdCellClick(WinObject *o, SvdView *v, const Point *pt, int16_t modifiers, int32_t row, int32_t col) {
    Boolean inField = v->editState && svdIsEditCell(v, row, col);
    if (!inField && !svdEndEdit(v)) return;
    SvdVarDesc *d = svdColumnAt(v, col);
    if (!d) return;
    if (pt) {
        if (modifiers & optionKey) {
            v->curRow = row >= 0 ? row : v->curRow;
            v->curCol = col;
            return;
        }
        if (!(modifiers & cmdKey) && inField) {
            TEClick(*pt, (modifiers & shiftKey) != 0, v->edit);
            v->editState = v->editState >= 3 ? 3 : 2;
            return;
        }
        if (!(modifiers & cmdKey) && row >= 0 && svdDragSelect(o, v, row, col, *pt, modifiers)) return;
    }
    if (row >= 0 && smdVarType(d->column) == smdRowState) {
        SysBeep(1);
        return;
    }
    if (d->click && pt) {
        if (modifiers & cmdKey) {
            d->click(*pt, o, v, row, col, 1);
            return;
        }
        if (!d->click(*pt, o, v, row, col, -2)) return;
    }
    v->curRow = row;
    v->curCol = col;
    v->editState = 1;
    svdSelectCell(o, v);
}

static Boolean canAdd(SvdView *v, Boolean columns) {
    SmdTable *t = v->table;
    if (smdIsLocked(t)) return 0;
    return columns ? (smdColumnEditRights(t) & 1) != 0 : (smdRowEditRights(t) & 2) != 0;
}

static void addHint(WinObject *o, SvdView *v, int16_t index, Point pt) {
    Str255 s;
    pstrGetIndStringMax(s, sizeof s, 130, index);
    if (!s[0]) return;
    prefUseTextFont();
    TextMode(srcXor);
    Rect *c = winContentRect(o);
    int16_t x = pt.h;
    if (x + StringWidth(s) > c->right) x = int16_t(c->right - StringWidth(s));
    MoveT(x, pt.v);
    DrawString(s);
    while (StillDown()) {}
    MoveT(x, pt.v);
    DrawString(s);
    TextMode(srcOr);
    (void)v;
}

// Rows appended at the end of the table; false when none could be made.
static Boolean appendRows(SmdTable *t, int32_t n) { return smdAppendRows(t, n) > 0 || smdGetRowCount(t) > 0; }

static void addByDoubleClick(WinObject *o, SvdView *v, Boolean columns, int32_t row) {
    SmdTable *t = v->table;
    if (columns) {
        Str255 name = {0};
        smdVarDefaultName(t, name);
        SmdVar *col = smdVarNew(t, name, 8, smdNumeric, 0, 0);
        if (!col) return;
        if (smdAddVar(t, col, -1) < 0) return;
        SvdVarDesc *d = svdFindColumnDesc(v, col);
        if (d) d->isNew = -1;
    } else {
        int32_t n = row + 1 - smdGetRowCount(t);
        if (n > 0) appendRows(t, n);
    }
    (void)o;
}

void svdContentClick(WinObject *o, Point pt, int16_t modifiers) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    int32_t row, col;
    Point hp = pt;
    int32_t hit = svdHitTest(v, &hp, &row, &col);
    Boolean dbl = appIsDoubleClick();
    int32_t result = 0;
    switch (hit) {
        case svdHitCorner: {
            if (!dbl && !svdEndEdit(v)) return;
            Boolean rowHalf = pt.v * v->rowHeaderWidth >= pt.h * v->headerHeight;
            if (rowHalf) {
                if (dbl && gLast.result == 2) svdAddRowsCommand(o, v, 0);
                else if (modifiers & shiftKey) rowStateSelectAll(v->table);
                else rowStateDeselectAll(v->table, rsSelected);
                result = (modifiers & shiftKey) ? 0 : 2;
            } else {
                if (dbl && gLast.result == 1) {
                    if (modifiers & optionKey) svdAddColumns(o, v, 0, 0);
                    else svdColumnInfoCommand(o, v, -1);
                } else if (modifiers & shiftKey) {
                    for (int32_t i = 0; i <= v->lastShown; ++i)
                        if (!v->shown[i]->marked) svdToggleColumnMark(v, i);
                    svdCountMarkedColumns(v);
                } else {
                    svdClearColumnMarks(v, 0);
                }
                result = (modifiers & shiftKey) ? 0 : 1;
            }
            break;
        }
        case svdHitEdge:
            if (!svdEndEdit(v)) return;
            svdDragColumnWidth(o, v, col);
            break;
        case svdHitRowHeader:
            if (!svdEndEdit(v)) return;
            svdRowHeaderClick(o, row, modifiers);
            break;
        case svdHitColHeader:
            if (dbl && gLast.row == row && gLast.col == col) {
                svdColumnInfo(o, v, col);
                break;
            }
            if (!svdEndEdit(v)) return;
            svdColumnClick(o, col, modifiers, &pt);
            v->curRow = -1;
            v->curCol = col;
            break;
        case svdHitCell: svdCellClick(o, v, &pt, modifiers, row, col); break;
        case svdHitModelBox:
        case svdHitRoleBox: {
            if (!svdEndEdit(v)) return;
            Boolean states = smdVarType(v->shown[col]->column) == smdRowState;
            int32_t kind = (hit == svdHitModelBox ? 1 : 2) + (states ? 2 : 0);
            svdHeaderPopup(o, v, col, hp, kind);
            break;
        }
        case svdHitCornerPopup: svdHeaderPopup(o, v, -1, pt, 5); break;
        case svdHitRightOfColumns:
        case svdHitBelowRows: {
            Boolean columns = hit == svdHitRightOfColumns;
            if (canAdd(v, columns) && svdEndEdit(v)) {
                int32_t want = columns ? 3 : 4;
                if (dbl && gLast.result == want) addByDoubleClick(o, v, columns, row);
                else addHint(o, v, columns ? 17 : 18, pt);
                result = want;
            }
            break;
        }
        default: svdEndEdit(v); break;
    }
    gLast = {row, col, pt, result};
}

// A value-table entry as the user reads it: character entries as stored,
// numbers in the column's width and decimals without the padding.
static void codedEntryText(SmdVar *c, int32_t index, StringPtr out) {
    out[0] = 0;
    Handle h = smdVarValueTable(c);
    int32_t width = smdVarCodeWidth(c);
    if (!h || index < 0 || index >= smdVarCodeCount(c) || width <= 0) return;
    const uint8_t *p = (const uint8_t *)*h + (size_t)index * (size_t)width;
    if (smdVarType(c) == smdNumeric) {
        double x;
        std::memcpy(&x, p, 8);
        int32_t w = smdVarFieldWidth(c);
        unsigned char buf[300];
        numFormatDouble(buf, x, w < 1 ? 8 : w > 40 ? 40 : w, smdVarDecimals(c));
        pstrTrim(buf);
        pstrCopy(buf, out);
    } else {
        int32_t len = p[0] < width ? p[0] : width - 1;
        out[0] = uint8_t(len);
        std::memcpy(out + 1, p + 1, size_t(len));
    }
}

int32_t svdValuePopup(WinObject *o, SvdView *v, int32_t row, int32_t col, Point pt) {
    SvdVarDesc *d = svdColumnAt(v, col);
    if (!d || !smdVarIsCoded(d->column)) return 0;
    SmdVar *c = d->column;
    int16_t checked = 0;
    if (row >= 0 && row < smdGetRowCount(v->table)) {
        const uint8_t *cell = (const uint8_t *)smdVarCellPtr(v->table, c, row);
        if (cell) checked = int16_t(*cell == smdMissingCode ? 1 : *cell + 2);
        svdEditCellAt(o, v, row, col, 1);
    }
    MenuHandle m = NewMenu(32767, smdVarName(c));
    if (!m) return 0;
    // Each item is added under a plain name first so that no character of
    // a value acts as a menu metacharacter.
    Str255 text;
    numMissingText(text);
    AppendMenu(m, PSTR("item"));
    SetMenuItemText(m, 1, text);
    int32_t n = smdVarCodeCount(c);
    for (int32_t i = 0; i < n && i < 32000; ++i) {
        codedEntryText(c, i, text);
        AppendMenu(m, PSTR("item"));
        SetMenuItemText(m, int16_t(i + 2), text);
    }
    if (checked > 0 && checked <= n + 1) CheckItem(m, checked, 1);
    InsertMenu(m, -1);
    Point where = pt;
    LocalToGlobal(&where);
    int32_t res = PopUpMenuSelect(m, where.v, where.h, checked > 0 ? checked : 1);
    DeleteMenu(32767);
    DisposeMenu(m);
    int16_t item = int16_t(res & 0xFFFF);
    return res && item >= 1 && item <= n + 1 ? item : 0;
}

void svdStoreCellValue(WinObject *o, SvdView *v, int32_t row, int32_t col, int32_t index) {
    SvdVarDesc *d = svdColumnAt(v, col);
    if (!d) return;
    SmdVar *c = d->column;
    if (smdVarIsLocked(c) || smdIsLocked(v->table)) {
        alertIndString(4253, 34);
        return;
    }
    Str255 text;
    if (index >= 0) codedEntryText(c, index, text);
    else if (smdVarType(c) == smdNumeric) numMissingText(text);
    else text[0] = 0;
    if (!svdPutScrapText(v, text)) return;
    if (row < 0) {
        // The name cell: the value goes into the column's selected rows, or
        // every row when none is selected.
        svdColumnClick(o, col, 0, nullptr);
        svdEditCommand(o, v, 6, 0);
        return;
    }
    svdEditCommand(o, v, 6, 0);
    v->quiet = 1;
    smdVarSetCellText(v->table, c, row, text);
    v->quiet = 0;
}

int32_t svdCodedCellClick(Point pt, WinObject *o, SvdView *v, int32_t row, int32_t col, int32_t mode) {
    // A plain click selects the cell; the value pop-up comes with command.
    // Asked about the column itself (row -1), a coded column has no
    // objection: Column Info opens on it.
    if (mode == 1) {
        int32_t item = svdValuePopup(o, v, row, col, pt);
        if (item > 0) svdStoreCellValue(o, v, row, col, item - 2);
        return 0;
    }
    return mode == -2 || (row < 0 && mode != 1);
}

// ---- moving the current cell ------------------------------------------------------

static Boolean isRowState(SvdView *v, int32_t col) {
    SvdVarDesc *d = svdColumnAt(v, col);
    return d && smdVarType(d->column) == smdRowState;
}

static int32_t nextColumn(SvdView *v, int32_t col, int32_t row, int32_t dir) {
    int32_t c = col + dir;
    while (c >= 0 && c <= v->lastShown && row >= 0 && isRowState(v, c)) c += dir;
    return c;
}

// Moves the current cell for a key; false when the key is no move.
static Boolean moveCell(WinObject *o, SvdView *v, int16_t ch, int16_t modifiers) {
    SmdTable *t = v->table;
    int32_t n = smdGetRowCount(t), row = v->curRow, col = v->curCol;
    Boolean shift = (modifiers & shiftKey) != 0, option = (modifiers & optionKey) != 0, append = 0;
    if (ch == kTab) ch = shift ? kLeft : kRight;
    switch (ch) {
        case kRight:
            if (option) {
                col = v->lastCol;
                break;
            }
            col = nextColumn(v, col, row, 1);
            if (col > v->lastShown) {
                col = nextColumn(v, -1, row + 1, 1);
                row = row + 1;
                if (row >= n) append = 1;
            }
            break;
        case kLeft:
            if (option) {
                col = v->firstCol;
                break;
            }
            col = nextColumn(v, col, row, -1);
            if (col < 0) {
                row = row - 1 < -1 ? -1 : row - 1;
                col = row > 0 ? nextColumn(v, v->lastShown + 1, row, -1) : v->lastShown;
                if (v->curRow == -1) {
                    row = -1;
                    col = 0;
                }
            }
            break;
        case kEnter:
            if (shift) {
                row = row - 1 < -1 ? -1 : row - 1;
                col = v->lastShown;
            } else {
                row++;
                col = nextColumn(v, -1, row, 1);
                if (row >= n) append = 1;
            }
            break;
        case kReturn:
        case kDown:
        case kUp:
            if (option && ch == kUp) row = v->firstRow;
            else if (option && ch == kDown) row = v->lastRow < n - 1 ? v->lastRow : n - 1;
            else if ((ch == kReturn && shift) || ch == kUp) row = row - 1 < -1 ? -1 : row - 1;
            else {
                if (n == 0 && ch == kDown) return 1;
                if (isRowState(v, col) && row >= 0) {
                    SysBeep(1);
                    return 1;
                }
                row++;
                if (row >= n) {
                    SysBeep(1);
                    return 1;
                }
            }
            break;
        default: return 0;
    }
    if (option && row >= 0 && isRowState(v, col)) {
        SysBeep(1);
        row = -1;
    }
    if (append && !appendRows(t, 1)) return 1;
    if (col < 0) col = 0;
    if (col > v->lastShown) col = v->lastShown;
    v->curRow = row;
    v->curCol = col;
    v->editState = 1;
    svdShowCell(o, row, col);
    svdPlaceEditField(v);
    return 1;
}

void svdEditKey(WinObject *o, SvdView *v, int32_t, int16_t modifiers, int16_t ch) {
    svdShowCell(o, v->curRow, v->curCol);
    Boolean shift = (modifiers & shiftKey) != 0;
    if (v->editState <= 1) {
        if (shift && (ch == kLeft || ch == kRight)) {
            int32_t at = ch == kLeft ? 0 : (*v->edit)->teLength;
            TESetSelect(at, at, v->edit);
            v->editState = 3;
            return;
        }
        if (shift && (ch == kUp || ch == kDown)) {
            svdEndEdit(v);
            return;
        }
    } else if (ch < 32) {
        if (ch == kEnter || ch == kTab || ch == kReturn || ch == kUp || ch == kDown) {
            if (!svdCommitEdit(v, 0)) return;
        } else if (ch == kLeft || ch == kRight) {
            TEPtr te = *v->edit;
            int32_t s = te->selStart, e = te->selEnd;
            if (shift) {
                if (ch == kLeft && s > 0) s--;
                if (ch == kRight && e < te->teLength) e++;
                TESetSelect(s, e, v->edit);
            } else if (s != e) {
                int32_t at = ch == kLeft ? s : e;
                TESetSelect(at, at, v->edit);
            } else {
                TEKey(ch, v->edit);
            }
            return;
        } else if (ch != 8 && ch != 27) {
            return;
        }
    }
    if (moveCell(o, v, ch, modifiers)) return;
    if (ch < 32 && ch != 8 && ch != 27) return;
    svdEditCommand(o, v, 0, ch);
}

// ---- in-cell Edit commands ----------------------------------------------------------

static void saveUndoText(SvdView *v) {
    Str255 s;
    fieldText(v, s);
    v->cellUndo.length = s[0];
    std::memcpy(v->cellUndo.text, s + 1, s[0]);
}

static int32_t svdEditInCell(WinObject *o, SvdView *v, int32_t command, int16_t ch) {
    TEPtr te = *v->edit;
    if (command == 4) {
        svdCopy(v, nullptr);
        return 1;
    }
    if (command != 1 && !svdCanEditCell(v)) {
        SysBeep(1);
        return 0;
    }
    if (command == 0 && ch == 127) {
        if (te->selStart == te->selEnd && te->selEnd < te->teLength) TESetSelect(te->selStart, te->selEnd + 1, v->edit);
        command = 8;
    }
    Boolean continued = command == 0 && v->editState == 4 && v->undoKind == svdUndoCell;
    int32_t code = 0;
    if (command == 1) {
        if (v->undoKind != svdUndoCell) return 0;
        if (v->cellUndo.row != v->curRow || v->cellUndo.col != v->curCol) {
            v->curRow = v->cellUndo.row;
            v->curCol = v->cellUndo.col;
            v->editState = 1;
            svdSelectCell(o, v);
        }
        unsigned char old[256];
        old[0] = v->cellUndo.length;
        std::memcpy(old + 1, v->cellUndo.text, old[0]);
        int32_t s0 = v->cellUndo.selStartBefore, s1 = v->cellUndo.selEndBefore;
        saveUndoText(v);
        v->cellUndo.selStartBefore = uint8_t(te->selStart);
        v->cellUndo.selEndBefore = uint8_t(te->selEnd);
        TESetText(old + 1, old[0], v->edit);
        if (s0 >= 255 || s0 < 0 || s0 > old[0]) TESetSelect(0, old[0], v->edit);
        else TESetSelect(s0, s1 > old[0] ? old[0] : s1, v->edit);
        int32_t prev = v->undoCode;
        int32_t mag = (prev < 0 ? -prev : prev) - 100;
        v->editState = 3;
        TECalText(v->edit);
        TEUpdate(&(*v->edit)->viewRect, v->edit);
        smdSetModified(v->table, 1);
        v->undoCode = prev > 0 ? -(mag + 100) : (mag + 100);
        return 1;
    }
    if (command == 6 && svdCanPaste(v) == 0) {
        SysBeep(1);
        return 0;
    }
    if (command == 6) {
        int32_t lines = svdPasteLinesAtCell(o, v);
        if (lines >= 0) return lines;
    }
    if (!continued) {
        v->cellUndo.selStartBefore = uint8_t(te->selStart);
        v->cellUndo.selEndBefore = uint8_t(te->selEnd);
        saveUndoText(v);
    }
    v->cellUndo.row = v->curRow;
    v->cellUndo.col = v->curCol;
    Boolean ok = 1;
    switch (command) {
        case 0:
            code = 13;
            TEKey(ch, v->edit);
            if ((*v->edit)->teLength > v->editLimit) {
                SysBeep(1);
                TEKey(8, v->edit);
            }
            break;
        case 3:
            TECopy(v->edit);
            ZeroScrap();
            TEToScrap();
            TEDelete(v->edit);
            code = 9;
            break;
        case 6:
            ok = svdPasteIntoCell(v);
            code = ok ? 11 : 0;
            break;
        case 8:
            TEDelete(v->edit);
            code = 12;
            break;
        default: return 0;
    }
    te = *v->edit;
    v->cellUndo.selStartAfter = uint8_t(te->selStart);
    v->cellUndo.selEndAfter = uint8_t(te->selEnd);
    if (ok) v->editState = 4;
    if (code) {
        if (v->undoKind != svdUndoCell) svdClearUndo(v);
        smdSetModified(v->table, 1);
        v->undoKind = svdUndoCell;
        v->undoCode = code + 100;
    }
    return ok;
}

int32_t svdEditCommand(WinObject *o, SvdView *v, int32_t command, int16_t ch) {
    if (command == 1) {
        int32_t c = v->undoCode;
        if (c > 100 || c < -100) return svdEditInCell(o, v, 1, 0);
        if (c == 27) return svdUndoReplace(o, v), 1;
        return svdRegionEdit(o, v, 1);
    }
    if (v->editState) return svdEditInCell(o, v, command, ch);
    return svdRegionEdit(o, v, command);
}

// ---- keys of the window ---------------------------------------------------------------

void svdGoToSelectedRow(WinObject *o, SvdView *v, SmdTable *t, int32_t direction) {
    uint16_t *s = smdGetRowStates(t);
    int32_t n = smdGetRowCount(t);
    for (int32_t r = v->curRow + direction; s && r >= 0 && r < n; r += direction)
        if (s[r] & rsSelected) {
            v->curRow = r;
            v->curCol = v->firstCol;
            svdShowCell(o, r, v->curCol);
            return;
        }
    SysBeep(1);
    v->curRow = direction < 0 ? -1 : n;
}

static Boolean keySelect(WinObject *o, SvdView *v, int16_t ch, int16_t modifiers) {
    SmdTable *t = v->table;
    Boolean option = (modifiers & optionKey) != 0, shift = (modifiers & shiftKey) != 0;
    if (ch != kLeft && ch != kRight && ch != kUp && ch != kDown && !(option && (ch == kHome || ch == kEnd))) return 0;
    if (!option) {
        if (v->markedCount <= 0 && smdGetSelCount(t) <= 0) {
            if (!shift || smdIsLocked(t)) return 0;
            int32_t col = v->curCol >= 0 ? v->curCol : v->firstCol;
            SvdVarDesc *d = svdColumnAt(v, col);
            int32_t row = v->curRow >= 0 ? v->curRow : v->firstRow;
            if (d && d->lockState) row = -1;
            svdEditCellAt(o, v, row, col, 1);
            return 1;
        }
        if (!shift) return 0;
    }
    if (option && ch == kHome) {
        svdRowHeaderClick(o, shift ? -1 : -1, 0);
        if (shift) svdColumnClick(o, -1, 0, nullptr);
        return 1;
    }
    if (option && ch == kEnd) {
        if (shift) svdClearColumnMarks(v, 1);
        else rowStateSelectAll(t);
        return 1;
    }
    Boolean extend = option && shift, move = option && !shift;
    if (ch == kLeft || ch == kRight) {
        int32_t target;
        if (v->markedCount <= 0) {
            target = ch == kLeft ? v->firstCol : v->lastCol;
            svdToggleColumnMark(v, target);
        } else if (move || extend) {
            target = ch == kLeft ? v->firstMarked - 1 : v->lastMarked + 1;
            if (move) svdClearColumnMarks(v, -1);
            if (target >= 0 && target <= v->lastShown && !v->shown[target]->marked) svdToggleColumnMark(v, target);
        } else {
            svdClearColumnMarks(v, -1);
            target = -1;
        }
        svdCountMarkedColumns(v);
        if (target >= 0 && target <= v->lastShown) svdShowCell(o, -1, target);
        return 1;
    }
    int32_t n = smdGetRowCount(t);
    if (n <= 0) return 1;
    int32_t target;
    if (smdGetSelCount(t) <= 0) {
        target = ch == kUp ? v->firstRow : (v->lastRow < n ? v->lastRow : n - 1);
        rowStateSetOne(t, target, uint16_t(smdGetRowStates(t)[target] | rsSelected));
    } else if (move) {
        target = ch == kUp ? rowStateFirstSelected(t) - 1 : rowStateLastSelected(t) + 1;
        rowStateDeselectAll(t, rsSelected);
        if (target >= 0 && target < n) rowStateSetOne(t, target, uint16_t(smdGetRowStates(t)[target] | rsSelected));
    } else if (extend) {
        int32_t f = rowStateFirstSelected(t), l = rowStateLastSelected(t);
        target = ch == kUp ? f - 1 : l + 1;
        if (target < 0) target = 0;
        if (target >= n) target = n - 1;
        rowStateSetRange(t, rsSelected, target < f ? target : f, target > l ? target : l);
    } else {
        rowStateDeselectAll(t, rsSelected);
        target = -1;
    }
    if (target >= 0 && target < n) svdShowCell(o, target, -1);
    return 1;
}

static void keyScroll(WinObject *o, SvdView *v, int16_t ch) {
    bool vertical = ch == kUp || ch == kDown;
    ControlHandle c = vertical ? winVScrollBar(o) : winHScrollBar(o);
    if (!c) return;
    int32_t step = (ch == kUp || ch == kLeft) ? -1 : 1;
    // One row, also where a unit of the bar holds several.
    svdScrollBy(o, vertical ? step : 0, vertical ? 0 : step);
    svdSetScrollMax(o, vertical, 0);
    (void)v;
}

// Home and End with a current cell, as a Windows grid takes them: while
// typing, the caret goes to the text's start or end (shift selects up to
// it); else the current cell goes to the first or last row, with Ctrl also
// to the first or last column. False when the key is left to the scrolling.
static Boolean homeEndKey(WinObject *o, SvdView *v, int16_t ch, Boolean cmd, Boolean shift) {
    Boolean home = ch == kHome;
    if (v->editState >= 2) {
        if (cmd) return 0;
        TEPtr te = *v->edit;
        int32_t a = home ? 0 : te->teLength, b = a;
        if (shift && home) b = te->selEnd;
        else if (shift) a = te->selStart;
        TESetSelect(a, b, v->edit);
        if (v->editState < 3) v->editState = 3;
        return 1;
    }
    if (shift) return 0;
    int32_t n = smdGetRowCount(v->table), row = home ? 0 : n - 1, col = v->curCol;
    if (n == 0) row = -1;
    if (cmd) col = home ? 0 : v->lastShown;
    if (col < 0) col = 0;
    if (row >= 0 && isRowState(v, col)) row = -1;
    v->curRow = row;
    v->curCol = col;
    v->editState = 1;
    svdShowCell(o, row, col);
    svdPlaceEditField(v);
    return 1;
}

void svdKeyDown(WinObject *o, EventRecord *e, int16_t ch) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    SetPort(o->window);
    svdCatchUpRows(o, v, 1);
    int16_t mods = e->modifiers;
    Boolean option = (mods & optionKey) != 0, cmd = (mods & cmdKey) != 0, shift = (mods & shiftKey) != 0;
    if ((ch == kHome || ch == kEnd) && !option && v->editState && homeEndKey(o, v, ch, cmd, shift)) return;
    // Ctrl+Home and Ctrl+End: the table's first or last row and column at once.
    if (cmd && (ch == kHome || ch == kEnd)) {
        svdScrollKey(o, v, int16_t(mods & ~shiftKey), ch);
        svdScrollKey(o, v, int16_t(mods | shiftKey), ch);
        return;
    }
    if ((ch == 11 || ch == 12 || ch == kHome || ch == kEnd) && svdScrollKey(o, v, mods, ch)) {
        if (!(v->editState == 0 && option)) return;
    }
    if (ch == kEnter && !v->editState && v->markedCount == 1 && v->firstMarked == v->curCol && v->curCol >= 0) {
        svdCellClick(o, v, nullptr, 0, -1, v->curCol);
        return;
    }
    if (ch == kEnter && v->editState && v->curRow == -1) {
        int32_t col = v->curCol;
        if (svdEndEdit(v)) {
            svdToggleColumnMark(v, col);
            svdCountMarkedColumns(v);
        }
        return;
    }
    if (v->editState) {
        svdEditKey(o, v, e->message, mods, ch);
        return;
    }
    if (cmd && !option) {
        if (ch == kReturn || ch == kEnter) {
            if (shift) {
                if (smdIsLocked(v->table)) return;
                Str255 name = {0};
                smdVarDefaultName(v->table, name);
                SmdVar *col = smdVarNew(v->table, name, 8, smdNumeric, 0, 0);
                if (col) smdAddVar(v->table, col, ch == kReturn ? -1 : 1);
            } else if (ch == kReturn) {
                appendRows(v->table, 1);
            } else {
                smdInsertRows(v->table, 1, 0);
            }
        }
        return;
    }
    if (keySelect(o, v, ch, mods)) return;
    if (!option && !shift && (ch == kLeft || ch == kRight || ch == kUp || ch == kDown)) keyScroll(o, v, ch);
}

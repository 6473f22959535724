// Data table documents: opening with the stored windows restored, revert,
// Save and Save As through the safe save, the save question before
// closing, and the menu handlers of the data table window.
#include <cstdio>
#include <cstring>

#include "display/color.h"
#include "display/jrnout.h"
#include "foundation/alerts.h"
#include "foundation/filesel.h"
#include "foundation/memblock.h"
#include "foundation/pstring.h"
#include "foundation/safesave.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "io/fcs.h"
#include "io/services.h"
#include "io/txtexport.h"
#include "kit/dialog.h"
#include "kit/event.h"
#include "kit/file.h"
#include "kit/sound.h"
#include "shell/appstate.h"
#include "shell/launch.h"
#include "shell/layers.h"
#include "shell/menus.h"
#include "shell/scwind.h"
#include "shell/winobj.h"
#include "table/rowstate.h"
#include "table/services.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdfile.h"
#include "table/svdview.h"
#include "tables/services.h"

// ---- opening --------------------------------------------------------------------

SmdTable *svdOpenDocument(FileSpecRec *rec, int16_t refNum, int32_t showDefault, const int32_t *subset) {
    if (rec->kind) utilWatchCursor();
    int32_t propPos = 0;
    // The text reader unties the record from its folder; the file read stays noted.
    int16_t fromVRefNum = rec->vRefNum;
    int32_t fromDirID = rec->dirID;
    Str255 fromName;
    pstrCopy(rec->fileName, fromName);
    SmdTable *t = smdOpenFile(rec, refNum, subset, &propPos);
    if (t && !smdGetFileSpec(t)->vRefNum) appNoteTableSource(t, fromVRefNum, fromDirID, fromName);
    if (t && propPos > 0 && refNum > 0) {
        // Each search starts after the record the last one found, with the
        // records left after it: no read strays past the list into the cells.
        int32_t left = smdatReadPropCount(rec, refNum, propPos);
        while (left > 0) {
            SmdFileProp prop = {};
            prop.tag = -1;
            int32_t found = smdatRetrieveFromFile(rec, refNum, left, &prop);
            if (found <= 0 || !prop.payload) {
                MEMFree(&prop.payload);
                break;
            }
            int32_t ok = svdShowStoredView(t, (uint8_t *)prop.payload, prop.length, subset);
            MEMFree(&prop.payload);
            if (!ok) break;
            showDefault = 0;
            left = found - 1;
        }
    }
    if (t && showDefault) svdShowTable(t);
    utilArrowCursor();
    return t;
}

// ---- saving ---------------------------------------------------------------------

static Boolean gSaveMode0;

static Boolean saveFilter(GrafPort *, EventRecord *e, int16_t *item) {
    if (e->what != keyDown && e->what != autoKey) return 0;
    char c = char(e->message & 0xFF);
    if (c == 13 || c == 3) {
        *item = 1;
        return 1;
    }
    if (gSaveMode0 && (e->modifiers & cmdKey) && (c == 'D' || c == 'd')) {
        *item = 2;
        return 1;
    }
    return 0;
}

static Boolean differs(ConstStr255Param a, ConstStr255Param b) { return !pstrEqual(a, b); }

int32_t svdSaveTable(SmdTable *t, int32_t mode) {
    int32_t m = mode, *mp = &m;
    if (!smdBroadcastList3(t, 105, &mp)) return 0;
    FileSpecRec before = t->spec;
    if (mode != 2) {
        // A locked table that was edited before it was locked still asks:
        // its edits are not in its file.
        if (!smdIsModified(t) || smdIsView(t)) return 1;
        if (smdIsLocked(t) && !(smdIsModified(t) & 1)) return 1;
        if (mode == 0 || mode == 3) {
            ParamText(smdGetNameC(t), PSTR(""), PSTR(""), PSTR(""));
            gSaveMode0 = mode == 0;
            int16_t item = alertShow(3, 258, saveFilter);
            if (item == 2) return 1;
            if (item == 3 && mode == 0) return 0;
            if (item != 1 && mode == 0) return 0;
        }
    }
    if (mode == 2) t->spec.vRefNum = 0;
    Str255 oldName;
    pstrCopy(before.fileName, oldName);
    int16_t ref = fileSafeSaveBegin(t);
    if (!ref) {
        t->spec = before;
        return 0;
    }
    utilWatchCursor();
    Boolean native = (t->spec.kind & smdFlagNative) != 0;
    int32_t r;
    FileSpecRec chosen = t->spec;
    if (!native) {
        r = txtExpWriteTable(t, chosen.fileName, chosen.kind, ref) == 0 ? 0 : -1;
    } else {
        r = smdSave(t, ref);
    }
    Boolean ok = fileSafeSaveEnd(t, ref, r == 0);
    utilArrowCursor();
    if (!ok) {
        t->spec = before;
        return 0;
    }
    if (!native) {
        // Exported: the table stays linked to its native file, and modified.
        t->spec = before;
        return 1;
    }
    t->modified = 0;
    unsigned char *name = smdGetNameC(t);
    Str255 now;
    pstrCopy(t->spec.fileName, now);
    if (differs(oldName, now) || differs(name, now)) {
        smdRename(t, nullptr);
        t->modified = 0;
    }
    return 1;
}

int32_t svdSaveTableAs(WinObject *, SvdView *, SmdTable *t, int32_t mode) { return svdSaveTable(t, mode); }

// ---- closing ----------------------------------------------------------------------

int32_t svdDisposeWindow(WinObject *o, SvdView *v) {
    if (o) {
        o->kindData = nullptr;
        winDispose(o);
    }
    if (v) v->object = nullptr;
    svdDisposeView(v);
    return 1;
}

static int32_t countViews(SmdTable *t) {
    int32_t n = 0;
    for (HandlerRec *h = t->owners.first; h; h = h->next)
        if (h->priority == 1) n++;
    return n;
}

int32_t svdMayClose(WinObject *o, SvdView *v, int32_t mode) {
    if (v->closeMark != 1) return 1;
    v->closeMark = 0;
    SmdTable *t = v->table;
    ParamText(smdGetNameC(t), PSTR(""), PSTR(""), PSTR(""));
    if (smdGetColCount(t) == 0) {
        alertShow(1, 260, nullptr);
        return 1;
    }
    if (v->lastShown < 0 && v->hidden) {
        alertShow(1, 186, nullptr);
        svdUnhideAll(o, v);
        return 0;
    }
    if (mode == 3) return svdSaveTable(t, 0) ? 1 : 0;
    if (countViews(t) >= 2) {
        svdDisposeWindow(o, v);
        return -1;
    }
    auto saveStep = [&]() -> int32_t {
        if (mode == 0) return svdSaveTable(t, 0);
        if (mode == 2) return svdSaveTable(t, 1);
        return 1;
    };
    if (smdIsOwner(t, 2) > 0) {
        int16_t item = alertShow(3, 26964, nullptr);
        if (item == 3 || item < 1) return 0;
        if (!saveStep()) return 0;
        if (item == 1) {
            t->keptForReports = 1;
            smdSetSaveQuestion(svdSaveTable);
            svdDisposeWindow(o, v);
            return -1;
        }
        return 1;
    }
    return saveStep() ? 1 : 0;
}

int32_t svdOwnerProc(intptr_t view, intptr_t window, int32_t message, void *arg) {
    SvdView *v = (SvdView *)view;
    WinObject *o = (WinObject *)window;
    switch (message) {
        case 1:
            if (o) winSetTitle(o, smdGetNameC(v->table));
            return 1;
        case 3: return svdDisposeWindow(o, v);
        case 4:
            if (o) {
                SetPort(o->window);
                InvalRect(winContentRect(o));
            }
            return 1;
        case 5: {
            SmdFileProp *p = arg ? *(SmdFileProp **)arg : nullptr;
            return p && o ? svdStoreViewState(o, v, p) : 1;
        }
        default: return 1;
    }
}

void svdRevert(WinObject *, SvdView *, SmdTable *t) {
    if (smdIsOwner(t, 2) > 0) {
        alertIndString(4253, 5);
        return;
    }
    ParamText(smdGetNameC(t), PSTR(""), PSTR(""), PSTR(""));
    if (alertShow(3, 256, nullptr) == 1) return;
    smdSetModified(t, 0);
    FileSpecRec rec = t->spec;
    rec.table = nullptr;
    int32_t *cols = nullptr;
    int16_t ref = fileSelectOpen(&rec, &cols, 0);
    MEMFree(&cols);
    if (ref <= 0) return;
    FileSpecRec copy = rec;
    smdCloseRequest(t, -1);
    svdOpenDocument(&copy, ref, 1, nullptr);
    FSClose(ref);
}

// ---- menus --------------------------------------------------------------------------

static WinObject *frontTableWindow(WinObject *o) {
    if (o && winKindOf(o) == winKindTable) return o;
    WinObject *t = appTargetObject();
    return t && winKindOf(t) == winKindTable ? t : nullptr;
}

static void openChosen(int32_t item) {
    FileSpecRec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.kind = item == 2 ? 1 : 2;
    int32_t *cols = nullptr;
    int16_t ref;
    if (item == 33) ref = int16_t(fcsOpenFile(&rec, 1));
    else ref = fileSelectOpen(&rec, &cols, item == 32);
    if (ref == -1) {
        if (rec.table) appSetCurrentTable(rec.table);
        // A table already open in a window comes to the front; a second
        // window on it would pass for a second table.
        WinObject *shown = nullptr;
        for (WinObject *o = appWindowList(); o && rec.table && !shown; o = o->next)
            if (winKindOf(o) == winKindTable && svdViewOf(o) && svdViewOf(o)->table == rec.table) shown = o;
        if (shown) palSelectWindow(shown->window);
        else scdatOpenGroupTables(nullptr);
    } else if (ref > 0 || ref == -100) {
        sbSetText(PSTR("Open File"));
        svdOpenDocument(&rec, ref, 1, cols);
        if (ref == -100) wvImpClose();
        else FSClose(ref);
        sbSetText(PSTR("File closed"));
    }
    MEMFree(&cols);
}

void svdFileMenu(WinObject *o, int32_t item) {
    WinObject *w = frontTableWindow(o);
    SvdView *v = svdViewOf(w);
    if (v && item != 8 && !svdEndEdit(v)) return;
    // The recent files follow the fixed items: Open takes the chosen one.
    int32_t fixed = hostFileMenuFixedItems();
    if (item > fixed && item <= fixed + 5) {
        hostSetRecentFileToOpen(uint16_t(item));
        item = 2;
    }
    switch (item) {
        case 1: {
            FileSpecRec rec;
            std::memset(&rec, 0, sizeof rec);
            svdOpenDocument(&rec, 0, 1, nullptr);
            break;
        }
        case 2:
        case 31:
        case 32:
        case 33: openChosen(item); break;
        case 6:
        case 7:
            if (!v) break;
            svdSaveTableAs(w, v, v->table, item == 7 || smdHasSource(v->table) ? 2 : 1);
            break;
        case 8:
            if (v) svdRevert(w, v, v->table);
            break;
        case 35:
        case 36:
        case 37: clearAccessImport(int16_t(item - 34), nullptr); break;
        default: alertNotImplemented(); break;
    }
}

static Boolean windowStillOpen(WinObject *w) {
    for (WinObject *o = appWindowList(); o; o = o->next)
        if (o == w) return 1;
    return 0;
}

void svdColsMenu(WinObject *o, int32_t item) {
    SmdTable *t = appCurrentTable();
    if (item == 2) {
        if (!t) SysBeep(1);
        else smdClearRoles(t);
        return;
    }
    WinObject *w = frontTableWindow(o);
    SvdView *v = svdViewOf(w);
    if (item == 1 || !v) {
        if (item == 1 && !t) SysBeep(1);
        else if (item == 1) launchRoleDialog(t, 0, 0, 0, nullptr, 0, nullptr);
        return;
    }
    int32_t code = 32767;
    switch (item) {
        case 4:
            if (smdIsLocked(v->table)) alertIndString(15837, 5);
            else code = svdColumnInfoCommand(w, v, -1);
            break;
        case 5: svdAddColumns(w, v, 0, 0); break;
        case 9: svdMoveColumnsDialog(w, v); break;
        case 13: code = svdColumnInfoCommand(w, v, 0); break;
        default: code = svdColsCommand(w, v, item); break;
    }
    // Deleting the last column may have closed the window.
    if (!windowStillOpen(w)) return;
    if (item == 5 || item == 9) svdClearUndo(v);
    else if (code != 32767) v->undoCode = code;
    svdCountMarkedColumns(v);
}

static void deleteRows(SvdView *v) {
    utilWatchCursor();
    SmdRowRanges *r = smdCutSelectedRows(v->table);
    if (r) {
        smdDeleteOrRestoreRows(v->table, r, -1);
        svdClearUndo(v);
        v->undoKind = svdUndoRows;
        v->undoData = r;
        v->undoCode = 8;
    }
    utilArrowCursor();
}

static void undoDeleteRows(SvdView *v) {
    SmdRowRanges *r = (SmdRowRanges *)v->undoData;
    if (v->undoKind != svdUndoRows || !r) return;
    v->undoKind = 0;
    if (v->undoCode == 8) {
        rowStateDeselectAll(v->table, rsSelected);
        smdDeleteOrRestoreRows(v->table, r, 1);
        v->undoKind = svdUndoRows;
        v->undoData = r;
        v->undoCode = -8;
    } else {
        rowStateDeselectOutsideRanges(v->table, r);
        smdDeleteOrRestoreRows(v->table, r, -1);
        v->undoKind = svdUndoRows;
        v->undoData = r;
        v->undoCode = 8;
    }
}

void svdRowsMenu(WinObject *o, int32_t item) {
    SmdTable *t = appCurrentTable();
    if (!t) return;
    WinObject *w = frontTableWindow(o);
    SvdView *v = svdViewOf(w);
    switch (item) {
        case 1: rowStateToggleOnSelected(t, rsSelected, rsExcluded); return;
        case 2: rowStateToggleOnSelected(t, rsSelected, rsHidden); return;
        case 3: rowStateToggleOnSelected(t, rsSelected, rsLabelled); return;
        case 8: rowStateInvert(t, rsSelected); return;
        case 9: rowStateClearAll(t); return;
        case -1: rowStateSelectAll(t); return;
        case -2: rowStateFollowBits(t, rsExcluded, rsSelected); return;
        case -3: rowStateFollowBits(t, rsHidden, rsSelected); return;
        case -4: rowStateFollowBits(t, rsLabelled, rsSelected); return;
        case -5:
            if (v) svdSelectWhere(w, v);
            return;
        case 10: scdatColorMarkByColumn(t); return;
        default: break;
    }
    if (!v) return;
    if (item >= 100) {
        svdAddRowsCommand(w, v, item - 100);
        return;
    }
    switch (item) {
        case 12: svdGoToSelectedRow(w, v, t, 1); break;
        case 13: svdGoToSelectedRow(w, v, t, -1); break;
        case 15: svdAddRowsCommand(w, v, 0); break;
        case 16: {
            int32_t code = svdMoveRowsDialog(w, v);
            if (code != 32767) v->undoCode = code;
            break;
        }
        case 18:
            if (smdGetSelCount(t) > 0) deleteRows(v);
            break;
        case 0: undoDeleteRows(v); break;
        default: break;
    }
}

int32_t svdEditMenu(WinObject *o, int16_t item) {
    SvdView *v = svdViewOf(o);
    if (!v) return 0;
    SetPort(o->window);
    if (item == 1) {
        int32_t c = v->undoCode < 0 ? -v->undoCode : v->undoCode;
        if (c >= 2 && c <= 6) svdColsMenu(o, -1);
        else if (c == 7 || c == 8) svdRowsMenu(o, 0);
        else svdEditCommand(o, v, 1, 0);
        return 1;
    }
    if (item == 10) return svdJournalTable(v), 1;
    return svdEditCommand(o, v, item, 0);
}

// Columns go out in blocks of at most ten, each as wide as the page allows;
// row-state columns take no tab stop and print nothing.
void svdJournalTable(SvdView *v) {
    SmdTable *t = v->table;
    SmdVar **cols = nullptr;
    int32_t nc = svdSubsetColumns(v, &cols);
    if (nc <= 0) return;
    int32_t *index = subsetRowIndex(t);
    if (!index) {
        MEMFree(&cols);
        return;
    }
    jrnSetOutput(jrnToJournal);
    int32_t page = jrnPageWidth(), rows = index[0];
    Boolean wrote = 0;
    for (int32_t first = 0; first < nc;) {
        if (!jrnBeginOutputSep()) break;
        wrote = 1;
        jrnPutTitle(smdGetNameC(t));
        jrnNewLine();
        jrnTabsReset();
        int32_t x = 0, end = first;
        while (end < nc && end - first < 10) {
            SmdVar *c = cols[end];
            if (smdVarType(c) != smdRowState) {
                int32_t w = svdColumnWidth(t, c, index) + 5;
                if (w > page) w = page;
                if (end > first && x + w > page) break;
                jrnTabAdd(int16_t(x), int16_t(x + w), smdVarType(c) == smdNumeric);
                x += w;
            }
            ++end;
        }
        jrnTabsFinish();
        for (int32_t k = first; k < end; ++k)
            if (smdVarType(cols[k]) != smdRowState) {
                jrnPutText(smdVarName(cols[k]));
                jrnPutTab();
            }
        for (int32_t r = 0; r < rows; ++r) {
            jrnNewLine();
            for (int32_t k = first; k < end; ++k) {
                if (smdVarType(cols[k]) == smdRowState) continue;
                Str255 cell;
                smdCellText(t, cols[k], index[1 + r], cell, -1);
                jrnPutText(cell);
                jrnPutTab();
            }
        }
        jrnEndLine();
        first = end;
    }
    if (wrote) jrnEndOutput();
    MEMFree(&index);
    MEMFree(&cols);
}

// The Rows, Cols and search items the window's selection and marks allow.
static void adjustRowsAndCols(SvdView *v, SmdTable *t) {
    int32_t rowRights = smdRowEditRights(t), colRights = smdColumnEditRights(t);
    if (smdGetSelCount(t) > 0) {
        menuEnableItemAt(menuRows, 12);
        menuEnableItemAt(menuRows, 13);
        if (rowRights & 1) menuEnableItemAt(menuRows, 18);
        if (rowRights & 4) menuEnableItemAt(menuRows, 16);
    }
    if (rowRights & 2) menuEnableItemAt(menuRows, 15);
    if (smdGetRowCount(t) > 0) menuEnableItemAt(menuRowSelect, 5);
    if (colRights & 2) {
        menuEnableItemAt(menuCols, 4);
        menuEnableItemAt(menuCols, 5);
    }
    if (v->lastMarked > 0) menuEnableItemAt(menuCols, 7);
    if (v->hidden) menuEnableItemAt(menuCols, 11);
    if (v->markedCount > 0) {
        menuEnableItemAt(menuCols, 13);
        menuEnableItemAt(menuCols, 10);
        if (colRights & 1) menuEnableItemAt(menuCols, 15);
        if (v->firstMarked < v->lastShown) menuEnableItemAt(menuCols, 8);
        menuEnableItemAt(menuCols, 9);
    }
    if (smdGetRowCount(t) > 0 && !smdIsLocked(t)) {
        menuEnableItemAt(menuEdit, 12);
        for (int16_t i = 1; i <= 5; ++i)
            if (svdSearchHasText() || i == 1 || i == 3) menuEnableItemAt(menuSearch, i);
            else menuDisableItemAt(menuSearch, i);
    }
}

void svdAdjustMenus(WinObject *o) {
    SvdView *v = svdViewOf(o);
    if (!v) return;
    SmdTable *t = v->table;
    menuEnableItemAt(menuFile, 7);
    if (smdIsModified(t) && !smdIsLocked(t)) {
        menuEnableItemAt(menuFile, 6);
        menuEnableItemAt(menuFile, 8);
    } else if (smdHasSource(t)) {
        menuEnableItemAt(menuFile, 6);
    } else {
        menuDisableItemAt(menuFile, 6);
    }
    adjustRowsAndCols(v, t);
    Boolean sel = smdGetSelCount(t) > 0, marks = v->markedCount > 0;
    Boolean canCopy = v->editState ? (*v->edit)->selStart != (*v->edit)->selEnd : (marks || sel);
    if (smdGetRowCount(t) > 0 || canCopy) menuEnableItemAt(menuEdit, 4);
    else menuDisableItemAt(menuEdit, 4);
    if (v->undoCode) {
        int32_t c = v->undoCode;
        if (c > 100) c -= 100;
        if (c < -100) c += 100;
        int32_t n = c > 0 ? c : -c + 13;
        Str255 s;
        pstrGetIndStringMax(s, sizeof s, 24402, int16_t(n));
        if (s[0]) menuSetItemTextAt(menuEdit, 1, s);
        menuEnableItemAt(menuEdit, 1);
    } else {
        menuDisableItemAt(menuEdit, 1);
    }
    if (canCopy) {
        menuEnableItemAt(menuEdit, 3);
        menuEnableItemAt(menuEdit, 8);
    } else {
        menuDisableItemAt(menuEdit, 3);
        menuDisableItemAt(menuEdit, 8);
    }
    if (svdCanPaste(v)) menuEnableItemAt(menuEdit, 6);
    else menuDisableItemAt(menuEdit, 6);
}

void rowStateApplyPalette(int16_t which, int16_t item) {
    SmdTable *t = appCurrentTable();
    if (!t || item < 1) return;
    if (which == 0) rowStateSetOnSelected(t, uint16_t((clrPaletteEntry(item - 1) << 8) & rsColor), rsColor);
    else rowStateSetOnSelected(t, uint16_t(((item - 1) << 4) & rsMarker), rsMarker);
}

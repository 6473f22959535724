// Tables > Transpose: chosen rows become columns and columns become rows,
// named in a Label column; for a linked summary, group by group.
#include <cstring>

#include "tables/services.h"
#include "kit/dialog.h"
#include "table/smdcell.h"
#include "table/smdedit.h"
#include "table/smdretype.h"

struct TransposeSlot {
    int32_t group;
    int32_t row;  // source row
    int32_t k;    // position among the chosen rows of its group
};

// Row column attributes from the data columns (all of type T).
static void rowColumnKind(SmdTable *t, const uint8_t *role, int32_t T, int32_t *width, int32_t *model,
                          int32_t *format) {
    int32_t cols = smdGetColCount(t);
    if (T == smdCharacter) {
        *width = 1;
        for (int32_t c = 0; c < cols; c++)
            if (!role[c] && smdGetVar(t, c)->cellWidth > *width) *width = smdGetVar(t, c)->cellWidth;
        *model = 2;
        *format = 0;
        return;
    }
    if (T == smdRowState) {
        *width = 2;
        *model = 3;
        *format = 0;
        return;
    }
    *width = 8;
    *model = 0;
    int32_t fw = 0, dec = 0, special = -1;
    bool fixed = false, mixed = false;
    for (int32_t c = 0; c < cols; c++) {
        if (role[c]) continue;
        SmdVar *v = smdGetVar(t, c);
        if (v->decimals < 100) {
            fixed = true;
            if (v->fieldWidth > fw) fw = v->fieldWidth;
            if (v->decimals > dec) dec = v->decimals;
        } else if (special < 0) special = smdVarFormat(v);
        else if (special != smdVarFormat(v)) mixed = true;
    }
    if (special >= 0 && (fixed || mixed)) *format = (10 << 8) | 99;
    else if (special >= 0) *format = special;
    else *format = (fw << 8) | dec;
}

SmdTable *smdTranspose(SmdTable *t, SmdVar *label, const int32_t *rowIndex, int32_t summaryMode) {
    if (!t || !rowIndex) return nullptr;
    SmdTable *summary = summaryMode && summIsSummaryTable(t) ? t : nullptr;
    SmdTable *src = summary ? smdGetSource(t) : t;
    if (!src) return nullptr;
    SmdVar **groupCols = summary ? summGroupCols(summary) : nullptr;
    int32_t A = summary ? summGroupColCount(summary) : 0;
    int32_t G = summary ? rowIndex[0] : 1;
    int32_t slots = 0, largest = 0;
    if (summary) {
        const int32_t *starts = summGroupStarts(summary), *lists = summGroupRowLists(summary);
        for (int32_t g = 0; g < G; g++) {
            int32_t s = lists[starts[rowIndex[1 + g]]];
            slots += s;
            if (s > largest) largest = s;
        }
        largest += A;
    } else largest = slots = rowIndex[0];
    if (largest > 32767) {
        alertIndString(4253, 17);
        return nullptr;
    }
    if (!label) label = smdGetLabelVar(src);
    int32_t cols = smdGetColCount(src);
    TransposeSlot *slot =
        (TransposeSlot *)MEMNewClearAlert((slots > 0 ? slots : 1) * (int32_t)sizeof(TransposeSlot), TAG("toCols"));
    SmdVar **slotCol =
        (SmdVar **)MEMNewClearAlert((slots > 0 ? slots : 1) * (int32_t)sizeof(SmdVar *), TAG("toColVars"));
    uint8_t *role = (uint8_t *)MEMNewClearAlert(cols > 0 ? cols : 1, TAG("tFlags"));
    SmdTable *r = nullptr;
    if (!slot || !slotCol || !role) goto fail;
    if (label && label->fieldWidth > smdMaxVarNameLen()) {
        ParamText(smdVarName(label), TAG(""), TAG(""), TAG(""));
        if (alertShow(0, 610, alertEscapeFirst) == 1) goto fail;
    }
    {
        for (int32_t c = 0; c < cols; c++) {
            SmdVar *v = smdGetVar(src, c);
            if (v == label || smdPtrListHas(A, (void *const *)groupCols, v)) role[c] = 1;
        }
        int32_t D = 0, T = 0, longest = 0;
        for (int32_t c = 0; c < cols; c++) {
            if (role[c]) continue;
            SmdVar *v = smdGetVar(src, c);
            if (!D) T = smdVarType(v);
            else if (smdVarType(v) != T) {
                alertIndString(4253, 39);
                goto fail;
            }
            if (smdVarName(v)[0] > longest) longest = smdVarName(v)[0];
            D++;
        }
        int32_t n = 0;
        if (summary) {
            const int32_t *starts = summGroupStarts(summary), *lists = summGroupRowLists(summary);
            for (int32_t g = 0; g < G; g++) {
                const int32_t *list = lists + starts[rowIndex[1 + g]];
                for (int32_t k = 0; k < list[0]; k++) slot[n++] = {g, list[1 + k], k};
            }
        } else
            for (int32_t k = 0; k < rowIndex[0]; k++) slot[n++] = {0, rowIndex[1 + k], k};
        // Summary mode without data columns still gives one row per group.
        int32_t per = D > 0 ? D : summary ? 1 : 0, rows = per * G;
        r = smdNew(A + (D > 0) + slots, rows);
        if (!r) goto fail;
        for (int32_t i = 0; i < A; i++) {
            SmdVar *g = groupCols[i];
            int32_t keep = smdVarRole(g);
            bool isLabel = smdGetLabelVar(src) == g;
            if (isLabel) smdVarSetRoleByte(g, 0);
            SmdVar *d = smdVarDuplicate(src, g, r, false, false);
            if (isLabel) smdVarSetRoleByte(g, keep);
            if (!d) goto fail;
        }
        SmdVar *labelCol = nullptr;
        if (D > 0) {
            Str255 name;
            pstrGetIndStringMax(name, 32, 16018, 26);
            labelCol = smdVarNew(r, name, longest + 1, smdCharacter, 2, longest << 8);
            if (!labelCol || smdAddVar(r, labelCol, -1) < 0) {
                if (labelCol) smdVarDispose(labelCol);
                goto fail;
            }
            smdSetLabelVar(r, labelCol);
            smdVarSetRoleByte(labelCol, smdRoleLabel);
        }
        int32_t width = 8, model = 0, format = 0;
        if (D > 0) rowColumnKind(src, role, T, &width, &model, &format);
        for (int32_t s = 0; D > 0 && s < n; s++) {
            Str255 name;
            if (label) {
                smdCellText(src, label, slot[s].row, name, 1);
                pstrTrim(name);
            } else {
                pstrGetIndStringMax(name, 256, 16018, 31);
                pstrAppendLong(name, slot[s].k + 1);
            }
            if (name[0] == 0) continue;
            if (name[0] > 31) name[0] = 31;
            SmdVar *v = smdFindVar(r, name);
            if (!v || v == labelCol) {
                v = smdVarNew(r, name, width, T, model, format);
                if (!v || smdAddVar(r, v, -1) < 0) {
                    if (v) smdVarDispose(v);
                    goto fail;
                }
            }
            slotCol[s] = v;
        }
        if (rows > 0 && !smdAppendRows(r, rows)) goto fail;
        uint8_t buf[256];
        if (summary) {
            const int32_t *starts = summGroupStarts(summary), *lists = summGroupRowLists(summary);
            for (int32_t g = 0; g < G; g++) {
                int32_t first = lists[starts[rowIndex[1 + g]] + 1];
                for (int32_t i = 0; i < A; i++) {
                    smdVarDValue(src, groupCols[i], first, buf);
                    for (int32_t d = 0; d < per; d++) {
                        uint8_t cell[256];
                        memcpy(cell, buf, sizeof cell);
                        smdVarPutRaw(r, smdGetVar(r, i), g * per + d, cell);
                    }
                }
            }
        }
        for (int32_t g = 0, d = 0; labelCol && g < G; g++) {
            d = 0;
            for (int32_t c = 0; c < cols; c++) {
                if (role[c]) continue;
                Str255 s;
                pstrCopy(smdVarName(smdGetVar(src, c)), s);
                smdVarPutRaw(r, labelCol, g * D + d, s);
                d++;
            }
        }
        for (int32_t s = 0; s < n; s++) {
            if (!slotCol[s]) continue;
            for (int32_t c = 0, d = 0; c < cols; c++) {
                if (role[c]) continue;
                smdVarValue(src, smdGetVar(src, c), slot[s].row, buf);
                smdVarSetValue(r, slotCol[s], slot[s].group * D + d, buf);
                d++;
            }
        }
    }
    MEMFree(&slot);
    MEMFree(&slotCol);
    MEMFree(&role);
    return r;
fail:
    smdDispose(r);
    MEMFree(&slot);
    MEMFree(&slotCol);
    MEMFree(&role);
    return nullptr;
}

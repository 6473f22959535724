// The data-set import glue: opens a data set through the reader's
// interface for the data table's import, hands out its columns and rows,
// and reports every failure of the reader once, in the error box.
#include "io/dataset/wvimport.h"

#include <cstdio>
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/dates.h"
#include "foundation/pstring.h"
#include "io/services.h"
#include "kit/dialog.h"
#include "kit/quickdraw.h"

static WvDataSet gSet;
static WvFormatLists gFormats;
static WvMemberInfo gInfo;
static WvVarList gList;
static WvObsBuf gBuf;
static Str255 gFileName;
static char gPath[600];

int16_t wvErrorBox(const char *message, ConstStr255Param who) {
    Str255 text, msg;
    pstrCopy(PSTR("An error occurred while reading the ZEF dataset \xD2^FILE\xD3: ^MSG\r\r(^WHO)"), text);
    size_t n = strlen(message);
    msg[0] = (unsigned char)(n > 255 ? 255 : n);
    memcpy(msg + 1, message, msg[0]);
    // The file's name last, so that placeholders in it stay text.
    pstrReplaceParam(text, PSTR("^MSG"), msg);
    pstrReplaceParam(text, PSTR("^WHO"), who);
    pstrReplaceParam(text, PSTR("^FILE"), gFileName);
    return alertStopText(text, PSTR(""), PSTR(""), PSTR(""));
}

static void reportCode(int32_t code, ConstStr255Param who) { wvErrorBox(WVerror(&gSet, code, nullptr), who); }

int16_t wvImpOpen(FileSpecRec *rec, int16_t quiet) {
    pstrCopy(rec->fileName, gFileName);
    snprintf(gPath, sizeof gPath, "%d:%ld:%.*s", (int)rec->vRefNum, (long)rec->dirID, (int)rec->fileName[0],
             (const char *)rec->fileName + 1);
    memset(&gSet, 0, sizeof gSet);
    int32_t code = WVopen(gPath, &gSet, wvPasswordDialog);
    const unsigned char *who = PSTR("WVOPEN");
    if (!code) {
        bool listMade = false;
        if ((code = WVfinfo(&gSet, &gFormats)) != 0) who = PSTR("WVFINFO");
        else if ((code = WVdinfo(&gSet, &gInfo)) != 0) who = PSTR("WVDINFO");
        else {
            memset(&gList, 0, sizeof gList);
            listMade = true;
            if ((code = WVvinfo(&gSet, &gList)) != 0) who = PSTR("WVVINFO");
            else if ((code = WVvbind(&gSet, &gList)) != 0) who = PSTR("WVBIND");
        }
        if (code && listMade) WVvfree(&gList);
        if (code) WVdclose(&gSet);
        quiet = 0;
    }
    if (!code) {
        memset(&gBuf, 0, sizeof gBuf);
        gBuf.list = &gList;
        gBuf.first = 0;
        gBuf.count = 1;
        return 0;
    }
    memset(&gSet, 0, sizeof gSet);
    if (code != wvSystemBase + 128 && !quiet) reportCode(code, who);
    return code == wvErrPassword || code == wvSystemBase + 128 ? -128 : -50;
}

int16_t wvImpClose(void) {
    WVofree(&gBuf);
    WVvfree(&gList);
    int32_t r = WVdclose(&gSet);
    memset(&gSet, 0, sizeof gSet);
    return (int16_t)r;
}

void wvReadDataSetInfo(unsigned char *name, unsigned char *label, int32_t *obsCount, int16_t *varCount) {
    name[0] = (unsigned char)gInfo.nameLength;
    memcpy(name + 1, gInfo.name, name[0]);
    label[0] = (unsigned char)gInfo.labelLength;
    memcpy(label + 1, gInfo.label, label[0]);
    *obsCount = gInfo.obsCount;
    *varCount = (int16_t)gList.count;
}

int32_t wvReadColumnInfo(int32_t index, uint8_t *header, unsigned char *label) {
    if (index < 0 || index >= gList.count) return -50;
    const WvVarDesc &d = gList.desc[index];
    memset(header, 0, 40);
    bool useDisplay = d.displayLength <= 31;
    header[0] = (uint8_t)(useDisplay ? d.displayLength : d.nameLength);
    memcpy(header + 1, useDisplay ? d.display : d.name, header[0]);
    label[0] = (unsigned char)d.labelLength;
    memcpy(label + 1, d.label, label[0]);
    int32_t cellWidth;
    if (d.type == 1) {
        header[32] = 1;
        header[33] = 0;
        cellWidth = 8;
        int32_t width = d.displayWidth & 0xFF, code;
        switch (d.formatKind) {
            case 256: code = dateFormatForWidth(width); break;
            case 512: code = 'm'; break;
            case 1024: code = 'j'; break;
            default: code = -1; break;
        }
        if (code < 0) {
            header[35] = (uint8_t)d.formatDecimals;
        } else {
            header[35] = (uint8_t)code;
            if (width < dateWidthForFormat(code)) width = dateWidthForFormat(code);
        }
        header[34] = (uint8_t)width;
    } else {
        header[32] = 2;
        header[33] = 2;
        cellWidth = d.length + 1;
        header[34] = (uint8_t)d.length;
        header[35] = 2;
    }
    header[36] = (uint8_t)(cellWidth >> 8);
    header[37] = (uint8_t)cellWidth;
    return 0;
}

int32_t wvReadRow(uint8_t **cells) {
    gBuf.first++;
    int32_t code = WVoread(&gSet, &gBuf);
    if (code) {
        reportCode(code, PSTR("WVOREAD"));
        return -50;
    }
    for (int32_t k = 0; k < gList.count; k++) {
        const WvVarDesc &d = gList.desc[k];
        const uint8_t *v = gBuf.data + d.boundOffset;
        if (d.type == 1) {
            double x;
            memcpy(&x, v, 8);
            if (d.formatKind == 256) x *= 86400.0;
            if (d.formatKind == 256 || d.formatKind == 1024) x += 1767225600.0;
            memcpy(cells[k], &x, 8);
            cells[k] += 8;
        } else {
            int32_t n = pstrTrimRightLen(v, d.boundWidth);
            if (n > 255) n = 255;
            cells[k][0] = (uint8_t)n;
            memcpy(cells[k] + 1, v, (size_t)n);
            cells[k] += 1 + d.boundWidth;
        }
    }
    return 0;
}

// Items of dialog 250 by field: label, second label (field 2), edit.
static const int16_t fieldItems[3][3] = {{5, 0, 9}, {6, 7, 10}, {8, 0, 11}};

static void fieldText(const WvPasswordField &f, Str255 out) {
    int32_t n = f.length < 0 ? 0 : f.length > 255 ? 255 : f.length;
    out[0] = (unsigned char)n;
    memcpy(out + 1, f.text, (size_t)n);
}

static void setItemText(DialogPtr d, int16_t item, ConstStr255Param text) {
    Handle h;
    int16_t type;
    Rect box;
    GetDialogItem(d, item, &type, &h, &box);
    SetDialogItemText(h, text);
}

int32_t wvPasswordDialog(WvPasswordRequest *request) {
    GrafPtr port;
    GetPort(&port);
    ParamText(gFileName, PSTR(""), PSTR(""), PSTR(""));
    // Straight from the kit, so that the reader's glue needs no window
    // layer; the resource already stands its buttons in the host's order.
    DialogPtr d = GetNewDialog(250, nullptr, (WindowPtr)-1);
    if (!d) {
        alertMessage2(PSTR("Cannot get dialog resource"), PSTR(""));
        SetPort(port);
        return wvSystemBase + 192;
    }
    HideDialogItem(d, 3);
    for (int32_t f = 0; f < 3; f++) {
        const int16_t *items = fieldItems[f];
        if (request->wanted & (1 << f)) {
            if (f == 1) HideDialogItem(d, (request->options & 0x1) ? 7 : 6);
            Str255 text;
            fieldText(request->field[f], text);
            setItemText(d, items[2], text);
            SelectDialogItemText(d, items[2], 0, text[0]);
        } else {
            for (int32_t i = 0; i < 3; i++)
                if (items[i]) HideDialogItem(d, items[i]);
        }
    }
    ShowWindow(d);
    int16_t hit = 0;
    while (hit != 1 && hit != 2) ModalDialog(nullptr, &hit);
    int32_t result = hit == 1 ? 0 : -128;
    if (!result)
        for (int32_t f = 0; f < 3; f++) {
            if (!(request->wanted & (1 << f))) continue;
            Str255 text;
            Handle h;
            int16_t type;
            Rect box;
            GetDialogItem(d, fieldItems[f][2], &type, &h, &box);
            GetDialogItemText(h, text);
            request->field[f].length = text[0];
            memcpy(request->field[f].text, text + 1, text[0]);
            request->field[f].text[text[0]] = 0;
        }
    DisposeDialog(d);
    SetPort(port);
    return result ? wvSystemBase - result : 0;
}

// The reader's entry points that open, describe and close a data set, and
// the messages of its codes.
#include <cstring>

#include "foundation/alerts.h"
#include "foundation/memblock.h"
#include "io/dataset/wvstate.h"

WV_EXPORT int32_t WVopen(const char *path, WvDataSet *ds, WvPasswordProc password) {
    WvFileState *s = nullptr;
    int32_t r = wvFileOpen(path, &s, password);
    if (r) {
        wvFileClose(s);
        ds->state = nullptr;
        return r;
    }
    ds->state = s;
    ds->flags |= s->flags;
    return 0;
}

static int32_t putText(char *dst, const char *src, int32_t n) {
    while (n > 0 && (src[n - 1] == ' ' || src[n - 1] == 0)) n--;
    memcpy(dst, src, (size_t)n);
    dst[n] = 0;
    return n;
}

WV_EXPORT int32_t WVdinfo(WvDataSet *ds, WvMemberInfo *info) {
    const WvFileState *s = ds->state;
    memset(info, 0, sizeof *info);
    info->nameLength = putText(info->name, s->memberName, 8);
    info->typeLength = putText(info->type, s->memberType, 8);
    info->obsCount = s->obsCount;
    info->secondCount = s->secondCount;
    info->obsLength = s->obsLength;
    info->varCount = s->varCount;
    info->labelLength = putText(info->label, s->label, 40);
    info->setTypeLength = putText(info->setType, s->setType, 8);
    return 0;
}

WV_EXPORT int32_t WVbyord(void) { return 0; }

WV_EXPORT int32_t WVvfree(WvVarList *list) {
    MEMFree(&list->desc);
    return 0;
}

WV_EXPORT int32_t WVdclose(WvDataSet *ds) { return wvFileClose(ds->state); }

static const struct {
    int32_t code;
    const char *text;
} wvMessages[] = {
    {-2, "Deleted record"},
    {-1, "End of file"},
    {0, "Operation succesful"},
    {1, "Not a valid extension for ZEF data set or Catalog"},
    {2, "No more memory"},
    {3, "File not found or cannot be opened for input"},
    {4, "Bad index signature in Catalog"},
    {5, "ZEF Data set file format not supported"},
    {6, "File close failure"},
    {7, "Invalid record ID accessed"},
    {8, "Record decompression failed"},
    {9, "No buffers available for I/O operation"},
    {10, "Buffer not found to lock/unlock"},
    {11, "File not a valid ZEF data set or Catalog"},
    {12, "Encrypted ZEF data dets or Catalogs not supported"},
    {13, "Partitioned ZEF data dets or Catalogs not supported"},
    {14, "Default format not found"},
    {15, "Character format failed"},
    {16, "Numeric format failed"},
    {17, "File positioning error"},
    {18, "Incomplete data page read"},
    {19, "Conflicting NULL and UNFORMATTED mode"},
    {20, "Unable to open cache file"},
    {21, "Unexpected FTP error condition"},
    {22, "Unexpected HTTP error condition"},
    {23, "Bad Reply HTTP error condition"},
    {24, "Unauthorized access HTTP error condition"},
    {25, "Forbidden access HTTP error condition"},
    {26, "Invalid service name in pathname"},
    {27, "FTP/HTTP filename specification invalid"},
    {28, "Socket initialization failure"},
    {29, "Socket initialization failure - Unsupported version"},
    {30, "Invalid data set password"},
    {31, "Invalid ZEF index file extension"},
    {32, "Cannot locate error message data"},
};

WV_EXPORT const char *WVerror(WvDataSet *, int32_t code, int32_t *length) {
    static char system[256];
    const char *text = nullptr;
    if (code >= wvSystemBase) {
        Str255 s;
        s[0] = 0;
        alertErrorText(wvSystemBase - code, s);
        memcpy(system, s + 1, s[0]);
        system[s[0]] = 0;
        text = system;
    } else {
        for (const auto &m : wvMessages)
            if (m.code == code) text = m.text;
        if (!text) text = wvMessages[sizeof wvMessages / sizeof wvMessages[0] - 1].text;
    }
    if (length) *length = (int32_t)strlen(text);
    return text;
}

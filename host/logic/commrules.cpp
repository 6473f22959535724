// Serial capture's settings and stored record. See commrules.h.
#include "host/logic/commrules.h"

#include <cstdio>
#include <cstring>

// 38400 is the standard rate; an older list had 37600, which no port runs.
const int32_t commBaudRates[commBaudCount] = {300,   600,   1200,  2400,  4800,   9600,  14400,
                                              19200, 28800, 38400, 57600, 128000, 256000};
// Written into each record and compared byte for byte on reading, so changing it makes stored
// records come back as commRecordNotTool.
const char commToolName[] = "32-bit MS Windows (c) Tool";

void commBuiltInDefaults(CommPortSettings *s) { *s = {1, 4800, 7, 2, 2, 1, 0, 0}; }

// Relies on the eight settings being adjacent int32_t members that start with port; their order is
// also the order of the numbers in the text.
static int32_t *field(CommPortSettings *s, int i) { return &s->port + i; }

// The comma after the last number is needed, because commParseSettings wants one behind each
// field. The built-in defaults give "1,4800,7,2,2,1,0,0,".
void commFormatSettings(const CommPortSettings *s, char *buf) {
    const int32_t *v = &s->port;
    std::snprintf(buf, commSettingsTextMax, "%d,%d,%d,%d,%d,%d,%d,%d,", int(v[0]), int(v[1]), int(v[2]), int(v[3]),
                  int(v[4]), int(v[5]), int(v[6]), int(v[7]));
}

// Reads within len and needs no NUL. Digits end at the first other character, so "12x," gives 12
// and an empty field gives 0. The result is built in out, and s is unchanged on failure.
bool commParseSettings(const char *text, int32_t len, CommPortSettings *s) {
    CommPortSettings out;
    int32_t pos = 0;
    for (int i = 0; i < 8; i++) {
        int32_t start = pos;
        while (pos < len && text[pos] != ',') pos++;
        if (pos >= len) return false;
        int64_t v = 0;
        bool neg = start < pos && text[start] == '-';
        for (int32_t k = start + (neg ? 1 : 0); k < pos && text[k] >= '0' && text[k] <= '9'; k++) {
            v = v * 10 + (text[k] - '0');
            // Held at the maximum, so a long run of digits cannot overflow v.
            if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
        }
        *field(&out, i) = int32_t(neg ? -v : v);
        pos++;
    }
    *s = out;
    return true;
}

static bool oneOf(int32_t v, int32_t a, int32_t b) { return v == a || v == b; }

bool commSettingsValid(const CommPortSettings *s) {
    bool rate = false;
    for (int32_t r : commBaudRates) rate = rate || s->baud == r;
    return s->port >= 1 && s->port <= 4 && rate && oneOf(s->dataBits, 7, 8) && s->parity >= 0 && s->parity <= 2 &&
           oneOf(s->stopBits, 1, 2) && oneOf(s->dtrDsr, 0, 1) && oneOf(s->rtsCts, 0, 1) && oneOf(s->xonXoff, 0, 1);
}

bool commReadSettingsText(const char *text, int32_t len, CommPortSettings *s) {
    CommPortSettings t;
    if (!commParseSettings(text, len, &t)) return false;
    // Replaced before the check, which would refuse 37600 as it is not in the table.
    if (t.baud == 37600) t.baud = 38400;
    if (!commSettingsValid(&t)) return false;
    *s = t;
    return true;
}

// Most significant byte first, as commParseToolRecord reads it back.
static void put32(unsigned char *p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

int32_t commBuildToolRecord(const CommPortSettings *s, unsigned char *out, int32_t cap) {
    char text[commSettingsTextMax];
    commFormatSettings(s, text);
    size_t nameLen = std::strlen(commToolName), textLen = std::strlen(text);
    // An 18-byte head, then name and text, each behind a length byte and without a NUL. With the
    // defaults this is 18 + 1 + 26 + 1 + 19 = 65. If cap is smaller, nothing is written and 0 is
    // returned.
    int32_t size = int32_t(18 + 1 + nameLen + 1 + textLen);
    if (cap < size) return 0;
    std::memset(out, 0, size_t(size));
    out[1] = 9;
    std::memcpy(out + 10, "Inst", 4);
    put32(out + 14, commToolVersion);
    out[18] = uint8_t(nameLen);
    std::memcpy(out + 19, commToolName, nameLen);
    out[19 + nameLen] = uint8_t(textLen);
    std::memcpy(out + 20 + nameLen, text, textLen);
    return size;
}

int16_t commParseToolRecord(const unsigned char *rec, int32_t size, uint32_t *version, char *settings) {
    // 19 bytes reach just past the name's length byte, so the fixed part can be read without
    // further tests.
    if (!rec || size < 19 || std::memcmp(rec + 10, "Inst", 4) != 0) return commRecordDamaged;
    *version = uint32_t(rec[14]) << 24 | uint32_t(rec[15]) << 16 | uint32_t(rec[16]) << 8 | rec[17];
    int32_t nameLen = rec[18];
    if (19 + nameLen > size) return commRecordDamaged;
    if (size_t(nameLen) != std::strlen(commToolName) || std::memcmp(rec + 19, commToolName, size_t(nameLen)) != 0)
        return commRecordNotTool;
    int32_t at = 19 + nameLen;
    // A record may end right after the name; settings is then empty and the result is still
    // commRecordOk. A length byte allows 255 characters, so settings needs up to 256 bytes.
    int32_t textLen = at < size ? rec[at] : 0;
    if (at < size && at + 1 + textLen > size) return commRecordDamaged;
    if (textLen) std::memcpy(settings, rec + at + 1, size_t(textLen));
    settings[textLen] = 0;
    return commRecordOk;
}

// Makes a Pascal string in a field of width + 1 bytes, padded with zeros. The text ends at a NUL,
// the burst's end, the width or 255, the most a length byte holds. "12.5" in width 8 gives 4, the
// four characters and four zeros.
void commBurstToValue(const char *burst, int32_t burstSize, int32_t width, unsigned char *out) {
    std::memset(out, 0, size_t(width) + 1);
    int32_t n = 0;
    while (n < burstSize && n < width && n < 255 && burst[n]) n++;
    out[0] = uint8_t(n);
    std::memcpy(out + 1, burst, size_t(n));
}

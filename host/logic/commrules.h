// Rules of serial-port data capture that need no port: the eight settings,
// their text form kept in the column's notes and the INI file, the stored
// tool record that a saved table carries, and how a burst becomes a value.
#pragma once
#include <cstdint>

struct CommPortSettings {
    int32_t port, baud, dataBits, parity, stopBits, dtrDsr, rtsCts, xonXoff;
};

enum : int32_t { commBaudCount = 13, commSettingsTextMax = 100, commToolVersion = 0x01008000 };
// The rates the dialog offers, in its order.
extern const int32_t commBaudRates[commBaudCount];
extern const char commToolName[];

// Port 1, 4800 baud, 7 data bits, even parity, 2 stop bits, DTR/DSR on.
void commBuiltInDefaults(CommPortSettings *s);
// "%d," eight times (buf holds commSettingsTextMax bytes).
void commFormatSettings(const CommPortSettings *s, char *buf);
// Eight comma-terminated integers within the first len characters; false
// when there are fewer than eight commas.
bool commParseSettings(const char *text, int32_t len, CommPortSettings *s);
// Every value one the dialog can choose: port 1 to 4, a listed rate, 7 or
// 8 data bits, parity 0 to 2, 1 or 2 stop bits, switches 0 or 1.
bool commSettingsValid(const CommPortSettings *s);
// Parses and checks a settings text; a stored rate of 37600 reads as 38400.
bool commReadSettingsText(const char *text, int32_t len, CommPortSettings *s);

// The stored tool record: header word 9, 8 zero bytes, "Inst", the
// version, the tool name and the settings text as Pascal strings, all
// big-endian. Returns its size, or 0 when cap is too small.
int32_t commBuildToolRecord(const CommPortSettings *s, unsigned char *out, int32_t cap);
enum : int16_t { commRecordOk = 0, commRecordNotTool = -1, commRecordDamaged = -2 };
// Reads a stored record: its version and the settings text (NUL-ended,
// settings holds 256 bytes).
int16_t commParseToolRecord(const unsigned char *rec, int32_t size, uint32_t *version, char *settings);

// A burst as a cell value: a Pascal string of at most width characters
// (up to the burst's first NUL), then zero bytes up to width + 1 in all.
void commBurstToValue(const char *burst, int32_t burstSize, int32_t width, unsigned char *out);

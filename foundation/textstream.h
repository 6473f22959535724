// Text streams and the tokenizer.
//
// A stream is one interface over a file and over a text in memory: read a
// character at a time (0..255, negative at the end) with up to two
// characters of push-back. The tokenizer splits a stream into words, quoted
// strings, numbers and punctuation, skipping white space and /* */
// comments; the keyword text in which model specifications are saved is
// read with it.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct TextStream;
typedef void (*TextCloseProc)(TextStream *s);
typedef int32_t (*TextGetcProc)(TextStream *s);
typedef void (*TextUngetcProc)(TextStream *s, int32_t c);

// The common head of every stream; each kind's own fields follow it.
struct TextStream {
    int32_t reserved;
    TextCloseProc closeProc;
    TextGetcProc getcProc;
    TextUngetcProc ungetcProc;
};

// File stream: 256-byte pieces read with FSRead. The two push-back bytes
// lie directly before the buffer, so positions -1 and -2 address them.
enum : int32_t { txtFileBufSize = 256, txtFilePushBack = 2 };
struct TextFileStream {
    TextStream head;
    int32_t refNum;
    int32_t atEnd;
    int32_t pos;  // -2 .. count
    int32_t count;
    unsigned char bytes[txtFilePushBack + txtFileBufSize];  // push-back, then the buffer
};

// String stream over the caller's text. Push-back never writes into the
// text: a character that differs from the one before the position waits
// in `held` (at most two), so constant and shared texts stay untouched.
struct TextStringStream {
    TextStream head;
    const unsigned char *start;
    const unsigned char *pos;
    const unsigned char *end;
    int32_t heldCount;
    unsigned char held[2];
};

int32_t txtGetc(TextStream *s);
void txtUngetc(TextStream *s, int32_t c);
void txtClose(TextStream *s);
int32_t txtPeekc(TextStream *s);

// 0 on success; -2 file not found, -3 not readable (both after a message);
// 1 when no record could be allocated. The variable is null on failure.
int32_t txtFileOpen(TextStream **var, ConstStr255Param fileName, int16_t vRefNum);
int32_t txtStringOpen(TextStream **var, const void *text, int32_t length);
// Asks for a text file, then opens it; -1 when the user cancelled.
int32_t txtOpenFileDialog(TextStream **var);

// ---- the tokenizer ------------------------------------------------------

enum : int8_t {
    tokWord = 1,
    tokString = 2,
    tokPunct = 3,
    tokWhole = 4,
    tokFraction = 5,
    tokDate = 6,
    tokStringTooLong = -1,
    tokBadNumber = -2,
    tokEnd = -99,
};
enum : int32_t { tokWordMax = 32, tokNumberMax = 32, tokStringMax = 253 };

// A Pascal string (up to 254 characters) with the kind in the last byte.
struct TokenRec {
    unsigned char text[255];
    int8_t kind;
};
static_assert(sizeof(TokenRec) == 256, "TokenRec is 256 bytes");

void txtSkipSpaceComments(TextStream *s);
int32_t txtGetToken(TextStream *s, TokenRec *tok);
uint8_t txtTokenKind(const TokenRec *tok);
double txtTokenValue(const TokenRec *tok);
// As txtGetToken, joining a punctuation character with the next one when
// the pair is listed; ops is ended by an empty string.
int32_t txtGetTokenSep(TextStream *s, TokenRec *tok, const char *const *ops);

// Text streams over files and strings, and the tokenizer on top of them.
#include "foundation/textstream.h"

#include <cstring>

#include "foundation/alerts.h"
#include "shell/prefs.h"
#include "shell/services.h"
#include "shell/winobj.h"
#include "foundation/memblock.h"
#include "foundation/numtext.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/file.h"

// Dispatches character reads, push-back and closing through the procedures in a stream's head, and
// builds a tokenizer on top. An open call allocates a record, installs the procedures for a file
// or a string and hands back its head, so callers treat both kinds alike. The tokenizer finds
// where a token ends by reading one character too far and pushing it back; the stream's position
// is what carries over to the next token. The end is a negative character, which both push-back
// procedures ignore, so scanners return what they read without testing it. txtClose frees the
// record.
int32_t txtGetc(TextStream *s) { return s->getcProc(s); }
void txtUngetc(TextStream *s, int32_t c) { s->ungetcProc(s, c); }
void txtClose(TextStream *s) { s->closeProc(s); }

int32_t txtPeekc(TextStream *s) {
    int32_t c = txtGetc(s);
    txtUngetc(s, c);
    return c;
}

// ---- file streams -------------------------------------------------------

static int32_t fileGetc(TextStream *s) {
    TextFileStream *f = (TextFileStream *)s;
    // pos may be -1 or -2 after push-back; the offset of 2 turns these into bytes[1] and bytes[0].
    if (f->pos < f->count) return f->bytes[txtFilePushBack + f->pos++];
    // Tested after the buffer, so characters pushed back at the end of the file are still
    // delivered.
    if (f->atEnd) return -1;
    // Keep the last two bytes before the new piece for push-back.
    if (f->count >= 2) memcpy(f->bytes, f->bytes + f->count, 2);
    int32_t n = txtFileBufSize;
    OSErr e = FSRead((int16_t)f->refNum, &n, f->bytes + txtFilePushBack);
    // A short last piece comes with eofErr and n above 0 and is kept; an n of 0 or another error
    // ends the stream.
    if ((e != noErr && e != eofErr) || n <= 0) {
        f->atEnd = 1;
        f->pos = f->count = 0;
        return -1;
    }
    f->count = n;
    f->pos = 1;
    return f->bytes[txtFilePushBack];
}

static void fileUngetc(TextStream *s, int32_t c) {
    TextFileStream *f = (TextFileStream *)s;
    // From pos 0 two characters fit, at bytes[1] and then bytes[0]; a third is dropped rather than
    // written before the array.
    if (c < 0 || f->pos <= -txtFilePushBack) return;
    f->bytes[txtFilePushBack + --f->pos] = (unsigned char)c;
}

static void fileClose(TextStream *s) {
    TextFileStream *f = (TextFileStream *)s;
    // The reference number lives in the record, so the file is closed before the record is freed.
    FSClose((int16_t)f->refNum);
    MEMFreePtr(f);
}

int32_t txtFileOpen(TextStream **var, ConstStr255Param fileName, int16_t vRefNum) {
    *var = nullptr;
    int16_t ref = 0;
    OSErr e = FSOpen(fileName, vRefNum, &ref);
    if (e == fnfErr) {
        alertMessage(PSTR("File Not Found"));
        return -2;
    }
    if (e != noErr && e != opWrErr) {
        alertMessage(PSTR("File Not Readable."));
        return -3;
    }
    TextFileStream *f = (TextFileStream *)MEMNew((int32_t)sizeof(TextFileStream), PSTR("filestream"));
    if (!f) {
        // Nobody could reach the reference any more.
        FSClose(ref);
        return 1;
    }
    f->head.reserved = 0;
    f->head.closeProc = fileClose;
    f->head.getcProc = fileGetc;
    f->head.ungetcProc = fileUngetc;
    f->refNum = ref;
    f->atEnd = 0;
    // Equal pos and count make the first read fetch a piece, so the fill below is not returned as
    // text.
    f->pos = f->count = 0;
    memset(f->bytes, 165, sizeof f->bytes);
    *var = &f->head;
    return 0;
}

// ---- string streams -----------------------------------------------------

static int32_t stringGetc(TextStream *s) {
    TextStringStream *t = (TextStringStream *)s;
    // Held characters come before the text, the last one pushed first.
    if (t->heldCount > 0) return t->held[--t->heldCount];
    if (t->pos < t->end) return *t->pos++;
    return -1;
}

static void stringUngetc(TextStream *s, int32_t c) {
    TextStringStream *t = (TextStringStream *)s;
    if (c < 0) return;
    // Stepping back is right only while nothing is held; otherwise the character would come out
    // after the held ones instead of before them.
    if (t->heldCount == 0 && t->pos > t->start && t->pos[-1] == (unsigned char)c) {
        --t->pos;
        return;
    }
    if (t->heldCount < 2) t->held[t->heldCount++] = (unsigned char)c;
}

static void stringClose(TextStream *s) { MEMFreePtr(s); }

// The text is not copied: it must outlive the stream, and closing frees just the record. A length
// of 0 or less gives an empty stream.
int32_t txtStringOpen(TextStream **var, const void *text, int32_t length) {
    *var = nullptr;
    TextStringStream *t = (TextStringStream *)MEMNew((int32_t)sizeof(TextStringStream), PSTR("stringStream"));
    if (!t) return 1;
    t->head.reserved = 0;
    t->head.closeProc = stringClose;
    t->head.getcProc = stringGetc;
    t->head.ungetcProc = stringUngetc;
    t->start = t->pos = (const unsigned char *)text;
    t->end = t->start + (length > 0 ? length : 0);
    t->heldCount = 0;
    t->held[0] = t->held[1] = 0;
    *var = &t->head;
    return 0;
}

int32_t txtOpenFileDialog(TextStream **var) {
    *var = nullptr;
    SFReply reply;
    memset(&reply, 0, sizeof reply);
    palHideAll();
    int16_t chosen = hostGetTextFile(1, "Open Text File:", PSTR(""), &reply);
    // Comes before the reply is tested, so that cancelling also undoes palHideAll.
    palShowAll();
    if (!chosen || !reply.good) return -1;
    return txtFileOpen(var, reply.fName, reply.vRefNum);
}

// ---- the tokenizer ------------------------------------------------------

static Boolean isSpace(int32_t c) { return c == ' ' || (c >= 9 && c <= 13); }
// Plain ASCII letters only; codes from 128 up become punctuation tokens.
static Boolean isLetter(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static Boolean isDigit(int32_t c) { return c >= '0' && c <= '9'; }

static void skipComment(TextStream *s) {
    int32_t c = txtGetc(s);
    // A comment that is not closed runs quietly to the end of the data.
    while (c >= 0) {
        if (c == '*') {
            c = txtGetc(s);
            if (c == '/') return;
            continue;  // another asterisk may start the close
        }
        c = txtGetc(s);
    }
}

void txtSkipSpaceComments(TextStream *s) {
    for (;;) {
        int32_t c = txtGetc(s);
        if (isSpace(c)) continue;
        if (c != '/') {
            txtUngetc(s, c);
            return;
        }
        int32_t next = txtGetc(s);
        if (next != '*') {
            // Pushed back in reverse order, so that the slash is read first again; this takes both
            // push-back places.
            txtUngetc(s, next);
            txtUngetc(s, '/');
            return;
        }
        skipComment(s);
    }
}

// Does not check the room: callers test their limit first. text[0] is the length.
static void tokAdd(TokenRec *tok, int32_t c) { tok->text[++tok->text[0]] = (unsigned char)c; }

static int32_t tokSet(TokenRec *tok, int32_t kind) {
    tok->kind = (int8_t)kind;
    return kind;
}

static int32_t tokQuoted(TextStream *s, TokenRec *tok) {
    tok->text[0] = 0;
    // After 253 characters without a closing quote the result is tokStringTooLong, and the rest
    // stays in the stream.
    while (tok->text[0] < tokStringMax) {
        int32_t c = txtGetc(s);
        if (c < 0 || c == '"') return tokSet(tok, tokString);
        if (c == '\\') {
            c = txtGetc(s);
            // The end of the data closes a string just as a quote does. Escapes not listed below
            // stand for themselves, so \" puts a quote into the text.
            if (c < 0) return tokSet(tok, tokString);
            switch (c) {
                case '0': c = 0; break;
                case 'b': c = 8; break;
                case 'f': c = 12; break;
                case 'n': c = 10; break;
                case 'r': c = 13; break;
                case 't': c = 9; break;
                default: break;
            }
        }
        tokAdd(tok, c);
    }
    return tokSet(tok, tokStringTooLong);
}

static int32_t tokWordRest(TextStream *s, TokenRec *tok) {
    // A longer word is split: 40 letters give a token of 32 and then one of 8.
    while (tok->text[0] < tokWordMax) {
        int32_t c = txtGetc(s);
        if (!isLetter(c) && !isDigit(c) && c != '_') {
            txtUngetc(s, c);
            break;
        }
        tokAdd(tok, c);
    }
    return tokSet(tok, tokWord);
}

// Takes characters while `accept` holds, up to the number's limit; false
// when it stopped at the limit.
static Boolean tokTakeDigits(TextStream *s, TokenRec *tok) {
    while (tok->text[0] < tokNumberMax) {
        int32_t c = txtGetc(s);
        if (!isDigit(c)) {
            txtUngetc(s, c);
            return 1;
        }
        tokAdd(tok, c);
    }
    return 0;
}

static Boolean tokTakeIf(TextStream *s, TokenRec *tok, const char *set) {
    if (tok->text[0] >= tokNumberMax) return 0;
    int32_t c = txtGetc(s);
    // strchr also matches the zero that ends the set, so a zero byte has to be ruled out first.
    if (c > 0 && strchr(set, c)) {
        tokAdd(tok, c);
        return 1;
    }
    txtUngetc(s, c);
    return 0;
}

static int32_t tokNumberRest(TextStream *s, TokenRec *tok) {
    Boolean room = tokTakeDigits(s, tok);
    // A number that began with a period has its point already, so ".5.2" stops before the second
    // one. "1.5e-3" is taken as 1, point, 5, e, minus, 3.
    if (room && tok->text[1] != '.' && tokTakeIf(s, tok, ".")) room = tokTakeDigits(s, tok);
    if (room && tokTakeIf(s, tok, "EDed")) {
        tokTakeIf(s, tok, "+-");
        tokTakeDigits(s, tok);
    }
    int32_t r = numParseText(tok->text + 1, tok->text[0], nullptr);
    // Results 1, 2 and 3 become tokWhole, tokFraction and tokDate. A lone period, handled next,
    // counts as tokFraction.
    if (r >= 1) return tokSet(tok, r + 3);
    if (tok->text[0] == 1 && tok->text[1] == '.') return tokSet(tok, tokFraction);
    return tokSet(tok, tokBadNumber);
}

int32_t txtGetToken(TextStream *s, TokenRec *tok) {
    txtSkipSpaceComments(s);
    int32_t c = txtGetc(s);
    if (c < 0) {
        pstrCopy(PSTR("Evalp<end of file>"), tok->text);
        return tokSet(tok, tokEnd);
    }
    if (c == '"') return tokQuoted(s, tok);
    tok->text[0] = 1;
    tok->text[1] = (unsigned char)c;
    if (isLetter(c)) return tokWordRest(s, tok);
    // Signs end up here, so "-5" is a punctuation token followed by a number.
    if (!isDigit(c) && c != '.') return tokSet(tok, tokPunct);
    return tokNumberRest(s, tok);
}

// Negative kinds come back unsigned: tokEnd, -99, reads as 157.
uint8_t txtTokenKind(const TokenRec *tok) { return (uint8_t)tok->kind; }

double txtTokenValue(const TokenRec *tok) { return numFromText(tok->text + 1, tok->text[0]); }

int32_t txtGetTokenSep(TextStream *s, TokenRec *tok, const char *const *ops) {
    if (!tok) return tokEnd;
    int32_t kind = txtGetToken(s, tok);
    if (kind != tokPunct || !ops) return kind;
    // Peeking leaves an unlisted character for the next token. Blanks are not skipped, so "< ="
    // stays two tokens even when "<=" is listed.
    int32_t next = txtPeekc(s);
    if (next < 0) return kind;
    for (const char *const *op = ops; *op && (*op)[0]; ++op)
        if ((unsigned char)(*op)[0] == tok->text[1] && (unsigned char)(*op)[1] == next) {
            txtGetc(s);
            tokAdd(tok, next);
            break;
        }
    return kind;
}

// Services of import and export that the foundation's file selection and
// text export options call: the text-import and text-export preference
// records and the data-set reader's open.
#pragma once
#include <cstdint>

#include "kit/types.h"

struct FileSpecRec;

// The 36-byte text-import preferences record: flag word first (0x4 an
// import option, 0x20 and 0x40 the label modes), five field-delimiter
// choice bytes from byte 3, four line-delimiter bytes from byte 9, the two
// Other texts (at most 8 characters) at bytes 16 and 26.
enum { txtImpPrefsSize = 36 };
uint8_t *txtImpGetPrefs(void);
void txtImpSetPrefs(const uint8_t *prefs);
// The 42-byte text-export preferences record: field and line delimiters
// as Pascal strings in 20 bytes each, then the label choice (i16).
enum { txtExpPrefsSize = 42 };
uint8_t *txtExpGetPrefs(void);
// Opens a data set through the data-set reader: 0, or -50 when the file is
// not a data set, another code when it failed with its own message.
int16_t wvImpOpen(FileSpecRec *rec, int16_t quiet);

// Mac Roman <-> Unicode, for host file names and for the resource compiler's
// UTF-8 sources. Pure functions, no state.
#pragma once
#include <cstdint>
#include <string>

uint32_t kitMacRomanToUnicode(uint8_t c);
// The Mac Roman code of a Unicode character, or -1 when it has none.
int kitUnicodeToMacRoman(uint32_t u);

// UTF-8 <-> Mac Roman strings. kitUtf8ToMacRoman returns false (and stops)
// at malformed UTF-8 or a character Mac Roman lacks.
std::string kitMacRomanToUtf8(const std::string &mac);
bool kitUtf8ToMacRoman(const std::string &utf8, std::string *mac);
// Appends the UTF-8 form of one code point.
void kitAppendUtf8(std::string &out, uint32_t u);
// UTF-8 to Mac Roman with '?' for each character Mac Roman lacks (a
// character no Windows file name holds); those characters, once each in
// the order met, go to *missing as UTF-8. False only for malformed UTF-8.
bool kitUtf8ToMacRomanMarked(const std::string &utf8, std::string *mac, std::string *missing);

// Windows' UTF-16 texts. Every Mac Roman character has its UTF-16 form; a
// character Mac Roman lacks (a surrogate pair is one) becomes '?' and is
// added once to *missing (when given), in UTF-16.
std::u16string kitMacRomanToUtf16(const std::string &mac);
std::string kitUtf16ToMacRoman(const std::u16string &u16, std::u16string *missing);
// UTF-8 and UTF-16 of the same text; a malformed sequence becomes U+FFFD.
std::u16string kitUtf8ToUtf16(const std::string &utf8);
std::string kitUtf16ToUtf8(const std::u16string &u16);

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

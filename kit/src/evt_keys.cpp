// The kit's US keyboard layout: Mac virtual key codes and characters.
#include "kit/event.h"

// Unshifted and shifted characters of the key codes 0x00-0x32.
static const char kPlain[] = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\rlj'k;\\,/nm.\t `";
static const char kShift[] = "ASDFHGZXCV\0BQWERYT!@#$^%+(&_*)}OU{IP\rLJ\"K:|<?NM>\t ~";
static const int kLayoutKeys = (int)sizeof kPlain - 1;

struct SpecialKey {
    unsigned char ch;
    uint8_t code;
};
static const SpecialKey kSpecial[] = {
    {kBackspaceChar, kVKDelete}, {kEnterChar, kVKEnter},       {kEscapeChar, kVKEscape},
    {kLeftArrowChar, kVKLeft},   {kRightArrowChar, kVKRight},  {kUpArrowChar, kVKUp},
    {kDownArrowChar, kVKDown},   {kHomeChar, kVKHome},         {kEndChar, kVKEnd},
    {kPageUpChar, kVKPageUp},    {kPageDownChar, kVKPageDown}, {kDeleteChar, kVKForwardDelete},
};

uint32_t kitKeyMessage(unsigned char c, Boolean *needsShift) {
    *needsShift = false;
    for (const SpecialKey &s : kSpecial)
        if (s.ch == c) return ((uint32_t)s.code << 8) | c;
    for (int k = 0; k < kLayoutKeys; ++k) {
        if (kPlain[k] && (unsigned char)kPlain[k] == c) return ((uint32_t)k << 8) | c;
        if (kShift[k] && (unsigned char)kShift[k] == c) {
            *needsShift = c != '\r' && c != '\t' && c != ' ';
            return ((uint32_t)k << 8) | c;
        }
    }
    // Characters beyond the layout (Mac Roman symbols) come without a key.
    return c;
}

uint32_t KeyTranslate(const void *transData, uint16_t keycode, uint32_t *state) {
    if (state) *state = 0;
    if (keycode & 0x80) return 0;  // key up
    int k = keycode & 0x7F;
    bool shift = (keycode & shiftKey) != 0;
    for (const SpecialKey &s : kSpecial)
        if (s.code == k) return s.ch;
    if (k >= kLayoutKeys) return 0;
    char c = shift ? kShift[k] : kPlain[k];
    return (unsigned char)c;
}

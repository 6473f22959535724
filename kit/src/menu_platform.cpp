// The menu bar as a platform menu shows it: titles with access keys that
// never repeat (Alt plus a letter must reach one menu only), and menus
// that do not end in a separator line (the Window menu's last fixed item
// is one, meant to divide the window entries from the commands).
#include <cctype>

#include "kit/menu.h"

static bool keyChar(unsigned char c) { return c < 0x80 && std::isalnum(c); }

static bool keyFree(const bool *taken, unsigned char c) { return !taken[std::toupper(c)]; }

void kitMenuAccessKeys(const ConstStr255Param *titles, int16_t count, int16_t *offsets) {
    bool taken[256] = {};
    for (int16_t i = 0; i < count; i++) {
        const unsigned char *t = titles[i];
        int16_t pick = -1;
        for (int pass = 0; pass < 2 && pick < 0; pass++) {
            for (int k = 1; t && k <= t[0] && pick < 0; k++) {
                bool wordStart = k == 1 || t[k - 1] == ' ';
                if (keyChar(t[k]) && (pass == 1 || wordStart) && keyFree(taken, t[k])) pick = (int16_t)(k - 1);
            }
        }
        offsets[i] = pick;
        if (pick >= 0) taken[std::toupper(t[pick + 1])] = true;
    }
}

static bool isSeparator(MenuHandle m, int16_t item) {
    Str255 s;
    GetItem(m, item, s);
    return s[0] >= 1 && s[1] == '-';
}

int16_t kitMenuShownItems(MenuHandle m) {
    int16_t n = CountMItems(m);
    while (n > 0 && isSeparator(m, n)) n--;
    return n;
}

// The Import Text File dialog's option word. See importword.h.
#include "host/logic/importword.h"

#include <cstring>

namespace {

// Converts between the text import's separate switches and one word of bits that the dialogs edit.
// Opening builds the word and its saved copy, clicks then change single bits, the check looks for
// missing Other texts, and OK turns the word back into switches. The entries here follow the order
// of the field switches, since both conversions index the two arrays together.
const uint16_t kFieldBits[5] = {tiTab, tiSpace, tiSpaces, tiComma, tiFieldOther};
// These three bits exclude one another; a click that sets one clears the others.
const uint16_t kHeaderBits = tiDataOnly | tiLabels | tiHeader;

struct Control {
    int32_t id;
    uint16_t bit;
};
const Control kControls[] = {{1000, tiTab},        {1004, tiSpace},       {1005, tiSpaces}, {1006, tiComma},
                             {1007, tiFieldOther}, {1009, tiCR},          {1010, tiLF},     {1011, tiSemicolon},
                             {1012, tiLineOther},  {1014, tiStripQuotes}, {1026, tiCRLF},   {1001, tiDataOnly},
                             {1002, tiLabels},     {1003, tiHeader}};

}  // namespace

// A null src gives an empty text. dst must hold tiOtherMax + 1 bytes.
void tiCopyOther(char *dst, const char *src) {
    size_t n = src ? std::strlen(src) : 0;
    if (n > size_t(tiOtherMax)) n = tiOtherMax;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

void tiOptionsFromSwitches(const TextImportSwitches *s, TextImportOptions *o) {
    std::memset(o, 0, sizeof *o);
    // A label mode that is neither of the first two counts as tiModeHeader, so one header bit is
    // set in every case.
    uint16_t w = s->labelMode == tiModeDataOnly ? tiDataOnly : s->labelMode == tiModeLabels ? tiLabels : tiHeader;
    for (int i = 0; i < 4; i++)
        if (s->field[i]) w |= kFieldBits[i];
    if (s->field[4]) {
        w |= tiFieldOther;
        tiCopyOther(o->fieldOther, s->fieldOther);
    }
    if (s->line[0]) w |= tiCR;
    if (s->line[1]) w |= tiLF;
    // With both line ends on, three bits are set: 0x0020, 0x0040 and 0x0400, together 0x0460.
    if (s->line[0] && s->line[1]) w |= tiCRLF;
    if (s->line[2]) w |= tiSemicolon;
    if (s->line[3]) {
        w |= tiLineOther;
        tiCopyOther(o->lineOther, s->lineOther);
    }
    if (s->stripQuotes) w |= tiStripQuotes;
    o->word = w;
    o->saved = w;
}

void tiSwitchesFromOptions(const TextImportOptions *o, TextImportSwitches *s) {
    uint16_t w = o->word;
    s->labelMode = (w & tiDataOnly) ? tiModeDataOnly : (w & tiLabels) ? tiModeLabels : tiModeHeader;
    for (int i = 0; i < 5; i++) s->field[i] = (w & kFieldBits[i]) != 0;
    if (w & tiFieldOther) tiCopyOther(s->fieldOther, o->fieldOther);
    s->line[0] = (w & tiCR) != 0;
    s->line[1] = (w & tiLF) != 0;
    // The pair bit wins over the single ones: both switches go on even if tiCR and tiLF are clear.
    if (w & tiCRLF) s->line[0] = s->line[1] = 1;
    s->line[2] = (w & tiSemicolon) != 0;
    s->line[3] = (w & tiLineOther) != 0;
    if (w & tiLineOther) tiCopyOther(s->lineOther, o->lineOther);
    s->stripQuotes = (w & tiStripQuotes) != 0;
}

uint16_t tiBitOfControl(int32_t id) {
    for (const Control &c : kControls)
        if (c.id == id) return c.bit;
    return 0;
}

void tiClick(TextImportOptions *o, int32_t id, bool checked) {
    uint16_t bit = tiBitOfControl(id);
    if (!bit) return;
    if (bit & kHeaderBits) {
        // Switching a header control off is ignored, because the word must keep one header mode;
        // it changes only when another one is switched on.
        if (checked) o->word = uint16_t((o->word & ~kHeaderBits) | bit);
        return;
    }
    o->word = checked ? uint16_t(o->word | bit) : uint16_t(o->word & ~bit);
}

int32_t tiCheckOther(const TextImportOptions *o) {
    // The field's text is tested first, so 1 is returned when both are missing.
    if ((o->word & tiFieldOther) && !o->fieldOther[0]) return 1;
    if ((o->word & tiLineOther) && !o->lineOther[0]) return 2;
    return 0;
}

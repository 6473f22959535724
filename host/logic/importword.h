// The option word of the Import Text File dialog and its Text Import
// Options dialog: one bit per control, filled from the text import's
// switches when the file dialog opens and written back when it ends with
// OK. The rules here need no window; the dialogs apply them.
#pragma once
#include <cstdint>

enum : uint16_t {
    tiTab = 0x0001,
    tiSpace = 0x0002,
    tiSpaces = 0x0004,
    tiComma = 0x0008,
    tiFieldOther = 0x0010,
    tiCR = 0x0020,
    tiLF = 0x0040,
    tiSemicolon = 0x0080,
    tiLineOther = 0x0100,
    tiStripQuotes = 0x0200,
    tiCRLF = 0x0400,
    tiDataOnly = 0x0800,
    tiLabels = 0x1000,
    tiHeader = 0x2000
};
enum : int16_t { tiModeDataOnly = 11, tiModeLabels = 12, tiModeHeader = 13 };
enum : int32_t { tiOtherMax = 7 };

// The text import's switches as the foundation's option accessors give
// them: label mode, field ends (tab, space, spaces, comma, other), line
// ends (CR, LF, semicolon, other), the two Other texts, strip quotes.
struct TextImportSwitches {
    int16_t labelMode;
    uint8_t field[5];
    uint8_t line[4];
    char fieldOther[tiOtherMax + 1];
    char lineOther[tiOtherMax + 1];
    uint8_t stripQuotes;
};

// The dialogs' working state: the word, its copy for Cancel, the texts.
struct TextImportOptions {
    uint16_t word;
    uint16_t saved;
    char fieldOther[tiOtherMax + 1];
    char lineOther[tiOtherMax + 1];
};

// The word as the file dialog opens (both Other texts read only when their
// switch is on).
void tiOptionsFromSwitches(const TextImportSwitches *s, TextImportOptions *o);
// The file dialog's OK: the switches from the word; an Other text is
// stored only when its bit is set.
void tiSwitchesFromOptions(const TextImportOptions *o, TextImportSwitches *s);
// The bit of an options-dialog control, 0 for none.
uint16_t tiBitOfControl(int32_t id);
// A click on a control that is now on (checked) or off.
void tiClick(TextImportOptions *o, int32_t id, bool checked);
// Whether OK may end the options dialog: 0 yes, 1 the field's Other text
// is missing, 2 the line's.
int32_t tiCheckOther(const TextImportOptions *o);
// Copies an Other text, cut to 7 characters.
void tiCopyOther(char *dst, const char *src);

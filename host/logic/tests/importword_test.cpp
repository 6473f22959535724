/*
 * Checks the conversion between the switches of a text import dialog and the option word that
 * packs them into bits. tiOptionsFromSwitches and tiSwitchesFromOptions go either way, tiClick
 * changes the word for a single control, and tiCheckOther looks for an Other box that is ticked
 * without a text. The options also keep a saved word, which the tests copy back to play Cancel.
 */
#include "host/logic/importword.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Position in the text selects the switch: field is tab, space, spaces, comma, other, and line is
// CR, LF, semicolon, other. The texts need at least 5 and 4 characters. The Other texts start out
// empty.
TextImportSwitches switches(int16_t mode, const char *field, const char *line, bool strip) {
    TextImportSwitches s{};
    s.labelMode = mode;
    for (int i = 0; i < 5; i++) s.field[i] = field[i] == '1';
    for (int i = 0; i < 4; i++) s.line[i] = line[i] == '1';
    s.stripQuotes = strip;
    return s;
}

TEST(ImportWord, WordFromTheSwitches) {
    struct Case {
        int16_t mode;
        const char *field, *line;
        bool strip;
        uint16_t word;
    } cases[] = {
        {11, "10000", "1000", false, tiDataOnly | tiTab | tiCR},
        {12, "01110", "0100", true, tiLabels | tiSpace | tiSpaces | tiComma | tiLF | tiStripQuotes},
        // Both CR and LF tick "<CR>+<LF>" as well.
        {13, "00010", "1100", false, tiHeader | tiComma | tiCR | tiLF | tiCRLF},
        {0, "00000", "0010", false, tiHeader | tiSemicolon},  // any other mode: the program's header
    };
    for (const Case &c : cases) {
        TextImportSwitches s = switches(c.mode, c.field, c.line, c.strip);
        TextImportOptions o;
        tiOptionsFromSwitches(&s, &o);
        EXPECT_EQ(o.word, c.word) << c.field << " " << c.line;
        // The same call fills saved as well, so restoring it right afterwards would change
        // nothing.
        EXPECT_EQ(o.saved, c.word);
    }
}

TEST(ImportWord, OtherTextsTravelOnlyWithTheirBox) {
    TextImportSwitches s = switches(12, "00001", "0000", false);
    std::strcpy(s.fieldOther, "|");
    std::strcpy(s.lineOther, "ignored");
    TextImportOptions o;
    tiOptionsFromSwitches(&s, &o);
    EXPECT_EQ(o.word, tiLabels | tiFieldOther);
    EXPECT_STREQ(o.fieldOther, "|");
    EXPECT_STREQ(o.lineOther, "");  // its switch is off
    // Back: the line's Other text is stored only when its bit is set.
    std::strcpy(o.fieldOther, "#");
    std::strcpy(o.lineOther, "@@");
    TextImportSwitches back = switches(11, "00000", "0000", false);
    std::strcpy(back.lineOther, "kept");
    // The word still has tiFieldOther but not tiLineOther. So "#" is copied over while "@@" is
    // not, and the text already in back.lineOther survives.
    tiSwitchesFromOptions(&o, &back);
    EXPECT_STREQ(back.fieldOther, "#");
    EXPECT_STREQ(back.lineOther, "kept");
    EXPECT_EQ(back.labelMode, tiModeLabels);
    EXPECT_EQ(back.field[4], 1);
}

TEST(ImportWord, SwitchesFromTheWord) {
    struct Case {
        uint16_t word;
        int16_t mode;
        const char *field, *line;
        bool strip;
    } cases[] = {
        {tiCRLF, tiModeHeader, "00000", "1100", false},  // "<CR>+<LF>" alone sets both line ends
        {tiDataOnly | tiLabels | tiTab, tiModeDataOnly, "10000", "0000", false},
        {tiLabels | tiSemicolon | tiLineOther | tiStripQuotes, tiModeLabels, "00000", "0011", true},
        {tiSpace | tiSpaces | tiComma | tiLF, tiModeHeader, "01110", "0100", false},
    };
    // When both mode bits are set, tiDataOnly wins over tiLabels, and a word with no mode bit
    // reads as tiModeHeader. The conversion is therefore not a strict inverse: tiCRLF alone comes
    // back as ticks for CR and LF.
    for (const Case &c : cases) {
        TextImportOptions o{};
        o.word = c.word;
        std::strcpy(o.lineOther, ";;");
        TextImportSwitches s{};
        tiSwitchesFromOptions(&o, &s);
        EXPECT_EQ(s.labelMode, c.mode) << c.word;
        for (int i = 0; i < 5; i++) EXPECT_EQ(s.field[i], c.field[i] == '1') << c.word << " field " << i;
        for (int i = 0; i < 4; i++) EXPECT_EQ(s.line[i], c.line[i] == '1') << c.word << " line " << i;
        EXPECT_EQ(s.stripQuotes, c.strip);
    }
}

TEST(ImportWord, ClicksRadiosAndChecks) {
    TextImportOptions o{};
    o.word = tiHeader | tiTab;
    // Turning a radio on must also clear the mode bit that was set before: tiHeader goes, tiLabels
    // comes, and tiTab is untouched.
    tiClick(&o, 1002, true);  // "Labels"
    EXPECT_EQ(o.word, tiLabels | tiTab);
    tiClick(&o, 1001, false);  // a radio turning off changes nothing
    EXPECT_EQ(o.word, tiLabels | tiTab);
    // Check boxes, unlike radios, act on being turned off: this one drops tiTab.
    tiClick(&o, 1000, false);
    tiClick(&o, 1026, true);
    tiClick(&o, 1014, true);
    EXPECT_EQ(o.word, tiLabels | tiCRLF | tiStripQuotes);
    tiClick(&o, 1048, true);  // Help has no bit
    EXPECT_EQ(o.word, tiLabels | tiCRLF | tiStripQuotes);
    for (int32_t id : {1000, 1004, 1005, 1006, 1007, 1009, 1010, 1011, 1012, 1014, 1026, 1001, 1002, 1003})
        EXPECT_NE(tiBitOfControl(id), 0) << id;
}

TEST(ImportWord, OtherTextsAreCheckedOnOkAndOnCancel) {
    TextImportOptions o{};
    // Ticked when the dialog opened, its text since erased: Cancel restores
    // the tick, so the message still comes.
    o.word = o.saved = tiTab | tiFieldOther;
    tiClick(&o, 1007, false);
    o.word = o.saved;
    // 1 reports the field's Other box and 2 the line's; 0 means there is nothing to complain
    // about. Only the current word counts, so saved has to be copied into it before the check, as
    // on the line above.
    EXPECT_EQ(tiCheckOther(&o), 1);
    // Ticked only after opening: Cancel drops the tick, no message.
    o = TextImportOptions{};
    o.word = o.saved = tiTab;
    tiClick(&o, 1012, true);
    EXPECT_EQ(tiCheckOther(&o), 2);
    o.word = o.saved;
    EXPECT_EQ(tiCheckOther(&o), 0);
    std::strcpy(o.fieldOther, "x");
    // Assigning the word leaves only the field's Other ticked, and "x" is enough to satisfy the
    // check.
    o.word = tiFieldOther;
    EXPECT_EQ(tiCheckOther(&o), 0);
}

TEST(ImportWord, OtherTextsHoldSevenCharacters) {
    // Seven characters and the terminator fill the 8 bytes. A longer text is cut, and a null
    // pointer gives an empty text.
    char d[8];
    tiCopyOther(d, "12345678");
    EXPECT_STREQ(d, "1234567");
    tiCopyOther(d, nullptr);
    EXPECT_STREQ(d, "");
}

}  // namespace

// The RTF writer. See rtf.h.
//
// Every write stores the file result in the block's result field; the
// first failure abandons the rest of the message and leaves its code
// there for the journal, which then deletes the partial file.
#include "io/rtf.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/menu.h"
#include "kit/sane.h"
#include "kit/text.h"
#include "shell/prefs.h"

namespace {

// Turns journal messages into RTF control words and text. rtfTranslator parks the block in gBlock
// for one call, and the helpers reach the output file, the run's style and the result field
// through it. The begin message writes the font table and loads two heading styles; each data
// message then writes one braced run. gParagraphPending outlives a call: a body message or a
// closing carriage return sets it, and the next run writes the paragraph settings first.
bool gParagraphPending;
// Filled at the end of a successful header and compared with each paragraph's style in
// rtfStyleMatches.
PrefTextStyle gHeading[2];
JrnExportBlock *gBlock;

// The writers below all end up here. A write that reports success but stores fewer bytes than
// asked becomes ioErr, and a length of zero touches no file and counts as success.
bool put(const void *bytes, int32_t n) {
    int32_t count = n;
    OSErr e = n > 0 ? FSWrite(*gBlock->outputFile, &count, bytes) : OSErr(noErr);
    if (!e && count != n) e = ioErr;
    *gBlock->result = e;
    return e == noErr;
}

bool rtfWriteCString(const char *s) { return put(s, int32_t(std::strlen(s))); }
bool rtfWritePString(ConstStr255Param s) { return put(s + 1, s[0]); }
bool rtfWriteNumber(int32_t n) {
    Str255 s;
    NumToString(n, s);
    return rtfWritePString(s);
}

// Fixed-point points (16.16) to twips, as (value x 5) >> 14.
int32_t twips(int32_t fixedPoints) { return int32_t((int64_t(fixedPoints) * 5) >> 14); }

// The system's font names, in alphabetical order, as a 'FONT' resource
// menu lists them.
void appendFontMenu(MenuHandle menu) {
    std::vector<std::string> names;
    for (int16_t n = 0; n < 2048; n++) {
        Str255 name;
        GetFontName(n, name);
        if (name[0]) names.emplace_back((const char *)name + 1, name[0]);
    }
    // Sorting has to come before unique, which removes duplicates only when they are neighbours.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string &s : names) {
        Str255 item;
        pstrCopyC(s.c_str(), item);
        AppendMenu(menu, PSTR("x"));  // placeholder: a name is never read as metacharacters
        SetMenuItemText(menu, CountMItems(menu), item);
    }
}

bool rtfWriteFontTable(void) {
    if (!rtfWriteCString("{\\fonttbl\r\n")) return false;
    MenuHandle menu = NewMenu(128, PSTR("Font"));
    // No write has failed at this point, so the result field still says success and the error has
    // to be set by hand.
    if (!menu) {
        *gBlock->result = -50;
        return false;
    }
    appendFontMenu(menu);
    bool ok = true;
    for (int16_t i = 1, n = CountMItems(menu); ok && i <= n; i++) {
        Str255 name;
        int16_t num = 0;
        GetMenuItemText(menu, i, name);
        // The table is keyed by font number and not by menu position, so rtfWriteFont can write a
        // run's font number as it stands.
        GetFNum(name, &num);
        ok = rtfWriteCString("{\\f") && rtfWriteNumber(num) && rtfWriteCString("\\fnil ") && rtfWritePString(name) &&
             rtfWriteCString(";}\r\n");
    }
    DisposeMenu(menu);
    return ok && rtfWriteCString("}\r\n");
}

void rtfWriteHeader(void) {
    if (!rtfWriteCString("{\\rtf1\\ansi\r\n") || !rtfWriteFontTable()) return;
    if (!rtfWriteCString("{\\info{\\keywords QOB}}\r\n")) return;
    if (!rtfWriteCString("\\facingp \\ftnbj \\sbknone \\margl1440 \\margr1440\r\n")) return;
    prefGetTextStyle(2, &gHeading[0]);
    prefGetTextStyle(1, &gHeading[1]);
}

// Values are 16.16 points: 0x10000, one point, becomes 20 twips. Zero can be left out because
// \pard has already reset the indents.
bool rtfWriteIndent(const char *word, int32_t value) {
    if (value == 0) return true;
    return rtfWriteCString(word) && rtfWriteNumber(twips(value)) && rtfWriteCString(" ");
}

bool rtfWriteTabs(void) {
    const JrnTabEntry *tabs = gBlock->tabs;
    // The list ends at a position of -1 or after 20 entries, and a null list writes no tabs.
    for (int i = 0; tabs && i < 20 && tabs[i].position != -1; i++) {
        const JrnTabEntry &t = tabs[i];
        // Kind 3 is a decimal tab when the decimal mark is a period and falls back to right
        // alignment otherwise. Any kind outside 1 to 3 writes no word, which RTF takes as a left
        // tab.
        const char *kind = t.kind == 1   ? "\\tqc"
                           : t.kind == 2 ? "\\tqr"
                           : t.kind == 3 ? (t.decimal == '.' ? "\\tqdec" : "\\tqr")
                                         : "";
        const char *leader = t.fill == '*'   ? "\\tlth"
                             : t.fill == '-' ? "\\tlhyph"
                             : t.fill == '.' ? "\\tldot"
                             : t.fill == '=' ? "\\tleq"
                             : t.fill == '_' ? "\\tlul"
                                             : "";
        // The kind and leader words must stand before \tx, because they apply to the tab stop that
        // follows them.
        if (!rtfWriteCString(kind) || !rtfWriteCString(leader) || !rtfWriteCString("\\tx") ||
            !rtfWriteNumber(twips(t.position)) || !rtfWriteCString(" "))
            return false;
    }
    return true;
}

bool rtfStyleMatches(void) {
    for (const PrefTextStyle &h : gHeading)
        if (h.font == *gBlock->font && h.size == (*gBlock->size >> 2) && h.face == uint8_t(*gBlock->face)) return true;
    return false;
}

// \pard goes first since it resets the paragraph to defaults and would wipe out anything written
// before it. A missing justification counts as 0, left; a value outside 0 to 3 writes no alignment
// word.
bool rtfWriteParagraph(void) {
    static const char *const align[] = {"\\ql ", "\\qc ", "\\qr ", "\\qj "};
    int16_t j = gBlock->justification ? *gBlock->justification : 0;
    if (!rtfWriteCString("\\pard ") || !rtfWriteCString(j >= 0 && j <= 3 ? align[j] : "")) return false;
    const int32_t *p = gBlock->paragraph;
    if (p && (!rtfWriteIndent("\\li", p[0]) || !rtfWriteIndent("\\fi", p[1]) || !rtfWriteIndent("\\ri", p[2])))
        return false;
    if (!rtfWriteTabs()) return false;
    // Text in one of the heading styles is kept on the same page as the paragraph after it.
    if (!gBlock->picture && rtfStyleMatches() && !rtfWriteCString("\\keepn ")) return false;
    return rtfWriteCString("\r\n");
}

// The size is held in quarter points and \fs wants half points, hence the shift by one: 48 is 12
// point and is written as 24. rtfStyleMatches shifts by two to compare whole points.
bool rtfWriteFont(void) {
    static const char *const words[] = {"\\b ", "\\i ", "\\ul ", "\\outl ", "\\shad ", "\\expnd-4 ", "\\expnd4 "};
    if (!rtfWriteCString("\\f") || !rtfWriteNumber(*gBlock->font) || !rtfWriteCString(" \\fs") ||
        !rtfWriteNumber(*gBlock->size >> 1) || !rtfWriteCString(" "))
        return false;
    for (int b = 0; b < 7; b++)
        if ((*gBlock->face & (1 << b)) && !rtfWriteCString(words[b])) return false;
    return true;
}

bool rtfWritePicture(void) {
    PicHandle pic = gBlock->picture;
    if (!pic) return true;
    int16_t mode = 0;
    int32_t width = 0, height = 0;
    Handle bits = clipPictToMetafileBits(pic, &mode, &width, &height);
    if (!bits) return true;  // left out, without an error
    // The goal size is in twips, 20 to a point, so a frame 72 units wide gives 1440, one inch.
    Rect frame = (**pic).picFrame;
    bool ok = rtfWriteCString("{\\pict \\wmetafile") && rtfWriteNumber(mode) && rtfWriteCString(" \\picw") &&
              rtfWriteNumber(width) && rtfWriteCString(" \\pich") && rtfWriteNumber(height) &&
              rtfWriteCString(" \\picwgoal") && rtfWriteNumber((int32_t(frame.right) - frame.left) * 20) &&
              rtfWriteCString(" \\pichgoal") && rtfWriteNumber((int32_t(frame.bottom) - frame.top) * 20) &&
              rtfWriteCString("\r\n");
    static const char hex[] = "0123456789abcdef";
    int32_t n = GetHandleSize(bits);
    char line[82];
    // Forty bytes make 80 hex digits, which with CR and LF fill the 82-byte line exactly. A
    // metafile of 100 bytes goes out as 40, 40 and 20, the last without a line end.
    for (int32_t i = 0; ok && i < n; i += 40) {
        int32_t k = std::min<int32_t>(40, n - i), len = 0;
        for (int32_t j = 0; j < k; j++) {
            uint8_t b = uint8_t((*bits)[i + j]);
            line[len++] = hex[b >> 4];
            line[len++] = hex[b & 15];
        }
        if (i + 40 < n) {
            line[len++] = '\r';
            line[len++] = '\n';
        }
        ok = put(line, len);
    }
    ok = ok && rtfWriteCString("}\r\n");
    DisposeHandle(bits);
    return ok;
}

// A Mac Roman character above 0x7F, which a plain byte writer would turn into a
// blank, as its Unicode character with a "?" for readers without Unicode.
bool rtfWriteUnicode(uint8_t c) {
    uint32_t u = ASI_MacRomanToUnicode(c);
    if (u == 0 || u > 0xFFFF) return rtfWriteCString(" ");
    return rtfWriteCString("\\u") && rtfWriteNumber(int16_t(uint16_t(u))) && rtfWriteCString("?");
}

bool rtfWriteSpecial(uint8_t c) {
    switch (c) {
        case 2: return rtfWriteCString("\\chpgn ");
        case 4: return rtfWritePicture();
        case 7: return rtfWriteCString("\\line\r\n");
        case 9: return rtfWriteCString("\\tab ");
        case 12: return rtfWriteCString("\\page\r\n");
        // The settings are not written here but by the next rtfWriteText, which then has the
        // following run's alignment, indents and tabs in the block.
        case 13: gParagraphPending = true; return rtfWriteCString("\\par ");
        case '\\': return rtfWriteCString("\\\\");
        case '{': return rtfWriteCString("\\{");
        case '}': return rtfWriteCString("\\}");
        case 0xD0: return rtfWriteCString("\\endash ");
        // Control characters with no case of their own become a blank.
        default: return c >= 0x80 ? rtfWriteUnicode(c) : rtfWriteCString(" ");
    }
}

// Characters that can be copied in bulk. Braces and the backslash are RTF syntax and must go
// through rtfWriteSpecial to be escaped.
bool isPlain(uint8_t c) { return c >= 0x20 && c <= 0x7F && c != '{' && c != '}' && c != '\\'; }

void rtfWriteText(void) {
    if (gParagraphPending) {
        if (!rtfWriteParagraph()) return;
        // Cleared after the paragraph has been written in full, so a failed write leaves it
        // pending.
        gParagraphPending = false;
    }
    if (!rtfWriteCString("{") || !rtfWriteFont()) return;
    int32_t n = gBlock->data ? int32_t(*gBlock->dataLength) : 0;
    // The stated length is cut to the handle's real size, so the loop stays inside the data.
    if (gBlock->data && n > GetHandleSize(gBlock->data)) n = GetHandleSize(gBlock->data);
    for (int32_t i = 0; i < n;) {
        // Clearing the flag on each round leaves it set after the loop only when the last byte was
        // a carriage return: "A\r" leaves it set, "A\rB" does not.
        gParagraphPending = false;
        int32_t start = i;
        while (i < n && isPlain(uint8_t((*gBlock->data)[i]))) i++;
        if (i > start && !put(*gBlock->data + start, i - start)) return;
        if (i >= n) break;
        if (!rtfWriteSpecial(uint8_t((*gBlock->data)[i++]))) return;
    }
    if (!rtfWriteCString("}")) return;
    if (gParagraphPending) rtfWriteCString("\r\n");
}

}  // namespace

int16_t rtfTranslatorInfo(XtndTranslatorList *entry) {
    entry->count = 1;
    entry->kind = kitFourCC("FLTE");
    entry->flag = 1;
    entry->creator = kitFourCC("XTND");
    entry->fileType = kitFourCC("RTF ");
    pstrCopyMax(PSTR("Rich Text Format (RTF)"), entry->name, 31);
    entry->entry = rtfTranslator;
    return 0;
}

void rtfTranslator(JrnExportBlock *block) {
    gBlock = block;
    *block->result = 0;
    switch (block->message) {
        case jrnMsgBegin: rtfWriteHeader(); break;
        case jrnMsgBody:
            // The message field also carries the answer back to the journal. The pending flag
            // makes the first run open with its paragraph settings.
            block->message = jrnMsgWantItems;
            gParagraphPending = true;
            break;
        case jrnMsgData: rtfWriteText(); break;
        // Closes the group that the header opened with {\rtf1.
        case jrnMsgEnd: rtfWriteCString("}"); break;
        default: break;
    }
    gBlock = nullptr;
}

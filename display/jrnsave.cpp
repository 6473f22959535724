// The journal sent to an export translator. See jrnsave.h.
#include "display/jrnsave.h"

#include <cstring>

#include "display/jrnwin.h"
#include "foundation/alerts.h"
#include "foundation/progress.h"
#include "foundation/pstring.h"
#include "foundation/safesave.h"
#include "foundation/tbutil.h"
#include "host/services.h"
#include "kit/memory.h"
#include "kit/resource.h"
#include "shell/menus.h"
#include "shell/prefs.h"
#include "shell/winobj.h"
#include "table/smdata.h"

namespace {

// Saves the journal as a document by driving an export translator with messages. jrnSave asks for
// a target when it needs one, opens the translator through the installed glue and calls
// jrnExportTo, which wraps the exchange in a safe save. There the header, footer and body go out
// in that order between a begin and an end message, item by item. One Sender carries the state:
// the block the translator sees points into the ExportVars beside it, so a ruler stored there
// stays in force for the text after it.
const JrnTranslatorGlue *gGlue;
ProgressRec *gProgress;                 // while jrnSave runs
const XtndTranslatorList *gTranslator;  // chosen in the save dialog

// The variables the block points at, refreshed before every message.
struct ExportVars {
    int16_t result, outputFile, face, size, font, justification;
    uint32_t dataLength;
    uint8_t flag9;
    int32_t paragraph[9];
    JrnTabEntry tabs[20];
};

// The block holds addresses inside v, so a Sender must stay where it is once fillBlock has run; a
// copy would still point into the first one.
struct Sender {
    JrnExportBlock block;
    ExportVars v;
    JrnTranslatorProc proc;
    JrnDocHandle doc;
};

// The result is cleared first, so a translator that stores nothing counts as successful. The
// message byte stays as the translator leaves it, and sendSection reads an answer from it.
OSErr send(Sender &s, uint8_t message) {
    s.block.message = message;
    s.v.result = 0;
    s.proc(&s.block);
    return s.v.result;
}

// The handle is resized before its pointer is taken, because SetHandleSize may move the block.
// With n 0 the handle is emptied and bytes is not read.
void setData(Sender &s, const void *bytes, uint32_t n) {
    SetHandleSize(s.block.data, int32_t(n));
    if (n) std::memcpy(*s.block.data, bytes, n);
    s.v.dataLength = n;
}

void takeRuler(Sender &s, const JrnItem &it) {
    JrnRuler r;
    // A ruler that cannot be read leaves the previous ruler's values in force.
    if (jrnReadRecordHead(it.offset, &r) != noErr) return;
    std::memset(s.v.paragraph, 0, sizeof s.v.paragraph);
    s.v.paragraph[0] = int32_t(r.left) << 16;
    s.v.paragraph[1] = int32_t(r.firstLine - r.left) * 65536;
    // The right margin goes out as a distance from the page's right edge: on a page 468 wide,
    // right 450 gives 18 in 16.16.
    s.v.paragraph[2] = int32_t(jrnDocWidth - r.right) * 65536;
    s.v.paragraph[6] = -1;
    s.v.justification = r.justification >= 1 && r.justification <= 3 ? int16_t(r.justification) : 0;
    int n = r.tabCount > int(jrnMaxTabs) ? int(jrnMaxTabs) : int(r.tabCount);
    for (int i = 0; i < 20; i++) {
        JrnTabEntry &t = s.v.tabs[i];
        t.fill = ' ';
        if (i < n) {
            // The sign of a stored stop carries its kind: -300 becomes kind 2 at 300, and 72
            // becomes kind 0 at 72.
            t.kind = r.tabs[i] < 0 ? 2 : 0;
            t.position = int32_t(r.tabs[i] < 0 ? -r.tabs[i] : r.tabs[i]) * 65536;
        } else {
            t.kind = 0;
            t.position = -1;
        }
    }
}

// A picture takes two data messages: a code byte while block.picture is set, then the picture-end
// code. The picture is killed between the two, so a translator has to use it during the first.
OSErr sendPicture(Sender &s, const JrnItem &it) {
    Rect r;
    PicHandle pic = nullptr;
    Boolean sep = 0;
    OSErr e = jrnReadPicture(it.offset, it.size, &r, &pic, &sep);
    if (e) return e;
    s.block.picture = pic;
    s.block.pictureRect = r;
    uint8_t code = sep ? jrnDataSeparator : jrnDataPicture;
    setData(s, &code, 1);
    e = send(s, jrnMsgData);
    if (pic) KillPicture(pic);
    s.block.picture = nullptr;
    if (e) return e;
    code = jrnDataPictureEnd;
    setData(s, &code, 1);
    return send(s, jrnMsgData);
}

// Returns inside a paragraph go as 7 (line breaks); it always ends in one
// return.
OSErr sendText(Sender &s, const JrnItem &it) {
    Handle text = nullptr, runs = nullptr;
    int32_t n = 0;
    OSErr e = jrnReadText(it.offset, &text, &n, &runs);
    if (e) return e;
    // For example "a", return, "b" goes out as "a", 7, "b", return, and an empty text becomes a
    // single return.
    bool endsInReturn = n > 0 && (*text)[n - 1] == '\r';
    for (int32_t i = 0; i < n - (endsInReturn ? 1 : 0); i++)
        if ((*text)[i] == '\r') (*text)[i] = 7;
    if (!endsInReturn) {
        SetHandleSize(text, n + 1);
        if (MemError() == noErr) (*text)[n++] = '\r';
    }
    int32_t count = GetHandleSize(runs) / int32_t(sizeof(JrnRun));
    // Pieces are cut from prevEnd and not from run.start, so text ahead of a late first run still
    // goes out, and a start that runs backwards gives an empty piece. Starts 0, 5 and 9 in 12
    // bytes give 0-5, 5-9 and 9-12.
    uint32_t prevEnd = 0;
    for (int32_t k = 0; k < count && !e; k++) {
        JrnRun run, nextRun;
        std::memcpy(&run, *runs + k * int32_t(sizeof(JrnRun)), sizeof run);
        uint32_t end = uint32_t(n);
        if (k + 1 < count) {
            std::memcpy(&nextRun, *runs + (k + 1) * int32_t(sizeof(JrnRun)), sizeof nextRun);
            end = nextRun.start < uint32_t(n) ? nextRun.start : uint32_t(n);
        }
        if (end < prevEnd) end = prevEnd;
        s.v.face = run.face;
        // Quarter points: a 12 point run goes out as 48.
        s.v.size = int16_t(run.size * 4);
        s.v.font = run.font;
        setData(s, *text + prevEnd, end - prevEnd);
        e = send(s, jrnMsgData);
        prevEnd = end;
    }
    DisposeHandle(text);
    DisposeHandle(runs);
    return e;
}

// The section's result is its last item's: an earlier failure does not
// stop it.
OSErr sendItems(Sender &s, int16_t section) {
    OSErr e = noErr;
    int32_t count = jrnSectionCount(s.doc, section);
    for (int32_t i = 0; i < count; i++) {
        if (gProgress && progressUpdate(gProgress, -1, nullptr)) return userCanceledErr;
        JrnItem it = jrnSectionItem(s.doc, section, i);
        SetHandleSize(s.block.data, 0);
        s.v.dataLength = 0;
        // The height tells the kind of record: zero is a ruler, negative a picture, positive a
        // text. A ruler sends no message of its own; it sets values that later messages carry.
        if (it.height == 0) {
            takeRuler(s, it);
            e = noErr;
        } else if (it.height < 0) {
            e = sendPicture(s, it);
        } else {
            e = sendText(s, it);
        }
    }
    return e;
}

OSErr sendSection(Sender &s, int16_t section, int16_t code, uint8_t begin, uint8_t end) {
    for (int16_t w = 0; w < 3; w++) s.block.positions[w] = jrnPageNumberPos(s.doc, section, w);
    s.block.section = code;
    OSErr e = send(s, begin);
    // The translator asks for the items by storing jrnMsgWantItems over the message byte. Without
    // that the section is over here and its end message is not sent.
    if (e || s.block.message != jrnMsgWantItems) return e;  // not asked for: skipped
    e = sendItems(s, section);
    if (e) return e;
    return send(s, end);
}

// Has to run before the data handle and the reply are filled in, since it clears the whole block.
void fillBlock(Sender &s, int16_t outputFile, const void *description) {
    JrnExportBlock &b = s.block;
    std::memset(&b, 0, sizeof b);
    std::memset(&s.v, 0, sizeof s.v);
    b.result = &s.v.result;
    b.outputFile = &s.v.outputFile;
    s.v.outputFile = outputFile;
    b.dataLength = &s.v.dataLength;
    b.face = &s.v.face;
    b.size = &s.v.size;
    b.font = &s.v.font;
    b.flag9 = &s.v.flag9;
    s.v.flag9 = 1;
    b.justification = &s.v.justification;
    b.paragraph = s.v.paragraph;
    b.tabs = s.v.tabs;
    b.section = jrnMsgBody;
    b.flag16 = 1;
    // One inch at 72 points to the inch, in 16.16: 72 * 65536 = 4718592.
    for (int i = 0; i < 4; i++) b.margins[i] = 72 << 16;
    b.value18 = 12 << 16;
    b.flags19[0] = b.flags19[1] = 1;
    b.flag19c = 1;
    b.flags20[0] = b.flags20[1] = 1;
    for (int i = 0; i < 3; i++) b.positions[i] = Point{-1, -1};
    b.flags23[0] = b.flags23[1] = 1;
    b.resolution[0] = b.resolution[1] = 72;
    b.translator = description;
}

}  // namespace

OSErr jrnExportTo(JrnDocHandle doc, JrnTranslatorProc translator, const void *description, FileSpecRec *target,
                  OSType creator, OSType fileType) {
    if (!doc || !translator || !target) return paramErr;
    int16_t ref = fileSafeSaveBeginSpec(target, creator, fileType);
    if (!ref) return ioErr;  // the file-error alert has been shown
    Sender s;
    s.proc = translator;
    s.doc = doc;
    fillBlock(s, ref, description);
    s.block.data = NewHandle(0);
    s.block.reply.good = 1;
    pstrCopyMax(target->fileName, s.block.reply.fName, 63);
    s.block.reply.vRefNum = target->vRefNum;
    // Without a data handle the translator is not called at all, not even with the end message.
    OSErr e = s.block.data ? send(s, jrnMsgBegin) : OSErr(memFullErr);
    if (!e) {
        e = sendSection(s, jrnSectionHeader, jrnMsgHeader, jrnMsgHeader, jrnMsgHeaderEnd);
        if (!e) e = sendSection(s, jrnSectionFooter, jrnMsgFooter, jrnMsgFooter, jrnMsgFooterEnd);
        if (!e) e = sendSection(s, jrnSectionBody, jrnMsgBody, jrnMsgBody, jrnMsgBodyEnd);
        OSErr end = send(s, jrnMsgEnd);  // sent after a failed section too
        if (!e) e = end;
    }
    if (s.block.data) DisposeHandle(s.block.data);
    // The temporary file is at the end of what was written.
    int32_t eof = 0;
    if (GetEOF((*doc)->refNum, &eof) == noErr) SetFPos((*doc)->refNum, fsFromStart, eof);
    // Called after a failure too, with 0 as the last argument, so the safe save is closed either
    // way. Its own failure is reported only when nothing failed earlier.
    if (!fileSafeSaveEndSpec(target, ref, e == noErr) && !e) e = ioErr;
    if (!e) {
        (*doc)->changed = 0;
        (*doc)->saved = 1;
    }
    return e;
}

// Keeps the pointer and not a copy, so the glue record must outlive its use here.
void jrnSetTranslatorGlue(const JrnTranslatorGlue *glue) { gGlue = glue; }
const JrnTranslatorGlue *jrnTranslatorGlue(void) { return gGlue; }

enum : int16_t { kFilesList = 128, kDefaultNameItem = 10, kSaveErrorItem = 12 };

// "The journal could not be saved." and the reason below it; the blank
// before the break keeps the two sentences apart where the break is not
// drawn (the alert's text copied or logged).
static void saveFailed(OSErr e) {
    Str255 s, why;
    pstrGetIndStringMax(s, 256, kFilesList, kSaveErrorItem);
    why[0] = 0;
    if (e != noErr) alertErrorText(e, why);
    alertStopText(s, PSTR(" \r\r"), why, PSTR(""));
}

// The translator number kept in the preferences file: with one translator
// it is always 1, stored at once when absent.
static void jrnExportSetup(void) {
    const ResType type = kitFourCC("VXKQ");
    if (prefGetResource(type, 128)) return;
    // Two bytes, high byte first: 0 and 1 make the number 1.
    Handle h = NewHandle(2);
    if (!h) return;
    (*h)[0] = 0;
    (*h)[1] = 1;
    prefPutResource(type, 128, h, PSTR("XTND Journal prefs"));
}

// Asks for the file; 0 with the target set, 1 when cancelled or the
// folder cannot be named.
static int32_t jrnExportAskFile(WinObject *o) {
    Str255 name;
    // A journal saved before offers its window title, which jrnSave sets to the target's name
    // after a save.
    if ((*jrnDoc)->saved && o && o->window) GetWTitle(o->window, name);
    else GetIndString(name, kFilesList, kDefaultNameItem);
    XtndReply reply = {};
    reply.documentName = name;
    if (!gGlue->exportDialog(&reply) || !reply.reply.good) return 1;
    gTranslator = reply.translator;
    int16_t vRef = 0;
    int32_t dirID = 0, procID = 0;
    // The dialog answers with a working directory reference; GetWDInfo splits it into the volume
    // and folder ID that the target needs.
    OSErr e = GetWDInfo(reply.reply.vRefNum, &vRef, &dirID, &procID);
    if (e) {
        saveFailed(e);
        return 1;
    }
    FSSpec &t = (*jrnDoc)->target;
    t.vRefNum = vRef;
    t.parID = dirID;
    pstrCopyMax(reply.reply.fName, t.name, 63);
    return 0;
}

int32_t jrnSave(WinObject *o, Boolean saveAs) {
    if (!jrnDoc || !gGlue) return 1;
    if (!(*jrnDoc)->saved) jrnExportSetup();
    // The dialog is skipped when a plain Save finds the journal already saved and a translator
    // already picked; the earlier target then serves again.
    if ((saveAs || !(*jrnDoc)->saved || !gTranslator) && jrnExportAskFile(o)) return 1;
    utilWatchCursor();
    sbSetText(PSTR("Saving journal"));
    // Text still in the edit field is not a record yet. It is written now so that it is sent, and
    // counted in the total below.
    jrnAddEditText(0);
    JrnTranslatorProc entry = nullptr;
    OSErr e = gGlue->openTranslator(gTranslator, &entry);
    if (!e && !entry) e = paramErr;
    if (!e) {
        int32_t total = jrnSectionCount(jrnDoc, jrnSectionHeader) + jrnSectionCount(jrnDoc, jrnSectionFooter) +
                        jrnSectionCount(jrnDoc, jrnSectionBody);
        progressOpen(&gProgress, PSTR("Saving journal"), total);
        // A local copy, because the document's block can move during the calls that follow.
        FSSpec t = (*jrnDoc)->target;
        FileSpecRec target = {};
        target.vRefNum = t.vRefNum;
        target.dirID = t.parID;
        pstrCopy(t.name, target.fileName);
        e = jrnExportTo(jrnDoc, entry, gTranslator, &target, gTranslator->creator, gTranslator->fileType);
        gGlue->closeTranslator();
        progressClose(&gProgress);
    }
    InitCursor();
    if (e) {
        saveFailed(e);
        return 1;
    }
    menuDisableItemAt(menuFile, 6);
    if (o) winSetTitle(o, (*jrnDoc)->target.name);
    return 0;
}

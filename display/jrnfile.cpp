// The journal file: temporary file, index, record layouts, reading back
// and pasting a styled scrap. Every length read from the file or a scrap is
// checked against what holds it before it is used.
#include "display/jrnfile.h"

#include <cstring>

#include "display/jrnout.h"
#include "display/jrnsave.h"
#include "display/jrnwin.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "host/services.h"
#include "kit/dialog.h"
#include "kit/memory.h"
#include "kit/os.h"
#include "kit/resource.h"
#include "kit/script.h"
#include "kit/text.h"
#include "shell/winobj.h"

// Collects report output as ruler, text and picture records appended to a temporary file, and
// keeps an index of them in memory. jrnOpen creates the file, writes the page block, header and
// footer, then selects the body; the write calls act on the section selected last. Styled text
// gathers in a JrnStyledText and becomes a record through jrnWriteTextItem, which also releases
// it. New index entries carry a provisional height, so callers set the real one after the write.
// The read calls go through jrnDoc and check offsets against the length of the file.
JrnDocHandle jrnDoc = nullptr;
static Boolean gEverOpened = 0;

enum : int16_t { kNoTranslatorAlert = 181 };
enum : int16_t { kTempNameList = 128, kTempNameItem = 7, kMaxNameTries = 1000 };
static const OSType kCreator = kitFourCC("VXKQ"), kFileType = kitFourCC("VXK ");
// Stored where a picture's frame rectangle belongs, so a separator is a picture record that
// jrnIsSeparator can recognise.
static const uint8_t kMagic[8] = {'M', 'A', 'G', 'I', 'C', 'P', 'I', 'C'};

// ---- little-endian fields ------------------------------------------------------------

static void put16(uint8_t *p, int32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
static void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
static int16_t get16(const uint8_t *p) { return int16_t(p[0] | (p[1] << 8)); }
static uint32_t get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

JrnRuler jrnDefaultRuler(void) {
    JrnRuler r = {};
    r.left = jrnDefaultLeft;
    r.right = jrnDefaultRight;
    r.tabCount = 1;
    r.tabs[0] = 324;
    r.firstLine = jrnDefaultLeft;
    return r;
}

// Bytes 9 to 11 stay zero after the one-byte tab count. All twelve stops are written whatever
// tabCount says, which keeps the record at 14 + 24 = 38 bytes.
void jrnRulerToBytes(const JrnRuler *r, uint8_t out[jrnRulerSize]) {
    std::memset(out, 0, jrnRulerSize);
    put16(out, r->left);
    put16(out + 2, r->right);
    put32(out + 4, uint32_t(r->justification));
    out[8] = r->tabCount;
    put16(out + 12, r->firstLine);
    for (int i = 0; i < jrnMaxTabs; i++) put16(out + 14 + 2 * i, r->tabs[i]);
}

void jrnRulerFromBytes(const uint8_t in[jrnRulerSize], JrnRuler *r) {
    r->left = get16(in);
    r->right = get16(in + 2);
    r->justification = int32_t(get32(in + 4));
    // A pasted or damaged ruler may claim more stops than it holds.
    r->tabCount = in[8] > jrnMaxTabs ? uint8_t(jrnMaxTabs) : in[8];
    r->firstLine = get16(in + 12);
    for (int i = 0; i < jrnMaxTabs; i++) r->tabs[i] = get16(in + 14 + 2 * i);
}

// ---- page block ------------------------------------------------------------------------

static void sectionTemplate(uint8_t *b) {
    std::memset(b, 0, 50);
    b[0] = 1;
    b[6] = 1;
    const int16_t pos[3][2] = {{-14, 30}, {-14, 236}, {-14, 442}};
    for (int i = 0; i < 3; i++) {
        put16(b + 28 + 4 * i, pos[i][0]);
        put16(b + 30 + 4 * i, pos[i][1]);
    }
    const uint8_t tail[10] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(b + 40, tail, 10);
}

// Three section blocks of 50 bytes from 160 end exactly at 310, the size of the page block. Bytes
// 2 to 7 stay zero until storeCounts fills them.
static void pageBlockTemplate(uint8_t *p) {
    std::memset(p, 0, jrnPageBlockSize);
    put16(p, 6);
    put16(p + 14, -1);
    put16(p + 16, 1);
    put16(p + 22, 8);
    put16(p + 24, 8);
    sectionTemplate(p + 160);
    sectionTemplate(p + 210);
    sectionTemplate(p + 260);
}

// The blocks lie in the order footer, header, body, unlike the section numbers, so the offset
// cannot be computed from the number.
static int32_t sectionBlockOffset(int16_t section) {
    return section == jrnSectionFooter ? 160 : section == jrnSectionHeader ? 210 : 260;
}

// ---- files -----------------------------------------------------------------------------

static OSErr writeAt(int16_t ref, int32_t offset, const void *data, int32_t n) {
    OSErr e = SetFPos(ref, fsFromStart, offset);
    if (e) return e;
    int32_t count = n;
    e = FSWrite(ref, &count, data);
    if (!e && count != n) e = ioErr;
    return e;
}

// Starts at the end of the file, the place jrnAddItem has just noted as the record's offset, so
// nothing may be written between the two calls.
static OSErr appendBytes(JrnDocHandle doc, const void *data, int32_t n) {
    int16_t ref = (*doc)->refNum;
    OSErr e = SetFPos(ref, fsFromLEOF, 0);
    if (e) return e;
    int32_t count = n;
    e = FSWrite(ref, &count, data);
    if (!e && count != n) e = ioErr;
    return e;
}

static OSErr openFork(int16_t vRef, int32_t dir, ConstStr255Param name, SignedByte perm, int16_t *ref) {
    OSErr e = HOpenDF(vRef, dir, name, perm, ref);
    if (e == paramErr) e = HOpen(vRef, dir, name, perm, ref);
    return e;
}

// With *number 0 the name is first tried as given. After a clash, or from the start with a higher
// number, it is built from a string template: firstIndex for 1, otherIndex for later numbers. On
// success spec->name and *number hold what was used.
OSErr jrnCreateTempFile(FSSpec *spec, int32_t *number, int16_t listId, int16_t firstIndex, int16_t otherIndex,
                        OSType creator, OSType fileType) {
    Str255 kept;
    pstrCopy(spec->name, kept);
    // Bounded: a template without "^NUM" or a lasting clash must not loop for ever.
    for (int32_t tries = 0; tries < kMaxNameTries; tries++) {
        Str255 name;
        if (*number != 0) {
            Str255 tmpl;
            GetIndString(tmpl, listId, int16_t(*number == 1 ? firstIndex : otherIndex));
            pstrReplaceParamLong(tmpl, PSTR("^NUM"), *number);
            Str255 shortName;
            // The length still counts the four characters of ^NAM, so 35 allows a result of 31: a
            // template of 10 leaves 25 for the name, and 10 - 4 + 25 = 31.
            int32_t keep = 35 - tmpl[0];
            pstrCopyMax(kept, shortName, keep < 0 ? 0 : keep);
            pstrReplaceParam(tmpl, PSTR("^NAM"), shortName);
            pstrCopy(tmpl, name);
        } else {
            pstrCopy(kept, name);
        }
        if (name[0] > 63) name[0] = 63;
        std::memcpy(spec->name, name, size_t(name[0]) + 1);
        OSErr e = HCreate(spec->vRefNum, spec->parID, spec->name, creator, fileType);
        if (e != dupFNErr && e != -5025) return e;
        (*number)++;
    }
    return dupFNErr;
}

// Null means the record itself could not be allocated. Otherwise the caller must test error, as a
// document comes back on failure too; refNum 0 then tells that no file was opened.
JrnDocHandle jrnDocOpen(const FSSpec *spec) {
    JrnDocHandle doc = reinterpret_cast<JrnDocHandle>(NewHandleClear(sizeof(JrnDoc)));
    if (!doc) return nullptr;
    for (int i = 0; i < 3; i++) {
        (*doc)->items[i] = NewHandle(0);
        if (!(*doc)->items[i]) {
            (*doc)->error = memFullErr;
            return doc;
        }
    }
    (*doc)->temp = *spec;
    int16_t ref = 0;
    OSErr e = openFork(spec->vRefNum, spec->parID, spec->name, fsRdWrPerm, &ref);
    if (!e) {
        (*doc)->refNum = ref;
        pageBlockTemplate((*doc)->pageBlock);
        e = writeAt(ref, 0, (*doc)->pageBlock, jrnPageBlockSize);
    }
    (*doc)->error = e;
    return doc;
}

// Releases memory and leaves the file alone. Null index handles are skipped, since jrnDocOpen may
// have stopped part way through allocating them.
static void freeDoc(JrnDocHandle doc) {
    for (int i = 0; i < 3; i++)
        if ((*doc)->items[i]) DisposeHandle((*doc)->items[i]);
    DisposeHandle(reinterpret_cast<Handle>(doc));
}

void jrnDocClose(JrnDocHandle doc) {
    if (!doc) return;
    // Both values are copied out because freeDoc releases the record that holds them. The file is
    // closed before HDelete, which refuses an open file.
    int16_t ref = (*doc)->refNum;
    FSSpec temp = (*doc)->temp;
    freeDoc(doc);
    if (ref) FSClose(ref);
    HDelete(temp.vRefNum, temp.parID, temp.name);
}

void jrnClose(void) {
    if (!jrnDoc) return;
    JrnDocHandle d = jrnDoc;
    jrnDoc = nullptr;
    jrnDocClose(d);
}

Boolean jrnIsOpen(void) { return gEverOpened; }

// Returns 1 at once if a journal is up. Otherwise jrnDoc is set after the file is open and its
// page block written, so a return of 0 leaves it null.
Boolean jrnOpen(void) {
    if (jrnDoc) return 1;
    const JrnTranslatorGlue *glue = jrnTranslatorGlue();
    Boolean translators = glue && glue->init();
    WinClass *cls = winClassOfKind(winKindJournal);
    if (translators && cls && !cls->winSaveProc) cls->winSaveProc = jrnSave;
    sbSetText(PSTR("Opening journal"));
    if (!translators && Alert(kNoTranslatorAlert, nullptr) != 1) return 0;
    FSSpec spec = {};
    if (FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &spec.vRefNum, &spec.parID)) return 0;
    int32_t number = 1;
    OSErr e = jrnCreateTempFile(&spec, &number, kTempNameList, kTempNameItem, kTempNameItem, kCreator, kFileType);
    if (e) {
        alertFileError(e, 7, spec.vRefNum, spec.name);
        return 0;
    }
    gEverOpened = 1;
    // Drops text still pending from an earlier journal, which would otherwise end up in this one.
    jrnOutputReset();
    JrnDocHandle doc = jrnDocOpen(&spec);
    e = doc ? (*doc)->error : OSErr(memFullErr);
    if (e) {
        if (doc) {
            if ((*doc)->refNum) FSClose((*doc)->refNum);
            freeDoc(doc);
        }
        alertFileError(e, 1, spec.vRefNum, spec.name);
        return 0;
    }
    jrnDoc = doc;
    jrnWriteHeader(doc);
    // jrnWriteHeader leaves the footer selected, so the body must be selected again before report
    // output arrives.
    jrnBeginBody(doc);
    jrnNewWindow();
    return 1;
}

// ---- sections and records ----------------------------------------------------------

static Handle sectionItems(JrnDocHandle doc, int32_t section) {
    return (*doc)->items[section >= 0 && section <= 2 ? section : 0];
}

// The count follows from the handle's size, so there is no separate counter to keep in step.
int16_t jrnSectionCount(JrnDocHandle doc, int16_t section) {
    if (!doc) return 0;
    return int16_t(GetHandleSize(sectionItems(doc, section)) / int32_t(sizeof(JrnItem)));
}

// Returns a copy, which later growth of the index does not disturb. An index out of range gives a
// zeroed entry; its size 0 tells it from a ruler, which also has height 0.
JrnItem jrnSectionItem(JrnDocHandle doc, int16_t section, int32_t index) {
    JrnItem it = {};
    if (doc && index >= 0 && index < jrnSectionCount(doc, section))
        std::memcpy(&it, *sectionItems(doc, section) + index * int32_t(sizeof(JrnItem)), sizeof it);
    return it;
}

static void storeCounts(JrnDocHandle doc) {
    uint8_t *p = (*doc)->pageBlock;
    put16(p + 2, jrnSectionCount(doc, jrnSectionBody));
    put16(p + 4, jrnSectionCount(doc, jrnSectionHeader));
    put16(p + 6, jrnSectionCount(doc, jrnSectionFooter));
}

// Byte 12 of the page block notes that a header was begun. The footer uses byte 11, and the body
// has no such flag.
OSErr jrnBeginHeader(JrnDocHandle doc) {
    (*doc)->section = jrnSectionHeader;
    (*doc)->pageBlock[12] = 1;
    (*doc)->changed = 1;
    return noErr;
}

OSErr jrnBeginFooter(JrnDocHandle doc) {
    (*doc)->section = jrnSectionFooter;
    (*doc)->pageBlock[11] = 1;
    (*doc)->changed = 1;
    return noErr;
}

OSErr jrnBeginBody(JrnDocHandle doc) {
    (*doc)->section = jrnSectionBody;
    return noErr;
}

// Works on the selected section, so it must follow jrnBeginHeader or jrnBeginFooter; with the body
// selected it does nothing.
void jrnSetPageNumberPos(JrnDocHandle doc, Point pt) {
    int32_t s = (*doc)->section;
    if (s != jrnSectionHeader && s != jrnSectionFooter) return;
    uint8_t *b = (*doc)->pageBlock + sectionBlockOffset(int16_t(s));
    put16(b + 28, pt.v);
    put16(b + 30, pt.h);
}

Point jrnPageNumberPos(JrnDocHandle doc, int16_t section, int16_t which) {
    const uint8_t *b = (*doc)->pageBlock + sectionBlockOffset(section) + 28 + 4 * (which < 0 || which > 2 ? 0 : which);
    return Point{get16(b), get16(b + 2)};
}

// Takes the end of the file as the record's offset, so it must run before the bytes are appended.
// The height starts as 0 for a ruler, 16 for text and -16 for a picture: the sign already gives
// the kind, and the amount holds until a real height is set.
OSErr jrnAddItem(JrnDocHandle doc, int16_t kind, uint32_t size) {
    int32_t pos = 0;
    OSErr e = GetEOF((*doc)->refNum, &pos);
    if (e) return e;
    JrnItem it = {int16_t(kind == 0 ? 0 : kind == 1 ? 16 : -16), uint32_t(pos), size};
    Handle h = sectionItems(doc, (*doc)->section);
    return PtrAndHand(&it, h, sizeof it);
}

// The index entry goes in only with its record: a failed write takes it
// out again so the index never points at a short or missing record.
static OSErr writeRecord(JrnDocHandle doc, int16_t kind, const void *bytes, int32_t n) {
    Handle h = sectionItems(doc, (*doc)->section);
    int32_t before = GetHandleSize(h);
    OSErr e = jrnAddItem(doc, kind, uint32_t(n));
    if (!e) e = appendBytes(doc, bytes, n);
    if (e) {
        SetHandleSize(h, before);
        return e;
    }
    (*doc)->changed = 1;
    storeCounts(doc);
    return noErr;
}

OSErr jrnWriteRuler(JrnDocHandle doc, const JrnRuler *ruler) {
    uint8_t b[jrnRulerSize];
    jrnRulerToBytes(ruler, b);
    return writeRecord(doc, 0, b, jrnRulerSize);
}

// Gives a reader margins before the first text or picture of a section. The ruler goes in ahead of
// that item, which therefore stays last for jrnSetLastHeight.
static OSErr defaultRulerIfEmpty(JrnDocHandle doc) {
    if (jrnSectionCount(doc, int16_t((*doc)->section)) > 0) return noErr;
    JrnRuler r = jrnDefaultRuler();
    return jrnWriteRuler(doc, &r);
}

// The record is a 32-bit text length, the text, a pad byte if the length is odd, a 16-bit byte
// length of the runs, then 8 bytes a run. Five characters in two runs take 4 + 5 + 1 + 2 + 16 = 28
// bytes. Once the write has been tried t is emptied, even if it failed; the earlier error returns
// leave t with the caller.
OSErr jrnWriteTextItem(JrnDocHandle doc, JrnStyledText *t) {
    OSErr e = defaultRulerIfEmpty(doc);
    if (e) return e;
    if (!t->text) t->text = NewHandle(0);
    if (!t->runs) t->runs = NewHandle(0);
    if (!t->text || !t->runs) return memFullErr;
    int32_t L = GetHandleSize(t->text);
    // At least one run is required, as jrnReadText turns down a record whose run length is 0.
    if (GetHandleSize(t->runs) < int32_t(sizeof(JrnRun))) {
        JrnRun def = {uint32_t(L), 12, 0, 1};
        if ((e = jrnTextAddRun(t, def)) != noErr) return e;
    }
    int32_t nRuns = GetHandleSize(t->runs) / int32_t(sizeof(JrnRun));
    int32_t R = nRuns * 8;
    int32_t size = 4 + L + (L & 1) + 2 + R;
    Handle rec = NewHandle(size);
    if (!rec) return memFullErr;
    uint8_t *p = reinterpret_cast<uint8_t *>(*rec);
    put32(p, uint32_t(L));
    std::memcpy(p + 4, *t->text, size_t(L));
    if (L & 1) p[4 + L] = 0;
    uint8_t *q = p + 4 + L + (L & 1);
    put16(q, R);
    q += 2;
    for (int32_t i = 0; i < nRuns; i++) {
        JrnRun run;
        std::memcpy(&run, *t->runs + i * int32_t(sizeof(JrnRun)), sizeof run);
        put32(q, run.start);
        q[4] = run.size;
        q[5] = run.face;
        put16(q + 6, run.font);
        q += 8;
    }
    e = writeRecord(doc, 1, *rec, size);
    DisposeHandle(rec);
    jrnTextDispose(t);
    return e;
}

// Copies the picture, which stays the caller's. The record is an 8-byte rectangle and the picture
// padded to an even length: 61 bytes of picture give 8 + 62 = 70.
OSErr jrnWritePictureItem(JrnDocHandle doc, PicHandle pic, const Rect *r) {
    if (!pic) return paramErr;
    OSErr e = defaultRulerIfEmpty(doc);
    if (e) return e;
    int32_t P = GetHandleSize(reinterpret_cast<Handle>(pic));
    int32_t padded = P + (P & 1);
    Handle rec = NewHandleClear(8 + padded);
    if (!rec) return memFullErr;
    uint8_t *p = reinterpret_cast<uint8_t *>(*rec);
    put16(p, r->top);
    put16(p + 2, r->left);
    put16(p + 4, r->bottom);
    put16(p + 6, r->right);
    std::memcpy(p + 8, *pic, size_t(P));
    e = writeRecord(doc, 2, *rec, 8 + padded);
    DisposeHandle(rec);
    return e;
}

OSErr jrnWriteSeparator(JrnDocHandle doc) {
    Rect z = {0, 0, 0, 0};
    PicHandle pic = OpenPicture(&z);
    ClosePicture();
    if (!pic) return memFullErr;
    // A picture starts with a 2-byte size and an 8-byte frame, so a mark written at offset 2 needs
    // at least 10 bytes.
    if (GetHandleSize(reinterpret_cast<Handle>(pic)) < 10) {
        KillPicture(pic);
        return paramErr;
    }
    std::memcpy(reinterpret_cast<uint8_t *>(*pic) + 2, kMagic, 8);
    OSErr e = jrnWritePictureItem(doc, pic, &z);
    KillPicture(pic);
    return e;
}

// Addresses the last body item whichever section is selected, so call it right after the write it
// belongs to. Heights are clamped to 16 bits, 40000 to 32767 for instance, and the clamped value
// is returned even without a journal.
int16_t jrnSetLastHeight(int32_t height) {
    int16_t h = int16_t(height > 32767 ? 32767 : height < -32768 ? -32768 : height);
    if (!jrnDoc) return h;
    Handle items = (*jrnDoc)->items[jrnSectionBody];
    int32_t n = GetHandleSize(items) / int32_t(sizeof(JrnItem));
    if (n > 0) reinterpret_cast<JrnItem *>(*items)[n - 1].height = h;
    return h;
}

// The last item of the current section: the header and footer set theirs too.
static void setLastOfSection(JrnDocHandle doc, int32_t height) {
    Handle items = sectionItems(doc, (*doc)->section);
    int32_t n = GetHandleSize(items) / int32_t(sizeof(JrnItem));
    if (n > 0) reinterpret_cast<JrnItem *>(*items)[n - 1].height = int16_t(height);
}

// Handles already in t are overwritten, not released, so t must be empty or have been emptied by a
// write or jrnTextDispose.
OSErr jrnTextNew(JrnStyledText *t) {
    t->text = NewHandle(0);
    t->runs = NewHandle(0);
    return t->text && t->runs ? OSErr(noErr) : OSErr(memFullErr);
}

OSErr jrnTextAddBytes(JrnStyledText *t, const void *bytes, int32_t length) {
    if (!t->text && jrnTextNew(t)) return memFullErr;
    return PtrAndHand(bytes, t->text, length);
}

OSErr jrnTextAddPstr(JrnStyledText *t, ConstStr255Param s) { return jrnTextAddBytes(t, s + 1, s[0]); }

// The caller's start is replaced by the current text length, so add a run before the characters it
// styles: after 10 bytes of text it begins at 10.
OSErr jrnTextAddRun(JrnStyledText *t, JrnRun run) {
    if (!t->text && jrnTextNew(t)) return memFullErr;
    run.start = uint32_t(GetHandleSize(t->text));
    return PtrAndHand(&run, t->runs, sizeof run);
}

void jrnTextDispose(JrnStyledText *t) {
    if (t->text) DisposeHandle(t->text);
    if (t->runs) DisposeHandle(t->runs);
    t->text = t->runs = nullptr;
}

// ---- header and footer ---------------------------------------------------------------

OSErr jrnWriteHeader(JrnDocHandle doc) {
    int16_t font = 0;
    GetFNum(PSTR("Helvetica"), &font);
    FMInput in = {font, 10, 0, false, 0, {1, 1}, {1, 1}};
    FMOutPtr out = FMSwapFont(&in);
    int32_t asc = out ? out->ascent : 10, desc = out ? out->descent : 3, lead = out ? out->leading : 0;
    int32_t lh = asc + desc + lead;
    JrnRun run = {0, 10, 0, font};

    jrnBeginHeader(doc);
    JrnRuler r = jrnDefaultRuler();
    // A negative stop is right-aligned: 10 - 477 = -467 makes date and time end at 467.
    r.tabs[0] = int16_t(10 - r.right);
    OSErr e = jrnWriteRuler(doc, &r);
    if (e) return e;
    UInt32 now;
    GetDateTime(&now);
    Str255 date, time;
    IUDateString(now, longDate, date);
    IUTimeString(now, false, time);
    JrnStyledText t = {};
    jrnTextNew(&t);
    jrnTextAddRun(&t, run);
    const unsigned char tab = 9, cr = 13;
    jrnTextAddBytes(&t, &tab, 1);
    jrnTextAddPstr(&t, date);
    jrnTextAddBytes(&t, &cr, 1);
    jrnTextAddBytes(&t, &tab, 1);
    jrnTextAddPstr(&t, time);
    jrnTextAddBytes(&t, &cr, 1);
    jrnTextAddBytes(&t, &cr, 1);
    if ((e = jrnWriteTextItem(doc, &t)) != noErr) return e;
    setLastOfSection(doc, 3 * lh);

    jrnBeginFooter(doc);
    jrnTextNew(&t);
    jrnTextAddRun(&t, run);
    jrnTextAddBytes(&t, &cr, 1);
    jrnTextAddBytes(&t, &cr, 1);
    if ((e = jrnWriteTextItem(doc, &t)) != noErr) return e;
    setLastOfSection(doc, 2 * lh);
    JrnRuler d = jrnDefaultRuler();
    jrnSetPageNumberPos(doc, Point{int16_t(2 * lh - (desc + lead)), int16_t((d.left + d.right) / 2)});
    return noErr;
}

// ---- reading back ------------------------------------------------------------------------

static OSErr readAt(uint32_t offset, void *buf, int32_t n) {
    if (!jrnDoc) return fnOpnErr;
    int16_t ref = (*jrnDoc)->refNum;
    int32_t eof = 0;
    OSErr e = GetEOF(ref, &eof);
    if (e) return e;
    if (n < 0 || int64_t(offset) + n > eof) return eofErr;
    if ((e = SetFPos(ref, fsFromStart, int32_t(offset))) != noErr) return e;
    int32_t count = n;
    e = FSRead(ref, &count, buf);
    if (!e && count != n) e = eofErr;
    return e;
}

// Whether n bytes from offset lie in the file: checked before any length
// read from it sizes an allocation.
static bool inFile(uint32_t offset, uint32_t n) {
    int32_t eof = 0;
    if (!jrnDoc || GetEOF((*jrnDoc)->refNum, &eof) || eof < 0) return false;
    return uint64_t(offset) + n <= uint64_t(eof);
}

OSErr jrnReadRecordHead(uint32_t offset, JrnRuler *ruler) {
    uint8_t b[jrnRulerSize];
    OSErr e = readAt(offset, b, jrnRulerSize);
    if (!e) jrnRulerFromBytes(b, ruler);
    return e;
}

// The outputs stay null and 0 unless the call succeeds; then the caller owns both handles. A
// result of 1 marks a record with impossible lengths, as opposed to a system error.
OSErr jrnReadText(uint32_t offset, Handle *text, int32_t *length, Handle *runs) {
    *text = *runs = nullptr;
    *length = 0;
    uint8_t b4[4];
    OSErr e = readAt(offset, b4, 4);
    if (e) return e;
    uint32_t L = get32(b4);
    if (L > 0x7FFFFFF0u) return 1;
    if (!inFile(offset + 4, L)) return eofErr;
    Handle t = NewHandle(int32_t(L));
    if (!t) return memFullErr;
    if ((e = readAt(offset + 4, *t, int32_t(L))) != noErr) {
        DisposeHandle(t);
        return e;
    }
    uint8_t b2[2];
    // Skips the pad byte the writer added: a text length of 5 puts the run length at offset + 10.
    uint32_t at = offset + 4 + L + (L & 1);
    if ((e = readAt(at, b2, 2)) != noErr) {
        DisposeHandle(t);
        return e;
    }
    int16_t R = get16(b2);
    if (R <= 0) {
        DisposeHandle(t);
        return 1;
    }
    int32_t n = R / 8;
    Handle raw = NewHandle(R);
    Handle rs = NewHandle(n * int32_t(sizeof(JrnRun)));
    if (!raw || !rs || (e = readAt(at + 2, *raw, R)) != noErr) {
        DisposeHandle(t);
        if (raw) DisposeHandle(raw);
        if (rs) DisposeHandle(rs);
        // If an allocation failed the read was not tried and e is still noErr, so that case is
        // reported as memFullErr.
        return e ? e : OSErr(memFullErr);
    }
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *q = reinterpret_cast<uint8_t *>(*raw) + 8 * i;
        JrnRun run = {get32(q), q[4], q[5], get16(q + 6)};
        std::memcpy(*rs + i * int32_t(sizeof(JrnRun)), &run, sizeof run);
    }
    DisposeHandle(raw);
    *text = t;
    *length = int32_t(L);
    *runs = rs;
    return noErr;
}

Boolean jrnIsSeparator(const uint8_t frameBytes[8]) { return std::memcmp(frameBytes, kMagic, 8) == 0; }

// The smallest record is 18 bytes: the rectangle, then a picture's size and frame. A separator
// returns noErr with *pic null, so callers must test *pic even on success. A picture returned is
// theirs to release.
OSErr jrnReadPicture(uint32_t offset, uint32_t size, Rect *r, PicHandle *pic, Boolean *separator) {
    *pic = nullptr;
    *separator = 0;
    if (size < 8 + 10 || size > 0x7FFFFFF0u) return 1;
    if (!inFile(offset, size)) return eofErr;
    uint8_t rb[8];
    OSErr e = readAt(offset, rb, 8);
    if (e) return e;
    *r = Rect{get16(rb), get16(rb + 2), get16(rb + 4), get16(rb + 6)};
    Handle h = NewHandle(int32_t(size - 8));
    if (!h) return noErr;  // no memory: no picture, nothing drawn
    if ((e = readAt(offset + 8, *h, int32_t(size - 8))) != noErr) {
        DisposeHandle(h);
        return e;
    }
    if (jrnIsSeparator(reinterpret_cast<uint8_t *>(*h) + 2)) {
        DisposeHandle(h);
        *separator = 1;
        return noErr;
    }
    *pic = reinterpret_cast<PicHandle>(h);
    return noErr;
}

// ---- styled scrap -------------------------------------------------------------------------

OSErr jrnPasteStyledScrap(JrnDocHandle doc, JrnStyledText *pending, Handle scrap) {
    if (!doc || !scrap) return paramErr;
    int32_t size = GetHandleSize(scrap);
    if (size < 6) return paramErr;
    // s points straight into the block while the calls below allocate memory, so the scrap must
    // not move until the loop ends.
    HLock(scrap);
    const uint8_t *s = reinterpret_cast<const uint8_t *>(*scrap);
    int16_t n;
    std::memcpy(&n, s, 2);
    Boolean flushFirst = s[2] != 0, writeLast = s[3] != 0;
    OSErr e = noErr;
    if (flushFirst) {
        e = jrnWriteTextItem(doc, pending);
        if (!e) e = jrnTextNew(pending);
    }
    int32_t at = 6;
    for (int32_t i = 0; i < n && !e; i++) {
        if (at + 4 > size) {
            e = paramErr;
            break;
        }
        int16_t L, kind;
        std::memcpy(&L, s + at, 2);
        std::memcpy(&kind, s + at + 2, 2);
        // The whole entry must fit, its 6 extra bytes included: one at 6 with a body of 20 ends at
        // 32, where the next begins.
        if (L < 0 || at + 6 + int32_t(L) > size) {
            e = paramErr;
            break;
        }
        const uint8_t *body = s + at + 4;
        if (kind < 0) {
            if (L < 8 + 10) {
                e = paramErr;
                break;
            }
            Rect r;
            std::memcpy(&r, body, 8);
            Handle pic = NewHandle(L - 8);
            if (!pic) {
                e = memFullErr;
                break;
            }
            std::memcpy(*pic, body + 8, size_t(L - 8));
            e = jrnWritePictureItem(doc, reinterpret_cast<PicHandle>(pic), &r);
            DisposeHandle(pic);
        } else if (kind == 0) {
            if (L < jrnRulerSize) {
                e = paramErr;
                break;
            }
            // Native order, as the scrap was put by this machine.
            JrnRuler r = {};
            std::memcpy(&r.left, body, 2);
            std::memcpy(&r.right, body + 2, 2);
            std::memcpy(&r.justification, body + 4, 4);
            r.tabCount = body[8] > jrnMaxTabs ? uint8_t(jrnMaxTabs) : body[8];
            std::memcpy(&r.firstLine, body + 12, 2);
            std::memcpy(r.tabs, body + 14, 24);
            e = jrnWriteRuler(doc, &r);
        } else {
            int16_t T;
            std::memcpy(&T, body, 2);
            // The body is a 16-bit text length, the text, a pad byte if odd, a 16-bit run length
            // and runs of 6 bytes. For 5 characters the runs begin at 2 + 5 + 1 + 2 = 10.
            if (T < 0 || 2 + T + (T & 1) + 2 > L) {
                e = paramErr;
                break;
            }
            int16_t R;
            std::memcpy(&R, body + 2 + T + (T & 1), 2);
            if (R < 0 || 2 + T + (T & 1) + 2 + R > L) {
                e = paramErr;
                break;
            }
            // Run starts in the scrap count from its own text, so they move by what is already
            // pending: with 100 bytes there, a run at 4 becomes 104.
            int32_t base = pending->text ? GetHandleSize(pending->text) : 0;
            e = jrnTextAddBytes(pending, body + 2, T);
            const uint8_t *rp = body + 2 + T + (T & 1) + 2;
            for (int32_t k = 0; k + 6 <= R && !e; k += 6) {
                int16_t start, font;
                std::memcpy(&start, rp + k, 2);
                std::memcpy(&font, rp + k + 4, 2);
                JrnRun run = {uint32_t(base + start), rp[k + 2], rp[k + 3], font};
                // jrnTextAddRun would move the start to the end of the text, which is already in
                // place here, so the run is appended directly.
                e = PtrAndHand(&run, pending->runs, sizeof run);
            }
            // A text in the last entry stays pending for later output to continue, unless the
            // scrap's flag asks for it to be written.
            if (!e && (i < n - 1 || writeLast)) {
                e = jrnWriteTextItem(doc, pending);
                if (!e) e = jrnTextNew(pending);
            }
        }
        at += L + 6;
    }
    HUnlock(scrap);
    if (!e) (*doc)->changed = 1;
    return e;
}

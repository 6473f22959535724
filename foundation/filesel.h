// File selection: chooses the file a data table is opened from, imported
// from or saved to through the host's common dialogs, turns the answer into
// the open-file record, recognises the kind of file and offers the choice
// of columns before a native file is read. Keeps the file-dialog state the
// host dialogs share (format option word, older layout, transport member,
// the text-import preferences being edited). The safe save is safesave.h.
#pragma once
#include <cstdint>

#include "kit/dialog.h"

struct FileSpecRec;
struct SmdTable;

// File kind word bits.
enum : uint16_t {
    fileKindNative = 0x0001,
    fileKindText = 0x0002,
    fileKindTransport = 0x0010,
    fileKindLabel12 = 0x0020,
    fileKindLabel13 = 0x0040,
    fileKindInPlace = 0x0080,
    fileKindHtml = 0x4000,
    fileKindTemp = 0x8000,
};

OSErr fileOpenFork(ConstStr255Param name, int16_t volume, int16_t *refOut, int16_t permission);
int16_t fileSelectOpen(FileSpecRec *rec, int32_t **columnsOut, Boolean transport);
Boolean fileSelectSave(SmdTable *table);
void filePlaceDialog(int16_t id, Rect *rect);
void fileSetControlValue(DialogPtr dialog, int16_t item, int16_t value);

// The file-dialog state.
void fileSetSelectKind(int32_t value);
int32_t fileGetSelectKind(void);
void fileSetSelectMode(int16_t on);
void fileSetSaveOption(int16_t flag);
int16_t fileGetSaveOption(void);
void fileSetMemberName(const char *name);
void fileSetSelectHook(int32_t value);
int16_t fileOptLabelMode(void);
Boolean fileOptIsLabelMode(int16_t mode);
void fileOptSetLabelMode(int16_t mode);
int16_t fileOptGetByteA(int16_t i);
void fileOptSetByteA(int16_t i, int16_t value);
int16_t fileOptGetByteB(int16_t i);
void fileOptSetByteB(int16_t i, int16_t value);
void fileOptGetNameA(char *out);
void fileOptSetNameA(const char *name);
void fileOptGetNameB(char *out);
void fileOptSetNameB(const char *name);
Boolean fileOptGetFlag(void);
void fileOptSetFlag(Boolean on);
// The preferences being edited while the host's Import Text dialog runs.
void fileOptSetEditedPrefs(uint8_t *prefs);

// File-name rules of the host's file dialogs and of opening files by path:
// extensions, default names, trimming and splitting a hand-off list.
// Pascal strings are a length byte followed by the characters.
#pragma once
#include <cstdint>
#include "kit/types.h"

// Removes a final .QOB, .TXT, .XPT or .RTF (any case); 4 when removed, else 0.
int16_t hostStripFileExtension(unsigned char *pname);
// True when the part after the last dot (not the first character) is
// exactly the three letters ext in any case; ext is upper-cased in place.
bool hostFileHasExtension(const char *cname, char *ext);
// Drops trailing blanks and the blanks that start the file name.
void hostTrimFileName(char *path);
// Default name of a save dialog: pname without its extension (pname is
// shortened), name characters made safe for the dialog style, "." ext.
// out, in the program's characters as pname, holds at least 256 bytes; the
// dialog gets it converted to Windows' characters.
void hostDefaultNameRule(unsigned char *pname, const char *ext, char *out, bool explorer, bool win32s);
// New text of the File Name box when the save format changes.
void hostReplaceExtensionRule(const char *text, const char *ext, bool win32s, char *out, int32_t outSize);
// The file type of a reply that is not a native table: 'BDAT' for a name
// ending ".ZD2" in any case, else 'TEXT'.
OSType hostReplyTypeFor(OSType fType, const unsigned char *pname);
// Next path of a hand-off list starting at *pos: copies it (without its
// quotes) into out and moves *pos past its ending blank. False at the end
// of the list or when the path does not fit outSize.
bool hostNextListPath(const char *list, int32_t *pos, char *out, int32_t outSize);

// What the File Manager's modules share: name resolution and the table of
// open files.
#pragma once
#include <string>

#include "file_host.h"
#include "kit/file.h"

// A name resolved against a volume and directory. leaf is the Mac Roman
// name inside directory parID; path is its host path. With an empty leaf
// (an empty name, or one ending in ':') the target is a directory itself:
// then leaf and parID describe that directory within its parent.
struct FileTarget {
    int16_t vol = 0;
    int32_t parID = 0;
    std::string leaf;
    std::string path;
};

OSErr fileResolve(int16_t vRefNum, int32_t dirID, ConstStr255Param name, FileTarget *out);
OSErr fileResolveSpec(const FSSpec *spec, FileTarget *out);
// The directory ID of a host directory path, registered on first sight.
int32_t fileDirID(const std::string &path);
int16_t fileVolumeOf(const std::string &path);

// The file spec of a leaf name in the program's own folder.
OSErr kitProgramDirSpec(const std::string &leaf, FSSpec *spec);

// Open files (file_io.cpp).
bool fileIsOpen(const std::string &path);
void fileRenamedOpen(const std::string &from, const std::string &to, const std::string &newLeaf);
void fileExchangedOpen(const std::string &a, const std::string &b);
// Replaces the whole contents of an open file in one step: the bytes go
// into a new file beside it, written in full and flushed, which then takes
// the file's place; refNum goes on naming the file, now with the new
// contents. On any failure the file keeps its old contents.
OSErr fileReplaceContents(int16_t refNum, const void *bytes, int32_t count);

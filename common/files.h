// The files kept next to the programs, as the extras and the launcher reach them: the program's
// folder, file search with a pattern as the Windows file search behaves (the pattern matches
// ignoring case, entries come in name order ignoring case), regular files only, bounded text
// lines, and the image a cue sheet names.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr int PORT_PATH_SIZE = 1024;

// Writes the program's folder (no trailing '/') and returns 1; returns 0 and leaves the buffer
// empty when the program's path cannot be had or does not fit the buffer.
int Port_ModulePathFolder(char* buffer, int size);

// For tests: a folder that stands for the program's until null is given.
void Port_OverrideProgramFolder(const char* folder);

// The program's folder, or "." when it cannot be had.
void Port_ProgramFolder(char* buffer, int size);

// Joins a host folder and a name with '/'. Returns 0 and leaves the buffer empty when the
// joined path does not fit: a cut path could name another file.
int Port_JoinPath(char* buffer, int size, const char* folder, const char* name);

// "<program folder>/<name>". When the folder cannot be had, or the joined path does not fit,
// just name (in the current folder), and the first time a folder too long says so.
void Port_ProgramFilePath(char* buffer, int size, const char* name);

// Names (not paths) of the regular files in folder that match pattern. Empty when the folder
// cannot be read.
std::vector<std::string> FileSearch_List(const char* folder, const char* pattern);

// Case-insensitive look-up of one name in folder; returns the name as the folder spells it,
// or an empty string.
std::string FileSearch_FindName(const char* folder, const char* name);

// One entry of a folder listing.
struct FileSearchEntry {
    std::string name;
    bool isFolder = false; // a link to a folder too
    bool isLink = false;   // a symbolic link
};

// Every entry of folder but "." and "..", folders included, in name order ignoring case. Empty
// when the folder cannot be read.
std::vector<FileSearchEntry> FileSearch_ListEntries(const char* folder);

struct FileSearchCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using HostFile = std::unique_ptr<std::FILE, FileSearchCloser>;

// Opens path for reading (mode "r" or "rb") only when it is a regular file (a folder, FIFO or device is refused
// without blocking); null otherwise.
HostFile FileSearch_OpenRegular(const char* path, const char* mode);

enum FileSearchLine { FILE_LINE_END = 0, FILE_LINE_READ = 1, FILE_LINE_TOO_LONG = 2 };
// The next text line of at most size - 1 characters (with its line end) into buffer; a longer
// line is read past whole and given as too long, its text not kept.
FileSearchLine FileSearch_ReadLine(std::FILE* file, char* buffer, int size);

// The image a cue sheet names: its folder followed by the name of the first line holding
// "FILE" and a double-quoted name: 1. 0 when the sheet cannot be opened or names no image; -1,
// with a line and the buffer left empty, when the path does not fit the buffer.
int Disc_CueSheetImage(const char* cuePath, char* buffer, int size);

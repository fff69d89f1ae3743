// File search with a pattern, as the Windows file search behaves: the pattern ("*.cue") matches
// ignoring case, directories are skipped, and entries come in name order ignoring case.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Names (not paths) of the regular files in folder that match pattern. Empty when the folder
// cannot be read.
std::vector<std::string> FileSearch_List(const char* folder, const char* pattern);

// Case-insensitive look-up of one name in folder; returns the name as the folder spells it,
// or an empty string.
std::string FileSearch_FindName(const char* folder, const char* name);

// One entry of a folder listing.
struct FileSearchEntry {
    std::string name;
    bool isFolder = false;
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

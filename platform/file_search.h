// File search with a pattern, as the Windows file search behaves: the pattern ("*.cue") matches
// ignoring case, directories are skipped, and entries come in name order ignoring case.
#pragma once

#include <string>
#include <vector>

// Names (not paths) of the regular files in folder that match pattern. Empty when the folder
// cannot be read.
std::vector<std::string> FileSearch_List(const char* folder, const char* pattern);

// Case-insensitive look-up of one name in folder; returns the name as the folder spells it,
// or an empty string.
std::string FileSearch_FindName(const char* folder, const char* name);

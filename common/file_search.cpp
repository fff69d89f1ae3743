/*
 * Lists folders with case-insensitive matching and sorting, opens regular files and reads bounded
 * lines. The two name searches share ListMatching, which takes the match as a predicate and drops
 * folders; KindOf decides what counts as a folder. A folder that cannot be opened gives an empty
 * list.
 */
#include "common/file_search.h"
#include "common/regular_file.h"

#include "common/program_folder.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool NameOrder(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

struct EntryKind {
    bool isFolder;
    bool isLink;
};

// A link counts as what it leads to, and is marked as a link.
EntryKind KindOf(const char* folder, const dirent* entry)
{
    // d_type spares a stat call, but some file systems report DT_UNKNOWN, and a link's type does
    // not tell its target, so those two cases go on to stat.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return {entry->d_type == DT_DIR, false};
    char path[PORT_PATH_SIZE];
    Port_JoinPath(path, sizeof(path), folder, entry->d_name);
    struct stat info;
    const bool isLink = entry->d_type == DT_LNK || (lstat(path, &info) == 0 && S_ISLNK(info.st_mode));
    // stat follows the link; for a dangling one it fails, and the entry is a link but no folder.
    return {stat(path, &info) == 0 && S_ISDIR(info.st_mode), isLink};
}

bool IsDirectory(const char* folder, const dirent* entry)
{
    return KindOf(folder, entry).isFolder;
}

template <typename Match> std::vector<std::string> ListMatching(const char* folder, Match match)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder);
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        // Only folders are dropped: dangling links and FIFOs stay in the list, so a caller must
        // check a name before using it. The name is copied because the next readdir may overwrite
        // it.
        if (match(entry->d_name) && !IsDirectory(folder, entry))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), NameOrder);
    return names;
}

} // namespace

std::vector<std::string> FileSearch_List(const char* folder, const char* pattern)
{
    return ListMatching(folder, [pattern](const char* name) { return fnmatch(pattern, name, FNM_CASEFOLD) == 0; });
}

std::string FileSearch_FindName(const char* folder, const char* name)
{
    const auto names = ListMatching(folder, [name](const char* entry) { return strcasecmp(entry, name) == 0; });
    return names.empty() ? std::string() : names.front();
}

std::vector<FileSearchEntry> FileSearch_ListEntries(const char* folder)
{
    std::vector<FileSearchEntry> entries;
    DIR* dir = opendir(folder);
    if (!dir)
        return entries;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const EntryKind kind = KindOf(folder, entry);
        entries.push_back({entry->d_name, kind.isFolder, kind.isLink});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FileSearchEntry& a, const FileSearchEntry& b) { return NameOrder(a.name, b.name); });
    return entries;
}

HostFile FileSearch_OpenRegular(const char* path, const char* mode)
{
    return HostFile(RegularFile_Open(path, mode));
}

FileSearchLine FileSearch_ReadLine(std::FILE* file, char* buffer, int size)
{
    if (!std::fgets(buffer, size, file))
        return FILE_LINE_END;
    const size_t length = std::strlen(buffer);
    if (length + 1 < static_cast<size_t>(size) || buffer[length - 1] == '\n')
        return FILE_LINE_READ;
    // A full buffer is still a whole line when its end comes next.
    int c = std::fgetc(file);
    // With size 5, "abcd" fills the buffer and its line end is consumed here, so the text comes
    // back without '\n'. "abcde" leaves an 'e' instead and is too long.
    if (c == EOF || c == '\n')
        return FILE_LINE_READ;
    // Skips to the line's end so that the next call starts on a fresh line.
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
    buffer[0] = '\0';
    return FILE_LINE_TOO_LONG;
}

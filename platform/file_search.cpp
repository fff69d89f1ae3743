/*
 * Both look-ups go through ListMatching, which reads the folder once with the caller's name test,
 * drops directories and sorts the rest ignoring case. An unreadable folder and one without matches
 * give the same empty result.
 */
#include "platform/file_search.h"

#include "platform/program_folder.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

bool IsDirectory(const char* folder, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    // Links and entries of unknown type are left to stat, which follows links: a link to a folder
    // is skipped, a dangling one is listed.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
        return false;
    char path[PORT_PATH_SIZE];
    Port_JoinPath(path, sizeof(path), folder, entry->d_name);
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

template <typename Match> std::vector<std::string> ListMatching(const char* folder, Match match)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder);
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        if (match(entry->d_name) && !IsDirectory(folder, entry))
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

}  // namespace

std::vector<std::string> FileSearch_List(const char* folder, const char* pattern)
{
    return ListMatching(folder, [pattern](const char* name) { return fnmatch(pattern, name, FNM_CASEFOLD) == 0; });
}

std::string FileSearch_FindName(const char* folder, const char* name)
{
    const auto names = ListMatching(folder, [name](const char* entry) { return strcasecmp(entry, name) == 0; });
    // Of names that differ only in case, either may come first, since the sort treats them as
    // equal.
    return names.empty() ? std::string() : names.front();
}

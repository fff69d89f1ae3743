/*
 * Works out the program's folder from the link /proc/self/exe, unless an override is set, and
 * joins file names to it. Port_ModulePathFolder reports failure, while Port_ProgramFolder and
 * Port_ProgramFilePath fall back to the current folder and return nothing to check. The override
 * affects later calls only, so it has to be set before the first path is asked for.
 */
#include "common/program_folder.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string s_folderOverride;

} // namespace

void Port_OverrideProgramFolder(const char* folder)
{
    s_folderOverride = folder ? folder : "";
}

int Port_ModulePathFolder(char* buffer, int size)
{
    if (size <= 0)
        return 0;
    buffer[0] = '\0';
    if (!s_folderOverride.empty()) {
        const int written = std::snprintf(buffer, size, "%s", s_folderOverride.c_str());
        return written >= 0 && written < size ? 1 : 0;
    }
    char path[PORT_PATH_SIZE];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
    // readlink neither terminates the text nor reports a cut, so a completely filled buffer counts
    // as too long.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof(path)))
        return 0;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return 0;
    // The root folder keeps its slash so that joined names stay absolute.
    const size_t folderLength = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (folderLength >= static_cast<size_t>(size))
        return 0;
    std::memcpy(buffer, path, folderLength);
    buffer[folderLength] = '\0';
    return 1;
}

void Port_ProgramFolder(char* buffer, int size)
{
    if (!Port_ModulePathFolder(buffer, size))
        std::snprintf(buffer, size, ".");
}

int Port_JoinPath(char* buffer, int size, const char* folder, const char* name)
{
    if (size <= 0)
        return 0;
    const size_t length = std::strlen(folder);
    const bool hasSlash = length > 0 && folder[length - 1] == '/';
    const int joined = std::snprintf(buffer, size, hasSlash ? "%s%s" : "%s/%s", folder, name);
    if (joined >= 0 && joined < size)
        return 1;
    // A cut path could name another file, so the buffer is emptied.
    buffer[0] = '\0';
    return 0;
}

void Port_ProgramFilePath(char* buffer, int size, const char* name)
{
    char folder[PATH_MAX];
    if (Port_ModulePathFolder(folder, sizeof(folder)) && Port_JoinPath(buffer, size, folder, name))
        return;
    static bool told = false;
    // The folder is empty when it could not be found, and then the fallback is silent; text in it
    // means that a path did not fit.
    if (folder[0] != '\0' && !told) {
        told = true;
        std::fprintf(stderr,
                     "[brenmoriat] the program's folder is too long for its files' paths: using the current folder\n");
    }
    std::snprintf(buffer, size, "%s", name);
}

/*
 * Finds the folder of the running executable through Linux's /proc/self/exe link, unless an
 * override is set, and joins folder and file names. Port_ProgramFolder falls back to "." when the
 * folder is not found or does not fit.
 */
#include "platform/program_folder.h"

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
    // readlink cuts a long path without an error and adds no terminator, so a completely filled
    // buffer counts as cut.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof(path)))
        return 0;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return 0;
    // The root folder keeps its slash so that joined names stay absolute.
    const size_t folderLength = slash == path ? 1 : static_cast<size_t>(slash - path);
    // For /opt/game/run the folder is 9 characters long, so size must be at least 10 to leave room
    // for the terminator.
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
    const size_t length = std::strlen(folder);
    const bool hasSlash = length > 0 && folder[length - 1] == '/';
    const int written = std::snprintf(buffer, size, hasSlash ? "%s%s" : "%s/%s", folder, name);
    return written >= 0 && written < size ? 1 : 0;
}

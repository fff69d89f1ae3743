/*
 * Takes the open temporary file from the caller, who must have it on the target's file system
 * because rename cannot cross to another. ReplaceFile_Commit closes the descriptor even when
 * writing failed, so the caller must not use it again.
 */
#include "common/replace_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

bool WriteWhole(int descriptor, const void* bytes, size_t size)
{
    const auto* at = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(descriptor, at + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    // The flush comes before the rename; otherwise a crash could leave the new name on missing
    // data.
    return fsync(descriptor) == 0;
}

} // namespace

bool ReplaceFile_Target(const char* path, char* target, size_t size)
{
    char resolved[PATH_MAX];
    const char* chosen = realpath(path, resolved) ? resolved : path;
    const int length = std::snprintf(target, size, "%s", chosen);
    return length >= 0 && static_cast<size_t>(length) < size;
}

bool ReplaceFile_Commit(int descriptor, const char* temporary, const char* target, const void* bytes, size_t size)
{
    bool written = WriteWhole(descriptor, bytes, size);
    // close can report a write error that write did not.
    if (close(descriptor) != 0)
        written = false;
    if (written && std::rename(temporary, target) == 0)
        return true;
    unlink(temporary);
    return false;
}

/*
 * Opens first and checks the kind on the open descriptor, so the file checked is the one later
 * read even if the name is replaced in between.
 */
#include "common/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* RegularFile_Open(const char* path, const char* mode)
{
    // Without O_NONBLOCK the open of a FIFO waits for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int reason = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        // close may change errno, so the reason is set after it.
        errno = reason;
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = fdopen(fd, mode);
    // Once fdopen succeeds the FILE owns the descriptor; until then it has to be closed here.
    if (!file)
        close(fd);
    return file;
}

int64_t RegularFile_Size(FILE* file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

bool RegularFile_IsReadable(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, R_OK) == 0;
}

// Files opened by name are regular files. A FIFO would block the open or the first read for
// ever, a device such as /dev/zero reads without end, and a folder opens but cannot be read;
// all of them are refused at once. Readers bound their loops by the size given here.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens path for reading (mode "r" or "rb") when it is a regular file; else null, with errno
// EISDIR for a folder and EINVAL for any other kind. Never blocks.
FILE* RegularFile_Open(const char* path, const char* mode);

// The size in bytes of an open file; -1 when it cannot be had.
int64_t RegularFile_Size(FILE* file);

// True when path (after its links) is a regular file that can be opened for reading.
bool RegularFile_IsReadable(const char* path);

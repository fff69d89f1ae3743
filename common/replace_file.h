// Files replaced whole: the new bytes go to a temporary file beside the old one, are flushed to
// the disk, and the temporary file is renamed over the old one, so that a full disk, a failed
// write or a crash leaves the old file as it was. Used by the settings writer and the cards.
#pragma once

#include <cstddef>

// Where a file reached through a symbolic link is replaced: where the link leads (the link
// stays), or path itself when it does not resolve. False when the path does not fit.
bool ReplaceFile_Target(const char* path, char* target, size_t size);

// Writes size bytes to descriptor, the open temporary file, flushes them to the disk, closes it
// and renames it over target. On any failure the temporary file is removed and target is left
// as it was. True when target holds the bytes.
bool ReplaceFile_Commit(int descriptor, const char* temporary, const char* target, const void* bytes, size_t size);

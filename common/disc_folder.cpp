/*
 * Turns a folder or a cue sheet into the path of one disc image. The folder searches try
 * candidates in a fixed order and stop at the first readable one; the cue sheet reader looks for a
 * quoted name and joins it to the sheet's folder. Results go into the caller's buffer.
 */
#include "common/disc_folder.h"

#include "common/file_search.h"
#include "common/program_folder.h"
#include "common/regular_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void Disc_FolderPath(char* buffer, int size)
{
    Port_ProgramFilePath(buffer, size, "disc");
}

int Disc_FindFirstFile(const char* folder, const char* pattern, char* buffer, int size)
{
    // A dangling link, a link loop or a FIFO that sorts first must not hide a disc after it.
    for (const std::string& name : FileSearch_List(folder, pattern)) {
        if (Port_JoinPath(buffer, size, folder, name.c_str()) && RegularFile_IsReadable(buffer))
            return 1;
    }
    // A candidate that failed the check may have left its path here, so the buffer is emptied
    // before 0 is returned.
    if (size > 0)
        buffer[0] = '\0';
    return 0;
}

int Disc_FindImage(char* buffer, int size)
{
    char folder[PORT_PATH_SIZE];
    Disc_FolderPath(folder, sizeof(folder));
    for (const char* pattern : {"*.cue", "*.bin", "*.img"})
        if (Disc_FindFirstFile(folder, pattern, buffer, size))
            return 1;
    return 0;
}

int Disc_CueSheetImage(const char* cuePath, char* buffer, int size)
{
    HostFile cue = FileSearch_OpenRegular(cuePath, "r");
    if (!cue)
        return 0;
    // Names are relative to the sheet's folder; either slash may end it.
    const char* slash = std::strrchr(cuePath, '/');
    const char* backslash = std::strrchr(cuePath, '\\');
    const char* folderEnd = std::max(slash, backslash);
    // The later slash ends the folder: "discs/a.cue" gives length 6, and the name "b.bin" becomes
    // "discs/b.bin". With no slash the length is 0 and the name stands alone.
    const int folderLength = folderEnd ? static_cast<int>(folderEnd - cuePath + 1) : 0;

    char line[1024];
    // The size taken here bounds the loop, so a sheet that grows meanwhile cannot keep it running.
    const int64_t sheetSize = RegularFile_Size(cue.get());
    while (ftello(cue.get()) < sheetSize && std::fgets(line, sizeof(line), cue.get())) {
        const char* file = std::strstr(line, "FILE");
        const char* open = file ? std::strchr(file, '"') : nullptr;
        const char* close = open ? std::strchr(open + 1, '"') : nullptr;
        if (!close)
            continue;
        const int written = std::snprintf(buffer, size, "%.*s%.*s", folderLength, cuePath,
                                          static_cast<int>(close - open - 1), open + 1);
        // snprintf returns the full length needed, so a result equal to size has already lost a
        // character.
        if (written >= 0 && written < size)
            return 1;
        std::fprintf(stderr, "[brenmoriat] the image that cue sheet '%s' names has a path too long\n", cuePath);
        if (size > 0)
            buffer[0] = '\0';
        return -1;
    }
    return 0;
}

void Disc_ResolveCueSheet(const char* cuePath, char* buffer, int size)
{
    if (Disc_CueSheetImage(cuePath, buffer, size) != 0)
        return; // found, or refused with the buffer left empty
    std::snprintf(buffer, size, "%s", cuePath);
    // A sheet that does not open and one that names no image both give 0 above; opening it again
    // tells them apart.
    if (!FileSearch_OpenRegular(cuePath, "r"))
        std::fprintf(stderr, "[brenmoriat] cannot open cue sheet '%s'\n", cuePath);
}

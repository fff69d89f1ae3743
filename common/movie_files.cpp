/*
 * Finds a movie's bytes in two stages: the loose file in the movies folder comes first, and the
 * disc images there are searched only when it gives nothing. Movie_LoadFile drives both and passes
 * Movie_ReadFromImage to Movie_FindImage as the test, so the image that passes has already left
 * its bytes in the MovieImageRead. An absent file and an unreadable one look the same to the
 * caller: an empty vector.
 */
#include "common/movie_files.h"

#include "common/iso_image.h"
#include "common/files.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr std::array<const char*, 3> IMAGE_PATTERNS = {"*.iso", "*.bin", "*.img"};

// The whole regular file; empty when it cannot be read whole or is empty.
std::vector<uint8_t> ReadWholeFile(const char* path)
{
    HostFile file = FileSearch_OpenRegular(path, "rb");
    struct stat info {};
    if (!file || fstat(fileno(file.get()), &info) != 0 || info.st_size < 1)
        return {};
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        return {};
    }
    // A file that shrank after fstat is refused here, where it would otherwise be returned with a
    // tail of zeros.
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return {};
    return bytes;
}

} // namespace

void Movie_FolderNextToProgram(const char* name, char* buffer, int size)
{
    char folder[PORT_PATH_SIZE];
    if (!Port_ModulePathFolder(folder, sizeof(folder)) || !Port_JoinPath(buffer, size, folder, name))
        std::snprintf(buffer, size, "%s", name);
}

void Movie_MoviesFolder(char* buffer, int size)
{
    Movie_FolderNextToProgram("movies", buffer, size);
}

int Movie_NameFromPath(const char* path, bool upper, char* name, int size)
{
    while (*path == '/' || *path == '\\')
        ++path;
    int length = 0;
    // The size must be at least 1, as the terminator is written even when no character fits.
    // "\INTRO.STR;1" gives "intro" in lower case.
    while (path[length] && path[length] != '.' && path[length] != ';' && length < MOVIE_NAME_SIZE - 1 &&
           length < size - 1) {
        // toupper and tolower are undefined for negative values, which a plain char above 0x7F can
        // be.
        const unsigned char c = static_cast<unsigned char>(path[length]);
        name[length] = static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
        ++length;
    }
    name[length] = '\0';
    return length > 0 ? 1 : 0;
}

int Movie_FindLooseFile(const char* name, char* path, int size)
{
    char folder[PORT_PATH_SIZE];
    Movie_MoviesFolder(folder, sizeof(folder));
    const std::string found = FileSearch_FindName(folder, name);
    return !found.empty() && Port_JoinPath(path, size, folder, found.c_str()) ? 1 : 0;
}

std::vector<uint8_t> Movie_LoadFile(const char* name)
{
    char path[PORT_PATH_SIZE];
    if (Movie_FindLooseFile(name, path, sizeof(path))) {
        std::vector<uint8_t> loose = ReadWholeFile(path);
        // An empty or unreadable loose file does not hide the copy in an image.
        if (!loose.empty())
            return loose;
    }
    MovieImageRead read{name, {}};
    return Movie_FindImage(Movie_ReadFromImage, &read) ? std::move(read.bytes) : std::vector<uint8_t>{};
}

int Movie_FindImage(MovieImageTest test, MovieImageRead* read)
{
    char folder[PORT_PATH_SIZE];
    Movie_MoviesFolder(folder, sizeof(folder));
    for (const char* pattern : IMAGE_PATTERNS)
        for (const std::string& image : FileSearch_List(folder, pattern)) {
            char path[PORT_PATH_SIZE];
            if (Port_JoinPath(path, sizeof(path), folder, image.c_str()) && test(path, read))
                return 1;
        }
    return 0;
}

int Movie_ReadFromImage(const char* imagePath, MovieImageRead* read)
{
    IsoImage image;
    uint32_t extent = 0, size = 0;
    struct stat info {};
    // The INT32_MAX bounds keep the casts for Iso_ReadFileBytes below from changing the values.
    if (!Iso_OpenImage(&image, imagePath) || !Iso_FindFile(&image, read->name, &extent, &size) || size == 0 ||
        size > INT32_MAX || extent > INT32_MAX || fstat(fileno(image.file.get()), &info) != 0 || size > info.st_size)
        return 0; // a size the image cannot hold is not allocated
    try {
        read->bytes.assign(size, 0);
    } catch (const std::bad_alloc&) {
        read->bytes.clear();
        return 0;
    }
    if (!Iso_ReadFileBytes(&image, static_cast<int32_t>(extent), static_cast<int32_t>(size), read->bytes.data())) {
        // Half-read bytes must not stay behind, since the same struct goes on to the next image.
        read->bytes.clear();
        return 0;
    }
    return 1;
}

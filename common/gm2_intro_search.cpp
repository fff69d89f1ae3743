/*
 * Looks for one movie file in the gm2 folder and answers with the file that holds it, a byte
 * offset and a size, so a loose copy and one inside a disc image are described in the same terms.
 * Pss_FindIntro tries the loose file first and opens the .iso images only when that fails; the
 * first image with the movie ends the search. Mods_Gm2IntroCheck runs the same search, drops the
 * position and puts the failure reason into instructions for the user.
 */
#include "common/gm2_intro_search.h"

#include "common/iso_image.h"
#include "common/movie_files.h"
#include "common/byte_order.h"
#include "common/files.h"

#include <array>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int64_t DESCRIPTOR_POSITION = 32768; // sector 16 of 2048-byte sectors
constexpr int ISO_ROOT_EXTENT = 158;
constexpr int ISO_ROOT_SIZE = 166;

// The movie inside one image: its byte offset and size.
bool FindInImage(const char* imagePath, int64_t* offset, int64_t* size)
{
    HostFile file = FileSearch_OpenRegular(imagePath, "rb");
    std::array<uint8_t, ISO_USER_DATA_SIZE> descriptor;
    // The signature starts at byte 1, after the descriptor's type byte. It is tested before the
    // root fields are used, since without it they would be arbitrary bytes.
    if (!file || !Iso_ReadAt(file.get(), DESCRIPTOR_POSITION, descriptor.data(), ISO_USER_DATA_SIZE) ||
        std::string_view(reinterpret_cast<const char*>(&descriptor[1]), 5) != "CD001")
        return false;
    // Both reads are dereferenced without a test because the later one ends at byte 170 of a
    // 2048-byte array.
    const uint32_t rootExtent = *ByteOrder_ReadLe32(descriptor, ISO_ROOT_EXTENT);
    const uint32_t rootSize = *ByteOrder_ReadLe32(descriptor, ISO_ROOT_SIZE);
    uint32_t folderExtent = 0, folderSize = 0, extent = 0, bytes = 0;
    // The root directory gives the place of the PSS folder, and that folder gives the movie. The
    // outputs are set only after both steps, so an image without the movie leaves them untouched.
    if (!Iso_FindInPs2Image(file.get(), rootExtent, rootSize, "PSS", &folderExtent, &folderSize) ||
        !Iso_FindInPs2Image(file.get(), folderExtent, folderSize, PSS_INTRO_NAME, &extent, &bytes))
        return false;
    *offset = static_cast<int64_t>(extent) * ISO_USER_DATA_SIZE;
    *size = bytes;
    return true;
}

} // namespace

void Pss_Gm2Folder(char* buffer, int size)
{
    Movie_FolderNextToProgram("gm2", buffer, size);
}

int Pss_FindIntro(char* path, int pathSize, int64_t* offset, int64_t* size, char* message, int messageSize)
{
    char folder[PORT_PATH_SIZE];
    Pss_Gm2Folder(folder, sizeof(folder));
    struct stat info {};
    if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::snprintf(message, messageSize, "There is no gm2 folder next to the game.");
        return 0;
    }
    const std::string loose = FileSearch_FindName(folder, PSS_INTRO_NAME);
    char candidate[PORT_PATH_SIZE];
    // A folder of this name fails the regular-file test and the search goes on to the images. The
    // result path is joined last, once the candidate is known to be usable.
    if (!loose.empty() && Port_JoinPath(candidate, sizeof(candidate), folder, loose.c_str()) &&
        stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && Port_JoinPath(path, pathSize, folder, loose.c_str())) {
        *offset = 0;
        *size = static_cast<int64_t>(info.st_size);
        return 1;
    }
    // An image that cannot be read or lacks the movie is passed over and the next one tried. A
    // movie at extent 1000 is reported at byte 1000 * 2048 = 2048000.
    for (const std::string& image : FileSearch_List(folder, "*.iso"))
        if (Port_JoinPath(candidate, sizeof(candidate), folder, image.c_str()) &&
            FindInImage(candidate, offset, size) && Port_JoinPath(path, pathSize, folder, image.c_str()))
            return 1;
    std::snprintf(message, messageSize,
                  "The gm2 folder has neither an image of the PlayStation 2 disc of Gravenmark 2 (.iso) nor its %s.",
                  PSS_INTRO_NAME);
    return 0;
}

int Mods_Gm2IntroCheck(char* message, int size)
{
    char path[PORT_PATH_SIZE];
    char reason[PSS_MESSAGE_SIZE];
    int64_t offset = 0, bytes = 0;
    if (Pss_FindIntro(path, sizeof(path), &offset, &bytes, reason, sizeof(reason)))
        return 1;
    char folder[PORT_PATH_SIZE];
    Pss_Gm2Folder(folder, sizeof(folder));
    std::snprintf(message, size,
                  "This mod plays the intro movie from your own copy of Gravenmark 2 for PlayStation 2, which has it "
                  "among its extras.\n\nPlace your image of its disc (the .iso file) in this folder:\n\n%s\n\nthen "
                  "choose Yes again.\n\n(%s)",
                  folder, reason);
    return 0;
}

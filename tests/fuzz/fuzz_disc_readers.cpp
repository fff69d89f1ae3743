// Other discs' images: the input is the user data from sector 16 on (the volume descriptor,
// directories, an archive), after 16 empty sectors, in the form its first byte picks.
#include "common/earlier_image.h"
#include "common/iso_image.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int form = data[0] % 3; // user data at 0, 16 or 24
    ++data;
    --size;
    std::vector<uint8_t> user(16 * ISO_USER_DATA_SIZE, 0);
    user.insert(user.end(), data, data + size);
    user.resize((user.size() + ISO_USER_DATA_SIZE - 1) / ISO_USER_DATA_SIZE * ISO_USER_DATA_SIZE, 0);
    std::vector<uint8_t> image;
    if (form == 0) {
        image = user;
    } else {
        for (size_t at = 0; at < user.size(); at += ISO_USER_DATA_SIZE) {
            uint8_t sector[ISO_RAW_SECTOR_SIZE] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
            sector[15] = form == 1 ? 1 : 2;
            std::memcpy(sector + (form == 1 ? 16 : 24), &user[at], ISO_USER_DATA_SIZE);
            image.insert(image.end(), sector, sector + sizeof(sector));
        }
    }
    const char* path = Fuzz_WriteInput(image.data(), image.size());
    if (!path)
        return 0;

    IsoImage iso;
    if (Iso_OpenImage(&iso, path)) {
        uint32_t extent = 0, bytes = 0;
        if (Iso_FindFile(&iso, "INTRO.RPL", &extent, &bytes) && bytes <= 65536) {
            std::vector<uint8_t> file(bytes);
            Iso_ReadFileBytes(&iso, static_cast<int32_t>(extent), static_cast<int32_t>(bytes), file.data());
        }
        // The root as a PS2 directory, from the descriptor's fields.
        uint8_t descriptor[ISO_USER_DATA_SIZE];
        if (Iso_ReadFileBytes(&iso, ISO_DESCRIPTOR_SECTOR, sizeof(descriptor), descriptor))
            Iso_FindInPs2Image(iso.file.get(), Iso_ReadU32Le(descriptor + 158), Iso_ReadU32Le(descriptor + 166),
                               "GM2.PSS", &extent, &bytes);
    }
    if (auto archive = Earlier_OpenImage(path))
        archive.reset();
    Earlier_ReadProtoFile(path, "\\vael2\\object\\glphicon\\glphicon.crm");
    return 0;
}

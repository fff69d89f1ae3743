/*
 * Resolves the input as a cue sheet twice, the second time into 16 bytes, too few for longer
 * paths.
 */
#include "common/disc_folder.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = Fuzz_WriteInput(data, size);
    if (!path)
        return 0;
    char image[1024];
    Disc_ResolveCueSheet(path, image, sizeof(image));
    char small[16];
    Disc_ResolveCueSheet(path, small, sizeof(small));
    return 0;
}

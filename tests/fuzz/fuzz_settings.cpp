/*
 * Writes the input to the scratch file and reads it as an ini into zeroed settings, ignoring the
 * result.
 */
#include "common/settings.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = Fuzz_WriteInput(data, size);
    if (!path)
        return 0;
    PortSettings settings;
    std::memset(&settings, 0, sizeof(settings));
    Settings_ReadIni(&settings, path);
    return 0;
}

// The areas index of an extracted prototype, as the reader finds it in the proto folder.
#include "common/earlier_index.h"
#include "common/program_folder.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Both callbacks drop their arguments, since only the parsing is exercised.
void OnUnit(void*, const char*, int32_t)
{
}
void OnFile(void*, const char*, int32_t, uint32_t, int32_t)
{
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process ID gives parallel fuzzers separate folders, so none overwrites another's index.
    static const std::string program = "/tmp/brenmoriat-fuzz-index-" + std::to_string(getpid());
    // Runs once per process, ahead of the first fopen, which creates no missing folders.
    static const bool made = [] {
        std::filesystem::create_directories(program + "/proto/1999-02-16/areas");
        Port_OverrideProgramFolder(program.c_str());
        return true;
    }();
    (void)made;
    FILE* file = std::fopen((program + "/proto/1999-02-16/areas/index.txt").c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    // Closing flushes the buffered bytes before the reader looks for the index.
    std::fclose(file);
    Earlier_ReadIndex("1999-02-16", OnUnit, OnFile, nullptr);
    return 0;
}

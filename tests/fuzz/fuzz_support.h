// The readers under fuzzing take file paths: each input is written to one scratch file, in a
// folder of its own that goes with the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

struct FuzzScratch {
    std::string folder;
    std::string path; // empty when no folder could be made
    FuzzScratch()
    {
        char pattern[] = "/tmp/brenmoriat-fuzz-XXXXXX";
        if (mkdtemp(pattern)) {
            folder = pattern;
            path = folder + "/input";
        }
    }
    ~FuzzScratch()
    {
        if (path.empty())
            return;
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
};

inline const char* Fuzz_WriteInput(const uint8_t* data, size_t size)
{
    static FuzzScratch scratch;
    if (scratch.path.empty())
        return nullptr;
    FILE* file = std::fopen(scratch.path.c_str(), "wb");
    if (!file)
        return nullptr;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return scratch.path.c_str();
}

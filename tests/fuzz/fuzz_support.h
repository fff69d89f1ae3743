// The readers under fuzzing take file paths: each input is written to one scratch file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

inline const char* Fuzz_WriteInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/brenmoriat-fuzz-" + std::to_string(getpid());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return nullptr;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path.c_str();
}

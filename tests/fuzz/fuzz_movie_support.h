// The movie fuzz targets' shared pieces: a program stream read from the input in memory, and
// movie services that open a pretend device and drop what is queued.
#pragma once

#include "extras/program_stream.h"
#include "platform/api/movie_output.h"

#include <algorithm>
#include <cstring>

struct FuzzMemorySource {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

inline int32_t FuzzReadMemory(void* source, uint8_t* destination, int32_t length)
{
    auto* memory = static_cast<FuzzMemorySource*>(source);
    const size_t n = std::min<size_t>(static_cast<size_t>(length), memory->size - memory->at);
    std::memcpy(destination, memory->data + memory->at, n);
    memory->at += n;
    return static_cast<int32_t>(n);
}

// One reader for the whole run: its buffer is large, and making it anew for each input would
// take most of the fuzzer's time.
inline void FuzzOpenStream(PssReader* reader, FuzzMemorySource* source)
{
    reader->held = 0;
    reader->offset = 0;
    reader->ended = false;
    reader->read = FuzzReadMemory;
    reader->source = source;
    reader->remaining = static_cast<int64_t>(source->size);
}

constexpr MovieServices FUZZ_MOVIE_SERVICES = {
    [] { return uint64_t(0); },
    [] { return uint64_t(1000); },
    [](uint32_t) {},
    [](int32_t) { return 1u; },
    [](uint32_t, const int16_t*, uint32_t) {},
    [](uint32_t) { return 0u; },
    [](uint32_t) {},
    [](uint32_t) {},
};

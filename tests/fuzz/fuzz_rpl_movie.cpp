#include "extras/rpl_movie.h"

#include <vector>

// A PC movie: the header and catalogue, then every chunk's Escape 130 frame and ADPCM sound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RplHeader header;
    if (!Rpl_ParseHeader(&header, std::span<const uint8_t>(data, size)))
        return 0;
    // Large pictures are allowed by the header; the fuzzer's time is better spent on small ones.
    if (static_cast<int64_t>(header.width) * header.height > 256 * 256)
        return 0;
    RplDecoder decoder;
    if (!Rpl_AllocateDecoder(&decoder, header.width, header.height))
        return 0;
    std::vector<uint8_t> rgb(static_cast<size_t>(header.width) * header.height * 3);
    RplSoundState sound;
    for (const RplChunk& chunk : header.chunks) {
        Rpl_DecodeVideoFrame(&decoder, data + chunk.offset, chunk.videoBytes, rgb.data());
        std::vector<int16_t> samples(static_cast<size_t>(chunk.soundBytes) * 4 + 4);
        Rpl_DecodeSound(&sound, header.channels, data + chunk.offset + chunk.videoBytes, chunk.soundBytes,
                        samples.data());
    }
    return 0;
}

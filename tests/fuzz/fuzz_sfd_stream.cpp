#include "extras/adx.h"
#include "tests/fuzz/fuzz_movie_support.h"

#include <vector>

// A Dreamcast movie: the program stream's packets and the ADX sound collected from its audio
// packets, decoded to the end whatever its header and blocks claim.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzMemorySource source{data, size};
    static PssReader reader;
    FuzzOpenStream(&reader, &source);
    AdxStream adx;
    std::vector<int16_t> frames(2 * 512);
    PsPacket packet{};
    while (Pss_NextPacket(&reader, &packet)) {
        if (packet.stream == PS_AUDIO_STREAM)
            Adx_Append(&adx, packet.payload, packet.length);
        if (Adx_ParseHeader(&adx))
            Adx_DecodeFrames(&adx, frames.data(), 512);
    }
    return 0;
}

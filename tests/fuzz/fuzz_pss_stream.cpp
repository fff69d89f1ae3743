#include "extras/pss_sound.h"
#include "tests/fuzz/fuzz_movie_support.h"

// The sequel's intro: the program stream's packets and the SShd/SSbd sound of its private
// packets, de-interleaved whatever the header claims.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MovieOut_SetServices(&FUZZ_MOVIE_SERVICES);
    FuzzMemorySource source{data, size};
    static PssReader reader;
    FuzzOpenStream(&reader, &source);
    PssAudio audio;
    PsPacket packet{};
    while (Pss_NextPacket(&reader, &packet))
        if (packet.stream == PS_PRIVATE_STREAM_1)
            Pss_QueueAudio(&audio, packet.payload, packet.length);
    return 0;
}

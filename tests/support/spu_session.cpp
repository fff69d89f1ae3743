/*
 * Starts the sound processor in a known state, loads its RAM and mixes frames on demand.
 * Test_StartSpu comes first, as the others use the processor it initialises.
 */
#include "tests/support/spu_session.h"

#include "platform/audio_output.h"
#include "platform/spu.h"

#include <cstdlib>

void Test_StartSpu()
{
    // Must precede Spu_Init; the final 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Spu_Init();
    Spu_PauseOutput(1);
    static const std::vector<uint8_t> zeros(SPU_RAM_SIZE, 0);
    Test_LoadSoundRam(0, zeros);
    Spu_SetReverb(0);
    Spu_SetReverbVoices(0, 0xFFFFFF);
    Spu_SetReverbMode(0);
    Spu_SetMasterVolume(0x3FFF, 0x3FFF);
}

void Test_LoadSoundRam(uint32_t address, std::span<const uint8_t> bytes)
{
    Spu_SetTransferAddress(address);
    Spu_Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Spu_CompleteTransfer(1);
}

std::vector<int16_t> Test_Mix(int frames)
{
    std::vector<int16_t> out(2 * static_cast<size_t>(frames));
    SpuLock lock;
    Spu_Mix(out.data(), static_cast<uint32_t>(frames) * 4);
    return out;
}

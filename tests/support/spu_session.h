// A sound processor for a test or a benchmark: started on SDL's dummy audio driver with its
// device paused, so that nothing but the caller pulls the mixer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Spu_Init with the output paused; then sound RAM zeroed, reverb off and on no voice, master
// volume full.
void Test_StartSpu();
// Copies bytes into sound RAM at address (a multiple of 8) and completes the transfer.
void Test_LoadSoundRam(uint32_t address, std::span<const uint8_t> bytes);
// frames stereo frames from Spu_Mix, in one call, under the SPU mutex.
std::vector<int16_t> Test_Mix(int frames);

// Spu_Mix with all 24 voices playing looped tones, every voice feeding the reverb (Hall).
// Arguments: frames per call, and the pitches: 0 all at the native rate (0x1000), 1 spread from
// 0x0800 to 0x2A80 (1.6 times native on average, more blocks to decode). x_real_time is the
// audio produced per second of mixing, in seconds.
#include "platform/spu.h"
#include "platform/spu_adpcm.h"
#include "tests/support/adpcm_encoder.h"
#include "tests/support/spu_session.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void StartVoices(bool spread)
{
    Test_StartSpu();
    std::vector<int16_t> tone(ADPCM_BLOCK_SAMPLES * 16);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = static_cast<int16_t>(6000 * std::sin(n * 2 * M_PI * 3 / tone.size()));
    std::vector<uint8_t> blocks = Adpcm_EncodeBlocks(tone);
    Adpcm_SetBlockFlags(blocks, 0, SPU_BLOCK_LOOP_START);
    Adpcm_SetBlockFlags(blocks, 15, SPU_BLOCK_LOOP_END | SPU_BLOCK_LOOP_REPEAT);
    Test_LoadSoundRam(0x1000, blocks);

    Spu_SetReverbMode(0x105);
    Spu_SetReverbDepth(0x3000, 0x3000);
    Spu_SetReverbVoices(1, 0xFFFFFF);
    Spu_SetReverb(1);
    for (int v = 0; v < SPU_VOICES; ++v) {
        Spu_SetVoiceAddress(v, 0x1000);
        Spu_SetVoicePitch(v, static_cast<uint16_t>(spread ? 0x0800 + v * 0x0180 : 0x1000));
        Spu_SetVoiceVolume(v, 0x0800, 0x0600);
        Spu_SetVoiceEnvelope(v, 0x20, 8, 0x7F, 0x10, 10, 1, 1, 3);
    }
    Spu_KeyOnOff(1, 0xFFFFFF);
}

void BM_SpuMix24VoicesReverb(benchmark::State& state)
{
    StartVoices(state.range(1) != 0);
    const int frames = static_cast<int>(state.range(0));
    std::vector<int16_t> out(2 * frames);
    for (auto _ : state) {
        Spu_Mix(out.data(), static_cast<uint32_t>(frames) * 4);
        benchmark::DoNotOptimize(out.data());
    }
    uint8_t states[SPU_VOICES];
    Spu_GetVoiceStates(states);
    for (uint8_t s : states)
        if (s != 1)
            state.SkipWithError("a voice stopped");
    state.counters["x_real_time"] =
        benchmark::Counter(double(frames) / SPU_OUTPUT_RATE, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SpuMix24VoicesReverb)->ArgsProduct({{512, 2048}, {0, 1}});

} // namespace

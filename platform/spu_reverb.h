// The sound processor's reverb unit: presets, its work area in sound RAM and the 22050 Hz step.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

constexpr int SPU_REVERB_REGISTERS = 32;
constexpr uint32_t SPU_REVERB_OFF_START = 0x7FFF0; // a work area starting here means no reverb

// Register numbers in hardware order; addresses and offsets are in 8-byte units.
enum SpuReverbRegister : int {
    REVERB_APF1_OFFSET,
    REVERB_APF2_OFFSET,
    REVERB_IIR_VOLUME,
    REVERB_COMB1_VOLUME,
    REVERB_COMB2_VOLUME,
    REVERB_COMB3_VOLUME,
    REVERB_COMB4_VOLUME,
    REVERB_WALL_VOLUME,
    REVERB_APF1_VOLUME,
    REVERB_APF2_VOLUME,
    REVERB_SAME_LEFT,
    REVERB_SAME_RIGHT,
    REVERB_COMB1_LEFT,
    REVERB_COMB1_RIGHT,
    REVERB_COMB2_LEFT,
    REVERB_COMB2_RIGHT,
    REVERB_SAME_SOURCE_LEFT,
    REVERB_SAME_SOURCE_RIGHT,
    REVERB_DIFF_LEFT,
    REVERB_DIFF_RIGHT,
    REVERB_COMB3_LEFT,
    REVERB_COMB3_RIGHT,
    REVERB_COMB4_LEFT,
    REVERB_COMB4_RIGHT,
    REVERB_DIFF_SOURCE_LEFT,
    REVERB_DIFF_SOURCE_RIGHT,
    REVERB_APF1_LEFT,
    REVERB_APF1_RIGHT,
    REVERB_APF2_LEFT,
    REVERB_APF2_RIGHT,
    REVERB_INPUT_VOLUME_LEFT,
    REVERB_INPUT_VOLUME_RIGHT,
};

struct SpuReverbPreset {
    uint16_t areaStart; // 8-byte units
    std::array<uint16_t, SPU_REVERB_REGISTERS> registers;
};
extern const std::array<SpuReverbPreset, 10> g_SpuReverbPresets;

struct SpuReverb {
    // Written without the SPU mutex by the engine's setters.
    std::atomic<int> on;
    std::atomic<uint32_t> voiceMask;            // bit n: voice n feeds the reverb
    std::atomic<int16_t> depthLeft, depthRight; // the reverb's output volumes
    int mode;                                   // 0-9
    std::array<uint16_t, SPU_REVERB_REGISTERS> registers;
    uint32_t start;   // work-area start, byte address
    uint32_t current; // byte address, start to 0x7FFFE
    int32_t heldLeft, heldRight;
    int32_t inputLeft, inputRight; // sums of two frames' sends
    int halfRatePhase;             // 1: the next frame runs a step
};

// Mode stored, registers from the preset, held outputs and depths cleared.
void Spu_LoadReverbPreset(SpuReverb* reverb, int mode);

// One reverb step on the work area in ram with the two inputs; sets the held outputs.
void Spu_ReverbStep(SpuReverb* reverb, uint8_t* ram, int32_t inputLeft, int32_t inputRight);

// Runs the reverb over n frames: sends in, held outputs added to dry (pairs of left, right).
void Spu_ApplyReverb(SpuReverb* reverb, uint8_t* ram, int32_t* dry, const int32_t* send, int n);

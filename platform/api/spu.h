// The console's sound processor as the engine calls it: voices with pitch, volume and ADSR
// envelope, master and CD volumes, the reverb unit, sound-RAM transfers whose completion is
// signalled later, and CD-XA audio. Callable from the engine's threads.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SPU_VOICES = 24;
constexpr uint32_t SPU_RAM_SIZE = 0x80000;     // 512 KB
constexpr uint32_t SPU_ADDRESS_MASK = 0x7FFFF; // every sound-RAM byte address
constexpr int SPU_OUTPUT_RATE = 44100;
constexpr int SPU_MIX_BLOCK_FRAMES = 2048; // the mixer's fixed accumulators
constexpr int SPU_REVERB_MODE_COUNT = 10;

// Bits of SpuMixAttributes::mask; 0 selects them all.
enum SpuMixMask : uint32_t {
    SPU_MIX_MASTER_LEFT = 0x1,
    SPU_MIX_MASTER_RIGHT = 0x2,
    SPU_MIX_CD_VOLUME_LEFT = 0x40,
    SPU_MIX_CD_VOLUME_RIGHT = 0x80,
    SPU_MIX_CD_REVERB = 0x100,
    SPU_MIX_CD_MIX = 0x200,
};

// The mix-attribute record as the engine's code lays it out.
struct SpuMixAttributes {
    uint32_t mask;
    int16_t masterLeft, masterRight;
    int16_t masterModeLeft, masterModeRight;       // ignored; cleared by the read
    int16_t currentMasterLeft, currentMasterRight; // filled by the read
    int16_t cdVolumeLeft, cdVolumeRight;
    int32_t cdReverb;
    int32_t cdMix;
    uint8_t reserved[12]; // cleared by the read
};
static_assert(sizeof(SpuMixAttributes) == 40);
static_assert(offsetof(SpuMixAttributes, cdVolumeLeft) == 16);
static_assert(offsetof(SpuMixAttributes, cdReverb) == 20);
static_assert(offsetof(SpuMixAttributes, reserved) == 28);

using SpuTransferCallback = void (*)();

// Opens the audio output, then clears the voices, master and CD volumes, CD mix, the transfer
// callback and the pending transfer.
void Spu_Init();

void Spu_KeyOnOff(int on, uint32_t voiceMask);
// Every voice silent at once, without release.
void Spu_AllKeysOff();
// Per voice: 1 key on and envelope running, 2 key off and envelope running, 3 key on and envelope
// off, 0 otherwise.
void Spu_GetVoiceStates(uint8_t states[SPU_VOICES]);

void Spu_SetVoicePitch(int voice, uint16_t pitch); // 4096 = 44100 Hz
void Spu_GetVoicePitch(int voice, int16_t* pitch); // 0 for a voice above 23
void Spu_SetVoiceAddress(int voice, uint32_t address);
void Spu_SetVoiceVolume(int voice, int16_t left, int16_t right);
// Modes as the engine numbers them: 1, 2 linear increase, 3, 4 linear decrease, 5, 6
// exponential increase, 7 exponential decrease.
void Spu_SetVoiceEnvelope(int voice, int attackRate, int decayRate, int sustainRate, int releaseRate, int sustainLevel,
                          int attackMode, int sustainMode, int releaseMode);

void Spu_SetMasterVolume(int16_t left, int16_t right);
void Spu_SetMixAttributes(const SpuMixAttributes* attributes);
void Spu_GetMixAttributes(SpuMixAttributes* attributes);
void Spu_SetCdMix(int on);

void Spu_SetReverb(int on);
void Spu_SetReverbDepth(int16_t left, int16_t right);
// Low byte: mode 0-9; bit 0x100 also zeroes the work area. -1 for a mode above 9, else 0.
int Spu_SetReverbMode(int modeWord);
int Spu_ClearReverbArea(uint8_t mode);
void Spu_SetReverbVoices(int on, uint32_t voiceMask);

void Spu_SetTransferAddress(uint32_t address);
// Both return size uncut; the copy stops at the end of sound RAM, the address does not advance,
// and completion is due 1 ms plus the transfer time at 4 MB a second later.
uint32_t Spu_Write(const void* source, uint32_t size);
uint32_t Spu_Read(void* destination, uint32_t size);
SpuTransferCallback Spu_SetTransferDoneHandler(SpuTransferCallback callback);
int Spu_IsTransferDone();

void Spu_StartCdAudio(int32_t sector, int filterOn, int file, int channel);
void Spu_StopCdAudio();
void Spu_SetCdMute(int on);

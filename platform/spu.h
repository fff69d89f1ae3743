// The console's sound processor in software: 512 KB of sound RAM, 24 ADPCM voices with pitch,
// volume and ADSR envelope, the reverb unit, CD-XA audio mixed in, and sound-RAM transfers whose
// completion is signalled later. The engine's threads call the API; the audio output pulls
// `Spu_Mix` at 44100 Hz stereo under the SPU mutex.
// Lock order: the critical section (when held) before the SPU mutex; the mixer never takes the
// critical section.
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

// Holds the SPU mutex for its lifetime (nothing while the mutex does not exist yet).
struct SpuLock {
    SpuLock();
    ~SpuLock();
    SpuLock(const SpuLock&) = delete;
    SpuLock& operator=(const SpuLock&) = delete;
};
// Created once by the audio output's open; never destroyed.
void Spu_CreateMutex();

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
// 0 (IRQ thread, timed): a pending transfer whose time has come calls the callback once.
// 1 (CD pump, immediate): every pending transfer completes now, also those the callback starts.
void Spu_CompleteTransfer(int immediate);

void Spu_StartCdAudio(int32_t sector, int filterOn, int file, int channel);
void Spu_StopCdAudio();
void Spu_SetCdMute(int on);
// A second handle on the disc image for CD audio, read from the mixer.
void Spu_OpenCdAudioImage(const char* path);

// Mixes bytes / 4 stereo frames of signed 16-bit samples. The caller holds the SPU mutex.
void Spu_Mix(int16_t* output, uint32_t bytes);

// Volume registers: the sweep bit counts as full level, else a signed 15-bit level.
inline int32_t Spu_VolumeValue(int16_t word)
{
    if (word & 0x8000)
        return 0x3FFF;
    return static_cast<int16_t>(static_cast<uint16_t>(word) << 1) >> 1;
}

// What the periodic trace line reports.
struct SpuTraceFacts {
    uint32_t bytesWritten;
    uint32_t keyOns;
    int activeVoices;
    int16_t masterLeft, masterRight;
    int cdMix;
    int16_t cdVolumeLeft, cdVolumeRight;
    int cdActive;
    int32_t cdSector;
    uint32_t cdBuffered;
    int reverbOn;
    int reverbMode;
    int16_t reverbDepthLeft, reverbDepthRight;
};
void Spu_GetTraceFacts(SpuTraceFacts* facts);

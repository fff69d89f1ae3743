// The console's sound processor in software: 512 KB of sound RAM, 24 ADPCM voices with pitch,
// volume and ADSR envelope, the reverb unit, CD-XA audio mixed in, and sound-RAM transfers whose
// completion is signalled later. The engine's threads call the API; the audio output pulls
// `Spu_Mix` at 44100 Hz stereo under the SPU mutex.
// Lock order: the critical section (when held) before the SPU mutex; the mixer never takes the
// critical section.
#pragma once

#include "platform/api/spu.h"

#include <cstddef>
#include <cstdint>

// Holds the SPU mutex for its lifetime (nothing while the mutex does not exist yet).
struct SpuLock {
    SpuLock();
    ~SpuLock();
    SpuLock(const SpuLock&) = delete;
    SpuLock& operator=(const SpuLock&) = delete;
};
// Created once by the audio output's open; never destroyed.
void Spu_CreateMutex();

// 0 (IRQ thread, timed): a pending transfer whose time has come calls the callback once.
// 1 (CD pump, immediate): every pending transfer completes now, also those the callback starts.
void Spu_CompleteTransfer(int immediate);
// The performance-counter value at which the pending transfer completes, 0 when none.
uint64_t Spu_TransferDue();
// Called on the starting thread whenever a transfer is started, so that the IRQ thread can
// wake for its completion; null for none.
void Spu_SetTransferStartedNotice(void (*notice)());
// A second handle on the disc image for CD audio, read from the mixer.
void Spu_OpenCdAudioImage(const char* path);

// The state part of Spu_Init (which the audio output defines, as it opens the output first):
// clears the voices, master and CD volumes, CD mix, the transfer callback and the pending
// transfer.
void Spu_ResetState();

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

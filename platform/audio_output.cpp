/*
 * Chooses between two audio paths, the shared SDL device and the exclusive stream, and records
 * what they play. Each path ends in a callback that takes the SPU mutex, mixes into the buffer it
 * was given and hands the same samples to the capture and trace step. Spu_OpenAudio brings up the
 * shared path; AudioOut_SetExclusive swaps paths by ending one before it starts the other. The
 * state is in s_out, whose capture outlives the swaps, so one recording can span both paths.
 */
#include "platform/audio_output.h"

#include "common/byte_order.h"
#include "platform/irq.h"
#include "platform/spu.h"
#include "platform/thread_start.h"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int SHARED_BUFFER_FRAMES = 512;
constexpr uint32_t TRACE_EVERY_CALLS = 172; // about twice a second with 512-frame pulls
// Must stay a power of two: its value less one serves as a mask.
constexpr uint32_t CAPTURE_HEADER_EVERY = 0x10000;

struct AudioOutputState {
    SDL_AudioDeviceID device; // the shared device, 0 when closed
    int exclusiveOn;
    int fallenBackForGood; // the exclusive device refused or was lost once
    FILE* capture;
    uint32_t captureTotal; // data bytes written
    uint32_t traceCalls;
    bool trace; // BRENMORIAT_SPUTRACE, read at open: the mix runs on the audio thread
};
AudioOutputState s_out;

// 44100 Hz, 16-bit stereo PCM; both sizes as current as the data total.
void WriteCaptureHeader()
{
    std::array<uint8_t, 44> h{'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                              ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0,   0,   0,   0,   0,   0,
                              0,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the data.
    ByteOrder_WriteLe32(h, 4, s_out.captureTotal + 36);
    ByteOrder_WriteLe32(h, 24, SPU_OUTPUT_RATE);
    ByteOrder_WriteLe32(h, 28, SPU_OUTPUT_RATE * 4);
    ByteOrder_WriteLe32(h, 40, s_out.captureTotal);
    std::fwrite(h.data(), 1, h.size(), s_out.capture);
}

void CloseSharedDevice()
{
    if (s_out.device) {
        SDL_CloseAudioDevice(s_out.device);
        s_out.device = 0;
    }
}

void PrintTraceLine()
{
    SpuTraceFacts f;
    Spu_GetTraceFacts(&f);
    std::printf("[spu] written %u ticks %u keyons %u active %d mvol %d,%d cd %d vol %d,%d xa %d lba %d buffered %u "
                "reverb %d mode %d depth %d,%d\n",
                f.bytesWritten, Irq_GetTickCount(), f.keyOns, f.activeVoices, f.masterLeft, f.masterRight, f.cdMix,
                f.cdVolumeLeft, f.cdVolumeRight, f.cdActive, f.cdSector, f.cdBuffered, f.reverbOn, f.reverbMode,
                f.reverbDepthLeft, f.reverbDepthRight);
}

} // namespace

void Spu_OpenAudio()
{
    s_out.trace = std::getenv("BRENMORIAT_SPUTRACE") != nullptr;
    if (s_out.device)
        return;
    Spu_CreateMutex();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "[brenmoriat] spu: no audio (%s)\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = SPU_OUTPUT_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = SHARED_BUFFER_FRAMES;
    want.callback = Spu_AudioCallback;
    SDL_AudioSpec have;
    // With no changes allowed, SDL converts for the hardware itself, so the callback gets exactly
    // the wanted format. The device opens paused.
    s_out.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!s_out.device) {
        std::fprintf(stderr, "[brenmoriat] spu: cannot open audio device (%s)\n", SDL_GetError());
        return;
    }
    const char* capturePath = std::getenv("BRENMORIAT_WAV");
    // An open capture is kept, or a return from exclusive output would truncate the recording.
    if (capturePath && !s_out.capture)
        AudioOut_OpenCapture(capturePath);
    SDL_PauseAudioDevice(s_out.device, 0);
}

void Spu_Init()
{
    Spu_OpenAudio();
    Spu_ResetState();
}

void Spu_AudioCallback(void*, uint8_t* stream, int bytes)
{
    // SDL starts this thread; a fault on it must reach the crash report too.
    ThreadStart_EnsureAlternateStack();
    SpuLock lock;
    Spu_Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes));
    AudioOut_RecordMix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes));
}

// The first call comes from AudioOut_Start itself, which fills one period on its caller's thread
// before the render thread exists.
void Spu_ExclusiveCallback(int16_t* buffer, uint32_t frames)
{
    SpuLock lock;
    Spu_Mix(buffer, frames * 4);
    AudioOut_RecordMix(buffer, frames * 4);
}

void Spu_PauseOutput(int paused)
{
    if (s_out.device)
        SDL_PauseAudioDevice(s_out.device, paused != 0);
}

void AudioOut_SetExclusive(int want)
{
    // Tested before want is compared: a lost stream still counts as on, so a steady want of 1
    // would return below. AudioOut_Stop is needed even though the thread has ended, to join it and
    // release the device.
    if (s_out.exclusiveOn && AudioOut_DeviceLost()) {
        std::printf("[brenmoriat] exclusive audio stopped: shared output\n");
        AudioOut_Stop();
        s_out.exclusiveOn = 0;
        s_out.fallenBackForGood = 1;
        Spu_OpenAudio();
        return;
    }
    want = want != 0;
    if (want == s_out.exclusiveOn)
        return;
    if (!want) {
        AudioOut_Stop();
        s_out.exclusiveOn = 0;
        Spu_OpenAudio();
        return;
    }
    if (s_out.fallenBackForGood || !s_out.device)
        return;
    // The two paths never mix at the same time: the shared device is gone before the stream starts.
    CloseSharedDevice();
    if (!AudioOut_Start(Spu_ExclusiveCallback, SPU_OUTPUT_RATE)) {
        s_out.fallenBackForGood = 1;
        Spu_OpenAudio();
        return;
    }
    s_out.exclusiveOn = 1;
}

void AudioOut_Close()
{
    // Both outputs end before the mutex is taken: each waits for its audio thread, whose callback
    // may itself be waiting for that mutex.
    AudioOut_Stop();
    CloseSharedDevice();
    SpuLock lock;
    if (s_out.capture)
        std::fclose(s_out.capture);
    s_out = {};
}

void AudioOut_OpenCapture(const char* path)
{
    SpuLock lock;
    if (s_out.capture)
        std::fclose(s_out.capture);
    s_out.capture = std::fopen(path, "wb");
    s_out.captureTotal = 0;
    if (s_out.capture) {
        WriteCaptureHeader();
        std::fflush(s_out.capture); // a valid, empty WAV from the start
    }
}

void AudioOut_RecordMix(const int16_t* samples, uint32_t bytes)
{
    if (s_out.capture && bytes) {
        std::fwrite(samples, 1, bytes, s_out.capture);
        s_out.captureTotal += bytes;
        // The file is never closed: its header is brought up to date at every 64 KB crossed.
        if ((s_out.captureTotal & (CAPTURE_HEADER_EVERY - 1)) < bytes) {
            // With 2048-byte mixes, a total of 65536 leaves 0 in the low 16 bits and comes here;
            // the next, 67584, leaves 2048 and does not.
            std::fseek(s_out.capture, 0, SEEK_SET);
            WriteCaptureHeader();
            // Without this the next mix would overwrite the samples after the header.
            std::fseek(s_out.capture, 0, SEEK_END);
            std::fflush(s_out.capture);
        }
    }
    if (s_out.trace && ++s_out.traceCalls % TRACE_EVERY_CALLS == 0)
        PrintTraceLine();
}

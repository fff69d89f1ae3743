// The exclusive output: ALSA's direct hardware device ("hw", the default card), which one
// program owns at a time, fed by an event-driven render thread that resamples the 44100 Hz mix
// to the device's rate and sample format. Any refusal gives 0 so that the shared device can
// take over.
#pragma once

#include <cstdint>

using AudioSourceCallback = void (*)(int16_t* buffer, uint32_t frames);
// The exclusive stream: 1 when it runs (also when it already did), 0 on any refusal.
int AudioOut_Start(AudioSourceCallback callback, uint32_t sourceRate);
void AudioOut_Stop();
// 1 once the render thread ended because the device went away or stopped answering.
int AudioOut_DeviceLost();

// Sample kinds of the exclusive device, in the order they are tried.
enum AudioSampleKind : int {
    AUDIO_SAMPLE_S16 = 0,
    AUDIO_SAMPLE_S24_IN_32 = 1, // 24 valid bits at the top of 32
    AUDIO_SAMPLE_FLOAT = 2,
};
constexpr int AUDIO_SAMPLE_KINDS = 3;
constexpr uint32_t AUDIO_PULL_FRAMES = 1024; // the render thread pulls the mixer in these chunks

// The first of 44100 and 48000 Hz, and for each S16, 24-in-32, float, that the device accepts.
using AudioFormatTest = int (*)(void* context, uint32_t rate, int kind);
int AudioOut_ChooseFormat(AudioFormatTest accepts, void* context, uint32_t* rate, int* kind);

// The render thread's resampler from the source rate to the device rate (linear, 16.16 step).
void AudioOut_ResetResampler(AudioSourceCallback callback, uint32_t sourceRate, uint32_t deviceRate);
uint32_t AudioOut_ResamplerStep();
// Fills frames device frames of the given kind, pulling the source as it needs.
void AudioOut_Resample(void* out, uint32_t frames, int kind);

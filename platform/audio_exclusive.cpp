#include "platform/audio_exclusive.h"

#include "platform/thread_start.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef BRENMORIAT_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace {

constexpr std::array<uint32_t, 2> DEVICE_RATES{44100, 48000};
constexpr uint32_t PULL_BUFFER_FRAMES = AUDIO_PULL_FRAMES + 2; // up to 1 left over, then a pull

struct ExclusiveAudioState {
#ifdef BRENMORIAT_HAVE_ALSA
    snd_pcm_t* device;
    int wakeEvent; // an eventfd: the render thread's wait ends on it or on the device
    SDL_Thread* thread;
    std::vector<uint8_t> deviceBuffer; // one period in the device's format
#endif
    int sampleKind; // AudioSampleKind
    uint32_t deviceRate;
    uint32_t bufferFrames; // frames filled per wake (the device period)
    std::atomic<int> stop; // set by the main thread
    std::atomic<int> lost; // set by the render thread
    AudioSourceCallback callback;
    uint32_t sourceRate;
    // The resampler: source frames pulled and not yet passed, and the 16.16 position among them.
    std::array<int16_t, 2 * PULL_BUFFER_FRAMES> pull;
    uint32_t held;
    uint32_t index;
    uint32_t step;
    uint32_t fraction;
};
ExclusiveAudioState s_ex;

#ifdef BRENMORIAT_HAVE_ALSA

constexpr const char* DEVICE_NAME = "hw"; // the default card's first device, opened directly
constexpr int EVENT_WAIT_MS = 500;
constexpr int MAX_POLL_DESCRIPTORS = 15;

snd_pcm_format_t FormatOf(int kind)
{
    switch (kind) {
    case AUDIO_SAMPLE_S16:
        return SND_PCM_FORMAT_S16_LE;
    case AUDIO_SAMPLE_S24_IN_32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_FLOAT_LE;
    }
}

const char* KindName(int kind)
{
    static constexpr std::array<const char*, AUDIO_SAMPLE_KINDS> names{"16-bit", "24-bit", "float"};
    return names[kind];
}

uint32_t FrameBytes(int kind)
{
    return kind == AUDIO_SAMPLE_S16 ? 4 : 8;
}

// Interleaved stereo at exactly this rate and format, with no conversion in between.
int SetHardwareFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, uint32_t rate, int kind)
{
    return snd_pcm_hw_params_any(pcm, params) >= 0 && snd_pcm_hw_params_set_rate_resample(pcm, params, 0) == 0 &&
           snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
           snd_pcm_hw_params_set_channels(pcm, params, 2) == 0 &&
           snd_pcm_hw_params_set_format(pcm, params, FormatOf(kind)) == 0 &&
           snd_pcm_hw_params_set_rate(pcm, params, rate, 0) == 0;
}

int DeviceAccepts(void* context, uint32_t rate, int kind)
{
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    return SetHardwareFormat(static_cast<snd_pcm_t*>(context), params, rate, kind);
}

// libasound's own complaints (a missing card, a busy device) would repeat what our one line says.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

void ReportRefusal(int error)
{
    std::printf("[brenmoriat] exclusive audio: device refused (0x%08lx)\n",
                static_cast<unsigned long>(static_cast<uint32_t>(error)));
}

// A period of about 10 ms, two periods in the device's ring. The device rounds both to what its
// hardware can do, so one pass gives an aligned period.
int Configure(snd_pcm_t* pcm)
{
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    if (!SetHardwareFormat(pcm, params, s_ex.deviceRate, s_ex.sampleKind))
        return -EINVAL;
    snd_pcm_uframes_t period = s_ex.deviceRate / 100;
    int dir = 0;
    int err = snd_pcm_hw_params_set_period_size_near(pcm, params, &period, &dir);
    snd_pcm_uframes_t buffer = period * 2;
    if (err >= 0)
        err = snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer);
    if (err >= 0)
        err = snd_pcm_hw_params(pcm, params);
    if (err >= 0)
        err = snd_pcm_hw_params_get_period_size(params, &period, &dir);
    if (err < 0)
        return err;
    s_ex.bufferFrames = static_cast<uint32_t>(period);

    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_uframes_t boundary = 0;
    err = snd_pcm_sw_params_current(pcm, sw);
    if (err >= 0)
        err = snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    if (err >= 0)
        err = snd_pcm_sw_params_get_boundary(sw, &boundary);
    // Started by hand after the prefill, and again after an underrun.
    if (err >= 0)
        err = snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary);
    if (err >= 0)
        err = snd_pcm_sw_params(pcm, sw);
    return err;
}

void ReleaseDevice()
{
    if (s_ex.device) {
        snd_pcm_drop(s_ex.device);
        snd_pcm_close(s_ex.device);
        s_ex.device = nullptr;
    }
    if (s_ex.wakeEvent >= 0) {
        close(s_ex.wakeEvent);
        s_ex.wakeEvent = -1;
    }
}

// One period through the resampler into the device. An underrun is a glitch, not a loss: the
// device is prepared and started again.
bool FillOnePeriod()
{
    AudioOut_Resample(s_ex.deviceBuffer.data(), s_ex.bufferFrames, s_ex.sampleKind);
    snd_pcm_sframes_t written = snd_pcm_writei(s_ex.device, s_ex.deviceBuffer.data(), s_ex.bufferFrames);
    if (written == -EPIPE && snd_pcm_prepare(s_ex.device) == 0) {
        written = snd_pcm_writei(s_ex.device, s_ex.deviceBuffer.data(), s_ex.bufferFrames);
        if (written >= 0 && snd_pcm_start(s_ex.device) < 0)
            return false;
    }
    return written >= 0 || written == -EAGAIN;
}

int RenderThread(void*)
{
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    std::array<pollfd, MAX_POLL_DESCRIPTORS + 1> fds;
    const int deviceFds = std::clamp(snd_pcm_poll_descriptors_count(s_ex.device), 0, MAX_POLL_DESCRIPTORS);
    while (!s_ex.stop) {
        const int n = snd_pcm_poll_descriptors(s_ex.device, fds.data(), deviceFds);
        if (n < 0) {
            s_ex.lost.exchange(1);
            break;
        }
        fds[n] = {s_ex.wakeEvent, POLLIN, 0};
        const int ready = poll(fds.data(), n + 1, EVENT_WAIT_MS);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            if (!s_ex.stop)
                s_ex.lost.exchange(1);
            break;
        }
        if (s_ex.stop)
            break;
        unsigned short events = 0;
        if (snd_pcm_poll_descriptors_revents(s_ex.device, fds.data(), n, &events) < 0 || (events & POLLNVAL)) {
            s_ex.lost.exchange(1);
            break;
        }
        if ((events & (POLLOUT | POLLERR)) && !FillOnePeriod()) {
            s_ex.lost.exchange(1);
            break;
        }
    }
    return 0;
}

#endif

} // namespace

int AudioOut_ChooseFormat(AudioFormatTest accepts, void* context, uint32_t* rate, int* kind)
{
    for (const uint32_t r : DEVICE_RATES) {
        for (int k = 0; k < AUDIO_SAMPLE_KINDS; ++k) {
            if (accepts(context, r, k)) {
                *rate = r;
                *kind = k;
                return 1;
            }
        }
    }
    return 0;
}

void AudioOut_ResetResampler(AudioSourceCallback callback, uint32_t sourceRate, uint32_t deviceRate)
{
    s_ex.callback = callback;
    s_ex.sourceRate = sourceRate;
    s_ex.held = 0;
    s_ex.index = 0;
    s_ex.fraction = 0;
    s_ex.step = static_cast<uint32_t>((static_cast<uint64_t>(sourceRate) << 16) / deviceRate);
}

uint32_t AudioOut_ResamplerStep()
{
    return s_ex.step;
}

void AudioOut_Resample(void* out, uint32_t frames, int kind)
{
    for (uint32_t f = 0; f < frames; ++f) {
        if (s_ex.index + 2 > s_ex.held) {
            const uint32_t left = s_ex.held > s_ex.index ? s_ex.held - s_ex.index : 0;
            std::memmove(s_ex.pull.data(), s_ex.pull.data() + 2 * s_ex.index, left * 4);
            s_ex.callback(s_ex.pull.data() + 2 * left, AUDIO_PULL_FRAMES);
            s_ex.held = left + AUDIO_PULL_FRAMES;
            s_ex.index = 0;
        }
        for (int c = 0; c < 2; ++c) {
            const int32_t a = s_ex.pull[2 * s_ex.index + c];
            const int32_t b = s_ex.pull[2 * s_ex.index + 2 + c];
            const int32_t v = a + (((b - a) * static_cast<int32_t>(s_ex.fraction >> 4)) >> 12);
            const uint32_t i = 2 * f + c;
            if (kind == AUDIO_SAMPLE_S16)
                static_cast<int16_t*>(out)[i] = static_cast<int16_t>(v);
            else if (kind == AUDIO_SAMPLE_S24_IN_32)
                static_cast<int32_t*>(out)[i] = v * 65536;
            else
                static_cast<float*>(out)[i] = static_cast<float>(v) * (1.0f / 32768.0f);
        }
        s_ex.fraction += s_ex.step;
        s_ex.index += s_ex.fraction >> 16;
        s_ex.fraction &= 0xFFFF;
    }
}

int AudioOut_DeviceLost()
{
    return s_ex.lost;
}

#ifdef BRENMORIAT_HAVE_ALSA

int AudioOut_Start(AudioSourceCallback callback, uint32_t sourceRate)
{
    if (s_ex.thread)
        return 1;
    s_ex.callback = callback;
    s_ex.sourceRate = sourceRate;
    s_ex.stop = 0;
    s_ex.lost = 0;
    s_ex.wakeEvent = -1;

    // Opening the hardware device directly is the claim on it: a sound server that holds it, or
    // no card at all, refuses here.
    snd_lib_error_set_handler(QuietAlsaError);
    int err = snd_pcm_open(&s_ex.device, DEVICE_NAME, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    snd_lib_error_set_handler(nullptr);
    if (err < 0) {
        s_ex.device = nullptr;
        ReportRefusal(err);
        return 0;
    }
    if (!AudioOut_ChooseFormat(DeviceAccepts, s_ex.device, &s_ex.deviceRate, &s_ex.sampleKind)) {
        std::printf("[brenmoriat] exclusive audio: no format the device takes\n");
        ReleaseDevice();
        return 0;
    }
    err = Configure(s_ex.device);
    if (err < 0) {
        ReportRefusal(err);
        ReleaseDevice();
        return 0;
    }

    s_ex.wakeEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    s_ex.deviceBuffer.assign(static_cast<size_t>(s_ex.bufferFrames) * FrameBytes(s_ex.sampleKind), 0);
    AudioOut_ResetResampler(callback, sourceRate, s_ex.deviceRate);
    if (s_ex.wakeEvent < 0 || !FillOnePeriod() || snd_pcm_start(s_ex.device) < 0 ||
        !(s_ex.thread = ThreadStart_Create(RenderThread, "brenmoriat-audio", nullptr))) {
        ReleaseDevice();
        return 0;
    }
    std::printf("[brenmoriat] exclusive audio: %lu Hz, %s, %u frames\n", static_cast<unsigned long>(s_ex.deviceRate),
                KindName(s_ex.sampleKind), s_ex.bufferFrames);
    return 1;
}

void AudioOut_Stop()
{
    if (!s_ex.thread)
        return;
    s_ex.stop.exchange(1);
    // A wake that does not arrive only lets the thread's wait run to its end.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t woken = write(s_ex.wakeEvent, &one, sizeof(one));
    SDL_WaitThread(s_ex.thread, nullptr);
    s_ex.thread = nullptr;
    ReleaseDevice();
}

#else

// Built without ALSA: there is no exclusive device to claim.
int AudioOut_Start(AudioSourceCallback, uint32_t)
{
    return 0;
}

void AudioOut_Stop()
{
}

#endif

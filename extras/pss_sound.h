// The sound of the sequel's intro movie: 16-bit PCM in the SShd/SSbd form, carried in the
// program stream's private packets and de-interleaved from blocks of one channel each into
// stereo frames queued on an audio device of its own.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t PSS_SOUND_SUBHEADER = 4;
constexpr int32_t PSS_SOUND_MIN_HEADER = 40;
constexpr uint32_t PSS_SOUND_PCM = 1;
constexpr uint32_t PSS_MAX_INTERLEAVE = 65536;

struct PssAudio {
    uint32_t device = 0; // 0: none, the movie plays silent
    uint32_t rate = 0;
    uint32_t channels = 0;   // 1 or 2
    uint32_t interleave = 0; // bytes of one channel's block
    bool headerRead = false;
    std::vector<uint8_t> pending;
    std::vector<int16_t> frames; // one block pair as stereo frames
};

// One sound payload: the first with an SShd header opens the device when its form is played (a
// line and silence otherwise); the data of every payload is then queued block pair by block pair.
void Pss_QueueAudio(PssAudio* audio, const uint8_t* payload, int32_t length);

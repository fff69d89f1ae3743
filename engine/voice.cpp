#include "engine/voice.h"

#include <cstdio>

namespace {
struct VoiceState {
    bool playingReported;
    bool queueReported;
};
VoiceState g_voice;

void ReportNotBuilt(bool& reported, const char* name)
{
    if (!reported)
        std::printf("[brenmoriat] %s: not built yet\n", name);
    reported = true;
}
} // namespace

// Will report the voice player's state; no voice plays yet.
int32_t Voice_IsPlaying()
{
    ReportNotBuilt(g_voice.playingReported, "Voice_IsPlaying");
    return 0;
}

// Will start the voice.
void Voice_Queue(uint32_t, int32_t)
{
    ReportNotBuilt(g_voice.queueReported, "Voice_Queue");
}

// The sequel's sharper intro movie for a new game (the built-in mod GM2Intro): GM1INTRO.PSS, an
// MPEG-2 program stream, its 640 x 480 pictures shown at 30000/1001 a second and its PCM sound
// queued on an audio device of its own. Main thread, inside the engine's movie call.
#pragma once

#include "extras/program_stream.h"
#include "extras/pss_sound.h"

#include <cstdint>

constexpr int32_t PSS_WIDTH = 640;
constexpr int32_t PSS_HEIGHT = 480;
constexpr double PSS_RATE = 30000.0 / 1001.0;

// 1 when the new-game intro was played from the sequel's disc; 0 to let the next player try.
int32_t Pss_PlayGm2Intro(const char* moviePath, int32_t skipMask);
// The next video payload (its sound payloads queued on the way), or null at the end.
const uint8_t* Pss_ReadStream(PssReader* reader, PssAudio* audio, int32_t* length);

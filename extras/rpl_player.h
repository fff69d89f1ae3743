// The PC edition's movies (GameMovies 1): the engine's movie as an .rpl file of the movies folder,
// its Escape 130 pictures shown at start + i / rate and its ADPCM sound queued three chunks
// ahead on an audio device of its own. Main thread, inside the engine's movie call.
#pragma once

#include <cstdint>

constexpr int32_t RPL_SOUND_AHEAD_CHUNKS = 3;

// 1 when played; 0 to let the engine's own player play.
int32_t Rpl_PlayMovie(const char* moviePath, int32_t skipMask);

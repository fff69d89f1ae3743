// The voice player's calls that the archive reader and the load queue make.
#pragma once

#include <cstdint>

// 2 while playing; 1 while starting or while a CD command is in progress; else 0.
int32_t Voice_IsPlaying();
// Plays the voice (deferred: adds it to the pending ring).
void Voice_Queue(uint32_t voiceId, int32_t deferred);

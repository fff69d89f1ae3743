// The calls the core and the files layer make into sound above them: the locale's voice
// lengths, and the voice checks of the archive reader and the load queue. engine/sound implements them.
#pragma once

#include <cstdint>

// Implemented by engine/sound/voice.cpp.
// The line lengths in sectors, indexed by the whole voice id, from the localised string file.
// Without a table no line plays. The table must outlive its use.
void Voice_SetLengthTable(const uint16_t* lengths, uint32_t count);
void Voice_Queue(uint32_t voiceId, int32_t deferred);
// 2 while playing; 1 while starting or while a CD command is in progress; else 0.
int32_t Voice_IsPlaying();

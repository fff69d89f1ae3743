// What the sound engine's files share among themselves: the sequencer, the banks and the
// sound-RAM tables all work on the one engine record.
#pragma once

#include "engine/sound/seq_engine.h"

// Sound-RAM tables (seq_sound_ram.cpp).
void SeqRam_Init(SoundEngine* e);
// Takes the sample of a sound into the tables. True when its data is to be uploaded to
// *address; false when it is to be skipped (already there, or no room).
bool SeqRam_PlaceSample(SoundEngine* e, uint16_t soundId, uint16_t sampleId, const SeqTone& tone, uint32_t size,
                        uint32_t* address);
void SeqRam_FreeSound(SoundEngine* e, uint16_t soundId);
// The tone and sound-RAM address of a cached sound whose sample is in place (not moving).
bool SeqRam_FindSound(const SoundEngine* e, uint32_t soundId, const SeqTone** tone, uint32_t* address);
bool SeqRam_IsFragmented(const SoundEngine* e);
void SeqRam_CompactStep(SoundEngine* e);
void SeqRam_TakeStats(SoundEngine* e);
// Block allocator over the effects heap: the block index, or -1.
int32_t SeqRam_AllocBlock(SoundEngine* e, uint16_t sampleId, uint32_t size);
void SeqRam_FreeBlock(SoundEngine* e, int32_t block);

// Decodes the track's next event into its queue; false when the track reads nothing (finished,
// waiting at a loop start, or at the end of its bank).
bool Seq_ReadTrackEvent(SeqSlot& slot, int track);

// Polls the processor's transfer state; false when it stayed busy.
bool Seq_WaitTransfer();
// The sequencer's faults, each said once (the codes of its once-key, ONCE_SEQUENCER).
enum SeqLogKey : int {
    SEQ_LOG_RUNAWAY = 0,
    SEQ_LOG_BAD_TRACK,
    SEQ_LOG_BANK_TABLE_FULL,
    SEQ_LOG_BAD_MUSIC,
    SEQ_LOG_BAD_SAMPLES,
};

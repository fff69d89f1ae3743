// The player's sounds: two slots whose pitch and volume ramp, the ramp table of animation event
// 11, the timed sound sequence with the tick timer, the death sounds, and the music status codes
// that follow the player's situation. Main thread only, inside the player's frame or its messages.
#pragma once

#include <cstdint>

struct Instance;

constexpr int32_t PLAYER_SOUND_SLOTS = 2;
constexpr int32_t PLAYER_RAMP_ROWS = 4;

// A sound played at the player whose pitch and volume move linearly over duration (frame
// multiplier units, 4096 a 30 Hz frame); duration 0 is a one-shot whose handle is forgotten.
struct PlayerSoundSlot {
    uint32_t handle; // 0 none
    int32_t elapsed;
    int32_t duration;
    int32_t distance;
    int16_t pitchFrom, pitchTo;
    int16_t volumeFrom, volumeTo;
};
static_assert(sizeof(PlayerSoundSlot) == 24);

// A row of the ramp table that animation event 11 starts.
struct PlayerRampRow {
    int16_t slot, sound;
    int16_t pitchFrom, pitchTo;
    int16_t volumeFrom, volumeTo;
    int32_t duration;
    int32_t distance;
};
static_assert(sizeof(PlayerRampRow) == 20);

// The tick timer and the sound sequence, first in the player's process.
void Player_Timers(Instance* instance);
// The sequence's step s runs when its timer (frame multiplier units) runs out.
void Player_StartSoundSequence(int32_t step, int32_t timer);

// Sound slots.
void Player_StartSoundRamp(Instance* instance, int32_t slot, int32_t sound, int32_t pitchFrom, int32_t pitchTo,
                           int32_t volumeFrom, int32_t volumeTo, int32_t duration, int32_t distance);
// A sound at one pitch and volume for the ramp time: the ramp start with equal ends.
void Player_StartSlotSound(int32_t slot, int32_t sound, int32_t pitch, int32_t volume, int32_t rampTime,
                           int32_t distance);
// Row 0-3 of the ramp table; rows outside it are ignored.
void Player_StartRampRow(int32_t row);
// The slot's ramp one frame on; its volume, 0 when it has no sound or its ramp is a one-shot.
int32_t Player_StepSoundRamp(int32_t slot);
void Player_StopSoundSlot(int32_t slot);
void Player_DeathSounds();

// Music status codes: bit n of statusBits is on while code n is.
void Player_UpdateMusicStatus();
void Player_SetStatusBit(int32_t code, int32_t on);

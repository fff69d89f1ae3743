// The game's side of sound: the sound settings, the start and end of the sound engine, sounds
// at world positions, the sound blocks of objects and areas over 16 game-side slots, and the
// music machine that follows the player between areas and planes. Main thread only.
#pragma once

#include "engine/core/debug_flags.h"
#include <cstdint>

constexpr int SOUND_SLOTS = 16;
constexpr int SOUND_PLANE_RING = 4; // at most 3 pending
constexpr int32_t SOUND_MASTER_TARGET = 0x3FFF;
constexpr int32_t SOUND_PAUSE_MODE = 6;

struct SoundRamp {
    int16_t value, stepsLeft, totalSteps, step, sign, remainder, error;
};

struct SoundSlot {
    uint8_t inUse; // 0 free, 255 taken
    int32_t handle;
    SoundRamp volume; // value: 0-127
    SoundRamp pitch;  // value: the pitch offset
};

// An owner's state of one block entry (3 bytes, kept by the owner).
struct SoundEntryState {
    uint8_t slot;      // 255 none
    uint8_t state;     // low nibble; SOUND_ENTRY_TOGGLE
    uint8_t countdown; // frames
};
static_assert(sizeof(SoundEntryState) == 3);
constexpr uint8_t SOUND_ENTRY_TOGGLE = 0x10;

struct SoundPosition {
    int16_t x, y, z;
};

// Where the listener is and where it faces, and the music code of the player's level. The
// camera and the stream units fill it once a frame; tests set it.
struct SoundListener {
    SoundPosition position; // the camera's in cinematics, else its target instance's
    int32_t cameraYaw;      // 4096 per turn
    const char* musicCode;  // two characters; null: the level has no music
};
extern SoundListener g_SoundListener;

void Sound_Init();
void Sound_Shutdown();
void Sound_Update();
// The bank queue and the load queue pumped until no bank load or unload is left.
void Sound_FinishBankLoads();
void Sound_SetMusicVolume(int32_t volume);
void Sound_SetEffectsVolume(int32_t volume);
void Sound_SetVoiceVolume(int32_t volume);

int32_t Sound_PlayAt(SoundPosition position, int32_t soundId, int32_t pitchOffset, int32_t volume, int32_t maxDistance);
int32_t Sound_UpdateAt(SoundPosition position, int32_t handle, int32_t pitchOffset, int32_t volume,
                       int32_t maxDistance);
int32_t Sound_Play(int32_t soundId, int32_t volume, int32_t pan, int32_t pitchOffset);
int32_t Sound_PlayUi(int32_t soundId);
void Sound_Stop(int32_t handle);
int32_t Sound_IsPlaying(int32_t handle);
int32_t Sound_IsIdPlaying(int32_t soundId);

// Sound blocks (0xBE 0xEF) and their entries. blockSize bounds every read of the block.
void Sound_RunObjectBlock(const uint8_t* block, uint32_t blockSize, SoundEntryState* states, SoundPosition position,
                          int32_t planeBound, int32_t planeFlag, int32_t blocking, int32_t enabling,
                          uint32_t* triggerFlags);
void Sound_StopObjectSounds(const uint8_t* block, uint32_t blockSize, SoundEntryState* states);
int32_t Sound_CheckObjectBlock(const uint8_t* block, uint32_t blockSize, int32_t entry);
// The entries of a sound block, -1 when the data is not one whole inside blockSize: an owner
// checks it against the entry states it keeps before running the block.
int32_t Sound_BlockEntryCount(const uint8_t* block, uint32_t blockSize);
void Sound_EntryStart(SoundEntryState* state);
void Sound_EntryStop(SoundEntryState* state);
void Sound_RampVolume(SoundEntryState* state, int32_t delta, int32_t frames);
void Sound_RampPitch(SoundEntryState* state, int32_t delta, int32_t frames);
SoundSlot* Sound_Slot(int32_t index);

// Music.
void Sound_SetMusicFlag(int32_t code);
void Sound_ClearMusicFlag(int32_t code);
void Sound_QueueMusicPlane(int32_t plane);
bool Sound_IsMusicBusy();
void Sound_UpdateMusic();
void Sound_UnloadMusic();
// The music machine as Sound_Init leaves it: idle, plane not yet known, no music, no plane changes.
void Sound_ResetMusic();
int32_t Sound_MusicState();
const char* Sound_MusicName();
int32_t Sound_PendingPlaneChanges();

void Sound_PauseAll();
void Sound_ResumeAll();
void Sound_PauseSequences();
void Sound_ResumeSequences();
void Sound_StopAllEffects();
void Sound_StopAllSound();
void Sound_StopEverything();

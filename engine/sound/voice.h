// The voice player: spoken lines are CD-XA audio, 30 files of up to 16 channels, played one at a
// time by steering the emulated CD (pause, filter, mode, streaming read) while the sound
// processor mixes the sectors as CD audio. It ducks the music while a line plays, stops 8 sectors
// before the line's end and lets menus pause and resume a line. Main thread only (once a frame
// and in the load queue's wait loops); the CD's completion handler runs from the CD pump.
#pragma once

#include "engine/core/sound_calls.h"
#include "engine/core/debug_flags.h"
#include <cstdint>

constexpr int VOICE_FILES = 30;
constexpr int VOICE_COMMAND_RING = 16; // 15 counted
constexpr int VOICE_CD_RING = 8;       // 7 counted
constexpr int VOICE_PENDING_RING = 4;  // 3 counted

enum VoiceCommandCode : uint8_t {
    VOICE_CMD_PLAY = 0,
    VOICE_CMD_STOP = 1,
    VOICE_CMD_PAUSE = 2,
    VOICE_CMD_RESUME = 3,
    VOICE_CMD_NOTHING = 4,
};

enum VoiceStatus : uint8_t {
    VOICE_IDLE = 0,
    VOICE_STARTING = 1,
    VOICE_PLAYING = 2,
    VOICE_PAUSED = 3,
    VOICE_HELD = 4, // by a menu while idle
};

void Voice_Init();
void Voice_PutCommand(int32_t command, int32_t status, int32_t argument);
void Voice_Update();
void Voice_PauseForMenu();
void Voice_ResumeAfterMenu();
uint8_t Voice_Status();

// The engine's one log call. A line reads "[brenmoriat] <channel>: <text>" (a general line has no
// channel word) and ends with a newline the call adds. Lines go to the standard output and the
// layer's log file through platform/api's log; error lines go to the standard error. Lines that
// could repeat every frame or for every bad row of a file (pools full, codes a table does not
// know) are said once per once-key and code. Callable from any thread.
#pragma once

#include <cstdint>

enum LogChannel : uint8_t {
    LOG_GENERAL, // no channel word
    LOG_ARCHIVE,
    LOG_LOAD,
    LOG_SOUND,
    LOG_VOICE,
    LOG_SEQUENCER,
    LOG_MOVIE,
    LOG_MENU,
    LOG_CARD_MENUS,
    LOG_CARD_NAME,
    LOG_SAVE,
    LOG_EVENTS,
    LOG_OBJECTS,
    LOG_COLLISION,
    LOG_PHYSICS,
    LOG_CAMERA,
    LOG_ANIMATION,
    LOG_EFFECTS,
    LOG_EFFECT_COMMAND,
    LOG_SHATTER,
    LOG_LIGHTING,
    LOG_TERRAIN_DRAWING,
    LOG_MODEL_DRAWING,
    LOG_SCREEN_WARP,
    LOG_HASM,
    LOG_PLAYER,
    LOG_MODS,
    LOG_EARLIER_AREAS,
    LOG_PROTOTYPE_ASSETS,
    LOG_GM2_INTRO,
    LOG_CUTSCENE,
    LOG_QOLS,
    LOG_PRESENCE,
    LOG_UNCUT, // the restored cut content
    LOG_CHANNEL_COUNT,
};

// What a line said once stands for. Keys whose module resets its own state forget theirs there
// (EngineLog_Forget), so that a new run of the module says them again.
enum LogOnce : uint16_t {
    ONCE_DEPENDANTS_FULL,    // an object has as many dependants as it can hold
    ONCE_SOUND_BLOCK_STATES, // a sound block has more entries than its states
    ONCE_MUSIC_QUEUE_FULL,   // the music plane changes queue is full
    ONCE_VOICE_QUEUE_FULL,   // the voice CD command queue is full
    ONCE_SEQUENCER,          // a music sequencer fault, code: its SeqLogKey
    ONCE_CONTROLLER_POOL,    // the animation controller pool is empty
    ONCE_ANIM_POOL,          // the animation pool is empty
    ONCE_ANIM_REFUSED,       // an animation record was refused
    ONCE_ANIM_SECTIONS_FULL, // an animation record has its three sections
    ONCE_PARTICLE_TABLE_ROW, // a particle table row outside its object, code: the table
    ONCE_FX_PRIMITIVES_FULL, // every effect primitive is in use
    ONCE_FX_MATRICES_FULL,   // every effect matrix group is in use
    ONCE_GLYPH_TABLE,        // the glyph object has no glyph table
    ONCE_SCRATCH_WRAP,       // the player's scratch records wrapped early
    ONCE_BLADE_TABLE,        // the blade variant table lies outside its object
    ONCE_UNKNOWN_CODE,       // a code read from data that its table does not know, code: site and value
    ONCE_BLEND_WORK_TABLE,   // a realm shift found no memory for an animation group's blend table
    ONCE_MONSTER_STATE,      // a monster asked for a state that does not exist
    ONCE_MONSTER_QUEUE_FULL, // a monster's message queue was full, code: its instance id
    ONCE_MONSTER_HELD_STILL, // a monster held still in the other plane took no messages, code: its instance id
    ONCE_KEY_COUNT,
};

constexpr int32_t ENGINE_LOG_ONCE_SLOTS = 1024; // distinct once-lines remembered; more are dropped

void EngineLog_Print(LogChannel channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void EngineLog_Error(LogChannel channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same lines, said only the first time the key and code come together.
void EngineLog_Once(LogOnce key, int32_t code, LogChannel channel, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void EngineLog_ErrorOnce(LogOnce key, int32_t code, LogChannel channel, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// True the first time the key and code come together; for a caller that does more than one line.
bool EngineLog_FirstTime(LogOnce key, int32_t code);
// A code read from data that the switch at `site` does not know: said once per site and code as
// "[brenmoriat] <channel>: <site> <code> is not known: <outcome>".
void EngineLog_UnknownCode(LogChannel channel, const char* site, int32_t code, const char* outcome);
void EngineLog_Forget(LogOnce key);
void EngineLog_ForgetAll();
// A line of a trace family ("[seg] ...") or a line the game prints without the prefix: written as
// given, newline included, to the standard output.
void EngineLog_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

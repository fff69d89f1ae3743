/*
 * Runs the player's sounds out of the global player record: two slots each hold a sound handle
 * with a linear pitch and volume ramp, a timed sequence re-aims or restarts those slots step by
 * step, and a bit word keeps the music codes. Starting a ramp records its ends and plays the sound
 * if the slot is free; pitch and volume then move only as Player_StepSoundRamp is called for that
 * slot. Player_Timers drives the sequence, each step leaving the timer and number of its
 * successor. The music half derives its codes from level flags, mode, contacts and plane, and
 * passes them to the sound engine.
 */
#include "characters/player/player_sound.h"

#include "characters/player/player.h"
#include "characters/player/player_modes.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/sound/sound.h"

#include <algorithm>

namespace {

constexpr int32_t SOUND_DISTANCE = 3500;

// Music status codes and the level flags they follow.
constexpr uint32_t LEVEL_DAY_MUSIC = 0x2;
constexpr uint32_t LEVEL_INTENSITY_1 = 0x4;
constexpr uint32_t LEVEL_INTENSITY_2 = 0x8;
constexpr uint32_t LEVEL_INTENSITY_3 = 0x10;
constexpr uint32_t LEVEL_INTENSITY_4 = 0x20;
constexpr uint32_t LEVEL_DAY = 0x40;
constexpr uint32_t LEVEL_NIGHT = 0x80;
constexpr int32_t DAY_PHASE_NIGHT = 1900;
constexpr uint32_t INTENSITY_BITS = 0x1F; // codes 0-4: one of them is on at a time
struct StatusRow {
    int32_t code;
    uint32_t levelFlag; // 0: decided by the player
};
constexpr std::array<StatusRow, 5> LEVEL_STATUS = {{{6, 0x2}, {9, 0x200}, {10, 0x100}, {11, 0x400}, {14, 0x4000}}};

constexpr std::array<PlayerRampRow, PLAYER_RAMP_ROWS> RAMP_ROWS = {{
    {0, 51, -100, -100, 120, 0, 368640, 3500},
    {0, 353, 0, 0, 80, 0, 368640, 3500},
    {0, 8, -260, -260, 90, 90, 0, 3500},
    {0, 418, -200, -200, 95, 95, 0, 3500},
}};

int32_t Multiplier()
{
    return Game_GetTracker()->frameTimeMultiplier;
}

Instance* Player()
{
    return g_player.state.instance;
}

SoundPosition PlayerPosition()
{
    const Instance* instance = Player();
    // Without a player instance the sounds are placed at the origin.
    if (!instance)
        return {0, 0, 0};
    return {instance->position.x, instance->position.y, instance->position.z};
}

// Re-aims a slot's ramp and leaves its handle alone. The old targets become the new starting
// values, so the sound moves on without a jump if the previous ramp had run out: step 3 aims at
// pitch 0 and volume 100, and step 5 goes from there to -20 and 80. The slot index is not range
// checked here.
void SetRamp(int32_t slot, int32_t pitchTo, int32_t volumeTo, int32_t duration)
{
    PlayerSoundSlot& s = g_player.soundSlots[size_t(slot)];
    s.pitchFrom = s.pitchTo;
    s.volumeFrom = s.volumeTo;
    s.pitchTo = int16_t(pitchTo);
    s.volumeTo = int16_t(volumeTo);
    s.duration = duration;
    s.elapsed = 0;
}

void Restart(int32_t slot, int32_t sound, int32_t pitch, int32_t volume, int32_t duration)
{
    // The stop has to come first: a ramp start keeps a live handle and would change only the ramp,
    // with the old sound still playing.
    Player_StopSoundSlot(slot);
    Player_StartSlotSound(slot, sound, pitch, volume, duration, SOUND_DISTANCE);
}

// One step of the sound sequence; the timer it leaves (0 ends the sequence) and the next step.
void SequenceStep(int32_t step)
{
    PlayerRecord& p = g_player;
    Instance* instance = Player();
    auto next = [&](int32_t timer, int32_t following) {
        p.soundTimer = timer;
        p.soundStep = following;
    };
    // Three chains: 1 to 2, 3 through 9, and 10 alone. Counted in frames of 4096, steps 3 to 8
    // wait 10, 7, 8, 10, 5 and 1, so step 9 silences both slots about 41 frames after step 3.
    switch (step) {
    case 1:
        Player_StartSoundRamp(instance, 0, 19, 1000, 1000, 120, 120, 4096, SOUND_DISTANCE);
        Player_StartSoundRamp(instance, 1, 20, 1030, 1030, 120, 120, 4096, SOUND_DISTANCE);
        p.fadeFlags |= FADE_SOUND1;
        next(4096, 2);
        return;
    case 2:
        // A slot that still has its handle from step 1 plays on and only gets a ramp of 60 frames
        // (0x3C000 / 4096); one that lost it in between starts its sound again.
        Player_StartSoundRamp(instance, 0, 19, 1000, 1000, 120, 120, 0x3C000, SOUND_DISTANCE);
        Player_StartSoundRamp(instance, 1, 20, 1030, 1030, 120, 120, 0x3C000, SOUND_DISTANCE);
        next(0, 0);
        return;
    case 3:
        SetRamp(0, 0, 100, 40960);
        next(40960, 4);
        return;
    case 4:
        Restart(1, 13, 50, 95, 4096);
        p.fadeFlags |= FADE_SOUND1;
        next(0x7000, 5);
        return;
    case 5:
        SetRamp(0, -20, 80, 0x8000);
        next(0x8000, 6);
        return;
    case 6:
        Restart(1, 13, 100, 75, 40960);
        next(40960, 7);
        return;
    case 7:
        SetRamp(0, -100, 65, 20480);
        next(20480, 8);
        return;
    case 8:
        Restart(1, 13, 30, 60, 4096);
        next(4096, 9);
        return;
    case 9:
        Player_StopSoundSlot(0);
        Player_StopSoundSlot(1);
        p.fadeFlags &= ~(FADE_SOUND0 | FADE_SOUND1);
        next(0, 0);
        return;
    case 10:
        Player_StartSoundRamp(instance, 0, 51, -200, -200, 120, 120, 0x3C000, SOUND_DISTANCE);
        next(0, 0);
        return;
    default:
        Player_StopSoundSlot(0);
        next(0, 0);
        return;
    }
}

} // namespace

// Timers and sound.

void Player_Timers(Instance* instance)
{
    PlayerRecord& p = g_player;
    const int32_t m = Multiplier();
    // Fires once: the timer rests at 0 until it is set again. The message carries how far the
    // frame ran past the end, so 1000 left with a multiplier of 4096 posts 3096.
    if (p.tickTimer > 0) {
        p.tickTimer -= m;
        if (p.tickTimer <= 0) {
            const int32_t overshoot = -p.tickTimer;
            p.tickTimer = 0;
            if (instance)
                Instance_Post(instance, MSG_PLAYER_TICK, uint32_t(overshoot));
        }
    }
    if (p.soundTimer > 0) {
        // At most one step runs per call, and the step overwrites the timer, so here the overshoot
        // is dropped.
        p.soundTimer -= m;
        if (p.soundTimer <= 0)
            SequenceStep(p.soundStep);
    }
}

// Replaces whatever step was pending. The timer must be above 0, since Player_Timers skips the
// sequence at 0 and the step would not run.
void Player_StartSoundSequence(int32_t step, int32_t timer)
{
    g_player.soundStep = step;
    g_player.soundTimer = timer;
}

void Player_StartSoundRamp(Instance* instance, int32_t slot, int32_t sound, int32_t pitchFrom, int32_t pitchTo,
                           int32_t volumeFrom, int32_t volumeTo, int32_t duration, int32_t distance)
{
    if (slot < 0 || slot >= PLAYER_SOUND_SLOTS)
        return;
    PlayerSoundSlot& s = g_player.soundSlots[size_t(slot)];
    // An occupied slot keeps its sound, and the new sound number is ignored; only the ramp below
    // changes.
    if (s.handle == 0 && instance)
        s.handle = uint32_t(Sound_PlayAt(PlayerPosition(), sound, pitchFrom, volumeFrom, distance));
    // With the handle forgotten, Player_StepSoundRamp and Player_StopSoundSlot no longer reach the
    // sound, and the slot is free for the next start.
    if (duration == 0)
        s.handle = 0;
    s.pitchFrom = int16_t(pitchFrom);
    s.pitchTo = int16_t(pitchTo);
    s.volumeFrom = int16_t(volumeFrom);
    s.volumeTo = int16_t(volumeTo);
    s.duration = duration;
    s.distance = distance;
    s.elapsed = 0;
}

void Player_StartSlotSound(int32_t slot, int32_t sound, int32_t pitch, int32_t volume, int32_t rampTime,
                           int32_t distance)
{
    Player_StartSoundRamp(Player(), slot, sound, pitch, pitch, volume, volume, rampTime, distance);
}

void Player_StartRampRow(int32_t row)
{
    if (row < 0 || row >= PLAYER_RAMP_ROWS)
        return;
    const PlayerRampRow& r = RAMP_ROWS[size_t(row)];
    Player_StartSoundRamp(Player(), r.slot, r.sound, r.pitchFrom, r.pitchTo, r.volumeFrom, r.volumeTo, r.duration,
                          r.distance);
    // The frame's fade step moves the ramps of the slots flagged so.
    if (r.duration != 0)
        g_player.fadeFlags |= r.slot == 0 ? FADE_SOUND0 : FADE_SOUND1;
}

int32_t Player_StepSoundRamp(int32_t slot)
{
    if (slot < 0 || slot >= PLAYER_SOUND_SLOTS)
        return 0;
    PlayerSoundSlot& s = g_player.soundSlots[size_t(slot)];
    if (s.handle == 0)
        return 0;
    // Clamped to the duration, so a finished ramp holds its end values for as long as the slot
    // keeps its handle.
    s.elapsed = std::min(s.elapsed + Multiplier(), s.duration);
    if (s.duration == 0)
        return 0;
    const auto along = [&](int32_t from, int32_t to) {
        // The product is taken in 64 bits because a wide range times a long duration overflows 32.
        // Row 0 fades from 120 to 0 over 368640; at 184320 this gives 120 - 60 = 60.
        return from + int32_t(int64_t(to - from) * s.elapsed / s.duration);
    };
    const int32_t pitch = along(s.pitchFrom, s.pitchTo);
    const int32_t volume = along(s.volumeFrom, s.volumeTo);
    // A refused update frees the slot, so the next start plays a sound again. The volume computed
    // for this frame is still returned.
    if (!Sound_UpdateAt(PlayerPosition(), int32_t(s.handle), pitch, volume, s.distance)) {
        Sound_Stop(int32_t(s.handle));
        s.handle = 0;
    }
    return volume;
}

void Player_StopSoundSlot(int32_t slot)
{
    if (slot < 0 || slot >= PLAYER_SOUND_SLOTS)
        return;
    PlayerSoundSlot& s = g_player.soundSlots[size_t(slot)];
    if (s.handle != 0)
        Sound_Stop(int32_t(s.handle));
    s.handle = 0;
}

void Player_DeathSounds()
{
    Player_StopSoundSlot(0);
    // Four sounds started together at one volume; their handles are not kept, so stopping a slot
    // does not cut them off.
    for (auto [sound, pitch] : {std::pair{26, -250}, std::pair{26, -300}, std::pair{18, -220}, std::pair{26, -250}})
        Sound_PlayAt(PlayerPosition(), sound, pitch, 120, SOUND_DISTANCE);
}

// Music status.

void Player_SetStatusBit(int32_t code, int32_t on)
{
    // Codes are bit positions in a 32-bit word, and a shift outside 0 to 31 would be undefined.
    if (code < 0 || code >= 32)
        return;
    PlayerRecord& p = g_player;
    const uint32_t bit = 1u << code;
    // The sound engine is called only when the bit changes, so callers can pass the wanted state
    // every frame.
    if (on && !(p.statusBits & bit)) {
        p.statusBits |= bit;
        Sound_SetMusicFlag(code);
    } else if (!on && (p.statusBits & bit)) {
        p.statusBits &= ~bit;
        Sound_ClearMusicFlag(code);
    }
}

void Player_UpdateMusicStatus()
{
    PlayerRecord& p = g_player;
    const Level* level = Game_GetTracker()->currentLevel;
    const uint32_t flags = level ? level->flags : 0;
    Player_SetStatusBit(5, (p.mode & MODE_SWIMMING) != 0);
    for (const StatusRow& row : LEVEL_STATUS)
        Player_SetStatusBit(row.code, (flags & row.levelFlag) != 0);
    // Day-phase music without a fixed day or night follows the clock.
    const bool byClock = (flags & LEVEL_DAY_MUSIC) && !(flags & (LEVEL_DAY | LEVEL_NIGHT));
    // The clock counts only when the level asks for day music and fixes neither day nor night:
    // flags 0x2 at phase 1900 turn code 8 on and 7 off, at another phase the reverse.
    const bool night = byClock && Game_GetDayPhase() == DAY_PHASE_NIGHT;
    Player_SetStatusBit(7, (flags & LEVEL_DAY) || (byClock && !night));
    Player_SetStatusBit(8, (flags & LEVEL_NIGHT) || night);
    Player_SetStatusBit(12, p.plane == PLAYER_PLANE_SPECTRAL);

    int32_t intensity = 0;
    // First match wins, so lock-on gives 3 even where the level asks for 1, and intensity 4 is
    // reached only when none of the others apply.
    if ((flags & LEVEL_INTENSITY_3) || (p.mode & MODE_LOCK_ON))
        intensity = 3;
    else if ((flags & LEVEL_INTENSITY_2) || (p.contactFlags & CONTACT_ENEMY_NEAR))
        intensity = 2;
    else if (flags & LEVEL_INTENSITY_1)
        intensity = 1;
    else if (flags & LEVEL_INTENSITY_4)
        intensity = 4;
    // Written past Player_SetStatusBit: the five low bits are replaced in one go, so intensity 3
    // leaves just 0x8 among them, and the set call goes out on every update, changed or not.
    p.statusBits = (p.statusBits & ~INTENSITY_BITS) | (1u << intensity);
    Sound_SetMusicFlag(intensity);
}

#include "characters/player/player_health.h"

#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "common/byte_order.h"
#include "engine/core/font.h"
#include "engine/core/gamepad.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/level/realm_shift.h"
#include "engine/level/stream_units.h"
#include "engine/sound/sound.h"
#include "render/effects/fx_records.h"
#include "render/effects/spiral_gauge.h"
#include "world/camera.h"
#include "world/physics.h"

#include <algorithm>
#include <span>

namespace {

// Tuning record fields (s16 unless said), by byte offset.
constexpr size_t TUNING_MATERIAL_RATE = 48;
constexpr size_t TUNING_SPECTRAL_RATE = 50;
constexpr size_t TUNING_DAMAGE_COOLDOWN = 52;
constexpr size_t TUNING_SHIFT_COOLDOWN = 54;
constexpr size_t TUNING_FIELDS_END = 68;   // the force ramp ends with an s32 at +64
constexpr int32_t COOLDOWN_UNIT = 0x1E000; // a cooldown factor's frames, in multiplier units

constexpr int32_t DAMAGE_PER_HIT = 20000;
constexpr int32_t PULSE_BELOW = 150000;
constexpr int32_t PULSE_LEAST = 18750;
constexpr int32_t WATER_DRAIN = 40960;

constexpr uint32_t FLAGS4_SHIFT_LOCK = 0x40000;
constexpr uint32_t FLAGS4_DEATH_RELOAD = 0x80000;
constexpr uint32_t PROBE_COLLAPSED = PROBE_SCRIPTED_PAD | PROBE_NO_IMPACTS;
constexpr uint32_t MODE_SWIMMING = 0x40000;
constexpr uint32_t MODE_LOCK_ON = 0x2000000;
constexpr uint32_t CONTACT_SHIFT_POINT = CONTACT_SHIFT_REQUEST;
constexpr uint32_t BLADE_QUERY_TYPE = 1;
constexpr uint32_t BLADE_QUERY_GLOW = 40;
constexpr uint32_t BLADE_TYPE_ON = 0x1;
constexpr uint32_t BLADE_TYPE_GLOWS = 0x2;
constexpr int32_t BLADE_MATERIAL = 2;
constexpr int32_t BLADE_SPECTRAL = 1;
constexpr int32_t BLADE_FIRE = 6;
constexpr uint32_t BLADE_REQUEST_MATERIAL = 0x800;
constexpr uint32_t BLADE_REQUEST_SPECTRAL = 0x400;
constexpr uint32_t ABILITY_BLADE_GIVEN = 0xC08; // the blade and its two plane types
constexpr const char* BLADE_OBJECT = "grvmrk__";
constexpr int32_t BLADE_HAND_SEGMENT = PLAYER_HAND_SEGMENT_RIGHT;
constexpr int16_t COLLAPSE_ANIMATION = 214;
constexpr int32_t SOUND_DISTANCE = 3500;

constexpr uint32_t MSG_PLAYER_SPECTRAL = 0x100014;
constexpr uint32_t MSG_STUN = 0x40005;
constexpr uint32_t MSG_LET_GO = 0x800008;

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

int32_t Tuning(size_t offset)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(g_playerStatics.tuning);
    if (!bytes)
        return 0;
    return int16_t(ByteOrder_ReadLe16(std::span(bytes, TUNING_FIELDS_END), offset).value_or(0));
}

bool NoVibration()
{
    return Game_GetTracker()->gameFlags & GAME_FLAG_NO_VIBRATION;
}

Instance* Player()
{
    return g_player.state.instance;
}

SoundPosition PlayerPosition()
{
    const Instance* instance = Player();
    if (!instance)
        return {0, 0, 0};
    return {instance->position.x, instance->position.y, instance->position.z};
}

void PostBlade(uint32_t id, uint32_t data)
{
    if (g_player.blade)
        Instance_Post(g_player.blade, id, data);
}

// The blade is put out and turned to the material type. A drain runs every frame: the type is
// posted (with its flash ring) only when it changes.
void BladeToMaterial()
{
    if (!g_player.blade)
        return;
    PostBlade(MSG_BLADE_OFF, 0);
    if (g_player.bladeType != BLADE_MATERIAL)
        Player_SetBladeType(BLADE_MATERIAL);
}

void SetGauge()
{
    const PlayerRecord& p = g_player;
    if (p.plane == PLAYER_PLANE_SPECTRAL)
        Fx_SetShiftWarpLevel(0, p.health, PLAYER_HEALTH_SPECTRAL);
    else
        Fx_SetShiftWarpLevel(p.healthLevel, p.health - PLAYER_HEALTH_MATERIAL_STEP,
                             p.healthLevel * PLAYER_HEALTH_MATERIAL_STEP);
}

void MaterialHealth(Instance* instance)
{
    PlayerRecord& p = g_player;
    const int32_t m = Multiplier();
    if ((g_playerStatics.lastWater & WATER_DEEP) && !(p.abilities & ABILITY_SWIM))
        Player_HealthDrain(WATER_DRAIN);
    if (!(p.heldKind == 4096 && p.health == Player_MaxHealth()))
        p.health += Tuning(TUNING_MATERIAL_RATE) * m / 4096;
    if (p.health < PLAYER_HEALTH_MATERIAL_STEP) {
        Player_PlaneShift(instance);
        p.damageCooldown = Tuning(TUNING_SHIFT_COOLDOWN) * COOLDOWN_UNIT;
        if (p.mode & MODE_SWIMMING)
            Camera_EndCloseFollow(Camera_GetState(), instance);
        return;
    }
    if (p.health >= PULSE_BELOW)
        return;
    p.pulseTimer -= m * 1000 / 4096;
    if (p.pulseTimer >= 0)
        return;
    p.pulseTimer = std::max(p.health - PLAYER_HEALTH_MATERIAL_STEP, PULSE_LEAST);
    Fx_AddPlaneFade(instance, (p.pulseTimer - 50000) * 300 / 31250 + 750, nullptr, 0, 0);
    if (!NoVibration())
        Gamepad_SetLargeMotor(128, 0x5000);
}

// False when the frame's health rules end here (the collapse).
bool SpectralHealth(Instance* instance)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    const int32_t step = Tuning(TUNING_SPECTRAL_RATE) * Multiplier() / 4096;
    if (p.health < PLAYER_HEALTH_FLOOR)
        p.health -= step;
    else if (p.health < PLAYER_HEALTH_SPECTRAL)
        p.health += step;
    else
        p.health = PLAYER_HEALTH_SPECTRAL;
    if (!(statics.probeWord & PROBE_SCRIPTED_PAD) && p.health < PLAYER_HEALTH_COLLAPSE) {
        State_SwitchAll(&p.state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
        State_CharAnimPlayAll(&p.state, COLLAPSE_ANIMATION, 0, 3, 1);
        statics.probeWord |= PROBE_COLLAPSED;
        p.health = PLAYER_HEALTH_COLLAPSE;
        return false;
    }
    if (p.health < 0)
        Player_MaterialDeath();
    (void)instance;
    return true;
}

// The player's own shift, not the start of a glyph or a cutscene, stuns it for a moment.
void StunUnlessCasting(Instance* instance)
{
    StateHandler* handler = g_player.state.section[0].handler;
    if (handler != Player_StateGlyph && handler != Player_StateScripted)
        Instance_Post(instance, MSG_STUN, 0);
}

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
    switch (step) {
    case 1:
        Player_StartSoundRamp(instance, 0, 19, 1000, 1000, 120, 120, 4096, SOUND_DISTANCE);
        Player_StartSoundRamp(instance, 1, 20, 1030, 1030, 120, 120, 4096, SOUND_DISTANCE);
        p.fadeFlags |= FADE_SOUND1;
        next(4096, 2);
        return;
    case 2:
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

// Planes.

void Player_ShiftToSpectral(Instance* instance)
{
    PlayerRecord& p = g_player;
    GameTracker* tracker = Game_GetTracker();
    if ((tracker->flags4 & FLAGS4_SHIFT_LOCK) || p.plane != PLAYER_PLANE_MATERIAL)
        return;
    if (Instance* held = Player_HeldObject(instance)) {
        Instance_Post(held, MSG_LET_GO, 4);
        p.fadeValue = held->fade;
        p.fadeLimit = 4096;
        p.fadeRate = 256;
        p.fadeAcc = 0;
        p.fadeFlags |= FADE_ON | FADE_HELD;
    }
    instance->flags2 |= INSTANCE2_SPECTRAL;
    Instance_Post(instance, MSG_PLAYER_SPECTRAL, 0);
    p.health = p.health == Player_MaxHealth() ? PLAYER_HEALTH_SPECTRAL : PLAYER_HEALTH_SHIFTED;
    p.plane = PLAYER_PLANE_SPECTRAL;
    Player_BladeOn(instance);
    if (tracker->plane == TRACKER_PLANE_MATERIAL) {
        Morph_StartShift();
        StunUnlessCasting(instance);
    }
}

void Player_ShiftToMaterial(Instance* instance)
{
    PlayerRecord& p = g_player;
    if (p.plane != PLAYER_PLANE_SPECTRAL || p.health != PLAYER_HEALTH_SPECTRAL)
        return;
    p.plane = PLAYER_PLANE_MATERIAL;
    instance->flags2 &= ~INSTANCE2_SPECTRAL;
    p.health = Player_MaxHealth();
    p.pulseTimer = 0;
    Player_BladeOn(instance);
    if (Game_GetTracker()->plane == TRACKER_PLANE_SPECTRAL) {
        Morph_StartShift();
        StunUnlessCasting(instance);
        if (p.remembered)
            Fx_RemoveInstanceType1(p.remembered);
    }
}

int32_t Player_PlaneShift(Instance* instance)
{
    if (Game_GetTracker()->flags4 & FLAGS4_SHIFT_LOCK)
        return 0;
    if (g_player.plane == PLAYER_PLANE_MATERIAL)
        Player_ShiftToSpectral(instance);
    else
        Player_ShiftToMaterial(instance);
    return 1;
}

bool Player_CanShiftToMaterial()
{
    const PlayerRecord& p = g_player;
    if (p.plane == PLAYER_PLANE_MATERIAL)
        return true;
    if (p.health < PLAYER_HEALTH_SPECTRAL)
        return false;
    if (!(p.abilities & ABILITY_SHIFT_ANY_TIME))
        return p.contactFlags & CONTACT_SHIFT_POINT;
    if (p.abilities & ABILITY_SWIM)
        return true;
    Font_Print("\nYOU CAN NOT HAVE SHIFT ANYTIME WITHOUT THE SWIM ABILITY");
    Font_Print("\nWIN THE SWIM ABILITY FROM THE WATER BOSS FIGHT AND THE ENCOUNTER BEFORE IT");
    return false;
}

// Health.

void Player_Damage(int32_t amount)
{
    PlayerRecord& p = g_player;
    if ((g_playerStatics.probeWord & PROBE_NO_HEALTH) || p.damageCooldown != 0 || p.health < PLAYER_HEALTH_FLOOR)
        return;
    const int32_t damage = amount * DAMAGE_PER_HIT / 4096;
    p.pulseTimer -= damage;
    p.health -= damage;
    p.damageCooldown = Tuning(TUNING_DAMAGE_COOLDOWN) * COOLDOWN_UNIT;
    if (p.plane == PLAYER_PLANE_MATERIAL) {
        if (Instance* instance = Player())
            Player_BladeOff(instance);
        BladeToMaterial();
    }
    if (!NoVibration())
        Gamepad_SetSmallMotor(1, 9000);
}

void Player_HealthDrain(int32_t amount)
{
    PlayerRecord& p = g_player;
    if (g_playerStatics.probeWord & PROBE_NO_HEALTH)
        return;
    const int32_t m = Multiplier();
    if (p.plane == PLAYER_PLANE_MATERIAL) {
        p.health += (amount / 4096) * m * Tuning(TUNING_MATERIAL_RATE) / 4096;
        BladeToMaterial();
        return;
    }
    if (p.damageCooldown != 0)
        return;
    if (p.health > PLAYER_HEALTH_COLLAPSE)
        p.health -= (amount / 4096) * m * Tuning(TUNING_SPECTRAL_RATE) / 4096;
}

void Player_MaterialDeath()
{
    PlayerRecord& p = g_player;
    GameTracker* tracker = Game_GetTracker();
    tracker->flags4 |= FLAGS4_DEATH_RELOAD;
    PostBlade(MSG_BLADE_RESET, 0);
    p.storyFlags |= STORY_DIED_ONCE;
    p.hintFlags |= STORY_DIED_ONCE;
    p.health = PLAYER_HEALTH_DEATH;
    tracker->plane = TRACKER_PLANE_SPECTRAL;
    Player_DeathSounds();
}

void Player_HealthProcess(Instance* instance)
{
    PlayerRecord& p = g_player;
    if (p.damageCooldown != 0 || !(p.storyFlags & STORY_HEALTH_ON)) {
        p.damageCooldown = std::max(p.damageCooldown - Multiplier(), 0);
        SetGauge();
        return;
    }
    if (p.health == Player_MaxHealth() || p.plane == PLAYER_PLANE_SPECTRAL)
        Player_BladeOn(instance);
    else
        Player_BladeOff(instance);
    if (p.plane == PLAYER_PLANE_MATERIAL)
        MaterialHealth(instance);
    else if (!SpectralHealth(instance))
        return;
    SetGauge();
}

// Timers and sound.

void Player_Timers(Instance* instance)
{
    PlayerRecord& p = g_player;
    const int32_t m = Multiplier();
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
        p.soundTimer -= m;
        if (p.soundTimer <= 0)
            SequenceStep(p.soundStep);
    }
}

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
    if (s.handle == 0 && instance)
        s.handle = uint32_t(Sound_PlayAt(PlayerPosition(), sound, pitchFrom, volumeFrom, distance));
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
    s.elapsed = std::min(s.elapsed + Multiplier(), s.duration);
    if (s.duration == 0)
        return 0;
    const auto along = [&](int32_t from, int32_t to) {
        return from + int32_t(int64_t(to - from) * s.elapsed / s.duration);
    };
    const int32_t pitch = along(s.pitchFrom, s.pitchTo);
    const int32_t volume = along(s.volumeFrom, s.volumeTo);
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
    for (auto [sound, pitch] : {std::pair{26, -250}, std::pair{26, -300}, std::pair{18, -220}, std::pair{26, -250}})
        Sound_PlayAt(PlayerPosition(), sound, pitch, 120, SOUND_DISTANCE);
}

// Music status.

void Player_SetStatusBit(int32_t code, int32_t on)
{
    if (code < 0 || code >= 32)
        return;
    PlayerRecord& p = g_player;
    const uint32_t bit = 1u << code;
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
    const bool night = byClock && Game_GetDayPhase() == DAY_PHASE_NIGHT;
    Player_SetStatusBit(7, (flags & LEVEL_DAY) || (byClock && !night));
    Player_SetStatusBit(8, (flags & LEVEL_NIGHT) || night);
    Player_SetStatusBit(12, p.plane == PLAYER_PLANE_SPECTRAL);

    int32_t intensity = 0;
    if ((flags & LEVEL_INTENSITY_3) || (p.mode & MODE_LOCK_ON))
        intensity = 3;
    else if ((flags & LEVEL_INTENSITY_2) || (p.contactFlags & CONTACT_ENEMY_NEAR))
        intensity = 2;
    else if (flags & LEVEL_INTENSITY_1)
        intensity = 1;
    else if (flags & LEVEL_INTENSITY_4)
        intensity = 4;
    p.statusBits = (p.statusBits & ~INTENSITY_BITS) | (1u << intensity);
    Sound_SetMusicFlag(intensity);
}

// The blade.

int32_t Player_BladeTypeOfMask(uint32_t mask)
{
    for (int32_t type = 6; type >= 1; --type)
        if (mask & (1u << (type + 9)))
            return type;
    return 0;
}

void Player_BladeUpkeep(Instance* instance)
{
    PlayerRecord& p = g_player;
    uint32_t& request = g_playerWords.bladeTypeRequest;
    if (!(p.abilities & ABILITY_BLADE)) {
        if (p.blade) {
            Instance_FollowParent(p.blade);
            Instance_Kill(p.blade);
        }
        p.blade = nullptr;
        p.bladeType = 0;
        request = 0;
        p.heldKind = 0;
        return;
    }
    const bool material = p.plane == PLAYER_PLANE_MATERIAL;
    int32_t wanted;
    if (request == 0) {
        request = material ? BLADE_REQUEST_MATERIAL : BLADE_REQUEST_SPECTRAL;
        wanted = material ? BLADE_MATERIAL : BLADE_SPECTRAL;
    } else {
        const uint32_t current = p.bladeType >= 1 && p.bladeType <= 22 ? 1u << (p.bladeType + 9) : 0;
        if (request != current)
            request &= ~current;
        wanted = Player_BladeTypeOfMask(request);
    }
    if (!p.blade) {
        Object* object = Object_FindNamed(BLADE_OBJECT);
        if (!object)
            return;
        Instance* blade = Instance_BirthChild(instance, object, 0);
        if (!blade)
            return;
        Player_AttachBlade(instance, blade);
        p.health = Player_MaxHealth();
    }
    if (p.bladeType != wanted) {
        PostBlade(MSG_BLADE_TYPE, uint32_t(wanted));
        p.bladeType = wanted;
    }
    if (p.bladeType != BLADE_FIRE || !instance->matrices)
        return;
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    if (!level)
        return;
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    if (matrices[BLADE_HAND_SEGMENT].t[2] < Stream_GetWaterLevel(level, instance))
        Player_SetBladeType(BLADE_MATERIAL);
}

void Player_AttachBlade(Instance* instance, Instance* blade)
{
    PlayerRecord& p = g_player;
    if (!blade)
        return;
    Instance_Post(blade, MSG_BLADE_HOLDER, ConsoleAddressOf(instance));
    p.blade = blade;
    if (Player_HeldObject(instance))
        Player_BladeOff(instance);
    p.abilities |= ABILITY_BLADE_GIVEN;
    const bool material = p.plane == PLAYER_PLANE_MATERIAL;
    p.bladeType = material ? BLADE_MATERIAL : BLADE_SPECTRAL;
    g_playerWords.bladeTypeRequest = material ? BLADE_REQUEST_MATERIAL : BLADE_REQUEST_SPECTRAL;
    g_playerWords.abilityMirror = p.abilities;
    Instance_Post(blade, MSG_BLADE_TYPE, uint32_t(p.bladeType));
}

bool Player_BladeOn(Instance* instance)
{
    PlayerRecord& p = g_player;
    if (!p.blade || Player_HeldObject(instance))
        return false;
    const bool spectral = p.plane == PLAYER_PLANE_SPECTRAL;
    if (!spectral && p.health != Player_MaxHealth())
        return false;
    if (!(Instance_Query(p.blade, BLADE_QUERY_TYPE) & BLADE_TYPE_ON))
        Instance_Post(p.blade, MSG_BLADE_ON, 0);
    p.heldKind = 4096;
    if (spectral && p.bladeType != BLADE_SPECTRAL)
        Player_SetBladeType(BLADE_SPECTRAL);
    else if (!spectral && p.bladeType == BLADE_SPECTRAL)
        Player_SetBladeType(BLADE_MATERIAL);
    return true;
}

bool Player_BladeOff(Instance* instance)
{
    PlayerRecord& p = g_player;
    if (p.heldKind != 4096)
        return false;
    if (p.blade && Instance_Query(p.blade, BLADE_QUERY_GLOW) != 0)
        Instance_Post(p.blade, MSG_BLADE_OFF, 0);
    if (p.blade && Player_HeldWeapon(instance) == p.blade)
        p.heldKind = 0;
    return true;
}

void Player_BladeHide(Instance*)
{
    PostBlade(MSG_BLADE_HIDDEN, 0);
}

void Player_BladeShow(Instance* instance)
{
    if (!Player_HeldObject(instance))
        PostBlade(MSG_BLADE_SHOWN, 0);
}

void Player_SetBladeType(int32_t type)
{
    g_player.bladeType = type;
    g_playerWords.bladeTypeRequest = type >= 0 && type <= 22 ? 1u << (type + 9) : 0;
    PostBlade(MSG_BLADE_TYPE, uint32_t(type));
}

void Player_BladeGlow(Instance* instance, int32_t value)
{
    PlayerRecord& p = g_player;
    if (p.blade && Player_HeldWeapon(instance) == p.blade &&
        (Instance_Query(p.blade, BLADE_QUERY_TYPE) & BLADE_TYPE_GLOWS))
        Instance_Post(p.blade, MSG_BLADE_GLOW, uint32_t(value));
}

// Levels and refills.

void Player_RefillHealth()
{
    g_player.health = Player_MaxHealth();
}

void Player_RefillMana()
{
    g_player.mana = g_player.manaMax;
}

void Player_SetHealthLevel(int32_t level)
{
    g_player.healthLevel = int16_t(level);
    g_player.healthPieces = int16_t((level - 1) * 5);
    g_player.health = (level + 1) * PLAYER_HEALTH_MATERIAL_STEP;
}

void Player_SetManaLevel(int32_t level)
{
    g_player.manaMax = uint16_t(4 * level);
    g_player.mana = g_player.manaMax;
}

void Player_SetManaFull(int32_t value)
{
    g_player.mana = value > 0 ? g_player.manaMax : 0;
}

void Player_SpendMana(int32_t cost)
{
    PlayerRecord& p = g_player;
    // A cost past the mana leaves none; a negative cost gives mana back up to the maximum.
    const int64_t left = int64_t(p.mana) - cost;
    p.mana = uint16_t(std::clamp<int64_t>(left, 0, p.manaMax));
}

void Player_DebugHurt()
{
    Player_Damage(4096);
}

/*
 * Moves the player's health by rules that differ between the two planes and keeps the blade in
 * step with it. Each frame's health pass lights or puts out the blade, runs the rules of the
 * current plane and sets the gauge; too little material health forces a shift, too little spectral
 * health a collapse and then death. Hits and shifts start a shared cooldown that suspends those
 * rules. The blade's type lives both in the player record and as a request bit, and the upkeep
 * settles the two, so a change has to write both.
 */
#include "characters/player/player_health.h"

#include "characters/player/blade.h"
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "common/byte_order.h"
#include "engine/core/font.h"
#include "engine/core/gamepad.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/realm_shift.h"
#include "engine/level/stream_units.h"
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
// 0x1E000 is 30 * 4096: at a multiplier of 4096 a factor of 1 lasts 30 calls of
// Player_HealthProcess.
constexpr int32_t COOLDOWN_UNIT = 0x1E000; // a cooldown factor's frames, in multiplier units

constexpr int32_t DAMAGE_PER_HIT = 20000;
constexpr int32_t PULSE_BELOW = 150000;
constexpr int32_t PULSE_LEAST = 18750;
constexpr int32_t WATER_DRAIN = 40960;

constexpr uint32_t FLAGS4_SHIFT_LOCK = 0x40000;
constexpr uint32_t FLAGS4_DEATH_RELOAD = 0x80000;
constexpr uint32_t PROBE_COLLAPSED = PROBE_SCRIPTED_PAD | PROBE_NO_IMPACTS;
constexpr uint32_t CONTACT_SHIFT_POINT = CONTACT_SHIFT_REQUEST;
constexpr int32_t BLADE_MATERIAL = 2;
constexpr int32_t BLADE_SPECTRAL = 1;
constexpr int32_t BLADE_FIRE = 6;
constexpr uint32_t BLADE_REQUEST_MATERIAL = 0x800;
constexpr uint32_t BLADE_REQUEST_SPECTRAL = 0x400;
constexpr uint32_t ABILITY_BLADE_GIVEN = 0xC08; // the blade and its two plane types
constexpr const char* BLADE_OBJECT = "grvmrk__";
constexpr int32_t BLADE_HAND_SEGMENT = PLAYER_HAND_SEGMENT_RIGHT;
constexpr int16_t COLLAPSE_ANIMATION = 214;

int32_t Multiplier()
{
    return Game_GetTracker()->frameTimeMultiplier;
}

// Reads a signed field of the tuning record. Without a record each rate and cooldown is 0, so
// health neither drains nor recovers by itself.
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
    // The material gauge measures what lies above the first step. At level 1 a health of two steps
    // shows one step out of one, and at one step the gauge is empty, just before the shift.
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
    // The rate is added, so a drain needs a negative tuning value. At full health with the blade
    // lit (heldKind 4096) this is skipped, and health holds until a hit or another drain breaks
    // it.
    if (!(p.heldKind == 4096 && p.health == Player_MaxHealth()))
        p.health += Tuning(TUNING_MATERIAL_RATE) * m / 4096;
    // Running out of material health is not death: the player drops into the spectral plane, and
    // the cooldown holds back damage and the frame's health rules for a while.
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
    // The wait shrinks with the health left, down to 18750, so pulses come faster as the shift
    // nears. A wait of 50000 gives a fade of 750, one of 18750 gives 450.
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
    // Below 526 the step is taken away instead of added, so a collapsed player, left at 525, sinks
    // on toward the death below.
    if (p.health < PLAYER_HEALTH_FLOOR)
        p.health -= step;
    else if (p.health < PLAYER_HEALTH_SPECTRAL)
        p.health += step;
    else
        p.health = PLAYER_HEALTH_SPECTRAL;
    // The scripted-pad bit that the collapse sets keeps it from starting again on later frames,
    // while health goes on falling until it is under 0.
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

} // namespace

// Planes.

void Player_ShiftToSpectral(Instance* instance)
{
    PlayerRecord& p = g_player;
    GameTracker* tracker = Game_GetTracker();
    if ((tracker->flags4 & FLAGS4_SHIFT_LOCK) || p.plane != PLAYER_PLANE_MATERIAL)
        return;
    // The release is posted ahead of Player_BladeOn, which refuses while an object is held. The
    // fade starts from the object's own value.
    if (Instance* held = Player_HeldObject(instance)) {
        Instance_Post(held, MSG_PHYSOBJ_RELEASE, 4);
        p.fadeValue = held->fade;
        p.fadeLimit = 4096;
        p.fadeRate = 256;
        p.fadeAcc = 0;
        p.fadeFlags |= FADE_ON | FADE_HELD;
    }
    instance->flags2 |= INSTANCE2_SPECTRAL;
    Instance_Post(instance, MSG_SHIFTED_TO_SPECTRAL, 0);
    // A shift from full material health arrives with full spectral health; one forced by draining
    // arrives with 83334 and has to recover before it can go back.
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
    // The test for equality works because SpectralHealth pulls a step that overshoots back to
    // exactly full on its next run.
    if (p.plane != PLAYER_PLANE_SPECTRAL || p.health != PLAYER_HEALTH_SPECTRAL)
        return;
    p.plane = PLAYER_PLANE_MATERIAL;
    instance->flags2 &= ~INSTANCE2_SPECTRAL;
    p.health = Player_MaxHealth();
    // At 0 the first frame below 150000 pulses at once.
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
    // 1 tells that the lock was open, not that the plane changed: Player_ShiftToMaterial may still
    // have refused for lack of health.
    return 1;
}

// Checks health, abilities and the shift point without shifting; the shift lock is left to the
// shifts themselves. In the spectral plane health must be full, and then a shift point will do, or
// the any-time ability together with swimming.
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
    // An amount of 2048 takes 10000. The product is formed in 32 bits, so amount has to stay
    // within 107374.
    const int32_t damage = amount * DAMAGE_PER_HIT / 4096;
    p.pulseTimer -= damage;
    p.health -= damage;
    // While this runs, further hits are refused and Player_HealthProcess skips its rules, so one
    // blow is not charged again on the next frame.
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
        // The division comes first, so only whole multiples of 4096 count and an amount under 4096
        // drains nothing. The material rate is added here and the spectral one subtracted below,
        // so a drain needs opposite signs in the tuning record.
        p.health += (amount / 4096) * m * Tuning(TUNING_MATERIAL_RATE) / 4096;
        BladeToMaterial();
        return;
    }
    if (p.damageCooldown != 0)
        return;
    // The last drain may land under 525, which SpectralHealth then turns into the collapse.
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
    // 50000 lies above the floor of 526, so the spectral step is added again instead of taken
    // away.
    p.health = PLAYER_HEALTH_DEATH;
    tracker->plane = TRACKER_PLANE_SPECTRAL;
    Player_DeathSounds();
}

void Player_HealthProcess(Instance* instance)
{
    PlayerRecord& p = g_player;
    // During a cooldown only the counter and the gauge move; the blade and the plane rules wait.
    // The counter stops at exactly 0, the value that the tests here and in Player_Damage look for.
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

// The blade.

int32_t Player_BladeTypeOfMask(uint32_t mask)
{
    // Types 7 and 8 have no blade of their own in the released game, but the restored variants
    // ask for them by the same bits.
    for (int32_t type = BLADE_VARIANTS; type >= 1; --type)
        if (mask & (1u << (type + 9)))
            return type;
    return 0;
}

void Player_BladeUpkeep(Instance* instance)
{
    PlayerRecord& p = g_player;
    uint32_t& request = g_playerWords.bladeTypeRequest;
    if (!(p.abilities & ABILITY_BLADE)) {
        // The held kind goes with the blade only: an object in the hands stays held.
        if (p.blade) {
            Instance_FollowParent(p.blade);
            Instance_Kill(p.blade);
            p.heldKind = 0;
        }
        p.blade = nullptr;
        p.bladeType = 0;
        request = 0;
        return;
    }
    const bool material = p.plane == PLAYER_PLANE_MATERIAL;
    int32_t wanted;
    if (request == 0) {
        request = material ? BLADE_REQUEST_MATERIAL : BLADE_REQUEST_SPECTRAL;
        wanted = material ? BLADE_MATERIAL : BLADE_SPECTRAL;
    } else {
        // The current type's bit is dropped when the request differs from it, so a new type wins
        // even when it is lower: with type 2 in hand, 0xC00 becomes 0x400 and gives type 1, where
        // the highest bit alone would have kept type 2.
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
        // This overwrites the request with the plane's own type, but wanted was taken before it,
        // so the compare below still posts the type that was asked for.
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
    Instance_Post(blade, MSG_PHYSOBJ_PICK_UP, ConsoleAddressOf(instance));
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
    if (!(Instance_Query(p.blade, QUERY_TYPE) & TYPE_PLAYER))
        Instance_Post(p.blade, MSG_BLADE_ON, 0);
    p.heldKind = 4096;
    // In the spectral plane no type but the spectral one stands. In the material plane just that
    // one is replaced, so a fire blade stays as it is.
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
    if (p.blade && Instance_Query(p.blade, QUERY_BLADE_GLOW) != 0)
        Instance_Post(p.blade, MSG_BLADE_OFF, 0);
    if (p.blade && Player_HeldWeapon(instance) == p.blade)
        p.heldKind = 0;
    return true;
}

void Player_BladeHide(Instance*)
{
    PostBlade(MSG_BLADE_HIDE, 0);
}

void Player_BladeShow(Instance* instance)
{
    if (!Player_HeldObject(instance))
        PostBlade(MSG_BLADE_SHOW, 0);
}

void Player_SetBladeType(int32_t type)
{
    g_player.bladeType = type;
    // The request follows the type, type 6 giving 0x8000, so the next upkeep finds them equal and
    // does not turn the blade back. A type outside 0 to 22 leaves 0, and the upkeep then picks the
    // plane's own.
    g_playerWords.bladeTypeRequest = type >= 0 && type <= 22 ? 1u << (type + 9) : 0;
    PostBlade(MSG_BLADE_TYPE, uint32_t(type));
}

void Player_BladeGlow(Instance* instance, int32_t value)
{
    PlayerRecord& p = g_player;
    if (p.blade && Player_HeldWeapon(instance) == p.blade &&
        (Instance_Query(p.blade, QUERY_TYPE) & TYPE_GRABBABLE))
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

// Level 3 gives 10 pieces and four steps of health, one step more than the level, since falling
// into the first step ends the stay in the material plane.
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
    // The value is a switch and not an amount: above 0 it fills the mana, otherwise it empties it.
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

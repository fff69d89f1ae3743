// The player in water: the water signal that decides from each water record whether the player
// drowns, swims or wades, and the four swim states (at the surface, the dive start and jump out,
// rising, under water). They share mode 0x40000 and the force list's water modes; their speeds
// and forces are fields of the tuning record.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_health.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/core/game_flags.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "render/effects/particles.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/camera.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <algorithm>

namespace {

constexpr uint32_t MODE_STAND_JUMP = 0x10;
constexpr uint32_t MODE_SWIMMING = 0x40000;
constexpr uint32_t MODE_OUT_ABOVE = 0x100000;
constexpr uint32_t MODE_ENTERS_SWIM = 0x400004;

constexpr uint32_t MSG_STATE_DONE = 0x100000;
constexpr uint32_t MSG_LOOK = 0x100009;
constexpr uint32_t MSG_PLANE_SHIFT = 0x100014;
constexpr uint32_t MSG_IMPACT = 0x1000000;
constexpr uint32_t MSG_THROW = 0x800010;
constexpr uint32_t MSG_FORCE = 0x80000;
constexpr uint32_t MSG_JUMP_DOWN = 0x80000001;
constexpr uint32_t MSG_JUMP_UP = 0x20000001;
constexpr uint32_t MSG_FEED_DOWN = 0x80000002;
constexpr uint32_t MSG_FAST_DOWN = 0x80000004;
constexpr uint32_t MSG_FAST_UP = 0x20000004;
constexpr uint32_t MSG_DIVE_DOWN = 0x80000008;
constexpr uint32_t MSG_DIVE_UP = 0x20000008;
constexpr uint32_t MSG_CAST_DOWN = 0x80000010;
constexpr uint32_t MSG_GRAB_DOWN = 0x80000020;
constexpr uint32_t MSG_SINK_DONE = MSG_PLAYER_SINK;

constexpr int32_t ACTION_DIVE = 6;
constexpr int32_t ACTION_JUMP = 3;
constexpr int32_t GRAVITY = -16;
constexpr int32_t FULL_SPEED = 4096;
constexpr int32_t KIND3_CALLBACK = 2048;
constexpr int32_t SURFACE_LEDGE_DEPTH = -63;
constexpr int32_t BODY_BELOW_SURFACE = -96;
constexpr int32_t FAST_FALL = -96;
constexpr int32_t STROKE_TRIGGER_TIME = 1500;
constexpr int32_t DIVE_TRIGGER_TIME = 300;
constexpr int32_t DIVE_TICKS = 20480;
constexpr int32_t PITCH_STEP = 48;
constexpr int32_t PITCH_SURFACE = 1024;
constexpr int32_t RISE_STEP = 16;
constexpr int16_t WATER_WORD_LEFT = 48;
constexpr int16_t WATER_WORD_ROSE_OUT = 56;
// The water record's flag that sends the player under water.
constexpr uint32_t WATER_DIVE = 0x40;
// Section 0's stateValue1 bits at the surface: a stroke chained, rising, the dive press held back.
constexpr int32_t SWIM_CHAINED = 0x1;
constexpr int32_t SWIM_RISING = 0x2;
constexpr int32_t DIVE_WAITED = 0x4;

// Tuning record fields, by byte offset.
enum SwimTuning : int32_t {
    TUNE_WATER_FORCE = 68,
    TUNE_BOB_AMPLITUDE = 72,
    TUNE_BOB_RATE = 76,
    TUNE_ENTRY_ACCEL = 80,
    TUNE_STROKE_SPEED = 84,
    TUNE_STROKE_ACCEL = 88,
    TUNE_HELD_STROKE_SPEED = 92,
    TUNE_HELD_STROKE_ACCEL = 96,
    TUNE_FAST_ANIMATION = 100,
    TUNE_DIVE_SPEED = 104,
    TUNE_DIVE_ACCEL = 108,
    TUNE_DIVE_SECOND = 112,
    TUNE_DIVE_FORCE_SPEED = 116,
    TUNE_DIVE_FORCE_ACCEL = 120,
    TUNE_DIVE_LAST = 124,
    TUNE_UNDER_STROKE_SPEED = 128,
    TUNE_UNDER_STROKE_ACCEL = 132,
    TUNE_UNDER_GLIDE = 136,
    TUNE_RISE_SPEED = 140,
    TUNE_RISE_ACCEL = 144,
    TUNE_PITCH_LOW = 148,
    TUNE_PITCH_HIGH = 152,
    TUNE_STROKE_END = 156,
};

int32_t Tune(int32_t offset)
{
    const uint32_t* tuning = g_playerStatics.tuning;
    return tuning ? int32_t(tuning[offset / 4]) : 0;
}

// The swim animations.
constexpr int32_t ANIM_TREAD_BODY = 61; // section 2, and the whole body under water
constexpr int32_t ANIM_TREAD = 63;
constexpr int32_t ANIM_STROKE_HOLD = 60;
constexpr int32_t ANIM_UNDER_GLIDE = 62;
constexpr int32_t ANIM_RISE = 64;
constexpr int32_t ANIM_DIVE = 65;
constexpr int32_t ANIM_UNDER_STROKE = 66;
constexpr int32_t ANIM_DIVE_DOWN = 67;
constexpr int32_t ANIM_STROKE = 68;
constexpr int32_t ANIM_JUMP_OUT = 35;

// Splash segments.
constexpr std::array<int32_t, 4> ENTRY_SEGMENTS = {9, 13, PLAYER_HAND_SEGMENT_LEFT, PLAYER_HAND_SEGMENT_RIGHT};
constexpr std::array<int32_t, 4> BODY_SEGMENTS = {32, 42, 8, 12};

// Splash kinds: 1 a burst rising 6..25 that lives a few steps, 0 from the water line up.
constexpr std::array<BubbleSettings, 2> SPLASH_SETTINGS = {{
    {4, 2, 10, {2, 4}, {1, 2}, {8, 4}, 4},
    {1, 2, 30, {6, 20}, {3, 4}, {10, 6}, 4},
}};

bool DiveHeld()
{
    return Player_ActionHeld(ACTION_DIVE);
}

bool Drowns()
{
    return g_player.plane == PLAYER_PLANE_MATERIAL && !(g_player.abilities & ABILITY_SWIM);
}

// The material floor of health: the health rules shift the player to the spectral plane.
void Drown()
{
    g_player.health = PLAYER_HEALTH_SPECTRAL;
}

void EndScripted(Instance* instance)
{
    Anim_DisableController(&instance->anim, 0, CONTROLLER_TRANSLATION_SET);
    g_player.eventFlags = 0;
    Anim_SetCallbackDataAll(&instance->anim, FULL_SPEED);
}

int32_t WaterLevel(Instance* instance)
{
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    return level ? Stream_GetWaterLevel(level, instance) : PHYSICS_WATER_NONE;
}

void CloseFollow(Instance* instance)
{
    if (!(g_player.mode & MODE_SWIMMING))
        Camera_StartCloseFollow(Camera_GetState(), instance);
}

void EndSwim(CharacterState* state)
{
    Camera_EndCloseFollow(Camera_GetState(), state->instance);
    State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
}

void PlayTread(CharacterState* state, int32_t section, int32_t blend, int32_t bodyBlend)
{
    if (section == 2)
        State_CharAnimPlayMode(state, section, ANIM_TREAD_BODY, 0, bodyBlend, 2);
    else
        State_CharAnimPlayMode(state, section, ANIM_TREAD, 0, blend, 2);
}

// A stroke: the forward speed, spent at the rate given.
void Stroke(Instance* instance, int32_t speedOffset, int32_t accelOffset)
{
    instance->physics.velocity.y = Tune(speedOffset);
    instance->physics.acceleration.y = -Tune(accelOffset);
}

// The drift after a stroke: the forward speed spent at the rate given, with no new push.
void Glide(Instance* instance, int32_t accelOffset)
{
    instance->physics.acceleration.y = instance->physics.velocity.y > 0 ? -Tune(accelOffset) : 0;
}

void Damage(uint32_t data)
{
    if (!(Game_GetTracker()->gameFlags2 & GAME_FLAG2_HEALTH_SYSTEM))
        return;
    if (const auto* impact = HostPointerOf<const ImpactRecord>(data))
        Player_Damage(impact->strength);
}

void Splash(Instance* instance, const std::array<int32_t, 4>& segments, int32_t count, int32_t kind)
{
    for (int32_t segment : segments)
        Player_WaterSplash(instance, segment, count, kind);
}

void JumpOut(CharacterState* state, int32_t section)
{
    State_CharAnimPlayMode(state, section, ANIM_JUMP_OUT, 0, 0, 1);
    Player_SetSteeringMode(state->instance, 4);
    State_Switch(state, section, Player_StateFall, 0);
}

const WaterCheck* WaterRecord(uint32_t data)
{
    return HostPointerOf<const WaterCheck>(data);
}

} // namespace

void Player_SetSwimForce(Instance* instance)
{
    PlayerRecord& p = g_player;
    p.steerActive = 0;
    p.swimPitch = 0;
    g_playerStatics.forceMode = FORCE_MODE_SURFACE;
    Player_ForceSet(&g_playerStatics.forces[0], 0, 0, Tune(TUNE_WATER_FORCE), 0, 4096);
    (void)instance;
}

void Player_SwimSink(Instance* instance, int32_t speed, int32_t acceleration)
{
    PhysicsState& physics = instance->physics;
    physics.velocity = {0, 0, 0};
    physics.acceleration = {0, 0, 0};
    const int32_t sink = int32_t(int64_t(speed) * instance->scale.z / 4096);
    g_playerStatics.sinkSpeed = sink;
    physics.acceleration.z = sink < physics.velocity.z ? -acceleration : acceleration;
}

void Player_WaterSplash(Instance* instance, int32_t segment, int32_t count, int32_t kind)
{
    const MathMatrix* now = Collide_SegmentMatrix(instance, segment, false);
    const MathMatrix* before = Collide_SegmentMatrix(instance, segment, true);
    if (!now || !before || count <= 0)
        return;
    const BubbleSettings& settings = SPLASH_SETTINGS[kind == 1 ? 1 : 0];
    const int32_t water = WaterLevel(instance);
    const MathVector a = {int16_t(before->t[0]), int16_t(before->t[1]), int16_t(before->t[2])};
    const MathVector b = {int16_t(now->t[0]), int16_t(now->t[1]), int16_t(now->t[2])};
    const MathVector middle = {int16_t((a.x + b.x) / 2), int16_t((a.y + b.y) / 2), int16_t((a.z + b.z) / 2)};
    const MathVector rise = {0, 0, int16_t(kind == 1 ? 6 : 2)};
    for (const MathVector& point : {a, middle, b}) {
        MathVector start = point;
        if (kind != 1)
            start.z = int16_t(water);
        for (int32_t i = 0; i < count; ++i) {
            const MathVector velocity = {int16_t(i - count / 2), int16_t(count / 2 - i), 0};
            Fx_EmitBubble(&start, &velocity, &rise, water, &settings);
        }
    }
}

void Player_WaterSignal(CharacterState* state, int32_t section, uint32_t data)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    const WaterCheck* record = WaterRecord(data);
    if (!record)
        return;
    Instance* weapon = Player_HeldWeapon(instance);
    const bool kind3 = weapon && Instance_Query(weapon, 4) == 3;
    if (record->flags & WATER_DEEP) {
        if (Drowns()) {
            Drown();
            Player_ForceProject(instance, GRAVITY, 0, 0, 0);
            statics.forceMode = FORCE_MODE_FREE;
        } else if (kind3) {
            Anim_SetCallbackDataAll(&instance->anim, KIND3_CALLBACK);
        } else if (!(p.mode & MODE_SWIMMING) && p.plane == PLAYER_PLANE_MATERIAL) {
            if (statics.forceMode != FORCE_MODE_SURFACE)
                Player_SetSwimForce(instance);
            if (instance->physics.velocity.z == 0 || (p.mode & MODE_ENTERS_SWIM)) {
                EndScripted(instance);
                State_SwitchAll(state, Player_StateSwim, 0);
            }
            Splash(instance, ENTRY_SEGMENTS, 1, 1);
        }
    }
    if ((record->flags & WATER_SANK) && p.heldKind == 1)
        PlayTread(state, section, 16, 3);
    if ((record->flags & WATER_ENTERED) && section == 0) {
        if (!weapon)
            Player_SetSwimForce(instance);
        else
            Instance_Query(weapon, 4);
        State_QueueClear(&state->section[0].queue);
        Player_WaterSplash(instance, 9, 4, 1);
        Player_WaterSplash(instance, 13, 4, 1);
    }
}

void Player_SwitchToSwimD(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    p.mode = MODE_SWIMMING;
    Player_SetSteeringMode(state->instance, 6);
    g_playerStatics.probeWord = 0x191;
    State_CharAnimPlayMode(state, section, ANIM_TREAD_BODY, 0, 9, 2);
    State_Switch(state, section, Player_StateSwimD, 0);
}

void Player_StateSwim(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    StateSection& first = state->section[0];
    Instance* instance = state->instance;
    // The per-run work belongs to the frame's run, not to the runs a switch makes.
    if (mode == 1 && section == 0) {
        if (instance->physics.velocity.z > 0)
            first.stateValue1 |= SWIM_RISING;
        if (instance->physics.velocity.z < FAST_FALL)
            Splash(instance, BODY_SEGMENTS, 3, 1);
        if (p.eventFlags & 0x3) {
            Player_WaterSplash(instance, 8, 1, 0);
            Player_WaterSplash(instance, 12, 1, 0);
        }
    }
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                CloseFollow(instance);
                p.mode = MODE_SWIMMING;
                p.steerActive = 1;
                statics.probeWord = 0x190;
                Player_SetSteeringMode(instance, 6);
                const bool rising = instance->physics.velocity.z > 0;
                instance->physics.velocity = {0, 0, 0};
                instance->physics.acceleration = {0, 0, 0};
                statics.sinkSpeed = 0;
                instance->physics.acceleration.z = rising ? -Tune(TUNE_ENTRY_ACCEL) : Tune(TUNE_ENTRY_ACCEL);
                Anim_SetCallbackDataAll(&instance->anim, FULL_SPEED);
            }
            PlayTread(state, section, 16, 3);
            statics.forceMode = FORCE_MODE_UNDER_WATER;
            me.stateValue0 = 0;
            me.stateValue1 = 0;
            p.eventFlags = 0;
            break;
        case MSG_STATE_EXIT:
            if (section != 0)
                break;
            if (!(p.mode & MODE_SWIMMING)) {
                Anim_SetCallbackDataAll(&instance->anim, FULL_SPEED);
                Camera_EndCloseFollow(Camera_GetState(), instance);
            }
            p.eventFlags = 0;
            break;
        case MSG_LOOK:
            if (data == 0) {
                Player_SetSteeringMode(instance, 6);
            } else {
                Player_SetSteeringMode(instance, 0);
                instance->physics.acceleration.z = Tune(TUNE_ENTRY_ACCEL);
            }
            break;
        case MSG_PLANE_SHIFT:
            if (section == 0)
                Camera_EndCloseFollow(Camera_GetState(), instance);
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            break;
        case MSG_JUMP_DOWN:
            if (p.steerMode != 6)
                break;
            if (current == ANIM_STROKE) {
                me.stateValue1 |= SWIM_CHAINED;
                break;
            }
            if (section == 0) {
                Stroke(instance, TUNE_STROKE_SPEED, TUNE_STROKE_ACCEL);
                Player_SetTriggerTime(instance, 0, STROKE_TRIGGER_TIME);
            }
            State_CharAnimPlayMode(state, section, ANIM_STROKE, 0, 5, 2);
            break;
        case MSG_ANIM_LOOPED:
            if (int32_t(data) == ANIM_TREAD)
                break;
            if (int32_t(data) == ANIM_UNDER_STROKE || int32_t(data) == ANIM_STROKE) {
                if (me.stateValue1 & SWIM_CHAINED) {
                    me.stateValue1 &= ~SWIM_CHAINED;
                    if (section == 0)
                        Stroke(instance, TUNE_STROKE_SPEED, TUNE_STROKE_ACCEL);
                } else if (Player_ActionHeld(ACTION_JUMP) && p.steerMode == 6) {
                    if (section == 2)
                        State_CharAnimPlayMode(state, section, 0, 0, 3, 2);
                    else
                        State_CharAnimPlayMode(state, section, ANIM_STROKE_HOLD, 0, 12, 2);
                } else {
                    if (section == 0)
                        Glide(instance, TUNE_STROKE_ACCEL);
                    PlayTread(state, section, 8, 8);
                }
                break;
            }
            if (!Player_ActionHeld(ACTION_JUMP)) {
                if (section == 0)
                    Glide(instance, TUNE_STROKE_ACCEL);
                PlayTread(state, section, 16, 16);
            }
            break;
        case MSG_ANIM_TRIGGER:
            if (Player_ActionHeld(ACTION_JUMP))
                Stroke(instance, TUNE_HELD_STROKE_SPEED, TUNE_HELD_STROKE_ACCEL);
            else
                Glide(instance, TUNE_STROKE_ACCEL);
            break;
        case MSG_FEED_DOWN:
            if (section == 1) {
                p.resumeHandler = me.handler;
                State_Switch(state, section, Player_StateFeed, 0);
            }
            break;
        case MSG_FAST_DOWN:
            Anim_SetCallbackDataAll(&instance->anim, uint32_t(Tune(TUNE_FAST_ANIMATION)));
            break;
        case MSG_FAST_UP:
            Anim_SetCallbackDataAll(&instance->anim, FULL_SPEED);
            break;
        case MSG_DIVE_DOWN:
            if (section != 0)
                break;
            // The press in the first frame of the surface animation waits one frame, once.
            if (State_CharAnimCurrentFrame(state, 0) > 1 || (me.stateValue1 & DIVE_WAITED)) {
                State_SwitchAll(state, Player_StateSwimB, 0);
            } else {
                me.stateValue1 |= DIVE_WAITED;
                State_QueuePut(&me.deferred, id, data);
            }
            break;
        case MSG_CAST_DOWN:
            if (section != 0 || state->section[1].handler == Player_StateFeed)
                break;
            State_SwitchAll(state, Player_StateGlyph, 0);
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                PlayTread(state, i, 16, 3);
            break;
        case MSG_GRAB_DOWN:
            if (Player_HeldWeapon(instance))
                State_QueuePut(&me.queue, MSG_THROW, 1);
            else if (p.abilities & ABILITY_FORCE)
                State_QueuePut(&me.queue, MSG_FORCE, 1);
            break;
        case MSG_THROW:
            if (section == 0)
                State_SwitchAll(state, Player_StateThrow, 0);
            break;
        case MSG_FORCE:
            if (section == 0) {
                Player_ForcePush(instance);
                State_SwitchAll(state, Player_StateThrow, 0);
            }
            break;
        case MSG_IMPACT:
            if (section == 0)
                Damage(data);
            break;
        case MSG_WATER: {
            const WaterCheck* record = WaterRecord(data);
            if (!record)
                break;
            if (Drowns()) {
                Drown();
                break;
            }
            if (section == 0) {
                Physics_Bob(&instance->position, &first.stateValue0, record->depth, Tune(TUNE_BOB_RATE),
                            Tune(TUNE_BOB_AMPLITUDE));
                if (record->depth >= SURFACE_LEDGE_DEPTH)
                    statics.probeWord |= PROBE_LEDGE;
                else
                    statics.probeWord &= ~PROBE_LEDGE;
            }
            if (p.heldKind == 3) {
                EndSwim(state);
                break;
            }
            if ((record->flags & WATER_LEFT) && section == 0)
                p.swimWord = WATER_WORD_LEFT;
            if ((record->flags & WATER_DIVE) && p.mode == MODE_SWIMMING && (first.stateValue1 & SWIM_RISING)) {
                Player_SwitchToSwimD(state, section);
                break;
            }
            if (record->flags & WATER_ROSE_OUT) {
                if (section == 0) {
                    p.mode = MODE_STAND_JUMP;
                    Player_ForceSet(&statics.forces[2], 0, 0, GRAVITY, 1, 4096);
                    instance->physics.velocity = {p.frameMove.x, p.frameMove.y, p.frameMove.z};
                    p.swimWord = WATER_WORD_ROSE_OUT;
                }
                JumpOut(state, section);
                break;
            }
            if (record->flags & WATER_ABOVE) {
                p.mode = MODE_OUT_ABOVE;
                JumpOut(state, section);
                Player_ForceSet(&statics.forces[0], 0, 0, GRAVITY, 1, 4096);
            }
            break;
        }
        case MSG_PLAYER_INTERACT:
            Player_TryPickup(state, section);
            break;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_LEDGE:
        case MSG_JUMP_UP:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
}

void Player_StateSwimB(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    statics.probeWord &= ~PROBE_LEDGE;
    if (mode == 1 && section == 0) {
        if (p.tickTimer > 0) {
            Splash(instance, BODY_SEGMENTS, 3, 1);
            if (p.eventFlags & 0x2)
                Splash(instance, BODY_SEGMENTS, 6, 1);
        }
        const MathMatrix* left = Collide_SegmentMatrix(instance, 8, false);
        const MathMatrix* right = Collide_SegmentMatrix(instance, 12, false);
        const int32_t surface = WaterLevel(instance);
        const bool inWater = !(statics.lastWater & WATER_ABOVE);
        if (inWater && ((left && surface < left->t[2]) || (right && surface < right->t[2])))
            statics.forceMode = FORCE_MODE_UNDER_WATER_LEVEL;
    }
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                CloseFollow(instance);
                p.mode = MODE_SWIMMING;
                statics.probeWord = 0x111;
                Player_SwimSink(instance, Tune(TUNE_DIVE_SPEED), Tune(TUNE_DIVE_ACCEL));
                p.tickTimer = DIVE_TICKS;
            }
            statics.forceMode = FORCE_MODE_UNDER_WATER;
            State_CharAnimPlayMode(state, section, ANIM_DIVE, 0, 9, 2);
            me.stateValue0 = 0;
            p.eventFlags = 0;
            break;
        case MSG_SINK_DONE: {
            const auto speed = int32_t(data);
            const int32_t scale = instance->scale.z;
            if (speed == int32_t(int64_t(Tune(TUNE_DIVE_SPEED)) * scale / 4096))
                Player_SwimSink(instance, Tune(TUNE_DIVE_SECOND), Tune(TUNE_DIVE_ACCEL));
            else if (speed == int32_t(int64_t(Tune(TUNE_DIVE_FORCE_SPEED)) * scale / 4096))
                Player_SwimSink(instance, Tune(TUNE_DIVE_LAST), Tune(TUNE_DIVE_FORCE_ACCEL));
            break;
        }
        case MSG_WATER: {
            const WaterCheck* record = WaterRecord(data);
            if (!record)
                break;
            me.stateValue0 = int32_t(record->flags);
            if (Drowns()) {
                Drown();
                break;
            }
            if (!(record->flags & (WATER_LEFT | WATER_ABOVE)))
                break;
            if (section == 0) {
                p.mode = MODE_STAND_JUMP;
                Player_ForceProject(instance, GRAVITY, 0, 21, 195);
                Player_SetSteeringMode(instance, 4);
                p.savedHeading = instance->rotation.z;
                p.wantedHeading = instance->rotation.z;
                Player_ForceSet(&statics.forces[0], 0, 0, GRAVITY, 1, 4096);
                statics.forceMode = FORCE_MODE_FREE;
            }
            State_CharAnimPlayMode(state, section, ANIM_JUMP_OUT, 0, 3, 1);
            State_Switch(state, section, Player_StateJump, 0);
            break;
        }
        case MSG_JUMP_DOWN:
            if (current == ANIM_DIVE_DOWN)
                break;
            State_CharAnimPlayMode(state, section, ANIM_DIVE_DOWN, 0, 3, 1);
            if (section == 0)
                Player_SetTriggerTime(instance, 0, DIVE_TRIGGER_TIME);
            break;
        case MSG_ANIM_BLEND_DONE:
            if (Player_ActionHeld(ACTION_JUMP))
                State_QueuePut(&me.queue, MSG_JUMP_DOWN, 0);
            break;
        case MSG_ANIM_TRIGGER:
            Player_SwimSink(instance, Tune(TUNE_DIVE_FORCE_SPEED), Tune(TUNE_DIVE_FORCE_ACCEL));
            break;
        case MSG_ANIM_END:
            if (current == ANIM_DIVE_DOWN)
                State_QueuePut(&me.queue, MSG_STATE_DONE, 0);
            break;
        case MSG_DIVE_UP:
            if (current == ANIM_DIVE_DOWN)
                break;
            // Before frame 2 the release comes again with the next run.
            if (State_CharAnimCurrentFrame(state, section) > 1)
                State_QueuePut(&me.queue, MSG_STATE_DONE, 0);
            break;
        case MSG_STATE_DONE:
            if (me.stateValue0 & WATER_DIVE) {
                State_Switch(state, section, Player_StateSwimD, 0);
                break;
            }
            PlayTread(state, section, 16, 3);
            if (section == 0)
                Player_SwimSink(instance, Tune(TUNE_DIVE_LAST), Tune(TUNE_DIVE_ACCEL));
            State_Switch(state, section, Player_StateSwim, 0);
            state->section[0].stateValue1 |= SWIM_RISING;
            break;
        case MSG_PLANE_SHIFT:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            break;
        case MSG_IMPACT:
            if (section == 0)
                Damage(data);
            break;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_LEDGE:
        case MSG_PLAYER_MOVE:
        case MSG_DIVE_DOWN:
        case MSG_JUMP_UP:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
    if (mode == 1 && me.handler == Player_StateSwimB && !DiveHeld())
        State_QueuePut(&me.queue, MSG_DIVE_UP, 0);
}

void Player_StateSwimC(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    uint32_t waterFlags = 0;
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        switch (id) {
        case MSG_STATE_ENTER:
            if (section != 0)
                break;
            CloseFollow(instance);
            p.mode = MODE_SWIMMING;
            statics.probeWord = 0x191;
            statics.forceMode = FORCE_MODE_UNDER_WATER_LEVEL;
            Player_SetSteeringMode(instance, 17);
            p.steerActive = 1;
            break;
        case MSG_STATE_EXIT:
            if (section != 0 || (p.mode & MODE_SWIMMING))
                break;
            Camera_EndCloseFollow(Camera_GetState(), instance);
            p.eventFlags = 0;
            break;
        case MSG_PLANE_SHIFT:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            break;
        case MSG_IMPACT:
            if (section == 0)
                Damage(data);
            break;
        case MSG_WATER:
            if (const WaterCheck* record = WaterRecord(data)) {
                waterFlags = record->flags;
                if (record->flags >= WATER_NEAR_BOTTOM)
                    State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            }
            break;
        case MSG_ANIM_END:
            if (Player_ActionHeld(ACTION_JUMP))
                State_QueuePut(&me.deferred, MSG_JUMP_DOWN, 0);
            // Without a water record in the run the rise ends at the surface.
            if (waterFlags & WATER_DIVE) {
                State_Switch(state, section, Player_StateSwimD, 0);
            } else {
                State_Switch(state, section, Player_StateSwim, 0);
                me.stateValue1 |= SWIM_RISING;
            }
            break;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_JUMP_DOWN:
        case MSG_JUMP_UP:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
    if (mode != 1 || section != 0 || me.handler != Player_StateSwimC)
        return;
    instance->position.z = int16_t(instance->position.z - RISE_STEP);
    if (!(p.eventFlags & 0x1))
        return;
    if ((p.eventFlags & 0x2) || Player_UpHeld()) {
        p.swimPitch = int16_t(p.swimPitch + PITCH_STEP);
        if (p.swimPitch > PITCH_SURFACE)
            statics.forceMode = FORCE_MODE_UNDER_WATER;
    }
    if (p.eventFlags & 0x4)
        Splash(instance, BODY_SEGMENTS, 1, 0);
}

void Player_StateSwimD(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    statics.probeWord |= PROBE_LEDGE;
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                CloseFollow(instance);
                statics.probeWord = 0x511;
                p.mode = MODE_SWIMMING;
                statics.forceMode = FORCE_MODE_UNDER_WATER_LEVEL;
                Glide(instance, TUNE_UNDER_GLIDE);
                Player_SetSteeringMode(instance, 6);
                p.eventFlags = 0;
            }
            State_CharAnimPlayMode(state, section, ANIM_TREAD_BODY, 0, 9, 2);
            break;
        case MSG_STATE_EXIT:
            if (section != 0)
                break;
            if (!(p.mode & MODE_SWIMMING)) {
                Anim_SetCallbackDataAll(&instance->anim, FULL_SPEED);
                Camera_EndCloseFollow(Camera_GetState(), instance);
            }
            p.eventFlags = 0;
            break;
        case MSG_LOOK:
            if (data == 0) {
                Player_SetSteeringMode(instance, 6);
            } else {
                Player_SetSteeringMode(instance, 0);
                instance->physics.acceleration.z = Tune(TUNE_ENTRY_ACCEL);
            }
            break;
        case MSG_PLANE_SHIFT:
            if (section == 0)
                Camera_EndCloseFollow(Camera_GetState(), instance);
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            break;
        case MSG_IMPACT:
            if (section == 0)
                Damage(data);
            break;
        case MSG_LEDGE: {
            const auto* ledge = HostPointerOf<const int32_t>(data);
            Player_ForceProject(instance, 0, 0, 0, 0);
            State_Switch(state, section, Player_StateLedge, State_MakeEntryArgs(ledge ? ledge[6] : 0, 0, 3));
            break;
        }
        case MSG_WATER: {
            const WaterCheck* record = WaterRecord(data);
            if (!record)
                break;
            if (Drowns()) {
                Drown();
                break;
            }
            if (section == 2 && record->depth != BODY_BELOW_SURFACE)
                instance->position.z = int16_t(instance->position.z - (record->depth + 96));
            if (record->flags & WATER_ABOVE) {
                State_CharAnimPlayMode(state, section, ANIM_JUMP_OUT, 0, 3, 1);
                Player_SetSteeringMode(instance, 4);
                State_Switch(state, section, Player_StateFall, 0);
                Player_ForceSet(&statics.forces[0], 0, 0, GRAVITY, 1, 4096);
            } else if (record->flags >= WATER_NEAR_BOTTOM) {
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            }
            break;
        }
        case MSG_ANIM_LOOPED:
            if (int32_t(data) == ANIM_UNDER_STROKE) {
                if (me.stateValue1 == 1) {
                    me.stateValue1 = 0;
                    Stroke(instance, TUNE_UNDER_STROKE_SPEED, TUNE_UNDER_STROKE_ACCEL);
                    break;
                }
                if (Player_ActionHeld(ACTION_JUMP) && p.steerMode != 0) {
                    State_CharAnimPlayMode(state, section, ANIM_UNDER_GLIDE, 0, 3, 2);
                    p.eventFlags &= ~0x1u;
                    break;
                }
                Glide(instance, TUNE_STROKE_END);
            } else if (int32_t(data) == ANIM_UNDER_GLIDE) {
                if (Player_ActionHeld(ACTION_JUMP))
                    break;
                if (section == 2)
                    Glide(instance, TUNE_UNDER_GLIDE);
            } else {
                break;
            }
            State_CharAnimPlayMode(state, section, ANIM_TREAD_BODY, 0, 15, 2);
            break;
        case MSG_JUMP_DOWN:
            if (p.steerMode != 6)
                break;
            if (current == ANIM_UNDER_STROKE) {
                me.stateValue1 = 1;
                break;
            }
            if (section == 2)
                Stroke(instance, TUNE_UNDER_STROKE_SPEED, TUNE_UNDER_STROKE_ACCEL);
            State_CharAnimPlayMode(state, section, ANIM_UNDER_STROKE, 0, 5, 2);
            break;
        case MSG_DIVE_DOWN:
            State_Switch(state, section, Player_StateSwimB, 0);
            break;
        case MSG_CAST_DOWN:
            if (section != 0 || state->section[1].handler == Player_StateFeed)
                break;
            State_SwitchAll(state, Player_StateGlyph, 0);
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                State_CharAnimPlayMode(state, i, ANIM_TREAD_BODY, 0, 9, 2);
            break;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_JUMP_UP:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
    if (mode != 1 || me.handler != Player_StateSwimD)
        return;
    if (section == 0)
        p.swimPitch = int16_t(std::clamp(int32_t(p.swimPitch), Tune(TUNE_PITCH_LOW), Tune(TUNE_PITCH_HIGH)));
    if (section == 2) {
        if (p.eventFlags & 0x2)
            Player_SwimSink(instance, Tune(TUNE_RISE_SPEED), Tune(TUNE_RISE_ACCEL));
        if (Player_ActionHeld(ACTION_JUMP) && Player_UpHeld() && p.steerMode == 6) {
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                State_CharAnimPlayMode(state, i, ANIM_RISE, 0, 3, 1);
            State_SwitchAll(state, Player_StateSwimC, 0);
            Player_SwimSink(instance, Tune(TUNE_RISE_SPEED), Tune(TUNE_RISE_ACCEL));
            statics.probeWord &= ~PROBE_LEDGE;
        }
    }
    if (section == 1 && (p.eventFlags & 0x1))
        Splash(instance, BODY_SEGMENTS, 1, 0);
}

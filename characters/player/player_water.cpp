// The player in water: the water signal that decides from each water record whether the player
// drowns, swims or wades, the swim forces and splashes, and swimming at the surface. The swim
// states share mode 0x40000 and the force list's water modes; their speeds and forces are fields
// of the tuning record.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_health.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/player_swim.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "render/effects/particles.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/camera.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <algorithm>

using namespace Swim;

namespace {

// Splash kinds: 1 a burst rising 6..25 that lives a few steps, 0 from the water line up.
constexpr std::array<BubbleSettings, 2> SPLASH_SETTINGS = {{
    {4, 2, 10, {2, 4}, {1, 2}, {8, 4}, 4},
    {1, 2, 30, {6, 20}, {3, 4}, {10, 6}, 4},
}};

// Takes every section out of the water at once, used when what the player holds doesn't allow
// swimming.
void EndSwim(CharacterState* state)
{
    // The camera is released here because the exit answer in Player_SwimMessage keeps the follow
    // while MODE_SWIMMING is set.
    Camera_EndCloseFollow(Camera_GetState(), state->instance);
    State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
}

// Moves a single section from the surface to the fall. The caller sets the player's mode and the
// gravity force, which differ between its two uses.
void JumpOut(CharacterState* state, int32_t section)
{
    State_CharAnimPlayMode(state, section, ANIM_JUMP_OUT, 0, 0, 1);
    Player_SetSteeringMode(state->instance, 4);
    State_Switch(state, section, Player_StateFall, 0);
}

} // namespace

// The offset counts bytes while the record is read as 32-bit words, so offset 16 reads word 4.
// Without a record each value is 0, which leaves speeds and forces at rest.
int32_t Player_SwimTune(int32_t offset)
{
    const uint32_t* tuning = g_playerStatics.tuning;
    return tuning ? int32_t(tuning[offset / 4]) : 0;
}

bool Player_SwimDiveHeld()
{
    return Player_ActionHeld(ACTION_DIVE);
}

// Only the material plane can drown the player, and only without the swim ability.
bool Player_SwimDrowns()
{
    return g_player.plane == PLAYER_PLANE_MATERIAL && !(g_player.abilities & ABILITY_SWIM);
}

// The material floor of health: the health rules shift the player to the spectral plane.
void Player_SwimDrown()
{
    g_player.health = PLAYER_HEALTH_SPECTRAL;
}

int32_t Player_SwimWaterLevel(Instance* instance)
{
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    // WATER_NONE stands for a unit that has no level to ask.
    return level ? Stream_GetWaterLevel(level, instance) : WATER_NONE;
}

void Player_SwimCloseFollow(Instance* instance)
{
    // The mode bit shows whether the follow is already running, so moving between swim states
    // doesn't start it again. Callers therefore set the mode after this call.
    if (!(g_player.mode & MODE_SWIMMING))
        Camera_StartCloseFollow(Camera_GetState(), instance);
}

void Player_SwimTread(CharacterState* state, int32_t section, int32_t blend, int32_t bodyBlend)
{
    // Section 2 has its own tread animation and its own blend time.
    if (section == 2)
        State_CharAnimPlayMode(state, section, ANIM_TREAD_BODY, 0, bodyBlend, 2);
    else
        State_CharAnimPlayMode(state, section, ANIM_TREAD, 0, blend, 2);
}

// A stroke: the forward speed, spent at the rate given.
void Player_SwimStroke(Instance* instance, int32_t speedOffset, int32_t accelOffset)
{
    instance->physics.velocity.y = Player_SwimTune(speedOffset);
    // The acceleration is opposite to the speed: a tuned speed of 40 with a rate of 4 gives
    // velocity 40 and acceleration -4.
    instance->physics.acceleration.y = -Player_SwimTune(accelOffset);
}

// The drift after a stroke: the forward speed spent at the rate given, with no new push.
void Player_SwimGlide(Instance* instance, int32_t accelOffset)
{
    // A speed of zero or below gets no brake, since a negative acceleration would drive the player
    // backward.
    instance->physics.acceleration.y = instance->physics.velocity.y > 0 ? -Player_SwimTune(accelOffset) : 0;
}

void Player_SwimDamage(uint32_t data)
{
    // With the health system flag off, blows in the water cost nothing and the record isn't read.
    if (!(Game_GetTracker()->gameFlags2 & GAME_FLAG2_HEALTH_SYSTEM))
        return;
    if (const auto* impact = HostPointerOf<const ImpactRecord>(data))
        Player_Damage(impact->strength);
}

// Each segment gives bubbles at three points, so four segments with a count of 3 make up to 36
// bubbles in one call.
void Player_SwimSplash(Instance* instance, const std::array<int32_t, 4>& segments, int32_t count, int32_t kind)
{
    for (int32_t segment : segments)
        Player_WaterSplash(instance, segment, count, kind);
}

// The messages the surface and the underwater states answer alike; false for any other.
bool Player_SwimMessage(CharacterState* state, int32_t section, uint32_t id, uint32_t data)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    switch (id) {
    case MSG_STATE_EXIT:
        if (section != 0)
            return true;
        // The animation speed and the camera are put back only when swimming is over. On a change
        // to another swim state the mode bit is still set and both carry on.
        if (!(p.mode & MODE_SWIMMING)) {
            Anim_SetCallbackDataAll(&instance->anim, FULL_SPEED);
            Camera_EndCloseFollow(Camera_GetState(), instance);
        }
        p.eventFlags = 0;
        return true;
    case MSG_LOOK_PAUSE:
        // A nonzero value begins the look pause with steering mode 0, which also makes the swim
        // states refuse new strokes; zero ends it and gives back mode 6.
        if (data == 0) {
            Player_SetSteeringMode(instance, 6);
        } else {
            Player_SetSteeringMode(instance, 0);
            instance->physics.acceleration.z = Player_SwimTune(TUNE_ENTRY_ACCEL);
        }
        return true;
    case MSG_SHIFTED_TO_SPECTRAL:
        // The camera is shared, so one section releases it, while each section makes its own
        // switch.
        if (section == 0)
            Camera_EndCloseFollow(Camera_GetState(), instance);
        State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
        return true;
    default:
        return Player_SwimBlow(section, id, data);
    }
}

bool Player_SwimBlow(int32_t section, uint32_t id, uint32_t data)
{
    if (id != MSG_IMPACT)
        return false;
    // Each section answers the impact, but only section 0 takes the damage, so one blow hurts
    // once.
    if (section == 0)
        Player_SwimDamage(data);
    return true;
}

const WaterCheck* Player_SwimRecord(uint32_t data)
{
    return HostPointerOf<const WaterCheck>(data);
}

// Null means either that there is no record or that the player drowns. The call itself carries out
// the drowning, and in both cases the caller must stop reading the record.
const WaterCheck* Player_SwimWater(uint32_t data)
{
    const WaterCheck* record = Player_SwimRecord(data);
    if (!record)
        return nullptr;
    if (Player_SwimDrowns()) {
        Player_SwimDrown();
        return nullptr;
    }
    return record;
}

// Prepares the surface forces before the swim state begins. Steering stays off until the entry of
// Player_StateSwim turns it on again.
void Player_SetSwimForce(Instance* instance)
{
    PlayerRecord& p = g_player;
    p.steerActive = 0;
    p.swimPitch = 0;
    g_playerStatics.forceMode = FORCE_MODE_SURFACE;
    Player_ForceSet(&g_playerStatics.forces[0], 0, 0, Player_SwimTune(TUNE_WATER_FORCE), 0, 4096);
    (void)instance;
}

// Starts a vertical motion from rest toward a target speed. The scaled target stays in sinkSpeed,
// and Player_StateSwimB scales its tuning values alike to recognise which target a MSG_PLAYER_SINK
// reports.
void Player_SwimSink(Instance* instance, int32_t speed, int32_t acceleration)
{
    PhysicsState& physics = instance->physics;
    physics.velocity = {0, 0, 0};
    physics.acceleration = {0, 0, 0};
    // A scale of 4096 is full size, so speed 200 at scale 2048 becomes 100. The product is formed
    // in 64 bits so that it can't overflow.
    const int32_t sink = int32_t(int64_t(speed) * instance->scale.z / 4096);
    g_playerStatics.sinkSpeed = sink;
    // The velocity was cleared above, so the sign of the target alone decides the direction:
    // negative accelerates down, zero or positive up.
    physics.acceleration.z = sink < physics.velocity.z ? -acceleration : acceleration;
}

// Emits bubbles along the path of one segment, at its earlier place, halfway and at its present
// place, so a fast limb leaves a trail and not a single clump.
void Player_WaterSplash(Instance* instance, int32_t segment, int32_t count, int32_t kind)
{
    const MathMatrix* now = Collide_SegmentMatrix(instance, segment, false);
    const MathMatrix* before = Collide_SegmentMatrix(instance, segment, true);
    // A model without this segment, or a count of zero or less, gives no splash.
    if (!now || !before || count <= 0)
        return;
    // Any kind other than 1 falls back to the first settings, so the index stays inside the table.
    const BubbleSettings& settings = SPLASH_SETTINGS[kind == 1 ? 1 : 0];
    const int32_t water = Player_SwimWaterLevel(instance);
    const MathVector a = {int16_t(before->t[0]), int16_t(before->t[1]), int16_t(before->t[2])};
    const MathVector b = {int16_t(now->t[0]), int16_t(now->t[1]), int16_t(now->t[2])};
    const MathVector middle = {int16_t((a.x + b.x) / 2), int16_t((a.y + b.y) / 2), int16_t((a.z + b.z) / 2)};
    const MathVector rise = {0, 0, int16_t(kind == 1 ? 6 : 2)};
    for (const MathVector& point : {a, middle, b}) {
        MathVector start = point;
        // The burst starts at the segment itself; the other kind is lifted or lowered to the water
        // line.
        if (kind != 1)
            start.z = int16_t(water);
        for (int32_t i = 0; i < count; ++i) {
            // The bubbles spread along a diagonal around the point: a count of 3 gives (-1, 1),
            // (0, 0) and (1, -1), and a single bubble has no sideways speed.
            const MathVector velocity = {int16_t(i - count / 2), int16_t(count / 2 - i), 0};
            Fx_EmitBubble(&start, &velocity, &rise, water, &settings);
        }
    }
}

// Acts on the record in a fixed order. Deep water first decides between drowning, the weapon of
// class 3 and swimming; then come the flags for having sunk and for having just entered. Several
// of these can apply to one record.
void Player_WaterSignal(CharacterState* state, int32_t section, uint32_t data)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    const WaterCheck* record = Player_SwimRecord(data);
    if (!record)
        return;
    Instance* weapon = Player_HeldWeapon(instance);
    const bool kind3 = weapon && Instance_Query(weapon, QUERY_CLASS) == 3;
    if (record->flags & WATER_DEEP) {
        if (Player_SwimDrowns()) {
            // A drowning player never starts to swim: the health drops to the spectral limit and
            // the body is left to gravity.
            Player_SwimDrown();
            Player_ForceProject(instance, GRAVITY, 0, 0, 0);
            statics.forceMode = FORCE_MODE_FREE;
        } else if (kind3) {
            Anim_SetCallbackDataAll(&instance->anim, KIND3_CALLBACK);
        } else if (!(p.mode & MODE_SWIMMING) && p.plane == PLAYER_PLANE_MATERIAL) {
            // Done only on the change of force mode, because the call also resets pitch and
            // steering.
            if (statics.forceMode != FORCE_MODE_SURFACE)
                Player_SetSwimForce(instance);
            // The swim state waits until the vertical speed is spent, unless the mode may enter it
            // at once. Until then each deep record leaves the forces set and adds a splash.
            if (instance->physics.velocity.z == 0 || (p.mode & MODE_ENTERS_SWIM)) {
                Player_EndScripted(instance);
                State_SwitchAll(state, Player_StateSwim, 0);
            }
            Player_SwimSplash(instance, ENTRY_SEGMENTS, 1, 1);
        }
    }
    if ((record->flags & WATER_SANK) && p.heldKind == 1)
        Player_SwimTread(state, section, 16, 3);
    // Entry effects belong to the whole body, so section 0 alone makes them.
    if ((record->flags & WATER_ENTERED) && section == 0) {
        if (!weapon)
            Player_SetSwimForce(instance);
        else
            Instance_Query(weapon, QUERY_CLASS);
        // Messages queued before the player touched the water are dropped, so they don't act in
        // it.
        State_QueueClear(&state->section[0].queue);
        // Four bubbles at three points on each of the two segments make 24 for the entry.
        Player_WaterSplash(instance, 9, 4, 1);
        Player_WaterSplash(instance, 13, 4, 1);
    }
}

// Hands one section from the surface to swimming under water with the speed it has. The mode stays
// a swimming one, so the camera follow isn't interrupted.
void Player_SwitchToSwimD(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    p.mode = MODE_SWIMMING;
    Player_SetSteeringMode(state->instance, 6);
    g_playerStatics.probeWord = 0x191;
    State_CharAnimPlayMode(state, section, ANIM_TREAD_BODY, 0, 9, 2);
    State_Switch(state, section, Player_StateSwimD, 0);
}

// Surface swimming is a cycle of tread, stroke and hold or drift, driven by the jump button and
// the animation messages. Section 0 owns the physics and the bobbing, and its stateValue1 holds
// the rising flag that the other sections read too. Water records decide when the player goes
// under or leaves the water.
void Player_StateSwim(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    StateSection& first = state->section[0];
    Instance* instance = state->instance;
    // The per-run work belongs to the frame's run, not to the runs a switch makes.
    if (mode == 1 && section == 0) {
        // The flag stays set once the player has moved upward, until the state is entered anew.
        if (instance->physics.velocity.z > 0)
            first.stateValue1 |= SWIM_RISING;
        if (instance->physics.velocity.z < FAST_FALL)
            Player_SwimSplash(instance, BODY_SEGMENTS, 3, 1);
        if (p.eventFlags & 0x3) {
            Player_WaterSplash(instance, 8, 1, 0);
            Player_WaterSplash(instance, 12, 1, 0);
        }
    }
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                Player_SwimCloseFollow(instance);
                p.mode = MODE_SWIMMING;
                p.steerActive = 1;
                statics.probeWord = 0x190;
                Player_SetSteeringMode(instance, 6);
                // Must be read before the velocity is cleared; it decides which way the entry
                // force pushes.
                const bool rising = instance->physics.velocity.z > 0;
                instance->physics.velocity = {0, 0, 0};
                instance->physics.acceleration = {0, 0, 0};
                statics.sinkSpeed = 0;
                // The push goes against the motion the player came in with: down after a rise, up
                // after a fall.
                instance->physics.acceleration.z =
                    rising ? -Player_SwimTune(TUNE_ENTRY_ACCEL) : Player_SwimTune(TUNE_ENTRY_ACCEL);
                Anim_SetCallbackDataAll(&instance->anim, FULL_SPEED);
            }
            Player_SwimTread(state, section, 16, 3);
            statics.forceMode = FORCE_MODE_UNDER_WATER;
            // In section 0 this is the phase of the bobbing, so the motion begins anew with each
            // entry. Flags that a caller wants in stateValue1 have to be set after its switch.
            me.stateValue0 = 0;
            me.stateValue1 = 0;
            p.eventFlags = 0;
            return true;
        case MSG_JUMP_DOWN:
            if (p.steerMode != 6)
                return true;
            if (current == ANIM_STROKE) {
                // A press during the stroke isn't lost: the flag asks for another stroke when this
                // one loops.
                me.stateValue1 |= SWIM_CHAINED;
                return true;
            }
            if (section == 0) {
                Player_SwimStroke(instance, TUNE_STROKE_SPEED, TUNE_STROKE_ACCEL);
                // At the trigger time the button is looked at again, and MSG_ANIM_TRIGGER gives a
                // held stroke or lets the speed run out.
                Player_SetTriggerTime(instance, 0, STROKE_TRIGGER_TIME);
            }
            State_CharAnimPlayMode(state, section, ANIM_STROKE, 0, 5, 2);
            return true;
        case MSG_ANIM_LOOPED:
            if (int32_t(data) == ANIM_TREAD)
                return true;
            if (int32_t(data) == ANIM_UNDER_STROKE || int32_t(data) == ANIM_STROKE) {
                if (me.stateValue1 & SWIM_CHAINED) {
                    // Cleared on use, so one press gives one further stroke.
                    me.stateValue1 &= ~SWIM_CHAINED;
                    if (section == 0)
                        Player_SwimStroke(instance, TUNE_STROKE_SPEED, TUNE_STROKE_ACCEL);
                } else if (Player_ActionHeld(ACTION_JUMP) && p.steerMode == 6) {
                    if (section == 2)
                        State_CharAnimPlayMode(state, section, 0, 0, 3, 2);
                    else
                        State_CharAnimPlayMode(state, section, ANIM_STROKE_HOLD, 0, 12, 2);
                } else {
                    if (section == 0)
                        Player_SwimGlide(instance, TUNE_STROKE_ACCEL);
                    Player_SwimTread(state, section, 8, 8);
                }
                return true;
            }
            // Other loops, such as the hold, go on while the button is down. Its release is
            // noticed at the end of a loop and turns into a drift.
            if (!Player_ActionHeld(ACTION_JUMP)) {
                if (section == 0)
                    Player_SwimGlide(instance, TUNE_STROKE_ACCEL);
                Player_SwimTread(state, section, 16, 16);
            }
            return true;
        case MSG_ANIM_TRIGGER:
            if (Player_ActionHeld(ACTION_JUMP))
                Player_SwimStroke(instance, TUNE_HELD_STROKE_SPEED, TUNE_HELD_STROKE_ACCEL);
            else
                Player_SwimGlide(instance, TUNE_STROKE_ACCEL);
            return true;
        case MSG_FEED_DOWN:
            if (section == 1) {
                // The handler is kept so that this section can return to swimming after feeding.
                p.resumeHandler = me.handler;
                State_Switch(state, section, Player_StateFeed, 0);
            }
            return true;
        case MSG_LOCK_ON_DOWN:
            Anim_SetCallbackDataAll(&instance->anim, uint32_t(Player_SwimTune(TUNE_FAST_ANIMATION)));
            return true;
        case MSG_LOCK_ON_UP:
            Anim_SetCallbackDataAll(&instance->anim, FULL_SPEED);
            return true;
        case MSG_CROUCH_DOWN:
            if (section != 0)
                return true;
            // The press in the first frame of the surface animation waits one frame, once.
            if (State_CharAnimCurrentFrame(state, 0) > 1 || (me.stateValue1 & DIVE_WAITED)) {
                State_SwitchAll(state, Player_StateSwimB, 0);
            } else {
                me.stateValue1 |= DIVE_WAITED;
                State_QueuePut(&me.deferred, id, data);
            }
            return true;
        case MSG_GLYPH_DOWN:
            // The glyph would take over all sections, so it is refused while section 1 feeds.
            if (section != 0 || state->section[1].handler == Player_StateFeed)
                return true;
            State_SwitchAll(state, Player_StateGlyph, 0);
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                Player_SwimTread(state, i, 16, 3);
            return true;
        case MSG_GRAB_DOWN:
            // A held weapon comes before the force ability; with neither, the button does nothing.
            // The choice is queued as a message, which only section 0 acts on.
            if (Player_HeldWeapon(instance))
                State_QueuePut(&me.queue, MSG_LAUNCH, 1);
            else if (p.abilities & ABILITY_FORCE)
                State_QueuePut(&me.queue, MSG_FORCE_PUSH, 1);
            return true;
        case MSG_LAUNCH:
            if (section == 0)
                State_SwitchAll(state, Player_StateThrow, 0);
            return true;
        case MSG_FORCE_PUSH:
            if (section == 0) {
                Player_ForcePush(instance);
                State_SwitchAll(state, Player_StateThrow, 0);
            }
            return true;
        case MSG_WATER: {
            const WaterCheck* record = Player_SwimWater(data);
            if (!record)
                return true;
            if (section == 0) {
                // Bobbing moves the shared position, so it is done once for each record and keeps
                // its phase in section 0.
                Physics_Bob(&instance->position, &first.stateValue0, record->depth, Player_SwimTune(TUNE_BOB_RATE),
                            Player_SwimTune(TUNE_BOB_AMPLITUDE));
                // Ledges are looked for only near enough to the surface, and the probe is turned
                // off again when the player sinks below that depth.
                if (record->depth >= SURFACE_LEDGE_DEPTH)
                    statics.probeWord |= PROBE_LEDGE;
                else
                    statics.probeWord &= ~PROBE_LEDGE;
            }
            // Checked before the flags, so this kind ends the swim wherever the player is in the
            // water.
            if (p.heldKind == 3) {
                EndSwim(state);
                return true;
            }
            if ((record->flags & WATER_LEFT) && section == 0)
                p.swimWord = WATER_WORD_LEFT;
            // Deep water alone doesn't take the player under. The rising flag is needed as well,
            // and it is set by upward motion or by a return from below.
            if ((record->flags & WATER_DIVE) && p.mode == MODE_SWIMMING && (first.stateValue1 & SWIM_RISING)) {
                Player_SwitchToSwimD(state, section);
                return true;
            }
            // Comes before the test for WATER_ABOVE and returns, so a record with both flags is
            // treated as a leap.
            if (record->flags & WATER_ROSE_OUT) {
                if (section == 0) {
                    p.mode = MODE_STAND_JUMP;
                    Player_ForceSet(&statics.forces[2], 0, 0, GRAVITY, 1, 4096);
                    // The leap carries on with the movement of this frame, since the swim state's
                    // own velocity may be zero.
                    instance->physics.velocity = {p.frameMove.x, p.frameMove.y, p.frameMove.z};
                    p.swimWord = WATER_WORD_ROSE_OUT;
                }
                JumpOut(state, section);
                return true;
            }
            if (record->flags & WATER_ABOVE) {
                // Here the velocity is left as it is; only the mode and gravity change for the
                // fall.
                p.mode = MODE_OUT_ABOVE;
                JumpOut(state, section);
                Player_ForceSet(&statics.forces[0], 0, 0, GRAVITY, 1, 4096);
            }
            return true;
        }
        case MSG_PLAYER_INTERACT:
            Player_TryPickup(state, section);
            return true;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_LEDGE:
        case MSG_JUMP_UP:
            return true;
        default:
            return Player_SwimMessage(state, section, id, data);
        }
    });
}

// The player in the air: take-off, rise, fall, glide, the float of levels with the float flag and
// the fall after the jump off a wall; also the helpers the ledge and wall states share. Motion in
// the air is the force list's; the landing and no-ground messages come from the post-collision
// probes.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_health.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_flags.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/stream_units.h"
#include "world/animation_controllers.h"
#include "world/camera.h"
#include "world/physics.h"

namespace {


// Tested in the flags of the level that owns the player's current unit. While the bit is set the
// fall passes over to Player_StateAirB, and once it is clear that state drops back to the fall.
constexpr uint32_t LEVEL_FLOAT = 0x1000;
constexpr uint32_t INSTANCE2_SHADOW = 0x40;
constexpr uint32_t DIRECTION_UP = 0x1;
constexpr int32_t ACTION_JUMP = 3;
// Animation time at which the rise gets its trigger message. Until then the jump's probe word
// lacks PROBE_GROUND.
constexpr int32_t JUMP_TRIGGER_TIME = 200;
constexpr int32_t HEALTH_STUN_BELOW = 100000;
// The same row, animation and blend as the standing jump's rise in JUMP_KINDS, so a plain fall
// looks like the second half of that jump.
constexpr int32_t FALL_ROW = 24;
constexpr int32_t FALL_ANIMATION = 36;
constexpr int32_t FALL_BLEND = 4;
constexpr int32_t CUT_FRAMES = 4;
constexpr int32_t GLIDE_SPEED = 52;
constexpr int32_t GLIDE_SINK = -24;
constexpr int32_t GLIDE_DIVE_SPEED = 24;
// Up is positive z, so gravity and the sink speeds are negative.
constexpr int32_t GRAVITY = -16;

// Jump kinds by take-off mode: the take-off and rise rows of the animation-set table, with the
// animation each plays when nothing is held, and the impulse.
struct JumpKind {
    // Compared for equality with the record's mode, so a mode that carries any further bit does
    // not match.
    uint32_t mode;
    int32_t takeOffRow, takeOffAnimation;
    // Handed to Player_ForceProject together with gravity when the take-off animation ends.
    int32_t forward, up;
    int32_t riseRow, riseAnimation, riseBlend;
    int32_t airSpeed; // the forward speed word while steering in the air, 0 for none
};
// The running jump must stay first: KindOf falls back to entry 0 and the cut in Player_StateJump
// reads it directly. Traced for a crouching jump: row 36 or animation 39 at take-off, impulse 21
// forward and 195 up, then row 40 or animation 40 with blend 10.
constexpr std::array<JumpKind, 3> JUMP_KINDS = {{
    {MODE_RUN_JUMP, 4, 27, 83, 154, 8, 28, 7, 0},
    {MODE_STAND_JUMP, 20, 35, 40, 154, 24, 36, 4, 40},
    {MODE_CROUCH_JUMP, 36, 39, 21, 195, 40, 40, 10, 21},
}};

// The running jump's rows serve any other mode (a jump begun outside the three).
const JumpKind& KindOf(uint32_t mode)
{
    for (const JumpKind& kind : JUMP_KINDS)
        if (kind.mode == mode)
            return kind;
    return JUMP_KINDS[0];
}

// These two kinds have a non-zero airSpeed and steer during the take-off. They are also the kinds
// whose rise is not cut by letting go of the button; the standing one is shortened at take-off
// instead.
bool StandingOrCrouchJump(uint32_t mode)
{
    return mode == MODE_STAND_JUMP || mode == MODE_CROUCH_JUMP;
}

// Glide poses (each section's stateValue0).
constexpr int32_t POSE_LEVEL = 0;
// Held from entry until an animation end or a steering message moves the section to another pose.
constexpr int32_t POSE_ENTRY = 1;
// Remembered so that a heading error back at zero plays the level animation once, not on each
// movement message.
constexpr int32_t POSE_BANKING = 2;
// Updraft bits (section 0's stateValue1 in the glide).
constexpr int32_t UPDRAFT_INSIDE = 0x1;
// Cleared at the start of section 0's run and set again by an updraft message. UPDRAFT_INSIDE
// without this bit therefore means the player has just left the updraft.
constexpr int32_t UPDRAFT_THIS_FRAME = 0x2;

// The updraft record the senses post: the lift, then three words of the sensing rule; the last
// is the vertical speed above which it lifts no more.
struct UpdraftRecord {
    int16_t lift;
    uint16_t reach;
    uint16_t fade;
    // Compared strictly: a player rising at exactly this speed is still lifted.
    int16_t speedLimit;
};
// The record is read straight through the pointer in a message's data word, so its layout must
// match what the sender wrote.
static_assert(sizeof(UpdraftRecord) == 8);

// The row of the held kind on every section, or the animation on every section with empty hands.
void PlayRowOrAnim(CharacterState* state, int32_t row, int32_t animation, int32_t blend)
{
    // One call covers all the sections, which is why the state handlers make it from section 0 or
    // ahead of a switch of every section.
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        Player_PlayHeldOrAnim(state, i, row, animation, blend, 1);
}

void FallRow(CharacterState* state)
{
    PlayRowOrAnim(state, FALL_ROW, FALL_ANIMATION, FALL_BLEND);
}

bool LevelFloats(Instance* instance)
{
    // A unit without a level counts as not floating, so the player then falls normally.
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    return level && (level->flags & LEVEL_FLOAT);
}

bool DeepWaterBelow(const WaterCheck* record)
{
    // False for a null record, which lets the glide call this before any check of its own. An
    // unmeasured bottom does not count as deep, nor does any water in the spectral plane.
    return record && record->bottom < 0 && record->bottom != WATER_UNMEASURED &&
           g_player.plane == PLAYER_PLANE_MATERIAL;
}

PlayerForce* Force(int32_t entry)
{
    // The entry must be 0 to 3, as there are PLAYER_FORCES slots. In the air, entry 0 carries the
    // glide and float motion, entry 1 the updraft's lift, and entry 2 is switched off at take-off.
    return &g_playerStatics.forces[size_t(entry)];
}

} // namespace

bool Player_UpHeld()
{
    const GamePad* pad = g_playerStatics.pad;
    return pad && (pad->held & DIRECTION_UP);
}

// The section keeps a pointer to the one list in g_player, not a copy. A second call, even for
// another section, therefore changes the time for every section still pointing there. The -1 ends
// the list, and a section out of range is ignored.
void Player_SetTriggerTime(Instance* instance, int32_t section, int32_t time)
{
    if (section < 0 || section >= instance->anim.sectionCount)
        return;
    g_player.triggerList = {int16_t(time), -1};
    instance->anim.sections[section].triggerTimes = g_player.triggerList.data();
}

// Gravity with no forward or upward push, then the fall animation, then the switch. The 0 passed
// as data keeps the fall's entry from turning a held jump button into a glide.
void Player_DropToFall(CharacterState* state)
{
    Player_ForceProject(state->instance, GRAVITY, 0, 0, 0);
    FallRow(state);
    State_SwitchAll(state, Player_StateFall, 0);
}

void Player_SetShadow(Instance* instance, bool on)
{
    if (on)
        instance->flags2 |= INSTANCE2_SHADOW;
    else
        instance->flags2 &= ~INSTANCE2_SHADOW;
}

// Does nothing without a blade or while another object is in the player's hands.
void Player_ShowBladeIfFree(Instance* instance)
{
    if (g_player.blade && !Player_HeldObject(instance))
        Instance_Post(g_player.blade, MSG_BLADE_SHOW, 0);
}

// Leaves rotation.z, the heading, as it is.
void Player_ZeroTilt(Instance* instance)
{
    instance->rotation.x = 0;
    instance->rotation.y = 0;
}

// Ignores the low byte, so an id such as MSG_BUTTON_DOWN + 3 matches as well: the button number
// sits in that byte.
bool Player_IsActionPress(uint32_t id)
{
    return (id & ~0xFFu) == MSG_BUTTON_DOWN;
}

// The take-off: the body is held still until the animation ends, then section 0 applies the
// impulse and moves every section to Player_StateJump. The other sections ignore the end of their
// animations, so the impulse is given once.
void Player_StateJumpStart(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    StateSection& first = state->section[0];
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section != 0)
                return true;
            // Water is probed here but ground and ledge are not, since neither 0x8 nor 0x400 is
            // set.
            statics.probeWord = 0x111;
            Player_ForceSet(Force(2), 0, 0, 0, 1, 0);
            // Becomes 1 if a standing jump's button is released before the impulse. It must start
            // at 0 for a running jump too: Player_StateJump does not clear it on entry and reads 0
            // as "no cut frame chosen yet".
            first.stateValue0 = 0;
            statics.forceMode = FORCE_MODE_FROZEN;
            if (StandingOrCrouchJump(p.mode)) {
                Player_SetSteeringMode(instance, 4);
                p.savedHeading = instance->rotation.z;
                // Forward speed during the take-off, 40 standing or 21 crouching. It is zeroed
                // again after the impulse has been projected.
                instance->physics.velocity.y = KindOf(p.mode).airSpeed;
                Anim_EnableController(&instance->anim, 1, CONTROLLER_ROTATION_ADD);
            }
            return true;
        case MSG_ANIM_END: {
            if (section != 0)
                return true;
            const JumpKind& kind = KindOf(p.mode);
            PlayRowOrAnim(state, kind.takeOffRow, kind.takeOffAnimation, 0);
            Player_ForceProject(instance, GRAVITY, 0, kind.forward, kind.up);
            if (StandingOrCrouchJump(p.mode))
                instance->physics.velocity.y = 0;
            // A standing jump let go during the take-off rises to two thirds of the height.
            if (p.mode == MODE_STAND_JUMP && first.stateValue0)
                instance->physics.velocity.z = instance->physics.velocity.z * 2 / 3;
            for (int32_t i = 0; i < state->count; ++i)
                State_Switch(state, i, Player_StateJump, 0);
            return true;
        }
        case MSG_JUMP_UP:
            if (section != 0)
                return true;
            if (p.mode == MODE_STAND_JUMP)
                first.stateValue0 = 1;
            // Deferred as well as noted, so the release reaches the jump state after the switch.
            State_QueuePut(&me.deferred, id, data);
            return true;
        case MSG_JUMP_DOWN:
            State_QueuePut(&me.deferred, id, data);
            return true;
        case MSG_GROUND_NONE:
        case MSG_WATER:
        case MSG_BUTTON_DOWN:
            return true;
        default:
            return false;
        }
    });
}

// The rise. It ends in the fall, when the animation finishes or a released running jump is cut, or
// in the glide, when jump is pressed again. For a running jump section 0's stateValue0 holds the
// cut frame, and stateValue1 tells that the button was released.
void Player_StateJump(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    StateSection& first = state->section[0];
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            me.stateValue1 = 0;
            if (section != 0)
                return true;
            // The fall's 0x519 without PROBE_GROUND, which the animation trigger adds later.
            statics.probeWord = 0x511;
            Player_SetTriggerTime(instance, 0, JUMP_TRIGGER_TIME);
            statics.forceMode = FORCE_MODE_FREE;
            return true;
        case MSG_ANIM_END: {
            if (section != 0)
                return true;
            const JumpKind& kind = KindOf(p.mode);
            PlayRowOrAnim(state, kind.riseRow, kind.riseAnimation, kind.riseBlend);
            for (int32_t i = 0; i < state->count; ++i)
                State_Switch(state, i, Player_StateFall, 0);
            if (!Player_ActionHeld(ACTION_JUMP))
                me.stateValue1 = 1;
            return true;
        }
        case MSG_ANIM_TRIGGER:
            statics.probeWord |= PROBE_GROUND;
            return true;
        case MSG_JUMP_UP: {
            me.stateValue1 = 1;
            if (section != 0)
                return true;
            if (StandingOrCrouchJump(p.mode)) {
                State_QueuePut(&first.deferred, id, data);
                return true;
            }
            // The running jump is cut short a few frames after the release, not at once.
            const int32_t frame = State_CharAnimCurrentFrame(state, 0);
            // The first sight of the release fixes the cut frame and the message is deferred to be
            // seen again. Released at frame 6, the limit is 10, so the message keeps coming back
            // through frame 10 and the cut happens at frame 11, unless the animation ends first.
            if (first.stateValue0 == 0)
                first.stateValue0 = frame + CUT_FRAMES;
            if (frame > first.stateValue0) {
                Player_ForceSetDefault();
                const JumpKind& run = JUMP_KINDS[0];
                PlayRowOrAnim(state, run.riseRow, run.riseAnimation, run.riseBlend);
                // stateValue1 was set to 1 above, so the fall is entered with non-zero data: if
                // the jump button is down again by then, the fall goes on into a glide.
                State_SwitchAll(state, Player_StateFall, uint32_t(first.stateValue1));
                return true;
            }
            State_QueuePut(&first.deferred, id, data);
            return true;
        }
        case MSG_JUMP_DOWN:
            // A press in frames 0 and 1 is kept back, not lost, and acts from frame 2 on. Each
            // section defers its own copy, but section 0 alone switches them all.
            if (State_CharAnimCurrentFrame(state, section) < 2) {
                State_QueuePut(&me.deferred, id, data);
                return true;
            }
            if (section == 0 && p.heldKind != 3)
                State_SwitchAll(state, Player_StateGlide, 0);
            return true;
        case MSG_PLAYER_INTERACT:
            Player_TryPickup(state, section);
            return true;
        case MSG_STUN:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        // Swallowed on purpose of order: the rise has to become a fall or a glide before a landing
        // is acted on.
        case MSG_GROUND_LANDED:
        case MSG_WATER:
        case MSG_BUTTON_DOWN:
        case MSG_CROUCH_DOWN:
        case MSG_GRAB_DOWN:
            return true;
        default:
            return false;
        }
    });
}

// The common fall that the jump, the glide and the float drop into. It leads on to landing, stun,
// glide or, in a floating level, Player_StateAirB. MSG_STATE_NEXT is queued ahead of the message
// loop, so the same run handles it.
void Player_StateFall(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    // The frame's run only: a run made by a switch that queued a switch again would never end.
    if (mode == 1 && section == 0 && LevelFloats(instance))
        State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
    // Both flags last for one run. With a landing queued before a move, the landing goes to the
    // back, the move sets moved, and the landing seen again enters Player_StateLand with 1;
    // without a move it enters with 0.
    bool landingSeen = false;
    bool moved = false;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_NEXT:
            State_SwitchAll(state, Player_StateAirB, 0);
            return true;
        case MSG_STATE_ENTER:
            if (section != 0)
                return true;
            // After leaving a ledge the word lacks PROBE_LEDGE (0x400), so the fall does not look
            // for a ledge to catch.
            statics.probeWord = p.mode == MODE_LEDGE ? 0x119 : 0x519;
            me.stateValue0 = 0;
            statics.forceMode = FORCE_MODE_FREE;
            // Non-zero data comes from a cut running jump. The press is put back as a message so
            // that it passes the same glide conditions as a fresh one.
            if (data && Player_ActionHeld(ACTION_JUMP))
                State_QueuePut(&me.deferred, MSG_JUMP_DOWN, 0);
            return true;
        case MSG_GROUND_LANDED:
            // Seen first again behind the rest of the run, so that a movement command decides
            // how the landing goes on.
            if (!landingSeen) {
                landingSeen = true;
                State_QueuePut(&me.queue, id, data);
                return true;
            }
            State_Switch(state, section, Player_StateLand, moved ? 1 : 0);
            // Written after the switch, since by then the section belongs to the landing state and
            // the value is meant for it.
            me.stateValue1 = 2;
            statics.forceMode = FORCE_MODE_FROZEN;
            Player_ForceSetVertical(instance, GRAVITY);
            return true;
        case MSG_PLAYER_MOVE:
            moved = true;
            return true;
        case MSG_WATER: {
            const auto* record = HostPointerOf<const WaterCheck>(data);
            if (!record)
                return true;
            // With no vertical speed and no downward acceleration nothing would pull the player
            // further down, so gravity is put back.
            if (record->depth < 0 && instance->physics.velocity.z == 0 && instance->physics.acceleration.z >= 0)
                Player_ForceSetVertical(instance, GRAVITY);
            // Cleared ahead of Player_WaterSignal, which therefore runs with the swimming bit off.
            // The other mode bits, the jump kind among them, stay.
            p.mode &= ~MODE_SWIMMING;
            Player_WaterSignal(state, section, data);
            if (DeepWaterBelow(record))
                statics.probeWord |= PROBE_NO_GLIDE;
            return true;
        }
        case MSG_STUN:
            // Health of exactly 100000 or more shrugs the stun off; 99999 does not.
            if (p.health < HEALTH_STUN_BELOW)
                State_Switch(state, section, Player_StateStunned, data);
            return true;
        case MSG_JUMP_UP:
            if (section == 0 && !StandingOrCrouchJump(p.mode))
                Player_ForceSetDefault();
            return true;
        case MSG_JUMP_DOWN:
            if (section == 0 && p.heldKind != 3 && !(statics.probeWord & PROBE_NO_GLIDE))
                State_SwitchAll(state, Player_StateGlide, 3);
            return true;
        case MSG_PLAYER_INTERACT:
            Player_TryPickup(state, section);
            return true;
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_ANIM_END:
        case MSG_BUTTON_DOWN:
        case MSG_CROUCH_DOWN:
        case MSG_GRAB_DOWN:
            return true;
        default:
            return false;
        }
    });
}

// Forward speed with a steady sink and no gravity, held by force entry 0. Messages choose the pose
// and the speed, and the code after the loop handles the updraft once section 0's messages of the
// frame are known.
void Player_StateGlide(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    StateSection& first = state->section[0];
    Instance* instance = state->instance;
    bool steering = false;
    // A run after a switch (the old state's) leaves the word to the next state.
    if (section == 0 && first.handler == Player_StateGlide)
        first.stateValue1 &= ~UPDRAFT_THIS_FRAME;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        // Read anew for each message, because an earlier one in the same run may have started
        // another animation.
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                // Assigned whole, so the kind of the jump is forgotten and a later fall treats a
                // release like that of a running jump.
                p.mode = MODE_AIR;
                statics.probeWord = 0x518;
                statics.forceMode = FORCE_MODE_FREE;
                // Leaves the current steering mode; the glide's own takes no entry work.
                Player_SetSteeringMode(instance, 8);
                p.steerActive = 0;
                Player_ReleaseHandPose(instance);
                // A player still rising keeps that motion; the glide speeds then come when the
                // blend into animation 16 is done.
                if (instance->physics.velocity.z < 0)
                    Player_ForceProject(instance, 0, 0, GLIDE_SPEED, GLIDE_SINK);
            }
            me.stateValue0 = POSE_ENTRY;
            me.stateValue1 = 0;
            State_CharAnimPlayMode(state, section, 16, int32_t(data), 5, 1);
            return true;
        case MSG_STATE_EXIT:
            if (section != 0)
                return true;
            // Undoes the release made on entry, so the two must stay paired.
            Player_HoldHandPose(instance);
            // Left by a switch that entered the next state first, the word is already that state's
            // (the ledge's platform): only a section still gliding clears its updraft bits.
            if (me.handler == Player_StateGlide)
                me.stateValue1 = 0;
            return true;
        case MSG_UPDRAFT: {
            const auto* record = HostPointerOf<const UpdraftRecord>(data);
            if (section != 0 || !record)
                return true;
            // With a limit of 20, a rise of 25 gives lift 0 and decay 0, which turns the force
            // entry off. The updraft bits are set all the same, as the player is still inside.
            const int32_t lift = record->speedLimit < instance->physics.velocity.z ? 0 : record->lift;
            Player_ForceSet(Force(1), 0, 0, lift, 0, lift ? 4092 : 0);
            me.stateValue1 |= UPDRAFT_INSIDE | UPDRAFT_THIS_FRAME;
            p.hintFlags |= 0x4000;
            return true;
        }
        case MSG_GROUND_LANDED:
            State_Switch(state, section, Player_StateLand, 0);
            return true;
        case MSG_WATER: {
            const auto* record = HostPointerOf<const WaterCheck>(data);
            if (!DeepWaterBelow(record))
                return true;
            // Gravity is set once by section 0, while each section plays its own animation and
            // switches itself.
            if (section == 0)
                Player_ForceProject(instance, GRAVITY, 0, 0, 0);
            State_CharAnimPlayMode(state, section, 19, 0, 4, 1);
            State_Switch(state, section, Player_StateFall, 0);
            return true;
        }
        case MSG_ANIM_END:
            // Ends the entry and the banking animations in the level one. The dive also counts as
            // POSE_LEVEL, so its animation is not replaced here.
            if (me.stateValue0 != POSE_LEVEL) {
                State_CharAnimPlayCurve(state, section, 18, 0, 5, 2, 4);
                me.stateValue0 = POSE_LEVEL;
            }
            return true;
        case MSG_ANIM_BLEND_DONE:
            if (current == 16)
                Player_ForceProject(instance, 0, 0, GLIDE_SPEED, GLIDE_SINK);
            return true;
        case MSG_PLAYER_MOVE:
            // No banking and no steering until the entry animation has given way to another.
            if (current == 16)
                return true;
            if (p.headingError > 0) {
                State_CharAnimPlayMode(state, section, 43, 0, 6, 1);
                me.stateValue0 = POSE_BANKING;
            } else if (p.headingError < 0) {
                State_CharAnimPlayMode(state, section, 44, 0, 6, 1);
                me.stateValue0 = POSE_BANKING;
            } else if (me.stateValue0 == POSE_BANKING) {
                State_CharAnimPlayMode(state, section, 18, 0, 6, 2);
                me.stateValue0 = POSE_LEVEL;
            }
            steering = true;
            return true;
        case MSG_JUMP_UP:
            // The release waits while the entry animation is at frame 12 or earlier, or while the
            // button is down again. Let go at frame 5 and kept up, it ends the glide at frame 13,
            // so a short tap still gives a visible glide.
            if ((current == 16 && State_CharAnimCurrentFrame(state, section) <= 12) || Player_ActionHeld(ACTION_JUMP)) {
                State_QueuePut(&me.deferred, id, data);
                return true;
            }
            if (section != 0)
                return true;
            Player_ForceProject(instance, GRAVITY, 0, 0, 0);
            FallRow(state);
            State_SwitchAll(state, Player_StateFall, 0);
            return true;
        case MSG_LOCK_ON_DOWN:
            // One section sets the force for all. The dive slows the forward speed from 52 to 24
            // and leaves the sink at -24; letting go restores 52.
            if (section == 1) {
                Player_ForceToward(Force(0), instance, 4, 0, GLIDE_DIVE_SPEED, GLIDE_SINK);
                if (first.stateValue1 & UPDRAFT_INSIDE)
                    p.storyFlags |= 0x4000;
            }
            State_CharAnimPlayMode(state, section, 17, 0, 5, 2);
            me.stateValue0 = POSE_LEVEL;
            return true;
        case MSG_LOCK_ON_UP:
            if (section == 0)
                Player_ForceToward(Force(0), instance, 4, 0, GLIDE_SPEED, GLIDE_SINK);
            State_CharAnimPlayMode(state, section, 18, 0, 5, 2);
            me.stateValue0 = POSE_LEVEL;
            return true;
        case MSG_STUN:
        case MSG_BUTTON_DOWN:
        case MSG_CROUCH_DOWN:
        case MSG_GRAB_DOWN:
        case MSG_GROUND_NONE:
        case MSG_PLAYER_STRAFE:
            return true;
        default:
            return false;
        }
    });
    // Runs once a frame, and not after a message has switched section 0 away, since stateValue1
    // would then be the next state's. Example: an updraft message makes the bits 3 and the speed
    // follows the steering. Next frame without one, the bits are 1 at this point, the glide force
    // is restored and the bits cleared, so later frames return here.
    if (mode != 1 || section != 0 || state->section[0].handler != Player_StateGlide ||
        !(first.stateValue1 & UPDRAFT_INSIDE))
        return;
    if (first.stateValue1 & UPDRAFT_THIS_FRAME) {
        instance->physics.velocity.y = steering ? GLIDE_SPEED : 0;
        return;
    }
    Player_ForceToward(Force(0), instance, 10, 0, steering ? GLIDE_SPEED : 0, GLIDE_SINK);
    first.stateValue1 &= ~(UPDRAFT_INSIDE | UPDRAFT_THIS_FRAME);
}

// The slow float of levels with LEVEL_FLOAT. It is entered from the fall and returns there through
// Player_DropToFall when the flag is gone. The record's stateWord serves as its vertical speed.
void Player_StateAirB(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                p.mode = MODE_AIR;
                // No probe is asked for during the float; the fall's entry sets the bits again.
                statics.probeWord = 0;
                statics.forceMode = FORCE_MODE_FREE;
                Player_SetSteeringMode(instance, 0);
                Player_ReleaseHandPose(instance);
                Player_ForceToward(Force(0), instance, 4, 0, GLIDE_DIVE_SPEED, GLIDE_SINK);
                Game_SetScreenFade(-10, 10, 11);
                // Raises a weak sink to at least 24: -10 becomes -24, while -40 and 0 stay as they
                // are.
                if (p.stateWord > -24 && p.stateWord < 0)
                    p.stateWord = -24;
            }
            State_CharAnimPlayMode(state, section, 16, int32_t(data), 5, 1);
            return true;
        case MSG_STATE_EXIT:
            if (section != 0)
                return true;
            Player_HoldHandPose(instance);
            Game_SetScreenFade(10, 10, 11);
            // Back to the default sink for the next float; the fade above reverses the one made on
            // entry.
            p.stateWord = -24;
            return true;
        case MSG_ANIM_END:
            if (State_CharAnimCurrent(state, section) != 16)
                return true;
            State_CharAnimPlayCurve(state, section, 17, 0, 5, 1, 4);
            // Replaces the entry's motion in the same force entry: no forward speed, and stateWord
            // as the vertical one.
            Player_ForceToward(Force(0), instance, 4, 0, 0, p.stateWord);
            return true;
        case MSG_GROUND_LANDED:
            State_Switch(state, section, Player_StateLand, 0);
            return true;
        case MSG_STATE_NEXT:
            Player_DropToFall(state);
            return true;
        case MSG_GROUND_NONE:
        case MSG_UPDRAFT:
        case MSG_WATER:
        case MSG_PLAYER_MOVE:
        case MSG_JUMP_UP:
        case MSG_LOCK_ON_UP:
        case MSG_PLAYER_STRAFE:
            return true;
        default:
            // The action presses are ignored as a class.
            return Player_IsActionPress(id);
        }
    });
    // Queued after the loop, so the next run handles it. The handler check keeps the message out
    // of the queue of a state just switched to.
    if (mode == 1 && section == 0 && state->section[0].handler == Player_StateAirB && !LevelFloats(instance))
        State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
}

// A passage to the fall that ignores landing, water and strafing until each section's animation
// ends. Each section then starts the fall animation and switches by itself.
void Player_StateAirC(CharacterState* state, int32_t section, int32_t)
{
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                statics.probeWord = PROBE_GROUND;
                statics.forceMode = FORCE_MODE_FREE;
                AnimRecord* anim = &instance->anim;
                for (auto [segment, type] : {std::pair{1, 38}, std::pair{0, 14}, std::pair{0, 8}, std::pair{14, 14},
                                             std::pair{50, 76}, std::pair{58, 76}})
                    Anim_FadeOutController(anim, segment, type, 300);
            }
            // Done by every section on entry and again on exit; setting the shadow flag twice
            // changes nothing.
            Player_ShowBladeIfFree(instance);
            Player_SetShadow(instance, true);
            return true;
        case MSG_JUMP_DOWN:
            // Held over for the fall, where the press can open a glide.
            State_QueuePut(&me.deferred, id, data);
            return true;
        case MSG_STATE_EXIT:
            Player_ShowBladeIfFree(instance);
            Player_SetShadow(instance, true);
            return true;
        case MSG_ANIM_END:
            State_CharAnimPlayMode(state, section, FALL_ANIMATION, 0, FALL_BLEND, 1);
            State_Switch(state, section, Player_StateFall, 0);
            return true;
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_GROUND_LANDED:
        case MSG_WATER:
            return true;
        default:
            // The action presses are ignored as a class.
            return Player_IsActionPress(id);
        }
    });
}

// The player against things on the ground: sliding down a slope, pressing a wall, gripping and
// pushing a block, putting the held object down, and the alignment to an object they share.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_health.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/query_ids.h"
#include "engine/level/render_calls.h"
#include "render/effects/fx_records.h"
#include "world/animation_controllers.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"
#include "world/physics.h"

#include <cstdlib>

namespace {

// Each state starts from its own whole probe word; afterwards only single bits change. PushMove
// clears PROBE_GROUND during a sideways move, and Player_StatePush sets it again when that
// animation ends.
constexpr uint32_t PROBE_SLIDE = 0x509;
constexpr uint32_t PROBE_PRESS_WALL = 0x8009;
constexpr uint32_t PROBE_PUSH_GRIP = 0x8001108;
constexpr uint32_t PROBE_PUSHING = 0x9001508;
constexpr uint32_t STORY_BLOCK_GRIPPED = 0x1;

constexpr int32_t ANIM_PRESS = 81;
constexpr int32_t ANIM_PRESS_END = 82;
constexpr int32_t ANIM_BARRIER_PASS = 108;
constexpr int32_t ANIM_PUSH_START = 20;
constexpr int32_t ANIM_PUSH = 22;
constexpr int32_t ANIM_RELEASE = 23;
constexpr int32_t ANIM_PUSH_HEAVY = 46;
constexpr int32_t ANIM_PUSH_SIDE = 30;
constexpr int32_t ANIM_PULL = 31;
constexpr int32_t ANIM_PUSH_OTHER_SIDE = 45;

constexpr uint32_t SENSE_BLOCK = 0x1;
constexpr uint32_t SENSE_BLOCK_PUSHABLE = 0x2;
constexpr int32_t GRIP_SLOT = 0;
constexpr int32_t PUSH_SLOT = 1;
constexpr int32_t ACTION_PUSH = 2;
// Negative because Player_AlignToObject subtracts it along the normal, which puts the spot in
// front of the face. With the normal (4096, 0, 0) and a contact at x 1000, the spot is 1000 -
// (-141) = 1141.
constexpr int32_t ALIGN_DISTANCE = -141;
constexpr int32_t ALIGN_FRAMES = 6;
constexpr int16_t GRIP_RELEASE_TIME = 400;
constexpr int16_t PRESS_END_TIME = 1600;
constexpr int32_t SLIDE_SOUND = 30;
constexpr int32_t SLIDE_VOLUME = 60;
constexpr int32_t SLIDE_DISTANCE = 3500;

// Bits of the block's answer to a push. PushMove tests BLOCK_MOVES first, so an answer with both
// bits set counts as a move.
constexpr uint32_t BLOCK_MOVES = 0x4;
constexpr uint32_t BLOCK_STOPS = 0x2;

// Sends a push of kind to the block; its answer word.
int32_t PushBlock(Instance* player, Instance* block, int32_t x, int32_t y, int32_t kind)
{
    // The block answers by writing into the record, and the answer is read straight after the
    // post. The result is zeroed first so that a block that writes nothing reads as 0, which
    // Player_StatePushStart takes as a refused grip.
    const uint32_t record = State_MakeShortsPtr(x, y, kind, player, 0);
    HostPointerOf<PhysObjPushRequest>(record)->result = 0;
    Instance_Post(block, MSG_PHYSOBJ_MONSTER_PUSH, record);
    return HostPointerOf<const PhysObjPushRequest>(record)->result;
}

void StandUp(CharacterState* state, int32_t section, int32_t blend)
{
    // Switches the given section alone, so a state that ends this way relies on each of its
    // sections getting the message that leads here.
    State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, blend));
}

// Forward, side, back and the other side: the push direction from the contact normal (cx, cy),
// whether the impulse is crossed (a side, which a wall beside the block stops), the kind, the animation on a move and
// whether it loses the ground probe.
struct PushDirection {
    int32_t command;
    int32_t ax, ay; // multipliers of (cx, cy) for x, then of (cy, cx) for the cross terms
    bool cross;
    int32_t kind;
    int32_t animation;
    // Set for the sideways moves: PROBE_GROUND stays off until section 0 of Player_StatePush gets
    // the end of the animation.
    bool dropsGround;
};
// Forward has no row, as PushMove handles it apart. For a normal of (4096, 0), the first row gives
// the push (0, 4096), the second (4096, 0), which draws the block along the normal, and the third
// (0, -4096).
constexpr PushDirection PUSH_DIRECTIONS[] = {
    {0x10000002, -1, 1, true, 2, ANIM_PUSH_SIDE, true},
    {0x10000003, 1, 1, false, 4, ANIM_PULL, false},
    {0x10000004, 1, -1, true, 3, ANIM_PUSH_OTHER_SIDE, true},
};

// Turns one move command into a push along or across the face, using the normal that the last
// contact probe left in g_player.wall. pushContact is 1 only while this runs, so each way out must
// set it back to 0. A command that matches neither forward nor a row pushes nothing.
void PushMove(CharacterState* state, Instance* block, int32_t command)
{
    Instance* instance = state->instance;
    const int32_t cx = g_player.wall.normal.x;
    const int32_t cy = g_player.wall.normal.y;
    g_playerWords.pushContact = 1;
    if (command == 0x10000001) {
        // The normal is negated to push into the face. If the block moves, the heavy push plays;
        // if it stops, the hands let go and a second push of kind 6 follows, the kind also sent
        // when gripping. With neither bit the current animation just goes on.
        const int32_t answer = PushBlock(instance, block, -cx, -cy, 5);
        if (answer & BLOCK_MOVES) {
            State_CharAnimPlayAll(state, ANIM_PUSH_HEAVY, 0, 3, 1);
        } else if (answer & BLOCK_STOPS) {
            State_CharAnimPlayAll(state, ANIM_RELEASE, 0, 3, 1);
            PushBlock(instance, block, -cx, -cy, 6);
        }
        g_playerWords.pushContact = 0;
        return;
    }
    for (const PushDirection& d : PUSH_DIRECTIONS) {
        if (d.command != command)
            continue;
        // Sideways (cy, cx) crossed, back (cx, cy) straight.
        const int32_t x = d.cross ? d.ax * cy : d.ax * cx;
        const int32_t y = d.cross ? d.ay * cx : d.ay * cy;
        FloorSlide slide{};
        // A sideways move needs SLIDE_GROUND set and SLIDE_BLOCKED clear in this answer. The
        // straight pull makes the same call but goes ahead whatever it answers, leaving the
        // decision to the block.
        const int32_t impulse = PhysObj_ThrowImpulse(instance, x, y, &slide);
        // Sideways into a wall: the block stays and hears nothing.
        if (d.cross && (!(impulse & SLIDE_GROUND) || (impulse & SLIDE_BLOCKED)))
            break;
        if (PushBlock(instance, block, x, y, d.kind) & BLOCK_MOVES) {
            State_CharAnimPlayAll(state, d.animation, 0, 3, 1);
            if (d.dropsGround)
                g_playerStatics.probeWord &= ~PROBE_GROUND;
        }
        break;
    }
    g_playerWords.pushContact = 0;
}

// Pressing into a block: square up to its face (a block that is not a plain one, or a climbable
// one, by the ledge probe and the wall), then tell it that it is gripped.
void ReachBlock(Instance* instance, Instance* block)
{
    // The contact probe comes first because the later probes and the closing push all work from
    // the normal it stores. When it finds no face, the wall record keeps its earlier values.
    PlayerWallContact& wall = g_player.wall;
    Player_ProbeContact(instance, block);
    // Stops the player before the alignment, so that leftover speed does not carry the body on
    // from where it is placed.
    instance->physics.velocity = {0, 0, 0};
    const uint32_t kind = Instance_Query(block, QUERY_PROPERTIES);
    // A block with properties 0x1 skips the extra alignment; 0x9 (bit 0x8 set) and 0x0 (bit 0x1
    // clear) both take it.
    if ((kind & 0x8) || !(kind & 0x1)) {
        Physics_ProbeLedge(instance,
                           HostPointerOf<LedgeCheck>(State_MakeWallProbe(400, -256, 144, 0, -196, 498, &wall.normal,
                                                                         &wall.upper, &wall.contact)),
                           PHYSICS_STORE);
        // The height is taken after the ledge probe and put back after the wall alignment, so the
        // alignment cannot raise or lower the player.
        const int16_t z = instance->position.z;
        Physics_AlignToWall(instance,
                            HostPointerOf<WallCheck>(State_MakeWallProbe(0, 0, 0, 0, ALIGN_DISTANCE, 0, &wall.normal,
                                                                         &wall.contact, nullptr)),
                            1);
        instance->position.z = z;
    }
    PushBlock(instance, block, -wall.normal.x, -wall.normal.y, 6);
}

// Nothing (no instance) within 320 ahead of the body's root: the way through a barrier is free.
bool BarrierClear(Instance* instance)
{
    // The points are in the root segment's own frame, where negative y lies ahead.
    const MathVector start = {0, 0, 0}, end = {0, -320, 0};
    return !Physics_ProbeInstancesFromSegment(instance, &start, &end, ROOT_SEGMENT);
}

// The barrier's face flashes through the body: its plane is the wall's, through the contact
// (which the wall record keeps from the root's position).
void FlashBarrier(Instance* instance, const WallCheck& check)
{
    const MathMatrix* root = Collide_SegmentMatrix(instance, ROOT_SEGMENT);
    // The flash needs a normal, a contact and a root matrix; if one is missing it is left out and
    // the press goes on without it.
    if (!check.wallNormal || !check.contact || !root)
        return;
    const MathVector& contact = *check.contact;
    // The root's translation is added to x and y only: a root at x 500 and a contact x of 40 give
    // 540. The contact's z is used as it stands.
    const MathVector point = {int16_t(root->t[0] + contact.x), int16_t(root->t[1] + contact.y), contact.z};
    Fx_SetPlaneFlash(instance, check.wallNormal.get(), &point);
}

} // namespace

// Casts a level line from the player's segment 1 towards the object and, on a model face, terrain
// face or box, stores the normal and contact in g_player.wall for the alignment and push code. On
// any other result it returns false and leaves the wall record untouched.
bool Player_ProbeContact(Instance* player, Instance* object)
{
    const MathMatrix* centre = Collide_SegmentMatrix(player, 1);
    const MathMatrix* target = Collide_SegmentMatrix(object, 0);
    MathVector start =
        centre ? MathVector{int16_t(centre->t[0]), int16_t(centre->t[1]), int16_t(centre->t[2])} : player->position;
    // The end takes the start's z, so the line stays level however high or low the object's origin
    // is. Where a segment matrix is missing, the instance's position stands in for it.
    MathVector end = target ? MathVector{int16_t(target->t[0]), int16_t(target->t[1]), start.z}
                            : MathVector{object->position.x, object->position.y, start.z};
    CollideProbe probe{};
    Physics_ProbeAll(player, &start, &end, &probe);
    if (probe.kind != COLLIDE_MODEL_FACE && probe.kind != COLLIDE_TERRAIN_FACE && probe.kind != COLLIDE_BOX)
        return false;
    g_player.wall.normal = probe.normal;
    // The contact is read from end after the probe, which gets it by address and so can move it to
    // the point of the hit.
    g_player.wall.contact = end;
    return true;
}

// Glides the player to a spot in front of the object's face and turns it to face the object.
// Without an object or a usable contact, position and heading both stay as they are.
void Player_AlignToObject(Instance* player, Instance* object, int32_t distance)
{
    if (!object || !Player_ProbeContact(player, object))
        return;
    const MathVector& normal = g_player.wall.normal;
    const MathVector& contact = g_player.wall.contact;
    // A full turn is 4096, so this is the normal's angle less a quarter turn, wrapped into 0 to
    // 4095. A normal of (0, 4096) gives 1024 - 1024 = 0, and (4096, 0) gives -1024, which wraps to
    // 3072. Either way the player looks against the normal.
    const int16_t heading = int16_t((Math_Atan2Fast(normal.y, normal.x) - 1024) & 0xFFF);
    // The spot distance off the face along its normal; on a face not quite square to an axis the
    // smaller axis moves only half way, unless the face leans (its normal's z past 1000).
    int32_t dx = contact.x - distance * normal.x / 4096 - player->position.x;
    int32_t dy = contact.y - distance * normal.y / 4096 - player->position.y;
    // For a normal of (4000, 800, 0) the y move is halved, so 40 becomes 20. On a tie it is also y
    // that is halved.
    if (normal.z <= 1000) {
        if (std::abs(normal.x) < std::abs(normal.y))
            dx /= 2;
        else
            dy /= 2;
    }
    const MathVector spot = {int16_t(player->position.x + dx), int16_t(player->position.y + dy), player->position.z};
    // The position is handed to a world-space controller that takes ALIGN_FRAMES to get there,
    // while the heading below changes at once. The spot keeps the player's own z, so the glide is
    // level.
    Anim_EnableController(&player->anim, 0, CONTROLLER_POSITION_WORLD);
    State_CharCtrlSetVector(player, 0, CONTROLLER_POSITION_WORLD, &spot, ALIGN_FRAMES, 0);
    player->rotation.z = heading;
}

// Runs once for each section; section 0 alone handles what the whole body shares, namely mode,
// forces and sound. The state lasts until the player lands or is told to move on, and then each
// section stands up for itself.
void Player_StateSlide(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                p.mode = MODE_SLIDING;
                g_playerStatics.probeWord = PROBE_SLIDE;
                g_playerStatics.forceMode = FORCE_MODE_FREE;
                Player_ForceSetVertical(instance, -16);
                // The sound takes slot 0 and is stopped in the exit case. Start and stop both
                // belong to section 0, so they stay paired.
                Player_StartSlotSound(0, SLIDE_SOUND, 0, SLIDE_VOLUME, 0, SLIDE_DISTANCE);
            }
            return true;
        case MSG_STATE_EXIT:
            if (section == 0)
                Player_StopSoundSlot(0);
            return true;
        // Returning true uses these messages up: the slide does not start over, and jump, crouch
        // and grab presses have no effect on the way down.
        case MSG_GROUND_SLIDING:
        case MSG_JUMP_UP:
        case MSG_BUTTON_DOWN:
        case MSG_JUMP_DOWN:
        case MSG_CROUCH_DOWN:
        case MSG_GRAB_DOWN:
            return true;
        case MSG_GROUND_LANDED:
        case MSG_STATE_NEXT:
            StandUp(state, section, 3);
            return true;
        default:
            return false;
        }
    });
}

// All three must hold: a steep face flagged on this wall, the ability, and the spectral plane. A
// null check record gives false. Whether the space behind is free is asked separately, through
// BarrierClear.
bool Player_CanPassBarrier(uint32_t wallCheck)
{
    const auto* check = HostPointerOf<const WallCheck>(wallCheck);
    return check && (check->flags & WALL_STEEP_FACE) && (g_player.abilities & ABILITY_PASS_BARRIERS) &&
           g_player.plane == PLAYER_PLANE_SPECTRAL;
}

// Each section's stateValue0 records whether a passable barrier was met: 0 for a plain wall, 1 for
// a barrier. MSG_WALL_AHEAD sets it, and when the press animation ends section 0's value decides
// between drawing back and passing through. stepCount goes up once a call, through section 0, and
// is cleared on exit.
void Player_StatePressWall(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    if (section == 0)
        ++g_playerStatics.stepCount;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                Player_EnterState(instance, MODE_PRESSING, PROBE_PRESS_WALL, 0);
                State_CharAnimPlayAll(state, ANIM_PRESS, 0, 10, 1);
            }
            // Cleared on entry so that a barrier met in an earlier press does not let the player
            // through this wall.
            me.stateValue0 = 0;
            return true;
        case MSG_STATE_EXIT:
            // Undoes the disabling done for the barrier pass. It stands in the exit case so that
            // collision returns however the state ends.
            Collide_EnableSegmentPrims(instance, 1);
            g_playerStatics.stepCount = 0;
            Fx_RemoveInstanceEffects(instance);
            return true;
        case MSG_WALL_AHEAD:
            // A barrier flashes once, when nothing stands between it and the player; the press's
            // end then passes through it.
            if (Player_CanPassBarrier(data) && BarrierClear(instance)) {
                // Section 0's mark is tested beside the section's own, so once section 0 has
                // marked the barrier the other sections do not flash it again.
                if (state->section[0].stateValue0 == 0 && me.stateValue0 == 0)
                    FlashBarrier(instance, *HostPointerOf<const WallCheck>(data));
                me.stateValue0 = 1;
            }
            return true;
        case MOVE_NONE:
            // Letting go of the pad ends the press, but not the barrier pass: leaving then would
            // run the exit case and turn collision back on while the body is still inside the
            // barrier.
            if (section == 0 && State_CharAnimCurrent(state, 0) != ANIM_BARRIER_PASS)
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            return true;
        case MSG_ANIM_END: {
            if (section != 0)
                return true;
            // The first end, that of the press, picks the second animation: ANIM_PRESS_END for a
            // plain wall, ANIM_BARRIER_PASS for a barrier. The end of either one stands the whole
            // body up.
            const int32_t animation = State_CharAnimCurrent(state, 0);
            if (animation == ANIM_PRESS_END || animation == ANIM_BARRIER_PASS) {
                if (animation == ANIM_BARRIER_PASS)
                    p.storyFlags |= STORY_BARRIER_HINT;
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            } else if (state->section[0].stateValue0 == 0) {
                State_CharAnimPlayAll(state, ANIM_PRESS_END, 0, 3, 1);
                // Arms the trigger handled below, which is where a sensed block gets gripped
                // during the draw back.
                Player_SetTriggerTime(state->instance, 0, PRESS_END_TIME);
            } else {
                State_CharAnimPlayAll(state, ANIM_BARRIER_PASS, 0, 5, 1);
                Collide_DisableSegmentPrims(instance, 1);
                // Turns the player straight at the barrier by the same formula as
                // Player_AlignToObject, so the pass goes through it squarely rather than at the
                // angle of approach.
                instance->rotation.z = int16_t((Math_Atan2Fast(p.wall.normal.y, p.wall.normal.x) - 1024) & 0xFFF);
            }
            return true;
        }
        case MSG_ANIM_TRIGGER:
            if ((p.senseMask & SENSE_BLOCK) && section == 0)
                if (Instance* block = Player_SensedInstance(GRIP_SLOT))
                    ReachBlock(instance, block);
            return true;
        default:
            return false;
        }
    });
}

// The grip before a push. While the action is held and the block is pushable, the end of an
// animation leads on to Player_StatePush; otherwise the hands let go and the player stands.
void Player_StatePushStart(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    MessageQueue* queue = &me.queue;
    // Checked on each call, so losing sense of the block ends the grip at whatever point it has
    // reached.
    if (!(p.senseMask & (SENSE_BLOCK | SENSE_BLOCK_PUSHABLE)))
        State_QueuePut(queue, MSG_STATE_NEXT, 0);
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                Player_EnterState(instance, MODE_PUSHING, PROBE_PUSH_GRIP, 0);
                Player_AlignToObject(instance, Player_SensedInstance(GRIP_SLOT), ALIGN_DISTANCE);
                p.storyFlags |= STORY_BLOCK_GRIPPED;
            }
            me.stateValue0 = 0;
            return true;
        case MSG_STATE_NEXT:
            StandUp(state, section, 6);
            return true;
        case MSG_ANIM_END:
        case MSG_ANIM_LOOPED:
            if (Player_ActionHeld(ACTION_PUSH) && (p.senseMask & SENSE_BLOCK_PUSHABLE)) {
                // Otherwise this takes two ends: the first starts the release, and the second,
                // with the release as the current animation, stands the section up. Section 2
                // plays animation 0 in place of ANIM_RELEASE, so it is compared with 0.
                State_Switch(state, section, Player_StatePush, 0);
            } else if (State_CharAnimCurrent(state, section) == (section == 2 ? 0 : ANIM_RELEASE)) {
                StandUp(state, section, 3);
                // PROBE_PUSH_GRIP leaves this bit clear; it is set again as the grip ends.
                g_playerStatics.probeWord |= 0x1;
            } else {
                State_CharAnimPlayMode(state, section, section == 2 ? 0 : ANIM_RELEASE, 0, 3, section == 2 ? 2 : 1);
                if (section == 0)
                    Player_SetTriggerTime(state->instance, 0, GRIP_RELEASE_TIME);
            }
            return true;
        case MSG_ANIM_TRIGGER:
            // A push of kind 6 tells the block it is gripped. An answer of 0 means it will not
            // have it, and the player stands up.
            if (Instance* block = Player_SensedInstance(GRIP_SLOT))
                if (PushBlock(instance, block, -p.wall.normal.x, -p.wall.normal.y, 6) == 0)
                    Instance_Post(instance, MSG_STATE_NEXT, 0);
            return true;
        default:
            return false;
        }
    });
}

// Pushes in steps: the start animation leads to ANIM_PUSH, a move command plays one move, and its
// end squares the player up and returns to ANIM_PUSH for the next. Releasing the action is noticed
// only when an animation loops or ends, so a move under way finishes first.
void Player_StatePush(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    MessageQueue* queue = &me.queue;
    // Looked up afresh on each call, as the block can go out of sense. Without one the state asks
    // to end; if the block is also the player's platform, that link is cut so the player is not
    // carried by what it pushes.
    Instance* block = Player_SensedInstance(PUSH_SLOT);
    if (!block)
        State_QueuePut(&me.deferred, MSG_STATE_NEXT, 0);
    else if (block == p.platform)
        p.platform = nullptr;
    // An impact outside ANIM_PUSH is put off until that animation plays and can turn into a
    // knockback. The flag lets one impact be put off in each call; further ones in the same call
    // are dropped.
    bool impactKept = false;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        const int32_t animation = State_CharAnimCurrent(state, section);
        // Animation 0 counts as pushing because section 2 plays it in place of ANIM_PUSH.
        const bool pushing = animation == 0 || animation == ANIM_PUSH_START || animation == ANIM_PUSH;
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                Player_EnterState(instance, MODE_PUSHING, PROBE_PUSHING, 0);
            }
            State_CharAnimPlayMode(state, section, ANIM_PUSH_START, 0, 3, 1);
            return true;
        case MSG_PLAYER_MOVE:
            // Commands count only between moves; one that arrives during the start or a move
            // animation is dropped, so moves cannot overlap.
            if (section == 0 && block && (animation == 0 || animation == ANIM_PUSH))
                PushMove(state, block, int32_t(data));
            return true;
        case MSG_IMPACT:
            if (section != 0)
                return true;
            if (animation == ANIM_PUSH) {
                State_SwitchAll(state, Player_StateKnockback, data);
            } else if (!impactKept) {
                impactKept = true;
                State_QueuePut(&me.deferred, id, data);
            }
            return true;
        case MSG_ANIM_LOOPED:
            if (pushing && !Player_ActionHeld(ACTION_PUSH))
                State_QueuePut(queue, MSG_STATE_NEXT, 0);
            return true;
        case MSG_ANIM_END:
            // A missing block must end the case here, as section 0's steps below post to it and
            // align to it.
            if (animation == ANIM_RELEASE || !block) {
                StandUp(state, section, 3);
                if (!block)
                    return true;
            }
            if (section == 0) {
                // The step is over: the block is put down and the ground probe comes back after a
                // sideways move. The player is squared up again only after a real move, since the
                // start animation shifts nothing.
                Instance_Post(block, MSG_PHYSOBJ_PUT_DOWN, 0);
                g_playerStatics.probeWord |= PROBE_GROUND;
                if (!pushing)
                    Player_AlignToObject(instance, block, ALIGN_DISTANCE);
            }
            State_CharAnimPlayMode(state, section, section == 2 ? 0 : ANIM_PUSH, 0, section == 2 ? 3 : 2, 2);
            if (!Player_ActionHeld(ACTION_PUSH))
                State_QueuePut(queue, MSG_STATE_NEXT, 0);
            return true;
        case MSG_STATE_NEXT:
            StandUp(state, section, 3);
            return true;
        // Used up here so that no jump, crouch, glyph or grab breaks into a push. The release
        // needs no message, as Player_ActionHeld is asked instead.
        case MSG_BUTTON_DOWN:
        case MSG_JUMP_DOWN:
        case MSG_CROUCH_DOWN:
        case MSG_GLYPH_DOWN:
        case MSG_GRAB_DOWN:
        case MSG_BUTTON_UP:
            return true;
        default:
            return false;
        }
    });
}

// Section 1 carries this state: it plays the animation for the kind of object, and its end
// releases the object and stands the whole body up. The other sections only play their own
// animations.
void Player_StatePutDown(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t) {
        Instance* held = Player_HeldObject(instance);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 1 && held) {
                // Kind 2 plays animation 105, for example. Any other kind gives -1 and starts no
                // animation, but the object is still told that it is held.
                const int32_t animation = p.heldKind == 1 ? 83 : p.heldKind == 2 ? 105 : p.heldKind == 3 ? 99 : -1;
                if (animation >= 0)
                    State_CharAnimPlayMode(state, 1, animation, 0, 3, 1);
                Instance_Post(held, MSG_PHYSOBJ_HELD, 0);
            } else if (section == 2) {
                State_CharAnimPlayCurve(state, 2, 69, 0, 3, 1, 1);
            } else if (section == 0) {
                State_CharAnimPlayCurve(state, 0, 3, 0, 3, 1, 1);
                p.mode = MODE_CROUCH;
            }
            return true;
        case MSG_ANIM_END:
            if (section != 1)
                return true;
            // With nothing in hand the release and the blade are skipped, yet the player still
            // stands up.
            if (held) {
                Instance_Post(held, MSG_PHYSOBJ_RELEASE, 0);
                Player_BladeOn(instance);
            }
            State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            return true;
        default:
            return false;
        }
    });
}

// Crouching (with the crouch walk's gait in player_gaits.cpp and the floor pick-up) and landing.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_ground.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/collision.h"

namespace {

// The floor pick is not a state of its own: it is the crouch state while either of two animations
// plays. The current animation is therefore the only mark of it, and the handlers that must not
// interrupt a pick ask here.
bool InFloorPick(CharacterState* state, int32_t section)
{
    const int32_t animation = State_CharAnimCurrent(state, section);
    return animation == ANIM_FLOOR_PICK || animation == ANIM_FLOOR_PICK_OTHER;
}

// Each section stands up for itself. A refusal during a pick or the held object's action is not
// lost, because the state queues MSG_CROUCH_UP again on each run in which crouch is not held.
void CrouchUp(CharacterState* state, int32_t section)
{
    if (InFloorPick(state, section) || state->section[size_t(section)].stateValue1 == ROW_CROUCH_ACTION)
        return;
    State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
    g_player.mode = MODE_CROUCH_WALK;
}

// Asks the sensed object whether it can be picked or pushed, and lets its answer choose the
// animation. The sections share the probe change; section 0 alone deals with the object, so it is
// asked once.
void FloorPick(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = g_playerStatics.probeWord;
    Instance* instance = state->instance;
    if (!(p.senseMask & SENSE_CROUCH_OBJECT) || p.heldKind == 3 || InFloorPick(state, section))
        return;
    probe = (probe & ~PROBE_GROUND) | PROBE_FLOOR_PICK;
    if (section != 0)
        return;
    // Messages still waiting in any section are dropped, so input queued before the pick cannot
    // cut into it.
    for (StateSection& each : state->section) {
        State_QueueClear(&each.queue);
        each.stateValue0 = 0;
    }
    Instance* object = Player_SensedInstance(CROUCH_OBJECT_SLOT);
    if (!object)
        return;
    Player_AlignToObject(instance, object, ALIGN_DISTANCE);
    // The wall normal is negated to point from the player into the object. The answer comes back
    // in the record's fourth word, read straight after the post.
    const uint32_t record = State_MakeShortsPtr(-p.wall.normal.x, -p.wall.normal.y, 0, instance, 0);
    Instance_Post(object, MSG_PHYSOBJ_PUSH, record);
    const int32_t answer = HostPointerOf<const int32_t>(record)[3];
    // Bit 0 accepts the pick and bit 3 only selects the animation: 0x9 plays
    // ANIM_FLOOR_PICK_OTHER, 0x1 plays ANIM_FLOOR_PICK, and 0x8 alone counts as a refusal.
    if (answer & 0x1) {
        // Stays off for the whole pick; section 0's MSG_STATE_EXIT turns it on again.
        Collide_DisableSegmentPrims(instance, 1);
        State_CharAnimPlayAll(state, (answer & 0x8) ? ANIM_FLOOR_PICK_OTHER : ANIM_FLOOR_PICK, 0, 3, 1);
        p.storyFlags |= STORY_FLOOR_PICKED;
    } else {
        // Refused: the crouch state takes this message as an order to stand.
        Instance_Post(instance, MSG_STATE_NEXT, 0);
    }
}

} // namespace

// Runs for each section on its own queue, with section 0 doing the work that must happen once. An
// entry word of 0 starts in the settled crouch, as after a landing; any other value plays the way
// down first. stateValue1 keeps the section's row, and ROW_CROUCH_ACTION there blocks standing up.
void Player_StateCrouch(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    MessageQueue* queue = &me.queue;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        // Looked up for each message, since an earlier one in the same run may have released the
        // object.
        Instance* held = Player_HeldObject(instance);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                Player_EnterState(instance, MODE_CROUCH, PROBE_CROUCH, 0);
                if (held)
                    Instance_Post(held, MSG_PHYSOBJ_HELD, 0);
            }
            if (data == 0)
                Player_PlayHeldOrAnim(state, section, ROW_CROUCH, ANIM_CROUCH, 8, 2);
            else
                Player_PlayHeldOrAnim(state, section, ROW_CROUCH_DOWN, ANIM_CROUCH_DOWN, 3, 1);
            me.stateValue1 = data != 0 ? ROW_CROUCH_DOWN : 0;
            return true;
        case MSG_STATE_EXIT:
            if (section == 0) {
                Collide_EnableSegmentPrims(instance, 1);
                if (held) {
                    Instance_Post(held, MSG_HIT_SPHERES_OFF, 7);
                    Instance_Post(held, MSG_PHYSOBJ_UNHELD, 0);
                }
            }
            return true;
        case MSG_PLAYER_INTERACT:
            FloorPick(state, section);
            return true;
        case MSG_ANIM_END:
            if (InFloorPick(state, section)) {
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
                g_playerStatics.probeWord &= ~0x8001000u;
                // Written after the switch, so the value is left for the stand state.
                me.stateValue0 = 1;
            } else if (section == 1) {
                // Must come before the loop below, which overwrites this section's stateValue1.
                if (me.stateValue1 == ROW_CROUCH_ACTION && held) {
                    Instance_Post(held, MSG_PHYSOBJ_RELEASE, 0);
                    Player_BladeOn(instance);
                }
                // Section 1's end settles all the sections together, and clearing
                // ROW_CROUCH_ACTION lets CrouchUp succeed again.
                for (int32_t i = 0; i < PLAYER_SECTIONS; ++i) {
                    state->section[size_t(i)].stateValue1 = ROW_CROUCH;
                    Player_PlayHeldOrAnim(state, i, ROW_CROUCH, ANIM_CROUCH, 8, 2);
                }
            }
            return true;
        case MSG_PLAYER_MOVE:
            if (p.heldKind != 3 && !InFloorPick(state, section))
                State_Switch(state, section, Player_StateLocomotion, 3);
            return true;
        case MSG_BUTTON_DOWN:
            if (held) {
                Player_PlayHeldAnim(state, section, ROW_CROUCH_ACTION);
                me.stateValue1 = ROW_CROUCH_ACTION;
                Instance_Post(held, MSG_PRIMS_HOLD_OFF, 0);
            }
            return true;
        case MSG_JUMP_DOWN:
            if (section == 0 && !InFloorPick(state, section))
                Player_JumpFromMove(state, MODE_CROUCH_JUMP, ROW_CROUCH_JUMP, ANIM_CROUCH_JUMP, 1);
            return true;
        case MSG_GLYPH_DOWN:
            if (section == 0 && instance->floorFace != -1) {
                // Put on the deferred queue because this state does not act on the press itself;
                // it only stands up.
                State_QueuePut(&state->section[0].deferred, id, data);
                g_playerStatics.probeWord |= PROBE_SCRIPTED_PAD;
            }
            CrouchUp(state, section);
            return true;
        case MSG_CROUCH_UP:
            CrouchUp(state, section);
            return true;
        case MSG_STATE_NEXT:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            return true;
        case MSG_GRAB_DOWN:
            return InFloorPick(state, section);
        case MSG_WALL_AHEAD:
        case MSG_WATER:
        case MSG_LOCK_ON_DOWN:
        case MSG_CROUCH_DOWN:
            return true;
        default:
            return false;
        }
    });
    // The handler test keeps the message out of the next state's queue when one above has
    // switched. Testing the button's level also covers a release that was refused: let go during
    // the held object's action, and the player rises once section 1's animation has ended.
    if (me.handler == Player_StateCrouch && !Player_ActionHeld(ACTION_CROUCH))
        State_QueuePut(queue, MSG_CROUCH_UP, 0);
}

// Picks the landing animation from the mode before it, the animation still playing and the fall
// speed, then waits for its end and picks the next state from what is held at that moment.
void Player_StateLand(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER: {
            // The old mode must be saved before Player_EnterState changes it. The other sections
            // copy section 0's word, so section 0 has to enter first.
            me.stateValue0 = section == 0 ? int32_t(p.mode) : state->section[0].stateValue0;
            const auto previous = uint32_t(me.stateValue0);
            if (section == 0) {
                Player_EnterState(instance, p.mode | MODE_LANDING, PROBE_LAND, 0);
            }
            const int32_t animation = State_CharAnimCurrent(state, section);
            // Any one condition makes the landing hard: animation 18 does so at any speed, while
            // animation 20 at exactly SOFT_LANDING_SPEED is soft unless the crouch jump bit is
            // set.
            const bool soft = !(previous & MODE_CROUCH_JUMP) && (animation < 17 || animation > 19) &&
                              instance->physics.velocity.z >= SOFT_LANDING_SPEED;
            if (!soft)
                Player_PlayHeldOrAnim(state, section, ROW_HARD_LANDING, ANIM_HARD_LANDING, 1, 1);
            else if (previous != MODE_STAND_JUMP && data != 0)
                Player_PlayHeldOrAnim(state, section, ROW_RUN_LANDING, ANIM_RUN_LANDING, 0, 1);
            else
                Player_PlayHeldOrAnim(state, section, ROW_SOFT_LANDING, ANIM_SOFT_LANDING, 1, 1);
            return true;
        }
        case MSG_STATE_EXIT:
            Player_ForceProject(instance, -16, 0, 0, 0);
            return true;
        case MSG_ANIM_END:
            // Crouch wins over a held direction. Section 0 switches all sections for crouching or
            // moving, whereas standing is entered by each section as its own animation ends.
            if (Player_ActionHeld(ACTION_CROUCH)) {
                if (section == 0)
                    State_SwitchAll(state, Player_StateCrouch, 0);
            } else if (!Player_DirectionHeld()) {
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 4));
                p.mode = MODE_STANDING;
            } else if (section == 0) {
                // A run landing flows straight into locomotion; the other landings go through the
                // move start.
                if (State_CharAnimCurrent(state, 0) == ANIM_RUN_LANDING)
                    State_SwitchAll(state, Player_StateLocomotion, 0);
                else
                    State_SwitchAll(state, Player_StateMoveStart, 5);
            }
            // After a switch the word is the next state's (the move start's counter).
            if (me.handler == Player_StateLand)
                me.stateValue0 = 0;
            return true;
        // Claimed so that input cannot cut the landing short; a direction still held is picked up
        // at MSG_ANIM_END.
        case MSG_PLAYER_MOVE:
        case MSG_BUTTON_DOWN:
        case MSG_GRAB_DOWN:
            return true;
        default:
            return false;
        }
    });
}

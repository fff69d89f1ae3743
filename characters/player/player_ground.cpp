// The player on foot: starting to move, walking, trotting and running (player_gaits.cpp chooses
// the gait, kept in each section's stateValue1), turning and stopping. Crouching and landing are
// player_crouch.cpp; sliding, pressing a wall, pushing and putting down player_push.cpp.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_ground.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/collision.h"
#include "render/effects/ribbons.h"

namespace {

constexpr int32_t STOP_FRAMES = 3; // frames without movement a gait keeps before it stops

// Decides how locomotion ends once movement stops: steer modes 9, 14 and 15 keep the last speed,
// walks and trots stand at once, a crouch walk returns to the crouch, and the rest wait a few
// frames before Player_StateStop. It switches all sections, so callers run it from section 0
// alone.
void LocomotionStill(CharacterState* state, uint32_t count)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = g_playerStatics.probeWord;
    if (p.steerMode == 9 || p.steerMode == 14 || p.steerMode == 15) {
        Player_KeepGaitSpeed(state);
        return;
    }
    const int32_t animation = State_CharAnimCurrent(state, 0);
    if (p.mode == MODE_LOCK_ON_WALK ||
        ((animation == ANIM_WALK || animation == ANIM_TROT) && !Player_DirectionHeld())) {
        State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
    } else if (p.mode == MODE_CROUCH_WALK) {
        // A press stored by Player_KeepForNextState sets the scripted-pad bit, which skips the
        // wait even when count is 0.
        State_SwitchAll(state, Player_StateCrouch, 0);
    } else if (int32_t(count) > STOP_FRAMES || (probe & PROBE_SCRIPTED_PAD)) {
        // Player_StateStop reads this value on entry: 60 plays the long stop, 30 the short one,
        // and 0 goes straight to standing. The long stop wins when both bits are set.
        const uint32_t stop = (p.eventFlags & EVENT_STOP_LONG) ? 60 : (p.eventFlags & EVENT_STOP_SHORT) ? 30 : 0;
        State_SwitchAll(state, Player_StateStop, stop);
    } else {
        probe |= PROBE_DROP_AHEAD;
        // The message puts itself back with a higher count: starting from 0 it returns as 1, 2 and
        // 3, and at 4 it passes STOP_FRAMES. With a direction held nothing is queued, so the wait
        // does not advance.
        if (!Player_DirectionHeld())
            State_QueuePut(&state->section[0].deferred, MOVE_NONE, count + 1);
    }
}

void MoveStartStill(CharacterState* state)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = g_playerStatics.probeWord;
    // The start animation may be left at a foot event, or at any time in mode 0; until then it
    // plays on and a later message has to ask again.
    if (!(p.eventFlags & EVENT_START_FEET) && State_CharAnimMode(state, 0) != 0) {
        probe |= PROBE_DROP_AHEAD;
        return;
    }
    // The lowest foot bit wins: flags 0x6 give 3, not 4. The value stays 0 when mode 0 let the
    // start end without a foot.
    const int32_t a = (p.eventFlags & 0x1) ? 2 : (p.eventFlags & 0x2) ? 3 : (p.eventFlags & 0x4) ? 4 : 0;
    State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(a, 5, 5));
    probe |= PROBE_DROP_AHEAD;
}

} // namespace

// Plays the take-off animation on every section and switches them all, so it must be called once
// per jump; the states here call it from section 0.
void Player_JumpFromMove(CharacterState* state, uint32_t mode, int32_t row, int32_t animation, int32_t blend)
{
    g_player.mode = mode;
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        Player_PlayHeldOrAnim(state, i, row, animation, blend, 1);
    State_SwitchAll(state, Player_StateJumpStart, 0);
    // Cleared last, so that nothing set during the plays or the switch leaves the bit on for the
    // jump.
    g_playerStatics.probeWord &= ~PROBE_DROP_AHEAD;
}

void Player_KeepForNextState(CharacterState* state, uint32_t id, uint32_t data)
{
    // Without a floor the press is dropped and the probe bit stays as it was, so the caller's
    // still-handling gets no leave to end the move early.
    if (state->instance->floorFace != -1) {
        State_QueuePut(&state->section[0].deferred, id, data);
        g_playerStatics.probeWord |= PROBE_SCRIPTED_PAD;
    }
}

void Player_StateLocomotion(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            // Forgetting the old gait makes Player_ChooseGait see a change in every case, so the
            // animation starts at once instead of waiting for a foot. The entry data is used as
            // the blend length.
            me.stateValue1 = GAIT_NONE;
            Player_ChooseGait(state, section, int32_t(data));
            p.ringFlags |= RING_RESTART;
            if (section == 0)
                Player_SetSteeringMode(instance, 2);
            me.stateValue0 = 0;
            // Set after the gait choice, because starting section 2's gait zeroes eventFlags. A
            // run that ends with this bit still set takes the long stop.
            p.eventFlags |= EVENT_STOP_LONG;
            return true;
        case MSG_STATE_EXIT:
            Fx_EndSoleRibbon(0, instance);
            // Left by a switch that entered the next state first, the word is already that state's
            // (a glyph state's ring word): only a section still in locomotion clears its counter.
            if (me.handler == Player_StateLocomotion)
                me.stateValue0 = 0;
            return true;
        case MSG_PLAYER_MOVE:
            // Blends over 3 below full stick and changes without a blend at 4096.
            Player_ChooseGait(state, section, p.stickMagnitude < 4096 ? 3 : 0);
            return true;
        case MOVE_NONE:
            if (section == 0)
                LocomotionStill(state, data);
            return true;
        case MSG_BUTTON_DOWN:
            // Reports the press as handled, so it is swallowed while a pickup is in progress.
            if (p.contactFlags & CONTACT_PICKING_UP)
                return true;
            if (me.stateValue1 == GAIT_RUN) {
                // The running attack is the upper body's: the legs run on under it, and only one
                // attack set is live, so sections 0 and 2 do not start a standing combo beside it.
                if (section == 1) {
                    State_Switch(state, section, Player_StateCombo, 10);
                    p.fallLimit = {200, -96};
                }
            } else if (me.stateValue1 == GAIT_CROUCH_WALK && Player_HeldObject(instance)) {
                // The first section to see the press puts the object down for the whole body; the
                // other sections just consume it.
                if (section == 0)
                    State_SwitchAll(state, Player_StatePutDown, 0);
            } else {
                // Each section gets its own message and switches itself, so the whole body enters
                // the combo.
                State_Switch(state, section, Player_StateCombo, 0);
            }
            return true;
        case MSG_JUMP_DOWN:
            if (section != 0)
                return true;
            if (Player_ActionHeld(ACTION_CROUCH))
                Player_JumpFromMove(state, MODE_CROUCH_JUMP, ROW_CROUCH_JUMP, ANIM_JUMP, 1);
            else
                Player_JumpFromMove(state, MODE_RUN_JUMP, ROW_JUMP_FROM_MOVE, ANIM_JUMP, 0);
            return true;
        case MSG_LOCK_ON_DOWN:
            if (p.mode & MODE_COMBO)
                return true;
            // Leaves stateValue1 at the old gait, so the next move message still finds a change
            // and Player_ChooseGait plays the lock-on walk.
            State_CharAnimPlayMode(state, section, section == 2 ? 0 : 1, 0, 3, 2);
            p.mode = MODE_LOCK_ON_WALK;
            g_playerStatics.probeWord |= PROBE_DROP_AHEAD;
            return true;
        // Changes the mode now, but the gait at the next move message. The lock-on and crouch
        // words are not gait words, so that gait then starts from frame 0 without waiting for a
        // foot.
        case MSG_LOCK_ON_UP:
        case MSG_CROUCH_UP:
            p.mode = MODE_MOVING;
            g_playerStatics.probeWord &= ~PROBE_DROP_AHEAD;
            return true;
        case MSG_PLAYER_INTERACT:
            // Something liftable in reach takes the button; otherwise the press falls through and
            // is kept for the next state like a glyph press.
            if (p.senseMask & SENSE_LIFTABLE) {
                Player_TryPickup(state, section);
                return true;
            }
            [[fallthrough]];
        case MSG_GLYPH_DOWN:
            if (section == 0) {
                // Must come before LocomotionStill, which reads the probe bit set here and then
                // stops a run at once although its count is 0.
                Player_KeepForNextState(state, id, data);
                LocomotionStill(state, 0);
            }
            return true;
        case MSG_FEED_DOWN:
            // Declined rather than consumed, so a feed press while crouching does not end the
            // crouch walk.
            if (Player_ActionHeld(ACTION_CROUCH))
                return false;
            if (section == 0) {
                Player_KeepForNextState(state, id, data);
                LocomotionStill(state, 0);
            }
            return true;
        case MSG_DROP_AHEAD:
            if (section == 0)
                Player_FootOnEdge(instance, data == 0);
            return true;
        default:
            return false;
        }
    });
    if (section == 0 && me.handler != Player_StateLocomotion) {
        // Leaving ends the walk's root drive and its speed; a stun entered first has just halved
        // the legs' speed for its hold.
        const uint32_t speed = instance->anim.sections[0].callbackData;
        Player_EndScripted(instance);
        if (me.handler == Player_StateStunned)
            instance->anim.sections[0].callbackData = speed;
    }
}

// Plays the step from standing into motion and hands each section to Player_StateLocomotion when
// the animation ends, when the lock-on begins, or early through the checks at the end. Sections
// may change over at different times, so work for the whole body is done by section 0.
void Player_StateMoveStart(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    uint32_t& probe = g_playerStatics.probeWord;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER: {
            if (Player_ActionHeld(ACTION_LOCK_ON))
                State_Switch(state, section, Player_StateLocomotion, 3);
            const PlayerAnimRow* row = p.heldKind ? Player_AnimSetRow(ROW_MOVE_START + Player_HeldKindIndex())
                                                  : Player_EmptyHandsRow(EMPTY_MOVE_START);
            if (row)
                State_CharAnimPlayCurve(state, section, row->animation[section], int32_t(data), row->blend, row->mode,
                                        row->curve);
            probe |= PROBE_DROP_AHEAD;
            // Starts the count of held-direction passes below; 0 means that the count is finished.
            me.stateValue0 = 1;
            if (section == 0) {
                Player_EnterState(instance, (p.mode & MODE_KEPT_BY_GAITS) | MODE_MOVING, PROBE_MOVE_START, 2);
                Anim_SetCallbackDataAll(&instance->anim, uint32_t(Player_MoveStartFactor(p.stickMagnitude)));
                // Clears old foot events, so the bits tested later in this state come from the
                // start animation itself.
                p.eventFlags = 0;
            }
            return true;
        }
        case MSG_GROUND_NONE:
            // Losing the ground is ignored during frames 0 to 6 of the start. After that the free
            // force mode applies, but the fall begins only below -32: a velocity of -32 stays in
            // this state and -33 falls.
            if (section == 0 && State_CharAnimCurrentFrame(state, 0) >= 7) {
                g_playerStatics.forceMode = FORCE_MODE_FREE;
                Player_ForceSetDefault();
                if (instance->physics.velocity.z < -32) {
                    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                        Player_PlayHeldOrAnim(state, i, ROW_FALL, ANIM_FALL, 4, 1);
                    State_SwitchAll(state, Player_StateFall, 0);
                }
            }
            return true;
        case MSG_STEP_AHEAD:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 5, 5));
            return true;
        case MSG_DROP_AHEAD:
            if (section <= 1) {
                // Mode 0 also lets MoveStartStill end the start without waiting for a foot.
                State_CharAnimSetMode(state, section, data == 0 ? 0 : 1);
                // Overrides the mode just set: once event 0x2 has come and a direction is still
                // held, the move goes on in mode 2 whatever the message's data says.
                if ((p.eventFlags & 0x2) && Player_DirectionHeld()) {
                    State_CharAnimSetMode(state, section, 2);
                    probe &= ~PROBE_DROP_AHEAD;
                }
            }
            return true;
        case MSG_ANIM_END:
        case MSG_ANIM_LOOPED:
            State_Switch(state, section, Player_StateLocomotion, 0);
            return true;
        case MSG_LOCK_ON_DOWN:
            State_Switch(state, section, Player_StateLocomotion, 3);
            return true;
        case MSG_BUTTON_DOWN:
            if (p.contactFlags & CONTACT_PICKING_UP)
                return true;
            // Before event 0x4 the press starts a standing combo with the whole body. After it the
            // body splits: section 1 attacks with entry value 10, as in a running attack, while
            // the other sections go on into locomotion.
            if (!(p.eventFlags & 0x4)) {
                if (section == 0)
                    State_SwitchAll(state, Player_StateCombo, 0);
            } else if (section == 1) {
                State_Switch(state, section, Player_StateCombo, 10);
            } else {
                State_Switch(state, section, Player_StateLocomotion, 0);
            }
            return true;
        case MSG_JUMP_DOWN:
            if (section == 0)
                Player_JumpFromMove(state, MODE_RUN_JUMP, ROW_JUMP_FROM_MOVE, ANIM_JUMP, 0);
            return true;
        case MSG_PLAYER_INTERACT:
            if (p.senseMask & SENSE_LIFTABLE) {
                Player_TryPickup(state, section);
                return true;
            }
            [[fallthrough]];
        case MSG_FEED_DOWN:
        case MSG_GLYPH_DOWN:
            if (section == 0) {
                // MoveStartStill does not look at the probe bit set here, so the kept press still
                // waits for a foot event or mode 0 before the start ends.
                Player_KeepForNextState(state, id, data);
                MoveStartStill(state);
            }
            return true;
        case MOVE_NONE:
            if (section == 0)
                MoveStartStill(state);
            return true;
        default:
            return false;
        }
    });
    // A message may have switched this section to another state, whose animation and stateValue0
    // must not be touched by the checks below.
    if (me.handler != Player_StateMoveStart)
        return;
    // The count enters at 1 and passes 7 on the seventh pass with a direction held. Setting it to
    // 0 makes this happen once per start.
    if (Player_DirectionHeld() && me.stateValue0 != 0 && ++me.stateValue0 > 7) {
        State_CharAnimSetMode(state, section, 1);
        probe &= ~PROBE_DROP_AHEAD;
        me.stateValue0 = 0;
    }
    // The upper sections may leave from section 0's frame 11 when the instance has no child;
    // locomotion takes the 11 as its blend length. Otherwise, and for section 0, a stick below
    // 4096 leaves at event 0x1 without a blend.
    if (section != 0 && State_CharAnimCurrentFrame(state, 0) >= 11 && !instance->firstChild)
        State_Switch(state, section, Player_StateLocomotion, 11);
    else if (p.stickMagnitude < 4096 && (p.eventFlags & 0x1))
        State_Switch(state, section, Player_StateLocomotion, 0);
}

void Player_StateTurn(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    // Reaching the wanted heading is turned into a message, so it ends the turn by the same path
    // as the animation's end or a released stick.
    if (p.headingError == 0)
        State_QueuePut(&me.deferred, MSG_STATE_NEXT, 0);
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                Player_EnterState(instance, MODE_TURNING, PROBE_TURN, 1);
            }
            return true;
        case MSG_JUMP_DOWN:
            if (section == 0)
                Player_JumpFromMove(state, MODE_RUN_JUMP, ROW_JUMP_FROM_MOVE, ANIM_JUMP, 0);
            return true;
        case MSG_STATE_NEXT:
        case MSG_ANIM_END:
        case MOVE_NONE:
            // Section 0 decides for all sections; letting each decide would repeat the switch of
            // the whole body.
            if (section != 0)
                return true;
            if (Player_DirectionHeld())
                State_SwitchAll(state, Player_StateMoveStart, 0);
            else
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            return true;
        default:
            return false;
        }
    });
}

void Player_StateStop(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[size_t(section)];
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                p.mode = MODE_MOVING;
                g_playerStatics.forceMode = FORCE_MODE_FROZEN;
                // Keeps the scripted-pad bit, which Player_KeepForNextState may have set just
                // before this state was entered, and replaces the rest.
                g_playerStatics.probeWord = (g_playerStatics.probeWord & PROBE_SCRIPTED_PAD) | PROBE_STOP;
            }
            // These are the values LocomotionStill passes. Any other value, such as 0, has no stop
            // animation and goes directly to standing.
            if (data == 60)
                Player_PlayHeldOrEmpty(state, section, ROW_STOP_LONG, EMPTY_STOP_LONG);
            else if (data == 30)
                Player_PlayHeldOrEmpty(state, section, ROW_STOP_SHORT, EMPTY_STOP_SHORT);
            else
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 6));
            return true;
        case MSG_PLAYER_INTERACT:
        case MSG_FEED_DOWN:
        case MSG_GLYPH_DOWN:
            // Put back into this section's queue instead of being acted on, so the press is not
            // lost while the stop plays.
            State_QueuePut(&me.deferred, id, data);
            return true;
        case MSG_DROP_AHEAD:
            if (section != 0)
                return true;
            Player_FootOnEdge(instance, data == 0);
            // Data of 0 cuts the stop short for every section; any other value just updates the
            // foot and lets the animation finish.
            if (data == 0)
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 5));
            return true;
        case MSG_ANIM_END:
        case MSG_ANIM_LOOPED:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 5));
            return true;
        case MSG_PLAYER_MOVE:
            // A new movement does not wait for the stop to finish; the move start begins from its
            // frame 0.
            State_Switch(state, section, Player_StateMoveStart, 0);
            return true;
        case MSG_JUMP_DOWN:
            if (section == 0)
                Player_JumpFromMove(state, MODE_STAND_JUMP, ROW_JUMP_FROM_MOVE, ANIM_JUMP, 0);
            return true;
        default:
            return false;
        }
    });
}

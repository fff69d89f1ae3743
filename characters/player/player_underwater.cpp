// The player under water: the dive from the surface (and the jump out of it), the rise back to the
// surface and swimming under water.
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
#include "engine/level/stream_units.h"
#include "render/effects/particles.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/camera.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <algorithm>

using namespace Swim;

// The dive runs once per body section. Section 0 sets what the sections share (mode, probes, sink
// speed) and each section plays its own animation. Entry starts a sink, and each water record
// leaves its flags in stateValue0. MSG_STATE_NEXT reads them to choose between Player_StateSwimD
// and a return to Player_StateSwim, while a record that says the water was left turns the dive
// into a jump.
void Player_StateSwimB(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    statics.probeWord &= ~PROBE_LEDGE;
    if (mode == 1 && section == 0) {
        // The splash lasts while the timer that entry set to DIVE_TICKS is above zero.
        if (p.tickTimer > 0) {
            Player_SwimSplash(instance, BODY_SEGMENTS, 3, 1);
            if (p.eventFlags & 0x2)
                Player_SwimSplash(instance, BODY_SEGMENTS, 6, 1);
        }
        const MathMatrix* left = Collide_SegmentMatrix(instance, 8, false);
        const MathMatrix* right = Collide_SegmentMatrix(instance, 12, false);
        const int32_t surface = Player_SwimWaterLevel(instance);
        const bool inWater = !(statics.lastWater & WATER_ABOVE);
        // Height grows with z, so a segment is out of the water when its z is greater than the
        // level: with the surface at 100, a segment at 120 switches the force mode and one at 90
        // does not. A segment without a matrix is passed over.
        if (inWater && ((left && surface < left->t[2]) || (right && surface < right->t[2])))
            statics.forceMode = FORCE_MODE_UNDER_WATER_LEVEL;
    }
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        // Read again for each message, because an earlier message in the same run may have started
        // another animation.
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                // This must come before the mode is set: the camera follow starts only while
                // MODE_SWIMMING is still clear.
                Player_SwimCloseFollow(instance);
                p.mode = MODE_SWIMMING;
                statics.probeWord = 0x111;
                Player_SwimSink(instance, Player_SwimTune(TUNE_DIVE_SPEED), Player_SwimTune(TUNE_DIVE_ACCEL));
                p.tickTimer = DIVE_TICKS;
            }
            statics.forceMode = FORCE_MODE_UNDER_WATER;
            State_CharAnimPlayMode(state, section, ANIM_DIVE, 0, 9, 2);
            // Zero means no water record yet, so a dive that ends before one arrives goes back to
            // the surface state.
            me.stateValue0 = 0;
            p.eventFlags = 0;
            return true;
        case MSG_PLAYER_SINK: {
            const auto speed = int32_t(data);
            // Player_SwimSink stored its target scaled by the instance's height, so the tuning
            // value gets the same scaling and rounding before the comparison. A tuning speed of
            // -101 at scale 2048 gives -50 in both places. DIVE_SPEED is followed by DIVE_SECOND
            // and DIVE_FORCE_SPEED by DIVE_LAST; another speed changes nothing.
            const int32_t scale = instance->scale.z;
            if (speed == int32_t(int64_t(Player_SwimTune(TUNE_DIVE_SPEED)) * scale / 4096))
                Player_SwimSink(instance, Player_SwimTune(TUNE_DIVE_SECOND), Player_SwimTune(TUNE_DIVE_ACCEL));
            else if (speed == int32_t(int64_t(Player_SwimTune(TUNE_DIVE_FORCE_SPEED)) * scale / 4096))
                Player_SwimSink(instance, Player_SwimTune(TUNE_DIVE_LAST), Player_SwimTune(TUNE_DIVE_FORCE_ACCEL));
            return true;
        }
        case MSG_WATER: {
            const WaterCheck* record = Player_SwimRecord(data);
            if (record)
                me.stateValue0 = int32_t(record->flags); // kept even when the water drowns
            if (!Player_SwimWater(data))
                return true;
            // The record can't be null here, since Player_SwimWater has just returned it. Without
            // either flag the player is still in the water and the dive goes on.
            if (!(record->flags & (WATER_LEFT | WATER_ABOVE)))
                return true;
            // The jump's physics are shared by the sections, so they are set once; the animation
            // and the state switch below are made for each section.
            if (section == 0) {
                p.mode = MODE_STAND_JUMP;
                Player_ForceProject(instance, GRAVITY, 0, 21, 195);
                Player_SetSteeringMode(instance, 4);
                // Both headings take the present rotation, so the jump starts with no turn left
                // over from swimming.
                p.savedHeading = instance->rotation.z;
                p.wantedHeading = instance->rotation.z;
                Player_ForceSet(&statics.forces[0], 0, 0, GRAVITY, 1, 4096);
                statics.forceMode = FORCE_MODE_FREE;
            }
            State_CharAnimPlayMode(state, section, ANIM_JUMP_OUT, 0, 3, 1);
            State_Switch(state, section, Player_StateJump, 0);
            return true;
        }
        case MSG_JUMP_DOWN:
            // A second press must not restart the downward stroke that is already playing.
            if (current == ANIM_DIVE_DOWN)
                return true;
            State_CharAnimPlayMode(state, section, ANIM_DIVE_DOWN, 0, 3, 1);
            // The trigger delays the push: the faster sink starts with MSG_ANIM_TRIGGER, not with
            // the button.
            if (section == 0)
                Player_SetTriggerTime(instance, 0, DIVE_TRIGGER_TIME);
            return true;
        case MSG_ANIM_BLEND_DONE:
            // A jump button already held when the blend ends counts as a press, so the stronger
            // dive doesn't need a new one.
            if (Player_ActionHeld(ACTION_JUMP))
                State_QueuePut(&me.queue, MSG_JUMP_DOWN, 0);
            return true;
        case MSG_ANIM_TRIGGER:
            Player_SwimSink(instance, Player_SwimTune(TUNE_DIVE_FORCE_SPEED), Player_SwimTune(TUNE_DIVE_FORCE_ACCEL));
            return true;
        case MSG_ANIM_END:
            // Only the end of the downward stroke finishes the dive; the end of ANIM_DIVE itself
            // is answered without effect.
            if (current == ANIM_DIVE_DOWN)
                State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
            return true;
        case MSG_CROUCH_UP:
            // Once the downward stroke has begun, letting go of the dive button no longer cuts it
            // short.
            if (current == ANIM_DIVE_DOWN)
                return true;
            // Before frame 2 the release comes again with the next run.
            if (State_CharAnimCurrentFrame(state, section) > 1)
                State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
            return true;
        case MSG_STATE_NEXT:
            // The flags are those of the last water record this section got, not of the present
            // run.
            if (me.stateValue0 & WATER_DIVE) {
                State_Switch(state, section, Player_StateSwimD, 0);
                return true;
            }
            Player_SwimTread(state, section, 16, 3);
            if (section == 0)
                Player_SwimSink(instance, Player_SwimTune(TUNE_DIVE_LAST), Player_SwimTune(TUNE_DIVE_ACCEL));
            State_Switch(state, section, Player_StateSwim, 0);
            // Set after the switch, because the entry of Player_StateSwim clears stateValue1. It
            // goes to section 0, whose copy the surface state tests.
            state->section[0].stateValue1 |= SWIM_RISING;
            return true;
        case MSG_SHIFTED_TO_SPECTRAL:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            return true;
        // These count as answered and do nothing, so missing ground, a ledge or a move can't pull
        // the player out of the dive.
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_LEDGE:
        case MSG_PLAYER_MOVE:
        case MSG_CROUCH_DOWN:
        case MSG_JUMP_UP:
            return true;
        default:
            return Player_SwimBlow(section, id, data);
        }
    });
    // The button is polled instead of waiting for its release message, so a release from before
    // the dive is noticed too. The handler is compared because a message above may already have
    // switched this section to another state.
    if (mode == 1 && me.handler == Player_StateSwimB && !Player_SwimDiveHeld())
        State_QueuePut(&me.queue, MSG_CROUCH_UP, 0);
}

// The rise starts no animation of its own: Player_StateSwimD plays ANIM_RISE on the sections
// before it switches here, and the end of that animation ends the state. Section 0 does the shared
// work.
void Player_StateSwimC(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    // Starts at zero in each run, so the choice at the animation's end sees only a water record
    // that came earlier in that same run.
    uint32_t waterFlags = 0;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section != 0)
                return true;
            Player_SwimCloseFollow(instance);
            p.mode = MODE_SWIMMING;
            statics.probeWord = 0x191;
            statics.forceMode = FORCE_MODE_UNDER_WATER_LEVEL;
            Player_SetSteeringMode(instance, 17);
            p.steerActive = 1;
            return true;
        case MSG_STATE_EXIT:
            // When the next state is also a swim state the mode keeps MODE_SWIMMING, and the
            // camera follow and event flags are left for it.
            if (section != 0 || (p.mode & MODE_SWIMMING))
                return true;
            Camera_EndCloseFollow(Camera_GetState(), instance);
            p.eventFlags = 0;
            return true;
        case MSG_SHIFTED_TO_SPECTRAL:
            State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            return true;
        case MSG_WATER:
            if (const WaterCheck* record = Player_SwimRecord(data)) {
                waterFlags = record->flags;
                // The flag word is compared as a number, so a higher bit ends the rise as well as
                // WATER_NEAR_BOTTOM itself.
                if (record->flags >= WATER_NEAR_BOTTOM)
                    State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            }
            return true;
        case MSG_ANIM_END:
            // A held jump button is passed on as a new press, so the state chosen below can begin
            // with a stroke.
            if (Player_ActionHeld(ACTION_JUMP))
                State_QueuePut(&me.deferred, MSG_JUMP_DOWN, 0);
            // Without a water record in the run the rise ends at the surface.
            if (waterFlags & WATER_DIVE) {
                State_Switch(state, section, Player_StateSwimD, 0);
            } else {
                State_Switch(state, section, Player_StateSwim, 0);
                // Must follow the switch, whose entry clears stateValue1. With the flag set,
                // Player_StateSwim gives control to Player_StateSwimD if a later record has
                // WATER_DIVE.
                me.stateValue1 |= SWIM_RISING;
            }
            return true;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_JUMP_DOWN:
        case MSG_JUMP_UP:
            return true;
        default:
            return Player_SwimBlow(section, id, data);
        }
    });
    // A message above may have ended the rise; the movement below belongs to the frame's run of
    // section 0 while the state still holds.
    if (mode != 1 || section != 0 || me.handler != Player_StateSwimC)
        return;
    // Taken straight off the position, in addition to the motion that Player_SwimSink started.
    instance->position.z = int16_t(instance->position.z - RISE_STEP);
    // Until the animation raises event bit 0x1 there is neither pitching nor splashing.
    if (!(p.eventFlags & 0x1))
        return;
    if ((p.eventFlags & 0x2) || Player_UpHeld()) {
        // The pitch grows by one step a frame. Passing PITCH_SURFACE changes the force mode that
        // entry set.
        p.swimPitch = int16_t(p.swimPitch + PITCH_STEP);
        if (p.swimPitch > PITCH_SURFACE)
            statics.forceMode = FORCE_MODE_UNDER_WATER;
    }
    if (p.eventFlags & 0x4)
        Player_SwimSplash(instance, BODY_SEGMENTS, 1, 0);
}

// The sections share the work: section 0 sets up the state and limits the pitch, section 1 makes
// the splash, and section 2 corrects the height and starts strokes and the rise.
void Player_StateSwimD(CharacterState* state, int32_t section, int32_t mode)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    StateSection& me = state->section[section];
    Instance* instance = state->instance;
    statics.probeWord |= PROBE_LEDGE;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                Player_SwimCloseFollow(instance);
                statics.probeWord = 0x511;
                p.mode = MODE_SWIMMING;
                statics.forceMode = FORCE_MODE_UNDER_WATER_LEVEL;
                // The forward speed is kept and only braked, so the player drifts into this state
                // instead of stopping.
                Player_SwimGlide(instance, TUNE_UNDER_GLIDE);
                Player_SetSteeringMode(instance, 6);
                p.eventFlags = 0;
            }
            State_CharAnimPlayMode(state, section, ANIM_TREAD_BODY, 0, 9, 2);
            return true;
        case MSG_LEDGE: {
            const auto* ledge = HostPointerOf<const int32_t>(data);
            Player_ForceProject(instance, 0, 0, 0, 0);
            // The seventh word of the ledge record becomes the first entry argument, or 0 when
            // there is no record.
            State_Switch(state, section, Player_StateLedge, State_MakeEntryArgs(ledge ? ledge[6] : 0, 0, 3));
            return true;
        }
        case MSG_WATER: {
            const WaterCheck* record = Player_SwimWater(data);
            if (!record)
                return true;
            // One section makes the correction, or it would be applied several times. A depth of
            // -90 lowers z by 6, and a depth of -96 leaves it alone.
            if (section == 2 && record->depth != BODY_BELOW_SURFACE)
                instance->position.z = int16_t(instance->position.z - (record->depth + 96));
            // Tested before the comparison by number, so a record with both conditions makes the
            // player fall and not stand.
            if (record->flags & WATER_ABOVE) {
                State_CharAnimPlayMode(state, section, ANIM_JUMP_OUT, 0, 3, 1);
                Player_SetSteeringMode(instance, 4);
                State_Switch(state, section, Player_StateFall, 0);
                Player_ForceSet(&statics.forces[0], 0, 0, GRAVITY, 1, 4096);
            } else if (record->flags >= WATER_NEAR_BOTTOM) {
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 9));
            }
            return true;
        }
        case MSG_ANIM_LOOPED:
            if (int32_t(data) == ANIM_UNDER_STROKE) {
                // A press during the stroke was kept in stateValue1. It is used up here for one
                // more push while the looping animation simply runs on.
                if (me.stateValue1 == 1) {
                    me.stateValue1 = 0;
                    Player_SwimStroke(instance, TUNE_UNDER_STROKE_SPEED, TUNE_UNDER_STROKE_ACCEL);
                    return true;
                }
                // Steering mode 0 is the look pause, during which a held button must not start the
                // glide.
                if (Player_ActionHeld(ACTION_JUMP) && p.steerMode != 0) {
                    State_CharAnimPlayMode(state, section, ANIM_UNDER_GLIDE, 0, 3, 2);
                    p.eventFlags &= ~0x1u;
                    return true;
                }
                Player_SwimGlide(instance, TUNE_STROKE_END);
            } else if (int32_t(data) == ANIM_UNDER_GLIDE) {
                if (Player_ActionHeld(ACTION_JUMP))
                    return true;
                if (section == 2)
                    Player_SwimGlide(instance, TUNE_UNDER_GLIDE);
            } else {
                // Other loops, the tread's own among them, stop here; otherwise the tread would be
                // blended in again at each of its loops.
                return true;
            }
            State_CharAnimPlayMode(state, section, ANIM_TREAD_BODY, 0, 15, 2);
            return true;
        case MSG_JUMP_DOWN:
            if (p.steerMode != 6)
                return true;
            if (current == ANIM_UNDER_STROKE) {
                // Only one press is remembered, however many come during the stroke.
                me.stateValue1 = 1;
                return true;
            }
            if (section == 2)
                Player_SwimStroke(instance, TUNE_UNDER_STROKE_SPEED, TUNE_UNDER_STROKE_ACCEL);
            State_CharAnimPlayMode(state, section, ANIM_UNDER_STROKE, 0, 5, 2);
            return true;
        case MSG_CROUCH_DOWN:
            State_Switch(state, section, Player_StateSwimB, 0);
            return true;
        case MSG_GLYPH_DOWN:
            if (section != 0 || state->section[1].handler == Player_StateFeed)
                return true;
            State_SwitchAll(state, Player_StateGlyph, 0);
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                State_CharAnimPlayMode(state, i, ANIM_TREAD_BODY, 0, 9, 2);
            return true;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
        case MSG_JUMP_UP:
            return true;
        default:
            return Player_SwimMessage(state, section, id, data);
        }
    });
    // The work below must not touch the pitch or speed once a message has moved this section to
    // another state.
    if (mode != 1 || me.handler != Player_StateSwimD)
        return;
    // Without a tuning record both limits read 0, which levels the pitch.
    if (section == 0)
        p.swimPitch = int16_t(
            std::clamp(int32_t(p.swimPitch), Player_SwimTune(TUNE_PITCH_LOW), Player_SwimTune(TUNE_PITCH_HIGH)));
    if (section == 2) {
        if (p.eventFlags & 0x2)
            Player_SwimSink(instance, Player_SwimTune(TUNE_RISE_SPEED), Player_SwimTune(TUNE_RISE_ACCEL));
        if (Player_ActionHeld(ACTION_JUMP) && Player_UpHeld() && p.steerMode == 6) {
            // The animations are started here because Player_StateSwimC plays none on entry.
            for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                State_CharAnimPlayMode(state, i, ANIM_RISE, 0, 3, 1);
            State_SwitchAll(state, Player_StateSwimC, 0);
            // This clears the swimming velocity, so the rise begins from rest and gathers speed
            // upward or downward by the sign of the tuned value.
            Player_SwimSink(instance, Player_SwimTune(TUNE_RISE_SPEED), Player_SwimTune(TUNE_RISE_ACCEL));
            statics.probeWord &= ~PROBE_LEDGE;
        }
    }
    if (section == 1 && (p.eventFlags & 0x1))
        Player_SwimSplash(instance, BODY_SEGMENTS, 1, 0);
}

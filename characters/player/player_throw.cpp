// The player's hit reactions (knock-back, stun), the camera's look pause, grabbing an enemy and
// throwing what the hands hold (an object, a grabbed enemy, the blade), with the carry records of
// the tuning record.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_combat.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_senses.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/camera.h"
#include "world/physical_objects.h"

namespace {

// Keys for Player_TuningShort. The aim rate is used as read when a fade starts for aiming and
// negated when it is undone; the throw rate is negated where Release uses it.
constexpr int32_t FADE_AIM_TARGET = 36;
constexpr int32_t FADE_AIM_RATE = 38;
constexpr int32_t FADE_THROW_RATE = 40;
// A heldKind value. Like kind 8, it gets no fade when something is taken in hand from the look
// pause.
constexpr int32_t HELD_BLADE = 4096;
// Slots for Player_SensedInstance: the first yields the target a throw is aimed at, the second the
// enemy a grab takes.
constexpr int32_t SLOT_DISTANT = 7;
constexpr int32_t SLOT_GRABBABLE = 8;

// The section's animation speed word (4096 normal), which its callback also receives.
void SetCallbackData(Instance* instance, int32_t section, uint32_t data)
{
    // Callers pass every section they run in, but an instance may have fewer animated sections,
    // and without this test the write would land outside them.
    if (section < instance->anim.sectionCount)
        instance->anim.sections[section].callbackData = data;
}

// Both actions must be down. Stun and throw ask this as they end, to go on into the look pause,
// and the pause asks it after its messages, so letting go of either button ends it.
bool PausedHeld()
{
    return Player_ActionHeld(4) && Player_ActionHeld(5);
}

// Fades controller 14 out on segment 14 alone. The look pause, which also turns it on for segments
// 16 and 17, fades all three in its own exit.
void StopAimLook(Instance* instance, int32_t frames)
{
    Anim_FadeOutController(&instance->anim, 14, 14, frames);
}

// Starts a fade from the instance's present fade value, replacing any fade under way; null starts
// it from 0. The sign of the rate must agree with the direction of the limit. FADE_HELD stays set
// as the mark by which the throw's exit knows there is a fade to undo.
void FadeHeld(Instance* held, int32_t limit, int32_t rate)
{
    PlayerRecord& p = g_player;
    p.fadeFlags |= FADE_ON | FADE_HELD;
    p.fadeValue = held ? held->fade : 0;
    p.fadeLimit = int16_t(limit);
    p.fadeRate = rate;
    p.fadeAcc = 0;
}

// Without a carry record every field reads 0.
const CarryRecord& Carry()
{
    // The record is looked up again on each call, so a state that stores a new carryRecord sees
    // the new fields from its next call on.
    static const CarryRecord NONE{};
    return g_player.carryRecord ? *g_player.carryRecord : NONE;
}

// Played with mode 2, as the idle poses are, while the wind-up and the throw use mode 1 and have
// their end awaited by the state.
void PlayAim(CharacterState* state, int32_t section)
{
    State_CharAnimPlayCurve(state, section, Carry().aim, 0, Carry().aimBlend, 2, Carry().aimCurve);
}

// Enters the throw for one section. Section 0 does the shared work, choosing the carry record
// among it, before any animation is picked; section 1 reads its wind-up and aim from that same
// record, so it depends on section 0 having entered first.
void ThrowEnter(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    const bool water = (p.mode & MODE_SWIMMING) != 0;
    if (section == 0) {
        // Replaces the whole word, so probe bits of the state before do not carry over; on land
        // PROBE_GROUND is then added.
        g_playerStatics.probeWord = 0x41001;
        if (water) {
            Player_SetSteeringMode(instance, 11);
        } else {
            Player_SetSteeringMode(instance, 0);
            g_playerStatics.probeWord |= PROBE_GROUND;
        }
        // Added to the mode, not assigned: MODE_SWIMMING has to survive, since Player_StateThrow
        // reads it on each call to choose between swimming and standing at the end.
        p.mode |= MODE_THROWING;
        state->section[0].stateValue0 = 0;
        g_playerStatics.forceMode = FORCE_MODE_FROZEN;
        // Picks the carry record by what is held: kinds 1 to 3 use entries 0 to 2, so kind 2 reads
        // entry 1, and kind 8 and the blade have entries of their own. With empty hands or another
        // kind, entry stays -1 and the earlier record remains in force.
        if (Instance* weapon = Player_HeldWeapon(instance)) {
            int32_t entry = -1;
            if (p.heldKind >= 1 && p.heldKind <= 3) {
                entry = p.heldKind - 1;
                // Of the three cases this is the one that sets fadeTarget, which the crouch
                // message tests before it breaks off the throw.
                p.fadeTarget = Player_HeldObject(instance);
            } else if (p.heldKind == 8) {
                entry = CARRY_KIND_8;
                state->section[0].stateValue0 = 1;
            } else if (weapon == p.blade) {
                entry = CARRY_BLADE;
                // The charge and the sound in slot 0 last as long as the state: its exit posts
                // MSG_BLADE_RESET and stops that slot.
                Instance_Post(weapon, MSG_BLADE_CHARGE, 0);
                Player_StartSlotSound(0, 12, -100, 50, 0x2D000, 10000);
                p.fadeFlags |= FADE_SOUND0;
            }
            if (entry >= 0)
                p.carryRecord = Player_CarryRecord(entry);
        }
        // Forgets an earlier aim, so that Release uses the aim point just when a look sets
        // AIM_AIMED for this throw.
        p.aimWord = 0;
    }
    // In water, sections 0 and 1 tread with animation 63, left alone if already playing so that it
    // does not start over. On land a record whose windUp is 0 has none, and the section goes
    // straight to the aim; otherwise the wind-up's end message brings the aim. Section 2 has its
    // own pose, 61 or 0.
    if (section < 2) {
        if (water) {
            if (State_CharAnimCurrent(state, section) != 63)
                State_CharAnimPlayMode(state, section, 63, 0, 16, 2);
        } else if (Carry().windUp != 0) {
            State_CharAnimPlayCurve(state, section, Carry().windUp, 0, Carry().windUpBlend, 1, Carry().windUpCurve);
        } else {
            PlayAim(state, section);
        }
    } else {
        State_CharAnimPlayMode(state, 2, water ? 61 : 0, 0, 3, 2);
    }
    // The section still has its throw to make. MSG_GRAB_UP clears this when the throw animation
    // starts, so a second release of the button does nothing.
    state->section[section].stateValue1 = 1;
}

// Launches what the hands hold when the throw animation reaches its trigger. The target is the aim
// point if the player aimed, otherwise the sensed instance, which the player also turns his aim
// to, otherwise none, with the player himself passed for direction. The speed and lift come from
// the carry record in all three cases. Empty hands launch nothing.
void Release(CharacterState* state)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    Instance* weapon = Player_HeldWeapon(instance);
    if (!weapon)
        return;
    const int16_t speed = Carry().speed;
    const int16_t lift = Carry().lift;
    uint32_t launch;
    if (p.aimWord & AIM_AIMED) {
        const MathVector aim = Player_AimPoint(instance);
        launch = State_MakeMsg800010(&aim, nullptr, 4, 0, speed, lift, 0, 0);
    } else if (Instance* target = Player_SensedInstance(SLOT_DISTANT)) {
        launch = State_MakeMsg800010(target, nullptr, 1, 0, speed, lift, 0, 0);
        Player_AimAt(instance, target);
    } else {
        launch = State_MakeMsg800010(instance, nullptr, 0, 0, speed, lift, 0, 0);
    }
    Instance_Post(weapon, MSG_LAUNCH, launch);
    // Takes the place of the fade begun for aiming: the limit is now 0 and the throw's own rate
    // applies.
    if (Instance* held = Player_HeldObject(instance))
        FadeHeld(held, 0, -Player_TuningShort(FADE_THROW_RATE));
    Player_BladeOn(instance);
}

// The grab's steps (the sections' second state word).
constexpr int32_t GRAB_TAKING = 11, GRAB_THROWING = 12, GRAB_MISSED = 13, GRAB_HOLDING = 14;

// The grip's end. In the throw the grabbed enemy is thrown the way the player faces, at the carry
// record's launch speed: letting go alone leaves a monster hanging in the hand until its hold runs
// out, and then it only drops at the player's feet.
void GripEnds(Instance* instance, bool throwing)
{
    // Can run several times for one grip: from the timer, from the shift to spectral and from the
    // exit of each section. That works because grabbed is cleared the first time, so later calls
    // find no enemy to throw or release.
    PlayerRecord& p = g_player;
    if (throwing && p.grabbed) {
        Instance_Post(p.grabbed, MSG_THROWN, State_MakeMsg1000003(instance, &instance->rotation, Carry().speed));
        // Cleared before the test below, which falls back on grabbed; otherwise an enemy just
        // thrown would be sent a release as well.
        p.grabbed = nullptr;
    }
    if (Instance* held = Player_HeldObject(instance) ? Player_HeldObject(instance) : p.grabbed)
        Instance_Post(held, MSG_PHYSOBJ_RELEASE, 100);
    p.grabbed = nullptr;
    Player_BladeOn(instance);
}

} // namespace

// Plays the reaction to a blow and returns to the glyph, swim or stand state when its animation
// ends. Further blows, water and the button messages listed are swallowed meanwhile, so a reaction
// cannot be restarted or broken off by them.
void Player_StateKnockback(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER: {
            const auto* impact = HostPointerOf<const ImpactRecord>(data);
            // Without an impact record the strength counts as 0, which means the lighter animation
            // and no attacker to steer by.
            const int32_t strength = impact ? impact->strength : 0;
            if (section == 0) {
                p.steerTarget = impact ? impact->source.get() : nullptr;
                if (Instance* weapon = Player_HeldWeapon(instance))
                    PhysObj_DisableHitSpheres(weapon, 7);
                if (Game_GetTracker()->gameFlags2 & GAME_FLAG2_HEALTH_SYSTEM)
                    Player_Damage(strength);
                p.mode |= MODE_KNOCKED_BACK | MODE_COMBO;
                statics.forceMode = FORCE_MODE_FREE;
                // Changes single bits and keeps the rest, because PROBE_GLYPH_STATE is read from
                // this word at the animation's end to choose the next state.
                statics.probeWord = (statics.probeWord & ~PROBE_IGNORE_KINDS_2_5) | 0x1008;
                Player_ForceSetVertical(instance, -16);
                // Saved across Player_SetSteeringMode and written back, so the attacker remains
                // the steer target whatever that call does to the field.
                Instance* attacker = p.steerTarget;
                Player_SetSteeringMode(instance, 10);
                p.steerTarget = attacker;
            }
            // The limit belongs to the light reaction: a strength of 4096 plays animation 125, and
            // 4097 plays 56.
            State_CharAnimPlayMode(state, section, strength <= 4096 ? 125 : 56, 0, 2, 1);
            break;
        }
        case MSG_ANIM_END:
        case MSG_ANIM_LOOPED:
            // State_SwitchAll moves all the sections, so section 0 alone may answer; the others
            // would switch again. The glyph state is tested first and wins over swimming.
            if (section == 0) {
                if (statics.probeWord & PROBE_GLYPH_STATE)
                    State_SwitchAll(state, Player_StateGlyph, 0);
                else if (p.mode & MODE_SWIMMING)
                    State_SwitchAll(state, Player_StateSwim, 0);
                else
                    State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
                break;
            }
            break;
        case MSG_IMPACT:
        case MSG_WATER:
        case MSG_BUTTON_DOWN:
        case MSG_JUMP_DOWN:
        case MSG_GRAB_DOWN:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
}

// Holds the player until the tick timer set on entry runs out, then goes to standing, or on to the
// look pause if its buttons are held. Blows still hurt but do not change the state.
void Player_StateStunned(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                statics.probeWord = PROBE_GROUND;
                Player_ForceProject(instance, -16, 0, 0, 0);
                statics.forceMode = FORCE_MODE_FREE;
                Player_SetSteeringMode(instance, 0);
                Anim_DisableController(&instance->anim, 0, 34);
                p.eventFlags = 0;
                Anim_SetCallbackDataAll(&instance->anim, 4096);
                // Data of 4096 stands for 30 steps of 4096 each. The division drops any part step:
                // 6000 gives 180000 / 4096 = 43, a timer of 176128. Without data the stun lasts a
                // single step.
                p.tickTimer = data ? int32_t(data) * 30 / 4096 * 4096 : 4096;
            }
            // Half the normal speed, for this section. The exit case puts 4096 back section by
            // section, so the slowing does not outlast the stun.
            SetCallbackData(instance, section, 2048);
            State_CharAnimPlayMode(state, section, 128, 0, 3, 2);
            break;
        case MSG_PLAYER_TICK:
            // While a shift between the planes is in progress the tick is put off, so the stun
            // cannot end in the middle of it.
            if (Game_GetTracker()->shiftProgress != SHIFT_PROGRESS_IDLE)
                State_QueuePut(&me.deferred, MSG_PLAYER_TICK, 0);
            else
                State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
            break;
        case MSG_STATE_NEXT:
            State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 12));
            // Standing is entered first, then replaced by the pause; resumeHandler tells the pause
            // where to return.
            if (PausedHeld()) {
                p.resumeHandler = Player_StateStand;
                State_SwitchAll(state, Player_StatePaused, 0);
            }
            break;
        case MOVE_NONE:
            me.stateValue1 = 1;
            break;
        case MSG_PLAYER_MOVE:
            if (me.stateValue1) {
                me.stateValue0 -= 512;
                me.stateValue1 = 0;
            }
            break;
        case MSG_PLAY_SOURCE_ANIMATION:
            if (section == 0)
                Player_PlayRecordAnimation(instance, data);
            break;
        case MSG_IMPACT:
            if (Game_GetTracker()->gameFlags2 & GAME_FLAG2_HEALTH_SYSTEM)
                if (const auto* impact = HostPointerOf<const ImpactRecord>(data))
                    Player_Damage(impact->strength);
            break;
        case MSG_STATE_EXIT:
            SetCallbackData(instance, section, 4096);
            break;
        // Swallowed: a second stun does not start the timer over, and losing the ground does not
        // begin a fall.
        case MSG_STUN:
        case MSG_LOOK_PAUSE:
        case MSG_PLAYER_STRAFE:
        case MSG_PLAYER_INTERACT:
        case MSG_GROUND_NONE:
            break;
        default:
            // Tested as a mask, not as one id, so any message sharing a bit with MSG_BUTTON_DOWN
            // is ignored too.
            if (id & MSG_BUTTON_DOWN)
                break;
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
}

// The look pause, kept up while both look buttons are held. Section 1 turns the head controllers
// on and off, and each section leaves by itself through State_Switch. A successful pick-up leads
// from here directly into an aimed throw.
void Player_StatePaused(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    static constexpr int32_t HEAD_SEGMENTS[3] = {17, 16, 14};
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 1) {
                for (int32_t segment : HEAD_SEGMENTS)
                    Anim_EnableController(&instance->anim, segment, 14);
                statics.probeWord = 0x8001008;
            }
            if (State_CharAnimCurrent(state, section) == 24)
                Player_StandEntryAnim(state, section, 0);
            break;
        case MSG_STATE_EXIT:
            if (section == 1)
                for (int32_t segment : HEAD_SEGMENTS)
                    Anim_FadeOutController(&instance->anim, segment, 14, 300);
            break;
        case MSG_IMPACT:
            if (section == 0)
                Camera_EndOverrideAndUnlock(Camera_GetState());
            State_Switch(state, section, Player_StateKnockback, data);
            break;
        case MSG_STUN:
        case MSG_STUN_OTHER:
            State_Switch(state, section, Player_StateStunned, data);
            break;
        case MSG_STATE_NEXT:
            // Standing is the fallback when no state has left a handler to return to.
            State_Switch(state, section, p.resumeHandler ? p.resumeHandler : Player_StateStand, 0);
            break;
        case MSG_GRAB_DOWN: {
            uint32_t pickData = 0;
            const uint32_t command = Player_CheckPickup(instance, &pickData);
            if (!command)
                break;
            // Taken off the queue by hand, since this case ends the message loop with MESSAGE_STOP
            // once the section has a new handler.
            State_QueueTake(&me.queue);
            // Both branches lead to the throw; the test makes section 0 alone give the push, so
            // that it happens once and not once per section.
            if (command == MSG_FORCE_PUSH && section == 0) {
                Player_ForcePush(instance);
                State_Switch(state, section, Player_StateThrow, 0);
            } else {
                State_Switch(state, section, Player_StateThrow, 0);
            }
            if (p.heldKind != HELD_BLADE && p.heldKind != 8) {
                FadeHeld(instance, Player_TuningShort(FADE_AIM_TARGET), Player_TuningShort(FADE_AIM_RATE));
            }
            p.resumeHandler = Player_StateStand;
            // Makes Release launch at the aim point instead of at a sensed target.
            p.aimWord = AIM_AIMED;
            return MESSAGE_STOP;
        }
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
    // A message above may already have moved the section to another state. Without the handler
    // test, MSG_STATE_NEXT would then be queued for that state and could end it at once.
    if (me.handler == Player_StatePaused && !PausedHeld())
        State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
}

// Section 0 carries the grab through its steps in stateValue1. Data on entry means an enemy was
// caught: GRAB_TAKING until the wind-up ends, GRAB_HOLDING until the button is let go,
// GRAB_THROWING until the throw animation ends, then standing. Entry without data plays the miss
// and returns to standing at its end.
void Player_StateGrab(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        const int32_t current = State_CharAnimCurrent(state, section);
        // Read before the switch, so during entry these still come from the previous carry record.
        // That is why the enter case calls Carry() again after storing the new one.
        const int32_t grabAnimation = Carry().windUp;
        const int32_t throwAnimation = Carry().throwAnimation;
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                statics.probeWord = 0x1043009;
                statics.forceMode = FORCE_MODE_FROZEN;
                p.carryRecord = Player_CarryRecord(CARRY_GRABBED);
                Player_SetSteeringMode(instance, 0);
            }
            if (data) {
                p.storyFlags |= 0x40;
                if (section == 2)
                    State_CharAnimPlayMode(state, 2, 0, 0, 3, 2);
                else
                    State_CharAnimPlayCurve(state, section, Carry().windUp, 0, Carry().windUpBlend, 1,
                                            Carry().windUpCurve);
                if (section == 0) {
                    if (Instance* enemy = Player_SensedInstance(SLOT_GRABBABLE))
                        Player_PlaceTarget(enemy, instance, 200, 3);
                    // Timed in steps of 4096: 10 throw frames and a blend of 5 give 15 << 12 =
                    // 61440. The tick that follows is the moment the enemy is taken.
                    p.tickTimer = (Carry().throwFrames + Carry().windUpBlend) << 12;
                }
                // Assigned outright, which clears the other mode bits; the start of the throw does
                // the same with MODE_THROWING.
                p.mode = MODE_GRABBING;
                me.stateValue1 = GRAB_TAKING;
            } else {
                if (section == 0) {
                    State_CharAnimPlayAll(state, 71, 0, 3, 1);
                    if (Instance* enemy = Player_SensedInstance(SLOT_GRABBABLE))
                        Instance_Post(enemy, MSG_GRAB, 0);
                }
                me.stateValue1 = GRAB_MISSED;
            }
            me.stateValue0 = 0;
            break;
        case MSG_PLAYER_TICK:
            if (section != 0)
                break;
            // The same tick has two meanings. During the wind-up it puts the enemy in the player's
            // hand; during any other animation, such as the throw, it ends the grip.
            if (current != grabAnimation) {
                GripEnds(instance, me.stateValue1 == GRAB_THROWING);
            } else if (Instance* enemy = Player_SensedInstance(SLOT_GRABBABLE)) {
                Instance_Post(enemy, MSG_GRAB, ConsoleAddressOf(instance));
                p.grabbed = enemy;
                Player_BladeOff(instance);
                // Tells all sections the enemy is in hand, which is what lets a button release
                // start the throw.
                for (StateSection& s : state->section)
                    s.stateValue0 = 1;
            }
            break;
        case MSG_GRAB_UP:
            if (section != 0)
                break;
            // A release that comes before the enemy is in hand is put off, so a quick tap still
            // ends in a throw. Once the throw has begun, a release is dropped.
            if (me.stateValue0 == 0) {
                State_QueuePut(&me.deferred, MSG_GRAB_UP, data);
            } else if (me.stateValue1 != GRAB_THROWING) {
                for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                    State_CharAnimPlayMode(state, i, throwAnimation, 0, Carry().throwBlend, 1);
                // Clears the whole queue, this message included, hence the MESSAGE_KEPT below:
                // there is nothing left for the loop to remove.
                State_QueueClear(&me.queue);
                p.mode = MODE_THROWING;
                p.tickTimer = (Carry().throwFrames + Carry().throwBlend) << 12;
                me.stateValue1 = GRAB_THROWING;
                return MESSAGE_KEPT;
            }
            break;
        case MSG_PLAYER_MOVE:
            // Walking with the enemy is possible just outside the wind-up, the throw and the miss.
            // Movement changes the hold, 55, to the walk, 1, and MOVE_NONE changes it back.
            if (section == 0 && current != grabAnimation && current != throwAnimation && current != 71) {
                Player_SetSteeringMode(instance, 18);
                if (current == 55)
                    State_CharAnimPlayMode(state, section, 1, 0, 3, 2);
            }
            break;
        case MSG_IMPACT:
            if (section == 0 && !(statics.probeWord & PROBE_NO_IMPACTS) && p.damageCooldown == 0) {
                // The enemy is let go with a launch speed of 10 in place of the record's. Clearing
                // grabbed before the switch keeps the exit case from throwing it a second time.
                if (p.grabbed) {
                    Instance_Post(p.grabbed, MSG_THROWN, State_MakeMsg1000003(instance, &instance->rotation, 10));
                    Instance_FollowParent(p.grabbed);
                    p.grabbed = nullptr;
                }
                State_SwitchAll(state, Player_StateKnockback, data);
                break;
            }
            break;
        case MSG_SHIFTED_TO_SPECTRAL:
        case MSG_GRAB_ESCAPED:
            if (section == 0) {
                // Ends the grip as a plain release before the switch. Left to the exit case, an
                // enemy still held during GRAB_THROWING would be thrown.
                if (id == MSG_SHIFTED_TO_SPECTRAL)
                    GripEnds(instance, false);
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, Carry().standBlend));
                break;
            }
            break;
        case MSG_ANIM_END:
            if (section != 0)
                break;
            if (me.stateValue1 == GRAB_TAKING) {
                State_CharAnimPlayMode(state, section, 55, 0, 3, 2);
                me.stateValue1 = GRAB_HOLDING;
            } else {
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
                break;
            }
            break;
        case MSG_STATE_EXIT:
            // Asks section 0, because the other sections never reach GRAB_THROWING in their own
            // stateValue1.
            GripEnds(instance, state->section[0].stateValue1 == GRAB_THROWING);
            break;
        case MSG_DROP_AHEAD:
            if (section == 0)
                Player_FootOnEdge(instance, data == 0);
            break;
        case MOVE_NONE:
            if (section == 0 && current != grabAnimation && current != throwAnimation && current != 71) {
                Player_SetSteeringMode(instance, 0);
                if (current == 1)
                    State_CharAnimPlayMode(state, section, 55, 0, 3, 2);
            }
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
}

// Sections 0 and 1 wind up and aim, and the button's release starts the throw animation. Section 1
// then times the rest: its trigger launches the object and its animation end sends the whole
// player on to swimming or standing.
void Player_StateThrow(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    const bool water = (p.mode & MODE_SWIMMING) != 0;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            ThrowEnter(state, section);
            break;
        case MSG_ANIM_END:
            p.aimWord &= ~AIM_LOOK;
            // The second test keeps a record that uses one animation for both wind-up and aim from
            // restarting it at each end.
            if (!water && current == Carry().windUp && current != Carry().aim && section < 2)
                PlayAim(state, section);
            else if (current == Carry().throwAnimation && section == 1)
                Instance_Post(instance, MSG_STATE_NEXT, 0);
            break;
        case MSG_GRAB_UP:
            if (!me.stateValue1)
                break;
            // A release during the wind-up is put off until the aim is playing, so the wind-up is
            // not cut short.
            if (current == Carry().aim) {
                State_CharAnimPlayMode(state, section, Carry().throwAnimation, 0, Carry().throwBlend, 1);
                if (section == 1)
                    Player_SetTriggerTime(instance, 1, Carry().throwFrames * 100);
                me.stateValue1 = 0;
                if (p.hintFlags & 0x200)
                    p.storyFlags |= 0x200;
            } else {
                State_QueuePut(&me.deferred, MSG_GRAB_UP, data);
            }
            break;
        case MSG_ANIM_TRIGGER:
            Release(state);
            break;
        case MSG_LOOK_PAUSE:
            if (section == 1)
                break;
            if (data == uint32_t(section)) {
                Instance* held = Player_HeldObject(instance);
                if (held && p.heldKind != 8)
                    FadeHeld(held, Player_TuningShort(FADE_AIM_TARGET), Player_TuningShort(FADE_AIM_RATE));
                p.resumeHandler = Player_StateStand;
                p.aimWord = AIM_AIMED;
            } else {
                FadeHeld(Player_HeldObject(instance), 4096, -Player_TuningShort(FADE_AIM_RATE));
                StopAimLook(instance, 600);
                p.aimWord = 0;
            }
            break;
        case MSG_CROUCH_DOWN:
            if (p.fadeTarget)
                State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
            break;
        case MSG_STATE_NEXT:
            if (water) {
                State_Switch(state, section, Player_StateSwim, 0);
            } else {
                State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, Carry().standBlend));
                if (PausedHeld()) {
                    p.resumeHandler = Player_StateStand;
                    State_Switch(state, section, Player_StatePaused, 0);
                }
            }
            break;
        case MSG_IMPACT:
            // In water a blow only costs health and the throw goes on. On land it breaks the throw
            // off for a knock-back, unless impacts are barred or the damage cooldown is still
            // running.
            if (section != 0)
                break;
            if (water) {
                if (const auto* impact = HostPointerOf<const ImpactRecord>(data))
                    Player_Damage(impact->strength);
            } else if (!(statics.probeWord & PROBE_NO_IMPACTS) && p.damageCooldown == 0) {
                State_SwitchAllRunOld(state, Player_StateKnockback, data);
                Camera_EndOverrideAndUnlock(Camera_GetState());
                break;
            }
            break;
        case MSG_GROUND_NONE:
            if (section == 0) {
                // ThrowEnter froze the forces; they must be freed and reset here or the fall would
                // begin frozen.
                statics.forceMode = FORCE_MODE_FREE;
                Player_ForceSetDefault();
            }
            State_CharAnimPlayMode(state, section, 36, 0, 4, 1);
            State_Switch(state, section, Player_StateFall, 0);
            break;
        case MSG_STATE_EXIT: {
            // A look entered first (the look buttons held as the throw ends) has just turned the
            // upper body's controller on for itself.
            if (me.handler != Player_StatePaused)
                StopAimLook(instance, 300);
            if (p.fadeFlags & FADE_HELD)
                FadeHeld(Player_HeldObject(instance), 4096, -Player_TuningShort(FADE_AIM_RATE));
            if (section == 0) {
                Player_StopSoundSlot(0);
                // A kind 8 object does not outlive the state: if it is still in hand at the exit,
                // it is destroyed.
                if (p.heldKind == 8)
                    if (Instance* held = Player_HeldObject(instance))
                        Instance_Kill(held);
            }
            if (p.blade)
                Instance_Post(p.blade, MSG_BLADE_RESET, 0);
            break;
        }
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
    // Keeps the aim on the sensed target after each round of messages. The handler test stops this
    // as soon as section 1 has left the throw.
    if (section == 1 && me.handler == Player_StateThrow)
        if (Instance* target = Player_SensedInstance(SLOT_DISTANT))
            Player_AimAt(instance, target);
}

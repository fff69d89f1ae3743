// The states under cutscene control (walking to a scripted spot, following the script's
// commands) and the warp gate, where the player chooses a destination and warps.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_combat.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/fixed_math.h"
#include "engine/core/sound_calls.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/stream_units.h"
#include "engine/level/warp_gates.h"

namespace {

constexpr int32_t SLOT_GATE = 14;
constexpr int32_t ANIM_WARP = 123;
constexpr uint32_t STORY_WARP_VOICE = 0x20000;
constexpr int32_t WARP_VOICE = 239;

// The speed of the gait animation section 0 plays, a frame.
int32_t GaitSpeed(CharacterState* state)
{
    // Speeds are for a frame time multiplier of 4096. At 8192, animation 2 gives 60 * 8192 / 4096
    // = 120. An animation not listed gives 0.
    int32_t base = 0;
    switch (State_CharAnimCurrent(state, 0)) {
    case 2:
        base = 60;
        break;
    case 124:
        base = 35;
        break;
    case 123:
        base = 16;
        break;
    default:
        return 0;
    }
    return base * Game_GetTracker()->frameTimeMultiplier / 4096;
}

} // namespace

// Walks the player to scriptTarget. Messages may change the target on the way; after them, section
// 0 turns towards it on each call and, once close enough, posts the message that takes each
// section on to Player_StateScripted.
void Player_StateScriptedEnter(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    auto target = [&](uint32_t data) {
        // Null data keeps the target already set.
        if (const auto* point = HostPointerOf<const MathVector>(data))
            p.scriptTarget = *point;
    };
    Player_EachScriptedMessage(state, section, [&](uint32_t id, uint32_t data) {
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                // The target must be stored before the heading is worked out from it.
                target(data);
                instance->rotation.z = int16_t(Math_HeadingTo(&instance->position, &p.scriptTarget));
                g_playerStatics.forceMode = FORCE_MODE_FREE;
                Player_SetSteeringMode(instance, 0);
            }
            break;
        case MSG_SCRIPT_TARGET:
            target(data);
            break;
        case MSG_SCRIPT_WALK_TO:
            State_CharAnimPlayMode(state, section, 123, 0, 4, 2);
            target(data);
            break;
        case MSG_STATE_NEXT:
            State_Switch(state, section, Player_StateScripted, State_MakeEntryArgs(0, 0, 3));
            break;
        case MSG_GROUND_NONE:
            g_playerStatics.forceMode = FORCE_MODE_FREE;
            Player_ForceSetDefault();
            break;
        case MSG_IMPACT:
        // Used up so that a hit, a wall or water does not take the player out of the scripted
        // walk.
        case MSG_WALL_AHEAD:
        case MSG_WATER:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
    // A message above may have switched this section to another state, which must not be turned or
    // sent on by this one's arrival test.
    if (section != 0 || me.handler != Player_StateScriptedEnter)
        return;
    instance->rotation.z = int16_t(Math_HeadingTo(&instance->position, &p.scriptTarget));
    const int32_t distance =
        Math_ApproxDistance3D(p.scriptTarget.x - instance->position.x, p.scriptTarget.y - instance->position.y,
                              p.scriptTarget.z - instance->position.z);
    // Two frames of travel is the margin, so that the player does not step past the spot and turn
    // back. Animation 123 at the normal frame time gives 16, so arrival is below 32. With an
    // animation that has no gait speed the limit is 0 and the walk does not end here.
    if (distance < 2 * GaitSpeed(state))
        Instance_Post(instance, MSG_STATE_NEXT, 0);
}

// Holds the player for the script between walks. A new target goes back to
// Player_StateScriptedEnter, so the two states alternate for as long as the script keeps sending
// spots.
void Player_StateScripted(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    Player_EachScriptedMessage(state, section, [&](uint32_t id, uint32_t data) {
        const auto* shorts = HostPointerOf<const int16_t>(data);
        switch (id) {
        case MSG_STATE_ENTER:
            // Entry data that is not zero asks for animation 0, as on arrival from a walk; with
            // zero the current animation goes on.
            if (data)
                State_CharAnimPlayMode(state, section, 0, 0, 3, 2);
            p.mode = MODE_STANDING;
            p.idleCount = 0;
            g_playerStatics.probeWord = 0x1020008;
            g_playerStatics.forceMode = FORCE_MODE_FREE;
            Player_SetSteeringMode(instance, 0);
            Player_ForceSetVertical(instance, -16);
            break;
        case MSG_SCRIPT_WALK_TO:
            State_CharAnimPlayMode(state, section, 123, 0, 4, 2);
            [[fallthrough]];
        case MSG_SCRIPT_TARGET:
            // The message's data is passed on as the entry data, from which
            // Player_StateScriptedEnter takes its target. The walk animation is started before the
            // switch only for MSG_SCRIPT_WALK_TO; a bare target keeps the one playing.
            State_Switch(state, section, Player_StateScriptedEnter, data);
            break;
        case MSG_PLAY_SOURCE_ANIMATION:
            if (section == 0)
                Player_PlayRecordAnimation(instance, data);
            break;
        // Section 0 alone acts and starts the animation in every section, so they begin together.
        // Words 1 to 4 of the record become the call's arguments in order, and word 0 is not used.
        case MSG_PLAY_ANIMATION:
            if (section == 0)
                if (const auto* record = HostPointerOf<const int32_t>(data))
                    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                        State_CharAnimPlayMode(state, i, record[1], record[2], record[3], record[4]);
            break;
        case MSG_SCRIPT_HEADING:
            if (section == 0 && shorts) {
                // This message has its heading in the third short, while the next one has a point
                // in the first three and the heading in the fourth.
                p.turnHeading = shorts[2];
                Player_SetSteeringMode(instance, 13);
            }
            break;
        case MSG_SCRIPT_POINT_HEADING:
            if (section == 0 && shorts) {
                p.turnPoint = {shorts[0], shorts[1], shorts[2]};
                p.turnHeading = shorts[3];
                Player_SetSteeringMode(instance, 12);
            }
            break;
        case MSG_TURN_RATE:
            // Only the low 16 bits count, with their sign: 0xFFFF becomes -1.
            p.turnRate = int16_t(data);
            break;
        case MSG_LOOK_AT_END:
            p.contactFlags &= ~CONTACT_LOOK_POINT;
            g_playerStatics.probeWord &= ~PROBE_HEAD_TRACKING;
            break;
        case MSG_SCRIPT_IDLE:
            State_CharAnimPlayMode(state, section, 0, 0, 3, 2);
            break;
        case MSG_PLAYER_STRAFE:
        case MSG_GROUND_NONE:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
    // The handler is tested because a message may have switched the section away, and the gait
    // belongs to this state only while it still runs.
    if (section == 0 && me.handler == Player_StateScripted)
        Player_KeepGaitSpeed(state);
}

// The player stands frozen at the gate while section 0 reads the pad: left and right change the
// destination, and up warps when the gate is ready. From then on the warp animation locks the
// controls until MSG_PLAYER_TICK ends the state.
void Player_StateWarpGate(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    // The exit is deferred rather than made at once, and MSG_STATE_NEXT may put it off again while
    // the gate is busy. The sound stops straight away.
    auto leave = [&]() {
        State_QueuePut(&me.deferred, MSG_STATE_NEXT, 0);
        Warp_StopLoopSound();
    };
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t) {
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            Player_StandEntryAnim(state, section, 0);
            g_playerStatics.probeWord = 0x20008;
            p.mode = MODE_WARP;
            g_playerStatics.forceMode = FORCE_MODE_FROZEN;
            p.idleCount = 0;
            if (section == 0) {
                // With a gate sensed, the player is moved onto its position and turned to its
                // heading. Without one the state still starts, where the player stands.
                if (Instance* gate = Player_SensedInstance(SLOT_GATE)) {
                    p.turnHeading = gate->rotation.z;
                    Player_SetSteeringMode(instance, 13);
                    Instance_MoveToPoint(instance, &gate->position);
                }
                p.storyFlags |= 0x800;
                Warp_StartLoopSound();
            }
            break;
        case MSG_PLAYER_MOVE: {
            const GamePad* pad = g_playerStatics.pad;
            if (section != 0 || current == ANIM_WARP || !pad)
                break;
            // Left wins if both sides are pressed. Up is tested separately, so a side and up
            // pressed in the same frame change the destination first and then warp to it.
            if (pad->pressed & BUTTON_LEFT)
                Warp_SelectPrevious();
            else if (pad->pressed & BUTTON_RIGHT)
                Warp_SelectNext();
            if (pad->pressed & BUTTON_UP) {
                if (Warp_IsReady()) {
                    p.tickTimer = 307200;
                    // Whatever is held is released before the warp animation starts.
                    if (Instance* held = Player_HeldObject(instance))
                        Instance_Post(held, MSG_PHYSOBJ_RELEASE, 0);
                    State_CharAnimPlayAll(state, ANIM_WARP, 0, 6, 2);
                    if (Warp_IsDestinationHub())
                        Player_ShiftToSpectral(instance);
                } else if (Warp_IsActive() && !(p.storyFlags & STORY_WARP_VOICE)) {
                    // The voice line plays when the gate is active but not ready. The story flag
                    // is set with it, so pressing up again does not repeat it.
                    p.storyFlags |= STORY_WARP_VOICE;
                    Voice_Queue(WARP_VOICE, 0);
                }
            }
            break;
        }
        case MSG_PLAYER_TICK:
            // Section 0 alone asks for the end and stops the sound, once for the body; each
            // section returns to its standing animation.
            if (section == 0) {
                State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
                Warp_StopLoopSound();
            }
            Player_StandEntryAnim(state, section, 0);
            break;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_INTERACT:
            // Once the warp animation plays, the player can no longer back out.
            if (current != ANIM_WARP)
                leave();
            break;
        case MSG_STATE_NEXT:
            // While the gate is busy the message is put back for later, so the state keeps asking
            // and leaves only when the gate is done.
            if (Warp_IsGateBusy()) {
                State_QueuePut(&me.deferred, MSG_STATE_NEXT, 0);
                break;
            }
            State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            break;
        // Used up so that stuns, plane shifts and other actions do not break into the warp,
        // including the shift this state starts itself for a hub destination.
        case MSG_STUN:
        case MSG_SHIFTED_TO_SPECTRAL:
        case MSG_PLAYER_STRAFE:
        case MSG_ANIM_END:
        case MSG_SHIFT_TO_SPECTRAL:
        case MSG_SHIFT_TO_MATERIAL:
        case MSG_CROUCH_DOWN:
        case MSG_GLYPH_DOWN:
        case MSG_GRAB_DOWN:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
    if (section == 0 && me.handler == Player_StateWarpGate)
        Player_KeepGaitSpeed(state);
}

// The player's interaction states: using an object or a device by the records they answer,
// picking up and lifting an object, feeding on a source. The glyph state is player_cast.cpp, the
// cutscene and warp-gate states player_scripted.cpp.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_combat.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "characters/player/upper_calls.h"
#include "engine/core/engine_log.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "engine/level/use_records.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/physics.h"

namespace {


constexpr uint32_t SENSE_USE_FIRST_BIT = 0x10; // the first use slot's bit; else the second is the one sensed
constexpr int32_t SLOT_DEVICE = 3;
constexpr int32_t SLOT_USABLE = 4;
constexpr int32_t SLOT_PHYSICAL = 5;
constexpr int32_t SLOT_SOURCE = 12;
constexpr int32_t SLOT_USABLE_B = 13;

constexpr int32_t ACTION_FEED = 1;

// The caller must pair T with the right query code: the returned value is simply reinterpreted as
// a pointer to T, and nothing checks that they match.
template <typename T> const T* Answer(Instance* object, uint32_t code)
{
    if (!object)
        return nullptr;
    // The answering object's own query hook gives its record; null when it has none.
    return HostPointerOf<const T>(Instance_Query(object, code));
}

// Reads section 0's slot whichever section is running, because the enter code of the use and
// operate states stores the object's address there and nowhere else.
Instance* SectionObject(const CharacterState* state)
{
    return HostPointerOf<Instance>(uint32_t(state->section[0].stateValue1));
}

bool InWater()
{
    return (g_player.mode & MODE_SWIMMING) != 0;
}

void ToStand(CharacterState* state, int32_t section)
{
    State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
}

// The use record's action: the blade takes the object's type, and the object is told who acts.
void UseAct(Instance* instance, Instance* object)
{
    // An object without a use record is left alone. With a record, the attach message names either
    // the player with type 0 or the blade with its new type.
    PlayerRecord& p = g_player;
    const UseRecord* record = Answer<UseRecord>(object, QUERY_USE_RECORD);
    if (!record)
        return;
    const uint32_t bits = record->bladeBits[p.useSlot == SLOT_USABLE ? 0 : 1];
    Instance* acting = instance;
    int32_t type = 0;
    // The mask 0x1FE keeps bits 1 to 8, so bit 0 cannot choose a type. It also guarantees that the
    // search below stops, since at least one bit from 1 up is set.
    if ((bits & 0x1FE) && p.blade) {
        // Finds the lowest set bit. With bits 0x14 (bits 2 and 4) type ends as 2, and the request
        // word below gets bit 11.
        for (type = 1; !(bits & (1u << type)); ++type) {
        }
        p.bladeType = type;
        g_playerWords.bladeTypeRequest |= 1u << (type + 9);
        Instance_Post(p.blade, MSG_BLADE_TYPE, uint32_t(type));
        // The object is told that the blade acts, not the player. Without a blade, or without a
        // type bit, the player stays the actor.
        acting = p.blade;
    }
    Instance_Post(object, MSG_PHYSOBJ_ATTACH, State_MakeInstanceShorts(acting, 49, 0, 0, 0, 0, type));
}

// Front when the device lies within 1024 of the player's facing.
bool FrontSide(Instance* instance, Instance* device)
{
    // The mask wraps the angle to 0-4095, so small negative angles land at the top of the range:
    // -100 becomes 3996 and still counts as front, while 2048 is directly behind.
    const int32_t a = Monster_AngleToPoint(instance, device) & 0xFFF;
    return a <= 1024 || a >= 3072;
}

void OperateEnter(CharacterState* state)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    Instance* device = Player_SensedInstance(SLOT_DEVICE);
    g_playerStatics.probeWord = 0x9041108;
    g_playerStatics.forceMode = FORCE_MODE_FROZEN;
    Player_SetSteeringMode(instance, 0);
    // Stored before the null check, so with no device SectionObject gives null instead of an
    // object left by an earlier state.
    state->section[0].stateValue1 = int32_t(ConsoleAddressOf(device));
    state->section[0].stateValue0 = 0;
    if (!device)
        return;
    p.deviceKind = int32_t(Instance_Query(device, QUERY_CLASS));
    p.deviceBits = Instance_Query(device, QUERY_SWITCH_WORD);
    int32_t turn = 0;
    // For kind 9 the player's side decides bit 0 of the switch word: clear in front, set behind.
    // The changed word goes back to the device so that both sides agree, and the same bit later
    // picks the wait time in Player_StateOperate.
    if (p.deviceKind == 9) {
        const bool front = FrontSide(instance, device);
        p.deviceBits = front ? (p.deviceBits & ~1u) : (p.deviceBits | 1u);
        Instance_Post(device, MSG_PHYSOBJ_SWITCH_WORD, p.deviceBits);
        turn = front ? 0 : 2048;
    }
    const DeviceRecord* record = Answer<DeviceRecord>(device, QUERY_DEVICE_RECORD);
    // The low two bits of the switch word pick one of four animations. A missing record is treated
    // like 255, which means there is no animation to play.
    const int32_t animation = record ? record->animation[p.deviceBits & 3] : 255;
    if (animation == 255) {
        // With no animation there will be no animation end to move the state on, so the next step
        // is posted at once. The switch word travels as its data: for a kind 6 device a nonzero
        // word skips the wait on the held button.
        Instance_Post(instance, MSG_STATE_NEXT, p.deviceBits);
        return;
    }
    State_AnimPlayAllFrom(instance, device, animation, 0, 3, 1);
    const auto* distance = Answer<int16_t>(device, QUERY_MECHANISM);
    Player_PlaceAt(instance, device, distance ? *distance : 0, 0, 3, turn);
    Instance_Post(device, MSG_PHYSOBJ_OPERATE, 0);
    p.storyFlags |= p.deviceKind == 9 ? 0x8 : 0x4;
}

} // namespace

// Returns 1 when a pickup cannot even be tried: nothing sensed, something already held, the
// spectral plane, or a pickup under way. A 0 does not mean success, since it also covers the other
// sections and a refusal by the object.
int32_t Player_TryPickup(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    Instance* object = Player_SensedInstance(SLOT_PHYSICAL);
    if (!object || Player_HeldObject(instance) || p.plane == PLAYER_PLANE_SPECTRAL ||
        (p.contactFlags & CONTACT_PICKING_UP))
        return 1;
    // The pickup is carried out by section 1 alone, so the messages below are not sent again for
    // the other sections.
    if (section != 1)
        return 0;
    Instance* holder = object->parent;
    if (holder)
        Instance_Query(holder, QUERY_STATUS);
    // The object fills the record's last word with its refusal.
    const uint32_t ask = State_MakeShortsPtr(0, 0, 8, instance, 1);
    // Cleared before the post, because the word is read back afterwards and anything nonzero there
    // counts as a refusal.
    HostPointerOf<uint32_t>(ask)[3] = 0;
    Instance_Post(object, MSG_PHYSOBJ_HOLD_CHECK, ask);
    if (HostPointerOf<uint32_t>(ask)[3])
        return 0;
    // The holder is told after the hold check has passed, so an object that refuses there stays
    // with its holder undisturbed.
    if (holder) {
        Instance_Post(holder, MSG_HELD_TAKEN, 0);
        Instance_FollowParent(object);
    }
    // The pickup itself is a second request with 49 in place of 1, and the object may refuse it
    // through the same last word.
    const uint32_t carried = State_MakeShortsPtr(0, 0, 8, instance, 49);
    HostPointerOf<uint32_t>(carried)[3] = 0;
    Instance_Post(object, MSG_PHYSOBJ_PICK_UP, carried);
    if (HostPointerOf<uint32_t>(carried)[3])
        return 0;
    // From here the guard at the top turns down another attempt while the bit stays set.
    p.contactFlags |= CONTACT_PICKING_UP;
    Player_BladeOff(instance);
    state->section[1].stateValue0 = 0;
    const uint32_t kind = Instance_Query(object, QUERY_CLASS);
    // In water the object is taken without the lift animation or the lift state, so the swimming
    // state keeps running.
    if (InWater())
        return 0;
    static constexpr int32_t LIFT_ANIMATIONS[4] = {0, 11, 11, 97};
    // The table covers kinds 0 to 3. The kind is unsigned, so the single comparison bounds the
    // index, and larger kinds play animation 0.
    State_CharAnimPlayMode(state, 1, kind < 4 ? LIFT_ANIMATIONS[kind] : 0, 0, 3, 1);
    // Must be saved before the switch, which replaces the handler. Player_StateLift returns to it
    // when its animation ends.
    p.resumeHandler = state->section[1].handler;
    State_Switch(state, 1, Player_StateLift, 0);
    return 0;
}

// The distance is measured ahead of the target, so callers pass it negated to get a place behind.
void Player_PlaceBehind(Instance* player, Instance* target, int32_t distance, int32_t turn)
{
    const MathVector point = Player_PointAhead(target, distance, turn);
    Instance_MoveToPoint(player, &point);
    // The sum is wrapped to 0-4095: a target at 3000 with a turn of 2048 gives 5048, which becomes
    // 952.
    player->rotation.z = int16_t((target->rotation.z + turn) & 0xFFF);
}

// Section 0 does the set-up and the act on the object. The state ends in one of two ways: by the
// end of the animation, each section for itself, or by the tick, which section 0 answers for all
// sections.
void Player_StateUseObject(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t) {
        switch (id) {
        case MSG_STATE_ENTER: {
            if (section != 0)
                break;
            // The slot is kept in the player record because UseAct needs it again later to pick
            // the matching blade bits.
            p.useSlot = (p.senseMask & SENSE_USE_FIRST_BIT) ? SLOT_USABLE : SLOT_USABLE_B;
            Instance* object = Player_SensedInstance(p.useSlot);
            me.stateValue1 = int32_t(ConsoleAddressOf(object));
            g_playerStatics.probeWord = 0x8041108;
            g_playerStatics.forceMode = FORCE_MODE_FROZEN;
            const UseRecord* record = Answer<UseRecord>(object, QUERY_USE_RECORD);
            if (!record) {
                // Without a record there is nothing to play or align to, so a timer of one unit
                // (4096, with 12 fraction bits) is set to bring the state to its end.
                p.tickTimer = 1 << 12;
                break;
            }
            const int32_t animation = record->animation[p.useSlot == SLOT_USABLE ? 0 : 1];
            // 255 means the player has no animation here, so the tick timer stands in for both the
            // trigger and the animation end. A time of 10 gives 11 << 12, or 45056.
            if (animation == 255) {
                p.tickTimer = (record->time + 1) << 12;
            } else {
                State_AnimPlayAllFrom(instance, object, animation, 0, 3, 1);
                // A time of 255 sets no trigger. Otherwise it is scaled by 100, so 12 becomes
                // 1200.
                if (record->time != 255)
                    Player_SetTriggerTime(instance, 0, record->time * 100);
            }
            // Kinds 0 and 3 place the player at the object, 1 and 4 behind it by the negated
            // distance. Kinds 3 and 4 add a half turn of 2048. Kind 2 has no case and is logged
            // like an unknown one.
            switch (record->kind) {
            case 0:
                Player_PlaceAt(instance, object, record->distance, 0, 3, 0);
                break;
            case 1:
                Player_PlaceBehind(instance, object, -record->distance, 0);
                break;
            case 3:
                Player_PlaceAt(instance, object, record->distance, 0, 3, 2048);
                break;
            case 4:
                Player_PlaceBehind(instance, object, -record->distance, 2048);
                break;
            default:
                EngineLog_UnknownCode(LOG_PLAYER, "use alignment", record->kind, "the player stays where it is");
                break;
            }
            break;
        }
        // Both messages perform the act on the object. The trigger comes during an animation and
        // leaves the ending to it, while the tick has no animation to wait for and so also ends
        // the state.
        case MSG_PLAYER_TICK:
        case MSG_ANIM_TRIGGER:
            if (section != 0)
                break;
            if (Instance* object = SectionObject(state))
                UseAct(instance, object);
            if (id == MSG_PLAYER_TICK) {
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
                break;
            }
            break;
        case MSG_ANIM_END:
        case MSG_ANIM_LOOPED:
            ToStand(state, section);
            break;
        // Taken here without effect, so a button press does not reach the default handling and
        // start another action during the use.
        case MSG_STATE_EXIT:
        case MSG_BUTTON_DOWN:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
}

void Player_StateOperate(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    StateSection& me = state->section[section];
    // Lasts for one call of the handler: the first impact of a pass is handled and further ones in
    // the same pass are dropped.
    bool impactSeen = false;
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        // Read anew for each message, because the enter message handled earlier in the same pass
        // may have just stored the device.
        Instance* device = SectionObject(state);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0)
                OperateEnter(state);
            break;
        case MSG_STATE_NEXT:
            if (p.deviceKind == 6) {
                // A lever stays pulled while the action button is held.
                if (Player_ActionHeld(ACTION_MAIN) && data == 0) {
                    // The message is put back with data still 0, so the same test is made again
                    // until the button is released.
                    State_QueuePut(&me.deferred, MSG_STATE_NEXT, 0);
                    break;
                }
                g_playerStatics.probeWord |= 0x1;
                // Limited to section 0 so that the device gets one message, not one from each
                // section that leaves the state.
                if (section == 0 && device)
                    Instance_Post(device, MSG_PHYSOBJ_OPERATE, 0);
                ToStand(state, section);
                break;
            }
            if (p.deviceKind == 9) {
                const DeviceRecord* record = Answer<DeviceRecord>(device, QUERY_DEVICE_RECORD);
                // Bit 0 of the switch word picks the time for the player's side, and a missing
                // record counts as 0. A time of 30 gives 36 << 12, or 147456; the tick then
                // returns the section to standing.
                p.tickTimer = ((record ? record->times[p.deviceBits & 1] : 0) + 6) << 12;
                State_CharAnimPlayMode(state, section, 123, 0, 6, 2);
                if (section == 0 && device)
                    Instance_Post(device, MSG_PHYSOBJ_OPERATED, 20);
                break;
            }
            g_playerStatics.probeWord |= 0x1;
            ToStand(state, section);
            break;
        case MSG_PLAYER_TICK:
            ToStand(state, section);
            break;
        case MSG_ANIM_END:
            // Section 2 falls back to animation 0 and stays in the state. The others queue the
            // next step with data 0, so a kind 6 device still waits for the button.
            if (section == 2)
                State_CharAnimPlayMode(state, 2, 0, 0, 3, 2);
            else
                State_QueuePut(&me.queue, MSG_STATE_NEXT, 0);
            break;
        case MSG_IMPACT:
            if (!impactSeen) {
                impactSeen = true;
                // The impact is put on the deferred queue as a new record built from its fields,
                // instead of passing on the incoming data pointer.
                if (const auto* impact = HostPointerOf<const ImpactRecord>(data))
                    State_QueuePut(
                        &me.deferred, MSG_IMPACT,
                        State_MakeImpact(impact->source, impact->other, impact->strength, impact->a, impact->b));
                // Data 1 makes the next step pass the held-button test, so an impact with the
                // button already up ends the state even if the button is pressed again meanwhile.
                if (p.deviceKind == 6 && !Player_ActionHeld(ACTION_MAIN))
                    State_QueuePut(&me.queue, MSG_STATE_NEXT, 1);
            }
            break;
        case MSG_PLAYER_STRAFE:
        case MSG_BUTTON_DOWN:
        case MSG_CROUCH_DOWN:
        case MSG_GLYPH_DOWN:
        case MSG_GRAB_DOWN:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
    // A message above may have switched the section to another state; me is a reference, so the
    // test sees the new handler and skips the call.
    if (section == 0 && me.handler == Player_StateOperate)
        Player_KeepGaitSpeed(state);
}

void Player_StateLift(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    const StateSection& me = state->section[section];
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t) {
        switch (id) {
        case MSG_STATE_ENTER: {
            p.mode |= MODE_LIFTING;
            p.contactFlags |= CONTACT_PICKING_UP;
            g_playerStatics.probeWord = 0x1108;
            g_playerStatics.forceMode = FORCE_MODE_FROZEN;
            // Static, so the address handed to the effect stays valid after this handler returns.
            static const uint32_t LIFT_COLOUR = 0xFF5400;
            Fx_AddColourCycleTimed(instance, PLAYER_HAND_SEGMENT_RIGHT, &LIFT_COLOUR, 1, 75, 75, 0, 10);
            p.storyFlags |= 0x10;
            break;
        }
        case MSG_STATE_EXIT:
            // A knock-back or a look entered first has just set the bit for itself.
            if (me.handler != Player_StateKnockback && me.handler != Player_StatePaused)
                g_playerStatics.probeWord &= ~PROBE_IGNORE_0101;
            Fx_EndColourCycles(instance, 0);
            break;
        case MSG_ANIM_END: {
            Fx_EndColourCycles(instance, 0);
            // Taken and cleared before the switch, because Player_StateFeed reads the same field
            // and would otherwise resume a state left over from this lift.
            StateHandler* resume = p.resumeHandler;
            p.resumeHandler = nullptr;
            if (InWater())
                State_Switch(state, section, Player_StateSwim, 0);
            else if (!resume || resume == Player_StateStand || resume == Player_StateLift)
                ToStand(state, section);
            else
                State_Switch(state, section, resume, 0);
            break;
        }
        case MSG_BUTTON_DOWN:
        case MSG_GRAB_DOWN:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
}

// The animations form a chain: 78 leads to 79, a feed message plays 80, and 80 returns to 79 while
// the button is held or else ends the state. Letting go during 79 plays 47 first, whose end leaves
// the state.
void Player_StateFeed(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    Instance* source = Player_SensedInstance(SLOT_SOURCE);
    // Section 0 alone emits, on frames whose count is a multiple of 4, so there is one spark every
    // fourth frame and not one per section.
    if (section == 0 && (g_playerStatics.frameCount & 3) == 0)
        Fx_EmitRandomSpark(instance, 16);
    auto end = [&]() {
        if (p.resumeHandler)
            State_Switch(state, section, p.resumeHandler, 0);
        else
            ToStand(state, section);
    };
    Player_EachMessage(state, section, [&](uint32_t id, uint32_t data) {
        // Read for each message, since an earlier one in the same pass may have started another
        // animation.
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                g_playerStatics.probeWord = 0x9;
                g_playerStatics.forceMode = FORCE_MODE_FROZEN;
                // With a held kind of 3 the player is not moved to the source, and the source gets
                // no hold message on entry.
                if (source && p.heldKind != 3) {
                    Player_PlaceTarget(instance, source, 220, 3);
                    Instance_Post(source, MSG_FEED_HOLD, 1);
                }
                State_CharAnimPlayCurve(state, 0, 78, 0, 4, 1, 4);
            } else if (section == 2) {
                State_CharAnimPlayMode(state, 2, 0, 0, 4, 2);
            } else {
                State_CharAnimPlayMode(state, 1, (Player_HeldWeapon(instance) || source) ? 94 : 78, 0, 4, 1);
            }
            p.mode |= MODE_FEEDING;
            break;
        case MSG_FEED:
            State_CharAnimPlayMode(state, section, 80, 0, 2, 1);
            break;
        case MSG_HEAL:
            if (section == 1 && (Game_GetTracker()->gameFlags2 & GAME_FLAG2_HEALTH_SYSTEM)) {
                // 4096 in the data stands for 20000 health, so 2048 adds 10000. Multiplying first
                // keeps the fraction, but the data must not exceed 107374 for the product to fit
                // in 32 bits.
                p.health += int32_t(data) * 20000 / 4096;
                // The cap applies in the material plane; reaching full health there also turns the
                // blade on.
                if (p.plane == PLAYER_PLANE_MATERIAL && p.health >= Player_MaxHealth()) {
                    p.health = Player_MaxHealth();
                    Player_BladeOn(instance);
                }
                p.storyFlags |= STORY_HEALTH_ON;
            }
            break;
        case MSG_ANIM_END:
            if (current == 78) {
                State_CharAnimPlayMode(state, section, 79, 0, 3, 1);
            } else if (current == 80 && Player_ActionHeld(ACTION_FEED)) {
                State_CharAnimPlayMode(state, section, 79, 0, 8, 1);
            } else if (current == 80 || current == 47) {
                end();
            }
            break;
        case MSG_FEED_UP:
        case MSG_GRAB_ESCAPED:
            if (section == 0 && source)
                Instance_Post(source, MSG_FEED_HOLD, 0);
            // During 79 the state is not left at once: 47 is played and the section's queue is
            // emptied, so messages waiting there cannot interrupt it. In other animations the
            // state ends directly.
            if (current == 79) {
                State_CharAnimPlayMode(state, section, 47, 0, 3, 1);
                State_QueueClear(&me.queue);
                return MESSAGE_KEPT;
            }
            end();
            break;
        case MSG_WATER:
            if (const auto* water = HostPointerOf<const WaterCheck>(data); water && (water->flags & 0x40)) {
                Player_SwitchToSwimD(state, section);
                break;
            }
            break;
        case MSG_STATE_EXIT:
            // One section does the clean-up for the whole body. The source is released here too,
            // which covers leaving the state without a button release or an escape, such as
            // through water.
            if (section == 1) {
                Player_SetMarkedFaces(instance, true);
                g_playerStatics.probeWord &= ~PROBE_MARKED_FACES;
                p.mode &= ~MODE_FEEDING;
                if (source)
                    Instance_Post(source, MSG_FEED_HOLD, 0);
            }
            break;
        case MSG_PLAYER_STRAFE:
        case MSG_GLYPH_DOWN:
            break;
        default:
            return MESSAGE_TO_DEFAULT;
        }
        return MESSAGE_HANDLED;
    });
}

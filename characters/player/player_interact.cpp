// The player's interaction states: using an object or a device by the records they answer,
// lifting, feeding, the glyph ring and its casts with their animation sequences, the cutscene
// states and the warp gate. Objects describe themselves through query answers; every record they
// answer is read only after its address has been checked.
#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_combat.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_input.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "characters/player/upper_calls.h"
#include "engine/core/fixed_math.h"
#include "engine/core/sound_calls.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "engine/level/warp_gates.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "world/animation_controllers.h"
#include "world/animation_playback.h"
#include "world/camera.h"

#include <cstdlib>

namespace {

constexpr uint32_t MSG_NEXT = 0x100000;
constexpr uint32_t MSG_RING_OPEN = 0x80000010; // also the close
constexpr uint32_t MSG_PLANE_SHIFT = 0x80007;
constexpr uint32_t MSG_IMPACT_PLAYER = 0x1000000;
constexpr uint32_t MODE_SWIMMING = 0x40000;
constexpr uint32_t MODE_FEEDING = 0x10000000;
constexpr uint32_t MODE_LIFTING = 0x800;
constexpr uint32_t MODE_WARP = 0x80000000;

constexpr uint32_t SENSE_DEVICE = 0x8;
constexpr uint32_t SENSE_USABLE = 0x10;
constexpr uint32_t SENSE_PHYSICAL = 0x20;
constexpr uint32_t SENSE_SOURCE = 0x1000;
constexpr uint32_t SENSE_USABLE_B = 0x2000;
constexpr uint32_t SENSE_GATE = 0x4000;
constexpr int32_t SLOT_DEVICE = 3;
constexpr int32_t SLOT_USABLE = 4;
constexpr int32_t SLOT_PHYSICAL = 5;
constexpr int32_t SLOT_SOURCE = 12;
constexpr int32_t SLOT_USABLE_B = 13;
constexpr int32_t SLOT_GATE = 14;

constexpr int32_t ACTION_FEED = 1;
constexpr int32_t ANIM_WARP = 123;
constexpr uint32_t STORY_WARP_VOICE = 0x20000;
constexpr int32_t WARP_VOICE = 239;
constexpr int32_t SEQUENCE_TABLE = 32;
constexpr int32_t SEQUENCE_MAX = 64;
constexpr int32_t SPEED_NORMAL = 4096;

// Pad direction bits the ring and the gate read.
constexpr uint32_t PAD_UP = 0x1;
constexpr uint32_t PAD_LEFT = 0x4;
constexpr uint32_t PAD_RIGHT = 0x8;

// The use record of query 21: the fields the player reads.
struct UseRecord {
    uint8_t unused0[16];
    uint8_t time;      // 255: no trigger
    uint8_t alignment; // 0, 1, 3, 4
    uint8_t animation[2]; // by the matched slot (4, 13); 255 none
    int16_t distance;
    uint16_t bladeBits[2]; // by the matched slot: bits 0x1FE set the blade's type
};
static_assert(sizeof(UseRecord) == 26 && offsetof(UseRecord, animation) == 18);

// The device record of query 23.
struct DeviceRecord {
    uint8_t unused0[17];
    uint8_t times[2];      // by the side bit
    uint8_t unused19;
    uint8_t animation[4];  // by state bits 0x1 and 0x2; 255 none
};
static_assert(sizeof(DeviceRecord) == 24 && offsetof(DeviceRecord, animation) == 20);

// An entry of the animation sequence table.
struct SequenceEntry {
    ConsolePtr<const uint8_t> row; // an animation-set row
    ConsolePtr<const SequenceEntry> next;
    int16_t condition; // SEQUENCE_*
    int16_t frames;
    uint16_t speed;
    uint16_t unused14;
};
static_assert(sizeof(SequenceEntry) == 16);
enum SequenceEnd : int16_t {
    SEQUENCE_ANIM_END = 1,
    SEQUENCE_TIMER = 2,
    SEQUENCE_BLEND_END = 3,
};
constexpr uint32_t ANIM_ROW_BYTES = 8;

template <typename T> const T* Answer(Instance* object, uint32_t code)
{
    if (!object)
        return nullptr;
    // The answering object's own query hook gives its record; null when it has none.
    return HostPointerOf<const T>(Instance_Query(object, code));
}

Instance* Sensed(uint32_t bit, int32_t slot)
{
    return (g_player.senseMask & bit) ? Player_SensedInstance(slot) : nullptr;
}

Instance* SectionObject(const CharacterState* state)
{
    return HostPointerOf<Instance>(uint32_t(state->section[0].stateValue1));
}

bool ActionHeld(int32_t action)
{
    const GamePad* pad = g_playerStatics.pad;
    const uint32_t mask = PLAYER_ACTION_MASKS[size_t(action)];
    return pad && (pad->held & mask) == mask;
}

bool InWater()
{
    return (g_player.mode & MODE_SWIMMING) != 0;
}

void ToStand(CharacterState* state, int32_t section)
{
    State_Switch(state, section, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
}

// The speed of the gait animation section 0 plays, a frame.
int32_t GaitSpeed(CharacterState* state)
{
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

// The use record's action: the blade takes the object's type, and the object is told who acts.
void UseAct(Instance* instance, Instance* object)
{
    PlayerRecord& p = g_player;
    const UseRecord* record = Answer<UseRecord>(object, 21);
    if (!record)
        return;
    const uint32_t bits = record->bladeBits[p.useSlot == SLOT_USABLE ? 0 : 1];
    Instance* acting = instance;
    int32_t type = 0;
    if ((bits & 0x1FE) && p.blade) {
        for (type = 1; !(bits & (1u << type)); ++type) {
        }
        p.bladeType = type;
        g_playerWords.bladeTypeRequest |= 1u << (type + 9);
        Instance_Post(p.blade, 0x800103, uint32_t(type));
        acting = p.blade;
    }
    Instance_Post(object, 0x800023, State_MakeInstanceShorts(acting, 49, 0, 0, 0, 0, type));
}

// Front when the device lies within 1024 of the player's facing.
bool FrontSide(Instance* instance, Instance* device)
{
    const int32_t a = Monster_AngleToPoint(instance, device) & 0xFFF;
    return a <= 1024 || a >= 3072;
}

void OperateEnter(CharacterState* state)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    Instance* device = Sensed(SENSE_DEVICE, SLOT_DEVICE);
    g_playerStatics.probeWord = 0x9041108;
    g_playerStatics.forceMode = FORCE_MODE_FROZEN;
    Player_SetSteeringMode(instance, 0);
    state->section[0].stateValue1 = int32_t(ConsoleAddressOf(device));
    state->section[0].stateValue0 = 0;
    if (!device)
        return;
    p.deviceKind = int32_t(Instance_Query(device, 4));
    p.deviceBits = Instance_Query(device, 5);
    int32_t turn = 0;
    if (p.deviceKind == 9) {
        const bool front = FrontSide(instance, device);
        p.deviceBits = front ? (p.deviceBits & ~1u) : (p.deviceBits | 1u);
        Instance_Post(device, 0x80002A, p.deviceBits);
        turn = front ? 0 : 2048;
    }
    const DeviceRecord* record = Answer<DeviceRecord>(device, 23);
    const int32_t animation = record ? record->animation[p.deviceBits & 3] : 255;
    if (animation == 255) {
        Instance_Post(instance, MSG_NEXT, p.deviceBits);
        return;
    }
    State_AnimPlayAllFrom(instance, device, animation, 0, 3, 1);
    const auto* distance = Answer<int16_t>(device, 28);
    Player_PlaceAt(instance, device, distance ? *distance : 0, 0, 3, turn);
    Instance_Post(device, 0x800020, 0);
    p.storyFlags |= p.deviceKind == 9 ? 0x8 : 0x4;
}

void GlyphClose(CharacterState* state)
{
    if (g_player.glyphRing && state->section[0].stateValue0 == 1)
        Instance_Post(g_player.glyphRing, MSG_RING_OPEN, 0);
    state->section[0].stateValue0 = 0;
}

struct Cast {
    uint32_t id;
    int32_t sequence;
    int32_t sound, pitch, volume, ramp;
};
constexpr Cast CASTS[] = {
    {0x80001, 1, 12, 0, 80, 0x4D000},     {0x80002, 2, 0, 0, 0, 0},    {0x80003, 4, 19, 600, 60, 204800},
    {0x80004, 5, 0, 0, 0, 0},             {0x80005, 3, 0, 0, 0, 0},    {0x80006, 6, 0, 0, 0, 0},
    {0x80008, 4, 0, 0, 0, 0},
};
constexpr int32_t CAST_DISTANCE = 3500;

const Cast* FindCast(uint32_t id)
{
    for (const Cast& cast : CASTS)
        if (cast.id == id)
            return &cast;
    return nullptr;
}

// An entry and its row, when both lie in the player object's block.
const SequenceEntry* CheckedEntry(const SequenceEntry* entry)
{
    const Object* object = g_player.object;
    if (!entry || !Object_Contains(object, entry, sizeof(*entry)))
        return nullptr;
    return entry->row && Object_Contains(object, entry->row.get(), ANIM_ROW_BYTES) ? entry : nullptr;
}

void PlaySequenceEntry(CharacterState* state, const SequenceEntry* entry)
{
    PlayerRecord& p = g_player;
    const uint8_t* row = entry->row.get();
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        State_CharAnimPlayCurve(state, i, row[i], int16_t(row[6] | row[7] << 8), row[3], row[4], row[5]);
    Anim_SetCallbackDataAll(&state->instance->anim, entry->speed);
    if (entry->condition == SEQUENCE_TIMER)
        p.tickTimer = entry->frames << 12;
}

} // namespace

int32_t Player_TryPickup(CharacterState* state, int32_t section)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    Instance* object = Sensed(SENSE_PHYSICAL, SLOT_PHYSICAL);
    if (!object || Player_HeldObject(instance) || p.plane == PLAYER_PLANE_SPECTRAL ||
        (p.contactFlags & CONTACT_PICKING_UP))
        return 1;
    if (section != 1)
        return 0;
    Instance* holder = object->parent;
    if (holder)
        Instance_Query(holder, 0);
    // The object fills the record's last word with its refusal.
    const uint32_t ask = State_MakeShortsPtr(0, 0, 8, instance, 1);
    HostPointerOf<uint32_t>(ask)[3] = 0;
    Instance_Post(object, 0x80002E, ask);
    if (HostPointerOf<uint32_t>(ask)[3])
        return 0;
    if (holder) {
        Instance_Post(holder, 0x100001B, 0);
        Instance_FollowParent(object);
    }
    const uint32_t carried = State_MakeShortsPtr(0, 0, 8, instance, 49);
    HostPointerOf<uint32_t>(carried)[3] = 0;
    Instance_Post(object, 0x800002, carried);
    if (HostPointerOf<uint32_t>(carried)[3])
        return 0;
    p.contactFlags |= CONTACT_PICKING_UP;
    Player_BladeOff(instance);
    state->section[1].stateValue0 = 0;
    const uint32_t kind = Instance_Query(object, 4);
    if (InWater())
        return 0;
    static constexpr int32_t LIFT_ANIMATIONS[4] = {0, 11, 11, 97};
    State_CharAnimPlayMode(state, 1, kind < 4 ? LIFT_ANIMATIONS[kind] : 0, 0, 3, 1);
    p.resumeHandler = state->section[1].handler;
    State_Switch(state, 1, Player_StateLift, 0);
    return 0;
}

void Player_PlaceBehind(Instance* player, Instance* target, int32_t distance, int32_t turn)
{
    const MathVector point = Player_PointAhead(target, distance, turn);
    Instance_MoveToPoint(player, &point);
    player->rotation.z = int16_t((target->rotation.z + turn) & 0xFFF);
}

void Player_PrepareCast(Instance* instance)
{
    PlayerRecord& p = g_player;
    Player_BladeOff(instance);
    if (Instance* held = Player_HeldObject(instance)) {
        held->fade = 0;
        p.fadeValue = 0;
        p.fadeLimit = 4096;
        p.fadeRate = 256;
        p.fadeAcc = 0;
        p.fadeFlags |= FADE_ON | FADE_HELD;
        p.fadeTarget = held;
    }
    g_playerStatics.probeWord |= PROBE_NO_IMPACTS;
}

void Player_StartSequence(CharacterState* state, int32_t n)
{
    PlayerRecord& p = g_player;
    p.sequence = nullptr;
    if (n < 0 || n >= SEQUENCE_MAX)
        return;
    const uint8_t* table = Player_TuningTable(SEQUENCE_TABLE, uint32_t(n + 1) * sizeof(SequenceEntry));
    const auto* entry = table ? CheckedEntry(reinterpret_cast<const SequenceEntry*>(table) + n) : nullptr;
    if (!entry)
        return;
    p.sequence = reinterpret_cast<const uint8_t*>(entry);
    PlaySequenceEntry(state, entry);
}

bool Player_StepSequence(CharacterState* state, uint32_t id)
{
    PlayerRecord& p = g_player;
    const auto* entry = reinterpret_cast<const SequenceEntry*>(p.sequence);
    if (!entry)
        return true;
    const bool met = (entry->condition == SEQUENCE_ANIM_END && id == MSG_ANIM_END) ||
                     (entry->condition == SEQUENCE_TIMER && id == MSG_PLAYER_TICK) ||
                     (entry->condition == SEQUENCE_BLEND_END && id == MSG_ANIM_BLEND_DONE);
    if (!met)
        return false;
    const SequenceEntry* next = CheckedEntry(entry->next.get());
    p.sequence = reinterpret_cast<const uint8_t*>(next);
    if (next) {
        PlaySequenceEntry(state, next);
        return false;
    }
    Anim_SetCallbackDataAll(&state->instance->anim, SPEED_NORMAL);
    return true;
}

void Player_StateUseObject(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    while (const Message* message = State_QueuePeek(&me.queue)) {
        switch (message->id) {
        case MSG_STATE_ENTER: {
            if (section != 0)
                break;
            p.useSlot = (p.senseMask & SENSE_USABLE) ? SLOT_USABLE : SLOT_USABLE_B;
            Instance* object = Sensed(p.useSlot == SLOT_USABLE ? SENSE_USABLE : SENSE_USABLE_B, p.useSlot);
            me.stateValue1 = int32_t(ConsoleAddressOf(object));
            g_playerStatics.probeWord = 0x8041108;
            g_playerStatics.forceMode = FORCE_MODE_FROZEN;
            const UseRecord* record = Answer<UseRecord>(object, 21);
            if (!record) {
                p.tickTimer = 1 << 12;
                break;
            }
            const int32_t animation = record->animation[p.useSlot == SLOT_USABLE ? 0 : 1];
            if (animation == 255) {
                p.tickTimer = (record->time + 1) << 12;
            } else {
                State_AnimPlayAllFrom(instance, object, animation, 0, 3, 1);
                if (record->time != 255)
                    Player_SetTrigger(instance, 0, record->time * 100);
            }
            switch (record->alignment) {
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
                break;
            }
            break;
        }
        case MSG_PLAYER_TICK:
        case MSG_ANIM_TRIGGER:
            if (section != 0)
                break;
            if (Instance* object = SectionObject(state))
                UseAct(instance, object);
            if (message->id == MSG_PLAYER_TICK) {
                State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
                break;
            }
            break;
        case MSG_ANIM_END:
        case MSG_ANIM_LOOPED:
            ToStand(state, section);
            break;
        case MSG_STATE_EXIT:
        case MSG_BUTTON_DOWN:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
}

void Player_StateOperate(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    StateSection& me = state->section[section];
    bool impactSeen = false;
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const uint32_t data = message->data;
        Instance* device = SectionObject(state);
        switch (message->id) {
        case MSG_STATE_ENTER:
            if (section == 0)
                OperateEnter(state);
            break;
        case MSG_NEXT:
            if (p.deviceKind == 6) {
                // A lever stays pulled while the action button is held.
                if (ActionHeld(ACTION_MAIN) && data == 0) {
                    State_QueuePut(&me.deferred, MSG_NEXT, 0);
                    break;
                }
                g_playerStatics.probeWord |= 0x1;
                if (section == 0 && device)
                    Instance_Post(device, 0x800020, 0);
                ToStand(state, section);
                break;
            }
            if (p.deviceKind == 9) {
                const DeviceRecord* record = Answer<DeviceRecord>(device, 23);
                p.tickTimer = ((record ? record->times[p.deviceBits & 1] : 0) + 6) << 12;
                State_CharAnimPlayMode(state, section, 123, 0, 6, 2);
                if (section == 0 && device)
                    Instance_Post(device, 0x80002D, 20);
                break;
            }
            g_playerStatics.probeWord |= 0x1;
            ToStand(state, section);
            break;
        case MSG_PLAYER_TICK:
            ToStand(state, section);
            break;
        case MSG_ANIM_END:
            if (section == 2)
                State_CharAnimPlayMode(state, 2, 0, 0, 3, 2);
            else
                State_QueuePut(&me.queue, MSG_NEXT, 0);
            break;
        case MSG_IMPACT_PLAYER:
            if (!impactSeen) {
                impactSeen = true;
                if (const auto* impact = HostPointerOf<const ImpactRecord>(data))
                    State_QueuePut(&me.deferred, MSG_IMPACT_PLAYER,
                                   State_MakeImpact(impact->source, impact->other, impact->strength, impact->a,
                                                    impact->b));
                if (p.deviceKind == 6 && !ActionHeld(ACTION_MAIN))
                    State_QueuePut(&me.queue, MSG_NEXT, 1);
            }
            break;
        case MSG_PLAYER_STRAFE:
        case MSG_BUTTON_DOWN:
        case 0x80000008:
        case 0x80000010:
        case 0x80000020:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
    if (section == 0 && me.handler == Player_StateOperate)
        Player_KeepGaitSpeed(state);
}

void Player_StateLift(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    while (const Message* message = State_QueuePeek(&me.queue)) {
        switch (message->id) {
        case MSG_STATE_ENTER: {
            p.mode |= MODE_LIFTING;
            p.contactFlags |= CONTACT_PICKING_UP;
            g_playerStatics.probeWord = 0x1108;
            g_playerStatics.forceMode = FORCE_MODE_FROZEN;
            static const uint32_t LIFT_COLOUR = 0xFF5400;
            Fx_AddColourCycleTimed(instance, PLAYER_HAND_SEGMENT_RIGHT, &LIFT_COLOUR, 1, 75, 75, 0, 10);
            p.storyFlags |= 0x10;
            break;
        }
        case MSG_STATE_EXIT:
            g_playerStatics.probeWord &= ~PROBE_IGNORE_0101;
            Fx_EndColourCycles(instance, 0);
            break;
        case MSG_ANIM_END: {
            Fx_EndColourCycles(instance, 0);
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
        case 0x80000020:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
}

void Player_StateFeed(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    Instance* source = Sensed(SENSE_SOURCE, SLOT_SOURCE);
    if (section == 0 && (g_playerStatics.frameCount & 3) == 0)
        Fx_EmitRandomSpark(instance, 16);
    auto end = [&]() {
        if (p.resumeHandler)
            State_Switch(state, section, p.resumeHandler, 0);
        else
            ToStand(state, section);
    };
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const uint32_t data = message->data;
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (message->id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                g_playerStatics.probeWord = 0x9;
                g_playerStatics.forceMode = FORCE_MODE_FROZEN;
                if (source && p.heldKind != 3) {
                    Player_PlaceTarget(instance, source, 220, 3);
                    Instance_Post(source, 0x1000014, 1);
                }
                State_CharAnimPlayCurve(state, 0, 78, 0, 4, 1, 4);
            } else if (section == 2) {
                State_CharAnimPlayMode(state, 2, 0, 0, 4, 2);
            } else {
                State_CharAnimPlayMode(state, 1, (Player_HeldWeapon(instance) || source) ? 94 : 78, 0, 4, 1);
            }
            p.mode |= MODE_FEEDING;
            break;
        case 0x1000009:
            State_CharAnimPlayMode(state, section, 80, 0, 2, 1);
            break;
        case 0x1000016:
            if (section == 1 && (Game_GetTracker()->gameFlags2 & GAME_FLAG2_HEALTH_SYSTEM)) {
                p.health += int32_t(data) * 20000 / 4096;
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
            } else if (current == 80 && ActionHeld(ACTION_FEED)) {
                State_CharAnimPlayMode(state, section, 79, 0, 8, 1);
            } else if (current == 80 || current == 47) {
                end();
            }
            break;
        case 0x20000002:
        case 0x1000006:
            if (section == 0 && source)
                Instance_Post(source, 0x1000014, 0);
            if (current == 79) {
                State_CharAnimPlayMode(state, section, 47, 0, 3, 1);
                State_QueueClear(&me.queue);
                continue;
            }
            end();
            break;
        case 0x4020000:
            if (const auto* water = HostPointerOf<const uint32_t>(data); water && (*water & 0x40)) {
                Player_SwitchToSwimD(state, section);
                break;
            }
            break;
        case MSG_STATE_EXIT:
            if (section == 1) {
                Player_SetMarkedFaces(instance, true);
                g_playerStatics.probeWord &= ~PROBE_MARKED_FACES;
                p.mode &= ~MODE_FEEDING;
                if (source)
                    Instance_Post(source, 0x1000014, 0);
            }
            break;
        case MSG_PLAYER_STRAFE:
        case 0x80000010:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
}

void Player_StateGlyph(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    p.damageCooldown = 0x3000;
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        switch (id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                if (data == 0 && p.glyphRing)
                    Instance_Post(p.glyphRing, MSG_RING_OPEN, ConsoleAddressOf(instance));
                p.mode |= 0x1;
                statics.probeWord = 0x1100008;
                Player_SetSteeringMode(instance, 16);
                Anim_DisableController(&instance->anim, 0, 34);
                p.eventFlags = 0;
                Anim_SetCallbackDataAll(&instance->anim, SPEED_NORMAL);
            }
            statics.forceMode = FORCE_MODE_FROZEN;
            me.stateValue0 = 1;
            if (data)
                State_QueuePut(&me.deferred, MSG_PLANE_SHIFT, 0);
            break;
        case MSG_PLAYER_MOVE:
            if (section == 0 && p.glyphRing && statics.pad) {
                if (statics.pad->held & PAD_LEFT)
                    Instance_Post(p.glyphRing, 0x10000004, data);
                else if (statics.pad->held & PAD_RIGHT)
                    Instance_Post(p.glyphRing, 0x10000002, data);
            }
            break;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_INTERACT:
            if (section == 0 && me.stateValue0 == 1) {
                if (p.glyphRing)
                    Instance_Post(p.glyphRing, MSG_BUTTON_DOWN, 0);
                State_QueueClear(&me.queue);
                continue;
            }
            break;
        case MSG_RING_OPEN:
            if (me.stateValue0 != 1)
                break;
            if (section == 0)
                GlyphClose(state);
            me.stateValue0 = 0;
            if (InWater())
                State_Switch(state, section, Player_StateSwim, 0);
            else
                ToStand(state, section);
            break;
        case MSG_PLANE_SHIFT:
            if (me.stateValue0 != 1)
                break;
            me.stateValue0 = 0;
            if (section != 0)
                break;
            Player_PrepareCast(instance);
            Player_StartSequence(state, 0);
            Player_PlaneShift(instance);
            if (InWater()) {
                Camera_EndCloseFollow(Camera_GetState(), instance);
                Player_SetSteeringMode(instance, 6);
            }
            Player_SetSteeringMode(instance, 0);
            if (Event_GetHintState() == 40) {
                p.storyFlags |= STORY_SHIFT_HINT_SUPPRESS;
                Event_ShowHint(-1);
            }
            p.damageCooldown = 0x1E000;
            break;
        case MSG_PLAYER_TICK:
        case MSG_ANIM_END:
        case MSG_ANIM_BLEND_DONE:
            if (section == 0 && (!p.sequence || Player_StepSequence(state, id))) {
                p.sequence = nullptr;
                Instance_Post(instance, MSG_NEXT, 0);
            }
            break;
        case MSG_NEXT:
            if (me.stateValue0 == 0) {
                if (section == 0) {
                    p.fadeFlags |= FADE_ON | FADE_HELD;
                    p.fadeValue = 4096;
                    p.fadeLimit = 0;
                    p.fadeAcc = 0;
                    p.fadeRate = 256;
                }
                if (InWater() && p.plane == PLAYER_PLANE_MATERIAL)
                    State_Switch(state, section, Player_StateSwim, 0);
                else
                    ToStand(state, section);
                break;
            }
            if (!InWater() && me.stateValue0 == 1) {
                Player_StandEntryAnim(state, section, 0);
                me.stateValue0 = 2;
            }
            break;
        case MSG_STATE_EXIT:
            if (section == 0) {
                Player_BladeOn(instance);
                GlyphClose(state);
            }
            p.damageCooldown = 0;
            break;
        case MSG_IMPACT_PLAYER:
            break;
        case 0x40003:
            if (const auto* record = HostPointerOf<const int32_t>(data))
                State_QueuePut(&me.deferred, id,
                               State_MakeMsg40003(HostPointerOf<Instance>(uint32_t(record[0])),
                                                  HostPointerOf<Instance>(uint32_t(record[1])), record[2], record[3],
                                                  record[4], record[5]));
            break;
        case 0x40005:
        case 0x40025:
            State_QueuePut(&me.deferred, id, data);
            break;
        case 0x4000001:
            if (!InWater()) {
                statics.forceMode = FORCE_MODE_FREE;
                Player_ForceSetDefault();
            }
            break;
        case MSG_PLAYER_STRAFE:
        case 0x4010200:
        case 0x4020000:
        case 0x80000008:
        case 0x80000020:
            break;
        default:
            if (const Cast* cast = FindCast(id)) {
                me.stateValue0 = 0;
                if (section == 0) {
                    Player_PrepareCast(instance);
                    Player_StartSequence(state, cast->sequence);
                    if (cast->sound) {
                        Player_StartSlotSound(0, cast->sound, cast->pitch, cast->volume, cast->ramp, CAST_DISTANCE);
                        p.fadeFlags |= FADE_SOUND0;
                    }
                }
                break;
            }
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
}

void Player_StateScriptedEnter(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    auto target = [&](uint32_t data) {
        if (const auto* point = HostPointerOf<const MathVector>(data))
            p.scriptTarget = *point;
    };
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const uint32_t data = message->data;
        switch (message->id) {
        case MSG_STATE_ENTER:
            if (section == 0) {
                target(data);
                instance->rotation.z = int16_t(Math_HeadingTo(&instance->position, &p.scriptTarget));
                g_playerStatics.forceMode = FORCE_MODE_FREE;
                Player_SetSteeringMode(instance, 0);
            }
            break;
        case 0x4000C:
            target(data);
            break;
        case 0x40016:
            State_CharAnimPlayMode(state, section, 123, 0, 4, 2);
            target(data);
            break;
        case MSG_NEXT:
            State_Switch(state, section, Player_StateScripted, State_MakeEntryArgs(0, 0, 3));
            break;
        case 0x4000001:
            g_playerStatics.forceMode = FORCE_MODE_FREE;
            Player_ForceSetDefault();
            break;
        case MSG_IMPACT_PLAYER:
        case 0x4010400:
        case 0x4020000:
            break;
        default:
            Player_ExtraMessage(state, section, data);
            break;
        }
        State_QueueTake(&me.queue);
    }
    if (section != 0 || me.handler != Player_StateScriptedEnter)
        return;
    instance->rotation.z = int16_t(Math_HeadingTo(&instance->position, &p.scriptTarget));
    const int32_t distance =
        Math_ApproxDistance3D(p.scriptTarget.x - instance->position.x, p.scriptTarget.y - instance->position.y,
                              p.scriptTarget.z - instance->position.z);
    if (distance < 2 * GaitSpeed(state))
        Instance_Post(instance, MSG_NEXT, 0);
}

void Player_StateScripted(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const uint32_t id = message->id;
        const uint32_t data = message->data;
        const auto* shorts = HostPointerOf<const int16_t>(data);
        switch (id) {
        case MSG_STATE_ENTER:
            if (data)
                State_CharAnimPlayMode(state, section, 0, 0, 3, 2);
            p.mode = 1;
            p.idleCount = 0;
            g_playerStatics.probeWord = 0x1020008;
            g_playerStatics.forceMode = FORCE_MODE_FREE;
            Player_SetSteeringMode(instance, 0);
            Player_ForceSetVertical(instance, -16);
            break;
        case 0x40016:
            State_CharAnimPlayMode(state, section, 123, 0, 4, 2);
            [[fallthrough]];
        case 0x4000C:
            State_Switch(state, section, Player_StateScriptedEnter, data);
            break;
        case 0x40003:
            if (section == 0)
                if (const auto* record = HostPointerOf<const int32_t>(data))
                    State_AnimPlayAllFrom(instance, HostPointerOf<Instance>(uint32_t(record[1])), record[2], record[3],
                                          record[4], record[5]);
            break;
        case MSG_PLAYER_SHIFT_TARGET:
            if (section == 0)
                if (const auto* record = HostPointerOf<const int32_t>(data))
                    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
                        State_CharAnimPlayMode(state, i, record[1], record[2], record[3], record[4]);
            break;
        case 0x4000D:
            if (section == 0 && shorts) {
                p.turnHeading = shorts[2];
                Player_SetSteeringMode(instance, 13);
            }
            break;
        case 0x40018:
            if (section == 0 && shorts) {
                p.turnPoint = {shorts[0], shorts[1], shorts[2]};
                p.turnHeading = shorts[3];
                Player_SetSteeringMode(instance, 12);
            }
            break;
        case 0x40021:
            p.turnRate = int16_t(data);
            break;
        case 0x40010:
            p.contactFlags &= ~CONTACT_LOOK_POINT;
            g_playerStatics.probeWord &= ~PROBE_HEAD_TRACKING;
            break;
        case 0x40014:
            State_CharAnimPlayMode(state, section, 0, 0, 3, 2);
            break;
        case MSG_PLAYER_STRAFE:
        case 0x4000001:
            break;
        default:
            Player_ExtraMessage(state, section, data);
            break;
        }
        State_QueueTake(&me.queue);
    }
    if (section == 0 && me.handler == Player_StateScripted)
        Player_KeepGaitSpeed(state);
}

void Player_StateWarpGate(CharacterState* state, int32_t section, int32_t)
{
    PlayerRecord& p = g_player;
    Instance* instance = state->instance;
    StateSection& me = state->section[section];
    auto leave = [&]() {
        State_QueuePut(&me.deferred, MSG_NEXT, 0);
        Warp_StopLoopSound();
    };
    while (const Message* message = State_QueuePeek(&me.queue)) {
        const int32_t current = State_CharAnimCurrent(state, section);
        switch (message->id) {
        case MSG_STATE_ENTER:
            Player_StandEntryAnim(state, section, 0);
            g_playerStatics.probeWord = 0x20008;
            p.mode = MODE_WARP;
            g_playerStatics.forceMode = FORCE_MODE_FROZEN;
            p.idleCount = 0;
            if (section == 0) {
                if (Instance* gate = Sensed(SENSE_GATE, SLOT_GATE)) {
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
            if (pad->pressed & PAD_LEFT)
                Warp_SelectPrevious();
            else if (pad->pressed & PAD_RIGHT)
                Warp_SelectNext();
            if (pad->pressed & PAD_UP) {
                if (Warp_IsReady()) {
                    p.tickTimer = 307200;
                    if (Instance* held = Player_HeldObject(instance))
                        Instance_Post(held, 0x800008, 0);
                    State_CharAnimPlayAll(state, ANIM_WARP, 0, 6, 2);
                    if (Warp_IsDestinationHub())
                        Player_ShiftToSpectral(instance);
                } else if (Warp_IsActive() && !(p.storyFlags & STORY_WARP_VOICE)) {
                    p.storyFlags |= STORY_WARP_VOICE;
                    Voice_Queue(WARP_VOICE, 0);
                }
            }
            break;
        }
        case MSG_PLAYER_TICK:
            if (section == 0) {
                State_QueuePut(&me.queue, MSG_NEXT, 0);
                Warp_StopLoopSound();
            }
            Player_StandEntryAnim(state, section, 0);
            break;
        case MSG_BUTTON_DOWN:
        case MSG_PLAYER_INTERACT:
            if (current != ANIM_WARP)
                leave();
            break;
        case MSG_NEXT:
            if (Warp_IsGateBusy()) {
                State_QueuePut(&me.deferred, MSG_NEXT, 0);
                break;
            }
            State_SwitchAll(state, Player_StateStand, State_MakeEntryArgs(0, 0, 3));
            break;
        case 0x40005:
        case 0x100014:
        case MSG_PLAYER_STRAFE:
        case MSG_ANIM_END:
        case 0x10002001:
        case 0x10002002:
        case 0x80000008:
        case 0x80000010:
        case 0x80000020:
            break;
        default:
            Player_DefaultMessage(state, section);
            break;
        }
        State_QueueTake(&me.queue);
    }
    if (section == 0 && me.handler == Player_StateWarpGate)
        Player_KeepGaitSpeed(state);
}

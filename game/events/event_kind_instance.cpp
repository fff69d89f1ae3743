// The instance kind: an instance with its attribute codes, and the side of an instance.
#include "game/events/event_operand_local.h"

#include "engine/core/engine_log.h"
#include "characters/player/scratch_records.h"
#include "engine/core/debug_flags.h"
#include "engine/core/flags4.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_requests.h"
#include "engine/level/game_sound.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/core/random.h"
#include "engine/level/query_ids.h"
#include "engine/level/save_data.h"
#include "engine/sound/sound.h"
#include "engine/level/stream_units.h"
#include "engine/sound/voice.h"
#include "platform/api/console_arithmetic.h"
#include "render/effects.h"
#include "engine/core/translated/hasm_frame.h"
#include "render/translated/hasm_vertex_colours.h"
#include "render/vertex_anim.h"
#include "engine/level/terrain_signals.h"
#include "world/camera.h"
#include "world/spline_motion.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace event_operand;

namespace {

constexpr uint32_t GAME_FLAG_HINT_HOLD = GAME_FLAG_SCRIPTED_INPUT | GAME_FLAG_NO_PAUSE;

// ---- Applying: codes that make the entry something else ----

void ApplyPosition(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Instance* instance = InstanceOf(o);
    const uint32_t point = Query(instance, QUERY_POSITION);
    Replace(Position(point ? *HostPointerOf<MathVector>(point) : instance->position, instance->currentUnit));
}

void ApplyRotation(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Instance* instance = InstanceOf(o);
    const uint32_t angles = Query(instance, QUERY_ROTATION);
    Replace(Rotation(angles ? *HostPointerOf<MathVector>(angles) : instance->rotation));
}

void ApplyPath(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Instance* instance = InstanceOf(o);
    EventOperand path = Make(EVENT_KIND_PATH, o.target);
    path.extra = instance->intro ? instance->intro->multiSpline.address : 0;
    Replace(path);
}

void ApplyAnimRequest(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Instance* instance = InstanceOf(o);
    if (instance->object && instance->object->animationCount > 0)
        Replace(Make(EVENT_KIND_ANIM_REQUEST, o.target));
}

void ApplyModelAnim(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Make(EVENT_KIND_MODEL_ANIM, o.target));
}

void ApplySide(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Make(EVENT_KIND_SIDE, o.target));
}

void ApplySoundEntry(EventOperand& o, int32_t, const int16_t* args, uint32_t)
{
    EventOperand sound = Make(EVENT_KIND_SOUND, o.target);
    sound.mode = 0;
    Replace(sound);
    WaitForSoundEntry(*Event_Top(), args[0]);
}

// ---- Applying: codes that give a number ----

void ApplyWaterBits(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(int32_t(Query(InstanceOf(o), QUERY_WATER)), EVENT_MODE_ALL_BITS));
}

void ApplyModeBitNumber(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(int32_t(Query(InstanceOf(o), QUERY_MODE)), EVENT_MODE_ALL_BITS | EVENT_MODE_BIT_NUMBER));
}

void ApplyAbilityBitNumber(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(int32_t(Query(InstanceOf(o), QUERY_ABILITIES)), EVENT_MODE_ALL_BITS | EVENT_MODE_BIT_NUMBER));
}

void ApplyStanding(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Instance* instance = InstanceOf(o);
    int32_t value = 0;
    const Level* level = Stream_GetLevelOfUnit(instance->standingUnit);
    if (instance->link)
        value = int32_t(instance->link);
    else if (level && level->terrain && instance->standingSection >= 0 &&
             instance->standingSection < level->terrain->sectionCount)
        value = -(instance->standingUnit * 256) - level->terrain->sections.get()[instance->standingSection].id;
    Replace(Event_Number(value));
}

// The number a query answers, for the codes that ask one.
template <uint32_t QUERY> void ApplyQuery(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(int32_t(Query(InstanceOf(o), QUERY))));
}

// A bit of a query's answer.
template <uint32_t QUERY, int32_t BIT> void ApplyQueryBit(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(Bit(Query(InstanceOf(o), QUERY), BIT)));
}

// 1 when the instance flag was set, which reading clears.
template <uint32_t MASK> void ApplyTakeFlag(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(TakeFlag(InstanceOf(o)->flags, MASK)));
}

void ApplyTakeFlag2Bit16(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(TakeFlag(InstanceOf(o)->flags2, 0x10000)));
}

template <int32_t N> void ApplyNumber(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(N));
}

void ApplyUnitId(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(InstanceOf(o)->currentUnit));
}

void ApplyStandsOnSomething(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(InstanceOf(o)->standing ? 1 : 0));
}

void ApplyHeldKind(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    int32_t value = 0;
    if (Instance* other = HostPointerOf<Instance>(Query(InstanceOf(o), QUERY_HELD_OBJECT))) {
        if (Query(other, QUERY_TYPE) & TYPE_PHYSICAL)
            value = (Query(other, QUERY_CLASS) & 3) ? 1 : 2;
        else
            value = 3;
    }
    Replace(Event_Number(value));
}

// ---- Values of kept codes ----

int32_t ValueBothPlanes(const EventOperand& o)
{
    return (InstanceOf(o)->flags & INSTANCE_BOTH_PLANES) ? 1 : 0;
}

int32_t ValueOnePlane(const EventOperand& o)
{
    return (InstanceOf(o)->flags & INSTANCE_BOTH_PLANES) ? 0 : 1;
}

int32_t ValueSpectralShift(const EventOperand& o)
{
    return ShiftIdle() ? Bit(Query(InstanceOf(o), QUERY_PLANE), 1) : 0;
}

int32_t ValueMaterialShift(const EventOperand& o)
{
    return ShiftIdle() ? Bit(Query(InstanceOf(o), QUERY_PLANE), 0) : 0;
}

int32_t ValueSwitchedOn(const EventOperand& o)
{
    return (Query(InstanceOf(o), QUERY_SWITCH_WORD) & 5) == 1;
}

int32_t ValueSwitchedOff(const EventOperand& o)
{
    return (Query(InstanceOf(o), QUERY_SWITCH_WORD) & 9) == 0;
}

template <uint32_t QUERY> int32_t ValueQuery(const EventOperand& o)
{
    return int32_t(Query(InstanceOf(o), QUERY));
}

template <uint32_t QUERY, int32_t BIT> int32_t ValueQueryBit(const EventOperand& o)
{
    return Bit(Query(InstanceOf(o), QUERY), BIT);
}

int32_t ValueHidden(const EventOperand& o)
{
    return (InstanceOf(o)->flags2 & INSTANCE2_HIDDEN) ? 1 : 0;
}

int32_t ValuePlane(const EventOperand& o)
{
    return InstanceOf(o)->plane;
}

int32_t ValueOldPlane(const EventOperand& o)
{
    return InstanceOf(o)->oldPlane;
}

int32_t ValueNotFlag400000(const EventOperand& o)
{
    return (InstanceOf(o)->flags & 0x400000) ? 0 : 1;
}

// ---- Assigning to kept codes ----

void Post(const EventOperand& target, uint32_t message, uint32_t data)
{
    Instance_Post(InstanceOf(target), message, data);
}

// The message a code posts, with 0.
template <uint32_t MESSAGE> void AssignPost(const EventOperand& target, const EventOperand*, bool, int32_t)
{
    Post(target, MESSAGE, 0);
}

// The message a code posts, with the flag.
template <uint32_t MESSAGE> void AssignPostFlag(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Post(target, MESSAGE, flag);
}

// The message a code posts, with the number.
template <uint32_t MESSAGE> void AssignPostNumber(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Post(target, MESSAGE, uint32_t(n));
}

// The message a code posts with a position record of the value, when the value is a position.
template <uint32_t MESSAGE>
void AssignPostPosition(const EventOperand& target, const EventOperand* value, bool, int32_t)
{
    if (value && value->kind == EVENT_KIND_POSITION)
        Post(target, MESSAGE, State_MakePosition(value->point.x, value->point.y, value->point.z));
}

// The message a code posts with a record of the value's three angles, when the value is a rotation.
template <uint32_t MESSAGE>
void AssignPostRotation(const EventOperand& target, const EventOperand* value, bool, int32_t)
{
    if (value && value->kind == EVENT_KIND_ROTATION)
        Post(target, MESSAGE, State_MakePosition(value->point.x, value->point.y, value->point.z));
}

void AssignDeath(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Instance* instance = InstanceOf(target);
    if (n == 0)
        Save_SetKilledBit(instance->id, 0);
    else if (n >= 1 && n <= 7)
        Object_GenericDeath(instance, n);
    else if (n >= 256)
        Instance_Post(instance, MSG_HAZARD_KIND, uint32_t(n - 256));
}

void SetBothPlanes(Instance* instance, bool on)
{
    const bool monster = instance->object && (instance->object->flags2 & OBJECT2_MONSTER);
    const uint32_t second = monster ? 0x30000000 : 0x20000000;
    if (on) {
        instance->flags |= 0x40800;
        instance->flags2 |= second;
    } else {
        instance->flags &= ~0x40800u;
        instance->flags2 &= ~second;
    }
    if (Query(instance, QUERY_TYPE) & (TYPE_GRABBABLE | TYPE_CLINGS | TYPE_HEAVY))
        Instance_Post(instance, MSG_HIDDEN, on);
}

void AssignBothPlanes(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetBothPlanes(InstanceOf(target), flag);
}

void AssignOnePlane(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetBothPlanes(InstanceOf(target), !flag);
}

void AssignSpectralShift(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Post(target, flag ? MSG_SHIFT_TO_SPECTRAL : MSG_SHIFT_TO_MATERIAL, 0);
}

void AssignMaterialShift(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Post(target, flag ? MSG_SHIFT_TO_MATERIAL : MSG_SHIFT_TO_SPECTRAL, 0);
}

void AssignScriptedAction(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    if (n == 1)
        Post(target, MSG_PLAYER_RELAX, 0);
    else if (n == 2)
        Post(target, MSG_PUT_DOWN, 0);
    else if (n == 3)
        Post(target, MSG_SCRIPT_IDLE, 0);
    else if (n == 4)
        Post(target, MSG_STUN, 40960);
}

void SetSwitch(const EventOperand& target, bool on)
{
    if (on != bool(Query(InstanceOf(target), QUERY_SWITCH_WORD) & 1))
        Post(target, MSG_PHYSOBJ_OPERATE, 0);
}

void AssignSwitchedOn(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetSwitch(target, flag);
}

void AssignSwitchedOff(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetSwitch(target, !flag);
}

// Codes 38 and 39 post the disable id or the one after it.
void AssignDisabledOrNext(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Post(target, MSG_PHYSOBJ_DISABLE + (flag ? 1 : 0), 0);
}

void AssignNextOrDisabled(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Post(target, MSG_PHYSOBJ_DISABLE + (flag ? 0 : 1), 0);
}

void AssignBossOrder(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Post(target, MSG_BOSS_ORDER, n == -1 ? 0 : uint32_t(n));
}

void AssignBothPlanesFlag(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Instance* instance = InstanceOf(target);
    instance->flags = flag ? instance->flags | INSTANCE_BOTH_PLANES : instance->flags & ~INSTANCE_BOTH_PLANES;
}

void AssignHidden(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Instance* instance = InstanceOf(target);
    if (flag) {
        instance->flags2 |= INSTANCE2_HIDDEN;
        instance->flags |= 0x40000;
    } else {
        instance->flags2 &= ~INSTANCE2_HIDDEN;
        instance->flags &= ~0x40000u;
    }
}

void AssignMonsterPush(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    static const int32_t shorts[4][2] = {{0, 1}, {1, 0}, {0, 255}, {255, 0}};
    if (n >= 0 && n <= 3)
        Post(target, MSG_PHYSOBJ_MONSTER_PUSH, State_MakeShortsPtr(shorts[n][0], shorts[n][1], 6, nullptr, 0));
}

void AssignEffects(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Instance* instance = InstanceOf(target);
    const Object* object = instance->object;
    if (!object || !object->effects)
        return;
    for (int32_t c = 0; c < object->effectCount; ++c)
        if (n == -1 || n == c)
            Fx_RunEffectCommand(instance, object->effects.get() + 4 * c, 0);
}

void AssignDoubleHealth(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Post(target, MSG_DOUBLE_HEALTH, n != 0);
}

void AssignMoveToPoint(const EventOperand& target, const EventOperand* value, bool flag, int32_t n)
{
    if (value && value->kind == EVENT_KIND_POSITION) {
        AssignPostPosition<MSG_MOVE_TO_POINT>(target, value, flag, n);
        InstanceOf(target)->currentUnit = value->point.unitId;
    }
}

void SetCutscene(const EventOperand& target, bool on)
{
    Instance* instance = InstanceOf(target);
    GameTracker* tracker = Game_GetTracker();
    Instance_Post(instance, MSG_CUTSCENE, on);
    if (instance != tracker->player)
        return;
    if (on) {
        tracker->gameFlags |= GAME_FLAG_HINT_HOLD;
        M().selfSuspended = Event_Suspend(M().pc, 4096);
        Stop();
    } else {
        tracker->gameFlags &= ~GAME_FLAG_HINT_HOLD;
    }
}

void AssignCutscene(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetCutscene(target, flag);
}

void AssignNoCutscene(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetCutscene(target, !flag);
}

void AssignLookAtEnd(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    if (flag)
        Post(target, MSG_LOOK_AT_END, 0);
}

void AssignPlane(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    if (n >= 0)
        InstanceOf(target)->plane = static_cast<uint8_t>(n);
}

void AssignOldPlane(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    if (n >= 0)
        InstanceOf(target)->oldPlane = static_cast<uint8_t>(n);
}

void AssignNotFlag400000(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Instance* instance = InstanceOf(target);
    instance->flags = flag ? instance->flags & ~0x400000u : instance->flags | 0x400000;
}

void AssignSlideAngle(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Post(target, MSG_SLIDE_ANGLE, uint32_t(Hasm_Cos(DegreesToAngle(n))));
}

void AssignAbilityGain(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Post(target, MSG_ABILITY_GAIN, 1u << (n & 31));
}

void AssignHealthDrain(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Post(target, MSG_HEALTH_DRAIN, uint32_t(n * 4096));
}

void AssignManaFull(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Post(target, MSG_MANA_FULL, uint32_t(n * 4096));
    Post(target, MSG_ATTACK_ORDER, uint32_t(n * 4096));
}

void AssignIntroFlag400(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    if (Intro* intro = InstanceOf(target)->intro)
        intro->flags = flag ? intro->flags | 0x400 : intro->flags & ~0x400u;
}

void AssignNotice(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Instance* instance = InstanceOf(target);
    if (n >= 0)
        Instance_Broadcast(instance, 10, MSG_NOTICE, State_MakeMsg1000011(instance, nullptr, n));
}

void AssignHintHold(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    GameTracker* tracker = Game_GetTracker();
    if (InstanceOf(target) == tracker->player)
        tracker->gameFlags =
            flag ? tracker->gameFlags | GAME_FLAG_HINT_HOLD : tracker->gameFlags & ~GAME_FLAG_HINT_HOLD;
}

// Codes kept with neither a value nor an assign do nothing more. 133's assign is listed but the
// code is not kept, so a script never reaches it.
constexpr EventCodeTable INSTANCE_CODES = Event_CodeTable({
    {4, {.apply = KeepCode, .assign = AssignDeath}},
    {5, {.apply = ApplyPosition}},
    {9, {.apply = ApplyRotation}},
    {10, {.apply = KeepCode, .value = ValueBothPlanes, .assign = AssignBothPlanes}},
    {11, {.apply = KeepCode, .value = ValueOnePlane, .assign = AssignOnePlane}},
    {12, {.apply = ApplyPath}},
    {18, {.apply = ApplyWaterBits}},
    {19, {.apply = ApplyModeBitNumber}},
    {20, {.apply = KeepCode, .value = ValueSpectralShift, .assign = AssignSpectralShift}},
    {21, {.apply = KeepCode, .value = ValueMaterialShift, .assign = AssignMaterialShift}},
    {29, {.apply = ApplyAnimRequest}},
    {32, {.apply = KeepCode, .assign = AssignScriptedAction}},
    {33, {.apply = ApplyModelAnim}},
    {36, {.apply = KeepCode, .value = ValueSwitchedOn, .assign = AssignSwitchedOn}},
    {37, {.apply = KeepCode, .value = ValueSwitchedOff, .assign = AssignSwitchedOff}},
    {38, {.apply = KeepCode, .value = ValueQuery<QUERY_SWITCHED_OFF>, .assign = AssignDisabledOrNext}},
    {39, {.apply = KeepCode, .value = ValueQuery<QUERY_SWITCHED_ON>, .assign = AssignNextOrDisabled}},
    {43, {.apply = ApplyStanding}},
    {51, {.apply = KeepCode, .assign = AssignBossOrder}},
    {52, {.apply = KeepCode, .value = ValueBothPlanes, .assign = AssignBothPlanesFlag}},
    {53, {.apply = KeepCode, .value = ValueHidden, .assign = AssignHidden}},
    {54, {.apply = KeepCode, .assign = AssignMonsterPush}},
    {55, {.apply = KeepCode, .assign = AssignEffects}},
    {56, {.apply = ApplyQuery<QUERY_BOSS_PROGRESS>}},
    {57, {.apply = ApplySide}},
    {60, {.apply = ApplyTakeFlag<0x4>}},
    {62, {.apply = KeepCode}},
    {63, {.apply = ApplyNumber<1>}},
    {64, {.apply = KeepCode, .assign = AssignDoubleHealth}},
    {75, {.apply = KeepCode, .assign = AssignPostPosition<MSG_SCRIPT_WALK_TO>}},
    {76, {.apply = KeepCode, .assign = AssignMoveToPoint}},
    {77, {.apply = KeepCode, .assign = AssignPostRotation<MSG_SET_ROTATION>}},
    {78, {.apply = KeepCode, .assign = AssignCutscene}},
    {79, {.apply = KeepCode, .assign = AssignNoCutscene}},
    {80, {.apply = KeepCode, .assign = AssignPostRotation<MSG_SCRIPT_HEADING>}},
    {83, {.apply = KeepCode, .assign = AssignPostPosition<MSG_LOOK_AT_POINT>}},
    {84, {.apply = KeepCode, .assign = AssignLookAtEnd}},
    {85, {.apply = KeepCode, .assign = AssignPostFlag<MSG_PHYSOBJ_RESTING>}},
    {91, {.apply = KeepCode, .value = ValuePlane, .assign = AssignPlane}},
    {92, {.apply = KeepCode, .value = ValueOldPlane, .assign = AssignOldPlane}},
    {94, {.apply = KeepCode, .assign = AssignPostFlag<MSG_PHYSOBJ_OSCILLATION>}},
    {95, {.apply = KeepCode, .assign = AssignPost<MSG_PHYSOBJ_OSCILLATION>}},
    {103, {.apply = KeepCode, .value = ValueNotFlag400000, .assign = AssignNotFlag400000}},
    {106, {.apply = ApplyTakeFlag<0x80000000>}},
    {108, {.apply = KeepCode, .assign = AssignSlideAngle}},
    {109, {.apply = KeepCode, .assign = AssignPost<MSG_WARP_DONE>}},
    {110, {.apply = KeepCode, .assign = AssignPost<MSG_MATERIAL_DEATH>}},
    {111, {.apply = KeepCode, .assign = AssignAbilityGain}},
    {114, {.apply = KeepCode, .assign = AssignPostPosition<MSG_SCRIPT_TARGET>}},
    {116, {.apply = KeepCode, .assign = AssignHealthDrain}},
    {121, {.apply = ApplyTakeFlag<0x8>}},
    {122, {.apply = ApplyTakeFlag<0x10>}},
    {123, {.apply = KeepCode, .assign = AssignPostPosition<MSG_SCRIPT_POINT_HEADING>}},
    {124, {.apply = KeepCode, .assign = AssignManaFull}},
    {125, {.apply = ApplyTakeFlag2Bit16}},
    {EVENT_CODE_SOUND_ENTRY, {.apply = ApplySoundEntry, .words = 1}},
    {133, {.assign = AssignPostNumber<MSG_TURN_RATE>}},
    {137, {.apply = ApplyAbilityBitNumber}},
    {138, {.apply = KeepCode, .assign = AssignIntroFlag400}},
    {139, {.apply = ApplyQueryBit<QUERY_STATUS, 30>}},
    {140, {.apply = KeepCode, .assign = AssignPostNumber<MSG_FLOAT_SPEED>}},
    {141, {.apply = KeepCode, .assign = AssignNotice}},
    {143, {.apply = KeepCode, .value = ValueQueryBit<QUERY_SWITCH_WORD, 2>}},
    {144, {.apply = KeepCode, .value = ValueQueryBit<QUERY_SWITCH_WORD, 3>}},
    {146, {.apply = ApplyNumber<0>}},
    {151, {.apply = ApplyUnitId}},
    {153, {.apply = ApplyStandsOnSomething}},
    {159, {.apply = ApplyQuery<QUERY_FULL_HEALTH>}},
    {160, {.apply = ApplyQueryBit<QUERY_TYPE, 2>}},
    {161, {.apply = ApplyHeldKind}},
    {163, {.apply = KeepCode, .assign = AssignPostNumber<MSG_ATTACK_ORDER>}},
    {164, {.apply = KeepCode, .assign = AssignPost<MSG_ATTACK_ORDER>}},
    {165, {.apply = KeepCode, .assign = AssignHintHold}},
    {166, {.apply = ApplyQueryBit<QUERY_STATUS, 30>}},
    {167, {.apply = ApplyQueryBit<QUERY_STATUS, 26>}},
    {169, {.apply = ApplyQuery<QUERY_HEALTH_PIECES>}},
    {170, {.apply = ApplyQuery<QUERY_MANA>}},
});
static_assert(Event_CodesReadTheirWords(INSTANCE_CODES, EVENT_KIND_INSTANCE));
static_assert(INSTANCE_CODES[EVENT_CODE_SOUND_ENTRY].apply == ApplySoundEntry);

void ApplyInstance(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    if (!InstanceOf(o)) {
        Stop();
        return;
    }
    ApplyCode(INSTANCE_CODES, "instance", o, code, args, resume);
}

int32_t InstanceValue(const EventOperand& o)
{
    const Instance* instance = InstanceOf(o);
    if (!instance)
        return EVENT_UNBOUND_VALUE;
    return o.code == -1 ? instance->id : CodeValue(INSTANCE_CODES, o);
}

void AssignInstance(const EventOperand& target, const EventOperand* value, bool flag, int32_t n)
{
    if (InstanceOf(target))
        AssignCode(INSTANCE_CODES, target, value, flag, n);
}

// ---- The side of an instance ----

void ApplyFarLeft(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(InstanceOf(o)->sideCounter < -1));
}

void ApplyFarRight(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(InstanceOf(o)->sideCounter > 1));
}

constexpr EventCodeTable SIDE_CODES = Event_CodeTable({
    {58, {.apply = ApplyFarLeft}},
    {59, {.apply = ApplyFarRight}},
});
static_assert(Event_CodesReadTheirWords(SIDE_CODES, EVENT_KIND_SIDE));

void ApplySideCode(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    ApplyCode(SIDE_CODES, "side", o, code, args, resume);
}

int32_t SideValue(const EventOperand& o)
{
    const int32_t side = InstanceOf(o)->sideCounter;
    return side < -1 || side > 1;
}

} // namespace

bool event_operand::InstanceKnowsCode(int32_t code)
{
    const EventCodeRow* row = CodeRow(INSTANCE_CODES, code);
    return row && row->apply;
}

const EventKindRow EVENT_INSTANCE_ROW = {ApplyInstance, InstanceValue, AssignInstance};
const EventKindRow EVENT_SIDE_ROW = {ApplySideCode, SideValue, nullptr};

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

bool InstanceKeeps(int32_t code)
{
    return Listed(code, {4,   10,  11,  20,  21,  32,  36,  37,  38,  39,  51,  52,  53,  54,  55,  62,
                         64,  75,  76,  77,  78,  79,  80,  83,  84,  85,  91,  92,  94,  95,  103, 108,
                         109, 110, 111, 114, 116, 123, 124, 138, 140, 141, 143, 144, 163, 164, 165});
}

void ApplyInstance(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    Instance* instance = InstanceOf(o);
    if (!instance) {
        Stop();
        return;
    }
    switch (code) {
    case 5: {
        const uint32_t point = Query(instance, 6);
        Replace(Position(point ? *HostPointerOf<MathVector>(point) : instance->position, instance->currentUnit));
        return;
    }
    case 9: {
        const uint32_t angles = Query(instance, 7);
        Replace(Rotation(angles ? *HostPointerOf<MathVector>(angles) : instance->rotation));
        return;
    }
    case 12: {
        EventOperand path = Make(EVENT_KIND_PATH, o.target);
        path.extra = instance->intro ? instance->intro->multiSpline.address : 0;
        Replace(path);
        return;
    }
    case 18:
        Replace(Event_Number(int32_t(Query(instance, 9)), EVENT_MODE_ALL_BITS));
        return;
    case 19:
        Replace(Event_Number(int32_t(Query(instance, 10)), EVENT_MODE_ALL_BITS | EVENT_MODE_BIT_NUMBER));
        return;
    case 29:
        if (instance->object && instance->object->animationCount > 0)
            Replace(Make(EVENT_KIND_ANIM_REQUEST, o.target));
        return;
    case 33:
        Replace(Make(EVENT_KIND_MODEL_ANIM, o.target));
        return;
    case 43: {
        int32_t value = 0;
        const Level* level = Stream_GetLevelOfUnit(instance->standingUnit);
        if (instance->link)
            value = int32_t(instance->link);
        else if (level && level->terrain && instance->standingSection >= 0 &&
                 instance->standingSection < level->terrain->sectionCount)
            value = -(instance->standingUnit * 256) - level->terrain->sections.get()[instance->standingSection].id;
        Replace(Event_Number(value));
        return;
    }
    case 56:
        Replace(Event_Number(int32_t(Query(instance, 30))));
        return;
    case 57:
        Replace(Make(EVENT_KIND_SIDE, o.target));
        return;
    case 60:
        Replace(Event_Number(TakeFlag(instance->flags, 0x4)));
        return;
    case 106:
        Replace(Event_Number(TakeFlag(instance->flags, 0x80000000)));
        return;
    case 121:
        Replace(Event_Number(TakeFlag(instance->flags, 0x8)));
        return;
    case 122:
        Replace(Event_Number(TakeFlag(instance->flags, 0x10)));
        return;
    case 125:
        Replace(Event_Number(TakeFlag(instance->flags2, 0x10000)));
        return;
    case 63:
        Replace(Event_Number(1));
        return;
    case EVENT_CODE_SOUND_ENTRY: {
        EventOperand sound = Make(EVENT_KIND_SOUND, o.target);
        sound.mode = 0;
        Replace(sound);
        WaitForSoundEntry(*Event_Top(), args[0]);
        return;
    }
    case 137:
        Replace(Event_Number(int32_t(Query(instance, 36)), EVENT_MODE_ALL_BITS | EVENT_MODE_BIT_NUMBER));
        return;
    case 139:
    case 166:
        Replace(Event_Number(Bit(Query(instance, 0), 30)));
        return;
    case 146:
        Replace(Event_Number(0));
        return;
    case 151:
        Replace(Event_Number(instance->currentUnit));
        return;
    case 153:
        Replace(Event_Number(instance->standing ? 1 : 0));
        return;
    case 159:
        Replace(Event_Number(int32_t(Query(instance, 43))));
        return;
    case 169:
        Replace(Event_Number(int32_t(Query(instance, 31))));
        return;
    case 170:
        Replace(Event_Number(int32_t(Query(instance, 32))));
        return;
    case 160:
        Replace(Event_Number(Bit(Query(instance, 1), 2)));
        return;
    case 161: {
        int32_t value = 0;
        if (Instance* other = HostPointerOf<Instance>(Query(instance, 44))) {
            if (Query(other, 1) & 0x20)
                value = (Query(other, 4) & 3) ? 1 : 2;
            else
                value = 3;
        }
        Replace(Event_Number(value));
        return;
    }
    case 167:
        Replace(Event_Number(Bit(Query(instance, 0), 26)));
        return;
    default:
        if (InstanceKeeps(code))
            o.code = code;
        else
            Unknown("instance", code);
        return;
    }
}

int32_t InstanceValue(const EventOperand& o)
{
    Instance* instance = InstanceOf(o);
    if (!instance)
        return EVENT_UNBOUND_VALUE;
    switch (o.code) {
    case -1:
        return instance->id;
    case 10:
    case 52:
        return (instance->flags & INSTANCE_BOTH_PLANES) ? 1 : 0;
    case 11:
        return (instance->flags & INSTANCE_BOTH_PLANES) ? 0 : 1;
    case 20:
        return ShiftIdle() ? Bit(Query(instance, 11), 1) : 0;
    case 21:
        return ShiftIdle() ? Bit(Query(instance, 11), 0) : 0;
    case 36:
        return (Query(instance, 5) & 5) == 1;
    case 37:
        return (Query(instance, 5) & 9) == 0;
    case 38:
        return int32_t(Query(instance, 27));
    case 39:
        return int32_t(Query(instance, 26));
    case 53:
        return (instance->flags2 & INSTANCE2_HIDDEN) ? 1 : 0;
    case 91:
        return instance->plane;
    case 92:
        return instance->oldPlane;
    case 103:
        return (instance->flags & 0x400000) ? 0 : 1;
    case 143:
        return Bit(Query(instance, 5), 2);
    case 144:
        return Bit(Query(instance, 5), 3);
    default:
        return 0;
    }
}

void PostPosition(Instance* instance, uint32_t message, const EventOperand* value)
{
    if (value && value->kind == EVENT_KIND_POSITION)
        Instance_Post(instance, message, State_MakePosition(value->point.x, value->point.y, value->point.z));
}

void AssignInstance(const EventOperand& target, const EventOperand* value, bool flag, int32_t n)
{
    Instance* instance = InstanceOf(target);
    GameTracker* tracker = Game_GetTracker();
    if (!instance)
        return;
    const bool monster = instance->object && (instance->object->flags2 & OBJECT2_MONSTER);
    switch (target.code) {
    case 4:
        if (n == 0)
            Save_SetKilledBit(instance->id, 0);
        else if (n >= 1 && n <= 7)
            Object_GenericDeath(instance, n);
        else if (n >= 256)
            Instance_Post(instance, MSG_HAZARD_KIND, uint32_t(n - 256));
        return;
    case 10:
    case 11: {
        const bool on = target.code == 11 ? !flag : flag;
        const uint32_t second = monster ? 0x30000000 : 0x20000000;
        if (on) {
            instance->flags |= 0x40800;
            instance->flags2 |= second;
        } else {
            instance->flags &= ~0x40800u;
            instance->flags2 &= ~second;
        }
        if (Query(instance, 1) & 0xE)
            Instance_Post(instance, MSG_HIDDEN, on);
        return;
    }
    case 20:
        Instance_Post(instance, MSG_SHIFT_TO_SPECTRAL + (flag ? 0 : 1), 0);
        return;
    case 21:
        Instance_Post(instance, MSG_SHIFT_TO_SPECTRAL + (flag ? 1 : 0), 0);
        return;
    case 32:
        if (n == 1)
            Instance_Post(instance, MSG_PLAYER_RELAX, 0);
        else if (n == 2)
            Instance_Post(instance, MSG_PUT_DOWN, 0);
        else if (n == 3)
            Instance_Post(instance, MSG_SCRIPT_IDLE, 0);
        else if (n == 4)
            Instance_Post(instance, MSG_STUN, 40960);
        return;
    case 36:
    case 37: {
        const bool on = target.code == 37 ? !flag : flag;
        if (on != bool(Query(instance, 5) & 1))
            Instance_Post(instance, MSG_PHYSOBJ_OPERATE, 0);
        return;
    }
    case 38:
        Instance_Post(instance, MSG_PHYSOBJ_DISABLE + (flag ? 1 : 0), 0);
        return;
    case 39:
        Instance_Post(instance, MSG_PHYSOBJ_DISABLE + (flag ? 0 : 1), 0);
        return;
    case 51:
        Instance_Post(instance, MSG_BOSS_ORDER, n == -1 ? 0 : uint32_t(n));
        return;
    case 52:
        instance->flags = flag ? instance->flags | INSTANCE_BOTH_PLANES : instance->flags & ~INSTANCE_BOTH_PLANES;
        return;
    case 53:
        if (flag) {
            instance->flags2 |= INSTANCE2_HIDDEN;
            instance->flags |= 0x40000;
        } else {
            instance->flags2 &= ~INSTANCE2_HIDDEN;
            instance->flags &= ~0x40000u;
        }
        return;
    case 54: {
        static const int32_t shorts[4][2] = {{0, 1}, {1, 0}, {0, 255}, {255, 0}};
        if (n >= 0 && n <= 3)
            Instance_Post(instance, MSG_PHYSOBJ_MONSTER_PUSH, State_MakeShortsPtr(shorts[n][0], shorts[n][1], 6, nullptr, 0));
        return;
    }
    case 55: {
        const Object* object = instance->object;
        if (!object || !object->effects)
            return;
        for (int32_t c = 0; c < object->effectCount; ++c)
            if (n == -1 || n == c)
                Fx_RunEffectCommand(instance, object->effects.get() + 4 * c, 0);
        return;
    }
    case 64:
        Instance_Post(instance, MSG_DOUBLE_HEALTH, n != 0);
        return;
    case 75:
        PostPosition(instance, MSG_SCRIPT_WALK_TO, value);
        return;
    case 83:
        PostPosition(instance, MSG_LOOK_AT_POINT, value);
        return;
    case 114:
        PostPosition(instance, MSG_SCRIPT_TARGET, value);
        return;
    case 123:
        PostPosition(instance, MSG_SCRIPT_POINT_HEADING, value);
        return;
    case 76:
        if (value && value->kind == EVENT_KIND_POSITION) {
            PostPosition(instance, MSG_MOVE_TO_POINT, value);
            instance->currentUnit = value->point.unitId;
        }
        return;
    case 77:
    case 80:
        if (value && value->kind == EVENT_KIND_ROTATION)
            Instance_Post(instance, target.code == 77 ? MSG_SET_ROTATION : MSG_SCRIPT_HEADING,
                          State_MakePosition(value->point.x, value->point.y, value->point.z));
        return;
    case 78:
    case 79: {
        const bool on = target.code == 79 ? !flag : flag;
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
        return;
    }
    case 84:
        if (flag)
            Instance_Post(instance, MSG_LOOK_AT_END, 0);
        return;
    case 85:
        Instance_Post(instance, MSG_PHYSOBJ_RESTING, flag);
        return;
    case 91:
        if (n >= 0)
            instance->plane = static_cast<uint8_t>(n);
        return;
    case 92:
        if (n >= 0)
            instance->oldPlane = static_cast<uint8_t>(n);
        return;
    case 94:
        Instance_Post(instance, MSG_PHYSOBJ_OSCILLATION, flag);
        return;
    case 95:
        Instance_Post(instance, MSG_PHYSOBJ_OSCILLATION, 0);
        return;
    case 103:
        instance->flags = flag ? instance->flags & ~0x400000u : instance->flags | 0x400000;
        return;
    case 108:
        Instance_Post(instance, MSG_SLIDE_ANGLE, uint32_t(Hasm_Cos(DegreesToAngle(n))));
        return;
    case 109:
        Instance_Post(instance, MSG_WARP_DONE, 0);
        return;
    case 110:
        Instance_Post(instance, MSG_MATERIAL_DEATH, 0);
        return;
    case 111:
        Instance_Post(instance, MSG_ABILITY_GAIN, 1u << (n & 31));
        return;
    case 116:
        Instance_Post(instance, MSG_HEALTH_DRAIN, uint32_t(n * 4096));
        return;
    case 124:
        Instance_Post(instance, MSG_MANA_FULL, uint32_t(n * 4096));
        Instance_Post(instance, MSG_ATTACK_ORDER, uint32_t(n * 4096));
        return;
    case 133:
        Instance_Post(instance, MSG_TURN_RATE, uint32_t(n));
        return;
    case 140:
        Instance_Post(instance, MSG_FLOAT_SPEED, uint32_t(n));
        return;
    case 138:
        if (Intro* intro = instance->intro)
            intro->flags = flag ? intro->flags | 0x400 : intro->flags & ~0x400u;
        return;
    case 141:
        if (n >= 0)
            Instance_Broadcast(instance, 10, MSG_NOTICE, State_MakeMsg1000011(instance, nullptr, n));
        return;
    case 163:
        Instance_Post(instance, MSG_ATTACK_ORDER, uint32_t(n));
        return;
    case 164:
        Instance_Post(instance, MSG_ATTACK_ORDER, 0);
        return;
    case 165:
        if (instance == tracker->player)
            tracker->gameFlags =
                flag ? tracker->gameFlags | GAME_FLAG_HINT_HOLD : tracker->gameFlags & ~GAME_FLAG_HINT_HOLD;
        return;
    default:
        return;
    }
}

void ApplySide(EventOperand& o, int32_t code, const int16_t*, uint32_t)
{
    if (code == 58)
        Replace(Event_Number(InstanceOf(o)->sideCounter < -1));
    else if (code == 59)
        Replace(Event_Number(InstanceOf(o)->sideCounter > 1));
    else
        Unknown("side", code);
}

int32_t SideValue(const EventOperand& o)
{
    const int32_t side = InstanceOf(o)->sideCounter;
    return side < -1 || side > 1;
}

static_assert(Event_AttributeArgCount(EVENT_KIND_INSTANCE, EVENT_CODE_SOUND_ENTRY) == 1);

} // namespace

const EventKindRow EVENT_INSTANCE_ROW = {ApplyInstance, InstanceValue, AssignInstance};
const EventKindRow EVENT_SIDE_ROW = {ApplySide, SideValue, nullptr};

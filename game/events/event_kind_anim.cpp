// The animation kinds: an instance's animation request and its model animation.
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
#include "engine/level/message_ids.h"
#include "engine/level/level.h"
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

void PostRequest(Instance* instance, int32_t mode)
{
    if (instance->requestTarget)
        Instance_Post(instance, MSG_PLAY_SOURCE_ANIMATION,
                      State_MakeMsg40003(instance, instance->requestTarget, instance->requestAnimation,
                                         instance->requestFrame, instance->requestBlend, mode));
    else
        Instance_Post(instance, MSG_PLAY_ANIMATION,
                      State_MakeMsg8000008(instance, instance->requestAnimation, instance->requestFrame,
                                           instance->requestBlend, mode));
}

void ClearRequest(Instance* instance)
{
    instance->requestTarget = nullptr;
    instance->requestAnimation = instance->requestFrame = instance->requestBlend = instance->requestFollowUp = 0;
}

int32_t AnimRequestValue(const EventOperand& o)
{
    switch (o.code) {
    case 14:
    case -1:
        return 1;
    case 15:
    case 40:
        return int32_t(Query(InstanceOf(o), 18));
    case 30:
        return int32_t(Query(InstanceOf(o), 17));
    default:
        return 0;
    }
}

void AssignAnimRequest(const EventOperand& target, const EventOperand* value, bool flag, int32_t n)
{
    Instance* instance = InstanceOf(target);
    switch (target.code) {
    case 13:
    case 41:
    case 14: {
        const bool on = target.code == 14 ? !flag : flag;
        if (on)
            PostRequest(instance, 1);
        else
            Instance_Post(instance, MSG_ANIM_MODE, 0);
        ClearRequest(instance);
        return;
    }
    case 15:
    case 40:
        if (value)
            instance->requestFrame = static_cast<int16_t>(n);
        return;
    case 30:
        instance->requestAnimation = static_cast<int16_t>(n);
        return;
    case 42:
        PostRequest(instance, 2);
        ClearRequest(instance);
        return;
    case 101:
        if (value && value->kind == EVENT_KIND_INSTANCE)
            instance->requestTarget = InstanceOf(*value);
        else
            Stop();
        return;
    case 102:
        instance->requestBlend = static_cast<int16_t>(n);
        return;
    case 107:
        PostRequest(instance, 0);
        if (instance->requestFollowUp > 0)
            Instance_Post(instance, MSG_ANIM_CALLBACK_DATA, uint32_t(instance->requestFollowUp));
        ClearRequest(instance);
        return;
    case 132:
        instance->requestFollowUp = static_cast<int16_t>(n);
        return;
    default:
        return;
    }
}

void ApplyFirst(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    ApplyFirstCode(o, code, args);
}

int32_t ModelAnimValue(const EventOperand& o)
{
    Instance* instance = InstanceOf(o);
    switch (o.code) {
    case 13:
    case 41:
        return (instance->flags & 0x80) ? 0 : 1;
    case 14:
        return (instance->flags & 0x80) ? 1 : 0;
    case 15:
    case 40: {
        // The record that the current model refers to: words 2 (frames) and 3 (counter steps a frame).
        const int16_t* record = HostPointerOf<int16_t>(o.extra);
        if (!record)
            return 0;
        return Div_SignedRemainder(Div_Signed(instance->modelAnimCounter, record[3]), record[2]);
    }
    case 17:
    case -1:
        return 1;
    default:
        return 0;
    }
}

void AssignModelAnim(const EventOperand& target, const EventOperand*, bool flag, int32_t n)
{
    Instance* instance = InstanceOf(target);
    if (target.code == 13 || target.code == 41 || target.code == 14) {
        const bool run = target.code == 14 ? !flag : flag;
        instance->flags = run ? instance->flags & ~0x80u : instance->flags | 0x80;
    } else if (target.code == 15 || target.code == 40) {
        instance->modelAnimCounter = static_cast<int16_t>(n);
    }
}

} // namespace

const EventKindRow EVENT_ANIM_REQUEST_ROW = {ApplyFirst, AnimRequestValue, AssignAnimRequest};
const EventKindRow EVENT_MODEL_ANIM_ROW = {ApplyFirst, ModelAnimValue, AssignModelAnim};

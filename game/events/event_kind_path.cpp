// The path kind: an instance's spline, its frame, play and loop modes.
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

void ApplyPath(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    Instance* instance = InstanceOf(o);
    switch (code) {
    case EVENT_CODE_CLIP: {
        if (args[0] == -1 && args[1] == -1) {
            instance->splineControl &= ~SPLINE_CONTROL_CLIP;
            return;
        }
        const int32_t count = Spline_GetInstanceFrameCount(instance);
        instance->splineClipStart = static_cast<int16_t>(args[0] < 0 ? 0 : args[0]);
        instance->splineClipEnd = static_cast<int16_t>(args[1] > count ? count : args[1]);
        instance->splineControl |= SPLINE_CONTROL_CLIP;
        return;
    }
    case 34:
        o.mode |= 4;
        return;
    case 35:
        o.mode |= 8;
        return;
    default:
        o.code = code;
        return;
    }
}

int32_t PathValue(const EventOperand& o)
{
    Instance* instance = InstanceOf(o);
    switch (o.code) {
    case 13:
    case 41:
        return (instance->flags & INSTANCE_SPLINE_PLAYING) ? 1 : 0;
    case 14:
        return (instance->flags & INSTANCE_SPLINE_PLAYING) ? 0 : 1;
    case 15:
    case 40:
        return Spline_GetInstanceFrame(instance);
    case 17:
        return (instance->flags & INSTANCE_SPLINE_BACKWARDS) ? -1 : 1;
    case 22:
        return Spline_GetInstanceFrameCount(instance);
    case -1:
        return 1;
    default:
        return 0;
    }
}

void SetSplineMode(Instance* instance, uint16_t controlBit)
{
    instance->splineControl = static_cast<uint16_t>((instance->splineControl & ~0x70) | controlBit);
}

void AssignPath(const EventOperand& target, const EventOperand*, bool flag, int32_t n)
{
    Instance* instance = InstanceOf(target);
    auto setPlaying = [&](bool on) {
        instance->flags = on ? instance->flags | INSTANCE_SPLINE_PLAYING : instance->flags & ~INSTANCE_SPLINE_PLAYING;
    };
    auto setBackwards = [&](bool on) {
        instance->flags =
            on ? instance->flags | INSTANCE_SPLINE_BACKWARDS : instance->flags & ~INSTANCE_SPLINE_BACKWARDS;
    };
    switch (target.code) {
    case 13:
    case 41:
        setPlaying(flag);
        return;
    case 14:
        setPlaying(!flag);
        return;
    case 15:
    case 40:
        if (n != -1) {
            Spline_SetInstanceFrame(instance, n);
            setPlaying(false);
        }
        return;
    case 16:
        SetSplineMode(instance, n == 1 ? 0x10 : n == 2 ? 0x20 : 0x40);
        Spline_SetLoopMode(instance, n == 1 ? 1 : n == 2 ? 2 : 4);
        return;
    case 17:
        setBackwards(n <= 0);
        return;
    case 28: {
        const int32_t count = Spline_GetInstanceFrameCount(instance);
        const int32_t frame = n < 0 ? 0 : n > count ? count : n;
        const int32_t current = Spline_GetInstanceFrame(instance);
        if (frame == current) {
            Spline_SetInstanceFrame(instance, frame);
            setPlaying(false);
            return;
        }
        instance->splineControl |= SPLINE_CONTROL_PLAY_TO;
        setPlaying(true);
        instance->splineTarget = static_cast<int16_t>(frame);
        if (frame < current) {
            if (!(target.mode & 4)) {
                setBackwards(true);
                return;
            }
            Spline_SetLoopMode(instance, 2);
            SetSplineMode(instance, 0x20);
            setBackwards(false);
        } else if (target.mode & 8) {
            Spline_SetLoopMode(instance, 2);
            SetSplineMode(instance, 0x20);
            setBackwards(true);
        } else {
            setBackwards(false);
        }
        return;
    }
    default:
        return;
    }
}

static_assert(Event_AttributeArgCount(EVENT_KIND_PATH, EVENT_CODE_CLIP) == 2);

} // namespace

const EventKindRow EVENT_PATH_ROW = {ApplyPath, PathValue, AssignPath};

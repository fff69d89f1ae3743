// The camera kind: the script camera's modes, locks, target, distance and roll.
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

void ApplyCamera(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    if (Listed(code, {9, 16, 67, 68, 69, 70, 71, 72, 73, 104})) {
        o.code = code;
    } else if (code == EVENT_CODE_SHAKE) {
        // Two arguments: strength, then time in hundredths of the camera's units.
        Camera_Shake(args[1] / 100, args[0]);
        PopTop();
    } else if (code == EVENT_CODE_ROLL_OVER) {
        o.code = code;
        o.args[0] = args[0];
    } else if (code == 117) {
        Replace(Event_Number(Camera_IsScriptLocked() ? 1 : 0));
    } else {
        Unknown("camera", code);
    }
}

void AssignCamera(const EventOperand& target, const EventOperand* value, bool, int32_t n)
{
    const bool given = value != nullptr;
    switch (target.code) {
    case 9:
        if (given)
            Camera_SetRotation(DegreesToAngle(-n));
        return;
    case 70:
        if (given)
            Camera_SetTilt(DegreesToAngle(-n));
        return;
    case 16:
        if (given)
            Camera_SetMode(n);
        return;
    case 67:
        if (given)
            Camera_Lock(n);
        return;
    case 68:
    case 69: {
        const Intro* intro = nullptr;
        if (value && value->kind == EVENT_KIND_INSTANCE && InstanceOf(*value))
            intro = InstanceOf(*value)->intro;
        else if (value && value->kind == EVENT_KIND_INTRO)
            intro = HostPointerOf<Intro>(value->target);
        if (intro) {
            uint32_t word = 0;
            std::memcpy(&word, reinterpret_cast<const uint8_t*>(intro) + 56, 4);
            Camera_SetScriptIntro(target.code - 68, word);
        }
        return;
    }
    case 71:
        if (given)
            Camera_SetDistance(n);
        return;
    case 72:
        Camera_PopMode();
        return;
    case 73:
        if (value && value->kind == EVENT_KIND_INSTANCE)
            Camera_SetTarget(InstanceOf(*value));
        return;
    case 104:
        if (given)
            Camera_SetRoll(DegreesToAngle(n), 0);
        return;
    case EVENT_CODE_ROLL_OVER:
        if (given)
            Camera_SetRoll(DegreesToAngle(n), target.args[0]);
        return;
    default:
        return;
    }
}

// The words the codes above read.
static_assert(Event_AttributeArgCount(EVENT_KIND_CAMERA, EVENT_CODE_SHAKE) == 2 &&
              Event_AttributeArgCount(EVENT_KIND_CAMERA, EVENT_CODE_ROLL_OVER) == 1);

} // namespace

const EventKindRow EVENT_CAMERA_ROW = {ApplyCamera, nullptr, AssignCamera};

// The intro kind: an instance's placement in its unit, before or instead of the instance.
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

void ApplyIntro(EventOperand& o, int32_t code, const int16_t*, uint32_t)
{
    Intro* intro = HostPointerOf<Intro>(o.target);
    // 10, 11, 20 and 21 are read and assigned below, so they are kept as well.
    if (Listed(code, {4, 10, 11, 20, 21, 62, 138, 146, 160, 166})) {
        o.code = code;
        return;
    }
    switch (code) {
    case 5:
        if (intro->flags & INTRO_OBJECT_MISSING) {
            const StreamUnit* unit = UnitHolding(o.target);
            Replace(Position(intro->position, unit ? unit->unitId : 0));
        } else {
            Stop();
        }
        return;
    case 9:
        Replace(Rotation(intro->rotation));
        return;
    case 63:
        Replace(Event_Number(0));
        return;
    default:
        Unknown("intro", code);
        Stop();
        return;
    }
}

int32_t IntroValue(const EventOperand& o)
{
    const Intro* intro = HostPointerOf<Intro>(o.target);
    switch (o.code) {
    case -1:
        return 1;
    case 10:
        return (intro->flags & INTRO_HIDDEN) ? 1 : 0;
    case 11:
        return (intro->flags & INTRO_HIDDEN) ? 0 : 1;
    case 146:
    case 166:
        return (intro->flags & INTRO_BORN) ? 1 : 0;
    case 20:
    case 21:
        return -1;
    default:
        return 0;
    }
}

void AssignIntro(const EventOperand& target, const EventOperand*, bool flag, int32_t n)
{
    Intro* intro = HostPointerOf<Intro>(target.target);
    switch (target.code) {
    case 4:
        if (n == 0)
            Save_SetKilledBit(intro->id, 0);
        return;
    case 10:
    case 11: {
        const bool on = target.code == 11 ? !flag : flag;
        if (on)
            intro->flags = (intro->flags | INTRO_HIDDEN) & ~INTRO_BORN;
        else
            intro->flags &= ~INTRO_HIDDEN;
        return;
    }
    case 62: {
        const StreamUnit* unit = UnitHolding(target.target);
        if (!unit || !Instance_BirthFromIntro(intro, unit->unitId))
            Stop();
        return;
    }
    case 138:
        intro->flags = flag ? intro->flags | 0x400 : intro->flags & ~0x400u;
        return;
    default:
        return;
    }
}

} // namespace

const EventKindRow EVENT_INTRO_ROW = {ApplyIntro, IntroValue, AssignIntro};

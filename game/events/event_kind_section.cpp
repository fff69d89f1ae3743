// The section kind: a terrain section with its unit, its flags and its slides.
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

void ApplySection(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    ApplyFirstCode(o, code, args);
}

int32_t SectionValue(const EventOperand& o)
{
    TerrainSection* section = HostPointerOf<TerrainSection>(o.target);
    const StreamUnit* unit = HostPointerOf<StreamUnit>(o.extra);
    switch (o.code) {
    case 10:
        return (section->flags & 3) == 3;
    case 11:
        return (section->flags & 3) != 3;
    case 52:
        return section->flags & 1;
    case 53:
        return (section->flags >> 1) & 1;
    case 60:
        return TakeFlag16(section->flags, 0x800);
    case 106:
        return TakeFlag16(section->flags, 0x400);
    case 115:
        return (section->flags >> 6) & 1;
    case 149:
        return (section->flags >> 5) & 1;
    case -1:
        return -section->id - (unit ? unit->unitId : 0) * 256;
    default:
        return 0;
    }
}

void AssignSection(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    TerrainSection* section = HostPointerOf<TerrainSection>(target.target);
    StreamUnit* unit = HostPointerOf<StreamUnit>(target.extra);
    auto setBits = [&](uint16_t mask, bool on) {
        section->flags = static_cast<uint16_t>(on ? section->flags | mask : section->flags & ~mask);
    };
    switch (target.code) {
    case 10:
        setBits(3, flag);
        return;
    case 11:
        setBits(3, !flag);
        return;
    case 52:
        setBits(0x1, flag);
        return;
    case 53:
        setBits(0x2, flag);
        return;
    case 115:
        setBits(0x40, flag);
        return;
    case 149:
        setBits(0x20, flag);
        return;
    case EVENT_CODE_SLIDE:
    case EVENT_CODE_SLIDE_WATER:
        Event_StartSlide(section, unit, target.args[0], target.args[1], target.code == EVENT_CODE_SLIDE_WATER);
        return;
    case EVENT_CODE_MOVE:
    case EVENT_CODE_MOVE_WATER: {
        const int32_t difference = target.args[0] - section->offset.z;
        section->offset.z = target.args[0];
        Stream_MoveSection(unit && unit->level ? unit->level->terrain.get() : nullptr, section,
                           {0, 0, int16_t(difference)});
        if (target.code == EVENT_CODE_MOVE_WATER && unit && unit->level) {
            unit->level->waterLevel += difference;
            if (unit->level->terrain)
                unit->level->terrain->flags |= TERRAIN_FLAG_SLID | TERRAIN_FLAG_MOVED;
        }
        return;
    }
    default:
        return;
    }
}

// The words the codes above read (kept by the apply with the code).
static_assert(Event_AttributeArgCount(EVENT_KIND_SECTION, EVENT_CODE_SLIDE) == 2 &&
              Event_AttributeArgCount(EVENT_KIND_SECTION, EVENT_CODE_SLIDE_WATER) == 2 &&
              Event_AttributeArgCount(EVENT_KIND_SECTION, EVENT_CODE_MOVE) == 1 &&
              Event_AttributeArgCount(EVENT_KIND_SECTION, EVENT_CODE_MOVE_WATER) == 1);

} // namespace

const EventKindRow EVENT_SECTION_ROW = {ApplySection, SectionValue, AssignSection};

// The kinds of a unit's own records: the unit, its events, signal lists, saved variables and vertex groups.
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

void ApplyUnit(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    StreamUnit* row = HostPointerOf<StreamUnit>(o.target);
    if (!row || !row->level) {
        Stop();
        return;
    }
    if (code == EVENT_CODE_VARIABLE) {
        // An index outside the six unit variables gives nothing; the statement goes on without it.
        if (args[0] >= 0 && args[0] < 6)
            Replace(Variable(EVENT_KIND_VARIABLE16, &row->variables[args[0]]));
        else
            PopTop();
    } else if (code == 65) {
        // The level keeps its water height in a full word.
        Replace(Variable(EVENT_KIND_VARIABLE32, &row->level->waterLevel));
    } else if (code == 112 || code == 113) {
        o.code = code;
    } else {
        Unknown("unit", code);
    }
}

int32_t UnitValue(const EventOperand& o)
{
    return o.value;
}

void AssignUnit(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    StreamUnit* row = HostPointerOf<StreamUnit>(target.target);
    if (!row || !row->level)
        return;
    if (target.code == 112) {
        row->fogFar = row->level->fogFar = static_cast<int16_t>(n);
    } else if (target.code == 113) {
        row->fogNear = row->level->fogNear = static_cast<int16_t>(n);
    }
}

void ApplyEvent(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    EventRecord* record = HostPointerOf<EventRecord>(o.target);
    if (code == EVENT_CODE_VARIABLE) {
        if (args[0] >= 0 && args[0] < EVENT_VARIABLE_COUNT)
            Replace(Variable(EVENT_KIND_VARIABLE16, &record->variables[args[0]]));
        else
            PopTop();
    } else if (code == 26) {
        if (record->step == 0)
            record->step = 1;
    } else {
        Unknown("event", code);
    }
}

void ApplySignals(EventOperand& o, int32_t code, const int16_t*, uint32_t)
{
    if (code == 26) {
        o.code = code;
    } else if (code == 50) {
        uint16_t flags = 0;
        std::memcpy(&flags, HostPointerOf<uint8_t>(o.target) + 6, 2);
        Replace(Event_Number(flags & 1));
    } else {
        Unknown("signals", code);
    }
}

void AssignSignals(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    if (target.code == 26)
        Signal_RunListIf(Game_GetTracker()->player, HostPointerOf<uint8_t>(target.target) + SIGNAL_LIST_HEADER, flag);
}

void ApplySavedVariables(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    if (code != EVENT_CODE_VARIABLE) {
        Unknown("saved variables", code);
        return;
    }
    uint8_t* saved = HostPointerOf<uint8_t>(o.target);
    const int32_t i = args[0];
    if (!saved) {
        Replace(Event_Number(0));
    } else if (i < 0 || i >= EVENT_VARIABLE_COUNT) {
        PopTop();
    } else if (saved[0] == 2) {
        Replace(Variable(EVENT_KIND_VARIABLE16, saved + 6 + 2 * i));
    } else {
        Replace(Variable(EVENT_KIND_VARIABLE8, saved + 5 + i));
    }
}

int32_t SavedVariablesValue(const EventOperand&)
{
    return 0;
}

void ApplyVertexGroup(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    ApplyFirstCode(o, code, args);
}

int32_t VertexGroupValue(const EventOperand& o)
{
    const VertexAnimGroup* group = HostPointerOf<VertexAnimGroup>(o.target);
    switch (o.code) {
    case 13:
        return (group->flags & VERTEX_GROUP_PAUSED) ? 0 : 1;
    case 14:
        return (group->flags & VERTEX_GROUP_PAUSED) ? 1 : 0;
    case 99:
        return group->selectedTable;
    case 100:
        return Div_SignedRemainder(group->frame, VertexAnim_TableLength(group));
    case -1:
        return 1;
    default:
        return 0;
    }
}

void AssignVertexGroup(const EventOperand& target, const EventOperand*, bool flag, int32_t n)
{
    VertexAnimGroup* group = HostPointerOf<VertexAnimGroup>(target.target);
    Level* level = HostPointerOf<Level>(target.extra);
    switch (target.code) {
    case 13:
    case 14: {
        const bool run = target.code == 14 ? !flag : flag;
        group->flags =
            static_cast<uint16_t>(run ? group->flags & ~VERTEX_GROUP_PAUSED : group->flags | VERTEX_GROUP_PAUSED);
        return;
    }
    case 99:
    case 100:
        if (target.code == 99 && n >= 0 && n < group->tableCount)
            VertexAnim_SelectTable(level, group, n);
        if (target.code == 100 && n != -1)
            group->frame = n;
        if (group->flags & VERTEX_GROUP_PAUSED)
            Hasm_AnimateVertexColourGroup(level, group);
        return;
    default:
        return;
    }
}

// The words the codes above read.
static_assert(Event_AttributeArgCount(EVENT_KIND_UNIT, EVENT_CODE_VARIABLE) == 1 &&
              Event_AttributeArgCount(EVENT_KIND_EVENT, EVENT_CODE_VARIABLE) == 1 &&
              Event_AttributeArgCount(EVENT_KIND_SAVED_VARIABLES, EVENT_CODE_VARIABLE) == 1);

} // namespace

const EventKindRow EVENT_UNIT_ROW = {ApplyUnit, UnitValue, AssignUnit};
const EventKindRow EVENT_EVENT_ROW = {ApplyEvent, nullptr, nullptr};
const EventKindRow EVENT_SIGNALS_ROW = {ApplySignals, nullptr, AssignSignals};
const EventKindRow EVENT_SAVED_VARIABLES_ROW = {ApplySavedVariables, SavedVariablesValue, nullptr};
const EventKindRow EVENT_VERTEX_GROUP_ROW = {ApplyVertexGroup, VertexGroupValue, AssignVertexGroup};

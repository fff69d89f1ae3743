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

// ---- The unit ----

StreamUnit* UnitRowOf(const EventOperand& o)
{
    return HostPointerOf<StreamUnit>(o.target);
}

void ApplyUnitVariable(EventOperand& o, int32_t, const int16_t* args, uint32_t)
{
    // An index outside the six unit variables gives nothing; the statement goes on without it.
    if (args[0] >= 0 && args[0] < 6)
        Replace(Variable(EVENT_KIND_VARIABLE16, &UnitRowOf(o)->variables[args[0]]));
    else
        PopTop();
}

void ApplyWaterHeight(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    // The level keeps its water height in a full word.
    Replace(Variable(EVENT_KIND_VARIABLE32, &UnitRowOf(o)->level->waterLevel));
}

void AssignFogFar(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    StreamUnit* row = UnitRowOf(target);
    row->fogFar = row->level->fogFar = static_cast<int16_t>(n);
}

void AssignFogNear(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    StreamUnit* row = UnitRowOf(target);
    row->fogNear = row->level->fogNear = static_cast<int16_t>(n);
}

constexpr EventCodeTable UNIT_CODES = Event_CodeTable({
    {EVENT_CODE_VARIABLE, {.apply = ApplyUnitVariable, .words = 1}},
    {65, {.apply = ApplyWaterHeight}},
    {112, {.apply = KeepCode, .assign = AssignFogFar}},
    {113, {.apply = KeepCode, .assign = AssignFogNear}},
});
static_assert(Event_CodesReadTheirWords(UNIT_CODES, EVENT_KIND_UNIT));

void ApplyUnit(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    const StreamUnit* row = UnitRowOf(o);
    if (!row || !row->level) {
        Stop();
        return;
    }
    ApplyCode(UNIT_CODES, "unit", o, code, args, resume);
}

int32_t UnitValue(const EventOperand& o)
{
    return o.value;
}

void AssignUnit(const EventOperand& target, const EventOperand* value, bool flag, int32_t n)
{
    const StreamUnit* row = UnitRowOf(target);
    if (row && row->level)
        AssignCode(UNIT_CODES, target, value, flag, n);
}

// ---- The event ----

void ApplyEventVariable(EventOperand& o, int32_t, const int16_t* args, uint32_t)
{
    EventRecord* record = HostPointerOf<EventRecord>(o.target);
    if (args[0] >= 0 && args[0] < EVENT_VARIABLE_COUNT)
        Replace(Variable(EVENT_KIND_VARIABLE16, &record->variables[args[0]]));
    else
        PopTop();
}

void ApplyStartSequence(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    EventRecord* record = HostPointerOf<EventRecord>(o.target);
    if (record->step == 0)
        record->step = 1;
}

constexpr EventCodeTable EVENT_CODES = Event_CodeTable({
    {EVENT_CODE_VARIABLE, {.apply = ApplyEventVariable, .words = 1}},
    {26, {.apply = ApplyStartSequence}},
});
static_assert(Event_CodesReadTheirWords(EVENT_CODES, EVENT_KIND_EVENT));

void ApplyEvent(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    ApplyCode(EVENT_CODES, "event", o, code, args, resume);
}

// ---- The signal list ----

void ApplyRanThisFrame(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    uint16_t flags = 0;
    std::memcpy(&flags, HostPointerOf<uint8_t>(o.target) + 6, 2);
    Replace(Event_Number(flags & 1));
}

void AssignRun(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Signal_RunListIf(Game_GetTracker()->player, HostPointerOf<uint8_t>(target.target) + SIGNAL_LIST_HEADER, flag);
}

constexpr EventCodeTable SIGNALS_CODES = Event_CodeTable({
    {26, {.apply = KeepCode, .assign = AssignRun}},
    {50, {.apply = ApplyRanThisFrame}},
});
static_assert(Event_CodesReadTheirWords(SIGNALS_CODES, EVENT_KIND_SIGNALS));

void ApplySignals(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    ApplyCode(SIGNALS_CODES, "signals", o, code, args, resume);
}

// ---- The saved variables ----

void ApplySavedVariable(EventOperand& o, int32_t, const int16_t* args, uint32_t)
{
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

constexpr EventCodeTable SAVED_VARIABLES_CODES = Event_CodeTable({
    {EVENT_CODE_VARIABLE, {.apply = ApplySavedVariable, .words = 1}},
});
static_assert(Event_CodesReadTheirWords(SAVED_VARIABLES_CODES, EVENT_KIND_SAVED_VARIABLES));

void ApplySavedVariables(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    ApplyCode(SAVED_VARIABLES_CODES, "saved variables", o, code, args, resume);
}

int32_t SavedVariablesValue(const EventOperand&)
{
    return 0;
}

// ---- The vertex-animation group ----

VertexAnimGroup* GroupOf(const EventOperand& o)
{
    return HostPointerOf<VertexAnimGroup>(o.target);
}

void ApplyVertexGroup(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    ApplyFirstCode(o, code, args);
}

int32_t ValueRunning(const EventOperand& o)
{
    return (GroupOf(o)->flags & VERTEX_GROUP_PAUSED) ? 0 : 1;
}

int32_t ValuePaused(const EventOperand& o)
{
    return (GroupOf(o)->flags & VERTEX_GROUP_PAUSED) ? 1 : 0;
}

int32_t ValueTable(const EventOperand& o)
{
    return GroupOf(o)->selectedTable;
}

int32_t ValueFrame(const EventOperand& o)
{
    const VertexAnimGroup* group = GroupOf(o);
    return Div_SignedRemainder(group->frame, VertexAnim_TableLength(group));
}

void SetRunning(VertexAnimGroup* group, bool run)
{
    group->flags =
        static_cast<uint16_t>(run ? group->flags & ~VERTEX_GROUP_PAUSED : group->flags | VERTEX_GROUP_PAUSED);
}

void AssignRunning(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetRunning(GroupOf(target), flag);
}

void AssignPaused(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetRunning(GroupOf(target), !flag);
}

// A paused group is recoloured at once.
void Recolour(const EventOperand& target)
{
    VertexAnimGroup* group = GroupOf(target);
    if (group->flags & VERTEX_GROUP_PAUSED)
        Hasm_AnimateVertexColourGroup(HostPointerOf<Level>(target.extra), group);
}

void AssignTable(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    VertexAnimGroup* group = GroupOf(target);
    if (n >= 0 && n < group->tableCount)
        VertexAnim_SelectTable(HostPointerOf<Level>(target.extra), group, n);
    Recolour(target);
}

void AssignFrame(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    if (n != -1)
        GroupOf(target)->frame = n;
    Recolour(target);
}

// The first code is kept whatever it is; the rows give the kept code's value and assign.
constexpr EventCodeTable VERTEX_GROUP_CODES = Event_CodeTable({
    {13, {.value = ValueRunning, .assign = AssignRunning}},
    {14, {.value = ValuePaused, .assign = AssignPaused}},
    {99, {.value = ValueTable, .assign = AssignTable}},
    {100, {.value = ValueFrame, .assign = AssignFrame}},
});
static_assert(Event_CodesReadTheirWords(VERTEX_GROUP_CODES, EVENT_KIND_VERTEX_GROUP));

} // namespace

const EventKindRow EVENT_UNIT_ROW = {ApplyUnit, UnitValue, AssignUnit};
const EventKindRow EVENT_EVENT_ROW = {ApplyEvent, nullptr, nullptr};
const EventKindRow EVENT_SIGNALS_ROW = {ApplySignals, nullptr, AssignByCode<SIGNALS_CODES>};
const EventKindRow EVENT_SAVED_VARIABLES_ROW = {ApplySavedVariables, SavedVariablesValue, nullptr};
const EventKindRow EVENT_VERTEX_GROUP_ROW = {ApplyVertexGroup, ValueByCode<VERTEX_GROUP_CODES>,
                                             AssignByCode<VERTEX_GROUP_CODES>};

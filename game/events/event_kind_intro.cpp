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

Intro* IntroOf(const EventOperand& o)
{
    return HostPointerOf<Intro>(o.target);
}

void ApplyPosition(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    const Intro* intro = IntroOf(o);
    if (intro->flags & INTRO_OBJECT_MISSING) {
        const StreamUnit* unit = UnitHolding(o.target);
        Replace(Position(intro->position, unit ? unit->unitId : 0));
    } else {
        Stop();
    }
}

void ApplyRotation(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    Replace(Rotation(IntroOf(o)->rotation));
}

void ApplyZero(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(0));
}

int32_t ValueHidden(const EventOperand& o)
{
    return (IntroOf(o)->flags & INTRO_HIDDEN) ? 1 : 0;
}

int32_t ValueShown(const EventOperand& o)
{
    return (IntroOf(o)->flags & INTRO_HIDDEN) ? 0 : 1;
}

int32_t ValueBorn(const EventOperand& o)
{
    return (IntroOf(o)->flags & INTRO_BORN) ? 1 : 0;
}

int32_t ValueNoShift(const EventOperand&)
{
    return -1;
}

void AssignRevive(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    if (n == 0)
        Save_SetKilledBit(IntroOf(target)->id, 0);
}

void SetHidden(Intro* intro, bool on)
{
    if (on)
        intro->flags = (intro->flags | INTRO_HIDDEN) & ~INTRO_BORN;
    else
        intro->flags &= ~INTRO_HIDDEN;
}

void AssignHidden(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetHidden(IntroOf(target), flag);
}

void AssignShown(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetHidden(IntroOf(target), !flag);
}

void AssignBirth(const EventOperand& target, const EventOperand*, bool, int32_t)
{
    const StreamUnit* unit = UnitHolding(target.target);
    if (!unit || !Instance_BirthFromIntro(IntroOf(target), unit->unitId))
        Stop();
}

void AssignFlag400(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    Intro* intro = IntroOf(target);
    intro->flags = flag ? intro->flags | 0x400 : intro->flags & ~0x400u;
}

// 10, 11, 20 and 21 are read and assigned, so they are kept as well.
constexpr EventCodeTable INTRO_CODES = Event_CodeTable({
    {4, {.apply = KeepCode, .assign = AssignRevive}},
    {5, {.apply = ApplyPosition}},
    {9, {.apply = ApplyRotation}},
    {10, {.apply = KeepCode, .value = ValueHidden, .assign = AssignHidden}},
    {11, {.apply = KeepCode, .value = ValueShown, .assign = AssignShown}},
    {20, {.apply = KeepCode, .value = ValueNoShift}},
    {21, {.apply = KeepCode, .value = ValueNoShift}},
    {62, {.apply = KeepCode, .assign = AssignBirth}},
    {63, {.apply = ApplyZero}},
    {138, {.apply = KeepCode, .assign = AssignFlag400}},
    {146, {.apply = KeepCode, .value = ValueBorn}},
    {160, {.apply = KeepCode}},
    {166, {.apply = KeepCode, .value = ValueBorn}},
});
static_assert(Event_CodesReadTheirWords(INTRO_CODES, EVENT_KIND_INTRO));

// Any other code stops the statement, to be tried again next frame: a reference reads as the
// intro until its instance is born, and a unit's intros are born as it is first drawn, after that
// frame's events, so a script's instance codes meet the intro on the unit's first frame. Only a
// code that an instance does not know either is said.
void ApplyIntro(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    if (const EventCodeRow* row = CodeRow(INTRO_CODES, code); row && row->apply) {
        row->apply(o, code, args, resume);
        return;
    }
    if (!InstanceKnowsCode(code))
        EngineLog_UnknownCode(LOG_EVENTS, "intro", code, "the statement stops");
    Stop();
}

} // namespace

const EventKindRow EVENT_INTRO_ROW = {ApplyIntro, ValueByCode<INTRO_CODES>, AssignByCode<INTRO_CODES>};

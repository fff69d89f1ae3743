// The value kinds: numbers, variables, positions, rotations, the unbound entry, name sets and lists.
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

// Any attribute on an entry that could not be bound stops the machine, since there is no referent
// to apply it to.
void ApplyUnbound(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Stop();
}

// Turns the position into a plain number holding one coordinate. The other axes, the tolerances
// and the unit are gone afterwards, so a shape code has no use once an axis was taken.
template <int32_t AXIS> void ApplyAxis(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    const int16_t axes[3] = {o.point.x, o.point.y, o.point.z};
    Replace(Event_Number(axes[AXIS]));
}

// The three shape codes differ in how many tolerances they fill, and -1 marks an unused one.
// Writing the unused ones as well erases an earlier shape: a box of 10, 20, 30 followed by a
// sphere of 50 leaves 50, -1, -1.
void ApplySphere(EventOperand& o, int32_t, const int16_t* args, uint32_t)
{
    o.point.r1 = args[0];
    o.point.r2 = o.point.r3 = -1;
}

void ApplyCylinder(EventOperand& o, int32_t, const int16_t* args, uint32_t)
{
    o.point.r1 = args[0];
    o.point.r2 = args[1];
    o.point.r3 = -1;
}

void ApplyBox(EventOperand& o, int32_t, const int16_t* args, uint32_t)
{
    o.point.r1 = args[0];
    o.point.r2 = args[1];
    o.point.r3 = args[2];
}

constexpr EventCodeTable POSITION_CODES = Event_CodeTable({
    {6, {.apply = ApplyAxis<0>}},
    {7, {.apply = ApplyAxis<1>}},
    {8, {.apply = ApplyAxis<2>}},
    {EVENT_CODE_SPHERE, {.apply = ApplySphere, .words = 1}},
    {EVENT_CODE_CYLINDER, {.apply = ApplyCylinder, .words = 2}},
    {EVENT_CODE_BOX, {.apply = ApplyBox, .words = 3}},
});
static_assert(Event_CodesReadTheirWords(POSITION_CODES, EVENT_KIND_POSITION));
static_assert(POSITION_CODES[EVENT_CODE_SPHERE].apply == ApplySphere &&
              POSITION_CODES[EVENT_CODE_BOX].apply == ApplyBox);

void ApplyPosition(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    ApplyCode(POSITION_CODES, "position", o, code, args, resume);
}

// The axis codes of a rotation are kept in its unit word.
void ApplyAxisCode(EventOperand& o, int32_t code, const int16_t*, uint32_t)
{
    // There is room for one code, so a later axis code replaces an earlier one. The field is -1
    // while none has been given.
    o.point.unitId = code;
}

constexpr EventCodeTable ROTATION_CODES = Event_CodeTable({
    {6, {.apply = ApplyAxisCode}},
    {7, {.apply = ApplyAxisCode}},
    {8, {.apply = ApplyAxisCode}},
    {96, {.apply = ApplyAxisCode}},
    {97, {.apply = ApplyAxisCode}},
    {98, {.apply = ApplyAxisCode}},
});
static_assert(Event_CodesReadTheirWords(ROTATION_CODES, EVENT_KIND_ROTATION));

void ApplyRotation(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    ApplyCode(ROTATION_CODES, "rotation", o, code, args, resume);
}

// Only records the code, because a set or list has no single instance to apply it to yet. The
// codes are replayed in order on an instance later, without any argument words.
void ApplyCodeToSet(EventOperand& o, int32_t code, const int16_t*, uint32_t)
{
    // The array holds EVENT_MAX_CODES, which is 5; a sixth code is dropped and the first five stay
    // in force.
    if (o.codeCount < EVENT_MAX_CODES)
        o.codes[o.codeCount++] = static_cast<int16_t>(code);
}

// Carries out one assignment on every instance of a list. The target points to an array of 32-bit
// instance addresses, target.value is their number, and the value is passed on unchanged,
// including null for the command form.
void AssignList(const EventOperand& target, const EventOperand* value, bool, int32_t)
{
    const uint32_t* row = HostPointerOf<uint32_t>(target.target);
    // Testing the row in the loop condition makes a null list assign nothing, and an empty slot is
    // skipped without ending the loop.
    for (int32_t i = 0; row && i < target.value; ++i)
        if (Instance* instance = HostPointerOf<Instance>(row[i])) {
            // A fresh operand is built for each instance, so codes applied to one cannot leak into
            // the next, and the list operand itself stays unchanged.
            EventOperand each = Event_InstanceWithCodes(instance, target.codes, target.codeCount);
            Event_Assign(each, value);
        }
}

int32_t NumberValue(const EventOperand& o)
{
    return o.value;
}

// Read as signed, so the stored bits 0xFFFF give -1. The target has to be a valid address, as
// there is no null test in the variable functions.
int32_t Variable16Value(const EventOperand& o)
{
    return *HostPointerOf<int16_t>(o.target);
}

int32_t Variable32Value(const EventOperand& o)
{
    return *HostPointerOf<int32_t>(o.target);
}

// Read as unsigned, unlike the wider variables: a byte of 0xFF gives 255.
int32_t Variable8Value(const EventOperand& o)
{
    return *HostPointerOf<uint8_t>(o.target);
}

// Keeps only the low 16 bits, so 70000 is stored as 4464.
void AssignVariable16(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    *HostPointerOf<int16_t>(target.target) = static_cast<int16_t>(n);
}

void AssignVariable32(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    *HostPointerOf<int32_t>(target.target) = n;
}

// Keeps only the low 8 bits: 300 is stored as 44, and -1 is stored as 255 and reads back as 255.
void AssignVariable8(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    *HostPointerOf<uint8_t>(target.target) = static_cast<uint8_t>(n);
}

} // namespace

// The three slots are apply, value and assign. A null slot means the kind has no function for that
// step, so an unbound entry offers neither a value nor an assignment.
const EventKindRow EVENT_UNBOUND_ROW = {ApplyUnbound, nullptr, nullptr};
// A number can only be read: it takes no attributes and cannot be assigned to.
const EventKindRow EVENT_NUMBER_ROW = {nullptr, NumberValue, nullptr};
const EventKindRow EVENT_VARIABLE16_ROW = {nullptr, Variable16Value, AssignVariable16};
const EventKindRow EVENT_VARIABLE32_ROW = {nullptr, Variable32Value, AssignVariable32};
const EventKindRow EVENT_VARIABLE8_ROW = {nullptr, Variable8Value, AssignVariable8};
const EventKindRow EVENT_POSITION_ROW = {ApplyPosition, nullptr, nullptr};
const EventKindRow EVENT_ROTATION_ROW = {ApplyRotation, nullptr, nullptr};
const EventKindRow EVENT_NAME_SET_ROW = {ApplyCodeToSet, nullptr, nullptr};
// Collects codes exactly as a name set does, but can also be assigned, which is when the collected
// codes are used.
const EventKindRow EVENT_LIST_ROW = {ApplyCodeToSet, nullptr, AssignList};

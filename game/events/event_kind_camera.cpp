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

// The script's order is the reverse of the call's: the time is the second word but the first
// parameter. The division is whole, so 250 becomes 2 and anything from 0 to 99 becomes 0. The
// shake is complete here, so the camera operand is popped and nothing is left to read or assign.
void ApplyShake(EventOperand&, int32_t, const int16_t* args, uint32_t)
{
    // Two arguments: strength, then time in hundredths of the camera's units.
    Camera_Shake(args[1] / 100, args[0]);
    PopTop();
}

// The assignment comes in a later instruction, which does not see these argument words. The time
// is therefore parked in the operand, where AssignRollOver finds it as target.args[0].
void ApplyRollOver(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    o.code = code;
    o.args[0] = args[0];
}

// Answers at once by replacing the camera operand with 1 or 0, so this code needs no value
// handler.
void ApplyScriptLocked(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(Camera_IsScriptLocked() ? 1 : 0));
}

// Codes 9, 16, 67, 70, 71, 104 and 105 do nothing in the command form (no value).
void AssignRotation(const EventOperand&, const EventOperand* value, bool, int32_t n)
{
    // The angle is negated before conversion, as in AssignTilt; a script value of 90 is passed on
    // as -90 degrees. The roll handlers keep the sign.
    if (value)
        Camera_SetRotation(DegreesToAngle(-n));
}

void AssignTilt(const EventOperand&, const EventOperand* value, bool, int32_t n)
{
    if (value)
        Camera_SetTilt(DegreesToAngle(-n));
}

void AssignMode(const EventOperand&, const EventOperand* value, bool, int32_t n)
{
    if (value)
        Camera_SetMode(n);
}

void AssignLock(const EventOperand&, const EventOperand* value, bool, int32_t n)
{
    if (value)
        Camera_Lock(n);
}

// 68 sets the first script intro word, 69 the second.
void AssignScriptIntro(const EventOperand& target, const EventOperand* value, bool, int32_t)
{
    // Accepts an instance, whose own intro is used, or an intro operand directly. Any other kind,
    // a null instance or an instance without an intro leaves this null, and then the camera's
    // script intro is left unchanged.
    const Intro* intro = nullptr;
    if (value && value->kind == EVENT_KIND_INSTANCE && InstanceOf(*value))
        intro = InstanceOf(*value)->intro;
    else if (value && value->kind == EVENT_KIND_INTRO)
        intro = HostPointerOf<Intro>(value->target);
    if (intro) {
        uint32_t word = 0;
        std::memcpy(&word, reinterpret_cast<const uint8_t*>(intro) + 56, 4);
        // The kept code selects the slot: 68 - 68 gives 0 and 69 - 68 gives 1. A new code sharing
        // this handler would need its own mapping.
        Camera_SetScriptIntro(target.code - 68, word);
    }
}

void AssignDistance(const EventOperand&, const EventOperand* value, bool, int32_t n)
{
    if (value)
        Camera_SetDistance(n);
}

// Ignores its value, so unlike the neighbouring handlers it also works in the command form.
void AssignPopMode(const EventOperand&, const EventOperand*, bool, int32_t)
{
    Camera_PopMode();
}

// Only an instance operand changes the target; a number, an intro or a missing value does nothing.
void AssignTarget(const EventOperand&, const EventOperand* value, bool, int32_t)
{
    if (value && value->kind == EVENT_KIND_INSTANCE)
        Camera_SetTarget(InstanceOf(*value));
}

// Passes a time of 0, where AssignRollOver passes the time given in the script.
void AssignRoll(const EventOperand&, const EventOperand* value, bool, int32_t n)
{
    if (value)
        Camera_SetRoll(DegreesToAngle(n), 0);
}

void AssignRollOver(const EventOperand& target, const EventOperand* value, bool, int32_t n)
{
    if (value)
        Camera_SetRoll(DegreesToAngle(n), target.args[0]);
}

// The codes with KeepCode, and the roll-over, act only when something is assigned to them; 93 and
// 117 do their work on being applied. The words entries must agree with EVENT_CODE_ARGS.
constexpr EventCodeTable CAMERA_CODES = Event_CodeTable({
    {9, {.apply = KeepCode, .assign = AssignRotation}},
    {16, {.apply = KeepCode, .assign = AssignMode}},
    {67, {.apply = KeepCode, .assign = AssignLock}},
    {68, {.apply = KeepCode, .assign = AssignScriptIntro}},
    {69, {.apply = KeepCode, .assign = AssignScriptIntro}},
    {70, {.apply = KeepCode, .assign = AssignTilt}},
    {71, {.apply = KeepCode, .assign = AssignDistance}},
    {72, {.apply = KeepCode, .assign = AssignPopMode}},
    {73, {.apply = KeepCode, .assign = AssignTarget}},
    {EVENT_CODE_SHAKE, {.apply = ApplyShake, .words = 2}},
    {104, {.apply = KeepCode, .assign = AssignRoll}},
    {EVENT_CODE_ROLL_OVER, {.apply = ApplyRollOver, .assign = AssignRollOver, .words = 1}},
    {117, {.apply = ApplyScriptLocked}},
});
static_assert(Event_CodesReadTheirWords(CAMERA_CODES, EVENT_KIND_CAMERA));
// Confirms that indexing the table by a code reaches that code's handlers.
static_assert(CAMERA_CODES[EVENT_CODE_SHAKE].apply == ApplyShake &&
              CAMERA_CODES[EVENT_CODE_ROLL_OVER].assign == AssignRollOver);

void ApplyCamera(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    ApplyCode(CAMERA_CODES, "camera", o, code, args, resume);
}

} // namespace

// There is no value handler: the one readable code, 117, has already turned the operand into a
// number by the time it is read.
const EventKindRow EVENT_CAMERA_ROW = {ApplyCamera, nullptr, AssignByCode<CAMERA_CODES>};

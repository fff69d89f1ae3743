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

// Keeps playback inside a range of frames given by two words. The start is raised to 0 when
// negative and the end is lowered to the frame count: with 100 frames, the words -5 and 250 store
// 0 and 100.
void ApplyClip(EventOperand& o, int32_t, const int16_t* args, uint32_t)
{
    Instance* instance = InstanceOf(o);
    // Only the pair -1, -1 lifts the clip. A start of -1 beside an end of 50 is an ordinary clip
    // from frame 0 to 50.
    if (args[0] == -1 && args[1] == -1) {
        // Dropping the bit is enough to end the clip; the old start and end stay stored until the
        // next clip overwrites them.
        instance->splineControl &= ~SPLINE_CONTROL_CLIP;
        return;
    }
    const int32_t count = Spline_GetInstanceFrameCount(instance);
    instance->splineClipStart = static_cast<int16_t>(args[0] < 0 ? 0 : args[0]);
    instance->splineClipEnd = static_cast<int16_t>(args[1] > count ? count : args[1]);
    instance->splineControl |= SPLINE_CONTROL_CLIP;
}

// Operand flags that play-to-frame (28) reads.
template <int32_t FLAG> void ApplyOperandFlag(EventOperand& o, int32_t, const int16_t*, uint32_t)
{
    // The bits are ORed in and o.code is left alone, so 34 and 35 can be combined and may stand on
    // either side of code 28. They must be applied before the assignment, which reads them from
    // target.mode.
    o.mode |= FLAG;
}

int32_t ValuePlaying(const EventOperand& o)
{
    return (InstanceOf(o)->flags & INSTANCE_SPLINE_PLAYING) ? 1 : 0;
}

int32_t ValueStopped(const EventOperand& o)
{
    return (InstanceOf(o)->flags & INSTANCE_SPLINE_PLAYING) ? 0 : 1;
}

int32_t ValueFrame(const EventOperand& o)
{
    return Spline_GetInstanceFrame(InstanceOf(o));
}

// Gives a sign rather than 0 or 1, so the value read here can be handed back to AssignDirection
// and restores the same direction.
int32_t ValueDirection(const EventOperand& o)
{
    return (InstanceOf(o)->flags & INSTANCE_SPLINE_BACKWARDS) ? -1 : 1;
}

int32_t ValueFrameCount(const EventOperand& o)
{
    return Spline_GetInstanceFrameCount(InstanceOf(o));
}

// The three mode bits 0x10, 0x20 and 0x40 exclude each other, so all are cleared before the new
// one goes in and the other control bits survive. For example 0x93 with 0x20 becomes 0xA3.
void SetSplineMode(Instance* instance, uint16_t controlBit)
{
    instance->splineControl = static_cast<uint16_t>((instance->splineControl & ~0x70) | controlBit);
}

void SetPlaying(Instance* instance, bool on)
{
    instance->flags = on ? instance->flags | INSTANCE_SPLINE_PLAYING : instance->flags & ~INSTANCE_SPLINE_PLAYING;
}

void SetBackwards(Instance* instance, bool on)
{
    instance->flags = on ? instance->flags | INSTANCE_SPLINE_BACKWARDS : instance->flags & ~INSTANCE_SPLINE_BACKWARDS;
}

void AssignPlaying(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetPlaying(InstanceOf(target), flag);
}

void AssignStopped(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetPlaying(InstanceOf(target), !flag);
}

// Jumping to a frame also halts playback, so the instance stays on the frame it was given. A value
// of -1 changes neither the frame nor the playing state.
void AssignFrame(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    if (n != -1) {
        Spline_SetInstanceFrame(InstanceOf(target), n);
        SetPlaying(InstanceOf(target), false);
    }
}

// The mode is stored twice, as a control bit and as the spline's loop mode, and the two must
// change together: 1 gives 0x10 and 1, 2 gives 0x20 and 2, and any other number, 0 included, gives
// 0x40 and 4.
void AssignPlayMode(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Instance* instance = InstanceOf(target);
    SetSplineMode(instance, n == 1 ? 0x10 : n == 2 ? 0x20 : 0x40);
    Spline_SetLoopMode(instance, n == 1 ? 1 : n == 2 ? 2 : 4);
}

void AssignDirection(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    // Zero counts as backwards, so only a positive number plays forwards.
    SetBackwards(InstanceOf(target), n <= 0);
}

// Starts playback towards a target frame and picks the direction by comparing the target with the
// current frame. With the current frame at 30 and a target of 10 it plays backwards, unless
// operand flag 4 asks for loop mode 2 and forward play instead.
void AssignPlayToFrame(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    Instance* instance = InstanceOf(target);
    const int32_t count = Spline_GetInstanceFrameCount(instance);
    // Clamped to 0 and the frame count: with 40 frames, -3 becomes 0 and 55 becomes 40. The
    // comparisons below rely on the clamped number.
    const int32_t frame = n < 0 ? 0 : n > count ? count : n;
    const int32_t current = Spline_GetInstanceFrame(instance);
    // Already there, so no target is recorded and playback stops at once.
    if (frame == current) {
        Spline_SetInstanceFrame(instance, frame);
        SetPlaying(instance, false);
        return;
    }
    instance->splineControl |= SPLINE_CONTROL_PLAY_TO;
    SetPlaying(instance, true);
    instance->splineTarget = static_cast<int16_t>(frame);
    if (frame < current) {
        // Flag 4 matters only for a target behind the current frame, and flag 8 only for one
        // ahead. Each reverses the direction that would otherwise be chosen and switches to mode
        // 2.
        if (!(target.mode & 4)) {
            SetBackwards(instance, true);
            return;
        }
        Spline_SetLoopMode(instance, 2);
        SetSplineMode(instance, 0x20);
        SetBackwards(instance, false);
    } else if (target.mode & 8) {
        // The target lies ahead but is approached backwards, the mirror image of the flag 4 case.
        Spline_SetLoopMode(instance, 2);
        SetSplineMode(instance, 0x20);
        SetBackwards(instance, true);
    } else {
        SetBackwards(instance, false);
    }
}

// A code without an apply is kept whatever it is; the rows give the kept code's value and assign.
constexpr EventCodeTable PATH_CODES = Event_CodeTable({
    {13, {.value = ValuePlaying, .assign = AssignPlaying}},
    {14, {.value = ValueStopped, .assign = AssignStopped}},
    {15, {.value = ValueFrame, .assign = AssignFrame}},
    {16, {.assign = AssignPlayMode}},
    {17, {.value = ValueDirection, .assign = AssignDirection}},
    {22, {.value = ValueFrameCount}},
    {28, {.assign = AssignPlayToFrame}},
    {EVENT_CODE_CLIP, {.apply = ApplyClip, .words = 2}},
    {34, {.apply = ApplyOperandFlag<4>}},
    {35, {.apply = ApplyOperandFlag<8>}},
    {40, {.value = ValueFrame, .assign = AssignFrame}},
    {41, {.value = ValuePlaying, .assign = AssignPlaying}},
});
static_assert(Event_CodesReadTheirWords(PATH_CODES, EVENT_KIND_PATH));
static_assert(PATH_CODES[EVENT_CODE_CLIP].apply == ApplyClip);

void ApplyPath(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    // A later kept code replaces an earlier one, while the clip and the operand flags take effect
    // here without disturbing it. Codes without an apply do not have their words stored.
    if (const EventCodeRow* row = CodeRow(PATH_CODES, code); row && row->apply)
        row->apply(o, code, args, resume);
    else
        o.code = code;
}

} // namespace

// The table serves all three steps: attributes are applied first, then the kept code selects how
// the operand is read or assigned.
const EventKindRow EVENT_PATH_ROW = {ApplyPath, ValueByCode<PATH_CODES>, AssignByCode<PATH_CODES>};

// The animation kinds: an instance's animation request and its model animation.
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
#include "engine/level/message_ids.h"
#include "engine/level/level.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/core/random.h"
#include "engine/level/query_ids.h"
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

// Picks the message by whether a target was requested: with one, the source animation message
// carries that target along with animation, frame and blend; without one, the plain play message
// carries the same three. It only reads the request fields, so a caller must post first and call
// ClearRequest afterwards. The callers differ only in mode: 1 from RunRequest, 2 from
// AssignPlayOnce, 0 from AssignPlayWithFollowUp.
void PostRequest(Instance* instance, int32_t mode)
{
    if (instance->requestTarget)
        Instance_Post(instance, MSG_PLAY_SOURCE_ANIMATION,
                      State_MakeMsg40003(instance, instance->requestTarget, instance->requestAnimation,
                                         instance->requestFrame, instance->requestBlend, mode));
    else
        Instance_Post(instance, MSG_PLAY_ANIMATION,
                      State_MakeMsg8000008(instance, instance->requestAnimation, instance->requestFrame,
                                           instance->requestBlend, mode));
}

// Resets all the pending fields once a request is spent. Without it a later request that sets only
// an animation would inherit the old target, frame, blend and follow-up.
void ClearRequest(Instance* instance)
{
    instance->requestTarget = nullptr;
    instance->requestAnimation = instance->requestFrame = instance->requestBlend = instance->requestFollowUp = 0;
}

// ---- The animation request ----

int32_t ValueOne(const EventOperand&)
{
    // A constant, not a state: code 14 of the request table and code 17 of the model table read as
    // 1 whatever the instance is doing.
    return 1;
}

// Reads the frame from the instance by query, not from requestFrame. A frame just assigned is
// therefore still pending and is not what this returns.
int32_t ValueRequestFrame(const EventOperand& o)
{
    return int32_t(Query(InstanceOf(o), QUERY_ANIMATION_FRAME));
}

int32_t ValueRequestAnimation(const EventOperand& o)
{
    return int32_t(Query(InstanceOf(o), QUERY_ANIMATION));
}

// Starting posts the gathered request in mode 1; stopping posts an animation mode of 0 and uses
// none of the gathered fields. Either way the pending request is dropped, so assignments made
// before a stop do not survive it.
void RunRequest(Instance* instance, bool on)
{
    if (on)
        PostRequest(instance, 1);
    else
        Instance_Post(instance, MSG_ANIM_MODE, 0);
    ClearRequest(instance);
}

void AssignRun(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    RunRequest(InstanceOf(target), flag);
}

// The mirror of AssignRun: a true flag stops the animation, a false one starts it with the pending
// request.
void AssignStop(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    RunRequest(InstanceOf(target), !flag);
}

// Needs a value: in the command form the pending frame stays as it was. The cast keeps the low 16
// bits, so 70000 would be stored as 4464.
void AssignRequestFrame(const EventOperand& target, const EventOperand* value, bool, int32_t n)
{
    if (value)
        InstanceOf(target)->requestFrame = static_cast<int16_t>(n);
}

void AssignRequestAnimation(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    InstanceOf(target)->requestAnimation = static_cast<int16_t>(n);
}

void AssignPlayOnce(const EventOperand& target, const EventOperand*, bool, int32_t)
{
    Instance* instance = InstanceOf(target);
    PostRequest(instance, 2);
    ClearRequest(instance);
}

// Takes only an instance operand. With no value or another kind, the pending target is left
// unchanged and Stop is called.
void AssignRequestTarget(const EventOperand& target, const EventOperand* value, bool, int32_t)
{
    if (value && value->kind == EVENT_KIND_INSTANCE)
        InstanceOf(target)->requestTarget = InstanceOf(*value);
    else
        Stop();
}

void AssignRequestBlend(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    InstanceOf(target)->requestBlend = static_cast<int16_t>(n);
}

// The order matters. The play message goes out first, then the follow-up as callback data if it is
// above 0, and only then is the request cleared, since clearing zeroes requestFollowUp too.
void AssignPlayWithFollowUp(const EventOperand& target, const EventOperand*, bool, int32_t)
{
    Instance* instance = InstanceOf(target);
    PostRequest(instance, 0);
    if (instance->requestFollowUp > 0)
        Instance_Post(instance, MSG_ANIM_CALLBACK_DATA, uint32_t(instance->requestFollowUp));
    ClearRequest(instance);
}

// Only stores the number; nothing is posted until code 107 runs AssignPlayWithFollowUp. Any other
// code that ends in ClearRequest discards it unused.
void AssignFollowUp(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    InstanceOf(target)->requestFollowUp = static_cast<int16_t>(n);
}

// The first code is kept whatever it is; the rows give the kept code's value and assign.
constexpr EventCodeTable ANIM_REQUEST_CODES = Event_CodeTable({
    {13, {.assign = AssignRun}},
    {14, {.value = ValueOne, .assign = AssignStop}},
    {15, {.value = ValueRequestFrame, .assign = AssignRequestFrame}},
    {30, {.value = ValueRequestAnimation, .assign = AssignRequestAnimation}},
    {40, {.value = ValueRequestFrame, .assign = AssignRequestFrame}},
    {41, {.assign = AssignRun}},
    {42, {.assign = AssignPlayOnce}},
    {101, {.assign = AssignRequestTarget}},
    {102, {.assign = AssignRequestBlend}},
    {107, {.assign = AssignPlayWithFollowUp}},
    {132, {.assign = AssignFollowUp}},
});
// Checked at compile time against EVENT_CODE_ARGS, so the argument words these handlers read
// cannot drift from the words the decoder consumes.
static_assert(Event_CodesReadTheirWords(ANIM_REQUEST_CODES, EVENT_KIND_ANIM_REQUEST));

// Shared by both animation rows. It adapts ApplyFirstCode to the row's signature by dropping the
// resume index, which neither kind needs because neither has a code that waits.
void ApplyFirst(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    ApplyFirstCode(o, code, args);
}

// ---- The model animation ----

int32_t ValueModelRunning(const EventOperand& o)
{
    // Bit 0x80 of the instance flags means the model animation is stopped, so a set bit reads as
    // not running. ValueModelStopped is the exact opposite.
    return (InstanceOf(o)->flags & 0x80) ? 0 : 1;
}

int32_t ValueModelStopped(const EventOperand& o)
{
    return (InstanceOf(o)->flags & 0x80) ? 1 : 0;
}

// Turns the counter into a frame number: divide by the steps a frame lasts, then wrap by the frame
// count. With a counter of 25, 2 steps a frame and 10 frames, 25 / 2 gives 12 and the remainder by
// 10 gives frame 2.
int32_t ValueModelFrame(const EventOperand& o)
{
    // The record that the current model refers to: words 2 (frames) and 3 (counter steps a frame).
    const int16_t* record = HostPointerOf<int16_t>(o.extra);
    // An operand without a record has no frame count or step length to divide by, so its frame
    // reads as 0.
    if (!record)
        return 0;
    return Div_SignedRemainder(Div_Signed(InstanceOf(o)->modelAnimCounter, record[3]), record[2]);
}

// Changes bit 0x80 alone and keeps the other flags. The counter is untouched, so stopping does not
// rewind the animation.
void RunModel(Instance* instance, bool run)
{
    instance->flags = run ? instance->flags & ~0x80u : instance->flags | 0x80;
}

void AssignModelRun(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    RunModel(InstanceOf(target), flag);
}

void AssignModelStop(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    RunModel(InstanceOf(target), !flag);
}

void AssignModelFrame(const EventOperand& target, const EventOperand*, bool, int32_t n)
{
    InstanceOf(target)->modelAnimCounter = static_cast<int16_t>(n);
}

// Codes 13 and 41 are the same pair of handlers, as are 15 and 40. Code 17 can be read but has no
// assign.
constexpr EventCodeTable MODEL_ANIM_CODES = Event_CodeTable({
    {13, {.value = ValueModelRunning, .assign = AssignModelRun}},
    {14, {.value = ValueModelStopped, .assign = AssignModelStop}},
    {15, {.value = ValueModelFrame, .assign = AssignModelFrame}},
    {17, {.value = ValueOne}},
    {40, {.value = ValueModelFrame, .assign = AssignModelFrame}},
    {41, {.value = ValueModelRunning, .assign = AssignModelRun}},
});
static_assert(Event_CodesReadTheirWords(MODEL_ANIM_CODES, EVENT_KIND_MODEL_ANIM));

} // namespace

// Both rows keep the first code in the operand through ApplyFirst; reading or assigning later
// looks that kept code up in the row's own table.
const EventKindRow EVENT_ANIM_REQUEST_ROW = {ApplyFirst, ValueByCode<ANIM_REQUEST_CODES>,
                                             AssignByCode<ANIM_REQUEST_CODES>};
const EventKindRow EVENT_MODEL_ANIM_ROW = {ApplyFirst, ValueByCode<MODEL_ANIM_CODES>, AssignByCode<MODEL_ANIM_CODES>};

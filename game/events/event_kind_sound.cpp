// The sound kind: an entry of an instance's or a unit's sound block.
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

namespace event_operand {

// Finds the state of entry o.value and, through the two out parameters, the sound block it belongs
// to with a limit on its size. Mode 1 means the target is a level sound source row; any other mode
// means an instance. The block and the returned state are independent: an index out of range
// returns null but can still report a block.
SoundEntryState* SoundEntry(const EventOperand& o, const uint8_t** block, uint32_t* blockSize)
{
    const int32_t e = o.value;
    *block = nullptr;
    *blockSize = 0;
    if (o.mode == 1) {
        uint8_t* row = HostPointerOf<uint8_t>(o.target);
        uint32_t blockAddress = 0;
        // The row begins with the 32-bit address of its sound block, copied bytewise so that the
        // row needs no particular alignment.
        std::memcpy(&blockAddress, row, 4);
        // The block lies inside the level's allocation, so the holding unit is needed to bound it.
        // The size runs to the end of that allocation: a level at 0x1000 of 0x800 bytes with its
        // block at 0x1600 gives 0x200.
        if (StreamUnit* unit = UnitHolding(o.target); unit && blockAddress) {
            *block = HostPointerOf<const uint8_t>(blockAddress);
            *blockSize = ConsoleAddressOf(unit->level) + Mem_BlockSize(unit->level) - blockAddress;
        }
        // Tested only after the block is filled in, since WaitForSoundEntry uses the block and
        // ignores the returned state.
        if (e < 0 || e >= LEVEL_SOUND_SOURCE_ENTRIES)
            return nullptr;
        // The entry states sit inside the row at a fixed byte offset; the index is added after the
        // cast, so it counts whole states.
        return reinterpret_cast<SoundEntryState*>(row + LEVEL_SOUND_SOURCE_STATES) + e;
    }
    Instance* instance = InstanceOf(o);
    // An instance takes its block from its object, again bounded by the end of the allocation that
    // holds it. Without an object or a sound block the outputs stay null and 0.
    if (const Object* object = instance->object; object && object->soundBlock) {
        *block = static_cast<const uint8_t*>(object->soundBlock.get());
        *blockSize = ConsoleAddressOf(object) + Mem_BlockSize(object) - object->soundBlock.address;
    }
    if (e < 0 || e >= INSTANCE_SOUND_ENTRIES)
        return nullptr;
    return reinterpret_cast<SoundEntryState*>(instance->soundState) + e;
}

// Selects the entry, then holds the script while its sounds are not ready, for a limited time.
// With 100 left in the budget and 30 taken per pass, four passes wait (70, 40, 10, -20) and the
// fifth goes on regardless.
void WaitForSoundEntry(EventOperand& o, int32_t entry)
{
    // Stored before the lookup because SoundEntry takes its index from o.value. It also remains as
    // the entry that later codes and assignments act on.
    o.value = entry;
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    SoundEntry(o, &block, &size);
    // One budget serves all level sources and another all instances, so operands of the same
    // variant draw on the same allowance.
    int32_t& budget = M().soundBudgets[o.mode == 1 ? 1 : 0];
    // Only a result of 0 means waiting. Without a block there is nothing to wait for, and -1 lets
    // the script continue.
    const int32_t ready = block ? Sound_CheckObjectBlock(block, size, entry) : -1;
    if (ready == 0 && budget > 0) {
        budget -= Game_GetTracker()->frameTimeMultiplier;
        Stop();
        return;
    }
    // Refilled whenever the script goes on, whether the sounds were ready or the time ran out, so
    // the next wait starts with the full allowance.
    budget = EVENT_SOUND_BUDGET;
}

} // namespace event_operand

namespace {

void ApplySoundEntry(EventOperand& o, int32_t, const int16_t* args, uint32_t)
{
    WaitForSoundEntry(o, args[0]);
}

// Nothing is ramped yet: the code and its two words are kept, and the ramp starts when the operand
// is assigned.
void ApplyRamp(EventOperand& o, int32_t code, const int16_t* args, uint32_t)
{
    o.code = code;
    o.args[0] = args[0];
    o.args[1] = args[1];
}

// A sound has no readable state here, so it gives 0 whatever code is kept.
int32_t SoundValue(const EventOperand&)
{
    return 0;
}

// For callers that need only the state. They must expect null, which SoundEntry returns for an
// index out of range.
SoundEntryState* EntryOf(const EventOperand& target)
{
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    return SoundEntry(target, &block, &size);
}

// An entry out of range is skipped silently, so starting or stopping it has no effect.
void SetPlaying(const EventOperand& target, bool on)
{
    if (SoundEntryState* entry = EntryOf(target)) {
        if (on)
            Sound_EntryStart(entry);
        else
            Sound_EntryStop(entry);
    }
}

void AssignPlaying(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetPlaying(target, flag);
}

void AssignStopped(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetPlaying(target, !flag);
}

// The assigned value is ignored; the two words saved by ApplyRamp are passed on in their original
// order.
void AssignVolumeRamp(const EventOperand& target, const EventOperand*, bool, int32_t)
{
    if (SoundEntryState* entry = EntryOf(target))
        Sound_RampVolume(entry, target.args[0], target.args[1]);
}

void AssignPitchRamp(const EventOperand& target, const EventOperand*, bool, int32_t)
{
    if (SoundEntryState* entry = EntryOf(target))
        Sound_RampPitch(entry, target.args[0], target.args[1]);
}

// The entry code changes o.value but not o.code, so a script can choose an entry and then start,
// stop or ramp it. The entry has to come before the assignment, or the previous index is used.
constexpr EventCodeTable SOUND_CODES = Event_CodeTable({
    {13, {.apply = KeepCode, .assign = AssignPlaying}},
    {14, {.apply = KeepCode, .assign = AssignStopped}},
    {EVENT_CODE_SOUND_ENTRY, {.apply = ApplySoundEntry, .words = 1}},
    {EVENT_CODE_VOLUME_RAMP, {.apply = ApplyRamp, .assign = AssignVolumeRamp, .words = 2}},
    {EVENT_CODE_PITCH_RAMP, {.apply = ApplyRamp, .assign = AssignPitchRamp, .words = 2}},
});
static_assert(Event_CodesReadTheirWords(SOUND_CODES, EVENT_KIND_SOUND));
static_assert(SOUND_CODES[EVENT_CODE_SOUND_ENTRY].apply == ApplySoundEntry &&
              SOUND_CODES[EVENT_CODE_VOLUME_RAMP].assign == AssignVolumeRamp &&
              SOUND_CODES[EVENT_CODE_PITCH_RAMP].assign == AssignPitchRamp);

void ApplySound(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    ApplyCode(SOUND_CODES, "sound", o, code, args, resume);
}

} // namespace

// Unlike the path and section rows, the value function here does not go through the table.
const EventKindRow EVENT_SOUND_ROW = {ApplySound, SoundValue, AssignByCode<SOUND_CODES>};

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

// The operand's target holds the section's address and its extra holds the address of the unit's
// row, which may be null; the users of extra below test for that.
TerrainSection* SectionOf(const EventOperand& o)
{
    return HostPointerOf<TerrainSection>(o.target);
}

// A bit of the section's flags.
template <int32_t BIT> int32_t ValueFlagBit(const EventOperand& o)
{
    // Shifting the bit down makes the result exactly 0 or 1, so bit 6 reads as 1 and not as 64.
    return (SectionOf(o)->flags >> BIT) & 1;
}

int32_t ValueBothPlanes(const EventOperand& o)
{
    return (SectionOf(o)->flags & 3) == 3;
}

// True as soon as either of the two low bits is missing: flags ending in 01 give 0 for code 10 and
// 1 for code 11.
int32_t ValueNotBothPlanes(const EventOperand& o)
{
    return (SectionOf(o)->flags & 3) != 3;
}

// 1 when the flag was set, which reading clears.
template <uint16_t MASK> int32_t ValueTakeFlag(const EventOperand& o)
{
    // The read has a side effect, so a second read gives 0 until something sets the flag again.
    // Evaluate it once per test.
    return TakeFlag16(SectionOf(o)->flags, MASK);
}

// Switches all bits of the mask together and leaves the rest of the flags as they were.
void SetBits(const EventOperand& target, uint16_t mask, bool on)
{
    TerrainSection* section = SectionOf(target);
    section->flags = static_cast<uint16_t>(on ? section->flags | mask : section->flags & ~mask);
}

template <uint16_t MASK> void AssignBits(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetBits(target, MASK, flag);
}

// Assigning true clears both bits, not just one, and assigning false sets both. Reading code 11
// afterwards gives back what was assigned.
void AssignNotBothPlanes(const EventOperand& target, const EventOperand*, bool flag, int32_t)
{
    SetBits(target, 3, !flag);
}

// The assigned value is ignored: the target height and the number of frames are the two words kept
// with the code. The same function serves both slide codes, and the kept code decides whether the
// water goes along.
void AssignSlide(const EventOperand& target, const EventOperand*, bool, int32_t)
{
    Event_StartSlide(SectionOf(target), HostPointerOf<StreamUnit>(target.extra), target.args[0], target.args[1],
                     target.code == EVENT_CODE_SLIDE_WATER);
}

// Moves the section at once to the absolute z offset in the code's word; the assigned value plays
// no part. With an offset of 100 and a word of 250, the section and, for the water code, the water
// level both shift by 150.
void AssignMove(const EventOperand& target, const EventOperand*, bool, int32_t)
{
    TerrainSection* section = SectionOf(target);
    StreamUnit* unit = HostPointerOf<StreamUnit>(target.extra);
    // Must be taken before the offset is overwritten, or the difference would come out as 0 and
    // nothing else would follow the section.
    const int32_t difference = target.args[0] - section->offset.z;
    section->offset.z = target.args[0];
    // The offset field alone is not the whole move; the step along z is also passed on, with a
    // null terrain when the unit or its level is absent.
    Stream_MoveSection(unit && unit->level ? unit->level->terrain.get() : nullptr, section,
                       {0, 0, int16_t(difference)});
    if (target.code == EVENT_CODE_MOVE_WATER && unit && unit->level) {
        // The water is shifted by the section's step instead of being set to the word, so its
        // height relative to the section is kept.
        unit->level->waterLevel += difference;
        // A level can be without terrain, so the water level changes even when there are no
        // terrain flags to mark.
        if (unit->level->terrain)
            unit->level->terrain->flags |= TERRAIN_FLAG_SLID | TERRAIN_FLAG_MOVED;
    }
}

// The first code is kept whatever it is, with its words; the rows give its value and assign.
constexpr EventCodeTable SECTION_CODES = Event_CodeTable({
    {10, {.value = ValueBothPlanes, .assign = AssignBits<3>}},
    {11, {.value = ValueNotBothPlanes, .assign = AssignNotBothPlanes}},
    {EVENT_CODE_SLIDE, {.assign = AssignSlide, .words = 2}},
    {EVENT_CODE_MOVE, {.assign = AssignMove, .words = 1}},
    {EVENT_CODE_SLIDE_WATER, {.assign = AssignSlide, .words = 2}},
    {EVENT_CODE_MOVE_WATER, {.assign = AssignMove, .words = 1}},
    {52, {.value = ValueFlagBit<0>, .assign = AssignBits<0x1>}},
    {53, {.value = ValueFlagBit<1>, .assign = AssignBits<0x2>}},
    {60, {.value = ValueTakeFlag<0x800>}},
    {106, {.value = ValueTakeFlag<0x400>}},
    {115, {.value = ValueFlagBit<6>, .assign = AssignBits<0x40>}},
    {149, {.value = ValueFlagBit<5>, .assign = AssignBits<0x20>}},
});
static_assert(Event_CodesReadTheirWords(SECTION_CODES, EVENT_KIND_SECTION));
// The water codes must share their functions with the plain ones, because those functions tell the
// cases apart by target.code.
static_assert(SECTION_CODES[EVENT_CODE_SLIDE_WATER].assign == AssignSlide &&
              SECTION_CODES[EVENT_CODE_MOVE_WATER].assign == AssignMove);

int32_t SectionValue(const EventOperand& o)
{
    // With no code kept, the operand stands for the section itself and reads as an identity number
    // instead of a flag.
    if (o.code != -1)
        return CodeValue(SECTION_CODES, o);
    const StreamUnit* unit = HostPointerOf<StreamUnit>(o.extra);
    // Packs unit and section into one negative number: section 7 of unit 3 gives -7 - 768 = -775,
    // and without a unit just -7. Pairs stay distinct as long as section ids are below 256.
    return -SectionOf(o)->id - (unit ? unit->unitId : 0) * 256;
}

} // namespace

const EventKindRow EVENT_SECTION_ROW = {ApplySection, SectionValue, AssignByCode<SECTION_CODES>};

// The operand kinds of the event machine: pushing a stored reference, applying attribute codes,
// reading values, assigning, and the operators over numbers, positions, rotations, name sets
// and lists.
//
// Fields of EventOperand by kind: unit (target row, value unit id, code); instance (target,
// code); game (code); intro (target, code); unbound (value: reference index); number (value,
// mode); variables (target: the address); path (target instance, extra spline, code, mode:
// operand flags); event (target record); signals (target list, code); name set (target
// reference, value statement counter, codes); animation request and model animation (target
// instance, extra record, code); saved variables (target record, value unit id, args[0] event
// id); list (target match row, value count, codes); section (target, extra unit row, code,
// args); side (target instance); camera (target, code, args[0]); vertex group (target, extra
// level, code); sound (mode variant, value entry, target row or instance, code, args).
#include "engine/events/event_local.h"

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

namespace {

// In 12-bit angles a full turn is 4096, so 512 is an eighth of a turn, or 45 degrees.
constexpr int32_t ROTATION_TOLERANCE = 512;
// Both bits are raised and dropped together by codes 78, 79 and 165 in AssignInstance, so dropping
// the hold also clears a bit that something else had raised.
constexpr uint32_t GAME_FLAG_HINT_HOLD = GAME_FLAG_SCRIPTED_INPUT | GAME_FLAG_NO_PAUSE;
constexpr uint32_t FLAGS4_FADE_SPECTRAL = 0x2000000; // a letterbox fade toward the spectral plane

EventMachine& M()
{
    return g_Event;
}

Instance* InstanceOf(const EventOperand& o)
{
    return HostPointerOf<Instance>(o.target);
}

// Everything not passed in starts at zero except code, where -1 means that no attribute has been
// applied yet. ApplyFirstCode and the value readers test for that -1, so a new operand must not
// start with code 0.
EventOperand Make(int32_t kind, uint32_t target = 0, int32_t code = -1)
{
    EventOperand o{};
    o.kind = kind;
    o.target = target;
    o.code = code;
    return o;
}

// The operand carries the address and not the number, so a read gets the present content and an
// assignment reaches the real storage. The storage must outlive the operand.
EventOperand Variable(int32_t kind, const void* address)
{
    return Make(kind, ConsoleAddressOf(address));
}

// Each axis starts with the same tolerance, which codes 23 to 25 can replace. The unit matters as
// much as the coordinates, because Inside rejects two points whose units differ.
EventOperand Position(const MathVector& at, int32_t unitId)
{
    EventOperand o{};
    o.kind = EVENT_KIND_POSITION;
    o.point = {at.x, at.y, at.z, EVENT_TOLERANCE, EVENT_TOLERANCE, EVENT_TOLERANCE, unitId};
    return o;
}

// A rotation has no unit, so point.unitId holds the axis code instead: -1 until
// Event_ApplyAttribute stores 6 to 8 or 96 to 98 there, after which Aligned reads it.
EventOperand Rotation(const MathVector& angles)
{
    EventOperand o{};
    o.kind = EVENT_KIND_ROTATION;
    o.point = {angles.x, angles.y, angles.z, ROTATION_TOLERANCE, ROTATION_TOLERANCE, ROTATION_TOLERANCE, -1};
    return o;
}

// Only raises the machine's flag. It does not leave the calling function, so a caller must still
// return or finish its own work.
void Stop()
{
    M().stop = true;
}

// Overwrites the top slot and leaves the stack depth as it was. A reference to that slot, such as
// the o that ApplyInstance works on, shows the new operand afterwards, so whatever is needed from
// the old one must be read first.
void Replace(const EventOperand& o)
{
    *Event_Top() = o;
}

// For attributes that act at once and leave no value behind, such as a fade or a camera shake, and
// for variable indices out of range.
void PopTop()
{
    EventOperand dropped;
    Event_Pop(&dropped);
}

uint32_t Query(Instance* instance, uint32_t q)
{
    return Instance_Query(instance, q);
}

int32_t Bit(uint32_t word, int32_t bit)
{
    return (word >> bit) & 1;
}

// The remainder can be negative, so it is moved into 0..359 before scaling: -90 becomes 270 and
// then 3072, while 450 becomes 90 and then 1024. The result stays within 0..4084.
int32_t DegreesToAngle(int32_t degrees)
{
    int32_t d = Div_SignedRemainder(degrees, 360);
    if (d < 0)
        d += 360;
    return d * 4096 / 360;
}

bool ShiftIdle()
{
    return Game_GetTracker()->shiftProgress == SHIFT_PROGRESS_IDLE;
}

// The level block that holds an address, with its unit row.
StreamUnit* UnitHolding(uint32_t address)
{
    return Stream_FindRowOfAddress(address);
}

// ---- Sound entries ----

SoundEntryState* SoundEntry(const EventOperand& o, const uint8_t** block, uint32_t* blockSize)
{
    const int32_t e = o.value;
    *block = nullptr;
    *blockSize = 0;
    // Mode 1 is a sound source row inside a level, and any other mode is an instance. In the row
    // the first word is the address of the sound block, and the entry states follow at
    // LEVEL_SOUND_SOURCE_STATES.
    if (o.mode == 1) {
        uint8_t* row = HostPointerOf<uint8_t>(o.target);
        uint32_t blockAddress = 0;
        std::memcpy(&blockAddress, row, 4);
        // The size given is the room left in the level's memory block from the sound block on. A
        // level at 0x1000 of 0x800 bytes with its sound block at 0x1600 gives 0x200.
        if (StreamUnit* unit = UnitHolding(o.target); unit && blockAddress) {
            *block = HostPointerOf<const uint8_t>(blockAddress);
            *blockSize = ConsoleAddressOf(unit->level) + Mem_BlockSize(unit->level) - blockAddress;
        }
        // The check comes after the block is filled in, so a source that still has entry -1 from
        // Event_PushReference yields its block and size but no entry state.
        if (e < 0 || e >= LEVEL_SOUND_SOURCE_ENTRIES)
            return nullptr;
        return reinterpret_cast<SoundEntryState*>(row + LEVEL_SOUND_SOURCE_STATES) + e;
    }
    Instance* instance = InstanceOf(o);
    if (const Object* object = instance->object; object && object->soundBlock) {
        *block = static_cast<const uint8_t*>(object->soundBlock.get());
        *blockSize = ConsoleAddressOf(object) + Mem_BlockSize(object) - object->soundBlock.address;
    }
    if (e < 0 || e >= INSTANCE_SOUND_ENTRIES)
        return nullptr;
    return reinterpret_cast<SoundEntryState*>(instance->soundState) + e;
}

// Waits (by retrying the statement) while the entry's sounds are not loaded, for at most the budget.
void WaitForSoundEntry(EventOperand& o, int32_t entry)
{
    // Stored before the wait is decided, because AssignSound later finds the entry through this
    // field.
    o.value = entry;
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    SoundEntry(o, &block, &size);
    // Instances and sound sources have separate budgets. One budget is shared by all waits of its
    // sort, which is why it has to be refilled when a wait ends.
    int32_t& budget = M().soundBudgets[o.mode == 1 ? 1 : 0];
    const int32_t ready = block ? Sound_CheckObjectBlock(block, size, entry) : -1;
    // Only an answer of 0 waits; a missing block counts as -1 and goes straight on. Each retry
    // takes the frame's time off the budget, and once that is used up the statement continues
    // although the sounds are not loaded.
    if (ready == 0 && budget > 0) {
        budget -= Game_GetTracker()->frameTimeMultiplier;
        Stop();
        return;
    }
    budget = EVENT_SOUND_BUDGET;
}

// ---- Attribute codes per kind ----

bool Listed(int32_t code, std::initializer_list<int32_t> codes)
{
    for (int32_t c : codes)
        if (c == code)
            return true;
    return false;
}

// Codes outside ApplyInstance's switch that stay on the operand for later. A code that
// InstanceValue or AssignInstance is to see must be in this list, otherwise ApplyInstance ignores
// it and the operand keeps the code it had.
bool InstanceKeeps(int32_t code)
{
    return Listed(code, {4,   10,  11,  20,  21,  32,  36,  37,  38,  39,  51,  52,  53,  54,  55,  62,
                         64,  75,  76,  77,  78,  79,  80,  83,  84,  85,  91,  92,  94,  95,  103, 108,
                         109, 110, 111, 114, 116, 123, 124, 138, 140, 141, 143, 144, 163, 164, 165});
}

int32_t TakeFlag16(uint16_t& word, uint16_t mask)
{
    const bool set = word & mask;
    word = static_cast<uint16_t>(word & ~mask);
    return set;
}

// Reading clears the bit, so the same event is reported once: flags 0xC with mask 0x4 give 1 and
// leave 0x8, and a second read gives 0. A script that merely tests such an attribute therefore
// changes the instance.
int32_t TakeFlag(uint32_t& word, uint32_t mask)
{
    const bool set = word & mask;
    word &= ~mask;
    return set;
}

// A code either turns the operand into something else now (a number, position, rotation, path or
// sound) or stays on it until the operand is read or assigned. Since o is the stack top itself,
// each case builds its new operand completely before calling Replace.
void ApplyInstance(EventOperand& o, int32_t code, const int16_t* args)
{
    Instance* instance = InstanceOf(o);
    if (!instance) {
        Stop();
        return;
    }
    switch (code) {
    case 5: {
        // A non-zero answer is the address of a point that is used in place of the instance's own
        // position. The unit comes from the instance in both cases.
        const uint32_t point = Query(instance, 6);
        Replace(Position(point ? *HostPointerOf<MathVector>(point) : instance->position, instance->currentUnit));
        return;
    }
    case 9: {
        const uint32_t angles = Query(instance, 7);
        Replace(Rotation(angles ? *HostPointerOf<MathVector>(angles) : instance->rotation));
        return;
    }
    case 12: {
        EventOperand path = Make(EVENT_KIND_PATH, o.target);
        path.extra = instance->intro ? instance->intro->multiSpline.address : 0;
        Replace(path);
        return;
    }
    case 18:
        // The answer is a set of bits, and the mode makes Equal ask whether the wanted bits are
        // set instead of comparing whole numbers.
        Replace(Event_Number(int32_t(Query(instance, 9)), EVENT_MODE_ALL_BITS));
        return;
    case 19:
        // Here the script's side of the comparison is the number of a bit, which Equal turns into
        // a mask.
        Replace(Event_Number(int32_t(Query(instance, 10)), EVENT_MODE_ALL_BITS | EVENT_MODE_BIT_NUMBER));
        return;
    case 29:
        // Without animations the instance operand is left as it is, so a following code is still
        // applied to the instance.
        if (instance->object && instance->object->animationCount > 0)
            Replace(Make(EVENT_KIND_ANIM_REQUEST, o.target));
        return;
    case 33:
        Replace(Make(EVENT_KIND_MODEL_ANIM, o.target));
        return;
    case 43: {
        int32_t value = 0;
        const Level* level = Stream_GetLevelOfUnit(instance->standingUnit);
        // A link wins over the terrain. Otherwise the section stood on is coded as a negative
        // number in the same way as SectionValue does for a plain section, so that the two compare
        // equal: unit 5 and section id 3 give -1283. With neither the value is 0.
        if (instance->link)
            value = int32_t(instance->link);
        else if (level && level->terrain && instance->standingSection >= 0 &&
                 instance->standingSection < level->terrain->sectionCount)
            value = -(instance->standingUnit * 256) - level->terrain->sections.get()[instance->standingSection].id;
        Replace(Event_Number(value));
        return;
    }
    case 56:
        Replace(Event_Number(int32_t(Query(instance, 30))));
        return;
    case 57:
        Replace(Make(EVENT_KIND_SIDE, o.target));
        return;
    case 60:
        Replace(Event_Number(TakeFlag(instance->flags, 0x4)));
        return;
    case 106:
        Replace(Event_Number(TakeFlag(instance->flags, 0x80000000)));
        return;
    case 121:
        Replace(Event_Number(TakeFlag(instance->flags, 0x8)));
        return;
    case 122:
        Replace(Event_Number(TakeFlag(instance->flags, 0x10)));
        return;
    case 125:
        Replace(Event_Number(TakeFlag(instance->flags2, 0x10000)));
        return;
    case 63:
        // ApplyIntro answers 0 to the same code, so a script can tell a live instance from one
        // that is present only as its intro.
        Replace(Event_Number(1));
        return;
    case 126: {
        EventOperand sound = Make(EVENT_KIND_SOUND, o.target);
        sound.mode = 0;
        Replace(sound);
        // Works on the copy in the stack, because the entry number is written into the operand and
        // the local one is lost at the end of the case.
        WaitForSoundEntry(*Event_Top(), args[0]);
        return;
    }
    case 137:
        Replace(Event_Number(int32_t(Query(instance, 36)), EVENT_MODE_ALL_BITS | EVENT_MODE_BIT_NUMBER));
        return;
    case 139:
    case 166:
        Replace(Event_Number(Bit(Query(instance, 0), 30)));
        return;
    case 146:
        Replace(Event_Number(0));
        return;
    case 151:
        Replace(Event_Number(instance->currentUnit));
        return;
    case 153:
        Replace(Event_Number(instance->standing ? 1 : 0));
        return;
    case 159:
        Replace(Event_Number(int32_t(Query(instance, 43))));
        return;
    case 169:
        Replace(Event_Number(int32_t(Query(instance, 31))));
        return;
    case 170:
        Replace(Event_Number(int32_t(Query(instance, 32))));
        return;
    case 160:
        Replace(Event_Number(Bit(Query(instance, 1), 2)));
        return;
    case 161: {
        // 0 means that the instance names no other one. Otherwise 3 means that bit 0x20 of the
        // other's answer to query 1 is clear, and with that bit set the low two bits of query 4
        // choose 1 (either set) or 2 (both clear).
        int32_t value = 0;
        if (Instance* other = HostPointerOf<Instance>(Query(instance, 44))) {
            if (Query(other, 1) & 0x20)
                value = (Query(other, 4) & 3) ? 1 : 2;
            else
                value = 3;
        }
        Replace(Event_Number(value));
        return;
    }
    case 167:
        Replace(Event_Number(Bit(Query(instance, 0), 26)));
        return;
    default:
        if (InstanceKeeps(code))
            o.code = code;
        return;
    }
}

// Most codes become a number at once. The argument resume is used by code 49 alone, as the place
// where the suspended statement goes on.
void ApplyGame(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    GameTracker* tracker = Game_GetTracker();
    Instance* player = tracker->player;
    switch (code) {
    case 1:
        // Scales by 30/1000, so a time of 2000 gives 60. The product is formed in 64 bits because
        // times above 143165576 would overflow 32 bits when multiplied by 30.
        Replace(Event_Number(int32_t(uint64_t(Game_GetTime()) * 30 / 1000)));
        return;
    case 20:
        // Codes 20 and 21 read bits 1 and 0 of the same query. Both give 0 without a player and
        // while a shift is in progress, so one being 0 does not mean that the other is 1.
        Replace(Event_Number(player && (Query(player, 11) & 2) && ShiftIdle() ? 1 : 0));
        return;
    case 21:
        Replace(Event_Number(player && ShiftIdle() ? Bit(Query(player, 11), 0) : 0));
        return;
    case 27: {
        uint32_t buttons = tracker->pads[0].held;
        // When 0x80 and 0x10 are held together both are dropped, so held buttons 0x94 are reported
        // as 0x04. One of the two alone is left in.
        if ((buttons & 0x90) == 0x90)
            buttons &= ~0x90u;
        Replace(Event_Number(int32_t(buttons), EVENT_MODE_ALL_BITS));
        return;
    }
    case 49:
        // The rest of the statement runs after the wait; with no slot free the statement ends
        // here and its script counts as done.
        M().selfSuspended = Event_Suspend(resume, uint32_t(args[0]) * 4096);
        Stop();
        return;
    case 61:
        Replace(Event_Number(tracker->timeOfDay));
        return;
    case 66:
        Replace(Make(EVENT_KIND_CAMERA, ConsoleAddressOf(Camera_GetState())));
        return;
    case 74:
        Game_SetScreenFade(static_cast<int16_t>(std::abs(args[1])), args[1], args[0]);
        // An args[0] of 11 also records the direction in flags4: a negative args[1] raises the
        // spectral bit, zero or a positive one clears it. Other values leave the bit alone.
        if (args[0] == 11) {
            if (args[1] < 0)
                tracker->flags4 |= FLAGS4_FADE_SPECTRAL;
            else
                tracker->flags4 &= ~FLAGS4_FADE_SPECTRAL;
        }
        PopTop();
        return;
    case 81:
        Instance_Broadcast(nullptr, 10, 0x4000e, 0);
        PopTop();
        return;
    case 82:
        Instance_Broadcast(nullptr, 42, 0x4000e, 1);
        PopTop();
        return;
    case 90: {
        const int32_t a = args[0], b = args[1];
        // Equal bounds are answered directly, as they would make the divisor zero. The upper bound
        // is not reached: for 3 and 7 the remainder is taken by 4, so at most 3 is added and the
        // highest result is 6.
        Replace(Event_Number(b == a ? a : a + Div_SignedRemainder(Random_Next(), b - a)));
        return;
    }
    case 120:
        Replace(Event_Number(Load_IsVoiceQueued() ? 0 : 1));
        return;
    case 134:
        Replace(Event_Number((tracker->flags4 & FLAGS4_SKIP_CUTSCENES) ? 1 : 0));
        return;
    case 145:
        // Pushed as a variable and not as a number, so that a script can assign the word as well
        // as read it.
        Replace(Variable(EVENT_KIND_VARIABLE16, MainLoop_EndOfGameWord()));
        return;
    case 154:
        Replace(Event_Number(player ? int32_t(Query(player, 41)) : 0));
        return;
    case 155:
        Replace(Event_Number(player ? int32_t(Query(player, 42)) : 0));
        return;
    case 157:
        Replace(Event_Number(Event_GetHintState()));
        return;
    case 158:
        Replace(Event_Number((tracker->flags4 & FLAGS4_FREEZE_WORLD) ? 1 : 0));
        return;
    case 162:
        Gamepad_SetMotors(args[0], args[1] * 4096, args[2], args[3] * 4096);
        PopTop();
        return;
    case 168:
        // Holds the statement only while voice is switched on and a line is still queued. The
        // operand is dropped in both cases, since the code leaves no value.
        if ((tracker->debugFlags & DEBUG_VOICE_ON) && Load_IsVoiceQueued())
            Stop();
        PopTop();
        return;
    default:
        if (Listed(code, {2, 88, 89, 108, 109, 110, 111, 118, 119, 135, 136, 137, 140, 142, 147, 150, 156}))
            o.code = code;
        return;
    }
}

void ApplyIntro(EventOperand& o, int32_t code)
{
    // The pointer is not tested here; Event_PushReference pushes this kind only when the reference
    // holds a non-zero address.
    Intro* intro = HostPointerOf<Intro>(o.target);
    // 10, 11, 20 and 21 are read and assigned below, so they are kept as well.
    if (Listed(code, {4, 10, 11, 20, 21, 62, 138, 146, 160, 166})) {
        o.code = code;
        return;
    }
    switch (code) {
    case 5:
        // The position is given only while this flag is set. Otherwise the statement stops and the
        // operand remains an intro.
        if (intro->flags & INTRO_OBJECT_MISSING) {
            const StreamUnit* unit = UnitHolding(o.target);
            Replace(Position(intro->position, unit ? unit->unitId : 0));
        } else {
            Stop();
        }
        return;
    case 9:
        Replace(Rotation(intro->rotation));
        return;
    case 63:
        Replace(Event_Number(0));
        return;
    default:
        Stop();
        return;
    }
}

void ApplyPath(EventOperand& o, int32_t code, const int16_t* args)
{
    Instance* instance = InstanceOf(o);
    switch (code) {
    case 31: {
        // The pair -1, -1 removes the clip. Any other pair sets one, with a start below 0 raised
        // to 0 and an end past the frame count lowered to it: -5 and 250 on a path of 100 frames
        // give 0 to 100.
        if (args[0] == -1 && args[1] == -1) {
            instance->splineControl &= ~SPLINE_CONTROL_CLIP;
            return;
        }
        const int32_t count = Spline_GetInstanceFrameCount(instance);
        instance->splineClipStart = static_cast<int16_t>(args[0] < 0 ? 0 : args[0]);
        instance->splineClipEnd = static_cast<int16_t>(args[1] > count ? count : args[1]);
        instance->splineControl |= SPLINE_CONTROL_CLIP;
        return;
    }
    case 34:
        // Bits 4 and 8 only change how code 28 in AssignPath travels to its frame. They go into
        // mode and not into code, so they can be given before code 28 without being overwritten by
        // it.
        o.mode |= 4;
        return;
    case 35:
        o.mode |= 8;
        return;
    default:
        o.code = code;
        return;
    }
}

void ApplyFirstCode(EventOperand& o, int32_t code, const int16_t* args)
{
    // The first code wins and later ones are ignored, together with their arguments. The arguments
    // are kept because the code is carried out only when the operand is read or assigned.
    if (o.code != -1)
        return;
    o.code = code;
    o.args[0] = args[0];
    o.args[1] = args[1];
}

} // namespace

// ---- Pushing references ----

void Event_PushReference(int32_t index)
{
    // Each path pushes one operand, even for a bad index or a reference that found nothing. The
    // script's later steps can therefore count on an operand being there, and an attribute applied
    // to an unbound one stops the statement.
    EventMachine& m = M();
    EventRecord* record = m.record;
    EventOperand unbound = Make(EVENT_KIND_UNBOUND);
    unbound.value = index;
    // Script data may give any index: one outside the table is an unbound operand.
    if (!record || !record->refs || index < 0 || index >= record->refCount || !record->refs.get()[index]) {
        Event_Push(unbound);
        return;
    }
    EventRef* ref = record->refs.get()[index];
    switch (ref->type) {
    case EVENT_REF_INSTANCE:
        // The order matters: words[2] is a sound source row when the id carries the sound source
        // bit and an intro otherwise, and a live instance in words[1] is preferred to its intro.
        if ((ref->id & EVENT_REF_SOUND_SOURCE) && ref->words[2]) {
            EventOperand sound = Make(EVENT_KIND_SOUND, ref->words[2]);
            sound.mode = 1;
            // No entry is chosen yet. Code 126 has to supply one before the sound can be started,
            // stopped or ramped, because SoundEntry gives no state for -1.
            sound.value = -1;
            Event_Push(sound);
        } else if (ref->words[1]) {
            Event_Push(Make(EVENT_KIND_INSTANCE, ref->words[1]));
        } else if (ref->words[2]) {
            Event_Push(Make(EVENT_KIND_INTRO, ref->words[2]));
        } else {
            Event_Push(unbound);
        }
        return;
    case EVENT_REF_NAME: {
        EventOperand set = Make(EVENT_KIND_NAME_SET, ConsoleAddressOf(ref));
        // The statement counter serves as the row of the match table in which CompareEach records
        // the instances that pass.
        set.value = m.statementCounter;
        Event_Push(set);
        return;
    }
    case EVENT_REF_EVENT:
        if (ref->words[0]) {
            Event_Push(Make(EVENT_KIND_EVENT, ref->words[0]));
        } else {
            // With no event record to point at, the script works on the stored copy of its
            // variables, which is created on first use. Event_ApplyAttribute allows for a null
            // result and then answers 0.
            uint8_t* saved = Event_FindSavedVariables(ref->unitId, ref->id);
            if (!saved)
                saved = Event_NewSavedVariables(ref->unitId, ref->id);
            EventOperand variables = Make(EVENT_KIND_SAVED_VARIABLES, ConsoleAddressOf(saved));
            variables.value = ref->unitId;
            variables.args[0] = ref->id;
            Event_Push(variables);
        }
        return;
    case EVENT_REF_SECTION:
        if (ref->words[0]) {
            EventOperand section = Make(EVENT_KIND_SECTION, ref->words[0]);
            section.extra = ref->words[1];
            Event_Push(section);
        } else {
            Event_Push(unbound);
        }
        return;
    case EVENT_REF_UNIT: {
        // Pushed even when words[0] is zero. The unit id in value can still be compared, while
        // attributes stop the statement and assignments do nothing until the row has a level.
        EventOperand unit = Make(EVENT_KIND_UNIT, ref->words[0]);
        unit.value = ref->unitId;
        Event_Push(unit);
        return;
    }
    case EVENT_REF_SIGNALS:
        Event_Push(ref->words[0] ? Make(EVENT_KIND_SIGNALS, ref->words[0]) : unbound);
        return;
    case EVENT_REF_VERTEX_GROUP:
        if (ref->words[3]) {
            EventOperand group = Make(EVENT_KIND_VERTEX_GROUP, ref->words[3]);
            // The level goes along in extra because AssignVertexGroup needs it to select a table
            // or to animate the colours.
            group.extra = ConsoleAddressOf(Stream_GetLevelOfUnit(ref->unitId));
            Event_Push(group);
        } else {
            Event_Push(unbound);
        }
        return;
    default:
        Event_Push(unbound);
        return;
    }
}

// ---- Attribute codes ----

void Event_ApplyAttribute(int32_t code, const int16_t* args, uint32_t resume)
{
    // Changes the top operand in place and relies on the stack not being empty; nothing here tests
    // the pointer. A code that a kind does not know is mostly ignored, which leaves the operand as
    // it was.
    EventOperand& o = *Event_Top();
    switch (o.kind) {
    case EVENT_KIND_UNIT: {
        StreamUnit* row = HostPointerOf<StreamUnit>(o.target);
        if (!row || !row->level) {
            Stop();
            return;
        }
        if (code == 3) {
            // An index outside the six unit variables gives nothing; the statement goes on without it.
            if (args[0] >= 0 && args[0] < 6)
                Replace(Variable(EVENT_KIND_VARIABLE16, &row->variables[args[0]]));
            else
                PopTop();
        } else if (code == 65) {
            // The level keeps its water height in a full word.
            Replace(Variable(EVENT_KIND_VARIABLE32, &row->level->waterLevel));
        } else if (code == 112 || code == 113) {
            // The fog codes are only noted here. The values are written by Event_Assign, and
            // reading such an operand still gives the unit id.
            o.code = code;
        }
        return;
    }
    case EVENT_KIND_INSTANCE:
        ApplyInstance(o, code, args);
        return;
    case EVENT_KIND_GAME:
        ApplyGame(o, code, args, resume);
        return;
    case EVENT_KIND_INTRO:
        ApplyIntro(o, code);
        return;
    case EVENT_KIND_UNBOUND:
        // There is nothing to apply an attribute to, so the rest of the statement is not carried
        // out.
        Stop();
        return;
    case EVENT_KIND_POSITION:
        switch (code) {
        case 6:
            Replace(Event_Number(o.point.x));
            return;
        case 7:
            Replace(Event_Number(o.point.y));
            return;
        case 8:
            Replace(Event_Number(o.point.z));
            return;
        case 23:
            // Codes 23 to 25 set the shape that Inside tests. A -1 in r2 marks a sphere of radius
            // r1, a -1 in r3 alone an upright cylinder of radius r1 and half height r2, and three
            // sizes a box given by its half extents.
            o.point.r1 = args[0];
            o.point.r2 = o.point.r3 = -1;
            return;
        case 24:
            o.point.r1 = args[0];
            o.point.r2 = args[1];
            o.point.r3 = -1;
            return;
        case 25:
            o.point.r1 = args[0];
            o.point.r2 = args[1];
            o.point.r3 = args[2];
            return;
        default:
            return;
        }
    case EVENT_KIND_ROTATION:
        // The code goes into point.unitId, where Aligned looks for the axis to compare.
        if (Listed(code, {6, 7, 8, 96, 97, 98}))
            o.point.unitId = code;
        return;
    case EVENT_KIND_PATH:
        ApplyPath(o, code, args);
        return;
    case EVENT_KIND_EVENT: {
        EventRecord* record = HostPointerOf<EventRecord>(o.target);
        if (code == 3) {
            if (args[0] >= 0 && args[0] < EVENT_VARIABLE_COUNT)
                Replace(Variable(EVENT_KIND_VARIABLE16, &record->variables[args[0]]));
            else
                PopTop();
        } else if (code == 26 && record->step == 0) {
            // Only an event at step 0 is started, so repeating the code while the event is under
            // way does not send it back to its first step.
            record->step = 1;
        }
        return;
    }
    case EVENT_KIND_SIGNALS:
        if (code == 26) {
            // The list is not run yet. Event_Assign does that, because the assigned value is
            // passed on to Signal_RunListIf.
            o.code = code;
        } else if (code == 50) {
            uint16_t flags = 0;
            // The flags are a half word at byte 6 of the list, and the script sees bit 0 of them.
            // Copying the bytes makes no demand on the address being aligned.
            std::memcpy(&flags, HostPointerOf<uint8_t>(o.target) + 6, 2);
            Replace(Event_Number(flags & 1));
        }
        return;
    case EVENT_KIND_NAME_SET:
    case EVENT_KIND_LIST:
        // The codes are collected and not applied, because the members differ:
        // Event_InstanceWithCodes replays them on each instance. Their arguments are not kept, and
        // codes beyond EVENT_MAX_CODES are dropped.
        if (o.codeCount < EVENT_MAX_CODES)
            o.codes[o.codeCount++] = static_cast<int16_t>(code);
        return;
    case EVENT_KIND_ANIM_REQUEST:
    case EVENT_KIND_MODEL_ANIM:
    case EVENT_KIND_SECTION:
    case EVENT_KIND_VERTEX_GROUP:
        ApplyFirstCode(o, code, args);
        return;
    case EVENT_KIND_SAVED_VARIABLES: {
        if (code != 3)
            return;
        // The first byte tells the layout. With 2 the variables are 16-bit words from byte 6,
        // otherwise single bytes from byte 5, so variable 3 lies at byte 12 or at byte 8.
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
        return;
    }
    case EVENT_KIND_SIDE:
        // Counter values from -1 to 1 belong to neither side, so codes 58 and 59 can both give 0.
        // At 2 only code 59 gives 1.
        if (code == 58)
            Replace(Event_Number(InstanceOf(o)->sideCounter < -1));
        else if (code == 59)
            Replace(Event_Number(InstanceOf(o)->sideCounter > 1));
        return;
    case EVENT_KIND_CAMERA:
        if (Listed(code, {9, 16, 67, 68, 69, 70, 71, 72, 73, 104})) {
            o.code = code;
        } else if (code == 93) {
            // Two arguments: strength, then time in hundredths of the camera's units.
            Camera_Shake(args[1] / 100, args[0]);
            PopTop();
        } else if (code == 105) {
            // The argument is kept for AssignCamera, which hands it to Camera_SetRoll as the
            // second value. Code 104 does the same with 0 and needs no argument.
            o.code = code;
            o.args[0] = args[0];
        } else if (code == 117) {
            Replace(Event_Number(Camera_IsScriptLocked() ? 1 : 0));
        }
        return;
    case EVENT_KIND_SOUND:
        // Codes 13, 14, 127 and 128 act when the operand is assigned, on the entry chosen before
        // by code 126.
        if (code == 13 || code == 14) {
            o.code = code;
        } else if (code == 126) {
            WaitForSoundEntry(o, args[0]);
        } else if (code == 127 || code == 128) {
            o.code = code;
            o.args[0] = args[0];
            o.args[1] = args[1];
        }
        return;
    default:
        return;
    }
}

// Borrows the operand stack: the instance is pushed, the codes are applied to the top, and the
// result is popped again. The result may be of another kind, for example a position after code 5.
// With the stack full the plain instance comes back and no code is applied. The codes run with
// zero arguments, since sets and lists keep none.
EventOperand Event_InstanceWithCodes(Instance* instance, const int16_t* codes, int32_t count)
{
    EventOperand operand = Make(EVENT_KIND_INSTANCE, ConsoleAddressOf(instance));
    if (M().stackCount >= EVENT_STACK_SIZE)
        return operand;
    Event_Push(operand);
    const int16_t none[EVENT_MAX_ARGS] = {};
    for (int32_t c = 0; c < count && Event_Top(); ++c)
        Event_ApplyAttribute(codes[c], none, 0);
    Event_Pop(&operand);
    return operand;
}

// ---- Values ----

namespace {

// An instance with no attribute stands for its id, and a missing one for EVENT_UNBOUND_VALUE.
// Codes that are meant for assignment only read as 0.
int32_t InstanceValue(const EventOperand& o)
{
    Instance* instance = InstanceOf(o);
    if (!instance)
        return EVENT_UNBOUND_VALUE;
    switch (o.code) {
    case -1:
        return instance->id;
    case 10:
    case 52:
        return (instance->flags & INSTANCE_BOTH_PLANES) ? 1 : 0;
    case 11:
        return (instance->flags & INSTANCE_BOTH_PLANES) ? 0 : 1;
    case 20:
        // Reads 0 during a shift, whichever way the instance answers, so a script cannot see a
        // half-finished change.
        return ShiftIdle() ? Bit(Query(instance, 11), 1) : 0;
    case 21:
        return ShiftIdle() ? Bit(Query(instance, 11), 0) : 0;
    case 36:
        // Bit 0 must be set and bit 2 clear: an answer of 1 passes and 5 does not.
        return (Query(instance, 5) & 5) == 1;
    case 37:
        // Bits 0 and 3 must both be clear. This is not the opposite of code 36, as an answer of 5
        // fails both.
        return (Query(instance, 5) & 9) == 0;
    case 38:
        return int32_t(Query(instance, 27));
    case 39:
        return int32_t(Query(instance, 26));
    case 53:
        return (instance->flags2 & INSTANCE2_HIDDEN) ? 1 : 0;
    case 91:
        return instance->plane;
    case 92:
        return instance->oldPlane;
    case 103:
        // The bit means the reverse of what the script sees; AssignInstance clears it for a true
        // value under the same code.
        return (instance->flags & 0x400000) ? 0 : 1;
    case 143:
        return Bit(Query(instance, 5), 2);
    case 144:
        return Bit(Query(instance, 5), 3);
    default:
        return 0;
    }
}

// Gives the same numbers 1 to 4 that code 2 in AssignGame accepts for 600, 700, 1800 and 1900. Any
// phase outside the first three counts as 4.
int32_t DayPhase()
{
    switch (Game_GetDayPhase()) {
    case 600:
        return 1;
    case 700:
        return 2;
    case 1800:
        return 3;
    default:
        return 4;
    }
}

int32_t PathValue(const EventOperand& o)
{
    Instance* instance = InstanceOf(o);
    switch (o.code) {
    case 13:
    case 41:
        return (instance->flags & INSTANCE_SPLINE_PLAYING) ? 1 : 0;
    case 14:
        return (instance->flags & INSTANCE_SPLINE_PLAYING) ? 0 : 1;
    case 15:
    case 40:
        return Spline_GetInstanceFrame(instance);
    case 17:
        // The signs fit AssignPath, where code 17 with a value of 0 or less sets the backwards
        // bit.
        return (instance->flags & INSTANCE_SPLINE_BACKWARDS) ? -1 : 1;
    case 22:
        return Spline_GetInstanceFrameCount(instance);
    case -1:
        return 1;
    default:
        return 0;
    }
}

int32_t SectionValue(const EventOperand& o)
{
    TerrainSection* section = HostPointerOf<TerrainSection>(o.target);
    const StreamUnit* unit = HostPointerOf<StreamUnit>(o.extra);
    switch (o.code) {
    case 10:
        // Both low bits have to be set; a section with only one of them fails code 10 and passes
        // code 11.
        return (section->flags & 3) == 3;
    case 11:
        return (section->flags & 3) != 3;
    case 52:
        return section->flags & 1;
    case 53:
        return (section->flags >> 1) & 1;
    case 60:
        // The read clears the bit although the operand is const, so evaluating this operand twice
        // gives 0 the second time.
        return TakeFlag16(section->flags, 0x800);
    case 106:
        return TakeFlag16(section->flags, 0x400);
    case 115:
        return (section->flags >> 6) & 1;
    case 149:
        return (section->flags >> 5) & 1;
    case -1:
        // Unit and section share one negative number, 256 to a unit, in the form that
        // ApplyInstance builds for code 43. The two formulas must be changed together.
        return -section->id - (unit ? unit->unitId : 0) * 256;
    default:
        return 0;
    }
}

} // namespace

int32_t Event_Value(const EventOperand& o)
{
    switch (o.kind) {
    case EVENT_KIND_UNIT:
        return o.value;
    case EVENT_KIND_INSTANCE:
        return InstanceValue(o);
    case EVENT_KIND_GAME:
        return o.code == -1 ? 1 : o.code == 2 ? DayPhase() : 0;
    case EVENT_KIND_INTRO: {
        const Intro* intro = HostPointerOf<Intro>(o.target);
        switch (o.code) {
        case -1:
            return 1;
        case 10:
            return (intro->flags & INTRO_HIDDEN) ? 1 : 0;
        case 11:
            return (intro->flags & INTRO_HIDDEN) ? 0 : 1;
        case 146:
        case 166:
            return (intro->flags & INTRO_BORN) ? 1 : 0;
        case 20:
        case 21:
            // Equal to neither 0 nor 1, so a script that tests an unborn instance for either plane
            // state gets no match.
            return -1;
        default:
            return 0;
        }
    }
    case EVENT_KIND_NUMBER:
        return o.value;
    case EVENT_KIND_VARIABLE16:
        // Sign-extended, so a stored 0xFFFF reads as -1. The 8-bit kind below is unsigned, and its
        // 0xFF reads as 255.
        return *HostPointerOf<int16_t>(o.target);
    case EVENT_KIND_VARIABLE32:
        return *HostPointerOf<int32_t>(o.target);
    case EVENT_KIND_VARIABLE8:
        return *HostPointerOf<uint8_t>(o.target);
    case EVENT_KIND_PATH:
        return PathValue(o);
    case EVENT_KIND_ANIM_REQUEST:
        switch (o.code) {
        case 14:
        case -1:
            return 1;
        case 15:
        case 40:
            // The frame is asked of the instance and not taken from requestFrame, which holds what
            // AssignAnimRequest has prepared for the next request.
            return int32_t(Query(InstanceOf(o), 18));
        case 30:
            return int32_t(Query(InstanceOf(o), 17));
        default:
            return 0;
        }
    case EVENT_KIND_MODEL_ANIM: {
        Instance* instance = InstanceOf(o);
        switch (o.code) {
        case 13:
        case 41:
            // The bit 0x80 means stopped, so code 13 answers its opposite and code 14 the bit
            // itself.
            return (instance->flags & 0x80) ? 0 : 1;
        case 14:
            return (instance->flags & 0x80) ? 1 : 0;
        case 15:
        case 40: {
            // The record that the current model refers to: words 2 (frames) and 3 (counter steps a frame).
            const int16_t* record = HostPointerOf<int16_t>(o.extra);
            if (!record)
                return 0;
            // The counter is divided by the steps per frame and folded into the number of frames:
            // a counter of 47 with 4 steps a frame and 10 frames gives 11 and then frame 1.
            return Div_SignedRemainder(Div_Signed(instance->modelAnimCounter, record[3]), record[2]);
        }
        case 17:
        case -1:
            return 1;
        default:
            return 0;
        }
    }
    case EVENT_KIND_SECTION:
        return SectionValue(o);
    case EVENT_KIND_SIDE: {
        const int32_t side = InstanceOf(o)->sideCounter;
        return side < -1 || side > 1;
    }
    case EVENT_KIND_VERTEX_GROUP: {
        const VertexAnimGroup* group = HostPointerOf<VertexAnimGroup>(o.target);
        switch (o.code) {
        case 13:
            return (group->flags & VERTEX_GROUP_PAUSED) ? 0 : 1;
        case 14:
            return (group->flags & VERTEX_GROUP_PAUSED) ? 1 : 0;
        case 99:
            return group->selectedTable;
        case 100:
            // The stored frame may lie beyond the table, so it is folded on reading: frame 25 in a
            // table of length 10 reads as 5.
            return Div_SignedRemainder(group->frame, VertexAnim_TableLength(group));
        case -1:
            return 1;
        default:
            return 0;
        }
    }
    case EVENT_KIND_SAVED_VARIABLES:
    case EVENT_KIND_SOUND:
        return 0;
    default:
        // Positions, rotations, name sets, lists, events, signal lists and the camera end up here,
        // as they have no single number.
        return EVENT_UNBOUND_VALUE;
    }
}

// ---- Assignments ----

namespace {

void PostPosition(Instance* instance, uint32_t message, const EventOperand* value)
{
    // A value of another kind, or none, posts nothing, so the callers need no check of their own.
    if (value && value->kind == EVENT_KIND_POSITION)
        Instance_Post(instance, message, State_MakePosition(value->point.x, value->point.y, value->point.z));
}

void PostRequest(Instance* instance, int32_t mode)
{
    // A request aimed at another instance needs a message that carries the target; otherwise the
    // shorter one is used. The mode tells the codes apart: 1 for 13, 41 and 14, 2 for 42, and 0
    // for 107. The follow-up is in neither message.
    if (instance->requestTarget)
        Instance_Post(instance, 0x40003,
                      State_MakeMsg40003(instance, instance->requestTarget, instance->requestAnimation,
                                         instance->requestFrame, instance->requestBlend, mode));
    else
        Instance_Post(instance, 0x8000008,
                      State_MakeMsg8000008(instance, instance->requestAnimation, instance->requestFrame,
                                           instance->requestBlend, mode));
}

void ClearRequest(Instance* instance)
{
    // Run after a request is posted or withdrawn, so that the next one starts from zeros and does
    // not inherit a target or frame.
    instance->requestTarget = nullptr;
    instance->requestAnimation = instance->requestFrame = instance->requestBlend = instance->requestFollowUp = 0;
}

// Both flag and n come from Event_Assign. Without a value flag is true and n is -1, so the on/off
// codes switch on, and each numeric code has to decide what -1 means for it.
void AssignInstance(const EventOperand& target, const EventOperand* value, bool flag, int32_t n)
{
    Instance* instance = InstanceOf(target);
    GameTracker* tracker = Game_GetTracker();
    if (!instance)
        return;
    const bool monster = instance->object && (instance->object->flags2 & OBJECT2_MONSTER);
    switch (target.code) {
    case 4:
        // 0 clears the saved killed bit, 1 to 7 are ways of dying, and from 256 up the rest after
        // subtracting 256 is posted, so 300 sends 44. Other numbers, including the -1 of a missing
        // value, do nothing.
        if (n == 0)
            Save_SetKilledBit(instance->id, 0);
        else if (n >= 1 && n <= 7)
            Object_GenericDeath(instance, n);
        else if (n >= 256)
            Instance_Post(instance, 0x40017, uint32_t(n - 256));
        return;
    case 10:
    case 11: {
        const bool on = target.code == 11 ? !flag : flag;
        // A monster gets one bit more, 0x10000000, on top of the 0x20000000 that other instances
        // get. The same mask is used for clearing, so both directions stay in step.
        const uint32_t second = monster ? 0x30000000 : 0x20000000;
        if (on) {
            instance->flags |= 0x40800;
            instance->flags2 |= second;
        } else {
            instance->flags &= ~0x40800u;
            instance->flags2 &= ~second;
        }
        if (Query(instance, 1) & 0xE)
            Instance_Post(instance, 0x40013, on);
        return;
    }
    case 20:
        // Two neighbouring messages stand for the two states. Code 21 picks them the other way
        // round, so assigning true to 20 equals assigning false to 21.
        Instance_Post(instance, SIGNAL_MSG_HUB_WARP + (flag ? 0 : 1), 0);
        return;
    case 21:
        Instance_Post(instance, SIGNAL_MSG_HUB_WARP + (flag ? 1 : 0), 0);
        return;
    case 32:
        if (n == 1)
            Instance_Post(instance, 0x40000, 0);
        else if (n == 2)
            Instance_Post(instance, 0x40012, 0);
        else if (n == 3)
            Instance_Post(instance, 0x40014, 0);
        else if (n == 4)
            Instance_Post(instance, 0x40005, 40960);
        return;
    case 36:
    case 37: {
        const bool on = target.code == 37 ? !flag : flag;
        // The message carries no state of its own, so it is posted only when bit 0 of the answer
        // differs from the state wanted.
        if (on != bool(Query(instance, 5) & 1))
            Instance_Post(instance, 0x800020, 0);
        return;
    }
    case 38:
        Instance_Post(instance, 0x800022 + (flag ? 1 : 0), 0);
        return;
    case 39:
        Instance_Post(instance, 0x800022 + (flag ? 0 : 1), 0);
        return;
    case 51:
        // A missing value arrives as -1 and is sent as 0.
        Instance_Post(instance, 0x1000017, n == -1 ? 0 : uint32_t(n));
        return;
    case 52:
        instance->flags = flag ? instance->flags | INSTANCE_BOTH_PLANES : instance->flags & ~INSTANCE_BOTH_PLANES;
        return;
    case 53:
        if (flag) {
            instance->flags2 |= INSTANCE2_HIDDEN;
            // Codes 10 and 11 use the bit 0x40000 too, so switching off either setting clears it
            // for both.
            instance->flags |= 0x40000;
        } else {
            instance->flags2 &= ~INSTANCE2_HIDDEN;
            instance->flags &= ~0x40000u;
        }
        return;
    case 54: {
        static const int32_t shorts[4][2] = {{0, 1}, {1, 0}, {0, 255}, {255, 0}};
        if (n >= 0 && n <= 3)
            Instance_Post(instance, 0x800000, State_MakeShortsPtr(shorts[n][0], shorts[n][1], 6, nullptr, 0));
        return;
    }
    case 55: {
        const Object* object = instance->object;
        if (!object || !object->effects)
            return;
        // -1, which is also what a missing value gives, runs the whole set of effects; any other
        // number runs just the effect with that index. One effect takes four elements of the
        // array.
        for (int32_t c = 0; c < object->effectCount; ++c)
            if (n == -1 || n == c)
                Fx_RunEffectCommand(instance, object->effects.get() + 4 * c, 0);
        return;
    }
    case 64:
        Instance_Post(instance, 0x100001a, n != 0);
        return;
    case 75:
        PostPosition(instance, 0x40016, value);
        return;
    case 83:
        PostPosition(instance, 0x4000f, value);
        return;
    case 114:
        PostPosition(instance, 0x4000c, value);
        return;
    case 123:
        PostPosition(instance, 0x40018, value);
        return;
    case 76:
        if (value && value->kind == EVENT_KIND_POSITION) {
            PostPosition(instance, 0x4000a, value);
            // The message holds only x, y and z, so the unit is set directly.
            instance->currentUnit = value->point.unitId;
        }
        return;
    case 77:
    case 80:
        if (value && value->kind == EVENT_KIND_ROTATION)
            Instance_Post(instance, target.code == 77 ? 0x4000b : 0x4000d,
                          State_MakePosition(value->point.x, value->point.y, value->point.z));
        return;
    case 78:
    case 79: {
        const bool on = target.code == 79 ? !flag : flag;
        Instance_Post(instance, 0x4000e, on);
        // Other instances only get the message. For the player, switching on also raises the hold
        // flags and interrupts the script.
        if (instance != tracker->player)
            return;
        if (on) {
            tracker->gameFlags |= GAME_FLAG_HINT_HOLD;
            // The rest of the script goes on from the current pc after 4096, the same length as a
            // wait of 1 under code 49 in ApplyGame.
            M().selfSuspended = Event_Suspend(M().pc, 4096);
            Stop();
        } else {
            tracker->gameFlags &= ~GAME_FLAG_HINT_HOLD;
        }
        return;
    }
    case 84:
        if (flag)
            Instance_Post(instance, 0x40010, 0);
        return;
    case 85:
        Instance_Post(instance, 0x800027, flag);
        return;
    case 91:
        if (n >= 0)
            instance->plane = static_cast<uint8_t>(n);
        return;
    case 92:
        if (n >= 0)
            instance->oldPlane = static_cast<uint8_t>(n);
        return;
    case 94:
        Instance_Post(instance, 0x800029, flag);
        return;
    case 95:
        Instance_Post(instance, 0x800029, 0);
        return;
    case 103:
        instance->flags = flag ? instance->flags & ~0x400000u : instance->flags | 0x400000;
        return;
    case 108:
        // The angle is sent as its 4.12 cosine: 60 degrees become angle 682 and a cosine near
        // 2048.
        Instance_Post(instance, SIGNAL_MSG_SLIDE_ANGLE, uint32_t(Hasm_Cos(DegreesToAngle(n))));
        return;
    case 109:
        Instance_Post(instance, SIGNAL_MSG_RESET_SLIDE_ANGLE, 0);
        return;
    case 110:
        Instance_Post(instance, 0x40011, 0);
        return;
    case 111:
        // The number picks a bit, so 3 sends 8. The mask keeps the shift below 32 for any input.
        Instance_Post(instance, 0x40015, 1u << (n & 31));
        return;
    case 116:
        Instance_Post(instance, 0x40006, uint32_t(n * 4096));
        return;
    case 124:
        // Both messages take whole units as 4.12, so 2 is sent as 8192. Code 163 posts the second
        // message with its number unscaled.
        Instance_Post(instance, 0x40019, uint32_t(n * 4096));
        Instance_Post(instance, 0x1000022, uint32_t(n * 4096));
        return;
    case 133:
        Instance_Post(instance, 0x40021, uint32_t(n));
        return;
    case 140:
        Instance_Post(instance, 0x40022, uint32_t(n));
        return;
    case 138:
        // The same bit that AssignIntro sets for code 138, so the setting is stored in one place
        // whether or not the instance has been born.
        if (Intro* intro = instance->intro)
            intro->flags = flag ? intro->flags | 0x400 : intro->flags & ~0x400u;
        return;
    case 141:
        if (n >= 0)
            Instance_Broadcast(instance, 10, 0x1000011, State_MakeMsg1000011(instance, nullptr, n));
        return;
    case 163:
        Instance_Post(instance, 0x1000022, uint32_t(n));
        return;
    case 164:
        Instance_Post(instance, 0x1000022, 0);
        return;
    case 165:
        if (instance == tracker->player)
            tracker->gameFlags =
                flag ? tracker->gameFlags | GAME_FLAG_HINT_HOLD : tracker->gameFlags & ~GAME_FLAG_HINT_HOLD;
        return;
    default:
        return;
    }
}

void AssignGame(const EventOperand& target, const EventOperand* value, int32_t n)
{
    EventMachine& m = M();
    GameTracker* tracker = Game_GetTracker();
    switch (target.code) {
    case 2: {
        static const int32_t times[] = {600, 700, 1800, 1900};
        if (n >= 1 && n <= 4)
            Game_SetTimeOfDay(times[n - 1]);
        return;
    }
    case 88:
        // Without a value the rate goes to 100 instead of the -1 that n would hold.
        Fx_SetWeatherRate(value ? n : 100);
        return;
    case 89:
        Fx_SetWeatherAmount(value ? n : 100);
        return;
    case 118:
        // Negative numbers must be turned away here, because -1 in scriptVoice means that no line
        // is pending. With voice switched off the statement goes on at once.
        if (n < 0 || !(tracker->debugFlags & DEBUG_VOICE_ON))
            return;
        // The statement is run again until the line is done. The first pass queues the line, notes
        // it in scriptVoice and stops; later passes find the same number and keep stopping until
        // Voice_IsPlaying gives 2, which frees scriptVoice. While another line is queued, passes
        // only wait.
        if (n == m.scriptVoice) {
            if (Voice_IsPlaying() == 2)
                m.scriptVoice = -1;
            else
                Stop();
        } else {
            if (!Load_IsVoiceQueued()) {
                Load_QueueVoice(uint32_t(n));
                m.scriptVoice = n;
            }
            Stop();
        }
        return;
    case 119:
        if (n > 0 && n < 128)
            Sound_SetVoiceVolume(n);
        return;
    case 135:
        Sound_SetMusicFlag(n);
        return;
    case 136:
        Sound_ClearMusicFlag(n);
        return;
    case 142:
        Event_ShowHint(n);
        return;
    case 147:
        Event_HideHint();
        return;
    case 156:
        // Hides the hint only if it is the one named, so that a newer hint stays up. Code 147
        // hides whichever is showing.
        if (Event_GetHintState() == n)
            Event_HideHint();
        return;
    case 150:
        // Runs in two passes: the first stores the movie number and stops, and the one that finds
        // moviePlayed set clears both fields and lets the statement go on. Without the clearing,
        // the next movie statement would be skipped.
        if (m.moviePlayed) {
            m.moviePlayed = false;
            m.movie = -1;
        } else {
            m.movie = static_cast<int16_t>(n);
            Stop();
        }
        return;
    default:
        return;
    }
}

void AssignIntro(const EventOperand& target, bool flag, int32_t n)
{
    Intro* intro = HostPointerOf<Intro>(target.target);
    switch (target.code) {
    case 4:
        if (n == 0)
            Save_SetKilledBit(intro->id, 0);
        return;
    case 10:
    case 11: {
        const bool on = target.code == 11 ? !flag : flag;
        // Hiding also takes away the born mark. Showing again clears only the hidden bit and does
        // not bring the born mark back.
        if (on)
            intro->flags = (intro->flags | INTRO_HIDDEN) & ~INTRO_BORN;
        else
            intro->flags &= ~INTRO_HIDDEN;
        return;
    }
    case 62: {
        const StreamUnit* unit = UnitHolding(target.target);
        // The birth needs the id of the unit whose level holds the intro. If that unit is not
        // found or no instance comes of it, the statement stops.
        if (!unit || !Instance_BirthFromIntro(intro, unit->unitId))
            Stop();
        return;
    }
    case 138:
        intro->flags = flag ? intro->flags | 0x400 : intro->flags & ~0x400u;
        return;
    default:
        return;
    }
}

void SetSplineMode(Instance* instance, uint16_t controlBit)
{
    // The bits 0x10, 0x20 and 0x40 exclude each other, so all three are cleared before one is set.
    instance->splineControl = static_cast<uint16_t>((instance->splineControl & ~0x70) | controlBit);
}

void AssignPath(const EventOperand& target, bool flag, int32_t n)
{
    Instance* instance = InstanceOf(target);
    auto setPlaying = [&](bool on) {
        instance->flags = on ? instance->flags | INSTANCE_SPLINE_PLAYING : instance->flags & ~INSTANCE_SPLINE_PLAYING;
    };
    auto setBackwards = [&](bool on) {
        instance->flags =
            on ? instance->flags | INSTANCE_SPLINE_BACKWARDS : instance->flags & ~INSTANCE_SPLINE_BACKWARDS;
    };
    switch (target.code) {
    case 13:
    case 41:
        setPlaying(flag);
        return;
    case 14:
        setPlaying(!flag);
        return;
    case 15:
    case 40:
        // Choosing a frame also halts the path, which would otherwise move on from it. A missing
        // value, -1, changes nothing.
        if (n != -1) {
            Spline_SetInstanceFrame(instance, n);
            setPlaying(false);
        }
        return;
    case 16:
        // The mode is kept twice, as 0x10, 0x20 or 0x40 on the instance and as 1, 2 or 4 in the
        // spline, and both must be set together. A number other than 1 or 2 selects the third.
        SetSplineMode(instance, n == 1 ? 0x10 : n == 2 ? 0x20 : 0x40);
        Spline_SetLoopMode(instance, n == 1 ? 1 : n == 2 ? 2 : 4);
        return;
    case 17:
        setBackwards(n <= 0);
        return;
    case 28: {
        const int32_t count = Spline_GetInstanceFrameCount(instance);
        // Kept within 0 and the frame count, so that the target is one the path can reach.
        const int32_t frame = n < 0 ? 0 : n > count ? count : n;
        const int32_t current = Spline_GetInstanceFrame(instance);
        // Already there: the path is halted at once, and the play-to bit is not raised.
        if (frame == current) {
            Spline_SetInstanceFrame(instance, frame);
            setPlaying(false);
            return;
        }
        instance->splineControl |= SPLINE_CONTROL_PLAY_TO;
        setPlaying(true);
        instance->splineTarget = static_cast<int16_t>(frame);
        if (frame < current) {
            // From frame 30 to 10 the path normally runs backwards. With mode bit 4 it goes
            // forwards under loop mode 2 instead, and bit 8 does the reverse for a later frame.
            if (!(target.mode & 4)) {
                setBackwards(true);
                return;
            }
            Spline_SetLoopMode(instance, 2);
            SetSplineMode(instance, 0x20);
            setBackwards(false);
        } else if (target.mode & 8) {
            Spline_SetLoopMode(instance, 2);
            SetSplineMode(instance, 0x20);
            setBackwards(true);
        } else {
            setBackwards(false);
        }
        return;
    }
    default:
        return;
    }
}

// Works in two stages. Codes 15, 40, 30, 101, 102 and 132 only fill in the request fields on the
// instance; codes 13, 41, 14, 42 and 107 then post a message and clear them. A script has to give
// the details before the code that posts.
void AssignAnimRequest(const EventOperand& target, const EventOperand* value, bool flag, int32_t n)
{
    Instance* instance = InstanceOf(target);
    switch (target.code) {
    case 13:
    case 41:
    case 14: {
        const bool on = target.code == 14 ? !flag : flag;
        if (on)
            PostRequest(instance, 1);
        else
            Instance_Post(instance, 0x8000010, 0);
        ClearRequest(instance);
        return;
    }
    case 15:
    case 40:
        if (value)
            instance->requestFrame = static_cast<int16_t>(n);
        return;
    case 30:
        instance->requestAnimation = static_cast<int16_t>(n);
        return;
    case 42:
        PostRequest(instance, 2);
        ClearRequest(instance);
        return;
    case 101:
        if (value && value->kind == EVENT_KIND_INSTANCE)
            instance->requestTarget = InstanceOf(*value);
        else
            Stop();
        return;
    case 102:
        instance->requestBlend = static_cast<int16_t>(n);
        return;
    case 107:
        PostRequest(instance, 0);
        // Posted separately after the request, and before ClearRequest wipes the number.
        if (instance->requestFollowUp > 0)
            Instance_Post(instance, 0x40020, uint32_t(instance->requestFollowUp));
        ClearRequest(instance);
        return;
    case 132:
        instance->requestFollowUp = static_cast<int16_t>(n);
        return;
    default:
        return;
    }
}

void AssignSection(const EventOperand& target, bool flag)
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
    case 44:
    case 46:
        Event_StartSlide(section, unit, target.args[0], target.args[1], target.code == 46);
        return;
    case 45:
    case 47: {
        // Taken before the offset is overwritten, since the section is moved by the change and not
        // to a height. From 200 to 260 the change is 60, and under code 47 the water level rises
        // by the same 60.
        const int32_t difference = target.args[0] - section->offset.z;
        section->offset.z = target.args[0];
        Stream_MoveSection(unit && unit->level ? unit->level->terrain.get() : nullptr, section,
                           {0, 0, int16_t(difference)});
        if (target.code == 47 && unit && unit->level) {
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

void AssignCamera(const EventOperand& target, const EventOperand* value, int32_t n)
{
    // Without a value n is -1, which would pass for a real number, so the codes that need one are
    // skipped.
    const bool given = value != nullptr;
    switch (target.code) {
    case 9:
        if (given)
            Camera_SetRotation(DegreesToAngle(-n));
        return;
    case 70:
        if (given)
            Camera_SetTilt(DegreesToAngle(-n));
        return;
    case 16:
        if (given)
            Camera_SetMode(n);
        return;
    case 67:
        if (given)
            Camera_Lock(n);
        return;
    case 68:
    case 69: {
        const Intro* intro = nullptr;
        if (value && value->kind == EVENT_KIND_INSTANCE && InstanceOf(*value))
            intro = InstanceOf(*value)->intro;
        else if (value && value->kind == EVENT_KIND_INTRO)
            intro = HostPointerOf<Intro>(value->target);
        if (intro) {
            uint32_t word = 0;
            // The word is read at a fixed byte offset, so a change to the layout of Intro must
            // keep it at byte 56. The index passed on is 0 for code 68 and 1 for code 69.
            std::memcpy(&word, reinterpret_cast<const uint8_t*>(intro) + 56, 4);
            Camera_SetScriptIntro(target.code - 68, word);
        }
        return;
    }
    case 71:
        if (given)
            Camera_SetDistance(n);
        return;
    case 72:
        Camera_PopMode();
        return;
    case 73:
        if (value && value->kind == EVENT_KIND_INSTANCE)
            Camera_SetTarget(InstanceOf(*value));
        return;
    case 104:
        if (given)
            Camera_SetRoll(DegreesToAngle(n), 0);
        return;
    case 105:
        if (given)
            Camera_SetRoll(DegreesToAngle(n), target.args[0]);
        return;
    default:
        return;
    }
}

void AssignVertexGroup(const EventOperand& target, bool flag, int32_t n)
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
        // A paused group is animated once here so that the newly chosen table or frame takes
        // effect while it stays paused.
        if (group->flags & VERTEX_GROUP_PAUSED)
            Hasm_AnimateVertexColourGroup(level, group);
        return;
    default:
        return;
    }
}

void AssignSound(const EventOperand& target, bool flag)
{
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    SoundEntryState* entry = SoundEntry(target, &block, &size);
    if (!entry)
        return;
    switch (target.code) {
    case 13:
    case 14:
        // Code 14 is the reverse of 13, so assigning false to it starts the entry.
        if (target.code == 14 ? !flag : flag)
            Sound_EntryStart(entry);
        else
            Sound_EntryStop(entry);
        return;
    case 127:
        Sound_RampVolume(entry, target.args[0], target.args[1]);
        return;
    case 128:
        Sound_RampPitch(entry, target.args[0], target.args[1]);
        return;
    default:
        return;
    }
}

} // namespace

void Event_Assign(EventOperand& target, const EventOperand* value)
{
    // An attribute used as a bare command has no value: it counts as true for the on/off codes and
    // as -1 for the numeric ones. With a value of 0, flag is false and n is 0.
    const int32_t v = value ? Event_Value(*value) : -1;
    const bool flag = value ? v != 0 : true;
    const int32_t n = v;
    switch (target.kind) {
    case EVENT_KIND_UNIT: {
        StreamUnit* row = HostPointerOf<StreamUnit>(target.target);
        if (!row || !row->level)
            return;
        if (target.code == 112) {
            // Written to the stream row and to the level alike, so that the two copies agree.
            row->fogFar = row->level->fogFar = static_cast<int16_t>(n);
        } else if (target.code == 113) {
            row->fogNear = row->level->fogNear = static_cast<int16_t>(n);
        }
        return;
    }
    case EVENT_KIND_INSTANCE:
        AssignInstance(target, value, flag, n);
        return;
    case EVENT_KIND_GAME:
        AssignGame(target, value, n);
        return;
    case EVENT_KIND_INTRO:
        AssignIntro(target, flag, n);
        return;
    // The number is cut to the width of the variable: 70000 stored in 16 bits becomes 4464, and
    // 300 in the 8-bit kind becomes 44.
    case EVENT_KIND_VARIABLE16:
        *HostPointerOf<int16_t>(target.target) = static_cast<int16_t>(v);
        return;
    case EVENT_KIND_VARIABLE32:
        *HostPointerOf<int32_t>(target.target) = v;
        return;
    case EVENT_KIND_VARIABLE8:
        *HostPointerOf<uint8_t>(target.target) = static_cast<uint8_t>(v);
        return;
    case EVENT_KIND_PATH:
        AssignPath(target, flag, n);
        return;
    case EVENT_KIND_SIGNALS:
        if (target.code == 26)
            Signal_RunListIf(Game_GetTracker()->player, HostPointerOf<uint8_t>(target.target) + SIGNAL_LIST_HEADER,
                             flag);
        return;
    case EVENT_KIND_ANIM_REQUEST:
        AssignAnimRequest(target, value, flag, n);
        return;
    case EVENT_KIND_MODEL_ANIM: {
        Instance* instance = InstanceOf(target);
        if (target.code == 13 || target.code == 41 || target.code == 14) {
            const bool run = target.code == 14 ? !flag : flag;
            instance->flags = run ? instance->flags & ~0x80u : instance->flags | 0x80;
        } else if (target.code == 15 || target.code == 40) {
            instance->modelAnimCounter = static_cast<int16_t>(n);
        }
        return;
    }
    case EVENT_KIND_LIST: {
        const uint32_t* row = HostPointerOf<uint32_t>(target.target);
        // Each instance gets the collected codes and is then assigned on its own. The recursion
        // ends there, since no attribute turns an instance operand into a list.
        for (int32_t i = 0; row && i < target.value; ++i)
            if (Instance* instance = HostPointerOf<Instance>(row[i])) {
                EventOperand each = Event_InstanceWithCodes(instance, target.codes, target.codeCount);
                Event_Assign(each, value);
            }
        return;
    }
    case EVENT_KIND_SECTION:
        AssignSection(target, flag);
        return;
    case EVENT_KIND_CAMERA:
        AssignCamera(target, value, n);
        return;
    case EVENT_KIND_VERTEX_GROUP:
        AssignVertexGroup(target, flag, n);
        return;
    case EVENT_KIND_SOUND:
        AssignSound(target, flag);
        return;
    default:
        return;
    }
}

// ---- Operators ----

namespace {

bool Inside(const EventOperand& left, const EventOperand& right)
{
    // The left point is the centre and brings the sizes; those of the right point are not looked
    // at. Swapping the sides can change the answer.
    if (left.point.unitId != right.point.unitId)
        return false;
    const int32_t dx = right.point.x - left.point.x;
    const int32_t dy = right.point.y - left.point.y;
    const int32_t dz = right.point.z - left.point.z;
    const int32_t r1 = left.point.r1, r2 = left.point.r2, r3 = left.point.r3;
    // The products are 64-bit because a difference of 16-bit coordinates can reach 65535, whose
    // square does not fit in 32 bits. A point exactly on the sphere is outside.
    if (r2 == -1)
        return int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz < int64_t(r1) * r1;
    // With r1 100 and r2 50, an offset of 60, 70, 40 is inside: 3600 + 4900 is below 10000 and 40
    // is below 50. The box test below includes its faces, unlike these two.
    if (r3 == -1)
        return int64_t(dx) * dx + int64_t(dy) * dy < int64_t(r1) * r1 && std::abs(dz) < r2;
    return std::abs(dx) <= r1 && std::abs(dy) <= r2 && std::abs(dz) <= r3;
}

// Column `axis` of the rotation that turns about x first, then y, then z.
void RotatedAxis(const EventOperand& o, int32_t axis, int32_t out[3])
{
    const int32_t cx = Hasm_Cos(o.point.x), sx = Hasm_Sin(o.point.x);
    const int32_t cy = Hasm_Cos(o.point.y), sy = Hasm_Sin(o.point.y);
    const int32_t cz = Hasm_Cos(o.point.z), sz = Hasm_Sin(o.point.z);
    // Rx, Ry, Rz columns combined as Rz * Ry * Rx, in 4.12.
    int32_t v[3] = {axis == 0 ? 4096 : 0, axis == 1 ? 4096 : 0, axis == 2 ? 4096 : 0};
    // A unit vector along the axis is turned about x, then y, then z, with each product shifted
    // back to 4.12. For axis 0 and a z angle of 1024 alone, 4096, 0, 0 becomes 0, 4096, 0.
    int32_t a[3] = {v[0], (v[1] * cx - v[2] * sx) >> 12, (v[1] * sx + v[2] * cx) >> 12};
    int32_t b[3] = {(a[0] * cy + a[2] * sy) >> 12, a[1], (-a[0] * sy + a[2] * cy) >> 12};
    out[0] = (b[0] * cz - b[1] * sz) >> 12;
    out[1] = (b[0] * sz + b[1] * cz) >> 12;
    out[2] = b[2];
}

bool AxisAligned(const EventOperand& left, const EventOperand& right, int32_t axis, bool eitherWay)
{
    int32_t u[3], w[3];
    RotatedAxis(left, axis, u);
    RotatedAxis(right, axis, w);
    // Both vectors have length 4096, so the shifted dot product is the 4.12 cosine of the angle
    // between them. 3968 is about 0.969, which allows roughly 14 degrees, and the bound of 4224
    // leaves room for rounding above 1.0. With eitherWay, opposite directions pass too.
    const int32_t cosine = (u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) >> 12;
    return (cosine >= 3968 && cosine <= 4224) || (eitherWay && cosine >= -4224 && cosine <= -3968);
}

bool Aligned(const EventOperand& left, const EventOperand& right)
{
    // The left side's axis code comes first, and the right side's is used only when the left has
    // none. With no code on either side, two axes are compared, which is enough because they fix
    // the third.
    const int32_t code = left.point.unitId != -1 ? left.point.unitId : right.point.unitId;
    switch (code) {
    case 6:
    case 7:
    case 8:
        return AxisAligned(left, right, code - 6, false);
    case 96:
    case 97:
    case 98:
        return AxisAligned(left, right, code - 96, true);
    case -1:
        return AxisAligned(left, right, 0, false) && AxisAligned(left, right, 1, false);
    default:
        return false;
    }
}

bool Equal(const EventOperand& left, const EventOperand& right)
{
    const int32_t l = Event_Value(left);
    int32_t r = Event_Value(right);
    const int16_t leftMode = left.kind == EVENT_KIND_NUMBER ? left.mode : 0;
    const int16_t rightMode = right.kind == EVENT_KIND_NUMBER ? right.mode : 0;
    // One side in this mode turns the test into a check for set bits. If the left is also in
    // bit-number mode, a right side of 4 becomes 16, and a left value of 0x18 passes. Without that
    // mode a right side of 0 passes for any left value, as no bit is asked for.
    if ((leftMode | rightMode) & EVENT_MODE_ALL_BITS) {
        if (leftMode & EVENT_MODE_BIT_NUMBER)
            r = int32_t(1u << (r & 31));
        return (l & r) == r;
    }
    return l == r;
}

bool NameMatches(const Instance* instance, const EventRef* ref)
{
    const char* name = HostPointerOf<const char>(ref->words[0]);
    if (!name)
        return false;
    size_t length = 0;
    // A question mark ends the part that is compared, so door? matches door12, while door without
    // it does not. Letter case is ignored.
    while (name[length] && name[length] != '?')
        ++length;
    if (length > sizeof(instance->name) || strncasecmp(instance->name, name, length) != 0)
        return false;
    // Without a question mark the instance's name must end here too. A name that fills the whole
    // array has no terminator, so the length is checked before that byte is read.
    if (name[length] != '?' && length < sizeof(instance->name) && instance->name[length] != 0)
        return false;
    // The unit compared is the one where the instance was born, not the one it is in now.
    return ref->unitId == EVENT_ANY_UNIT || instance->birthUnit == ref->unitId;
}

// Compares every instance of a name set or list with the other side.
int32_t CompareEach(int32_t op, const EventOperand& set, const EventOperand& other)
{
    EventMachine& m = M();
    const bool notEqual = op == 11;
    bool any = false;
    bool allPass = true;
    auto test = [&](Instance* instance) {
        const EventOperand each = Event_InstanceWithCodes(instance, set.codes, set.codeCount);
        return Event_Compare(op, each, other) != 0;
    };
    if (set.kind == EVENT_KIND_LIST) {
        // For a list one passing member is enough, whichever operator is used. The test stands
        // first in the or so that each member is evaluated even after one has passed, since
        // reading an attribute can clear a flag.
        const uint32_t* row = HostPointerOf<uint32_t>(set.target);
        for (int32_t i = 0; row && i < set.value; ++i)
            if (Instance* instance = HostPointerOf<Instance>(row[i]))
                any = test(instance) || any;
        return any;
    }
    const EventRef* ref = HostPointerOf<EventRef>(set.target);
    // The row from Event_PushReference is emptied before the search. A counter beyond the table
    // still gives a correct answer, but no matches are recorded.
    const int32_t rowIndex = set.value;
    const bool recording = rowIndex >= 0 && rowIndex < EVENT_MATCH_ROWS;
    if (recording)
        m.matchCounts[rowIndex] = 0;
    bool seen = false;
    if (InstanceList* list = Game_GetTracker()->instanceList)
        for (Instance* instance = list->first; instance; instance = instance->next) {
            if (!NameMatches(instance, ref))
                continue;
            seen = true;
            if (!test(instance)) {
                allPass = false;
                // Not-equal must hold for all matching instances, and the others for at least one.
                // With values 1, 2, 2 against 2, equal passes and records two instances, while
                // not-equal fails at the first 2 and empties the row.
                if (notEqual) {
                    if (recording)
                        m.matchCounts[rowIndex] = 0;
                    return 0;
                }
                continue;
            }
            any = true;
            // Instances past the size of a row still count for the answer; they are just not
            // recorded.
            if (recording && m.matchCounts[rowIndex] < EVENT_MATCH_SIZE)
                m.matches[rowIndex][m.matchCounts[rowIndex]++] = ConsoleAddressOf(instance);
        }
    // No instance by that name means the comparison fails, for not-equal as well.
    if (!seen)
        return 0;
    return notEqual ? allPass : any;
}

} // namespace

int32_t Event_Compare(int32_t op, const EventOperand& left, const EventOperand& right)
{
    return Event_Operate(op, left, right).value;
}

// The kinds are tried in a fixed order: sets and lists, then pairs of positions, then rotations,
// and only what is left is reduced to numbers. The order matters because Event_Value has no number
// for the first three.
EventOperand Event_Operate(int32_t op, const EventOperand& left, const EventOperand& right)
{
    if (left.kind == EVENT_KIND_NAME_SET || left.kind == EVENT_KIND_LIST)
        return Event_Number(CompareEach(op, left, right));
    const bool positions = left.kind == EVENT_KIND_POSITION && right.kind == EVENT_KIND_POSITION;
    if (positions && (op == 1 || op == 2)) {
        const int32_t sign = op == 1 ? 1 : -1;
        const MathVector sum{static_cast<int16_t>(left.point.x + sign * right.point.x),
                             static_cast<int16_t>(left.point.y + sign * right.point.y),
                             static_cast<int16_t>(left.point.z + sign * right.point.z)};
        // The result gets unit 0 and the standard tolerance, whatever the two sides had, and
        // Inside will compare that unit.
        return Position(sum, 0);
    }
    if (positions && (op == 10 || op == 11))
        return Event_Number(Inside(left, right) == (op == 10));
    if (left.kind == EVENT_KIND_ROTATION || right.kind == EVENT_KIND_ROTATION) {
        const bool both = left.kind == EVENT_KIND_ROTATION && right.kind == EVENT_KIND_ROTATION;
        // A rotation against anything else gives 0 for equal and for not-equal alike, as does an
        // operator other than these two.
        if (!both || (op != 10 && op != 11))
            return Event_Number(0);
        return Event_Number(Aligned(left, right) == (op == 10));
    }
    const int32_t l = Event_Value(left);
    const int32_t r = Event_Value(right);
    switch (op) {
    case 1:
        return Event_Number(l + r);
    case 2:
        return Event_Number(l - r);
    case 3:
        return Event_Number(l * r);
    case 4:
        return Event_Number(r == 0 ? 0 : Div_Signed(l, r));
    case 5: {
        // A zero right side leaves the console's remainder, the left side itself.
        const int32_t remainder = Div_SignedRemainder(l, r);
        // A negative remainder is brought up by the right side: -7 and 5 leave -2, which becomes
        // 3.
        return Event_Number(remainder < 0 ? remainder + r : remainder);
    }
    case 6:
        return Event_Number(l > r);
    case 7:
        return Event_Number(l < r);
    case 8:
        return Event_Number(l >= r);
    case 9:
        return Event_Number(l <= r);
    case 10:
        return Event_Number(Equal(left, right));
    case 11:
        return Event_Number(!Equal(left, right));
    case 12:
        return Event_Number((l & r) != 0);
    default:
        return Event_Number(0);
    }
}

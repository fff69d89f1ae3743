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

#include <array>

namespace {

// In the units of DegreesToAngle, 4096 to a full turn, 512 is 45 degrees; Rotation puts it in all
// three radius fields.
constexpr int32_t ROTATION_TOLERANCE = 512;

} // namespace

namespace event_operand {

EventMachine& M()
{
    return g_Event;
}

// Reads the target without looking at the kind, so the caller must already know that the entry's
// target is an instance address.
Instance* InstanceOf(const EventOperand& o)
{
    return HostPointerOf<Instance>(o.target);
}

// Code -1 marks an entry to which no attribute has been applied yet. It cannot be 0, which is a
// valid code: ApplyFirstCode and ValueByCode both test for -1.
EventOperand Make(int32_t kind, uint32_t target, int32_t code)
{
    EventOperand o{};
    o.kind = kind;
    o.target = target;
    o.code = code;
    return o;
}

// The entry holds the variable's address, not its value, so a later read or assignment reaches the
// variable itself. Event_RelocateAfterMove shifts the address if the block moves while the entry
// is on the stack.
EventOperand Variable(int32_t kind, const void* address)
{
    return Make(kind, ConsoleAddressOf(address));
}

// The three tolerances become the shape that Inside tests when this position is the left side of a
// comparison; unitId must match the other side's or the two never count as equal.
EventOperand Position(const MathVector& at, int32_t unitId)
{
    EventOperand o{};
    o.kind = EVENT_KIND_POSITION;
    o.point = {at.x, at.y, at.z, EVENT_TOLERANCE, EVENT_TOLERANCE, EVENT_TOLERANCE, unitId};
    return o;
}

// For a rotation the unitId field carries an axis code instead of a unit; -1 means none, and
// Aligned then compares the whole orientation unless the other side has a code.
EventOperand Rotation(const MathVector& angles)
{
    EventOperand o{};
    o.kind = EVENT_KIND_ROTATION;
    o.point = {angles.x, angles.y, angles.z, ROTATION_TOLERANCE, ROTATION_TOLERANCE, ROTATION_TOLERANCE, -1};
    return o;
}

// Only raises a flag: the current instruction still runs to its end, and Evaluate or Execute acts
// on the flag afterwards. Evaluate then gives false; Execute suspends the script so that the
// statement is retried, unless the script has already suspended itself.
void Stop()
{
    M().stop = true;
}

// Needs an entry on the stack, because Event_Top gives null for an empty one. The depth stays the
// same.
void Replace(const EventOperand& o)
{
    *Event_Top() = o;
}

void PopTop()
{
    EventOperand dropped;
    Event_Pop(&dropped);
}

uint32_t Query(Instance* instance, uint32_t q)
{
    return Instance_Query(instance, q);
}

// The bit number must be 0 to 31; a larger shift of a 32-bit word is undefined.
int32_t Bit(uint32_t word, int32_t bit)
{
    return (word >> bit) & 1;
}

// Brings the degrees into 0-359 before scaling, so the result is 0 to 4084 and the product stays
// small. -90 becomes 270 and gives 3072; 450 becomes 90 and gives 1024.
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

StreamUnit* UnitHolding(uint32_t address)
{
    return Stream_FindRowOfAddress(address);
}

// Reads and clears in one go, so a flag is reported once. With several bits in the mask the answer
// is 1 if at least one was set, and all of them are cleared.
int32_t TakeFlag16(uint16_t& word, uint16_t mask)
{
    const bool set = word & mask;
    word = static_cast<uint16_t>(word & ~mask);
    return set;
}

int32_t TakeFlag(uint32_t& word, uint32_t mask)
{
    const bool set = word & mask;
    word &= ~mask;
    return set;
}

// The first code wins: once o.code is set, later codes leave the entry and its arguments alone.
// Two words are read from args whatever the code, so args must hold at least two.
void ApplyFirstCode(EventOperand& o, int32_t code, const int16_t* args)
{
    if (o.code != -1)
        return;
    o.code = code;
    o.args[0] = args[0];
    o.args[1] = args[1];
}

void Unknown(const char* kind, int32_t code)
{
    EngineLog_UnknownCode(LOG_EVENTS, kind, code, "the code is ignored");
}

// An entry without a code has -1 and so gets null here. A row inside the table may still have null
// calls, which is why the callers test the row and then the call.
const EventCodeRow* CodeRow(const EventCodeTable& table, int32_t code)
{
    return code >= 0 && code < EVENT_CODE_COUNT ? &table[size_t(code)] : nullptr;
}

// An unknown code costs only a log message: the script position has already moved past the code
// and its argument words, so the next instruction is still read from the right place.
void ApplyCode(const EventCodeTable& table, const char* kind, EventOperand& o, int32_t code, const int16_t* args,
               uint32_t resume)
{
    if (const EventCodeRow* row = CodeRow(table, code); row && row->apply)
        row->apply(o, code, args, resume);
    else
        Unknown(kind, code);
}

int32_t CodeValue(const EventCodeTable& table, const EventOperand& o)
{
    const EventCodeRow* row = CodeRow(table, o.code);
    return row && row->value ? row->value(o) : 0;
}

// Says nothing when there is no row or no assign call, unlike ApplyCode, since an entry that never
// took a code (-1) also comes this way.
void AssignCode(const EventCodeTable& table, const EventOperand& target, const EventOperand* value, bool flag,
                int32_t n)
{
    if (const EventCodeRow* row = CodeRow(table, target.code); row && row->assign)
        row->assign(target, value, flag, n);
}

} // namespace event_operand

using namespace event_operand;

// ---- Pushing references ----

void Event_PushReference(int32_t index)
{
    // Turns a stored reference into a fresh entry, using the addresses that BindToUnit,
    // BindIntroOrSource and LinkToLevel left in its words. Each path pushes one entry, bound or
    // not, so the instructions that follow find the stack depth they expect.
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
        // words[2] holds either an intro or a sound source row, and only this flag tells them
        // apart, so it is tested first. After that a live instance (words[1]) is preferred to the
        // intro (words[2]).
        if ((ref->id & EVENT_REF_SOUND_SOURCE) && ref->words[2]) {
            EventOperand sound = Make(EVENT_KIND_SOUND, ref->words[2]);
            // Mode 1 goes with a target that is a sound source row, and -1 says that no sound
            // entry is chosen yet.
            sound.mode = 1;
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
        // The name is not searched for here; CompareEach walks the instances when the set is
        // compared. The statement counter picks the match row that the comparison fills: a set in
        // a condition's second statement has counter 1 and records into matches[1], where
        // EVENT_OP_MATCHES can read it later.
        EventOperand set = Make(EVENT_KIND_NAME_SET, ConsoleAddressOf(ref));
        set.value = m.statementCounter;
        Event_Push(set);
        return;
    }
    case EVENT_REF_EVENT:
        if (ref->words[0]) {
            Event_Push(Make(EVENT_KIND_EVENT, ref->words[0]));
        } else {
            // The event's record is not bound, so the script works on its variables in the saved
            // info. A record is made when there is none, to give an assignment somewhere to go;
            // Event_RestoreUnitVariables copies such records back into a level.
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
            // The unit row that BindToUnit stored beside the section's address.
            section.extra = ref->words[1];
            Event_Push(section);
        } else {
            Event_Push(unbound);
        }
        return;
    case EVENT_REF_UNIT: {
        // Pushed even when words[0] is 0: the unit id in value still says which unit is meant.
        EventOperand unit = Make(EVENT_KIND_UNIT, ref->words[0]);
        unit.value = ref->unitId;
        Event_Push(unit);
        return;
    }
    case EVENT_REF_SIGNALS:
        Event_Push(ref->words[0] ? Make(EVENT_KIND_SIGNALS, ref->words[0]) : unbound);
        return;
    case EVENT_REF_VERTEX_GROUP:
        // The group's name occupies the start of the words, so its bound address is kept in
        // words[3].
        if (ref->words[3]) {
            EventOperand group = Make(EVENT_KIND_VERTEX_GROUP, ref->words[3]);
            group.extra = ConsoleAddressOf(Stream_GetLevelOfUnit(ref->unitId));
            Event_Push(group);
        } else {
            Event_Push(unbound);
        }
        return;
    default: // unreachable for a checked list, whose check refuses other types
        Event_Push(unbound);
        return;
    }
}

// ---- The kinds ----

namespace {

// Relies on EVENT_KIND_VARIABLE8 being the highest kind number. A row set beyond it in the table
// below would not compile.
constexpr int32_t EVENT_KIND_COUNT = EVENT_KIND_VARIABLE8 + 1;

// Filled by kind number instead of by position, so the order of these lines does not matter.
// Numbers without a line stay null, and RowOf's callers treat that as a kind without calls.
constexpr std::array<const EventKindRow*, EVENT_KIND_COUNT> KINDS = [] {
    std::array<const EventKindRow*, EVENT_KIND_COUNT> kinds{};
    kinds[EVENT_KIND_UNIT] = &EVENT_UNIT_ROW;
    kinds[EVENT_KIND_INSTANCE] = &EVENT_INSTANCE_ROW;
    kinds[EVENT_KIND_GAME] = &EVENT_GAME_ROW;
    kinds[EVENT_KIND_INTRO] = &EVENT_INTRO_ROW;
    kinds[EVENT_KIND_UNBOUND] = &EVENT_UNBOUND_ROW;
    kinds[EVENT_KIND_NUMBER] = &EVENT_NUMBER_ROW;
    kinds[EVENT_KIND_POSITION] = &EVENT_POSITION_ROW;
    kinds[EVENT_KIND_VARIABLE16] = &EVENT_VARIABLE16_ROW;
    kinds[EVENT_KIND_VARIABLE32] = &EVENT_VARIABLE32_ROW;
    kinds[EVENT_KIND_ROTATION] = &EVENT_ROTATION_ROW;
    kinds[EVENT_KIND_PATH] = &EVENT_PATH_ROW;
    kinds[EVENT_KIND_EVENT] = &EVENT_EVENT_ROW;
    kinds[EVENT_KIND_SIGNALS] = &EVENT_SIGNALS_ROW;
    kinds[EVENT_KIND_NAME_SET] = &EVENT_NAME_SET_ROW;
    kinds[EVENT_KIND_ANIM_REQUEST] = &EVENT_ANIM_REQUEST_ROW;
    kinds[EVENT_KIND_MODEL_ANIM] = &EVENT_MODEL_ANIM_ROW;
    kinds[EVENT_KIND_SAVED_VARIABLES] = &EVENT_SAVED_VARIABLES_ROW;
    kinds[EVENT_KIND_LIST] = &EVENT_LIST_ROW;
    kinds[EVENT_KIND_SECTION] = &EVENT_SECTION_ROW;
    kinds[EVENT_KIND_SIDE] = &EVENT_SIDE_ROW;
    kinds[EVENT_KIND_CAMERA] = &EVENT_CAMERA_ROW;
    kinds[EVENT_KIND_VERTEX_GROUP] = &EVENT_VERTEX_GROUP_ROW;
    kinds[EVENT_KIND_SOUND] = &EVENT_SOUND_ROW;
    kinds[EVENT_KIND_VARIABLE8] = &EVENT_VARIABLE8_ROW;
    return kinds;
}();
// Spot checks that the numbering has not slipped. Kinds 0 and 5 must stay unused; Decode passes 0
// as the kind when the stack is empty.
static_assert(KINDS[EVENT_KIND_INSTANCE] == &EVENT_INSTANCE_ROW && KINDS[EVENT_KIND_GAME] == &EVENT_GAME_ROW &&
              KINDS[EVENT_KIND_POSITION] == &EVENT_POSITION_ROW && KINDS[EVENT_KIND_SOUND] == &EVENT_SOUND_ROW &&
              KINDS[EVENT_KIND_VARIABLE8] == &EVENT_VARIABLE8_ROW && !KINDS[0] && !KINDS[5]);

// The kind's row; null for a kind that is not one (the stack never holds one).
const EventKindRow* RowOf(int32_t kind)
{
    return kind >= 0 && kind < EVENT_KIND_COUNT ? KINDS[kind] : nullptr;
}

} // namespace

// Needs a non-empty stack, which Perform and Event_InstanceWithCodes check first. The apply call
// gets the stack slot itself, so it can change the entry or replace it in place.
void Event_ApplyAttribute(int32_t code, const int16_t* args, uint32_t resume)
{
    EventOperand& o = *Event_Top();
    if (const EventKindRow* row = RowOf(o.kind); row && row->apply)
        row->apply(o, code, args, resume);
}

// Borrows the script's stack as a work area: pushes the instance, applies the codes one after
// another and pops what they made of it, which may be of another kind. The caller's own entries
// lie below.
EventOperand Event_InstanceWithCodes(Instance* instance, const int16_t* codes, int32_t count)
{
    EventOperand operand = Make(EVENT_KIND_INSTANCE, ConsoleAddressOf(instance));
    // Event_Push drops an entry when the stack is full, and the codes would then change the
    // caller's top entry, so the instance is returned without them.
    if (M().stackCount >= EVENT_STACK_SIZE)
        return operand;
    Event_Push(operand);
    // Codes kept in a set carry no argument words, so each is applied with zeros.
    const int16_t none[EVENT_MAX_ARGS] = {};
    // Event_ApplyAttribute dereferences the top entry, so the loop ends if a code has emptied the
    // stack. Event_Pop then leaves operand as the plain instance.
    for (int32_t c = 0; c < count && Event_Top(); ++c)
        Event_ApplyAttribute(codes[c], none, 0);
    Event_Pop(&operand);
    return operand;
}

int32_t Event_Value(const EventOperand& o)
{
    const EventKindRow* row = RowOf(o.kind);
    return row && row->value ? row->value(o) : EVENT_UNBOUND_VALUE;
}

void Event_Assign(EventOperand& target, const EventOperand* value)
{
    // The value is read before the target's call runs. Assigning the number 0 gives flag false and
    // n 0, while the command form gives true and -1. The entry is passed on as well, since a
    // position or rotation holds more than one number.
    const int32_t n = value ? Event_Value(*value) : -1;
    const bool flag = value ? n != 0 : true;
    if (const EventKindRow* row = RowOf(target.kind); row && row->assign)
        row->assign(target, value, flag, n);
}

// ---- Operators ----

namespace {

// The left side brings the shape and the right side only its point, so the sides cannot be swapped
// when their radii differ.
bool Inside(const EventOperand& left, const EventOperand& right)
{
    if (left.point.unitId != right.point.unitId)
        return false;
    const int32_t dx = right.point.x - left.point.x;
    const int32_t dy = right.point.y - left.point.y;
    const int32_t dz = right.point.z - left.point.z;
    const int32_t r1 = left.point.r1, r2 = left.point.r2, r3 = left.point.r3;
    // With r2 at -1 the shape is a sphere of radius r1. The edge is outside: differences 30, 40, 0
    // give 2500, which fails for r1 = 50 and passes for 51. The products are 64-bit because
    // squaring 50000 already exceeds an int32_t.
    if (r2 == -1)
        return int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz < int64_t(r1) * r1;
    // With only r3 at -1 it is an upright cylinder of radius r1 and half-height r2, again without
    // its edge; the box below includes its faces.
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
    // Sines and cosines have 4096 as 1, so each stage shifts its sums down by 12 again. A quarter
    // turn about z alone takes axis 0 from (4096, 0, 0) to (0, 4096, 0). The three stages must
    // keep their order, as turns about different axes do not commute.
    int32_t a[3] = {v[0], (v[1] * cx - v[2] * sx) >> 12, (v[1] * sx + v[2] * cx) >> 12};
    int32_t b[3] = {(a[0] * cy + a[2] * sy) >> 12, a[1], (-a[0] * sy + a[2] * cy) >> 12};
    out[0] = (b[0] * cz - b[1] * sz) >> 12;
    out[1] = (b[0] * sz + b[1] * cz) >> 12;
    out[2] = b[2];
}

// The dot product of two unit axes is the cosine of the angle between them. 3968 of 4096 is
// 0.96875, so axes up to about 14 degrees apart pass; the upper limit of 4224 leaves room for
// rounding above 1. eitherWay also accepts axes that point in opposite directions.
bool AxisAligned(const EventOperand& left, const EventOperand& right, int32_t axis, bool eitherWay)
{
    int32_t u[3], w[3];
    RotatedAxis(left, axis, u);
    RotatedAxis(right, axis, w);
    const int32_t cosine = (u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) >> 12;
    return (cosine >= 3968 && cosine <= 4224) || (eitherWay && cosine >= -4224 && cosine <= -3968);
}

bool Aligned(const EventOperand& left, const EventOperand& right)
{
    // The left side's axis code wins and the right side's is used only when the left has none.
    // Codes 6-8 compare axis 0-2 in the same direction, 96-98 in either direction: 97 tests axis 1
    // both ways.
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
        // Two matching axes fix the third, so this compares the whole orientation.
        return AxisAligned(left, right, 0, false) && AxisAligned(left, right, 1, false);
    default: // a rotation holds an axis code or none
        return false;
    }
}

bool Equal(const EventOperand& left, const EventOperand& right)
{
    const int32_t l = Event_Value(left);
    int32_t r = Event_Value(right);
    // Only a number's mode holds these bits; other kinds use the field for something else, such as
    // the variant of a sound.
    const int16_t leftMode = left.kind == EVENT_KIND_NUMBER ? left.mode : 0;
    const int16_t rightMode = right.kind == EVENT_KIND_NUMBER ? right.mode : 0;
    // Tests whether every bit of the right side is set in the left: 13 against 5 passes, since 13
    // & 5 is 5. With the bit-number mode on the left, the right side names one bit: 3 becomes 8,
    // and 13 & 8 is 8. The mask with 31 keeps the shift in range.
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
    // Only the part before a '?' is compared, without regard to case: "door?" matches "door" and
    // "door1", while "door" matches only "door".
    size_t length = 0;
    while (name[length] && name[length] != '?')
        ++length;
    if (length > sizeof(instance->name) || strncasecmp(instance->name, name, length) != 0)
        return false;
    // Without a '?' the instance's name must end here too. A name that fills the whole field has
    // no terminator to look at.
    if (name[length] != '?' && length < sizeof(instance->name) && instance->name[length] != 0)
        return false;
    return ref->unitId == EVENT_ANY_UNIT || instance->birthUnit == ref->unitId;
}

// Compares every instance of a name set or list with the other side.
int32_t CompareEach(int32_t op, const EventOperand& set, const EventOperand& other)
{
    EventMachine& m = M();
    const bool notEqual = op == 11;
    bool any = false;
    bool allPass = true;
    // The codes applied to the set are replayed on each instance, so an attribute of the set is
    // read from every member in turn.
    auto test = [&](Instance* instance) {
        const EventOperand each = Event_InstanceWithCodes(instance, set.codes, set.codeCount);
        return Event_Compare(op, each, other) != 0;
    };
    // A list passes when one of its instances passes, for every operator. test comes first in the
    // expression so that it runs for each instance even after one has passed; zero slots, left by
    // Event_UnlinkInstance, are skipped.
    if (set.kind == EVENT_KIND_LIST) {
        const uint32_t* row = HostPointerOf<uint32_t>(set.target);
        for (int32_t i = 0; row && i < set.value; ++i)
            if (Instance* instance = HostPointerOf<Instance>(row[i]))
                any = test(instance) || any;
        return any;
    }
    const EventRef* ref = HostPointerOf<EventRef>(set.target);
    const int32_t rowIndex = set.value;
    // Statements beyond the match rows are still compared, but their matches are not kept. The row
    // is cleared first so that matches from an earlier run do not linger.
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
                // For a name set, "not equal" must hold for every instance, so one failure settles
                // it, and the matches recorded so far are dropped with it.
                if (notEqual) {
                    if (recording)
                        m.matchCounts[rowIndex] = 0;
                    return 0;
                }
                continue;
            }
            any = true;
            // A full row stops recording, but further instances still count towards the result.
            if (recording && m.matchCounts[rowIndex] < EVENT_MATCH_SIZE)
                m.matches[rowIndex][m.matchCounts[rowIndex]++] = ConsoleAddressOf(instance);
        }
    // No instance of that name makes the comparison false for "not equal" too, where allPass would
    // otherwise still be true.
    if (!seen)
        return 0;
    return notEqual ? allPass : any;
}

} // namespace

int32_t Event_Compare(int32_t op, const EventOperand& left, const EventOperand& right)
{
    return Event_Operate(op, left, right).value;
}

// Operators are numbered as in the switch below. The kinds are sorted out first, sets before
// positions and rotations, because a set must be compared instance by instance; whatever is left
// is worked out on plain numbers.
EventOperand Event_Operate(int32_t op, const EventOperand& left, const EventOperand& right)
{
    if (left.kind == EVENT_KIND_NAME_SET || left.kind == EVENT_KIND_LIST)
        return Event_Number(CompareEach(op, left, right));
    const bool positions = left.kind == EVENT_KIND_POSITION && right.kind == EVENT_KIND_POSITION;
    if (positions && (op == 1 || op == 2)) {
        const int32_t sign = op == 1 ? 1 : -1;
        // Each coordinate wraps to 16 bits (30000 + 10000 gives -25536). The result belongs to
        // unit 0 and has the default tolerances, not those of either side.
        const MathVector sum{static_cast<int16_t>(left.point.x + sign * right.point.x),
                             static_cast<int16_t>(left.point.y + sign * right.point.y),
                             static_cast<int16_t>(left.point.z + sign * right.point.z)};
        return Position(sum, 0);
    }
    // Comparing with (op == 10) turns the answer round for operator 11, so positions of different
    // units are "not equal".
    if (positions && (op == 10 || op == 11))
        return Event_Number(Inside(left, right) == (op == 10));
    if (left.kind == EVENT_KIND_ROTATION || right.kind == EVENT_KIND_ROTATION) {
        const bool both = left.kind == EVENT_KIND_ROTATION && right.kind == EVENT_KIND_ROTATION;
        // Rotations know only equal and not equal, and only against each other; anything else
        // gives 0.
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
        // A zero divisor gives 0 here and never reaches Div_Signed.
        return Event_Number(r == 0 ? 0 : Div_Signed(l, r));
    case 5: {
        // A zero right side leaves the console's remainder, the left side itself.
        const int32_t remainder = Div_SignedRemainder(l, r);
        // Lifts a negative remainder into range for a positive right side: -7 by 3 leaves -1,
        // which becomes 2.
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
        // Gives a truth value, not the masked bits: 6 and 3 share bit 2, and the result is 1.
        return Event_Number((l & r) != 0);
    default:
        return Event_Number(0);
    }
}

// The calls between the operand files: each kind's apply, value and assign calls (one file per
// kind or family of kinds, event_kind_*.cpp), gathered by kind in event_operands.cpp, and the helpers
// they share.
#pragma once

#include "game/events/event_local.h"
#include "engine/core/math_types.h"

#include <array>
#include <initializer_list>

struct SoundEntryState;
struct StreamUnit;

// Applies attribute code `code` with its argument words to the top entry `o`; `resume` is the
// address after the instruction (a wait resumes there).
using EventApplyCall = void(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume);
// The entry's value as a number.
using EventValueCall = int32_t(const EventOperand& o);
// Assigns to the target: `value` null is the command form; `flag` is the value as a truth and `n`
// as a number (true and -1 in the command form).
using EventAssignCall = void(const EventOperand& target, const EventOperand* value, bool flag, int32_t n);

// One kind's calls; a null call does nothing (apply, assign) or gives the unbound value.
struct EventKindRow {
    EventApplyCall* apply;
    EventValueCall* value;
    EventAssignCall* assign;
};

// ---- Attribute codes as rows ----

constexpr int32_t EVENT_CODE_COUNT = 171; // attribute codes are 0-170; any other is unknown to every kind

// One attribute code of a kind: `apply` runs when a script applies the code (KeepCode keeps it on
// the entry); `value` and `assign` act on an entry that kept it. `words` is what the code reads
// after it in the script, tied to the decoder's count by Event_CodesReadTheirWords.
struct EventCodeRow {
    EventApplyCall* apply = nullptr;
    EventValueCall* value = nullptr;
    EventAssignCall* assign = nullptr;
    int8_t words = 0;
};
using EventCodeTable = std::array<EventCodeRow, EVENT_CODE_COUNT>;

struct EventCodeEntry {
    int32_t code;
    EventCodeRow row;
};

constexpr bool Event_RowIsEmpty(const EventCodeRow& row)
{
    return !row.apply && !row.value && !row.assign && row.words == 0;
}

// A kind's table indexed by code; a code outside the table or listed twice does not compile.
consteval EventCodeTable Event_CodeTable(std::initializer_list<EventCodeEntry> entries)
{
    EventCodeTable table{};
    for (const EventCodeEntry& entry : entries) {
        if (entry.code < 0 || entry.code >= EVENT_CODE_COUNT || !Event_RowIsEmpty(table[size_t(entry.code)]))
            throw "an attribute code outside the table or listed twice";
        table[size_t(entry.code)] = entry.row;
    }
    return table;
}

// True when every code of the table reads the words that the decoder gives it on operands of
// `kind` (EVENT_CODE_ARGS), so that a missed count does not put the decoder out of step.
constexpr bool Event_CodesReadTheirWords(const EventCodeTable& table, int32_t kind)
{
    for (int32_t code = 0; code < EVENT_CODE_COUNT; ++code)
        if (table[size_t(code)].words != Event_AttributeArgCount(kind, code))
            return false;
    for (const EventCodeArgs& entry : EVENT_CODE_ARGS)
        if (entry.kind == kind && (entry.code < 0 || entry.code >= EVENT_CODE_COUNT))
            return false;
    return true;
}

namespace event_operand {

EventMachine& M();
Instance* InstanceOf(const EventOperand& o);
EventOperand Make(int32_t kind, uint32_t target = 0, int32_t code = -1);
EventOperand Variable(int32_t kind, const void* address);
EventOperand Position(const MathVector& at, int32_t unitId);
EventOperand Rotation(const MathVector& angles);
void Stop();
void Replace(const EventOperand& o);
void PopTop();
uint32_t Query(Instance* instance, uint32_t q);
int32_t Bit(uint32_t word, int32_t bit);
int32_t DegreesToAngle(int32_t degrees);
bool ShiftIdle();
// The level block that holds an address, with its unit row.
StreamUnit* UnitHolding(uint32_t address);
int32_t TakeFlag16(uint16_t& word, uint16_t mask);
int32_t TakeFlag(uint32_t& word, uint32_t mask);
// Keeps the first code with its two argument words (kinds that take one code).
void ApplyFirstCode(EventOperand& o, int32_t code, const int16_t* args);
// A code that the entry's kind does not know: said once, the entry is left as it is.
void Unknown(const char* kind, int32_t code);
// True when a live instance's entry applies the code (event_kind_instance.cpp).
bool InstanceKnowsCode(int32_t code);

// Keeps the code on the entry, for the value and assign calls of its row.
inline void KeepCode(EventOperand& o, int32_t code, const int16_t*, uint32_t)
{
    o.code = code;
}
// The code's row; null for a code outside every table.
const EventCodeRow* CodeRow(const EventCodeTable& table, int32_t code);
// Applies the code by its row; a code whose row has no apply is unknown to the kind.
void ApplyCode(const EventCodeTable& table, const char* kind, EventOperand& o, int32_t code, const int16_t* args,
               uint32_t resume);
// The kept code's value; 0 for a code whose row has none.
int32_t CodeValue(const EventCodeTable& table, const EventOperand& o);
// Assigns through the kept code's row; nothing for a code whose row has no assign.
void AssignCode(const EventCodeTable& table, const EventOperand& target, const EventOperand* value, bool flag,
                int32_t n);

// A kind's value call over its table: 1 for the entry without a code, else the kept code's row.
template <const EventCodeTable& TABLE> int32_t ValueByCode(const EventOperand& o)
{
    return o.code == -1 ? 1 : CodeValue(TABLE, o);
}
// A kind's assign call over its table.
template <const EventCodeTable& TABLE>
void AssignByCode(const EventOperand& target, const EventOperand* value, bool flag, int32_t n)
{
    AssignCode(TABLE, target, value, flag, n);
}

// Sound entries (event_kind_sound.cpp).
SoundEntryState* SoundEntry(const EventOperand& o, const uint8_t** block, uint32_t* blockSize);
// Waits (by retrying the statement) while the entry's sounds are not loaded, for at most the budget.
void WaitForSoundEntry(EventOperand& o, int32_t entry);

} // namespace event_operand

// The kinds' rows, by file.
extern const EventKindRow EVENT_UNIT_ROW, EVENT_EVENT_ROW, EVENT_SIGNALS_ROW, EVENT_SAVED_VARIABLES_ROW,
    EVENT_VERTEX_GROUP_ROW;                                             // event_kind_level.cpp
extern const EventKindRow EVENT_INSTANCE_ROW, EVENT_SIDE_ROW;           // event_kind_instance.cpp
extern const EventKindRow EVENT_GAME_ROW;                               // event_kind_game.cpp
extern const EventKindRow EVENT_INTRO_ROW;                              // event_kind_intro.cpp
extern const EventKindRow EVENT_PATH_ROW;                               // event_kind_path.cpp
extern const EventKindRow EVENT_ANIM_REQUEST_ROW, EVENT_MODEL_ANIM_ROW; // event_kind_anim.cpp
extern const EventKindRow EVENT_SECTION_ROW;                            // event_kind_section.cpp
extern const EventKindRow EVENT_CAMERA_ROW;                             // event_kind_camera.cpp
extern const EventKindRow EVENT_SOUND_ROW;                              // event_kind_sound.cpp
extern const EventKindRow EVENT_UNBOUND_ROW, EVENT_NUMBER_ROW, EVENT_VARIABLE16_ROW, EVENT_VARIABLE32_ROW,
    EVENT_VARIABLE8_ROW, EVENT_POSITION_ROW, EVENT_ROTATION_ROW, EVENT_NAME_SET_ROW,
    EVENT_LIST_ROW; // event_kind_values.cpp

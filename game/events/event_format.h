// Event scripts as a level stores them: the event list, records, references and scripts, the
// check of their offsets against the level block, the relocation of those offsets into
// addresses, and the decoder of script code with the argument words of every attribute code.
// Nothing here touches console memory or the machine's state, so the fuzz target can run it.
#pragma once

#include "engine/level/event_calls.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct Level;

// Stored reference types.
enum EventRefType : int16_t {
    EVENT_REF_INSTANCE = 1, // an instance born from an intro, or a sound source
    EVENT_REF_NAME = 2,     // every live instance with a name
    EVENT_REF_EVENT = 3,
    EVENT_REF_SECTION = 4,
    EVENT_REF_UNIT = 5,
    EVENT_REF_SIGNALS = 6,
    EVENT_REF_VERTEX_GROUP = 7,
};

constexpr int16_t EVENT_REF_SOUND_SOURCE = 0x1; // type 1: the referent is a sound source
constexpr int32_t EVENT_ANY_UNIT = 63;          // type 2: the character "?"
constexpr uint32_t EVENT_GROUP_NAME_SIZE = 12;

// A reference from an event to something in the world; the bound words are filled at run time.
struct EventRef {
    int16_t type;
    int16_t id;     // event, section or list id; type 1: flags (EVENT_REF_SOUND_SOURCE)
    int32_t unitId; // the unit the referent lives in; type 2: birth unit or EVENT_ANY_UNIT
    // type 1: intro id, bound instance, bound intro or sound-source row
    // type 2: name text; type 3: bound record; type 4: bound section, bound unit row;
    // type 5: bound unit row; type 6: bound list; type 7: inline name (12 bytes), bound group
    uint32_t words[4];
};
static_assert(sizeof(EventRef) == 24);

constexpr uint16_t EVENT_SCRIPT_SUSPENDED = 0x1; // waiting in a wait slot
constexpr uint16_t EVENT_SCRIPT_FINISHED = 0x2;  // never run again

struct EventScript {
    int16_t unused0;
    uint16_t flags; // EVENT_SCRIPT_*
    ConsolePtr<int16_t> code;
};
static_assert(sizeof(EventScript) == 8);

constexpr int32_t EVENT_VARIABLE_COUNT = 5;

struct EventRecord {
    int16_t id; // >= 0 parallel, < 0 sequenced
    int16_t refCount;
    uint8_t pairCount;
    uint8_t step; // sequenced: 0 idle, k: pair k-1 is current
    int16_t variables[EVENT_VARIABLE_COUNT];
    ConsolePtr<ConsolePtr<EventRef>> refs;
    ConsolePtr<ConsolePtr<EventScript>> conditions; // pairCount entries, 0 none
    ConsolePtr<ConsolePtr<EventScript>> actions;
};
static_assert(sizeof(EventRecord) == 28);
static_assert(offsetof(EventRecord, variables) == 6 && offsetof(EventRecord, refs) == 16 &&
              offsetof(EventRecord, conditions) == 20 && offsetof(EventRecord, actions) == 24);

struct EventList {
    int32_t count;
    ConsolePtr<EventRecord> records[1]; // count entries, 0 none
};
static_assert(offsetof(EventList, records) == 4);

// Opcodes of script code.
enum EventOpcode : int16_t {
    EVENT_OP_PUSH_REF = 1,
    EVENT_OP_ATTRIBUTE = 2,
    EVENT_OP_ASSIGN = 3,
    EVENT_OP_EQUAL = 4,
    EVENT_OP_END_STATEMENT = 5,
    EVENT_OP_END_CODE = 7, // 9 and 10 end the code too
    EVENT_OP_NUMBER = 12,
    EVENT_OP_ADD = 13,
    EVENT_OP_SUBTRACT = 14,
    EVENT_OP_MULTIPLY = 15,
    EVENT_OP_DIVIDE = 16,
    EVENT_OP_INCREMENT = 17,
    EVENT_OP_DECREMENT = 18,
    EVENT_OP_GREATER = 19,
    EVENT_OP_GREATER_EQUAL = 20,
    EVENT_OP_LESS = 21,
    EVENT_OP_LESS_EQUAL = 22,
    EVENT_OP_NOT_EQUAL = 23,
    EVENT_OP_REMAINDER = 24,
    EVENT_OP_GAME = 28,
    EVENT_OP_PLAYER = 29,
    EVENT_OP_MATCHES = 30,
    EVENT_OP_FINISH = 31,
    EVENT_OP_BIT_AND = 32,
};

// Operand kinds of the evaluation stack.
enum EventKind : int32_t {
    EVENT_KIND_UNIT = 1,
    EVENT_KIND_INSTANCE = 2,
    EVENT_KIND_GAME = 3,
    EVENT_KIND_INTRO = 4,
    EVENT_KIND_UNBOUND = 6,
    EVENT_KIND_NUMBER = 7,
    EVENT_KIND_POSITION = 9,
    EVENT_KIND_VARIABLE16 = 10,
    EVENT_KIND_VARIABLE32 = 11,
    EVENT_KIND_ROTATION = 14,
    EVENT_KIND_PATH = 15,
    EVENT_KIND_EVENT = 16,
    EVENT_KIND_SIGNALS = 17,
    EVENT_KIND_NAME_SET = 18,
    EVENT_KIND_ANIM_REQUEST = 19,
    EVENT_KIND_MODEL_ANIM = 20,
    EVENT_KIND_SAVED_VARIABLES = 21,
    EVENT_KIND_LIST = 22,
    EVENT_KIND_SECTION = 23,
    EVENT_KIND_SIDE = 24,
    EVENT_KIND_CAMERA = 25,
    EVENT_KIND_VERTEX_GROUP = 26,
    EVENT_KIND_SOUND = 27,
    EVENT_KIND_VARIABLE8 = 28,
};

constexpr int32_t EVENT_MAX_ARGS = 4;

// The attribute codes that take argument words after them in the script code.
enum EventCode : int16_t {
    EVENT_CODE_VARIABLE = 3,      // unit, event, saved variables: the variable's index
    EVENT_CODE_SPHERE = 23,       // position: the radius
    EVENT_CODE_CYLINDER = 24,     // position: the radius, the half height
    EVENT_CODE_BOX = 25,          // position: the half sizes in x, y and z
    EVENT_CODE_CLIP = 31,         // path: the first and last frames played (-1, -1: none)
    EVENT_CODE_SLIDE = 44,        // section: the target height, the frames it takes
    EVENT_CODE_MOVE = 45,         // section: the height
    EVENT_CODE_SLIDE_WATER = 46,  // section and the unit's water: the target height, the frames
    EVENT_CODE_MOVE_WATER = 47,   // section and the unit's water: the height
    EVENT_CODE_WAIT = 49,         // game: the frames the rest of the statement waits
    EVENT_CODE_SCREEN_FADE = 74,  // game: the fade's kind, its signed speed
    EVENT_CODE_RANDOM = 90,       // game: the lowest value, the value above the highest
    EVENT_CODE_SHAKE = 93,        // camera: the strength, the time in hundredths
    EVENT_CODE_ROLL_OVER = 105,   // camera: the time the roll takes
    EVENT_CODE_SOUND_ENTRY = 126, // instance, sound: the sound block's entry
    EVENT_CODE_VOLUME_RAMP = 127, // sound: the volume, the time
    EVENT_CODE_PITCH_RAMP = 128,  // sound: the pitch, the time
    EVENT_CODE_MOTORS = 162,      // game: the small motor's speed and time, the large one's
};

struct EventCodeArgs {
    int32_t kind;
    int16_t code;
    int8_t words;
};

// Every attribute code that consumes argument words, with the kind of the operand it applies to;
// all others consume none. The operand files tie the words they read to these rows.
inline constexpr EventCodeArgs EVENT_CODE_ARGS[] = {
    {EVENT_KIND_UNIT, EVENT_CODE_VARIABLE, 1},
    {EVENT_KIND_EVENT, EVENT_CODE_VARIABLE, 1},
    {EVENT_KIND_SAVED_VARIABLES, EVENT_CODE_VARIABLE, 1},
    {EVENT_KIND_INSTANCE, EVENT_CODE_SOUND_ENTRY, 1},
    {EVENT_KIND_GAME, EVENT_CODE_WAIT, 1},
    {EVENT_KIND_GAME, EVENT_CODE_SCREEN_FADE, 2},
    {EVENT_KIND_GAME, EVENT_CODE_RANDOM, 2},
    {EVENT_KIND_GAME, EVENT_CODE_MOTORS, 4},
    {EVENT_KIND_POSITION, EVENT_CODE_SPHERE, 1},
    {EVENT_KIND_POSITION, EVENT_CODE_CYLINDER, 2},
    {EVENT_KIND_POSITION, EVENT_CODE_BOX, 3},
    {EVENT_KIND_PATH, EVENT_CODE_CLIP, 2},
    {EVENT_KIND_SECTION, EVENT_CODE_SLIDE, 2},
    {EVENT_KIND_SECTION, EVENT_CODE_SLIDE_WATER, 2},
    {EVENT_KIND_SECTION, EVENT_CODE_MOVE, 1},
    {EVENT_KIND_SECTION, EVENT_CODE_MOVE_WATER, 1},
    {EVENT_KIND_CAMERA, EVENT_CODE_SHAKE, 2},
    {EVENT_KIND_CAMERA, EVENT_CODE_ROLL_OVER, 1},
    {EVENT_KIND_SOUND, EVENT_CODE_SOUND_ENTRY, 1},
    {EVENT_KIND_SOUND, EVENT_CODE_VOLUME_RAMP, 2},
    {EVENT_KIND_SOUND, EVENT_CODE_PITCH_RAMP, 2},
};

// The argument words that attribute code `code` consumes on an operand of that kind; a code the
// kind does not list consumes none.
constexpr int32_t Event_AttributeArgCount(int32_t kind, int32_t code)
{
    for (const EventCodeArgs& entry : EVENT_CODE_ARGS)
        if (entry.kind == kind && entry.code == code)
            return entry.words;
    return 0;
}
static_assert(Event_AttributeArgCount(EVENT_KIND_GAME, EVENT_CODE_MOTORS) == EVENT_MAX_ARGS);

// One decoded instruction. `next` is the word index after it; `ended` is set for the end of
// code and when the instruction does not fit the words.
struct EventInstruction {
    int16_t opcode;
    int16_t operand; // the word after opcodes 1, 2, 12 and 30
    int32_t argCount;
    int16_t args[EVENT_MAX_ARGS];
    uint32_t next;
    bool ended;
    bool statementEnded;
};

// Decodes the instruction at word index `at` of `code`; `topKind` is the kind of the stack's top
// entry (0 when empty), which decides how many words an attribute code consumes.
EventInstruction Event_DecodeInstruction(std::span<const int16_t> code, uint32_t at, int32_t topKind);

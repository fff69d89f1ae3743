// The event machine's own state and the calls between its two files: event_scripts.cpp (binding,
// the machine, timers) and event_operands.cpp (the operand kinds).
#pragma once

#include "game/events/event_scripts.h"
#include "engine/core/game_requests.h"

#include <array>
#include <cstdint>

struct Instance;
struct Intro;
struct TerrainSection;

constexpr int32_t EVENT_MAX_CODES = 5;
constexpr int32_t EVENT_TOLERANCE = 160;
constexpr int32_t EVENT_UNBOUND_VALUE = 32767;

// A stack entry. Which fields a kind uses is listed at each kind in event_operands.cpp.
struct EventOperand {
    int32_t kind; // EventKind
    union {
        struct {
            uint32_t target; // the referent: instance, unit row, intro, record, list, section, variable...
            uint32_t extra;  // a second address: the section's unit row, the path's spline, the group's level
            int32_t code;    // the kept attribute code, -1 none
            int32_t value;   // number; unit id; reference index; entry; count; statement counter
            int16_t mode;    // number: test mode; path: operand flags; sound: variant
            int16_t codeCount;
            int16_t codes[EVENT_MAX_CODES]; // name sets and lists: recorded codes
            int16_t args[2];                // the kept code's argument words
        };
        struct {
            int16_t x, y, z;
            int16_t r1, r2, r3; // position: tolerances; rotation: 512 each
            int32_t unitId;     // position: its unit; rotation: the axis code, -1 default
        } point;
    };
};

constexpr int16_t EVENT_MODE_ALL_BITS = 0x1; // equality: every bit of the right side is set in the left
constexpr int16_t EVENT_MODE_BIT_NUMBER = 0x2;

struct EventWaitSlot {
    uint32_t wait; // bit 0 in use, bits 1-31 the frame time left
    uint32_t record;
    uint32_t script;
    uint32_t resume; // a statement start
    uint32_t level;
    int32_t nextPair;
};

struct EventSlide {
    uint32_t flags; // bit 0 active, bit 1 also the unit's water height
    uint32_t section;
    uint32_t unit;
    int32_t startWater;
    int16_t startOrigin;
    int16_t startOffset;
    int16_t target;
    int32_t duration;
    int32_t elapsed;
};

struct EventFired {
    uint32_t list;
    int32_t framesLeft;
};

struct EventMachine {
    int32_t stackCount;
    std::array<EventOperand, EVENT_STACK_SIZE> stack;
    EventRecord* record;
    EventScript* script;
    Level* level;
    uint32_t statementStart; // address of the current statement's first code word
    uint32_t pc;             // the next code word
    uint32_t codeEnd;        // the end of the current level's block: code never reads past it
    int32_t nextPair;
    bool stop;
    bool selfSuspended;
    int32_t statementCounter;
    int32_t extraWords;
    std::array<std::array<uint32_t, EVENT_MATCH_SIZE>, EVENT_MATCH_ROWS> matches;
    std::array<int32_t, EVENT_MATCH_ROWS> matchCounts;
    std::array<EventWaitSlot, EVENT_WAIT_SLOTS> waits;
    int32_t waitsUsed;
    std::array<EventSlide, EVENT_SLIDES> slides;
    bool anySlide;
    std::array<EventFired, EVENT_FIRED_SLOTS> fired;
    int32_t firedUsed;
    HintState hint;
    int16_t movie; // -1 none
    bool moviePlayed;
    int32_t scriptVoice; // -1 none
    std::array<int32_t, 2> soundBudgets;
};

extern EventMachine g_Event;

// Stack.
void Event_Push(const EventOperand& operand);
bool Event_Pop(EventOperand* operand);
EventOperand* Event_Top();
EventOperand Event_Number(int32_t value, int16_t mode = 0);
// Takes a wait slot for the rest of the current statement (from `resume`) after `wait` frame
// time; false when all are in use.
bool Event_Suspend(uint32_t resume, uint32_t wait);

// Operand kinds (event_operands.cpp).
void Event_PushReference(int32_t index);
// Applies attribute code `code` with its argument words to the top entry.
void Event_ApplyAttribute(int32_t code, const int16_t* args, uint32_t resume);
int32_t Event_Value(const EventOperand& operand);
// Assigns the value (null: the command form) to the target.
void Event_Assign(EventOperand& target, const EventOperand* value);
// Applies the codes of a name set or list to an instance operand.
EventOperand Event_InstanceWithCodes(Instance* instance, const int16_t* codes, int32_t count);
// Operator n (1-12) over two entries.
int32_t Event_Compare(int32_t op, const EventOperand& left, const EventOperand& right);
EventOperand Event_Operate(int32_t op, const EventOperand& left, const EventOperand& right);
// The unit's saved variables record (type 2 or 9) of that event, null when it has none.
uint8_t* Event_FindSavedVariables(int32_t unitId, int32_t eventId);
// A new zeroed variables record of the unit's event (null when saved memory has no room).
uint8_t* Event_NewSavedVariables(int32_t unitId, int32_t eventId);
void Event_StartSlide(TerrainSection* section, StreamUnit* unit, int32_t target, int32_t frames, bool water);

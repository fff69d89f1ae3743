/*
 * Runs the event scripts of loaded levels: conditions are evaluated, and the actions paired with
 * them are executed instruction by instruction on an operand stack. Event_RunUnit starts a unit's
 * records, and an action that has to wait takes a slot from which Event_AdvanceTimers later
 * resumes it, together with the sliding of terrain sections. All of it shares the single machine
 * g_Event, so the level, record and next pair must be set before a script runs. Scripts reach
 * things by address, so references are bound when a unit or instance arrives, cleared before it
 * goes and shifted when its block moves. The on-screen hint and the packing of event variables
 * into save records are kept here too.
 */
#include "game/events/event_scripts.h"
#include "engine/core/held_pointers.h"
#include "engine/core/engine_log.h"

#include "engine/core/front_end_calls.h"
#include "game/events/event_local.h"
#include "engine/core/font.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/locale.h"
#include "engine/core/memory_pool.h"
#include "engine/core/not_built.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "platform/api/console_arithmetic.h"
#include "render/vertex_anim.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

// One machine serves every script, so only one script runs at a time. A suspended script keeps its
// place in an EventWaitSlot, not here.
EventMachine g_Event;

namespace {

// Hint 0 is text 55 and hint 53 is text 108; numbers from 54 up show text 108 as well.
constexpr int32_t HINT_TEXT_FIRST = 55;
constexpr int32_t HINT_TEXT_OTHER = 108;
constexpr int32_t HINT_NUMBERS = 54;

// The localised string and a newline, centred at y, then the font's cursor sent home from the
// same y, over the message band as wide as the text.
void DrawHintText(int32_t text, int32_t y)
{
    // A longer string is cut to the buffer, and the box is sized from the same cut line, so the
    // two agree.
    char line[FONT_MAX_CHARS + 1];
    std::snprintf(line, sizeof(line), "%s\n", Locale_GetString(text));
    Font_PrintCentred(line, y);
    Font_PrintCentred("$\n", y);
    Menu_DrawBox(Font_StringWidth(line), y);
}

EventList* EventsOf(const Level* level)
{
    return level ? reinterpret_cast<EventList*>(level->eventTable.get()) : nullptr;
}

bool Loaded(const StreamUnit& row)
{
    return row.state == STREAM_LOADED && row.level;
}

// Calls f(record) for every event record of the level.
template <typename F> void ForEachRecord(const Level* level, F f)
{
    // A null level, a level without events and empty record slots are all passed over, so callers
    // need not check for them. There is no way to stop early; a callback that wants only the first
    // match must remember that it has one.
    EventList* list = EventsOf(level);
    if (!list)
        return;
    for (int32_t e = 0; e < list->count; ++e)
        if (EventRecord* record = list->records[e])
            f(record);
}

template <typename F> void ForEachRef(EventRecord* record, F f)
{
    if (!record->refs)
        return;
    for (int32_t r = 0; r < record->refCount; ++r)
        if (EventRef* ref = record->refs.get()[r])
            f(ref);
}

// Every reference of every loaded unit, with the unit that holds it.
template <typename F> void ForEachLoadedRef(F f)
{
    // The row passed to f is the unit that holds the reference, which is often not the unit that
    // the reference names in ref->unitId.
    for (int32_t u = 0; u < STREAM_UNIT_COUNT; ++u) {
        StreamUnit& row = Stream_Units()[u];
        if (Loaded(row))
            ForEachRecord(row.level,
                          [&](EventRecord* record) { ForEachRef(record, [&](EventRef* ref) { f(row, ref); }); });
    }
}

bool InRange(uint32_t address, uint32_t start, uint32_t length)
{
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // address. An address equal to start + length still counts as inside.
    return address >= start && address - start <= length;
}

void MoveIfIn(uint32_t& address, uint32_t oldAddress, uint32_t newAddress, uint32_t length)
{
    // Zero means unbound and stays zero. Unsigned arithmetic wraps, so a move downwards works too:
    // with a block going from 0x2000 to 0x1800, 0x2010 becomes 0x1810.
    if (address && InRange(address, oldAddress, length))
        address += newAddress - oldAddress;
}

uint32_t BlockEnd(const Level* level)
{
    return ConsoleAddressOf(level) + Mem_BlockSize(level);
}

// The event id of a saved variables record. Sequenced events have negative ids: the small
// record's byte is signed.
int32_t SavedEventId(const uint8_t* saved)
{
    // Byte 0xFE must come back as -2, not 254, or a sequenced event would not find its own record.
    if (saved[0] == SAVE_SMALL_EVENT_VARIABLES)
        return static_cast<int8_t>(saved[4]);
    int16_t id = 0;
    std::memcpy(&id, saved + 4, 2);
    return id;
}

// ---- Binding ----

uint8_t* FindSoundSource(const Level* level, int32_t id)
{
    // Rows are walked by their fixed size and compared by the 32-bit id at byte 4; the first match
    // wins.
    if (!level->soundSources)
        return nullptr;
    for (int32_t s = 0; s < level->soundSourceCount; ++s) {
        uint8_t* row = level->soundSources.get() + s * LEVEL_SOUND_SOURCE_SIZE;
        int32_t rowId = 0;
        std::memcpy(&rowId, row + 4, 4);
        if (rowId == id)
            return row;
    }
    return nullptr;
}

void BindIntroOrSource(EventRef* ref)
{
    // words[0] is the id to look for. An intro is tried first; a sound source row goes into the
    // same words[2], with a flag in ref->id so that Event_PushReference can tell which it is. If
    // neither is found, the reference is left as it was.
    if (Intro* intro = Stream_FindIntroInUnit(ref->unitId, static_cast<int32_t>(ref->words[0]))) {
        ref->words[2] = ConsoleAddressOf(intro);
        return;
    }
    if (const Level* level = Stream_GetLevelOfUnit(ref->unitId))
        if (uint8_t* row = FindSoundSource(level, static_cast<int32_t>(ref->words[0]))) {
            ref->words[2] = ConsoleAddressOf(row);
            ref->id |= EVENT_REF_SOUND_SOURCE;
        }
}

uint8_t* FindSignalList(const Level* level, int32_t id)
{
    // Ids -1 to -5 name the level's fixed lists, which have their own pointers. Other ids are
    // searched for in the packed run of lists.
    switch (id) {
    case -1:
        return level->enterSignals;
    case -2:
        return level->materialExitSignals;
    case -3:
        return level->spectralExitSignals;
    case -4:
        return level->loadSignals;
    case -5:
        return level->waterEntrySignals;
    default: // a list id of its own: found below
        break;
    }
    // Lists lie end to end and differ in size, so each must be measured by Signal_CheckList,
    // within the bytes that remain, to find the next one.
    for (uint32_t list = level->firstSignalList.address; list && list < level->signalListEnd.address;) {
        uint8_t* header = HostPointerOf<uint8_t>(list);
        int16_t listId = 0;
        std::memcpy(&listId, header + 4, 2);
        if (listId == id)
            return header;
        const uint32_t size = Signal_CheckList(header, level->signalListEnd.address - list);
        // A size of 0 would leave the search on the same list for ever.
        if (!size)
            break;
        list += size;
    }
    return nullptr;
}

// Types 3 to 7 against the unit row that their unit id names.
void BindToUnit(EventRef* ref, StreamUnit* row)
{
    // Each case writes its words even when nothing is found (apart from unknown types), so binding
    // again replaces an earlier address instead of leaving it behind.
    Level* level = row->level;
    switch (ref->type) {
    case EVENT_REF_EVENT:
        ref->words[0] = 0;
        ForEachRecord(level, [&](EventRecord* record) {
            // The first record with the id is kept; ForEachRecord cannot be stopped, so the test
            // on words[0] ignores the later ones.
            if (!ref->words[0] && record->id == ref->id)
                ref->words[0] = ConsoleAddressOf(record);
        });
        break;
    case EVENT_REF_SECTION:
        ref->words[0] = ref->words[1] = 0;
        if (Terrain* terrain = level->terrain)
            for (int32_t s = 0; s < terrain->sectionCount; ++s)
                if (terrain->sections.get()[s].id == ref->id) {
                    ref->words[0] = ConsoleAddressOf(&terrain->sections.get()[s]);
                    // The section entry needs its unit as well, so the row is stored beside the
                    // section.
                    ref->words[1] = ConsoleAddressOf(row);
                    break;
                }
        break;
    case EVENT_REF_UNIT:
        ref->words[0] = ConsoleAddressOf(row);
        break;
    case EVENT_REF_SIGNALS: {
        uint8_t* list = FindSignalList(level, ref->id);
        ref->words[0] = list ? ConsoleAddressOf(list) : 0;
        break;
    }
    case EVENT_REF_VERTEX_GROUP: {
        char name[EVENT_GROUP_NAME_SIZE];
        std::memcpy(name, ref->words, EVENT_GROUP_NAME_SIZE);
        // The name may fill its field, so the copy is cut with a zero before it is used as a
        // string.
        name[EVENT_GROUP_NAME_SIZE - 1] = 0;
        ref->words[3] = VertexAnim_FindGroup(level, name);
        break;
    }
    default:
        EngineLog_UnknownCode(LOG_EVENTS, "reference type", ref->type, "left unbound");
        break;
    }
}

void Unbind(EventRef* ref)
{
    // Clears what binding wrote and leaves the ids and names, so the reference can be bound again
    // when the unit returns.
    switch (ref->type) {
    case EVENT_REF_INSTANCE:
        ref->words[2] = 0;
        // The flag must go together with words[2]: if it stayed, an intro bound later would be
        // pushed as a sound source.
        ref->id &= ~EVENT_REF_SOUND_SOURCE;
        break;
    case EVENT_REF_SECTION:
        ref->words[0] = ref->words[1] = 0;
        break;
    case EVENT_REF_EVENT:
    case EVENT_REF_UNIT:
    case EVENT_REF_SIGNALS:
        ref->words[0] = 0;
        break;
    case EVENT_REF_VERTEX_GROUP:
        ref->words[3] = 0;
        break;
    default: // a name reference binds nothing
        break;
    }
}

void LinkToLevel(Instance* instance, const Level* level)
{
    ForEachRecord(level, [&](EventRecord* record) {
        bool linked = false;
        ForEachRef(record, [&](EventRef* ref) {
            // At most one reference in each record is linked: the first whose id matches the
            // instance.
            if (!linked && ref->type == EVENT_REF_INSTANCE && static_cast<int32_t>(ref->words[0]) == instance->id) {
                ref->words[1] = ConsoleAddressOf(instance);
                linked = true;
            }
        });
    });
}

void AttachSections(Instance* instance, const Level* level)
{
    if (Terrain* terrain = level->terrain)
        for (int32_t s = 0; s < terrain->sectionCount; ++s) {
            TerrainSection& section = terrain->sections.get()[s];
            // Sections with a negative id are not attached here, and Event_MoveAttachedSections
            // passes over them too.
            if (section.id >= 0 && section.attachedId == instance->id)
                section.attached = instance;
        }
}

// ---- The machine ----

bool Evaluate(EventScript* script);
int32_t Execute(EventRecord* record, EventScript* script, uint32_t start);

std::span<const int16_t> CodeFrom(uint32_t address)
{
    // Script addresses must lie inside the current level's block; any other gives an empty span,
    // so the decoder has no words to read. The rest of the block is counted in 16-bit words: 10
    // bytes left are 5 words.
    if (address < ConsoleAddressOf(g_Event.level) || address >= g_Event.codeEnd)
        return {};
    return {HostPointerOf<const int16_t>(address), (g_Event.codeEnd - address) / 2};
}

// The level and the end of its code must change together, because CodeFrom checks addresses
// against both.
void SetLevel(Level* level)
{
    g_Event.level = level;
    g_Event.codeEnd = level ? BlockEnd(level) : 0;
}

void BinaryOperator(int32_t op)
{
    // With fewer than two entries nothing is popped, and the stack stays as it was.
    if (g_Event.stackCount < 2)
        return;
    EventOperand right, left;
    // The right side was pushed last, so it comes off first.
    Event_Pop(&right);
    Event_Pop(&left);
    const auto isSet = [](const EventOperand& o) { return o.kind == EVENT_KIND_NAME_SET || o.kind == EVENT_KIND_LIST; };
    // Event_Operate looks for a set only on the left.
    if (isSet(right) && !isSet(left))
        std::swap(left, right);
    Event_Push(Event_Operate(op, left, right));
}

// Performs one decoded instruction; `after` is the address after it.
void Perform(const EventInstruction& instruction, uint32_t after)
{
    // Entries come from the script, so cases that need operands check the depth first and do
    // nothing when they are missing.
    EventMachine& m = g_Event;
    switch (instruction.opcode) {
    case EVENT_OP_PUSH_REF:
        Event_PushReference(instruction.operand);
        break;
    case EVENT_OP_ATTRIBUTE:
        m.extraWords = instruction.argCount;
        // `after` is passed as the resume address, so a code that makes the script wait continues
        // behind this instruction instead of repeating it.
        if (m.stackCount > 0)
            Event_ApplyAttribute(instruction.operand, instruction.args, after);
        break;
    case EVENT_OP_ASSIGN:
        if (m.stackCount >= 2) {
            EventOperand value, target;
            Event_Pop(&value);
            Event_Pop(&target);
            Event_Assign(target, &value);
        }
        break;
    case EVENT_OP_EQUAL:
        BinaryOperator(10);
        break;
    case EVENT_OP_END_STATEMENT:
        // From here on a retry starts at the next statement. Execute takes a copy of the old start
        // before each instruction for this reason.
        m.statementStart = after;
        break;
    case EVENT_OP_NUMBER:
        Event_Push(Event_Number(instruction.operand));
        break;
    case EVENT_OP_ADD:
    case EVENT_OP_SUBTRACT:
    case EVENT_OP_MULTIPLY:
    case EVENT_OP_DIVIDE:
        // The four opcodes follow each other in the order of operators 1 to 4: subtract is one
        // above add and gives 2.
        BinaryOperator(instruction.opcode - EVENT_OP_ADD + 1);
        break;
    case EVENT_OP_INCREMENT:
    case EVENT_OP_DECREMENT:
        if (m.stackCount >= 1) {
            // The target is copied and popped first, then gets its own value plus or minus 1: a
            // variable holding 4 ends at 5. Nothing is left on the stack, so the end of the
            // statement finds no command to run.
            EventOperand target = *Event_Top();
            Event_Pop(&target);
            const EventOperand result =
                Event_Operate(instruction.opcode == EVENT_OP_INCREMENT ? 1 : 2, target, Event_Number(1));
            Event_Assign(target, &result);
        }
        break;
    case EVENT_OP_GREATER:
        BinaryOperator(6);
        break;
    case EVENT_OP_GREATER_EQUAL:
        BinaryOperator(8);
        break;
    case EVENT_OP_LESS:
        BinaryOperator(7);
        break;
    case EVENT_OP_LESS_EQUAL:
        BinaryOperator(9);
        break;
    case EVENT_OP_NOT_EQUAL:
        BinaryOperator(11);
        break;
    case EVENT_OP_REMAINDER:
        BinaryOperator(5);
        break;
    case EVENT_OP_BIT_AND:
        BinaryOperator(12);
        break;
    case EVENT_OP_GAME: {
        EventOperand game{};
        game.kind = EVENT_KIND_GAME;
        game.code = -1;
        Event_Push(game);
        break;
    }
    case EVENT_OP_PLAYER: {
        EventOperand player{};
        player.kind = EVENT_KIND_INSTANCE;
        player.target = ConsoleAddressOf(Game_GetTracker()->player);
        player.code = -1;
        // Without a player the entry is unbound, so it never becomes an instance entry with a null
        // target.
        if (!player.target)
            player.kind = EVENT_KIND_UNBOUND;
        Event_Push(player);
        break;
    }
    case EVENT_OP_MATCHES: {
        // Script data may name any row: one outside the table is an empty list.
        EventOperand list{};
        list.kind = EVENT_KIND_LIST;
        const int32_t row = instruction.operand;
        if (row >= 0 && row < EVENT_MATCH_ROWS) {
            // The entry points into the match row itself, so a later comparison that refills the
            // row changes what the list shows; the count is the one at this moment.
            list.target = ConsoleAddressOf(m.matches[row].data());
            list.value = m.matchCounts[row];
        }
        Event_Push(list);
        break;
    }
    case EVENT_OP_FINISH:
        // Keeps PairLoop and RunSequenced from starting the script again. The current run is not
        // stopped and goes on to the end of the code.
        if (m.script)
            m.script->flags |= EVENT_SCRIPT_FINISHED;
        break;
    default:
        EngineLog_UnknownCode(LOG_EVENTS, "script opcode", instruction.opcode, "skipped");
        break;
    }
}

EventInstruction Decode(uint32_t at)
{
    // The number of argument words after an attribute code depends on the kind it is applied to.
    // Each instruction must therefore be decoded only after the one before it has been performed.
    const EventOperand* top = Event_Top();
    return Event_DecodeInstruction(CodeFrom(at), 0, top ? top->kind : 0);
}

bool Evaluate(EventScript* script)
{
    // A condition is the "and" of its statements: the first that leaves a zero value ends it as
    // false. At least one statement must leave a value, so empty code is false. A stop also gives
    // false, and nothing is suspended: the condition is simply evaluated from its start next time.
    EventMachine& m = g_Event;
    m.script = script;
    m.stackCount = 0;
    if (!script->code)
        return false;
    bool any = false;
    bool result = false;
    // The position lives in the machine, not in a local, so that Event_RelocateAfterMove can shift
    // it if an instruction makes the level move.
    uint32_t& pc = m.pc;
    pc = script->code.address;
    m.statementStart = pc;
    while (!m.stop) {
        const EventInstruction instruction = Decode(pc);
        if (instruction.ended)
            break;
        // `next` counts 16-bit words, addresses count bytes. The position moves on before the
        // instruction is performed, since Perform needs the address after it.
        pc += instruction.next * 2;
        Perform(instruction, pc);
        if (instruction.statementEnded && !m.stop) {
            // Counted even when the statement leaves no value, so each statement of the condition
            // has its own match row for name sets.
            ++m.statementCounter;
            EventOperand top{};
            if (!Event_Pop(&top))
                continue;
            any = true;
            result = Event_Value(top) != 0;
            if (!result)
                return false;
        }
    }
    return !m.stop && any && result;
}

int32_t Execute(EventRecord* record, EventScript* script, uint32_t start)
{
    // Gives 1 when the script is done and 0 when it is waiting; PairLoop goes on to the next pair
    // only after a 1.
    EventMachine& m = g_Event;
    m.record = record;
    m.script = script;
    m.statementStart = start;
    m.selfSuspended = false;
    m.stackCount = 0;
    // A wait slot already holds this script. Starting it again would run it twice at once;
    // AdvanceWaits clears the flag before it resumes the script.
    if (script->flags & EVENT_SCRIPT_SUSPENDED)
        return 0;
    if (!script->code || m.stop)
        return !m.stop;
    uint32_t& pc = m.pc;
    pc = start;
    for (;;) {
        const EventInstruction instruction = Decode(pc);
        if (instruction.ended)
            return 1;
        pc += instruction.next * 2;
        // Taken before Perform, because an end-of-statement instruction moves statementStart on,
        // and a command that stops does so only after that.
        const uint32_t statement = m.statementStart;
        Perform(instruction, pc);
        // An entry still on the stack when an action's statement ends is a command: it is assigned
        // without a value, which its kind receives as true and -1.
        if (!m.stop && instruction.statementEnded && m.stackCount > 0) {
            EventOperand command;
            Event_Pop(&command);
            Event_Assign(command, nullptr);
        }
        if (m.stop) {
            // The instruction has already taken a wait slot with its own resume address;
            // suspending here would take a second one for the same script.
            if (m.selfSuspended)
                return 0;
            // Retried from its start next frame (a command stops after its statement has ended);
            // with no slot free the script counts as done.
            return Event_Suspend(statement, 0) ? 0 : 1;
        }
    }
}

void PairLoop(EventRecord* record, int32_t from)
{
    // Runs the pairs in order from `from`, which is 0 for a fresh run or the pair after a resumed
    // action. When an action waits, the loop ends, and AdvanceWaits takes up the remaining pairs
    // through the stored nextPair.
    EventMachine& m = g_Event;
    const int32_t pairs = record->pairCount;
    for (int32_t i = from; i < pairs; ++i) {
        // Set before the scripts run, because Event_Suspend copies it into the wait slot; -1 says
        // that no pair follows.
        m.nextPair = i + 1 < pairs ? i + 1 : -1;
        EventScript* condition = record->conditions ? record->conditions.get()[i].get() : nullptr;
        EventScript* action = record->actions ? record->actions.get()[i].get() : nullptr;
        if (condition) {
            m.stop = false;
            m.statementCounter = 0;
            m.record = record;
            if (!Evaluate(condition))
                continue;
            // A condition without an action of its own uses the next action there is, and the
            // conditions passed on the way are not tested. With a condition alone in pair 0 and
            // both in pair 1, a true condition 0 runs action 1, and the loop goes on with pair 2.
            while (!action && ++i < pairs)
                action = record->actions ? record->actions.get()[i].get() : nullptr;
            if (!action)
                return;
            // i may have moved on to a later action, so the pair after it is worked out again.
            m.nextPair = i + 1 < pairs ? i + 1 : -1;
        }
        // An action without a condition runs on each pass until its script marks itself finished.
        if (!action || (action->flags & EVENT_SCRIPT_FINISHED))
            continue;
        // The flag may still be set from an earlier script, and Execute would then return without
        // running anything.
        m.stop = false;
        if (!Execute(record, action, action->code.address))
            return;
    }
}

void RunSequenced(EventRecord* record)
{
    EventMachine& m = g_Event;
    const int32_t pairs = record->pairCount;
    // Handles at most one pair in each call. step counts from 1, and 0 means that the sequence is
    // not running.
    if (record->step == 0)
        return;
    int32_t k = record->step - 1;
    if (k >= pairs) {
        record->step = 0;
        return;
    }
    auto actionAt = [&](int32_t i) { return record->actions ? record->actions.get()[i].get() : nullptr; };
    EventScript* action = actionAt(k);
    // A finished action holds the sequence at this step: the step is not advanced.
    if (action && (action->flags & EVENT_SCRIPT_FINISHED))
        return;
    // As step counts from 1, it is also the index of the next pair: at step 2 of 3 the current
    // index is 1 and the next is 2. At the last step there is none.
    m.nextPair = record->step == pairs ? -1 : record->step;
    EventScript* condition = record->conditions ? record->conditions.get()[k].get() : nullptr;
    bool ran = false;
    m.stop = false;
    if (condition) {
        m.statementCounter = 0;
        m.record = record;
        if (!Evaluate(condition))
            return;
        // As in PairLoop, a condition without an action uses the next one there is; k moves with
        // it, so the step below continues after that action.
        while (k < pairs && !actionAt(k))
            ++k;
        if (k < pairs) {
            m.stop = false;
            Execute(record, actionAt(k), actionAt(k)->code.address);
            ran = true;
        }
    } else if (action) {
        Execute(record, action, action->code.address);
        ran = true;
    }
    // Moves on when the action ran through or began a wait of its own. An action stopped for a
    // retry leaves the step where it is.
    if (ran && (!m.stop || m.selfSuspended)) {
        // k counts from 0 and step from 1, so the pair after k is step k + 2. With 3 pairs, k = 0
        // gives step 2, and k = 2 gives 4, which is past the end and becomes 0.
        const int32_t step = k + 2;
        record->step = static_cast<uint8_t>(step > pairs ? 0 : step);
    }
}

void AdvanceSlides(int32_t f)
{
    // f is the frame time, with 4096 for one frame. Positions are worked out from the start values
    // each time instead of being added up, so rounding does not build up and the last step lands
    // on the target.
    EventMachine& m = g_Event;
    if (!m.anySlide)
        return;
    bool active = false;
    for (EventSlide& slide : m.slides) {
        if (!(slide.flags & 1))
            continue;
        active = true;
        // Clamped so that a long frame cannot carry the section past its target.
        slide.elapsed = std::min(slide.elapsed + f, slide.duration);
        // A slide of no frames divides by zero: the console's quotient, not a trap.
        const int32_t c =
            Div_Signed((slide.target - slide.startOffset) * (slide.elapsed / 4096), slide.duration / 4096);
        TerrainSection* section = HostPointerOf<TerrainSection>(slide.section);
        section->offset.z = static_cast<int16_t>(slide.startOffset + c);
        const StreamUnit* unit = HostPointerOf<StreamUnit>(slide.unit);
        Level* level = unit ? unit->level.get() : nullptr;
        // Moves by what is still missing from the section's present position, not by all of c:
        // with a start of 1000, a position of 1040 and c at 50, the move is 10.
        Stream_MoveSection(level ? level->terrain.get() : nullptr, section,
                           {0, 0, int16_t(slide.startOrigin + c - section->position.z)});
        if (slide.flags & 2) {
            if (level) {
                // The water rises or falls by the same distance as the section, from the level it
                // had when the slide began.
                level->waterLevel = slide.startWater + c;
                if (level->terrain)
                    level->terrain->flags |= TERRAIN_FLAG_SLID;
            }
        }
        if (slide.elapsed >= slide.duration)
            slide.flags = 0;
    }
    // A slide that ends in this pass still counts as active, so the flag falls one pass later,
    // when no slot is in use.
    if (!active)
        m.anySlide = false;
}

void AdvanceWaits(int32_t f)
{
    // A slot's wait holds the time left above bit 0, and bit 0 marks the slot as used: 8192, two
    // frames at 4096 each, is stored as 16385. A retry is stored with no time left and so resumes
    // at the next pass.
    EventMachine& m = g_Event;
    if (m.waitsUsed == 0)
        return;
    for (EventWaitSlot& slot : m.waits) {
        if (!(slot.wait & 1))
            continue;
        const uint32_t left = slot.wait >> 1;
        // Stops at 0, because the subtraction is unsigned and would wrap to a huge wait.
        const uint32_t now = left >= uint32_t(f) ? left - uint32_t(f) : 0;
        slot.wait = now << 1 | 1;
        if (now)
            continue;
        // The slot is copied and freed before the script runs, since the script may wait again and
        // need one. Event_Suspend takes the first free slot, which is then this one or an earlier
        // one, so the new wait is not counted down in this same pass.
        const EventWaitSlot resumed = slot;
        slot = {};
        --m.waitsUsed;
        EventScript* script = HostPointerOf<EventScript>(resumed.script);
        EventRecord* record = HostPointerOf<EventRecord>(resumed.record);
        // Execute returns at once for a script that still has this flag.
        script->flags &= ~EVENT_SCRIPT_SUSPENDED;
        m.stop = false;
        // The level must be the script's own again, or CodeFrom would refuse its addresses;
        // nextPair is restored in case the script suspends once more.
        SetLevel(HostPointerOf<Level>(resumed.level));
        m.nextPair = resumed.nextPair;
        // The pairs after this one were left out when the script stopped. They run now, unless it
        // is waiting again.
        if (Execute(record, script, resumed.resume) == 1 && resumed.nextPair != -1)
            PairLoop(record, resumed.nextPair);
    }
}

} // namespace

// ---- Stack ----

void Event_Push(const EventOperand& operand)
{
    // An entry that does not fit is dropped without a sign to the caller; Event_InstanceWithCodes
    // checks the depth first for that reason.
    if (g_Event.stackCount < EVENT_STACK_SIZE)
        g_Event.stack[g_Event.stackCount++] = operand;
}

// On an empty stack *operand is left untouched, so a caller can put a fallback in it beforehand.
bool Event_Pop(EventOperand* operand)
{
    if (g_Event.stackCount == 0)
        return false;
    *operand = g_Event.stack[--g_Event.stackCount];
    return true;
}

// Points into the stack itself: a later pop and push reuse the slot, so copy the entry if it must
// outlive them.
EventOperand* Event_Top()
{
    return g_Event.stackCount ? &g_Event.stack[g_Event.stackCount - 1] : nullptr;
}

EventOperand Event_Number(int32_t value, int16_t mode)
{
    EventOperand number{};
    number.kind = EVENT_KIND_NUMBER;
    number.value = value;
    number.mode = mode;
    return number;
}

// Stores all that is needed to go on later: script, record, level, the next pair and the resume
// address. The machine must therefore still hold the running script. With no slot free it gives
// false and changes nothing, and the caller decides what that means.
bool Event_Suspend(uint32_t resume, uint32_t wait)
{
    EventMachine& m = g_Event;
    for (EventWaitSlot& slot : m.waits)
        if (!(slot.wait & 1)) {
            // Shifting by one makes room for the used bit, so even a wait of 0 leaves the slot
            // marked as taken.
            slot.wait = wait << 1 | 1;
            slot.record = ConsoleAddressOf(m.record);
            slot.script = ConsoleAddressOf(m.script);
            slot.resume = resume;
            slot.level = ConsoleAddressOf(m.level);
            slot.nextPair = m.nextPair;
            m.script->flags |= EVENT_SCRIPT_SUSPENDED;
            ++m.waitsUsed;
            return true;
        }
    return false;
}

// Takes the first free slot, and does nothing when all are in use. The section must not be null;
// without a unit or its level the water starts from 0.
void Event_StartSlide(TerrainSection* section, StreamUnit* unit, int32_t target, int32_t frames, bool water)
{
    EventMachine& m = g_Event;
    for (EventSlide& slide : m.slides)
        if (!(slide.flags & 1)) {
            slide.flags = 1 | (water ? 2 : 0);
            slide.section = ConsoleAddressOf(section);
            slide.unit = ConsoleAddressOf(unit);
            slide.startWater = unit && unit->level ? unit->level->waterLevel : 0;
            // Position and offset are kept apart: the target is a value of the offset, and the
            // distance made towards it is added to both starts.
            slide.startOrigin = section->position.z;
            slide.startOffset = section->offset.z;
            slide.target = static_cast<int16_t>(target);
            // In the units of the frame time, so 10 frames are 40960.
            slide.duration = frames * 4096;
            slide.elapsed = 0;
            m.anySlide = true;
            return;
        }
}

// ---- Interface ----

void Event_Reset()
{
    // Empties every slot that holds an address, along with the counters that must agree with them.
    // For the voice, the movie and the hint number, -1 means none.
    EventMachine& m = g_Event;
    for (EventWaitSlot& slot : m.waits)
        slot = {};
    m.waitsUsed = 0;
    for (EventSlide& slide : m.slides)
        slide = {};
    m.anySlide = false;
    for (EventFired& fired : m.fired)
        fired = {};
    m.firedUsed = 0;
    m.stackCount = 0;
    m.stop = m.selfSuspended = false;
    m.record = nullptr;
    m.script = nullptr;
    m.level = nullptr;
    m.scriptVoice = -1;
    m.movie = -1;
    m.moviePlayed = false;
    m.soundBudgets = {EVENT_SOUND_BUDGET, EVENT_SOUND_BUDGET};
    m.hint = {0, -1, -1, 0, 0};
    for (auto& row : m.matches)
        row.fill(0);
    m.matchCounts.fill(0);
}

// Binds in both directions: references in loaded units that name this unit, and then this unit's
// own references to units that have a row. The unit's level must be in place, since its records
// and terrain are read.
void Event_RelocateReferences(StreamUnit* unit)
{
    ForEachLoadedRef([&](StreamUnit&, EventRef* ref) {
        // Instance references are looked up again whatever unit they name; the other bindable
        // types only when they name this unit.
        if (ref->type == EVENT_REF_INSTANCE)
            BindIntroOrSource(ref);
        else if (ref->type >= EVENT_REF_EVENT && ref->unitId == unit->unitId)
            BindToUnit(ref, unit);
    });
    if (InstanceList* list = Game_GetTracker()->instanceList)
        for (Instance* instance = list->first; instance; instance = instance->next) {
            // Instances that already exist are tied to the new level here; one born later goes
            // through Event_LinkInstance.
            LinkToLevel(instance, unit->level);
            AttachSections(instance, unit->level);
        }
    ForEachRecord(unit->level, [&](EventRecord* record) {
        ForEachRef(record, [&](EventRef* ref) {
            // Instance and name references have lower type numbers: the first were bound above,
            // and names are matched only when compared.
            if (ref->type < EVENT_REF_EVENT)
                return;
            if (StreamUnit* row = Stream_FindUnitRow(ref->unitId))
                BindToUnit(ref, row);
        });
    });
}

// Has to run while the level's block still exists, because its address and size decide what
// belongs to it.
void Event_UnlinkUnit(StreamUnit* unit)
{
    EventMachine& m = g_Event;
    ForEachLoadedRef([&](StreamUnit& row, EventRef* ref) {
        // The unit's own references are left alone, as they lie in the block that goes with it.
        if (&row != unit && ref->unitId == unit->unitId)
            Unbind(ref);
    });
    const Level* level = unit->level;
    if (!level)
        return;
    const uint32_t start = ConsoleAddressOf(level);
    const uint32_t length = Mem_BlockSize(level);
    for (EventWaitSlot& slot : m.waits)
        if ((slot.wait & 1) && slot.level == start) {
            // Scripts of the unit that were waiting are dropped and will not resume; their code
            // lies in its block.
            slot = {};
            --m.waitsUsed;
        }
    // Timers into the unit would write into a freed block.
    for (EventSlide& slide : m.slides)
        if ((slide.flags & 1) && (InRange(slide.section, start, length) || slide.unit == ConsoleAddressOf(unit)))
            slide.flags = 0;
    for (EventFired& fired : m.fired)
        if (fired.list && InRange(fired.list, start, length)) {
            fired = {};
            --m.firedUsed;
        }
}

// Ties a new instance to the references and terrain sections of each loaded unit that name its id;
// Event_UnlinkInstance undoes it.
void Event_LinkInstance(Instance* instance)
{
    for (int32_t u = 0; u < STREAM_UNIT_COUNT; ++u) {
        const StreamUnit& row = Stream_Units()[u];
        if (Loaded(row)) {
            LinkToLevel(instance, row.level);
            AttachSections(instance, row.level);
        }
    }
}

void Event_UnlinkInstance(Instance* instance)
{
    const uint32_t address = ConsoleAddressOf(instance);
    ForEachLoadedRef([&](StreamUnit&, EventRef* ref) {
        // Compared by address, not by id, so a reference that now belongs to another instance is
        // left alone.
        if (ref->type == EVENT_REF_INSTANCE && ref->words[1] == address)
            ref->words[1] = 0;
    });
    // A section that kept the instance would follow whatever next takes its pool slot.
    for (int32_t u = 0; u < STREAM_UNIT_COUNT; ++u) {
        const StreamUnit& row = Stream_Units()[u];
        if (Loaded(row) && row.level->terrain)
            for (int32_t s = 0; s < row.level->terrain->sectionCount; ++s) {
                TerrainSection& section = row.level->terrain->sections.get()[s];
                if (section.attached.address == address)
                    section.attached = nullptr;
            }
    }
    // Entries are zeroed, not removed, so the counts and the order of the others stay as they are;
    // CompareEach skips zeros.
    for (int32_t r = 0; r < EVENT_MATCH_ROWS; ++r)
        for (int32_t i = 0; i < g_Event.matchCounts[r]; ++i)
            if (g_Event.matches[r][i] == address)
                g_Event.matches[r][i] = 0;
}

// Hands each address held here to the visitor, with the kind of memory block it should lie in
// where that is known.
void Event_VisitHeldPointers(const HeldPointerVisitor& visit)
{
    int32_t index = 0;
    ForEachLoadedRef([&](StreamUnit&, EventRef* ref) {
        switch (ref->type) {
        case EVENT_REF_INSTANCE:
            visit("event reference instance", index, ref->words[1], MEM_TYPE_GAME_LOOP);
            visit("event reference intro", index, ref->words[2], MEM_TYPE_LEVEL);
            break;
        case EVENT_REF_EVENT:
        case EVENT_REF_SECTION:
        case EVENT_REF_SIGNALS:
            visit("event reference", index, ref->words[0], MEM_TYPE_LEVEL);
            break;
        case EVENT_REF_VERTEX_GROUP:
            visit("event reference group", index, ref->words[3], MEM_TYPE_LEVEL);
            break;
        default: // name and unit references hold nothing in the pool
            break;
        }
        // Counts references that hold nothing too, so the number is the reference's place in the
        // walk over all loaded units.
        ++index;
    });
    const EventMachine& m = g_Event;
    for (int32_t i = 0; i < EVENT_WAIT_SLOTS; ++i)
        if (m.waits[i].wait & 1) {
            visit("event wait level", i, m.waits[i].level, MEM_TYPE_LEVEL);
            visit("event wait record", i, m.waits[i].record, MEM_TYPE_LEVEL);
            visit("event wait script", i, m.waits[i].script, MEM_TYPE_LEVEL);
        }
    // Every slot is passed on, including empty ones, whose list is 0.
    for (int32_t i = 0; i < EVENT_FIRED_SLOTS; ++i)
        visit("fired signal list", i, m.fired[i].list);
}

// Call it after a block has moved from oldAddress to newAddress. Addresses inside the old block
// are shifted by the same distance and others stay as they are, so it works for any block and not
// only for a level.
void Event_RelocateAfterMove(uint32_t oldAddress, uint32_t newAddress, uint32_t length)
{
    EventMachine& m = g_Event;
    ForEachLoadedRef([&](StreamUnit&, EventRef* ref) {
        switch (ref->type) {
        case EVENT_REF_INSTANCE:
            MoveIfIn(ref->words[2], oldAddress, newAddress, length);
            break;
        case EVENT_REF_EVENT:
        case EVENT_REF_SECTION:
        case EVENT_REF_SIGNALS:
            MoveIfIn(ref->words[0], oldAddress, newAddress, length);
            break;
        case EVENT_REF_VERTEX_GROUP:
            MoveIfIn(ref->words[3], oldAddress, newAddress, length);
            break;
        default: // name and unit references bind nothing that moves
            break;
        }
    });
    const uint32_t distance = newAddress - oldAddress;
    // A script that births or loads may make the pool move the very level it runs from.
    if (ConsoleAddressOf(m.level) == oldAddress) {
        // Record, script and code all lie in the level's block, so one distance moves them all.
        // statementStart and pc go along, so the running script continues at the same instruction.
        m.record = HostPointerOf<EventRecord>(ConsoleAddressOf(m.record) + distance);
        m.script = HostPointerOf<EventScript>(ConsoleAddressOf(m.script) + distance);
        m.statementStart += distance;
        m.pc += distance;
        m.codeEnd += distance;
        m.level = HostPointerOf<Level>(newAddress);
    }
    for (int32_t i = 0; i < m.stackCount; ++i) {
        EventOperand& operand = m.stack[i];
        // These kinds hold plain numbers, with no address that could need shifting.
        if (operand.kind == EVENT_KIND_POSITION || operand.kind == EVENT_KIND_ROTATION ||
            operand.kind == EVENT_KIND_NUMBER)
            continue;
        MoveIfIn(operand.target, oldAddress, newAddress, length);
        MoveIfIn(operand.extra, oldAddress, newAddress, length);
    }
    for (EventWaitSlot& slot : m.waits)
        if ((slot.wait & 1) && slot.level == oldAddress) {
            slot.record += distance;
            slot.script += distance;
            slot.resume += distance;
            slot.level = newAddress;
        }
    Event_RelocateTimers(oldAddress, newAddress, length);
}

// A slide's unit is left alone, as it points to a row of the unit table and not into a level; only
// its section can move.
void Event_RelocateTimers(uint32_t oldAddress, uint32_t newAddress, uint32_t length)
{
    EventMachine& m = g_Event;
    for (EventFired& fired : m.fired)
        if (fired.list)
            MoveIfIn(fired.list, oldAddress, newAddress, length);
    if (m.anySlide)
        for (EventSlide& slide : m.slides)
            if (slide.flags & 1)
                MoveIfIn(slide.section, oldAddress, newAddress, length);
}

// Both timers run on the frame time, in which 4096 is one frame, so 8192 moves them on by two.
void Event_AdvanceTimers()
{
    const int32_t f = Game_GetTracker()->frameTimeMultiplier;
    AdvanceSlides(f);
    AdvanceWaits(f);
}

void Event_RunUnit(EventList* list, Level* level)
{
    EventMachine& m = g_Event;
    // Must come before the records, because CodeFrom accepts only addresses in the current level's
    // block.
    SetLevel(level);
    for (int32_t e = 0; list && e < list->count; ++e) {
        EventRecord* record = list->records[e];
        if (!record)
            continue;
        m.record = record;
        // The sign of the id chooses the way a record runs: from 0 up, all its pairs are tried on
        // each call; below 0, one step of a sequence.
        if (record->id >= 0)
            PairLoop(record, 0);
        else
            RunSequenced(record);
    }
    // Played only after the last record, so no script is halfway through when it starts. With
    // several requests the last number stored is the one played.
    if (m.movie != -1) {
        Cinema_PlayChrono(m.movie);
        m.movie = -1;
        m.moviePlayed = true;
    }
}

void Event_MoveAttachedSections(StreamUnit* unit)
{
    // Gives each section the movement that its attached instance made between its old and its
    // present place.
    Level* level = unit->level;
    Terrain* terrain = level ? level->terrain.get() : nullptr;
    if (!terrain)
        return;
    for (int32_t s = 0; s < terrain->sectionCount; ++s) {
        TerrainSection& section = terrain->sections.get()[s];
        Instance* instance = section.attached;
        if (section.id < 0 || !instance)
            continue;
        MathVector move{};
        // The movement comes from the first matrix when both the present and the old set exist,
        // otherwise from the two positions.
        if (instance->matrices && instance->oldMatrices) {
            const MathMatrix* now = static_cast<const MathMatrix*>(instance->matrices.get());
            const MathMatrix* before = static_cast<const MathMatrix*>(instance->oldMatrices.get());
            move = {static_cast<int16_t>(now->t[0] - before->t[0]), static_cast<int16_t>(now->t[1] - before->t[1]),
                    static_cast<int16_t>(now->t[2] - before->t[2])};
        } else {
            move = {static_cast<int16_t>(instance->position.x - instance->oldPosition.x),
                    static_cast<int16_t>(instance->position.y - instance->oldPosition.y),
                    static_cast<int16_t>(instance->position.z - instance->oldPosition.z)};
        }
        // Without movement, the terrain is not marked as moved and the instance list is not
        // walked.
        if (!move.x && !move.y && !move.z)
            continue;
        section.offset = {static_cast<int16_t>(section.offset.x + move.x),
                          static_cast<int16_t>(section.offset.y + move.y),
                          static_cast<int16_t>(section.offset.z + move.z)};
        Stream_MoveSection(terrain, &section, move);
        terrain->flags |= TERRAIN_FLAG_MOVED;
        // An instance with a link moves its section, but the instances standing on it are not
        // carried from here.
        if (instance->link)
            continue;
        if (InstanceList* list = Game_GetTracker()->instanceList)
            for (Instance* rider = list->first; rider; rider = rider->next)
                if (rider->standingUnit == unit->unitId && rider->standingSection == s)
                    Instance_MoveBy(rider, &move, 0);
    }
}

void Event_TickTimers()
{
    // Counts down the lists that have fired and clears the fired bit when the time is up. With the
    // count of 1 that Event_MarkSignalFired sets, this happens at the first tick.
    EventMachine& m = g_Event;
    for (EventFired& fired : m.fired)
        if (fired.list && --fired.framesLeft <= 0) {
            uint16_t flags = 0;
            uint8_t* list = HostPointerOf<uint8_t>(fired.list);
            // The list's flags are the 16 bits at byte 6, read and written back by copying because
            // the list is handled as raw bytes.
            std::memcpy(&flags, list + 6, 2);
            flags &= ~SIGNAL_LIST_FIRED;
            std::memcpy(list + 6, &flags, 2);
            fired = {};
            --m.firedUsed;
        }
}

// Notes the list so that Event_TickTimers will clear its fired bit; the bit itself is not set
// here. With no slot free nothing is noted and 0 is returned.
int32_t Event_MarkSignalFired(uint8_t* list)
{
    EventMachine& m = g_Event;
    for (int32_t i = 0; i < EVENT_FIRED_SLOTS; ++i)
        if (!m.fired[i].list) {
            m.fired[i] = {ConsoleAddressOf(list), 1};
            ++m.firedUsed;
            return i;
        }
    return 0;
}

// ---- Hints ----

void Event_ShowHint(int32_t number)
{
    // Replaces a hint that is already on screen and starts its fade from the beginning.
    HintState& hint = g_Event.hint;
    hint.state = HINT_SHOWING | HINT_FADING_IN;
    hint.number = static_cast<int16_t>(number);
    hint.text = static_cast<int16_t>(number < HINT_NUMBERS ? HINT_TEXT_FIRST + number : HINT_TEXT_OTHER);
    hint.fade = EVENT_HINT_FADE;
    const Instance* player = Game_GetTracker()->player;
    // The unit where the hint appeared: Event_DrawHint hides it once the player is in another one.
    hint.unitId = player ? player->currentUnit : 0;
}

void Event_HideHint()
{
    HintState& hint = g_Event.hint;
    // Compares the whole state, so it acts only on a hint that is fully shown. Event_DrawHint may
    // call it in frame after frame without restarting the fade; a hint still fading in is left to
    // finish first.
    if (hint.state == HINT_SHOWING) {
        hint.state |= HINT_FADING_OUT;
        hint.fade = EVENT_HINT_FADE;
    }
}

int32_t Event_GetHintState()
{
    // A hint counts as showing during both fades as well; -1 means there is none.
    return (g_Event.hint.state & HINT_SHOWING) ? g_Event.hint.number : -1;
}

int32_t Event_GetHintText(int32_t number)
{
    // Asking for the number that is on screen also begins to hide it. What comes back is the
    // hint's number, not its text, or -1 without a hint.
    if ((g_Event.hint.state & HINT_SHOWING) && g_Event.hint.number == number)
        Event_HideHint();
    return g_Event.hint.number;
}

const HintState& Event_Hint()
{
    return g_Event.hint;
}

void Event_DrawHint()
{
    HintState& hint = g_Event.hint;
    GameTracker* tracker = Game_GetTracker();
    if (!(hint.state & HINT_SHOWING))
        return;
    // The text rests at 200 and slides in from 252 as fade falls to 0: halfway through it is at
    // 226. Fading out runs the same path the other way.
    int32_t y = 200;
    if (hint.state & HINT_FADING_IN)
        y = 200 + hint.fade * 52 / EVENT_HINT_FADE;
    else if (hint.state & HINT_FADING_OUT)
        y = 252 - hint.fade * 52 / EVENT_HINT_FADE;
    DrawHintText(hint.text, y);
    if (hint.state & (HINT_FADING_IN | HINT_FADING_OUT)) {
        hint.fade -= tracker->frameTimeMultiplier;
        if (hint.fade <= 0) {
            hint.fade = 0;
            // After a fade out everything is cleared, including the number; after a fade in only
            // that bit goes, which leaves the plain showing state that Event_HideHint waits for.
            if (hint.state & HINT_FADING_OUT)
                hint = {0, -1, -1, 0, 0};
            else
                hint.state &= ~HINT_FADING_IN;
        }
    }
    const Instance* player = tracker->player;
    // Checked in each frame, so a request that came too early, during the fade in, is repeated
    // until it takes effect.
    if ((player && player->currentUnit != hint.unitId) || (tracker->gameFlags & GAME_FLAG_SCRIPTED_INPUT))
        Event_HideHint();
}

// ---- Variables in the saved info ----

int32_t Event_EncodeVariables(int32_t unitId, int32_t eventId, const int16_t* variables, uint8_t* out)
{
    // Gives the size of the record written to out: 0, 12 or 16 bytes, so out needs room for 16.
    // Small means that the id and each variable fit a signed byte: id -2 with values 1 and -1 is
    // small, while a single 200 needs the 16-bit form.
    bool zero = true, small = eventId >= -128 && eventId <= 127;
    for (int32_t i = 0; i < EVENT_VARIABLE_COUNT; ++i) {
        zero = zero && variables[i] == 0;
        small = small && variables[i] >= -127 && variables[i] <= 127;
    }
    // Variables that are all zero are not stored, and out is left unwritten.
    if (zero)
        return 0;
    const uint16_t unit = static_cast<uint16_t>(unitId);
    if (small) {
        // The variables do not fill the 12 bytes, so the rest is set to zero first.
        std::memset(out, 0, 12);
        out[0] = SAVE_SMALL_EVENT_VARIABLES;
        out[1] = 3;
        std::memcpy(out + 2, &unit, 2);
        // Keeps the low byte only: -2 is stored as 0xFE and read back as -2 by SavedEventId.
        out[4] = static_cast<uint8_t>(eventId);
        for (int32_t i = 0; i < EVENT_VARIABLE_COUNT; ++i)
            out[5 + i] = static_cast<uint8_t>(variables[i]);
        return 12;
    }
    const uint16_t id = static_cast<uint16_t>(eventId);
    out[0] = SAVE_EVENT_VARIABLES;
    out[1] = 4;
    std::memcpy(out + 2, &unit, 2);
    std::memcpy(out + 4, &id, 2);
    // Ten bytes from byte 6 fill the record exactly to its 16.
    std::memcpy(out + 6, variables, 10);
    return 16;
}

// The unit's saved record of that event, compared by the whole id: a small record's low byte
// alone would also match other events.
uint8_t* Event_FindSavedVariables(int32_t unitId, int32_t eventId)
{
    // Records of the unit are walked one by one, since it may have others of different types; the
    // first match is returned.
    for (uint8_t* saved = Save_NextKeyedRecord(unitId, nullptr); saved; saved = Save_NextKeyedRecord(unitId, saved))
        if ((saved[0] == SAVE_SMALL_EVENT_VARIABLES || saved[0] == SAVE_EVENT_VARIABLES) &&
            SavedEventId(saved) == eventId)
            return saved;
    return nullptr;
}

uint8_t* Event_NewSavedVariables(int32_t unitId, int32_t eventId)
{
    // The small record keeps a byte of the id: an id outside that range takes the 16-bit record,
    // or the look-up would never find the record made here and make another at every push.
    const bool small = eventId >= -128 && eventId <= 127;
    uint8_t* saved = Save_NewRecord(small ? SAVE_SMALL_EVENT_VARIABLES : SAVE_EVENT_VARIABLES, 0);
    if (!saved)
        return nullptr;
    const uint16_t unit = static_cast<uint16_t>(unitId);
    const uint16_t id = static_cast<uint16_t>(eventId);
    std::memcpy(saved + 2, &unit, 2);
    // The small record takes the low byte of the id, the first byte in little-endian order; a
    // second one would spill into the first variable.
    std::memcpy(saved + 4, &id, small ? 1 : 2);
    return saved;
}

void Event_SaveUnitVariables(int32_t unitId, Level* level)
{
    ForEachRecord(level, [&](EventRecord* record) {
        // The old record goes first, even when no new one follows, so variables that have returned
        // to zero do not come back with old values. It cannot simply be overwritten, because the
        // new one may have the other size.
        if (uint8_t* previous = Event_FindSavedVariables(unitId, record->id))
            Save_DeleteRecord(previous);
        uint8_t bytes[16];
        const int32_t size = Event_EncodeVariables(unitId, record->id, record->variables, bytes);
        if (!size)
            return;
        // Copying starts at byte 2, after the two header bytes. If there is no room for a record,
        // the event's variables are not saved.
        if (uint8_t* saved = Save_NewRecord(bytes[0], 0))
            std::memcpy(saved + 2, bytes + 2, size_t(size - 2));
    });
}

void Event_RestoreUnitVariables(int32_t unitId, Level* level)
{
    // The reverse of Event_SaveUnitVariables. An event without a record keeps the variables it has
    // in the level.
    for (uint8_t* saved = Save_NextKeyedRecord(unitId, nullptr); saved; saved = Save_NextKeyedRecord(unitId, saved)) {
        int16_t values[EVENT_VARIABLE_COUNT] = {};
        if (saved[0] == SAVE_SMALL_EVENT_VARIABLES) {
            for (int32_t i = 0; i < EVENT_VARIABLE_COUNT; ++i)
                values[i] = static_cast<int8_t>(saved[5 + i]);
        } else if (saved[0] == SAVE_EVENT_VARIABLES) {
            std::memcpy(values, saved + 6, sizeof(values));
        } else {
            continue;
        }
        const int32_t eventId = SavedEventId(saved);
        ForEachRecord(level, [&](EventRecord* record) {
            if (record->id == eventId)
                std::memcpy(record->variables, values, sizeof(values));
        });
    }
}

int32_t Event_WaitSlotsUsed()
{
    return g_Event.waitsUsed;
}

int32_t Event_SlidesActive()
{
    int32_t count = 0;
    // Bit 0 marks a slide in use, so the bits add up to the number of active slides.
    for (const EventSlide& slide : g_Event.slides)
        count += slide.flags & 1;
    return count;
}

int32_t Event_FiredSlotsUsed()
{
    return g_Event.firedUsed;
}

// The movie that Event_RunUnit will play after the unit's records, or -1 for none.
int32_t Event_PendingMovie()
{
    return g_Event.movie;
}

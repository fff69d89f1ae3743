/*
 * Decodes event script code and prepares a level's event list, whose pointers start as offsets
 * into the level block. Relocation turns them into console addresses, and Checker follows the same
 * pointers to see that they stay inside the block. Both go from the list to its records, from a
 * record to its references and two script tables, and from a script to its code. They have to
 * visit the same fields, so a pointer added to one walk must be added to the other. Relocation
 * adds base on each run, so a block may be relocated only once.
 */
#include "game/events/event_format.h"

#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "common/byte_order.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t RECORD_SIZE = sizeof(EventRecord);
constexpr uint32_t REF_SIZE = sizeof(EventRef);
constexpr uint32_t SCRIPT_SIZE = sizeof(EventScript);

// A 4-byte aligned run of size bytes at offset inside the block.
bool Holds(std::span<const uint8_t> block, uint32_t offset, uint64_t size, uint32_t alignment = 4)
{
    // The offset is tested first so that the subtraction cannot wrap. In a block of 100 bytes,
    // offset 96 has room for 4 bytes and offset 100 for none.
    return offset % alignment == 0 && offset <= block.size() && size <= block.size() - offset;
}

// A failed read gives 0, which Checker takes for a null pointer.
uint32_t Word(std::span<const uint8_t> block, uint32_t offset)
{
    return ByteOrder_ReadLe32(block, offset).value_or(0);
}

int16_t Half(std::span<const uint8_t> block, uint32_t offset)
{
    return static_cast<int16_t>(ByteOrder_ReadLe16(block, offset).value_or(0));
}

// A name that ends with a NUL or a "?" before the block ends.
bool NameEnds(std::span<const uint8_t> block, uint32_t offset)
{
    for (uint32_t at = offset; at < block.size(); ++at)
        if (block[at] == 0 || block[at] == '?')
            return true;
    return false;
}

// Walks the list as the relocation does. Pointer fields hold base + an offset into the block
// (base 0 before relocation); every field the relocation adds to is noted, and one noted twice
// (shared tables, overlapping records) would be moved twice.
struct Checker {
    std::span<const uint8_t> block;
    uint32_t base;
    // The structures holding these fields are checked for 4-byte alignment, so two fields overlap
    // only when their offsets are equal.
    std::vector<uint32_t> fields;

    // The offset a pointer field points at; 0 for null.
    uint32_t Pointer(uint32_t field)
    {
        const uint32_t value = Word(block, field);
        if (!value)
            return 0;
        fields.push_back(field);
        // An address below base wraps to a huge offset, which the bounds checks refuse: with base
        // 0x80010000, 0x8000FFF0 gives 0xFFFFFFF0.
        return value - base;
    }

    bool Script(uint32_t table, uint32_t p)
    {
        const uint32_t offset = Pointer(table + 4 * p);
        if (!offset)
            return true;
        if (!Holds(block, offset, SCRIPT_SIZE))
            return false;
        // Only the first 16-bit word of the code has to lie in the block; its length is not
        // checked here.
        const uint32_t code = Pointer(offset + 4);
        return code == 0 || Holds(block, code, 2, 2);
    }

    bool ScriptTable(uint32_t field, uint32_t pairs)
    {
        const uint32_t table = Pointer(field);
        if (!table)
            return true;
        if (!Holds(block, table, uint64_t(pairs) * 4))
            return false;
        for (uint32_t p = 0; p < pairs; ++p)
            if (!Script(table, p))
                return false;
        return true;
    }

    // Unlike a record or a script, a reference may not be null.
    bool Reference(uint32_t table, uint32_t r)
    {
        const uint32_t offset = Pointer(table + 4 * r);
        if (!offset || !Holds(block, offset, REF_SIZE))
            return false;
        const int16_t type = Half(block, offset);
        // Only this type holds a pointer, at byte 8. A name may start at any byte, so no alignment
        // is asked of it.
        if (type == EVENT_REF_NAME) {
            const uint32_t name = Pointer(offset + 8);
            return name != 0 && name < block.size() && NameEnds(block, name);
        }
        // The group's name lies in the reference itself and needs its NUL within
        // EVENT_GROUP_NAME_SIZE bytes.
        if (type == EVENT_REF_VERTEX_GROUP) {
            for (uint32_t i = 0; i < EVENT_GROUP_NAME_SIZE; ++i)
                if (block[offset + 8 + i] == 0)
                    return true;
            return false;
        }
        return type >= EVENT_REF_INSTANCE && type <= EVENT_REF_VERTEX_GROUP;
    }

    bool Record(uint32_t entry)
    {
        const uint32_t offset = Pointer(entry);
        if (!offset)
            return true;
        if (!Holds(block, offset, RECORD_SIZE))
            return false;
        const int16_t refCount = Half(block, offset + 2);
        const uint32_t pairs = block[offset + 4];
        // Noted even when refCount is 0, because the relocation moves this pointer whatever the
        // count.
        const uint32_t refs = Pointer(offset + 16);
        if (refCount < 0 || (refCount > 0 && !Holds(block, refs, uint64_t(refCount) * 4)))
            return false;
        for (int32_t r = 0; r < refCount; ++r)
            if (!Reference(refs, uint32_t(r)))
                return false;
        return ScriptTable(offset + 20, pairs) && ScriptTable(offset + 24, pairs);
    }
};

// Null has to stay null; with base added it would point at the start of the block.
template <typename T> void Add(ConsolePtr<T>& pointer, uint32_t base)
{
    if (pointer.address)
        pointer.address += base;
}

// Each pointer is moved before it is followed: the table, then the script, then its code.
void RelocateScripts(ConsolePtr<ConsolePtr<EventScript>>& table, uint32_t pairs, uint32_t base)
{
    Add(table, base);
    if (!table)
        return;
    for (uint32_t p = 0; p < pairs; ++p) {
        ConsolePtr<EventScript>& script = table.get()[p];
        Add(script, base);
        if (script)
            Add(script->code, base);
    }
}

} // namespace

// Here next moves only once the whole instruction is read, so a cut-off one comes back as ended
// with next still on its opcode. An attribute with two arguments at word 5 fills words 5 to 8 and
// gives next 9.
EventInstruction Event_DecodeInstruction(std::span<const int16_t> code, uint32_t at, int32_t topKind)
{
    EventInstruction instruction{};
    instruction.next = at;
    if (at >= code.size()) {
        instruction.ended = true;
        return instruction;
    }
    instruction.opcode = code[at++];
    switch (instruction.opcode) {
    case EVENT_OP_PUSH_REF:
    case EVENT_OP_ATTRIBUTE:
    case EVENT_OP_NUMBER:
    case EVENT_OP_MATCHES:
        if (at >= code.size()) {
            instruction.ended = true;
            return instruction;
        }
        instruction.operand = code[at++];
        break;
    case EVENT_OP_END_STATEMENT:
        instruction.statementEnded = true;
        break;
    case EVENT_OP_END_CODE:
    case 9:
    case 10:
        instruction.ended = true;
        break;
    default: // every other opcode is one word
        break;
    }
    // The number of arguments depends on topKind as well as the operand. With topKind 0 none are
    // read, and next lies just past the operand.
    if (instruction.opcode == EVENT_OP_ATTRIBUTE && topKind != 0) {
        instruction.argCount = Event_AttributeArgCount(topKind, instruction.operand);
        if (code.size() - at < uint32_t(instruction.argCount)) {
            instruction.ended = true;
            return instruction;
        }
        for (int32_t a = 0; a < instruction.argCount; ++a)
            instruction.args[a] = code[at++];
    }
    instruction.next = at;
    return instruction;
}

int32_t Event_CheckList(std::span<const uint8_t> block, uint32_t listOffset, uint32_t base)
{
    if (!Holds(block, listOffset, 4))
        return 0;
    const int32_t count = static_cast<int32_t>(Word(block, listOffset));
    // The size is worked out in 64 bits, since 0x40000000 entries would come to 0 bytes in 32.
    if (count < 0 || !Holds(block, listOffset + 4, uint64_t(count) * 4))
        return 0;
    Checker checker{block, base, {}};
    for (int32_t e = 0; e < count; ++e)
        if (!checker.Record(listOffset + 4 + 4 * uint32_t(e)))
            return 0;
    // Sorting brings equal offsets together, so comparing neighbours finds a field noted twice.
    std::sort(checker.fields.begin(), checker.fields.end());
    return std::adjacent_find(checker.fields.begin(), checker.fields.end()) == checker.fields.end();
}

void Event_RelocateList(EventList* list, uint32_t base)
{
    if (!list)
        return;
    for (int32_t e = 0; e < list->count; ++e) {
        ConsolePtr<EventRecord>& entry = list->records[e];
        Add(entry, base);
        if (!entry)
            continue;
        EventRecord* record = entry.get();
        Add(record->refs, base);
        if (record->refs)
            for (int32_t r = 0; r < record->refCount; ++r) {
                ConsolePtr<EventRef>& ref = record->refs.get()[r];
                Add(ref, base);
                // In the other types this word is not a pointer and must keep its value.
                if (ref && ref->type == EVENT_REF_NAME && ref->words[0])
                    ref->words[0] += base;
            }
        RelocateScripts(record->conditions, record->pairCount, base);
        RelocateScripts(record->actions, record->pairCount, base);
    }
}

int32_t Event_LoadList(Level* level, uint32_t size)
{
    EventList* list = reinterpret_cast<EventList*>(level->eventTable.get());
    // A level without an event table is valid and has nothing to move.
    if (!list)
        return 1;
    // Offsets count from the start of the level block. The eventTable field already holds an
    // address, so base is taken off it below to get the list's offset.
    const uint32_t base = ConsoleAddressOf(level);
    Event_RelocateList(list, base);
    // The relocation writes in place: a table laid over the object names may have moved their end.
    if (!Stream_CheckObjectNames(level, size))
        return 0;
    const std::span<const uint8_t> block(HostPointerOf<const uint8_t>(base), size);
    return Event_CheckList(block, level->eventTable.address - base, base);
}

// Event scripts from a level file: the input's first word places the event list in the rest,
// which is the level block. An accepted list is walked as the machine walks it: every script's
// code is decoded to its end with each operand kind on the stack, and no instruction may reach
// past the block.
#include "game/events/event_format.h"

#include "common/byte_order.h"

#include <vector>

namespace {

uint32_t Word(std::span<const uint8_t> block, uint32_t offset)
{
    return ByteOrder_ReadLe32(block, offset).value_or(0);
}

void WalkCode(std::span<const uint8_t> block, uint32_t code, int32_t kind)
{
    if (!code)
        return;
    // The machine reads code words up to the end of the level block.
    std::vector<int16_t> words((block.size() - code) / 2);
    for (size_t w = 0; w < words.size(); ++w)
        words[w] = static_cast<int16_t>(ByteOrder_ReadLe16(block, code + 2 * w).value_or(0));
    for (uint32_t at = 0;;) {
        const EventInstruction instruction = Event_DecodeInstruction(words, at, kind);
        if (instruction.ended)
            break;
        if (instruction.next <= at || instruction.next > words.size())
            __builtin_trap();
        at = instruction.next;
    }
}

void WalkScripts(std::span<const uint8_t> block, uint32_t table, uint32_t pairs, int32_t kind)
{
    if (!table)
        return;
    for (uint32_t p = 0; p < pairs; ++p)
        if (const uint32_t script = Word(block, table + 4 * p))
            WalkCode(block, Word(block, script + 4), kind);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32_t listOffset = Word({data, size}, 0);
    const std::vector<uint8_t> bytes(data + 4, data + size);
    const std::span<const uint8_t> block(bytes);
    if (!Event_CheckList(block, listOffset))
        return 0;
    const uint32_t count = Word(block, listOffset);
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t record = Word(block, listOffset + 4 + 4 * e);
        if (!record)
            continue;
        const uint32_t pairs = block[record + 4];
        for (const int32_t kind : {0, 1, 2, 3, 9, 15, 16, 21, 23, 25, 27}) {
            WalkScripts(block, Word(block, record + 20), pairs, kind);
            WalkScripts(block, Word(block, record + 24), pairs, kind);
        }
    }
    return 0;
}

/*
 * Walks a level's signal lists, in which each entry is a code word followed by its argument words.
 * SIGNAL_KINDS gives the argument count, which is the only way to find the next entry, and the
 * hook that moves pointer arguments. Signal_CheckList measures a list within a given size;
 * Signal_RelocateList takes no size, so it needs a list that is known to end.
 */
#include "engine/terrain_signals.h"

#include "engine/not_built.h"
#include "platform/api/byte_order.h"
#include "platform/console_ptr.h"

#include <array>
#include <optional>
#include <span>

namespace {

using SignalRelocateHook = void (*)(uint8_t* entry, int32_t difference);

struct SignalKind {
    uint16_t arguments;
    // Null when the kind has no argument to move.
    SignalRelocateHook relocate;
};

// Indexed by kind, so the order is fixed; a wrong argument count would put the walk out of step
// for the rest of the list.
constexpr std::array<SignalKind, SIGNAL_KIND_COUNT> SIGNAL_KINDS = {{
    {1, nullptr},                  // 0 light group
    {1, nullptr},                  // 1 camera marker
    {1, nullptr},                  // 2 camera mode
    {1, Signal_RelocateCameraKey}, // 3 camera key
    {1, nullptr},                  // 4
    {1, nullptr},                  // 5
    {2, nullptr},                  // 6
    {1, nullptr},                  // 7
    {1, nullptr},                  // 8
    {1, nullptr},                  // 9
    {1, nullptr},                  // 10
    {1, nullptr},                  // 11 fog near
    {1, nullptr},                  // 12 fog far
    {2, nullptr},                  // 13 camera shake
    {1, Signal_RelocateCallList},  // 14 call list
    {0, nullptr},                  // 15 end
    {0, nullptr},                  // 16
    {0, nullptr},                  // 17
    {6, nullptr},                  // 18 stream to level
    {2, Signal_RelocateRecordArg}, // 19 camera link
    {1, nullptr},                  // 20
    {1, nullptr},                  // 21
    {1, nullptr},                  // 22
    {1, nullptr},                  // 23
    {0, nullptr},                  // 24
    {1, nullptr},                  // 25
    {1, nullptr},                  // 26
}};

// Zero means no pointer and stays zero. The sum is unsigned, so a negative difference wraps
// correctly: 0x1000 moved by -0x200 gives 0xE00.
void AddToWord(uint8_t* word, int32_t difference)
{
    const std::span<uint8_t> bytes(word, 4);
    const uint32_t value = *ByteOrder_ReadLe32(bytes, 0);
    if (value != 0)
        ByteOrder_WriteLe32(bytes, 0, value + static_cast<uint32_t>(difference));
}

// Drops the optional flag, so 0x8000000E and 14 are the same kind.
uint32_t KindOf(uint32_t code)
{
    return code & ~SIGNAL_OPTIONAL;
}

} // namespace

void Signal_RunList(Instance*, const uint8_t*, int32_t)
{
    NOT_BUILT_YET("Signal_RunList");
}

// For a header, one camera shake and the end entry, the offset goes 8, 20, 24, and 24 is returned.
uint32_t Signal_CheckList(const uint8_t* list, uint32_t size)
{
    const std::span<const uint8_t> bytes(list, size);
    for (uint32_t at = SIGNAL_LIST_HEADER;;) {
        const std::optional<uint32_t> code = ByteOrder_ReadLe32(bytes, at);
        if (!code || KindOf(*code) >= SIGNAL_KIND_COUNT)
            return 0;
        at += 4 + 4u * SIGNAL_KINDS[KindOf(*code)].arguments;
        // The code word was inside the list but its arguments run past the end.
        if (at > size)
            return 0;
        if (KindOf(*code) == SIGNAL_KIND_END)
            return at;
    }
}

uint32_t Signal_RelocateList(uint8_t* list, int32_t difference)
{
    uint8_t* entry = list + SIGNAL_LIST_HEADER;
    for (;;) {
        const uint32_t kind = KindOf(*ByteOrder_ReadLe32(std::span<const uint8_t>(entry, 4), 0));
        // The length of an unknown entry can't be known, so the walk stops just after its code
        // word.
        if (kind >= SIGNAL_KIND_COUNT)
            return ConsoleAddressOf(entry + 4);
        if (SIGNAL_KINDS[kind].relocate)
            SIGNAL_KINDS[kind].relocate(entry, difference);
        entry += 4 + 4 * SIGNAL_KINDS[kind].arguments;
        if (kind == SIGNAL_KIND_END)
            return ConsoleAddressOf(entry);
    }
}

void Signal_RelocateCameraKey(uint8_t* entry, int32_t difference)
{
    AddToWord(entry + 4, difference);
}

// Its argument points at another list of the same level.
void Signal_RelocateCallList(uint8_t* entry, int32_t difference)
{
    AddToWord(entry + 4, difference);
}

// Moves the second argument; the first, at entry + 4, is left unchanged.
void Signal_RelocateRecordArg(uint8_t* entry, int32_t difference)
{
    AddToWord(entry + 8, difference);
}

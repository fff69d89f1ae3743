// Terrain signal lists as stored, without running them: finding a list, stepping over one,
// marking it fired, and moving its pointer arguments with the level. Nothing here touches the
// machine's state, so the level fuzz target runs it on every level it accepts.
#include "engine/level/level.h"
#include "engine/level/terrain_signals.h"
#include "common/byte_order.h"
#include "platform/console_ptr.h"

#include <array>
#include <cstring>
#include <span>

namespace {

using SignalRelocateHook = void (*)(uint8_t* entry, int32_t difference);

// The kinds with a pointer argument, and the fix-up of each.
constexpr std::array<SignalRelocateHook, SIGNAL_KIND_COUNT> RELOCATE_HOOKS = [] {
    std::array<SignalRelocateHook, SIGNAL_KIND_COUNT> hooks{};
    hooks[3] = Signal_RelocateCameraKey;
    hooks[14] = Signal_RelocateCallList;
    hooks[19] = Signal_RelocateRecordArg;
    return hooks;
}();

uint32_t Code(const uint8_t* entry)
{
    uint32_t word;
    std::memcpy(&word, entry, 4);
    return word;
}

void AddToWord(uint8_t* word, int32_t difference)
{
    const std::span<uint8_t> bytes(word, 4);
    const uint32_t value = *ByteOrder_ReadLe32(bytes, 0);
    if (value != 0)
        ByteOrder_WriteLe32(bytes, 0, value + static_cast<uint32_t>(difference));
}

} // namespace

uint8_t* Signal_FindList(const Level* level, int32_t id)
{
    if (!level || !level->firstSignalList)
        return nullptr;
    for (uint32_t list = level->firstSignalList.address; list < level->signalListEnd.address;) {
        uint8_t* header = HostPointerOf<uint8_t>(list);
        int16_t listId;
        std::memcpy(&listId, header + 4, 2);
        if (listId == id)
            return header;
        list = Signal_RelocateList(header, 0); // with no difference it only steps over the list
    }
    return nullptr;
}

int32_t Signal_FindStreamTarget(const uint8_t* entry, int32_t* isWarpGate)
{
    *isWarpGate = 0;
    for (;;) {
        const uint32_t kind = Signal_KindOf(Code(entry));
        if (kind >= SIGNAL_KIND_COUNT || kind == SIGNAL_KIND_END)
            return 0;
        if (kind == SIGNAL_KIND_STREAM) {
            *isWarpGate = std::strncmp(reinterpret_cast<const char*>(entry + 12), "warpgate", 8) == 0;
            return 1;
        }
        entry += 4 + 4 * SIGNAL_ARGUMENTS[kind];
    }
}

void Signal_MarkFired(uint8_t* list)
{
    uint16_t flags = 0;
    std::memcpy(&flags, list + 6, 2);
    flags |= SIGNAL_LIST_FIRED;
    std::memcpy(list + 6, &flags, 2);
}

uint32_t Signal_RelocateList(uint8_t* list, int32_t difference)
{
    uint8_t* entry = list + SIGNAL_LIST_HEADER;
    for (;;) {
        const uint32_t kind = Signal_KindOf(Code(entry));
        if (kind >= SIGNAL_KIND_COUNT)
            return ConsoleAddressOf(entry + 4);
        if (RELOCATE_HOOKS[kind] && difference != 0)
            RELOCATE_HOOKS[kind](entry, difference);
        entry += 4 + 4 * SIGNAL_ARGUMENTS[kind];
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

void Signal_RelocateRecordArg(uint8_t* entry, int32_t difference)
{
    AddToWord(entry + 8, difference);
}

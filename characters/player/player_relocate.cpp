/*
 * Shifts the addresses that point into the player object's block after the block has moved by a
 * given distance. Player_RelocateData builds one TuningMove and runs the two kept pointers and
 * then the three table readers through it. They must share that one object, as it remembers which
 * words have been changed.
 */
#include "characters/player/player_relocate.h"

#include "characters/player/player.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "platform/console_ptr.h"

#include <algorithm>

TuningMove::TuningMove(const Object* object, int32_t distance) : object_(object), distance_(distance)
{
    if (!object || !Mem_IsValidBlock(object))
        return;
    // The object is already at its new address, so the old range is found backwards: 0x5000 after
    // a move of 0x100 gives 0x4F00.
    oldStart_ = ConsoleAddressOf(object) - uint32_t(distance);
    oldEnd_ = oldStart_ + Mem_BlockSize(object);
    if (object->data && Object_Contains(object, object->data.get(), sizeof(uint32_t)))
        data_ = reinterpret_cast<const uint8_t*>(object->data.get());
}

bool TuningMove::InOld(uint32_t address) const
{
    return address >= oldStart_ && address <= oldEnd_;
}

const uint8_t* TuningMove::MoveWord(const uint8_t* word, uint32_t bytes)
{
    if (!word || !Object_Contains(object_, word, sizeof(uint32_t)))
        return nullptr;
    // Only whole words are console pointers; an odd address is bad data and stays as it is.
    const uint32_t at = ConsoleAddressOf(word);
    if (at % 4)
        return nullptr;
    auto* value = HostPointerOf<uint32_t>(at);
    // After a short move a corrected word can still lie in the old range, so the list, not the
    // range, prevents a second shift.
    if (std::find(moved_.begin(), moved_.end(), at) == moved_.end() && InOld(*value)) {
        *value += uint32_t(distance_);
        moved_.push_back(at);
    }
    const auto* target = HostPointerOf<const uint8_t>(*value);
    return Object_Contains(object_, target, bytes) ? target : nullptr;
}

const uint8_t* TuningMove::MoveDataWord(uint32_t offset, uint32_t bytes)
{
    return data_ ? MoveWord(data_ + offset, bytes) : nullptr;
}

void* TuningMove::MovedCopy(const void* pointer) const
{
    const uint32_t address = ConsoleAddressOf(pointer);
    if (pointer && InOld(address))
        return HostPointerOf<void>(address + uint32_t(distance_));
    return const_cast<void*>(pointer);
}

void Player_RelocateData(Object* object, int32_t distance)
{
    TuningMove move(object, distance);
    if (!move.object() || distance == 0)
        return;
    move.MoveCopy(g_player.object);
    move.MoveCopy(g_playerStatics.tuning);
    Player_RelocateCombatTables(move);
    Player_RelocateSequences(move);
    Player_RelocateAnimTables(move);
}

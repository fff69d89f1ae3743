/*
 * Connects the sound engine's entry blocks to their owners in a level: instances, whose block lies
 * in their object's file, and the sound source rows of a loaded level. Each run or stop first
 * finds the block and checks that it starts inside its owner's memory and has no more entries than
 * the owner has states. Only then do the block, its size and the states go to the engine.
 * ObjectBlock does this for instances and ForEachUnitSource for rows, so running and stopping
 * accept the same blocks. The states live in the instance or the row; nothing is kept here.
 */
#include "engine/level/game_sound.h"
#include "engine/core/engine_log.h"

#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/sound/sound.h"

#include <cstring>

// FitsStates relies on this constant for instances. The division rounds down: 20 bytes of 3-byte
// states give 6 entries, with 2 bytes left over.
static_assert(sizeof(Instance::soundState) / sizeof(SoundEntryState) == INSTANCE_SOUND_ENTRIES);

namespace {

// A block of more entries than its owner keeps states for would run past those states into
// the owner's other fields: it is not run at all.
bool FitsStates(const uint8_t* block, uint32_t size, int32_t states)
{
    const int32_t entries = Sound_BlockEntryCount(block, size);
    if (entries > states) {
        EngineLog_ErrorOnce(ONCE_SOUND_BLOCK_STATES, 0, LOG_SOUND,
                            "a sound block of %d entries has states for %d only: not run", entries, states);
    }
    // A negative count refuses the block too, without the message above; a block of 0 entries
    // passes.
    return entries >= 0 && entries <= states;
}

// The object's sound block and the bytes of its file from there; null without one.
const uint8_t* ObjectBlock(const Instance* instance, uint32_t* size)
{
    const Object* object = instance->object;
    const auto* block = object ? static_cast<const uint8_t*>(object->soundBlock.get()) : nullptr;
    // One byte is enough to show that the block starts inside the object; the size worked out next
    // bounds the rest.
    if (!block || !Object_Contains(object, block, 1))
        return nullptr;
    *size = ConsoleAddressOf(object) + Mem_BlockSize(object) - object->soundBlock.address;
    // The size runs from the block to the end of the object's memory: an object at 0x1000 of 0x400
    // bytes with its block at 0x1300 leaves 0x100.
    return FitsStates(block, *size, INSTANCE_SOUND_ENTRIES) ? block : nullptr;
}

SoundPosition PositionOf(const Instance* instance)
{
    return {instance->position.x, instance->position.y, instance->position.z};
}

// Calls visit(row, block, block's bytes to the level's end, the row's states) for each sound
// source of the level whose block fits its states. Every row and every block lies inside the
// level's block, which bounds their reads.
template <typename Visit> void ForEachUnitSource(Level* level, Visit visit)
{
    if (!level || level->soundSourceCount <= 0 || !level->soundSources || !Mem_IsValidBlock(level))
        return;
    const uint32_t start = ConsoleAddressOf(level);
    const uint32_t end = start + Mem_BlockSize(level);
    uint8_t* rows = level->soundSources.get();
    for (int32_t i = 0; i < level->soundSourceCount; ++i) {
        uint8_t* row = rows + i * LEVEL_SOUND_SOURCE_SIZE;
        // A row outside the level ends the whole walk, while a bad block address further down
        // skips only its own row.
        if (ConsoleAddressOf(row) < start || ConsoleAddressOf(row) + LEVEL_SOUND_SOURCE_SIZE > end)
            return;
        uint32_t address;
        // The row's first word is its block's address. It is copied out because a row is plain
        // bytes with no promised alignment.
        std::memcpy(&address, row, 4);
        if (address < start || address >= end)
            continue;
        const auto* block = HostPointerOf<const uint8_t>(address);
        if (FitsStates(block, end - address, LEVEL_SOUND_SOURCE_ENTRIES))
            visit(row, block, end - address, reinterpret_cast<SoundEntryState*>(row + LEVEL_SOUND_SOURCE_STATES));
    }
}

} // namespace

void Sound_RunObjectBlock(Instance* instance, int32_t inWater)
{
    uint32_t size = 0;
    const uint8_t* block = instance ? ObjectBlock(instance, &size) : nullptr;
    if (!block)
        return;
    // This calls the sound engine's overload, which takes a block; it is not a recursion. The
    // address of flags2 is passed, where unit sources pass null.
    Sound_RunObjectBlock(block, size, reinterpret_cast<SoundEntryState*>(instance->soundState), PositionOf(instance),
                         (instance->object->flags2 & OBJECT2_PLANE_BOUND) != 0,
                         (instance->flags2 & INSTANCE2_SPECTRAL) != 0, (instance->flags & INSTANCE_SOUNDS_BLOCKED) != 0,
                         inWater, &instance->flags2);
}

int32_t Sound_PlayAt(Instance* instance, int32_t id, int32_t volume, int32_t pitch, int32_t distance)
{
    // Pitch goes before volume here, the reverse of this function's own parameters. Both are
    // int32_t, so the compiler would not notice a mix-up.
    return instance ? Sound_PlayAt(PositionOf(instance), id, pitch, volume, distance) : 0;
}

void Sound_StopInstanceSounds(Instance* instance)
{
    uint32_t size = 0;
    if (const uint8_t* block = instance ? ObjectBlock(instance, &size) : nullptr)
        Sound_StopObjectSounds(block, size, reinterpret_cast<SoundEntryState*>(instance->soundState));
}

void Sound_RunUnitSources(Level* level)
{
    ForEachUnitSource(level, [](const uint8_t* row, const uint8_t* block, uint32_t size, SoundEntryState* states) {
        SoundPosition position;
        int32_t planeBound, planeFlag;
        std::memcpy(&position, row + LEVEL_SOUND_SOURCE_POSITION, sizeof(position));
        std::memcpy(&planeBound, row + LEVEL_SOUND_SOURCE_PLANE_BOUND, 4);
        std::memcpy(&planeFlag, row + LEVEL_SOUND_SOURCE_PLANE_FLAG, 4);
        // A source has no instance behind it: it is run as not blocked and not in water, with no
        // flags word.
        Sound_RunObjectBlock(block, size, states, position, planeBound, planeFlag, 0, 0, nullptr);
    });
}

void Sound_StopUnitSources(Level* level)
{
    ForEachUnitSource(level, [](const uint8_t*, const uint8_t* block, uint32_t size, SoundEntryState* states) {
        Sound_StopObjectSounds(block, size, states);
    });
}

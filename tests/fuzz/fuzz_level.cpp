// A unit file from outside: the input relocated as the load queue relocates a .drm, its payload
// placed to end at a page that may not be read (and after one), then checked as a level. A
// check that reads outside the block faults on those pages. A level the engine accepts then
// meets what its arrival does short of running it: its event list loaded, its object names,
// intros and their tagged data walked, the lists it names marked fired and stepped through,
// and the whole block moved as the memory pool moves it, the old pages closed so that a pointer
// left behind faults, and walked again, through every record the level's pointers lead to. A word
// the move changed must have moved by exactly the distance: once.
#include "game/events/event_format.h"
#include "engine/level/intro_data.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t LARGEST_INPUT = 1 << 20;

// What the walks read goes here, so that no read is left out.
volatile uint32_t g_sink;

uint32_t Word(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// Steps through a list's entries as the runner does, reading each argument and what camera keys
// and link records lead to; a called list is stepped over from its header.
void WalkEntries(const uint8_t* entry)
{
    for (;;) {
        const uint32_t kind = Signal_KindOf(Word(entry));
        if (kind >= SIGNAL_KIND_COUNT || kind == SIGNAL_KIND_END)
            return;
        for (uint32_t a = 1; a <= SIGNAL_ARGUMENTS[kind]; ++a)
            g_sink = g_sink + Word(entry + 4 * a);
        if (kind == 3 && Word(entry + 4))
            g_sink = g_sink + Word(HostPointerOf<uint8_t>(Word(entry + 4)));
        if (kind == 19 && Word(entry + 8))
            g_sink = g_sink + Word(HostPointerOf<uint8_t>(Word(entry + 8)) + SIGNAL_LINK_RECORD_SIZE - 4);
        if (kind == 14 && Word(entry + 4))
            g_sink = g_sink + Signal_RelocateList(HostPointerOf<uint8_t>(Word(entry + 4)), 0);
        entry += 4 + 4 * SIGNAL_ARGUMENTS[kind];
    }
}

// Reads the first word a pointer leads to, when it leads into the block: a pointer the move left
// behind reads the closed old pages.
void Touch(uint32_t address, uint32_t start, uint32_t size)
{
    if (address >= start && address - start < size && size - (address - start) >= 4)
        g_sink = g_sink + Word(HostPointerOf<uint8_t>(address));
}

// Every record the level's pointers lead to, read through those pointers (within the block).
void TouchRecords(const Level* level, uint32_t size)
{
    const uint32_t start = ConsoleAddressOf(level);
    const auto touch = [&](uint32_t address) { Touch(address, start, size); };
    const auto inside = [&](uint32_t address, uint64_t bytes) {
        return address >= start && address - start <= size && bytes <= size - (address - start);
    };
    for (const uint32_t pointer :
         {level->materialPlayerLights.address, level->spectralPlayerLights.address, level->materialLights.rows.address,
          level->spectralLights.rows.address, level->animGroupNames.address, level->positioned.address,
          level->twoPoints.address, level->markers.address, level->musicCode.address})
        touch(pointer);
    if (level->animGroupCount > 0 && inside(level->animGroups.address, uint64_t(level->animGroupCount) * 60))
        for (int32_t g = 0; g < level->animGroupCount; ++g) {
            const VertexAnimGroup& group = level->animGroups.get()[g];
            for (const uint32_t pointer : {group.current.address, group.main.address, group.followers.address})
                touch(pointer);
            if (group.tableCount > 0 && inside(group.tables.address, uint64_t(group.tableCount) * 4))
                for (int32_t t = 0; t < group.tableCount; ++t)
                    touch(group.tables.get()[t].address);
        }
    const Terrain* terrain = inside(level->terrain.address, sizeof(Terrain)) ? level->terrain.get() : nullptr;
    for (const uint32_t list : {level->textureAnims.address, terrain ? terrain->textureAnims.address : 0u})
        if (inside(list, 4)) {
            const int32_t count = int32_t(Word(HostPointerOf<uint8_t>(list)));
            if (count > 0 && inside(list + 4, uint64_t(count) * 4))
                for (int32_t a = 0; a < count; ++a)
                    touch(Word(HostPointerOf<uint8_t>(list + 4 + 4 * uint32_t(a))));
        }
    if (level->introCount > 0 && inside(level->intros.address, uint64_t(level->introCount) * sizeof(Intro)))
        for (int32_t i = 0; i < level->introCount; ++i) {
            const uint32_t path = level->intros.get()[i].multiSpline.address;
            if (!inside(path, LEVEL_PATH_SIZE))
                continue;
            for (const uint32_t field : {LEVEL_PATH_POSITION, LEVEL_PATH_ROTATION, LEVEL_PATH_SCALE}) {
                const uint32_t spline = Word(HostPointerOf<uint8_t>(path + field));
                if (inside(spline, LEVEL_SPLINE_SIZE))
                    touch(Word(HostPointerOf<uint8_t>(spline + LEVEL_SPLINE_KEYS)));
            }
        }
    if (level->soundSourceCount > 0 &&
        inside(level->soundSources.address, uint64_t(level->soundSourceCount) * LEVEL_SOUND_SOURCE_SIZE))
        for (int32_t s = 0; s < level->soundSourceCount; ++s)
            touch(Word(level->soundSources.get() + LEVEL_SOUND_SOURCE_SIZE * uint32_t(s) + LEVEL_SOUND_SOURCE_BLOCK));
}

void Arrive(Level* level, uint32_t size)
{
    TouchRecords(level, size);
    const uint8_t* end = reinterpret_cast<const uint8_t*>(level) + size;
    if (level->objectNames)
        for (const char* name = level->objectNames; uint8_t(*name) != 0xFF; name += 16)
            g_sink = g_sink + uint8_t(name[15]);
    for (int32_t i = 0; i < level->introCount; ++i) {
        Intro& intro = level->intros.get()[i];
        intro.flags ^= INTRO_OBJECT_MISSING;
        if (const uint8_t* watched = IntroData_Find(intro.data, end, INTRO_TAG_WATCH, 4))
            g_sink = g_sink + Word(watched);
        if (const uint8_t* model = IntroData_Find(intro.data, end, INTRO_TAG_MODEL, 2))
            g_sink = g_sink + model[1];
    }
    for (const ConsolePtr<uint8_t> list :
         {level->loadSignals, level->enterSignals, level->waterEntrySignals, level->waterExitSignals,
          level->materialExitSignals, level->spectralExitSignals}) {
        if (!list)
            continue;
        Signal_MarkFired(list.get());
        WalkEntries(list.get() + SIGNAL_LIST_HEADER);
        int32_t warpGate = 0;
        g_sink = g_sink + uint32_t(Signal_FindStreamTarget(list.get() + SIGNAL_LIST_HEADER, &warpGate));
    }
    // No list has this id: the search steps over every one.
    g_sink = g_sink + (Signal_FindList(level, INT32_MIN) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > LARGEST_INPUT)
        return 0;
    const PlacedDrm placed = Fuzz_PlaceDrm(data, size);
    if (!placed.payload)
        return 0;
    Level* level = reinterpret_cast<Level*>(placed.payload);
    const uint32_t bytes = placed.size;
    if (!Stream_CheckLevel(level, bytes) || !Event_LoadList(level, bytes))
        return 0;
    Arrive(level, bytes);

    GuardedRegion moved(bytes + 4);
    if (!moved.base)
        return 0;
    uint8_t* to = moved.PlaceFor(bytes);
    std::memcpy(to, placed.payload, bytes);
    placed.region->Close();
    Level* movedLevel = reinterpret_cast<Level*>(to);
    const uint32_t from = ConsoleAddressOf(placed.payload);
    const uint32_t distance = ConsoleAddressOf(to) - from;
    const std::vector<uint8_t> before(to, to + bytes);
    Stream_RelocateLevelPointers(movedLevel, from, bytes, static_cast<int32_t>(distance));
    for (uint32_t at = 0; at + 4 <= bytes; at += 4) {
        const uint32_t old = Word(before.data() + at), now = Word(to + at);
        if (now != old && now != old + distance)
            __builtin_trap(); // a word moved twice, or by another distance
    }
    Arrive(movedLevel, bytes);
    return 0;
}

// Every unit and object file of our discs moved as the memory pool moves it, checked word by word
// against the same file loaded at the new place: each word the file's relocation table names (and
// each word of the event list, which the load relocates from the level's start) holds its old
// value plus the distance, and no other word changed. A pointer the move leaves out names the old
// block, which the next load overwrites.
#include "common/archive_format.h"
#include "common/byte_order.h"
#include "engine/core/memory_pool.h"
#include "engine/level/event_calls.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "tests/support/game_disc.h"
#include "tests/support/instance_world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct DiscFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// The README's disc and the discs the tests build most: the default one and one with a monster
// and the glyph ring. A file on more than one of them is taken once.
std::vector<DiscFile> DiscFiles(const std::string& folder)
{
    GameDiscOptions monster;
    monster.monster = true;
    monster.glyphs = true;
    std::vector<DiscFile> files;
    std::set<std::vector<uint8_t>> seen;
    for (const GameDiscOptions& options : {GameDisc_PlayerDisc(), GameDiscOptions{}, monster})
        for (GameDiscFile& file : GameDisc_ArchiveFiles(options))
            if (file.path.rfind(folder, 0) == 0 && file.path.ends_with(".drm") && seen.insert(file.bytes).second)
                files.push_back({file.path, std::move(file.bytes)});
    return files;
}

std::set<uint32_t> TableOffsets(const std::vector<uint8_t>& file)
{
    std::set<uint32_t> offsets;
    const uint32_t count = *ByteOrder_ReadLe32(file, 0);
    for (uint32_t i = 0; i < count; ++i)
        offsets.insert(*ByteOrder_ReadLe32(file, 4 + 4 * size_t{i}));
    return offsets;
}

uint32_t PayloadSize(const std::vector<uint8_t>& file)
{
    return uint32_t(file.size() - Bigfile_CheckRelocations(file));
}

std::vector<uint8_t> Image(uint32_t address, uint32_t size)
{
    const uint8_t* at = HostPointerOf<uint8_t>(address);
    return {at, at + size};
}

// Each word where the moved image differs from the reference, with what the table says of it.
// The word at `unchecked` is left out (see below).
void ExpectSameWords(const std::string& path, int32_t distance, const std::vector<uint8_t>& before,
                     const std::vector<uint8_t>& moved, const std::vector<uint8_t>& reference, std::set<uint32_t> table,
                     uint32_t unchecked = UINT32_MAX)
{
    table.erase(unchecked);
    int32_t reported = 0;
    for (uint32_t at = 0; at + 4 <= moved.size() && reported < 8; at += 4) {
        if (at == unchecked)
            continue;
        const uint32_t got = *ByteOrder_ReadLe32(moved, at), want = *ByteOrder_ReadLe32(reference, at);
        if (got == want)
            continue;
        ++reported;
        ADD_FAILURE() << path << " moved by " << distance << ": the word at +0x" << std::hex << at << " holds 0x" << got
                      << ", not 0x" << want << " (0x" << *ByteOrder_ReadLe32(before, at) << " before; "
                      << (table.count(at) ? "named by the file's table" : "not in the file's table") << ")";
    }
    for (const uint32_t at : table)
        EXPECT_EQ(*ByteOrder_ReadLe32(moved, at), *ByteOrder_ReadLe32(before, at) + uint32_t(distance))
            << path << std::hex << " +0x" << at;
}

class MovedBlocks : public ::testing::Test {
protected:
    void SetUp() override { InstanceWorld_Start(); }
    void TearDown() override { InstanceWorld_Start(); }
};

// A unit loaded at its place as the load queue leaves it: relocated there, checked and its event
// list relocated from its start.
void LoadLevelAt(const std::vector<uint8_t>& file, uint32_t address)
{
    std::vector<uint8_t> copy = file;
    ASSERT_NE(Bigfile_RelocateBuffer(copy, address), 0u);
    const uint32_t size = PayloadSize(file);
    std::memcpy(HostPointerOf<void>(address), copy.data(), size);
    Level* level = HostPointerOf<Level>(address);
    ASSERT_TRUE(Stream_CheckLevel(level, size));
    ASSERT_TRUE(Event_LoadList(level, size));
}

TEST_F(MovedBlocks, EveryUnitMovedEitherWayKeepsEveryPointerIntoIt)
{
    const std::vector<DiscFile> units = DiscFiles("\\vael2\\area\\");
    ASSERT_GE(units.size(), 20u);
    // Distances as the compaction gives them (the first two seen moving under3 when under1 was
    // dropped), a move that overlaps its old place by all but one word, and moves up.
    const int32_t distances[] = {-27772, -44, -4, 4, 44, 65540};
    constexpr int32_t REACH = 65540;
    for (const DiscFile& unit : units) {
        const uint32_t size = PayloadSize(unit.bytes);
        auto* region = static_cast<uint8_t*>(Mem_Alloc(size + 2 * REACH + 8, MEM_TYPE_GAME_LOOP));
        ASSERT_NE(region, nullptr);
        const uint32_t at = (ConsoleAddressOf(region) + REACH + 3) & ~3u;
        const std::set<uint32_t> table = TableOffsets(unit.bytes);
        for (const int32_t distance : distances) {
            SCOPED_TRACE(unit.path + " by " + std::to_string(distance));
            const uint32_t to = at + uint32_t(distance);
            LoadLevelAt(unit.bytes, to);
            const std::vector<uint8_t> reference = Image(to, size);
            LoadLevelAt(unit.bytes, at);
            const std::vector<uint8_t> before = Image(at, size);
            std::memmove(HostPointerOf<void>(to), HostPointerOf<void>(at), size);
            Stream_RelocateLevelPointers(HostPointerOf<Level>(to), at, size, distance);
            ExpectSameWords(unit.path, distance, before, Image(to, size), reference, table);
        }
        Mem_Free(region);
    }
}

// A malformed level whose terrain row lies over the header, so that the terrain's vertex pointer
// is the level's intro list word: that word moves once, as the terrain's, and the intros behind it
// still have their data moved (once they were left naming the old block).
TEST_F(MovedBlocks, AWordTwoKindsOfRecordShareMovesOnceAndBothKindsPointersBehindItMove)
{
    constexpr uint32_t SIZE = 0x400, INTROS = 0x200, INTRO_DATA = 0x300;
    constexpr uint32_t TERRAIN = offsetof(Level, intros) - offsetof(Terrain, vertices);
    static_assert(TERRAIN + sizeof(Terrain) <= INTROS && INTROS + sizeof(Intro) <= INTRO_DATA);
    constexpr int32_t DISTANCE = -int32_t(SIZE);
    auto* region = static_cast<uint8_t*>(Mem_Alloc(2 * SIZE + 8, MEM_TYPE_GAME_LOOP));
    ASSERT_NE(region, nullptr);
    std::memset(region, 0, 2 * SIZE + 8);
    const uint32_t to = (ConsoleAddressOf(region) + 3) & ~3u, at = to + SIZE;
    Level* level = HostPointerOf<Level>(at);
    level->terrain.address = at + TERRAIN;
    level->introCount = 1;
    level->intros.address = at + INTROS;
    HostPointerOf<Intro>(at + INTROS)->data.address = at + INTRO_DATA;

    std::memmove(HostPointerOf<void>(to), HostPointerOf<void>(at), SIZE);
    Level* moved = HostPointerOf<Level>(to);
    Stream_RelocateLevelPointers(moved, at, SIZE, DISTANCE);
    EXPECT_EQ(moved->terrain.address, to + TERRAIN);
    EXPECT_EQ(moved->intros.address, to + INTROS);
    EXPECT_EQ(HostPointerOf<Intro>(to + INTROS)->data.address, to + INTRO_DATA);
    Mem_Free(region);
}

// An object as the tracker leaves it loaded: in a block of its own, its models and keylists
// checked and its family bound.
Object* PlaceObject(const std::vector<uint8_t>& file, uint32_t hole)
{
    InstanceWorld_Start();
    void* spacer = hole ? Mem_Alloc(hole - MEM_HEADER_SIZE, MEM_TYPE_OBJECT) : nullptr;
    Object* object = InstanceWorld_PlaceObject(file);
    if (spacer)
        Mem_Free(spacer);
    return object;
}

// The glyph ring's family moves nothing inside its object's data block, whose one pointer, to the
// colour table after the glyph values, is read by nothing: that word alone is left out. Every
// other word of every object, the player's tables among them, is checked.
constexpr uint32_t GLYPH_COLOUR_TABLE_WORD = 28; // from the data block's start

uint32_t UncheckedWord(const std::string& path, const Object* placed)
{
    const bool ring = path.find("\\glphicon.drm") != std::string::npos;
    return ring && placed->data ? placed->data.address - ConsoleAddressOf(placed) + GLYPH_COLOUR_TABLE_WORD
                                : UINT32_MAX;
}

TEST_F(MovedBlocks, EveryObjectMovedByTheCompactionKeepsEveryPointerIntoIt)
{
    const std::vector<DiscFile> objects = DiscFiles("\\vael2\\object\\");
    ASSERT_GE(objects.size(), 20u);
    for (const DiscFile& file : objects)
        for (const uint32_t hole : {44u, 27772u}) {
            SCOPED_TRACE(file.path + " by -" + std::to_string(hole));
            const uint32_t size = PayloadSize(file.bytes);
            // The reference: the object loaded where the compaction will put it.
            const Object* placed = PlaceObject(file.bytes, 0);
            const uint32_t to = ConsoleAddressOf(placed);
            const std::vector<uint8_t> reference = Image(to, size);
            const uint32_t unchecked = UncheckedWord(file.path, placed);
            Object* object = PlaceObject(file.bytes, hole);
            const uint32_t at = ConsoleAddressOf(object);
            ASSERT_EQ(at, to + hole);
            const std::vector<uint8_t> before = Image(at, size);
            Mem_Compact();
            ASSERT_NE(Mem_IsValidBlock(HostPointerOf<void>(to)), 0);
            ExpectSameWords(file.path, -int32_t(hole), before, Image(to, size), reference, TableOffsets(file.bytes),
                            unchecked);
        }
}

} // namespace

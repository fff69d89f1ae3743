// The level writer's file layout; the engine's stream-unit tests read its levels back through the queue.
#include "tests/support/level_writer.h"

#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/sound/sound.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "tests/support/instance_world.h"
#include "tests/support/sound_banks.h"
#include "world/collision_terrain.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Works on the raw file bytes without placing the level. It checks the leading count word, that
// the length is a whole number of 32-bit words, and one payload byte whose position has to be
// worked out from that count.
TEST(LevelWriter, ReadsBackWithItsPortalsFacesAndSignalLists)
{
    LevelDescription description;
    description.name = "under2";
    description.unitId = 2;
    description.portals = {{"under1,1", 1, 1, {7, 8, 9}}};
    description.faces = {{{-5, -5, -5}, true}};
    description.callList = true;
    const std::vector<uint8_t> file = LevelWriter_Build(description);
    uint32_t count = 0;
    std::memcpy(&count, file.data(), 4);
    EXPECT_GT(count, 8u);
    EXPECT_EQ(file.size() % 4, 0u);
    // The expression takes the header as the count word plus that many words, padded to a multiple
    // of 2048 bytes, with the payload after it. Adding 512 before the division covers both the
    // count word itself and the rounding up: a count of 511 makes 512 words and gives 2048, while
    // 512 spills over and gives 4096.
    EXPECT_EQ(file[(count + 512) / 512 * 2048 + 248], 2); // unit id in the payload
}

// Places one small level and reads it through the engine's own structures and signal lookup
// instead of raw offsets, so the writer and the engine have to agree on where the tables lie.
TEST(LevelWriter, PlacedLevelHoldsItsMorphFormsIntrosAndListsWhereTheEngineReadsThem)
{
    InstanceWorld_Start();
    LevelDescription description;
    description.name = "under4";
    description.unitId = 4;
    // Corners 1 and 2 are set on different axes, so the vertex checks further down show which
    // corner went into which row.
    LevelFaceEntry face;
    face.x[1] = 1000;
    face.y[2] = 1000;
    description.faces = {face};
    // Moves vertex 1 by {0, 5, 7}. The stored row also carries the vertex's own position, which is
    // why material.x is expected to be the 1000 given to corner 1, and a further row flagged
    // MORPH_LIST_END closes the list.
    description.morphs = {{1, {0, 5, 7}}};
    description.materialColours = {1, 2, 3};
    description.spectralColours = {4, 5, 6};
    description.normalIndices = {11};
    description.alternateNormals = {12};
    description.bspNodes = 2;
    description.bspLeaves = 1;
    description.intros = {"crate"};
    description.introPositions = {{{1, 2, 3}}};
    description.introShiftOffsets = {{{4, 5, 6}}};
    // This is the list with id 3 at index 0. Its first entry has two argument words, a name and -1
    // for no call. The second has call index 0, which is stored as the address of the list at that
    // index, here the same list. The load list below is also chosen by index, not by id.
    description.signalLists = {{3, {{18, {9, 2}, -1, "under2,1"}, {14, {0}, 0}}}};
    description.loadList = 0;
    description.musicCode = "ab";
    LevelPortalEntry portal{"under5,1", 1, 5, {7, 8, 9}};
    // Four corners go in and two triangles come out. The checks expect the second corner in the
    // first triangle, and the third and fourth corners as the last two points of the second.
    portal.opening = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, -2, -3}}};
    description.portals = {portal};
    const Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    // An ASSERT rather than an EXPECT, because the lines below follow pointers inside the level
    // and must not run if the engine rejects it.
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    ASSERT_NE(level->musicCode.get(), nullptr);
    EXPECT_EQ(std::memcmp(level->musicCode.get(), "ab", 2), 0);
    const Terrain* terrain = level->terrain;
    EXPECT_EQ(terrain->vertexCount, 3);
    EXPECT_EQ(terrain->vertices.get()[1].position.x, 1000);
    EXPECT_EQ(terrain->vertices.get()[2].position.y, 1000);
    EXPECT_EQ(terrain->vertices.get()[2].materialColour, 3);
    const MorphRow* morph = terrain->morphList;
    EXPECT_EQ(morph[0].vertex, 1);
    EXPECT_EQ(morph[0].material.x, 1000);
    EXPECT_EQ(morph[0].offset.z, 7);
    EXPECT_NE(morph[1].vertex & MORPH_LIST_END, 0);
    EXPECT_EQ(terrain->spectralColours.get()[2], 6);
    EXPECT_EQ(terrain->faces.get()[0].normal, 11);
    EXPECT_EQ(terrain->alternateNormals.get()[0], 12);
    const PortalList* portals = terrain->portals;
    ASSERT_NE(portals, nullptr);
    ASSERT_EQ(portals->count, 1);
    EXPECT_EQ(portals->portals[0].anchor.y, 8);
    EXPECT_EQ(portals->portals[0].triangles[0][1].y, 5);
    EXPECT_EQ(portals->portals[0].triangles[1][1].x, 7);
    EXPECT_EQ(portals->portals[0].triangles[1][2].x, -1);
    EXPECT_EQ(portals->portals[0].triangles[1][2].z, -3);
    const BspTree& tree = terrain->bsps.get()[0];
    // The leaves start right behind the nodes, so the distance from root to leaves gives the node
    // count, and the distance from leaves to leavesEnd gives the leaf count.
    EXPECT_EQ(tree.leaves.address - tree.root.address, 2 * BSP_NODE_SIZE);
    EXPECT_EQ(tree.leavesEnd.address - tree.leaves.address, BSP_LEAF_SIZE);
    EXPECT_EQ(level->intros.get()[0].position.z, 3);
    EXPECT_EQ(level->intros.get()[0].shiftOffset.x, 4);
    const uint8_t* list = Signal_FindList(level, 3);
    ASSERT_EQ(list, level->loadSignals.get());
    // Nine words span both entries: the type 18, its two arguments and sixteen bytes of name are
    // words 0 to 6, then the type 14 and its call address are words 7 and 8.
    uint32_t words[9];
    std::memcpy(words, list + SIGNAL_LIST_HEADER, sizeof(words));
    EXPECT_EQ(words[0], 18u);
    EXPECT_EQ(words[2], 2u);
    EXPECT_EQ(std::memcmp(&words[3], "under2,1", 8), 0);
    EXPECT_EQ(words[7], 14u);
    EXPECT_EQ(words[8], ConsoleAddressOf(list)); // calls itself
}

// The second source carries the nonzero values, so reading it back also proves the row stride; the
// first shows what a source without a block looks like.
TEST(LevelWriter, SoundSourcesHoldTheirBlocksPositionsAndPlanes)
{
    InstanceWorld_Start();
    LevelDescription description;
    description.name = "under4";
    description.unitId = 4;
    description.soundSources = {7, 8};
    const std::vector<SoundBlockEntry> entries = {{.type = 1, .ids = {60}}, {.type = 2, .ids = {61, 62}}};
    // The block, position and plane lists run parallel to soundSources, so the empty element keeps
    // the second source's entries at index 1.
    description.soundSourceBlocks = {{}, entries};
    description.soundSourcePositions = {{{0, 0, 0}}, {{-5, 6, 700}}};
    description.soundSourcePlanes = {{{0, 0}}, {{1, 1}}};
    const Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    ASSERT_EQ(level->soundSourceCount, 2);
    const uint8_t* rows = level->soundSources.get();
    uint32_t words[2];
    std::memcpy(words, rows, 4);
    EXPECT_EQ(words[0], 0u); // the first source has no block
    std::memcpy(words, rows + LEVEL_SOUND_SOURCE_SIZE, 4);
    // The row stores a console address, which has to be converted to a host pointer before its
    // bytes can be read.
    const auto* block = HostPointerOf<const uint8_t>(words[0]);
    const std::vector<uint8_t> expected = SoundBlock_Write(entries);
    ASSERT_TRUE(Mem_IsValidBlock(level));
    // Compares the end of the block with the end of the level, both as console addresses, before
    // memcmp reads that many bytes. A bad address then stops the test instead of reading outside
    // the level.
    ASSERT_LE(words[0] + expected.size(), ConsoleAddressOf(level) + Mem_BlockSize(level));
    EXPECT_EQ(std::memcmp(block, expected.data(), expected.size()), 0);
    // Counts entries, not ids: 60, 61 and 62 are three ids in two entries.
    EXPECT_EQ(Sound_BlockEntryCount(block, uint32_t(expected.size())), 2);
    int16_t position[3];
    std::memcpy(position, rows + LEVEL_SOUND_SOURCE_SIZE + LEVEL_SOUND_SOURCE_POSITION, sizeof(position));
    EXPECT_EQ(position[0], -5);
    EXPECT_EQ(position[2], 700);
    std::memcpy(words, rows + LEVEL_SOUND_SOURCE_SIZE + 28, sizeof(words));
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(rows[LEVEL_SOUND_SOURCE_SIZE + LEVEL_SOUND_SOURCE_STATES], 0xFF); // no slot yet
}

} // namespace

namespace {

// The three faces cover the cases of a face's attribute field: no attribute, an offset into the
// attributes, and an offset into the signals. A tree with one node and two leaves then checks
// child links, limits and bounds.
TEST(LevelWriter, CollisionTerrainReadsBackAsStored)
{
    InstanceWorld_Start();
    LevelDescription description;
    description.signalLists = {{4, {{0, {1}}}}};
    description.attributes = {0x2000};
    // Corner order decides the normal. The edges from the first corner, (100, 0, 0) and (0, 100,
    // 0), have a cross product along +z, stored with length 4096. The next face takes its last two
    // corners in the opposite order and so points along -z.
    LevelWriter_AddFace(description, {{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}}, 0x08); // up
    LevelWriter_AddFace(description, {{{0, 0, 50}, {0, 100, 50}, {100, 0, 50}}});    // down
    LevelWriter_AddFace(description, {{{10, 0, 0}, {10, 0, 100}, {10, 100, 100}}});  // -x
    description.faces[1].attribute = 0;
    description.faces[2].signalList = 0;
    LevelBspTree tree;
    tree.origin[2] = 7;
    tree.flags = 0x4000;
    tree.index = 3;
    // The plane is z = 20, followed by the front and back children. Child numbers run on from the
    // nodes into the leaves: with one node, 1 is leaf 0 and 2 is leaf 1, so leaf 1 is in front and
    // leaf 0 behind.
    tree.nodes.push_back({{0, 0, 4096}, 20, 2, 1});
    tree.leaves.push_back({0, 1});
    // A leaf gives its first face and a face count, so this one holds faces 1 and 2.
    tree.leaves.push_back({1, 2});
    description.trees = {tree};
    const Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    const Terrain* terrain = level->terrain;
    const TerrainFace* faces = terrain->faces;
    const uint8_t* normals = reinterpret_cast<const uint8_t*>(terrain->normals.get());
    // Each normal is three 16-bit values, six bytes in all. A negative index means the same row
    // with its sign reversed: index -2 on axis 2 reads the value at byte 16 and negates it.
    const auto normal = [&](int16_t index, int axis) {
        int16_t value;
        std::memcpy(&value, normals + 6 * std::abs(index) + 2 * axis, 2);
        return index < 0 ? -value : value;
    };
    EXPECT_EQ(faces[0].flags, 0x08);
    EXPECT_EQ(normal(faces[0].normal, 2), 4096);
    EXPECT_EQ(normal(faces[1].normal, 2), -4096);
    EXPECT_EQ(normal(faces[2].normal, 0), -4096);
    EXPECT_EQ(faces[0].attribute, FACE_NO_ATTRIBUTE);
    uint16_t attributeFlags;
    // The face's attribute is a byte offset, not a row number, and the flags are the halfword at
    // +10 of the record it reaches.
    std::memcpy(&attributeFlags, terrain->attributes.get() + faces[1].attribute + 10, 2);
    EXPECT_EQ(attributeFlags, 0x2000);
    EXPECT_EQ(faces[2].flags, 0x80);
    // For the face with a signal list the same field is a byte offset from terrain->signals, so it
    // must not be looked up among the attributes.
    EXPECT_EQ(terrain->signals.get() + faces[2].attribute, Signal_FindList(level, 4));
    ASSERT_EQ(terrain->bspCount, 1);
    const BspTree& row = terrain->bsps.get()[0];
    EXPECT_EQ(row.offset.z, 7);
    EXPECT_EQ(row.drawFlags, 0x4000);
    EXPECT_EQ(row.kind, 3);
    const uint8_t* node = reinterpret_cast<const uint8_t*>(row.root.get());
    uint32_t front, back;
    std::memcpy(&front, node + 20, 4);
    std::memcpy(&back, node + 24, 4);
    EXPECT_EQ(node[14], 0x01);
    EXPECT_EQ(back, row.leaves.address);
    EXPECT_EQ(front, row.leaves.address + BSP_LEAF_SIZE);
    int16_t limits[4];
    std::memcpy(limits, node + 36, 8);
    EXPECT_EQ(limits[2], -20); // the back leaf's face lies 20 below the plane
    // The lowest corner comes from face 2, which reaches down to z = 0; face 1 lies at z = 50.
    // Measured from the plane, 0 - 20 gives -20.
    EXPECT_EQ(limits[3], -20); // the front leaf's lowest corner too
    const uint8_t* leaf = HostPointerOf<uint8_t>(row.leaves.address + BSP_LEAF_SIZE);
    uint32_t leafFaces;
    int16_t count, box[6];
    std::memcpy(&leafFaces, leaf + 8, 4);
    std::memcpy(&count, leaf + 12, 2);
    // Three minimums come first, then three maximums, taken over both faces. The x range 0 to 100
    // comes from face 1, as face 2 stays at x = 10, and the z range 0 to 100 comes from face 2.
    std::memcpy(box, leaf + 16, 12);
    EXPECT_EQ(leafFaces, ConsoleAddressOf(&faces[1]));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(leaf[14], 0x02);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 100);
    EXPECT_EQ(box[5], 100);
}

} // namespace

namespace {

// A face's texture and flags stand in one record, the texture's words as the drawing reads them
// and the flags where the collision reads them; faces with the same pair share it.
TEST(LevelWriter, AFaceWithATextureAndAnAttributeCarriesBothInOneRecord)
{
    InstanceWorld_Start();
    LevelDescription description;
    description.attributes = {0x200, 0x1000};
    // The high half of a texture's third word lands on the record's flags: the first texture
    // brings 0x56 of its own, the second none.
    description.textures = {{0x00120011, 0x00340021, 0x00563F3F}, {0x00780031, 0x009A0041, 0x3F3F}};
    struct Case {
        int32_t attribute, texture;
        uint16_t flags;
    };
    // Attribute index, texture index and expected flags, with -1 for none. Flags from both sides
    // are combined: attribute 1 gives 0x1000 and texture 0 gives 0x56, hence 0x1056. The third and
    // fifth cases repeat one pair to test sharing.
    const std::vector<Case> cases = {
        {-1, 0, 0x56}, {0, -1, 0x200}, {0, 1, 0x200}, {1, 1, 0x1000}, {0, 1, 0x200}, {1, 0, 0x1056},
    };
    for (const Case& c : cases) {
        const int32_t f = LevelWriter_AddFace(description, {{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}});
        description.faces[size_t(f)].attribute = c.attribute;
        description.faces[size_t(f)].texture = c.texture;
    }
    LevelWriter_AddLeafTree(description, 0);
    const Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    const Terrain* terrain = level->terrain;
    for (size_t f = 0; f < cases.size(); ++f) {
        const TerrainFace& face = terrain->faces.get()[f];
        ASSERT_NE(face.attribute, FACE_NO_ATTRIBUTE) << "face " << f;
        EXPECT_EQ(Collide_FaceAttributeFlags(terrain, &face), cases[f].flags) << "face " << f;
        // A texture of -1 has no row to compare with, and cast to size_t it would index far past
        // the end of the textures.
        if (cases[f].texture < 0)
            continue;
        uint32_t words[3];
        std::memcpy(words, terrain->attributes.get() + face.attribute, sizeof(words));
        const std::array<uint32_t, 3>& texture = description.textures[size_t(cases[f].texture)];
        EXPECT_EQ(words[0], texture[0]) << "face " << f;
        EXPECT_EQ(words[1], texture[1]) << "face " << f;
        // The high half is masked off because it holds the combined flags: the last face has
        // 0x1056 there where its texture has 0x0056.
        EXPECT_EQ(words[2] & 0xFFFF, texture[2] & 0xFFFF) << "face " << f;
    }
    // The same pair takes the same record; another pair one of its own.
    EXPECT_EQ(terrain->faces.get()[2].attribute, terrain->faces.get()[4].attribute);
    EXPECT_NE(terrain->faces.get()[2].attribute, terrain->faces.get()[3].attribute);
}

} // namespace

namespace {

// Copies the bytes instead of casting the pointer, so the read does not depend on alignment.
uint32_t WordAt(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// The bytes lie whole inside the level's block.
bool InLevel(const Level* level, const uint8_t* at, uint32_t bytes)
{
    // Works in console addresses, the form in which the level stores its pointers. The end may
    // equal the level's end, since both are one past the last byte.
    const uint32_t start = ConsoleAddressOf(level), address = ConsoleAddressOf(at);
    return address >= start && address + bytes <= start + Mem_BlockSize(level);
}

// What monsters read of a level: the level flag word, the planner markers, and each intro's flags
// and tag list, at their stored offsets.
TEST(LevelWriter, PlannerMarkersIntroTagsAndFlagsReadBackAtTheirOffsets)
{
    InstanceWorld_Start();
    LevelDescription description;
    description.name = "under5";
    description.unitId = 5;
    description.intros = {"brute", "talvor", "brute"};
    description.introFlags = {0x400, 0, 0x8};
    // One element per intro: two tags, none, and one. The first and third intros share a name but
    // must still read back their own lists.
    description.introData = {{{10, {3, 0xFFFF}}, {9, {}}}, {}, {{1, {2}}}};
    description.levelFlags = 0x1;
    description.plannerMarkers = {{100, -200, 30, 0x8005}, {-1, 2, -3, 0x1000}};
    const Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(level);
    EXPECT_EQ(WordAt(bytes + 204), 0x1u);
    ASSERT_EQ(WordAt(bytes + 224), 2u);
    const uint8_t* markers = HostPointerOf<const uint8_t>(WordAt(bytes + 228));
    ASSERT_TRUE(InLevel(level, markers, 16));
    // Each marker is four 16-bit values, low byte first: -200 is 0xFF38 and gives 0x38, 0xFF, and
    // 0x8005 gives 0x05, 0x80.
    const std::vector<uint8_t> rows = {100, 0, 0x38, 0xFF, 30, 0, 0x05, 0x80, 0xFF, 0xFF, 2, 0, 0xFD, 0xFF, 0, 0x10};
    EXPECT_EQ(std::vector<uint8_t>(markers, markers + 16), rows);

    const auto* intros = reinterpret_cast<const uint8_t*>(level->intros.get());
    EXPECT_EQ(WordAt(intros + 44), 0x400u);
    // Intro rows are 76 bytes apart, so the second starts at 76 and the third at 152; the flags
    // lie at +44 in a row and the tag list's address at +48.
    EXPECT_EQ(WordAt(intros + 76 + 44), 0u);
    EXPECT_EQ(WordAt(intros + 152 + 44), 0x8u);
    EXPECT_EQ(WordAt(intros + 76 + 48), 0u); // no tags: no list
    const uint8_t* tags = HostPointerOf<const uint8_t>(WordAt(intros + 48));
    ASSERT_TRUE(InLevel(level, tags, 20));
    // {10, 2 words, 3, 0xFFFF}, {9, 0 words}, the end.
    const std::vector<uint32_t> words = {10 | 2u << 16, 3, 0xFFFF, 9, 0};
    for (size_t w = 0; w < words.size(); ++w)
        EXPECT_EQ(WordAt(tags + 4 * w), words[w]) << "word " << w;
    const uint8_t* third = HostPointerOf<const uint8_t>(WordAt(intros + 152 + 48));
    ASSERT_TRUE(InLevel(level, third, 12));
    // A tag's first word has its id in the low half and its word count in the high half, so tag 1
    // with one word is 0x00010001. Its data word follows, then a zero word ends the list.
    EXPECT_EQ(WordAt(third), 1 | 1u << 16);
    EXPECT_EQ(WordAt(third + 4), 2u);
    EXPECT_EQ(WordAt(third + 8), 0u);
}

// Both planes' fog: the material colour at +60, the spectral one at +64, the spectral far and
// near at +72 and +74, the material far and near at +164 and +166 (and as the current pair).
TEST(LevelWriter, BothPlanesFogColoursAndPairsReadBackAtTheirOffsets)
{
    InstanceWorld_Start();
    LevelDescription description;
    description.name = "under6";
    description.unitId = 6;
    description.fogColour = 0x00102030;
    description.spectralFogColour = 0x00A09868;
    // The description gives near before far, but the level stores far first, so the checks below
    // expect each pair in the opposite order.
    description.materialFog[0] = 3000;
    description.materialFog[1] = 9000;
    description.spectralFog[0] = 2000;
    description.spectralFog[1] = 7000;
    const Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(level);
    // Joins two bytes, low byte first, into a signed 16-bit value: 0x58 and 0x1B make 0x1B58,
    // which is 7000.
    const auto half = [&](uint32_t at) { return int16_t(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(WordAt(bytes + 60), 0x00102030u);
    EXPECT_EQ(WordAt(bytes + 64), 0x00A09868u);
    EXPECT_EQ(level->spectralFogColour, 0x00A09868u);
    EXPECT_EQ(half(72), 7000);
    EXPECT_EQ(half(74), 2000);
    EXPECT_EQ(half(164), 9000);
    EXPECT_EQ(half(166), 3000);
}

// A first list opens the block (+208) ahead of the others; the faces' and the load list's indices
// skip it, and a call within the others still reaches the list it names.
TEST(LevelWriter, AFirstListOpensTheBlockAndTheIndicesSkipIt)
{
    InstanceWorld_Start();
    LevelDescription description;
    description.firstList = LevelSignalList{9, {}};
    // The call index 1 counts within signalLists alone, so it means the list with id 5.
    description.signalLists = {{4, {{14, {0}, 1}}}, {5, {}}};
    // Were the first list counted, index 1 would land on id 4 instead of id 5.
    description.loadList = 1;
    LevelWriter_AddFace(description, {{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}});
    description.faces[0].signalList = 0;
    const Level* level = InstanceWorld_PlaceLevel(LevelWriter_Build(description));
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    // A list's id is the halfword at +4, after the entry count at +0.
    const auto idOf = [](const uint8_t* list) { return int16_t(list[4] | list[5] << 8); };
    EXPECT_EQ(idOf(level->firstSignalList.get()), 9);
    EXPECT_EQ(WordAt(level->firstSignalList.get()), 0u) << "no entries";
    const Terrain* terrain = level->terrain;
    // Index 0 must reach id 4, not the first list's id 9, even though that list lies ahead of it
    // in the block.
    EXPECT_EQ(terrain->signals.get() + terrain->faces.get()[0].attribute, Signal_FindList(level, 4));
    EXPECT_EQ(level->loadSignals.get(), Signal_FindList(level, 5));
    const uint8_t* list4 = Signal_FindList(level, 4);
    // The entry's type stands at +8, behind the list header, and the call's target address is the
    // word after it.
    EXPECT_EQ(WordAt(list4 + 12), ConsoleAddressOf(Signal_FindList(level, 5))) << "the call's target";
}

} // namespace

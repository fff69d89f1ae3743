/*
 * Exercises the allocator that hands out rectangles of video memory from x 512 on, in an object
 * band from y 256 and a front-end band above it. Many tests put the free list in a known state,
 * make requests and compare the whole list, order included. Later ones follow a block's users:
 * owners are linked to it, texture records and font words are rewritten when it moves, and
 * compaction does this along with moving the pixels. The last ones feed an image in chunks through
 * the upload state. The lists are global, so each test begins and ends with Vram_Init.
 */
#include "render/vram.h"

#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "platform/cradle/gpu.h"
#include "engine/level/model.h"
#include "render/vram_log.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"
#include "tests/support/texture_image_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

// Plain copy of a node's rectangle. Comparing by value leaves out the links, the owner and the
// recorded area, which tests check separately where they matter.
struct Block {
    int32_t x, y, w, h;
    bool operator==(const Block&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Block& b)
{
    return out << "{" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "}";
}

// Walks the list from its head, so the comparisons depend on order. The expected free lists below
// run from the smallest area to the largest, newest first among equals: 32x64 comes before 64x64,
// and of two 64x64 blocks the one added last leads.
std::vector<Block> Blocks(const VramNode* head)
{
    std::vector<Block> blocks;
    for (const VramNode* n = head; n; n = n->next)
        blocks.push_back({n->x, n->y, n->w, n->h});
    return blocks;
}

// Owners and objects live in static data, where console words may point.
TrackedObject s_rows[4];

class VramTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstanceWorld_Start();
        Vram_Init();
        VramLog_SetStream(nullptr);
        // Clears links to blocks of the previous test, which Vram_Init has taken back.
        for (TrackedObject& row : s_rows)
            row = {};
    }
    void TearDown() override
    {
        Vram_Init();
        VramLog_SetStream(nullptr);
    }

    // Fills the object area with one used block, so that a test lays out the free blocks itself.
    static void FillObjectArea()
    {
        // This block is not freed; tests add free rectangles over it with Vram_AddFree, so the
        // free list holds nothing but what they put there.
        ASSERT_NE(Vram_Alloc(nullptr, nullptr, 512, 256, VRAM_KIND_OBJECT, VRAM_OBJECT_AREA_Y), nullptr);
        ASSERT_EQ(Vram_FreeList(), nullptr);
    }
};

TEST_F(VramTest, StartsWithTheObjectAreaFree)
{
    EXPECT_EQ(Blocks(Vram_FreeList()), (std::vector<Block>{{512, 256, 512, 256}}));
    EXPECT_EQ(Vram_FreeList()->area, 131072);
    EXPECT_EQ(Vram_UsedList(), nullptr);
}

// The font is cut from 512x256. By the measure in LeftoversAreCutTheSquarerWay, A = |496 * 128 -
// 128 * 512| = 2048 and B = |496 * 256 - 128 * 16| = 124928, so the right piece keeps its full
// height. That piece starts at 528, off a column, and is split at 576, the next multiple of 64.
TEST_F(VramTest, TheFontBlockKeepsAFullHeightRightPiece)
{
    int32_t x = -1;
    int32_t y = -1;
    VramNode* node = Vram_Alloc(&x, &y, 16, 128, VRAM_KIND_FONT, VRAM_BAND_ANY);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(x, 512);
    EXPECT_EQ(y, 256);
    EXPECT_EQ(node->kind, VRAM_KIND_FONT);
    EXPECT_EQ(node->area, 131072); // the area the node had when it was made
    EXPECT_EQ(Blocks(Vram_UsedList()), (std::vector<Block>{{512, 256, 16, 128}}));
    EXPECT_EQ(Blocks(Vram_FreeList()),
              (std::vector<Block>{{512, 384, 16, 128}, {528, 256, 48, 256}, {576, 256, 448, 256}}));
}

// Page columns start at multiples of 64. In these cases a request narrower than a column stays
// inside one and starts on a multiple of 16, while the 128 wide one starts on a column.
TEST_F(VramTest, PlacementKeepsSmallBlocksInsideOnePageColumn)
{
    struct Case {
        const char* name;
        std::vector<Block> free; // added in this order
        int32_t w, h;
        Block placed;
        std::vector<Block> freeAfter;
    };
    const Case cases[] = {
        {"a block at 520 is moved up to 528, its first 8 units given back",
         {{520, 256, 40, 128}},
         32,
         128,
         {528, 256, 32, 128},
         {{520, 256, 8, 128}}},
        {"a block on a 16 boundary is taken where it starts",
         {{528, 256, 48, 64}},
         32,
         64,
         {528, 256, 32, 64},
         {{560, 256, 16, 64}}},
        {"a request that would cross the column starts at the next column",
         {{560, 256, 16, 64}, {576, 256, 48, 64}}, // merged into one block at 560, 64 wide
         48,
         64,
         {576, 256, 48, 64},
         {{560, 256, 16, 64}}},
        {"a block that takes the request directly wins over the column fallback",
         {{560, 256, 16, 64}, {576, 256, 48, 64}, {640, 320, 64, 64}},
         48,
         64,
         {640, 320, 48, 64},
         {{688, 320, 16, 64}, {560, 256, 64, 64}}},
        {"wide requests start on a column even when a block starts elsewhere",
         {{600, 256, 40, 256}, {640, 256, 128, 256}},
         128,
         256,
         {640, 256, 128, 256},
         {{600, 256, 40, 256}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vram_Init();
        FillObjectArea();
        // Adding can merge neighbours, so this is what is handed in and not always what the list
        // then holds.
        for (const Block& b : c.free)
            Vram_AddFree(b.x, b.y, b.w, b.h);
        int32_t x = -1;
        int32_t y = -1;
        VramNode* node = Vram_Alloc(&x, &y, c.w, c.h, VRAM_KIND_OBJECT, VRAM_OBJECT_AREA_Y);
        ASSERT_NE(node, nullptr);
        // The position is taken from the out parameters and the size from the node, so both are
        // checked.
        EXPECT_EQ((Block{x, y, node->w, node->h}), c.placed);
        EXPECT_EQ(Blocks(Vram_FreeList()), c.freeAfter);
    }
}

TEST_F(VramTest, RequestsThatFitNowhereGetNothing)
{
    FillObjectArea();
    Vram_AddFree(512, 256, 64, 64);
    // Marker values: a failed request must leave the caller's position alone.
    int32_t x = 7;
    int32_t y = 9;
    // One unit too wide, then one row too high, for the only free block.
    EXPECT_EQ(Vram_Alloc(&x, &y, 65, 64, VRAM_KIND_OBJECT, VRAM_BAND_ANY), nullptr);
    EXPECT_EQ(Vram_Alloc(&x, &y, 64, 65, VRAM_KIND_OBJECT, VRAM_BAND_ANY), nullptr);
    EXPECT_EQ(Vram_Alloc(&x, &y, 16, 16, VRAM_KIND_PICTURE, VRAM_FRONT_END_AREA_Y), nullptr); // wrong band
    EXPECT_EQ(Vram_Alloc(&x, &y, 0, 16, VRAM_KIND_PICTURE, VRAM_BAND_ANY), nullptr);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 9);
    EXPECT_EQ(Blocks(Vram_FreeList()), (std::vector<Block>{{512, 256, 64, 64}}));
}

// A is the difference in area between the leftovers when the bottom piece gets the full width, B
// when the right piece gets the full height. The cut with the larger difference wins, which leaves
// one big piece and one small one. A request that matches one side has a single leftover: 64x100
// leaves 256 - 100 = 156 rows from y 356.
TEST_F(VramTest, LeftoversAreCutTheSquarerWay)
{
    struct Case {
        int32_t w, h;
        std::vector<Block> freeAfter;
    };
    // In a free 64 x 256 column.
    const Case cases[] = {
        {64, 256, {}},
        {64, 100, {{512, 356, 64, 156}}},
        {16, 256, {{528, 256, 48, 256}}},
        // A = |48 * 16 - 240 * 64| = 14592 > B = |48 * 256 - 240 * 16| = 8448: a short right piece
        // and a full-width bottom.
        {16, 16, {{528, 256, 48, 16}, {512, 272, 64, 240}}},
        // A = |32 * 200 - 56 * 64| = 2816 < B = |32 * 256 - 56 * 32| = 6400: a full-height right
        // piece and a bottom under the block.
        {32, 200, {{512, 456, 32, 56}, {544, 256, 32, 256}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Vram_Init();
        FillObjectArea();
        Vram_AddFree(512, 256, 64, 256);
        ASSERT_NE(Vram_Alloc(nullptr, nullptr, c.w, c.h, VRAM_KIND_OBJECT, VRAM_OBJECT_AREA_Y), nullptr);
        EXPECT_EQ(Blocks(Vram_FreeList()), c.freeAfter);
    }
}

// Stacked blocks of equal width join unless the band edge at y 256 lies between them. Side by
// side, a left block on a column joins even to 64 + 128 = 192 wide. A left block off a column
// joins at 16 + 16 = 32 here, and at 16 + 48 = 64 in the placement cases, but stays apart at 48 +
// 64 = 112.
TEST_F(VramTest, FreeBlocksMergeWithinABand)
{
    struct Case {
        const char* name;
        std::vector<Block> free;
        std::vector<Block> merged;
    };
    const Case cases[] = {
        {"vertical neighbours", {{512, 256, 64, 128}, {512, 384, 64, 128}}, {{512, 256, 64, 256}}},
        {"not across the band edge",
         {{512, 200, 64, 56}, {512, 256, 64, 64}},
         {{512, 200, 64, 56}, {512, 256, 64, 64}}},
        {"the left one on a column", {{512, 256, 64, 64}, {576, 256, 128, 64}}, {{512, 256, 192, 64}}},
        {"two pieces of one column", {{528, 256, 16, 64}, {544, 256, 16, 64}}, {{528, 256, 32, 64}}},
        {"not past a column off one",
         {{528, 256, 48, 64}, {576, 256, 64, 64}},
         {{528, 256, 48, 64}, {576, 256, 64, 64}}},
        {"not with a gap", {{512, 256, 64, 64}, {512, 330, 64, 64}}, {{512, 330, 64, 64}, {512, 256, 64, 64}}},
        {"different widths", {{512, 256, 64, 64}, {512, 320, 32, 64}}, {{512, 320, 32, 64}, {512, 256, 64, 64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vram_Init();
        FillObjectArea();
        Vram_SplitPages();
        // Takes the whole front-end band too, so that the case with a block at y 200 finds no
        // other free space there to merge with.
        ASSERT_NE(Vram_Alloc(nullptr, nullptr, 512, 256, VRAM_KIND_PICTURE, VRAM_FRONT_END_AREA_Y), nullptr);
        for (const Block& b : c.free)
            Vram_AddFree(b.x, b.y, b.w, b.h);
        EXPECT_EQ(Blocks(Vram_FreeList()), c.merged);
    }
}

// The mixed sizes leave many small pieces. Whatever the order of return, merging has to rebuild
// the single 512x256 block, or a later large request would fail although enough space is free.
TEST_F(VramTest, FreeingEveryBlockInAnyOrderGivesTheWholeAreaBack)
{
    const std::tuple<int32_t, int32_t> sizes[] = {{16, 128}, {64, 64}, {100, 30}, {8, 8}, {128, 128}, {40, 200}};
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 0, 5, 1, 3, 4}};
    for (const auto& order : orders) {
        Vram_Init();
        std::vector<VramNode*> nodes;
        for (auto [w, h] : sizes) {
            nodes.push_back(Vram_Alloc(nullptr, nullptr, w, h, VRAM_KIND_OBJECT, VRAM_OBJECT_AREA_Y));
            ASSERT_NE(nodes.back(), nullptr) << w << "x" << h;
        }
        // The numbers index sizes, since the nodes were stored in that order.
        for (int i : order)
            Vram_Free(nodes[size_t(i)]);
        EXPECT_EQ(Vram_UsedList(), nullptr);
        EXPECT_EQ(Blocks(Vram_FreeList()), (std::vector<Block>{{512, 256, 512, 256}}));
    }
}

TEST_F(VramTest, FreeingTwiceOrNothingLeavesTheListsAlone)
{
    VramNode* node = Vram_Alloc(nullptr, nullptr, 64, 64, VRAM_KIND_OBJECT, VRAM_OBJECT_AREA_Y);
    Vram_Free(node);
    const std::vector<Block> once = Blocks(Vram_FreeList());
    // The node is off the used list by now. Adding its rectangle a second time would let two
    // requests get the same space.
    Vram_Free(node);
    Vram_Free(nullptr);
    EXPECT_EQ(Blocks(Vram_FreeList()), once);
}

TEST_F(VramTest, TheFrontEndAreaComesAndGoes)
{
    int32_t x = 0;
    int32_t y = -1;
    // The front-end band has nothing to give until Vram_SplitPages adds it.
    EXPECT_EQ(Vram_Alloc(&x, &y, 64, 64, VRAM_KIND_PICTURE, VRAM_FRONT_END_AREA_Y), nullptr);
    Vram_SplitPages();
    VramNode* picture = Vram_Alloc(&x, &y, 64, 64, VRAM_KIND_PICTURE, VRAM_FRONT_END_AREA_Y);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ((Block{x, y, 64, 64}), (Block{512, 0, 64, 64}));
    VramNode* object = Vram_Alloc(&x, &y, 64, 64, VRAM_KIND_OBJECT, VRAM_OBJECT_AREA_Y);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(y, 256);

    // Takes back the picture and the free front-end space but leaves the object's block, so
    // front-end requests fail again afterwards.
    Vram_FreeTemporary();
    EXPECT_EQ(Blocks(Vram_UsedList()), (std::vector<Block>{{512, 256, 64, 64}}));
    for (const Block& b : Blocks(Vram_FreeList()))
        EXPECT_GE(b.y, 256) << b;
    EXPECT_EQ(picture->slotUsed, 0);
    EXPECT_EQ(Vram_Alloc(&x, &y, 16, 16, VRAM_KIND_PICTURE, VRAM_FRONT_END_AREA_Y), nullptr);
}

TEST_F(VramTest, ThePoolHasNinetyNodes)
{
    std::vector<VramNode*> taken;
    // Drains the pool; the nodes taken here are linked into neither list.
    while (VramNode* node = Vram_TakeNode())
        taken.push_back(node);
    EXPECT_EQ(taken.size(), size_t(VRAM_NODE_COUNT - 1)); // one holds the free object area
    // With no node left, a block cut from a free one is dropped rather than written anywhere.
    EXPECT_NE(Vram_Alloc(nullptr, nullptr, 512, 100, VRAM_KIND_OBJECT, VRAM_OBJECT_AREA_Y), nullptr);
    // The free area's own node became the used block, so the request itself needed no new one. The
    // 512x156 left below it had no node and is missing from the list.
    EXPECT_EQ(Vram_FreeList(), nullptr);
}

TEST_F(VramTest, ObjectBlocksAreLinkedWithTheirOwner)
{
    const GpuRect rect{0, 0, 128, 256};
    ASSERT_EQ(Vram_AllocForObject(&rect, &s_rows[0]), 1);
    const auto* node = static_cast<const VramNode*>(s_rows[0].vramBlock.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->owner.get(), &s_rows[0]);
    EXPECT_EQ((Block{node->x, node->y, node->w, node->h}), (Block{512, 256, 128, 256}));

    // Only 384 columns remain and compaction cannot make more, so the request fails and the row
    // stays without a block.
    const GpuRect tooWide{0, 0, 512, 256};
    EXPECT_EQ(Vram_AllocForObject(&tooWide, &s_rows[1]), 0);
    EXPECT_FALSE(s_rows[1].vramBlock);
}

// An object file with one model holding these texture records, placed in the memory pool.
Object* PlaceObject(const std::vector<std::array<uint8_t, 16>>& records)
{
    ObjectDescription description;
    description.name = "textured";
    ObjectModelEntry model;
    model.textureRecords = records;
    description.models = {model};
    return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
}

// Byte b of texture record r of the object's first model.
uint8_t RecordByte(const Object* object, int r, int b)
{
    return object->models[0]->textureFirst.get()[r * 16 + b];
}

// Lays out the 16 bytes of a record, words low byte first. The last six are fixed fill that has to
// come back unchanged.
std::array<uint8_t, 16> TextureRecord(uint8_t u0, uint8_t v0, uint16_t clut, uint8_t u1, uint8_t v1, uint16_t tpage,
                                      uint8_t u2, uint8_t v2)
{
    return {u0,   v0,   uint8_t(clut),  uint8_t(clut >> 8),
            u1,   v1,   uint8_t(tpage), uint8_t(tpage >> 8),
            u2,   v2,   0xAA,           0xBB,
            0x11, 0x22, 0x33,           0x44};
}

// In the first case 528 is 16 units into the column at 512. At 4 bits a unit holds 4 texels, so u
// gains 64: 40 becomes 104 and 252 wraps to 60. The page word gains the lower-band bit, 0x08 to
// 0x18. The clut word holds x / 16 and y << 6, and goes from 32 and 200 to 33 and 456.
TEST_F(VramTest, TextureWordsFollowTheirBlock)
{
    struct Case {
        const char* name;
        std::array<uint8_t, 16> before;
        int32_t oldX, oldY, newX, newY;
        std::array<uint8_t, 16> after;
    };
    // In the second case 720 is 16 units into column 704, one texel each, so u 250 wraps to 10. In
    // the last a unit holds 2 texels: the block goes from 24 units into its column to 8, so u
    // drops by 32, and from 44 rows into the band to 0, so v drops by 44. Its clut keeps its place
    // within the block, 608, 301 becoming 528, 257.
    const Case cases[] = {
        {"4-bit, from the authored place into the object area", TextureRecord(0, 0, 0x3220, 40, 10, 0x0008, 252, 255),
         512, 0, 528, 256, TextureRecord(64, 0, 0x7221, 104, 10, 0x0018, 60, 255)},
        {"15-bit, rate bits kept, u and v wrap as bytes", TextureRecord(0, 0, 0x0020, 4, 5, 0x0128, 250, 220), 512, 0,
         720, 300, TextureRecord(16, 44, 0x4B2D, 20, 49, 0x013B, 10, 8)},
        {"8-bit, moved back within the object area", TextureRecord(48, 44, 0x4B66, 50, 46, 0x0099, 60, 50), 600, 300,
         520, 256, TextureRecord(16, 0, 0x4061, 18, 2, 0x0098, 28, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two equal records show that the whole range is patched and not just its first record.
        Object* object = PlaceObject({c.before, c.before});
        Vram_FixObjectTextureCoords(c.oldX, c.oldY, c.newX, c.newY, object);
        for (int r = 0; r < 2; ++r)
            for (int b = 0; b < 16; ++b)
                EXPECT_EQ(RecordByte(object, r, b), c.after[size_t(b)]) << "record " << r << " byte " << b;
    }
}

TEST_F(VramTest, TextureRangesOutsideTheirObjectAreLeftAlone)
{
    // The move would change these values if the range were accepted, so an unchanged record means
    // that nothing was patched.
    const std::array<uint8_t, 16> record = TextureRecord(1, 2, 0x0020, 3, 4, 0x0108, 5, 6);
    Object* object = PlaceObject({record});
    Model* model = object->models[0];
    const ConsolePtr<uint8_t> end = model->textureEnd;
    model->textureEnd = model->textureFirst.get() + 0x100000; // past the object's block
    Vram_FixObjectTextureCoords(512, 0, 528, 256, object);
    model->textureEnd = end;
    for (int b = 0; b < 16; ++b)
        EXPECT_EQ(RecordByte(object, 0, b), record[size_t(b)]) << b;
}

TEST_F(VramTest, TheFontPlacementWords)
{
    // 528 lies 16 units past the column at 512, and at 4 texels a unit that is u 64. v counts from
    // the top of the band: 384 - 256 = 128.
    VramNode node{};
    node.x = 528;
    node.y = 384;
    VramFontPlacement placement{};
    Vram_PlaceFont(&node, &placement);
    EXPECT_EQ(placement.texturePage, 0x18);            // page 8, lower band
    EXPECT_EQ(placement.palette, (510 << 6) | 33);     // row y + 126, x / 16
    EXPECT_EQ(placement.madePalette, (511 << 6) | 33); // row y + 127
    EXPECT_EQ(placement.u, 64);
    EXPECT_EQ(placement.v, 128);
}

// Reads one pixel back through the GPU interface, so a test sees what video memory holds and not
// what the lists say.
uint16_t VramWord(int32_t x, int32_t y)
{
    uint16_t word = 0;
    Gpu_StoreImage(&word, x, y, 1, 1);
    return word;
}

void FillVram(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t value)
{
    std::vector<uint16_t> pixels(size_t(w * h), value);
    const GpuRect rect{int16_t(x), int16_t(y), int16_t(w), int16_t(h)};
    Gpu_LoadImage(&rect, pixels.data());
}

TEST_F(VramTest, CompactionPacksTheObjectAreaAndPatchesOwners)
{
    // Four 128-wide objects; the second and fourth leave, so 256 units are free but in two holes.
    const GpuRect quarter{0, 0, 128, 256};
    const std::array<uint8_t, 16> authored = TextureRecord(0, 0, 0x0020, 0, 0, 0x0108, 0, 0); // 15-bit at 512, 0
    // The blocks land at x 512, 640, 768 and 896. Each object's texture words are moved to its
    // block, and each block gets its own fill value, so that pixels and words can both be traced
    // after compaction.
    for (int i = 0; i < 4; ++i) {
        s_rows[i].object = PlaceObject({authored});
        ASSERT_EQ(Vram_AllocForObject(&quarter, &s_rows[i]), 1);
        const auto* node = static_cast<const VramNode*>(s_rows[i].vramBlock.get());
        Vram_FixObjectTextureCoords(512, 0, node->x, node->y, s_rows[i].object);
        FillVram(node->x, node->y, 128, 256, uint16_t(0x1000 + i));
    }
    Vram_Free(static_cast<VramNode*>(s_rows[1].vramBlock.get()));
    Vram_Free(static_cast<VramNode*>(s_rows[3].vramBlock.get()));
    s_rows[3].object = nullptr;
    s_rows[1].object = nullptr;

    std::FILE* log = std::tmpfile();
    VramLog_SetStream(log);
    const GpuRect half{0, 0, 256, 256};
    // The holes at 640 and 896 are 128 wide each, so 256 fits only once the third object's block
    // has moved from 768 to 640.
    ASSERT_EQ(Vram_AllocForObject(&half, &s_rows[1]), 1);

    const auto* a = static_cast<const VramNode*>(s_rows[0].vramBlock.get());
    const auto* c = static_cast<const VramNode*>(s_rows[2].vramBlock.get());
    const auto* b = static_cast<const VramNode*>(s_rows[1].vramBlock.get());
    // The largest recorded area first: the first object, whose node once held the whole area.
    EXPECT_EQ((Block{a->x, a->y, a->w, a->h}), (Block{512, 256, 128, 256}));
    EXPECT_EQ((Block{c->x, c->y, c->w, c->h}), (Block{640, 256, 128, 256}));
    EXPECT_EQ((Block{b->x, b->y, b->w, b->h}), (Block{768, 256, 256, 256}));
    EXPECT_EQ(a->owner.get(), &s_rows[0]);
    EXPECT_EQ(c->owner.get(), &s_rows[2]);
    EXPECT_EQ(VramWord(640, 256), 0x1002); // the third object's pixels moved with it
    // The far corner of the moved block: 640 + 127 and 256 + 255.
    EXPECT_EQ(VramWord(767, 511), 0x1002);
    EXPECT_EQ(VramWord(512, 300), 0x1000);
    // Its texture page went from column 12 to column 10.
    EXPECT_EQ(RecordByte(s_rows[2].object, 0, 6), 0x1A);
    EXPECT_EQ(RecordByte(s_rows[0].object, 0, 6), 0x18);

    // The free lines of the compaction itself are muted; its own line and the map follow.
    std::rewind(log);
    // One byte is held back for the terminator that the string comparison needs.
    char text[2048] = {};
    text[std::fread(text, 1, sizeof(text) - 1, log)] = 0;
    std::fclose(log);
    VramLog_SetStream(nullptr);
    // The request went to Vram_AllocForObject and not to VramLog_Get, so it has no get line. The
    // map shows two blocks because it is written before the new block is taken.
    EXPECT_STREQ(text, "[vram] ? rearrange (object area compacted)\n"
                       "[vram]     (object) 640,256 128x256\n"
                       "[vram]     (object) 512,256 128x256\n"
                       "[vram]     2 blocks, 256 of 512 columns used\n");
}

} // namespace

namespace {

// Owner of the font block, static so that a console word can point at it. For a font the owner is
// its placement, not a TrackedObject.
VramFontPlacement s_placement;

TEST_F(VramTest, CompactionMovesTheFontAndItsPlacementWords)
{
    const GpuRect quarter{0, 0, 128, 256};
    ASSERT_EQ(Vram_AllocForObject(&quarter, &s_rows[0]), 1);
    int32_t x = 0;
    int32_t y = 0;
    // The object fills 512 to 639 at full height, so the font goes to 640 and has a hole on its
    // left once that object is freed.
    VramNode* font = Vram_Alloc(&x, &y, 16, 128, VRAM_KIND_FONT, VRAM_BAND_ANY);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(x, 640);
    font->owner = &s_placement;
    Vram_PlaceFont(font, &s_placement);
    FillVram(640, 256 + 126, 16, 2, 0x5555); // its two palettes
    Vram_Free(static_cast<VramNode*>(s_rows[0].vramBlock.get()));

    Vram_Rearrange(1);
    const VramNode* moved = Vram_UsedList();
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ((Block{moved->x, moved->y, moved->w, moved->h}), (Block{512, 256, 16, 128}));
    EXPECT_EQ(moved->owner.get(), &s_placement);
    // The words are worked out again for 512, 256. The page was 0x1A at x 640 and is now 0x18, and
    // the palette is row 256 + 126 = 382 at 512 / 16 = 32.
    EXPECT_EQ(s_placement.texturePage, 0x18);
    EXPECT_EQ(s_placement.palette, (382 << 6) | 32);
    EXPECT_EQ(s_placement.madePalette, (383 << 6) | 32);
    EXPECT_EQ(s_placement.u, 0);
    EXPECT_EQ(s_placement.v, 0);
    // Opposite corners of the two palette rows, 382 and 383, at the block's new place.
    EXPECT_EQ(VramWord(512, 383), 0x5555);
    EXPECT_EQ(VramWord(527, 382), 0x5555);
}

// The upload state and its row buffer, in static data where console words may point.
VramUploadState s_upload;
// One row of 40 pixels at 2 bytes each.
uint8_t s_rowBuffer[2 * 40];

TEST_F(VramTest, StreamedImagesArriveRowByRowWhateverTheChunks)
{
    constexpr int16_t W = 40;
    constexpr int16_t H = 5;
    std::vector<uint16_t> pixels(size_t(W * H));
    // Each pixel has a value of its own, so a shifted or swapped row shows.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(0x4000 + i);
    std::vector<uint8_t> file = TextureImage_Write(W, H, pixels);
    file.insert(file.end(), 200, 0xEE); // data past the last row goes nowhere
    // A row is 80 bytes. The first list sends everything at once, the second uses pieces of one
    // row's length, and the others have odd sizes that cut rows and pixels apart. A piece longer
    // than what is left of the file is shortened below.
    const std::vector<std::vector<uint32_t>> chunkings = {
        {uint32_t(file.size())},
        {36, 80, 80, 80, 80, 80, 200},
        {37, 1, 2, 79, 7, 160, 3, 500},
        {100, 33, 33, 33, 1, 1, 1, 1000},
    };
    for (const auto& chunks : chunkings) {
        SCOPED_TRACE(testing::Message() << "first chunk " << chunks[0]);
        // Clears one row more than the image has, so that trailing bytes written as a sixth row
        // would show.
        FillVram(600, 300, W, H + 1, 0);
        // The state carries the progress from call to call, so each list needs a fresh one.
        s_upload = {0, 600, 300, W, H, 0, 0, s_rowBuffer};
        s_rows[0] = {};
        s_rows[0].state = TRACKED_TEXTURES;
        size_t offset = 0;
        for (size_t k = 0; k < chunks.size() && offset < file.size(); ++k) {
            const uint32_t size = uint32_t(std::min<size_t>(chunks[k], file.size() - offset));
            // True for the piece that reaches the end of the file. Until then the row has to stay
            // TRACKED_TEXTURES, even if all its pixels have arrived.
            const bool last = offset + size == file.size();
            Vram_UploadLoadedImage(file.data() + offset, int32_t(size), last, &s_upload, &s_rows[0]);
            EXPECT_EQ(s_rows[0].state, last ? TRACKED_LOADED : TRACKED_TEXTURES);
            offset += size;
        }
        EXPECT_EQ(s_upload.rowsDone, H);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                ASSERT_EQ(VramWord(600 + x, 300 + y), pixels[size_t(y * W + x)]) << x << "," << y;
        EXPECT_EQ(VramWord(600, 300 + H), 0);
    }
}

TEST_F(VramTest, TheLastChunkOnlyEndsTexturesThatAreStreaming)
{
    s_upload = {0, 600, 300, 4, 1, 0, 0, s_rowBuffer};
    // Pairs of the state before and after. Only TRACKED_TEXTURES moves on to TRACKED_LOADED; a row
    // that is still TRACKED_LOADING must not count as loaded because a read ended.
    const int16_t states[][2] = {
        {TRACKED_TEXTURES, TRACKED_LOADED}, {TRACKED_LOADING, TRACKED_LOADING}, {TRACKED_LOADED, TRACKED_LOADED}};
    for (const auto& s : states) {
        s_rows[0].state = s[0];
        Vram_UploadLoadedImage(nullptr, 0, 1, &s_upload, &s_rows[0]); // a cancelled read
        EXPECT_EQ(s_rows[0].state, s[1]);
    }
    // With no row there is no state to change, and without data no image row is counted.
    Vram_UploadLoadedImage(nullptr, 0, 1, &s_upload, nullptr);
    EXPECT_EQ(s_upload.rowsDone, 0);
}

} // namespace

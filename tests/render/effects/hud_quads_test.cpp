#include "render/effects/hud_quads.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/level/objects.h"
#include "platform/api/gte.h"
#include "engine/level/model.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/instance_world.h"
#include "render/effects/fx_tracker.h"
#include "tests/support/object_writer.h"
#include "tests/support/particle_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t POOL_ADDRESS = 0x80380000;
constexpr uint32_t POOL_DATA = POOL_ADDRESS + 12;
constexpr uint32_t TABLE_ADDRESS = 0x80370000;

// A texture record: uv0 with its palette, uv1 with its page, uv2, and the colour word.
std::array<uint8_t, 16> Record(uint32_t uv0, uint32_t uv1, uint32_t uv2, uint32_t word3)
{
    std::array<uint8_t, 16> bytes{};
    const uint32_t words[4] = {uv0, uv1, uv2, word3};
    std::memcpy(bytes.data(), words, 16);
    return bytes;
}

class HudQuadsTest : public testing::Test {
protected:
    void SetUp() override
    {
        InstanceWorld_Start();
        Object_ClearNamed();
        tracker = Game_GetTracker();
        saved = {tracker->primPool, tracker->orderingTable};
        pool = HostPointerOf<PrimPool>(POOL_ADDRESS);
        *pool = {0, HostPointerOf<uint8_t>(POOL_DATA), HostPointerOf<uint8_t>(POOL_DATA + 4096)};
        table = HostPointerOf<PacketTag>(TABLE_ADDRESS);
        std::fill_n(table, ORDERING_TABLE_ENTRIES, PACKET_END_LINK);
        tracker->primPool = pool;
        tracker->orderingTable = table;
    }
    void TearDown() override
    {
        Gte_InitGeometry();
        Object_ClearNamed();
        tracker->primPool = saved.first;
        tracker->orderingTable = saved.second;
    }

    static std::vector<uint32_t> Packet(uint32_t offset, uint32_t words) { return PacketAt(POOL_DATA + offset, words); }
    uint32_t NextOffset() const { return pool->next.address - POOL_DATA; }

    // A named object placed in the pool, with texture records 0..count-1 of model 0: record n
    // has uv0 = n | 0x7700 << 16, uv1 = n << 8 | 0x0108 << 16, uv2 = n, word 3 = 0x01000000.
    static Object* PlaceNamed(const char* name, int count)
    {
        ObjectDescription description;
        description.name = name;
        ObjectModelEntry model;
        for (int n = 0; n < count; ++n)
            model.textureRecords.push_back(
                Record(uint32_t(n) | 0x7700u << 16, uint32_t(n) << 8 | 0x0108u << 16, uint32_t(n), 0x01000000));
        description.models = {model};
        return InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    }

    GameTracker* tracker = nullptr;
    std::pair<PrimPool*, uint32_t*> saved;
    PrimPool* pool = nullptr;
    PacketTag* table = nullptr;
};

TEST_F(HudQuadsTest, TheScreenTintCoversTheWholeScreen)
{
    Fx_DrawScreenTint(1, 0xFF112233, 40);
    EXPECT_EQ(Packet(0, 6), (std::vector<uint32_t>{0x06000000, 0xE1000620, 0x2A112233, PacketXY(0, 0), PacketXY(512, 0),
                                                   PacketXY(0, 240), PacketXY(512, 240)}));
    EXPECT_EQ(NextOffset(), 28u);
    EXPECT_EQ(pool->count, 0u);
    EXPECT_EQ(PacketLinkOf(table[40]), POOL_DATA);

    pool->end = HostPointerOf<uint8_t>(pool->next.address + 28);
    Fx_DrawScreenTint(1, 0, 40);
    EXPECT_EQ(NextOffset(), 28u);
}

TEST_F(HudQuadsTest, TexturedScreenQuadsTakeTheRecordsCornersCrosswise)
{
    const auto texture = Record(0x12340A0B, 0x00881C1D, 0xFFFF2E2F, 0);
    uint32_t words[4];
    std::memcpy(words, texture.data(), 16);
    uint32_t* packet = Fx_DrawTexturedScreenQuad(10, 20, 30, 40, 0, words, 0x02010203, 0x040506, 0x070809, 0x0A0B0C);
    ASSERT_EQ(packet, HostPointerOf<uint32_t>(POOL_DATA));
    EXPECT_EQ(Packet(0, 12), (std::vector<uint32_t>{0x0C000000, 0x3E010203, PacketXY(10, 20), 0x12342E2F, 0x040506,
                                                    PacketXY(30, 20), 0x00881C1D, 0x070809, PacketXY(10, 40),
                                                    0x00000A0B, 0x0A0B0C, PacketXY(30, 40), 0x00000A1D}));
    EXPECT_EQ(NextOffset(), 52u);
    EXPECT_EQ(pool->count, 0u);
    EXPECT_EQ(PacketLinkOf(table[1]), POOL_DATA); // an index of 0 means 1

    pool->end = HostPointerOf<uint8_t>(pool->next.address + 52);
    EXPECT_EQ(Fx_DrawTexturedScreenQuad(0, 0, 1, 1, 5, words, 0, 0, 0, 0), nullptr);
}

TEST_F(HudQuadsTest, GlyphIconsTakeTheirRecordAndColours)
{
    // An icon object of its own (not registered by name): ten records, and the colour table's
    // pointer at word 7 of its data, the table after it.
    ObjectDescription description;
    description.name = "icons";
    ObjectModelEntry model;
    for (uint32_t n = 0; n < 10; ++n)
        model.textureRecords.push_back(Record(n | 0x5500u << 16, n << 8 | 0x0109u << 16, n, n == 3 ? 0x02000000 : 0));
    description.models = {model};
    description.data.assign(8, 0);
    for (uint32_t i = 0; i < 40; ++i)
        description.data.push_back(0x100000 + i);
    description.dataPointers = {{7, 32}};
    Object* icons = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    icons->flags = 0;

    // Icon 2, bright: record 3, colours 8-11 of the table; 20 high gives 32 each side of x.
    const MathVector centre{100, 80, 0};
    Fx_DrawIconQuad(&centre, icons, 20, 2, 1);
    EXPECT_EQ(Packet(0, 12), (std::vector<uint32_t>{0x0C000000, 0x3E100008, PacketXY(68, 60), 0x55000003, 0x100009,
                                                    PacketXY(133, 60), 0x01090300, 0x10000A, PacketXY(68, 101),
                                                    0x00000003, 0x10000B, PacketXY(133, 101), 0x00000000}));
    EXPECT_EQ(PacketLinkOf(table[2]), POOL_DATA); // (24 - 20) / 4 + 1
    EXPECT_EQ(icons->flags, OBJECT_TEXTURES_IN_USE);

    // The eighth icon: record 8 and its fixed greens, or grey when dim.
    Fx_DrawIconQuad(&centre, icons, 8, HUD_ICON_EIGHTH, 1);
    const std::vector<uint32_t> eighth = Packet(52, 12);
    EXPECT_EQ(eighth[1], 0x3C2D852Fu);
    EXPECT_EQ(eighth[4], 0x2D852Fu);
    EXPECT_EQ(eighth[7], 0x3FE917u);
    EXPECT_EQ(eighth[10], 0x3FE917u);
    EXPECT_EQ(eighth[3], 0x55000008u);
    Fx_DrawIconQuad(&centre, icons, 8, HUD_ICON_EIGHTH, 0);
    EXPECT_EQ(Packet(104, 12)[1], 0x3C202020u);
    EXPECT_EQ(Packet(104, 12)[4], 0x202020u);

    // The blank icon is the particle object's record 1, at half the size.
    Fx_DrawIconQuad(&centre, icons, 20, HUD_ICON_BLANK, 1);
    EXPECT_EQ(NextOffset(), 156u); // nothing without the particle object
    Object* particle = PlaceNamed("particle", 11);
    Fx_DrawIconQuad(&centre, icons, 20, HUD_ICON_BLANK, 0);
    const std::vector<uint32_t> blank = Packet(156, 12);
    EXPECT_EQ(blank[2], PacketXY(84, 70));
    EXPECT_EQ(blank[11], PacketXY(117, 91));
    EXPECT_EQ(blank[3], 0x77000001u);
    EXPECT_EQ(PacketLinkOf(table[4]), POOL_DATA + 156); // (24 - 10) / 4 + 1
    EXPECT_EQ(particle->flags & OBJECT_TEXTURES_IN_USE, OBJECT_TEXTURES_IN_USE);

    Fx_DrawIconQuad(&centre, nullptr, 20, 2, 1);
    EXPECT_EQ(NextOffset(), 208u);
}

TEST_F(HudQuadsTest, TheCounterFrameAndTheGreyQuad)
{
    Fx_DrawCounterFrame(100, 200, 60, 30);
    Fx_DrawGreyQuad(0, 0, 512, 240, 100);
    EXPECT_EQ(NextOffset(), 0u); // neither object is loaded

    Object* ring = PlaceNamed("glphicon", 9);
    Object* particle = PlaceNamed("particle", 11);
    Fx_DrawCounterFrame(100, 200, 60, 30);
    ASSERT_EQ(NextOffset(), 6 * 52u);
    const std::vector<uint32_t> frame = Packet(0, 12);
    EXPECT_EQ(frame[1], 0x3E962828u);
    EXPECT_EQ(frame[2], PacketXY(100, 200));
    EXPECT_EQ(frame[11], PacketXY(160, 230));
    EXPECT_EQ(frame[6], 0x01280800u); // record 8, its page at rate 1
    const int pieces[5][5] = {{33, -1, 14, 12, 0x4B3232},
                              {3, 5, 14, 12, 0x704B4B},
                              {13, 4, 19, 16, 0x966464},
                              {3, 16, 19, 16, 0x4B3232},
                              {32, 13, 19, 16, 0x966464}};
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const std::vector<uint32_t> piece = Packet(52 * (k + 1), 12);
        EXPECT_EQ(piece[1], 0x3E000000u | uint32_t(pieces[k][4]));
        EXPECT_EQ(piece[2], PacketXY(100 + pieces[k][0], 200 + pieces[k][1]));
        EXPECT_EQ(piece[11], PacketXY(100 + pieces[k][0] + pieces[k][2], 200 + pieces[k][1] + pieces[k][3]));
        EXPECT_EQ(piece[6], 0x01080300u); // the particle object's record 3
    }
    EXPECT_EQ(PacketLinkOf(table[3]), POOL_DATA + 5 * 52);
    EXPECT_EQ(ring->flags & OBJECT_TEXTURES_IN_USE, OBJECT_TEXTURES_IN_USE);
    EXPECT_EQ(particle->flags & OBJECT_TEXTURES_IN_USE, OBJECT_TEXTURES_IN_USE);

    // Level 100 is grey 3; a negative width mirrors the quad.
    Fx_DrawGreyQuad(300, 10, -50, 20, 100);
    const std::vector<uint32_t> grey = Packet(6 * 52, 12);
    EXPECT_EQ(grey[1], 0x3E030303u);
    EXPECT_EQ(grey[4], 0x030303u);
    EXPECT_EQ(grey[5], PacketXY(250, 10));
    EXPECT_EQ(grey[3], 0x7700000Au); // record 10
    Fx_DrawGreyQuad(0, 0, 1, 1, -5);
    EXPECT_EQ(Packet(7 * 52, 12)[1], 0x3E000000u);
}

// Our disc's particle object carries the grey quad's record 10 as well as the counter frame's
// pieces' record 3, so the glyph bars' grey quads are drawn on it.
TEST_F(HudQuadsTest, WithTheDiscsParticleObjectTheGreyQuadAndTheCounterPiecesAreDrawn)
{
    Object* particle = InstanceWorld_PlaceObject(ObjectWriter_Build(ParticleObject_Description()));
    ASSERT_NE(particle, nullptr);
    Fx_DrawGreyQuad(0, 0, 512, 240, 4096);
    ASSERT_EQ(NextOffset(), 52u);
    Fx_DrawCounterFrame(100, 200, 60, 30);
    EXPECT_EQ(NextOffset(), 6 * 52u);
}

// A texture record is read only where the model's range has one and the object's file holds it:
// a range that claims more records than its file holds gives none past the file's end.
TEST_F(HudQuadsTest, ATextureRecordIsReadOnlyWhereTheModelsRangeAndItsFileHoldIt)
{
    Object* particle = PlaceNamed("particle", 4);
    ASSERT_NE(particle, nullptr);
    Model* model = particle->models[0];
    const uint32_t first = model->textureFirst.address;
    const struct {
        int32_t model, n;
        bool found;
    } cases[] = {{0, 0, true},   {0, 3, true},  {0, 4, false}, {0, 10, false},
                 {0, -1, false}, {1, 0, false}, {-1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " " + std::to_string(c.n));
        const uint8_t* record = Fx_ObjectTexture(particle, c.model, c.n);
        EXPECT_EQ(record, c.found ? HostPointerOf<uint8_t>(first + uint32_t(c.n) * 16) : nullptr);
    }
    EXPECT_EQ(Fx_ObjectTexture(nullptr, 0, 0), nullptr);

    // The range claimed far past the block: the last whole record inside the block is read, the
    // next one (past the block's end) is none, as is every record beyond.
    model->textureEnd = HostPointerOf<uint8_t>(first + 0x100000);
    const uint32_t blockEnd = ConsoleAddressOf(particle) + Mem_BlockSize(particle);
    const auto inside = int32_t((blockEnd - first) / 16);
    EXPECT_NE(Fx_ObjectTexture(particle, 0, inside - 1), nullptr);
    EXPECT_EQ(Fx_ObjectTexture(particle, 0, inside), nullptr);
    EXPECT_EQ(Fx_ObjectTexture(particle, 0, 0xFFFF), nullptr);
}

TEST_F(HudQuadsTest, ModelPiecesAreDrawnWithTheirOwnTransform)
{
    ObjectDescription description;
    description.name = "piece";
    ObjectModelEntry model;
    model.textureRecords = {Record(0x11220304, 0x33440506, 0x00000708, 0)};
    model.vertices = {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 100, 0, 0}};
    model.segments.resize(1);
    model.segments[0].lastVertex = 2; // the load check keeps a model whose segments place its vertices
    model.faces = {{0, 1, 2, 0x2, 0}, // turned away on screen: not drawn
                   {0, 2, 1, 0x2, 0}};
    description.models = {model};
    const Object* piece = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    // A projection whose quotient is exactly 1 at depth 1000.
    Gte_InitGeometry();
    Gte_WriteControl(256 << 16, GTE_OFX);
    Gte_WriteControl(120 << 16, GTE_OFY);
    Gte_WriteControl(1000, GTE_H);
    const uint32_t before = Gte_ReadControl(GTE_TRZ);

    const MathVector rotation{0, 0, 0};
    const MathVector position{0, 0, 1000};
    const MathVector offset{0, 0, 0};
    Fx_DrawModelAt(piece, 0, &rotation, &position, &offset, 0);
    // x widened by 8 / 5: 100 becomes 6553 x 100 >> 12 = 159.
    EXPECT_EQ(Packet(0, 9),
              (std::vector<uint32_t>{0x09000000, 0x34808080, PacketXY(256, 120), 0x11220304, 0x808080,
                                     PacketXY(256, 220), 0x33440506, 0x808080, PacketXY(415, 120), 0x00000708}));
    EXPECT_EQ(NextOffset(), 40u);
    EXPECT_EQ(pool->count, 0u);
    EXPECT_EQ(PacketLinkOf(table[1]), POOL_DATA);
    EXPECT_EQ(Gte_ReadControl(GTE_TRZ), before); // the caller's matrix comes back

    // Translucent, moved by a turned offset: a quarter turn about z takes (0, 50, 0) to x.
    const MathVector quarter{0, 0, 1024};
    const MathVector up{0, 50, 0};
    Fx_DrawModelAt(piece, 0, &quarter, &position, &up, 1);
    const std::vector<uint32_t> turned = Packet(40, 9);
    EXPECT_EQ(turned[1], 0x36909090u);
    EXPECT_EQ(turned[4], 0x909090u);
    EXPECT_NE(turned[2], PacketXY(256, 120));

    pool->end = HostPointerOf<uint8_t>(pool->next.address + 40);
    Fx_DrawModelAt(piece, 0, &rotation, &position, &offset, 0);
    Fx_DrawModelAt(piece, 1, &rotation, &position, &offset, 0);
    EXPECT_EQ(NextOffset(), 80u);
}

} // namespace

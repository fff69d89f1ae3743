#include "render/effects/primitives.h"

#include "engine/core/fixed_math.h"
#include "platform/api/gte.h"
#include "platform/cradle/gpu.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_matrix.h"
#include "render/vram.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/test_files.h"
#include "tests/support/tim_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A small pool and a table in console RAM, as the frame's are.
constexpr uint32_t POOL_ADDRESS = 0x80180000;
constexpr uint32_t POOL_DATA = POOL_ADDRESS + 12;
constexpr uint32_t POOL_BYTES = 4096;
constexpr uint32_t TABLE_ADDRESS = 0x80170000;

class PrimitivesTest : public testing::Test {
protected:
    void SetUp() override
    {
        Test_MapConsoleMemory();
        pool = HostPointerOf<PrimPool>(POOL_ADDRESS);
        ResetPool();
        table = HostPointerOf<PacketTag>(TABLE_ADDRESS);
        std::fill_n(table, ORDERING_TABLE_ENTRIES, PACKET_END_LINK);
        Gte_InitGeometry();
        savedPool = Game_GetTracker()->primPool;
        Game_GetTracker()->primPool = pool;
        Vram_Init();
    }
    void TearDown() override
    {
        Gte_InitGeometry();
        Game_GetTracker()->primPool = savedPool;
        Vram_Init();
    }

    void ResetPool(uint32_t room = POOL_BYTES)
    {
        pool->count = 0;
        pool->next = HostPointerOf<uint8_t>(POOL_DATA);
        pool->end = HostPointerOf<uint8_t>(POOL_DATA + room);
    }
    // The packet at this byte of the pool's data.
    static std::vector<uint32_t> Packet(uint32_t offset, uint32_t words) { return PacketAt(POOL_DATA + offset, words); }
    uint32_t NextOffset() const { return pool->next.address - POOL_DATA; }

    // Projection with a quotient of exactly 1: screen = (256, 120) + (x, y) at depth 1000.
    static void ExactProjection(int16_t yScale = 4096)
    {
        MathMatrix matrix{};
        matrix.m = {{{4096, 0, 0}, {0, yScale, 0}, {0, 0, yScale}}};
        matrix.t = {0, 0, 1000};
        Hasm_SetRotationMatrix(&matrix);
        Hasm_SetTranslation(&matrix);
        Gte_WriteControl(256 << 16, GTE_OFX);
        Gte_WriteControl(120 << 16, GTE_OFY);
        Gte_WriteControl(1000, GTE_H);
        Gte_WriteControl(0, GTE_DQA);
        Gte_WriteControl(0, GTE_DQB);
    }

    PrimPool* pool = nullptr;
    PrimPool* savedPool = nullptr;
    PacketTag* table = nullptr;
};

TEST_F(PrimitivesTest, FlatAndFadeQuadsAreLinkedAtTheirEntry)
{
    const uint32_t colour = 0xFF332211; // the top byte gives way to the code
    uint32_t* flat = Draw_FlatQuad(&colour, 0, 0, 512, 0, 0, 240, 512, 240, pool, &table[5]);
    EXPECT_EQ(flat, HostPointerOf<uint32_t>(POOL_DATA));
    EXPECT_EQ(Packet(0, 5),
              (std::vector<uint32_t>{0x05000000, 0x28332211, 0x00000000, 0x00000200, 0x00F00000, 0x00F00200}));
    uint32_t* fade = Draw_FadeQuad(-1, 2, 3, -4, 5, 6, 7, 8, 0x10, 0x20, 0x130, 2, pool, &table[5]);
    EXPECT_EQ(fade, HostPointerOf<uint32_t>(POOL_DATA + 24));
    EXPECT_EQ(Packet(24, 6), (std::vector<uint32_t>{0x06000000, 0xE1000248, 0x2A302010, 0x0002FFFF, 0xFFFC0003,
                                                    0x00060005, 0x00080007}));
    EXPECT_EQ(pool->count, 2u);
    EXPECT_EQ(NextOffset(), 52u);
    // Later packets of one entry come first.
    EXPECT_EQ(PacketLinkOf(table[5]), POOL_DATA + 24);
    EXPECT_EQ(PacketLinkOf(fade[0]), POOL_DATA);
    EXPECT_EQ(flat[0] & 0xFFFFFF, PACKET_END_LINK);

    // Without 48 bytes of room: the end less 48, nothing written.
    ResetPool(48);
    EXPECT_EQ(Draw_FlatQuad(&colour, 0, 0, 1, 0, 0, 1, 1, 1, pool, &table[6]), HostPointerOf<uint32_t>(POOL_DATA));
    EXPECT_EQ(Draw_FadeQuad(0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, pool, &table[6]), HostPointerOf<uint32_t>(POOL_DATA));
    EXPECT_EQ(pool->count, 0u);
    EXPECT_EQ(table[6], PACKET_END_LINK);
}

TEST_F(PrimitivesTest, HaloQuadCornersFadeTowardBlack)
{
    const HaloPoint p[4] = {{10, 20, 0}, {-30, 40, 1024}, {50, -60, 2048}, {70, 80, HALO_FADE_BLACK}};
    Draw_HaloQuad(pool, table, 7, 0x003264C8, &p[0], &p[1], &p[2], &p[3]);
    EXPECT_EQ(Packet(0, 9), (std::vector<uint32_t>{0x09000000, 0xE1000620, 0x3A3264C8, 0x0014000A, 0x00254B96,
                                                   0x0028FFE2, 0x00193264, 0xFFC40032, 0x00000000, 0x00500046}));
    // Bit 24 asks for subtraction and never reaches the packet.
    Draw_HaloQuad(pool, table, 7, HALO_SUBTRACTIVE | 0x003264C8, &p[0], &p[1], &p[2], &p[3]);
    EXPECT_EQ(Packet(40, 2)[1], 0xE1000640u);
    EXPECT_EQ(Packet(40, 2)[2], 0x3A3264C8u);
    EXPECT_EQ(pool->count, 2u);
    EXPECT_EQ(PacketLinkOf(table[7]), POOL_DATA + 40);

    ResetPool(47);
    Draw_HaloQuad(pool, table, 8, 0xFFFFFF, &p[0], &p[1], &p[2], &p[3]);
    EXPECT_EQ(NextOffset(), 0u);
    EXPECT_EQ(table[8], PACKET_END_LINK);
}

TEST_F(PrimitivesTest, ARoundGlowIsWiderOnScreenThanTall)
{
    // Angle 0, both sizes 100 at depth 320: the axes are (0, -100) and (-213, 0) once widened
    // by 512 / 240; the diagonals Q = (-160, -75) and R = (159, -75).
    HaloPoint centre{256, 120, 999};
    Draw_GlowHalo(&centre, 320, pool, table, 30, 0x00FFFFFF, 100, 100, 0);
    EXPECT_EQ(centre.fade, 0);
    EXPECT_EQ(pool->count, 4u);
    const uint32_t white = 0xFFFFFF;
    auto xy = [](int x, int y) { return PacketXY(x, y); };
    const std::vector<std::vector<uint32_t>> quads = {
        {xy(43, 120), xy(96, 45), xy(256, 120), xy(256, 20)},
        {xy(43, 120), xy(256, 120), xy(97, 195), xy(256, 220)},
        {xy(256, 20), xy(415, 45), xy(256, 120), xy(469, 120)},
        {xy(256, 220), xy(256, 120), xy(416, 195), xy(469, 120)},
    };
    const int centreCorner[4] = {2, 1, 2, 1};
    for (uint32_t q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        const std::vector<uint32_t> packet = Packet(q * 40, 9);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(packet[3 + size_t(k) * 2], quads[q][size_t(k)]) << k;
            const uint32_t rgb = packet[2 + size_t(k) * 2] & 0xFFFFFF;
            EXPECT_EQ(rgb, k == centreCorner[q] ? white : 0u) << k;
        }
    }
    EXPECT_EQ(PacketLinkOf(table[30]), POOL_DATA + 120);

    // Behind the eye or past the table: nothing, but the centre still turns full colour.
    ResetPool();
    centre.fade = 5;
    Draw_GlowHalo(&centre, 0, pool, table, 30, white, 100, 100, 0);
    EXPECT_EQ(centre.fade, 0);
    Draw_GlowHalo(&centre, 320, pool, table, ORDERING_TABLE_ENTRIES, white, 100, 100, 0);
    EXPECT_EQ(pool->count, 0u);
    EXPECT_EQ(NextOffset(), 0u);
}

TEST_F(PrimitivesTest, TheShadowRingHasRadius128)
{
    Draw_BuildShadowRing();
    const int16_t expected[11][2] = {{128, 0},    {103, 75},   {39, 121},  {-39, 121}, {-103, 75}, {-128, 0},
                                     {-103, -75}, {-39, -121}, {39, -121}, {103, -75}, {128, 0}};
    const int16_t* ring = Draw_ShadowRing();
    for (int k = 0; k < SHADOW_RING_POINTS; ++k) {
        EXPECT_EQ(ring[k * 4], expected[k][0]) << k;
        EXPECT_EQ(ring[k * 4 + 1], expected[k][1]) << k;
        EXPECT_EQ(ring[k * 4 + 2], 0) << k;
    }
}

TEST_F(PrimitivesTest, TheShadowFanDarkensTheGroundFromItsCentre)
{
    Draw_BuildShadowRing();
    // Mirrored in y so that the ring turns clockwise on screen and its slices face the eye.
    ExactProjection(-4096);
    uint8_t* next = Draw_ShadowFan(pool, 0, table, 2048);
    EXPECT_EQ(next, pool->next.get());
    ASSERT_EQ(pool->count, 10u);
    EXPECT_EQ(NextOffset(), 320u);
    const int16_t* ring = Draw_ShadowRing();
    for (uint32_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        // The depth cue gives 0 here; the floor 2048 takes the grey halfway to the black far colour.
        EXPECT_EQ(Packet(k * 32, 7), (std::vector<uint32_t>{0x07000000, 0xE1000640, 0x32303030, PacketXY(256, 120), 0,
                                                            PacketXY(256 + ring[k * 4], 120 - ring[k * 4 + 1]), 0,
                                                            PacketXY(256 + ring[k * 4 + 4], 120 - ring[k * 4 + 5])}));
    }
    // The average depth 341 x 3000 >> 12: entry 249.
    EXPECT_EQ(PacketLinkOf(table[249]), POOL_DATA + 9 * 32);

    // Unmirrored, every slice faces away and nothing is drawn; a full pool stops the fan.
    ResetPool();
    ExactProjection();
    Draw_ShadowFan(pool, 0, table, 2048);
    EXPECT_EQ(pool->count, 0u);
    ResetPool(48 + 3 * 32);
    ExactProjection(-4096);
    Draw_ShadowFan(pool, 0, table, 2048);
    EXPECT_EQ(pool->count, 4u);
}

// A model of faces in static data, where console words may point.
ModelFace g_faces[5];
Model g_model;

TEST_F(PrimitivesTest, APlaneCutsEachFaceAlongALine)
{
    // Plane-space vertices: x, y, z (the distance from the plane), spare.
    const int16_t vertices[] = {0, 0, 10, 0, 100, 0, -10, 0, 0, 100, -10, 0, 0, 0, 0, 0, 50, 50, 20, 0};
    g_faces[0] = {{0, 1, 2}, 0, 0, nullptr};    // one vertex in front: cut from 50,0 to 0,50
    g_faces[1] = {{1, 2, 1}, 0, 0, nullptr};    // all behind: nothing
    g_faces[2] = {{0, 1, 2}, 0, 0x10, nullptr}; // hidden: skipped
    g_faces[3] = {{3, 1, 4}, 0, 0, nullptr};    // a vertex on the plane counts as in front
    g_model = {};
    g_faces[4] = {{0, 1, 9}, 0, 0, nullptr}; // past the vertices: skipped
    g_model.vertexCount = 5;
    g_model.faceCount = 5;
    g_model.faces = g_faces;
    ExactProjection();
    MathMatrix matrix{};
    matrix.m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
    matrix.t = {0, 0, 1000};
    uint8_t* next = Draw_ClipTrianglesAtPlane(&g_model, vertices, &matrix, pool, table, 0x00FF8040, 0);
    EXPECT_EQ(next, pool->next.get());
    EXPECT_EQ(NextOffset(), 32u);
    EXPECT_EQ(pool->count, 0u); // lines are not counted
    EXPECT_EQ(Packet(0, 3), (std::vector<uint32_t>{0x03000000, 0x40FF8040, PacketXY(306, 120), PacketXY(256, 170)}));
    // Face 3: it leaves at vertex 3 itself and comes back across 1 -> 4 at (100, 0) + (-50, 50) x 10 / 30,
    // each quotient truncated: (84, 16).
    EXPECT_EQ(Packet(16, 3), (std::vector<uint32_t>{0x03000000, 0x40FF8040, PacketXY(256, 120), PacketXY(340, 136)}));
    // Depth 1000: entry 1000 / 4 - 2.
    EXPECT_EQ(PacketLinkOf(table[248]), POOL_DATA + 16);

    // Too deep for the table, or sparks: no line.
    ResetPool();
    matrix.t = {0, 0, 12288};
    Draw_ClipTrianglesAtPlane(&g_model, vertices, &matrix, pool, table, 0x00FF8040, 0);
    matrix.t = {0, 0, 1000};
    Draw_ClipTrianglesAtPlane(&g_model, vertices, &matrix, pool, table, 0x00FF8040, PLANE_CUT_SPARKS);
    EXPECT_EQ(NextOffset(), 0u);
}

// Picture records in static data: their blocks point back at them.
ImageRecord g_image;
ImageRecord g_direct;

TEST_F(PrimitivesTest, PicturesTakeAFrontEndBlockAndDrawOneToOne)
{
    ImageRecord& image = g_image;
    ImageRecord& direct = g_direct;
    Vram_SplitPages();
    // A 4-bit picture 8 units (32 texels) wide takes 16 units and a row for its palette.
    std::array<uint16_t, 16> palette{};
    for (uint16_t i = 0; i < 16; ++i)
        palette[i] = uint16_t(0x100 + i);
    std::vector<uint8_t> indices(32 * 4);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t(i % 16);
    const std::vector<uint8_t> tim = Tim_Write4Bit(32, 4, palette, indices);
    ASSERT_EQ(Draw_LoadTimImage(tim.data(), uint32_t(tim.size()), &image), 1);
    const VramNode* node = image.node;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->x, 512);
    EXPECT_EQ(node->y, 0);
    EXPECT_EQ(node->w, 16);
    EXPECT_EQ(node->h, 5);
    EXPECT_EQ(node->owner.get(), &image);
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 4);
    EXPECT_EQ(image.shift, 2);
    EXPECT_EQ(image.texturePage, 0x0008);
    EXPECT_EQ(image.palette, (4 << 6) | 32);
    uint16_t word = 0;
    Gpu_StoreImage(&word, 512, 0, 1, 1);
    EXPECT_EQ(word, 0x3210); // texels 0-3, low nibble first
    Gpu_StoreImage(&word, 512 + 15, 4, 1, 1);
    EXPECT_EQ(word, 0x10F);

    Draw_SpriteFromImage(&image, 100, 50, &table[2]);
    EXPECT_EQ(Packet(0, 9), (std::vector<uint32_t>{0x09000000, 0x2D000000, PacketXY(100, 50), PacketUV(0, 0, 0x120),
                                                   PacketXY(131, 50), PacketUV(31, 0, 0x0008), PacketXY(100, 53),
                                                   PacketUV(0, 3), PacketXY(131, 53), PacketUV(31, 3)}));
    EXPECT_EQ(pool->count, 1u);
    EXPECT_EQ(PacketLinkOf(table[2]), POOL_DATA);

    // A direct-colour picture: no palette, 15-bit page.
    const std::vector<uint16_t> pixels(20 * 3, 0x7FFF);
    ASSERT_EQ(Draw_LoadTimImage(Tim_Write16Bit(20, 3, pixels).data(), 20 * 3 * 2 + 20, &direct), 1);
    const VramNode* directNode = direct.node;
    EXPECT_EQ(directNode->w, 20);
    EXPECT_EQ(directNode->h, 3);
    EXPECT_EQ(direct.shift, 0);
    EXPECT_EQ(direct.texturePage, 0x100 | directNode->x / 64);

    Draw_FreeImage(&image);
    EXPECT_FALSE(image.node);
    for (const VramNode* n = Vram_UsedList(); n; n = n->next)
        EXPECT_NE(n, node);
}

TEST_F(PrimitivesTest, MalformedOrHomelessPicturesAreNotUploaded)
{
    std::array<uint16_t, 16> palette{};
    const std::vector<uint8_t> indices(64 * 8, 1);
    std::vector<uint8_t> tim = Tim_Write4Bit(64, 8, palette, indices);
    ImageRecord& image = g_image;
    // No front-end area yet: no block.
    EXPECT_EQ(Draw_LoadTimImage(tim.data(), uint32_t(tim.size()), &image), 0);
    EXPECT_FALSE(image.node);
    Vram_SplitPages();
    for (uint32_t cut : {0u, 7u, 60u, uint32_t(tim.size() - 1)}) {
        EXPECT_EQ(Draw_LoadTimImage(tim.data(), cut, &image), 0) << cut;
        EXPECT_FALSE(image.node);
    }
    EXPECT_EQ(Vram_UsedList(), nullptr);
    Draw_SpriteFromImage(&image, 0, 0, &table[0]);
    EXPECT_EQ(pool->count, 0u);
}

TEST_F(PrimitivesTest, PictureRecordsFollowTheirBlockThroughCompactionAndLoseItAtANewGame)
{
    Vram_SplitPages();
    const std::vector<uint16_t> first(64 * 8, 0x1111);
    const std::vector<uint16_t> second(32 * 8, 0x2222);
    const std::vector<uint8_t> a = Tim_Write16Bit(64, 8, first);
    const std::vector<uint8_t> b = Tim_Write16Bit(32, 8, second);
    ASSERT_EQ(Draw_LoadTimImage(a.data(), uint32_t(a.size()), &g_image), 1);
    ASSERT_EQ(Draw_LoadTimImage(b.data(), uint32_t(b.size()), &g_direct), 1);
    const VramNode* moved = g_direct.node;
    ASSERT_NE(moved->x, 512);
    Draw_FreeImage(&g_image);

    Vram_Rearrange(0);
    const VramNode* node = g_direct.node;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->x, 512);
    EXPECT_EQ(node->y, 0);
    EXPECT_EQ(node->owner.get(), &g_direct);
    EXPECT_EQ(Vram_UsedList(), node);
    uint16_t word = 0;
    Gpu_StoreImage(&word, 512, 0, 1, 1);
    EXPECT_EQ(word, 0x2222);

    // A new game takes the front-end area away: the record keeps no block to free.
    Vram_FreeTemporary();
    EXPECT_FALSE(g_direct.node);
    Draw_FreeImage(&g_direct);
    EXPECT_EQ(Vram_UsedList(), nullptr);
}

} // namespace

// The plane path's polygon pass over plane-space vertices given by hand: which pieces of a
// polygon each side mask draws, the keep-side flag, cut points, and triangles the GTE drops.
#include "render/translated/hasm_models.h"

#include "engine/core/memory_pool.h"
#include "engine/level/model.h"
#include "tests/support/model_scene.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t WHITE_FLAT = 0x20FFFFFF;

struct PlaneScene {
    ModelScene scene;
    int16_t* positions; // 4 half-words a vertex, colours from byte 4224
};

// One unlit flat polygon A, B, C (facing the camera) at plane distances za, zb, zc.
PlaneScene Polygon(int16_t za, int16_t zb, int16_t zc)
{
    ObjectFace face;
    face.a = 0;
    face.b = 1;
    face.c = 2;
    face.flags = FACE_UNLIT;
    face.colour = WHITE_FLAT;
    PlaneScene p{ModelScene_Start(ModelScene_OneSegment({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {face})), nullptr};
    auto* work = static_cast<uint8_t*>(Mem_Alloc(HASM_PLANE_COLOURS_OFFSET + 4 * 3, MEM_TYPE_GAME_LOOP));
    std::memset(work, 0, HASM_PLANE_COLOURS_OFFSET + 4 * 3);
    p.positions = reinterpret_cast<int16_t*>(work);
    const int16_t corners[3][3] = {{-100, -100, za}, {0, 100, zb}, {100, -100, zc}};
    for (int k = 0; k < 3; ++k)
        std::memcpy(p.positions + 4 * k, corners[k], 6);
    return p;
}

std::vector<DrawnPacket> Draw(PlaneScene& p, bool keepSide)
{
    g_HasmModel.keepSide = keepSide;
    ModelScene& s = p.scene;
    s.pool->next = Hasm_DrawModelPolygonsPlane(s.model, nullptr, reinterpret_cast<const uint8_t*>(p.positions),
                                               &s.camera, s.pool, s.table);
    g_HasmModel.keepSide = 0;
    return ModelScene_Packets(s);
}

uint32_t XY(int32_t x, int32_t y)
{
    return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF);
}

TEST(HasmModelPlane, ThePiecesOfEachSideMask)
{
    struct Case {
        const char* what;
        int16_t z[3];
        size_t withoutKeep, withKeep;
    };
    const Case cases[] = {
        {"wholly in front", {10, 20, 30}, 1, 1},
        {"wholly behind", {-10, -20, 0}, 0, 1},
        {"one corner in front", {100, -100, -100}, 1, 3},
        {"two corners in front", {100, 100, -100}, 2, 3},
        {"one in front, the other two on the plane", {5, 0, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        PlaneScene plain = Polygon(c.z[0], c.z[1], c.z[2]);
        EXPECT_EQ(Draw(plain, false).size(), c.withoutKeep) << c.what;
        PlaneScene kept = Polygon(c.z[0], c.z[1], c.z[2]);
        EXPECT_EQ(Draw(kept, true).size(), c.withKeep) << c.what;
    }
}

TEST(HasmModelPlane, ACornerOnThePlaneCountsAsBehindAndTheCutsLieOnTheEdges)
{
    // z = (5, 0, 0): both cut points fall on B and C, so the front piece is the polygon itself.
    PlaneScene p = Polygon(5, 0, 0);
    const std::vector<DrawnPacket> packets = Draw(p, false);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].words[0], WHITE_FLAT);
    EXPECT_EQ(packets[0].words[2], XY(256, 152)); // B at (0, 100) and distance 1000
    // The GTE's reciprocal lies just above 1 / z, so a point 32 left or above the centre lands
    // one pixel further.
    EXPECT_EQ(packets[0].words[3], XY(288, 87)); // C at (100, -100)

    // Half way along A-B and A-C for z = (100, -100, -100).
    PlaneScene half = Polygon(100, -100, -100);
    const std::vector<DrawnPacket> front = Draw(half, false);
    ASSERT_EQ(front.size(), 1u);
    EXPECT_EQ(front[0].words[2], XY(256 - 17, 120)); // P = (-50, 0, 0)
    EXPECT_EQ(front[0].words[3], XY(256, 87));       // Q = (0, -100, 0)
}

TEST(HasmModelPlane, TheBehindPieceIsSemiTransparentAndAnOverflowingTriangleIsDropped)
{
    PlaneScene behind = Polygon(-10, -20, -30);
    const std::vector<DrawnPacket> packets = Draw(behind, true);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].words[0] >> 24, 0x22u);

    // A corner at distance 0 from the eye divides by zero: the whole triangle goes.
    PlaneScene overflow = Polygon(-1000, -20, -30);
    EXPECT_TRUE(Draw(overflow, true).empty());
}

TEST(HasmModelPlane, AFullPoolStopsBeforeTheNextPolygon)
{
    PlaneScene p = Polygon(10, 20, 30);
    p.scene.pool->end = p.scene.pool->next;
    EXPECT_TRUE(Draw(p, true).empty());
}

} // namespace

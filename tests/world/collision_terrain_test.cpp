#include "world/collision_terrain.h"

#include "tests/world/collision_world.h"

namespace {

class TerrainCheck : public CollisionWorld {
protected:
    int32_t Check(const LevelDescription& description)
    {
        Stream_ClearUnits();
        Level* level = PlaceUnit(description, 0);
        return Stream_CheckLevel(level, Mem_BlockSize(level));
    }

    static LevelDescription Floor()
    {
        LevelDescription floor;
        LevelWriter_AddFace(floor, {{{-500, -500, 0}, {500, -500, 0}, {500, 500, 0}}});
        return floor;
    }

    // A tree of count nodes in a chain (each one's back child the next), ending in the floor's leaf.
    static LevelBspTree Chain(int32_t count)
    {
        LevelBspTree tree;
        for (int32_t n = 0; n < count; ++n)
            tree.nodes.push_back({{0, 0, 4096}, 100, -1, n + 1});
        tree.leaves.push_back({0, 1});
        return tree;
    }
};

TEST_F(TerrainCheck, HostileTreesAreRefusedAtLoad)
{
    LevelDescription deep = Floor();
    deep.trees = {Chain(BSP_STACK_LIMIT - 2)};
    EXPECT_EQ(Check(deep), 1);
    deep.trees = {Chain(BSP_STACK_LIMIT + 10)};
    EXPECT_EQ(Check(deep), 1); // one child a level never grows the walk's stack
    // A second child at every level (all the one leaf) leaves a record waiting per level.
    for (LevelBspNode& node : deep.trees[0].nodes)
        node.front = int32_t(deep.trees[0].nodes.size());
    EXPECT_EQ(Check(deep), 0);

    LevelDescription cyclic = Floor();
    cyclic.trees = {Chain(3)};
    cyclic.trees[0].nodes[2].back = 0;
    EXPECT_EQ(Check(cyclic), 0);

    LevelDescription outside = Floor();
    outside.trees = {Chain(2)};
    outside.trees[0].nodes[1].front = -2;
    EXPECT_EQ(Check(outside), 0);

    LevelDescription faces = Floor();
    faces.trees = {Chain(1)};
    faces.trees[0].leaves[0].faceCount = 2; // one more than the terrain holds
    faces.trees[0].leaves[0].computeBox = false;
    EXPECT_EQ(Check(faces), 0);
}

TEST_F(TerrainCheck, FacesReachOnlyTheirOwnNormalsAttributesAndSignalLists)
{
    LevelDescription good = Floor();
    LevelWriter_AddLeafTree(good, 0);
    good.attributes = {0x2000};
    good.faces[0].attribute = 0;
    EXPECT_EQ(Check(good), 1);
    Level* placed = PlaceUnit(good, 1);
    TerrainFace& face = placed->terrain->faces.get()[0];
    face.attribute = 5000; // 60000 bytes on: past the block
    EXPECT_EQ(Stream_CheckLevel(placed, Mem_BlockSize(placed)), 0);
    face.attribute = 0;
    face.normal = -30000;
    EXPECT_EQ(Stream_CheckLevel(placed, Mem_BlockSize(placed)), 0);
    face.normal = 1;
    EXPECT_EQ(Stream_CheckLevel(placed, Mem_BlockSize(placed)), 1);
    LevelDescription signal = good;
    signal.signalLists = {{1, {{0, {1}}}}, {2, {{0, {2}}}}};
    signal.faces[0].signalList = 1;
    EXPECT_EQ(Check(signal), 1);
    Level* level = PlaceUnit(signal, 0);
    // Into the middle of a list: refused.
    level->terrain->faces.get()[0].attribute = 4;
    EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 0);
}

TEST_F(TerrainCheck, AMalformedTreeEndsItsWalkWithoutAHit)
{
    LevelDescription cyclic = Floor();
    cyclic.trees = {Chain(2)};
    cyclic.trees[0].nodes[1].back = 0; // never reaches the floor, round and round
    Level* level = PlaceUnit(cyclic, 0);
    MathVector start{100, -100, 500}, end{100, -100, -500};
    TerrainSegment segment{&start, &end, 0, nullptr, 0, 0, PLANE_MODE_MATERIAL, {}, nullptr, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(Collide_TerrainSegment(level->terrain, &segment), nullptr);
    EXPECT_EQ(Collide_TerrainSegment(level->terrain, &segment), nullptr);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(end.z, -500);
    EXPECT_NE(output.find("[brenmoriat] collision: the BSP tree"), std::string::npos);
    EXPECT_EQ(output.find('\n'), output.size() - 1); // one line for both walks
}

struct TriangleCase {
    MathVector point;
    int32_t inside;
};

// A normal from the vertices shifts each product of the cross product by 12 before taking their
// difference; then the largest component is scaled to 4096. The values were worked out by hand.
TEST_F(TerrainCheck, AFaceNormalFromItsVerticesShiftsEachProduct)
{
    const struct {
        MathVector b, c;
        MathVector normal;
    } cases[] = {
        // Products (0, 300000), (0, 500000), (1000000, 0): (-73, -122, 244).
        {{1000, 0, 300}, {0, 1000, 500}, {-1225, -2048, 4096}},
        // Products (0, 64), (0, 64), (4096, 0): (0, 0, 1); the differences shifted would give -1s.
        {{64, 0, 1}, {0, 64, 1}, {0, 0, 4096}},
    };
    for (const auto& c : cases) {
        LevelDescription face;
        LevelWriter_AddFace(face, {{{0, 0, 0}, {c.b.x, c.b.y, c.b.z}, {c.c.x, c.c.y, c.c.z}}});
        Stream_ClearUnits();
        const Terrain* terrain = PlaceUnit(face, 0)->terrain;
        MathVector normal{};
        Collide_FaceNormalFromVertices(terrain, &terrain->faces.get()[0], &normal);
        EXPECT_EQ(normal.x, c.normal.x) << c.b.x;
        EXPECT_EQ(normal.y, c.normal.y) << c.b.x;
        EXPECT_EQ(normal.z, c.normal.z) << c.b.x;
    }
}

TEST_F(TerrainCheck, TriangleContainmentCountsVerticesAndEdgesAsInside)
{
    const MathVector a{0, 0, 0}, b{1000, 0, 0}, c{0, 1000, 0};
    const TriangleCase cases[] = {
        {{100, 100, 0}, 1},
        {{600, 600, 0}, 0},
        {{0, 0, 0}, 1},
        {{1000, 0, 0}, 1},
        {{500, 0, 0}, 1},
        {{500, 500, 0}, 1},
        {{-1, 500, 0}, 0},
        {{1001, 0, 0}, 0},
        {{0, 1001, 0}, 0},
        // On an edge at the ray's own u both ends count as crossed: outside.
        {{0, 500, 0}, 0},
    };
    for (const TriangleCase& t : cases) {
        const MathVector up{0, 0, 4096};
        EXPECT_EQ(Collide_PointInTriangle(&a, &b, &c, &t.point, &up), t.inside) << t.point.x << ", " << t.point.y;
    }
}

// The upright form looks along y whatever the triangle's own lie: a sloping triangle is tested
// in x and z, and the height of the point plays no part.
TEST_F(TerrainCheck, UprightContainmentIgnoresTheHeights)
{
    const MathVector a{0, 0, 0}, b{1000, 500, 0}, c{0, -300, 1000};
    const TriangleCase cases[] = {
        {{100, 9999, 100}, 1}, {{100, -9999, 100}, 1}, {{600, 0, 600}, 0},   {{1000, -7, 0}, 1},
        {{500, 3000, 0}, 1},   {{-1, 0, 500}, 0},      {{300, 250, 1001}, 0}, {{499, 0, 499}, 1},
    };
    for (const TriangleCase& t : cases)
        EXPECT_EQ(Collide_PointInTriangleUp(&a, &b, &c, &t.point), t.inside)
            << t.point.x << ", " << t.point.y << ", " << t.point.z;
}

} // namespace

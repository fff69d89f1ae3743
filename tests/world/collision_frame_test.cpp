/*
 * Runs whole-frame collision passes over small hand-built worlds and checks what they report.
 * Shape places an instance with a recording hook, a pass calls that hook for each contact, and the
 * copies gathered in s_seen are compared with values worked out by hand. The list is shared by the
 * tests, so it is cleared before each test and again between passes. The instance and terrain
 * passes are steered through the current and old matrices, the signal pass through position and
 * oldPosition. The last tests call the signal face collector and the segment switches directly.
 */
#include "world/collision.h"

#include "engine/level/terrain_signals.h"
#include "world/collision_terrain.h"
#include "tests/world/collision_world.h"

#include <vector>

namespace {

// One hook call: the instance whose hook ran and the collision record it was given.
struct Seen {
    Instance* instance;
    CollisionInfo info;
};
std::vector<Seen> s_seen;

// A plain function, because its address is stored in the instance as a word and so it can carry no
// state of its own; that is why s_seen lives outside the fixture.
void RecordHook(Instance* instance, GameTracker*)
{
    // The record is copied by value, so a later report cannot change an entry already made. The
    // pointers inside it still refer to the live instances and level.
    s_seen.push_back({instance, *static_cast<const CollisionInfo*>(instance->collision.get())});
}

class FrameCollision : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        s_seen.clear();
    }

    // An instance whose one segment holds the shapes, with the recording hook.
    Instance* Shape(uint32_t objectFlags, ObjectHitSegment segment, MathVector at, MathVector before,
                    ObjectModelEntry model = {})
    {
        ObjectDescription description;
        description.name = "shape";
        description.flags = objectFlags;
        model.segments = {segment};
        // Segments and radius replace whatever the caller's model held; only its other parts, such
        // as vertices and normals, are kept. The radius reaches well past the shapes used here.
        model.boundingRadius = 1000;
        description.models = {model};
        Instance* instance = Place(description, at, before);
        instance->collideHook = FunctionWordOf(&RecordHook);
        return instance;
    }

    static ObjectHitSegment Sphere(uint16_t radius)
    {
        ObjectHitSegment segment;
        segment.sphereShapes = {{{0, 0, 0}, radius}};
        return segment;
    }
};

constexpr uint32_t SET_A = 0x1 | 0x40;   // category 12
constexpr uint32_t SET_B = 0x40;         // category 4
constexpr uint32_t SET_C = 0x1 | 0x20;   // category 10
constexpr uint32_t TERRAIN = 0x1 | 0x80; // category 9, an odd list

TEST_F(FrameCollision, SpheresPushApartBothWaysAndTouchingSpheresDoNot)
{
    Instance* a = Shape(SET_A, Sphere(100), {0, 0, 0}, {0, 0, 0});
    Instance* b = Shape(SET_A, Sphere(100), {150, 0, 0}, {150, 0, 0});
    Collide_AllInstances(list);
    // d = -150 along x: 32 x its approximate length is 4500, so the push is
    // -150 x (200 - 140) x 32 / 4500 = -64. Each ordered pair reports to both hooks.
    ASSERT_EQ(s_seen.size(), 4u);
    // The order of the four reports is left open: each is judged by whose hook ran, which also
    // decides the sign of the push.
    for (const Seen& seen : s_seen) {
        const bool isA = seen.instance == a;
        EXPECT_EQ(seen.info.code, PAIR_SPHERE_SPHERE);
        EXPECT_EQ(seen.info.receiver.get(), seen.instance);
        EXPECT_EQ(seen.info.hitter.get(), isA ? b : a);
        EXPECT_EQ(seen.info.push.x, isA ? -64 : 64);
        EXPECT_EQ(seen.info.push.y, 0);
    }
    s_seen.clear();
    // The centres are now exactly the sum of the radii apart. The approximate length would be 200
    // x 30 / 32 = 187, still short of 200, so this also pins that contact is not decided by that
    // length.
    b->position = {200, 0, 0};
    static_cast<MathMatrix*>(b->matrices.get())->t = {200, 0, 0};
    Collide_AllInstances(list);
    EXPECT_TRUE(s_seen.empty());
}

TEST_F(FrameCollision, ASphereAgainstABoxAndAModelFaceReportsBothSides)
{
    ObjectHitSegment box;
    box.boxShapes = {{{-100, -100, -100}, {100, 100, 100}}};
    Instance* crate = Shape(SET_B, box, {150, 0, 0}, {150, 0, 0});
    Instance* ball = Shape(SET_C, Sphere(100), {0, 0, 0}, {-200, 0, 0});
    Collide_AllInstances(list);
    // The nearest box point is 50 from the centre (approximate length 46): the centre goes to
    // -100 - 50 x 100 x 32 / 1500 = -206 in box space, 56 further out.
    ASSERT_EQ(s_seen.size(), 2u);
    // Each instance hears of this pair once, and the SET_B one comes first. The same order holds
    // below, where the wall is placed after the ball.
    EXPECT_EQ(s_seen[0].instance, crate);
    EXPECT_EQ(s_seen[0].info.code, PAIR_BOX_BY_SPHERE);
    EXPECT_EQ(s_seen[0].info.side, SIDE_BOX_OWNER);
    EXPECT_EQ(s_seen[0].info.push.x, 56);
    // For a box, point carries the normal on the crate's side: -50 x 4096 / 46 = -4452. It is
    // longer than 4096 because the approximate length is short of the true 50.
    EXPECT_EQ(s_seen[0].info.point.x, -4452);
    EXPECT_EQ(s_seen[1].instance, ball);
    EXPECT_EQ(s_seen[1].info.code, PAIR_SPHERE_BY_BOX);
    EXPECT_EQ(s_seen[1].info.side, SIDE_BOX_SPHERE);
    EXPECT_EQ(s_seen[1].info.push.x, -56);
    MathVector normal;
    ASSERT_EQ(Collide_GetHitNormal(&s_seen[1].info, &normal), 1);
    EXPECT_EQ(normal.x, -4452);

    // A face across x = 250 facing -x (its table row negated), met from the front.
    Instance_Kill(crate);
    // The killed crate has to leave the list before the next pass, or it would stand where the
    // wall is put and add reports of its own.
    Instance_FreeDead(list, 0);
    s_seen.clear();
    ObjectHitSegment faces;
    faces.faceShapes = {{0, 1, 2, 0, -1}};
    ObjectModelEntry model;
    model.vertices = {{{100, -500, -500, 0}}, {{100, 500, -500, 0}}, {{100, 0, 500, 0}}};
    // Row 0 is a filler: the face names its row by a signed index whose sign turns the normal
    // round, and zero has no sign. Index -1 gives row 1 negated, (-4096, 0, 0).
    model.normals = {{0, 0, 0}, {4096, 0, 0}};
    Instance* wall = Shape(SET_B, faces, {150, 0, 0}, {150, 0, 0}, model);
    ball->position = {200, 0, 0};
    static_cast<MathMatrix*>(ball->matrices.get())->t = {200, 0, 0};
    // The ball's leading edge goes from 150 to 300, through the face at 250, so it has to come
    // back by 50.
    static_cast<MathMatrix*>(ball->oldMatrices.get())->t = {50, 0, 0};
    Collide_AllInstances(list);
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].instance, wall);
    EXPECT_EQ(s_seen[0].info.code, PAIR_FACE_BY_SPHERE);
    EXPECT_EQ(s_seen[0].info.side, SIDE_FACE_INTERIOR);
    EXPECT_EQ(s_seen[0].info.push.x, 50);
    // In the wall's own space: 250 - 150 = 100.
    EXPECT_EQ(s_seen[0].info.point.x, 100);
    EXPECT_EQ(s_seen[1].instance, ball);
    EXPECT_EQ(s_seen[1].info.code, PAIR_SPHERE_BY_FACE);
    EXPECT_EQ(s_seen[1].info.side, SIDE_SPHERE_INTERIOR);
    EXPECT_EQ(s_seen[1].info.push.x, -50);
    ASSERT_EQ(Collide_GetHitNormal(&s_seen[1].info, &normal), 1);
    EXPECT_EQ(normal.x, -4096);
}

TEST_F(FrameCollision, ASphereRestsOnAFloorAndSlidesAlongAWall)
{
    LevelDescription room;
    LevelWriter_AddFloor(room, 0, 2000);
    LevelWriter_AddWall(room, 100, 2000);
    Level* level = PlaceUnit(room, 0);
    // Falling 40 into the floor: out by 20, onto it.
    Instance* ball = Shape(TERRAIN, Sphere(100), {-500, 0, 80}, {-500, 0, 120});
    Collide_InstancesWithTerrain(list);
    ASSERT_EQ(s_seen.size(), 1u);
    // A reference into s_seen, valid only until the list is cleared for the next pass.
    const CollisionInfo& floor = s_seen[0].info;
    EXPECT_EQ(floor.code, PAIR_SPHERE_BY_TERRAIN);
    EXPECT_EQ(floor.side, SIDE_FACE_INTERIOR);
    EXPECT_EQ(floor.level.get(), level);
    EXPECT_EQ(floor.hitter.get(), &level->terrain->bsps.get()[0]);
    EXPECT_EQ(floor.treeIndex, 0);
    EXPECT_EQ(floor.push.x, 0);
    EXPECT_EQ(floor.push.z, 20);
    MathVector normal;
    ASSERT_EQ(Collide_GetHitNormal(&floor, &normal), 1);
    EXPECT_EQ(normal.z, 4096);
    // Resting where it was: a sphere that did not move is not pushed, nor one moving away.
    s_seen.clear();
    static_cast<MathMatrix*>(ball->oldMatrices.get())->t = {-500, 0, 80};
    Collide_InstancesWithTerrain(list);
    // The matrix still says z = 80, so an old height of 60 makes this a rise away from the floor,
    // though the sphere still overlaps it by 20.
    static_cast<MathMatrix*>(ball->oldMatrices.get())->t = {-500, 0, 60};
    Collide_InstancesWithTerrain(list);
    EXPECT_TRUE(s_seen.empty());
    // Along the wall 30 inside it: pushed straight out, its slide kept.
    static_cast<MathMatrix*>(ball->matrices.get())->t = {30, 50, 500};
    static_cast<MathMatrix*>(ball->oldMatrices.get())->t = {30, 0, 500};
    Collide_InstancesWithTerrain(list);
    ASSERT_EQ(s_seen.size(), 1u);
    // The floor was written first and took faces 0 and 1, so face 2 is the wall's first.
    EXPECT_EQ(s_seen[0].info.hitterShape.get(), &level->terrain->faces.get()[2]);
    EXPECT_EQ(s_seen[0].info.push.x, -30);
    // The sphere moved 50 along y, and none of that is taken back.
    EXPECT_EQ(s_seen[0].info.push.y, 0);
    EXPECT_EQ(s_seen[0].info.push.z, 0);
}

TEST_F(FrameCollision, APlayerCrossingASignalFaceRunsItsListOnce)
{
    LevelDescription unit;
    unit.signalLists = {{7, {{0, {5}}}}}; // the light group becomes 5
    const int32_t first = LevelWriter_AddFace(unit, {{{-500, -500, 0}, {500, -500, 0}, {500, 500, 0}}});
    // The face names its list by position in signalLists, here 0, whereas Signal_FindList below
    // looks it up by its number, 7.
    unit.faces[size_t(first)].signalList = 0;
    LevelWriter_AddLeafTree(unit, first, TREE_INDEX_SIGNALS);
    Level* level = PlaceUnit(unit, 0);
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    // The player drops from z = 100 to -100 through the face at z = 0, entering from its front.
    // The point (100, -100) lies within the triangle, on the side where y is less than x.
    Instance* player = Shape(0, Sphere(50), {100, -100, -100}, {100, -100, 100});
    Game_GetTracker()->player = player;
    Collide_InstancesWithSignals(list);
    EXPECT_EQ(player->lightGroup, 5);
    const uint8_t* record = Signal_FindList(level, 7);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record[6] & SIGNAL_LIST_FIRED, SIGNAL_LIST_FIRED);
    // Standing still on the far side crosses nothing; nor does coming back from behind.
    player->lightGroup = 0;
    // With both positions at z = -100 the move has no length. The light group was reset first, so
    // a list that ran again would show as 5.
    player->oldPosition = player->position;
    Collide_InstancesWithSignals(list);
    player->oldPosition = {100, -100, -100};
    player->position = {100, -100, 100};
    Collide_InstancesWithSignals(list);
    EXPECT_EQ(player->lightGroup, 0);
}

TEST_F(FrameCollision, NineSignalFacesOnOneMoveGiveTheFirstEight)
{
    LevelDescription unit;
    unit.signalLists = {{7, {{0, {5}}}}};
    // The faces lie at z = 0, -100 and so on to -800, all under the same point, so a move from 50
    // down to -2000 crosses every one.
    for (int16_t z = 0; z < 9; ++z) {
        const int16_t height = int16_t(-100 * z);
        const int32_t face =
            LevelWriter_AddFace(unit, {{{-500, -500, height}, {500, -500, height}, {500, 500, height}}});
        unit.faces[size_t(face)].signalList = 0;
    }
    LevelWriter_AddLeafTree(unit, 0, TREE_INDEX_SIGNALS);
    Level* level = PlaceUnit(unit, 0);
    const MathVector from{100, -100, 50}, to{100, -100, -2000};
    uint8_t* records[16];
    EXPECT_EQ(Collide_CollectSignalFaces(&from, &to, records, SIGNAL_FACES_PER_MOVE, level), 8);
    // The same move with room for 16 finds all nine, so the eight above come from the limit passed
    // in and not from the faces.
    EXPECT_EQ(Collide_CollectSignalFaces(&from, &to, records, 16, level), 9);
}

TEST_F(FrameCollision, SwitchingASegmentsPrimitivesMarksAnInstanceWithNoneOn)
{
    ObjectDescription description;
    description.name = "twin";
    description.models = {{{Sphere(10), Sphere(10)}}};
    Instance* twin = Place(description, {0, 0, 0}, {0, 0, 0});
    // One segment off leaves the other's sphere on, so the instance is not marked yet. The mark
    // comes with the last primitive and goes as soon as one is back.
    Collide_DisableSegmentPrims(twin, 0);
    EXPECT_EQ(twin->flags2 & INSTANCE2_NO_HIT_TABLE, 0u);
    Collide_DisableSegmentPrims(twin, 1);
    EXPECT_NE(twin->flags2 & INSTANCE2_NO_HIT_TABLE, 0u);
    Collide_EnableSegmentPrims(twin, 0);
    EXPECT_EQ(twin->flags2 & INSTANCE2_NO_HIT_TABLE, 0u);
    const HitTableModel& table = twin->hitTable.get()[0];
    // Bit 0 of the tag is each primitive's own switch: segment 0 was turned on again, segment 1
    // was not.
    EXPECT_EQ(table.prims.get()[0].tag & 0x1, 0x1);
    EXPECT_EQ(table.prims.get()[1].tag & 0x1, 0x0);
    const MathVector offset{10, -20, 30};
    Collide_OffsetMatrices(twin, &offset);
    EXPECT_EQ(static_cast<const MathMatrix*>(twin->matrices.get())[1].t[1], -20);
    // The old matrices stay behind, so the offset counts as movement in this frame.
    EXPECT_EQ(static_cast<const MathMatrix*>(twin->oldMatrices.get())[1].t[1], 0);
}

} // namespace

#include "world/collision_probe.h"

#include "engine/core/game_flags.h"
#include "tests/world/collision_world.h"

namespace {

// A crossing's truncated fraction leaves the contact up to a unit short of the plane, on the
// start's side.
constexpr int32_t SHORT = 1;

class Probes : public CollisionWorld {
protected:
    CollideProbe Probe(MathVector from, MathVector to, uint32_t flags = PROBE_TERRAIN, Level* level = nullptr)
    {
        start = from;
        end = to;
        CollideProbe probe{};
        probe.start = &start;
        probe.end = &end;
        probe.flags = flags;
        Collide_Probe(&probe, level);
        return probe;
    }

    MathVector start{}, end{};
};

struct RoomCase {
    const char* name;
    int16_t plane, progress; // the tracker's realm shift
    MathVector from, to;
    MathVector contact;
    MathVector normal;
    int32_t face; // in the description's order: floor 0-1, ceiling 2-3, -x 4-5, +x 6-7, -y 8-9, +y 10-11
};

TEST_F(Probes, ABoxRoomStopsEveryModeAtTheNearestSide)
{
    LevelDescription room;
    LevelWriter_AddBoxRoom(room, 1000);
    Level* level = PlaceUnit(room, 0);
    const TerrainFace* faces = level->terrain->faces;
    const RoomCase cases[] = {
        {"material, down", 0, 1000, {100, 200, 0}, {100, 200, -3000}, {100, 200, -1000}, {0, 0, 4096}, 1},
        {"material, up", 0, 1000, {-100, 300, 0}, {-100, 300, 3000}, {-100, 300, 1000}, {0, 0, -4096}, 2},
        {"spectral, +x", 1, 1000, {0, 10, 20}, {3000, 10, 20}, {1000, 10, 20}, {-4096, 0, 0}, 6},
        {"spectral, -y", 1, 1000, {10, 0, 20}, {10, -5000, 20}, {10, -1000, 20}, {0, 4096, 0}, 8},
        {"shifting, -x", 0, 500, {0, -20, -10}, {-2000, -20, -10}, {-1000, -20, -10}, {4096, 0, 0}, 5},
    };
    for (const RoomCase& c : cases) {
        Game_GetTracker()->plane = c.plane;
        Game_GetTracker()->shiftProgress = c.progress;
        const CollideProbe probe = Probe(c.from, c.to, PROBE_TERRAIN, level);
        EXPECT_EQ(probe.kind, COLLIDE_TERRAIN_FACE) << c.name;
        EXPECT_EQ(probe.index, 0) << c.name;
        EXPECT_EQ(probe.where, level) << c.name;
        EXPECT_EQ(probe.what, &faces[c.face]) << c.name;
        EXPECT_NEAR(end.x, c.contact.x, SHORT) << c.name;
        EXPECT_NEAR(end.y, c.contact.y, SHORT) << c.name;
        EXPECT_NEAR(end.z, c.contact.z, SHORT) << c.name;
        EXPECT_EQ(probe.normal.x, c.normal.x) << c.name;
        EXPECT_EQ(probe.normal.y, c.normal.y) << c.name;
        EXPECT_EQ(probe.normal.z, c.normal.z) << c.name;
    }
    // From outside the room every side is crossed from behind: nothing is hit.
    const CollideProbe outside = Probe({0, 0, -2000}, {0, 0, -500}, PROBE_TERRAIN, level);
    EXPECT_EQ(outside.kind, COLLIDE_NONE);
    EXPECT_EQ(end.z, -500);
}

TEST_F(Probes, FacePlaneEndsAndStartsAndTheNearerOfTwoFaces)
{
    LevelDescription floors;
    // The lower floor comes first in the leaf: the upper one must still win.
    LevelWriter_AddFace(floors, {{{-500, -500, -200}, {500, -500, -200}, {500, 500, -200}}});
    LevelWriter_AddFace(floors, {{{-500, -500, 0}, {500, -500, 0}, {500, 500, 0}}});
    LevelWriter_AddLeafTree(floors, 0);
    Level* level = PlaceUnit(floors, 0);
    const TerrainFace* faces = level->terrain->faces;
    EXPECT_EQ(Probe({100, -100, 500}, {100, -100, -1000}, PROBE_TERRAIN, level).what, &faces[1]);
    EXPECT_NEAR(end.z, 0, SHORT);
    // An end exactly on the plane does not cross; a start on it does.
    EXPECT_EQ(Probe({100, -100, 500}, {100, -100, 0}, PROBE_TERRAIN, level).kind, COLLIDE_NONE);
    EXPECT_EQ(Probe({100, -100, 0}, {100, -100, -100}, PROBE_TERRAIN, level).what, &faces[1]);
    // Both ends behind a face: never a hit, also when faces are crossed from behind.
    MathVector from{100, -100, -50}, to{100, -100, -150};
    CollideProbe probe{};
    probe.start = &from;
    probe.end = &to;
    int16_t backHit = -1;
    EXPECT_EQ(Collide_SegmentTerrain(level->terrain, &probe, 1, &backHit, 0, 0, nullptr), nullptr);
    EXPECT_EQ(backHit, 0);
    from = {100, -100, -300};
    to = {100, -100, 100};
    EXPECT_EQ(Collide_SegmentTerrain(level->terrain, &probe, 1, &backHit, 0, 0, nullptr), &faces[0]);
    EXPECT_EQ(backHit, 1);
    EXPECT_EQ(to.z, -200);
}

TEST_F(Probes, ARampAndALeafWithoutPolygonsBesideASplit)
{
    LevelDescription ramp;
    LevelWriter_AddRamp(ramp, 1000, 1000);
    Level* level = PlaceUnit(ramp, 0);
    const CollideProbe onRamp = Probe({0, 0, 2000}, {0, 0, -2000}, PROBE_TERRAIN, level);
    EXPECT_EQ(onRamp.kind, COLLIDE_TERRAIN_FACE);
    EXPECT_NEAR(end.z, 500, SHORT);
    // Normal of a slope of 1 in 2 along -y: (0, -1, 2) / sqrt 5.
    EXPECT_EQ(onRamp.normal.x, 0);
    EXPECT_EQ(onRamp.normal.y, -1832);
    EXPECT_EQ(onRamp.normal.z, 3664);

    // A split at z = 500 whose front child is a leaf of no faces and whose back child holds a
    // floor at z = 0: the empty leaf is a leaf, not a node with a plane and children.
    LevelDescription split;
    LevelWriter_AddFace(split, {{{-500, -500, 0}, {500, -500, 0}, {500, 500, 0}}});
    LevelBspTree tree;
    tree.nodes.push_back({{0, 0, 4096}, 500, 1, 2});
    tree.leaves.push_back({0, 0});
    tree.leaves.push_back({0, 1});
    split.trees.push_back(tree);
    Level* other = PlaceUnit(split, 1);
    ASSERT_EQ(Stream_CheckLevel(other, Mem_BlockSize(other)), 1);
    EXPECT_EQ(Probe({100, -200, 1000}, {100, -200, -1000}, PROBE_TERRAIN, other).what, other->terrain->faces.get());
    EXPECT_NEAR(end.z, 0, SHORT);
}

TEST_F(Probes, ASplitGridFindsTheCellUnderEveryProbe)
{
    LevelDescription grid;
    LevelWriter_AddGridFloor(grid, 5, 4, 100); // x -250..250, y -200..200
    Level* level = PlaceUnit(grid, 0);
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    const TerrainFace* faces = level->terrain->faces;
    for (int16_t row = 0; row < 4; ++row)
        for (int16_t column = 0; column < 5; ++column) {
            // Below the diagonal of the cell: its first face.
            const int16_t x = int16_t(-250 + 100 * column + 70), y = int16_t(-200 + 100 * row + 20);
            EXPECT_EQ(Probe({x, y, 300}, {x, y, -300}, PROBE_TERRAIN, level).what, &faces[2 * (5 * row + column)])
                << column << ", " << row;
        }
}

TEST_F(Probes, OtherUnitsAreTriedWhenTheOwnMissesSkippingFlaggedRowsFromAFlaggedUnit)
{
    LevelDescription empty;
    LevelWriter_AddFloor(empty, 3000, 100); // far from the probe
    LevelDescription floor;
    LevelWriter_AddFloor(floor, -500, 1000);
    Level* own = PlaceUnit(empty, 0, STREAM_FLAG_WARP_GATE);
    Level* second = PlaceUnit(floor, 1);
    const CollideProbe hit = Probe({0, 0, 0}, {0, 0, -1000}, PROBE_TERRAIN, own);
    EXPECT_EQ(hit.where, second);
    EXPECT_EQ(end.z, -500);
    Stream_Units()[1].flags = STREAM_FLAG_WARP_GATE;
    const CollideProbe miss = Probe({0, 0, 0}, {0, 0, -1000}, PROBE_TERRAIN, own);
    EXPECT_EQ(miss.kind, COLLIDE_NONE);
    EXPECT_EQ(miss.where, nullptr);
    // Without a level of its own a probe tries every loaded unit.
    EXPECT_EQ(Probe({0, 0, 0}, {0, 0, -1000}, PROBE_TERRAIN, nullptr).where, second);
}

TEST_F(Probes, WaterNeverStopsAProbeAndIsRecordedWhileAskedFor)
{
    LevelDescription pit;
    LevelWriter_AddWaterPit(pit, 1000, 800);
    Level* level = PlaceUnit(pit, 0);
    ObjectDescription body;
    body.name = "diver";
    body.models = {{{{}}}};
    Instance* diver = Place(body, {0, 0, 500}, {0, 0, 500});
    start = {10, 20, 500};
    end = {10, 20, -2000};
    CollideProbe probe{};
    probe.start = &start;
    probe.end = &end;
    probe.flags = PROBE_TERRAIN;
    probe.instance = diver;
    Collide_Probe(&probe, level);
    EXPECT_NEAR(end.z, -800, SHORT);
    EXPECT_FALSE(diver->waterCrossing.face);
    Game_GetTracker()->gameFlags |= GAME_FLAG_PROBE_WATER;
    end = {10, 20, -2000};
    Collide_Probe(&probe, level);
    EXPECT_NEAR(end.z, -800, SHORT);
    EXPECT_EQ(diver->waterCrossing.face.get(), &level->terrain->faces.get()[1]);
    EXPECT_EQ(diver->waterCrossing.terrain.get(), level->terrain.get());
    EXPECT_NEAR(diver->waterCrossing.point.z, 0, SHORT);
    EXPECT_EQ(diver->waterCrossing.point.x, 10);
}

TEST_F(Probes, TreeFlagsAdmitTreesOnlyWhileTheirOwnersSayso)
{
    struct TreeCase {
        uint16_t flags;
        uint32_t probeFlags;
        uint8_t GameTracker::*byte; // set for the second probe
        bool solidBefore, solidAfter;
    };
    const TreeCase cases[] = {
        {0x0002, 0, nullptr, false, false},
        {0x0002, PROBE_ADMIT_TREES, nullptr, true, true},
        {0x0042, PROBE_ADMIT_SECOND, nullptr, true, true},
        {0x0100, 0, &GameTracker::blockPushing, false, true},
        {0x4000, 0, &GameTracker::playerPushing, false, true},
        {0x4100, 0, &GameTracker::pathProbing, false, true},
        {0x4100, 0, &GameTracker::blockPushing, false, false},
        {0x2000, 0, &GameTracker::monsterTerrainPass, false, true},
    };
    for (const TreeCase& c : cases) {
        Stream_ClearUnits();
        GameTracker* tracker = Game_GetTracker();
        tracker->blockPushing = tracker->playerPushing = tracker->pathProbing = tracker->monsterTerrainPass = 0;
        LevelDescription floor;
        LevelWriter_AddFloor(floor, 0, 1000);
        floor.trees[0].flags = c.flags;
        Level* level = PlaceUnit(floor, 0);
        EXPECT_EQ(Probe({0, 0, 100}, {0, 0, -100}, PROBE_TERRAIN | c.probeFlags, level).kind != COLLIDE_NONE,
                  c.solidBefore)
            << std::hex << c.flags;
        if (c.byte)
            tracker->*c.byte = 1;
        EXPECT_EQ(Probe({0, 0, 100}, {0, 0, -100}, PROBE_TERRAIN | c.probeFlags, level).kind != COLLIDE_NONE,
                  c.solidAfter)
            << std::hex << c.flags;
        tracker->blockPushing = tracker->playerPushing = tracker->pathProbing = tracker->monsterTerrainPass = 0;
    }
}

TEST_F(Probes, NotSolidAttributesPassUnlessTheAcceptMaskNamesTheFace)
{
    LevelDescription floor;
    LevelWriter_AddFloor(floor, 0, 1000, 0x04);
    floor.attributes = {0x2000};
    floor.faces[0].attribute = floor.faces[1].attribute = 0;
    Level* level = PlaceUnit(floor, 0);
    ASSERT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    EXPECT_EQ(Probe({0, 0, 100}, {0, 0, -100}, PROBE_TERRAIN, level).kind, COLLIDE_NONE);
    MathVector from{0, 0, 100}, to{0, 0, -100};
    CollideProbe probe{};
    probe.start = &from;
    probe.end = &to;
    EXPECT_NE(Collide_SegmentTerrain(level->terrain, &probe, 0, nullptr, 0, 0x04, nullptr), nullptr);
    // The ignore mask leaves the face out unless the accept mask names it.
    to = {0, 0, -100};
    EXPECT_EQ(Collide_SegmentTerrain(level->terrain, &probe, 0, nullptr, 0x04, 0, nullptr), nullptr);
}

// A model of one segment: a sphere at (0, 0, 0) of radius 100, a box 300..400 in x and a face
// across y = 600 facing -y.
ObjectDescription Target()
{
    ObjectDescription target;
    target.name = "target";
    target.flags = 0x10; // lists 16 to 31
    ObjectModelEntry model;
    ObjectHitSegment segment;
    segment.sphereShapes = {{{0, 0, 0}, 100}};
    segment.boxShapes = {{{300, -50, -50}, {400, 50, 50}}};
    segment.faceShapes = {{0, 1, 2, 0, 1}};
    model.segments = {segment};
    model.vertices = {{{-500, 600, -500, 0}}, {{500, 600, -500, 0}}, {{0, 600, 500, 0}}};
    model.normals = {{0, 0, 0}, {0, -4096, 0}};
    model.boundingRadius = 2000;
    target.models = {model};
    return target;
}

TEST_F(Probes, InstancePrimitivesEachAnswerInTheirOwnWay)
{
    Instance* target = Place(Target(), {1000, 0, 0}, {1000, 0, 0});
    // The end at the centre: the sphere has no side to put it on.
    EXPECT_EQ(Probe({0, 0, 0}, {1000, 0, 0}, PROBE_PLAYER_LISTS).kind, COLLIDE_NONE);
    EXPECT_EQ(end.x, 1000);
    // An end 40 inside: the approximate length of (-40, 0, 0) is 30/32 of it, 37, so the normal
    // is -40 x 4096 / 37 and the end moves by -40 x (100 - 37) x 32 / 1200 = -67.
    const CollideProbe sphere = Probe({0, 0, 0}, {960, 0, 0}, PROBE_PLAYER_LISTS);
    EXPECT_EQ(sphere.kind, COLLIDE_SPHERE);
    EXPECT_EQ(sphere.where, target);
    EXPECT_EQ(sphere.index, 0);
    EXPECT_EQ(end.x, 893);
    EXPECT_EQ(sphere.normal.x, -4428);
    EXPECT_EQ(sphere.contact.x, -107);
    // Spheres skipped: the box further on answers with its near face.
    const CollideProbe box = Probe({1200, 0, 0}, {1500, 0, 0}, PROBE_PLAYER_LISTS | PROBE_NO_SPHERES);
    EXPECT_EQ(box.kind, COLLIDE_BOX);
    EXPECT_EQ(end.x, 1300);
    EXPECT_EQ(box.normal.x, -4096);
    // The face from its front side.
    const CollideProbe face = Probe({1000, 0, 0}, {1000, 1000, 0}, PROBE_PLAYER_LISTS | PROBE_NO_SPHERES);
    EXPECT_EQ(face.kind, COLLIDE_MODEL_FACE);
    EXPECT_NEAR(end.y, 600, SHORT);
    EXPECT_EQ(face.normal.y, -4096);
    // An instance the prober marked is not seen; nor one outside the reach of its radius.
    target->flags |= INSTANCE_PROBE_IGNORED;
    EXPECT_EQ(Probe({0, 0, 0}, {960, 0, 0}, PROBE_PLAYER_LISTS).kind, COLLIDE_NONE);
    target->flags &= ~INSTANCE_PROBE_IGNORED;
    EXPECT_EQ(Probe({0, 5000, 0}, {960, 5000, 0}, PROBE_PLAYER_LISTS).kind, COLLIDE_NONE);
    // A terrain hit nearer than the instance shortens the segment first.
    LevelDescription wall;
    LevelWriter_AddWall(wall, 500, 1000);
    Level* level = PlaceUnit(wall, 0);
    EXPECT_EQ(Probe({0, 0, 0}, {960, 0, 0}, PROBE_TERRAIN | PROBE_PLAYER_LISTS, level).kind, COLLIDE_TERRAIN_FACE);
    EXPECT_NEAR(end.x, 500, SHORT);
}

} // namespace

// Instance lighting from the light groups of both realms, drawn through the vertex pass; the
// group reset and the realm-shift blend; the fog far plane; light shafts by the time of day.
#include "render/lighting.h"

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/realm_shift.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"
#include "render/fog.h"
#include "render/light_shaft.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/model_scene.h"

#include <gtest/gtest.h>

namespace {

constexpr int16_t ONE = 4096;

// Every light along +z; light k lights only the channels of colour k.
LevelLightGroup Group(std::array<std::array<int16_t, 3>, 3> channelsOfLights, int lights)
{
    LevelLightGroup group;
    for (int k = 0; k < lights; ++k)
        group.light[k] = {0, 0, ONE};
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 3; ++k)
            group.colour[channel][k] = channelsOfLights[k][channel];
    return group;
}

struct LitScene {
    ModelScene scene;
    Instance* instance;
    Level* level;
};

// One vertex facing +z, an instance in unit 1 whose level has these groups.
LitScene Lit(const LevelDescription& description)
{
    LitScene lit{ModelScene_Start(ModelScene_OneSegment({{0, 0, 0, 0}}, {})), nullptr, nullptr};
    lit.level = InstanceWorld_PlaceUnit(description, 0)->level;
    lit.instance = Instance_TakeFree(Game_GetTracker()->instanceList);
    Instance_InitFromObject(lit.instance, lit.scene.object, 0);
    lit.instance->currentUnit = description.unitId;
    lit.instance->matrices = lit.scene.segmentMatrices;
    lit.instance->ambient[0] = lit.instance->ambient[1] = lit.instance->ambient[2] = 0;
    return lit;
}

uint32_t VertexColour(LitScene& lit)
{
    Light_SetInstanceLights(lit.instance, lit.level);
    Light_SetColourMatrix(lit.instance, 4096, &lit.scene.light);
    ModelScene_Transform(lit.scene);
    return lit.scene.colours[0];
}

TEST(Lighting, OneAndTwoLightsInBothRealms)
{
    LevelDescription description;
    description.name = "lit1";
    description.unitId = 1;
    // Material: red from one light, or red and green from two; spectral: blue, or blue and green.
    description.materialLights = {Group({{{ONE, 0, 0}}}, 1), Group({{{ONE, 0, 0}, {0, ONE, 0}}}, 2)};
    description.spectralLights = {Group({{{0, 0, ONE}}}, 1), Group({{{0, 0, ONE}, {0, ONE, 0}}}, 2)};
    struct Case {
        int16_t plane;
        uint8_t group;
        uint32_t colour;
    };
    const Case cases[] = {{0, 0, 0x340000FF}, {0, 1, 0x3400FFFF}, {1, 0, 0x34FF0000}, {1, 1, 0x34FFFF00}};
    for (const Case& c : cases) {
        LitScene lit = Lit(description);
        GameTracker* tracker = Game_GetTracker();
        tracker->plane = c.plane;
        tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
        lit.instance->lightGroup = lit.instance->spectralLightGroup = c.group;
        EXPECT_EQ(VertexColour(lit), c.colour) << c.plane << " " << int(c.group);
        tracker->plane = 0;
    }
}

// The same floor triangle in two BSP trees, the second's origin 1000 along x: its vertices
// (0, 0), (400, 0), (0, 400) are relative to its tree; grey 0, 200 and 0.
LevelDescription TwoTreeFloor()
{
    LevelDescription description;
    description.name = "lit2";
    description.unitId = 1;
    for (int f = 0; f < 2; ++f) {
        LevelFaceEntry face;
        face.x[1] = 400;
        face.y[2] = 400;
        face.colours[0] = face.colours[2] = 0x34000000;
        face.colours[1] = 0x34C8C8C8;
        description.faces.push_back(face);
        LevelBspTree tree;
        tree.origin[0] = int16_t(1000 * f);
        tree.index = int16_t(f);
        tree.leaves = {LevelBspLeaf{f, 1}};
        description.trees.push_back(tree);
    }
    return description;
}

TEST(Lighting, TheGroundColourIsTakenInTheFacesTreeFrame)
{
    // At (200, 100) of the triangle: 150 and 0 on the edges that cross y 100, 100 between them;
    // grey 99 is 83 above the knee; a quarter of the way from 0 gives 20.
    for (int16_t tree = 0; tree < 2; ++tree) {
        LitScene lit = Lit(TwoTreeFloor());
        const Terrain* terrain = lit.level->terrain;
        lit.instance->position = {int16_t(1000 * tree + 200), 100, 0};
        Light_TerrainColour(&terrain->faces.get()[tree], lit.instance, terrain, tree);
        EXPECT_EQ(lit.instance->ambient[0], 20) << tree;
        EXPECT_EQ(lit.instance->ambient[2], 20) << tree;
    }
}

TEST(Lighting, APendingTerrainColourWithoutAProbeFaceFallsBackToTheGroundFace)
{
    LitScene lit = Lit(TwoTreeFloor());
    Instance* instance = lit.instance;
    instance->position = {1200, 100, 0};
    instance->flags = (instance->flags & ~0xA00u) | 0x200 | INSTANCE_TERRAIN_COLOUR_PENDING;
    instance->flags2 |= 0x40;
    instance->probeFace = -1;
    instance->floorUnit = 1;
    instance->floorFace = 1;
    instance->floorTree = 1;
    Light_UpdateInstances(Game_GetTracker()->instanceList);
    EXPECT_EQ(instance->ambient[1], 20); // not the default grey's 12
    EXPECT_FALSE(instance->flags & INSTANCE_TERRAIN_COLOUR_PENDING);
}

TEST(Lighting, AGroupIndexAtTheTablesCountFallsBackToGroupZero)
{
    LevelDescription description;
    description.name = "lit1";
    description.unitId = 1;
    description.spectralLights = {Group({{{0, 0, ONE}}}, 1), Group({{{ONE, 0, 0}}}, 1)};
    LitScene lit = Lit(description);
    Game_GetTracker()->plane = 1;
    Game_GetTracker()->shiftProgress = SHIFT_PROGRESS_IDLE;
    lit.instance->spectralLightGroup = 2;
    Light_SetInstanceLights(lit.instance, lit.level);
    EXPECT_EQ(lit.instance->spectralLightGroup, 0);
    EXPECT_EQ(int16_t(Gte_ReadControl(GTE_LB1LB2)), ONE); // group 0: light 1 gives blue
    EXPECT_EQ(int16_t(Gte_ReadControl(GTE_LR1LR2)), 0);
    Game_GetTracker()->plane = 0;
}

TEST(Lighting, HalfWayThroughAShiftTheColoursAreHalfWay)
{
    LevelDescription description;
    description.name = "lit1";
    description.unitId = 1;
    description.materialLights = {Group({{{1000, 1000, 1000}}}, 1)};
    description.spectralLights = {Group({{{3000, 3000, 3000}}}, 1)};
    description.spectralLights[0].light[0] = {ONE, 0, 0};
    LitScene lit = Lit(description);
    GameTracker* tracker = Game_GetTracker();
    tracker->plane = 0;
    tracker->shiftProgress = 500;
    MathMatrix light{}, colour{};
    Light_BlendGroups(lit.instance, lit.level, &light, &colour);
    EXPECT_EQ(colour.m[0][0], 2000);
    EXPECT_EQ(colour.m[2][0], 2000);
    EXPECT_EQ(light.m[0][2], ONE); // the current realm's directions
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
}

TEST(Fog, TheFarPlaneFollowsTheFogAndIsHeldAtItsLimit)
{
    struct Case {
        uint16_t nearZ, farZ;
        int32_t farPlane;
        uint16_t farAfter;
    };
    const Case cases[] = {
        {7000, 12000, 12000, 12000},
        {10000, 13000, 13229, 13230},
        {40000, 60000, 26147, 65535}, // products past 32 bits; the held far plane past 16 bits
    };
    for (const Case& c : cases) {
        Level level{};
        level.fogNear = int16_t(c.nearZ);
        level.fogFar = level.materialFogFar = int16_t(c.farZ);
        level.fogFlags[1] = 1;
        Fog_SetFarPlane(&level);
        EXPECT_EQ(uint16_t(level.fogFar), c.farAfter) << c.nearZ;
        EXPECT_EQ(level.materialFogFar, level.fogFar) << c.nearZ;
        EXPECT_EQ(level.farPlaneResult, c.farPlane) << c.nearZ;
        EXPECT_EQ(Fog_GetFarPlane(), c.farPlane) << c.nearZ;
        EXPECT_EQ(level.fogResult, c.farPlane) << c.nearZ;
    }
    // Without fog flags there is no fog depth; equal planes and a near plane of 0 change nothing.
    Level level{};
    level.fogNear = 7000;
    level.fogFar = 12000;
    Fog_SetFarPlane(&level);
    EXPECT_EQ(level.fogResult, FOG_NONE);
    for (const std::pair<int16_t, int16_t>& unchanged : {std::pair<int16_t, int16_t>{0, 5000}, {3000, 3000}}) {
        Level other{};
        other.fogNear = unchanged.first;
        other.fogFar = unchanged.second;
        Fog_SetFarPlane(&other);
        EXPECT_EQ(other.farPlaneResult, 0);
        EXPECT_EQ(Fog_GetFarPlane(), 12000);
    }
}

TEST(LightShaft, ItsFadeFollowsTheTimeOfDay)
{
    InstanceWorld_Start();
    static int16_t data[1] = {1234};
    Instance instance{};
    instance.objectData = reinterpret_cast<uint32_t*>(data);
    const std::pair<uint16_t, int16_t> cases[] = {{500, 4096}, {650, 4096}, {1200, 1234}, {1830, 1234}, {2000, 4096}};
    for (const auto& [time, fade] : cases) {
        Game_GetTracker()->timeOfDay = time;
        LightShaft_Init(&instance, Game_GetTracker());
        EXPECT_EQ(instance.fade, fade) << time;
    }
}

} // namespace

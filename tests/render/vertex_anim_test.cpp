// Terrain animation groups: colour offsets over the realm's base colours (clamped, cut at the
// water line, swapped in the spectral plane), motion groups, followers, the per-step pass and
// the event entry, and the tables chosen by the scripts and blended through a realm shift.
#include "render/vertex_anim.h"

#include "engine/core/engine_log.h"
#include "engine/core/game_tracker.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "render/translated/hasm_vertex_colours.h"
#include "tests/support/scene_world.h"
#include "world/camera.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t COLOUR = 0x4, MOTION = 0x8;

uint16_t Rgb15(int r, int g, int b)
{
    return uint16_t(r >> 3 | (g >> 3) << 5 | (b >> 3) << 10);
}

// Two faces (six vertices); vertex v has the material colour given.
LevelDescription Unit(std::vector<uint16_t> material, std::vector<uint16_t> spectral = {})
{
    LevelDescription level = SceneWorld_TexturedGrid(1, 1, 100);
    material.resize(6, 0);
    level.materialColours = material;
    if (!spectral.empty()) {
        spectral.resize(6, 0);
        level.spectralColours = spectral;
    }
    return level;
}

const TerrainVertex& Vertex(const Level* level, int v)
{
    return level->terrain->vertices.get()[v];
}

struct VertexAnimTest : testing::Test {
    SceneWorld world;
    VertexAnimGroup* group = nullptr;

    void Start(const LevelDescription& level)
    {
        world = SceneWorld_Start(level);
        SceneWorld_Look({0, -1000, 100}, {0, 0, 0});
        group = world.level->animGroups.get();
    }
    void Step() { Hasm_AnimateUnitVertexColours(world.level, Camera_GetState()); }
};

TEST_F(VertexAnimTest, ColourOffsetsAreClampedAndPhasesWrapWhateverTheirSize)
{
    LevelDescription level = Unit({Rgb15(200, 200, 200), Rgb15(48, 48, 48), Rgb15(200, 200, 200)});
    LevelAnimGroup g;
    g.name = "water";
    g.flags = COLOUR;
    g.tables = {{{100, 0, -100}, {0, 0, 0}, {-100, 100, 0}}};
    g.frame = -1; // the first step goes to frame 0
    // Vertex 2's phase is far past twice the table's count.
    g.main = {{0, 0}, {1, 2}, {2, 3 * 7 + 1}};
    level.animGroups = {g};
    Start(level);
    Step();
    EXPECT_EQ(group->frame, 0);
    const TerrainVertex& a = Vertex(world.level, 0);
    EXPECT_EQ((std::array<int, 3>{a.red, a.green, a.blue}), (std::array<int, 3>{255, 200, 100}));
    const TerrainVertex& b = Vertex(world.level, 1); // entry 2: 48 - 100 is held at 0
    EXPECT_EQ((std::array<int, 3>{b.red, b.green, b.blue}), (std::array<int, 3>{0, 148, 48}));
    const TerrainVertex& c = Vertex(world.level, 2); // 22 mod 3 = entry 1
    EXPECT_EQ((std::array<int, 3>{c.red, c.green, c.blue}), (std::array<int, 3>{200, 200, 200}));
    Step();
    Step();
    Step();
    EXPECT_EQ(group->frame, 0); // wrapped after three steps
}

TEST_F(VertexAnimTest, EventDrivenGroupsWaitForTheScriptsAndGroupsOutOfViewOnlyStep)
{
    LevelDescription level = Unit({Rgb15(80, 80, 80)});
    LevelAnimGroup held;
    held.name = "Veins";
    held.flags = COLOUR | VERTEX_GROUP_PAUSED;
    held.tables = {{{10, 10, 10}, {20, 20, 20}}};
    held.main = {{0, 0}};
    LevelAnimGroup away = held;
    away.name = "away";
    away.flags = COLOUR;
    away.main = {{1, 0}};
    away.sphere = {0, -9000, 0, 100}; // behind the camera
    level.animGroups = {held, away};
    Start(level);
    VertexAnimGroup* veins = HostPointerOf<VertexAnimGroup>(VertexAnim_FindGroup(world.level, "VEINS"));
    ASSERT_EQ(veins, group);
    EXPECT_EQ(VertexAnim_FindGroup(world.level, "none"), 0u);
    Step();
    EXPECT_EQ(group[0].frame, 0);
    EXPECT_EQ(Vertex(world.level, 0).red, 128); // not applied: the colour it was written with
    EXPECT_EQ(group[1].frame, 1);
    EXPECT_EQ(Vertex(world.level, 1).red, 128);
    group[0].frame = 1; // as the scripts' attribute 100 sets it
    Hasm_AnimateVertexColourGroup(world.level, veins);
    EXPECT_EQ(Vertex(world.level, 0).red, 100);
}

TEST_F(VertexAnimTest, TheBaseFollowsTheRealmAndTheSwapAndWaterCutApplyAsTheyShould)
{
    LevelDescription level = Unit({Rgb15(0, 0, 0), Rgb15(0, 0, 0)}, {Rgb15(96, 96, 96), Rgb15(96, 96, 96)});
    LevelAnimGroup g;
    g.name = "glow";
    g.flags = COLOUR | VERTEX_GROUP_SWAP_RED_BLUE | VERTEX_GROUP_PAUSED;
    g.tables = {{{30, 0, 0}}};
    g.main = {{0, 0}};
    level.animGroups = {g};
    Start(level);
    GameTracker* tracker = Game_GetTracker();
    auto colour = [&] {
        Hasm_AnimateVertexColourGroup(world.level, group);
        const TerrainVertex& v = Vertex(world.level, 0);
        return std::array<int, 3>{v.red, v.green, v.blue};
    };
    EXPECT_EQ(colour(), (std::array<int, 3>{30, 0, 0}));
    tracker->plane = 1; // at rest in the spectral plane: its colours, red and blue swapped
    EXPECT_EQ(colour(), (std::array<int, 3>{96, 96, 126}));
    tracker->shiftProgress = 500; // while shifting: halfway, no swap
    EXPECT_EQ(colour(), (std::array<int, 3>{78, 48, 48}));
    tracker->shiftProgress = 0; // the weight is never 0 while shifting
    tracker->plane = 0;
    EXPECT_EQ(colour(), (std::array<int, 3>{30, 0, 0}));
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    tracker->plane = 0;
    // Above the water line the offset goes.
    group->flags |= VERTEX_GROUP_WATER_CUT;
    world.level->waterLevel = -10;
    EXPECT_EQ(colour(), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(VertexAnimTest, MotionGroupsMoveVerticesAndFollowersMixTwoOfThem)
{
    LevelDescription level = Unit({});
    LevelAnimGroup g;
    g.name = "waves";
    g.flags = MOTION | VERTEX_GROUP_PAUSED;
    g.tables = {{{0, 0, 40}, {0, 0, -40}}};
    g.main = {{0, 10, 20, 30, 0}, {1, 100, 200, 300, 1}};
    g.followers = {{2, 0, 1, 1024}};
    level.animGroups = {g};
    Start(level);
    Hasm_AnimateVertexColourGroup(world.level, group);
    const MathVector a = Vertex(world.level, 0).position, b = Vertex(world.level, 1).position,
                     f = Vertex(world.level, 2).position;
    EXPECT_EQ((std::array<int, 3>{a.x, a.y, a.z}), (std::array<int, 3>{10, 20, 70}));
    EXPECT_EQ((std::array<int, 3>{b.x, b.y, b.z}), (std::array<int, 3>{100, 200, 260}));
    EXPECT_EQ((std::array<int, 3>{f.x, f.y, f.z}), (std::array<int, 3>{32, 65, 117}));
}

// A colour group whose material table is 0 and spectral table 1.
LevelAnimGroup BlendedGroup()
{
    LevelAnimGroup blended;
    blended.name = "blend";
    blended.flags = COLOUR;
    blended.materialTable = 0;
    blended.spectralTable = 1;
    blended.tables = {{{0, 0, 100}, {-100, 0, 0}}, {{100, 50, -100}, {100, 0, 0}}};
    return blended;
}

TEST_F(VertexAnimTest, ARealmShiftBlendsTheTablesIntoAWorkTableAndSettlesOnTheEnteredOne)
{
    LevelDescription level = Unit({});
    const LevelAnimGroup blended = BlendedGroup();
    LevelAnimGroup same = blended;
    same.name = "same";
    same.spectralTable = 0;
    LevelAnimGroup swapped = same;
    swapped.name = "swap";
    swapped.flags = COLOUR | VERTEX_GROUP_SWAP_RED_BLUE;
    level.animGroups = {blended, same, swapped};
    Start(level);
    VertexAnimTable* stored[2] = {group[0].tables.get()[0], group[0].tables.get()[1]};
    const uint32_t freeBefore = Mem_FreeBytes();
    GameTracker* tracker = Game_GetTracker();
    tracker->plane = 0;
    tracker->shiftProgress = 250;
    VertexAnim_BlendUnit(world.level, 0);
    ASSERT_NE(group[0].current.get(), stored[0]);
    const auto* entries = reinterpret_cast<const int8_t*>(group[0].current->entries);
    EXPECT_EQ((std::array<int, 6>{entries[0], entries[1], entries[2], entries[3], entries[4], entries[5]}),
              (std::array<int, 6>{25, 12, 50, -50, 0, 0}));
    EXPECT_EQ(group[1].current.get(), group[1].tables.get()[0]); // equal tables and no swap: kept
    const auto* swap = reinterpret_cast<const int8_t*>(group[2].current->entries);
    EXPECT_EQ((std::array<int, 3>{swap[0], swap[1], swap[2]}), (std::array<int, 3>{25, 0, 75}));
    tracker->shiftProgress = 750; // the same work table again
    const VertexAnimTable* work = group[0].current;
    VertexAnim_BlendUnit(world.level, 0);
    EXPECT_EQ(group[0].current.get(), work);
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    VertexAnim_BlendUnit(world.level, 0);
    EXPECT_EQ(group[0].current.get(), stored[1]);
    EXPECT_EQ(group[0].selectedTable, 1);
    EXPECT_EQ(Mem_FreeBytes(), freeBefore); // no work table is left

    // The scripts' choice frees a work table too.
    tracker->plane = 1;
    tracker->shiftProgress = 500;
    VertexAnim_BlendUnit(world.level, 0);
    VertexAnim_SelectTable(world.level, &group[0], 0);
    EXPECT_EQ(group[0].current.get(), stored[0]);
    EXPECT_EQ(VertexAnim_TableLength(&group[0]), 2);
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    VertexAnim_SelectTable(world.level, &group[2], 0);
    EXPECT_EQ(Mem_FreeBytes(), freeBefore);
}

// With no memory left for a work table the shift goes on: the group stays on its stored table
// through every step, the line is said once, and the end of the shift settles as usual.
TEST_F(VertexAnimTest, AShiftWithoutMemoryForTheWorkTableKeepsTheStoredTableAndSaysSoOnce)
{
    LevelDescription level = Unit({});
    level.animGroups = {BlendedGroup()};
    Start(level);
    VertexAnimTable* stored[2] = {group->tables.get()[0], group->tables.get()[1]};
    std::vector<void*> filler;
    while (void* block = Mem_Alloc(1024, MEM_TYPE_OPTIONAL))
        filler.push_back(block);
    while (void* block = Mem_Alloc(16, MEM_TYPE_OPTIONAL))
        filler.push_back(block);
    EngineLog_Forget(ONCE_BLEND_WORK_TABLE);
    GameTracker* tracker = Game_GetTracker();
    tracker->plane = 0;
    testing::internal::CaptureStdout();
    for (int16_t progress : {20, 40, 500}) {
        tracker->shiftProgress = progress;
        VertexAnim_BlendUnit(world.level, 0);
        EXPECT_EQ(group->current.get(), stored[0]) << progress;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "no memory for a blend table";
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find(line), out.rfind(line)) << out;
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    VertexAnim_BlendUnit(world.level, 0);
    EXPECT_EQ(group->current.get(), stored[1]);
    for (void* block : filler)
        Mem_Free(block);
}

} // namespace
